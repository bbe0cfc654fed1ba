// What an action touches (paths with a gesture) and which protected folders it hits.
#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>
#include "cartelle_protette.h"
#include "lessico.h"
#include "percorsi.h"
#include "rischio.h"
#include "testo.h"

namespace CartelleProtette {
namespace {

// Tools whose file paths are read, or deleted; every other tool changes them.
constexpr std::array<std::string_view, 11> strumentiLettura = {
    "Read", "Grep", "Glob", "LS", "NotebookRead", "view_file", "read_file", "list_dir",
    "find_by_name", "grep_search", "codebase_search"};
constexpr std::array<std::string_view, 2> strumentiCancellazione = {"Delete", "delete_file"};
// Commands whose path arguments are deleted, or changed; every other command reads them.
constexpr std::array<std::string_view, 6> comandiCancellazione = {
    "rm", "rmdir", "unlink", "srm", "shred", "trash"};
constexpr std::array<std::string_view, 18> comandiModifica = {
    "mv", "touch", "mkdir", "tee", "chmod", "chown", "chflags", "ln", "truncate",
    "xattr", "setfile", "ditto", "rsync", "cp", "install", "zip", "unzip", "tar"};
// Leading words passed over to find the real command (their options are not).
constexpr std::array<std::string_view, 9> prefissi = {
    "sudo", "env", "command", "nohup", "time", "nice", "exec", "builtin", "caffeinate"};
// With an option beginning "-i" these change their path arguments.
constexpr std::array<std::string_view, 2> comandiSulPosto = {"sed", "perl"};
// Only the last non-option argument is changed; the others are read.
constexpr std::array<std::string_view, 4> comandiDestinazione = {"cp", "rsync", "ditto", "install"};
// The word after one of these is a file that is changed.
constexpr std::array<std::string_view, 6> redirezioni = {">", ">>", "&>", "1>", "2>", ">|"};

template <size_t N>
bool tra(const std::array<std::string_view, N>& insieme, std::string_view nome) {
    for (std::string_view v : insieme)
        if (v == nome) return true;
    return false;
}


constexpr std::string_view segnaposto = "TESTO";

// "^\w+=" with Unicode word characters; ASCII names (nearly all) skip the engine.
bool assegnazione(const std::string& parola) {
    size_t uguale = parola.find('=');
    if (uguale == std::string::npos || uguale == 0) return false;
    bool ascii = true;
    for (size_t i = 0; i < uguale; ++i) {
        unsigned char c = static_cast<unsigned char>(parola[i]);
        if (c >= 0x80) { ascii = false; break; }
        if (!(std::isalnum(c) || c == '_')) return false;
    }
    if (ascii) return true;
    static const std::optional<Espressione> e = Espressione::compila(R"(^\w+=)");
    return e && e->trovaIn(parola);
}

// An output redirection written as one word: its digits and operator stripped, the
// file it writes; "" for a duplication of a descriptor (2>&1, >&2) or a bare operator.
// Nothing when the word is no output redirection.
std::optional<std::string> redirezione(const std::string& parola) {
    size_t cifre = 0;
    while (cifre < parola.size() && std::isdigit(static_cast<unsigned char>(parola[cifre]))) ++cifre;
    std::string_view resto = std::string_view(parola).substr(cifre);
    bool uscita = Testo::iniziaCon(resto, ">") || (cifre == 0 && Testo::iniziaCon(resto, "&>"));
    if (!uscita) return std::nullopt;
    bool duplica = Testo::iniziaCon(resto, ">&");
    size_t da = resto.find_first_not_of(">&|");
    std::string valore = da == std::string_view::npos ? std::string() : std::string(resto.substr(da));
    if (duplica && (valore == "-" || std::all_of(valore.begin(), valore.end(), [](char c) {
                        return std::isdigit(static_cast<unsigned char>(c));
                    })))
        return std::string();
    return valore;
}

// A redirection operator standing alone: the next word is the file it writes.
bool operatoreRedirezione(const std::string& parola) {
    if (tra(redirezioni, parola)) return true;
    size_t cifre = 0;
    while (cifre < parola.size() && std::isdigit(static_cast<unsigned char>(parola[cifre]))) ++cifre;
    std::string_view resto = std::string_view(parola).substr(cifre);
    return (cifre > 0 && (resto == ">" || resto == ">>" || resto == ">|")) || parola == "&>>";
}

Gesto piuForte(Gesto a, Gesto b) { return static_cast<int>(a) >= static_cast<int>(b) ? a : b; }

} // namespace


std::optional<std::string> espandi(const std::string& parola, const std::string& base) {
    std::string p = parola;
    if (Testo::iniziaCon(p, "${HOME}")) p = Percorsi::casa() + p.substr(7);
    if (Testo::iniziaCon(p, "$HOME")) p = Percorsi::casa() + p.substr(5);
    if (p == "~") p = Percorsi::casa();
    else if (Testo::iniziaCon(p, "~/")) p = Percorsi::casa() + p.substr(1);
    if (p.find_first_of("$`") != std::string::npos) return std::nullopt;
    if (size_t glob = p.find_first_of("*?["); glob != std::string::npos) {
        std::string padre = Percorsi::genitore(p.substr(0, glob) + "x");
        p = padre.empty() ? "." : padre;
    }
    if (p.empty() || p[0] != '/') p = base + "/" + p;
    return Percorsi::normale(p);
}

std::vector<Tocco> tocchiNelComando(const std::string& comando, const std::string& cwd) {
    std::vector<Tocco> r;
    auto segmenti = Lessico::segmentiConCartella(comando, cwd);
    if (!segmenti) return r;
    for (const auto& segmento : *segmenti) {
        const std::vector<std::string>& parole = segmento.parole;
        size_t primo = 0;
        while (primo < parole.size() && (assegnazione(parole[primo]) || tra(prefissi, parole[primo]))) ++primo;
        if (primo >= parole.size()) continue;

        // "> file" on its own truncates the file: the redirection is no command name.
        const bool senzaComando = redirezione(parole[primo]).has_value();
        const std::string nome = senzaComando ? std::string() : Percorsi::ultimo(parole[primo]);
        const size_t daArgomenti = senzaComando ? primo : primo + 1;
        const std::string base = segmento.cartella ? *segmento.cartella : cwd;

        Gesto gestoParola = tra(comandiCancellazione, nome) ? Gesto::cancellare
                            : tra(comandiModifica, nome)    ? Gesto::modificare
                                                            : Gesto::leggere;
        if (tra(comandiSulPosto, nome)) {
            bool sulPosto = std::any_of(parole.begin(), parole.end(),
                                        [](const std::string& w) { return Testo::iniziaCon(w, "-i"); });
            gestoParola = sulPosto ? Gesto::modificare : Gesto::leggere;
        }

        const bool destinazione = tra(comandiDestinazione, nome);
        size_t ultimoNonOpzione = parole.size();
        if (destinazione)
            for (size_t i = parole.size(); i-- > daArgomenti;)
                if (!Testo::iniziaCon(parole[i], "-")) { ultimoNonOpzione = i; break; }

        // Code handed to a shell with -c, or to eval, is split by the lexer into segments
        // of its own: as one word here it names no file.
        const bool eval = nome == "eval";
        const bool shell = !senzaComando && Lessico::eShell(nome);
        bool codiceDopo = false;

        bool dopoRedirezione = false, dopoIngresso = false;
        for (size_t i = daArgomenti; i < parole.size(); ++i) {
            const std::string& argomento = parole[i];
            if (eval) break;
            if (shell) {
                bool codice = codiceDopo;
                codiceDopo = argomento.size() > 1 && argomento[0] == '-' && argomento[1] != '-' &&
                             argomento.find('c') != std::string::npos;
                if (codice) continue;
            }
            Gesto gesto = gestoParola;
            if (destinazione) gesto = i == ultimoNonOpzione ? Gesto::modificare : Gesto::leggere;
            if (dopoIngresso) gesto = Gesto::leggere;
            if (dopoRedirezione) gesto = Gesto::modificare;
            dopoIngresso = false;
            if (operatoreRedirezione(argomento)) {
                dopoRedirezione = true;
                continue;
            }
            dopoRedirezione = false;
            // The word after "<<" is a here-document's delimiter, after "<<<" a string:
            // neither names a file. The word after a lone "<" is a file that is read.
            if (argomento == "<<" || argomento == "<<-" || argomento == "<<<") {
                ++i;
                continue;
            }
            if (argomento == "<") {
                dopoIngresso = true;
                continue;
            }

            std::string valore = argomento;
            if (auto scritto = redirezione(argomento)) {
                valore = std::move(*scritto);
                gesto = Gesto::modificare;
            } else if (Testo::iniziaCon(argomento, "<")) {
                valore = argomento.substr(1);
                gesto = Gesto::leggere;
            }
            if (Testo::iniziaCon(valore, "-")) {
                size_t uguale = valore.find('=');
                if (uguale == std::string::npos) continue;
                valore = valore.substr(uguale + 1);
            } else if (Testo::iniziaCon(valore, "of=")) {
                valore = valore.substr(3);
                gesto = Gesto::modificare;
            } else if (Testo::iniziaCon(valore, "if=")) {
                valore = valore.substr(3);
                gesto = Gesto::leggere;
            }
            if (valore.empty() || valore == segnaposto) continue;

            const bool formaDiPercorso = valore.find('/') != std::string::npos || Testo::iniziaCon(valore, "~") ||
                                         Testo::iniziaCon(valore, "$HOME") || Testo::iniziaCon(valore, "${HOME}");
            auto percorso = espandi(valore, base);
            if (!percorso) continue;
            // A bare name counts when something is there; one that the command changes or
            // deletes counts anyway, since creating a file in a folder changes that folder
            // (cd ~/Documents && echo x > new.txt).
            if (formaDiPercorso || gesto != Gesto::leggere || Percorsi::esiste(*percorso))
                r.push_back(Tocco{std::move(*percorso), gesto});
        }
    }
    return r;
}

std::vector<Tocco> tocchi(const std::string& strumento, const std::optional<std::string>& comando,
                          const std::vector<std::string>& file, const std::string& cwd) {
    Gesto gesto = tra(strumentiLettura, strumento)         ? Gesto::leggere
                  : tra(strumentiCancellazione, strumento) ? Gesto::cancellare
                                                           : Gesto::modificare;
    std::vector<Tocco> r;
    for (const std::string& f : file)
        if (auto p = espandi(f, cwd)) r.push_back(Tocco{std::move(*p), gesto});
    if (comando && !comando->empty() && !Testo::iniziaCon(*comando, "apply_patch (")) {
        std::vector<Tocco> delComando = tocchiNelComando(*comando, cwd);
        r.insert(r.end(), std::make_move_iterator(delComando.begin()), std::make_move_iterator(delComando.end()));
    }
    return r;
}

namespace {

template <typename Cartelle, typename Cartella>
std::optional<std::string> libero(const std::string& cwd, const Cartelle& cartelle, Cartella&& diVoce) {
    std::string radice = Controllo::radice(cwd);
    if (radice == "/" || dentro(Percorsi::casa(), radice)) return std::nullopt;
    for (const auto& voce : cartelle) {
        const CartellaProtetta& c = diVoce(voce);
        if (c.id == idPassword) continue;
        for (const std::string& p : c.percorsi)
            if (dentro(p, radice)) return std::nullopt;
    }
    return radice;
}

// The pattern can only match within the last component: test that alone.
bool nomeSegreto(const std::string& percorso) {
    size_t barra = percorso.rfind('/');
    if (barra == std::string::npos || barra == 0) return fileSegreti().trovaIn(percorso);
    return fileSegreti().trovaIn(std::string_view(percorso).substr(barra).data());
}

bool inUnPercorso(const std::string& percorso, const CartellaProtetta& c) {
    for (const std::string& p : c.percorsi)
        if (dentro(percorso, p)) return true;
    return false;
}

} // namespace

std::optional<std::string> progettoLibero(const std::string& cwd, const std::vector<CartellaProtetta>& cartelle) {
    return libero(cwd, cartelle, [](const CartellaProtetta& c) -> const CartellaProtetta& { return c; });
}

std::vector<Colpita> colpite(const std::string& strumento, const std::optional<std::string>& comando,
                             const std::vector<std::string>& file, const std::string& cwd) {
    std::vector<const CartellaProtetta*> accese;
    for (const CartellaProtetta& c : elencoInCache())
        if (c.accesa) accese.push_back(&c);
    if (accese.empty()) return {};
    std::vector<Tocco> tutti = tocchi(strumento, comando, file, cwd);
    if (tutti.empty()) return {};

    // The free project needs a walk up the disk: worked out only once a touch lies in a
    // folder it could free.
    std::optional<std::optional<std::string>> progetto;
    auto liberoOra = [&]() -> const std::optional<std::string>& {
        if (!progetto)
            progetto = libero(cwd, accese, [](const CartellaProtetta* c) -> const CartellaProtetta& { return *c; });
        return *progetto;
    };

    std::vector<Colpita> r;
    for (const Tocco& t : tutti) {
        for (const CartellaProtetta* c : accese) {
            bool colpita;
            if (c->id == idPassword) {
                colpita = inUnPercorso(t.percorso, *c) || nomeSegreto(t.percorso);
            } else {
                colpita = inUnPercorso(t.percorso, *c);
                if (colpita && liberoOra() && dentro(t.percorso, *liberoOra())) colpita = false;
            }
            if (!colpita) continue;
            auto esistente = std::find_if(r.begin(), r.end(), [&](const Colpita& x) { return x.cartella.id == c->id; });
            if (esistente == r.end()) {
                r.push_back(Colpita{*c, t.gesto, {t.percorso}});
            } else {
                esistente->gesto = piuForte(esistente->gesto, t.gesto);
                if (std::find(esistente->percorsi.begin(), esistente->percorsi.end(), t.percorso) ==
                    esistente->percorsi.end())
                    esistente->percorsi.push_back(t.percorso);
            }
            break;
        }
    }
    return r;
}

} // namespace CartelleProtette
