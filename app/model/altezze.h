#pragma once
// The height rules every window follows, without a display: the test screen height, the window
// height for a wished one, and the usable height from what the screens report.
#include <optional>
#include <string_view>

namespace Schermo {

// A height written as a C-notation number taking the whole text ("700", "700.5"); none for
// blanks around it, trailing text, empty text, out-of-range and non-finite values ("nan",
// "inf" would poison every height after them).
std::optional<double> leggiAltezza(std::string_view testo);
// SENTORA_PROVA_SCHERMO read as above; none when absent. Read anew at every call.
std::optional<double> prova();
// The height for a window that wishes `desiderata`: at most `utile` - 52 (title bar and margin),
// never below 300.
double altezzaFinestraCon(double desiderata, double utile);
// The usable height: the test height, else the screen's, else 800.
double utileDa(std::optional<double> prova, std::optional<double> schermo);

} // namespace Schermo
