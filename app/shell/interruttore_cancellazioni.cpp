#include "interruttore_cancellazioni.h"

#include <QCheckBox>
#include <QLabel>
#include <QPalette>
#include <QVBoxLayout>

#include "cancellazioni_desktop.h"
#include "lingua.h"

InterruttoreCancellazioni::InterruttoreCancellazioni(QWidget* genitore) : QWidget(genitore) {
    auto* colonna = new QVBoxLayout(this);
    colonna->setContentsMargins(0, 0, 0, 0);
    colonna->setSpacing(4);
    // Top only: a left alignment would hold the wrapped caption to its own short width hint.
    colonna->setAlignment(Qt::AlignTop);
    casella_ = new QCheckBox(QString::fromStdString(L("Avvisami quando un'AI cancella file nel progetto",
                                                      "Notify me when an AI deletes files in a project")),
                             this);
    casella_->setChecked(CancellazioniDesktop::acceso());
    connect(casella_, &QCheckBox::toggled, this, [](bool v) { CancellazioniDesktop::impostaAcceso(v); });
    spiegazione_ = new QLabel(
        QString::fromStdString(L("La notifica ha il pulsante «Ripristina»: rimette i file dov'erano, dalla copia "
                                 "della Rete di sicurezza.",
                                 "The notification has a «Restore» button: it puts the files back where they were, "
                                 "from the Safety Net copy.")),
        this);
    spiegazione_->setTextFormat(Qt::PlainText);
    spiegazione_->setWordWrap(true); // the whole text, never cut, within the width given
    QFont f = spiegazione_->font();
    f.setPixelSize(12);
    spiegazione_->setFont(f);
    spiegazione_->setForegroundRole(QPalette::PlaceholderText);
    colonna->addWidget(casella_);
    colonna->addWidget(spiegazione_);
}

bool InterruttoreCancellazioni::acceso() const { return casella_->isChecked(); }
