#pragma once
// What the tray label says and where its popup goes, without a display.
#include <optional>
#include <string>

#include <QPoint>
#include <QRect>
#include <QSize>

namespace EtichettaTesti {

// The label's accessible text, also its tooltip: a tray shows no text of its own. The plural
// words follow every count, one included.
std::string testoAccessibile(long long n, bool italiano);
// The count drawn on the icon: nothing below 1, the digits up to 9, then "9+" (a 16 px icon has
// room for two characters).
std::string testoDistintivo(long long n);

// Where the popup's top-left corner goes. Under the icon when the tray gave its geometry
// (above it when the icon sits in the lower half of the screen), else at the cursor, else at the
// top-right of the usable area; always kept inside the usable area.
QPoint posizionePopup(const QRect& icona, const std::optional<QPoint>& cursore,
                      const QRect& disponibile, const QSize& dimensione);

} // namespace EtichettaTesti
