#pragma once
// Every restore the app starts runs the bundle's own "sentora-hook rete ripristina <id> [<n>]" and
// reads its one-line JSON answer; the question for the files in the way uses
// "sentora-hook rete conflitti <id> <n>". These read the answers.
#include <optional>
#include <string>
#include <vector>

#include "rete_sicurezza.h"

namespace RipristinoHook {

std::vector<std::string> argomentiRipristino(const std::string& id, std::optional<long long> numero);
std::vector<std::string> argomentiConflitti(const std::string& id, long long numero);

// The restore's answer. Anything but the hook's own answer is a failure with a text that says
// so: a restore is never reported as done unless the hook said "ok".
ReteSicurezza::EsitoRipristino esito(const std::string& uscita);
// The same failure for a hook that could not be run or ended without answering.
ReteSicurezza::EsitoRipristino fallito(const std::string& perche);

// The paths in the way; an answer that does not read gives none.
std::vector<std::string> conflitti(const std::string& uscita);

} // namespace RipristinoHook
