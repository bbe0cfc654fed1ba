#pragma once
// What a single shell word is: an assignment, a program name, a shell or another code
// runner; and the texts made of words: a command cut where a broken quote stops the
// shell, a text with its quotes blanked, a text quoted back into one word. Every check
// that asks these questions of a word asks here, so none can read a command otherwise
// than the lexer does.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Lessico {

// The program name of a command word: its last path component ("/usr/bin/rm" gives
// "rm", "rm" gives "rm", "dir/" gives ""). A view into `parola`. Inline: asked of
// nearly every word of a command.
inline std::string_view nomeProgramma(std::string_view parola) {
    for (size_t k = parola.size(); k > 0; --k)
        if (parola[k - 1] == '/') return parola.substr(k);
    return parola;
}

// True when the shell takes the word for an assignment before the command (FOO=1,
// PATH+=:x): a name of letters, digits and underscores, then "=" or "+=". A byte outside
// ASCII counts as a letter of the name, so that a word a shell may take for an
// assignment is never taken for the command, which would hide the real one after it.
bool assegnazione(std::string_view parola);

// True when the program name runs shell code given with -c, on its standard input or in
// a here-document: sh, bash, dash, zsh, ksh, mksh, ash, rbash, busybox, fish, csh, tcsh,
// yash, posh, lksh, pdksh, and any name ending in "sh".
bool eShell(std::string_view nome);

// True when the program name is an interpreter of another language, which runs code
// given in its arguments or read from its standard input: a name beginning, in any
// case, with python, perl, ruby, lua, tclsh, pwsh, Rscript, node, deno, bun, php,
// osascript, awk, gawk, mawk or jshell (versioned names such as python3.11 or php8.2
// included). Shells are eShell's.
bool eseguiCodice(std::string_view nome);

// A command whose quote is left open, cut where the shell stops running it: `prima` is
// the whole lines before the broken one (the shell still runs them, without the line
// feed that ended them), `resto` the text from the broken line on. Nothing when the
// command splits.
struct Spezzato {
    std::string prima;
    std::string resto;
};
std::optional<Spezzato> spezza(const std::string& comando);

// The text with its quotes, backquotes, parentheses and braces turned into blanks, so
// that whatever was left open, it splits into words.
std::string senzaVirgolette(std::string_view testo);

// The text single-quoted for a POSIX shell: 'it'\''s'; the empty text gives ''.
std::string apici(std::string_view testo);

// A command given as a list of arguments, as one shell text that gives back exactly
// those words: each one that a shell would change or split is single-quoted.
std::string comeComando(const std::vector<std::string>& argomenti);

} // namespace Lessico
