// The rules of single shell words, shared by the lexer, the masking and every check.
#include "lessico_parole.h"

#include "lessico.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace Lessico {

// The name may begin with a digit, so "1A=x" counts too. "PATH+=:x" stops the scan at k = 4, on
// the plus, and the equals sign after it makes the answer true.
bool assegnazione(std::string_view parola) {
    size_t k = 0;
    while (k < parola.size()) {
        // Plain char may be signed: without the cast, a byte from 0x80 up could be negative and
        // end the name.
        unsigned char c = static_cast<unsigned char>(parola[k]);
        const bool lettera = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!(lettera || c == '_' || c >= 0x80)) break;
        ++k;
    }
    // "=x" has no name, and a word that is all name has no sign; the second test also keeps
    // parola[k] in range.
    if (k == 0 || k >= parola.size()) return false;
    return parola[k] == '=' || (parola[k] == '+' && k + 1 < parola.size() && parola[k + 1] == '=');
}

bool eShell(std::string_view nome) {
    static constexpr std::string_view nomi[] = {"sh",    "bash",    "dash", "zsh", "ksh",  "mksh",
                                                "ash",   "rbash",   "busybox", "fish", "csh", "tcsh",
                                                "yash",  "posh",    "lksh", "pdksh"};
    for (std::string_view n : nomi)
        if (nome == n) return true;
    // In the table only "sh" and "busybox" need their entry; the other names would pass this
    // suffix test too.
    return nome.size() > 2 && nome.substr(nome.size() - 2) == "sh";
}

bool eseguiCodice(std::string_view nome) {
    // Lower case, to compare without regard to case.
    static constexpr std::string_view prefissi[] = {"python", "perl", "ruby", "lua",       "tclsh", "pwsh",
                                                    "rscript", "node", "deno", "bun",      "php",   "osascript",
                                                    "awk",    "gawk", "mawk", "jshell"};
    // Most words start with a letter none of them starts with.
    if (nome.empty()) return false;
    // Each initial used in prefissi needs both its cases here, or a prefix starting with it is
    // never compared.
    switch (nome[0]) {
    case 'a': case 'A': case 'b': case 'B': case 'd': case 'D': case 'g': case 'G': case 'j': case 'J':
    case 'l': case 'L': case 'm': case 'M': case 'n': case 'N': case 'o': case 'O': case 'p': case 'P':
    case 'r': case 'R': case 't': case 'T':
        break;
    default:
        return false;
    }
    const char iniziale = nome[0] >= 'A' && nome[0] <= 'Z' ? static_cast<char>(nome[0] - 'A' + 'a') : nome[0];
    for (std::string_view p : prefissi) {
        // The size test keeps nome[i] in range below. "Python3.11" passes on its first six
        // letters, whatever follows them.
        if (p[0] != iniziale || nome.size() < p.size()) continue;
        bool uguale = true;
        for (size_t i = 0; uguale && i < p.size(); ++i) {
            char c = nome[i];
            uguale = (c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) == p[i];
        }
        if (uguale) return true;
    }
    return false;
}

std::optional<Spezzato> spezza(const std::string& comando) {
    if (parole(comando)) return std::nullopt;
    // The shell runs every whole line before the one where the broken quote begins.
    size_t n = std::min(parteEseguibile(comando), comando.size());
    // n is at most the length, so substr(n) cannot throw; a cut at the very end leaves `resto`
    // empty.
    Spezzato s{comando.substr(0, n), comando.substr(n)};
    // Just one line feed goes, so blank lines before the cut stay in `prima`.
    if (!s.prima.empty() && s.prima.back() == '\n') s.prima.pop_back();
    return s;
}

std::string senzaVirgolette(std::string_view testo) {
    std::string fuori(testo);
    // Each byte is replaced in place, so length and offsets stay those of the input.
    for (char& c : fuori)
        if (c == '\'' || c == '"' || c == '`' || c == '(' || c == ')' || c == '{' || c == '}') c = ' ';
    return fuori;
}

std::string apici(std::string_view testo) {
    std::string r;
    r.reserve(testo.size() + 2);
    r += '\'';
    for (char c : testo) {
        // Nothing can be escaped inside single quotes: the quote is closed, an escaped apostrophe
        // added, and the quote reopened.
        if (c == '\'')
            r += "'\\''";
        else
            r += c;
    }
    r += '\'';
    return r;
}

std::string comeComando(const std::vector<std::string>& argomenti) {
    std::string t;
    for (const std::string& a : argomenti) {
        // An empty argument still adds '' to the text, so t is empty only before the first one.
        if (!t.empty()) t += ' ';
        bool semplice = !a.empty();
        for (char c : a)
            semplice = semplice && (std::isalnum(static_cast<unsigned char>(c)) || std::strchr("@%+=:,./_-", c));
        if (semplice)
            t += a;
        else
            t += apici(a);
    }
    return t;
}

} // namespace Lessico
