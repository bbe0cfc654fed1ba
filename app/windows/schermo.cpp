/*
 * Settles how tall a window may be and applies that to real windows. The usable height comes from
 * the test value or a screen, and altezzaFinestraCon turns it into a limit. adatta shrinks the
 * window first and judges its position afterwards, since the smaller frame may already fit.
 */
#include "schermo.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace Schermo {

namespace {

QScreen* schermoPrincipale() {
    if (QWindow* w = QGuiApplication::focusWindow()) {
        if (w->screen()) return w->screen();
    }
    if (QScreen* s = QGuiApplication::primaryScreen()) return s;
    return QGuiApplication::screens().value(0);
}

} // namespace

double altezzaUtile() {
    const std::optional<double> p = prova();
    if (p) return *p;
    std::optional<double> schermo;
    if (QScreen* s = schermoPrincipale()) schermo = s->availableGeometry().height();
    return utileDa(std::nullopt, schermo);
}

double altezzaFinestra(double desiderata) { return altezzaFinestraCon(desiderata, altezzaUtile()); }

void adatta(QWidget* finestra) {
    if (!finestra) return;
    const int contenuto = finestra->height();
    const double limite = altezzaFinestra(contenuto);
    if (contenuto > limite) finestra->resize(finestra->width(), static_cast<int>(limite));
    QScreen* s = finestra->screen();
    if (!s) s = schermoPrincipale();
    if (!s) return;
    const QRect disponibile = s->availableGeometry();
    const QRect cornice = finestra->frameGeometry();
    if (!disponibile.contains(cornice)) {
        // move() places the frame's corner, not the content's, so the frame rectangle is what gets
        // centred.
        QRect centrata = cornice;
        centrata.moveCenter(disponibile.center());
        finestra->move(centrata.topLeft());
    }
}

} // namespace Schermo
