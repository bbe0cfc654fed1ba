// Simple commands and their folders, built over the reader of lessico_lettore.cpp.
//
// Where bash and dash read a text differently ($'...', &>, ((, ${ inside double
// quotes), both readings are built and their commands joined: a command that either
// shell would run is seen. Where the shells disagree on the folder, or a cd may fail
// and the next command still runs, the folder is "none".
#include "lessico.h"

#include "lessico_lettore.h"
#include "percorsi.h"

#include <pwd.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <string_view>
#include <unordered_set>

namespace Lessico {

using namespace Interno;

namespace {

// A folder, or none. Shared and never changed, so that the many copies the walk
// makes (subshells, branches, saved states) cost no allocation.
class Cartella {
public:
    Cartella() = default;
    Cartella(std::nullopt_t) {}
    Cartella(std::string s) : p_(std::make_shared<const std::string>(std::move(s))) {}
    explicit operator bool() const { return static_cast<bool>(p_); }
    const std::string& operator*() const { return *p_; }
    bool operator==(const Cartella& o) const { return p_ == o.p_ || (p_ && o.p_ && *p_ == *o.p_); }
    std::optional<std::string> opz() const { return p_ ? std::optional<std::string>(*p_) : std::nullopt; }

private:
    std::shared_ptr<const std::string> p_;
};

Cartella unisci(const Cartella& a, const Cartella& b) { return a == b ? a : Cartella(); }

bool eCartella(const std::string& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string_view nomeDi(std::string_view parola) {
    size_t k = parola.find_last_of('/');
    return k == std::string_view::npos ? parola : parola.substr(k + 1);
}

bool shellVista(std::string_view nome) {
    static const char* const nomi[] = {"sh", "bash", "dash", "zsh", "ksh", "mksh", "ash", "rbash",
                                       "busybox", "fish", "csh", "tcsh", "yash", "posh", "lksh", "pdksh"};
    for (const char* n : nomi)
        if (nome == n) return true;
    return nome.size() > 2 && nome.substr(nome.size() - 2) == "sh";
}

// A word such as FOO=1 or PATH+=x before the command.
bool assegnazione(const std::string& w) {
    size_t k = 0;
    while (k < w.size() && (std::isalnum(static_cast<unsigned char>(w[k])) || w[k] == '_')) ++k;
    if (k == 0 || k >= w.size()) return false;
    return w[k] == '=' || (w[k] == '+' && k + 1 < w.size() && w[k + 1] == '=');
}

bool interprete(std::string_view nome) {
    static const char* const prefissi[] = {"python", "perl", "ruby", "lua", "tclsh", "pwsh",
                                           "Rscript", "node", "deno", "bun", "php", "osascript"};
    for (const char* p : prefissi)
        if (nome.substr(0, std::char_traits<char>::length(p)) == p) return true;
    return false;
}

// The folder of a cd or pushd argument taken from `base`.
Cartella dove(const std::string& parola, const Cartella& base) {
    if (parola.find_first_of("$`*?[") != std::string::npos) return std::nullopt;
    std::string p;
    if (parola == "~") {
        p = Percorsi::casa();
    } else if (parola.rfind("~/", 0) == 0) {
        p = Percorsi::casa() + parola.substr(1);
    } else if (!parola.empty() && parola[0] == '~') {
        size_t barra = parola.find('/');
        std::string utente = parola.substr(1, barra == std::string::npos ? std::string::npos : barra - 1);
        struct passwd* pw = ::getpwnam(utente.c_str());
        if (pw && pw->pw_dir) {
            p = pw->pw_dir;
            if (barra != std::string::npos) p += parola.substr(barra);
        } else {
            p = parola;
        }
    } else {
        p = parola;
    }
    if (p.empty()) return base; // cd "" leaves the folder as it is
    if (p[0] != '/') {
        if (!base) return std::nullopt;
        p = *base + "/" + p;
    }
    return Percorsi::normale(p);
}

struct Ambiente {
    Cartella cur, prev;
    std::vector<Cartella> pila; // pushd
};

Ambiente sottoshell(const Ambiente& e) {
    Ambiente s;
    s.cur = e.cur;
    s.prev = e.prev;
    return s;
}

// The folder after a command, when it succeeded and when it failed; what follows an
// and-or list, an if or a loop is the folder of every way it may have gone, and
// "none" when those differ.
struct Esito {
    Cartella ok, ko;
    Cartella dopo() const { return unisci(ok, ko); }
};

Esito fermo(const Ambiente& e) { return Esito{e.cur, e.cur}; }

// Texts that a pipeline element writes to its standard output as they are written:
// a here-document body, a here-string, the arguments of echo or printf.
struct Elemento {
    Esito esito;
    bool leggeScript = false;
    std::vector<std::string> fornisce;
};

class Costruttore {
public:
    // `limite`: how much work (tokens and bytes read) the whole analysis may take;
    // nested -c strings, bodies fed to shells and loops read twice could otherwise
    // grow without bound. Past it the analysis gives up.
    Costruttore(Dialetto d, std::vector<Segmento>& out, size_t limite)
        : dialetto_(d), out_(out), limite_(limite) {}

    bool costruisci(const Programma& p, Ambiente& e, int prof) {
        if (prof > profonditaMassima) {
            piatto(p);
            return !fallito_;
        }
        Cursore c{p, 0, prof};
        while (c.k < p.token.size() && !fallito_) {
            size_t prima = c.k;
            lista(c, e, {}, false);
            if (c.k == prima) ++c.k; // a stray closer: step over it
        }
        return !fallito_;
    }

    // A text that runs as commands of its own (eval, -c, a script on standard input).
    // A text for another process (`altroProcesso`) may be read by bash or by dash,
    // whatever shell runs this one: where the two read it differently, both readings
    // count.
    void testo(const std::string& t, Ambiente& e, int prof, bool altroProcesso = true) {
        Ambiente copia = e;
        Lettura mia;
        leggiTesto(t, e, prof, &mia);
        if (altroProcesso && !fallito_ && dialettiDivergono(t)) {
            Dialetto mio = dialetto_;
            dialetto_ = mio == Dialetto::bash ? Dialetto::dash : Dialetto::bash;
            leggiTesto(t, copia, prof, nullptr, &mia);
            dialetto_ = mio;
        }
    }

private:
    bool spendi(size_t quanto) {
        lavoro_ += quanto;
        if (lavoro_ > limite_) fallito_ = true;
        return !fallito_;
    }

    // Reads and builds a text. `lettura` keeps the reading; with `altra`, a reading
    // identical to it is not built again.
    // Beyond every sensible depth: the words of a list as one segment in no known
    // folder, so that what it names is still seen, and judged with caution.
    void piatto(const Programma& p) {
        Segmento s;
        for (const Token& t : p.token)
            if (!t.operatore) s.parole.push_back(t.testo);
        if (!s.parole.empty() && spendi(s.parole.size())) out_.push_back(std::move(s));
    }

    void leggiTesto(const std::string& t, Ambiente& e, int prof, Lettura* lettura = nullptr,
                    const Lettura* altra = nullptr) {
        if (!spendi(t.size())) return;
        if (prof >= profonditaMassima) {
            Lettura piana = leggi(t, dialetto_, 0);
            if (piana.ok) piatto(piana.programma);
            return;
        }
        Lettura r = leggi(t, dialetto_, prof);
        if (r.troppoProfondo) {
            Lettura piana = leggi(t, dialetto_, 0);
            if (piana.ok) piatto(piana.programma);
            return;
        }
        if (!r.ok) {
            // the shell still runs the lines before the broken one
            if (r.eseguibile == 0) return;
            r = leggi(t.substr(0, r.eseguibile), dialetto_, prof);
            if (!r.ok) return;
        }
        if (altra && altra->ok && t.find("eval") == std::string::npos && uguali(altra->programma, r.programma))
            return;
        costruisci(r.programma, e, prof + 1);
        if (lettura) *lettura = std::move(r);
    }

    Dialetto dialetto_;
    std::vector<Segmento>& out_;
    bool fallito_ = false;
    size_t cambi_ = 0; // cd, pushd, popd seen so far
    size_t limite_;
    size_t lavoro_ = 0;

    struct Cursore {
        const Programma& p;
        size_t k;
        int prof;
        bool fine() const { return k >= p.token.size(); }
        const Token& t() const { return p.token[k]; }
        bool op(std::string_view s) const { return !fine() && t().operatore && !t().caso && t().testo == s; }
        bool caso(std::string_view s) const { return !fine() && t().operatore && t().caso && t().testo == s; }
        // An unquoted word, as a reserved word must be.
        bool parola(std::string_view s) const {
            return !fine() && !t().operatore && !t().redirezione && !t().quotato && t().testo == s;
        }
        bool parolaIn(const std::vector<std::string>& v) const {
            if (fine() || t().operatore || t().redirezione || t().quotato) return false;
            return std::find(v.begin(), v.end(), t().testo) != v.end();
        }
    };

    void emettiInterni(const Token& t, const Ambiente& e, int prof) {
        for (const auto& q : t.interni()) {
            Ambiente s = sottoshell(e);
            costruisci(*q, s, prof + 1);
        }
        if (t.documento()) {
            for (const auto& q : t.documento()->interni) {
                Ambiente s = sottoshell(e);
                costruisci(*q, s, prof + 1);
            }
        }
    }

    // A list of and-or lists up to one of the closing words (or ")" when `parentesi`).
    Esito lista(Cursore& c, Ambiente& e, const std::vector<std::string>& chiusure, bool parentesi) {
        Esito ultimo = fermo(e);
        while (!c.fine() && !fallito_) {
            const Token& t = c.t();
            if (t.operatore) {
                if (t.caso) return ultimo;
                if (t.testo == ")" && parentesi) return ultimo;
                if (t.testo == ";;") return ultimo;
                if (t.testo == "\n" || t.testo == ";" || t.testo == "&") {
                    ++c.k;
                    continue;
                }
                if (t.testo != "(") {
                    // a stray operator (a ")" or "|" out of place): a shell would stop here
                    if (chiusure.empty() && !parentesi) {
                        ++c.k;
                        continue;
                    }
                    return ultimo;
                }
            }
            if (c.parolaIn(chiusure)) return ultimo;
            Ambiente prima = e;
            ultimo = andOr(c, e);
            if (c.op("&")) {
                // run in the background: a subshell, whatever it changes stays there
                e = prima;
                ultimo = fermo(e);
            }
        }
        return ultimo;
    }

    Esito andOr(Cursore& c, Ambiente& e) {
        Esito r = pipeline(c, e);
        while (!fallito_ && (c.op("&&") || c.op("||"))) {
            bool e_ = c.op("&&");
            ++c.k;
            while (c.op("\n")) ++c.k;
            e.cur = e_ ? r.ok : r.ko;
            Esito b = pipeline(c, e);
            if (e_)
                r = Esito{b.ok, unisci(r.ko, b.ko)};
            else
                r = Esito{unisci(r.ok, b.ok), b.ko};
        }
        e.cur = r.dopo();
        return r;
    }

    Esito pipeline(Cursore& c, Ambiente& e) {
        bool ambiguo = false;
        while (c.parola("!") || c.parola("time")) {
            if (c.parola("time")) {
                // bash's reserved word keeps the command in this shell, dash's time(1) cannot
                ambiguo = true;
                ++c.k;
                while (!c.fine() && !c.t().operatore && c.t().testo == "-p") ++c.k;
                continue;
            }
            ++c.k;
        }
        std::vector<Elemento> elementi;
        bool tubo = false;
        Ambiente prima = e;
        for (;;) {
            Elemento el;
            if (tubo) {
                // every element of a pipeline runs in a subshell (in bash and dash)
                Ambiente s = sottoshell(prima);
                el = comando(c, s, ambiguo);
                bool ultimo = !(c.op("|") || c.op("|&"));
                if (ultimo && s.cur != prima.cur) e.cur = e.prev = std::nullopt; // zsh keeps the last
            } else {
                el = comando(c, e, ambiguo);
            }
            elementi.push_back(std::move(el));
            if (fallito_ || !(c.op("|") || c.op("|&"))) break;
            if (!tubo) {
                // the first element was run in place; undo what it changed
                Ambiente dopo = e;
                e = prima;
                tubo = true;
                (void)dopo;
            }
            ++c.k;
            while (c.op("\n")) ++c.k;
            if (c.fine()) break;
        }
        if (elementi.size() == 1) return elementi[0].esito;
        // What an element writes reaches the ones after it: a shell among them runs it.
        for (size_t i = 0; i + 1 < elementi.size(); ++i) {
            if (elementi[i].fornisce.empty()) continue;
            bool esegue = false;
            for (size_t j = i + 1; j < elementi.size(); ++j) esegue = esegue || elementi[j].leggeScript;
            if (!esegue) continue;
            for (const std::string& t : elementi[i].fornisce) {
                Ambiente s = sottoshell(prima);
                testo(t, s, c.prof + 1);
            }
        }
        return fermo(e);
    }

    Elemento comando(Cursore& c, Ambiente& e, bool ambiguo) {
        Elemento el;
        el.esito = fermo(e);
        if (c.fine() || fallito_) return el;
        const Token& t = c.t();
        if (c.op("(")) {
            ++c.k;
            Ambiente s = sottoshell(e);
            size_t cambi = cambi_;
            lista(c, s, {}, true);
            if (c.op(")")) ++c.k;
            (void)cambi;
            redirezioniDopo(c, e, ")");
            el.esito = fermo(e);
            return el;
        }
        if (t.operatore) return el;
        if (c.parola("{")) {
            ++c.k;
            el.esito = lista(c, e, {"}"}, false);
            if (c.parola("}")) ++c.k;
            redirezioniDopo(c, e, "}");
            el.esito = fermo(e);
            return el;
        }
        if (c.parola("if")) {
            ++c.k;
            Cartella fine;
            bool primo = true;
            auto aggiungi = [&](const Cartella& x) {
                fine = primo ? x : unisci(fine, x);
                primo = false;
            };
            Esito cond = lista(c, e, {"then"}, false);
            if (c.parola("then")) ++c.k;
            e.cur = cond.ok;
            aggiungi(lista(c, e, {"elif", "else", "fi"}, false).dopo());
            Cartella altrimenti = cond.ko;
            bool conElse = false;
            while (!fallito_ && (c.parola("elif") || c.parola("else"))) {
                bool elif = c.parola("elif");
                ++c.k;
                e.cur = altrimenti;
                if (elif) {
                    Esito c2 = lista(c, e, {"then"}, false);
                    if (c.parola("then")) ++c.k;
                    e.cur = c2.ok;
                    aggiungi(lista(c, e, {"elif", "else", "fi"}, false).dopo());
                    altrimenti = c2.ko;
                } else {
                    conElse = true;
                    aggiungi(lista(c, e, {"fi"}, false).dopo());
                }
            }
            if (!conElse) aggiungi(altrimenti);
            if (c.parola("fi")) ++c.k;
            e.cur = fine;
            redirezioniDopo(c, e, "fi");
            el.esito = fermo(e);
            return el;
        }
        if (c.parola("while") || c.parola("until") || c.parola("for") || c.parola("select")) {
            bool mentre = c.parola("while") || c.parola("until");
            bool finche = c.parola("until");
            ++c.k;
            Cartella entrata = e.cur;
            size_t inizio = c.k;
            size_t segmenti = out_.size();
            auto giro = [&]() {
                Esito cond = fermo(e);
                if (mentre) {
                    cond = lista(c, e, {"do"}, false);
                } else {
                    // the header: its substitutions run, its words are no command
                    while (!c.fine() && !c.parola("do")) {
                        if (!c.t().operatore) emettiInterni(c.t(), e, c.prof);
                        ++c.k;
                    }
                }
                if (c.parola("do")) ++c.k;
                e.cur = mentre ? (finche ? cond.ko : cond.ok) : e.cur;
                lista(c, e, {"done"}, false);
                if (c.parola("done")) ++c.k;
            };
            giro();
            if (e.cur != entrata && !fallito_) {
                // a second round starts where the first ended: read the loop again from
                // a folder that cannot be known
                size_t fine = c.k;
                c.k = inizio;
                e.cur = std::nullopt;
                (void)segmenti;
                giro();
                c.k = fine;
            }
            e.cur = unisci(e.cur, entrata);
            redirezioniDopo(c, e, "done");
            el.esito = fermo(e);
            return el;
        }
        if (c.parola("case")) {
            ++c.k;
            if (!c.fine() && !c.t().operatore) {
                emettiInterni(c.t(), e, c.prof);
                ++c.k;
            }
            Cartella entrata = e.cur, fine = e.cur;
            while (!c.fine() && !fallito_ && !c.parola("esac")) {
                const Token& x = c.t();
                if (x.operatore && !x.caso && x.testo != ";;" && x.testo != "\n" && x.testo != ";") break;
                if (!x.operatore && !(x.caso) && x.testo != "in") emettiInterni(x, e, c.prof);
                if (c.caso(")")) {
                    ++c.k;
                    e.cur = entrata;
                    fine = unisci(fine, lista(c, e, {"esac"}, false).dopo());
                    continue;
                }
                ++c.k;
            }
            if (c.parola("esac")) ++c.k;
            e.cur = fine;
            redirezioniDopo(c, e, "esac");
            el.esito = fermo(e);
            return el;
        }
        bool funzione = c.parola("function");
        if (!funzione && !t.quotato && !t.redirezione && c.k + 2 < c.p.token.size()) {
            const Token& a = c.p.token[c.k + 1];
            const Token& b = c.p.token[c.k + 2];
            funzione = a.operatore && !a.caso && a.testo == "(" && b.operatore && b.testo == ")";
        }
        if (funzione) {
            // A body runs when the function is called, from a folder we cannot know here.
            if (c.parola("function")) {
                c.k += 2;
                if (c.op("(")) {
                    ++c.k;
                    if (c.op(")")) ++c.k;
                }
            } else {
                c.k += 3; // name ( )
            }
            while (c.op("\n")) ++c.k;
            Ambiente s;
            size_t cambi = cambi_;
            Elemento corpo = comando(c, s, false);
            (void)corpo;
            if (cambi_ != cambi) e.cur = e.prev = std::nullopt;
            el.esito = fermo(e);
            return el;
        }
        return semplice(c, e, ambiguo);
    }

    // Redirections written after a compound command apply to all of it: they become a
    // segment of their own headed by the closing word, so their targets stay visible.
    void redirezioniDopo(Cursore& c, Ambiente& e, const char* chiusura) {
        Segmento s;
        while (!c.fine() && !c.t().operatore) {
            emettiInterni(c.t(), e, c.prof);
            s.parole.push_back(c.t().testo);
            ++c.k;
        }
        if (s.parole.empty()) return;
        s.parole.insert(s.parole.begin(), chiusura);
        s.cartella = e.cur.opz();
        out_.push_back(std::move(s));
    }

    struct Opzioni {
        bool conC = false;       // -c (or --command): the code is the word at `script`
        size_t script = 0;
        bool daIngresso = false; // no operand (or "-", or -s): the code comes on standard input
    };

    // The options after a shell (or su) at index k of the word tokens `tok`.
    static Opzioni opzioniShell(const std::vector<const Token*>& tok, size_t k, bool su) {
        Opzioni o;
        size_t a = tok.size();
        size_t j = k + 1;
        bool s = false;
        while (j < a) {
            const Token& t = *tok[j];
            const std::string& w = t.testo;
            if (t.redirezione) {
                j += t.bersaglioIncollato ? 1 : 2;
                continue;
            }
            if (w == "--") {
                ++j;
                break;
            }
            if (w.size() > 1 && (w[0] == '-' || w[0] == '+')) {
                if (w == "-o" || w == "+o" || w == "-O" || w == "+O") {
                    j += 2;
                    continue;
                }
                bool c = w == "--command" || (w[0] == '-' && w[1] != '-' && w.find('c') != std::string::npos);
                if (w[0] == '-' && w[1] != '-' && w.find('s') != std::string::npos) s = true;
                ++j;
                if (c) {
                    o.conC = true;
                    break;
                }
                continue;
            }
            if (su && w != "-") {
                ++j; // su's user name
                continue;
            }
            break;
        }
        if (o.conC) {
            while (j < a && tok[j]->redirezione) j += tok[j]->bersaglioIncollato ? 1 : 2;
            o.script = j;
            o.conC = j < a;
            return o;
        }
        o.daIngresso = s || j >= a || tok[j]->testo == "-";
        return o;
    }

    Elemento semplice(Cursore& c, Ambiente& e, bool ambiguo) {
        Elemento el;
        std::vector<const Token*> tok;
        while (!c.fine() && !c.t().operatore) {
            tok.push_back(&c.t());
            ++c.k;
        }
        int prof = c.prof;
        if (!spendi(tok.size() + 1)) return el;
        // Substitutions run first, each in a subshell of the current folder.
        for (const Token* t : tok) emettiInterni(*t, e, prof);
        el.esito = fermo(e);
        size_t n = tok.size();
        if (n == 0) return el;
        std::vector<bool> bersaglio(n, false);
        for (size_t k = 0; k + 1 < n; ++k)
            if (tok[k]->redirezione && !tok[k]->bersaglioIncollato) bersaglio[k + 1] = true;

        // The command word, past assignments, redirections and builtin/command.
        size_t cmd = 0;
        while (cmd < n) {
            const std::string& w = tok[cmd]->testo;
            if (tok[cmd]->redirezione || bersaglio[cmd] || assegnazione(w)) {
                ++cmd;
                continue;
            }
            if (w == "builtin" || w == "command") {
                // dash has no builtin: there "builtin cd" moves nothing
                ambiguo = ambiguo || w == "builtin";
                ++cmd;
                while (cmd < n && tok[cmd]->testo == "-p") ++cmd;
                continue;
            }
            break;
        }
        std::string nome = cmd < n ? tok[cmd]->testo : std::string();

        if (nome == "cd" || nome == "pushd" || nome == "popd") {
            ++cambi_;
            std::vector<std::string> arg;
            for (size_t k = cmd + 1; k < n; ++k) {
                if (tok[k]->redirezione || bersaglio[k]) continue;
                const std::string& w = tok[k]->testo;
                if (w == "-P" || w == "-L" || w == "-e" || w == "-@" || w == "--") continue;
                arg.push_back(w);
            }
            Cartella vecchia = e.cur, vecchiaPrev = e.prev;
            if (nome == "cd") {
                Cartella nuova;
                if (arg.empty())
                    nuova = Percorsi::casa();
                else if (arg[0] == "-")
                    nuova = e.prev;
                else
                    nuova = dove(arg[0], e.cur);
                bool opzione = !arg.empty() && arg[0].size() > 1 && arg[0][0] == '-';
                bool certa = nuova && arg.size() <= 1 && !opzione && eCartella(*nuova);
                if (ambiguo) {
                    e.cur = unisci(nuova, vecchia);
                    e.prev = unisci(vecchia, vecchiaPrev);
                    el.esito = fermo(e);
                } else if (certa) {
                    e.prev = vecchia;
                    e.cur = nuova;
                    el.esito = fermo(e);
                } else {
                    // it may fail: then the shell goes on where it was
                    el.esito = Esito{nuova, vecchia};
                    e.cur = unisci(nuova, vecchia);
                    e.prev = unisci(vecchia, vecchiaPrev);
                }
            } else if (nome == "pushd") {
                Cartella nuova;
                if (!arg.empty() && !arg[0].empty() && arg[0][0] != '+' && arg[0][0] != '-')
                    nuova = dove(arg[0], e.cur);
                // dash has no pushd: the folder is known only when nothing moves.
                e.pila.push_back(vecchia);
                e.prev = vecchia;
                e.cur = unisci(nuova, vecchia);
                el.esito = fermo(e);
            } else {
                e.prev = e.cur;
                if (e.pila.empty() || ambiguo) {
                    e.cur = std::nullopt;
                } else {
                    e.cur = e.pila.back();
                    e.pila.pop_back();
                }
                el.esito = fermo(e);
            }
            return el;
        }

        Segmento seg;
        for (const Token* t : tok) seg.parole.push_back(t->testo);
        seg.cartella = e.cur.opz();
        out_.push_back(std::move(seg));

        if (nome == "eval" && !tok[cmd]->quotato) {
            std::string t;
            size_t k = cmd + 1;
            if (k < n && tok[k]->testo == "--") ++k;
            for (; k < n; ++k) {
                if (tok[k]->redirezione || bersaglio[k]) continue;
                if (!t.empty()) t += ' ';
                t += tok[k]->testo;
            }
            // eval runs in this very shell: its cd moves what follows.
            ++cambi_;
            testo(t, e, prof + 1, false);
            el.esito = fermo(e);
        }

        // Shell code given with -c (bash -c, sudo sh -c, xargs sh -c, su -c ...).
        for (size_t k = 0; k < n; ++k) {
            if (tok[k]->redirezione || bersaglio[k]) continue;
            std::string_view base = nomeDi(tok[k]->testo);
            bool shell = shellVista(base) && base.find('.') == std::string_view::npos;
            bool su = base == "su" || base == "runuser";
            if (!shell && !su) continue;
            Opzioni o = opzioniShell(tok, k, su);
            if (o.conC) {
                Ambiente s = sottoshell(e);
                bool altroUtente = false;
                for (size_t j = k + 1; j < n; ++j) {
                    const std::string& w = tok[j]->testo;
                    altroUtente = altroUtente || w == "-" || w == "-l" || w == "--login";
                }
                if ((su && altroUtente) || base == "ssh") s.cur = std::nullopt;
                testo(tok[o.script]->testo, s, prof + 1);
            } else if (shell && o.daIngresso) {
                el.leggeScript = true;
            }
        }
        if (cmd < n && interprete(nomeDi(nome)) && opzioniShell(tok, cmd, false).daIngresso)
            el.leggeScript = true;

        // What goes to the standard input, and what this command writes out as it is.
        std::vector<std::string> ingresso;
        for (size_t k = 0; k < n; ++k) {
            const Token* t = tok[k];
            if (t->documento()) {
                ingresso.push_back(t->documento()->corpo);
            } else if (t->redirezione && t->testo.size() >= 3 &&
                       t->testo.compare(t->testo.size() - 3, 3, "<<<") == 0 && k + 1 < n) {
                ingresso.push_back(tok[k + 1]->testo);
            }
        }
        if (el.leggeScript) {
            for (const std::string& t : ingresso) {
                Ambiente s = sottoshell(e);
                testo(t, s, prof + 1);
            }
        } else {
            el.fornisce = std::move(ingresso);
        }
        std::string_view base = nomeDi(nome);
        if (base == "echo" || base == "printf") {
            std::string t;
            for (size_t k = cmd + 1; k < n; ++k) {
                if (tok[k]->redirezione || bersaglio[k]) continue;
                if (!t.empty()) t += ' ';
                t += tok[k]->testo;
            }
            el.fornisce.push_back(std::move(t));
        }
        return el;
    }
};

bool costruisciTutto(const Lettura& r, const std::string& comando, const std::string& cwd, Dialetto d,
                     std::vector<Segmento>& out) {
    Ambiente e;
    e.cur = Percorsi::normale(cwd);
    Costruttore c(d, out, 64 * comando.size() + 100000);
    return c.costruisci(r.programma, e, 1);
}

std::string chiave(const Segmento& s) {
    std::string k = s.cartella ? *s.cartella : std::string(1, '\1');
    for (const auto& w : s.parole) {
        k += '\0';
        k += w;
    }
    return k;
}

} // namespace

const std::set<std::string>& separatori() {
    static const std::set<std::string> s{";", ";;", "&", "&&", "|", "||", "|&", "(", ")", "\n"};
    return s;
}

std::optional<std::vector<std::string>> parole(const std::string& comando) {
    Lettura r = leggi(comando, Dialetto::bash, 0);
    if (!r.ok) return std::nullopt;
    {
        // nil exactly when segmentiConCartella gives nil (a text past every limit too)
        std::vector<Segmento> prova;
        if (!costruisciTutto(r, comando, "/", Dialetto::bash, prova)) return std::nullopt;
    }
    std::vector<std::string> v;
    v.reserve(r.programma.token.size());
    for (auto& t : r.programma.token) v.push_back(std::move(t.testo));
    return v;
}

std::optional<std::vector<Segmento>> segmentiConCartella(const std::string& comando, const std::string& cwd) {
    Lettura r = leggi(comando, Dialetto::bash, 0);
    if (!r.ok) return std::nullopt;
    std::vector<Segmento> out;
    if (!costruisciTutto(r, comando, cwd, Dialetto::bash, out)) return std::nullopt;
    if (dialettiDivergono(comando)) {
        Lettura d = leggi(comando, Dialetto::dash, 0);
        std::vector<Segmento> altri;
        // Equal readings build the same commands, unless an eval string is read
        // again in the dialect of the shell that runs it.
        bool eval = comando.find("eval") != std::string::npos;
        if (d.ok && (eval || !uguali(r.programma, d.programma)) &&
            costruisciTutto(d, comando, cwd, Dialetto::dash, altri)) {
            std::unordered_set<std::string> visti;
            for (const auto& s : out) visti.insert(chiave(s));
            for (auto& s : altri)
                if (visti.insert(chiave(s)).second) out.push_back(std::move(s));
        }
    }
    return out;
}

size_t parteEseguibile(const std::string& comando) {
    Lettura r = leggi(comando, Dialetto::bash, 0);
    if (!r.ok) return r.eseguibile;
    std::vector<Segmento> out;
    // A text that reads but nests beyond every limit: nothing of it is judged safe.
    if (!costruisciTutto(r, comando, "/", Dialetto::bash, out)) return 0;
    return comando.size();
}

std::string apici(const std::string& testo) {
    std::string r = "'";
    for (char c : testo) {
        if (c == '\'')
            r += "'\\''";
        else
            r += c;
    }
    r += '\'';
    return r;
}

bool eShell(const std::string& nome) { return shellVista(nome); }

} // namespace Lessico
