#include "numero.h"

#include <charconv>
#include <cmath>

namespace Numero {

std::optional<double> decimale(std::string_view testo) {
    if (testo.empty()) return std::nullopt;
    double valore = 0;
    // from_chars ignores the user's locale, which Qt installs for the whole process.
    const auto [fine, errore] = std::from_chars(testo.data(), testo.data() + testo.size(), valore);
    if (errore != std::errc() || fine != testo.data() + testo.size()) return std::nullopt;
    if (!std::isfinite(valore)) return std::nullopt;
    return valore;
}

} // namespace Numero
