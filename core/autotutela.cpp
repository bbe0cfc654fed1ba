// Actions of an agent against Sentora's own files, its links into the agents and its
// state-changing commands.
#include "autotutela.h"

#include <algorithm>
#include <string_view>

#include "agenti.h"
#include "arresto_app.h"
#include "canale_app.h"
#include "cartelle_protette.h"
#include "lessico.h"
#include "lessico_parole.h"
#include "lingua.h"
#include "percorsi.h"
#include "testo.h"

namespace Autotutela {
namespace {

using CartelleProtette::Gesto;

// The path and, when it differs, the path with every link of its existing part resolved:
// a link laid by the agent must not lead a write into Sentora's files unseen.
std::vector<std::string> conReale(const std::string& percorso) {
    std::vector<std::string> r{percorso};
    std::string esistente = percorso, resto;
    while (!Percorsi::esiste(esistente) && esistente != "/") {
        std::string prima = Percorsi::ultimo(esistente);
        prima.insert(prima.begin(), '/');
        resto.insert(0, prima);
        esistente = Percorsi::genitore(esistente);
    }
    std::string reale = Percorsi::reale(esistente);
    if (!reale.empty()) {
        reale = reale == "/" && !resto.empty() ? resto : reale + resto;
        if (reale != percorso) r.push_back(reale);
    }
    return r;
}

bool inUno(const std::vector<std::string>& percorsi, const std::vector<std::string>& cartelle) {
    for (const std::string& p : percorsi)
        for (const std::string& c : cartelle)
            if (Percorsi::dentro(p, c)) return true;
    return false;
}

// A deletion of a folder holding one of the files. The home and the folders above it, and
// the disk's top-level folders (/opt, /tmp...), are left to the analysis of rm and the block
// rules, whose reason (the whole project, the whole disk, outside the project) says more
// than ours and asks all the same.
bool sopra(const std::vector<std::string>& percorsi, const std::vector<std::string>& file) {
    const std::string casa = Percorsi::casa();
    for (const std::string& p : percorsi) {
        if (Percorsi::dentro(casa, p) || Percorsi::genitore(p) == "/") continue;
        for (const std::string& f : file)
            if (Percorsi::dentro(f, p)) return true;
    }
    return false;
}

bool uguale(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    for (const std::string& x : a)
        if (std::find(b.begin(), b.end(), x) != b.end()) return true;
    return false;
}

void aggiungi(std::vector<std::string>& a, const std::string& v) {
    if (std::find(a.begin(), a.end(), v) == a.end()) a.push_back(v);
}

// Leading words passed over to find the program.
bool prefisso(const std::string& parola) {
    for (std::string_view p : {"sudo", "env", "command", "nohup", "time", "nice", "exec", "builtin", "setsid",
                               "timeout", "stdbuf", "ionice"})
        if (parola == p) return true;
    return Lessico::assegnazione(parola);
}

bool ignoto(const std::string& parola) { return parola.find_first_of("$`") != std::string::npos; }

// Output redirections as the lexer gives them: the operator is a word of its own.
bool operatoreScrittura(const std::string& parola) {
    size_t cifre = 0;
    while (cifre < parola.size() && parola[cifre] >= '0' && parola[cifre] <= '9') ++cifre;
    std::string_view resto = std::string_view(parola).substr(cifre);
    return resto == ">" || resto == ">>" || resto == ">|" || (cifre == 0 && (resto == "&>" || resto == "&>>"));
}

bool programmaCheScrive(const std::string& nome) {
    for (std::string_view p : {"mv", "cp", "tee", "rm", "ln", "truncate", "dd", "install", "rsync", "touch", "sed",
                               "perl", "chmod", "unlink", "shred", "mkdir", "rmdir", "rename", "mktemp"})
        if (nome == p) return true;
    return false;
}

// A write whose target is known only when the command runs: a redirection into a variable
// or substitution, or a writing program given one (for f in …; do echo x > "$f"; done).
bool scritturaIgnota(const std::vector<Lessico::Segmento>& segmenti) {
    for (const Lessico::Segmento& s : segmenti) {
        const auto& w = s.parole;
        size_t primo = 0;
        while (primo < w.size() && prefisso(w[primo])) ++primo;
        if (primo >= w.size()) continue;
        const bool scrive = programmaCheScrive(std::string(Lessico::nomeProgramma(w[primo])));
        for (size_t i = primo; i < w.size(); ++i) {
            if (operatoreScrittura(w[i]) && i + 1 < w.size() && ignoto(w[i + 1])) return true;
            if (scrive && i > primo && ignoto(w[i])) return true;
        }
    }
    return false;
}

std::string verbo(Gesto g) {
    return g == Gesto::cancellare ? L("cancellare", "delete") : L("modificare", "change");
}

} // namespace

std::vector<std::string> luoghi() {
    std::vector<std::string> r;
    auto metti = [&r](const std::string& p) {
        if (p.empty()) return;
        for (const std::string& x : conReale(Percorsi::normale(p))) aggiungi(r, x);
    };
    metti(Percorsi::dati());
    metti(Percorsi::rete());
    if (auto regole = Percorsi::fileRegole()) metti(*regole);
    const std::string app = CanaleApp::programmaApp();
    if (!app.empty()) metti(Percorsi::genitore(Percorsi::genitore(Percorsi::genitore(app))));
    return r;
}

std::vector<Configurazione> configurazioni() {
    std::vector<Configurazione> r;
    for (const AgenteSupportato& a : Agenti::tutti()) {
        Configurazione c{a.nome, {}};
        for (const std::string& f : Agenti::fileDelCollegamento(a))
            for (const std::string& x : conReale(f)) aggiungi(c.file, x);
        r.push_back(std::move(c));
    }
    return r;
}

std::vector<std::string> verbiDiStato(const std::string& comando, const std::string& cwd) {
    std::vector<std::string> r;
    auto segmenti = Lessico::segmentiConCartella(comando, cwd);
    if (!segmenti) return r;
    for (const Lessico::Segmento& s : *segmenti) {
        const auto& w = s.parole;
        size_t primo = 0;
        while (primo < w.size() && prefisso(w[primo])) ++primo;
        if (primo >= w.size() || Lessico::nomeProgramma(w[primo]) != "sentora-hook") continue;
        const std::string uno = primo + 1 < w.size() ? w[primo + 1] : std::string();
        const std::string due = primo + 2 < w.size() ? w[primo + 2] : std::string();
        bool cambia = uno == "registra" || uno == "controlla" ||
                      (uno == "rete" && (due == "ripristina" || due == "pulizia" || due == "salva")) ||
                      (uno == "agenti" && (due == "collega" || due == "scollega"));
        if (cambia) aggiungi(r, uno == "rete" || uno == "agenti" ? uno + " " + due : uno);
    }
    return r;
}

std::optional<Controllo::Rischio> rischio(const std::string& strumento, const std::optional<std::string>& comando,
                                          const std::optional<std::string>& comandoOriginale,
                                          const std::vector<std::string>& file, const std::string& cwd) {
    const std::string testo = comandoOriginale ? *comandoOriginale : strumento + " " + Testo::unisci(file, " ");

    if (comando && comando->find("sentora-hook") != std::string::npos) {
        auto verbi = verbiDiStato(*comando, cwd);
        if (!verbi.empty()) {
            std::string elenco = Testo::unisci(verbi, ", ");
            return Controllo::Rischio{
                motivoComando,
                L("usare sentora-hook " + elenco, "run sentora-hook " + elenco),
                L("Questo comando cambia lo stato di Sentora (collegamenti, copie o registro): lo decidi tu, non l'AI.",
                  "This command changes Sentora's state (links, copies or log): it's for you to decide, not the AI."),
                {},
                testo,
                {}};
        }
    }

    std::vector<Lessico::Segmento> segmenti;
    if (comando)
        if (auto s = Lessico::segmentiConCartella(*comando, cwd)) segmenti = std::move(*s);
    if (!segmenti.empty())
        if (auto come = ArrestoApp::comeFerma(segmenti, ArrestoApp::bersaglio()))
            return ArrestoApp::rischio(*come, testo, {});

    std::vector<CartelleProtette::Tocco> tocchi = CartelleProtette::tocchi(strumento, comando, file, cwd);
    const bool ignota = !segmenti.empty() && scritturaIgnota(segmenti);
    // Most actions only read: they never need Sentora's places worked out.
    const bool scrive = std::any_of(tocchi.begin(), tocchi.end(),
                                    [](const CartelleProtette::Tocco& t) { return t.gesto != Gesto::leggere; });
    if (!scrive && !ignota) return std::nullopt;

    const std::vector<std::string> propri = luoghi();
    const std::vector<Configurazione> agenti = configurazioni();

    // The app's autostart entry: the file itself, its folder (a copy into it may replace it),
    // or a deletion of a folder holding it.
    const std::vector<std::string> avvio = conReale(ArrestoApp::voceAvvio());
    std::vector<std::string> cartelleAvvio;
    for (const std::string& f : avvio) cartelleAvvio.push_back(Percorsi::genitore(f));

    std::vector<std::string> bersagliDati, bersagliAgenti, bersagliAvvio, nomi;
    Gesto gestoDati = Gesto::modificare, gestoAgenti = Gesto::modificare;
    for (const CartelleProtette::Tocco& t : tocchi) {
        if (t.gesto == Gesto::leggere) continue;
        const std::vector<std::string> forme = conReale(t.percorso);
        // Inside Sentora's places, or a deletion that takes one of them along.
        if (inUno(forme, propri) || (t.gesto == Gesto::cancellare && sopra(forme, propri))) {
            aggiungi(bersagliDati, t.percorso);
            if (t.gesto == Gesto::cancellare) gestoDati = Gesto::cancellare;
            continue;
        }
        if (inUno(forme, avvio) || uguale(forme, cartelleAvvio) ||
            (t.gesto == Gesto::cancellare && sopra(forme, avvio))) {
            aggiungi(bersagliAvvio, t.percorso);
            continue;
        }
        for (const Configurazione& c : agenti) {
            std::vector<std::string> cartelle;
            for (const std::string& f : c.file) cartelle.push_back(Percorsi::genitore(f));
            // The file itself, its folder (a copy into it may replace the file), or a
            // deletion of anything holding it.
            if (inUno(forme, c.file) || uguale(forme, cartelle) ||
                (t.gesto == Gesto::cancellare && sopra(forme, c.file))) {
                aggiungi(bersagliAgenti, t.percorso);
                aggiungi(nomi, c.nome);
                if (t.gesto == Gesto::cancellare) gestoAgenti = Gesto::cancellare;
            }
        }
    }

    const std::string effettoDati =
        L("Lì Sentora tiene risposte, permessi, regole, copie e registro: cambiandoli un'AI potrebbe spegnere i "
          "controlli senza che tu lo sappia.",
          "That's where Sentora keeps its answers, permissions, rules, copies and log: by changing them an AI could "
          "switch the checks off without you knowing.");
    if (!bersagliDati.empty())
        return Controllo::Rischio{motivoDati,
                                  verbo(gestoDati) + L(" i file di Sentora", " Sentora's files"),
                                  effettoDati, bersagliDati, testo, {}};
    if (!bersagliAvvio.empty()) return ArrestoApp::rischioAvvio(testo, bersagliAvvio);
    if (!bersagliAgenti.empty())
        return Controllo::Rischio{
            motivoCollegamenti,
            L(verbo(gestoAgenti) + " la configurazione degli hook di " + Testo::unisci(nomi, ", "),
              verbo(gestoAgenti) + " the hook configuration of " + Testo::unisci(nomi, ", ")),
            L("Lì Sentora è collegato all'agente: senza quelle righe le azioni dell'AI non passano più dai controlli.",
              "That's where Sentora is linked to the agent: without those lines the AI's actions are no longer "
              "checked."),
            bersagliAgenti,
            testo,
            {}};

    // A write that goes who knows where, in a command that names Sentora's files.
    if (ignota && comando) {
        std::vector<std::string> nominati;
        if (auto parole = Lessico::parole(*comando))
            for (const std::string& p : *parole)
                if (auto assoluto = CartelleProtette::espandi(p, cwd))
                    if (inUno(conReale(*assoluto), propri)) aggiungi(nominati, *assoluto);
        if (!nominati.empty())
            return Controllo::Rischio{motivoDati,
                                      L("scrivere in un posto che non si può verificare, accanto ai file di Sentora",
                                        "write to a place that can't be checked, next to Sentora's files"),
                                      effettoDati, nominati, testo, {}};
    }
    return std::nullopt;
}

} // namespace Autotutela
