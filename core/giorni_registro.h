#pragma once
// The action log's day files by name: which day a time falls in and what its file is
// called. Reads no environment, so the observer shares the rule through the base library;
// the places and the reading of the lines are in registrazione.h.
#include <string>
#include "orologio.h"

namespace Registrazione {

// The day key "yyyy-MM-dd" of the local day that holds `quando`.
std::string chiaveGiorno(Orologio::Istante quando);
// An instant (local noon) of the calendar day before the one that holds `quando`. Never
// `quando` minus 24 h: across a change of daylight-saving time that names the same day again
// or skips one.
Orologio::Istante giornoPrima(Orologio::Istante quando);
// The name rule alone, for a reader that fixed its log folder once: <cartella>/<chiave>.jsonl.
std::string fileDelGiornoIn(const std::string& cartella, const std::string& chiave);

} // namespace Registrazione
