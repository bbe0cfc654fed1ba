// "controlla": the agents' checking entry. Whatever happens inside, the agent gets a
// neutral answer and exit status 0: a failure of ours must never stop its work (the
// check notes its own failures; main() catches what escapes it).
#include "controllo.h"
#include "sottocomandi.h"

namespace Hook {

int controlla(const Argomenti& a) {
    scrivi(Controllo::esegui(agenteDa(a), leggiIngresso()));
    return 0;
}

} // namespace Hook
