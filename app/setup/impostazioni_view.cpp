/*
 * Builds the settings as one scrolling column of titled sections and keeps the changeable parts in
 * step with the setup model. The constructor calls one builder per section, and some of these
 * store the widgets that ridisegna() later updates, so the first redraw has to come after them
 * all. User actions go to the model or to the functions in servizi_, and the model's change signal
 * brings the result back through ridisegna(). The agent list follows the model by itself, while
 * the notification block is refreshed from here.
 */
#include "impostazioni_view.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "blocco_notifiche.h"
#include "elenco_agenti.h"
#include "interruttore_disegnato.h"
#include "lingua.h"
#include "schermo.h"
#include "sezione_aggiornamenti.h"
#include "sezione_altri_tool.h"
#include "sezione_cartelle_protette.h"
#include "sezione_finestra.h"
#include "stato_cartelle.h"
#include "stato_configurazione.h"
#include "stile.h"

#ifndef SENTORA_VERSIONE
// Lets the file compile when the build does not define the version. Whatever defines it must give
// a quoted string literal, because QStringLiteral accepts nothing else.
#define SENTORA_VERSIONE ""
#endif

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// A lighter red on dark palettes and a deeper one on light ones, so the message stays readable on
// both.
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

// Auto-default is turned off so that inside a dialog the Enter key does not press whichever of
// these buttons Qt would pick.
QPushButton* pulsante(const std::string& t, QWidget* genitore) {
    auto* b = new QPushButton(q(t), genitore);
    b->setAutoDefault(false);
    Stile::mostraFuoco(b);
    Stile::conAria(b);
    return b;
}

} // namespace

QString ImpostazioniView::testoPiede(const QString& versione) {
    return QStringLiteral("Sentora ") + versione + QStringLiteral(" · ") +
           q(L("tutto resta su questo computer", "everything stays on this computer"));
}

ImpostazioniView::ImpostazioniView(StatoConfigurazione& c, ComandiAggiornamenti& aggiornamenti, Servizi servizi,
                                   QWidget* genitore)
    : QWidget(genitore), c_(c), servizi_(std::move(servizi)) {
    auto* fuori = new QVBoxLayout(this);
    fuori->setContentsMargins(0, 0, 0, 0);
    area_ = new QScrollArea(this);
    area_->setWidgetResizable(true);
    area_->setFrameShape(QFrame::NoFrame);
    // The vertical bar is always there, so the column keeps its width, and its wrapped texts their
    // line breaks, when a section grows or a message appears.
    area_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    area_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fuori->addWidget(area_);
    setMinimumSize(600, static_cast<int>(Schermo::altezzaFinestra(520)));

    // Made without a parent: area_ takes ownership in setWidget() below, after the layout has been
    // filled.
    contenuto_ = new QWidget;
    contenuto_->setFont(Stile::carattere(14));
    colonna_ = new QVBoxLayout(contenuto_);
    colonna_->setContentsMargins(24, 24, 24, 24);
    colonna_->setSpacing(22);

    // The order of these calls is the order on screen. notifiche(), avvio() and messaggioEPiede()
    // also set the pointers that ridisegna() uses without checking them.
    sezione(L("AI protette", "Protected AIs"), agenti());
    sezione(L("Cartelle protette", "Protected folders"), new SezioneCartelleProtette(StatoCartelle::shared(), true));
    sezione(L("Notifiche", "Notifications"), notifiche());
    auto* altriTool = new SezioneAltriTool;
    altriTool->setObjectName(QStringLiteral("altriTool"));
    sezione(L("Gli altri tool", "Other tools"), altriTool);
    auto* sezioneAggiornamenti = new SezioneAggiornamenti(aggiornamenti);
    sezioneAggiornamenti->setObjectName(QStringLiteral("aggiornamenti"));
    sezione(L("Aggiornamenti", "Updates"), sezioneAggiornamenti);
    sezione(L("Lingua", "Language"), lingua());
    sezione(L("Avvio", "Startup"), avvio());
    sezione(L("Guida e procedura guidata", "Guide and setup"), guida());
    sezione(L("Disinstallare", "Uninstall"), disinstallazione());
    messaggioEPiede();
    colonna_->addStretch(1);
    area_->setWidget(contenuto_);

    // Connected and drawn only now that every part exists; the direct call gives the first state
    // without waiting for a signal.
    connect(&c_, &StatoConfigurazione::cambiato, this, &ImpostazioniView::ridisegna);
    ridisegna();
}

void ImpostazioniView::sezione(const std::string& titolo, QWidget* corpo) {
    auto* s = new SezioneFinestra(q(titolo), corpo, contenuto_);
    colonna_->addWidget(s);
}

// The agents, linked or unlinked at each switch.
QWidget* ImpostazioniView::agenti() {
    auto* ai = new QWidget;
    QVBoxLayout* la = colonna(ai, 10);
    la->addWidget(secondario(L("Accendi o spegni la protezione per ciascuna AI. Le modifiche valgono subito.",
                               "Turn protection on or off for each AI. Changes apply immediately."),
                             ai));
    la->addWidget(new ElencoAgenti(c_, true, ai));
    return ai;
}

// The permission and the deletion notices' switch.
QWidget* ImpostazioniView::notifiche() {
    auto* notifiche = new QWidget;
    QVBoxLayout* ln = colonna(notifiche, 10);
    notifiche_ = new BloccoNotifiche(
        c_,
        {L("Permesse", "Allowed"),
         L("Bloccate: il desktop non ha un servizio di notifiche attivo, non riceverai avvisi.",
           "Blocked: the desktop has no notification service running, you won't receive alerts.")},
        notifiche);
    ln->addWidget(notifiche_);
    // The switch is made by the app and is optional: an empty function leaves the section with the
    // permission block alone.
    if (servizi_.interruttoreCancellazioni) ln->addWidget(servizi_.interruttoreCancellazioni(notifiche));
    return notifiche;
}

// One language for everything Sentora says, in its windows and to the AIs; the app's texts are
// made as its windows are, so the change takes a restart, done by a button of its own (moving
// through the list with the keyboard changes nothing yet).
QWidget* ImpostazioniView::lingua() {
    auto* w = new QWidget;
    QVBoxLayout* l = colonna(w, 10);
    l->addWidget(secondario(L("Sentora usa questa lingua nelle sue finestre, negli avvisi e nei messaggi alle AI.",
                              "Sentora uses this language in its windows, its alerts and its messages to the AIs."),
                            w));
    auto* riga = new QHBoxLayout;
    riga->setContentsMargins(0, 0, 0, 0);
    riga->setSpacing(8);
    auto* scelta = new QComboBox(w);
    scelta->setObjectName(QStringLiteral("lingua"));
    // Each language named in itself, as a user who does not read the other one looks for it.
    scelta->addItem(QStringLiteral("Italiano"), true);
    scelta->addItem(QStringLiteral("English"), false);
    // The positions must match the order of the two addItem calls above. The rest of the code
    // reads the item's data instead, where true means Italian.
    scelta->setCurrentIndex(Lingua::italiano() ? 0 : 1);
    scelta->setAccessibleName(q(L("Lingua", "Language")));
    Stile::mostraFuoco(scelta);
    riga->addWidget(scelta);
    // Named in the language chosen in the list: the one the user reads.
    QPushButton* applica = pulsante("", w);
    applica->setObjectName(QStringLiteral("applicaLingua"));
    // Shows the button only when the choice differs from the running language. With Sentora in
    // Italian, choosing English gives false against true, so "Restart Sentora in English" appears;
    // going back to Italiano hides it. The pointers are captured by value because the lambda is
    // used after this function has returned.
    auto aggiorna = [scelta, applica] {
        const bool italiano = scelta->currentData().toBool();
        applica->setText(italiano ? QStringLiteral("Riavvia Sentora in italiano")
                                  : QStringLiteral("Restart Sentora in English"));
        Stile::conAria(applica);
        applica->setVisible(italiano != Lingua::italiano());
    };
    // Run once by hand, since no index change arrives for the initial choice: this is what hides
    // the button at the start.
    aggiorna();
    connect(scelta, &QComboBox::currentIndexChanged, this, aggiorna);
    connect(applica, &QPushButton::clicked, this, [this, scelta] {
        const bool italiano = scelta->currentData().toBool();
        // The choice is read at the click and compared again, so a restart is asked for only when
        // it would change the language.
        if (italiano != Lingua::italiano() && servizi_.cambiaLingua) servizi_.cambiaLingua(italiano);
    });
    riga->addWidget(applica);
    riga->addStretch(1);
    l->addLayout(riga);
    return w;
}

// Start at login: the switch shows the model's state after the change, so a refused change
// springs back and its message shows in red.
QWidget* ImpostazioniView::avvio() {
    auto* avvio = new QWidget;
    auto* lv = new QHBoxLayout(avvio);
    lv->setContentsMargins(0, 0, 0, 0);
    lv->setSpacing(8);
    const QString etichettaAvvio = q(L("Apri Sentora quando accedi al computer", "Open Sentora when you log in"));
    avvio_ = interruttore(etichettaAvvio, avvio);
    avvio_->setObjectName(QStringLiteral("interruttoreAvvio"));
    lv->addWidget(avvio_);
    lv->addWidget(testo(etichettaAvvio.toStdString(), avvio), 1);
    // clicked comes from the user's action and not from setChecked(), so the redraw cannot set
    // this off again. ridisegna() is called directly to put the switch on the model's value even
    // if the model signals no change.
    connect(avvio_, &QAbstractButton::clicked, this, [this](bool acceso) {
        c_.impostaAvvioAutomatico(acceso);
        ridisegna();
    });
    return avvio;
}

// The guide, the wizard again, a test window: side by side from the column's left edge, as every
// other section's content.
QWidget* ImpostazioniView::guida() {
    auto* guida = new QWidget;
    auto* lg = new QHBoxLayout(guida);
    lg->setContentsMargins(0, 0, 0, 0);
    // Only the address of the function is kept, so whatever is passed must live as long as the
    // button. The members of servizi_ do; a lambda written in the call would become a temporary
    // std::function and leave the pointer dangling.
    auto aggiungi = [&](const std::string& testo, const std::function<void()>& azione) {
        QPushButton* b = pulsante(testo, guida);
        connect(b, &QPushButton::clicked, this, [f = &azione] {
            // An empty opener makes the click do nothing; calling an empty std::function would
            // throw.
            if (*f) (*f)();
        });
        lg->addWidget(b);
    };
    aggiungi(L("Apri la guida", "Open the guide"), servizi_.guida);
    aggiungi(L("Rifai la procedura guidata", "Run the setup again"), servizi_.proceduraDaCapo);
    aggiungi(L("Mostra una finestra di prova", "Show a test window"), servizi_.finestraDiProva);
    lg->addStretch(1);
    return guida;
}

// Uninstall; its questions are window-modal on this window.
QWidget* ImpostazioniView::disinstallazione() {
    auto* via = new QWidget;
    QVBoxLayout* lu = colonna(via, 10);
    lu->addWidget(secondario(L("Scollega Sentora da tutte le AI, che tornano come prima, e mette l'app nel Cestino.",
                               "Disconnects Sentora from every AI, which go back to how they were, and moves the app to "
                               "the Trash."),
                             via));
    QPushButton* disinstalla = pulsante(L("Scollega e disinstalla…", "Disconnect and uninstall…"), via);
    disinstalla->setObjectName(QStringLiteral("disinstalla"));
    // window() is looked up at the click, because while the section is being built the view may
    // not yet be inside its final window.
    connect(disinstalla, &QPushButton::clicked, this, [this] { c_.disinstalla(window()); });
    lu->addWidget(disinstalla, 0, Qt::AlignLeft);
    return via;
}

// The model's message in red under the sections, and the version.
void ImpostazioniView::messaggioEPiede() {
    messaggio_ = new QLabel(contenuto_);
    messaggio_->setObjectName(QStringLiteral("messaggio"));
    messaggio_->setTextFormat(Qt::PlainText);
    messaggio_->setWordWrap(true);
    // Lets the user select the message with the mouse and copy it.
    messaggio_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    colonna_->addWidget(messaggio_);
    piede_ = new QLabel(testoPiede(QStringLiteral(SENTORA_VERSIONE)), contenuto_);
    piede_->setObjectName(QStringLiteral("piede"));
    piede_->setTextFormat(Qt::PlainText);
    piede_->setFont(Stile::richiamo());
    Stile::coloraTesto(piede_, Stile::terziario(palette()));
    colonna_->addWidget(piede_);
}

void ImpostazioniView::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Opened again (not merely un-minimised): a message from before does not follow the user here.
    if (!e->spontaneous()) c_.dimenticaMessaggio();
    // Runs on spontaneous shows as well, so state that changed while the window was minimised is
    // read again. It comes after the old message is dropped, so one set by this refresh is not
    // lost.
    c_.aggiorna();
}

// Called by the constructor, by the model's signal and after the startup switch is clicked. It
// reads everything from the model, so repeating it is harmless.
void ImpostazioniView::ridisegna() {
    notifiche_->aggiorna();
    {
        // Moving the switch to the model's value must not be announced as a change; the blocker
        // ends with this scope, and later clicks get through.
        const QSignalBlocker blocco(avvio_);
        avvio_->setChecked(c_.avvioAutomatico());
    }
    const auto& m = c_.messaggio();
    // With no message the label is hidden, not just emptied, so it takes no room above the footer.
    messaggio_->setVisible(m.has_value());
    messaggio_->setText(m ? q(*m) : QString());
    // Set at each redraw because the red depends on whether the palette is light or dark at that
    // moment.
    Stile::coloraTesto(messaggio_, rosso(palette()));
}
