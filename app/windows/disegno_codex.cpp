#include "disegno_codex.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>

#include "avviso_codex.h"
#include "stile.h"

namespace {

using Stile::carattere;

const QFont& percorsoF() {
    static const QFont f = carattere(11, QFont::Normal);
    return f;
}
const QFont& nomeF() {
    static const QFont f = carattere(12, QFont::DemiBold);
    return f;
}

constexpr int margineX = 12, margineY = 9, spazio = 10, minimoFlessibile = 8;
constexpr int interruttoreL = 38, interruttoreA = 22, pomello = 18;

} // namespace

DisegnoCodex::DisegnoCodex(QWidget* genitore) : QWidget(genitore) {
    setAccessibleName(QString::fromStdString(AvvisoCodex::etichettaVoce()));
    setFocusPolicy(Qt::NoFocus);
    setMaximumWidth(larghezzaMassima);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize DisegnoCodex::sizeHint() const {
    QFontMetrics p(percorsoF()), n(nomeF());
    int alto = std::max(p.height() + 3 + n.height(), interruttoreA) + 2 * margineY;
    return {larghezzaMassima, alto};
}

QSize DisegnoCodex::minimumSizeHint() const {
    QFontMetrics p(percorsoF()), n(nomeF());
    int testo = std::max(p.horizontalAdvance(QString::fromStdString(AvvisoCodex::percorso())),
                         n.horizontalAdvance(QStringLiteral("Sentora")));
    return {2 * margineX + testo + minimoFlessibile + interruttoreL, sizeHint().height()};
}

void DisegnoCodex::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect());
    Stile::riempiArrotondato(p, r, 8, QColor::fromRgbF(0.13f, 0.13f, 0.13f));

    QFontMetrics fp(percorsoF()), fn(nomeF());
    const int altoTesti = fp.height() + 3 + fn.height();
    const int y = (height() - altoTesti) / 2;
    const int largoTesti = std::max(0, width() - 2 * margineX - minimoFlessibile - interruttoreL);
    p.setFont(percorsoF());
    p.setPen(QColor::fromRgbF(1, 1, 1, 0.6f));
    p.drawText(QRect(margineX, y, largoTesti, fp.height()), Qt::AlignLeft | Qt::AlignVCenter,
               fp.elidedText(QString::fromStdString(AvvisoCodex::percorso()), Qt::ElideRight, largoTesti));
    p.setFont(nomeF());
    p.setPen(Qt::white);
    p.drawText(QRect(margineX, y + fp.height() + 3, largoTesti, fn.height()), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Sentora"));

    // The switch, on: a violet capsule with its knob at the right end.
    QRectF capsula(width() - margineX - interruttoreL, (height() - interruttoreA) / 2.0, interruttoreL, interruttoreA);
    QPainterPath c;
    c.addRoundedRect(capsula, interruttoreA / 2.0, interruttoreA / 2.0);
    p.fillPath(c, QColor::fromRgbF(0.49f, 0.33f, 0.96f));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(capsula.center() + QPointF(8, 0), pomello / 2.0, pomello / 2.0);
}
