// One linear pass over a command text, the way bash (or dash) tokenises it. Nested
// constructs ($(...), `...`, ${...}, $((...)), <(...)) are read recursively in place,
// so every position stays an offset into the original text; only the inside of a
// backquote, whose backslashes the shell removes first, is read as a text of its own.
#include "lessico_lettore.h"

#include <cctype>
#include <cstdint>
#include <cstring>
#include <unordered_set>

namespace Lessico::Interno {

struct Token::Annidati {
    std::vector<std::shared_ptr<Programma>> interni;
    std::shared_ptr<Documento> documento;
};

const std::vector<std::shared_ptr<Programma>>& Token::interni() const {
    static const std::vector<std::shared_ptr<Programma>> nessuno;
    return annidati_ ? annidati_->interni : nessuno;
}

const std::shared_ptr<Documento>& Token::documento() const {
    static const std::shared_ptr<Documento> nessuno;
    return annidati_ ? annidati_->documento : nessuno;
}

void Token::mettiInterni(std::vector<std::shared_ptr<Programma>>&& v) {
    if (v.empty()) return;
    if (!annidati_) annidati_ = std::make_shared<Annidati>();
    annidati_->interni = std::move(v);
}

void Token::mettiDocumento(std::shared_ptr<Documento> d) {
    if (!annidati_) annidati_ = std::make_shared<Annidati>();
    annidati_->documento = std::move(d);
}

namespace {

bool bianco(char c) { return c == ' ' || c == '\t'; }

bool meta(char c) {
    switch (c) {
    case ' ': case '\t': case '\n': case ';': case '&': case '|':
    case '(': case ')': case '<': case '>':
        return true;
    default:
        return false;
    }
}

bool cifra(char c) { return c >= '0' && c <= '9'; }

int valoreEsadecimale(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void aggiungiUtf8(std::string& s, uint32_t cp) {
    if (cp > 0x10FFFF) cp = 0xFFFD;
    if (cp < 0x80) {
        s += static_cast<char>(cp);
    } else if (cp < 0x800) {
        s += static_cast<char>(0xC0 | (cp >> 6));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        s += static_cast<char>(0xE0 | (cp >> 12));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (cp >> 18));
        s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool parolaRiservataCheApre(std::string_view t) {
    return t == "!" || t == "{" || t == "then" || t == "else" || t == "elif" || t == "do" ||
           t == "if" || t == "while" || t == "until" || t == "time";
}

// Where an open case statement is: its subject word, the "in" after it, a pattern (up
// to its ")"), or a branch's commands (up to ";;", bash's ";&" and ";;&", or "esac").
enum class StatoCaso { soggetto, in, modello, corpo };

struct ParolaInCorso {
    std::string t;
    bool inCorso = false;
    size_t da = 0;
    bool q = false;
    size_t espansioni = 0; // the reader's count of expansions when the word began
    std::vector<std::shared_ptr<Programma>> interni;
};

class Lettore {
public:
    Lettore(const std::string& s, Dialetto d, int profondita)
        : s_(s), n_(s.size()), dash_(d == Dialetto::dash), base_(profondita) {}

    Lettura esegui() {
        Lettura r;
        // Agents' commands hold about one token every six to eight bytes. Reserving for
        // one every four means a single allocation even for dense text (arithmetic,
        // many short words): growing past the reserve would move every token into a
        // fresh block twice the size, touching about three times the memory at once.
        // Pages of the reserve that are never written are never touched.
        r.programma.token.reserve(n_ / 4 + 4);
        size_t i = 0;
        profonditaSuperata_ = base_ > profonditaMassima;
        bool ok = !profonditaSuperata_ && lista(i, false, r.programma, true, 0);
        chiudiPendenti(0, n_);
        r.ok = ok && !fallito_;
        r.troppoProfondo = !r.ok && profonditaSuperata_;
        r.documenti = std::move(documenti_);
        r.eseguibile = r.ok ? n_ : (eseguibile_ < guasto_ ? eseguibile_ : guasto_);
        return r;
    }

private:
    const std::string& s_;
    size_t n_;
    bool dash_;
    int base_;          // depth of the reading that started this one
    int livello_ = 0;   // nesting inside this text
    bool fallito_ = false;
    size_t guasto_ = 0;
    size_t espansioni_ = 0; // $name, ${...}, $(...), `...`, $((...)) read so far
    size_t eseguibile_ = 0;
    bool nelCorpo_ = false;
    int dentroSostituzione_ = 0; // open $(...) and <(...)
    std::unordered_set<size_t> nonAritmetica_; // "$((" and "((" that turned out to be subshells
    std::vector<std::shared_ptr<Documento>> pendenti_;
    std::vector<std::shared_ptr<Documento>> documenti_;

    struct Guardia {
        int& l;
        explicit Guardia(int& x) : l(x) { ++l; }
        ~Guardia() { --l; }
    };
    bool profonditaSuperata_ = false;
    bool troppoProfondo() {
        if (base_ + livello_ > profonditaMassima) profonditaSuperata_ = true;
        return profonditaSuperata_;
    }

    bool fallisci(size_t pos) {
        if (!fallito_) {
            fallito_ = true;
            guasto_ = pos;
        }
        return false;
    }

    // Here-documents still waiting for their body when the construct that opened them
    // ends (a substitution closed on the same line, or the end of the text): dash
    // gives them an empty body and reads the following lines as commands, which is
    // the reading that hides nothing.
    void chiudiPendenti(size_t da, size_t pos) {
        while (pendenti_.size() > da) {
            auto d = pendenti_.back();
            pendenti_.pop_back();
            d->corpoDa = d->delimitatoreDa = d->corpoA = pos;
            d->chiuso = false;
        }
    }

    // ---- words -------------------------------------------------------------

    bool virgolette(size_t& i, std::string& t, bool& q, std::vector<std::shared_ptr<Programma>>& interni) {
        Guardia g(livello_);
        size_t da = i;
        if (troppoProfondo()) return fallisci(da);
        ++i;
        q = true;
        while (i < n_) {
            char c = s_[i];
            if (c == '"') {
                ++i;
                return true;
            }
            if (c == '\\' && i + 1 < n_) {
                char d = s_[i + 1];
                if (d == '\n') {
                    i += 2;
                    continue;
                }
                if (d == '"' || d == '\\' || d == '$' || d == '`') {
                    t += d;
                    i += 2;
                    continue;
                }
                t += '\\';
                ++i;
                continue;
            }
            if (c == '`') {
                if (!apiceInverso(i, t, interni, true)) return false;
                continue;
            }
            if (c == '$') {
                if (!dollaro(i, t, q, interni, true)) return false;
                continue;
            }
            t += c;
            ++i;
        }
        return fallisci(da);
    }

    bool ansiC(size_t& i, std::string& t, bool& q) {
        size_t da = i;
        std::string v;
        size_t j = decodificaAnsiC(std::string_view(s_).substr(0, n_), i + 2, v);
        if (j == std::string_view::npos) return fallisci(da);
        i = j + 1;
        q = true;
        t += v;
        return true;
    }

    // Returns 1 for an arithmetic expansion read up to its closing "))" or "]" (j after
    // it), 0 when the text is not one (a lone ")" closes the first parenthesis), -1 on
    // failure (left open).
    int aritmetica(size_t& j, std::vector<std::shared_ptr<Programma>>& interni, char chiusura, size_t da) {
        Guardia g(livello_);
        if (troppoProfondo()) {
            fallisci(da);
            return -1;
        }
        int prof = 0;
        while (j < n_) {
            char c = s_[j];
            if (chiusura == ')') {
                if (c == '(') {
                    ++prof;
                    ++j;
                    continue;
                }
                if (c == ')') {
                    if (prof > 0) {
                        --prof;
                        ++j;
                        continue;
                    }
                    if (j + 1 < n_ && s_[j + 1] == ')') {
                        j += 2;
                        return 1;
                    }
                    return 0;
                }
            } else {
                if (c == '[') {
                    ++prof;
                    ++j;
                    continue;
                }
                if (c == ']') {
                    if (prof > 0) {
                        --prof;
                        ++j;
                        continue;
                    }
                    ++j;
                    return 1;
                }
            }
            std::string tt;
            bool qq = false;
            if (c == '\\') {
                j += 2;
                continue;
            }
            // Arithmetic is read as if in double quotes, where neither kind of quote
            // is special: "'" and '"' are ordinary characters, and a substitution
            // between them still runs.
            if (c == '`') {
                if (!apiceInverso(j, tt, interni, true)) return -1;
                continue;
            }
            if (c == '$') {
                if (!dollaro(j, tt, qq, interni, true)) return -1;
                continue;
            }
            ++j;
        }
        fallisci(da);
        return -1;
    }

    bool graffa(size_t& i, std::vector<std::shared_ptr<Programma>>& interni, bool inDq, size_t da) {
        while (i < n_) {
            char c = s_[i];
            std::string tt;
            bool qq = false;
            if (c == '}') {
                ++i;
                return true;
            }
            if (c == '\\') {
                i += 2;
                continue;
            }
            if (c == '\'') {
                // Inside double quotes dash takes the apostrophe literally; bash pairs it.
                if (inDq && dash_) {
                    ++i;
                    continue;
                }
                size_t e = s_.find('\'', i + 1);
                if (e == std::string::npos) return fallisci(i);
                i = e + 1;
                continue;
            }
            if (c == '"') {
                if (!virgolette(i, tt, qq, interni)) return false;
                continue;
            }
            if (c == '`') {
                if (!apiceInverso(i, tt, interni, inDq)) return false;
                continue;
            }
            if (c == '$') {
                if (!dollaro(i, tt, qq, interni, inDq)) return false;
                continue;
            }
            ++i;
        }
        return fallisci(da);
    }

    bool dollaro(size_t& i, std::string& t, bool& q, std::vector<std::shared_ptr<Programma>>& interni,
                 bool inDq) {
        Guardia g(livello_);
        size_t da = i;
        if (troppoProfondo()) return fallisci(da);
        if (i + 1 >= n_) {
            t += '$';
            ++i;
            return true;
        }
        char d = s_[i + 1];
        if (d == '(' || d == '{' || (d == '[' && !dash_) || d == '_' || std::isalnum(static_cast<unsigned char>(d)) ||
            (d != 0 && std::strchr("@*#?$!-", d)))
            ++espansioni_;
        if (d == '\'' && !inDq && !dash_) return ansiC(i, t, q);
        if (d == '"' && !inDq && !dash_) {
            ++i;
            return virgolette(i, t, q, interni);
        }
        if (d == '(') {
            if (i + 2 < n_ && s_[i + 2] == '(' && !nonAritmetica_.count(da)) {
                size_t j = i + 3;
                std::vector<std::shared_ptr<Programma>> tmp;
                size_t docs = documenti_.size(), pend = pendenti_.size();
                int r = aritmetica(j, tmp, ')', da);
                if (r < 0) return false;
                if (r == 1) {
                    t.append(s_, da, j - da);
                    for (auto& p : tmp) interni.push_back(std::move(p));
                    i = j;
                    return true;
                }
                // Remembered, so that reading it again as $( (...) ) never retries
                // every nested attempt: the pass stays linear.
                nonAritmetica_.insert(da);
                documenti_.resize(docs);
                pendenti_.resize(pend);
            }
            i += 2;
            auto p = std::make_shared<Programma>();
            if (!lista(i, true, *p, false, da)) return false;
            t.append(s_, da, i - da);
            interni.push_back(std::move(p));
            return true;
        }
        if (d == '{') {
            i += 2;
            if (!graffa(i, interni, inDq, da)) return false;
            t.append(s_, da, i - da);
            return true;
        }
        if (d == '[' && !dash_) {
            size_t j = i + 2;
            int r = aritmetica(j, interni, ']', da);
            if (r < 0) return false;
            t.append(s_, da, j - da);
            i = j;
            return true;
        }
        t += '$';
        ++i;
        return true;
    }

    bool apiceInverso(size_t& i, std::string& t, std::vector<std::shared_ptr<Programma>>& interni, bool inDq) {
        ++espansioni_;
        size_t da = i;
        size_t j = i + 1;
        std::string interno;
        while (j < n_ && s_[j] != '`') {
            char c = s_[j];
            if (c == '\\' && j + 1 < n_) {
                char d = s_[j + 1];
                if (d == '$' || d == '`' || d == '\\' || (inDq && d == '"')) {
                    interno += d;
                } else {
                    interno += c;
                    interno += d;
                }
                j += 2;
                continue;
            }
            interno += c;
            ++j;
        }
        if (j >= n_) return fallisci(da);
        ++j;
        t.append(s_, da, j - da);
        int prof = base_ + livello_ + 1;
        if (prof > profonditaMassima) {
            profonditaSuperata_ = true;
            return fallisci(da);
        }
        Lettore dentro(interno, dash_ ? Dialetto::dash : Dialetto::bash, prof);
        Lettura r = dentro.esegui();
        if (!r.ok) {
            profonditaSuperata_ = profonditaSuperata_ || r.troppoProfondo;
            return fallisci(da);
        }
        interni.push_back(std::make_shared<Programma>(std::move(r.programma)));
        i = j;
        return true;
    }

    // One piece of a word starting at s_[i] (never a blank or a metacharacter).
    bool pezzo(size_t& i, ParolaInCorso& w) {
        char c = s_[i];
        switch (c) {
        case '\'': {
            size_t e = s_.find('\'', i + 1);
            if (e == std::string::npos) return fallisci(i);
            w.t.append(s_, i + 1, e - i - 1);
            w.q = true;
            i = e + 1;
            return true;
        }
        case '"':
            return virgolette(i, w.t, w.q, w.interni);
        case '\\':
            if (i + 1 >= n_) {
                w.t += '\\';
                ++i;
                return true;
            }
            if (s_[i + 1] == '\n') {
                i += 2;
                return true;
            }
            w.t += s_[i + 1];
            w.q = true;
            i += 2;
            return true;
        case '`':
            return apiceInverso(i, w.t, w.interni, false);
        case '$':
            return dollaro(i, w.t, w.q, w.interni, false);
        default: {
            size_t j = i + 1;
            while (j < n_) {
                char d = s_[j];
                if (meta(d) || d == '\'' || d == '"' || d == '\\' || d == '`' || d == '$') break;
                ++j;
            }
            w.t.append(s_, i, j - i);
            i = j;
            return true;
        }
        }
    }

    // ---- here-document bodies -------------------------------------------------

    void leggiCorpi(size_t& i) {
        auto docs = std::move(pendenti_);
        pendenti_.clear();
        for (auto& d : docs) {
            d->corpoDa = i;
            bool trovato = false;
            std::string corpo;
            while (i < n_) {
                size_t inizioRiga = i;
                std::string riga;
                size_t e;
                for (;;) {
                    e = s_.find('\n', i);
                    if (e == std::string::npos) e = n_;
                    if (!d->quotato && e < n_) {
                        size_t k = e, conta = 0;
                        while (k > i && s_[k - 1] == '\\') {
                            --k;
                            ++conta;
                        }
                        if (conta % 2 == 1) {
                            riga.append(s_, i, e - 1 - i);
                            i = e + 1;
                            continue;
                        }
                    }
                    riga.append(s_, i, e - i);
                    break;
                }
                if (d->togliTab) {
                    size_t k = 0;
                    while (k < riga.size() && riga[k] == '\t') ++k;
                    riga.erase(0, k);
                }
                if (riga == d->delimitatore) {
                    d->delimitatoreDa = inizioRiga;
                    d->corpoA = e;
                    i = e < n_ ? e + 1 : n_;
                    trovato = true;
                    break;
                }
                // Inside $(...) bash also ends the body at a line that begins with the
                // delimiter and goes on to a ")" ("EOF)", "EOF;; esac)"): the rest of
                // that line is read as commands again (dash calls it a syntax error).
                if (dentroSostituzione_ > 0 && riga.size() > d->delimitatore.size() &&
                    riga.compare(0, d->delimitatore.size(), d->delimitatore) == 0 &&
                    riga.find(')', d->delimitatore.size()) != std::string::npos) {
                    size_t tab = 0;
                    while (d->togliTab && inizioRiga + tab < e && s_[inizioRiga + tab] == '\t') ++tab;
                    size_t dopo = inizioRiga + tab + d->delimitatore.size();
                    if (dopo <= e && s_.compare(inizioRiga + tab, d->delimitatore.size(), d->delimitatore) == 0) {
                        d->delimitatoreDa = inizioRiga;
                        d->corpoA = dopo;
                        i = dopo;
                        trovato = true;
                        break;
                    }
                }
                corpo += riga;
                if (e < n_) corpo += '\n';
                i = e < n_ ? e + 1 : n_;
            }
            if (!trovato) d->delimitatoreDa = d->corpoA = n_;
            d->chiuso = trovato;
            d->corpo = std::move(corpo);
            if (!d->quotato) espandiCorpo(*d);
        }
    }

    // An unquoted body is expanded by the shell that reads it: every $(...) and
    // backquote in it runs. A construct left open there is an expansion error at run
    // time, not a reason to stop reading the command.
    void espandiCorpo(Documento& d) {
        size_t salvaN = n_;
        bool salvaCorpo = nelCorpo_;
        size_t pend = pendenti_.size();
        n_ = d.delimitatoreDa;
        nelCorpo_ = true;
        size_t j = d.corpoDa;
        std::string tt;
        bool qq = false;
        while (j < n_ && !fallito_) {
            char c = s_[j];
            if (c == '\\') {
                j += 2;
            } else if (c == '`') {
                if (!apiceInverso(j, tt, d.interni, false)) break;
            } else if (c == '$') {
                if (!dollaro(j, tt, qq, d.interni, true)) break;
            } else {
                ++j;
            }
        }
        chiudiPendenti(pend, n_);
        fallito_ = false;
        n_ = salvaN;
        nelCorpo_ = salvaCorpo;
    }

    // The one list that lista() is reading, with what it knows between two characters.
    struct Lista {
        explicit Lista(Programma& p) : out(p) {}
        Programma& out;
        ParolaInCorso w;
        int par = 0;                  // subshells opened in this list and not yet closed
        bool posComando = true;       // the next word stands where a command name does
        bool attesaBersaglio = false; // the next word is the file of a redirection
        std::vector<StatoCaso> casi;  // the case statements open here, innermost last
    };

    // ---- redirections -------------------------------------------------------

    // A descriptor number or {name} written just before the operator at i ("2>", "{fd}>"):
    // taken out of the word in progress, with `da` moved to its start. Any other word in
    // progress ends there.
    std::string descrittore(size_t i, Lista& l, size_t& da) {
        ParolaInCorso& w = l.w;
        if (!w.inCorso) return std::string();
        bool contiguo = !w.q && w.interni.empty() && w.da + w.t.size() == i && !w.t.empty();
        bool cifre = contiguo;
        for (char c : w.t) cifre = cifre && cifra(c);
        // {name}> opens a descriptor into a variable; {a,b}> is a word bash expands
        bool nome = contiguo && w.t.size() > 2 && w.t.front() == '{' && w.t.back() == '}' &&
                    !std::isdigit(static_cast<unsigned char>(w.t[1]));
        for (size_t k = 1; nome && k + 1 < w.t.size(); ++k)
            nome = std::isalnum(static_cast<unsigned char>(w.t[k])) || w.t[k] == '_';
        if (!cifre && !nome) {
            chiudiParola(l, i);
            return std::string();
        }
        std::string fd = std::move(w.t);
        da = w.da;
        w = ParolaInCorso{};
        return fd;
    }

    // The redirection operator at i, read past: "&>", "&>>", "<<<", "<<", "<<-", "<>", "<&",
    // "<", ">>", ">|", ">&", ">", a duplication with its descriptor stuck to it ("2>&1",
    // ">&-": `incollato`).
    std::string operatore(size_t& i, bool& incollato) {
        std::string op;
        char c = s_[i];
        auto prossimo = [&](size_t k) { return i + k < n_ ? s_[i + k] : '\0'; };
        if (c == '&') {
            op = "&>";
            i += 2;
            if (i < n_ && s_[i] == '>') {
                op += '>';
                ++i;
            }
        } else if (c == '<') {
            if (prossimo(1) == '<') {
                if (prossimo(2) == '<') {
                    op = "<<<";
                    i += 3;
                } else {
                    op = "<<";
                    i += 2;
                    if (i < n_ && s_[i] == '-') {
                        op += '-';
                        ++i;
                    }
                }
            } else if (prossimo(1) == '>') {
                op = "<>";
                i += 2;
            } else if (prossimo(1) == '&') {
                op = "<&";
                i += 2;
            } else {
                op = "<";
                ++i;
            }
        } else {
            if (prossimo(1) == '>') {
                op = ">>";
                i += 2;
            } else if (prossimo(1) == '|') {
                op = ">|";
                i += 2;
            } else if (prossimo(1) == '&') {
                op = ">&";
                i += 2;
            } else {
                op = ">";
                ++i;
            }
        }
        incollato = false;
        if (op == "<&" || op == ">&") {
            size_t j = i;
            while (j < n_ && cifra(s_[j])) ++j;
            if (j < n_ && s_[j] == '-') ++j;
            if (j > i && (j == n_ || meta(s_[j]))) {
                op.append(s_, i, j - i);
                i = j;
                incollato = true;
            }
        }
        return op;
    }

    // The delimiter word of a here-document from i to the first blank or operator, with
    // quotes and escapes removed (`quotato` when any was there); false for a quote left open.
    bool delimitatore(size_t& i, std::string& delim, bool& quotato) {
        while (i < n_ && !meta(s_[i])) {
            char d = s_[i];
            if (d == '\'' || d == '"') {
                size_t e = i + 1;
                while (e < n_ && s_[e] != d) {
                    if (d == '"' && s_[e] == '\\' && e + 1 < n_) {
                        delim += s_[e + 1];
                        e += 2;
                        continue;
                    }
                    delim += s_[e];
                    ++e;
                }
                if (e >= n_) return fallisci(i);
                quotato = true;
                i = e + 1;
            } else if (d == '\\') {
                if (i + 1 < n_ && s_[i + 1] == '\n') {
                    i += 2;
                    continue;
                }
                if (i + 1 < n_) delim += s_[i + 1];
                quotato = true;
                i += 2;
            } else {
                delim += d;
                ++i;
            }
        }
        return true;
    }

    // The delimiter word after "<<" or "<<-" at `marcatore`: the operator's token `k` and
    // the delimiter's go out, and the here-document waits for its body at the next line.
    bool documento(size_t& i, size_t da, size_t marcatore, const std::string& op, Token&& k, Lista& l) {
        Programma& out = l.out;
        while (i < n_ && bianco(s_[i])) ++i;
        size_t dda = i;
        std::string delim;
        bool quotato = false;
        if (!delimitatore(i, delim, quotato)) return false;
        if (i == dda) return fallisci(da); // no delimiter: a syntax error
        auto doc = std::make_shared<Documento>();
        doc->marcatore = marcatore;
        doc->delimitatore = delim;
        doc->quotato = quotato;
        doc->togliTab = op == "<<-";
        k.mettiDocumento(doc);
        pendenti_.push_back(doc);
        if (!nelCorpo_) documenti_.push_back(doc);
        out.token.push_back(std::move(k));
        Token dt;
        dt.testo = std::move(delim);
        dt.quotato = quotato;
        dt.da = dda;
        dt.a = i > n_ ? n_ : i;
        out.token.push_back(std::move(dt));
        l.attesaBersaglio = false;
        return true;
    }

    // The redirection operator at i (with a descriptor number or {name} just before it,
    // taken from the word in progress) and, for "<<", its delimiter word.
    bool redirezione(size_t& i, Lista& l) {
        size_t da = i;
        std::string fd = descrittore(i, l, da);
        size_t marcatore = i;
        bool incollato = false;
        std::string op = operatore(i, incollato);
        Token k;
        k.redirezione = true;
        k.bersaglioIncollato = incollato;
        k.testo = fd + op;
        k.da = da;
        k.a = i;
        if (op == "<<" || op == "<<-") return documento(i, da, marcatore, op, std::move(k), l);
        l.out.token.push_back(std::move(k));
        l.attesaBersaglio = !incollato;
        return true;
    }

    // ---- command lists -------------------------------------------------------

    static bool nelCaso(const Lista& l, StatoCaso stato) { return !l.casi.empty() && l.casi.back() == stato; }

    void emetti(Lista& l, const char* t, size_t da, size_t a, bool caso = false) {
        Token k;
        k.operatore = true;
        k.testo = t;
        k.da = da;
        k.a = a;
        k.caso = caso;
        l.out.token.push_back(std::move(k));
        l.posComando = true;
        l.attesaBersaglio = false;
    }

    // Moves the open case statement on past an unquoted word; true when the word is a
    // reserved word after which a command name may stand.
    static bool avanzaCaso(Lista& l, std::string_view t) {
        if (l.casi.empty() || l.casi.back() == StatoCaso::corpo) {
            if (!l.posComando) return false;
            if (t == "esac" && !l.casi.empty()) {
                l.casi.pop_back();
                return false;
            }
            if (t == "case") {
                l.casi.push_back(StatoCaso::soggetto);
                return false;
            }
            return parolaRiservataCheApre(t);
        }
        StatoCaso& stato = l.casi.back();
        if (stato == StatoCaso::soggetto) {
            stato = StatoCaso::in;
        } else if (stato == StatoCaso::in) {
            if (t == "in") {
                stato = StatoCaso::modello;
                return true;
            }
        } else if (l.posComando && t == "esac") { // a case with no branch left
            l.casi.pop_back();
        }
        return false;
    }

    // Ends the word in progress, if any, at `fine`.
    void chiudiParola(Lista& l, size_t fine) {
        ParolaInCorso& w = l.w;
        if (!w.inCorso) return;
        Token k;
        k.testo = std::move(w.t);
        k.da = w.da;
        k.a = fine;
        k.quotato = w.q;
        k.espanso = espansioni_ != w.espansioni;
        k.mettiInterni(std::move(w.interni));
        w = ParolaInCorso{};
        if (l.attesaBersaglio) {
            l.attesaBersaglio = false;
            l.out.token.push_back(std::move(k));
            return;
        }
        bool riservata = !k.quotato && avanzaCaso(l, k.testo);
        l.out.token.push_back(std::move(k));
        l.posComando = riservata;
    }

    // ";", ";;", and bash's ";&" and ";;&" that end a case branch.
    void puntoEVirgola(size_t& i, Lista& l) {
        chiudiParola(l, i);
        const bool corpo = nelCaso(l, StatoCaso::corpo);
        size_t da = i;
        if (i + 1 < n_ && s_[i + 1] == ';') {
            i += 2;
            if (corpo && !dash_ && i < n_ && s_[i] == '&') ++i;
            emetti(l, ";;", da, i);
            if (corpo) l.casi.back() = StatoCaso::modello;
        } else if (corpo && !dash_ && i + 1 < n_ && s_[i + 1] == '&') {
            i += 2;
            emetti(l, ";;", da, i);
            l.casi.back() = StatoCaso::modello;
        } else {
            ++i;
            emetti(l, ";", da, i);
        }
    }

    // "&", "&&", and bash's "&>" and "&>>".
    bool eCommerciale(size_t& i, Lista& l) {
        chiudiParola(l, i);
        if (!dash_ && i + 1 < n_ && s_[i + 1] == '>') return redirezione(i, l);
        if (i + 1 < n_ && s_[i + 1] == '&') {
            emetti(l, "&&", i, i + 2);
            i += 2;
        } else {
            emetti(l, "&", i, i + 1);
            ++i;
        }
        return true;
    }

    // "|", "||", bash's "|&", and the "|" between two patterns of a case branch.
    void barra(size_t& i, Lista& l) {
        chiudiParola(l, i);
        if (nelCaso(l, StatoCaso::modello)) {
            emetti(l, "|", i, i + 1, true);
            ++i;
        } else if (i + 1 < n_ && s_[i + 1] == '|') {
            emetti(l, "||", i, i + 2);
            i += 2;
        } else if (!dash_ && i + 1 < n_ && s_[i + 1] == '&') {
            emetti(l, "|&", i, i + 2);
            i += 2;
        } else {
            emetti(l, "|", i, i + 1);
            ++i;
        }
    }

    // "(": a subshell, bash's arithmetic command ((...)), or the "(" before a case pattern.
    bool aperta(size_t& i, Lista& l) {
        chiudiParola(l, i);
        if (nelCaso(l, StatoCaso::modello)) {
            emetti(l, "(", i, i + 1, true);
            ++i;
            return true;
        }
        if (!dash_ && l.posComando && i + 1 < n_ && s_[i + 1] == '(' && !nonAritmetica_.count(i)) {
            // bash's arithmetic command ((...)); a lone ")" inside makes it two subshells
            size_t j = i + 2;
            std::vector<std::shared_ptr<Programma>> interni;
            size_t docs = documenti_.size(), pend = pendenti_.size();
            int r = aritmetica(j, interni, ')', i);
            if (r < 0) return false;
            if (r == 1) {
                Token k;
                k.testo = s_.substr(i, j - i);
                k.da = i;
                k.a = j;
                k.mettiInterni(std::move(interni));
                l.out.token.push_back(std::move(k));
                l.posComando = false;
                i = j;
                return true;
            }
            nonAritmetica_.insert(i);
            documenti_.resize(docs);
            pendenti_.resize(pend);
        }
        emetti(l, "(", i, i + 1);
        ++l.par;
        ++i;
        return true;
    }

    // ")": the end of a case pattern, of a subshell, or of the substitution being read
    // (true, with the reading past it).
    bool chiusa(size_t& i, Lista& l, bool finePar) {
        chiudiParola(l, i);
        if (nelCaso(l, StatoCaso::modello)) {
            emetti(l, ")", i, i + 1, true);
            l.casi.back() = StatoCaso::corpo;
        } else if (l.par > 0) {
            --l.par;
            emetti(l, ")", i, i + 1);
        } else if (finePar) {
            ++i;
            return true;
        } else {
            emetti(l, ")", i, i + 1);
        }
        ++i;
        return false;
    }

    // "<" or ">": a process substitution <(...) or >(...), which is part of a word, or
    // a redirection.
    bool minoreMaggiore(size_t& i, Lista& l) {
        if (i + 1 >= n_ || s_[i + 1] != '(') return redirezione(i, l);
        ParolaInCorso& w = l.w;
        if (!w.inCorso) {
            w.inCorso = true;
            w.da = i;
            w.espansioni = espansioni_;
        }
        ++espansioni_;
        size_t da = i;
        i += 2;
        auto p = std::make_shared<Programma>();
        if (!lista(i, true, *p, false, da)) return false;
        w.t.append(s_, da, i - da);
        w.interni.push_back(std::move(p));
        return true;
    }

    // Reads a command list from i: to the end of the text, or with `finePar` to the ")"
    // that closes the substitution it is the body of (i is then past it). `cima`: the
    // text's own top level, where each line read is a line a shell would run.
    bool lista(size_t& i, bool finePar, Programma& out, bool cima, size_t inizio) {
        Guardia g(livello_);
        struct Sostituzione {
            int& n;
            bool attiva;
            Sostituzione(int& x, bool a) : n(x), attiva(a) { n += attiva ? 1 : 0; }
            ~Sostituzione() { n -= attiva ? 1 : 0; }
        } sost(dentroSostituzione_, finePar);
        if (troppoProfondo()) return fallisci(inizio);
        size_t pendentiAllInizio = pendenti_.size();
        Lista l(out);

        while (i < n_) {
            if (fallito_) return false;
            char c = s_[i];
            if (bianco(c)) {
                chiudiParola(l, i);
                ++i;
                continue;
            }
            switch (c) {
            case '\n':
                chiudiParola(l, i);
                emetti(l, "\n", i, i + 1);
                ++i;
                if (!pendenti_.empty()) leggiCorpi(i);
                if (cima) eseguibile_ = i;
                continue;
            case '#':
                if (l.w.inCorso) break;
                while (i < n_ && s_[i] != '\n') ++i;
                continue;
            case '\\':
                if (i + 1 >= n_ || s_[i + 1] != '\n') break;
                i += 2;
                continue;
            case ';':
                puntoEVirgola(i, l);
                continue;
            case '&':
                if (!eCommerciale(i, l)) return false;
                continue;
            case '|':
                barra(i, l);
                continue;
            case '(':
                if (!aperta(i, l)) return false;
                continue;
            case ')':
                if (chiusa(i, l, finePar)) {
                    chiudiPendenti(pendentiAllInizio, i);
                    return true;
                }
                continue;
            case '<':
            case '>':
                if (!minoreMaggiore(i, l)) return false;
                continue;
            default:
                break;
            }
            if (!l.w.inCorso) {
                l.w.inCorso = true;
                l.w.da = i;
                l.w.espansioni = espansioni_;
            }
            if (!pezzo(i, l.w)) return false;
        }
        chiudiParola(l, i);
        if (finePar) return fallisci(inizio);
        return !fallito_;
    }
};

} // namespace

size_t decodificaAnsiC(std::string_view s, size_t j, std::string& v) {
    while (j < s.size() && s[j] != '\'') {
        char c = s[j];
        if (c != '\\' || j + 1 >= s.size()) {
            v += c;
            ++j;
            continue;
        }
        char d = s[j + 1];
        j += 2;
        switch (d) {
        case 'a': v += '\a'; break;
        case 'b': v += '\b'; break;
        case 'e': case 'E': v += '\x1b'; break;
        case 'f': v += '\f'; break;
        case 'n': v += '\n'; break;
        case 'r': v += '\r'; break;
        case 't': v += '\t'; break;
        case 'v': v += '\v'; break;
        case '\\': v += '\\'; break;
        case '\'': v += '\''; break;
        case '"': v += '"'; break;
        case '?': v += '?'; break;
        case 'x': case 'u': case 'U': {
            int massimo = d == 'x' ? 2 : d == 'u' ? 4 : 8;
            uint32_t val = 0;
            int k = 0;
            while (k < massimo && j < s.size() && valoreEsadecimale(s[j]) >= 0) {
                val = val * 16 + static_cast<uint32_t>(valoreEsadecimale(s[j]));
                ++j;
                ++k;
            }
            if (k == 0) {
                v += '\\';
                v += d;
            } else if (d == 'x') {
                v += static_cast<char>(val);
            } else {
                aggiungiUtf8(v, val);
            }
            break;
        }
        case 'c':
            if (j < s.size()) {
                v += static_cast<char>(s[j] & 0x1F);
                ++j;
            } else {
                v += "\\c";
            }
            break;
        default:
            if (d >= '0' && d <= '7') {
                uint32_t val = static_cast<uint32_t>(d - '0');
                int k = 1;
                while (k < 3 && j < s.size() && s[j] >= '0' && s[j] <= '7') {
                    val = val * 8 + static_cast<uint32_t>(s[j] - '0');
                    ++j;
                    ++k;
                }
                v += static_cast<char>(val & 0xFF);
            } else {
                v += '\\';
                v += d;
            }
        }
    }
    if (j >= s.size()) return std::string_view::npos;
    // bash ends the value at a NUL byte
    size_t nul = v.find('\0');
    if (nul != std::string::npos) v.resize(nul);
    return j;
}

Lettura leggi(const std::string& testo, Dialetto dialetto, int profondita) {
    Lettore l(testo, dialetto, profondita);
    return l.esegui();
}

bool dialettiDivergono(const std::string& testo) {
    // What the reader does differently for dash: $'...', $"...", &>, |&, ;& and ;;&,
    // $[...], (( at the start of a command, and an apostrophe inside a quoted ${...}.
    for (const char* t : {"$'", "$\"", "&>", "|&", ";&", "$["})
        if (testo.find(t) != std::string::npos) return true;
    for (size_t k = testo.find("(("); k != std::string::npos; k = testo.find("((", k + 1))
        if (k == 0 || testo[k - 1] != '$') return true;
    for (size_t k = testo.find("${"); k != std::string::npos; k = testo.find("${", k + 2)) {
        size_t fine = testo.find('}', k);
        size_t apice = testo.find('\'', k);
        if (apice != std::string::npos && (fine == std::string::npos || apice < fine)) return true;
    }
    return false;
}

namespace {
bool ugualiInterni(const std::vector<std::shared_ptr<Programma>>& a, const std::vector<std::shared_ptr<Programma>>& b) {
    if (a.size() != b.size()) return false;
    for (size_t k = 0; k < a.size(); ++k)
        if (!uguali(*a[k], *b[k])) return false;
    return true;
}
} // namespace

bool uguali(const Programma& a, const Programma& b) {
    if (a.token.size() != b.token.size()) return false;
    for (size_t k = 0; k < a.token.size(); ++k) {
        const Token& x = a.token[k];
        const Token& y = b.token[k];
        if (x.operatore != y.operatore || x.redirezione != y.redirezione || x.caso != y.caso ||
            x.bersaglioIncollato != y.bersaglioIncollato || x.quotato != y.quotato || x.testo != y.testo ||
            !ugualiInterni(x.interni(), y.interni()))
            return false;
        const auto& dx = x.documento();
        const auto& dy = y.documento();
        if (static_cast<bool>(dx) != static_cast<bool>(dy)) return false;
        if (dx && (dx->corpo != dy->corpo || dx->quotato != dy->quotato || !ugualiInterni(dx->interni, dy->interni)))
            return false;
    }
    return true;
}

} // namespace Lessico::Interno
