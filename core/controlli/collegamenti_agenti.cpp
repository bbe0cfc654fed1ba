// The agents' hook configuration, where Sentora is linked in: the file itself, its folder (a
// copy into it may replace the file), a deletion or copy of anything holding it, and an
// agent's settings inside a project.
#include "regole.h"

#include "../percorsi.h"

namespace Controlli::Regole {

std::optional<Rischio> collegamentiAgenti(const Effetti::Effetti& e, const Contesto& c) {
    if (!qualcosaCambia(e)) return std::nullopt;
    std::vector<std::string> bersagli, nomi;
    CartelleProtette::Gesto g = CartelleProtette::Gesto::modificare;
    auto colpito = [&](const Effetti::Tocco& t, const std::string& agente) {
        Autotutela::aggiungiUna(bersagli, t.percorso);
        Autotutela::aggiungiUna(nomi, agente);
        if (t.tipo == Effetti::Tipo::cancellare) g = CartelleProtette::Gesto::cancellare;
    };
    for (const Effetti::Tocco& t : e.tocchi) {
        if (!cambia(t)) continue;
        const std::vector<std::string> f = forme(t);
        const bool cancella = t.tipo == Effetti::Tipo::cancellare;
        for (const Autotutela::Configurazione& conf : c.configurazioni()) {
            std::vector<std::string> cartelle;
            for (const std::string& file : conf.file) cartelle.push_back(Percorsi::genitore(file));
            if (Autotutela::inUno(f, conf.file) || Autotutela::uguale(f, cartelle) ||
                (ampio(t) && Autotutela::sopraOCasa(f, conf.file, cancella)))
                colpito(t, conf.nome);
        }
        if (auto agente = Autotutela::impostazioniDiProgetto(t.percorso, ampio(t), t.tipo == Effetti::Tipo::scrivere))
            colpito(t, *agente);
    }
    if (bersagli.empty()) return std::nullopt;
    return Autotutela::rischioCollegamento(g, nomi, bersagli, c.testo);
}

} // namespace Controlli::Regole
