// Ways around the user's answer that need no file of Sentora's: programs that press keys or
// click, debuggers and tracers attached to Sentora's processes, writes into their memory.
#include "regole.h"

#include "../intrusioni.h"

namespace Controlli::Regole {

std::optional<Rischio> intrusioni(const Effetti::Effetti& e, const Contesto& c) {
    if (e.esecuzioni.empty() && e.tocchi.empty() && e.ignoti.empty()) return std::nullopt;
    return Intrusioni::rischio(c.operazioni(e), tocchiDelModello(e), c.testo);
}

} // namespace Controlli::Regole
