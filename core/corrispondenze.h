#pragma once
// Glob patterns matched on disk with a bound on the work.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace Percorsi {

// The existing paths an absolute glob pattern matches, found one component at a time
// (a leading "." is matched only by a pattern that starts with one). Folders that
// `utile` refuses are never listed; after `massimoVoci` directory entries the walk
// stops and nothing is returned (`completo` false): a pattern such as /*/*/*/*/*.zz
// must not walk a whole disk.
std::vector<std::string> corrispondenze(const std::string& modello, size_t massimoVoci, bool& completo,
                                        const std::function<bool(const std::string&)>& utile = {});

} // namespace Percorsi
