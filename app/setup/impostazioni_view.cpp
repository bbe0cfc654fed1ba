#include "impostazioni_view.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "app_delegate.h"
#include "elenco_agenti.h"
#include "interruttore_cancellazioni.h"
#include "interruttore_disegnato.h"
#include "lingua.h"
#include "schermo.h"
#include "sezione_aggiornamenti.h"
#include "sezione_altri_tool.h"
#include "sezione_cartelle_protette.h"
#include "sezione_finestra.h"
#include "sorvegliante.h"
#include "stato_cartelle.h"
#include "stato_configurazione.h"
#include "stile.h"

#ifndef SENTORA_VERSIONE
#define SENTORA_VERSIONE ""
#endif

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

QColor rosso(const QPalette& p) { return Stile::scuro(p) ? QColor("#FF6961") : QColor("#C0392B"); }

QLabel* testo(const std::string& t, QWidget* genitore) {
    auto* l = new QLabel(q(t), genitore);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    return l;
}

QLabel* secondario(const std::string& t, QWidget* genitore) {
    QLabel* l = testo(t, genitore);
    Stile::coloraTesto(l, Stile::secondario(genitore->palette()));
    return l;
}

QVBoxLayout* colonna(QWidget* w, int spaziatura) {
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(spaziatura);
    return l;
}

QPushButton* pulsante(const std::string& t, QWidget* genitore) {
    auto* b = new QPushButton(q(t), genitore);
    b->setAutoDefault(false);
    Stile::mostraFuoco(b);
    return b;
}

} // namespace

QString ImpostazioniView::testoPiede(const QString& versione) {
    return QStringLiteral("Sentora ") + versione + QStringLiteral(" · ") +
           q(L("tutto resta su questo computer", "everything stays on this computer"));
}

ImpostazioniView::ImpostazioniView(StatoConfigurazione& c, QWidget* genitore) : QWidget(genitore), c_(c) {
    auto* fuori = new QVBoxLayout(this);
    fuori->setContentsMargins(0, 0, 0, 0);
    area_ = new QScrollArea(this);
    area_->setWidgetResizable(true);
    area_->setFrameShape(QFrame::NoFrame);
    area_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    area_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fuori->addWidget(area_);
    setMinimumSize(600, static_cast<int>(Schermo::altezzaFinestra(520)));

    contenuto_ = new QWidget;
    contenuto_->setFont(Stile::carattere(14));
    auto* l = new QVBoxLayout(contenuto_);
    l->setContentsMargins(24, 24, 24, 24);
    l->setSpacing(22);
    auto sezione = [&](const std::string& titolo, QWidget* corpo) {
        auto* s = new SezioneFinestra(q(titolo), corpo, contenuto_);
        sezioni_.push_back(s);
        l->addWidget(s);
    };

    // 1. The agents, linked or unlinked at each switch.
    auto* ai = new QWidget;
    QVBoxLayout* la = colonna(ai, 10);
    la->addWidget(secondario(L("Accendi o spegni la protezione per ciascuna AI. Le modifiche valgono subito.",
                               "Turn protection on or off for each AI. Changes apply immediately."),
                             ai));
    la->addWidget(new ElencoAgenti(c_, true, ai));
    sezione(L("AI protette", "Protected AIs"), ai);

    // 2. The protected folders.
    sezione(L("Cartelle protette", "Protected folders"), new SezioneCartelleProtette(StatoCartelle::shared(), true));

    // 3. Notifications: the permission line and the deletion notices' switch.
    auto* notifiche = new QWidget;
    QVBoxLayout* ln = colonna(notifiche, 10);
    notificheSi_ = new QWidget(notifiche);
    {
        auto* r = new QHBoxLayout(notificheSi_);
        r->setContentsMargins(0, 0, 0, 0);
        r->setSpacing(6);
        auto* icona = new QLabel(notificheSi_);
        icona->setPixmap(Simboli::immagine("checkmark.circle", Stile::verde(palette()), 16, devicePixelRatioF()));
        r->addWidget(icona);
        QLabel* t = testo(L("Permesse", "Allowed"), notificheSi_);
        Stile::coloraTesto(t, Stile::verde(palette()));
        r->addWidget(t, 1);
    }
    ln->addWidget(notificheSi_);
    notificheNo_ = new QWidget(notifiche);
    {
        QVBoxLayout* b = colonna(notificheNo_, 8);
        QLabel* t = testo(L("Bloccate: il desktop non ha un servizio di notifiche attivo, non riceverai avvisi.",
                            "Blocked: the desktop has no notification service running, you won't receive alerts."),
                          notificheNo_);
        Stile::coloraTesto(t, Stile::colore());
        b->addWidget(t);
        if (c_.puoAprireImpostazioniNotifiche()) {
            QPushButton* apri = pulsante(L("Apri le impostazioni delle notifiche", "Open notification settings"), notificheNo_);
            connect(apri, &QPushButton::clicked, &c_, &StatoConfigurazione::apriImpostazioniNotifiche);
            b->addWidget(apri, 0, Qt::AlignLeft);
        }
    }
    ln->addWidget(notificheNo_);
    notificheChiedi_ = pulsante(L("Permetti le notifiche", "Allow notifications"), notifiche);
    connect(notificheChiedi_, &QPushButton::clicked, &c_, &StatoConfigurazione::chiediNotifiche);
    ln->addWidget(notificheChiedi_, 0, Qt::AlignLeft);
    ln->addWidget(new InterruttoreCancellazioni(notifiche));
    sezione(L("Notifiche", "Notifications"), notifiche);

    // 4. The maker's other tools.
    altriTool_ = new SezioneAltriTool;
    sezione(L("Gli altri tool", "Other tools"), altriTool_);

    // 5. Updates.
    aggiornamenti_ = new SezioneAggiornamenti;
    sezione(L("Aggiornamenti", "Updates"), aggiornamenti_);

    // 6. Start at login: the switch shows the model's state after the change, so a refused
    // change springs back and its message shows in red.
    auto* avvio = new QWidget;
    auto* lv = new QHBoxLayout(avvio);
    lv->setContentsMargins(0, 0, 0, 0);
    lv->setSpacing(8);
    const QString etichettaAvvio = q(L("Apri Sentora quando accedi al computer", "Open Sentora when you log in"));
    avvio_ = interruttore(etichettaAvvio, avvio);
    lv->addWidget(avvio_);
    lv->addWidget(testo(etichettaAvvio.toStdString(), avvio), 1);
    connect(avvio_, &QAbstractButton::clicked, this, [this](bool acceso) {
        c_.impostaAvvioAutomatico(acceso);
        ridisegna();
    });
    sezione(L("Avvio", "Startup"), avvio);

    // 7. The guide, the wizard again, a test window: side by side from the column's left edge,
    // as every other section's content.
    auto* guida = new QWidget;
    auto* lg = new QHBoxLayout(guida);
    lg->setContentsMargins(0, 0, 0, 0);
    QPushButton* apriGuida = pulsante(L("Apri la guida", "Open the guide"), guida);
    connect(apriGuida, &QPushButton::clicked, this, [] {
        if (AppDelegate::shared()) AppDelegate::shared()->apriGuida();
    });
    QPushButton* rifai = pulsante(L("Rifai la procedura guidata", "Run the setup again"), guida);
    connect(rifai, &QPushButton::clicked, this, [] {
        if (AppDelegate::shared()) AppDelegate::shared()->apriBenvenuto(true);
    });
    QPushButton* finestraProva = pulsante(L("Mostra una finestra di prova", "Show a test window"), guida);
    connect(finestraProva, &QPushButton::clicked, this, [] { Sorvegliante::shared().mostraProva(); });
    lg->addWidget(apriGuida);
    lg->addWidget(rifai);
    lg->addWidget(finestraProva);
    lg->addStretch(1);
    sezione(L("Guida e procedura guidata", "Guide and setup"), guida);

    // 8. Uninstall; its questions are window-modal on this window.
    auto* via = new QWidget;
    QVBoxLayout* lu = colonna(via, 10);
    lu->addWidget(secondario(L("Scollega Sentora da tutte le AI, che tornano come prima, e mette l'app nel Cestino.",
                               "Disconnects Sentora from every AI, which go back to how they were, and moves the app to "
                               "the Trash."),
                             via));
    QPushButton* disinstalla = pulsante(L("Scollega e disinstalla…", "Disconnect and uninstall…"), via);
    disinstalla->setObjectName(QStringLiteral("disinstalla"));
    connect(disinstalla, &QPushButton::clicked, this, [this] { c_.disinstalla(window()); });
    lu->addWidget(disinstalla, 0, Qt::AlignLeft);
    sezione(L("Disinstallare", "Uninstall"), via);

    messaggio_ = new QLabel(contenuto_);
    messaggio_->setObjectName(QStringLiteral("messaggio"));
    messaggio_->setTextFormat(Qt::PlainText);
    messaggio_->setWordWrap(true);
    messaggio_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    l->addWidget(messaggio_);
    piede_ = new QLabel(testoPiede(QStringLiteral(SENTORA_VERSIONE)), contenuto_);
    piede_->setTextFormat(Qt::PlainText);
    piede_->setFont(Stile::richiamo());
    Stile::coloraTesto(piede_, Stile::terziario(palette()));
    l->addWidget(piede_);
    l->addStretch(1);
    area_->setWidget(contenuto_);

    connect(&c_, &StatoConfigurazione::cambiato, this, &ImpostazioniView::ridisegna);
    ridisegna();
}

void ImpostazioniView::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Opened again (not merely un-minimised): a message from before does not follow the user here.
    if (!e->spontaneous()) c_.dimenticaMessaggio();
    c_.aggiorna();
}

void ImpostazioniView::ridisegna() {
    const StatoNotifiche n = c_.notifiche();
    notificheSi_->setVisible(n == StatoNotifiche::autorizzato);
    notificheNo_->setVisible(n == StatoNotifiche::negato);
    notificheChiedi_->setVisible(n == StatoNotifiche::nonDeterminato);
    {
        const QSignalBlocker blocco(avvio_);
        avvio_->setChecked(c_.avvioAutomatico());
    }
    const auto& m = c_.messaggio();
    messaggio_->setVisible(m.has_value());
    messaggio_->setText(m ? q(*m) : QString());
    Stile::coloraTesto(messaggio_, rosso(palette()));
}
