#include "app_delegate.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <memory>

#include "agenti.h"
#include "aggiornamenti.h"
#include "avvio.h"
#include "avvisi.h"
#include "benvenuto_view.h"
#include "avviso_cancellazioni.h"
#include "canale_conferme.h"
#include "chiudi_con_esc.h"
#include "cancellazioni_desktop.h"
#include "cartelle_protette.h"
#include "cronologia_view.h"
#include "etichetta_barra.h"
#include "finestra_blocco.h"
#include "interruttore_cancellazioni.h"
#include "registro_qt.h"
#include "eventi_prova.h"
#include "identita.h"
#include "impostazioni_app.h"
#include "impostazioni_view.h"
#include "istanza_unica.h"
#include "lingua.h"
#include "menu_view.h"
#include "migrazione.h"
#include "notifiche.h"
#include "numero.h"
#include "osservatore.h"
#include "percorsi.h"
#include "percorsi_app.h"
#include "registro.h"
#include "rete_view.h"
#include "riga_aggiornamento.h"
#include "schermo.h"
#include "segnali_uscita.h"
#include "sorvegliante.h"
#include "spia_finestre.h"
#include "elenco_agenti.h"
#include "sezione_cartelle_protette.h"
#include "stato_cartelle.h"
#include "stato_configurazione.h"
#include "stato_rete.h"
#include "stile.h"
#include "suono.h"
#include "vetrina.h"

namespace {

AppDelegate* condiviso = nullptr;

QString q(const std::string& s) { return QString::fromStdString(s); }

// A test-only number from the environment: used only when it is a finite number above zero.
std::optional<double> numeroDiProva(const char* nome) {
    const char* v = std::getenv(nome);
    if (!v || !*v) return std::nullopt;
    char* fine = nullptr;
    const double d = std::strtod(v, &fine);
    if (fine == v || *fine != '\0' || !std::isfinite(d) || d <= 0) return std::nullopt;
    return d;
}

// Keeps a window's place and size across runs in the settings under its name, as the frame of a
// window that remembers where the user left it.
class Cornice : public QObject {
public:
    Cornice(QWidget* w, QString nome) : QObject(w), nome_(std::move(nome)) {
        // The showcase draws every window as it first opens, whatever the user left.
        if (Vetrina::richiesta()) return;
        const QByteArray g = Impostazioni::shared().value(nome_).toByteArray();
        if (!g.isEmpty()) w->restoreGeometry(g);
        w->installEventFilter(this);
    }
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Hide || e->type() == QEvent::Move || e->type() == QEvent::Resize)
            if (auto* w = qobject_cast<QWidget*>(o); w && w->isVisible() == (e->type() != QEvent::Hide))
                Impostazioni::shared().setValue(nome_, w->saveGeometry());
        return false;
    }

private:
    QString nome_;
};

// A window of the app, kept for the whole run. Until a view is given it shows its title.
QWidget* nuovaFinestra(const std::string& titolo, int larghezza, int altezza, bool ridimensionabile,
                       bool riducibile, const QString& nomeProva) {
    // Customised: without the hint the window manager adds every button, maximise included.
    Qt::WindowFlags f = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
    if (riducibile) f |= Qt::WindowMinimizeButtonHint;
    if (ridimensionabile) f |= Qt::WindowMaximizeButtonHint;
    auto* w = new QWidget(nullptr, f);
    w->setWindowTitle(q(titolo));
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    auto* l = new QVBoxLayout(w);
    auto* etichetta = new QLabel(q(titolo), w);
    etichetta->setTextFormat(Qt::PlainText);
    etichetta->setAlignment(Qt::AlignCenter);
    etichetta->setObjectName(QStringLiteral("contenuto"));
    l->addWidget(etichetta);
    if (ridimensionabile)
        w->resize(larghezza, altezza);
    else
        w->setFixedSize(larghezza, altezza);
    SpiaFinestre::segui(w, nomeProva);
    new ChiudiConEsc(w);
    return w;
}

// Puts a view in place of what the window showed until now (the title, or the view of the last
// opening), edge to edge.
void impostaVista(QWidget* finestra, QWidget* vista) {
    QLayout* l = finestra->layout();
    while (QLayoutItem* i = l->takeAt(0)) {
        delete i->widget();
        delete i;
    }
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(vista);
}

void centra(QWidget* w) {
    QScreen* s = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    if (!s) return;
    const QRect d = s->availableGeometry();
    w->move(d.center() - QPoint(w->width() / 2, w->height() / 2));
}

void porta(QWidget* w) {
    w->show();
    w->raise();
    w->activateWindow();
}

QWidget* confermaInVista();

// While a request waits for an answer, its window stays in front of every other window of the
// app: one that comes up meanwhile (a window opened from the stand-in, an update or deletion
// question, the wizard) is followed by the confirmation window raised and given the keyboard
// again. Where the desktop keeps windows on top (X11) it never left the front; on Wayland a
// client cannot stack its windows, and activation is the one way to bring one forward.
class ConfermaDavanti : public QObject {
public:
    explicit ConfermaDavanti(QObject* genitore) : QObject(genitore) { qApp->installEventFilter(this); }
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() != QEvent::Show) return false;
        auto* w = qobject_cast<QWidget*>(o);
        if (!w || !w->isWindow() || w->windowType() == Qt::Popup || w->windowType() == Qt::ToolTip) return false;
        QWidget* conferma = confermaInVista();
        if (!conferma || w == conferma) return false;
        QTimer::singleShot(0, conferma, [conferma] {
            if (!conferma->isVisible()) return;
            conferma->raise();
            conferma->activateWindow();
        });
        return false;
    }
};

} // namespace

AppDelegate::AppDelegate(QObject* parent) : QObject(parent) {}

AppDelegate::~AppDelegate() {
    delete finestra_;
    delete finestraBenvenuto_;
    delete finestraImpostazioni_;
    delete finestraRete_;
}

AppDelegate* AppDelegate::shared() { return condiviso; }

std::optional<int> AppDelegate::avvia() {
    condiviso = this;
    // The setup model's uninstall stops what writes into the data folder and quits through here.
    StatoConfigurazione::configuraShared([](StatoConfigurazione::Servizi& s) {
        s.fermaTutto = [] {
            if (AppDelegate::shared()) AppDelegate::shared()->fermaLavori();
        };
        s.esciDallApp = [] {
            if (AppDelegate::shared()) AppDelegate::shared()->esci();
        };
    });

    // The showcase replaces the whole launch: no diary line, no services, no tray.
    if (Vetrina::richiesta()) {
        Vetrina::Servizi v;
        v.apriCronologia = [this] { apriCronologia(false); };
        v.apriRete = [this] { apriRete(); };
        v.apriImpostazioni = [this] { apriImpostazioni(); };
        v.apriBenvenuto = [this] { apriBenvenuto(true); };
        v.nuovoMenu = [this] { return new MenuView(Registro::shared(), apertureMenu()); };
        v.interruttoreCancellazioni = serviziImpostazioni().interruttoreCancellazioni;
        v.avviaRegistro = [] { RegistroQt::shared().avvia(); };
        return Vetrina::avvia(std::move(v));
    }

    // One instance per user, decided before any watcher starts.
    istanza_ = new IstanzaUnica(q(PercorsiApp::cartellaDati()), this);
    if (!istanza_->prendi()) {
        istanza_->chiediAlPrimo();
        return 0;
    }

    // The language this run speaks becomes the user's choice once there is none: from now on
    // the hook, started by the agents with whatever environment they have, speaks it too.
    if (!Lingua::sceltaSalvata()) {
        Impostazioni::shared().setValue(QString::fromLatin1(Lingua::chiaveImpostazioni), q(Lingua::codice()));
        Impostazioni::shared().sync();
    }

    segnali_ = new SegnaliUscita(this);
    connect(segnali_, &SegnaliUscita::uscitaRichiesta, this, &AppDelegate::esci);
    connect(qApp, &QCoreApplication::aboutToQuit, this, [] { Osservatore::shared().ferma(); });

    const int attesaVassoio = static_cast<int>(numeroDiProva("SENTORA_PROVA_ATTESA_VASSOIO").value_or(10000));
    etichetta_ = new EtichettaBarra(attesaVassoio, this);
    connect(etichetta_, &EtichettaBarra::cronologiaChiesta, this, [this] { apriCronologia(false); });
    connect(etichetta_, &EtichettaBarra::reteChiesta, this, &AppDelegate::apriRete);
    connect(etichetta_, &EtichettaBarra::impostazioniChieste, this, &AppDelegate::apriImpostazioni);
    connect(etichetta_, &EtichettaBarra::uscitaChiesta, this, &AppDelegate::esci);
    connect(istanza_, &IstanzaUnica::mostraRichiesto, etichetta_, &EtichettaBarra::mostraPopup);
    // Nothing of the app covers a confirmation request.
    connect(&Sorvegliante::shared(), &Sorvegliante::cambiato, etichetta_,
            [this] { etichetta_->impostaConfermaInVista(Sorvegliante::shared().corrente().has_value()); });
    connect(etichetta_, &EtichettaBarra::confermaDavantiChiesta, this, [] {
        if (QWidget* conferma = confermaInVista()) porta(conferma);
    });
    new ConfermaDavanti(this);
    auto* menu = new MenuView(Registro::shared(), apertureMenu());
    etichetta_->impostaContenuto(menu);
    // An update found by a background check: the dot on the icon and the popover's row.
    Aggiornamenti& aggiornamenti = Aggiornamenti::shared();
    menu->impostaRigaAggiornamento(new RigaAggiornamento(aggiornamenti, Stile::colore()));
    connect(&aggiornamenti, &Aggiornamenti::versioneDisponibileCambiata, etichetta_, [this] {
        etichetta_->impostaAggiornamento(Aggiornamenti::shared().versioneDisponibile().has_value());
    });
    // The popover follows the log model while it is on screen; it rebuilds itself when shown.
    const auto seguiMenu = [menu] {
        if (menu->isVisible()) menu->aggiorna();
    };
    RegistroQt& registroQt = RegistroQt::shared();
    connect(&registroQt, &RegistroQt::eventiCambiati, menu, seguiMenu);
    connect(&registroQt, &RegistroQt::giornoCambiato, menu, seguiMenu);
    connect(&registroQt, &RegistroQt::agentiCollegatiCambiati, menu, seguiMenu);
    connect(&registroQt, &RegistroQt::silenziatoFinoCambiato, menu, seguiMenu);
    connect(&registroQt, &RegistroQt::notificheBloccateCambiate, menu, seguiMenu);
    connect(&registroQt, &RegistroQt::vistiFinoCambiato, menu, seguiMenu);
    etichetta_->mostra();
    // The label's badge and colour follow the log model's new items to look at; the model's
    // notificheBloccate follows the notification service's answer below.
    connect(&RegistroQt::shared(), &RegistroQt::daGuardareNuoviCambiato, etichetta_, &EtichettaBarra::impostaDaGuardare);
    connect(this, &AppDelegate::notificheBloccateCambiate, &RegistroQt::shared(), &RegistroQt::impostaNotificheBloccate);

    // Where a click on a notification leads. A deletion notice's Restore only restores (wired by
    // the deletion notices themselves); a click on such a notice opens the safety net; a click on
    // any other notification opens the history filtered to the actions to look at.
    Notifiche& notifiche = Notifiche::shared();
    connect(&notifiche, &Notifiche::reteChiesta, this, &AppDelegate::apriRete);
    connect(&notifiche, &Notifiche::cronologiaChiesta, this, [this] { apriCronologia(true); });
    AvvisoCancellazioni::shared();

    annota("avvio dell'app " + Identita::cartellaBundle());
    chiediStatoNotifiche();
    CartelleProtette::assicuraInizio();
    // The launch task waits for the icon in the tray, a moment at most: its work (the first pass
    // over a busy day above all) runs on this thread and would hold the few exchanges with the
    // tray that embed the icon. A tray that never tells the icon's place, or none, waits the
    // moment out.
    auto compito = std::make_shared<bool>(false);
    auto avviaCompito = [this, compito] {
        if (*compito) return;
        *compito = true;
        QTimer::singleShot(0, this, &AppDelegate::compitoDiAvvio);
    };
    connect(etichetta_, &EtichettaBarra::iconaMostrata, this, avviaCompito);
    QTimer::singleShot(attesaCompitoDiAvvio, this, avviaCompito);
    return std::nullopt;
}

void AppDelegate::avvisa(const std::vector<Evento>& eventi) {
    Avvisi::Dipendenze d;
    d.silenziato = Registro::shared().silenziato();
    d.coperto = [](const std::optional<std::string>& agente, const std::optional<std::string>& comando) {
        return AvvisoCancellazioni::shared().coperto(agente, comando);
    };
    d.giaAvvisato = [](const std::string& percorso) { return AvvisoCancellazioni::shared().giaAvvisato(percorso); };
    const Avvisi::Esito esito = Avvisi::decidi(eventi, d);
    for (const auto& riga : esito.diario) annota(riga);
    for (const auto& n : esito.notifiche) invia(n.titolo, n.testo);
}

void AppDelegate::invia(const std::string& titolo, const std::string& testo) {
    Notifiche::shared().invia(titolo, testo);
}

void AppDelegate::chiediStatoNotifiche() {
    // "Authorised" means a notification service answers on the session bus. The question is
    // asynchronous with a timeout: a hung or missing service never holds the launch.
    auto risposta = [this](int stato) {
        annota("stato notifiche: autorizzazione=" + std::to_string(stato));
        emit notificheBloccateCambiate(stato == 1);
    };
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        QTimer::singleShot(0, this, [risposta] { risposta(1); });
        return;
    }
    const QDBusMessage m = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("GetServerInformation"));
    auto* w = new QDBusPendingCallWatcher(bus.asyncCall(m, 5000), this);
    connect(w, &QDBusPendingCallWatcher::finished, this, [risposta](QDBusPendingCallWatcher* w) {
        risposta(w->isError() ? 1 : 2);
        w->deleteLater();
    });
}

bool AppDelegate::configurazioneCompletata() const {
    return Impostazioni::leggiBool(Impostazioni::shared(), QStringLiteral("configurazioneCompletata"));
}

void AppDelegate::aggiornaConfigurazione() { StatoConfigurazione::shared().aggiorna(); }

void AppDelegate::fermaLavori() {
    Osservatore::shared().ferma();
    Sorvegliante::shared().ferma();
    if (conferme_) conferme_->ferma();
    if (cancellazioni_) cancellazioni_->stop();
    if (riparazione_) riparazione_->stop();
    if (QTimer* battito = RegistroQt::shared().timer()) battito->stop();
}

void AppDelegate::compitoDiAvvio() {
    // In this order. 1-2. The log model: its new-events callback (to avvisa) set before its start,
    // so that its first refresh already has it.
    Registro::shared().suNuoviEventi = [this](const std::vector<Evento>& eventi) { avvisa(eventi); };
    CancellazioniDesktop::impostaSilenziato([] { return Registro::shared().silenziato(); });
    // 3. The deletion notices' 2 s checks.
    cancellazioni_ = CancellazioniDesktop::avvia(AvvisoCancellazioni::shared(), this);
    // 4. The request watcher and its heartbeat. It goes before the log model's start: the first
    // pass over a busy day takes a moment, and the hook must find the app alive meanwhile.
    Sorvegliante::shared().avvia();
    // The hook takes an allowing answer only once we confirm it here: listening before any
    // request can be on screen.
    if (!conferme_) {
        Sorvegliante& s = Sorvegliante::shared();
        conferme_ = new CanaleConferme(s.conferme(), PercorsiApp::cartellaDati(),
                                       [&s] { return s.secondiMuro(); }, this);
        conferme_->avvia();
    }
    RegistroQt::shared().avvia();
    // 5. The folder observer.
    Osservatore::shared().avvia();
    // 6. The login item.
    const bool completata = configurazioneCompletata();
    Avvio::controllaAllAvvio(!completata);
    // 7. The update check.
    Aggiornamenti::shared().avvia(completata);
    if (completata) {
        if (Migrazione::riattivaAvvioAutomatico()) annota("avvio automatico riattivato col nome nuovo");
        riparaCollegamenti();
        const double periodo = numeroDiProva("SENTORA_PROVA_RIPARAZIONE").value_or(600);
        riparazione_ = new QTimer(this);
        riparazione_->setInterval(static_cast<int>(std::lround(periodo * 1000)));
        connect(riparazione_, &QTimer::timeout, this, [] {
            if (AppDelegate::shared()) AppDelegate::shared()->riparaCollegamenti();
        });
        riparazione_->start();
    } else {
        apriBenvenuto(true);
    }
}

void AppDelegate::riparaCollegamenti() {
    if (!Avvio::inApplicazioni()) {
        annota("collegamenti non toccati: questa copia non è in Applicazioni");
        aggiornaConfigurazione();
        return;
    }
    const std::string& programma = PercorsiApp::programmaHook();
    for (const AgenteSupportato& agente : Agenti::tutti()) {
        if (Agenti::stato(agente, programma) != StatoAgente::daAggiornare) continue;
        if (auto errore = Agenti::collega(agente, programma)) {
            annota("collegamento non aggiornato: " + agente.id + ": " + errore->descrizione());
            continue;
        }
        if (agente.id == "codex") {
            const double ora = std::chrono::duration<double>(
                std::chrono::system_clock::now().time_since_epoch()).count();
            Impostazioni::shared().setValue(QStringLiteral("codexCollegatoIl"), ora);
            Impostazioni::shared().sync();
        }
        annota("collegamento aggiornato: " + agente.id);
    }
    aggiornaConfigurazione();
}

void AppDelegate::esci() {
    if (inUscita_) return;
    inUscita_ = true;
    Osservatore::shared().ferma();
    Impostazioni::shared().sync();
    // exit() rather than quit(): quit() is cancelled by a window that refuses to close, and the
    // confirmation window refuses while a request is on screen.
    QCoreApplication::exit(0);
}

void AppDelegate::cambiaLingua(bool italiano) {
    // The showcase writes only into its throw-away settings and never starts itself again.
    Impostazioni::shared().setValue(QString::fromLatin1(Lingua::chiaveImpostazioni),
                                    QString::fromLatin1(italiano ? "it" : "en"));
    Impostazioni::shared().sync();
    annota(std::string("lingua scelta: ") + (italiano ? "it" : "en") + ", riavvio");
    if (Vetrina::richiesta()) {
        Lingua::fissa(italiano);
        return;
    }
    riavvio_ = true;
    esci();
}

void AppDelegate::apriBenvenuto(bool daCapo) {
    if (daCapo) StatoConfigurazione::shared().impostaPasso(0);
    aggiornaConfigurazione();
    if (!finestraBenvenuto_) {
        finestraBenvenuto_ = nuovaFinestra(L("Benvenuto in Sentora", "Welcome to Sentora"), 620,
                                           static_cast<int>(Schermo::altezzaFinestra(680)), false, false, QStringLiteral("benvenuto"));
        // The pages change in place: tests are told where the new page's buttons are.
        SpiaFinestre::seguiControlli(finestraBenvenuto_, QStringLiteral("benvenuto"));
        QPointer<QWidget> finestra = finestraBenvenuto_;
        connect(&StatoConfigurazione::shared(), &StatoConfigurazione::cambiato, finestraBenvenuto_, [finestra] {
            if (finestra && finestra->isVisible()) SpiaFinestre::riannunciaControlli(finestra);
        });
    }
    if (!finestraBenvenuto_->findChild<BenvenutoView*>()) {
        QPointer<QWidget> finestra = finestraBenvenuto_;
        impostaVista(finestraBenvenuto_, new BenvenutoView(StatoConfigurazione::shared(), Sorvegliante::shared(),
                                                           Aggiornamenti::shared(), [finestra] {
                                                               if (finestra) finestra->close();
                                                           }));
    }
    centra(finestraBenvenuto_);
    porta(finestraBenvenuto_);
}

void AppDelegate::apriImpostazioni() {
    aggiornaConfigurazione();
    if (!finestraImpostazioni_) {
        finestraImpostazioni_ = nuovaFinestra(L("Sentora — Impostazioni", "Sentora — Settings"), 640,
                                              static_cast<int>(Schermo::altezzaFinestra(600)), true, false, QStringLiteral("impostazioni"));
        impostaVista(finestraImpostazioni_, new ImpostazioniView(StatoConfigurazione::shared(), Aggiornamenti::shared(),
                                                                 serviziImpostazioni()));
        SpiaFinestre::seguiControlli(finestraImpostazioni_, QStringLiteral("impostazioni"));
        centra(finestraImpostazioni_);
    }
    porta(finestraImpostazioni_);
}

void AppDelegate::apriRete() {
    // One safety-net model for the whole run; its message cleared and the store read again at
    // every opening.
    if (!statoRete_) statoRete_ = new StatoRete(q(PercorsiApp::programmaHook()), {}, this);
    statoRete_->impostaMessaggio(std::nullopt);
    statoRete_->carica();
    if (!finestraRete_) {
        finestraRete_ = nuovaFinestra(L("Sentora — Rete di sicurezza", "Sentora — Safety Net"), 860,
                                      static_cast<int>(Schermo::altezzaFinestra(560)), true, true, QStringLiteral("rete"));
        impostaVista(finestraRete_, new ReteView(*statoRete_));
        centra(finestraRete_);
        new Cornice(finestraRete_, QStringLiteral("SentoraRete"));
        Schermo::adatta(finestraRete_);
    }
    porta(finestraRete_);
}

void AppDelegate::apriCronologia(bool soloDaGuardare) {
    if (!finestra_) {
        finestra_ = nuovaFinestra(L("Sentora — Cronologia", "Sentora — History"), 980,
                                  static_cast<int>(Schermo::altezzaFinestra(620)), true, true, QStringLiteral("cronologia"));
        centra(finestra_);
        new Cornice(finestra_, QStringLiteral("SentoraCronologia"));
        Schermo::adatta(finestra_);
    }
    // A new history view at every opening, so its filters start afresh.
    auto* cronologia = new CronologiaView(soloDaGuardare, Registro::shared());
    impostaVista(finestra_, cronologia);
    // Today's rows follow the live model; the connections end with the view.
    connect(&RegistroQt::shared(), &RegistroQt::eventiCambiati, cronologia, &CronologiaView::registroCambiato);
    connect(&RegistroQt::shared(), &RegistroQt::giornoCambiato, cronologia, &CronologiaView::registroCambiato);
    porta(finestra_);
}

void AppDelegate::apriGuida() {
    const std::string risorse = Identita::cartellaRisorse();
    if (risorse.empty()) return;
    QDesktopServices::openUrl(QUrl::fromLocalFile(q(risorse + "/guida/index.html")));
}

MenuView::Aperture AppDelegate::apertureMenu() {
    MenuView::Aperture a;
    a.impostazioni = [this] { apriImpostazioni(); };
    a.cronologia = [this](bool solo) { apriCronologia(solo); };
    a.rete = [this] { apriRete(); };
    a.guida = [this] { apriGuida(); };
    a.controllaAggiornamenti = [] { Aggiornamenti::shared().controllaOra(); };
    a.esci = [this] { esci(); };
    return a;
}

ImpostazioniView::Servizi AppDelegate::serviziImpostazioni() {
    ImpostazioniView::Servizi s;
    s.guida = [this] { apriGuida(); };
    s.proceduraDaCapo = [this] { apriBenvenuto(true); };
    s.finestraDiProva = [] { Sorvegliante::shared().mostraProva(); };
    s.interruttoreCancellazioni = [](QWidget* genitore) { return new InterruttoreCancellazioni(genitore); };
    s.cambiaLingua = [this](bool italiano) { cambiaLingua(italiano); };
    return s;
}

// The app's one watcher. Its window is made at the first request and lives for the run.
namespace {

QPointer<FinestraBlocco> finestraConferma;

class VistaPigra : public VistaConferma {
public:
    explicit VistaPigra(Sorvegliante& s) : s_(s) {}
    void mostra() override { finestra().mostra(); }
    void nascondi() override {
        if (f_) f_->nascondi();
    }
    void suona() override { Suono::avviso(); }

private:
    FinestraBlocco& finestra() {
        if (!f_) {
            f_ = new FinestraBlocco(s_);
            finestraConferma = f_;
            SpiaFinestre::segui(f_, QStringLiteral("conferma"));
        }
        return *f_;
    }
    Sorvegliante& s_;
    FinestraBlocco* f_ = nullptr;
};

} // namespace

namespace {

QWidget* confermaInVista() {
    if (!finestraConferma || !finestraConferma->isVisible() || !Sorvegliante::shared().corrente()) return nullptr;
    return finestraConferma;
}

double attesaMassima() {
    // Tests of the whole app shorten the countdown; nothing else may lengthen it.
    if (const char* v = std::getenv("SENTORA_PROVA_ATTESA")) {
        if (auto n = Numero::decimale(v); n && *n > 0 && *n < 60) return *n;
    }
    return 60;
}

} // namespace

Sorvegliante& Sorvegliante::shared() {
    static Sorvegliante* s = [] {
        auto* x = new Sorvegliante(OrologioApp::reale(), PercorsiApp::cartellaDati(), attesaMassima());
        x->impostaVista(new VistaPigra(*x));
        return x;
    }();
    return *s;
}
