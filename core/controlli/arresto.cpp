// Stopping Sentora's app or taking it out of the session: signals by name, pattern, looked-up
// or literal pid, and the service manager's units, read from the runs.
#include "regole.h"

namespace Controlli::Regole {

std::optional<Rischio> arrestoApp(const Effetti::Effetti& e, const Contesto& c) {
    if (e.esecuzioni.empty()) return std::nullopt;
    if (auto come = ArrestoApp::comeFerma(c.operazioni(e), c.app())) return ArrestoApp::rischio(*come, c.testo, {});
    return std::nullopt;
}

} // namespace Controlli::Regole
