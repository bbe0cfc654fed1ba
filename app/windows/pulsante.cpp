/*
 * Draws a flat row button, a symbol in a fixed frame followed by one line of text, and runs the
 * stored action on a click.
 */
#include "pulsante.h"

#include <QPainter>

#include "stile.h"

namespace {
constexpr int cornice = 20;    // the symbol's frame
constexpr int spaziatura = 7;
constexpr int verticale = 5;   // padding above and below
constexpr int latoSimbolo = 16;
} // namespace

Pulsante::Pulsante(const QString& testo, const QString& icona, std::function<void()> azione,
                   QWidget* genitore)
    : QAbstractButton(genitore), icona_(icona), azione_(std::move(azione)) {
    setText(testo);
    setFont(Stile::corpo());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Reached with Tab only; a mouse click doesn't take the focus.
    setFocusPolicy(Qt::TabFocus);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (azione_) azione_();
    });
}

void Pulsante::impostaIcona(const QString& icona) {
    icona_ = icona;
    // A repaint is enough: sizeHint doesn't depend on which symbol is shown.
    update();
}

QSize Pulsante::sizeHint() const {
    const QFontMetrics m(font());
    // With a font 18 high the height is 18 + 10 = 28; with one 12 high the symbol decides, 16 + 10
    // = 26.
    return {cornice + spaziatura + m.horizontalAdvance(text()),
            qMax(m.height(), latoSimbolo) + 2 * verticale};
}

// May shrink to the symbol and its gap; the text is then elided away.
QSize Pulsante::minimumSizeHint() const { return {cornice + spaziatura, sizeHint().height()}; }

void Pulsante::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Uses the active colour even in a window without focus.
    const QColor testo = palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled,
                                         QPalette::WindowText);
    const QRect dentro = rect().adjusted(0, verticale, 0, -verticale);
    Simboli::disegna(p, icona_, QRectF(0, dentro.top(), cornice, dentro.height()), testo);
    const int x = cornice + spaziatura;
    p.setPen(testo);
    p.setFont(font());
    const QFontMetrics m(font());
    p.drawText(QRect(x, dentro.top(), qMax(0, width() - x), dentro.height()),
               Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               m.elidedText(text(), Qt::ElideRight, qMax(0, width() - x)));
    if (hasFocus()) Stile::disegnaFuoco(p, QRectF(rect()), 4, palette());
}
