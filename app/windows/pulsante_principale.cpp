/*
 * Paints a filled button of fixed size whose callback can be reached by mouse or by keyboard. Both
 * ways end in the clicked signal, so the callback has a single call site and the enabled state
 * governs them together.
 */
#include "pulsante_principale.h"

#include <QEvent>
#include <QPainter>
#include <QShortcut>

#include "stile.h"

namespace {
constexpr int orizzontale = 18;
constexpr int verticale = 8;
} // namespace

PulsantePrincipale::PulsantePrincipale(const QString& testo, bool attivo, std::function<void()> azione,
                                       QWidget* genitore)
    : QAbstractButton(genitore), azione_(std::move(azione)) {
    setText(testo);
    setFont(Stile::carattere(14, QFont::DemiBold));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setEnabled(attivo);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (azione_) azione_();
    });
    // Window-wide default action; click() does nothing while the button is disabled or hidden.
    for (const int tasto : {Qt::Key_Return, Qt::Key_Enter}) {
        // Return and the keypad's Enter are distinct keys in Qt, so each needs its own shortcut;
        // the button owns both.
        auto* scorciatoia = new QShortcut(QKeySequence(tasto), this);
        scorciatoia->setContext(Qt::WindowShortcut);
        connect(scorciatoia, &QShortcut::activated, this, [this] {
            if (isEnabled() && isVisible()) click();
        });
    }
}

QSize PulsantePrincipale::sizeHint() const {
    const QFontMetrics m(font());
    return {m.horizontalAdvance(text()) + 2 * orizzontale, m.height() + 2 * verticale};
}

void PulsantePrincipale::changeEvent(QEvent* e) {
    // paintEvent picks the fill's opacity from isEnabled(), so a change of state needs a repaint.
    if (e->type() == QEvent::EnabledChange) update();
    QAbstractButton::changeEvent(e);
}

void PulsantePrincipale::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    Stile::riempiArrotondato(p, QRectF(rect()), 7,
                             Stile::conOpacita(Stile::pieno(), isEnabled() ? 1.0 : 0.4));
    p.setFont(font());
    p.setPen(Qt::black);  // black on orange in both appearances
    // The inset equals the padding sizeHint adds, so at the hinted size exactly the text's own box
    // remains.
    p.drawText(rect().adjusted(orizzontale, verticale, -orizzontale, -verticale),
               Qt::AlignCenter | Qt::TextSingleLine, text());
    if (hasFocus()) Stile::disegnaFuoco(p, QRectF(rect()), 7, palette());
}
