#pragma once
// Which notifications a batch of new events from the log model gives: agents' actions that an
// attention rule or a protected folder flagged and nobody decided on, and deletions attributed to
// an agent. Pure: the caller posts the notifications and writes the diary lines.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "evento.h"

namespace Avvisi {

// The reasons of the attention rule for deletions with rm, in both languages.
inline constexpr const char* motivoRmIt = "cancellazione con rm";
inline constexpr const char* motivoRmEn = "deletion with rm";

struct Notifica {
    std::string titolo, testo;
    bool operator==(const Notifica&) const = default;
};

struct Dipendenze {
    bool silenziato = false;
    // A safety-net card of yesterday or today by this agent and exactly this command holds a deletion.
    std::function<bool(const std::optional<std::string>& agente, const std::optional<std::string>& comando)> coperto;
    // A deletion notice named this path, or a folder around it, in the last 300 s.
    std::function<bool(const std::string& percorso)> giaAvvisato;
};

struct Esito {
    std::vector<Notifica> notifiche; // in posting order
    std::vector<std::string> diario;
};

// Muted: nothing at all. Deletions are grouped by project and by the agent they are attributed
// to, so each notice names the agent that really deleted its files; groups follow the order of
// their first event.
Esito decidi(const std::vector<Evento>& eventi, const Dipendenze& d);

} // namespace Avvisi
