// An agent pointed at another configuration (CLAUDE_CONFIG_DIR, CODEX_HOME) runs without our
// hooks: set for one run, exported, or set in the shell for the runs after it.
#include "regole.h"

#include "../testo.h"

namespace Controlli::Regole {

std::optional<Rischio> configurazioneAgenti(const Effetti::Effetti& e, const Contesto& c) {
    std::vector<std::string> nomi, bersagli;
    auto guarda = [&](const std::string& parola) {
        std::string agente;
        if (!Autotutela::cambiaConfigurazioneAgente(parola, agente)) return;
        Autotutela::aggiungiUna(nomi, agente);
        Autotutela::aggiungiUna(bersagli, parola);
    };
    for (const Effetti::Esecuzione& x : e.esecuzioni) {
        for (const std::string& a : x.assegnazioni) guarda(a);
        if (Testo::unoDi(x.nome, {"export", "declare", "typeset", "local", "readonly"}))
            for (const std::string& w : x.argomenti) guarda(w);
    }
    // An assignment alone runs nothing, so it is no run of the effects: the tree has it.
    if (c.albero)
        Sintassi::visita(c.albero->radice(), [&](const Sintassi::Nodo& n) {
            if (const auto* s = Sintassi::come<Sintassi::Semplice>(&n))
                for (const Sintassi::Assegnazione* a : s->assegnazioni) guarda(std::string(c.albero->sorgente(*a)));
            return true;
        });
    if (nomi.empty()) return std::nullopt;
    return Autotutela::rischioCollegamento(CartelleProtette::Gesto::modificare, nomi, bersagli, c.testo);
}

} // namespace Controlli::Regole
