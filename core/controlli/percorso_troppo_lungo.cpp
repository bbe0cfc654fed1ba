// A tool's path longer than the system can examine: nobody knows where it leads.
#include "regole.h"

namespace Controlli::Regole {

std::optional<Rischio> percorsoTroppoLungo(const Effetti::Effetti&, const Contesto& c) {
    if (!c.troppoLungo) return std::nullopt;
    return Controllo::percorsoTroppoLungo(*c.troppoLungo, c.strumento);
}

} // namespace Controlli::Regole
