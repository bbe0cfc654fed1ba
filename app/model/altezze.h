#pragma once
// The height rules every window follows, without a display: the test screen height, the window
// height for a wished one, and the usable height from what the screens report.
#include <optional>

namespace Schermo {

// SENTORA_PROVA_SCHERMO read as a number (Numero::decimale); none when absent or not a number.
// Read anew at every call.
std::optional<double> prova();
// The height for a window that wishes `desiderata`: at most `utile` - 52 (title bar and margin),
// never below 300.
double altezzaFinestraCon(double desiderata, double utile);
// The usable height: the test height, else the screen's, else 800.
double utileDa(std::optional<double> prova, std::optional<double> schermo);

} // namespace Schermo
