// "controlla": the agents' checking entry. Whatever happens inside, the agent gets a
// neutral answer and exit status 0: a failure of ours must never stop its work (the
// check notes its own failures; main() catches what escapes it).
#include <cstdio>
#include <cstdlib>

#include "controllo.h"
#include "sottocomandi.h"

namespace Hook {

int controlla(const Argomenti& a) {
    scrivi(Controllo::esegui(agenteDa(a), leggiIngresso()));
    // The answer is out and nothing is left to do: the process ends here, without freeing
    // one by one what the check of a long command keeps for its rules (every token,
    // segment and touch), a few percent of such a check.
    std::fflush(stdout);
    std::_Exit(0);
}

} // namespace Hook
