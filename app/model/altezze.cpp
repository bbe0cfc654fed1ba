/*
 * Holds the sizing arithmetic, kept free of any window or screen object.
 */
#include "altezze.h"

#include <algorithm>
#include <cstdlib>

#include "numero.h"

namespace Schermo {

std::optional<double> prova() {
    const char* v = std::getenv("SENTORA_PROVA_SCHERMO");
    if (!v) return std::nullopt;
    return Numero::decimale(v);
}

double altezzaFinestraCon(double desiderata, double utile) {
    // The floor is applied last and wins: `utile` 340 leaves 288, yet the result is 300.
    return std::max(300.0, std::min(desiderata, utile - 28 - 24));
}

double utileDa(std::optional<double> prova, std::optional<double> schermo) {
    if (prova) return *prova;
    if (schermo) return *schermo;
    return 800;
}

} // namespace Schermo
