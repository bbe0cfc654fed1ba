// Simple commands and their folders, built over the reader of lessico_lettore.cpp.
//
// Where bash and dash read a text differently ($'...', &>, ((, ${ inside double
// quotes), both readings are built and their commands joined: a command that either
// shell would run is seen. Where the shells disagree on the folder, or a cd may fail
// and the next command still runs, the folder is "none".
#include "lessico.h"

#include "lessico_lettore.h"
#include "codice_interpreti.h"
#include "percorsi.h"
#include "programmi.h"
#include "testo.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <utility>
#include <set>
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

// Texts whose bash and dash readings are equal but whose commands the two shells build
// differently: an eval string is read again in the dialect of the shell that runs it,
// and only bash expands braces, "~+" and "~-".
bool costruzioneDiverge(std::string_view t) {
    if (t.find("eval") != std::string_view::npos || t.find("~+") != std::string_view::npos ||
        t.find("~-") != std::string_view::npos)
        return true;
    size_t graffa = t.find('{');
    return graffa != std::string_view::npos &&
           (t.find(',', graffa) != std::string_view::npos || t.find("..", graffa) != std::string_view::npos);
}

// The standard input of the process, named as a file.
bool eIngresso(const std::string& w) {
    return w == "/dev/stdin" || w == "/dev/fd/0" || w == "/proc/self/fd/0";
}

// The output of another process as a file name (<(...), /dev/fd/N).
bool eUscitaDiProcesso(const std::string& w) {
    return w.rfind("<(", 0) == 0 || (w.rfind("/dev/fd/", 0) == 0 && w != "/dev/fd/0");
}

bool eCartella(const std::string& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A blank and the word single-quoted, at the end of a command text being rebuilt.
// Appended in two steps: no temporary string to copy, and none of the overlap that
// g++ 12 wrongly warns about at -O3 when one is added to the other.
void aggiungiQuotata(std::string& testo, std::string_view parola) {
    testo += ' ';
    testo += apici(parola);
}

// The folder of a cd or pushd argument taken from `base`.
Cartella dove(const std::string& parola, const Cartella& base) {
    if (Testo::haUnoDi(parola, "$`*?[")) return std::nullopt;
    std::string p = parola;
    if (!p.empty() && p[0] == '~') {
        // "~+" and "~-" were resolved by the caller, from the folders it follows.
        if (p.size() >= 2 && (p[1] == '+' || p[1] == '-') && (p.size() == 2 || p[2] == '/')) return std::nullopt;
        auto espansa = Percorsi::espandiTildeUtenti(p, Percorsi::casa());
        if (!espansa) return std::nullopt; // a user this machine may learn of later
        p = std::move(*espansa);
    }
    if (p.empty()) return base; // cd "" leaves the folder as it is
    if (p[0] != '/') {
        if (!base) return std::nullopt;
        p = *base + "/" + p;
    }
    return Percorsi::normale(p);
}

// The first brace pair that bash may expand in `w`: its two ends and the commas at its
// top level (none for a sequence {x..y[..z]}).
bool primaGraffa(const std::string& w, size_t& a, size_t& b, std::vector<size_t>& virgole) {
    for (size_t i = 0; i < w.size(); ++i) {
        if (w[i] != '{' || (i > 0 && w[i - 1] == '$')) continue;
        int prof = 0;
        std::vector<size_t> v;
        for (size_t j = i + 1; j < w.size(); ++j) {
            char c = w[j];
            if (c == '{') {
                ++prof;
            } else if (c == '}') {
                if (prof > 0) {
                    --prof;
                    continue;
                }
                if (!v.empty() || w.find("..", i) < j) {
                    a = i;
                    b = j;
                    virgole = std::move(v);
                    return true;
                }
                break;
            } else if (c == ',' && prof == 0) {
                v.push_back(j);
            }
        }
    }
    return false;
}

// The words of a sequence body "1..5", "a..e", "10..1..3"; nothing when it is none.
std::optional<std::vector<std::string>> sequenza(const std::string& corpo, size_t massimo) {
    auto intero = [](const std::string& t, long long& v) {
        if (t.empty() || t.size() > 12) return false;
        size_t k = t[0] == '-' || t[0] == '+' ? 1 : 0;
        if (k == t.size()) return false;
        for (size_t i = k; i < t.size(); ++i)
            if (!std::isdigit(static_cast<unsigned char>(t[i]))) return false;
        v = std::stoll(t);
        return true;
    };
    std::vector<std::string> parti;
    for (size_t da = 0;;) {
        size_t k = corpo.find("..", da);
        parti.push_back(corpo.substr(da, k == std::string::npos ? std::string::npos : k - da));
        if (k == std::string::npos) break;
        da = k + 2;
    }
    if (parti.size() != 2 && parti.size() != 3) return std::nullopt;
    long long passo = 1;
    if (parti.size() == 3 && !intero(parti[2], passo)) return std::nullopt;
    passo = passo < 0 ? -passo : passo;
    if (passo == 0) passo = 1;
    long long x, y;
    bool lettere = false;
    if (!intero(parti[0], x) || !intero(parti[1], y)) {
        if (parti[0].size() != 1 || parti[1].size() != 1 || !std::isalpha(static_cast<unsigned char>(parti[0][0])) ||
            !std::isalpha(static_cast<unsigned char>(parti[1][0])))
            return std::nullopt;
        x = parti[0][0];
        y = parti[1][0];
        lettere = true;
    }
    std::vector<std::string> v;
    long long verso = x <= y ? 1 : -1;
    for (long long i = x; verso > 0 ? i <= y : i >= y; i += verso * passo) {
        if (v.size() >= massimo) return std::nullopt;
        v.push_back(lettere ? std::string(1, static_cast<char>(i)) : std::to_string(i));
    }
    return v;
}

// A variable the command line set: its text as written, and whether that text is what
// it holds (a value made by $(...) or $x is known only when the line runs).
struct Variabile {
    std::string testo;
    bool noto = false;
    // What it held before an assignment that may not have run (after && or ||, in a
    // branch): it may still hold any of these, each known.
    std::vector<std::string> altri;
};

struct Ambiente {
    Cartella cur, prev;
    std::vector<Cartella> pila; // pushd
    std::map<std::string, Variabile> variabili;
    // The arguments of the function being run ($1, $2, "$@"), when it is called with known ones.
    std::shared_ptr<const std::vector<std::string>> posizionali;
    // How many enclosing places may not run, or run apart (see Segmento::condizionale).
    int condizionale = 0;
};

Ambiente sottoshell(const Ambiente& e) {
    Ambiente s;
    s.cur = e.cur;
    s.prev = e.prev;
    s.variabili = e.variabili;
    s.posizionali = e.posizionali;
    s.condizionale = e.condizionale + 1;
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
    // What it writes is made while it runs (base64 -d, cat of a file, a compound...):
    // a shell after it in the pipeline runs code nobody can read here.
    bool calcolato = true;
    // The words of a simple command, in the reading it came from (they follow one
    // another there): its description, put together only when a pipeline needs it.
    const Token* parole = nullptr;
    size_t quante = 0;
    std::string descrizione() const {
        std::string t;
        for (size_t k = 0; k < quante; ++k) {
            if (!t.empty()) t += ' ';
            t += parole[k].testo;
        }
        return t;
    }
    bool sorgenteIngresso = false; // source /dev/stdin: runs whatever reaches it
    // What reads the script: the shell, another language, or crontab (a table of commands).
    std::optional<Interpreti::Linguaggio> linguaggio;
    bool crontab = false;
};

class Costruttore {
public:
    // `limite`: how much work (tokens and bytes read) the whole analysis may take;
    // nested -c strings, bodies fed to shells and loops read twice could otherwise
    // grow without bound. Past it the analysis gives up.
    Costruttore(Dialetto d, std::vector<Segmento>& out, size_t limite, std::vector<std::string>& ignoti)
        : dialetto_(d), out_(out), ignoti_(ignoti), limite_(limite) {
        const char* cdpath = std::getenv("CDPATH");
        cdpath_ = cdpath && *cdpath;
    }

    bool oltre() const { return oltre_; }

    // Once the whole text is read: the functions it defines and never calls are judged
    // as written, from a folder that cannot be known.
    void finale() {
        for (auto& [nome, f] : funzioni_)
            if (!f.chiamata)
                for (auto& s : f.segmenti) {
                    s.condizionale = true;
                    out_.push_back(std::move(s));
                }
        funzioni_.clear();
    }

    bool costruisci(const Programma& p, Ambiente& e, int prof) {
        if (prof > profonditaMassima) {
            piatto(p);
            return !fallito_;
        }
        Cursore c{p, 0, prof};
        while (c.k < p.token.size() && !fallito_) {
            size_t prima = c.k;
            lista(c, e, {}, false);
            if (c.k == prima) { // a stray closer: step over it
                ++rotture_;
                ++c.k;
            }
        }
        return !fallito_;
    }

    // A text that runs as commands of its own (eval, -c, a script on standard input).
    // A text for another process (`altroProcesso`) may be read by bash or by dash,
    // whatever shell runs this one: where the two read it differently, both readings
    // count.
    // Answers whether the text does not parse (a compound left open, a closer or an
    // operator out of place): the shells then run none of the command it breaks.
    bool testo(const std::string& t, Ambiente& e, int prof, bool altroProcesso = true) {
        // Each text answers for itself: a broken -c string inside it breaks only that string.
        size_t fuori = std::exchange(rotture_, 0);
        Ambiente copia = e;
        Lettura mia;
        leggiTesto(t, e, prof, &mia);
        if (altroProcesso && !fallito_ && (dialettiDivergono(t) || costruzioneDiverge(t))) {
            Dialetto mio = dialetto_;
            dialetto_ = mio == Dialetto::bash ? Dialetto::dash : Dialetto::bash;
            leggiTesto(t, copia, prof, nullptr, &mia);
            dialetto_ = mio;
        }
        bool rotto = rotture_ != 0;
        rotture_ = fuori;
        return rotto;
    }

private:
    bool spendi(size_t quanto) {
        lavoro_ += quanto;
        if (lavoro_ > limite_) fallito_ = oltre_ = true;
        return !fallito_;
    }

    // Compound commands inside one another: past this many the walk stops, as the shell's
    // own stack would long before anything sensible.
    static constexpr int annidamentoMassimo = 200;
    struct Annidamento {
        int& n;
        explicit Annidamento(int& x) : n(x) { ++n; }
        ~Annidamento() { --n; }
    };

    void ignoto(std::string cosa) {
        if (ignoti_.size() < 16) ignoti_.push_back(std::move(cosa));
    }

    // Reads and builds a text. `lettura` keeps the reading; with `altra`, a reading
    // identical to it is not built again.
    // Beyond every sensible depth: the words of a list as one segment in no known
    // folder, so that what it names is still seen, and judged with caution.
    void piatto(const Programma& p) {
        oltre_ = true;
        Segmento s;
        for (const Token& t : p.token)
            if (!t.operatore) s.parole.push_back(t.testo);
        s.condizionale = true;
        if (!s.parole.empty() && spendi(s.parole.size())) out_.push_back(std::move(s));
    }

    // The segments made since `da` ran apart after all (a pipeline, the background).
    void segnaCondizionali(size_t da) {
        for (size_t i = da; i < out_.size(); ++i) out_[i].condizionale = true;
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
            oltre_ = true;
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
        if (altra && altra->ok && !costruzioneDiverge(t) && uguali(altra->programma, r.programma)) return;
        costruisci(r.programma, e, prof + 1);
        if (lettura) *lettura = std::move(r);
    }

    Dialetto dialetto_;
    std::vector<Segmento>& out_;
    std::vector<std::string>& ignoti_;
    bool fallito_ = false;
    bool oltre_ = false;
    int annidamento_ = 0;
    bool cdpath_ = false;                       // cd may look its folder up along CDPATH
    std::map<std::string, std::string> alias_; // aliases defined by the command itself
    std::set<std::string> inAlias_;            // aliases being expanded (never recursively)
    // Functions the command defines: their body, and what it runs when read where it stands.
    struct Funzione {
        std::shared_ptr<Programma> corpo;
        std::vector<Segmento> segmenti;
        bool chiamata = false;
    };
    std::map<std::string, Funzione> funzioni_;
    std::set<std::string> inCorso_; // functions, stored commands and scripts being read
    // Files the command writes before it may run them: what they hold, when it is known.
    std::map<std::string, std::optional<std::string>> scritti_;
    size_t cambi_ = 0; // cd, pushd, popd seen so far
    size_t rotture_ = 0; // syntax errors met in the text being built
    size_t limite_;
    size_t lavoro_ = 0;

    struct Cursore {
        const Programma& p;
        size_t k;
        int prof;
        bool fine() const { return k >= p.token.size(); }
        const Token& t() const { return p.token[k]; }
        // Asked of every token many times over: the first letter is compared first.
        static bool uguale(std::string_view a, std::string_view b) {
            return a.size() == b.size() &&
                   (a.empty() || (a[0] == b[0] && std::char_traits<char>::compare(a.data() + 1, b.data() + 1, a.size() - 1) == 0));
        }
        bool op(std::string_view s) const { return !fine() && t().operatore && !t().caso && uguale(t().testo, s); }
        bool caso(std::string_view s) const { return !fine() && t().operatore && t().caso && uguale(t().testo, s); }
        // An unquoted word, as a reserved word must be.
        bool parola(std::string_view s) const {
            return !fine() && !t().operatore && !t().redirezione && !t().quotato && uguale(t().testo, s);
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
                        ++rotture_;
                        ++c.k;
                        continue;
                    }
                    return ultimo;
                }
            }
            if (c.parolaIn(chiusure)) return ultimo;
            Ambiente prima = e;
            size_t giaFatti = out_.size();
            ultimo = andOr(c, e);
            if (c.op("&")) {
                // run in the background: a subshell, whatever it changes stays there
                e = prima;
                ultimo = fermo(e);
                segnaCondizionali(giaFatti);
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
            if (c.fine() || (c.t().operatore && !c.op("("))) ++rotture_;
            e.cur = e_ ? r.ok : r.ko;
            // the right side may not run: the previous folder is one of two
            Cartella prevPrima = e.prev;
            ++e.condizionale;
            Esito b = pipeline(c, e);
            --e.condizionale;
            e.prev = unisci(e.prev, prevPrima);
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
        size_t giaFatti = out_.size();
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
                e = prima;
                tubo = true;
                segnaCondizionali(giaFatti);
            }
            ++c.k;
            while (c.op("\n")) ++c.k;
            if (c.fine() || (c.t().operatore && !c.op("("))) ++rotture_;
            if (c.fine()) break;
        }
        if (elementi.size() == 1) {
            // with nothing piped in, what it reads comes from outside the command
            if (elementi[0].sorgenteIngresso) ignoto(elementi[0].descrizione());
            return elementi[0].esito;
        }
        // What an element writes reaches the ones after it: a shell among them runs it.
        for (size_t i = 0; i + 1 < elementi.size(); ++i) {
            const Elemento* lettore = nullptr;
            for (size_t j = i + 1; j < elementi.size() && !lettore; ++j)
                if (elementi[j].leggeScript) lettore = &elementi[j];
            if (!lettore) continue;
            // Made while it runs: nobody can read it here. The words it was made from
            // are still read, so that whatever they say plainly is seen too.
            if (elementi[i].calcolato) {
                std::string d = elementi[i].descrizione();
                ignoto(d.empty() ? std::string("(...)") : std::move(d));
            }
            for (const std::string& t : elementi[i].fornisce) leggiCome(*lettore, t, prima, c.prof);
        }
        return fermo(e);
    }

    Elemento comando(Cursore& c, Ambiente& e, bool ambiguo) {
        Elemento el;
        el.esito = fermo(e);
        if (c.fine() || fallito_) return el;
        Annidamento guardia(annidamento_);
        if (annidamento_ > annidamentoMassimo) {
            fallito_ = oltre_ = true;
            return el;
        }
        if (c.op("(")) {
            sottoshellTraParentesi(c, e);
        } else if (c.t().operatore) {
            return el;
        } else if (c.parolaIn(chiusureSole())) {
            // a closing word where a command should start
            ++rotture_;
            return semplice(c, e, ambiguo);
        } else if (c.parola("{")) {
            gruppo(c, e);
        } else if (c.parola("if")) {
            condizione(c, e);
        } else if (c.parola("while") || c.parola("until") || c.parola("for") || c.parola("select")) {
            ciclo(c, e);
        } else if (c.parola("case")) {
            casoEsac(c, e);
        } else if (definizioneDiFunzione(c)) {
            funzione(c, e);
        } else {
            return semplice(c, e, ambiguo);
        }
        el.esito = fermo(e);
        return el;
    }

    // The word or operator that closes a compound command: stepped over when there, a
    // syntax error when not.
    void chiudi(Cursore& c, bool presente) {
        if (presente) ++c.k;
        else ++rotture_;
    }

    static const std::vector<std::string>& chiusureSole() {
        static const std::vector<std::string> v = {"then", "elif", "else", "fi", "do", "done", "esac", "}"};
        return v;
    }

    // ( list ): a subshell; what it changes stays inside.
    void sottoshellTraParentesi(Cursore& c, Ambiente& e) {
        ++c.k;
        Ambiente s = sottoshell(e);
        lista(c, s, {}, true);
        chiudi(c, c.op(")"));
        redirezioniDopo(c, e, ")");
    }

    // { list; }: run in this very shell.
    void gruppo(Cursore& c, Ambiente& e) {
        ++c.k;
        lista(c, e, {"}"}, false);
        chiudi(c, c.parola("}"));
        redirezioniDopo(c, e, "}");
    }

    // if/elif/else/fi: the folder after it is the one every branch agrees on.
    void condizione(Cursore& c, Ambiente& e) {
        Cartella prevEntrata = e.prev;
        ++c.k;
        Cartella fine;
        bool primo = true;
        auto aggiungi = [&](const Cartella& x) {
            fine = primo ? x : unisci(fine, x);
            primo = false;
        };
        Esito cond = lista(c, e, {"then"}, false);
        chiudi(c, c.parola("then"));
        e.cur = cond.ok;
        // past the first condition, each part may not run
        ++e.condizionale;
        aggiungi(lista(c, e, {"elif", "else", "fi"}, false).dopo());
        Cartella altrimenti = cond.ko;
        bool conElse = false;
        while (!fallito_ && (c.parola("elif") || c.parola("else"))) {
            bool elif = c.parola("elif");
            ++c.k;
            e.cur = altrimenti;
            if (elif) {
                Esito c2 = lista(c, e, {"then"}, false);
                chiudi(c, c.parola("then"));
                e.cur = c2.ok;
                aggiungi(lista(c, e, {"elif", "else", "fi"}, false).dopo());
                altrimenti = c2.ko;
            } else {
                conElse = true;
                aggiungi(lista(c, e, {"fi"}, false).dopo());
            }
        }
        if (!conElse) aggiungi(altrimenti);
        --e.condizionale;
        chiudi(c, c.parola("fi"));
        e.cur = fine;
        e.prev = unisci(e.prev, prevEntrata);
        redirezioniDopo(c, e, "fi");
    }

    // while/until/for/select ... do ... done: read once, and again from an unknown folder
    // when the first round moved.
    void ciclo(Cursore& c, Ambiente& e) {
        Cartella prevEntrata = e.prev;
        bool mentre = c.parola("while") || c.parola("until");
        bool finche = c.parola("until");
        ++c.k;
        Cartella entrata = e.cur;
        size_t inizio = c.k;
        ++e.condizionale; // a round may not run, or run many times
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
            chiudi(c, c.parola("do"));
            e.cur = mentre ? (finche ? cond.ko : cond.ok) : e.cur;
            lista(c, e, {"done"}, false);
            chiudi(c, c.parola("done"));
        };
        giro();
        if (e.cur != entrata && !fallito_) {
            // a second round starts where the first ended: read the loop again from
            // a folder that cannot be known
            size_t fine = c.k;
            c.k = inizio;
            e.cur = std::nullopt;
            giro();
            c.k = fine;
        }
        --e.condizionale;
        e.cur = unisci(e.cur, entrata);
        e.prev = unisci(e.prev, prevEntrata);
        redirezioniDopo(c, e, "done");
    }

    // case ... in pattern) list ;; ... esac: each branch starts where the case did.
    void casoEsac(Cursore& c, Ambiente& e) {
        Cartella prevEntrata = e.prev;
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
                ++e.condizionale;
                fine = unisci(fine, lista(c, e, {"esac"}, false).dopo());
                --e.condizionale;
                continue;
            }
            ++c.k;
        }
        chiudi(c, c.parola("esac"));
        e.cur = fine;
        e.prev = unisci(e.prev, prevEntrata);
        redirezioniDopo(c, e, "esac");
    }

    // "function name", or "name ( )": a function definition.
    static bool definizioneDiFunzione(const Cursore& c) {
        if (c.parola("function")) return true;
        const Token& t = c.t();
        if (t.quotato || t.redirezione || c.k + 2 >= c.p.token.size()) return false;
        const Token& a = c.p.token[c.k + 1];
        const Token& b = c.p.token[c.k + 2];
        return a.operatore && !a.caso && a.testo == "(" && b.operatore && b.testo == ")";
    }

    // A function definition: its body runs when the function is called, from a folder
    // that cannot be known here.
    void funzione(Cursore& c, Ambiente& e) {
        std::string nomeFunzione = c.parola("function") ? (c.k + 1 < c.p.token.size() ? c.p.token[c.k + 1].testo : "")
                                                        : c.t().testo;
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
        s.variabili = e.variabili;
        s.condizionale = e.condizionale + 1;
        size_t cambi = cambi_;
        size_t primo = c.k, giaFatti = out_.size();
        comando(c, s, false);
        if (cambi_ != cambi) e.cur = e.prev = std::nullopt;
        // What the body runs is judged where the function is called, with its arguments
        // and the variables set by then; a function never called is judged as written.
        if (nomeFunzione.empty() || c.k <= primo) return;
        Funzione f;
        f.corpo = std::make_shared<Programma>();
        f.corpo->token.assign(c.p.token.begin() + static_cast<long>(primo), c.p.token.begin() + static_cast<long>(c.k));
        f.segmenti.assign(std::make_move_iterator(out_.begin() + static_cast<long>(giaFatti)),
                          std::make_move_iterator(out_.end()));
        out_.resize(giaFatti);
        funzioni_[nomeFunzione] = std::move(f);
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
        s.condizionale = e.condizionale > 0;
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
                    // su's -c takes its value; a shell reads on through its options to
                    // the first operand (bash -c -e 'x', sh -c -- 'x')
                    if (su) break;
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

    static std::string paroleDi(const std::vector<const Token*>& tok, size_t da, size_t a) {
        std::string t;
        for (size_t k = da; k < a; ++k) {
            if (!t.empty()) t += ' ';
            t += tok[k]->testo;
        }
        return t;
    }

    static std::vector<std::shared_ptr<Documento>> documentiDi(const std::vector<const Token*>& tok) {
        std::vector<std::shared_ptr<Documento>> v;
        for (const Token* t : tok)
            if (t->documento()) v.push_back(t->documento());
        return v;
    }

    // "~+" and "~-" at the start of a word, as bash expands them: the folder and the
    // previous one, or the variables they stand for when those are unknown.
    static std::string tildePiu(const std::string& w, const Ambiente& e) {
        if (w.size() < 2 || w[0] != '~' || (w[1] != '+' && w[1] != '-') || (w.size() > 2 && w[2] != '/')) return w;
        const Cartella& c = w[1] == '+' ? e.cur : e.prev;
        std::string base = c ? *c : std::string(w[1] == '+' ? "$PWD" : "$OLDPWD");
        if (base == "/" && w.size() > 2) base.clear();
        return base + w.substr(2);
    }

    // The folder itself when it is reached through links.
    static std::string fisica(const std::string& cartella) {
        char buf[PATH_MAX];
        if (cartella.size() >= PATH_MAX || !::realpath(cartella.c_str(), buf)) return cartella;
        return buf;
    }

    // The text echo or printf writes, when its words say it plainly: no value known only
    // at run time, no escape or format that changes it on the way.
    static std::optional<std::string> testoScritto(std::string_view base, const std::vector<const Token*>& tok,
                                                   const std::vector<bool>& bersaglio, size_t da, size_t n) {
        std::vector<std::string> arg;
        for (size_t k = da; k < n; ++k) {
            if (tok[k]->redirezione || bersaglio[k]) continue;
            if (tok[k]->espanso) return std::nullopt;
            arg.push_back(tok[k]->testo);
        }
        if (base == "echo") {
            std::string t;
            for (const std::string& w : arg) {
                if (w.find('\\') != std::string::npos) return std::nullopt;
                if (t.empty() && w.size() > 1 && w[0] == '-' && w.find_first_not_of("neE", 1) == std::string::npos) {
                    if (w.find('e') != std::string::npos) return std::nullopt;
                    continue;
                }
                if (!t.empty()) t += ' ';
                t += w;
            }
            return t;
        }
        // printf: the format alone, when it holds no conversion
        size_t k = 0;
        if (k < arg.size() && arg[k] == "--") ++k;
        if (k >= arg.size() || arg[k].rfind("-", 0) == 0) return std::nullopt;
        std::string t;
        const std::string& f = arg[k];
        for (size_t i = 0; i < f.size(); ++i) {
            if (f[i] == '%') {
                if (i + 1 < f.size() && f[i + 1] == '%') {
                    t += '%';
                    ++i;
                    continue;
                }
                return std::nullopt;
            }
            if (f[i] == '\\') {
                char d = i + 1 < f.size() ? f[i + 1] : '\0';
                if (d == 'n') t += '\n';
                else if (d == 't') t += '\t';
                else if (d == '\\' || d == '"' || d == '\'') t += d;
                else return std::nullopt;
                ++i;
                continue;
            }
            t += f[i];
        }
        return t;
    }

    // The code that env -S, script -c, flock -c or watch hand on, and whether any of it
    // is known only when it runs; their options as the catalogue of programs reads them.
    static std::optional<std::pair<std::string, bool>> codiceDi(const std::vector<const Token*>& tok, size_t cmd,
                                                                size_t n) {
        std::vector<std::string> parole;
        parole.reserve(n - cmd);
        for (size_t k = cmd; k < n; ++k) parole.push_back(tok[k]->testo);
        const Programmi::Letto l = Programmi::leggi(parole);
        if (!l.codice || !l.voce) return std::nullopt;
        bool ignoto = false;
        if (l.voce->involucro.parolePerShell && l.programma) { // watch: the words of its program
            for (size_t k = *l.programma; k < parole.size(); ++k) ignoto = ignoto || tok[cmd + k]->espanso;
            return std::make_pair(*l.codice, ignoto);
        }
        for (const Programmi::OpzioneLetta& o : l.opzioni) {
            if (!o.valore || *o.valore != *l.codice) continue;
            // the value glued to its option (-S'rm x', --command=x) or in the next word
            const size_t k = o.indice + (o.valoreAParte ? 1 : 0);
            if (k >= parole.size()) return std::nullopt;
            std::pair<std::string, bool> r{*l.codice, static_cast<bool>(tok[cmd + k]->espanso)};
            // env -S splits its text into the command's first words: the rest follow
            if (l.nome == "env")
                for (size_t j = k + 1; j < parole.size(); ++j) {
                    aggiungiQuotata(r.first, tok[cmd + j]->testo);
                    r.second = r.second || tok[cmd + j]->espanso;
                }
            return r;
        }
        return std::nullopt;
    }

    // The words of one simple command: which are the files of redirections, where its
    // command word is, and how deep the text it came from sits.
    struct Semplice {
        std::vector<const Token*> tok;
        std::vector<bool> bersaglio; // the word after a redirection operator
        size_t cmd = 0;              // the command word: past assignments, redirections, builtin/command
        std::string nome;            // its text ("" when there is none)
        int prof = 0;
    };

    Elemento semplice(Cursore& c, Ambiente& e, bool ambiguo) {
        Elemento el;
        Semplice p;
        std::vector<const Token*>& tok = p.tok;
        while (!c.fine() && !c.t().operatore) {
            tok.push_back(&c.t());
            ++c.k;
        }
        p.prof = c.prof;
        const int prof = p.prof;
        if (!spendi(tok.size() + 1)) return el;
        // Substitutions run first, each in a subshell of the current folder.
        for (const Token* t : tok) emettiInterni(*t, e, prof);
        el.esito = fermo(e);
        const size_t n = tok.size();
        if (n == 0) return el;
        p.bersaglio.assign(n, false);
        for (size_t k = 0; k + 1 < n; ++k)
            if (tok[k]->redirezione && !tok[k]->bersaglioIncollato) p.bersaglio[k + 1] = true;
        p.cmd = parolaDiComando(p, ambiguo);
        p.nome = p.cmd < n ? tok[p.cmd]->testo : std::string();
        const std::string_view nome = p.nome;
        el.parole = tok[0];
        el.quante = n;
        for (const Token* t : tok)
            if (Testo::iniziaCon(t->testo, "CDPATH=") && t->testo.size() > 7) cdpath_ = true;
        alias(p, e);

        if (nome == "cd" || nome == "pushd" || nome == "popd") {
            ++cambi_;
            cambiaCartella(p, e, ambiguo, el);
            return el;
        }

        Segmento seg;
        seg.parole.reserve(n);
        for (const Token* t : tok) {
            if (dialetto_ != Dialetto::bash) {
                aggiungiParola(seg.parole, t->testo, e);
                continue;
            }
            // Most words hold no brace and no "~+" or "~-": they go in as they are.
            const std::string& x = t->testo;
            const bool senzaGraffe = t->quotato || t->redirezione || x.size() > 4096 || x.find('{') == std::string::npos;
            if (senzaGraffe) {
                if (x.size() >= 2 && x[0] == '~') aggiungiParola(seg.parole, tildePiu(x, e), e);
                else aggiungiParola(seg.parole, x, e);
                continue;
            }
            for (const std::string& w : graffe(x)) aggiungiParola(seg.parole, tildePiu(w, e), e);
        }
        seg.cartella = e.cur.opz();
        seg.condizionale = e.condizionale > 0;
        out_.push_back(std::move(seg));

        variabiliAssegnate(p, e);
        comandoMemorizzato(p, e);
        chiamataDiFunzione(p, e);
        codiceDaProgrammi(p, e, el);
        if (nome == "eval" && !tok[p.cmd]->quotato) eval(p, e, el);
        codiceConC(p, e, el);
        codiceIncorporato(p, e);
        parallelo(p, e);
        ingressi(p, e, el);
        scriptScritti(p, e, el);
        return el;
    }

    // The index of the command word, past assignments, redirections and builtin/command.
    static size_t parolaDiComando(const Semplice& p, bool& ambiguo) {
        const size_t n = p.tok.size();
        size_t cmd = 0;
        while (cmd < n) {
            const std::string_view w = p.tok[cmd]->testo;
            if (p.tok[cmd]->redirezione || p.bersaglio[cmd] || assegnazione(w)) {
                ++cmd;
                continue;
            }
            if (w == "builtin" || w == "command") {
                // dash has no builtin: there "builtin cd" moves nothing
                ambiguo = ambiguo || w == "builtin";
                ++cmd;
                while (cmd < n && p.tok[cmd]->testo == "-p") ++cmd;
                continue;
            }
            break;
        }
        return cmd;
    }

    // Aliases: one the command defined earlier runs its text in place of the name; an
    // "alias" command defines them.
    void alias(const Semplice& p, Ambiente& e) {
        const std::vector<const Token*>& tok = p.tok;
        const std::vector<bool>& bersaglio = p.bersaglio;
        const size_t n = tok.size(), cmd = p.cmd;
        const std::string& nome = p.nome;
        const int prof = p.prof;
        if (cmd < n && !tok[cmd]->quotato && alias_.count(nome) && !inAlias_.count(nome)) {
            std::string t = alias_[nome];
            for (size_t k = cmd + 1; k < n; ++k)
                if (!tok[k]->redirezione && !bersaglio[k]) aggiungiQuotata(t, tok[k]->testo);
            inAlias_.insert(nome);
            testo(t, e, prof + 1, false);
            inAlias_.erase(nome);
        }
        if (std::string_view(nome) == "alias")
            for (size_t k = cmd + 1; k < n; ++k) {
                const std::string& w = tok[k]->testo;
                size_t uguale = w.find('=');
                if (uguale != std::string::npos && uguale > 0) alias_[w.substr(0, uguale)] = w.substr(uguale + 1);
            }
    }

    // cd, pushd and popd: where the shell is afterwards, and where it is if they fail.
    void cambiaCartella(const Semplice& p, Ambiente& e, bool ambiguo, Elemento& el) {
        const std::vector<const Token*>& tok = p.tok;
        const std::vector<bool>& bersaglio = p.bersaglio;
        const size_t n = tok.size(), cmd = p.cmd;
        const std::string_view nome = p.nome;
        std::vector<std::string> arg;
        for (size_t k = cmd + 1; k < n; ++k) {
            if (tok[k]->redirezione || bersaglio[k]) continue;
            const std::string& w = tok[k]->testo;
            if (Testo::unoDi(w, {"-P", "-L", "-e", "-@", "--"})) continue;
            arg.push_back(dialetto_ == Dialetto::bash ? tildePiu(w, e) : w);
        }
        if (nome == "cd") {
            el.esito = cd(arg, e, ambiguo);
        } else if (nome == "pushd") {
            Cartella vecchia = e.cur, nuova;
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
    }

    // cd: where the shell goes, or, when it may fail, both where it goes and where it was.
    Esito cd(const std::vector<std::string>& arg, Ambiente& e, bool ambiguo) {
        Cartella vecchia = e.cur, vecchiaPrev = e.prev;
        Cartella nuova;
        if (arg.empty())
            nuova = Percorsi::casa();
        else if (arg[0] == "-")
            nuova = e.prev;
        else
            nuova = dove(arg[0], e.cur);
        // Where cd really lands is known only for a folder that is there now, and
        // not when CDPATH may send a relative name elsewhere. A folder reached
        // through a link is the link's target.
        if (nuova && !arg.empty() && arg[0] != "-" && cdpath_ && arg[0][0] != '/' && arg[0][0] != '~' &&
            arg[0] != "." && arg[0] != ".." && arg[0].rfind("./", 0) != 0 && arg[0].rfind("../", 0) != 0)
            nuova = std::nullopt;
        // A folder that is not there now may be made by the command itself, as a
        // link to anywhere (ln -s ~ h && cd h).
        if (nuova && !eCartella(*nuova)) nuova = std::nullopt;
        if (nuova) nuova = fisica(*nuova);
        bool opzione = !arg.empty() && arg[0].size() > 1 && arg[0][0] == '-';
        bool certa = nuova && arg.size() <= 1 && !opzione && eCartella(*nuova);
        if (certa && !ambiguo) {
            e.prev = vecchia;
            e.cur = nuova;
            return fermo(e);
        }
        e.cur = unisci(nuova, vecchia);
        e.prev = unisci(vecchia, vecchiaPrev);
        if (ambiguo) return fermo(e);
        return Esito{nuova, vecchia}; // it may fail: then the shell goes on where it was
    }

    // Code that trap keeps for later, that env -S, script -c, flock -c and watch hand on,
    // and what source reads.
    void codiceDaProgrammi(const Semplice& p, Ambiente& e, Elemento& el) {
        const std::vector<const Token*>& tok = p.tok;
        const std::vector<bool>& bersaglio = p.bersaglio;
        const size_t n = tok.size(), cmd = p.cmd;
        const std::string_view nome = p.nome;
        const int prof = p.prof;
        std::string_view base0 = nomeProgramma(nome);
        if (nome == "trap" && cmd + 1 < n) {
            // Its first operand is code the shell runs later (on exit, on a signal), from
            // whatever folder it is in by then.
            size_t k = cmd + 1;
            if (k < n && tok[k]->testo == "--") ++k;
            if (k < n && !tok[k]->redirezione && !bersaglio[k]) {
                const std::string& w = tok[k]->testo;
                bool numero = !w.empty() && w.find_first_not_of("0123456789") == std::string::npos;
                if (!w.empty() && w != "-" && !numero && w[0] != '-') {
                    if (tok[k]->espanso) ignoto("trap " + w);
                    Ambiente s;
                    s.condizionale = 1;
                    testo(w, s, prof + 1);
                }
            }
        }
        if (cmd < n && (base0 == "env" || base0 == "script" || base0 == "flock" || base0 == "watch")) {
            // Programs that hand a text to a shell (script -c, flock -c, watch) or split it
            // into a command of their own (env -S).
            if (auto codice = codiceDi(tok, cmd, n)) {
                if (codice->second) ignoto(paroleDi(tok, cmd, n));
                Ambiente s = sottoshell(e);
                testo(codice->first, s, prof + 1);
            }
        }
        if ((nome == "source" || nome == ".") && cmd + 1 < n) {
            const std::string& w = tok[cmd + 1]->testo;
            if (eIngresso(w) || w == "-") {
                el.leggeScript = true;
                el.sorgenteIngresso = documentiDi(tok).empty();
                for (const Token* t : tok)
                    if (t->redirezione && (t->testo.find("<<<") != std::string::npos || t->testo.find('<') != std::string::npos))
                        el.sorgenteIngresso = false;
            }
            else if (eUscitaDiProcesso(w) || tok[cmd + 1]->espanso) ignoto(paroleDi(tok, cmd, n));
            else scriptScritto(w, e, prof, true);
        }
        // a script run by its path: one this very command wrote is read
        if (cmd < n && nome.find('/') != std::string::npos) scriptScritto(p.nome, e, prof, false);

    }

    // eval runs its words as code in this very shell.
    void eval(const Semplice& p, Ambiente& e, Elemento& el) {
        const std::vector<const Token*>& tok = p.tok;
        const std::vector<bool>& bersaglio = p.bersaglio;
        const size_t n = tok.size(), cmd = p.cmd;
        const int prof = p.prof;
        std::string t;
        size_t k = cmd + 1;
        if (k < n && tok[k]->testo == "--") ++k;
        for (; k < n; ++k) {
            if (tok[k]->redirezione || bersaglio[k]) continue;
            if (tok[k]->espanso) ignoto(paroleDi(tok, cmd, n));
            if (!t.empty()) t += ' ';
            t += tok[k]->testo;
        }
        // eval runs in this very shell: its cd moves what follows. Text that does not
        // parse runs nothing of the command it breaks: on a single line, nothing at
        // all; over several, the lines before it may have run, so the folder after it
        // is unknown.
        ++cambi_;
        Ambiente prima = e;
        std::map<std::string, std::string> alias = alias_;
        bool cdpath = cdpath_;
        if (testo(t, e, prof + 1, false)) {
            if (t.find('\n') == std::string::npos) {
                e = std::move(prima);
                alias_ = std::move(alias);
                cdpath_ = cdpath;
            } else {
                e.cur = e.prev = std::nullopt;
                e.pila.clear();
            }
        }
        el.esito = fermo(e);
    }

    // Shell code given with -c (bash -c, sudo sh -c, xargs sh -c, su -c ...), and the
    // shells and interpreters that read their code from the standard input.
    void codiceConC(const Semplice& p, Ambiente& e, Elemento& el) {
        const std::vector<const Token*>& tok = p.tok;
        const std::vector<bool>& bersaglio = p.bersaglio;
        const size_t n = tok.size(), cmd = p.cmd;
        const std::string_view nome = p.nome;
        const int prof = p.prof;
        for (size_t k = 0; k < n; ++k) {
            if (tok[k]->redirezione || bersaglio[k]) continue;
            std::string_view base = nomeProgramma(tok[k]->testo);
            bool shell = eShell(base) && base.find('.') == std::string_view::npos;
            bool su = base == "su" || base == "runuser";
            // A program named by a variable ($SHELL -c ...) may be any shell.
            bool variabile = k == cmd && tok[k]->espanso;
            if (!shell && !su && !variabile) continue;
            Opzioni o = opzioniShell(tok, k, su);
            if (shell && !o.conC && !o.daIngresso) {
                size_t j = k + 1;
                while (j < n && (tok[j]->redirezione || bersaglio[j] || tok[j]->testo.rfind("-", 0) == 0)) ++j;
                if (j < n && eIngresso(tok[j]->testo)) o.daIngresso = true;
                else if (j < n && (eUscitaDiProcesso(tok[j]->testo) || tok[j]->espanso)) ignoto(paroleDi(tok, k, n));
            }
            if (o.conC) {
                if (tok[o.script]->espanso) ignoto(paroleDi(tok, k, n));
                Ambiente s = sottoshell(e);
                bool altroUtente = false;
                for (size_t j = k + 1; j < n; ++j) {
                    const std::string& w = tok[j]->testo;
                    altroUtente = altroUtente || w == "-" || w == "-l" || w == "--login";
                }
                if ((su && altroUtente) || base == "ssh") s.cur = std::nullopt;
                testo(conSegnaposti(tok, k, tok[o.script]->testo), s, prof + 1);
            } else if (shell && o.daIngresso) {
                el.leggeScript = true;
            } else if (shell) {
                // a script file: one this very command wrote is read
                size_t j = k + 1;
                while (j < n && (tok[j]->redirezione || bersaglio[j] || tok[j]->testo.rfind("-", 0) == 0)) ++j;
                if (j < n) scriptScritto(tok[j]->testo, e, prof, false);
            }
        }
        std::string_view base0 = nomeProgramma(nome);
        if (cmd < n && eseguiCodice(base0) && opzioniShell(tok, cmd, false).daIngresso) {
            el.leggeScript = true;
            el.linguaggio = Interpreti::linguaggio(base0);
        }
        // Runs put off to later read their commands from the standard input: at and batch
        // (a shell script), crontab (a table whose lines end in commands).
        if (cmd < n && (base0 == "at" || base0 == "batch" || base0 == "crontab")) {
            bool legge = true, operandi = false;
            for (size_t k = cmd + 1; k < n; ++k) {
                if (tok[k]->redirezione || bersaglio[k]) continue;
                const std::string& w = tok[k]->testo;
                if (w == "-f" || w == "-l" || w == "-r" || w == "-d" || w == "-c" || w == "-e" || w == "-i")
                    legge = false;
                if (w == "-f" && k + 1 < n) scriptScritto(tok[k + 1]->testo, e, prof, false);
                if (base0 == "crontab" && !w.empty() && w[0] != '-') operandi = true;
                if (base0 == "crontab" && w == "-u") ++k;
            }
            if (base0 == "crontab" && operandi) {
                legge = false;
                for (size_t k = cmd + 1; k < n; ++k)
                    if (!tok[k]->redirezione && !bersaglio[k] && tok[k]->testo == "-") legge = true;
            }
            if (legge) {
                el.leggeScript = true;
                el.crontab = base0 == "crontab";
            }
        }

    }

    // ---- Code run through other programs, stored commands, scripts written and run ----

    // A word of a segment; in a function called with known arguments, "$@" alone gives
    // one word for each of them.
    static void aggiungiParola(std::vector<std::string>& parole, const std::string& w, const Ambiente& e) {
        if (e.posizionali && (w == "$@" || w == "${@}")) {
            parole.insert(parole.end(), e.posizionali->begin(), e.posizionali->end());
            return;
        }
        parole.push_back(argomentiDiFunzione(w, e));
    }

    // A word of a function's body with $1, ${2}, "$@" and "$*" taken from the call.
    static std::string argomentiDiFunzione(const std::string& w, const Ambiente& e) {
        if (!e.posizionali || w.find('$') == std::string::npos) return w;
        const std::vector<std::string>& a = *e.posizionali;
        std::string tutti;
        for (const std::string& x : a) tutti += (tutti.empty() ? "" : " ") + x;
        std::string v;
        for (size_t i = 0; i < w.size(); ++i) {
            if (w[i] != '$' || i + 1 >= w.size()) {
                v += w[i];
                continue;
            }
            size_t j = i + 1;
            bool graffa = w[j] == '{';
            if (graffa) ++j;
            if (j < w.size() && (w[j] == '@' || w[j] == '*' || (w[j] >= '1' && w[j] <= '9'))) {
                size_t fine = j + 1;
                if (graffa && (fine >= w.size() || w[fine] != '}')) {
                    v += w[i];
                    continue;
                }
                if (w[j] == '@' || w[j] == '*') v += tutti;
                else if (static_cast<size_t>(w[j] - '1') < a.size()) v += a[static_cast<size_t>(w[j] - '1')];
                i = graffa ? fine : j;
                continue;
            }
            v += w[i];
        }
        return v;
    }

    // NAME=value words alone (or after export, declare, local, readonly, typeset): the
    // variables the rest of the line sees.
    void variabiliAssegnate(const Semplice& p, Ambiente& e) {
        const std::vector<const Token*>& tok = p.tok;
        const size_t n = tok.size();
        size_t da = 0;
        if (p.cmd < n) {
            const std::string_view nome = p.nome;
            if (nome != "export" && nome != "declare" && nome != "local" && nome != "readonly" && nome != "typeset")
                return;
            da = p.cmd + 1;
        }
        for (size_t k = da; k < n; ++k) {
            if (tok[k]->redirezione || p.bersaglio[k] || !assegnazione(tok[k]->testo)) continue;
            const std::string& w = tok[k]->testo;
            size_t u = w.find('=');
            bool piu = w[u - 1] == '+';
            std::string nomeVar = w.substr(0, piu ? u - 1 : u);
            Variabile v{w.substr(u + 1), !tok[k]->espanso, {}};
            auto it = e.variabili.find(nomeVar);
            if (piu) {
                v.noto = v.noto && it != e.variabili.end() && it->second.noto && it->second.altri.empty();
                if (it != e.variabili.end()) v.testo = it->second.testo + v.testo;
            }
            if (e.condizionale > 0 && it != e.variabili.end()) {
                // it may keep what it held: each of those values is run too
                const Variabile& prima = it->second;
                if (!prima.noto) v.noto = false;
                v.altri = prima.altri;
                if (prima.testo != v.testo) v.altri.push_back(prima.testo);
                if (v.altri.size() > 4) v.noto = false;
            }
            e.variabili[nomeVar] = std::move(v);
        }
    }

    // "$W" or "${W}" alone: the variable's name.
    static std::string soloVariabile(const std::string& w) {
        if (w.size() < 2 || w[0] != '$') return "";
        size_t da = 1, a = w.size();
        if (w[1] == '{') {
            if (w.back() != '}') return "";
            da = 2;
            --a;
        }
        if (da >= a) return "";
        for (size_t i = da; i < a; ++i)
            if (!std::isalnum(static_cast<unsigned char>(w[i])) && w[i] != '_') return "";
        return w.substr(da, a - da);
    }

    // Whether a text names a way of deleting.
    static bool nominaCancellazione(const std::string& t) {
        static const std::set<std::string> parole = {"rm", "unlink", "rmdir", "shred", "-delete", "--delete", "rmtree",
                                                     "clean", "rm_rf", "rmSync", "truncate"};
        std::string w;
        for (size_t i = 0; i <= t.size(); ++i) {
            char c = i < t.size() ? t[i] : ' ';
            if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-') {
                w += c;
                continue;
            }
            if (parole.count(w)) return true;
            w.clear();
        }
        return false;
    }

    // A command stored in a variable and run by naming it ($W, W set earlier in the line):
    // what it holds runs, with the words after it.
    void comandoMemorizzato(const Semplice& p, Ambiente& e) {
        const std::vector<const Token*>& tok = p.tok;
        const size_t n = tok.size();
        if (p.cmd >= n || !tok[p.cmd]->espanso) return;
        std::string nomeVar = soloVariabile(tok[p.cmd]->testo);
        auto it = nomeVar.empty() ? e.variabili.end() : e.variabili.find(nomeVar);
        if (it == e.variabili.end()) return;
        const Variabile v = it->second;
        if (!v.noto) {
            if (nominaCancellazione(v.testo)) ignoto(paroleDi(tok, p.cmd, n) + " (" + nomeVar + "=" + v.testo + ")");
            return;
        }
        std::string chiave = "$" + nomeVar;
        if (inCorso_.count(chiave)) return;
        inCorso_.insert(chiave);
        std::vector<std::string> valori = v.altri;
        valori.push_back(v.testo);
        for (const std::string& valore : valori) {
            std::string t = valore;
            for (size_t k = p.cmd + 1; k < n; ++k)
                if (!tok[k]->redirezione && !p.bersaglio[k]) aggiungiQuotata(t, tok[k]->testo);
            testo(t, e, p.prof + 1, false);
        }
        inCorso_.erase(chiave);
    }

    // A call of a function the line defined: its body runs here, with these arguments.
    void chiamataDiFunzione(const Semplice& p, Ambiente& e) {
        const std::vector<const Token*>& tok = p.tok;
        const size_t n = tok.size();
        if (p.cmd >= n || tok[p.cmd]->quotato || inCorso_.count(p.nome)) return;
        auto it = funzioni_.find(p.nome);
        if (it == funzioni_.end()) return;
        it->second.chiamata = true;
        std::shared_ptr<Programma> corpo = it->second.corpo;
        auto argomenti = std::make_shared<std::vector<std::string>>();
        for (size_t k = p.cmd + 1; k < n; ++k) {
            if (tok[k]->redirezione || p.bersaglio[k]) continue;
            std::string w = tok[k]->testo;
            if (!tok[k]->quotato && !w.empty() && w[0] == '~' && !tok[k]->espanso) {
                auto espansa = Percorsi::espandiTildeUtenti(w, Percorsi::casa());
                w = espansa ? *espansa : "$" + w; // a user known only later
            }
            argomenti->push_back(std::move(w));
        }
        Ambiente s = e;
        s.posizionali = argomenti;
        inCorso_.insert(p.nome);
        size_t cambi = cambi_;
        Cursore c{*corpo, 0, p.prof + 1};
        comando(c, s, false);
        inCorso_.erase(p.nome);
        if (cambi_ != cambi) e.cur = e.prev = std::nullopt;
        e.variabili = s.variabili;
    }

    // What code handed to another language or tool does: its commands are read as
    // commands, the files it deletes become a deletion of their own (an rm of the same
    // paths from the same folder), what it works out while running is unknown.
    void applica(Interpreti::Effetti& ef, const Ambiente& e, int prof) {
        for (const std::string& t : ef.comandi) {
            Ambiente s = sottoshell(e);
            testo(t, s, prof + 1);
        }
        for (std::string& c : ef.comandiIgnoti) ignoto(std::move(c));
        if (ef.cancellati.empty() && ef.cancellatiIgnoti.empty()) return;
        Segmento s;
        s.parole = {"rm", "-rf", "--"};
        for (std::string& x : ef.cancellati) s.parole.push_back(std::move(x));
        for (const std::string& x : ef.cancellatiIgnoti) s.parole.push_back("$(" + x + ")");
        s.cartella = e.cur.opz();
        s.condizionale = e.condizionale > 0;
        if (spendi(s.parole.size())) out_.push_back(std::move(s));
    }

    void codiceIncorporato(const Semplice& p, const Ambiente& e) {
        const std::vector<const Token*>& tok = p.tok;
        const size_t n = tok.size();
        for (size_t k = p.cmd; k < n; ++k) {
            if (tok[k]->redirezione || p.bersaglio[k]) continue;
            std::string_view base = nomeProgramma(tok[k]->testo);
            if (!Interpreti::portaCodice(base)) continue;
            std::vector<Interpreti::Argomento> argomenti;
            size_t peso = 0;
            for (size_t j = k + 1; j < n; ++j)
                if (!tok[j]->redirezione && !p.bersaglio[j]) {
                    argomenti.push_back({tok[j]->testo, static_cast<bool>(tok[j]->espanso)});
                    peso += tok[j]->testo.size();
                }
            if (!spendi(peso)) return;
            if (auto ef = Interpreti::daArgomenti(base, argomenti)) applica(*ef, e, p.prof);
            return;
        }
    }

    // The text a runner hands to a shell, with the places where it puts its arguments
    // ({} of find -exec and parallel, xargs -I's string) standing for a value nobody
    // can know here.
    static std::string conSegnaposti(const std::vector<const Token*>& tok, size_t shell, const std::string& codice) {
        std::vector<std::string> segni;
        for (size_t j = 0; j < shell; ++j) {
            const std::string& w = tok[j]->testo;
            std::string_view b = nomeProgramma(w);
            if (w == "-exec" || w == "-execdir" || w == "-ok" || w == "-okdir" || b == "parallel") segni.push_back("{}");
            if (b != "xargs") continue;
            for (size_t i = j + 1; i < shell; ++i) {
                const std::string& o = tok[i]->testo;
                if (o == "-I" && i + 1 < shell) segni.push_back(tok[i + 1]->testo);
                else if ((o.rfind("-I", 0) == 0 || o.rfind("-i", 0) == 0) && o.size() > 2) segni.push_back(o.substr(2));
                else if (o == "-i" || o == "--replace") segni.push_back("{}");
                else if (o.rfind("--replace=", 0) == 0) segni.push_back(o.substr(10));
            }
        }
        std::string t = codice;
        for (const std::string& s : segni) {
            if (s.empty()) continue;
            for (size_t k = t.find(s); k != std::string::npos; k = t.find(s, k + 6)) t.replace(k, s.size(), "$ARGS");
        }
        // parallel's other forms: {.} {/} {//} {/.} {#} {%} {1}
        if (std::find(segni.begin(), segni.end(), "{}") != segni.end())
            for (size_t k = t.find('{'); k != std::string::npos; k = t.find('{', k + 1)) {
                size_t f = t.find('}', k);
                if (f == std::string::npos || f - k > 4) continue;
                std::string_view dentro = std::string_view(t).substr(k + 1, f - k - 1);
                if (!dentro.empty() && dentro.find_first_not_of("./#%0123456789") == std::string_view::npos)
                    t.replace(k, f - k + 1, "$ARGS");
            }
        return t;
    }

    // parallel runs its command once per argument after ":::" (the words joined into a
    // shell line, {} standing for the argument, or the argument added at the end); with
    // no command, each argument is a command of its own.
    void parallelo(const Semplice& p, const Ambiente& e) {
        const std::vector<const Token*>& tok = p.tok;
        const size_t n = tok.size();
        size_t k = p.cmd;
        while (k < n && nomeProgramma(tok[k]->testo) != "parallel") ++k;
        if (k >= n) return;
        // its options as the catalogue reads them: the command starts after them
        std::vector<std::string> parole;
        parole.reserve(n - k);
        for (size_t j = k; j < n; ++j) parole.push_back(tok[j]->testo);
        const Programmi::Letto l = Programmi::leggi(parole);
        std::string segno = "{}";
        if (const Programmi::OpzioneLetta* i = l.opzione("-I"); i && i->valore) segno = *i->valore;
        size_t c = k + (l.programma ? *l.programma : parole.size());
        size_t sep = c;
        while (sep < n && tok[sep]->testo.rfind(":::", 0) != 0) ++sep;
        std::string comando;
        for (size_t j = c; j < sep; ++j) comando += (comando.empty() ? "" : " ") + tok[j]->testo;
        std::vector<std::string> valori;
        bool daFile = false;
        for (size_t j = sep; j < n; ++j) {
            const std::string& w = tok[j]->testo;
            if (w.rfind(":::", 0) == 0) {
                daFile = daFile || w.rfind("::::", 0) == 0;
                continue;
            }
            if (tok[j]->redirezione || p.bersaglio[j]) continue;
            valori.push_back(tok[j]->espanso ? "$ARGS" : w);
        }
        if (sep >= n || daFile) valori = {"$ARGS"}; // from the standard input or a file
        if (valori.size() > 32) valori.resize(32);
        for (const std::string& v : valori) {
            std::string t;
            if (comando.empty()) {
                t = v;
            } else {
                std::string arg = v == "$ARGS" ? v : apici(v);
                t = comando;
                bool messo = false;
                for (size_t q = t.find(segno); q != std::string::npos; q = t.find(segno, q + arg.size())) {
                    t.replace(q, segno.size(), arg);
                    messo = true;
                }
                if (!messo) t += " " + arg;
            }
            Ambiente s = sottoshell(e);
            testo(t, s, p.prof + 1);
        }
    }

    // Text that reaches a reader of scripts: the shell reads it as commands, another
    // language through its scanner, crontab as a table of commands.
    void leggiCome(const Elemento& lettore, const std::string& t, const Ambiente& e, int prof) {
        Ambiente s = sottoshell(e);
        if (lettore.linguaggio) {
            if (!spendi(t.size())) return;
            Interpreti::Effetti ef = Interpreti::scansiona(*lettore.linguaggio, t);
            applica(ef, s, prof);
            return;
        }
        if (!lettore.crontab) {
            testo(t, s, prof + 1);
            return;
        }
        // each line: five time fields (or one @word), then the command; settings and
        // comments run nothing
        std::string comandi;
        size_t da = 0;
        while (da <= t.size()) {
            size_t a = t.find('\n', da);
            std::string riga = t.substr(da, a == std::string::npos ? std::string::npos : a - da);
            da = a == std::string::npos ? t.size() + 1 : a + 1;
            size_t k = riga.find_first_not_of(" \t");
            if (k == std::string::npos || riga[k] == '#') continue;
            size_t campi = riga[k] == '@' ? 1 : 5;
            bool impostazione = false;
            for (size_t c = 0; c < campi && k != std::string::npos; ++c) {
                size_t f = riga.find_first_of(" \t", k);
                if (c == 0 && riga.find('=', k) < f) impostazione = true;
                k = f == std::string::npos ? f : riga.find_first_not_of(" \t", f);
            }
            if (impostazione || k == std::string::npos) continue;
            comandi += riga.substr(k) + "\n";
        }
        testo(comandi, s, prof + 1);
    }

    // A script the command itself wrote earlier, run by path, by a shell or by source:
    // what it holds is read here; written by a program whose output cannot be read
    // here, it is unknown. Scripts that were there before stay the project's own.
    void scriptScritto(const std::string& w, Ambiente& e, int prof, bool quiStesso) {
        if (scritti_.empty()) return;
        Cartella c = dove(w, e.cur);
        if (!c) return;
        std::string percorso = *c.opz();
        auto it = scritti_.find(percorso);
        if (it == scritti_.end()) return;
        if (!it->second) {
            ignoto(w);
            return;
        }
        if (inCorso_.count(percorso)) return;
        std::string t = *it->second;
        inCorso_.insert(percorso);
        if (quiStesso) {
            testo(t, e, prof + 1, false);
        } else {
            Ambiente s = sottoshell(e);
            testo(t, s, prof + 1);
        }
        inCorso_.erase(percorso);
    }

    // The files a command writes, and what into them when its words say it.
    void scriptScritti(const Semplice& p, const Ambiente& e, const Elemento& el) {
        const std::vector<const Token*>& tok = p.tok;
        const size_t n = tok.size();
        auto scrivi = [&](const std::string& w, std::optional<std::string> cosa, bool aggiunge) {
            Cartella c = dove(w, e.cur);
            if (!c) return;
            std::string percorso = *c.opz();
            auto it = scritti_.find(percorso);
            if (aggiunge && it != scritti_.end()) {
                if (it->second && cosa) *it->second += *cosa;
                else it->second = std::nullopt;
                return;
            }
            if (scritti_.size() < 64) scritti_[percorso] = std::move(cosa);
        };
        std::optional<std::string> uscita;
        if (!el.fornisce.empty()) {
            uscita = std::string();
            for (const std::string& f : el.fornisce) *uscita += f + "\n";
        }
        for (size_t k = 0; k + 1 < n; ++k) {
            if (!tok[k]->redirezione || tok[k]->bersaglioIncollato) continue;
            const std::string& r = tok[k]->testo;
            size_t d = r.find_first_not_of("0123456789");
            if (d == std::string::npos || r.find('<') != std::string::npos || r.find('>') == std::string::npos) continue;
            if (d > 0 && r.substr(0, d) != "1") continue; // standard error and others
            scrivi(tok[k + 1]->testo, uscita, r.size() >= 2 && r.compare(r.size() - 2, 2, ">>") == 0);
        }
        if (p.cmd >= n) return;
        std::string_view b = nomeProgramma(p.nome);
        // Only these programs write the files they name: the others' words are not copied.
        if (!Testo::unoDi(b, {"tee", "cp", "mv", "install", "ln", "curl", "wget"})) return;
        std::vector<std::string> operandi;
        for (size_t k = p.cmd + 1; k < n; ++k)
            if (!tok[k]->redirezione && !p.bersaglio[k]) operandi.push_back(tok[k]->testo);
        if (b == "tee") {
            for (const std::string& w : operandi)
                if (!w.empty() && w[0] != '-') scrivi(w, std::nullopt, false);
        } else if ((b == "cp" || b == "mv" || b == "install" || b == "ln") && operandi.size() >= 2) {
            scrivi(operandi.back(), std::nullopt, false);
        } else if (b == "curl" || b == "wget") {
            for (size_t k = 0; k + 1 < operandi.size(); ++k)
                if (operandi[k] == "-o" || operandi[k] == "--output" || operandi[k] == "-O" ||
                    operandi[k] == "--output-document")
                    scrivi(operandi[k + 1], std::nullopt, false);
        }
    }

    // What goes to the standard input (here-documents, here-strings), and what the
    // command writes out as it is, for the commands after it in a pipeline.
    void ingressi(const Semplice& p, Ambiente& e, Elemento& el) {
        const std::vector<const Token*>& tok = p.tok;
        const std::vector<bool>& bersaglio = p.bersaglio;
        const size_t n = tok.size(), cmd = p.cmd;
        const std::string_view nome = p.nome;
        const int prof = p.prof;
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
        std::string_view base = nomeProgramma(nome);
        if (el.leggeScript) {
            for (const std::string& t : ingresso) leggiCome(el, t, e, prof);
        } else if (base == "cat" && !ingresso.empty()) {
            // cat with nothing but a document or a string: what it writes is that text
            el.calcolato = false;
            for (size_t k = cmd + 1; k < n; ++k)
                if (!tok[k]->redirezione && !bersaglio[k]) el.calcolato = true;
            for (const auto& d : documentiDi(tok))
                if (d->quotato == false && d->corpo.find_first_of("$`\\") != std::string::npos) el.calcolato = true;
            el.fornisce = std::move(ingresso);
        }
        if (base == "echo" || base == "printf") {
            if (auto scritto = testoScritto(base, tok, bersaglio, cmd + 1, n)) {
                el.calcolato = false;
                el.fornisce.push_back(std::move(*scritto));
            } else {
                std::string t;
                for (size_t k = cmd + 1; k < n; ++k) {
                    if (tok[k]->redirezione || bersaglio[k]) continue;
                    if (!t.empty()) t += ' ';
                    t += tok[k]->testo;
                }
                el.fornisce.push_back(std::move(t));
            }
        }
    }
};

} // namespace

std::vector<std::string> graffe(const std::string& parola, size_t massimo) {
    // Past a few kilobytes a word is data, not a list of paths: it stays whole.
    if (parola.size() > 4096 || parola.find('{') == std::string::npos) return {parola};
    std::vector<std::string> fuori, daFare{parola};
    while (!daFare.empty()) {
        std::string w = std::move(daFare.back());
        daFare.pop_back();
        size_t a, b;
        std::vector<size_t> virgole;
        if (!primaGraffa(w, a, b, virgole)) {
            fuori.push_back(std::move(w));
        } else {
            std::string prima = w.substr(0, a), dopo = w.substr(b + 1);
            std::vector<std::string> alternative;
            if (virgole.empty()) {
                auto seq = sequenza(w.substr(a + 1, b - a - 1), massimo);
                if (!seq) {
                    // not a sequence after all: the braces stay as they are
                    fuori.push_back(std::move(w));
                    continue;
                }
                alternative = std::move(*seq);
            } else {
                size_t da = a + 1;
                for (size_t v : virgole) {
                    alternative.push_back(w.substr(da, v - da));
                    da = v + 1;
                }
                alternative.push_back(w.substr(da, b - da));
            }
            // kept in order: the last pushed is taken first
            for (size_t k = alternative.size(); k-- > 0;) daFare.push_back(prima + alternative[k] + dopo);
        }
        if (fuori.size() + daFare.size() > massimo) return {parola};
    }
    return fuori;
}

namespace {

std::string chiave(const Segmento& s) {
    std::string k = s.cartella ? *s.cartella : std::string(1, '\1');
    for (const auto& w : s.parole) {
        k += '\0';
        k += w;
    }
    return k;
}

struct Costruito {
    bool ok = false;
    bool oltre = false;
};

Costruito costruisciTutto(const Lettura& r, const std::string& comando, const std::string& cwd, Dialetto d,
                          std::vector<Segmento>& out, std::vector<std::string>& ignoti) {
    Ambiente e;
    e.cur = Percorsi::normale(cwd);
    Costruttore c(d, out, 64 * comando.size() + 100000, ignoti);
    bool ok = c.costruisci(r.programma, e, 1);
    c.finale();
    return Costruito{ok, c.oltre()};
}

Costruito costruisciTutto(const Lettura& r, const std::string& comando, const std::string& cwd, Dialetto d,
                          std::vector<Segmento>& out) {
    std::vector<std::string> ignoti;
    return costruisciTutto(r, comando, cwd, d, out, ignoti);
}

Analisi calcola(const std::string& comando, const std::string& cwd) {
    Analisi a;
    const std::shared_ptr<const Lettura> letta = leggiRicordando(comando);
    const Lettura& r = *letta;
    if (!r.ok) {
        a.oltreLimiti = r.troppoProfondo;
        a.virgoletteAperte = !r.troppoProfondo;
        return a;
    }
    std::vector<Segmento> out;
    Costruito fatto = costruisciTutto(r, comando, cwd, Dialetto::bash, out, a.ignoti);
    a.oltreLimiti = fatto.oltre;
    if (!fatto.ok) return a;
    if (dialettiDivergono(comando) || costruzioneDiverge(comando)) {
        Lettura d = leggi(comando, Dialetto::dash, 0);
        std::vector<Segmento> altri;
        // Equal readings build the same commands, unless the two shells build them
        // differently (eval, braces, ~+).
        if (d.ok && (costruzioneDiverge(comando) || !uguali(r.programma, d.programma))) {
            Costruito f2 = costruisciTutto(d, comando, cwd, Dialetto::dash, altri, a.ignoti);
            a.oltreLimiti = a.oltreLimiti || f2.oltre;
            if (f2.ok) {
                std::unordered_set<std::string> visti;
                for (const auto& s : out) visti.insert(chiave(s));
                for (auto& s : altri)
                    if (visti.insert(chiave(s)).second) out.push_back(std::move(s));
            }
        }
    }
    a.segmenti = std::move(out);
    std::vector<std::string> unici;
    for (auto& i : a.ignoti)
        if (std::find(unici.begin(), unici.end(), i) == unici.end()) unici.push_back(std::move(i));
    a.ignoti = std::move(unici);
    return a;
}

// The last analysis, and the last reading, kept while a Ricordo lives.
struct Memoria {
    int attivi = 0;
    bool piena = false;
    std::string comando, cwd;
    Analisi analisi;
    // The last texts read: one action's check and safety net read the command, its masked form
    // as the table makes it and as the text reader makes it (often the same text).
    struct Letta {
        std::string testo;
        std::shared_ptr<const Lettura> lettura;
    };
    std::array<Letta, 3> lette;
    size_t prossima = 0;
};
thread_local Memoria memoria;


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
        Costruito fatto = costruisciTutto(r, comando, "/", Dialetto::bash, prova);
        if (!fatto.ok) return std::nullopt;
    }
    std::vector<std::string> v;
    v.reserve(r.programma.token.size());
    for (auto& t : r.programma.token) v.push_back(std::move(t.testo));
    return v;
}

Analisi analizza(const std::string& comando, const std::string& cwd) {
    if (memoria.attivi == 0) return calcola(comando, cwd);
    if (!memoria.piena || memoria.comando != comando || memoria.cwd != cwd) {
        memoria.analisi = calcola(comando, cwd);
        memoria.comando = comando;
        memoria.cwd = cwd;
        memoria.piena = true;
    }
    return memoria.analisi;
}

Analisi analizzaDaTenere(const std::string& comando, const std::string& cwd) {
    if (memoria.attivi > 0 && memoria.piena && memoria.comando == comando && memoria.cwd == cwd) return memoria.analisi;
    return calcola(comando, cwd);
}

std::shared_ptr<const Lettura> Interno::leggiRicordando(const std::string& testo) {
    if (memoria.attivi == 0) return std::make_shared<const Lettura>(leggi(testo, Dialetto::bash, 0));
    for (const Memoria::Letta& l : memoria.lette)
        if (l.lettura && l.testo == testo) return l.lettura;
    Memoria::Letta& l = memoria.lette[memoria.prossima];
    memoria.prossima = (memoria.prossima + 1) % memoria.lette.size();
    l.lettura = std::make_shared<const Lettura>(leggi(testo, Dialetto::bash, 0));
    l.testo = testo;
    return l.lettura;
}

Ricordo::Ricordo() { ++memoria.attivi; }

bool Ricordo::attivo() { return memoria.attivi > 0; }

Ricordo::~Ricordo() {
    if (--memoria.attivi == 0) {
        memoria.piena = false;
        memoria.analisi = Analisi{};
        memoria.comando.clear();
        memoria.lette = {};
        memoria.prossima = 0;
    }
}

std::optional<std::vector<Segmento>> segmentiConCartella(const std::string& comando, const std::string& cwd) {
    if (memoria.attivi == 0) {
        Analisi a = calcola(comando, cwd);
        return std::move(a.segmenti);
    }
    analizza(comando, cwd);
    return memoria.analisi.segmenti;
}

size_t parteEseguibile(const std::string& comando) {
    Lettura r = leggi(comando, Dialetto::bash, 0);
    if (!r.ok) return r.eseguibile;
    std::vector<Segmento> out;
    // A text that reads but nests beyond every limit: nothing of it is judged safe.
    Costruito fatto = costruisciTutto(r, comando, "/", Dialetto::bash, out);
    if (!fatto.ok) return 0;
    return comando.size();
}

} // namespace Lessico
