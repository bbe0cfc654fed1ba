/*
 * Paints an outlined button with a symbol and a label centred as one group. sizeHint asks for the
 * whole label, while paintEvent shortens it to the width it really gets, and a click runs the
 * callback.
 */
#include "pulsante_scelta.h"

#include <QPainter>

#include "stile.h"

namespace {
constexpr int orizzontale = 18;
constexpr int verticale = 9;
constexpr int latoSimbolo = 15;
constexpr int spazioSimbolo = 6;
} // namespace

PulsanteScelta::PulsanteScelta(const QString& testo, const QString& icona, std::function<void()> azione,
                               QWidget* genitore)
    : QAbstractButton(genitore), icona_(icona), azione_(std::move(azione)) {
    setText(testo);
    setFont(Stile::carattere(14, QFont::Medium));
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (azione_) azione_();
    });
}

QSize PulsanteScelta::sizeHint() const {
    const QFontMetrics m(font());
    return {m.horizontalAdvance(text()) + latoSimbolo + spazioSimbolo + 2 * orizzontale,
            qMax(m.height(), latoSimbolo) + 2 * verticale};
}

// Leaves no width for the label, 2 * 18 + 15 = 51, because paintEvent can elide it.
QSize PulsanteScelta::minimumSizeHint() const { return {2 * orizzontale + latoSimbolo, sizeHint().height()}; }

void PulsanteScelta::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor grigio(142, 142, 147);
    // A 1 px pen is centred on its path, so half a pixel inwards keeps the outline whole and
    // inside the widget.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    Stile::riempiArrotondato(p, r, 6, Stile::conOpacita(grigio, isDown() ? 0.28 : 0.16));
    p.setPen(QPen(Stile::conOpacita(grigio, 0.45), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r, 6, 6);

    const QFontMetrics m(font());
    const int spazio = width() - 2 * orizzontale - latoSimbolo - spazioSimbolo;
    // At the minimum width the space is 51 - 36 - 15 - 6 = -6, hence the floor at 0.
    const QString t = m.elidedText(text(), Qt::ElideRight, qMax(0, spazio));
    const int larga = latoSimbolo + spazioSimbolo + m.horizontalAdvance(t);
    // With a width of 200 and a 79 px label the group is 100 wide, so the symbol starts at 50 and
    // the text at 71.
    const int x = (width() - larga) / 2;
    const QColor colore = palette().color(QPalette::ButtonText);
    Simboli::disegna(p, icona_, QRectF(x, (height() - latoSimbolo) / 2.0, latoSimbolo, latoSimbolo), colore);
    p.setPen(colore);
    p.setFont(font());
    p.drawText(QRect(x + latoSimbolo + spazioSimbolo, 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter, t);
    if (hasFocus()) Stile::disegnaFuoco(p, QRectF(rect()), 6, palette());
}
