/*
 * Measures and paints one event row: four fixed-width columns, then a wrapped detail of up to
 * three lines with an optional smaller line below. sizeHint and paint both read the event through
 * a pointer stored in the model and count detail lines with righeDettaglio, so the two must change
 * together or text will be cut or leave gaps.
 */
#include "riga_evento.h"

#include <QAbstractItemView>
#include <QPainter>

#include <cmath>

#include "formato_ora.h"
#include "stile.h"

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

const QFont& monoRichiamo() {
    static const QFont f = [] {
        QFont m(QStringLiteral("DejaVu Sans Mono"));
        m.setStyleHint(QFont::Monospace);
        m.setPixelSize(12);
        return m;
    }();
    return f;
}

constexpr int alto = 3; // inset above and below

} // namespace

TintaRiga RigaEvento::tinta(const Evento& e) {
    return tintaRiga(e.giaDecisa(), !e.attenzione.empty(), e.eliminazione(), e.esito.value_or(std::string()));
}

QColor RigaEvento::colore(TintaRiga t, const QPalette& p) {
    switch (t) {
    case TintaRiga::grigia: return Stile::conOpacita(QColor(142, 142, 147), 0.12);
    case TintaRiga::arancione: return Stile::conOpacita(Stile::colore(), 0.15);
    case TintaRiga::rossa: return Stile::conOpacita(Stile::scuro(p) ? QColor(255, 69, 58) : QColor(255, 59, 48), 0.12);
    case TintaRiga::nessuna: break;
    }
    // Alpha 0 is what paint tests to skip the background fill.
    return Qt::transparent;
}

// Estimates the wrapped lines without laying out the text, capped at 3. With 350 px and 7 px
// characters a line holds 50, so 120 characters give (120 + 49) / 50 = 3. An empty piece between
// newlines still counts as one line, and a width of 0 or less gives 1.
int RigaEvento::righeDettaglio(const QString& testo, int larghezza) {
    if (larghezza <= 0) return 1;
    QFontMetrics fm(monoRichiamo());
    // A monospaced font: the count of characters per line is exact enough, and costs nothing.
    const int perRiga = std::max(1, larghezza / std::max(1, fm.horizontalAdvance(QLatin1Char('m'))));
    int righe = 0;
    for (const QStringView pezzo : QStringView(testo).split(u'\n')) {
        righe += std::max<int>(1, static_cast<int>((pezzo.size() + perRiga - 1) / perRiga));
        if (righe >= 3) return 3;
    }
    return std::max(1, righe);
}

namespace {
// Goes negative in a view narrower than the columns; righeDettaglio then answers 1.
int larghezzaDettaglio(int totale) {
    return totale - RigaEvento::margine * 2 - RigaEvento::ora - RigaEvento::chi - RigaEvento::progetto - RigaEvento::cosa;
}
} // namespace

QSize RigaEvento::sizeHint(const QStyleOptionViewItem& o, const QModelIndex& i) const {
    // The role carries a bare address, so the event must stay alive while the view uses it. Null
    // gives the row no size.
    const auto* e = static_cast<const Evento*>(i.data(ruoloEvento).value<const void*>());
    if (!e) return {0, 0};
    const int largo = o.widget ? static_cast<const QAbstractItemView*>(o.widget)->viewport()->width() : 980;
    const int linea = QFontMetrics(monoRichiamo()).lineSpacing();
    int h = righeDettaglio(q(e->dettaglio()), larghezzaDettaglio(largo)) * linea;
    if (e->decisione() || !e->attenzione.empty()) h += 2 + QFontMetrics(Stile::didascalia()).height();
    // The taller of the detail block and the column text, plus the insets. Two lines of 14 with a
    // 13 px second line give 28 + 2 + 13 + 6 = 49.
    return {largo, std::max(h, QFontMetrics(Stile::richiamo()).height()) + 2 * alto};
}

void RigaEvento::paint(QPainter* p, const QStyleOptionViewItem& o, const QModelIndex& i) const {
    const auto* e = static_cast<const Evento*>(i.data(ruoloEvento).value<const void*>());
    if (!e) return;
    p->save();
    const QRect r = o.rect;
    const QPalette& pal = o.palette;
    QColor fondo = colore(tinta(*e), pal);
    if (fondo.alpha() > 0) p->fillRect(r, fondo);
    // Translucent and painted over the tint, so a selected row still shows its colour.
    if (o.state & QStyle::State_Selected) p->fillRect(r, Stile::conOpacita(pal.color(QPalette::Highlight), 0.25));

    const QFont richiamo = Stile::richiamo();
    QFontMetrics fm(richiamo);
    const int y = r.top() + alto;
    int x = r.left() + margine;
    // Each call moves x on by the column's full width, so the order of calls is the order on
    // screen, and x ends where the detail begins. The text gets 6 px less, which keeps neighbours
    // apart.
    auto colonna = [&](int largo, const QString& testo, const QFont& f, const QColor& c) {
        p->setFont(f);
        p->setPen(c);
        p->drawText(QRect(x, y, largo - 6, fm.height()), Qt::AlignLeft | Qt::AlignTop,
                    QFontMetrics(f).elidedText(testo, Qt::ElideRight, largo - 6));
        x += largo;
    };
    const QColor testo = pal.color(QPalette::Text);
    QFont cifre = richiamo;
    cifre.setFamily(QStringLiteral("DejaVu Sans Mono"));
    colonna(ora, formatoOra(e->data), cifre, testo);
    colonna(chi, q(e->chi()), e->eAgente() ? Stile::carattere(12, QFont::Medium) : richiamo, testo);
    colonna(progetto, q(e->progettoLeggibile()), richiamo, testo);
    colonna(cosa, q(e->cosa()), richiamo, testo);

    // The detail: up to three lines of the monospaced callout, then the second line.
    const int largo = std::max(0, r.right() - margine - x);
    const QString dettaglio = q(e->dettaglio());
    const int linea = QFontMetrics(monoRichiamo()).lineSpacing();
    const int righe = righeDettaglio(dettaglio, largo);
    p->setFont(monoRichiamo());
    p->setPen(testo);
    p->setClipRect(QRect(x, y, largo, righe * linea));
    // The rectangle is one line taller than the clip, which cuts longer text after the counted
    // lines. Clipping must be off again before the second line, which lies below it.
    p->drawText(QRect(x, y, largo, righe * linea + linea), Qt::AlignLeft | Qt::AlignTop | Qt::TextWrapAnywhere, dettaglio);
    p->setClipping(false);
    const std::optional<std::string> decisione = e->decisione();
    // The pointer refers to the local optional's string, so decisione has to stay a named variable
    // during the call.
    SecondaRiga seconda = secondaRiga(decisione ? &*decisione : nullptr, e->attenzione);
    if (!seconda.testo.empty()) {
        const QFont dida = Stile::didascalia();
        p->setFont(dida);
        p->setPen(seconda.arancione ? Stile::colore() : Stile::secondario(pal));
        p->drawText(QRect(x, y + righe * linea + 2, largo, QFontMetrics(dida).height()), Qt::AlignLeft | Qt::AlignTop,
                    QFontMetrics(dida).elidedText(q(seconda.testo), Qt::ElideRight, largo));
    }
    p->restore();
}
