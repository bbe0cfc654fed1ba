/*
 * Paints a two-state switch from its checked state at a fixed size, and chooses between it and a
 * plain check box; callers get either one as a QAbstractButton.
 */
#include "interruttore_disegnato.h"

#include <QCheckBox>
#include <QPainter>
#include <cstdlib>

#include "stile.h"
#include "vetrina_passi.h"

InterruttoreDisegnato::InterruttoreDisegnato(QWidget* genitore) : QAbstractButton(genitore) {
    setCheckable(true);
    setFixedSize(sizeHint());
    // Reached with Tab only: a click flips it without moving the focus.
    setFocusPolicy(Qt::TabFocus);
}

QRectF InterruttoreDisegnato::rettangoloPomello() const {
    // When checked, x is 20: the knob spans 20 to 52, leaving the same gap of 2 as on the left.
    const double x = isChecked() ? 54 - 2 - 32 : 2;
    return {x, 2, 32, 20};
}

void InterruttoreDisegnato::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor pista = isChecked() ? Stile::accento(palette()) : Stile::conOpacita(QColor(Qt::gray), 0.35);
    Stile::riempiArrotondato(p, QRectF(0, 0, 54, 24), 12, pista);
    const QRectF pomello = rettangoloPomello();
    // The shadow goes first, half a pixel lower, so the knob covers all but its bottom edge.
    Stile::riempiArrotondato(p, pomello.translated(0, 0.5), 10, QColor(0, 0, 0, 64));
    Stile::riempiArrotondato(p, pomello, 10, Qt::white);
    if (hasFocus()) Stile::disegnaFuoco(p, QRectF(0, 0, 54, 24), 12, palette());
}

QAbstractButton* interruttore(const QString& etichetta, QWidget* genitore) {
    QAbstractButton* b = nullptr;
    if (Vetrina::richiesta()) {
        b = new InterruttoreDisegnato(genitore);
    } else {
        b = new QCheckBox(genitore);
        // A check box without text shows its focus around a label it does not have: none at all.
        Stile::mostraFuoco(b);
    }
    b->setAccessibleName(etichetta);
    return b;
}
