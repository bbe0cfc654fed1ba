#pragma once
// One confirmation request as the app holds it: the request file's content as the hook wrote
// it (read through ProtocolloConferma), with what the app adds while it shows it.
#include <chrono>
#include <utility>

#include "protocollo_conferma.h"

struct Richiesta : ProtocolloConferma::Richiesta {
    Richiesta() = default;
    explicit Richiesta(ProtocolloConferma::Richiesta letta) : ProtocolloConferma::Richiesta(std::move(letta)) {}

    bool prova = false;     // a test request: never on disk
    // When the countdown ends, on the monotonic clock (set at intake).
    std::chrono::steady_clock::time_point termine{};
};
