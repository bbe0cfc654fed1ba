/*
 * Paints one tile from three stored values, and repaints it when imposta changes one of them.
 * sizeHint, which is also the minimum size, and paintEvent use the same two fonts, margin and gap,
 * so a change to the layout must be made in both. Colours are looked up at each paint and not
 * kept.
 */
#include "contatore.h"

#include <QFontMetrics>
#include <QPainter>

#include "stile.h"

namespace {
constexpr int margine = 10;
constexpr int spaziatura = 2;
QFont fontValore() { return Stile::carattere(22, QFont::Medium); }
} // namespace

Contatore::Contatore(const QString& titolo, int valore, bool evidenzia, QWidget* genitore)
    : QWidget(genitore), titolo_(titolo), valore_(valore), evidenzia_(evidenzia) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(titolo_ + ": " + testoValore());
}

void Contatore::imposta(const QString& titolo, int valore, bool evidenzia) {
    if (titolo == titolo_ && valore == valore_ && evidenzia == evidenzia_) return;
    // testoValore() still gives the old count here, so this comparison has to come before the
    // assignments. A change of highlight alone moves no text: it repaints without asking the
    // layout for a new size.
    const bool misura = titolo != titolo_ || testoValore() != QString::number(valore);
    titolo_ = titolo;
    valore_ = valore;
    evidenzia_ = evidenzia;
    setAccessibleName(titolo_ + ": " + testoValore());
    if (misura) updateGeometry();
    update();
}

QString Contatore::testoValore() const { return QString::number(valore_); }

QSize Contatore::sizeHint() const {
    const QFontMetrics a(Stile::richiamo()), b(fontValore());
    const int larga = qMax(a.horizontalAdvance(titolo_), b.horizontalAdvance(testoValore()));
    // With a caption 60 wide and 14 high and a count 30 wide and 27 high, this gives 60 + 20 = 80
    // by 14 + 2 + 27 + 20 = 63.
    return {larga + 2 * margine, a.height() + spaziatura + b.height() + 2 * margine};
}

void Contatore::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette& pal = palette();
    const QColor sfondo = evidenzia_ ? Stile::conOpacita(Stile::colore(), 0.12)
                                     : Stile::conOpacita(Stile::primario(pal), 0.05);
    Stile::riempiArrotondato(p, QRectF(rect()), 8, sfondo);

    const QFont fa = Stile::richiamo(), fb = fontValore();
    const QFontMetrics a(fa), b(fb);
    const QRect dentro = rect().adjusted(margine, margine, -margine, -margine);
    p.setFont(fa);
    p.setPen(evidenzia_ ? Stile::colore() : Stile::secondario(pal));
    p.drawText(QRect(dentro.left(), dentro.top(), dentro.width(), a.height()),
               Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               a.elidedText(titolo_, Qt::ElideRight, dentro.width()));
    p.setFont(fb);
    p.setPen(evidenzia_ ? Stile::colore() : Stile::primario(pal));
    p.drawText(QRect(dentro.left(), dentro.top() + a.height() + spaziatura, dentro.width(), b.height()),
               Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, testoValore());
}
