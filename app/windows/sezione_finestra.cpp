#include "sezione_finestra.h"

#include <QLabel>
#include <QVBoxLayout>

#include "stile.h"

SezioneFinestra::SezioneFinestra(const QString& titolo, QWidget* contenuto, QWidget* genitore)
    : QWidget(genitore) {
    auto* disposizione = new QVBoxLayout(this);
    disposizione->setContentsMargins(0, 0, 0, 0);
    disposizione->setSpacing(10);
    titolo_ = new QLabel(titolo, this);
    titolo_->setTextFormat(Qt::PlainText);
    titolo_->setFont(Stile::carattere(16, QFont::DemiBold));
    titolo_->setWordWrap(true);
    // The whole width: a long title wraps only where the column ends, never inside its own short hint.
    disposizione->addWidget(titolo_);
    impostaContenuto(contenuto);
}

void SezioneFinestra::impostaContenuto(QWidget* contenuto) {
    if (contenuto_) {
        layout()->removeWidget(contenuto_);
        contenuto_->hide();
        contenuto_->deleteLater();
    }
    contenuto_ = contenuto;
    if (contenuto_) layout()->addWidget(contenuto_);
}
