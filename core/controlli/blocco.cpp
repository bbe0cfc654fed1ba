// The rules file's block rules, matched against the command with its inert text masked and
// against each run's normal and canonical forms: a rule written for `git reset --hard` catches
// `sudo git -C . reset -q --hard` too.
#include "regole.h"

namespace Controlli::Regole {

std::optional<Rischio> blocco(const Effetti::Effetti&, const Contesto& c) {
    if (!c.comando) return std::nullopt;
    for (const Controllo::RegolaBlocco& r : c.blocco)
        if (r.espressione.trovaIn(c.mascherato) || (!c.forme.empty() && r.espressione.trovaIn(c.forme)))
            return Rischio{r.descrizione, r.frase, r.effetto, {}, *c.comando, {}};
    return std::nullopt;
}

} // namespace Controlli::Regole
