#include "avviso_conferma.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QGuiApplication>

#include "identita.h"
#include "lingua.h"

namespace {
const QString servizio = QStringLiteral("org.freedesktop.Notifications");
const QString percorso = QStringLiteral("/org/freedesktop/Notifications");
const QString interfaccia = QStringLiteral("org.freedesktop.Notifications");
constexpr int attesaMassima = 5000;  // ms for any reply of the service

QDBusMessage chiamata(const QString& metodo) {
    return QDBusMessage::createMethodCall(servizio, percorso, interfaccia, metodo);
}
} // namespace

AvvisoConferma::AvvisoConferma(QWidget* finestra, QObject* genitore) : QObject(genitore), finestra_(finestra) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    bus.connect(servizio, percorso, interfaccia, QStringLiteral("ActionInvoked"), this,
                SLOT(azione(uint,QString)));
    bus.connect(servizio, percorso, interfaccia, QStringLiteral("NotificationClosed"), this,
                SLOT(chiusa(uint, uint)));
}

bool AvvisoConferma::necessario() {
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

void AvvisoConferma::annuncia(const QString& titolo, const QString& corpo) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    ++generazione_;
    if (marcatura_) {
        invia(titolo, corpo);
        return;
    }
    auto* w = new QDBusPendingCallWatcher(bus.asyncCall(chiamata(QStringLiteral("GetCapabilities")), attesaMassima), this);
    connect(w, &QDBusPendingCallWatcher::finished, this, [this, titolo, corpo, g = generazione_](QDBusPendingCallWatcher* w) {
        QDBusPendingReply<QStringList> r = *w;
        w->deleteLater();
        marcatura_ = !r.isError() && r.value().contains(QStringLiteral("body-markup"));
        if (g == generazione_) invia(titolo, corpo);
    });
}

void AvvisoConferma::invia(const QString& titolo, const QString& corpo) {
    QDBusMessage m = chiamata(QStringLiteral("Notify"));
    QVariantMap suggerimenti;
    suggerimenti.insert(QStringLiteral("desktop-entry"), QString::fromLatin1(Identita::idApp));
    suggerimenti.insert(QStringLiteral("urgency"), QVariant::fromValue<uchar>(2));
    const QString mostra = QString::fromStdString(L("Mostra", "Show"));
    m << QStringLiteral("Sentora") << id_ << QStringLiteral("dialog-warning") << titolo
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
        if (azioneAnticipata_ == id_) porta();
        azioneAnticipata_ = 0;
    });
}

void AvvisoConferma::ritira() {
    ++generazione_;
    if (id_ == 0) return;
    QDBusMessage m = chiamata(QStringLiteral("CloseNotification"));
    m << id_;
    id_ = 0;
    QDBusConnection::sessionBus().asyncCall(m, attesaMassima);
}

void AvvisoConferma::azione(uint id, const QString& chiave) {
    if (id == 0 || chiave != QLatin1String("default")) return;
    if (id_ == 0 && inAttesa_) {
        azioneAnticipata_ = id;
        return;
    }
    if (id == id_) porta();
}

void AvvisoConferma::porta() {
    if (!finestra_ || !finestra_->isVisible()) return;  // nothing on screen any more
    finestra_->raise();
    finestra_->activateWindow();
    emit invocato();
}

void AvvisoConferma::chiusa(uint id, uint) {
    if (id == id_) id_ = 0;
}
