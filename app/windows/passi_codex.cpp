#include "passi_codex.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "avviso_codex.h"
#include "disegno_codex.h"
#include "stile.h"

namespace {

QLabel* testo(const std::string& t, const QFont& f) {
    auto* l = new QLabel(QString::fromStdString(t));
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    l->setFont(f);
    // The label's own policy: its height follows its width (all its lines, nothing cut). A
    // "minimum" height would be the text's height at a guessed narrower width, and a wide panel
    // would spread its lines apart to fill it.
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return l;
}

} // namespace

PassiCodex::PassiCodex(QWidget* genitore) : QFrame(genitore) {
    auto* pila = new QVBoxLayout(this);
    pila->setContentsMargins(10, 10, 10, 10);
    pila->setSpacing(6);
    titolo_ = testo(AvvisoCodex::titolo(), Stile::intestazione());
    // One short line: wrapped, its height was taken for a narrow guess and left a gap below it.
    titolo_->setWordWrap(false);
    istruzione_ = testo(AvvisoCodex::testo("Sentora"), Stile::corpo());
    disegno_ = new DisegnoCodex;
    nota_ = testo(AvvisoCodex::nota(), Stile::richiamo());
    pila->addWidget(titolo_);
    pila->addWidget(istruzione_);
    pila->addWidget(disegno_, 0, Qt::AlignLeft);
    pila->addWidget(nota_);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    aggiornaColori();
}

void PassiCodex::changeEvent(QEvent* e) {
    if (e->type() == QEvent::PaletteChange) aggiornaColori();
    QFrame::changeEvent(e);
}

void PassiCodex::aggiornaColori() {
    Stile::coloraTesto(nota_, Stile::secondario(palette()));
}

void PassiCodex::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    Stile::riempiArrotondato(p, QRectF(rect()), 8, Stile::conOpacita(Stile::colore(), 0.07));
}
