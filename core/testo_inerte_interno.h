#pragma once
// The masking's scanners and safety tests, for testo_inerte.cpp and the tests that
// check them one by one; the contract of the masking is testo_inerte.h.
#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "testo_inerte.h"

namespace TestoInerte {

// One word or separator of a command, as the shell lexer reads it at the top level
// (a word holding a substitution is one word spanning the whole substitution;
// here-document bodies and comments are never words).
struct Parola {
    std::string testo;      // the word as the shell sees it, or the separator token
    size_t da = 0;          // first byte of the word (an opening quote included)
    size_t a = 0;           // just after its last byte
    bool separatore = false;
    bool redirezione = false; // a redirection operator (">", "2>", "<<", "2>&1"...), never
                              // a quoted word that merely looks like one
    bool operator==(const Parola&) const = default;
};

// One here-document of a command.
struct Heredoc {
    size_t marcatore = 0;      // the first "<" of its "<<"
    size_t corpoDa = 0;        // first byte of the body
    size_t delimitatoreDa = 0; // first byte of the delimiter line (== corpoA without one)
    size_t corpoA = 0;         // the line feed that ends the delimiter line, or the length
    bool inerte = false;       // the delimiter was quoted or escaped, or the body holds
                               // neither "$(" nor a backquote (nothing the shell runs)
    bool operator==(const Heredoc&) const = default;
};

struct Intervallo {
    size_t da = 0, a = 0;
    bool operator==(const Intervallo&) const = default;
};

// The here-documents of a command (also inside $(...) and double quotes) in the order
// of their operators; nothing when the command is not well formed (a quote or
// substitution left open, a here-document without delimiter or delimiter line).
std::optional<std::vector<Heredoc>> heredoc(const std::string& c);

// The top-level words and separator tokens with their positions, in order;
// nothing when a quote or substitution is left open.
std::optional<std::vector<Parola>> paroleConPosizione(const std::string& c);

// Whether a masked command may be judged in place of the command as written.
bool sicuro(const std::string& mascherato);

// The command with each range (in any order; overlapping ones after the first are
// skipped) replaced by the placeholder, when the result is sicuro(); else the command.
std::string mascheraSicura(const std::string& comando, std::vector<Intervallo>& intervalli);

// Whether the range [da, a) of c is a message that may be masked: plain text, or
// exactly $(cat <<'DELIM' ... DELIM) with a quoted delimiter, optionally in double quotes.
bool messaggioSicuro(const std::string& c, size_t da, size_t a,
                     const std::vector<Heredoc>& docs);

// Whether the range [da, a) of c holds no substitution ("$(", "`", "<(", ">(")
// and no unquoted redirection character.
bool soloTesto(const std::string& c, size_t da, size_t a);

// Names that run other code or change how code runs (compared exactly, after the
// last path component is taken).
const std::set<std::string>& esecutori();
// True for a name in esecutori(), a shell (Lessico::eShell), or an interpreter of
// another language (Lessico::eseguiCodice).
bool esecutore(const std::string& nome);
// Extensions (lower case, no dot) of plain-text files echo/cat may write to.
const std::set<std::string>& estensioniTesto();
// Devices echo/cat may write to: /dev/null, /dev/stdout, /dev/stderr.
const std::set<std::string>& dispositivi();
// A file echo, cat or tee may write text to: a device above, or a plain-text file
// (estensioniTesto) named without "$", backquote or ".git/".
bool bersaglioAccettabile(const std::string& t);

} // namespace TestoInerte
