#pragma once
// Masking of inert text in shell commands: commit and tag messages, gh titles and
// bodies, text that echo/printf print to the terminal or a plain-text file, quoted
// here-document bodies that cat/tee write to such a file. Each inert stretch becomes
// "TESTO", and the masked command is used only when it passes the safety test;
// otherwise the command is judged as written. The masked command serves only the
// checks (block rules, rm analysis, protected folders); what the agent runs, logs
// and shows the user is never changed.
//
// Positions are byte offsets into the UTF-8 command text; a range [da, a) includes
// da and excludes a.
#include <string>

namespace Sintassi {
class Albero;
}

namespace TestoInerte {

// The text that replaces each inert stretch.
inline constexpr char segnaposto[] = "TESTO";

// The masked command, or the command unchanged when nothing is inert, when it cannot
// be scanned, or when the masked form fails sicuro(). Never fails, never throws.
std::string maschera(const std::string& comando);

// The same masking read from the command's syntax tree (Sintassi) instead of its
// tokens: the words, redirections and here-documents are the tree's, and only simple
// commands outside substitutions are looked at. Beside maschera until the check reads
// the tree; tests/testo_inerte_albero_test.cpp lists where and why the two differ.
std::string mascheraDaAlbero(const std::string& comando);
// The same for a command already read (its text is the tree's): the check reads each
// command once and hands the tree to the masking.
std::string mascheraDaAlbero(const Sintassi::Albero& albero);

} // namespace TestoInerte
