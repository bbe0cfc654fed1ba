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

// The rules of single words (assignments, program names, code runners, quoting) are
// in lessico_parole.h, which every user of the lexer gets with this header.
#include "lessico_parole.h"

namespace Lessico {

// One simple command: every word in order (leading assignments, options and
// redirections included, quotes and escapes removed), and the absolute normalised
// folder it would run in, or nothing when that cannot be worked out. In bash's reading,
// the words are those after its brace expansion and its "~+" / "~-" (the folder, the
// previous folder; "$PWD" / "$OLDPWD" when unknown): they are what the program gets.
// Reserved words that only open or close a compound command ("{", "}", "!", "if",
// "then", "else", "elif", "fi", "do", "done", "while", "until", "esac") are not
// words of a segment, and the headers of for/select/case produce no segment.
struct Segmento {
    std::vector<std::string> parole;
    std::optional<std::string> cartella;
    // It may not run, or runs apart from the commands after it (after && or ||, in a
    // branch of if or case, in a loop, a subshell, a pipeline, the background, a
    // function, code handed to another shell): what it assigns may not be what they see.
    bool condizionale = false;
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

// All that can be known of what a command text runs.
struct Analisi {
    // The simple commands, as segmentiConCartella() gives them: nil when the text cannot
    // be split (`virgoletteAperte`) or the walk stopped at a limit; past some limits what
    // is left is still listed, flattened, with `oltreLimiti` set.
    std::optional<std::vector<Segmento>> segmenti;
    bool virgoletteAperte = false; // a quote, $( or backquote left open
    // The text nests deeper, or costs more work, than the analysis allows: nothing of it
    // can be judged, since past the limit anything may hide.
    bool oltreLimiti = false;
    // Code that will run but whose text is known only when it runs: a -c, eval or trap
    // text held in a variable or substitution, text computed by a command and piped to a
    // shell, a shell reading a script from a process. Each entry names the part concerned.
    std::vector<std::string> ignoti;
};
Analisi analizza(const std::string& comando, const std::string& cwd);
// The same answer for a caller that keeps it for itself (the model of a command's touches
// does, for as long as a Ricordo lives): taken from the kept answer when there is one,
// else worked out and handed over whole, without a copy kept here.
Analisi analizzaDaTenere(const std::string& comando, const std::string& cwd);

// While one is alive (on this thread), analizza() and segmentiConCartella() keep their
// last answer: the checks of one action ask about the same command several times, and
// the disk they look at does not change in between. Outside one, every call is fresh.
class Ricordo {
public:
    Ricordo();
    ~Ricordo();
    Ricordo(const Ricordo&) = delete;
    Ricordo& operator=(const Ricordo&) = delete;
    // True while one is alive on this thread: callers may keep their own answers too.
    static bool attivo();
};

// The words a bash brace expansion makes of a word ("a{b,c}" gives "ab", "ac";
// "{1..3}" gives "1", "2", "3"), in order; the word alone when it holds none, or when
// it would make more than `massimo` words.
std::vector<std::string> graffe(const std::string& parola, size_t massimo = 256);

// For a text that cannot be split: the length in bytes of its leading part that a
// shell still runs before it meets the broken construct (the text up to the start of
// the line where the open quote or substitution begins, outside any here-document).
// For a text that can be split, its whole length.
size_t parteEseguibile(const std::string& comando);

} // namespace Lessico
