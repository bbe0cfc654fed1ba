#pragma once
// Glob patterns matched on disk with a bound on the work.
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Percorsi {

// The existing paths an absolute glob pattern matches, found one component at a time
// (a leading "." is matched only by a pattern that starts with one, unless `conPunto`, as bash's
// dotglob; "." and ".." never). Folders that
// `utile` refuses are never listed; after `massimoVoci` directory entries the walk
// stops and nothing is returned (`completo` false): a pattern such as /*/*/*/*/*.zz
// must not walk a whole disk.
std::vector<std::string> corrispondenze(const std::string& modello, size_t massimoVoci, bool& completo,
                                        const std::function<bool(const std::string&)>& utile = {},
                                        bool conPunto = false);

// One deadline for every walk over the disk of this thread (a check's time budget):
// past it a walk stops as if it had met its bound, and the stop is remembered until the
// deadline is set again.
void fissaScadenza(std::optional<std::chrono::steady_clock::time_point> scadenza);
bool oltreScadenza();       // the deadline has passed (always false without one)
bool scadenzaRaggiunta();   // some walk stopped at it since it was set
void segnaScadenzaRaggiunta();

} // namespace Percorsi
