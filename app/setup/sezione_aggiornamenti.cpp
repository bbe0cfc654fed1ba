/*
 * Offers the daily update check as a switch, explains what the check connects to and adds a button
 * to check at once. Both controls pass straight to the update commands, which hold the setting. No
 * signal reports a change made elsewhere, so the switch is read again whenever the section is
 * shown.
 */
#include "sezione_aggiornamenti.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "comandi_aggiornamenti.h"
#include "identita.h"
#include "interruttore_disegnato.h"
#include "lingua.h"
#include "stile.h"

SezioneAggiornamenti::SezioneAggiornamenti(ComandiAggiornamenti& aggiornamenti, QWidget* genitore)
    : QWidget(genitore), a_(aggiornamenti) {
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(10);
    const QString etichetta =
        QString::fromStdString(L("Controlla gli aggiornamenti una volta al giorno", "Check for updates once a day"));
    auto* riga = new QHBoxLayout;
    riga->setSpacing(8);
    interruttore_ = ::interruttore(etichetta, this);
    interruttore_->setObjectName(QStringLiteral("interruttoreAggiornamenti"));
    riga->addWidget(interruttore_);
    auto* nome = new QLabel(etichetta, this);
    nome->setTextFormat(Qt::PlainText);
    nome->setWordWrap(true);
    nome->setBuddy(interruttore_);
    riga->addWidget(nome, 1);
    interruttore_->setChecked(a_.controlloAutomatico());
    // clicked carries the state after the click, so v is the new choice. The setChecked() calls
    // here and in showEvent() do not emit it, so reading the setting never writes it back.
    connect(interruttore_, &QAbstractButton::clicked, this, [this](bool v) { a_.impostaControlloAutomatico(v); });
    l->addLayout(riga);
    // The host shown comes from the shared constant, so the sentence follows it if it changes. As
    // a std::string it can be joined to the literals below with +.
    const std::string host = Identita::hostAggiornamenti;
    auto* t = new QLabel(QString::fromStdString(
                             Lingua::italiano()
                                 ? "Sentora si collega solo a " + host +
                                       " per sapere se c'è una versione nuova. Non invia dati personali né statistiche, "
                                       "e l'aggiornamento lo installi tu."
                                 : "Sentora only connects to " + host +
                                       " to find out if there's a new version. It sends no personal data or statistics, "
                                       "and you choose when to install an update."),
                         this);
    t->setTextFormat(Qt::PlainText);
    t->setWordWrap(true);
    Stile::coloraTesto(t, Stile::secondario(palette()));
    l->addWidget(t);
    controlla_ = new QPushButton(QString::fromStdString(L("Controlla adesso", "Check now")), this);
    controlla_->setObjectName(QStringLiteral("controllaAdesso"));
    Stile::conAria(controlla_);
    // Checks at once whatever the switch says; the daily setting is left as it is.
    connect(controlla_, &QPushButton::clicked, this, [this] { a_.controllaOra(); });
    l->addWidget(controlla_, 0, Qt::AlignLeft);
}

void SezioneAggiornamenti::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // The value comes from the setting itself, so the switch must not announce it as a change.
    const QSignalBlocker blocco(interruttore_);
    interruttore_->setChecked(a_.controlloAutomatico());
}
