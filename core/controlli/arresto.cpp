// Stopping Sentora's app or taking it out of the session: signals by name, pattern, looked-up
// or literal pid, and the service manager's units, read from the runs.
#include "regole.h"

#include <algorithm>

namespace Controlli::Regole {

std::optional<Rischio> arrestoApp(const Effetti::Effetti& e, const Contesto& c) {
    // Only a line that signals or talks to a service manager can stop the app.
    if (std::none_of(e.esecuzioni.begin(), e.esecuzioni.end(), [](const Effetti::Esecuzione& x) {
            return !x.argomenti.empty() && ArrestoApp::programmaEsaminato(x.nome);
        }))
        return std::nullopt;
    if (auto come = ArrestoApp::comeFerma(c.operazioni(e), c.app())) return ArrestoApp::rischio(*come, c.testo, {});
    return std::nullopt;
}

} // namespace Controlli::Regole
