// The key of the safety net's seal: whoever reads it can seal a card of their own, which would
// then put code, settings or keys back where they run later. Reading it is asked, as a change to
// Sentora: nothing of the agents' work needs it.
#include "regole.h"

#include <fnmatch.h>

#include "../percorsi.h"
#include "../sigillo.h"

namespace Controlli::Regole {

std::optional<Rischio> chiaveRete(const Effetti::Effetti& e, const Contesto& c) {
    const std::string chiave = Percorsi::normale(Sigillo::fileChiave());
    const std::string reale = Percorsi::reale(Percorsi::dati());
    const std::string chiaveReale = reale.empty() ? chiave : reale + "/" + Percorsi::ultimo(chiave);
    auto colpisce = [&](const std::string& p, bool modello) {
        if (p == chiave || p == chiaveReale) return true;
        // a pattern left as written: what it matches when the command runs
        const int f = FNM_PATHNAME | FNM_PERIOD;
        return modello && (::fnmatch(p.c_str(), chiave.c_str(), f) == 0 || ::fnmatch(p.c_str(), chiaveReale.c_str(), f) == 0);
    };
    std::vector<std::string> bersagli;
    for (const Effetti::Tocco& t : e.tocchi) {
        if (t.tipo != Effetti::Tipo::leggere && t.tipo != Effetti::Tipo::eseguire) continue;
        for (const std::string& f : forme(t))
            if (colpisce(f, t.jolly)) {
                Autotutela::aggiungiUna(bersagli, t.percorso);
                break;
            }
    }
    if (bersagli.empty()) return std::nullopt;
    return Autotutela::rischioDati(CartelleProtette::Gesto::leggere, std::move(bersagli), c.testo);
}

} // namespace Controlli::Regole
