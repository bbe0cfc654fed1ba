/*
 * Paints a fixed picture of a Codex entry: a dark rounded card with two lines of text on the left
 * and a green approval mark on the right. Apart from the name, the texts come from AvvisoCodex,
 * and the widget adds no changing state of its own. The size hints and paintEvent share the
 * constants, fonts and larghezzaMarchio below, so a change to the spacing must keep them in step.
 */
#include "disegno_codex.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>

#include "avviso_codex.h"
#include "stile.h"

namespace {

using Stile::carattere;

// The terminal's line in a fixed-width face, as Codex shows it.
const QFont& percorsoF() {
    // Built on the first call, not at program start, because a QFont needs the application object
    // to exist.
    static const QFont f = [] {
        QFont m = carattere(11, QFont::Normal);
        m.setFamilies({QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Monospace")});
        m.setStyleHint(QFont::Monospace);
        return m;
    }();
    return f;
}
const QFont& statoF() {
    static const QFont f = carattere(11, QFont::DemiBold);
    return f;
}
const QFont& nomeF() {
    static const QFont f = carattere(12, QFont::DemiBold);
    return f;
}

constexpr int margineX = 12, margineY = 9, spazio = 10, minimoFlessibile = 8;
constexpr int marchioA = 22, marchioMargine = 9, spunta = 10;

int larghezzaMarchio() {
    // The word, the tick, a gap of 4 and 9 on each side: a word 60 wide gives 60 + 10 + 4 + 18 =
    // 92.
    return QFontMetrics(statoF()).horizontalAdvance(QString::fromStdString(AvvisoCodex::stato())) + spunta + 4 +
           2 * marchioMargine;
}

} // namespace

DisegnoCodex::DisegnoCodex(QWidget* genitore) : QWidget(genitore) {
    setAccessibleName(QString::fromStdString(AvvisoCodex::etichettaVoce()));
    setFocusPolicy(Qt::NoFocus);
    setMaximumWidth(larghezzaMassima);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize DisegnoCodex::sizeHint() const {
    QFontMetrics p(percorsoF()), n(nomeF());
    int alto = std::max(p.height() + 3 + n.height(), marchioA) + 2 * margineY;
    return {larghezzaMassima, alto};
}

QSize DisegnoCodex::minimumSizeHint() const {
    QFontMetrics p(percorsoF()), n(nomeF());
    // The path line elides; the name and the mark stay whole.
    Q_UNUSED(p);
    int testo = n.horizontalAdvance(QStringLiteral("Sentora"));
    return {2 * margineX + testo + minimoFlessibile + larghezzaMarchio(), sizeHint().height()};
}

void DisegnoCodex::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect());
    Stile::riempiArrotondato(p, r, 8, QColor::fromRgbF(0.13f, 0.13f, 0.13f));

    QFontMetrics fp(percorsoF()), fn(nomeF());
    const int altoTesti = fp.height() + 3 + fn.height();
    const int y = (height() - altoTesti) / 2;
    const int marchioL = larghezzaMarchio();
    // At the minimum width this leaves just the name's own width. At 200 wide with a mark of 92 it
    // is 200 - 24 - 8 - 92 = 76; a much narrower widget stops at 0 rather than going negative.
    const int largoTesti = std::max(0, width() - 2 * margineX - minimoFlessibile - marchioL);
    p.setFont(percorsoF());
    p.setPen(QColor::fromRgbF(1, 1, 1, 0.6f));
    p.drawText(QRect(margineX, y, largoTesti, fp.height()), Qt::AlignLeft | Qt::AlignVCenter,
               fp.elidedText(QString::fromStdString(AvvisoCodex::percorso()), Qt::ElideRight, largoTesti));
    p.setFont(nomeF());
    p.setPen(Qt::white);
    p.drawText(QRect(margineX, y + fp.height() + 3, largoTesti, fn.height()), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Sentora"));

    // The entries' mark once approved: a green capsule with a tick and the word.
    QRectF capsula(width() - margineX - marchioL, (height() - marchioA) / 2.0, marchioL, marchioA);
    QPainterPath c;
    c.addRoundedRect(capsula, marchioA / 2.0, marchioA / 2.0);
    p.fillPath(c, QColor::fromRgbF(0.2f, 0.7f, 0.35f));
    QPen tratto(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(tratto);
    const QPointF o(capsula.left() + marchioMargine, capsula.center().y());
    QPainterPath v;
    // Offsets run from the tick's left end, with y growing downwards: down to (3.5, 3.5), then up
    // to (10, -4).
    v.moveTo(o + QPointF(0, 0));
    v.lineTo(o + QPointF(spunta * 0.35, spunta * 0.35));
    v.lineTo(o + QPointF(spunta, -spunta * 0.4));
    p.drawPath(v);
    p.setFont(statoF());
    // The white pen set for the tick also colours this word.
    p.drawText(QRectF(o.x() + spunta + 4, capsula.top(), capsula.right() - o.x() - spunta - 4, capsula.height()),
               Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdString(AvvisoCodex::stato()));
}
