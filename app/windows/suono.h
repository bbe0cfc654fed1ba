#pragma once
// The request sound: the desktop sound theme's "dialog-warning" event through libcanberra, the
// display's bell where there is no libcanberra or it cannot play.
#include <functional>

namespace Suono {

void avviso();
// Tests: replaces what avviso() does (an empty function restores it).
void impostaPerProve(std::function<void()> sostituto);

} // namespace Suono
