// Code a program is handed rather than a path it opens: an interpreter's inline code or the
// script it reads on its input (python -c, python3 - <<EOF, echo … | python3, an awk
// program), and the commands tools run for themselves (sed's e, tar's checkpoint actions,
// git aliases, vim's "!"). What that code runs is walked as shell code of the line, the
// run that holds it as parent; what it deletes is a deletion of that run; what it works out
// only while running stays unknown.
#include <algorithm>

#include "codice_interpreti.h"
#include "effetti_valutatore.h"
#include "file.h"
#include "lessico_parole.h"
#include "percorsi.h"
#include "testo.h"
#include "tocchi.h"

namespace Effetti::Interno {

namespace {

// The words of a run as the scanners take them: text, and whether it is known.
std::vector<Interpreti::Argomento> argomentiDi(const std::vector<Campo>& argv, size_t da) {
    std::vector<Interpreti::Argomento> r;
    r.reserve(argv.size() - da);
    for (size_t i = da + 1; i < argv.size(); ++i) r.push_back({argv[i].testo, !argv[i].noto});
    return r;
}

} // namespace

void Valutatore::effettiDelCodice(Interpreti::Effetti&& ef, const Ambiente& a, const std::vector<std::string>& assegnazioni,
                                  int run) {
    for (const std::string& testo : ef.comandi) {
        Vie vie{ambienteFiglio(a, assegnazioni)};
        codice(testo, vie, run);
    }
    for (std::string& p : ef.cancellati) {
        if (p.empty()) continue;
        // "~" here is the home the code asked for by name
        Campo c = campo(std::move(p));
        c.barraFinale = !c.testo.empty() && c.testo.back() == '/';
        if (c.testo[0] == '~' && !espandiTilde(c.testo, a)) c.noto = false;
        tocca(c, Tipo::cancellare, false, a.cartella, run);
    }
    for (const std::string& x : ef.cancellatiIgnoti) ignoto(Ignoto::Causa::sostituzione, x, "", Tipo::cancellare, run);
    for (const std::string& x : ef.comandiIgnoti) ignoto(Ignoto::Causa::codice, x, "", Tipo::eseguire, run);
}

// The ex commands vim reads from files and its input: each -S file (Session.vim when none is
// named) and, in ex mode (ex, vim -e/-es/-E), what its input holds. A file the line wrote, or
// one on the disk, is read; an input the line feeds but does not spell out is code nobody can
// read now.
void Valutatore::scriptDiVim(const Chiamata& ch, size_t da, Ambiente& a, int run, const Descrittore& ingresso,
                             const std::string& chi) {
    constexpr size_t maxScriptVim = 65536;
    auto leggi = [&](const std::string& file) -> std::optional<std::string> {
        if (auto t = testi_.find(file); t != testi_.end()) return t->second;
        return File::leggiRegolare(file, maxScriptVim);
    };
    auto scansiona = [&](const std::string& testo) {
        effettiDelCodice(Interpreti::comandiDiVim(testo), a, ch.assegnazioni, run);
    };
    bool ex = chi == "ex" || chi == "exim" || chi == "nex";
    for (size_t i = da + 1; i < ch.argv.size(); ++i) {
        const Campo& w = ch.argv[i];
        if (w.noto && w.testo == "--") break;
        if (w.noto && (w.testo == "-e" || w.testo == "-E" || w.testo == "-es" || w.testo == "-Es")) ex = true;
        if (!w.noto || w.testo != "-S") continue;
        // -S FILE, or -S alone (its next word an option or none): Session.vim
        std::optional<Campo> file;
        if (i + 1 < ch.argv.size() && !(ch.argv[i + 1].noto && Testo::iniziaCon(ch.argv[i + 1].testo, "-"))) file = ch.argv[++i];
        else file = campo("Session.vim");
        if (!file->noto) {
            ignoto(Ignoto::Causa::codice, chi + " -S " + file->testo, "", Tipo::eseguire, run);
            continue;
        }
        if (!a.cartella && file->testo[0] != '/') continue;
        const std::string percorso = Percorsi::assoluto(file->testo, a.cartella ? *a.cartella : "/");
        tocca(*file, Tipo::leggere, false, a.cartella, run);
        if (auto t = leggi(percorso)) scansiona(*t);
    }
    if (!ex) return;
    if (const auto testo = testoNoto(ingresso)) scansiona(*testo);
    else if (ingresso.da == Ingresso::Da::file && ingresso.noto) {
        if (auto t = leggi(ingresso.testo)) scansiona(*t);
    } else if (ingresso.da != Ingresso::Da::ereditato) {
        ignoto(Ignoto::Causa::codice, chi + " < stdin", "", Tipo::eseguire, run);
    }
}

bool Valutatore::codiceConsegnato(const Chiamata& ch, size_t da, Ambiente& a, int run, const Descrittore& ingresso,
                                  const std::string& chi) {
    // the paths its code names, it may open to write (open("/home/u/x", "w"))
    auto nominati = [&](const std::string& codice) {
        for (std::string p : Interpreti::percorsiNominati(codice)) {
            if (p == codice) continue;
            Campo c = campo(std::move(p));
            if (c.testo[0] == '~' && !espandiTilde(c.testo, a)) c.noto = false;
            tocca(c, Tipo::scrivere, false, a.cartella, run);
        }
    };
    if (Lessico::eseguiCodice(chi))
        for (size_t i = da + 1; i < ch.argv.size(); ++i)
            if (ch.argv[i].noto) nominati(ch.argv[i].testo);
    if (!Interpreti::portaCodice(chi)) return false;
    const std::vector<Interpreti::Argomento> argomenti = argomentiDi(ch.argv, da);
    if (auto ef = Interpreti::daArgomenti(chi, argomenti)) effettiDelCodice(std::move(*ef), a, ch.assegnazioni, run);
    if (Testo::unoDi(chi, {"vim", "nvim", "vi", "ex", "view", "gvim", "vimdiff", "rvim", "exim", "nex"}))
        scriptDiVim(ch, da, a, run, ingresso, chi);

    // An interpreter of its own kind reads its options here: its code is no path, "-" is its
    // input; programs the catalogue reads with an option table of their own keep that reading.
    const auto l = Interpreti::linguaggio(chi);
    if (!l) return false;
    const Interpreti::Sorgente s = Interpreti::sorgente(*l, chi, argomenti);
    // inline code known only when the line runs (python3 -c "$CODE")
    for (const Interpreti::Sorgente::Pezzo& p : s.codice)
        if (const Campo& c = ch.argv[da + 1 + p.indice]; !c.noto)
            ignoto(Ignoto::Causa::codice, chi + " " + c.testo, "", Tipo::eseguire, run);
    const Programmi::Voce* voce = Programmi::voce(chi);
    if (voce && (voce->specifica || voce->classe != Programmi::Classe::interprete)) return false;
    size_t resto = s.argomenti; // the program's own arguments, from here
    if (s.da == Interpreti::Sorgente::Da::modulo) ++resto; // the module's name
    // a script file this line wrote with a known text is read as this interpreter's code
    auto scritto = [&](const Campo& w) {
        if (!w.noto || w.testo.empty() || (w.testo[0] != '/' && !a.cartella)) return;
        const auto t = testi_.find(Percorsi::assoluto(w.testo, a.cartella ? *a.cartella : "/"));
        if (t != testi_.end()) effettiDelCodice(Interpreti::scansiona(*l, t->second), a, ch.assegnazioni, run);
    };
    for (size_t f : s.file) {
        tocca(ch.argv[da + 1 + f], Tipo::eseguire, false, a.cartella, run);
        scritto(ch.argv[da + 1 + f]);
    }
    if (s.da == Interpreti::Sorgente::Da::script && s.file.empty() && resto < argomenti.size()) {
        tocca(ch.argv[da + 1 + resto], Tipo::eseguire, false, a.cartella, run);
        scritto(ch.argv[da + 1 + resto]);
        ++resto;
    } else if (s.da == Interpreti::Sorgente::Da::ingresso) {
        const Descrittore& d = ingresso;
        if (const auto testo = testoNoto(d)) {
            effettiDelCodice(Interpreti::scansiona(*l, *testo), a, ch.assegnazioni, run);
            nominati(*testo);
        }
        else if (d.da == Ingresso::Da::file && d.noto) tocca(campo(d.testo), Tipo::eseguire, false, a.cartella, run);
        else if (d.da != Ingresso::Da::ereditato) ignoto(Ignoto::Causa::codice, chi + " < stdin", "", Tipo::eseguire, run);
    }
    // awk's operands are the files it reads (or NAME=value settings); other programs' arguments
    // are theirs to use, as any program's words
    for (size_t k = resto; k < argomenti.size(); ++k) {
        const Campo& w = ch.argv[da + 1 + k];
        if (*l == Interpreti::Linguaggio::awk) {
            if (w.noto && w.testo.find('=') != std::string::npos && w.testo.find('/') > w.testo.find('=')) continue;
            tocca(w, Tipo::leggere, false, a.cartella, run);
        } else if (!(w.noto && !w.testo.empty() && w.testo[0] == '-')) {
            tocca(w, Tipo::scrivere, false, a.cartella, run);
        }
    }
    return true;
}

} // namespace Effetti::Interno

namespace Effetti::Interno {

namespace {

// A word as a shell reads it back as one word.
std::string quotato(const std::string& w) {
    std::string r = "'";
    for (char c : w) r += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return r + "'";
}

bool separatoreParallel(const std::string& w) { return w == ":::" || w == ":::+" || w == "::::" || w == "::::+"; }

} // namespace

std::optional<std::vector<std::string>> lavoriDiParallel(const std::vector<Campo>& argv, size_t da,
                                                         std::optional<size_t> programma) {
    size_t primo = da + 1;
    while (primo < argv.size() && !(argv[primo].noto && separatoreParallel(argv[primo].testo))) ++primo;
    if (primo >= argv.size()) return std::nullopt; // the arguments come from its input
    // The command (its words joined by blanks, as parallel hands them to a shell) and the
    // argument lists after each ":::"; a list read from files (::::) is not known.
    const size_t inizio = programma ? da + *programma : primo;
    std::string comando;
    for (size_t i = inizio; i < primo; ++i) {
        if (!argv[i].noto) return std::nullopt;
        comando += (comando.empty() ? "" : " ") + argv[i].testo;
    }
    std::vector<std::vector<std::string>> liste;
    for (size_t i = primo; i < argv.size(); ++i) {
        if (!argv[i].noto) return std::nullopt;
        if (separatoreParallel(argv[i].testo)) {
            if (argv[i].testo[1] == ':' && argv[i].testo.size() > 3 && argv[i].testo[3] == ':') return std::nullopt;
            liste.emplace_back();
            continue;
        }
        liste.back().push_back(argv[i].testo);
    }
    // replacement strings other than {} ({.} {/} {#}...) give values worked out when it runs
    for (size_t k = comando.find('{'); k != std::string::npos; k = comando.find('{', k + 1))
        if (comando.compare(k, 2, "{}") != 0 && k + 1 < comando.size() && std::string_view("./#%").find(comando[k + 1]) != std::string_view::npos)
            return std::nullopt;
    // each job takes one argument of every list (every combination), up to a bound
    std::vector<std::vector<std::string>> lavori{{}};
    for (const auto& lista : liste) {
        std::vector<std::vector<std::string>> altri;
        for (const auto& l : lavori)
            for (const std::string& x : lista) {
                if (altri.size() >= maxGiri) return std::nullopt;
                altri.push_back(l);
                altri.back().push_back(x);
            }
        lavori = std::move(altri);
    }
    std::vector<std::string> testi;
    for (const auto& l : lavori) {
        std::string t;
        if (comando.empty()) {
            // no command: each argument is a command line of its own
            for (const std::string& x : l) t += (t.empty() ? "" : " ") + x;
        } else if (comando.find("{}") != std::string::npos) {
            t = comando;
            std::string tutti;
            for (const std::string& x : l) tutti += (tutti.empty() ? "" : " ") + quotato(x);
            for (size_t k = t.find("{}"); k != std::string::npos; k = t.find("{}", k + tutti.size()))
                t.replace(k, 2, tutti);
        } else {
            t = comando;
            for (const std::string& x : l) t += " " + quotato(x);
        }
        testi.push_back(std::move(t));
    }
    return testi;
}

void Valutatore::scriptScritto(const std::string& testo, const Chiamata& ch, size_t da, Ambiente& a, int run) {
    // the first line names its interpreter; none, or a shell, and the shell runs it
    std::string interprete;
    if (testo.rfind("#!", 0) == 0) {
        std::string riga = testo.substr(2, testo.find('\n') - 2);
        std::vector<std::string> parole;
        for (size_t i = 0; i < riga.size();) {
            size_t j = riga.find_first_of(" \t", i);
            if (j == std::string::npos) j = riga.size();
            if (j > i) parole.push_back(riga.substr(i, j - i));
            i = j + 1;
        }
        size_t k = 0;
        if (!parole.empty() && Lessico::nomeProgramma(parole[0]) == "env") {
            k = 1;
            while (k < parole.size() && (parole[k][0] == '-' || parole[k].find('=') != std::string::npos)) ++k;
        }
        if (k < parole.size()) interprete = std::string(Lessico::nomeProgramma(parole[k]));
    }
    if (auto l = Interpreti::linguaggio(interprete)) {
        effettiDelCodice(Interpreti::scansiona(*l, testo), a, ch.assegnazioni, run);
        return;
    }
    const Programmi::Classe c = Programmi::classe(interprete);
    if (!interprete.empty() && c != Programmi::Classe::shell) {
        ignoto(Ignoto::Causa::codice, interprete, "", Tipo::eseguire, run);
        return;
    }
    Ambiente figlio = ambienteFiglio(a, ch.assegnazioni);
    figlio.posizionaliNoti = true;
    for (size_t k = da + 1; k < ch.argv.size(); ++k) {
        figlio.posizionaliNoti = figlio.posizionaliNoti && ch.argv[k].noto;
        figlio.posizionali.push_back(ch.argv[k].testo);
    }
    Vie vie{std::move(figlio)};
    codice(testo, vie, run);
}

namespace {
constexpr size_t maxTabella = 65536; // bytes of a cron table read from the disk
}

void Valutatore::crontab(const Chiamata& ch, size_t da, Ambiente& a, int run, const Descrittore& ingresso) {
    // crontab FILE or crontab - installs a table; -l, -r, -e and friends install none here
    std::optional<Campo> file;
    for (size_t i = da + 1; i < ch.argv.size(); ++i) {
        const Campo& w = ch.argv[i];
        if (w.noto && (w.testo == "-u" || w.testo == "-c")) {
            ++i;
            continue;
        }
        if (w.noto && w.testo.size() > 1 && w.testo[0] == '-') {
            if (w.testo.find_first_of("lreiTV") != std::string::npos) return;
            continue;
        }
        file = w;
        break;
    }
    Dopo d;
    d.esecuzione = run;
    d.percorso = "crontab";
    // A table already on the disk, which nothing earlier in the line wrote: read as it is now.
    auto dalDisco = [&](const std::string& p) {
        if (p.empty() || Tocchi::Budget::esaurito()) return;
        for (const Tocco& t : risultato.tocchi)
            if ((t.percorso == p || t.kernel == p) && t.tipo != Tipo::leggere && t.tipo != Tipo::eseguire) return;
        if (auto t = File::leggiRegolare(p, maxTabella); t && t->find('\0') == std::string::npos) {
            d.testo = *t;
            d.noto = true;
        }
    };
    if (!file || (file->noto && file->testo == "-")) {
        if (auto t = testoNoto(ingresso)) d.testo = *t, d.noto = true;
        else if (ingresso.da == Ingresso::Da::file && ingresso.noto) dalDisco(ingresso.testo);
    } else if (file->noto) {
        const std::string p = assoluto(file->testo, a.cartella);
        tocca(*file, Tipo::leggere, false, a.cartella, run);
        if (testi_.count(p)) d.testo = testi_[p], d.noto = true;
        else dalDisco(p);
    }
    risultato.dopo.push_back(d);
    if (!d.noto) {
        ignoto(Ignoto::Causa::codice, "crontab", "", Tipo::eseguire, run);
        return;
    }
    // Each line: five time fields (or @reboot and its kin), then a command run by sh in the
    // home folder; a "%" ends it (what follows is its input).
    Ambiente figlio = ambienteFiglio(a, {});
    std::string casa = "~";
    figlio.cartella = espandiTilde(casa, a) ? Cartella(casa) : std::nullopt;
    ++incerti_;
    for (size_t i = 0; i < d.testo.size();) {
        size_t fine = d.testo.find('\n', i);
        if (fine == std::string::npos) fine = d.testo.size();
        std::string riga = d.testo.substr(i, fine - i);
        i = fine + 1;
        size_t k = riga.find_first_not_of(" \t");
        if (k == std::string::npos || riga[k] == '#') continue;
        const size_t campi = riga[k] == '@' ? 1 : 5;
        size_t n = 0;
        while (n < campi && k < riga.size()) {
            k = riga.find_first_of(" \t", k);
            if (k == std::string::npos) break;
            k = riga.find_first_not_of(" \t", k);
            ++n;
        }
        if (n < campi || k == std::string::npos) continue; // NAME=value, or no command
        std::string comando;
        for (; k < riga.size(); ++k) {
            if (riga[k] == '\\' && k + 1 < riga.size() && riga[k + 1] == '%') {
                comando += '%';
                ++k;
                continue;
            }
            if (riga[k] == '%') break;
            comando += riga[k];
        }
        Vie vie{figlio};
        codice(comando, vie, run);
    }
    --incerti_;
}

} // namespace Effetti::Interno
