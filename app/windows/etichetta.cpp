/*
 * Draws one line of text inside a capsule outline and takes its size from that text, so the
 * padding used for measuring and for painting must stay the same.
 */
#include "etichetta.h"

#include <QPainter>

#include "stile.h"

namespace {
constexpr int orizzontale = 7;
constexpr int verticale = 1;
} // namespace

Etichetta::Etichetta(const QString& testo, const QColor& colore, QWidget* genitore)
    : QWidget(genitore), testo_(testo), colore_(colore) {
    setFont(Stile::richiamo());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(testo_);
}

void Etichetta::imposta(const QString& testo, const QColor& colore) {
    // Compared before testo_ is overwritten: a new colour alone needs a repaint, not a new layout
    // pass.
    const bool misura = testo != testo_;
    testo_ = testo;
    colore_ = colore;
    setAccessibleName(testo_);
    if (misura) updateGeometry();
    update();
}

QSize Etichetta::sizeHint() const {
    const QFontMetrics m(font());
    // Text 40 wide and 16 high gives 54 by 18.
    return {m.horizontalAdvance(testo_) + 2 * orizzontale, m.height() + 2 * verticale};
}

void Etichetta::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Inset by half a pixel so the 1-wide outline, centred on its path, stays inside the widget.
    const QRectF bordo = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double raggio = bordo.height() / 2;
    QPen penna(Stile::conOpacita(colore_, 0.6), 1);
    penna.setMiterLimit(10);
    p.setPen(penna);
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(bordo, raggio, raggio);
    p.setPen(colore_);
    p.setFont(font());
    p.drawText(rect().adjusted(orizzontale, verticale, -orizzontale, -verticale),
               Qt::AlignCenter | Qt::TextSingleLine, testo_);
}
