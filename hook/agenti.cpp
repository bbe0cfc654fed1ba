// "agenti": the agents' link states, the Codex approvals still missing, and linking or
// unlinking one agent from a terminal or a script. Never reads standard input.
#include <string>

#include "agenti.h"
#include "riga_comando.h"
#include "sottocomandi.h"

namespace Hook {

int agenti(const Argomenti& a) {
    const std::string& verbo = a.secondo;
    if (verbo == "stato") {
        const std::string p = programma();
        std::string uscita;
        for (const auto& agente : Agenti::tutti())
            uscita += agente.id + "\t" + Agenti::nomeStato(Agenti::stato(agente, p)) + "\n";
        scrivi(uscita);
        return 0;
    }
    if (verbo == "codex-da-approvare") {
        std::string uscita;
        for (const auto& evento : Agenti::codexDaApprovare()) uscita += evento + "\n";
        scrivi(uscita);
        return 0;
    }
    if (verbo == "collega" || verbo == "scollega") {
        auto agente = a.ha(3) ? Agenti::agente(a.terzo()) : std::nullopt;
        if (!agente) {
            scrivi(std::string("agente sconosciuto\n"));
            return 2;
        }
        auto errore = verbo == "collega" ? Agenti::collega(*agente, programma()) : Agenti::scollega(*agente);
        if (errore) {
            scrivi(agente->id + ": " + errore->descrizione() + "\n");
            return 1;
        }
        scrivi(agente->id + ": fatto\n");
        return 0;
    }
    scrivi(std::string("uso: sentora-hook agenti stato|collega <id>|scollega <id>\n"));
    return 2;
}

} // namespace Hook
