/*
 * Keeps a widget as high as its content, up to a limit, and scrolls beyond it. costruisci puts the
 * content in a scroll area for a finite limit or straight in the layout for an infinite one;
 * misura finds the content's height and applicaAltezza fixes it on the part. Changes of content or
 * size reach misura through misuraPresto, which queues it. The two functions at the end mark
 * widgets and add up their heights.
 */
#include "parte_che_scorre.h"

#include <QEvent>
#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {
constexpr const char* proprietaFissa = "sentoraParteFissa";
}

ParteCheScorre::ParteCheScorre(double limite, QWidget* contenuto, QWidget* genitore)
    : QWidget(genitore), limite_(limite), contenuto_(contenuto) {
    auto* d = new QVBoxLayout(this);
    d->setContentsMargins(0, 0, 0, 0);
    d->setSpacing(0);
    contenuto_->installEventFilter(this);
    costruisci();
}

void ParteCheScorre::costruisci() {
    auto* d = static_cast<QVBoxLayout*>(layout());
    const bool infinito = std::isinf(limite_) && limite_ > 0;
    if (infinito) {
        if (area_) {
            // Takes the content out before the area goes: QScrollArea deletes the widget it holds.
            area_->takeWidget();
            d->removeWidget(area_);
            area_->deleteLater();
            area_ = nullptr;
        }
        contenuto_->setParent(this);
        d->addWidget(contenuto_);
        contenuto_->show();
        altezza_.reset();
        setMinimumHeight(0);
        // Undoes the fixed height left by a finite limit.
        setMaximumHeight(QWIDGETSIZE_MAX);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        return;
    }
    if (!area_) {
        // Does nothing on the first build, when the content isn't in the layout yet.
        d->removeWidget(contenuto_);
        area_ = new QScrollArea(this);
        area_->setFrameShape(QFrame::NoFrame);
        area_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        area_->setWidgetResizable(true);
        area_->viewport()->setAutoFillBackground(false);
        area_->setWidget(contenuto_);
        contenuto_->setAutoFillBackground(false);
        contenuto_->show();
        d->addWidget(area_);
    }
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    applicaAltezza();
    misura();
}

void ParteCheScorre::impostaLimite(double limite) {
    limite_ = limite;
    costruisci();
}

void ParteCheScorre::misura(int larghezzaParte) {
    if (!area_ || misurando_) return;
    misurando_ = true;
    // The width the content has when no scroll bar is needed: measuring at that width keeps a
    // content that fits from growing a scroll bar that would make it taller.
    int larghezza = (larghezzaParte >= 0 ? larghezzaParte : area_->width()) - 2 * area_->frameWidth();
    if (larghezza <= 0) larghezza = contenuto_->sizeHint().width();
    int h = contenuto_->hasHeightForWidth() ? contenuto_->heightForWidth(larghezza) : -1;
    if (h < 0) h = contenuto_->sizeHint().height();
    // The upper bound is never below the lower, which std::clamp requires.
    h = std::clamp(h, contenuto_->minimumHeight(), std::max(contenuto_->minimumHeight(), contenuto_->maximumHeight()));
    const bool cambiata = altezza_ != h;
    altezza_ = h;
    applicaAltezza();
    misurando_ = false;
    // Emitted after the flag is cleared, so a slot may call misura again.
    if (cambiata) emit altezzaCambiata(h);
}

void ParteCheScorre::applicaAltezza() {
    if (!area_) return;
    const double voluta = altezza_ ? std::min<double>(limite_, *altezza_) : limite_;
    // A limit of 300.4 with content 500 high gives 301; content 250 high gives 250.
    const int h = std::max(0, static_cast<int>(std::ceil(voluta)));
    if (minimumHeight() != h || maximumHeight() != h) setFixedHeight(h);
}

bool ParteCheScorre::eventFilter(QObject* oggetto, QEvent* evento) {
    if (oggetto == contenuto_ && area_) {
        const auto t = evento->type();
        if (t == QEvent::LayoutRequest || t == QEvent::Show || t == QEvent::FontChange ||
            t == QEvent::ContentsRectChange)
            misuraPresto();
    }
    return QWidget::eventFilter(oggetto, evento);
}

void ParteCheScorre::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    misuraPresto();
}

void ParteCheScorre::misuraPresto() {
    // Changing our own height from inside a resize or layout pass would be overridden by the
    // pass still running: measure right after it instead.
    if (inAttesa_) return;
    // Many requests in one pass end in one measure.
    inAttesa_ = true;
    // With this as context, Qt drops the queued call if the part is destroyed first.
    QMetaObject::invokeMethod(this, [this] {
        inAttesa_ = false;
        misura();
    }, Qt::QueuedConnection);
}

void segnaParteFissa(QWidget* w) {
    if (w) w->setProperty(proprietaFissa, true);
}

int altezzaFissa(const QWidget* antenato) {
    if (!antenato) return 0;
    int somma = 0;
    const auto figli = antenato->findChildren<QWidget*>();
    for (const QWidget* w : figli) {
        // isVisibleTo counts parts even before the window is shown. A marked widget inside another
        // marked one would be counted twice.
        if (w->property(proprietaFissa).toBool() && w->isVisibleTo(antenato)) somma += w->height();
    }
    return somma;
}
