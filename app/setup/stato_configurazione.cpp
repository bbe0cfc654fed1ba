/*
 * Holds what the setup and settings pages show (agent rows, autostart, notifications, error
 * message) and carries out the user's choices, uninstalling included. Its effects go through a set
 * of services; the constructor fills in the real one wherever the caller gave none. Changes to
 * agents end in `concludiScelte`, which records the outcome and calls `aggiorna` to read
 * everything back, with `cambiato` telling the pages to redraw. An error message lives until the
 * rows that caused it change, the page moves on or a new action replaces it. Uninstalling runs
 * through two window-modal boxes and closes the app after the second.
 */
#include "stato_configurazione.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QSpacerItem>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "archivio_qsettings.h"
#include "avvio.h"
#include "cestino.h"
#include "identita.h"
#include "impostazioni_app.h"
#include "lingua.h"
#include "orologio_app.h"
#include "percorsi.h"
#include "percorsi_app.h"
#include "registro.h"
#include "spia_finestre.h"
#include "vetrina_passi.h"

namespace {

// Also the time limit for the file manager's answer further down.
constexpr int attesaNotificheMs = 2000;

// The notification service answers: notifications get through. No answer within the time limit,
// or no service at all: they don't.
void sondaDBus(std::function<void(StatoNotifiche)> risposta) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        // Posted rather than called directly, so the answer arrives after the caller has returned,
        // just as it does with a real reply.
        QTimer::singleShot(0, qApp, [risposta] { risposta(StatoNotifiche::negato); });
        return;
    }
    QDBusMessage m = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.Notifications"),
                                                    QStringLiteral("/org/freedesktop/Notifications"),
                                                    QStringLiteral("org.freedesktop.Notifications"),
                                                    QStringLiteral("GetServerInformation"));
    auto* w = new QDBusPendingCallWatcher(bus.asyncCall(m, attesaNotificheMs), qApp);
    QObject::connect(w, &QDBusPendingCallWatcher::finished, qApp, [w, risposta] {
        // The watcher is still sending its signal here, so it can only be deleted later.
        w->deleteLater();
        risposta(w->isError() ? StatoNotifiche::negato : StatoNotifiche::autorizzato);
    });
}

// The first element is the program, the others its arguments, handed over one by one without a
// shell: {"a", "b c"} starts a with the single argument "b c". An empty command starts nothing and
// returns false.
bool avviaStaccato(const std::vector<std::string>& comando) {
    if (comando.empty()) return false;
    QStringList argomenti;
    for (size_t i = 1; i < comando.size(); ++i) argomenti << QString::fromStdString(comando[i]);
    return QProcess::startDetached(QString::fromStdString(comando[0]), argomenti);
}

// The file manager shows every item at once, selected in its folder; where no file manager
// answers, each item's folder is opened instead.
void mostraNelFileManager(const std::vector<std::string>& percorsi, std::function<void()> poi) {
    QStringList uri;
    for (const auto& p : percorsi) uri << QUrl::fromLocalFile(QString::fromStdString(p)).toString();
    // Takes its own copy of the paths, since it may run after this function has returned.
    auto ripiego = [percorsi] {
        for (const auto& p : percorsi)
            QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(QString::fromStdString(p)).absolutePath()));
    };
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        ripiego();
        poi();
        return;
    }
    QDBusMessage m = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
                                                    QStringLiteral("/org/freedesktop/FileManager1"),
                                                    QStringLiteral("org.freedesktop.FileManager1"),
                                                    QStringLiteral("ShowItems"));
    // The second argument is the startup id the interface expects, left empty.
    m << uri << QString();
    auto* w = new QDBusPendingCallWatcher(bus.asyncCall(m, attesaNotificheMs), qApp);
    QObject::connect(w, &QDBusPendingCallWatcher::finished, qApp, [w, ripiego, poi] {
        w->deleteLater();
        if (w->isError()) ripiego();
        // Runs once on either path, and only after the answer or the time limit: the uninstall
        // passes the app's exit here, which must not overtake the request.
        poi();
    });
}

// The desktop's autostart entry for this copy.
class AvvioXdg : public AvvioAutomatico {
public:
    bool attivo() override { return Avvio::attivo(); }
    std::optional<std::string> imposta(bool acceso) override {
        // An error comes back as its text; no value means it worked.
        if (auto e = Avvio::imposta(acceso)) return e->descrizione.toStdString();
        return std::nullopt;
    }
    void togli() override { Avvio::togliPerDisinstallare(); }
};

// The uninstall's real effects.
class AmbienteReale : public AmbienteDisinstallazione {
public:
    // Keeps a reference to the services, not a copy, so it uses whatever they hold at the time of
    // the call. It must not outlive the object that owns them.
    AmbienteReale(StatoConfigurazione::Servizi& s) : s_(s) {}
    std::vector<AgenteSupportato> agenti() override { return s_.nucleo->tutti(); }
    std::optional<Agenti::ErroreConfigurazione> scollega(const AgenteSupportato& a) override {
        return s_.nucleo->scollega(a);
    }
    void togliAvvioAutomatico() override { s_.avvio->togli(); }
    void togliVoceMenu() override {
        const QString voce = Avvio::voceMenu();
        // The menu entry is removed only when it starts this very program; one that starts another
        // copy stays.
        if (Avvio::avviaIlProgramma(voce, Identita::programmaCorrente())) QFile::remove(voce);
    }
    // `rmdir` refuses a folder that still has something in it, so contents are never lost here;
    // the failure is ignored on purpose of the method's name, which covers empty folders alone.
    void togliCartellaVuota(const std::string& cartella) override { ::rmdir(cartella.c_str()); }
    void segnaConfigurazioneDaRifare() override { s_.impostazioni->imposta(Configurazione::chiaveCompletata, false); }
    void annota(const std::string& riga) override { ::annota(riga); }
    void fermaTutto() override {
        if (s_.fermaTutto) s_.fermaTutto();
    }
    bool cestina(const std::string& percorso) override { return Cestino::sposta(percorso); }
    std::string cartellaDati() override { return PercorsiApp::cartellaDati(); }
    std::string bundle() override { return Identita::cartellaBundle(); }
    std::string programma() override { return Identita::programmaCorrente(); }
    std::string casa() override { return Percorsi::casa(); }

private:
    StatoConfigurazione::Servizi& s_;
};

// A static inside a function is made on first use, so the hook can be set whatever the order in
// which globals are initialised.
std::function<void(StatoConfigurazione::Servizi&)>& completamentoShared() {
    static std::function<void(StatoConfigurazione::Servizi&)> f;
    return f;
}

} // namespace

StatoConfigurazione::StatoConfigurazione(Servizi servizi, QObject* genitore) : QObject(genitore), s_(std::move(servizi)) {
    // A service given by the caller is kept. For the defaults made here, a member owns the object
    // while `s_` holds only a plain pointer to it.
    if (!s_.nucleo) s_.nucleo = &NucleoAgenti::reale();
    if (!s_.impostazioni) {
        archivioProprio_ = std::make_unique<ArchivioQSettings>(Impostazioni::shared());
        s_.impostazioni = archivioProprio_.get();
    }
    if (!s_.orologio) s_.orologio = &OrologioApp::reale();
    if (!s_.avvio) {
        avvioProprio_ = std::make_unique<AvvioXdg>();
        s_.avvio = avvioProprio_.get();
    }
    if (s_.programma.empty()) s_.programma = PercorsiApp::programmaHook();
    if (!s_.sondaNotifiche) s_.sondaNotifiche = sondaDBus;
    if (!s_.dopoAggiorna) s_.dopoAggiorna = [] { Registro::shared().aggiornaStato(); };
    if (!s_.avviaProgramma) s_.avviaProgramma = avviaStaccato;
    // No value means that nobody has looked yet; an empty command means that there is none to run.
    // Only the first starts the search, so a caller can pass an empty command to switch the button
    // off.
    if (!s_.comandoNotifiche) {
        auto c = Configurazione::comandoImpostazioniNotifiche(
            Percorsi::variabile("XDG_CURRENT_DESKTOP").value_or(""));
        // A command known for this desktop still counts only if its program is found on the path.
        if (c && !QStandardPaths::findExecutable(QString::fromStdString(c->front())).isEmpty())
            s_.comandoNotifiche = c;
        else
            s_.comandoNotifiche = std::vector<std::string>{};
    }
    if (!s_.disinstallazione) {
        disinstallazionePropria_ = std::make_unique<AmbienteReale>(s_);
        s_.disinstallazione = disinstallazionePropria_.get();
    }
    if (!s_.mostraNelFileManager) s_.mostraNelFileManager = mostraNelFileManager;
    // The exit is posted, so the handler that asks for it can finish first.
    if (!s_.esciDallApp) s_.esciDallApp = [] { QTimer::singleShot(0, qApp, &QCoreApplication::quit); };
}

StatoConfigurazione::~StatoConfigurazione() = default;

StatoConfigurazione& StatoConfigurazione::shared() {
    static StatoConfigurazione* unico = [] {
        Servizi s;
        // The showcase is asked for by the variable's presence, its empty value included.
        s.vetrina = Vetrina::richiesta();
        // The hook is read once, when the instance is made: `configuraShared` has to be called
        // before the first `shared` to have an effect.
        if (completamentoShared()) completamentoShared()(s);
        return new StatoConfigurazione(std::move(s), qApp);
    }();
    return *unico;
}

void StatoConfigurazione::configuraShared(std::function<void(Servizi&)> completa) {
    completamentoShared() = std::move(completa);
}

void StatoConfigurazione::impostaPasso(int passo) {
    if (passo != passo_) {
        // The wizard moving on from the page whose apply failed keeps the red line on the next page,
        // where the user reads it; any later move leaves it behind.
        const bool mossaDopoLErrore = messaggio_ && passoDelMessaggio_ == passo_ && passo == passo_ + 1;
        if (!mossaDopoLErrore) {
            messaggio_.reset();
            cause_.clear();
        }
        // The allowance is good for one move. After a failure on page 2, going to 3 keeps the
        // message and resets this to -1; going on to 4 then clears it, as does going from 2 back
        // to 1.
        passoDelMessaggio_ = -1;
    }
    passo_ = passo;
    emit cambiato();
}

void StatoConfigurazione::dimenticaMessaggio() {
    if (!messaggio_) return;
    messaggio_.reset();
    cause_.clear();
    emit cambiato();
}

// Changes only the choice in memory; nothing reaches the agent until `applicaScelte`. An unknown
// id is ignored without a signal.
void StatoConfigurazione::segna(const std::string& id, bool scelto) {
    for (auto& r : righe_)
        if (r.agente.id == id) {
            r.scelto = scelto;
            emit cambiato();
            return;
        }
}

bool StatoConfigurazione::completata() const {
    // A setting never written counts as not completed.
    return s_.impostazioni->booleano(Configurazione::chiaveCompletata).value_or(false);
}

void StatoConfigurazione::impostaCompletata(bool valore) {
    s_.impostazioni->imposta(Configurazione::chiaveCompletata, valore);
}

void StatoConfigurazione::segnaCodexCollegato() {
    // Stored as seconds since the epoch, with the fraction; `collegatoIl` returns 0 when nothing
    // was stored.
    s_.impostazioni->imposta(Configurazione::chiaveCodex,
                             std::chrono::duration<double>(s_.orologio->adesso().time_since_epoch()).count());
}

double StatoConfigurazione::collegatoIl() const {
    return s_.impostazioni->numero(Configurazione::chiaveCodex).value_or(0);
}

bool StatoConfigurazione::puoAprireImpostazioniNotifiche() const {
    return s_.comandoNotifiche && !s_.comandoNotifiche->empty();
}

// Reads the three parts in turn and signals after each, so the pages need not wait for the
// notification service, whose answer comes later. The rows are rebuilt, so a choice not yet
// applied is whatever `Configurazione::righe` makes of it.
void StatoConfigurazione::aggiorna() {
    righe_ = Configurazione::righe(*s_.nucleo, s_.programma, collegatoIl());
    // With no causes recorded the message is left alone. That is how an autostart error survives
    // the `aggiorna` that follows it.
    if (!cause_.empty()) {
        for (const RigaAgente& r : righe_) {
            auto it = cause_.find(r.agente.id);
            // Each cause holds the state and the choice its row had just after the failure. A row
            // that now differs in either is no longer a reason for the message, and when the last
            // one goes the message goes too.
            if (it != cause_.end() && it->second != std::make_pair(r.stato, r.scelto)) cause_.erase(it);
        }
        if (cause_.empty()) messaggio_.reset();
    }
    emit cambiato();
    avvioAutomatico_ = s_.avvio->attivo();
    emit cambiato();
    QPointer<StatoConfigurazione> io(this);
    const bool vetrina = s_.vetrina;
    s_.sondaNotifiche([io, vetrina](StatoNotifiche n) {
        // The reply may come after this object is gone.
        if (!io) return;
        // In the showcase notifications show as authorised whatever the probe says.
        io->notifiche_ = vetrina ? StatoNotifiche::autorizzato : n;
        emit io->cambiato();
    });
    if (s_.dopoAggiorna) s_.dopoAggiorna();
}

void StatoConfigurazione::concludiScelte(const Configurazione::Esito& esito,
                                             const std::vector<RigaAgente>& elencate) {
    if (esito.codexCollegatoIl) s_.impostazioni->imposta(Configurazione::chiaveCodex, *esito.codexCollegatoIl);
    ::annota(Configurazione::lineaDiario(elencate));
    // The old causes must go before `aggiorna` runs below, or it could match them against the new
    // rows and wipe the message just set.
    cause_.clear();
    if (esito.errori.empty()) {
        messaggio_.reset();
    } else {
        std::string m;
        // One error per line: two errors A and B become A, a line break, then B.
        for (size_t i = 0; i < esito.errori.size(); ++i) m += (i ? "\n" : "") + esito.errori[i];
        messaggio_ = m;
    }
    // Cleared before the signal, so the pages redraw with the work already over.
    lavoroInCorso_ = false;
    emit cambiato();
    aggiorna();
    // The failed rows as they stand now, read again: a later change of theirs ends the message.
    for (const std::string& id : esito.idErrati)
        for (const RigaAgente& r : righe_)
            if (r.agente.id == id) cause_[id] = {r.stato, r.scelto};
}

void StatoConfigurazione::applicaScelte() {
    lavoroInCorso_ = true;
    emit cambiato();
    // The copy is what gets applied and what the log describes; `righe_` itself is replaced by the
    // `aggiorna` inside `concludiScelte`.
    const auto righe = righe_;
    auto esito = Configurazione::applica(righe, *s_.nucleo, s_.programma, s_.orologio->adesso());
    concludiScelte(esito, righe);
    // Remembers the page of the failure, which lets `impostaPasso` carry the message one page
    // forward.
    if (messaggio_) passoDelMessaggio_ = passo_;
}

// Applies a single row at once, while `applicaScelte` handles them all together. An id not in the
// list changes nothing and sends no signal.
void StatoConfigurazione::collega(const QString& idQt, bool scelto) {
    const std::string id = idQt.toStdString();
    auto it = std::find_if(righe_.begin(), righe_.end(), [&](const RigaAgente& r) { return r.agente.id == id; });
    if (it == righe_.end()) return;
    it->scelto = scelto;
    lavoroInCorso_ = true;
    emit cambiato();
    Configurazione::Esito esito;
    Configurazione::applicaRiga(*it, *s_.nucleo, s_.programma, s_.orologio->adesso(), esito);
    concludiScelte(esito, Configurazione::comeMostrate(righe_, id));
}

// The answer to this probe is not used: it only marks the moment to call `aggiorna`, which asks
// again and stores the result.
void StatoConfigurazione::chiediNotifiche() {
    QPointer<StatoConfigurazione> io(this);
    s_.sondaNotifiche([io](StatoNotifiche) {
        if (io) io->aggiorna();
    });
}

void StatoConfigurazione::apriImpostazioniNotifiche() {
    if (puoAprireImpostazioniNotifiche()) s_.avviaProgramma(*s_.comandoNotifiche);
}

void StatoConfigurazione::impostaAvvioAutomatico(bool acceso) {
    // The message from here on concerns autostart, not a row, so the rows' causes are dropped;
    // otherwise a change in one of them would remove it.
    cause_.clear();
    if (auto errore = s_.avvio->imposta(acceso))
        messaggio_ = Configurazione::erroreAvvio(*errore);
    else
        messaggio_.reset();
    emit cambiato();
    aggiorna();
}

void StatoConfigurazione::disinstalla(QWidget* finestra) {
    // One uninstall at a time: the flag is set before the question opens and falls back only when
    // the user cancels, so after a confirmed uninstall it stays set.
    if (disinstallando_) return;
    disinstallando_ = true;
    const auto domanda = Disinstallazione::domanda();
    const auto testi = Disinstallazione::pulsanti();
    auto* box = new QMessageBox(finestra);
    box->setObjectName(QStringLiteral("domandaDisinstalla"));
    box->setIcon(QMessageBox::Warning);
    box->setTextFormat(Qt::PlainText);
    box->setText(QString::fromStdString(domanda.titolo));
    box->setInformativeText(QString::fromStdString(domanda.testo));
    QPushButton* tieni = box->addButton(QString::fromStdString(testi[0]), QMessageBox::AcceptRole);
    QPushButton* cestina = box->addButton(QString::fromStdString(testi[1]), QMessageBox::DestructiveRole);
    QPushButton* annulla = box->addButton(QString::fromStdString(testi[2]), QMessageBox::RejectRole);
    // Enter keeps the data and Escape cancels, so moving the data to the trash takes a deliberate
    // choice.
    box->setDefaultButton(tieni);
    box->setEscapeButton(annulla);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    SpiaFinestre::segui(box, box->objectName());
    SpiaFinestre::seguiControlli(box, box->objectName());
    // The window may be closed while the question is open; the pointer then turns null and the
    // outcome box opens without a parent.
    QPointer<QWidget> dove(finestra);
    connect(box, &QMessageBox::finished, this, [this, box, tieni, cestina, dove] {
        QAbstractButton* scelto = box->clickedButton();
        // Anything but the first two buttons counts as cancelling, closing the box included.
        Disinstallazione::Scelta scelta = scelto == tieni      ? Disinstallazione::Scelta::tieniDati
                                          : scelto == cestina ? Disinstallazione::Scelta::cestinaDati
                                                              : Disinstallazione::Scelta::annulla;
        // The alert is gone before anything moves, so no window still reads from the data folder.
        QTimer::singleShot(0, this, [this, dove, scelta] { concludiDisinstallazione(dove, scelta); });
    });
    box->open();
}

namespace {

// A message box wraps its text at spaces only, within a width of its own choosing: a path is one
// word, and a long one was cut. The box is made wide enough for its longest word (within the
// screen), so every path shows whole on its line.
void allargaPerIPercorsi(QMessageBox* box) {
    auto* griglia = qobject_cast<QGridLayout*>(box->layout());
    // With another kind of layout the box simply keeps its own width.
    if (!griglia) return;
    const QFontMetrics m(box->font());
    int parola = 0;
    for (const QString& p : box->informativeText().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
        parola = std::max(parola, m.horizontalAdvance(p));
    const QScreen* schermo = box->screen();
    const int massimo = schermo ? schermo->availableGeometry().width() - 80 : 1200;
    // The icon's column and the margins beside the text.
    const int largo = std::min(parola + 120, massimo);
    // A spacer of no height in a new last row, across all the columns, sets the least width of the
    // whole grid without changing what is seen.
    griglia->addItem(new QSpacerItem(largo, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), griglia->rowCount(), 0, 1,
                     griglia->columnCount());
}

} // namespace

void StatoConfigurazione::concludiDisinstallazione(QWidget* finestra, Disinstallazione::Scelta scelta) {
    if (scelta == Disinstallazione::Scelta::annulla) {
        // Frees the flag so that the question can be asked again.
        disinstallando_ = false;
        return;
    }
    auto r = Disinstallazione::esegui(scelta, *s_.disinstallazione);
    auto* box = new QMessageBox(finestra);
    box->setObjectName(QStringLiteral("esitoDisinstalla"));
    // The plain information icon needs both an outcome with nothing left to show and the title of
    // a full success; any other outcome gets the warning one. The title is compared as text, so
    // this wording must stay the same as the one `Disinstallazione` produces.
    box->setIcon(r.daMostrare.empty() && r.avviso.titolo == L("Sentora è disinstallato.", "Sentora has been uninstalled.")
                     ? QMessageBox::Information
                     : QMessageBox::Warning);
    box->setTextFormat(Qt::PlainText);
    box->setText(QString::fromStdString(r.avviso.titolo));
    box->setInformativeText(QString::fromStdString(r.avviso.testo));
    // Has to come after the informative text is set, because it measures the words of that text.
    allargaPerIPercorsi(box);
    box->setStandardButtons(QMessageBox::Ok);
    box->setDefaultButton(QMessageBox::Ok);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    SpiaFinestre::segui(box, box->objectName());
    SpiaFinestre::seguiControlli(box, box->objectName());
    // Copied for the handler, which runs long after the local result is gone.
    const auto daMostrare = r.daMostrare;
    // Closing this box ends the app: at once when there is nothing to show, otherwise after the
    // file manager has been asked to show the remaining items.
    connect(box, &QMessageBox::finished, this, [this, daMostrare] {
        if (daMostrare.empty())
            s_.esciDallApp();
        else
            s_.mostraNelFileManager(daMostrare, s_.esciDallApp);
    });
    box->open();
}
