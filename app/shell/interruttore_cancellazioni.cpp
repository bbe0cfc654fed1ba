#include "interruttore_cancellazioni.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QVBoxLayout>

#include "cancellazioni_desktop.h"
#include "interruttore_disegnato.h"
#include "lingua.h"
#include "stile.h"

InterruttoreCancellazioni::InterruttoreCancellazioni(QWidget* genitore) : QWidget(genitore) {
    auto* colonna = new QVBoxLayout(this);
    colonna->setContentsMargins(0, 0, 0, 0);
    colonna->setSpacing(4);
    // Top only: a left alignment would hold the wrapped caption to its own short width hint.
    colonna->setAlignment(Qt::AlignTop);
    // The same switch as every other section (the drawn one in the pictures), its text beside it.
    const QString testo = QString::fromStdString(
        L("Avvisami quando un'AI cancella file nel progetto", "Notify me when an AI deletes files in a project"));
    casella_ = interruttore(testo, this);
    casella_->setObjectName(QStringLiteral("interruttoreCancellazioni"));
    casella_->setChecked(CancellazioniDesktop::acceso());
    connect(casella_, &QAbstractButton::clicked, this, [](bool v) { CancellazioniDesktop::impostaAcceso(v); });
    auto* etichetta = new QLabel(testo, this);
    etichetta->setObjectName(QStringLiteral("etichettaCancellazioni"));
    etichetta->setTextFormat(Qt::PlainText);
    etichetta->setBuddy(casella_);
    auto* riga = new QHBoxLayout;
    riga->setSpacing(8);
    riga->addWidget(casella_, 0, Qt::AlignTop);
    riga->addWidget(etichetta, 1);
    auto* spiegazione = new QLabel(
        QString::fromStdString(L("La notifica ha il pulsante «Ripristina»: rimette i file dov'erano, dalla copia "
                                 "della Rete di sicurezza.",
                                 "The notification has a \u201CRestore\u201D button: it puts the files back where they were, "
                                 "from the Safety Net copy.")),
        this);
    spiegazione->setObjectName(QStringLiteral("spiegazioneCancellazioni"));
    spiegazione->setTextFormat(Qt::PlainText);
    spiegazione->setWordWrap(true); // the whole text, never cut, within the width given
    QFont f = spiegazione->font();
    f.setPixelSize(12);
    spiegazione->setFont(f);
    // The secondary text colour of the palette in use: the placeholder role is dark on a dark
    // palette.
    Stile::coloraTesto(spiegazione, Stile::secondario(palette()));
    colonna->addLayout(riga);
    colonna->addWidget(spiegazione);
}

bool InterruttoreCancellazioni::acceso() const { return casella_->isChecked(); }
