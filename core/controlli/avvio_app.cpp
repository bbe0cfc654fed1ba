// The app's autostart entry: the file itself, its folder (a copy into it may replace it), or
// a deletion or copy of a folder holding it.
#include "regole.h"

#include "../percorsi.h"

namespace Controlli::Regole {

std::optional<Rischio> avvioApp(const Effetti::Effetti& e, const Contesto& c) {
    if (!qualcosaCambia(e)) return std::nullopt;
    const std::vector<std::string>& avvio = c.avvio();
    std::vector<std::string> cartelle;
    for (const std::string& f : avvio) cartelle.push_back(Percorsi::genitore(f));
    std::vector<std::string> bersagli;
    for (const Effetti::Tocco& t : e.tocchi) {
        if (!cambia(t)) continue;
        const std::vector<std::string> f = forme(t);
        if (Autotutela::inUno(f, avvio) || Autotutela::uguale(f, cartelle) ||
            (ampio(t) && Autotutela::sopraOCasa(f, avvio, t.tipo == Effetti::Tipo::cancellare)))
            Autotutela::aggiungiUna(bersagli, t.percorso);
    }
    if (bersagli.empty()) return std::nullopt;
    return ArrestoApp::rischioAvvio(c.testo, bersagli);
}

} // namespace Controlli::Regole
