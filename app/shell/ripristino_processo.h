#pragma once
// Restores run as the bundle's own hook program in a child process, never on the main thread:
// one restore path for the command line and the app. The answer comes back on the main thread.
#include <QObject>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "rete_sicurezza.h"

namespace RipristinoProcesso {

// Puts back copy `numero` (or every copy) of card `id`.
void ripristina(const std::string& id, std::optional<long long> numero,
                std::function<void(ReteSicurezza::EsitoRipristino)> fatto);
// The paths a restore of copy `numero` would overwrite.
void conflitti(const std::string& id, long long numero, std::function<void(std::vector<std::string>)> fatto);

// The hook program run; by default the bundle's. Tests outside a bundle point it at the build's.
void impostaProgramma(const std::string& programma);

} // namespace RipristinoProcesso
