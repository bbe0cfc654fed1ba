// "controlla": the agents' checking entry. Whatever happens inside, the agent gets a
// neutral answer and exit status 0: a failure of ours must never stop its work.
#include "controllo.h"
#include "sottocomandi.h"

namespace Hook {

int controlla(const Argomenti& a) {
    std::string agente = agenteDa(a);
    std::optional<std::string> risposta;
    try {
        risposta = Controllo::esegui(agente, leggiIngresso());
    } catch (...) {
        if (agente == "cursor") risposta = std::string("{\"permission\":\"allow\"}");
    }
    scrivi(risposta);
    return 0;
}

} // namespace Hook
