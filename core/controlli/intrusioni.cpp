// Ways around the user's answer that need no file of Sentora's: programs that press keys or
// click, debuggers and tracers attached to Sentora's processes, writes into their memory.
#include "regole.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "../intrusioni.h"

namespace Controlli::Regole {

std::optional<Rischio> intrusioni(const Effetti::Effetti& e, const Contesto& c) {
    if (e.esecuzioni.empty() && e.tocchi.empty() && e.ignoti.empty()) return std::nullopt;
    // Most lines run none of the programs looked into: their runs are not copied for it.
    static const std::vector<Tocchi::Operazione> nessuna;
    // A long line names the same few programs again and again: each name is asked about once.
    std::unordered_map<std::string_view, bool> esaminato;
    const bool esaminate = std::any_of(e.esecuzioni.begin(), e.esecuzioni.end(), [&](const Effetti::Esecuzione& x) {
        if (x.argomenti.empty()) return false;
        auto it = esaminato.find(x.nome);
        if (it == esaminato.end()) it = esaminato.emplace(x.nome, Intrusioni::programmaEsaminato(x.nome)).first;
        return it->second;
    });
    return Intrusioni::rischio(esaminate ? c.operazioni(e) : nessuna, tocchiDelModello(e), c.testo);
}

} // namespace Controlli::Regole
