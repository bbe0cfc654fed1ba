#pragma once
// Numbers read from text that tests put in the environment (a screen height, the countdown's
// seconds).
#include <optional>
#include <string_view>

namespace Numero {

// A number written in C notation taking the whole text ("700", "700.5"), whatever the locale;
// none for blanks around it, trailing text, empty text, out-of-range and non-finite values
// ("nan", "inf" would poison every sum after them).
std::optional<double> decimale(std::string_view testo);

} // namespace Numero
