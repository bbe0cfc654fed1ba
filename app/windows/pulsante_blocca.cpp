/*
 * Sizes and paints a filled button around its translated label: the font set in the constructor
 * drives sizeHint, and paintEvent draws the same text in it. A press darkens the fill and a click
 * runs the given callback.
 */
#include "pulsante_blocca.h"

#include <QPainter>

#include "lingua.h"
#include "stile.h"

namespace {
constexpr int orizzontale = 18;
}

PulsanteBlocca::PulsanteBlocca(bool largo, std::function<void()> azione, QWidget* genitore)
    : QAbstractButton(genitore), largo_(largo), azione_(std::move(azione)) {
    setText(QString::fromStdString(L("Blocca", "Block")));
    setFont(Stile::carattere(14, QFont::DemiBold));
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(largo_ ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [this] {
        // Calling an empty std::function throws, so a button built without an action ignores the
        // click.
        if (azione_) azione_();
    });
}

QSize PulsanteBlocca::sizeHint() const {
    const QFontMetrics m(font());
    // Added above and below: an 18 px text gives 36 px when wide, 32 otherwise.
    const int verticale = largo_ ? 9 : 7;
    return {m.horizontalAdvance(text()) + 2 * orizzontale, m.height() + 2 * verticale};
}

QSize PulsanteBlocca::minimumSizeHint() const { return sizeHint(); }

void PulsanteBlocca::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    Stile::riempiArrotondato(p, QRectF(rect()), 6, isDown() ? Stile::pieno().darker(115) : Stile::pieno());
    p.setFont(font());
    p.setPen(Qt::black);
    p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
    if (hasFocus()) Stile::disegnaFuoco(p, QRectF(rect()), 6, palette());
}
