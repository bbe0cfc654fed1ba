#include "altezze.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace Schermo {

std::optional<double> leggiAltezza(std::string_view testo) {
    if (testo.empty()) return std::nullopt;
    double valore = 0;
    // from_chars ignores the user's locale, which Qt installs for the whole process.
    const auto [fine, errore] = std::from_chars(testo.data(), testo.data() + testo.size(), valore);
    if (errore != std::errc() || fine != testo.data() + testo.size()) return std::nullopt;
    if (!std::isfinite(valore)) return std::nullopt;
    return valore;
}

std::optional<double> prova() {
    const char* v = std::getenv("SENTORA_PROVA_SCHERMO");
    if (!v) return std::nullopt;
    return leggiAltezza(v);
}

double altezzaFinestraCon(double desiderata, double utile) {
    return std::max(300.0, std::min(desiderata, utile - 28 - 24));
}

double utileDa(std::optional<double> prova, std::optional<double> schermo) {
    if (prova) return *prova;
    if (schermo) return *schermo;
    return 800;
}

} // namespace Schermo
