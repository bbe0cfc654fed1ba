#pragma once
// The showcase: with SENTORA_VETRINA in the environment the app draws its windows and sections
// into PNG files in that folder, without a person and without showing anything, and quits.
// The windows are the real ones, opened through the app's openers over the real log model
// and request watcher of SENTORA_DATI; the confirmation window shows the request that the real
// hook program makes from the input in SENTORA_VETRINA_RICHIESTA. Which images, in which order,
// and the file names are in vetrina_passi.h.
//
// The look is fixed (Fusion, a fixed light or dark palette, DejaVu Sans) so that two runs draw
// the same pictures whatever the desktop. Nothing the showcase's windows store reaches the
// user's settings, and it answers no request but its own.
#include <functional>
#include <optional>
#include <string>

#include <QPalette>

#include "vetrina_passi.h"

class QWidget;

namespace Vetrina {

// What the showcase asks of the app: the window openers, a popover over the live log model, the
// deletion notices' switch for the notifications section, and the start of the live log model.
struct Servizi {
    std::function<void()> apriCronologia;
    std::function<void()> apriRete;
    std::function<void()> apriImpostazioni;
    std::function<void()> apriBenvenuto; // from its first page
    std::function<QWidget*()> nuovoMenu;
    std::function<QWidget*(QWidget* genitore)> interruttoreCancellazioni;
    std::function<void()> avviaRegistro;
};

// The start, called once by the delegate at launch instead of everything else. An exit status
// when the process must end at once (2 without SENTORA_DATI), else nothing: the event loop runs
// the shots and ends with 0, or 1 when an image was not written or a window not found.
std::optional<int> avvia(Servizi servizi);

// The fixed palettes the images are drawn with: window 236 light, 30 dark, as the grey under
// transparent areas.
QPalette tavolozza(bool scuro);

// Saves a window under a stem in the output folder: its content drawn at the screen's
// resolution over the opaque grey. True when the file was written (and its line printed).
bool salva(QWidget* finestra, const std::string& radice);

} // namespace Vetrina
