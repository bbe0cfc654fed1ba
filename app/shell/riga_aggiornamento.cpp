/*
 * Shows a row with a symbol, a sentence and a button while the update controller offers a version,
 * and hides it otherwise. The constructor builds the parts once and connects them to the
 * controller; from then on segui alone sets the text, the accessible name and the visibility. With
 * the test events on, each showing also reports where the row and its button are.
 */
#include "riga_aggiornamento.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

#include "aggiornamenti.h"
#include "eventi_prova.h"
#include "lingua.h"
#include "stile.h"

RigaAggiornamento::RigaAggiornamento(Aggiornamenti& aggiornamenti, QColor colore, QWidget* genitore)
    : QWidget(genitore), aggiornamenti_(aggiornamenti), colore_(std::move(colore)) {
    auto* l = new QHBoxLayout(this);
    l->setContentsMargins(10, 10, 10, 10);
    l->setSpacing(8);
    auto* simbolo = new QLabel(this);
    simbolo->setPixmap(Simboli::immagine(QStringLiteral("arrow.down.circle.fill"), colore_, 18));
    l->addWidget(simbolo, 0, Qt::AlignVCenter);
    testo_ = new QLabel(this);
    testo_->setObjectName(QStringLiteral("testoAggiornamento"));
    // Left to itself, QLabel guesses whether a text is markup; the version must appear exactly as
    // it is.
    testo_->setTextFormat(Qt::PlainText);
    testo_->setWordWrap(true);
    testo_->setFont(Stile::richiamo());
    l->addWidget(testo_, 1, Qt::AlignVCenter);
    installa_ = new QPushButton(QString::fromStdString(L("Installa…", "Install…")), this);
    installa_->setObjectName(QStringLiteral("installaAggiornamento"));
    Stile::conAria(installa_);
    installa_->setAutoDefault(false);
    l->addWidget(installa_, 0, Qt::AlignVCenter);
    // The click does not hide the row: it goes when the controller signals that the version has
    // changed.
    connect(installa_, &QPushButton::clicked, &aggiornamenti_, &Aggiornamenti::apriPaginaDisponibile);
    connect(&aggiornamenti_, &Aggiornamenti::versioneDisponibileCambiata, this, &RigaAggiornamento::segui);
    // A version found before this row existed sends it no signal, so the present state is read
    // once here.
    segui();
}

void RigaAggiornamento::segui() {
    const auto& v = aggiornamenti_.versioneDisponibile();
    if (!v) {
        testo_->clear();
        setAccessibleName(QString());
        hide();
        return;
    }
    // The sentence is built around the version: 1.2 gives "È disponibile la versione 1.2" or
    // "Version 1.2 is available", the Italian tail being empty.
    testo_->setText(QString::fromStdString(L("È disponibile la versione ", "Version ")) + *v +
                    QString::fromStdString(L("", " is available")));
    // Read as one element: the sentence and what the button does.
    setAccessibleName(testo_->text() + QStringLiteral(", ") + installa_->text());
    show();
}

void RigaAggiornamento::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    Stile::riempiArrotondato(p, QRectF(rect()), 8, Stile::conOpacita(colore_, 0.1));
}

void RigaAggiornamento::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (!EventiProva::attivi()) return;
    // Where the row and its button are on screen, once the popup has placed them.
    QTimer::singleShot(0, this, [this] {
        // The row may have been hidden again before the timer fired, and its position would then
        // mean nothing.
        if (!isVisible()) return;
        const QRect r(mapToGlobal(QPoint(0, 0)), size());
        const QRect b(installa_->mapToGlobal(QPoint(0, 0)), installa_->size());
        EventiProva::scrivi({{"evento", "riga-aggiornamento"}, {"testo", testo_->text().toStdString()},
                             {"x", r.x()}, {"y", r.y()}, {"w", r.width()}, {"h", r.height()},
                             {"pulsante", {{"x", b.x()}, {"y", b.y()}, {"w", b.width()}, {"h", b.height()}}}});
    });
}
