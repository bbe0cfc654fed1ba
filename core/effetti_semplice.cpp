// Simple commands: their words expanded, their redirections in order, then the program as
// bash finds it (a function of the line, a builtin, a file along PATH or placed by hash -p),
// wrappers passed over through the catalogue, code handed to shells walked as code.
#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

#include "effetti_valutatore.h"
#include "lessico_parole.h"
#include "percorsi.h"
#include "testo.h"
#include "tocchi.h"

namespace Effetti::Interno {

using namespace Sintassi;

namespace {

// Exact match on the bare name, so the caller passes it through base() first. A match sends the
// words to shell(), which walks their code instead of treating them as operands of an ordinary
// program.
bool eShellNostra(std::string_view n) {
    static constexpr std::string_view nomi[] = {"sh",  "bash", "dash", "zsh",  "ksh",  "mksh", "ash",
                                                "rbash", "yash", "posh", "lksh", "pdksh", "fish", "csh", "tcsh"};
    return std::find(std::begin(nomi), std::end(nomi), n) != std::end(nomi);
}

// Names bash runs itself, ahead of any file along PATH, even where a file of the same name exists
// (echo, test, kill). The caller asks only for names without a "/", so /bin/echo goes the way of a
// file. A builtin left out of this table would be looked up along PATH instead.
bool eBuiltin(std::string_view n) {
    static constexpr std::string_view nomi[] = {
        "cd",     "pushd",   "popd",  "dirs",  "export", "declare", "typeset", "local",  "readonly", "unset",
        "read",   "mapfile", "readarray", "printf", "echo", "set",  "shift",   "eval",   "source",   ".",
        "exec",   "command", "builtin", "hash", "exit",  "return",  "true",    "false",  ":",        "let",
        "alias",  "unalias", "shopt", "trap",  "getopts", "wait",   "kill",    "test",   "[",        "type",
        "enable", "ulimit",  "umask", "jobs",  "fg",     "bg",      "disown",  "times",  "break",    "continue",
        "caller", "compgen", "complete", "help", "history", "logout", "suspend", "fc", "pwd"};
    return std::find(std::begin(nomi), std::end(nomi), n) != std::end(nomi);
}

std::string base(std::string_view nome) { return std::string(Lessico::nomeProgramma(nome)); }


// echo's words as it prints them; nothing when an escape would need decoding.
std::optional<std::string> stampaEcho(const std::vector<Campo>& argv) {
    // Leading option words are consumed until the first word that is not made of n, e and E alone;
    // from there on a dash is plain text. So echo -n a -n gives "a -n" with no newline, and a lone
    // "-" is printed as it is.
    size_t i = 1;
    bool aCapo = true;
    for (; i < argv.size(); ++i) {
        const std::string& w = argv[i].testo;
        if (!argv[i].noto) return std::nullopt;
        if (w.size() < 2 || w[0] != '-' || w.find_first_not_of("neE", 1) != std::string::npos) break;
        if (w.find('e') != std::string::npos) return std::nullopt;
        if (w.find('n') != std::string::npos) aCapo = false;
    }
    std::string r;
    for (size_t k = i; k < argv.size(); ++k) {
        if (!argv[k].noto) return std::nullopt;
        if (k > i) r += ' ';
        r += argv[k].testo;
    }
    // The newline comes last, after the words are joined by single spaces: echo a b gives "a b\n",
    // and echo alone gives "\n".
    if (aCapo) r += '\n';
    return r;
}

// printf with a format of plain text, %s and the escapes \n \t \\; nothing otherwise.
std::optional<std::string> stampaPrintf(const std::vector<Campo>& argv, size_t da) {
    if (argv.size() <= da) return std::nullopt;
    // One unknown word makes the whole output unknown, so this is settled before any text is
    // built.
    for (size_t k = da; k < argv.size(); ++k)
        if (!argv[k].noto) return std::nullopt;
    const std::string& f = argv[da].testo;
    std::string r;
    size_t arg = da + 1;
    // The format is used again while arguments remain. With the format %s\n and the words a b, the
    // first pass takes a and the second takes b, giving "a\nb\n".
    do {
        for (size_t i = 0; i < f.size(); ++i) {
            char c = f[i];
            // A backslash that ends the format has nothing to escape and falls through to be
            // copied as text.
            if (c == '\\' && i + 1 < f.size()) {
                char d = f[++i];
                if (d == 'n') r += '\n';
                else if (d == 't') r += '\t';
                else if (d == '\\') r += '\\';
                else return std::nullopt;
                continue;
            }
            if (c == '%') {
                if (i + 1 < f.size() && f[i + 1] == '%') {
                    r += '%';
                    ++i;
                    continue;
                }
                if (i + 1 < f.size() && f[i + 1] == 's') {
                    // A %s with no argument left prints nothing, as printf does: the format [%s]
                    // alone gives "[]".
                    if (arg < argv.size()) r += argv[arg++].testo;
                    ++i;
                    continue;
                }
                return std::nullopt;
            }
            r += c;
        }
    } while (arg < argv.size() && arg > da + 1);
    // The loop ends once the arguments run out, or when a pass took none: the format x with one
    // extra word prints "x" once. Without the second test, a format that consumes nothing would
    // repeat forever.
    return r;
}

} // namespace

// What a plain printing command prints, when the walk can know it. A name added here is
// added to forseStampa() too.
std::optional<std::string> Valutatore::stampa(const std::vector<Campo>& argv, const Ambiente& a,
                                              const Descrittore& ingresso) {
    // Nothing as an answer means "not known", which differs from an empty string, the known output
    // of a command that prints nothing. Callers must keep the two apart.
    if (argv.empty() || !argv[0].noto) return std::nullopt;
    const std::string& n = argv[0].testo;
    if (n == "echo") return stampaEcho(argv);
    if (n == "printf") return stampaPrintf(argv, argv.size() > 1 && argv[1].testo == "--" ? 2 : 1);
    // These three print nothing whatever their words are, so the words need not be known.
    if (n == "true" || n == "false" || n == ":") return std::string();
    if (n == "pwd" && argv.size() == 1) {
        if (!a.cartella) return std::nullopt;
        return *a.cartella + "\n";
    }
    if ((n == "dirname" || n == "basename") && argv.size() == 2 && argv[1].noto && !argv[1].testo.empty() &&
        argv[1].testo[0] != '-') {
        // Trailing slashes go first, but a single one is kept: /a/b/ becomes /a/b, whose last
        // slash is at 2, so basename gives b and dirname gives /a. For /a the slash is at 0 and
        // dirname gives "/"; for a bare name it gives ".".
        std::string p = argv[1].testo;
        while (p.size() > 1 && p.back() == '/') p.pop_back();
        size_t b = p.rfind('/');
        if (n == "basename") return (b == std::string::npos ? p : p.substr(b + 1)) + "\n";
        if (b == std::string::npos) return std::string(".\n");
        return (b == 0 ? std::string("/") : p.substr(0, b)) + "\n";
    }
    // Without operands cat copies its standard input, so the answer is the here-document or
    // here-string already gathered in ingresso. An operand makes it a file read and leaves the
    // output unknown here.
    if (n == "cat" && argv.size() == 1 && ingresso.da == Ingresso::Da::testo && ingresso.noto) return ingresso.testo;
    return std::nullopt;
}

namespace {

// Words whose expansion runs nothing and sets nothing: what they give can be worked out
// again without a trace.
bool senzaEffetti(const Nodo& n) {
    // One substitution, process substitution, arithmetic expansion or assigning parameter anywhere
    // in the tree is enough to spoil it. Arithmetic counts because it can assign, as in $((x++)).
    bool puro = true;
    visita(n, [&](const Nodo& x) {
        if (x.tipo == Sintassi::Tipo::sostituzione || x.tipo == Sintassi::Tipo::processo || x.tipo == Sintassi::Tipo::espansioneAritmetica)
            puro = false;
        if (const auto* p = come<Parametro>(&x); p && p->operatore == OperatoreParametro::assegna) puro = false;
        return puro;
    });
    return puro;
}

} // namespace

// The meaning of d.testo depends on where the descriptor leads: for text and pipes it is the
// content itself, for a file it is the path, which is looked up in testi_, the files whose content
// this line is known to have written.
std::optional<std::string> Valutatore::testoNoto(const Descrittore& d) const {
    if (!d.noto) return std::nullopt;
    if (d.da == Ingresso::Da::testo || d.da == Ingresso::Da::tubo) return d.testo;
    if (d.da == Ingresso::Da::file)
        if (auto t = testi_.find(d.testo); t != testi_.end()) return t->second;
    return std::nullopt;
}

// Answers only for a list holding one command: several entries, a pipeline of two or more
// commands, or a leading ! give nothing.
std::optional<std::string> Valutatore::uscitaNota(const Lista* l, const Ambiente& a) {
    if (!l || l->voci.size() != 1) return std::nullopt;
    const Voce& v = *l->voci[0];
    if (v.pipeline.size() != 1 || v.pipeline[0]->comandi.size() != 1 || v.pipeline[0]->negata) return std::nullopt;
    // The command is evaluated on a copy, so asking for its output leaves the caller's environment
    // as it was.
    Ambiente copia = a;
    return uscitaComando(*v.pipeline[0]->comandi[0], copia);
}

// A quick sieve over the unexpanded words, used before any expansion is paid for. It may say yes
// to a command whose output turns out unknown, but a no is final: uscitaComando() gives up on it,
// so a name stampa() handles and this list lacks would never be answered.
bool forseStampa(const Comando& c) {
    const auto* s = come<Semplice>(&c);
    if (!s || s->parole.empty()) return false;
    const std::optional<std::string> nome = soloTesto(*s->parole[0]);
    // A name that is not plain text may still expand to one of the printing commands, so it is let
    // through and stampa() decides on the expanded word.
    if (!nome) return true;
    for (const char* n : {"echo", "printf", "true", "false", ":", "pwd", "dirname", "basename", "cat"})
        if (*nome == n) return true;
    return false;
}

// Works out the output without leaving a trace: every word must pass senzaEffetti() before it is
// expanded, since expanding a substitution here would walk its commands. Prefix assignments are
// refused as well.
std::optional<std::string> Valutatore::uscitaComando(const Comando& c, Ambiente& a) {
    const auto* s = come<Semplice>(&c);
    if (!s || !s->assegnazioni.empty() || s->parole.empty() || !forseStampa(c)) return std::nullopt;
    for (const Parola* w : s->parole)
        if (!senzaEffetti(*w)) return std::nullopt;
    Descrittore ingresso;
    // Only redirections that supply standard input as text are understood. Any other, such as
    // >file, may send the output elsewhere or open a file, and makes the answer unknown.
    for (const Redirezione* r : s->redirezioni) {
        if (r->operatore == OperatoreRedirezione::stringa && r->bersaglio && senzaEffetti(*r->bersaglio)) {
            Campo t = uno(r->bersaglio, a);
            ingresso.da = Ingresso::Da::testo;
            ingresso.noto = t.noto;
            // A here-string reaches the command with a newline added, so <<< abc is read as
            // "abc\n".
            ingresso.testo = t.testo + "\n";
        } else if ((r->operatore == OperatoreRedirezione::documento ||
                    r->operatore == OperatoreRedirezione::documentoTab) &&
                   r->documento && senzaEffetti(*r->documento)) {
            ingresso.da = Ingresso::Da::testo;
            // A later here-document replaces the text of an earlier input redirection, as the last
            // one wins in the shell.
            ingresso.testo.clear();
            for (const Parte* p : r->documento->parti)
                for (Pezzo& x : pezzi(p, a, true)) {
                    ingresso.noto = ingresso.noto && x.noto;
                    ingresso.testo += x.testo;
                }
        } else {
            return std::nullopt;
        }
    }
    std::vector<Campo> argv = argomenti(s->parole, a);
    return stampa(argv, a, ingresso);
}

// ---- Redirections ------------------------------------------------------------------------------

void Valutatore::redirezioni(const Fetta<Redirezione*>& rr, Ambiente& a, int run, std::map<int, Descrittore>* fd) {
    using O = OperatoreRedirezione;
    for (const Redirezione* r : rr) {
        int n = r->fd;
        const bool ingresso = r->operatore == O::leggi || r->operatore == O::duplicaIngresso ||
                              r->operatore == O::documento || r->operatore == O::documentoTab ||
                              r->operatore == O::stringa || r->operatore == O::leggiScrivi;
        // A redirection written without a number acts on 0 for the input operators and on 1 for
        // the others.
        if (n < 0) n = ingresso ? 0 : 1;
        // In the form {name}>file the shell picks a free descriptor at run time and stores its
        // number in the variable, so its value is unknown from here on.
        if (!r->variabile.empty()) imposta(std::string(r->variabile), Variabile::ignota(), a);
        Descrittore d;
        switch (r->operatore) {
        case O::documento:
        case O::documentoTab: {
            d.da = Ingresso::Da::testo;
            if (r->documento)
                for (const Parte* p : r->documento->parti)
                    for (Pezzo& x : pezzi(p, a, true)) {
                        // The document is known only if each of its pieces is; one unknown
                        // expansion inside it makes the whole text unknown.
                        d.noto = d.noto && x.noto;
                        d.testo += x.testo;
                    }
            break;
        }
        case O::stringa: {
            Campo c = uno(r->bersaglio, a);
            d.da = Ingresso::Da::testo;
            d.noto = c.noto;
            d.testo = c.noto ? c.testo + "\n" : std::string();
            break;
        }
        case O::duplicaIngresso:
        case O::duplicaUscita: {
            Campo c = uno(r->bersaglio, a);
            if (c.noto && !c.testo.empty() && c.testo.find_first_not_of("0123456789") == std::string::npos) {
                if (fd) {
                    // The descriptor is copied as it stands at this moment. The cut to six digits
                    // keeps std::stoi within the range of int however long the number is; a number
                    // not in the map gives a default descriptor.
                    auto it = fd->find(std::stoi(c.testo.substr(0, 6)));
                    d = it != fd->end() ? it->second : Descrittore{};
                }
                break;
            }
            // A dash closes the descriptor, so nothing can be said about what would be read from
            // it.
            if (c.noto && c.testo == "-") {
                d.da = Ingresso::Da::ignoto;
                break;
            }
            if (r->operatore == O::duplicaIngresso) {
                d.da = Ingresso::Da::ignoto;
                d.noto = false;
                break;
            }
            // >&file is &>file
            tocca(c, Tipo::troncare, false, a.cartella, run);
            d.da = Ingresso::Da::file;
            d.testo = c.noto ? assoluto(c.testo, a.cartella) : std::string();
            // Both outputs go to the file: descriptor 2 is set here and n, which is 1 when no
            // number is written, after the switch.
            if (fd) (*fd)[2] = d;
            break;
        }
        default: {
            Campo c = uno(r->bersaglio, a);
            // Append and read-write leave the existing content in place and count as writing; the
            // remaining output operators empty the file first and count as truncating.
            Tipo t = r->operatore == O::leggi                                         ? Tipo::leggere
                     : r->operatore == O::aggiungi || r->operatore == O::tuttoAggiungi ||
                               r->operatore == O::leggiScrivi
                         ? Tipo::scrivere
                         : Tipo::troncare;
            // Opening these devices changes no file, so it leaves no touch. The test is on the
            // word as written and only when it is known.
            const bool nulla = c.noto && (c.testo == "/dev/null" || c.testo == "/dev/stdout" ||
                                          c.testo == "/dev/stderr" || c.testo == "/dev/tty");
            if (!nulla) tocca(c, t, false, a.cartella, run);
            d.da = Ingresso::Da::file;
            d.noto = c.noto;
            d.testo = c.noto ? assoluto(c.testo, a.cartella) : std::string();
            if (!c.noto) d.da = Ingresso::Da::ignoto;
            if (t != Tipo::leggere && c.noto && !nulla) {
                // a file this line writes holds text the walk does not know, unless the
                // printing command's output is known (see semplice)
                testi_.erase(d.testo);
            }
            if (fd && (r->operatore == O::tutto || r->operatore == O::tuttoAggiungi)) (*fd)[2] = d;
            break;
        }
        }
        // Set last, after the target has been expanded and any copy of another descriptor taken,
        // so that the next redirection sees the result.
        if (fd) (*fd)[n] = std::move(d);
    }
}

// ---- Simple commands ---------------------------------------------------------------------------

void Valutatore::semplice(const Semplice& s, Ambiente& a, Vie& uscite, const Descrittore& tubo) {
    // The words are expanded before the prefix assignments are handled, as the shell does: in X=1
    // echo $X the word sees the X from before.
    std::vector<Campo> argv = argomenti(s.parole, a);

    Chiamata ch;
    // A pointer into the syntax tree, not a copy: the redirections are applied later by esegui(),
    // once it knows which run they belong to.
    ch.redirezioni = &s.redirezioni;
    ch.ingresso = tubo;
    ch.genitore = genitore_;
    if (argv.empty()) {
        // Assignments alone set the shell's variables; redirections alone open their files.
        for (const Assegnazione* as : s.assegnazioni) assegna(*as, a, false, nullptr);
        CartellaIgnota qui(*this, a.cartella ? "" : a.sottoIgnota);
        std::map<int, Descrittore> fd;
        redirezioni(s.redirezioni, a, genitore_, &fd);
        a.esito = Esito::qualsiasi;
        uscite.push_back(std::move(a));
        return;
    }
    // With a command present the assignments are collected for that run in ch.assegnazioni, from
    // where the lookup along PATH and the environments of child shells read them.
    for (const Assegnazione* as : s.assegnazioni) assegna(*as, a, true, &ch.assegnazioni);
    ch.argv = std::move(argv);
    ch.parole = &s.parole;
    esegui(std::move(ch), a, uscite);
}

// Appends a run made of the words from da on, so that a program reached through wrappers is
// recorded from its own name. It returns an index and not a reference, because walking the run may
// append further runs and move the vector's elements.
int Valutatore::nuovaEsecuzione(const Chiamata& ch, const Ambiente& a, Come come, std::string nome,
                                std::string percorso, size_t da) {
    Esecuzione e;
    e.come = come;
    e.nome = std::move(nome);
    e.percorso = std::move(percorso);
    for (size_t i = da; i < ch.argv.size(); ++i) {
        // Positions are relative to the program word: with da 2, an unknown word at argv[3] is
        // noted as 1, matching its place in e.argomenti.
        if (!ch.argv[i].noto) e.ignote.push_back(i - da);
        e.argomenti.push_back(ch.argv[i].testo);
    }
    e.assegnazioni = ch.assegnazioni;
    e.involucri = ch.involucri;
    e.cartella = a.cartella;
    e.certezza = certezzaOra();
    e.genitore = ch.genitore;
    e.operandiDaIngresso = ch.operandiDaIngresso;
    for (size_t i = 0; i < e.argomenti.size(); ++i) {
        if (i) e.normale += ' ';
        // Only the program word is reduced by base(), so the same command named with or without a
        // folder can be compared as one text.
        e.normale += i == 0 ? base(e.argomenti[0]) : e.argomenti[i];
    }
    risultato.esecuzioni.push_back(std::move(e));
    return static_cast<int>(risultato.esecuzioni.size() - 1);
}

// Finds which program a call really runs. Each turn of the loop looks at argv[da]: a wrapper adds
// itself to ch.involucri, moves da to the program it names and goes round again; anything else is
// recorded, has its redirections opened and its effects worked out, and returns. The ways the
// shell can go on from here are added to uscite; a program started through exec adds none.
void Valutatore::esegui(Chiamata ch, Ambiente& a, Vie& uscite) {
    // a relative word in a folder not known reaches below the one it is known to lie in
    CartellaIgnota qui(*this, a.cartella ? "" : a.sottoIgnota);
    std::map<int, Descrittore> fd;
    fd[0] = ch.ingresso;
    // Moves a into uscite, so a must not be used afterwards; the paths that call it return at
    // once.
    auto fine = [&](Esito esito) {
        a.esito = esito;
        uscite.push_back(std::move(a));
    };
    size_t da = 0;
    // Call it once, after the run is recorded, since the touches of the redirections are filed
    // under that run. It also copies the final standard input into the run.
    auto apri = [&](int run) {
        if (ch.redirezioni) redirezioni(*ch.redirezioni, a, run, &fd);
        // What a printing command writes into a file is known text (a script sourced later).
        if (fd.count(1) && fd[1].da == Ingresso::Da::file && fd[1].noto && !fd[1].testo.empty()) {
            // The order matters: redirezioni() has just erased what was known about the target,
            // and the printed text is put in its place. After echo ls >x.sh, testi_ holds "ls\n"
            // for x.sh, and a later sh x.sh can be walked.
            std::vector<Campo> resto(ch.argv.begin() + static_cast<long>(da), ch.argv.end());
            if (auto t = stampa(resto, a, fd[0])) testi_[fd[1].testo] = *t;
        }
        Ingresso& in = risultato.esecuzioni[static_cast<size_t>(run)].ingresso;
        const Descrittore& d = fd[0];
        in.da = d.da;
        in.testo = d.testo;
        in.noto = d.noto;
    };

    // Every turn peels off one wrapper. In exec command ls, da goes from 0 to 1 to 2, ch.involucri
    // holds exec and command, and the third turn runs ls. The bound stops long or circular chains,
    // which end as a limit after the loop.
    for (int giri = 0; giri < 16; ++giri) {
        if (da >= ch.argv.size()) {
            // a wrapper with nothing to run
            fine(Esito::qualsiasi);
            return;
        }
        const Campo& programma = ch.argv[da];
        if (!programma.noto || programma.daGlob || programma.jolly) {
            // The program is computed: which one runs is not known.
            int run = nuovaEsecuzione(ch, a, Come::ignoto, "", "", da);
            apri(run);
            ignoto(Ignoto::Causa::programma, programma.testo, "", Tipo::eseguire, run);
            effettiDelProgramma(ch.argv, da, a, run);
            // with -c it may be a shell ($SHELL -c 'code'): the code is walked as one may run it
            if (std::any_of(ch.argv.begin() + static_cast<long>(da) + 1, ch.argv.end(),
                            [](const Campo& w) { return w.noto && w.testo.size() > 1 && w.testo[0] == '-' &&
                                                        w.testo[1] != '-' && w.testo.find('c') != std::string::npos; })) {
                // The counter is raised only while this guess is walked and lowered right after,
                // so that nested guesses add up and what follows is not affected.
                ++incerti_;
                shell(ch, da, a, run, fd);
                --incerti_;
            }
            fine(Esito::qualsiasi);
            return;
        }
        const std::string& nome = programma.testo;
        const bool conBarra = nome.find('/') != std::string::npos;

        // A function the line defined.
        if (!conBarra && !ch.senzaFunzioni) {
            // Functions are looked up before builtins, as in bash, so a function named cd hides
            // the builtin. An entry without a definition means the name is taken by something
            // whose body is not known.
            auto f = a.funzioni.find(nome);
            if (f != a.funzioni.end()) {
                int run = nuovaEsecuzione(ch, a, f->second ? Come::funzione : Come::ignoto, nome, "", da);
                apri(run);
                if (!f->second) {
                    ignoto(Ignoto::Causa::programma, nome, "", Tipo::eseguire, run);
                    fine(Esito::qualsiasi);
                    return;
                }
                chiama(*f->second, ch, da, a, uscite, run);
                return;
            }
        }

        if (!conBarra && eBuiltin(nome)) {
            // command, builtin and exec pass over to the program they name.
            if (nome == "command" || nome == "builtin" || nome == "exec") {
                // Steps over the options of command, builtin and exec. For exec -a foo ls, the -a
                // at 1 skips foo and the walk stops with k at 3, on ls. An unknown word also stops
                // it and is taken as the program, which the next turn treats as computed.
                size_t k = da + 1;
                bool soloGuarda = false;
                for (; k < ch.argv.size() && ch.argv[k].noto && ch.argv[k].testo.size() > 1 &&
                       ch.argv[k].testo[0] == '-';
                     ++k) {
                    const std::string& o = ch.argv[k].testo;
                    if (o == "--") {
                        ++k;
                        break;
                    }
                    if (nome == "command" && (o.find('v') != std::string::npos || o.find('V') != std::string::npos))
                        soloGuarda = true;
                    if (nome == "exec" && o == "-a") ++k;
                }
                // With -v or -V command only describes the name, and without a program exec only
                // applies its redirections to the current shell. In both cases the shell goes on,
                // so this comes before ch.fineShell is set.
                if (soloGuarda || k >= ch.argv.size()) {
                    int run = nuovaEsecuzione(ch, a, Come::builtin, nome, "", da);
                    apri(run);
                    fine(Esito::qualsiasi);
                    return;
                }
                ch.involucri.push_back(nome);
                // These three skip functions, so the next turn must not find one of the same name:
                // this is what lets a function ls call command ls without calling itself.
                ch.senzaFunzioni = true;
                if (nome == "exec") ch.fineShell = true;
                da = k;
                continue;
            }
            int run = nuovaEsecuzione(ch, a, Come::builtin, nome, "", da);
            apri(run);
            builtin(ch, da, a, uscite, run, fd);
            return;
        }

        // A file: named with a "/", placed by hash -p, or looked up along PATH.
        std::string percorso;
        // A name with a slash is not searched for; a relative one is resolved against the current
        // folder. Other names try the hash table first, where an empty path stands for a place
        // that is not known.
        if (conBarra) percorso = assoluto(nome, a.cartella);
        else if (auto h = a.hash.find(nome); h != a.hash.end()) {
            if (h->second.empty()) {
                int run = nuovaEsecuzione(ch, a, Come::ignoto, "", "", da);
                apri(run);
                ignoto(Ignoto::Causa::programma, nome, "", Tipo::eseguire, run);
                effettiDelProgramma(ch.argv, da, a, run);
                fine(Esito::qualsiasi);
                return;
            }
            percorso = h->second;
        }
        const std::string chi = base(percorso.empty() ? nome : percorso);

        // Wrappers run the program after their own options.
        const Programmi::Voce* v = Programmi::voce(chi);
        if (v && (v->classe == Programmi::Classe::involucro || v->classe == Programmi::Classe::multiuso ||
                  Programmi::eseguePacchetti(*v))) {
            std::vector<std::string> parole;
            parole.push_back(chi);
            for (size_t i = da + 1; i < ch.argv.size(); ++i)
                parole.push_back(ch.argv[i].noto ? ch.argv[i].testo : "\x01" + ch.argv[i].testo);
            Programmi::Letto l = Programmi::leggi(parole);
            // When the catalogue gives no name to run, a multi-call binary runs the applet in its
            // first word. Without any word there is no program, and the binary is recorded as an
            // ordinary run below.
            if (v->classe == Programmi::Classe::multiuso && l.nomeEseguito.empty())
                l.programma = parole.size() > 1 ? std::optional<size_t>(1) : std::nullopt;
            if (chi == "parallel")
                if (auto lavori = lavoriDiParallel(ch.argv, da, l.programma)) {
                    // the jobs are shell code of their own, run by parallel
                    int run = nuovaEsecuzione(ch, a, Come::percorso, chi, percorso, da);
                    apri(run);
                    for (const std::string& t : *lavori) {
                        // Every job starts from a fresh child environment, so a variable or folder
                        // changed by one job reaches neither the next job nor this shell.
                        Vie vie{ambienteFiglio(a, ch.assegnazioni)};
                        codice(t, vie, run);
                    }
                    fine(Esito::qualsiasi);
                    return;
                }
            if (l.codice) {
                // shell code the wrapper hands to sh -c (su -c, watch)
                int run = nuovaEsecuzione(ch, a, Come::percorso, chi, percorso, da);
                apri(run);
                Ambiente figlio = ambienteFiglio(a, ch.assegnazioni);
                Vie vie{figlio};
                if (l.codice->find('\x01') != std::string::npos)
                    ignoto(Ignoto::Causa::codice, *l.codice, "", Tipo::eseguire, run);
                else
                    codice(*l.codice, vie, run);
                if (!l.programma) {
                    fine(Esito::qualsiasi);
                    return;
                }
            }
            // The index counts from the wrapper, which is parole[0], so it can be added to da
            // directly: for nice -n 5 ls an index of 3 moves da three words on, to ls.
            if (l.programma && *l.programma < parole.size()) {
                ch.involucri.push_back(chi);
                for (const std::string& x : l.assegnazioni) ch.assegnazioni.push_back(x);
                ch.operandiDaIngresso = ch.operandiDaIngresso || l.operandiDaIngresso;
                ch.senzaFunzioni = true;
                da += *l.programma;
                // the program a multi-call binary is told to be, or a package's own
                if (!l.nomeEseguito.empty()) {
                    // The word is overwritten because the next turn reads the program's name from
                    // argv[da].
                    ch.argv[da].testo = l.nomeEseguito;
                    ch.argv[da].noto = true;
                }
                continue;
            }
        }

        int run = nuovaEsecuzione(ch, a, Come::percorso, chi, percorso, da);
        if (percorso.empty()) risultato.esecuzioni[static_cast<size_t>(run)].trovato = cercaNelPath(nome, ch, a);
        // A copy, not a reference: opening redirections and walking code can add runs, which may
        // move the element trovato lives in.
        const std::string eseguito = percorso.empty() ? risultato.esecuzioni[static_cast<size_t>(run)].trovato : percorso;
        apri(run);
        if (ch.operandiDaIngresso) {
            // what it is handed at run time lies below where they come from, if known
            const Programmi::Classe classe = Programmi::classe(chi);
            // The unseen operands are charged with what this kind of program does to its files:
            // deleting, reading for readers and for programs the catalogue does not class, writing
            // for the others.
            const Tipo t = classe == Programmi::Classe::cancellatore ? Tipo::cancellare
                           : classe == Programmi::Classe::lettore || classe == Programmi::Classe::nessuno
                               ? Tipo::leggere
                               : Tipo::scrivere;
            // Where the operands come from is taken from the call first, then from the pipe
            // feeding it. An empty root stands for anywhere, so at least one unknown touch is
            // recorded.
            std::vector<std::string> radici = ch.radiciOperandi;
            if (radici.empty() && ch.ingresso.da == Ingresso::Da::tubo) radici = ch.ingresso.radici;
            if (radici.empty()) radici.push_back("");
            for (const std::string& r : radici) ignoto(Ignoto::Causa::operandi, chi, r, t, run);
        }
        // Text this line wrote comes before the program's name: if the line wrote a file called sh
        // and runs it, what counts is the text in it.
        if (auto t = testi_.find(eseguito); !eseguito.empty() && t != testi_.end()) {
            // a script this line wrote, run
            const std::string testo = t->second;
            scriptScritto(testo, ch, da, a, run);
        } else if (eShellNostra(chi)) {
            shell(ch, da, a, run, fd);
        } else if (chi == "crontab") {
            crontab(ch, da, a, run, fd[0]);
        } else if (!codiceConsegnato(ch, da, a, run, fd[0], chi)) {
            effettiDelProgramma(ch.argv, da, a, run, chi, &fd[0]);
        }
        if (ch.fineShell) {
            // exec: nothing after it runs in this shell
            a.esito = Esito::qualsiasi;
            return;
        }
        fine(Esito::qualsiasi);
        return;
    }
    int run = nuovaEsecuzione(ch, a, Come::ignoto, "", "", da);
    apri(run);
    ignoto(Ignoto::Causa::limite, ch.argv[0].testo, "", Tipo::eseguire, run);
    fine(Esito::qualsiasi);
}

// ---- Functions ---------------------------------------------------------------------------------

void Valutatore::chiama(const Funzione& f, const Chiamata& ch, size_t da, Ambiente& a, Vie& uscite, int run) {
    chiamate_.insert(&f);
    if (profondita_ >= maxProfondita || !f.corpo) {
        ignoto(Ignoto::Causa::limite, std::string(f.nome), "", Tipo::eseguire, run);
        a.esito = Esito::qualsiasi;
        uscite.push_back(std::move(a));
        return;
    }
    const std::vector<std::string> posizionali = a.posizionali;
    const bool noti = a.posizionaliNoti;
    a.posizionali.clear();
    a.posizionaliNoti = true;
    for (size_t i = da + 1; i < ch.argv.size(); ++i) {
        // One unknown argument makes the whole list count as not known, though the texts are still
        // stored in order.
        a.posizionaliNoti = a.posizionaliNoti && ch.argv[i].noto;
        a.posizionali.push_back(ch.argv[i].testo);
    }
    // A new frame for local to save the earlier values in. It must be pushed before the body is
    // walked and popped from each way that comes out of it.
    a.locali.emplace_back();
    Vie vie{std::move(a)};
    ++profondita_;
    const int genitore = genitore_;
    // Runs recorded inside the body take this call as their parent; the earlier parent is put back
    // after the walk so that later commands are not attached to it.
    genitore_ = run;
    comando(*f.corpo, vie, Descrittore{});
    genitore_ = genitore;
    --profondita_;
    for (Ambiente& b : vie) {
        if (!b.locali.empty()) {
            // Each saved name gets back its value from before the call, and a name that had none
            // is removed: with x=5 outside and local x=1 inside, x is 5 again afterwards.
            for (auto& [nome, prima] : b.locali.back()) {
                if (prima) b.variabili[nome] = *prima;
                else b.variabili.erase(nome);
            }
            b.locali.pop_back();
        }
        b.posizionali = posizionali;
        b.posizionaliNoti = noti;
        uscite.push_back(std::move(b));
    }
}

// ---- Code as text ------------------------------------------------------------------------------

void Valutatore::codice(const std::string& testo, Vie& vie, int genitoreRun) {
    if (profondita_ >= maxProfondita) {
        ignoto(Ignoto::Causa::limite, testo.substr(0, 80), "", Tipo::eseguire, genitoreRun);
        return;
    }
    Limiti limiti;
    // The parser starts at a depth that grows with the nesting of the walk, so code within code
    // has less room left: at a walk depth of 3 it starts at 12.
    limiti.profonditaIniziale = static_cast<uint32_t>(profondita_ * 4);
    alberi_.push_back(Sintassi::leggi(testo, Dialetto::bash, limiti));
    // Nested calls add trees while this reference is in use, so alberi_ must be a container whose
    // push_back leaves references to its elements valid.
    const Albero& albero = alberi_.back();
    ++profondita_;
    const int genitore = genitore_;
    // Saved and restored like the parent run: after nested code ends, the outer walk goes on over
    // its own tree.
    const Albero* prima = alberoOra_;
    genitore_ = genitoreRun;
    alberoOra_ = &albero;
    lista(&albero.radice(), vie);
    alberoOra_ = prima;
    genitore_ = genitore;
    --profondita_;
}

// Looks the name up on the real file system, adjusted by what the line has written so far. An
// empty answer covers both "not found" and "cannot tell", such as an unknown PATH or a spent
// budget.
std::string Valutatore::cercaNelPath(const std::string& nome, const Chiamata& ch, const Ambiente& a) {
    if (nome.empty() || Tocchi::Budget::esaurito()) return "";
    std::optional<std::string> path;
    bool daRiga = false;
    // A PATH= given to this run wins over the shell's own, and the last one wins over the earlier
    // ones. One marked as unknown ends the search instead of falling back to the shell's PATH.
    for (const std::string& x : ch.assegnazioni)
        if (Testo::iniziaCon(x, "PATH=")) {
            daRiga = true;
            path = x.find('\x01') == std::string::npos ? std::optional<std::string>(x.substr(5)) : std::nullopt;
        }
    if (!daRiga) {
        const Variabile* v = variabile("PATH", a);
        if (!v || !v->noto || v->array || !v->impostata) return "";
        path = v->valore;
    }
    if (!path) return "";
    // Folder, PATH and name are parted by a zero byte, which none of them can contain, so two
    // different searches cannot share a key. The byte 1 stands for an unknown folder.
    const std::string chiave = a.cartella.value_or("\x01") + '\0' + *path + '\0' + nome;
    // A kept answer is used only while testi_ is empty, because a file the line wrote could come
    // earlier along PATH.
    if (auto c = cercati_.find(chiave); c != cercati_.end() && testi_.empty()) return c->second;
    std::string r;
    bool instabile = false;
    for (const std::string& d : Testo::dividi(*path, ':')) {
        // an empty entry is the current folder; a relative one lies below it
        const std::string cartella = assoluto(d.empty() ? "." : d, a.cartella);
        if (cartella.empty()) break; // the folder it runs in is not known: nor what it finds
        const std::string f = Percorsi::normale(cartella + "/" + nome);
        struct stat st;
        const bool file = ::stat(f.c_str(), &st) == 0 && S_ISREG(st.st_mode);
        // The first regular file that can be executed wins, as in the shell; folders and files
        // without the permission are passed over.
        if (file && ::access(f.c_str(), X_OK) == 0) {
            r = f;
            break;
        }
        // a file the line wrote, or made runnable before this run (chmod +x), counts as it will be
        if (testi_.count(f) || (file && std::any_of(risultato.tocchi.begin(), risultato.tocchi.end(), [&](const Tocco& t) {
                                    return t.tipo == Tipo::scrivere && (t.percorso == f || t.kernel == f);
                                }))) {
            return f; // an answer of this point in the line only
        }
        if (file) instabile = true; // not runnable now: an earlier chmod could change that
    }
    // an answer that what the line writes later may change is not kept
    if (cercati_.size() < maxLetture && !instabile && testi_.empty()) cercati_.emplace(chiave, r);
    return r;
}

// What a new process would inherit: the folder and the exported variables. Functions, hashed
// paths, positional parameters and locals start out empty, and nothing done to the child comes
// back to a.
Ambiente Valutatore::ambienteFiglio(const Ambiente& a, const std::vector<std::string>& assegnazioni) {
    Ambiente f;
    f.cartella = a.cartella;
    f.sottoIgnota = a.sottoIgnota;
    f.precedente = a.precedente;
    for (const auto& [nome, v] : a.variabili)
        if (v.esportata) f.variabili[nome] = v;
    // Applied after the exported variables, so a prefix assignment wins over the inherited value.
    // The cut is at the first "=": A=b=c gives A the value b=c.
    for (const std::string& x : assegnazioni) {
        size_t u = x.find('=');
        if (u == std::string::npos) continue;
        Variabile v;
        if (x.find('\x01') != std::string::npos) v = Variabile::ignota();
        else v.valore = x.substr(u + 1);
        v.esportata = true;
        f.variabili[x.substr(0, u)] = std::move(v);
    }
    return f;
}

// Decides where a shell takes its code from, in this order: the word after the options with -c,
// standard input with -s or without operands, else a script file. The code is walked in a child
// environment, so none of its changes reach the calling shell.
void Valutatore::shell(const Chiamata& ch, size_t da, Ambiente& a, int run, std::map<int, Descrittore>& fd) {
    // Its options: -c takes the code from the first operand, -s from standard input;
    // -o and -O take a value.
    bool conC = false, conS = false;
    size_t i = da + 1;
    for (; i < ch.argv.size(); ++i) {
        const Campo& w = ch.argv[i];
        if (!w.noto) break;
        const std::string& t = w.testo;
        if (t == "--" || t == "-") {
            ++i;
            break;
        }
        if (t.size() < 2 || (t[0] != '-' && t[0] != '+')) break;
        if (Testo::iniziaCon(t, "--")) continue; // --login, --norc...
        if (t.find('c') != std::string::npos) conC = true;
        if (t.find('s') != std::string::npos) conS = true;
        // For bash -euo pipefail -c ls, the o at 1 skips pipefail, -c at 3 sets conC, and the loop
        // stops at 4, on ls, which is the code.
        if (t.find('o') != std::string::npos || t.find('O') != std::string::npos) ++i;
    }
    Ambiente figlio = ambienteFiglio(a, ch.assegnazioni);
    // xargs -I{}, parallel, find -exec sh -c '... {}': what stands for the operands is not known
    Variabile operando = Variabile::ignota();
    // Holds an unknown value that codiceConOperandi() can refer to, so a path built from {} comes
    // out unknown instead of being taken as a file literally named {}.
    figlio.variabili["__operando_ignoto"] = operando;
    auto codiceConOperandi = [&](std::string t) {
        if (!ch.operandiDaIngresso) return t;
        // The search goes on 20 characters later, the length of the text just inserted.
        for (size_t k = t.find("{}"); k != std::string::npos; k = t.find("{}", k + 20)) t.replace(k, 2, "${__operando_ignoto}");
        return t;
    };
    // Fills figlio, which is copied into each Vie, so it must be called before the code is walked.
    auto conPosizionali = [&](size_t da0) {
        // xargs and parallel put what they read after the words given here
        figlio.posizionaliNoti = !ch.operandiDaIngresso;
        for (size_t k = da0; k < ch.argv.size(); ++k) {
            figlio.posizionaliNoti = figlio.posizionaliNoti && ch.argv[k].noto;
            figlio.posizionali.push_back(ch.argv[k].testo);
        }
    };
    // Known text is walked; a known file whose content is not known is recorded as executed; an
    // inherited input leaves no record; any other source counts as unknown code.
    auto daDescrittore = [&](const Descrittore& d, const std::string& scritto) {
        Vie vie{figlio};
        if (auto t = testoNoto(d)) codice(*t, vie, run);
        else if (d.da == Ingresso::Da::file && d.noto) tocca(campo(d.testo), Tipo::eseguire, false, a.cartella, run);
        else if (d.da != Ingresso::Da::ereditato) ignoto(Ignoto::Causa::codice, scritto, "", Tipo::eseguire, run);
    };
    if (conC) {
        if (i >= ch.argv.size()) return;
        const Campo& c = ch.argv[i];
        // In sh -c code name a b the positional parameters are a and b, since name becomes $0.
        if (i + 1 < ch.argv.size()) {
            conPosizionali(i + 2); // $0 is the word after the code
        } else {
            figlio.posizionaliNoti = !ch.operandiDaIngresso;
        }
        // find -exec sh -c 'code {}': the code is known, only what stands for the operands is not
        const bool conSegnaposto = !c.noto && ch.operandiDaIngresso && c.causa == Ignoto::Causa::operandi &&
                                   c.testo.find('\x01') == std::string::npos;
        if (!c.noto && !conSegnaposto) {
            ignoto(Ignoto::Causa::codice, c.testo, "", Tipo::eseguire, run);
            return;
        }
        Vie vie{figlio};
        codice(codiceConOperandi(c.testo), vie, run);
        return;
    }
    if (conS || i >= ch.argv.size()) {
        // With -s the words after the options are positional parameters and not a script: sh -s a
        // b reads standard input with $1 set to a.
        conPosizionali(i);
        daDescrittore(fd[0], "stdin");
        return;
    }
    // A script file: its known text when the line wrote it, a descriptor's text for
    // /dev/stdin and /dev/fd/N, else a file it runs.
    const Campo& script = ch.argv[i];
    conPosizionali(i + 1);
    if (!script.noto) {
        ignoto(Ignoto::Causa::codice, script.testo, "", Tipo::eseguire, run);
        return;
    }
    std::string s = script.testo;
    for (std::string_view pre : {"/dev/fd/", "/proc/self/fd/", "/proc/thread-self/fd/"})
        if (Testo::iniziaCon(s, pre)) {
            std::string n = s.substr(pre.size());
            // Fewer than six digits keeps std::stoi within range; a longer or non-numeric rest is
            // treated further down as an ordinary path.
            if (!n.empty() && n.find_first_not_of("0123456789") == std::string::npos && n.size() < 6) {
                // Process substitutions are registered under /dev/fd/N, so the three prefixes are
                // brought to that form and tried before the descriptors set by redirections.
                if (auto p = processi_.find("/dev/fd/" + n); p != processi_.end()) {
                    Vie vie{figlio};
                    codice(p->second, vie, run);
                    return;
                }
                auto it = fd.find(std::stoi(n));
                // A number neither table knows leads to an unknown source, so the script is
                // recorded as unknown code and not passed over.
                Descrittore chiuso;
                chiuso.da = Ingresso::Da::ignoto;
                chiuso.noto = false;
                daDescrittore(it != fd.end() ? it->second : chiuso, s);
                return;
            }
        }
    if (s == "/dev/stdin") {
        daDescrittore(fd[0], s);
        return;
    }
    const std::string p = assoluto(s, a.cartella);
    // Only a script whose text this line wrote can be walked. Any other is recorded as executed,
    // and its operands as possible writes.
    if (auto t = testi_.find(p); t != testi_.end()) {
        Vie vie{figlio};
        codice(t->second, vie, run);
        return;
    }
    tocca(script, Tipo::eseguire, false, a.cartella, run);
    // A script nobody can read does with its words what a program nobody knows would: each
    // may be a file it writes (bash ./x.sh ~/Desktop/a, as ./x.sh ~/Desktop/a).
    for (size_t k = i + 1; k < ch.argv.size(); ++k)
        if (!ch.argv[k].noto || (!ch.argv[k].testo.empty() && ch.argv[k].testo[0] != '-'))
            tocca(ch.argv[k], Tipo::scrivere, false, a.cartella, run);
}

} // namespace Effetti::Interno
