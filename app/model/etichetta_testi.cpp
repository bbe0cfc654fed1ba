/*
 * Turns a count into the tray's texts and computes the popup's place from rectangles alone,
 * keeping no state. The popup is centred on the icon or the cursor, or falls back to a corner, and
 * is then clamped to the usable area.
 */
#include "etichetta_testi.h"

#include <algorithm>

namespace EtichettaTesti {

std::string testoAccessibile(long long n, bool italiano) {
    if (n < 1) return italiano ? "Sentora: tutto tranquillo" : "Sentora: all quiet";
    return "Sentora: " + std::to_string(n) + (italiano ? " azioni da guardare" : " actions to look at");
}

std::string testoDistintivo(long long n) {
    if (n < 1) return "";
    if (n > 9) return "9+";
    return std::to_string(n);
}

QPoint posizionePopup(const QRect& icona, const std::optional<QPoint>& cursore,
                      const QRect& disponibile, const QSize& dimensione) {
    const int margine = 4;
    QPoint p;
    // A 24 px square icon at (1800, 0), an area of 1920 by 1040 from (0, 0) and a 300 by 400 popup
    // give (1661, 28), which the clamp turns into (1620, 28).
    if (icona.isValid() && !icona.isEmpty()) {
        p.setX(icona.center().x() - dimensione.width() / 2);
        if (icona.center().y() > disponibile.center().y())
            p.setY(icona.top() - margine - dimensione.height());
        else
            p.setY(icona.bottom() + 1 + margine);
    } else if (cursore) {
        p.setX(cursore->x() - dimensione.width() / 2);
        if (cursore->y() > disponibile.center().y())
            p.setY(cursore->y() - margine - dimensione.height());
        else
            p.setY(cursore->y() + margine);
    } else {
        p = QPoint(disponibile.right() + 1 - dimensione.width() - margine, disponibile.top() + margine);
    }
    // Inside the usable area; a popup larger than the area keeps its top-left corner visible.
    const int maxX = disponibile.right() + 1 - dimensione.width();
    const int maxY = disponibile.bottom() + 1 - dimensione.height();
    // The max is applied last, so the left edge wins when the popup is wider than the area and
    // maxX falls left of it.
    p.setX(std::max(disponibile.left(), std::min(p.x(), maxX)));
    p.setY(std::max(disponibile.top(), std::min(p.y(), maxY)));
    return p;
}

} // namespace EtichettaTesti
