#pragma once
// The shell lexer. It reads a command text the way bash and dash would, expands
// nothing and runs nothing, and answers three questions: which words and operators
// the text holds, which simple commands it runs (also those hidden in $(...),
// backquotes, <(...), "bash -c" strings, eval and here-documents fed to a shell),
// and in which folder each of them would run once cd, pushd, popd, subshells and
// pipelines are followed. A folder that cannot be worked out is "none", a text that
// cannot be split (a quote, $( or backquote left open) is nil: callers treat both
// as reasons for caution.
//
// Everything works on UTF-8 bytes: every shell syntax character is ASCII. A carriage
// return is an ordinary character; only a line feed ends a line.
#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace Lessico {

// One simple command: every word in order (leading assignments, options and
// redirections included, quotes and escapes removed), and the absolute normalised
// folder it would run in, or nothing when that cannot be worked out.
// Reserved words that only open or close a compound command ("{", "}", "!", "if",
// "then", "else", "elif", "fi", "do", "done", "while", "until", "esac") are not
// words of a segment, and the headers of for/select/case produce no segment.
struct Segmento {
    std::vector<std::string> parole;
    std::optional<std::string> cartella;
    bool operator==(const Segmento&) const = default;
};

// The ten separator tokens: ";", ";;", "&", "&&", "|", "||", "|&", "(", ")" and
// the line feed. Built once, on first use.
const std::set<std::string>& separatori();

// The words and operator tokens of a command text, in order; nil only when a quote,
// a $(...), ${...}, backquote or $'...' is left open (or the text nests absurdly deep).
// - "#" at the start of a word starts a comment up to the line feed (dropped).
// - Here-document bodies are not tokens: "<<" (or "<<-") and the delimiter word
//   (quotes removed) are words, the body up to its delimiter line is skipped.
// - A redirection operator is its own word even when stuck to another word:
//   "a>f" gives "a", ">", "f"; "x &>f" gives "x", "&>", "f"; ">|" is one word.
//   Duplications stay whole ("2>&1", ">&2", "<&3", ">&-").
// - $(...), `...`, ${...}, $((...)), $[...], <(...) and >(...) stay inside their
//   word as written (so the word holds "$" or "`", the mark of a value that
//   cannot be known); $'...' is decoded the way bash does.
// - A quoted or escaped word that spells a separator is a word, never an operator.
std::optional<std::vector<std::string>> parole(const std::string& comando);

// The simple commands of a command text, in the order the shell starts them
// (commands inside a substitution before the command that holds it), each with the
// folder it would run in when the shell starts in `cwd` (an absolute path).
// Nil only when parole() gives nil.
std::optional<std::vector<Segmento>> segmentiConCartella(const std::string& comando,
                                                         const std::string& cwd);

// For a text that cannot be split: the length in bytes of its leading part that a
// shell still runs before it meets the broken construct (the text up to the start of
// the line where the open quote or substitution begins, outside any here-document).
// For a text that can be split, its whole length.
size_t parteEseguibile(const std::string& comando);

// The text single-quoted for a POSIX shell: 'it'\''s'; the empty text gives ''.
std::string apici(const std::string& testo);

// True when the program name (the last path component of a command word) runs shell
// code given with -c, on its standard input or in a here-document: sh, bash, dash,
// zsh, ksh, mksh, ash, rbash, busybox, fish, csh, tcsh, and any name ending in "sh".
bool eShell(const std::string& nome);

} // namespace Lessico
