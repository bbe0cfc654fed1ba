#include "avviso_conferma.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QGuiApplication>
#include <QTimer>
#include <QVersionNumber>
#include <QWindow>

#include "identita.h"
#include "lingua.h"
#include "piattaforma.h"

namespace {
const QString servizio = QStringLiteral("org.freedesktop.Notifications");
const QString percorso = QStringLiteral("/org/freedesktop/Notifications");
const QString interfaccia = QStringLiteral("org.freedesktop.Notifications");
constexpr int attesaMassima = 5000;  // ms for any reply of the service
// ms for the compositor to give the window the keyboard after the user picked the notification
constexpr int attesaAttivazione = 1500;

QDBusMessage chiamata(const QString& metodo) {
    return QDBusMessage::createMethodCall(servizio, percorso, interfaccia, metodo);
}

bool suWayland() { return QGuiApplication::platformName().startsWith(QLatin1String("wayland")); }
} // namespace

AvvisoConferma::AvvisoConferma(QWidget* finestra, QObject* genitore)
    : QObject(genitore), finestra_(finestra), nativo_(suWayland()) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    bus.connect(servizio, percorso, interfaccia, QStringLiteral("ActionInvoked"), this,
                SLOT(azione(uint,QString)));
    bus.connect(servizio, percorso, interfaccia, QStringLiteral("ActivationToken"), this,
                SLOT(gettone(uint,QString)));
    bus.connect(servizio, percorso, interfaccia, QStringLiteral("NotificationClosed"), this,
                SLOT(chiusa(uint, uint)));
    // Another service taking the name over may read markup, or send tokens, differently.
    osservatore_ = new QDBusServiceWatcher(servizio, bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(osservatore_, &QDBusServiceWatcher::serviceOwnerChanged, this, &AvvisoConferma::servizioCambiato);
}

bool AvvisoConferma::necessario() {
    if (suWayland()) return true;
    return QGuiApplication::platformName() == QLatin1String("xcb") && Piattaforma::sessioneWayland();
}

QString AvvisoConferma::invitoAlClic() {
    return QString::fromStdString(L("Per rispondere, fai clic sulla finestra di Sentora.",
                                    "To answer, click Sentora's window."));
}

void AvvisoConferma::servizioCambiato() {
    marcatura_.reset();
    versioneGettoni_.reset();
    senzaGettoni_ = false;
    id_ = 0;
    gettoni_.clear();
}

bool AvvisoConferma::conInvito() const {
    // Only a token lets the window take the keyboard, and only on native Wayland.
    return invitoOra_ || !nativo_ || senzaGettoni_ || !versioneGettoni_.value_or(false);
}

void AvvisoConferma::annuncia(const QString& titolo, const QString& corpo) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    ++generazione_;
    titolo_ = titolo;
    corpo_ = corpo;
    invitoOra_ = false;
    gettoni_.clear();
    if (marcatura_ && versioneGettoni_) {
        invia();
        return;
    }
    if (domandeInCorso_ == 0) conosci();
}

void AvvisoConferma::conosci() {
    // Both answers (or failures) come before the first notification goes out.
    QDBusConnection bus = QDBusConnection::sessionBus();
    domandeInCorso_ = 2;
    auto fatto = [this] {
        if (--domandeInCorso_ == 0 && !titolo_.isEmpty()) invia();
    };
    auto* capacita = new QDBusPendingCallWatcher(bus.asyncCall(chiamata(QStringLiteral("GetCapabilities")), attesaMassima), this);
    connect(capacita, &QDBusPendingCallWatcher::finished, this, [this, fatto](QDBusPendingCallWatcher* w) {
        QDBusPendingReply<QStringList> r = *w;
        w->deleteLater();
        marcatura_ = !r.isError() && r.value().contains(QStringLiteral("body-markup"));
        fatto();
    });
    auto* informazioni =
        new QDBusPendingCallWatcher(bus.asyncCall(chiamata(QStringLiteral("GetServerInformation")), attesaMassima), this);
    connect(informazioni, &QDBusPendingCallWatcher::finished, this, [this, fatto](QDBusPendingCallWatcher* w) {
        QDBusPendingReply<QString, QString, QString, QString> r = *w;
        w->deleteLater();
        // The protocol version is the fourth answer; tokens came with 1.2.
        versioneGettoni_ = !r.isError() &&
                           QVersionNumber::fromString(r.argumentAt<3>()) >= QVersionNumber(1, 2);
        fatto();
    });
}

void AvvisoConferma::invia() {
    if (titolo_.isEmpty()) return;
    QDBusMessage m = chiamata(QStringLiteral("Notify"));
    QVariantMap suggerimenti;
    suggerimenti.insert(QStringLiteral("desktop-entry"), QString::fromLatin1(Identita::idApp));
    suggerimenti.insert(QStringLiteral("urgency"), QVariant::fromValue<uchar>(2));
    const QString mostra = QString::fromStdString(L("Mostra", "Show"));
    QString corpo = corpo_;
    invitoInviato_ = conInvito();
    if (invitoInviato_) corpo += QLatin1Char('\n') + invitoAlClic();
    m << QString::fromLatin1(Identita::nomeApp) << id_ << QStringLiteral("dialog-warning") << titolo_
      << (marcatura_.value_or(false) ? corpo.toHtmlEscaped() : corpo)
      << QStringList{QStringLiteral("default"), mostra} << suggerimenti << 0;
    inAttesa_ = true;
    azioneAnticipata_ = 0;
    auto* w = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(m, attesaMassima), this);
    connect(w, &QDBusPendingCallWatcher::finished, this, [this, g = generazione_](QDBusPendingCallWatcher* w) {
        QDBusPendingReply<uint> r = *w;
        w->deleteLater();
        inAttesa_ = false;
        if (r.isError()) return;
        id_ = r.value();
        if (g != generazione_) {
            ritira();  // answered meanwhile
            return;
        }
        // The click may be delivered before the reply that names its notification.
        if (azioneAnticipata_ == id_) porta(id_);
        azioneAnticipata_ = 0;
    });
}

void AvvisoConferma::ritira() {
    ++generazione_;
    titolo_.clear();
    corpo_.clear();
    gettoni_.clear();
    if (id_ == 0) return;
    QDBusMessage m = chiamata(QStringLiteral("CloseNotification"));
    m << id_;
    id_ = 0;
    QDBusConnection::sessionBus().asyncCall(m, attesaMassima);
}

void AvvisoConferma::gettone(uint id, const QString& valore) {
    // Sent just before the action it belongs to; kept for that action only.
    if (id != 0 && !valore.isEmpty() && (id == id_ || (id_ == 0 && inAttesa_))) gettoni_[id] = valore;
}

void AvvisoConferma::azione(uint id, const QString& chiave) {
    if (id == 0 || chiave != QLatin1String("default")) return;
    if (id_ == 0 && inAttesa_) {
        azioneAnticipata_ = id;
        return;
    }
    if (id == id_) porta(id);
}

void AvvisoConferma::porta(uint id) {
    QString gettone;
    if (auto it = gettoni_.find(id); it != gettoni_.end()) {
        gettone = it->second;
        gettoni_.erase(it);
    }
    if (!finestra_ || !finestra_->isVisible()) return;  // nothing on screen any more
    finestra_->raise();
    if (nativo_ && !gettone.isEmpty()) {
        // Qt's Wayland platform reads the token from the environment when it asks the compositor
        // to activate the window. It is taken out again at once: a program the app starts later
        // must not come up with it.
        qputenv("XDG_ACTIVATION_TOKEN", gettone.toUtf8());
        finestra_->activateWindow();
        qunsetenv("XDG_ACTIVATION_TOKEN");
    } else {
        // Under X11 (XWayland) the window manager decides; on native Wayland without a token
        // Qt can ask only on behalf of another window of the app that has the focus.
        finestra_->activateWindow();
        // This service sends no tokens: later requests carry the line from the start.
        if (nativo_) senzaGettoni_ = true;
    }
    // Whatever the compositor made of it (no token, or a token it only turned into an urgency
    // hint), a window still without the keyboard a moment later gets the request announced
    // again, with the line that sends the user to it.
    QTimer::singleShot(attesaAttivazione, this, [this, g = generazione_] {
        if (g != generazione_ || invitoInviato_ || !finestra_ || !finestra_->isVisible() ||
            finestra_->isActiveWindow())
            return;
        invitoOra_ = true;
        invia();
    });
    emit invocato(!gettone.isEmpty());
}

void AvvisoConferma::chiusa(uint id, uint) {
    if (id == id_) id_ = 0;
}
