#pragma once
// Heights that depend on the screens: the usable height and fitting a window to its screen.
// The pure rules (and Schermo::prova) are in altezze.h.
#include "altezze.h"

class QWidget;

namespace Schermo {

// The test height when SENTORA_PROVA_SCHERMO holds one; else the available height of the screen
// holding the focused window, else of the primary screen, else of the first screen; else 800.
double altezzaUtile();
// altezzaFinestraCon(desiderata, altezzaUtile()).
double altezzaFinestra(double desiderata);
// Shrinks a top-level window's content height to altezzaFinestra(its height), width kept, never
// enlarging; then centres it on its screen (or the main one) when its frame reaches outside that
// screen's available area. On Wayland the compositor places windows and the centring does nothing.
void adatta(QWidget* finestra);

} // namespace Schermo
