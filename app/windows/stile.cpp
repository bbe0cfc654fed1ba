/*
 * Supplies colours and fonts, a focus ring and button widths kept up by event filters, and tinted
 * symbols made from SVG files. Each filter is created once and shared by the widgets given to
 * mostraFuoco or conAria; the ring depends on a dynamic property that its filter writes on focus
 * and reads on paint. In Simboli a request goes from disegna to immagine to disegno, through two
 * caches kept until usaCartella changes the folder. The caches have no locking, so calls belong on
 * the GUI thread.
 */
#include "stile.h"

#include <QPushButton>

#include <QCheckBox>
#include <QFile>
#include <QFocusEvent>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOptionButton>
#include <QSvgRenderer>
#include <QWidget>

#include "identita.h"

namespace Stile {

QColor nsColore() {
    static const QColor c(255, 149, 0);
    return c;
}

QColor colore() {
    static const QColor c = nsColore();
    return c;
}

QColor pieno() {
    static const QColor c(255, 149, 0);
    return c;
}

bool scuro(const QPalette& tavolozza) {
    return tavolozza.color(QPalette::Window).lightness() < 128;
}

QColor verde(const QPalette& tavolozza) {
    return scuro(tavolozza) ? QColor(0x4A, 0xDE, 0x80) : QColor(0x1F, 0x7A, 0x3A);
}

QColor accento(const QPalette& tavolozza) { return tavolozza.color(QPalette::Highlight); }

QColor primario(const QPalette& tavolozza) { return tavolozza.color(QPalette::WindowText); }

// Scales the alpha already there: 0.5 with an opacity of 0.55 gives 0.275.
QColor conOpacita(QColor c, double opacita) {
    c.setAlphaF(static_cast<float>(c.alphaF() * opacita));
    return c;
}

QColor secondario(const QPalette& tavolozza) { return conOpacita(primario(tavolozza), 0.55); }
QColor terziario(const QPalette& tavolozza) { return conOpacita(primario(tavolozza), 0.30); }

QFont carattere(int pixel, QFont::Weight peso) {
    QFont f;
    f.setPixelSize(pixel);
    f.setWeight(peso);
    return f;
}

QFont corpo() { return carattere(13); }
QFont richiamo() { return carattere(12); }
QFont didascalia() { return carattere(10); }
QFont intestazione() { return carattere(13, QFont::DemiBold); }
QFont titolo3() { return carattere(15); }
QFont titolo() { return carattere(22); }

// Three roles are set because labels, text fields and buttons each read a different one.
void coloraTesto(QWidget* w, const QColor& c) {
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, c);
    p.setColor(QPalette::Text, c);
    p.setColor(QPalette::ButtonText, c);
    w->setPalette(p);
}

void riempiArrotondato(QPainter& p, const QRectF& r, double raggio, const QColor& c) {
    QPainterPath percorso;
    percorso.addRoundedRect(r, raggio, raggio);
    p.fillPath(percorso, c);
}

void disegnaFuoco(QPainter& p, const QRectF& r, double raggio, const QPalette& tavolozza) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(primario(tavolozza), 2));
    p.setBrush(Qt::NoBrush);
    // A 2 pixel pen straddles its path, so moving the path in by 1 keeps the whole stroke inside
    // r.
    p.drawRoundedRect(r.adjusted(1, 1, -1, -1), raggio, raggio);
    p.restore();
}

namespace {

const char* const daTastiera = "sentoraFuocoDaTastiera";

// Paints the widget as it would, then the ring over it.
class AnelloFuoco : public QObject {
public:
    bool eventFilter(QObject* o, QEvent* e) override {
        auto* w = static_cast<QWidget*>(o);
        if (e->type() == QEvent::FocusIn) {
            // Everything but a mouse click counts as the keyboard, including focus set by code or
            // by the window becoming active.
            w->setProperty(daTastiera, static_cast<QFocusEvent*>(e)->reason() != Qt::MouseFocusReason);
            return false;
        }
        if (e->type() != QEvent::Paint || !w->hasFocus() || !w->property(daTastiera).toBool()) return false;
        // Handled here: the widget's own painting first (event() does not pass the filters again).
        static_cast<QObject*>(w)->event(e);
        // Opened only after the widget's own painter has finished, since a widget takes one
        // painter at a time.
        QPainter p(w);
        QRectF r = QRectF(w->rect());
        double raggio = 5;
        if (auto* c = qobject_cast<QCheckBox*>(w)) {
            QStyleOptionButton o;
            o.initFrom(c);
            o.text = c->text();
            // The ring sits 2 pixels outside the indicator, then is cut to the widget: an
            // indicator at x 0, 16 wide, gives 0 to 18 instead of -2 to 18.
            r = QRectF(c->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &o, c).adjusted(-2, -2, 2, 2) &
                       c->rect());
            raggio = 4;
        }
        disegnaFuoco(p, r, raggio, w->palette());
        // True ends the event here; otherwise the widget would paint again and cover the ring.
        return true;
    }
};

} // namespace

bool fuocoDaTastiera(const QWidget* w) { return w->property(daTastiera).toBool(); }

namespace {

class Aria : public QObject {
public:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Polish || e->type() == QEvent::FontChange || e->type() == QEvent::Show)
            if (auto* b = qobject_cast<QPushButton*>(o)) misura(b);
        return false;
    }
    static void misura(QPushButton* b) {
        // A 60 pixel text with a 16 pixel icon needs 60 + 28 + 16 + 4 = 108.
        int serve = b->fontMetrics().horizontalAdvance(b->text()) + 2 * 14;
        if (!b->icon().isNull()) serve += b->iconSize().width() + 4;
        if (b->minimumWidth() != serve) b->setMinimumWidth(serve);
    }
};

} // namespace

void conAria(QPushButton* b) {
    static Aria* aria = new Aria;
    b->installEventFilter(aria);
    Aria::misura(b);
}

void mostraFuoco(QWidget* w) {
    static AnelloFuoco* anello = new AnelloFuoco;
    w->installEventFilter(anello);
}

} // namespace Stile

namespace Simboli {

namespace {

QString& cartellaScelta() {
    static QString c;
    return c;
}

struct Cache {
    QHash<QString, QSvgRenderer*> disegni;  // nullptr remembers a missing or broken file
    QHash<QString, QPixmap> immagini;
};

Cache& cache() {
    static Cache c;
    return c;
}

QSvgRenderer* disegno(const QString& nome) {
    Cache& c = cache();
    // A remembered nullptr counts as found, so a missing file is looked for once; adding it later
    // shows up only after usaCartella.
    auto it = c.disegni.find(nome);
    if (it != c.disegni.end()) return it.value();
    QSvgRenderer* r = nullptr;
    // Names come from our own code, but keep them to plain symbol names all the same.
    const bool nomeSano = !nome.isEmpty() && !nome.contains('/') && !nome.startsWith('.');
    if (nomeSano) {
        const QString file = cartella() + "/" + nome + ".svg";
        if (QFile::exists(file)) {
            r = new QSvgRenderer(file);
            if (!r->isValid()) {
                delete r;
                r = nullptr;
            }
        }
    }
    c.disegni.insert(nome, r);
    return r;
}

} // namespace

QString cartella() {
    if (!cartellaScelta().isEmpty()) return cartellaScelta();
    const std::string risorse = Identita::cartellaRisorse();
    return risorse.empty() ? QString() : QString::fromStdString(risorse) + "/simboli";
}

void usaCartella(const QString& c) {
    cartellaScelta() = c;
    // Neither cache key includes the folder, so entries from the old one would otherwise be served
    // for the new.
    Cache& k = cache();
    qDeleteAll(k.disegni);
    k.disegni.clear();
    k.immagini.clear();
}

bool esiste(const QString& nome) { return disegno(nome) != nullptr; }

QPixmap immagine(const QString& nome, const QColor& colore, int lato, double rapporto) {
    if (lato <= 0) return {};
    // HexArgb keeps the alpha in the key, so the same colour at two opacities gets two pixmaps.
    const QString chiave = nome + '|' + colore.name(QColor::HexArgb) + '|' + QString::number(lato) +
                           '|' + QString::number(rapporto);
    Cache& c = cache();
    auto it = c.immagini.constFind(chiave);
    if (it != c.immagini.constEnd()) return it.value();
    QSvgRenderer* r = disegno(nome);
    if (!r) return {};
    // Side 16 at ratio 1.5 gives 24 device pixels; qMax avoids an empty pixmap when rounding
    // reaches 0.
    const int px = qMax(1, qRound(lato * rapporto));
    QPixmap pm(px, px);
    pm.fill(Qt::transparent);
    {
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        QSizeF s = r->defaultSize();
        if (s.isEmpty()) s = QSizeF(px, px);
        // Fits the longer edge and centres the rest: a 24 x 12 drawing in 48 pixels becomes 48 x
        // 24, placed 12 down from the top.
        s.scale(px, px, Qt::KeepAspectRatio);
        const QRectF dove((px - s.width()) / 2, (px - s.height()) / 2, s.width(), s.height());
        r->render(&p, dove);
        // The files are drawn in black: paint the wanted colour over what they cover.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(pm.rect(), colore);
    }
    // Set after drawing, so that the painter above worked in device pixels; from here on the
    // pixmap measures about lato logical pixels.
    pm.setDevicePixelRatio(rapporto);
    c.immagini.insert(chiave, pm);
    return pm;
}

void disegna(QPainter& p, const QString& nome, const QRectF& dove, const QColor& colore) {
    const int lato = qRound(qMin(dove.width(), dove.height()));
    const double rapporto = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    const QPixmap pm = immagine(nome, colore, lato, rapporto);
    if (pm.isNull()) return;
    // The square takes the shorter edge: in a 40 x 20 area at the origin, a side of 20 starts at x
    // 10.
    const QPointF angolo(dove.center().x() - lato / 2.0, dove.center().y() - lato / 2.0);
    p.drawPixmap(angolo, pm);
}

} // namespace Simboli
