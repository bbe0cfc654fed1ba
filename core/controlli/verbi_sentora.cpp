// sentora-hook run with a verb that changes Sentora's state: by its name, as a program nobody
// can name before it runs, or inside code handed to an interpreter.
#include "regole.h"

#include "../programmi.h"

namespace Controlli::Regole {

std::optional<Rischio> verbiDiSentora(const Effetti::Effetti& e, const Contesto& c) {
    std::vector<std::string> verbi;
    for (const Effetti::Esecuzione& x : e.esecuzioni) {
        if (x.argomenti.empty()) continue;
        if (x.nome == "sentora-hook" || x.come == Effetti::Come::ignoto) {
            if (auto v = Autotutela::verboDi(x.argomenti, 1)) Autotutela::aggiungiUna(verbi, *v);
            continue;
        }
        const Programmi::Classe classe = Programmi::classe(x.nome);
        if (classe == Programmi::Classe::interprete || classe == Programmi::Classe::shell)
            for (size_t i = 1; i < x.argomenti.size(); ++i)
                if (auto v = Autotutela::verboNelCodice(x.argomenti[i])) Autotutela::aggiungiUna(verbi, *v);
    }
    if (verbi.empty()) return std::nullopt;
    return Autotutela::rischioComando(verbi, c.testo);
}

} // namespace Controlli::Regole
