#pragma once
// A test-only channel: when SENTORA_PROVA_EVENTI names a file, the app appends one JSON object
// per line to it for what end-to-end tests need to find on screen (the tray icon's place, the
// windows it shows with their X window ids, the menu's entries). Without the variable nothing is
// written and nothing is computed. Keys: "evento" always; the others per event (see
// tests/scrivania.h for the list tests rely on).
#include <nlohmann/json.hpp>

namespace EventiProva {

bool attivi();
void scrivi(nlohmann::json evento);

} // namespace EventiProva
