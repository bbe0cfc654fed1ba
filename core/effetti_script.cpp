// A script that a command runs is read and walked as its text: a file run by its path, by a
// shell (bash x.sh, sh x) or sourced (source x, . x), a package.json script run by npm, pnpm,
// yarn or bun, a Makefile target whose recipe is plain text. After the walk, each such run that
// no text of the line itself fed is read from the disk, within bounds shared with the rest of
// the check: its size, how deep scripts run scripts, how many are read, and the check's time
// budget. What a bound cuts short stays as the walk left it.
#include <algorithm>
#include <map>
#include <set>
#include <fcntl.h>
#include <unistd.h>

#include "codice_differito.h"
#include "effetti_valutatore.h"
#include "file.h"
#include "json_file.h"
#include "lessico.h"
#include "percorsi.h"
#include "programmi.h"
#include "testo.h"
#include "tocchi.h"

namespace Effetti::Interno {
namespace {

constexpr size_t maxScript = 65536; // bytes of one script read
constexpr size_t maxLetti = 16;     // scripts read in one check
constexpr int maxAnnidati = 4;      // scripts run by scripts

bool eShell(const std::string& n) {
    return Testo::unoDi(n, {"sh", "bash", "dash", "zsh", "ksh", "mksh", "ash", "rbash", "yash", "posh", "lksh"});
}

// How many scripts read from the disk lie between this run and the line itself.
int annidamento(const Effetti& e, int run, const std::set<int>& letti) {
    int n = 0;
    for (int r = run; r >= 0 && n < 64; r = e.esecuzioni[static_cast<size_t>(r)].genitore)
        if (letti.count(r)) ++n;
    return n;
}

// A compiled program: most of what PATH finds, never read whole.
bool binario(const std::string& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return true;
    char testa[4] = {};
    const ssize_t n = ::read(fd, testa, sizeof testa);
    ::close(fd);
    return n == 4 && testa[0] == 0x7f && testa[1] == 'E' && testa[2] == 'L' && testa[3] == 'F';
}

// Which runs started others (a nested shell's code, a script read already), brought up to date
// with the runs added since the last question: one look at each run in all.
class ConFigli {
public:
    explicit ConFigli(const Effetti& e) : e_(e) {}
    bool operator()(int run) {
        for (; visti_ < e_.esecuzioni.size(); ++visti_)
            if (const int g = e_.esecuzioni[visti_].genitore; g >= 0) {
                if (segnati_.size() <= static_cast<size_t>(g)) segnati_.resize(static_cast<size_t>(g) + 1, false);
                segnati_[static_cast<size_t>(g)] = true;
            }
        return run >= 0 && static_cast<size_t>(run) < segnati_.size() && segnati_[static_cast<size_t>(run)];
    }

private:
    const Effetti& e_;
    size_t visti_ = 0;
    std::vector<bool> segnati_;
};

// The nearest folder from `cartella` up that holds `nome`.
std::optional<std::string> risali(const std::string& cartella, const std::string& nome) {
    std::string c = cartella;
    for (int i = 0; i < 64; ++i) {
        if (Percorsi::esiste(c + (c == "/" ? "" : "/") + nome)) return c;
        if (c == "/") break;
        c = Percorsi::genitore(c);
    }
    return std::nullopt;
}

// The package.json scripts a run of npm, pnpm, yarn or bun starts, with their folder: "preX",
// "X", "postX", each with the arguments given after the name.
struct Lancio {
    std::string cartella;
    std::vector<std::string> comandi;
};

std::optional<Lancio> scriptDelPacchetto(const Esecuzione& x) {
    if (!x.cartella || !x.ignote.empty()) return std::nullopt;
    const std::string nome = Percorsi::ultimo(x.nome);
    const std::vector<std::string>& w = x.argomenti;
    std::string cartella = *x.cartella;
    std::vector<std::string> parole;
    for (size_t i = 1; i < w.size(); ++i) {
        const std::string& p = w[i];
        if ((p == "--prefix" || p == "--cwd" || p == "-C" || p == "--dir") && i + 1 < w.size()) {
            cartella = Percorsi::assoluto(w[++i], cartella);
            continue;
        }
        if (parole.empty() && Testo::iniziaCon(p, "-")) continue;
        parole.push_back(p);
    }
    if (parole.empty()) return std::nullopt;
    std::string script;
    size_t resto = 1;
    const std::string& verbo = parole[0];
    if (verbo == "run" || verbo == "run-script" || verbo == "rum" || verbo == "urn") {
        if (parole.size() < 2) return std::nullopt;
        script = parole[1];
        resto = 2;
    } else if (Testo::unoDi(verbo, {"test", "start", "stop", "restart", "t", "tst"})) {
        script = verbo == "t" || verbo == "tst" ? "test" : verbo;
    } else if (nome == "yarn" || nome == "pnpm") {
        script = verbo; // yarn build, pnpm build: a script of that name, when there is one
    } else {
        return std::nullopt;
    }
    auto dove = risali(cartella, "package.json");
    if (!dove) return std::nullopt;
    auto testo = File::leggiRegolare(*dove + "/package.json", maxScript);
    if (!testo) return std::nullopt;
    auto j = JSONFile::analizza(*testo);
    if (!j || !j->is_object() || !j->contains("scripts") || !(*j)["scripts"].is_object()) return std::nullopt;
    const Json& scripts = (*j)["scripts"];
    if (!scripts.contains(script) || !scripts[script].is_string()) return std::nullopt;
    std::string argomenti;
    for (size_t i = resto; i < parole.size(); ++i) {
        if (parole[i] == "--" && argomenti.empty()) continue;
        argomenti += " " + Lessico::apici(parole[i]);
    }
    Lancio l{*dove, {}};
    for (const std::string& s : {"pre" + script, script, "post" + script})
        if (scripts.contains(s) && scripts[s].is_string())
            l.comandi.push_back(scripts[s].get<std::string>() + (s == script ? argomenti : ""));
    return l;
}

// A Makefile's rules: each target with its prerequisites and its recipe lines.
struct Regola {
    std::vector<std::string> prerequisiti;
    std::vector<std::string> ricetta;
};

// The makefiles a make run reads, in order: -f/--file/--makefile (glued or not), or the
// usual names in its folder. "-" and /dev/stdin are its standard input.
struct Makefile {
    std::string file; // as written ("" for the usual names)
    bool ingresso = false;
};

bool eIngresso(const std::string& f) {
    return f == "-" || f == "/dev/stdin" || f == "/dev/fd/0" || f == "/proc/self/fd/0";
}

// What make reads and where: the texts joined, the targets asked for. A makefile on standard
// input whose text the line does not give leaves `ignoto`; one it gives is code written in the
// line itself, so a recipe or a $(shell ...) that only make can expand is reported as unknown
// (`nonLetto`) rather than passed over as a makefile on the disk is.
struct LetturaMake {
    std::optional<std::string> testo;
    std::string cartella;
    std::vector<std::string> obiettivi;
    bool daIngresso = false;
    bool ignoto = false;
};

LetturaMake leggiMake(const Esecuzione& x, const std::optional<std::string>& ingresso) {
    LetturaMake m;
    if (!x.cartella || !x.ignote.empty()) return m;
    m.cartella = *x.cartella;
    std::vector<std::string> file;
    const std::vector<std::string>& w = x.argomenti;
    for (size_t i = 1; i < w.size(); ++i) {
        const std::string& p = w[i];
        if ((p == "-C" || p == "--directory") && i + 1 < w.size()) m.cartella = Percorsi::assoluto(w[++i], m.cartella);
        else if ((p == "-f" || p == "--file" || p == "--makefile") && i + 1 < w.size()) file.push_back(w[++i]);
        else if (Testo::iniziaCon(p, "--file=") || Testo::iniziaCon(p, "--makefile=")) file.push_back(p.substr(p.find('=') + 1));
        else if (Testo::iniziaCon(p, "-f") && p.size() > 2) file.push_back(p.substr(2));
        else if (Testo::iniziaCon(p, "-") || p.find('=') != std::string::npos) continue;
        else m.obiettivi.push_back(p);
    }
    if (file.empty()) {
        for (const char* n : {"GNUmakefile", "makefile", "Makefile"})
            if ((m.testo = File::leggiRegolare(m.cartella + "/" + n, maxScript))) break;
        return m;
    }
    std::string tutto;
    bool letto = false;
    for (const std::string& f : file) {
        std::optional<std::string> t;
        if (eIngresso(f)) {
            m.daIngresso = true;
            if (!ingresso) {
                m.ignoto = true;
                continue;
            }
            t = ingresso;
        } else {
            t = File::leggiRegolare(Percorsi::assoluto(f, m.cartella), maxScript);
        }
        if (!t) continue;
        letto = true;
        tutto += *t + "\n";
    }
    if (letto) m.testo = std::move(tutto);
    return m;
}

// The commands of the targets make builds from a makefile's text (the first ordinary target
// when none is named). `nonLetto` counts the lines make would run that are not plain text.
std::optional<Lancio> ricetteDelMakefile(const LetturaMake& m, size_t& nonLetto) {
    if (!m.testo) return std::nullopt;
    const std::string& cartella = m.cartella;
    const std::string* testo = &*m.testo;
    std::vector<std::string> obiettivi = m.obiettivi;
    std::map<std::string, Regola> regole;
    std::string primo;
    std::vector<std::string> correnti;
    for (const std::string& riga : Testo::dividi(*testo, '\n')) {
        // $(shell ...) and "!=" run while make reads the file
        if (m.daIngresso && (riga.find("$(shell") != std::string::npos || riga.find("${shell") != std::string::npos ||
                             riga.find("!=") != std::string::npos))
            ++nonLetto;
        if (!riga.empty() && riga[0] == '\t') {
            for (const std::string& t : correnti) regole[t].ricetta.push_back(riga);
            continue;
        }
        correnti.clear();
        const size_t due = riga.find(':');
        if (riga.empty() || riga[0] == '#' || due == std::string::npos || riga.find('=') < due ||
            (due + 1 < riga.size() && riga[due + 1] == '='))
            continue;
        for (const std::string& t : Testo::dividi(riga.substr(0, due), ' ')) {
            if (t.empty()) continue;
            correnti.push_back(t);
            if (primo.empty() && t[0] != '.' && t.find('%') == std::string::npos) primo = t;
        }
        for (const std::string& p : Testo::dividi(riga.substr(due + 1), ' '))
            if (!p.empty() && p.find(';') == std::string::npos)
                for (const std::string& t : correnti) regole[t].prerequisiti.push_back(p);
    }
    if (obiettivi.empty() && !primo.empty()) obiettivi.push_back(primo);
    Lancio l{cartella, {}};
    std::set<std::string> visti;
    std::vector<std::string> coda = obiettivi;
    while (!coda.empty() && visti.size() < 32) {
        const std::string t = coda.front();
        coda.erase(coda.begin());
        if (!visti.insert(t).second) continue;
        auto r = regole.find(t);
        if (r == regole.end()) continue;
        for (const std::string& p : r->second.prerequisiti) coda.push_back(p);
        // only what is plain text: a line naming make's variables is make's to expand
        for (const std::string& riga : r->second.ricetta) {
            std::vector<std::string> c = CodiceDifferito::comandi(CodiceDifferito::Luogo::makefile, "x:\n" + riga + "\n");
            if (c.empty() && !Testo::rifila(riga).empty()) ++nonLetto;
            for (std::string& x : c) l.comandi.push_back(std::move(x));
        }
    }
    return l;
}

} // namespace

void Valutatore::leggiScript() {
    std::set<int> letti;
    auto leggi = [&](int run, const std::string& testo, const Cartella& cartella,
                     const std::vector<std::string>& posizionali) {
        if (letti.size() >= maxLetti || annidamento(risultato, run, letti) >= maxAnnidati ||
            Tocchi::Budget::esaurito())
            return;
        letti.insert(run);
        Ambiente a;
        a.cartella = cartella;
        a.posizionali = posizionali;
        a.posizionaliNoti = true;
        const bool forse = risultato.esecuzioni[static_cast<size_t>(run)].certezza == Certezza::forse;
        if (forse) ++incerti_;
        Vie vie{std::move(a)};
        codice(testo, vie, run);
        if (forse) --incerti_;
    };
    // A script's text when a shell runs it: by its path, a text with no first line naming
    // another interpreter (bash runs such a text itself); by a shell or source, any text.
    auto testoDi = [](const std::string& file, bool daShell) -> std::optional<std::string> {
        auto t = File::leggiRegolare(file, maxScript);
        if (!t || t->find('\0') != std::string::npos) return std::nullopt;
        if (!daShell && Testo::iniziaCon(*t, "#!")) {
            std::string prima = t->substr(2, t->find('\n') == std::string::npos ? std::string::npos : t->find('\n') - 2);
            std::vector<std::string> parole;
            for (const std::string& w : Testo::dividi(Testo::rifila(prima), ' '))
                if (!w.empty()) parole.push_back(w);
            size_t k = 0;
            if (k < parole.size() && Percorsi::ultimo(parole[k]) == "env") {
                ++k;
                while (k < parole.size() && (Testo::iniziaCon(parole[k], "-") || parole[k].find('=') != std::string::npos))
                    ++k;
            }
            if (k >= parole.size() || !eShell(Percorsi::ultimo(parole[k]))) return std::nullopt;
        }
        return t;
    };
    // Runs and touches grow as scripts are read: each pass looks at what the one before added.
    ConFigli haFigli(risultato);
    size_t daRun = 0, daTocco = 0;
    for (int passo = 0; passo <= maxAnnidati; ++passo) {
        const size_t lettiPrima = letti.size();
        const size_t fineRun = risultato.esecuzioni.size();
        for (size_t i = daRun; i < fineRun; ++i) {
            const int run = static_cast<int>(i);
            if (haFigli(run)) continue; // its code was read from the line
            // Reading a script adds runs: what is kept of this one is copied before.
            const Esecuzione& x = risultato.esecuzioni[i];
            const std::string nome = Percorsi::ultimo(x.nome);
            if (x.come == Come::percorso && !x.percorso.empty() && x.percorso[0] == '/' && !eShell(nome) &&
                x.ignote.empty()) {
                if (auto t = testoDi(x.percorso, false)) {
                    std::vector<std::string> p(x.argomenti.begin() + 1, x.argomenti.end());
                    const Cartella cartella = x.cartella;
                    leggi(run, *t, cartella, p);
                }
            } else if (x.come == Come::percorso && !x.trovato.empty() && x.ignote.empty() &&
                       !Programmi::voce(nome) && !binario(x.trovato)) {
                // a script found along PATH by its bare name, as bash finds it: a program the
                // catalogue knows is judged by its entry (a version manager's shim in front of
                // python3 is python3)
                if (auto t = testoDi(x.trovato, false)) {
                    std::vector<std::string> p(x.argomenti.begin() + 1, x.argomenti.end());
                    const Cartella cartella = x.cartella;
                    leggi(run, *t, cartella, p);
                }
            } else if (Testo::unoDi(nome, {"npm", "pnpm", "yarn", "bun"})) {
                if (auto l = scriptDelPacchetto(x))
                    for (const std::string& c : l->comandi) leggi(run, c, l->cartella, {});
            } else if (nome == "make" || nome == "gmake") {
                // a makefile on its standard input: a here-document, a pipe, a file the line wrote
                std::optional<std::string> ingresso;
                if (x.ingresso.noto && (x.ingresso.da == Ingresso::Da::testo || x.ingresso.da == Ingresso::Da::tubo))
                    ingresso = x.ingresso.testo;
                else if (x.ingresso.noto && x.ingresso.da == Ingresso::Da::file)
                    ingresso = testi_.count(x.ingresso.testo) ? testi_.at(x.ingresso.testo)
                                                               : File::leggiRegolare(x.ingresso.testo, maxScript);
                const LetturaMake m = leggiMake(x, ingresso);
                size_t nonLetto = 0;
                const std::optional<Lancio> l = ricetteDelMakefile(m, nonLetto);
                if (m.ignoto || (m.daIngresso && (nonLetto > 0 || (m.testo && m.testo->size() >= maxScript))))
                    ignoto(Ignoto::Causa::codice, Lessico::comeComando(x.argomenti), "", Tipo::eseguire, run);
                if (l) {
                    std::string tutto;
                    for (const std::string& c : l->comandi) tutto += c + "\n";
                    if (!tutto.empty()) leggi(run, tutto, l->cartella, {});
                }
            }
        }
        daRun = fineRun;
        // bash x.sh, sh x, source x, . x: the script is a file the run touches to run it.
        const size_t fineTocco = risultato.tocchi.size();
        for (size_t i = daTocco; i < fineTocco; ++i) {
            if (risultato.tocchi[i].tipo != Tipo::eseguire || !risultato.tocchi[i].kernel ||
                risultato.tocchi[i].esecuzione < 0)
                continue;
            const std::string nome =
                Percorsi::ultimo(risultato.esecuzioni[static_cast<size_t>(risultato.tocchi[i].esecuzione)].nome);
            if (nome != "source" && nome != "." && !eShell(nome)) continue;
            const Tocco t = risultato.tocchi[i];
            const Esecuzione x = risultato.esecuzioni[static_cast<size_t>(t.esecuzione)];
            if (haFigli(t.esecuzione)) continue;
            auto testo = testoDi(*t.kernel, true);
            if (!testo) continue;
            std::vector<std::string> p;
            auto dove = std::find(x.argomenti.begin(), x.argomenti.end(), t.scritto);
            if (dove != x.argomenti.end()) p.assign(dove + 1, x.argomenti.end());
            leggi(t.esecuzione, *testo, x.cartella, p);
        }
        daTocco = fineTocco;
        if (letti.size() == lettiPrima) break;
    }
}

} // namespace Effetti::Interno
