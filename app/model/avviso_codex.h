#pragma once
// The texts of the help that tells the user to approve Sentora's hook entries inside Codex: on
// Linux Codex trusts hook entries through its terminal interface (`codex`, then `/hooks`), keeps
// that trust per entry's definition and skips untrusted entries without a word.
// The instruction is the same sentence as the manual step the agent table gives Codex; a
// change must change both.
#include <string>

namespace AvvisoCodex {

// The instruction with `nome` in place: the two pieces of the process language joined to the
// name with nothing in between.
std::string testo(const std::string& nome);

std::string titolo();        // the panel's title
std::string nota();          // the note under the drawing, quoting the two entries' names
std::string percorso();      // the drawing's path line
std::string stato();         // the drawing's mark beside the entry
std::string etichettaVoce(); // the drawing's spoken label

} // namespace AvvisoCodex
