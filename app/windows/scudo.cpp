/*
 * Draws the shield from vector paths, so one set of proportions serves every size. iconaScudo
 * renders it afresh at each side length, which keeps small icons from being scaled down from a big
 * one.
 */
#include "scudo.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <algorithm>

namespace {

const QColor arancione(0xFF, 0x95, 0x00);
const QColor verde(0x34, 0xC7, 0x59);

} // namespace

QImage disegnaScudo(int lato, bool allarme) {
    QImage img(lato, lato, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // Coordinates are fractions of the side: at 32 px the tip, 0.96 * s, lands at 30.72.
    const double s = lato;
    // A shield: flat top with rounded shoulders, sides curving down to a point.
    QPainterPath scudo;
    scudo.moveTo(0.50 * s, 0.04 * s);
    scudo.cubicTo(0.64 * s, 0.12 * s, 0.78 * s, 0.15 * s, 0.90 * s, 0.15 * s);
    scudo.cubicTo(0.90 * s, 0.55 * s, 0.78 * s, 0.80 * s, 0.50 * s, 0.96 * s);
    scudo.cubicTo(0.22 * s, 0.80 * s, 0.10 * s, 0.55 * s, 0.10 * s, 0.15 * s);
    scudo.cubicTo(0.22 * s, 0.15 * s, 0.36 * s, 0.12 * s, 0.50 * s, 0.04 * s);
    p.fillPath(scudo, allarme ? arancione : verde);
    // The floor on the width matters below about 14 px; at 16 px the stroke is already 1.76.
    QPen penna(Qt::white, std::max(1.5, 0.11 * s), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(penna);
    if (allarme) {
        p.drawLine(QPointF(0.50 * s, 0.27 * s), QPointF(0.50 * s, 0.56 * s));
        // Without this the thick pen would outline the dot too and swell its radius by half the
        // stroke.
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        const double r = std::max(0.9, 0.065 * s);
        p.drawEllipse(QPointF(0.50 * s, 0.72 * s), r, r);
    } else {
        QPainterPath spunta;
        spunta.moveTo(0.32 * s, 0.50 * s);
        spunta.lineTo(0.45 * s, 0.63 * s);
        spunta.lineTo(0.69 * s, 0.36 * s);
        p.drawPath(spunta);
    }
    return img;
}

QIcon iconaScudo(bool allarme) {
    QIcon icona;
    for (int lato : {16, 22, 24, 32, 48}) icona.addPixmap(QPixmap::fromImage(disegnaScudo(lato, allarme)));
    return icona;
}
