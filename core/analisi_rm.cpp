// The analysis of rm commands: from the command text and the folder it starts in,
// whether an rm deletes outside the project, the whole project (or a folder holding it),
// or something whose place cannot be worked out. It reads the disk only to tell a
// folder from a file, and never changes anything.
#include <algorithm>
#include <pwd.h>
#include <sys/stat.h>

#include "controllo.h"
#include "lessico.h"
#include "lingua.h"
#include "percorsi.h"
#include "testo.h"

namespace Controllo {

const std::vector<std::string>& temporanee() {
    static const std::vector<std::string> cartelle = {
        "/tmp/", "/private/tmp/", "/var/folders/", "/private/var/folders/", "/var/tmp/"};
    return cartelle;
}

namespace {

std::string fraseNonVerificabile() {
    return L("cancellare qualcosa in un percorso che non si può verificare",
             "delete something in a path that can't be checked");
}

Rischio nonVerificabile(const std::string& effetto, std::vector<std::string> bersagli) {
    return Rischio{motivoNonVerificabile, fraseNonVerificabile(), effetto, std::move(bersagli), "", {}};
}

Rischio variabile(const std::string& operando) {
    return nonVerificabile(
        L("Il percorso dipende da una variabile: non si sa cosa verrebbe cancellato. "
          "Le cancellazioni non passano dal cestino.",
          "The path depends on a variable: there's no way to know what would be deleted. "
          "Deletions don't go to the Trash."),
        {operando});
}

Rischio cartellaIgnota(const std::string& operando) {
    return nonVerificabile(
        L("Il comando cambia cartella in un modo che non si può calcolare: non si sa cosa "
          "verrebbe cancellato. Le cancellazioni non passano dal cestino.",
          "The command changes folder in a way that can't be worked out: there's no way to "
          "know what would be deleted. Deletions don't go to the Trash."),
        {operando});
}

Rischio bersagliDaAltri(const std::string& comando) {
    return nonVerificabile(
        L("I file da cancellare li sceglie un altro comando (xargs, parallel, find) mentre "
          "gira: non si sa cosa verrebbe cancellato. Le cancellazioni non passano dal cestino.",
          "The files to delete are picked by another command (xargs, parallel, find) while "
          "it runs: there's no way to know what would be deleted. Deletions don't go to the Trash."),
        {comando});
}

Rischio virgoletteAperte(std::vector<std::string> bersagli) {
    return nonVerificabile(
        L("Il comando ha delle virgolette non chiuse: non si sa su quali percorsi agirebbe. "
          "Le cancellazioni non passano dal cestino.",
          "The command has an unclosed quote: there's no way to know which paths it would "
          "act on. Deletions don't go to the Trash."),
        std::move(bersagli));
}

bool eRm(const std::string& parola) { return Percorsi::ultimo(parola) == "rm"; }

// Words that hand rm targets of their own choosing: rm's operands are then not the list.
bool eEsecutoreDiRm(const std::string& parola) {
    std::string nome = Percorsi::ultimo(parola);
    return nome == "xargs" || nome == "parallel" || parola == "-exec" || parola == "-execdir" ||
           parola == "-ok" || parola == "-okdir";
}

std::vector<std::string> operandi(const std::vector<std::string>& parole, size_t dopo) {
    std::vector<std::string> fuori;
    bool fineOpzioni = false;
    for (size_t i = dopo + 1; i < parole.size(); ++i) {
        const std::string& w = parole[i];
        if (w == "--") {
            fineOpzioni = true;
            continue;
        }
        if (!fineOpzioni && !w.empty() && w[0] == '-') continue;
        fuori.push_back(w);
    }
    return fuori;
}

std::string espandiTilde(const std::string& operando) {
    if (operando.empty() || operando[0] != '~') return operando;
    size_t barra = operando.find('/');
    std::string utente = operando.substr(1, barra == std::string::npos ? std::string::npos : barra - 1);
    std::string resto = barra == std::string::npos ? "" : operando.substr(barra);
    if (utente.empty()) return Percorsi::casa() + resto;
    struct passwd* pw = getpwnam(utente.c_str());
    if (!pw || !pw->pw_dir) return operando;
    return std::string(pw->pw_dir) + resto;
}

// A glob stands for the folder it lists: the text before the first wildcard, one letter
// appended, its last component dropped ("src/*.o" -> "src", "*" -> "").
std::string senzaJolly(const std::string& percorso) {
    size_t jolly = percorso.find_first_of("*?[");
    if (jolly == std::string::npos) return percorso;
    std::string p = percorso.substr(0, jolly) + "x";
    size_t barra = p.find_last_of('/');
    if (barra == std::string::npos) return "";
    if (barra == 0) return "/";
    return p.substr(0, barra);
}

bool eCartella(const std::string& percorso) {
    struct stat st;
    return stat(percorso.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::optional<Rischio> segmento(const Lessico::Segmento& s, const std::string& radice) {
    const std::vector<std::string>& parole = s.parole;
    size_t rm = parole.size();
    for (size_t i = 0; i < parole.size(); ++i)
        if (eRm(parole[i])) {
            rm = i;
            break;
        }
    if (rm == parole.size()) return std::nullopt;

    for (size_t i = 0; i < rm; ++i)
        if (eEsecutoreDiRm(parole[i])) return bersagliDaAltri(Testo::unisci(parole, " "));

    std::string casa = Percorsi::casa();
    std::string nome = radice == "/" ? "/" : Percorsi::ultimo(radice);
    std::vector<std::string> fuori;
    for (const std::string& operando : operandi(parole, rm)) {
        if (operando.find_first_of("$`") != std::string::npos) return variabile(operando);
        std::string r = senzaJolly(espandiTilde(operando));
        bool assoluto = !r.empty() && r[0] == '/';
        if (!assoluto && !s.cartella) return cartellaIgnota(operando);
        std::string percorso = assoluto ? r : (r.empty() ? *s.cartella : *s.cartella + "/" + r);
        percorso = Percorsi::normale(percorso);

        bool temporaneo = false;
        for (const std::string& t : temporanee())
            if (Testo::iniziaCon(percorso + "/", t)) temporaneo = true;
        if (temporaneo) continue;

        if (Percorsi::dentro(radice, percorso))
            return Rischio{motivoProgetto,
                           L("cancellare l'intero progetto " + nome + " o una cartella che lo contiene",
                             "delete the whole project " + nome + " or a folder that contains it"),
                           L("Andrebbe perso tutto il progetto, senza cestino.",
                             "The whole project would be lost, with no Trash."),
                           {percorso},
                           "",
                           {}};

        if (radice == casa || radice == "/" || !Testo::iniziaCon(percorso, radice + "/"))
            fuori.push_back(percorso);
    }
    if (fuori.empty()) return std::nullopt;

    std::string frase;
    if (fuori.size() == 1 && eCartella(fuori[0]))
        frase = L("cancellare una cartella fuori dal progetto " + nome,
                  "delete a folder outside the project " + nome);
    else if (fuori.size() == 1)
        frase = L("cancellare un file fuori dal progetto " + nome, "delete a file outside the project " + nome);
    else
        frase = L("cancellare " + std::to_string(fuori.size()) + " file fuori dal progetto " + nome,
                  "delete " + std::to_string(fuori.size()) + " files outside the project " + nome);
    return Rischio{motivoFuori,
                   frase,
                   L("Sta lavorando su " + nome +
                         " ma vuole cancellare altrove. A volte è giusto (file di configurazione, altri "
                         "progetti), a volte è un errore. Le cancellazioni non passano dal cestino.",
                     "It's working on " + nome +
                         " but wants to delete something elsewhere. Sometimes that's right "
                         "(configuration files, other projects), sometimes it's a mistake. Deletions "
                         "don't go to the Trash."),
                   fuori,
                   "",
                   {}};
}

} // namespace

std::optional<Spezzato> spezza(const std::string& comando) {
    if (Lessico::parole(comando)) return std::nullopt;
    // The shell runs every whole line before the one where the broken quote begins.
    size_t n = std::min(Lessico::parteEseguibile(comando), comando.size());
    Spezzato s{comando.substr(0, n), comando.substr(n)};
    if (!s.prima.empty() && s.prima.back() == '\n') s.prima.pop_back();
    return s;
}

std::string senzaVirgolette(const std::string& testo) {
    std::string fuori = testo;
    for (char& c : fuori)
        if (c == '\'' || c == '"' || c == '`' || c == '(' || c == ')' || c == '{' || c == '}') c = ' ';
    return fuori;
}

std::optional<Rischio> rmPericoloso(const std::string& comando, const std::string& cwd) {
    bool illeggibile = false;
    return rmPericoloso(comando, cwd, illeggibile);
}

std::optional<Rischio> rmPericoloso(const std::string& comando, const std::string& cwd, bool& illeggibile) {
    auto segmenti = Lessico::segmentiConCartella(comando, cwd);
    illeggibile = !segmenti;
    if (!segmenti) {
        // A quote left open: the lines before it still run, and what follows cannot be
        // read, so an rm there has targets nobody can work out.
        auto pezzi = spezza(comando);
        if (!pezzi) return std::nullopt;
        if (!pezzi->prima.empty())
            if (auto r = rmPericoloso(pezzi->prima, cwd)) return r;
        auto parole = Lessico::parole(senzaVirgolette(pezzi->resto));
        if (!parole) return std::nullopt;
        for (size_t i = 0; i < parole->size(); ++i)
            if (eRm((*parole)[i])) {
                std::vector<std::string> bersagli;
                for (const std::string& o : operandi(*parole, i)) {
                    if (Lessico::separatori().count(o)) break;
                    bersagli.push_back(o);
                }
                return virgoletteAperte(bersagli);
            }
        return std::nullopt;
    }

    std::string radice = Controllo::radice(cwd);
    for (const Lessico::Segmento& s : *segmenti)
        if (auto r = segmento(s, radice)) return r;
    return std::nullopt;
}

} // namespace Controllo
