// "registra": the agents' logging entry, after every tool use. Always exits 0 so an
// agent never sees a failure from a logging run.
#include "registrazione.h"
#include "sottocomandi.h"

namespace Hook {

int registra(const Argomenti& a) {
    std::string agente = agenteDa(a);
    scrivi(Registrazione::esegui(agente, leggiIngresso()));
    return 0;
}

} // namespace Hook
