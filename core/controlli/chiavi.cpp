// A file tool on a file whose name says it holds passwords or keys: the rules file's rule
// "chiavi o credenziali" is also applied to the tool's paths.
#include "regole.h"

#include <algorithm>

namespace Controlli::Regole {

std::optional<Rischio> chiavi(const Effetti::Effetti&, const Contesto& c) {
    if (!Controllo::strumentoFile(c.strumento)) return std::nullopt;
    auto regola = std::find_if(c.blocco.begin(), c.blocco.end(),
                               [](const Controllo::RegolaBlocco& r) { return r.descrizione == Controllo::regolaChiavi; });
    if (regola == c.blocco.end()) return std::nullopt;
    for (const std::string& p : c.file)
        if (regola->espressione.trovaIn(" " + p))
            return Rischio{regola->descrizione, regola->frase, regola->effetto, {p}, c.strumento + " " + p, {}};
    return std::nullopt;
}

} // namespace Controlli::Regole
