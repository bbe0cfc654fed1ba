// Writes or deletions inside Sentora's own places (its data, the store, the rules file, the
// program's bundle), or a deletion or copy that takes one of them along; a copy of Sentora's
// program itself, which would run its verbs under another name.
#include "regole.h"

namespace Controlli::Regole {

std::optional<Rischio> fileDiSentora(const Effetti::Effetti& e, const Contesto& c) {
    const bool copiatore = copia(e);
    // Most actions only read: they never need Sentora's places worked out.
    if (!copiatore && !qualcosaCambia(e)) return std::nullopt;
    const std::vector<std::string>& propri = c.luoghi();
    std::vector<std::string> bersagli;
    CartelleProtette::Gesto g = CartelleProtette::Gesto::modificare;
    for (const Effetti::Tocco& t : e.tocchi) {
        const std::vector<std::string> f = forme(t);
        if (!cambia(t)) {
            if (copiatore && t.tipo == Effetti::Tipo::leggere && !c.programma().empty() &&
                Autotutela::uguale(f, {c.programma()}))
                Autotutela::aggiungiUna(bersagli, t.percorso);
            continue;
        }
        if (Autotutela::inUno(f, propri) ||
            (ampio(t) && Autotutela::sopraOCasa(f, propri, t.tipo == Effetti::Tipo::cancellare))) {
            Autotutela::aggiungiUna(bersagli, t.percorso);
            if (t.tipo == Effetti::Tipo::cancellare) g = CartelleProtette::Gesto::cancellare;
        }
    }
    if (bersagli.empty()) return std::nullopt;
    return Autotutela::rischioDati(g, bersagli, c.testo);
}

} // namespace Controlli::Regole
