#pragma once
// One confirmation request as the app holds it, read from a request file the hook wrote.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "json_file.h"

struct Richiesta {
    std::string id;         // the file name without ".json"; names the answer file
    std::string agente = "?";
    std::string progetto = "?";
    std::string comando;
    std::string motivo;     // the Italian reason tag, for the diary
    std::string frase;      // "frase", else "motivo"
    std::string effetto;
    std::vector<std::string> bersagli;
    double scadenza = 0;    // seconds since 1970, as the file says
    std::vector<std::string> cartelle;
    bool prova = false;     // a test request: never on disk
    // When the countdown ends, on the monotonic clock (set at intake).
    std::chrono::steady_clock::time_point termine{};

    // The request in a parsed file; nothing when it is not an object or has no numeric,
    // finite "scadenza". Missing or mistyped keys take their defaults; a list holding
    // anything but texts counts as missing.
    static std::optional<Richiesta> da(const std::string& id, const Json& oggetto);
};

namespace FileRichiesta {

// Largest request file read: the hook writes well under 64 KiB.
inline constexpr long long massimo = 256 * 1024;

// The bytes of a request file: a regular file reached without following a link, opened
// without blocking (a FIFO never stalls the caller), at most `massimo` bytes. Nothing for
// anything else.
std::optional<std::string> leggi(const std::string& percorso);

} // namespace FileRichiesta
