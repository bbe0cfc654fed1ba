#pragma once
// Deletion notices: the text of the notice for a safety-net card whose deleted files are
// still missing, and the decision whether to show it now, wait or drop it (from the
// agent's later log lines and later cards).
// Nothing here writes a file or throws.
#include <optional>
#include <string>
#include <vector>
#include "json_file.h"
#include "orologio.h"

// One deletion notice.
struct AvvisoCancellazione {
    std::string titolo;                // in the process language
    std::string testo;                 // in the process language
    std::vector<long long> numeri;     // positions in the card's "copie", ascending
    std::vector<std::string> originali; // their "originale" paths, same order
};

// The decision on one card.
enum class SceltaAvviso { avvisa, aspetta, scarta };

namespace ReteSicurezza {

// Seconds a card must have been known before the decision stops waiting for the log.
inline constexpr double attesaEsito = 10;

// The notice for the card's deletions whose files are still missing; nothing when there
// is nothing to tell (no deletion, all back in place, a card of Sentora's own restores).
std::optional<AvvisoCancellazione> avvisoCancellazione(const Json& scheda);

// Show, wait or drop: `altre` are the store's cards (the card itself may be among them),
// `righe` the agents' log lines (normally righeDopo()), `eta` the card's age in seconds.
SceltaAvviso scelta(const Json& scheda, const AvvisoCancellazione& avviso, const std::vector<Json>& altre,
                    const std::vector<Json>& righe, double eta);
// "avvisa", "aspetta" or "scarta".
std::string nomeScelta(SceltaAvviso scelta);

// The agent lines (not the risk check's "PreToolUse" decisions) of yesterday's and
// today's day files, in file order, yesterday first.
std::vector<Json> righeDopo();
std::vector<Json> righeDopo(Orologio::Istante adesso);

// An RFC 3339 time with or without fractional seconds; nothing otherwise.
std::optional<Orologio::Istante> data(const std::optional<std::string>& testo);

} // namespace ReteSicurezza
