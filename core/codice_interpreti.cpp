// The scanners of code handed to other languages and to tools that run commands. They
// read a language only as far as finding its calls needs: strings, names, parentheses
// and the separators of statements. A call that runs a command or deletes a file is
// found by its name; its arguments are read when they are literal text (strings, lists
// of strings, joins of them, the home folder asked for by name), and reported as worked
// out at run time otherwise.
#include "codice_interpreti.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <set>

#include "lessico.h"

namespace Interpreti {
namespace {

using L = Linguaggio;

struct Tok {
    enum Tipo { nome, stringa, comando, numero, punto } tipo = punto;
    std::string testo;       // the name, the string's value, or the punctuation
    bool calcolato = false;  // a string with parts filled in while the code runs
    size_t da = 0, a = 0;    // where it lies in the code
};

bool lettera(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool cifra(char c) { return std::isdigit(static_cast<unsigned char>(c)); }
bool alnum(char c) { return lettera(c) || cifra(c); }

char chiusura(char c) {
    switch (c) {
    case '(': return ')';
    case '[': return ']';
    case '{': return '}';
    case '<': return '>';
    default: return c;
    }
}

// Whether a double-quoted string of the language fills in values: "$x" in Perl and
// PHP, "#{x}" in Ruby, "${x}" in a JavaScript template, "{x}" in a Python f-string.
bool interpola(L l, std::string_view s, char apertura, bool fstring) {
    for (size_t i = 0; i + 1 < s.size(); ++i) {
        char c = s[i], d = s[i + 1];
        if (c == '\\') {
            ++i;
            continue;
        }
        switch (l) {
        case L::perl:
            if ((c == '$' || c == '@') && (lettera(d) || d == '{' || d == ':')) return true;
            break;
        case L::php:
            if (c == '$' && (lettera(d) || d == '{')) return true;
            break;
        case L::ruby:
            if (c == '#' && d == '{') return true;
            break;
        case L::javascript:
            if (apertura == '`' && c == '$' && d == '{') return true;
            break;
        case L::python:
            if (fstring && c == '{') {
                if (d == '{') ++i;
                else return true;
            }
            break;
        default:
            break;
        }
    }
    if (l == L::python && fstring && !s.empty() && s.back() == '{') return true;
    return false;
}

// The value of a quoted string's body: the common escapes decoded, or left as they are
// in a raw or single-quoted string (where only the quote and the backslash escape).
std::string decodifica(std::string_view s, bool crudo) {
    std::string v;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 >= s.size()) {
            v += s[i];
            continue;
        }
        char d = s[++i];
        if (crudo) {
            if (d != '\\' && d != '\'' && d != '"') v += '\\';
            v += d;
            continue;
        }
        switch (d) {
        case 'n': v += '\n'; break;
        case 't': v += '\t'; break;
        case '0': v += '\0'; break;
        default: v += d;
        }
    }
    return v;
}

class Lettore {
public:
    Lettore(L l, std::string_view c) : l_(l), c_(c) {}

    std::vector<Tok> leggi() {
        while (i_ < c_.size() && out_.size() < 20000) passo();
        return std::move(out_);
    }

private:
    void passo() {
        char c = c_[i_];
        if (c == '\n') {
            out_.push_back({Tok::punto, "\n", false, i_, i_ + 1});
            ++i_;
            return;
        }
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i_;
            return;
        }
        if (commento()) return;
        if (stringa()) return;
        if (lettera(c) || ((l_ == L::perl || l_ == L::php || l_ == L::ruby || l_ == L::javascript) && c == '$') ||
            ((l_ == L::perl || l_ == L::ruby) && c == '@' && i_ + 1 < c_.size() && lettera(c_[i_ + 1]))) {
            nome();
            return;
        }
        if (cifra(c)) {
            size_t da = i_;
            while (i_ < c_.size() && (alnum(c_[i_]) || c_[i_] == '.')) ++i_;
            out_.push_back({Tok::numero, std::string(c_.substr(da, i_ - da)), false, da, i_});
            return;
        }
        static constexpr std::string_view doppi[] = {"||", "&&", "==", "!=", "=>", "->", "::", "..", "|&",
                                                     "<=", ">=", "+=", ".=", "=~", "**", "//"};
        for (std::string_view d : doppi)
            if (c_.substr(i_, 2) == d) {
                out_.push_back({Tok::punto, std::string(d), false, i_, i_ + 2});
                i_ += 2;
                return;
            }
        out_.push_back({Tok::punto, std::string(1, c), false, i_, i_ + 1});
        ++i_;
    }

    bool commento() {
        std::string_view r = c_.substr(i_);
        bool cancelletto = l_ == L::python || l_ == L::perl || l_ == L::ruby || l_ == L::awk || l_ == L::php;
        bool barre = l_ == L::javascript || l_ == L::php;
        if ((cancelletto && r[0] == '#') || (barre && r.substr(0, 2) == "//") || (l_ == L::lua && r.substr(0, 2) == "--")) {
            while (i_ < c_.size() && c_[i_] != '\n') ++i_;
            return true;
        }
        if (barre && r.substr(0, 2) == "/*") {
            size_t f = c_.find("*/", i_ + 2);
            i_ = f == std::string_view::npos ? c_.size() : f + 2;
            return true;
        }
        return false;
    }

    // A quoted body from `i_` (just past the opening quote) up to `fine`; nesting when
    // the delimiters pair (q{a{b}c}).
    std::string_view corpo(char apertura, char fine) {
        size_t da = i_;
        int livello = 0;
        while (i_ < c_.size()) {
            char c = c_[i_];
            if (c == '\\') {
                i_ += 2;
                continue;
            }
            if (c == apertura && apertura != fine) ++livello;
            else if (c == fine) {
                if (livello == 0) break;
                --livello;
            }
            ++i_;
        }
        std::string_view v = c_.substr(da, std::min(i_, c_.size()) - da);
        if (i_ < c_.size()) ++i_;
        return v;
    }

    void metti(Tok::Tipo tipo, std::string_view grezzo, bool crudo, bool calcolato, size_t da) {
        Tok t{tipo, decodifica(grezzo, crudo), calcolato, da, i_};
        out_.push_back(std::move(t));
    }

    bool stringa() {
        size_t da = i_;
        char c = c_[i_];
        bool fstring = false, crudo = false;
        if (l_ == L::python && lettera(c)) {
            // prefixes: r, b, u, f and pairs of them
            size_t k = i_;
            while (k < c_.size() && k - i_ < 2 && std::string_view("rRbBuUfF").find(c_[k]) != std::string_view::npos) ++k;
            if (k == i_ || k >= c_.size() || (c_[k] != '\'' && c_[k] != '"')) return false;
            for (size_t j = i_; j < k; ++j) {
                fstring = fstring || c_[j] == 'f' || c_[j] == 'F';
                crudo = crudo || c_[j] == 'r' || c_[j] == 'R';
            }
            i_ = k;
            c = c_[i_];
        }
        if (l_ == L::python && (c == '\'' || c == '"') && c_.substr(i_, 3) == std::string(3, c)) {
            i_ += 3;
            size_t f = c_.find(std::string(3, c), i_);
            std::string_view g = c_.substr(i_, (f == std::string_view::npos ? c_.size() : f) - i_);
            i_ = f == std::string_view::npos ? c_.size() : f + 3;
            metti(Tok::stringa, g, crudo, interpola(l_, g, c, fstring), da);
            return true;
        }
        if (c == '"' || (c == '\'' && l_ != L::awk) || (c == '`' && l_ != L::python && l_ != L::awk && l_ != L::lua)) {
            ++i_;
            std::string_view g = corpo(c, c);
            bool singolo = c == '\'' && l_ != L::python && l_ != L::javascript && l_ != L::lua;
            Tok::Tipo tipo = c == '`' && l_ != L::javascript ? Tok::comando : Tok::stringa;
            metti(tipo, g, crudo || singolo, !singolo && interpola(l_, g, c, fstring), da);
            return true;
        }
        if (l_ == L::lua && c_.substr(i_, 2) == "[[") {
            i_ += 2;
            size_t f = c_.find("]]", i_);
            std::string_view g = c_.substr(i_, (f == std::string_view::npos ? c_.size() : f) - i_);
            i_ = f == std::string_view::npos ? c_.size() : f + 2;
            metti(Tok::stringa, g, true, false, da);
            return true;
        }
        if (l_ == L::ruby && c == '%' && i_ + 2 < c_.size()) {
            // %w[a b], %q(x), %Q(x), %x(cmd), %(x)
            size_t k = i_ + 1;
            char tipo = std::string_view("wWqQxiI").find(c_[k]) != std::string_view::npos ? c_[k++] : 'Q';
            char ap = c_[k];
            if (std::string_view("([{<|!/").find(ap) == std::string_view::npos) return false;
            i_ = k + 1;
            std::string_view g = corpo(ap, chiusura(ap));
            if (tipo == 'w' || tipo == 'W' || tipo == 'i' || tipo == 'I') {
                lista(g, da);
                return true;
            }
            metti(tipo == 'x' ? Tok::comando : Tok::stringa, g, tipo == 'q', tipo != 'q' && interpola(l_, g, '"', false), da);
            return true;
        }
        return false;
    }

    // A list written as words (%w[a b], qw(a b)): a bracketed list of strings.
    void lista(std::string_view g, size_t da) {
        out_.push_back({Tok::punto, "[", false, da, da});
        size_t k = 0;
        bool primo = true;
        while (k < g.size()) {
            while (k < g.size() && std::isspace(static_cast<unsigned char>(g[k]))) ++k;
            size_t d = k;
            while (k < g.size() && !std::isspace(static_cast<unsigned char>(g[k]))) ++k;
            if (k == d) break;
            if (!primo) out_.push_back({Tok::punto, ",", false, da, da});
            out_.push_back({Tok::stringa, std::string(g.substr(d, k - d)), false, da, i_});
            primo = false;
        }
        out_.push_back({Tok::punto, "]", false, i_, i_});
    }

    void nome() {
        size_t da = i_;
        ++i_;
        while (i_ < c_.size() && alnum(c_[i_])) ++i_;
        if (l_ == L::ruby && i_ < c_.size() && (c_[i_] == '?' || c_[i_] == '!')) ++i_;
        std::string n(c_.substr(da, i_ - da));
        if (l_ == L::perl && (n == "q" || n == "qq" || n == "qw" || n == "qx")) {
            size_t k = i_;
            while (k < c_.size() && c_[k] == ' ') ++k;
            if (k < c_.size() && std::string_view("([{</|!#~").find(c_[k]) != std::string_view::npos) {
                char ap = c_[k];
                i_ = k + 1;
                std::string_view g = corpo(ap, chiusura(ap));
                if (n == "qw") lista(g, da);
                else metti(n == "qx" ? Tok::comando : Tok::stringa, g, n == "q", n != "q" && interpola(l_, g, '"', false), da);
                return;
            }
        }
        if (l_ == L::perl && (n == "m" || n == "qr" || n == "s" || n == "tr" || n == "y") && i_ < c_.size() &&
            std::string_view("{(/|!#").find(c_[i_]) != std::string_view::npos) {
            // a pattern: its text is neither code nor a string of ours
            char ap = c_[i_++];
            corpo(ap, chiusura(ap));
            if (n == "s" || n == "tr" || n == "y") {
                if (ap != chiusura(ap)) {
                    while (i_ < c_.size() && std::isspace(static_cast<unsigned char>(c_[i_]))) ++i_;
                    if (i_ < c_.size()) {
                        ap = c_[i_++];
                    }
                }
                corpo(ap, chiusura(ap));
            }
            while (i_ < c_.size() && std::isalpha(static_cast<unsigned char>(c_[i_]))) ++i_;
            return;
        }
        out_.push_back({Tok::nome, std::move(n), false, da, i_});
    }

    L l_;
    std::string_view c_;
    size_t i_ = 0;
    std::vector<Tok> out_;
};

// A value the code names: a text, and whether a leading "~" in it stands for the home
// folder (asked for by name) rather than a file named "~".
struct Valore {
    std::string testo;
    bool casa = false;
};

enum class Tipo { shell, argv, esecuzione, cancella, codice, calcolato, calcolatoShell };

// The name a call gets when the code builds it while it runs (getattr(os, "rm" + "tree"),
// fs["rm" + "Sync"]): no name a program could write.
constexpr std::string_view nomeCalcolato = "\x01" "calcolato";

// What stands where the code binds a function to a name without calling it (rm = os.remove).
constexpr std::string_view nomeLegato = "\x01" "legato";

class Scansione {
public:
    Scansione(L l, std::string_view codice, int profondita)
        : l_(l), codice_(codice), t_(Lettore(l, codice).leggi()), profondita_(profondita) {}

    Effetti esegui() {
        nomiCalcolati();
        legami();
        assegnazioni();
        for (size_t i = 0; i < t_.size(); ++i) {
            const Tok& t = t_[i];
            if (t.tipo == Tok::comando) {
                // `cmd`, qx{cmd}, %x(cmd)
                if (t.calcolato) ef_.comandiIgnoti.push_back(testo(i, i + 1));
                else ef_.comandi.push_back(t.testo);
                continue;
            }
            if (l_ == L::awk && t.tipo == Tok::punto && (t.testo == "|" || t.testo == "|&")) {
                tuboAwk(i);
                continue;
            }
            if (t.tipo == Tok::nome) chiamata(i);
        }
        return std::move(ef_);
    }

private:
    // A single literal string: the one name an expression can give.
    bool letterale(size_t da, size_t a) const {
        return a == da + 1 && t_[da].tipo == Tok::stringa && !t_[da].calcolato;
    }

    // Calls whose function is named by a value rather than written: getattr(mod, "name"),
    // mod["name"], obj.send(:name), call_user_func("name", ...), array_map("name", ...).
    // A literal name is put back in place, so the call reads as if written plainly; a name
    // the code builds becomes nomeCalcolato, which the kind of the call then judges by
    // what it is called on.
    void nomiCalcolati() {
        std::vector<Tok> r;
        r.reserve(t_.size());
        auto nome = [](std::string n, const Tok& da) { return Tok{Tok::nome, std::move(n), false, da.da, da.a}; };
        auto punto = [](std::string p, const Tok& da) { return Tok{Tok::punto, std::move(p), false, da.da, da.a}; };
        for (size_t i = 0; i < t_.size(); ++i) {
            const Tok& t = t_[i];
            const bool apre = i + 1 < t_.size() && this->punto(i + 1, "(");
            const bool membro = i > 0 && separatoreMembro(t_[i - 1]);
            if (t.tipo == Tok::nome && apre && !membro && l_ == L::python && (t.testo == "getattr")) {
                // getattr(receiver, name[, default]) -> receiver.name
                const size_t chiusa = dopoParentesi(i + 1);
                auto arg = argomenti(i + 2, chiusa - 1);
                if (arg.size() >= 2) {
                    for (size_t k = arg[0].first; k < arg[0].second; ++k) r.push_back(t_[k]);
                    r.push_back(punto(".", t));
                    r.push_back(nome(letterale(arg[1].first, arg[1].second) ? t_[arg[1].first].testo : std::string(nomeCalcolato), t));
                    i = chiusa - 1;
                    continue;
                }
            }
            if (t.tipo == Tok::nome && apre && l_ == L::ruby && membro &&
                (t.testo == "send" || t.testo == "public_send" || t.testo == "__send__")) {
                // recv.send(:name, args) -> recv.name(args)
                const size_t chiusa = dopoParentesi(i + 1);
                auto arg = argomenti(i + 2, chiusa - 1);
                if (!arg.empty()) {
                    auto [x, y] = arg[0];
                    const bool simbolo = y == x + 2 && this->punto(x, ":") && t_[x + 1].tipo == Tok::nome;
                    r.push_back(nome(simbolo ? t_[x + 1].testo : letterale(x, y) ? t_[x].testo : std::string(nomeCalcolato), t));
                    r.push_back(t_[i + 1]);
                    for (size_t k = arg.size() > 1 ? arg[1].first : chiusa - 1; k < chiusa; ++k) r.push_back(t_[k]);
                    i = chiusa - 1;
                    continue;
                }
            }
            if (t.tipo == Tok::nome && apre && !membro && l_ == L::php &&
                (t.testo == "call_user_func" || t.testo == "call_user_func_array" || t.testo == "array_map" ||
                 t.testo == "array_walk" || t.testo == "array_filter")) {
                // a function passed by its name: the call of that function with the other arguments
                const size_t chiusa = dopoParentesi(i + 1);
                auto arg = argomenti(i + 2, chiusa - 1);
                const size_t funzione = t.testo == "array_walk" || t.testo == "array_filter" ? 1 : 0;
                if (arg.size() > funzione) {
                    auto [x, y] = arg[funzione];
                    // only a name of strings: a variable holding a closure is code read elsewhere
                    bool stringhe = false;
                    for (size_t k = x; k < y; ++k) stringhe = stringhe || t_[k].tipo == Tok::stringa;
                    if (stringhe) {
                        r.push_back(nome(letterale(x, y) ? t_[x].testo : std::string(nomeCalcolato), t));
                        r.push_back(t_[i + 1]);
                        bool primo = true;
                        for (size_t a = 0; a < arg.size(); ++a) {
                            if (a == funzione) continue;
                            if (!primo) r.push_back(punto(",", t));
                            primo = false;
                            for (size_t k = arg[a].first; k < arg[a].second; ++k) r.push_back(t_[k]);
                        }
                        r.push_back(t_[chiusa - 1]);
                        i = chiusa - 1;
                        continue;
                    }
                }
            }
            if (t.tipo == Tok::nome && (l_ == L::javascript || l_ == L::python) && i + 1 < t_.size() &&
                this->punto(i + 1, "[") && !membro) {
                // mod["name"](...) or vars(os)["name"](...): an index that is then called
                const size_t chiusa = dopoParentesi(i + 1);
                if (chiusa < t_.size() && this->punto(chiusa, "(") && modulo(t.testo)) {
                    r.push_back(t);
                    r.push_back(punto(".", t));
                    r.push_back(nome(letterale(i + 2, chiusa - 1) ? t_[i + 2].testo : std::string(nomeCalcolato), t));
                    i = chiusa - 1;
                    continue;
                }
            }
            r.push_back(t);
        }
        t_ = std::move(r);
    }

    // The start of a statement at `i`: the code's start, a separator, or a declaring word.
    bool inizioIstruzione(size_t i) const {
        if (i == 0 || punto(i - 1, ";") || punto(i - 1, "\n") || punto(i - 1, "{")) return true;
        if (l_ == L::python && punto(i - 1, ":")) return true;
        const Tok& p = t_[i - 1];
        return p.tipo == Tok::nome && (p.testo == "my" || p.testo == "our" || p.testo == "local" ||
                                       p.testo == "const" || p.testo == "let" || p.testo == "var");
    }

    // The function an expression between da and a names without calling it: a member chain
    // (os.remove, fs.promises.rm, require("fs").rmSync, FileUtils.method(:rm_rf), f.bind(x)),
    // a module indexed by a name (fs["rm" + "Sync"]), another bound name, or in PHP a string
    // naming a function ("unlink", "un" . "link"). As the tokens a call of it reads with.
    std::optional<std::vector<Tok>> funzioneIn(size_t da, size_t a,
                                               const std::map<std::string, std::vector<Tok>>& legati) const {
        while (da < a && t_[da].tipo == Tok::nome && t_[da].testo == "await") ++da;
        if (da >= a) return std::nullopt;
        const Tok& primo = t_[da];
        auto come = [&](std::string n, Tok::Tipo tipo = Tok::nome) { return Tok{tipo, std::move(n), false, primo.da, primo.a}; };
        if (l_ == L::php) {
            bool stringhe = false;
            for (size_t k = da; k < a; ++k) stringhe = stringhe || t_[k].tipo == Tok::stringa;
            if (!stringhe || t_[da].tipo == Tok::nome) return std::nullopt;
            auto v = valore(da, a);
            return std::vector<Tok>{come(v ? v->testo : std::string(nomeCalcolato))};
        }
        // f.bind(obj): the same function
        if (a >= da + 4 && punto(a - 1, ")") && t_[a - 1].tipo == Tok::punto) {
            size_t apre = a - 1;
            int livello = 0;
            for (size_t k = a; k-- > da;) {
                if (punto(k, ")")) ++livello;
                else if (punto(k, "(") && --livello == 0) {
                    apre = k;
                    break;
                }
            }
            if (apre >= da + 2 && t_[apre - 1].tipo == Tok::nome && separatoreMembro(t_[apre - 2])) {
                const std::string& m = t_[apre - 1].testo;
                if (m == "bind" && apre - 2 > da) return funzioneIn(da, apre - 2, legati);
                // Ruby: recv.method(:name) / method(:name)
                if (m == "method" && l_ == L::ruby && apre + 4 == a && punto(apre + 1, ":") && t_[apre + 2].tipo == Tok::nome) {
                    std::vector<Tok> r(t_.begin() + static_cast<long>(da), t_.begin() + static_cast<long>(apre - 1));
                    r.push_back(t_[apre + 2]);
                    return r;
                }
            }
            if (l_ == L::ruby && apre == da + 1 && primo.tipo == Tok::nome && primo.testo == "method" && apre + 4 == a &&
                punto(apre + 1, ":") && t_[apre + 2].tipo == Tok::nome)
                return std::vector<Tok>{t_[apre + 2]};
            return std::nullopt;
        }
        // mod["name"]: the module's function by that name, or one the code builds
        if (primo.tipo == Tok::nome && punto(da + 1, "[") && dopoParentesi(da + 1) == a && modulo(primo.testo)) {
            return std::vector<Tok>{primo, come(".", Tok::punto),
                                    come(letterale(da + 2, a - 1) ? t_[da + 2].testo : std::string(nomeCalcolato))};
        }
        if (t_[a - 1].tipo != Tok::nome) return std::nullopt;
        if (a == da + 1) {
            if (auto it = legati.find(primo.testo); it != legati.end()) return it->second;
            if (primo.testo == "None" || primo.testo == "null" || primo.testo == "undefined" || primo.testo == "nil")
                return std::nullopt;
            return std::vector<Tok>{primo};
        }
        // a chain of members, maybe starting from a call (require("fs").rmSync)
        if (!separatoreMembro(t_[a - 2])) return std::nullopt;
        size_t k = a - 1;
        while (k >= da + 2 && separatoreMembro(t_[k - 1]) && t_[k - 2].tipo == Tok::nome) k -= 2;
        if (k != da) {
            if (!(k >= da + 2 && separatoreMembro(t_[k - 1]) && punto(k - 2, ")"))) return std::nullopt;
            if (t_[da].tipo != Tok::nome || !punto(da + 1, "(") || dopoParentesi(da + 1) != k - 1) return std::nullopt;
        }
        return std::vector<Tok>(t_.begin() + static_cast<long>(da), t_.begin() + static_cast<long>(a));
    }

    // A module's function named in a destructuring or an import that picks names from it:
    // the tokens a call of it reads with (fs.rmSync; a module not known: the name alone).
    std::vector<Tok> dalModulo(const std::string& modulo, const Tok& nome) const {
        std::string m = modulo;
        if (m.rfind("node:", 0) == 0) m = m.substr(5);
        if (m == "fs/promises" || m == "fs-extra") m = "fs";
        if (m != "fs" && m != "child_process" && m != "os" && m != "shutil" && m != "subprocess" && m != "posix")
            return {nome};
        return {Tok{Tok::nome, m, false, nome.da, nome.a}, Tok{Tok::punto, ".", false, nome.da, nome.a}, nome};
    }

    // The module a JavaScript destructuring takes its names from: require("m"), import("m"),
    // or a name bound to one; "" when not known.
    std::string moduloDi(size_t da, size_t a) const {
        for (size_t k = da; k + 2 < a + 1 && k + 2 < t_.size(); ++k)
            if (t_[k].tipo == Tok::nome && (t_[k].testo == "require" || t_[k].testo == "import") && punto(k + 1, "(") &&
                t_[k + 2].tipo == Tok::stringa)
                return t_[k + 2].testo;
        while (da < a && t_[da].tipo == Tok::nome && t_[da].testo == "await") ++da;
        if (a == da + 1 && t_[da].tipo == Tok::nome) {
            if (auto p = potere(t_[da].testo)) return *p ? "child_process" : "fs";
        }
        return "";
    }

    // A function bound to a name first and called by that name later: rm = os.remove; rm(p),
    // f = getattr(os, "remove"), const r = fs.rmSync, const {rmSync: r} = require("fs"),
    // import {rm as r} from "fs", from shutil import rmtree as nuke, m = FileUtils.method(:rm_rf);
    // m.call(p), $f = "unlink"; $f($p). Each call of the name reads as a call of the function
    // it holds, and so does the name handed on as an argument (map(rm, paths)). The bindings
    // are followed in the order the code makes them; a name bound to anything else is free.
    void legami() {
        std::map<std::string, std::vector<Tok>> legati;
        std::vector<Tok> r;
        r.reserve(t_.size());
        auto lega = [&](const std::string& n, std::vector<Tok> f) {
            // a name bound to itself (remove = remove) adds nothing
            if (f.size() == 1 && f[0].testo == n) legati.erase(n);
            else legati[n] = std::move(f);
        };
        for (size_t i = 0; i < t_.size(); ++i) {
            const Tok& t = t_[i];
            const bool membro = i > 0 && separatoreMembro(t_[i - 1]);
            if (t.tipo == Tok::nome && !membro && inizioIstruzione(i) && punto(i + 1, "=")) {
                legati.erase(t.testo);
                const size_t fine = fineIstruzione(i + 2);
                if (auto f = funzioneIn(i + 2, fine, legati)) {
                    const bool nome = f->size() == 1 && f->front().testo == t_[i + 2].testo;
                    lega(t.testo, std::move(*f));
                    // the function named, not called: nothing of it runs here
                    if (!nome) {
                        r.push_back(t);
                        r.push_back(t_[i + 1]);
                        r.push_back(Tok{Tok::nome, std::string(nomeLegato), false, t_[i + 2].da, t_[fine - 1].a});
                        i = fine - 1;
                        continue;
                    }
                }
            }
            if (t.tipo == Tok::nome && !membro && inizioIstruzione(i) && l_ == L::python && t.testo == "from") {
                // from os import remove as r, rmtree
                size_t k = i + 1;
                std::string m;
                while (k < t_.size() && (t_[k].tipo == Tok::nome || punto(k, "."))) {
                    if (t_[k].tipo == Tok::nome && t_[k].testo == "import") break;
                    m += t_[k++].testo;
                }
                if (k < t_.size() && t_[k].testo == "import") {
                    const size_t fine = fineIstruzione(k + 1);
                    for (auto [x, y] : argomenti(punto(k + 1, "(") ? k + 2 : k + 1, punto(k + 1, "(") ? fine - 1 : fine)) {
                        if (t_[x].tipo != Tok::nome) continue;
                        const std::string& n = y == x + 3 && t_[x + 1].testo == "as" ? t_[x + 2].testo : t_[x].testo;
                        lega(n, dalModulo(m, t_[x]));
                    }
                }
            }
            if (t.tipo == Tok::nome && l_ == L::javascript && punto(i + 1, "{") &&
                (t.testo == "const" || t.testo == "let" || t.testo == "var" || t.testo == "import")) {
                // const {rmSync, rm: r} = require("fs") / import {rmSync as r} from "fs"
                const size_t chiusa = dopoParentesi(i + 1);
                std::string m;
                if (t.testo == "import" && chiusa + 1 < t_.size() && t_[chiusa].testo == "from" &&
                    t_[chiusa + 1].tipo == Tok::stringa)
                    m = t_[chiusa + 1].testo;
                else if (t.testo != "import" && punto(chiusa, "="))
                    m = moduloDi(chiusa + 1, fineIstruzione(chiusa + 1));
                else
                    m = "\x01";
                if (m != "\x01")
                    for (auto [x, y] : argomenti(i + 2, chiusa - 1)) {
                        if (t_[x].tipo != Tok::nome) continue;
                        const bool rinomina = y >= x + 3 && (punto(x + 1, ":") || t_[x + 1].testo == "as") &&
                                              t_[x + 2].tipo == Tok::nome;
                        lega(rinomina ? t_[x + 2].testo : t_[x].testo, dalModulo(m, t_[x]));
                    }
            }
            auto it = t.tipo == Tok::nome && !membro ? legati.find(t.testo) : legati.end();
            if (it != legati.end()) {
                auto metti = [&](size_t salta) {
                    for (Tok x : it->second) {
                        x.da = t.da;
                        x.a = t.a;
                        r.push_back(std::move(x));
                    }
                    i += salta;
                };
                if (punto(i + 1, "(")) {
                    metti(0);
                    continue;
                }
                // Ruby's m.call(...) and m.(...)
                if (l_ == L::ruby && punto(i + 1, ".") && punto(i + 2, "(")) {
                    metti(1);
                    continue;
                }
                if (l_ == L::ruby && punto(i + 1, ".") && i + 3 < t_.size() && t_[i + 2].testo == "call" &&
                    punto(i + 3, "(")) {
                    metti(2);
                    continue;
                }
                // handed on as an argument
                if (i > 0 && (punto(i - 1, "(") || punto(i - 1, ",")) && (punto(i + 1, ",") || punto(i + 1, ")"))) {
                    metti(0);
                    continue;
                }
            }
            r.push_back(t);
        }
        t_ = std::move(r);
    }

    // A name the code gives a module that can delete or run commands: its own name, or one it
    // was bound to (const f = require("fs"), import * as f from "fs", import os as o).
    bool modulo(const std::string& n) const { return potere(n) != std::nullopt; }

    // What the module named can do: run commands (true) or delete files (false).
    std::optional<bool> potere(const std::string& n) const {
        static const std::set<std::string> shell = {"os", "posix", "nt", "subprocess", "pty", "child_process", "cp",
                                                    "Kernel", "Open3", "IO", "Process"};
        static const std::set<std::string> cancella = {"shutil", "pathlib", "Path", "fs", "fse", "fsp", "fsExtra",
                                                       "FileUtils", "File", "Dir", "FU"};
        if (shell.count(n)) return true;
        if (cancella.count(n)) return false;
        // bound by an import or a require
        for (size_t i = 0; i + 1 < t_.size(); ++i) {
            if (t_[i].tipo != Tok::nome || t_[i].testo != n) continue;
            size_t k = i + 1;
            if (punto(k, "=")) {
                ++k;
                if (k < t_.size() && t_[k].tipo == Tok::nome && t_[k].testo == "await") ++k;
                if (k + 2 < t_.size() && t_[k].tipo == Tok::nome &&
                    (t_[k].testo == "require" || t_[k].testo == "import" || t_[k].testo == "__import__") && punto(k + 1, "(") &&
                    t_[k + 2].tipo == Tok::stringa) {
                    const std::string& m = t_[k + 2].testo;
                    if (m == "child_process" || m == "node:child_process" || m == "os" || m == "subprocess") return true;
                    if (m == "fs" || m == "node:fs" || m == "fs/promises" || m == "node:fs/promises" || m == "fs-extra" ||
                        m == "shutil")
                        return false;
                }
            }
            if (i >= 1 && t_[i - 1].tipo == Tok::nome && t_[i - 1].testo == "as") {
                // import os as o / import * as f from "fs"
                if (i >= 2 && t_[i - 2].tipo == Tok::nome) {
                    if (auto p = potere(t_[i - 2].testo); p && t_[i - 2].testo != n) return p;
                }
                if (i + 2 < t_.size() && t_[i + 1].tipo == Tok::nome && t_[i + 1].testo == "from" &&
                    t_[i + 2].tipo == Tok::stringa) {
                    const std::string& m = t_[i + 2].testo;
                    if (m.find("child_process") != std::string::npos) return true;
                    if (m == "fs" || m == "node:fs" || m.find("fs/promises") != std::string::npos || m == "fs-extra")
                        return false;
                }
            }
        }
        return std::nullopt;
    }

    bool separatoreMembro(const Tok& t) const {
        if (t.tipo != Tok::punto) return false;
        switch (l_) {
        case L::perl:
        case L::php: return t.testo == "->" || t.testo == "::";
        case L::ruby: return t.testo == "." || t.testo == "::" || t.testo == "&.";
        case L::lua: return t.testo == "." || t.testo == ":";
        case L::awk: return false;
        default: return t.testo == "." || t.testo == "?.";
        }
    }

    bool punto(size_t i, std::string_view p) const { return i < t_.size() && t_[i].tipo == Tok::punto && t_[i].testo == p; }

    std::string testo(size_t da, size_t a) const {
        if (da >= a || da >= t_.size()) return "";
        size_t fine = t_[std::min(a, t_.size()) - 1].a;
        return std::string(codice_.substr(t_[da].da, fine - t_[da].da));
    }

    // The token after the bracket that opens at `i`, past its closer.
    size_t dopoParentesi(size_t i) const {
        int livello = 0;
        for (size_t k = i; k < t_.size(); ++k) {
            if (t_[k].tipo != Tok::punto) continue;
            const std::string& p = t_[k].testo;
            if (p == "(" || p == "[" || p == "{") ++livello;
            else if (p == ")" || p == "]" || p == "}") {
                if (--livello == 0) return k + 1;
            }
        }
        return t_.size();
    }

    // Where the statement that goes on from `i` ends: a ";" or a line end outside
    // brackets, a closer of an enclosing bracket, or a word that ends it (Perl's "or",
    // Ruby's "if").
    size_t fineIstruzione(size_t i) const {
        int livello = 0;
        for (size_t k = i; k < t_.size(); ++k) {
            const Tok& t = t_[k];
            if (t.tipo == Tok::nome && livello == 0 &&
                (t.testo == "or" || t.testo == "and" || t.testo == "if" || t.testo == "unless" || t.testo == "then" ||
                 t.testo == "do"))
                return k;
            if (t.tipo != Tok::punto) continue;
            const std::string& p = t.testo;
            if (p == "(" || p == "[" || p == "{") ++livello;
            else if (p == ")" || p == "]" || p == "}") {
                if (livello == 0) return k;
                --livello;
            } else if (livello == 0 && (p == ";" || p == "\n" || p == "||" || p == "&&" || p == "|" || p == "|&"))
                return k;
        }
        return t_.size();
    }

    // The arguments between da and a, split at top-level commas (and Perl's "=>").
    std::vector<std::pair<size_t, size_t>> argomenti(size_t da, size_t a) const {
        std::vector<std::pair<size_t, size_t>> v;
        int livello = 0;
        size_t inizio = da;
        for (size_t k = da; k < a; ++k) {
            const Tok& t = t_[k];
            if (t.tipo != Tok::punto) continue;
            const std::string& p = t.testo;
            if (p == "(" || p == "[" || p == "{") ++livello;
            else if (p == ")" || p == "]" || p == "}") --livello;
            else if (livello == 0 && p == ",") {
                v.emplace_back(inizio, k);
                inizio = k + 1;
            }
        }
        if (inizio < a) v.emplace_back(inizio, a);
        // line ends inside brackets are layout
        for (auto& [x, y] : v) {
            while (x < y && punto(x, "\n")) ++x;
            while (y > x && punto(y - 1, "\n")) --y;
        }
        v.erase(std::remove_if(v.begin(), v.end(), [](auto& p) { return p.first >= p.second; }), v.end());
        return v;
    }

    // One argument's values: an array literal stands for each of its elements.
    std::vector<std::pair<size_t, size_t>> elementi(size_t x, size_t y) const {
        if (punto(x, "[") && dopoParentesi(x) == y) return argomenti(x + 1, y - 1);
        return {{x, y}};
    }

    // Arguments that are options rather than paths or commands: keyword arguments, option
    // objects, flags, callbacks.
    bool opzione(size_t da, size_t a) const {
        const Tok& t = t_[da];
        if (t.tipo == Tok::numero) return true;
        if (t.tipo == Tok::punto && (t.testo == "{" || t.testo == ":")) return true;
        if (t.tipo == Tok::nome) {
            static const std::set<std::string> costanti = {"True", "False", "None", "true", "false", "nil", "null",
                                                           "undefined", "function", "async", "lambda"};
            if (costanti.count(t.testo)) return true;
            if (da + 1 < a && (punto(da + 1, "=") || punto(da + 1, ":") || punto(da + 1, "=>"))) return true;
        }
        if (t.tipo == Tok::stringa && da + 1 < a && punto(da + 1, "=>") && l_ == L::ruby) return true;
        for (size_t k = da; k < a; ++k)
            if (punto(k, "=>") && l_ == L::javascript) return true;
        return false;
    }

    std::optional<Valore> nomeNoto(const std::string& n) const {
        auto it = variabili_.find(n);
        if (it == variabili_.end() || !it->second) return std::nullopt;
        return *it->second;
    }

    // name = value statements, so that a path kept in a variable is still read.
    void assegnazioni() {
        for (size_t i = 0; i + 2 < t_.size(); ++i) {
            if (t_[i].tipo != Tok::nome || !punto(i + 1, "=")) continue;
            bool inizio = i == 0 || punto(i - 1, ";") || punto(i - 1, "\n") || punto(i - 1, "{") ||
                          (t_[i - 1].tipo == Tok::nome &&
                           (t_[i - 1].testo == "my" || t_[i - 1].testo == "our" || t_[i - 1].testo == "local" ||
                            t_[i - 1].testo == "const" || t_[i - 1].testo == "let" || t_[i - 1].testo == "var"));
            if (!inizio) continue;
            size_t fine = fineIstruzione(i + 2);
            auto v = valore(i + 2, fine);
            auto [it, nuovo] = variabili_.emplace(t_[i].testo, v);
            if (!nuovo && (!it->second || !v || it->second->testo != v->testo)) it->second = std::nullopt;
        }
    }

    static std::string unisciPercorsi(const std::string& a, const std::string& b) {
        if (!b.empty() && b[0] == '/') return b;
        if (a.empty()) return b;
        return a.back() == '/' ? a + b : a + "/" + b;
    }

    // The value of the expression between da and a, when the code spells it out.
    std::optional<Valore> valore(size_t da, size_t a, int prof = 0) const {
        while (da < a && punto(da, "\n")) ++da;
        while (a > da && punto(a - 1, "\n")) --a;
        if (da >= a || prof > 8) return std::nullopt;
        // terms joined by the language's concatenation (or a path join)
        std::optional<Valore> v;
        size_t k = da;
        bool unione = false; // the next term is joined as a path component
        while (k < a) {
            size_t fine = fineTermine(k, a);
            if (fine == k) return std::nullopt;
            auto t = termine(k, fine, prof);
            if (!t) return std::nullopt;
            if (!v) v = t;
            else if (unione) v->testo = unisciPercorsi(v->testo, t->testo);
            else v->testo += t->testo;
            k = fine;
            if (k >= a) break;
            const Tok& op = t_[k];
            if (op.tipo != Tok::punto) {
                if (l_ == L::awk || l_ == L::python) {
                    unione = false; // juxtaposed strings join
                    continue;
                }
                return std::nullopt;
            }
            bool concat = op.testo == "+" || (op.testo == "." && (l_ == L::perl || l_ == L::php)) ||
                          (op.testo == ".." && l_ == L::lua);
            unione = op.testo == "/" && (l_ == L::python || l_ == L::ruby);
            if (!concat && !unione) return std::nullopt;
            ++k;
        }
        return v;
    }

    // The end of the term that starts at k: a string, a bracketed expression, or a chain of
    // names, member accesses, calls and subscripts.
    size_t fineTermine(size_t k, size_t a) const {
        const Tok& t = t_[k];
        if (t.tipo == Tok::stringa || t.tipo == Tok::numero) return k + 1;
        if (t.tipo == Tok::punto && (t.testo == "(" || t.testo == "[")) return std::min(dopoParentesi(k), a);
        if (t.tipo != Tok::nome) return k;
        if (t.testo == "new" && k + 1 < a) ++k;
        size_t j = k + 1;
        while (j < a) {
            if (separatoreMembro(t_[j]) && j + 1 < a && t_[j + 1].tipo == Tok::nome) {
                j += 2;
            } else if (punto(j, "(") || punto(j, "[") || (punto(j, "{") && l_ == L::perl)) {
                j = std::min(dopoParentesi(j), a);
            } else {
                break;
            }
        }
        return j;
    }

    // The names of a chain (os.path.join), up to the first bracket.
    std::vector<std::string> catena(size_t da, size_t a, size_t& parentesi) const {
        std::vector<std::string> n;
        size_t k = da;
        if (t_[k].tipo == Tok::nome && t_[k].testo == "new") ++k;
        while (k < a && t_[k].tipo == Tok::nome) {
            n.push_back(t_[k].testo);
            if (k + 1 < a && separatoreMembro(t_[k + 1])) k += 2;
            else {
                ++k;
                break;
            }
        }
        parentesi = k;
        return n;
    }

    std::optional<Valore> termine(size_t da, size_t a, int prof) const {
        const Tok& t = t_[da];
        if (t.tipo == Tok::stringa) {
            if (t.calcolato) return std::nullopt;
            return Valore{t.testo, false};
        }
        if (punto(da, "(")) return valore(da + 1, a - 1, prof + 1);
        if (t.tipo != Tok::nome) return std::nullopt;
        size_t p = da;
        std::vector<std::string> n = catena(da, a, p);
        if (n.empty()) return std::nullopt;
        const std::string& ultimo = n.back();
        std::string tutto;
        for (const auto& x : n) tutto += (tutto.empty() ? "" : ".") + x;
        // the home folder asked for by name
        bool chiamataVuota = p + 2 == a && punto(p, "(") && punto(p + 1, ")");
        if ((ultimo == "home" || ultimo == "homedir") && (chiamataVuota || p == a)) return Valore{"~", true};
        // require('os').homedir(): the home asked for at the end of a chain
        if (a >= da + 4 && punto(a - 1, ")") && punto(a - 2, "(") && t_[a - 3].tipo == Tok::nome &&
            (t_[a - 3].testo == "homedir" || t_[a - 3].testo == "home") && separatoreMembro(t_[a - 4]))
            return Valore{"~", true};
        if (ultimo == "getenv" || ultimo == "environ" || ultimo == "ENV" || ultimo == "$ENV" || tutto == "process.env.HOME" ||
            ultimo == "$_SERVER" || ultimo == "env") {
            if (tutto == "process.env.HOME" && p == a) return Valore{"~", true};
            for (size_t k = p; k < a; ++k)
                if ((t_[k].tipo == Tok::stringa || t_[k].tipo == Tok::nome) && t_[k].testo == "HOME") return Valore{"~", true};
            return std::nullopt;
        }
        if (p == a) {
            if (n.size() == 1) return nomeNoto(ultimo);
            return std::nullopt;
        }
        if (!punto(p, "(")) return std::nullopt;
        size_t chiusa = dopoParentesi(p);
        if (chiusa != a) return std::nullopt; // a call followed by more (x.y().z)
        auto arg = argomenti(p + 1, a - 1);
        std::vector<Valore> valori;
        for (auto [x, y] : arg) {
            if (opzione(x, y)) continue;
            auto v = valore(x, y, prof + 1);
            if (!v) return std::nullopt;
            valori.push_back(*v);
        }
        if (ultimo == "expanduser" || ultimo == "expand_path" || ultimo == "realpath" || ultimo == "abspath" ||
            ultimo == "resolve" || ultimo == "join" || ultimo == "Path" || ultimo == "PurePath" || ultimo == "Pathname" ||
            ultimo == "normpath" || ultimo == "str" || ultimo == "String" || ultimo == "strval") {
            if (valori.empty()) return std::nullopt;
            Valore v = valori[0];
            if (ultimo == "expanduser" || ultimo == "expand_path") v.casa = true;
            for (size_t i = 1; i < valori.size(); ++i) v.testo = unisciPercorsi(v.testo, valori[i].testo);
            return v;
        }
        return std::nullopt;
    }

    // A path as the program opens it: a "~" that the code did not ask to expand is a name.
    static std::string percorso(const Valore& v) {
        if (!v.casa && !v.testo.empty() && v.testo[0] == '~') return "./" + v.testo;
        return v.testo;
    }

    // The kind of a call, from its name, what it is called on, and the code around it.
    std::optional<Tipo> tipo(const std::string& nome, const std::vector<std::string>& ricevente, bool haRicevente) const {
        std::string r = ricevente.empty() ? "" : ricevente.back();
        bool nudo = !haRicevente;
        auto importa = [&](std::string_view s) { return codice_.find(s) != std::string_view::npos; };
        if (nome == nomeCalcolato) {
            // a PHP function named at run time may be any of them, system() too
            if (nudo) return l_ == L::php ? std::optional(Tipo::calcolatoShell) : std::nullopt;
            auto p = potere(r);
            if (!p && !ricevente.empty() && l_ == L::python) p = potere(ricevente.front());
            if (!p) return std::nullopt;
            return *p ? Tipo::calcolatoShell : Tipo::calcolato;
        }
        switch (l_) {
        case L::python: {
            bool os = r == "os" || r == "posix" || alias_("os") == r || alias_("posix") == r;
            bool sp = r == "subprocess" || (!r.empty() && alias_("subprocess") == r);
            if (nome == "system" || nome == "popen" || nome == "getoutput" || nome == "getstatusoutput")
                return haRicevente || importa("import") ? std::optional(Tipo::shell) : std::nullopt;
            if (nome == "check_call" || nome == "check_output" || nome == "Popen") return Tipo::shell;
            if ((nome == "run" || nome == "call") && (sp || (nudo && importa("from subprocess import"))))
                return Tipo::shell;
            if ((nome.rfind("exec", 0) == 0 || nome.rfind("spawn", 0) == 0 || nome.rfind("posix_spawn", 0) == 0) && os)
                return Tipo::esecuzione;
            if (nome == "rmtree" || nome == "unlink" || nome == "rmdir" || nome == "removedirs") return Tipo::cancella;
            if (nome == "remove" && (os || (nudo && importa("from os import")))) return Tipo::cancella;
            if ((nome == "exec" || nome == "eval") && nudo) return Tipo::codice;
            return std::nullopt;
        }
        case L::perl:
            if (haRicevente && r != "CORE" && r != "File.Path" && r != "Path") {
                if (nome == "rmtree" || nome == "remove_tree") return Tipo::cancella;
                return std::nullopt;
            }
            if (nome == "system" || nome == "exec") return Tipo::shell;
            if (nome == "unlink" || nome == "rmdir" || nome == "rmtree" || nome == "remove_tree") return Tipo::cancella;
            if (nome == "eval") return Tipo::codice;
            return std::nullopt;
        case L::ruby: {
            bool fu = r == "FileUtils" || r == "FU" || (nudo && importa("FileUtils"));
            bool fd = r == "File" || r == "Dir";
            if ((nome == "system" || nome == "exec" || nome == "spawn") && (nudo || r == "Kernel" || r == "Process"))
                return Tipo::shell;
            if (nome == "popen" && r == "IO") return Tipo::shell;
            if (r == "Open3") return Tipo::shell;
            if (nome == "rm_rf" || nome == "rm_r" || nome == "rm_f" || nome == "rmtree" || nome == "remove_dir" ||
                nome == "remove_entry" || nome == "remove_entry_secure" || nome == "safe_unlink")
                return Tipo::cancella;
            if ((nome == "rm" || nome == "rmdir" || nome == "remove") && fu) return Tipo::cancella;
            if ((nome == "delete" || nome == "unlink" || nome == "rmdir") && fd) return Tipo::cancella;
            if (nome == "eval" && nudo) return Tipo::codice;
            return std::nullopt;
        }
        case L::javascript: {
            bool cp = importa("child_process");
            if ((nome == "execSync" || nome == "exec") && cp) return Tipo::shell;
            if ((nome == "spawn" || nome == "spawnSync" || nome == "execFile" || nome == "execFileSync") && cp)
                return Tipo::argv;
            if (nome == "rmSync" || nome == "rm" || nome == "rmdir" || nome == "rmdirSync" || nome == "unlink" ||
                nome == "unlinkSync" || nome == "rimraf" || nome == "emptyDir" || nome == "emptyDirSync" ||
                nome == "removeSync")
                return Tipo::cancella;
            if (nome == "remove" && (r == "fs" || r == "fse")) return Tipo::cancella;
            if (nome == "eval" && nudo) return Tipo::codice;
            return std::nullopt;
        }
        case L::php:
            if (haRicevente) return std::nullopt;
            if (nome == "system" || nome == "exec" || nome == "shell_exec" || nome == "passthru" || nome == "popen" ||
                nome == "proc_open")
                return Tipo::shell;
            if (nome == "pcntl_exec") return Tipo::argv;
            if (nome == "unlink" || nome == "rmdir") return Tipo::cancella;
            if (nome == "eval") return Tipo::codice;
            return std::nullopt;
        case L::lua:
            if ((nome == "execute" && r == "os") || (nome == "popen" && r == "io")) return Tipo::shell;
            if ((nome == "remove" && r == "os") || nome == "rmdir") return Tipo::cancella;
            return std::nullopt;
        case L::awk:
            if (nome == "system" && nudo) return Tipo::shell;
            return std::nullopt;
        }
        return std::nullopt;
    }

    // `import os as o`: the name the module goes by.
    std::string alias_(const std::string& modulo) const {
        for (size_t i = 0; i + 3 < t_.size(); ++i)
            if (t_[i].tipo == Tok::nome && t_[i].testo == "import" && t_[i + 1].testo == modulo && t_[i + 2].testo == "as")
                return t_[i + 3].testo;
        return "\1";
    }

    void chiamata(size_t i) {
        const Tok& t = t_[i];
        // the receiver: a chain of names before it, or a call's result (Path('x').unlink())
        std::vector<std::string> ricevente;
        bool haRicevente = false;
        size_t riceventeDa = i, riceventeA = i;
        if (i >= 2 && separatoreMembro(t_[i - 1])) {
            haRicevente = true;
            riceventeA = i - 1;
            riceventeDa = i - 2;
            for (size_t k = i - 1; separatoreMembro(t_[k]) && k >= 1 && t_[k - 1].tipo == Tok::nome; k -= 2) {
                ricevente.insert(ricevente.begin(), t_[k - 1].testo);
                riceventeDa = k - 1;
                if (k < 3) break;
            }
            if (punto(i - 2, ")")) {
                // back to the bracket that opens, and the name called before it
                int livello = 0;
                size_t k2 = i - 2;
                for (;; --k2) {
                    if (punto(k2, ")")) ++livello;
                    else if (punto(k2, "(") && --livello == 0) break;
                    if (k2 == 0) break;
                }
                if (k2 > 0 && t_[k2 - 1].tipo == Tok::nome) {
                    size_t p = 0;
                    riceventeDa = k2 - 1;
                    while (riceventeDa >= 2 && separatoreMembro(t_[riceventeDa - 1]) && t_[riceventeDa - 2].tipo == Tok::nome)
                        riceventeDa -= 2;
                    ricevente = catena(riceventeDa, i - 1, p);
                }
            }
        } else if (i >= 1 && t_[i - 1].tipo == Tok::punto && (t_[i - 1].testo == "." || t_[i - 1].testo == "->")) {
            return; // a member of something this scanner cannot name
        }
        auto k = tipo(t.testo, ricevente, haRicevente);
        if (!k) return;
        // the arguments: in brackets, or (Perl, Ruby) up to the statement's end
        size_t da, a;
        if (punto(i + 1, "(")) {
            da = i + 2;
            a = dopoParentesi(i + 1) - 1;
        } else if ((l_ == L::perl || l_ == L::ruby || l_ == L::lua) && i + 1 < t_.size() &&
                   (t_[i + 1].tipo == Tok::stringa || t_[i + 1].tipo == Tok::nome || t_[i + 1].tipo == Tok::comando ||
                    punto(i + 1, "["))) {
            da = i + 1;
            a = fineIstruzione(i + 1);
        } else if (i + 1 < t_.size() && (punto(i + 1, ",") || punto(i + 1, ")")) && riceventeDa > 0 &&
                   (punto(riceventeDa - 1, "(") || punto(riceventeDa - 1, ","))) {
            consegnata(*k, riceventeDa);
            return;
        } else if (haRicevente && *k == Tipo::cancella) {
            da = a = i + 1; // p.unlink: the receiver is the path
        } else {
            return;
        }
        if (a > t_.size() || a < da) a = da;
        std::string chiamataScritta = testo(haRicevente ? riceventeDa : i, std::min(a + 1, t_.size()));
        auto arg = argomenti(da, a);
        // a method without arguments acts on what it is called on: Path('x').unlink()
        if (arg.empty() && *k == Tipo::cancella && haRicevente) {
            size_t p = 0;
            std::vector<std::string> n = catena(riceventeDa, riceventeA, p);
            auto v = p < riceventeA ? valore(riceventeDa, riceventeA) : std::nullopt;
            if (v) ef_.cancellati.push_back(percorso(*v));
            else ef_.cancellatiIgnoti.push_back(chiamataScritta);
            return;
        }
        switch (*k) {
        case Tipo::cancella:
            for (auto [x, y] : arg) {
                if (opzione(x, y)) continue;
                for (auto [x2, y2] : elementi(x, y)) {
                    auto v = valore(x2, y2);
                    if (v) ef_.cancellati.push_back(percorso(*v));
                    else ef_.cancellatiIgnoti.push_back(chiamataScritta);
                }
            }
            break;
        case Tipo::shell:
        case Tipo::argv:
        case Tipo::esecuzione: {
            std::vector<std::string> parole;
            bool primaStringa = true;
            size_t salta = *k == Tipo::esecuzione ? 1 : 0;
            if (*k == Tipo::esecuzione && t.testo.rfind("spawn", 0) == 0 && l_ == L::python) salta = 2;
            bool ignoto = false;
            size_t n = 0;
            for (auto [x, y] : arg) {
                if (n++ < salta) continue;
                if (opzione(x, y)) continue;
                if (punto(x, "[") && dopoParentesi(x) == y) {
                    for (auto [x2, y2] : argomenti(x + 1, y - 1)) {
                        auto v = valore(x2, y2);
                        if (!v) ignoto = true;
                        else parole.push_back(v->testo);
                    }
                    primaStringa = false;
                    continue;
                }
                auto v = valore(x, y);
                if (!v) {
                    ignoto = true;
                    continue;
                }
                if (*k == Tipo::shell && primaStringa && arg.size() == 1) {
                    ef_.comandi.push_back(v->testo);
                    return;
                }
                parole.push_back(v->testo);
                primaStringa = false;
            }
            if (ignoto) ef_.comandiIgnoti.push_back(chiamataScritta);
            else if (*k == Tipo::shell && parole.size() == 1) ef_.comandi.push_back(parole[0]);
            else if (!parole.empty()) ef_.comandi.push_back(Lessico::comeComando(parole));
            break;
        }
        case Tipo::calcolato:
        case Tipo::calcolatoShell: {
            // Any function of the module may be the one called: its arguments are judged as
            // paths it may delete and, for a module that runs commands, as commands; one not
            // known makes the call one nobody can verify.
            bool ignoto = false;
            std::vector<std::string> valori;
            for (auto [x, y] : arg) {
                if (opzione(x, y)) continue;
                for (auto [x2, y2] : elementi(x, y)) {
                    auto v = valore(x2, y2);
                    if (!v) ignoto = true;
                    else valori.push_back(percorso(*v));
                }
            }
            if (ignoto || valori.empty()) {
                (*k == Tipo::calcolatoShell ? ef_.comandiIgnoti : ef_.cancellatiIgnoti).push_back(chiamataScritta);
                break;
            }
            for (const std::string& v : valori) {
                ef_.cancellati.push_back(v);
                if (*k == Tipo::calcolatoShell) ef_.comandi.push_back(v);
            }
            break;
        }
        case Tipo::codice: {
            if (arg.empty()) return;
            auto v = valore(arg[0].first, arg[0].second);
            if (!v) {
                // eval of a block, or of a value: a block is code read here already
                if (!punto(arg[0].first, "{")) ef_.comandiIgnoti.push_back(chiamataScritta);
                return;
            }
            if (profondita_ < 8) ef_.aggiungi(Scansione(l_, v->testo, profondita_ + 1).esegui());
            break;
        }
        }
    }

    // A function handed to another call as a value (map(os.remove, paths), xs.forEach(fs.rmSync),
    // atexit.register(shutil.rmtree, d)): it may be called with any of that call's other
    // arguments, or the elements of the list the call is made on. Their values are what it
    // deletes or runs; one not known, or none at all, makes the call one nobody can verify.
    void consegnata(Tipo k, size_t inizio) {
        size_t apre = inizio - 1;
        int livello = 0;
        for (size_t j = inizio; j-- > 0;) {
            if (punto(j, ")") || punto(j, "]") || punto(j, "}")) ++livello;
            else if (punto(j, "(") || punto(j, "[") || punto(j, "{")) {
                if (livello == 0) {
                    apre = j;
                    break;
                }
                --livello;
            }
        }
        if (!punto(apre, "(")) return;
        const size_t chiusa = dopoParentesi(apre);
        size_t scrittaDa = apre;
        while (scrittaDa > 0 && (t_[scrittaDa - 1].tipo == Tok::nome || separatoreMembro(t_[scrittaDa - 1]))) --scrittaDa;
        std::vector<std::pair<size_t, size_t>> valori;
        for (auto [x, y] : argomenti(apre + 1, chiusa - 1)) {
            if (x == inizio || opzione(x, y)) continue;
            for (auto e : elementi(x, y)) valori.push_back(e);
        }
        // [..].forEach(f): the list it is called on
        if (apre >= 3 && t_[apre - 1].tipo == Tok::nome && separatoreMembro(t_[apre - 2]) && punto(apre - 3, "]")) {
            size_t j = apre - 3;
            int l = 0;
            for (; j > 0; --j) {
                if (punto(j, "]")) ++l;
                else if (punto(j, "[") && --l == 0) break;
            }
            if (punto(j, "[") && dopoParentesi(j) == apre - 2) {
                for (auto e : argomenti(j + 1, apre - 3)) valori.push_back(e);
                scrittaDa = j;
            }
        }
        const std::string scritta = testo(scrittaDa, std::min(chiusa, t_.size()));
        const bool esegue = k != Tipo::cancella && k != Tipo::calcolato;
        bool ignoto = valori.empty() || k == Tipo::argv || k == Tipo::esecuzione || k == Tipo::codice;
        std::vector<Valore> noti;
        for (auto [x, y] : valori) {
            auto v = valore(x, y);
            if (!v) ignoto = true;
            else noti.push_back(*v);
        }
        if (ignoto) {
            (esegue ? ef_.comandiIgnoti : ef_.cancellatiIgnoti).push_back(scritta);
            return;
        }
        for (const Valore& v : noti) {
            if (k != Tipo::shell) ef_.cancellati.push_back(percorso(v));
            if (esegue) ef_.comandi.push_back(v.testo);
        }
    }

    // awk: print ... | "cmd" runs cmd with the printed lines as its input;
    // "cmd" | getline reads what cmd writes.
    void tuboAwk(size_t i) {
        if (i + 1 < t_.size() && t_[i + 1].tipo == Tok::nome && t_[i + 1].testo == "getline") {
            size_t da = i;
            while (da > 0 && !punto(da - 1, ";") && !punto(da - 1, "{") && !punto(da - 1, "\n") && !punto(da - 1, "(") &&
                   !(t_[da - 1].tipo == Tok::punto && t_[da - 1].testo == "="))
                --da;
            auto v = valore(da, i);
            if (v) ef_.comandi.push_back(v->testo);
            else ef_.comandiIgnoti.push_back(testo(da, i + 2));
            return;
        }
        // the statement must be a print
        size_t inizio = i;
        while (inizio > 0 && !punto(inizio - 1, ";") && !punto(inizio - 1, "{") && !punto(inizio - 1, "\n")) --inizio;
        if (t_[inizio].tipo != Tok::nome || (t_[inizio].testo != "print" && t_[inizio].testo != "printf")) return;
        size_t fine = fineIstruzione(i + 1);
        auto cmd = valore(i + 1, fine);
        if (!cmd) {
            ef_.comandiIgnoti.push_back(testo(inizio, fine));
            return;
        }
        ef_.comandi.push_back(cmd->testo);
        // a shell on the other end runs the printed lines
        auto parole = Lessico::parole(cmd->testo);
        if (parole && !parole->empty() && Lessico::eShell(Lessico::nomeProgramma((*parole)[0])) &&
            std::find(parole->begin(), parole->end(), "-c") == parole->end()) {
            auto stampato = valore(inizio + 1, i);
            if (stampato) ef_.comandi.push_back(stampato->testo);
            else ef_.comandiIgnoti.push_back(testo(inizio, fine));
        }
    }

    L l_;
    std::string_view codice_;
    std::vector<Tok> t_;
    int profondita_;
    Effetti ef_;
    std::map<std::string, std::optional<Valore>> variabili_;
};

// ---- Tools that run commands ----------------------------------------------------------

std::string minuscolo(std::string_view s) {
    std::string v(s);
    for (char& c : v) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return v;
}

bool iniziaCon(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

std::string_view spazi(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n')) s.remove_suffix(1);
    return s;
}

// A sed script: its "e command" lines, and the s///e flag, which runs the pattern space.
void sed(std::string_view s, Effetti& ef) {
    size_t i = 0, n = s.size();
    auto finoAFineRiga = [&]() {
        size_t da = i;
        while (i < n && s[i] != '\n') ++i;
        return s.substr(da, i - da);
    };
    auto delimitato = [&](char d) {
        // up to the unescaped delimiter; false when the script ends first
        while (i < n && s[i] != d) {
            if (s[i] == '\\') ++i;
            else if (s[i] == '\n' && d != '\n') return false;
            ++i;
        }
        if (i >= n) return false;
        ++i;
        return true;
    };
    for (int giri = 0; i < n && giri < 10000; ++giri) {
        char c = s[i];
        if (std::isspace(static_cast<unsigned char>(c)) || c == ';' || c == '}' || c == '{' || c == '!') {
            ++i;
            continue;
        }
        // addresses
        if (cifra(c) || c == '$' || c == ',' || c == '~' || c == '+') {
            ++i;
            continue;
        }
        if (c == '/') {
            ++i;
            if (!delimitato('/')) return;
            while (i < n && (s[i] == 'I' || s[i] == 'M')) ++i;
            continue;
        }
        if (c == '\\' && i + 1 < n) {
            char d = s[i + 1];
            i += 2;
            if (!delimitato(d)) return;
            continue;
        }
        ++i;
        switch (c) {
        case '#':
        case ':':
        case 'a':
        case 'i':
        case 'c':
        case 'r':
        case 'R':
        case 'w':
        case 'W':
            finoAFineRiga();
            break;
        case 'b':
        case 't':
        case 'T':
            while (i < n && s[i] != ';' && s[i] != '\n' && s[i] != '}') ++i;
            break;
        case 'e': {
            std::string_view cmd = spazi(finoAFineRiga());
            if (cmd.empty()) ef.comandiIgnoti.push_back("sed e");
            else ef.comandi.emplace_back(cmd);
            break;
        }
        case 's':
        case 'y': {
            if (i >= n) return;
            char d = s[i++];
            if (!delimitato(d) || !delimitato(d)) return;
            if (c == 'y') break;
            while (i < n && std::string_view("gpiImMe0123456789w").find(s[i]) != std::string_view::npos) {
                if (s[i] == 'e') ef.comandiIgnoti.push_back("sed s///e");
                if (s[i] == 'w') {
                    finoAFineRiga();
                    break;
                }
                ++i;
            }
            break;
        }
        default:
            if (std::string_view("dDgGhHlnNpPqQxz=FvLk").find(c) == std::string_view::npos) return;
            while (i < n && cifra(s[i])) ++i;
        }
    }
}

std::optional<Effetti> daSed(const std::vector<Argomento>& a) {
    Effetti ef;
    std::vector<std::string> script;
    bool daFile = false, fine = false;
    std::optional<std::string> primo;
    for (size_t k = 0; k < a.size(); ++k) {
        const std::string& w = a[k].testo;
        if (!fine && w == "--") {
            fine = true;
            continue;
        }
        if (!fine && iniziaCon(w, "--expression=")) script.push_back(w.substr(13));
        else if (!fine && w == "--expression" && k + 1 < a.size()) script.push_back(a[++k].testo);
        else if (!fine && (iniziaCon(w, "--file") || w == "-f")) {
            daFile = true;
            if (w == "-f" || w == "--file") ++k;
        } else if (!fine && w == "-l" ) ++k;
        else if (!fine && w.size() > 1 && w[0] == '-' && w[1] != '-') {
            // a cluster: e and f take the rest or the next word
            for (size_t j = 1; j < w.size(); ++j) {
                if (w[j] == 'e' || w[j] == 'f') {
                    std::string v = j + 1 < w.size() ? w.substr(j + 1) : (k + 1 < a.size() ? a[++k].testo : "");
                    if (w[j] == 'e') script.push_back(v);
                    else daFile = true;
                    break;
                }
                if (w[j] == 'i' || w[j] == 'l') break; // -i.bak: the rest is a suffix
            }
        } else if (!fine && iniziaCon(w, "--")) {
            continue;
        } else if (!primo) {
            primo = w;
        }
    }
    if (script.empty() && !daFile && primo) script.push_back(*primo);
    for (const std::string& s : script) sed(s, ef);
    if (ef.vuoto()) return std::nullopt;
    return ef;
}

std::optional<Effetti> daTar(const std::vector<Argomento>& a) {
    Effetti ef;
    auto valore = [&](size_t& k, std::string_view lungo) -> std::optional<std::string> {
        const std::string& w = a[k].testo;
        if (w == lungo) return k + 1 < a.size() ? std::optional(a[++k].testo) : std::nullopt;
        if (iniziaCon(w, std::string(lungo) + "=")) return w.substr(lungo.size() + 1);
        return std::nullopt;
    };
    for (size_t k = 0; k < a.size(); ++k) {
        const std::string& w = a[k].testo;
        if (w == "--") break;
        if (auto v = valore(k, "--checkpoint-action")) {
            if (iniziaCon(*v, "exec=")) ef.comandi.push_back(v->substr(5));
            continue;
        }
        for (std::string_view o : {"--to-command", "--use-compress-program", "--info-script", "--new-volume-script",
                                   "--rsh-command", "--rmt-command"})
            if (auto v = valore(k, o)) {
                ef.comandi.push_back(*v);
                break;
            }
        if ((w == "-I" || w == "-F") && k + 1 < a.size()) ef.comandi.push_back(a[++k].testo);
    }
    if (ef.vuoto()) return std::nullopt;
    return ef;
}

// A git setting that runs a command: an alias beginning with "!", and the settings whose
// value is a command line.
void impostazioneGit(const std::string& chiave, const std::string& valore, Effetti& ef) {
    std::string k = minuscolo(chiave);
    if (iniziaCon(k, "alias.")) {
        if (!valore.empty() && valore[0] == '!') ef.comandi.push_back(valore.substr(1));
        return;
    }
    static const std::set<std::string> comandi = {"core.sshcommand", "core.pager",     "core.editor", "sequence.editor",
                                                  "diff.external",   "core.fsmonitor", "core.askpass", "gpg.program"};
    if (comandi.count(k) || iniziaCon(k, "pager.") ||
        (k.size() > 7 && k.compare(k.size() - 7, 7, ".driver") == 0) ||
        ((k == "credential.helper" || iniziaCon(k, "filter.")) && !valore.empty() && valore[0] == '!')) {
        std::string v = !valore.empty() && valore[0] == '!' ? valore.substr(1) : valore;
        std::string lv = minuscolo(v);
        if (!v.empty() && lv != "true" && lv != "false") ef.comandi.push_back(v);
    }
}

std::optional<Effetti> daGit(const std::vector<Argomento>& a) {
    Effetti ef;
    size_t k = 0;
    for (; k < a.size(); ++k) {
        const std::string& w = a[k].testo;
        if (w == "-c" && k + 1 < a.size()) {
            const std::string& kv = a[++k].testo;
            size_t u = kv.find('=');
            if (u != std::string::npos) impostazioneGit(kv.substr(0, u), kv.substr(u + 1), ef);
            continue;
        }
        if (w == "-C" || w == "--git-dir" || w == "--work-tree" || w == "--namespace" || w == "--config-env") {
            ++k;
            continue;
        }
        if (w.empty() || w[0] != '-') break;
    }
    if (k < a.size() && a[k].testo == "config") {
        std::vector<std::string> op;
        for (size_t j = k + 1; j < a.size(); ++j) {
            const std::string& w = a[j].testo;
            if (w == "-f" || w == "--file" || w == "--type" || w == "--blob") {
                ++j;
                continue;
            }
            if (!w.empty() && w[0] == '-') continue;
            op.push_back(w);
        }
        if (op.size() >= 2) impostazioneGit(op[0], op[1], ef);
    }
    if (ef.vuoto()) return std::nullopt;
    return ef;
}

// An ex command given to vim: "!cmd", ":r !cmd", "%!cmd", "silent !cmd", "call system('cmd')", "terminal cmd".
void exVim(std::string_view c, Effetti& ef) {
    c = spazi(c);
    while (!c.empty() && (c.front() == ':' || c.front() == ' ')) c.remove_prefix(1);
    for (std::string_view p : {"silent!", "silent", "exe ", "execute ", "noautocmd"})
        if (iniziaCon(c, p)) return exVim(c.substr(p.size()), ef);
    size_t k = 0;
    while (k < c.size() && std::string_view("%$.,0123456789'<>").find(c[k]) != std::string_view::npos) ++k;
    std::string_view r = c.substr(k);
    // ":r !cmd" and ":r!cmd" read what cmd prints, ":w !cmd" feeds it; ":w!" is a forced write
    for (std::string_view p : {"read", "r", "write", "w"})
        if (iniziaCon(r, p) && r.size() > p.size() && (r[p.size()] == ' ' || (r[p.size()] == '!' && p[0] == 'r'))) {
            std::string_view dopo = spazi(r.substr(p.size()));
            if (!dopo.empty() && dopo[0] == '!') r = dopo;
            break;
        }
    if (!r.empty() && r[0] == '!') {
        ef.comandi.emplace_back(spazi(r.substr(1)));
        return;
    }
    // :w! FILE, :saveas! FILE, :wq! FILE: the buffer replaces what FILE holds (without "!" vim
    // refuses a file that exists); read as the shell's truncation of it
    for (std::string_view p : {"write!", "w!", "saveas!", "sav!", "wq!", "x!", "xit!", "exit!", "update!", "up!"})
        if (iniziaCon(r, p) && (r.size() == p.size() || r[p.size()] == ' ')) {
            std::string_view f = spazi(r.substr(p.size()));
            if (!f.empty() && f[0] != '>' && f[0] != '!') ef.comandi.push_back(": > " + Lessico::apici(std::string(f)));
            return;
        }
    // delete('path'[, 'rf']): the path as a deleting call's first argument
    if (size_t d = c.find("delete("); d != std::string_view::npos && (d == 0 || !alnum(c[d - 1]))) {
        std::string_view resto = c.substr(d + 7);
        size_t fine = 0;
        int livello = 0;
        char apice = 0;
        for (; fine < resto.size(); ++fine) {
            const char x = resto[fine];
            if (apice) {
                if (x == apice) apice = 0;
            } else if (x == '\'' || x == '"') {
                apice = x;
            } else if (x == '(') {
                ++livello;
            } else if ((x == ',' || x == ')') && livello == 0) {
                break;
            } else if (x == ')') {
                --livello;
            }
        }
        ef.aggiungi(scansiona(L::python, "import shutil\nshutil.rmtree(" + std::string(resto.substr(0, fine)) + ")"));
        return;
    }
    for (std::string_view p : {"terminal ", "term "})
        if (iniziaCon(r, p)) {
            ef.comandi.emplace_back(spazi(r.substr(p.size())));
            return;
        }
    // system('cmd') and systemlist(): read as a call of the same name, whose strings are alike
    size_t s = c.find("system");
    if (s != std::string_view::npos) ef.aggiungi(scansiona(L::python, "import os\n" + std::string(c.substr(s))));
}

std::optional<Effetti> daVim(const std::vector<Argomento>& a) {
    Effetti ef;
    for (size_t k = 0; k < a.size(); ++k) {
        const std::string& w = a[k].testo;
        if ((w == "-c" || w == "--cmd") && k + 1 < a.size()) exVim(a[++k].testo, ef);
        else if (w.size() > 1 && w[0] == '+') exVim(w.substr(1), ef);
    }
    if (ef.vuoto()) return std::nullopt;
    return ef;
}

// Where an interpreter takes its code from, reading its options as it does.
Sorgente sorgenteIn(L l, std::string_view prog, const std::vector<Argomento>& a) {
    Sorgente r;
    auto fine = [&](Sorgente::Da da, size_t k) {
        r.da = da;
        r.argomenti = k;
        return r;
    };
    for (size_t k = 0; k < a.size(); ++k) {
        const std::string& w = a[k].testo;
        // code glued to its option (-cCODE), or the next word
        auto prossimo = [&](size_t inizio) {
            if (inizio < w.size()) r.codice.push_back({k, inizio});
            else if (k + 1 < a.size()) r.codice.push_back({++k, 0});
        };
        if (w == "--") {
            if (!r.codice.empty() || l == L::awk) return fine(r.codice.empty() ? Sorgente::Da::script : Sorgente::Da::inLinea, k + 1);
            if (k + 1 < a.size()) return fine(Sorgente::Da::script, k + 1);
            return fine(Sorgente::Da::ingresso, k + 1);
        }
        // it prints its help or version and runs nothing
        if (r.codice.empty() && (w == "--help" || w == "-h" || w == "--version" || w == "-V" ||
                                 (w == "-v" && l != L::python && l != L::awk)))
            return fine(Sorgente::Da::nessuno, k + 1);
        if (w.empty() || w[0] != '-' || w == "-") {
            if (!r.codice.empty()) return fine(Sorgente::Da::inLinea, k);
            if (l == L::awk && w != "-") {
                r.codice.push_back({k, 0});
                return fine(Sorgente::Da::inLinea, k + 1);
            }
            if (l == L::javascript && prog == "deno" && w == "eval" && k + 1 < a.size()) {
                r.codice.push_back({k + 1, 0});
                return fine(Sorgente::Da::inLinea, k + 2);
            }
            if (w == "-") return fine(Sorgente::Da::ingresso, k + 1);
            return fine(Sorgente::Da::script, k); // a script file: its code is not here
        }
        switch (l) {
        case L::python:
            if (w == "-W" || w == "-X" || w == "--check-hash-based-pycs") {
                ++k;
                continue;
            }
            if (w == "-m") return fine(Sorgente::Da::modulo, k + 1);
            if (w[1] != '-') {
                size_t c = w.find('c');
                if (c != std::string::npos) {
                    prossimo(c + 1);
                    return fine(Sorgente::Da::inLinea, k + 1);
                }
            }
            continue;
        case L::perl:
        case L::ruby:
            if (w[1] == '-') continue;
            for (size_t j = 1; j < w.size(); ++j) {
                char c = w[j];
                if (c == 'e' || c == 'E') {
                    prossimo(j + 1);
                    break;
                }
                if (c == 'l' || c == '0') {
                    while (j + 1 < w.size() && cifra(w[j + 1])) ++j;
                    continue;
                }
                if (std::string_view("MmIiFxCdr").find(c) != std::string_view::npos) {
                    if (j + 1 == w.size() && (c == 'I' || (c == 'r' && l == L::ruby) || (c == 'C' && l == L::ruby)))
                        ++k; // -I dir, ruby -r lib
                    break;
                }
            }
            continue;
        case L::javascript:
            if (w == "-e" || w == "--eval" || w == "-p" || w == "--print") prossimo(w.size());
            else if (iniziaCon(w, "--eval=")) r.codice.push_back({k, 7});
            else if (iniziaCon(w, "--print=")) r.codice.push_back({k, 8});
            else if (w == "-r" || w == "--require" || w == "--import" || w == "--loader") ++k;
            continue;
        case L::php:
            if (w[1] == 'r' || w[1] == 'B' || w[1] == 'R' || w[1] == 'E') prossimo(2);
            else if (w == "-f" && k + 1 < a.size()) return fine(Sorgente::Da::script, k + 1);
            else if (w == "-d" || w == "-c" || w == "-z") ++k;
            continue;
        case L::lua:
            if (w[1] == 'e') prossimo(2);
            else if (w == "-l") ++k;
            continue;
        case L::awk:
            if (w == "-f" || w == "--file" || w == "-E" || w == "--exec") {
                if (k + 1 < a.size()) r.file.push_back(++k);
                continue;
            }
            if (iniziaCon(w, "--file=") || (w.size() > 2 && w[1] == 'f')) {
                r.file.push_back(k);
                continue;
            }
            if (w == "-e" || w == "--source") prossimo(w.size());
            else if (iniziaCon(w, "--source=")) r.codice.push_back({k, 9});
            else if (w == "-F" || w == "-v" || w == "--assign" || w == "--field-separator") ++k;
            continue;
        }
    }
    if (!r.codice.empty()) return fine(Sorgente::Da::inLinea, a.size());
    if (!r.file.empty()) return fine(Sorgente::Da::script, a.size());
    return fine(Sorgente::Da::ingresso, a.size());
}

// The inline code an interpreter is handed, in order (perl -e and ruby -e may repeat).
std::optional<std::vector<Argomento>> codiceInLinea(L l, std::string_view prog, const std::vector<Argomento>& a) {
    const Sorgente s = sorgenteIn(l, prog, a);
    if (s.codice.empty() || !s.file.empty()) return std::nullopt;
    std::vector<Argomento> codice;
    for (const Sorgente::Pezzo& p : s.codice) codice.push_back({a[p.indice].testo.substr(p.inizio), a[p.indice].espanso});
    return codice;
}

} // namespace

void Effetti::aggiungi(Effetti&& altri) {
    auto sposta = [](std::vector<std::string>& a, std::vector<std::string>& b) {
        a.insert(a.end(), std::make_move_iterator(b.begin()), std::make_move_iterator(b.end()));
    };
    sposta(comandi, altri.comandi);
    sposta(cancellati, altri.cancellati);
    sposta(cancellatiIgnoti, altri.cancellatiIgnoti);
    sposta(comandiIgnoti, altri.comandiIgnoti);
}

std::optional<Linguaggio> linguaggio(std::string_view programma) {
    // every name below is short: longer words are never looked at letter by letter
    if (programma.empty() || programma.size() > 16) return std::nullopt;
    // Most words name no interpreter: their first letter already says so.
    switch (programma[0]) {
    case 'a': case 'A': case 'b': case 'B': case 'd': case 'D': case 'g': case 'G': case 'j': case 'J':
    case 'l': case 'L': case 'm': case 'M': case 'n': case 'N': case 'p': case 'P': case 'r': case 'R':
        break;
    default:
        return std::nullopt;
    }
    char spazio[17];
    for (size_t i = 0; i < programma.size(); ++i) {
        const char c = programma[i];
        spazio[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    std::string_view n(spazio, programma.size());
    // versioned names: python3.11, php8.2, lua5.4, perl5.36
    auto conVersione = [&](std::string_view base) {
        if (!iniziaCon(n, base)) return false;
        std::string_view r = std::string_view(n).substr(base.size());
        return r.find_first_not_of("0123456789.") == std::string_view::npos;
    };
    if (conVersione("python") || conVersione("pypy")) return L::python;
    if (conVersione("perl")) return L::perl;
    if (conVersione("ruby") || n == "jruby") return L::ruby;
    if (n == "node" || n == "nodejs" || n == "deno" || n == "bun") return L::javascript;
    if (conVersione("php")) return L::php;
    if (conVersione("lua") || n == "luajit") return L::lua;
    if (n == "awk" || n == "gawk" || n == "mawk" || n == "nawk") return L::awk;
    return std::nullopt;
}

// Absolute paths written inside code (python3 -c 'open("/home/u/x")'): each run that
// starts with "/" or "~/" right after a quote, a parenthesis, a comma, "=" or a blank,
// up to the next quote, blank or closing bracket.
std::vector<std::string> percorsiNominati(std::string_view codice) {
    std::vector<std::string> r;
    for (size_t i = 0; i < codice.size() && r.size() < 64; ++i) {
        char c = codice[i];
        bool inizio = c == '/' || (c == '~' && i + 1 < codice.size() && codice[i + 1] == '/');
        if (!inizio) continue;
        char prima = i == 0 ? ' ' : codice[i - 1];
        if (!std::strchr("'\"`( ,=\t\n[{:", prima)) continue;
        size_t j = i;
        while (j < codice.size() && !std::strchr("'\"` \t\n)]},;", codice[j])) ++j;
        std::string p(codice.substr(i, j - i));
        if (p.size() > 1 && p != "//") r.push_back(p);
        i = j;
    }
    return r;
}

bool portaCodice(std::string_view programma) {
    if (linguaggio(programma)) return true;
    static constexpr std::string_view strumenti[] = {"sed", "gsed", "tar",  "gtar", "bsdtar",  "git", "vim",
                                                     "nvim", "vi", "ex", "view", "gvim", "vimdiff", "rvim"};
    return std::find(std::begin(strumenti), std::end(strumenti), programma) != std::end(strumenti);
}

Sorgente sorgente(Linguaggio l, std::string_view programma, const std::vector<Argomento>& argomenti) {
    return sorgenteIn(l, programma, argomenti);
}

Effetti scansiona(Linguaggio l, std::string_view codice) {
    if (codice.size() > 200000) codice = codice.substr(0, 200000);
    return Scansione(l, codice, 0).esegui();
}

Effetti comandiDiVim(std::string_view testo) {
    Effetti ef;
    size_t righe = 0;
    while (!testo.empty() && righe++ < 4096) {
        const size_t a = testo.find('\n');
        exVim(testo.substr(0, a), ef);
        if (a == std::string_view::npos) break;
        testo.remove_prefix(a + 1);
    }
    return ef;
}

std::optional<Effetti> daArgomenti(std::string_view programma, const std::vector<Argomento>& argomenti) {
    if (auto l = linguaggio(programma)) {
        auto codice = codiceInLinea(*l, programma, argomenti);
        if (!codice) return std::nullopt;
        Effetti ef;
        for (const Argomento& c : *codice) {
            std::string_view t = spazi(c.testo);
            // the whole code is a value worked out while the command runs
            if (c.espanso && !t.empty() && (t[0] == '$' || t[0] == '`')) {
                ef.comandiIgnoti.push_back(std::string(programma) + " " + c.testo);
                continue;
            }
            ef.aggiungi(scansiona(*l, c.testo));
        }
        if (ef.vuoto()) return std::nullopt;
        return ef;
    }
    if (programma == "sed" || programma == "gsed") return daSed(argomenti);
    if (programma == "tar" || programma == "gtar" || programma == "bsdtar") return daTar(argomenti);
    if (programma == "git") return daGit(argomenti);
    if (portaCodice(programma)) return daVim(argomenti);
    return std::nullopt;
}

} // namespace Interpreti
