#pragma once
// What the desktop tests read off a screenshot: colours in a region, and where the app
// last said its tray icon sits.
#include <QColor>
#include <QImage>
#include <QRect>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "scrivania.h"

namespace Prova {

// How many pixels of the region are close to the colour.
inline int pixelDiColore(const QImage& img, const QRect& r, QColor c) {
    int n = 0;
    for (int y = std::max(0, r.top()); y <= std::min(img.height() - 1, r.bottom()); ++y)
        for (int x = std::max(0, r.left()); x <= std::min(img.width() - 1, r.right()); ++x) {
            const QColor p = img.pixelColor(x, y);
            if (std::abs(p.red() - c.red()) < 40 && std::abs(p.green() - c.green()) < 40 &&
                std::abs(p.blue() - c.blue()) < 40)
                ++n;
        }
    return n;
}

// The tray icon's last reported place.
inline QRect ultimoPosto(const EventiApp& eventi) {
    QRect r;
    for (const auto& e : eventi.tutti())
        if (e.value("evento", "") == "vassoio") r = QRect(e["x"], e["y"], e["w"], e["h"]);
    return r;
}

// The tray icon's place once the tray has settled it (the same place for half a second), or an
// empty rectangle when that never happened within `ms`.
inline QRect postoFermo(const EventiApp& eventi, int ms) {
    QRect r;
    const bool fermo = attendiFinche(
        [&] {
            const QRect prima = ultimoPosto(eventi);
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            r = ultimoPosto(eventi);
            return r == prima && r.x() > 0;
        },
        ms);
    return fermo ? r : QRect();
}

} // namespace Prova
