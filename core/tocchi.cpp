// The one model of what a command touches: operations, the programs as the catalogue
// reads them, variables, links and the check's time budget.
#include "tocchi.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

#include "cartelle_protette.h"
#include "codice_interpreti.h"
#include "corrispondenze.h"
#include "percorsi.h"
#include "programmi.h"
#include "testo.h"

namespace Tocchi {
namespace {

// Options of readers whose value is a file they write (sort -o out).
bool opzioneCheScrive(std::string_view programma, std::string_view opzione) {
    if (programma == "sort") return opzione == "-o" || opzione == "--output";
    if (programma == "find") return opzione == "-fprint" || opzione == "-fprint0" || opzione == "-fprintf" || opzione == "-fls";
    return false;
}

bool ignota(std::string_view parola) { return Testo::haUnoDi(parola, "$`"); }
bool jollyIn(std::string_view parola) { return Testo::haUnoDi(parola, "*?["); }

// A redirection operator standing alone ("2>", ">>", "<", "&>", "<<<"...).
bool operatoreRedirezione(std::string_view w) {
    size_t k = 0;
    while (k < w.size() && std::isdigit(static_cast<unsigned char>(w[k]))) ++k;
    std::string_view r = w.substr(k);
    for (std::string_view op : {"<", ">", ">>", ">|", "<>", "<&", ">&", "&>", "&>>", "<<", "<<-", "<<<"})
        if (r == op) return k == 0 || (op != "&>" && op != "&>>");
    return false;
}

// A redirection written whole: "2>&1", ">&2", "<&-", ">out", "2>>log".
bool redirezioneIntera(std::string_view w) {
    size_t k = 0;
    while (k < w.size() && std::isdigit(static_cast<unsigned char>(w[k]))) ++k;
    if (k >= w.size()) return false;
    if (w[k] == '>' || (w[k] == '<' && k + 1 < w.size() && w[k + 1] == '&')) return !operatoreRedirezione(w);
    return k == 0 && Testo::iniziaCon(w, "&>") && !operatoreRedirezione(w);
}

} // namespace

// The catalogue's class as this model's: what it does not tell apart is a writer. git is
// read by its subcommand (classeDiGit), a multi-call program is looked through like a wrapper.
Scheda scheda(std::string_view nome) {
    const Programmi::Voce* v = Programmi::voce(nome);
    if (!v) return Scheda{};
    Scheda s;
    s.operandiDaIngresso = v->involucro.operandiDaIngresso;
    switch (v->classe) {
    case Programmi::Classe::lettore:
    case Programmi::Classe::controlloVersione: s.classe = Classe::lettore; break;
    case Programmi::Classe::nessuno: s.classe = Classe::nessuno; break;
    case Programmi::Classe::cancellatore: s.classe = Classe::cancellatore; break;
    case Programmi::Classe::copiatore: s.classe = Classe::copiatore; break;
    case Programmi::Classe::sulPosto: s.classe = Classe::sulPosto; break;
    case Programmi::Classe::involucro:
    case Programmi::Classe::multiuso: s.classe = Classe::involucro; break;
    default: s.classe = Classe::scrittore; break;
    }
    return s;
}

// ---- Variables ---------------------------------------------------------------------------------

std::optional<Variabili::Stato> Variabili::stato(const std::string& nome) const {
    if (auto it = stati.find(nome); it != stati.end()) return it->second;
    if (nome == "HOME") return Stato{Percorsi::casa(), true, {}};
    if (Testo::iniziaCon(nome, "XDG_")) {
        // The agent runs the command with the environment it gave us: an XDG variable it
        // does not set is unset there too.
        const char* v = std::getenv(nome.c_str());
        return Stato{std::string(v ? v : ""), v != nullptr, {}};
    }
    return std::nullopt;
}

std::optional<std::string> Variabili::valore(const std::string& nome) const {
    auto s = stato(nome);
    if (!s) return std::nullopt;
    return s->valore;
}

void Variabili::imposta(const std::string& nome, std::optional<std::string> v) { stati[nome] = Stato{std::move(v), true, {}}; }

void Variabili::annulla(const std::string& nome) { stati[nome] = Stato{std::string(), false, {}}; }

namespace {

bool carattereDiNome(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Expands one ${...} body; nothing when unknown.
std::optional<std::string> corpoGraffe(std::string_view corpo, Variabili& variabili, int profondita);

std::optional<std::string> espandi(std::string_view parola, Variabili& variabili, int profondita) {
    if (profondita > 8) return std::nullopt;
    std::string fuori;
    for (size_t i = 0; i < parola.size(); ++i) {
        char c = parola[i];
        if (c == '`') return std::nullopt;
        if (c != '$') {
            fuori += c;
            continue;
        }
        if (i + 1 >= parola.size()) {
            fuori += c;
            continue;
        }
        char d = parola[i + 1];
        if (d == '{') {
            // the matching brace, nested ones counted
            size_t j = i + 2;
            int livello = 1;
            for (; j < parola.size(); ++j) {
                if (parola[j] == '{') ++livello;
                else if (parola[j] == '}' && --livello == 0) break;
            }
            if (j >= parola.size()) return std::nullopt;
            auto v = corpoGraffe(parola.substr(i + 2, j - i - 2), variabili, profondita);
            if (!v) return std::nullopt;
            fuori += *v;
            i = j;
            continue;
        }
        if (std::isalpha(static_cast<unsigned char>(d)) || d == '_') {
            size_t j = i + 1;
            while (j < parola.size() && carattereDiNome(parola[j])) ++j;
            auto v = variabili.valore(std::string(parola.substr(i + 1, j - i - 1)));
            if (!v) return std::nullopt;
            fuori += *v;
            i = j - 1;
            continue;
        }
        return std::nullopt; // $(...), $((...)), $1, $$, $@...
    }
    return fuori;
}

std::optional<std::string> corpoGraffe(std::string_view corpo, Variabili& variabili, int profondita) {
    size_t j = 0;
    while (j < corpo.size() && carattereDiNome(corpo[j])) ++j;
    if (j == 0 || std::isdigit(static_cast<unsigned char>(corpo[0]))) return std::nullopt;
    const std::string nome(corpo.substr(0, j));
    std::string_view resto = corpo.substr(j);
    auto st = variabili.stato(nome);
    if (resto.empty()) return st ? st->valore : std::nullopt;
    bool duePunti = resto[0] == ':';
    if (duePunti) resto.remove_prefix(1);
    if (resto.empty()) return std::nullopt;
    char op = resto[0];
    if (op != '-' && op != '=') return std::nullopt; // ${V#x}, ${V/a/b}, ${V:1}...: not worked out
    std::string_view parolaDefault = resto.substr(1);
    // Unknown V: whether the default applies cannot be known.
    if (!st || !st->valore) return std::nullopt;
    bool usaDefault = duePunti ? (!st->impostata || st->valore->empty()) : !st->impostata;
    if (!usaDefault) return st->valore;
    auto d = espandi(parolaDefault, variabili, profondita + 1);
    if (!d) return std::nullopt;
    if (op == '=') variabili.imposta(nome, *d);
    return d;
}

} // namespace

std::optional<std::string> espandiVariabili(const std::string& parola, Variabili& variabili) {
    if (!Testo::haUnoDi(parola, "$`")) return parola;
    return espandi(parola, variabili, 0);
}

// ---- Operations ----------------------------------------------------------------------------------

namespace {

// An assignment word's value as the shell gives it: tildes after "=" and ":" expanded.
std::string valoreAssegnato(std::string_view valore, Variabili& variabili, bool& noto) {
    auto v = espandi(valore, variabili, 0);
    noto = v.has_value();
    if (!v) return std::string(valore);
    return Percorsi::espandiTildeUtenti(*v, Percorsi::casa()).value_or(*v);
}

void assegna(const std::string& parola, Variabili& variabili) {
    size_t uguale = parola.find('=');
    if (uguale == std::string::npos || uguale == 0) return;
    bool aggiunge = parola[uguale - 1] == '+';
    std::string nome = parola.substr(0, aggiunge ? uguale - 1 : uguale);
    bool noto = true;
    std::string v = valoreAssegnato(std::string_view(parola).substr(uguale + 1), variabili, noto);
    if (!noto) {
        variabili.imposta(nome, std::nullopt); // unknown from here on
        return;
    }
    if (aggiunge) {
        auto prima = variabili.stato(nome);
        if (prima && !prima->altri.empty()) {
            variabili.imposta(nome, std::nullopt); // several values, each grown: not followed
            return;
        }
        if (prima && !prima->valore) return;
        v = (prima ? *prima->valore : std::string()) + v;
    }
    variabili.imposta(nome, std::move(v));
}

// How many values one variable, and how many ways one command, are followed at most.
constexpr size_t maxAlternative = 4;
constexpr size_t maxVarianti = 8;

// After a change that later commands may or may not see: the variable holds either what
// it held or what it was given, each judged; unknown when either is.
void forse(Variabili& variabili, const std::string& nome, const std::optional<Variabili::Stato>& prima) {
    auto dopo = variabili.stato(nome);
    if (!prima || !dopo || !prima->valore || !dopo->valore) {
        variabili.imposta(nome, std::nullopt);
        return;
    }
    Variabili::Stato r = *dopo;
    std::vector<Variabili::Stato> vecchi{Variabili::Stato{prima->valore, prima->impostata, {}}};
    vecchi.insert(vecchi.end(), prima->altri.begin(), prima->altri.end());
    for (const Variabili::Stato& v : vecchi) {
        auto uguale = [&](const Variabili::Stato& x) { return x.valore == v.valore && x.impostata == v.impostata; };
        if (uguale(r) || std::any_of(r.altri.begin(), r.altri.end(), uguale)) continue;
        r.altri.push_back(v);
    }
    if (r.altri.size() > maxAlternative) variabili.imposta(nome, std::nullopt);
    else variabili.stati[nome] = std::move(r);
}

// An assignment that later commands may or may not see (after && or ||, in a branch, a
// loop, a subshell).
void assegnaSe(bool condizionale, const std::string& parola, Variabili& variabili) {
    if (!condizionale) {
        assegna(parola, variabili);
        return;
    }
    size_t uguale = parola.find('=');
    if (uguale == std::string::npos || uguale == 0) return;
    std::string nome = parola.substr(0, parola[uguale - 1] == '+' ? uguale - 1 : uguale);
    auto prima = variabili.stato(nome);
    assegna(parola, variabili);
    forse(variabili, nome, prima);
}

std::string unisciNormale(const std::vector<std::string>& parole, std::string_view programma) {
    std::string r;
    size_t lunghezza = 0;
    for (const std::string& w : parole) lunghezza += w.size() + 1;
    r.reserve(lunghezza);
    // git's global options (-C, -c, --git-dir, --no-pager...) change nothing of what its
    // subcommand does: the words before the subcommand are left out.
    size_t globali = 1;
    if (programma == "git") {
        Programmi::Letto l = Programmi::leggi(parole);
        if (!l.indiciSottocomandi.empty()) globali = l.indiciSottocomandi[0];
    }
    for (size_t i = 0; i < parole.size(); ++i) {
        if (i > 0 && i < globali) continue;
        if (!r.empty()) r += ' ';
        if (i == 0) r += Lessico::nomeProgramma(parole[i]);
        else r += parole[i];
    }
    return r;
}

// Passes a wrapper's options and arguments over as the catalogue reads them; `k` points at
// the wrapper's name. Answers the index of the program it runs (the end when it runs
// none: command -v), or nothing when it runs only shell code of its own (su -c, script
// -c, flock file -c): the code is read where the lexer meets it, and the wrapper itself
// stays the program.
std::optional<size_t> oltreInvolucro(const std::vector<std::string>& w, size_t k, const Programmi::Voce& v,
                                     Operazione& op, Variabili& variabili) {
    Programmi::Letto l = Programmi::leggi(v, std::span<const std::string>(w).subspan(k + 1));
    if (!l.programma && !v.involucro.opzioneCodice.empty()) return std::nullopt;
    for (const std::string& x : l.assegnazioni) {
        bool noto = true;
        size_t u = x.find('=');
        op.assegnazioni.push_back(x.substr(0, u + 1) + valoreAssegnato(std::string_view(x).substr(u + 1), variabili, noto));
    }
    return l.programma ? k + 1 + *l.programma : w.size();
}

void aggiungiOperazione(Modello& m, Operazione op) {
    op.normale = unisciNormale(op.parole, op.nome);
    m.operazioni.push_back(std::move(op));
}

// find's -exec, -execdir, -ok and -okdir run a program of their own on what find picks.
void eseguitiDaFind(Modello& m, const Operazione& find) {
    const auto& w = find.parole;
    for (size_t i = 1; i < w.size(); ++i) {
        if (w[i] != "-exec" && w[i] != "-execdir" && w[i] != "-ok" && w[i] != "-okdir") continue;
        Operazione op;
        op.cartella = find.cartella;
        op.involucri = find.involucri;
        op.involucri.push_back("find " + w[i]);
        op.operandiDaIngresso = true;
        size_t j = i + 1;
        for (; j < w.size() && w[j] != ";" && w[j] != "\\;" && w[j] != "+"; ++j) op.parole.push_back(w[j]);
        if (!op.parole.empty()) {
            op.nomeIgnoto = ignota(op.parole[0]);
            op.nome = std::string(Lessico::nomeProgramma(op.parole[0]));
            aggiungiOperazione(m, std::move(op));
        }
        i = j;
    }
}

void unSegmento(Modello& m, const Lessico::Segmento& s, Variabili& variabili) {
    {
        const auto& w = s.parole;
        Operazione op;
        op.cartella = s.cartella;
        std::vector<std::string> redirezioni;
        std::vector<std::string> assegnazioniSole;
        size_t k = 0;
        // Leading assignments and redirections, in any order.
        while (k < w.size()) {
            if (Lessico::assegnazione(w[k])) {
                assegnazioniSole.push_back(w[k]);
                ++k;
            } else if (operatoreRedirezione(w[k])) {
                redirezioni.push_back(w[k]);
                if (k + 1 < w.size()) redirezioni.push_back(w[k + 1]);
                k += 2;
            } else if (redirezioneIntera(w[k])) {
                redirezioni.push_back(w[k]);
                ++k;
            } else {
                break;
            }
        }
        if (k >= w.size()) {
            // Assignments alone set the line's variables.
            for (const std::string& a : assegnazioniSole) assegnaSe(s.condizionale, a, variabili);
            op.assegnazioni = assegnazioniSole;
            for (std::string& r : redirezioni) {
                if (auto e = espandiVariabili(r, variabili)) r = *e;
                op.parole.push_back(std::move(r));
            }
            aggiungiOperazione(m, std::move(op));
            return;
        }
        for (const std::string& a : assegnazioniSole) {
            bool noto = true;
            size_t u = a.find('=');
            op.assegnazioni.push_back(a.substr(0, u + 1) + valoreAssegnato(std::string_view(a).substr(u + 1), variabili, noto));
        }
        // Wrappers, each with its options.
        for (int giri = 0; k < w.size() && giri < 16; ++giri) {
            std::string nome;
            if (auto e = espandiVariabili(w[k], variabili)) nome = std::string(Lessico::nomeProgramma(*e));
            const Programmi::Voce* v = Programmi::voce(nome);
            if (!v || scheda(nome).classe != Classe::involucro) break;
            std::optional<size_t> programma = oltreInvolucro(w, k, *v, op, variabili);
            if (!programma) break;
            op.involucri.push_back(nome);
            op.operandiDaIngresso = op.operandiDaIngresso || v->involucro.operandiDaIngresso;
            k = *programma;
            // redirections may stand between a wrapper and its program too
            while (k < w.size() && (operatoreRedirezione(w[k]) || redirezioneIntera(w[k]))) {
                bool operatore = operatoreRedirezione(w[k]);
                redirezioni.push_back(w[k]);
                if (operatore && k + 1 < w.size()) redirezioni.push_back(w[k + 1]);
                k += operatore ? 2 : 1;
            }
        }
        if (k >= w.size()) {
            op.parole = std::move(redirezioni);
            aggiungiOperazione(m, std::move(op));
            return;
        }
        op.parole.reserve(w.size() - k + redirezioni.size());
        for (size_t i = k; i < w.size(); ++i) {
            if (auto e = espandiVariabili(w[i], variabili)) op.parole.push_back(std::move(*e));
            else op.parole.push_back(w[i]);
        }
        for (std::string& r : redirezioni) {
            if (auto e = espandiVariabili(r, variabili)) r = *e;
            op.parole.push_back(std::move(r));
        }
        op.nomeIgnoto = ignota(op.parole[0]);
        op.nome = op.nomeIgnoto ? std::string() : std::string(Lessico::nomeProgramma(op.parole[0]));
        // busybox runs the program named next
        if (std::string_view(op.nome) == "busybox" && op.parole.size() > 1) {
            op.parole.erase(op.parole.begin());
            op.involucri.push_back("busybox");
            op.nome = std::string(Lessico::nomeProgramma(op.parole[0]));
        }
        // Builtins that set the line's variables.
        if (Testo::unoDi(op.nome, {"export", "declare", "typeset", "local", "readonly"})) {
            for (size_t i = 1; i < w.size() - k; ++i)
                if (Lessico::assegnazione(w[k + i])) assegnaSe(s.condizionale, w[k + i], variabili);
        } else if (std::string_view(op.nome) == "unset") {
            for (size_t i = 1; i < op.parole.size(); ++i) {
                const std::string& nome = op.parole[i];
                if (nome.empty() || nome[0] == '-') continue;
                auto prima = variabili.stato(nome);
                variabili.annulla(nome);
                if (s.condizionale) forse(variabili, nome, prima);
            }
        } else if (Testo::unoDi(op.nome, {"read", "mapfile", "readarray"})) {
            for (size_t i = 1; i < op.parole.size(); ++i)
                if (!op.parole[i].empty() && op.parole[i][0] != '-') variabili.imposta(op.parole[i], std::nullopt);
        }
        const bool find = std::string_view(op.nome) == "find";
        Operazione copia = find ? op : Operazione{};
        aggiungiOperazione(m, std::move(op));
        if (find) eseguitiDaFind(m, copia);
    }
}

// The variables a segment names ($x, ${x...}) that hold one of several values.
std::vector<std::string> nomiConAlternative(const Lessico::Segmento& s, const Variabili& variabili) {
    std::vector<std::string> r;
    for (const std::string& w : s.parole)
        for (size_t i = w.find('$'); i != std::string::npos; i = w.find('$', i + 1)) {
            size_t da = i + 1 < w.size() && w[i + 1] == '{' ? i + 2 : i + 1, a = da;
            while (a < w.size() && carattereDiNome(w[a])) ++a;
            if (a == da) continue;
            std::string nome = w.substr(da, a - da);
            auto it = variabili.stati.find(nome);
            if (it != variabili.stati.end() && !it->second.altri.empty() &&
                std::find(r.begin(), r.end(), nome) == r.end())
                r.push_back(nome);
        }
    return r;
}

void costruisciOperazioni(Modello& m, const std::string& cwd) {
    (void)cwd;
    Variabili variabili;
    m.operazioni.reserve(m.analisi.segmenti->size()); // about one each
    for (const Lessico::Segmento& s : *m.analisi.segmenti) {
        const std::vector<std::string> nomi = nomiConAlternative(s, variabili);
        if (nomi.empty()) {
            unSegmento(m, s, variabili);
            continue;
        }
        // A variable set on only one of the ways the line may go holds one of several
        // values: the command is judged with each (the most dangerous decides), up to a
        // bound past which those variables are unknown.
        std::vector<Variabili> varianti{variabili};
        for (const std::string& nome : nomi) {
            const Variabili::Stato tutti = variabili.stati.at(nome);
            std::vector<Variabili::Stato> valori{Variabili::Stato{tutti.valore, tutti.impostata, {}}};
            for (const Variabili::Stato& a : tutti.altri) valori.push_back(a);
            std::vector<Variabili> nuove;
            for (const Variabili& v : varianti)
                for (const Variabili::Stato& valore : valori) {
                    if (nuove.size() >= maxVarianti) break;
                    Variabili x = v;
                    x.stati[nome] = valore;
                    nuove.push_back(std::move(x));
                }
            if (varianti.size() * valori.size() > maxVarianti) {
                for (Variabili& v : varianti) v.imposta(nome, std::nullopt);
                continue;
            }
            varianti = std::move(nuove);
        }
        // What the segment sets takes the value of each way, or is unknown.
        std::vector<std::string> cambiati;
        for (Variabili& v : varianti) {
            const Variabili entrata = v;
            unSegmento(m, s, v);
            for (const auto& [nome, stato] : v.stati) {
                auto it = entrata.stati.find(nome);
                if (it == entrata.stati.end() || it->second.valore != stato.valore ||
                    it->second.impostata != stato.impostata || it->second.altri.size() != stato.altri.size())
                    if (std::find(cambiati.begin(), cambiati.end(), nome) == cambiati.end()) cambiati.push_back(nome);
            }
        }
        for (const std::string& nome : cambiati) {
            std::optional<Variabili::Stato> r;
            bool ignoto = false;
            for (const Variabili& v : varianti) {
                auto st = v.stato(nome);
                if (!st || !st->valore || !st->altri.empty()) {
                    ignoto = true;
                    break;
                }
                if (!r) {
                    r = *st;
                    continue;
                }
                auto uguale = [&](const Variabili::Stato& x) { return x.valore == st->valore && x.impostata == st->impostata; };
                if (!uguale(*r) && std::none_of(r->altri.begin(), r->altri.end(), uguale)) r->altri.push_back(*st);
            }
            if (ignoto || !r || r->altri.size() > maxAlternative) variabili.imposta(nome, std::nullopt);
            else variabili.stati[nome] = std::move(*r);
        }
    }
}

} // namespace

// ---- Links -------------------------------------------------------------------------------------

namespace {
struct Nome {
    enum Tipo { altro, manca, collegamento } tipo = altro;
    std::string bersaglio;
};
// What each name on disk is, while one model lives: cleared when the next is built.
thread_local std::unordered_map<std::string, Nome> nomiVisti;
} // namespace

std::optional<std::string> risolvi(const std::string& percorso, const std::string& cartella,
                                   const std::map<std::string, std::string>& link) {
    if (percorso.empty() || percorso[0] != '/') return std::nullopt;
    // Components still to walk, in reverse so the next one is at the back. The walk grows and
    // trims one string in place: a check runs it for many paths, and each allocation costs.
    std::vector<std::string> resto;
    resto.reserve(16);
    auto metti = [&resto](std::string_view p) {
        for (size_t j = p.size(); j > 0;) {
            size_t barra = p.rfind('/', j - 1);
            size_t inizio = barra == std::string_view::npos ? 0 : barra + 1;
            if (j > inizio) resto.emplace_back(p.substr(inizio, j - inizio));
            if (barra == std::string_view::npos) break;
            j = barra;
        }
    };
    metti(percorso);
    // Outside a check the disk may change between two calls: nothing is kept.
    // A pass of the app starts from nothing kept: what an earlier call saw may have changed.
    thread_local unsigned long passataVista = 0;
    const unsigned long passata = Percorsi::Passata::inCorso();
    if (!Percorsi::ricordaNomi() || passata != passataVista) nomiVisti.clear();
    passataVista = passata;
    std::string fatto; // resolved so far, "" for "/"; never ends in "/"
    fatto.reserve(percorso.size() + 32);
    int salti = 0;
    bool esiste = true;
    while (!resto.empty()) {
        std::string parte = std::move(resto.back());
        resto.pop_back();
        if (parte == ".") continue;
        if (parte == "..") {
            if (!fatto.empty()) fatto.resize(fatto.rfind('/')); // the parent; "/" is ""
            continue;
        }
        // /proc/self/root and /proc/self/cwd (and a process's own number) lead back in.
        if (fatto == "/proc" || (Testo::iniziaCon(fatto, "/proc/") && std::count(fatto.begin(), fatto.end(), '/') == 2)) {
            std::string_view proc = std::string_view(fatto).substr(fatto == "/proc" ? 5 : 6);
            bool processo = proc == "self" || proc == "thread-self" ||
                            (!proc.empty() && proc.find_first_not_of("0123456789") == std::string_view::npos);
            if (fatto != "/proc" && processo && (parte == "root" || parte == "cwd")) {
                fatto.clear();
                if (parte == "cwd") metti(cartella);
                continue;
            }
        }
        const size_t genitoreFino = fatto.size();
        fatto += '/';
        fatto += parte; // the next name, kept unless it turns out to be a link
        if (auto l = link.find(fatto); l != link.end()) {
            if (++salti > 40) return std::nullopt;
            fatto.clear();
            metti(l->second);
            continue;
        }
        if (!esiste) continue;
        if (Percorsi::oltreScadenza()) {
            Percorsi::segnaScadenzaRaggiunta();
            return std::nullopt;
        }
        // One check asks about the same folders many times: each name is looked at once.
        auto visto = nomiVisti.find(fatto);
        if (visto == nomiVisti.end()) {
            Nome nome;
            struct stat st;
            if (::lstat(fatto.c_str(), &st) != 0) {
                nome.tipo = Nome::manca;
            } else if (S_ISLNK(st.st_mode)) {
                char buf[PATH_MAX];
                ssize_t n = ::readlink(fatto.c_str(), buf, sizeof buf - 1);
                if (n <= 0) return std::nullopt;
                nome.tipo = Nome::collegamento;
                nome.bersaglio.assign(buf, static_cast<size_t>(n));
            }
            if (nomiVisti.size() > 4096) nomiVisti.clear();
            visto = nomiVisti.emplace(fatto, std::move(nome)).first;
        }
        if (visto->second.tipo == Nome::manca) {
            esiste = false; // nothing below a missing name can be a link
            continue;
        }
        if (visto->second.tipo == Nome::altro) continue;
        if (++salti > 40) return std::nullopt;
        const std::string& bersaglio = visto->second.bersaglio;
        if (bersaglio[0] == '/') fatto.clear();
        else fatto.resize(genitoreFino);
        metti(bersaglio);
    }
    return fatto.empty() ? std::string("/") : std::move(fatto);
}

std::optional<std::string> conPuntiPunti(const std::string& parola, const std::string& cartella) {
    bool punti = false;
    for (size_t i = 0; i <= parola.size() && !punti;) {
        size_t j = std::min(parola.find('/', i), parola.size());
        punti = j - i == 2 && parola.compare(i, 2, "..") == 0;
        i = j + 1;
    }
    if (!punti) return std::nullopt;
    std::string p = parola;
    if (Testo::iniziaCon(p, "${HOME}")) p = Percorsi::casa() + p.substr(7);
    else if (Testo::iniziaCon(p, "$HOME")) p = Percorsi::casa() + p.substr(5);
    p = Percorsi::espandiTilde(p, Percorsi::casa());
    if (Testo::haUnoDi(p, "$`*?[")) return std::nullopt;
    if (p.empty() || p[0] != '/') p = cartella + "/" + p;
    return p;
}

// ---- Touches ---------------------------------------------------------------------------------

namespace {

constexpr std::string_view segnaposto = "TESTO";

// A text that can only be a path (or "@" and a path) when it follows an option or "=".
bool formaDiPercorsoIncollata(std::string_view v) {
    if (!v.empty() && v[0] == '@') v.remove_prefix(1);
    return Testo::iniziaCon(v, "/") || Testo::iniziaCon(v, "~") || Testo::iniziaCon(v, "./") ||
           Testo::iniziaCon(v, "../") || Testo::iniziaCon(v, "$HOME") || Testo::iniziaCon(v, "${HOME}");
}

// An output redirection written as one word: the file it writes ("" for a duplication).
std::optional<std::string> redirezioneUscita(const std::string& parola) {
    size_t cifre = 0;
    while (cifre < parola.size() && std::isdigit(static_cast<unsigned char>(parola[cifre]))) ++cifre;
    std::string_view resto = std::string_view(parola).substr(cifre);
    bool uscita = Testo::iniziaCon(resto, ">") || (cifre == 0 && Testo::iniziaCon(resto, "&>")) ||
                  Testo::iniziaCon(resto, "<>");
    if (!uscita) return std::nullopt;
    bool duplica = Testo::iniziaCon(resto, ">&");
    size_t da = resto.find_first_not_of("<>&|");
    std::string valore = da == std::string_view::npos ? std::string() : std::string(resto.substr(da));
    if (duplica && (valore == "-" || std::all_of(valore.begin(), valore.end(), [](char c) {
                        return std::isdigit(static_cast<unsigned char>(c));
                    })))
        return std::string();
    return valore;
}

bool operatoreScrittura(std::string_view w) {
    size_t k = 0;
    while (k < w.size() && std::isdigit(static_cast<unsigned char>(w[k]))) ++k;
    std::string_view r = w.substr(k);
    return r == ">" || r == ">>" || r == ">|" || r == "<>" || (k == 0 && (r == "&>" || r == "&>>"));
}

struct Valore {
    std::string parola;
    Tipo tipo;
    bool sotto = false;
    std::vector<std::string> fonti; // a copy's destination: what is copied into it
};

// git's subcommand decides: most only read the paths they are given.
Classe classeDiGit(const std::vector<std::string>& w, bool& conservaFile) {
    conservaFile = false;
    const Programmi::Letto l = Programmi::leggi(w);
    if (l.sottocomandi.empty()) return Classe::lettore;
    const std::string& sotto = l.sottocomandi[0];
    if (sotto == "rm") {
        conservaFile = l.ha("--cached");
        return conservaFile ? Classe::lettore : Classe::cancellatore;
    }
    // the class of the subcommand itself, whatever follows it (stash list, worktree remove)
    const Programmi::Voce* git = Programmi::voce("git");
    for (const Programmi::Sottocomando& s : git->specifica->sottocomandi)
        if (s.nome == sotto) {
            if (s.classe == Programmi::Classe::copiatore) return Classe::copiatore;
            return s.classe == Programmi::Classe::scrittore ? Classe::scrittore : Classe::lettore;
        }
    return Classe::lettore;
}

// The words of an operation that name paths, each with what the operation does to it.
std::vector<Valore> valoriDi(const Operazione& op) {
    std::vector<Valore> r;
    const auto& parole = op.parole;
    if (parole.empty()) return r;
    const bool senzaComando = operatoreRedirezione(parole[0]) || redirezioneIntera(parole[0]);
    const std::string_view nome = op.nome;
    const size_t da = senzaComando ? 0 : 1;

    Classe classe = senzaComando ? Classe::nessuno : scheda(nome).classe;
    if (op.nomeIgnoto || classe == Classe::involucro) classe = Classe::scrittore;
    bool conserva = false;
    if (nome == "git") classe = classeDiGit(parole, conserva);
    Tipo tipoParola = classe == Classe::cancellatore ? Tipo::cancellare
                      : classe == Classe::lettore || classe == Classe::nessuno ? Tipo::leggere
                                                                               : Tipo::scrivere;
    if (classe == Classe::sulPosto) {
        bool sulPosto = std::any_of(parole.begin(), parole.end(), [](const std::string& w) {
            return Testo::iniziaCon(w, "-i") || w == "--in-place" || Testo::iniziaCon(w, "--in-place=") ||
                   (w.size() > 2 && w[0] == '-' && w[1] != '-' && w.find('i') != std::string::npos &&
                    w.find_first_not_of("-nEsrzuli") == std::string::npos);
        });
        tipoParola = sulPosto ? Tipo::scrivere : Tipo::leggere;
    }
    if (nome == "find" && std::find(parole.begin(), parole.end(), "-delete") != parole.end())
        tipoParola = Tipo::cancellare;

    // The destination of a copy: the value of -t / --target-directory, else the last operand.
    size_t destinazione = parole.size();
    std::optional<std::string> destinazioneOpzione;
    if (classe == Classe::copiatore) {
        for (size_t i = da; i < parole.size(); ++i) {
            if ((parole[i] == "-t" || parole[i] == "--target-directory") && i + 1 < parole.size())
                destinazioneOpzione = parole[i + 1];
            else if (Testo::iniziaCon(parole[i], "--target-directory="))
                destinazioneOpzione = parole[i].substr(19);
        }
        if (!destinazioneOpzione)
            for (size_t i = parole.size(); i-- > da;) {
                if (operatoreRedirezione(parole[i]) || redirezioneIntera(parole[i]) ||
                    (i > 0 && operatoreRedirezione(parole[i - 1])))
                    continue;
                if (!Testo::iniziaCon(parole[i], "-")) {
                    destinazione = i;
                    break;
                }
            }
    }
    const bool eval = nome == "eval";
    const bool soloNomi = nome == "export" || nome == "declare" || nome == "typeset" || nome == "local" ||
                          nome == "readonly" || nome == "unset" || nome == "alias";
    const bool shell = !senzaComando && Lessico::eShell(nome);
    bool codiceDopo = false;
    bool dopoRedirezione = false, dopoIngresso = false, dopoOpzioneScrive = false, dopoCartella = false;
    const bool spacchetta = nome == "tar" || nome == "bsdtar" || nome == "unzip" || nome == "7z" || nome == "7za";

    std::vector<std::string> fonti;
    if (classe == Classe::copiatore && nome != "git") {
        bool fine = false;
        for (size_t i = da; i < parole.size(); ++i) {
            const std::string& w = parole[i];
            if (operatoreRedirezione(w)) {
                ++i;
                continue;
            }
            if (redirezioneIntera(w)) continue;
            if (!fine && w == "--") {
                fine = true;
                continue;
            }
            if (!fine && (w == "-t" || w == "--target-directory" || w == "-S" || w == "--suffix" || w == "-e")) {
                ++i;
                continue;
            }
            if ((!fine && !w.empty() && w[0] == '-') || i == destinazione) continue;
            fonti.push_back(w);
        }
    }
    if (destinazioneOpzione) r.push_back(Valore{*destinazioneOpzione, Tipo::scrivere, true, fonti});
    for (size_t i = da; i < parole.size(); ++i) {
        const std::string& argomento = parole[i];
        if (eval) break;
        if (shell) {
            bool codice = codiceDopo;
            codiceDopo = argomento.size() > 1 && argomento[0] == '-' && argomento[1] != '-' &&
                         argomento.find('c') != std::string::npos;
            if (codice) continue;
        }
        Tipo tipo = tipoParola;
        bool sotto = false;
        if (classe == Classe::copiatore) {
            tipo = i == destinazione ? Tipo::scrivere : (nome == "mv" ? Tipo::scrivere : Tipo::leggere);
            sotto = i == destinazione;
        }
        if (dopoIngresso) tipo = Tipo::leggere;
        if (dopoOpzioneScrive || dopoRedirezione) tipo = Tipo::scrivere;
        if (dopoCartella) {
            tipo = Tipo::scrivere;
            sotto = true;
        }
        dopoIngresso = dopoOpzioneScrive = dopoCartella = false;
        if (operatoreRedirezione(argomento)) {
            if (argomento == "<<" || argomento == "<<-" || argomento == "<<<") {
                ++i;
                dopoRedirezione = false;
                continue;
            }
            if (operatoreScrittura(argomento)) dopoRedirezione = true;
            else dopoIngresso = true;
            continue;
        }
        dopoRedirezione = false;
        if (classe == Classe::lettore && opzioneCheScrive(nome, argomento)) {
            dopoOpzioneScrive = true;
            continue;
        }
        if (spacchetta && (argomento == "-C" || argomento == "--directory" || argomento == "-d")) {
            dopoCartella = true;
            continue;
        }

        std::string valore = argomento;
        if (auto scritto = redirezioneUscita(argomento)) {
            valore = std::move(*scritto);
            tipo = Tipo::scrivere;
        } else if (Testo::iniziaCon(argomento, "<")) {
            valore = argomento.substr(1);
            if (Testo::iniziaCon(valore, "&")) continue;
            tipo = Tipo::leggere;
        }
        if (Testo::iniziaCon(valore, "-")) {
            size_t uguale = valore.find('=');
            if (uguale != std::string::npos) {
                std::string_view opzione = std::string_view(valore).substr(0, uguale);
                if (classe == Classe::lettore && opzioneCheScrive(nome, opzione)) tipo = Tipo::scrivere;
                if (spacchetta && opzione == "--directory") {
                    tipo = Tipo::scrivere;
                    sotto = true;
                }
                valore = valore.substr(uguale + 1);
            } else if (valore.size() > 2 && valore[1] != '-' &&
                       formaDiPercorsoIncollata(std::string_view(valore).substr(2))) {
                // a value glued to its option: tar -C/dir, curl -d@file
                if (spacchetta && (valore[1] == 'C' || valore[1] == 'd')) {
                    tipo = Tipo::scrivere;
                    sotto = true;
                }
                if (classe == Classe::lettore && opzioneCheScrive(nome, valore.substr(0, 2))) tipo = Tipo::scrivere;
                valore = valore.substr(2);
            } else {
                continue;
            }
        } else if (Testo::iniziaCon(valore, "of=")) {
            valore = valore.substr(3);
            tipo = Tipo::scrivere;
        } else if (Testo::iniziaCon(valore, "if=")) {
            valore = valore.substr(3);
            tipo = Tipo::leggere;
        } else if (size_t uguale = valore.find('='); uguale != std::string::npos && uguale > 0 &&
                                                     formaDiPercorsoIncollata(std::string_view(valore).substr(uguale + 1))) {
            // name=path and name=@file (make DESTDIR=~/x, curl -F f=@~/x)
            valore = valore.substr(uguale + 1);
        }
        // a builtin that only sets names opens none of its words
        if (soloNomi && tipo == Tipo::leggere && !redirezioneUscita(argomento) && !Testo::iniziaCon(argomento, "<"))
            continue;
        // "@file" hands the file's contents to the program (curl, gcc)
        if (valore.size() > 1 && valore[0] == '@') valore = valore.substr(1);
        if (valore.empty() || valore == segnaposto) continue;
        r.push_back(Valore{valore, tipo, sotto, classe == Classe::copiatore && i == destinazione ? fonti : std::vector<std::string>{}});
    }
    // Code given to an interpreter may open any path it names.
    if (Lessico::eseguiCodice(nome))
        for (size_t i = da; i < parole.size(); ++i)
            for (const std::string& p : Interpreti::percorsiNominati(parole[i]))
                if (p != parole[i]) r.push_back(Valore{p, Tipo::scrivere, false, {}});
    return r;
}

// "ln -s TARGET NAME", "ln TARGET NAME" (or into a folder): the link it makes.
void linkCreati(const Operazione& op, std::map<std::string, std::string>& link, const std::string& cwd) {
    if ((std::string_view(op.nome) != "ln" && std::string_view(op.nome) != "link") || op.parole.size() < 2) return;
    const std::string base = op.cartella ? *op.cartella : cwd;
    std::vector<std::string> operandi;
    bool fine = false;
    std::optional<std::string> cartellaDest;
    for (size_t i = 1; i < op.parole.size(); ++i) {
        const std::string& w = op.parole[i];
        if (operatoreRedirezione(w)) {
            ++i;
            continue;
        }
        if (!fine && w == "--") {
            fine = true;
            continue;
        }
        if (!fine && (w == "-t" || w == "--target-directory") && i + 1 < op.parole.size()) {
            cartellaDest = op.parole[++i];
            continue;
        }
        if (!fine && w.size() > 1 && w[0] == '-') continue;
        operandi.push_back(w);
    }
    if (operandi.empty()) return;
    auto assoluto = [](const std::string& w, const std::string& b) -> std::optional<std::string> {
        auto t = Percorsi::espandiTildeUtenti(w, Percorsi::casa());
        if (!t || ignota(*t)) return std::nullopt;
        return Percorsi::normale(!t->empty() && (*t)[0] == '/' ? *t : b + "/" + *t);
    };
    auto una = [&](const std::string& bersaglio, std::string posto) {
        struct stat st;
        if (::stat(posto.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) posto += "/" + Percorsi::ultimo(bersaglio);
        // a relative target is read from the link's own folder
        if (auto b = assoluto(bersaglio, Percorsi::genitore(posto))) link[posto] = *b;
    };
    if (cartellaDest) {
        if (auto d = assoluto(*cartellaDest, base))
            for (const std::string& o : operandi) una(o, *d + "/" + Percorsi::ultimo(o));
        return;
    }
    if (operandi.size() == 1) {
        if (auto p = assoluto(Percorsi::ultimo(operandi[0]), base)) una(operandi[0], *p);
        return;
    }
    auto dest = assoluto(operandi.back(), base);
    if (!dest) return;
    if (operandi.size() == 2) {
        una(operandi[0], *dest);
        return;
    }
    for (size_t i = 0; i + 1 < operandi.size(); ++i) una(operandi[i], *dest + "/" + Percorsi::ultimo(operandi[i]));
}

struct Ultimo {
    bool pieno = false;
    std::string comando, cwd;
    Modello modello;
};
thread_local Ultimo ultimo;

Modello costruisci(const std::string& comando, const std::string& cwd) {
    Modello m;
    // Within one pass of the app the disk is taken as it was when the pass began.
    if (!Percorsi::Passata::inCorso()) nomiVisti.clear();
    m.analisi = Lessico::analizzaDaTenere(comando, cwd); // the model is what is kept
    if (m.analisi.segmenti) costruisciOperazioni(m, cwd);
    return m;
}

} // namespace

const Modello& modello(const std::string& comando, const std::string& cwd) {
    if (!Lessico::Ricordo::attivo() || !ultimo.pieno || ultimo.comando != comando || ultimo.cwd != cwd) {
        ultimo.modello = costruisci(comando, cwd);
        ultimo.comando = comando;
        ultimo.cwd = cwd;
        ultimo.pieno = Lessico::Ricordo::attivo();
    }
    return ultimo.modello;
}

const Lessico::Analisi* analisiRicordata(const std::string& comando, const std::string& cwd) {
    if (!Lessico::Ricordo::attivo() || !ultimo.pieno || ultimo.comando != comando || ultimo.cwd != cwd) return nullptr;
    return &ultimo.modello.analisi;
}

namespace {

// The folder a word with an unknown part starts from: the text before the first "$" or
// "`", up to its last "/", as an absolute path; "" when the word starts unknown.
std::string partenzaNota(const std::string& parola, const std::string& base) {
    size_t ignoto = parola.find_first_of("$`");
    std::string testa = parola.substr(0, ignoto);
    size_t barra = testa.rfind('/');
    if (barra == std::string::npos) return testa.empty() || testa[0] != '~' ? (testa.empty() ? "" : base) : "";
    testa = testa.substr(0, barra == 0 ? 1 : barra);
    testa = Percorsi::espandiTildeUtenti(testa, Percorsi::casa()).value_or(testa);
    if (testa.empty() || (testa[0] != '/' && testa[0] != '~')) return Percorsi::normale(base + "/" + testa);
    return testa[0] == '/' ? Percorsi::normale(testa) : std::string();
}

std::vector<Tocco> calcolaTocchi(const Modello& m, const std::string& cwd) {
    std::vector<Tocco> r;
    std::map<std::string, std::string> link; // links the line made so far
    // A long command names the same words in the same folder again and again: before the
    // line makes a link, each gives the same touches, looked at once.
    std::unordered_set<std::string> visti;
    for (const Operazione& op : m.operazioni) {
        const std::string base = op.cartella ? *op.cartella : cwd;
        for (const Valore& v : valoriDi(op)) {
            if (link.empty()) {
                std::string chiave = v.parola;
                chiave += '\0';
                chiave += base;
                chiave += static_cast<char>('0' + static_cast<int>(v.tipo) + (v.sotto ? 4 : 0));
                for (const std::string& f : v.fonti) (chiave += '\0') += f;
                if (!visti.insert(std::move(chiave)).second) continue;
            }
            const bool formaDiPercorso = v.parola.find('/') != std::string::npos || Testo::iniziaCon(v.parola, "~");
            std::string parola = v.parola;
            if (Testo::iniziaCon(parola, "~") && !Testo::iniziaCon(parola, "~/") && parola != "~")
                if (auto t = Percorsi::espandiTildeUtenti(parola, Percorsi::casa())) parola = *t; // ~name
            if (ignota(parola)) {
                Tocco t;
                t.percorso = partenzaNota(parola, base);
                t.tipo = v.tipo;
                t.ignoto = true;
                t.sotto = true;
                t.scritto = v.parola;
                r.push_back(std::move(t));
                continue;
            }
            const std::optional<std::string> grezzo = conPuntiPunti(parola, base);
            for (std::string& p : CartelleProtette::espandiTutti(parola, base)) {
                if (!formaDiPercorso && v.tipo == Tipo::leggere && !Percorsi::esiste(p)) continue;
                std::optional<std::string> reale = risolvi(grezzo ? *grezzo : p, base, link);
                Tocco t;
                t.percorso = p;
                t.tipo = v.tipo;
                t.sotto = v.sotto;
                t.incerto = !reale;
                t.scritto = v.parola;
                // A copy into an existing folder writes, below it, only what bears its
                // sources' names (cp -r x/.claude ~ writes ~/.claude, cp notes ~ does not);
                // a source whose name is unknown, or rsync's "dir/" (its contents), may
                // write anything below.
                std::vector<std::string> sotto;
                if (v.sotto && !v.fonti.empty()) {
                    struct stat st;
                    bool cartella = ::stat((reale ? *reale : p).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
                    bool tutto = !cartella;
                    for (const std::string& f : v.fonti) {
                        std::string nomeFonte = Percorsi::ultimo(f);
                        if (ignota(f) || nomeFonte.empty() || nomeFonte == "." || nomeFonte == ".." || Testo::finisceCon(f, "/") ||
                            jollyIn(nomeFonte))
                            tutto = true;
                        else
                            sotto.push_back(nomeFonte);
                    }
                    if (!tutto) t.sotto = false;
                    else sotto.clear();
                }
                r.push_back(t);
                if (reale && *reale != p) {
                    t.percorso = *reale;
                    t.risolto = true;
                    r.push_back(t);
                }
                for (const std::string& nomeFonte : sotto) {
                    Tocco dentro = t;
                    dentro.percorso = (reale ? *reale : p) + "/" + nomeFonte;
                    dentro.sotto = true;
                    dentro.figlio = true;
                    r.push_back(std::move(dentro));
                }
            }
        }
        linkCreati(op, link, cwd);
    }
    return r;
}

} // namespace

const std::vector<Tocco>& tocchiDelComando(const std::string& comando, const std::string& cwd) {
    const Modello& m = modello(comando, cwd);
    if (!m.tocchi) m.tocchi = calcolaTocchi(m, cwd);
    return *m.tocchi;
}

// ---- Time budget ---------------------------------------------------------------------------------

namespace {
thread_local int budgetVivi = 0;
}

Budget::Budget(std::chrono::milliseconds durata) {
    if (budgetVivi++ == 0) Percorsi::fissaScadenza(std::chrono::steady_clock::now() + durata);
}

Budget::~Budget() {
    if (--budgetVivi == 0) Percorsi::fissaScadenza(std::nullopt);
}

bool Budget::esaurito() { return Percorsi::oltreScadenza(); }
bool Budget::superato() { return Percorsi::scadenzaRaggiunta(); }
void Budget::segnaSuperato() { Percorsi::segnaScadenzaRaggiunta(); }

} // namespace Tocchi
