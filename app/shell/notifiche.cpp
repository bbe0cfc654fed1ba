/*
 * Sends desktop notifications over D-Bus and turns the clicks on them into signals of the app. A
 * request passes through posta, which holds it until the server's capabilities are known, then
 * through spedisci, which fits the Notify call to them and files the answered id in voci_. The
 * server's later signals are looked up there by id and sender. Each change of the service's owner
 * raises generazione_, so that a reply to an earlier call can be told from a current one.
 */
#include "notifiche.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QVariantMap>

#include "avviso_cancellazioni.h"
#include "identita.h"
#include "lingua.h"
#include "percorsi_app.h"

namespace {

const QString servizio = QStringLiteral("org.freedesktop.Notifications");
const QString percorso = QStringLiteral("/org/freedesktop/Notifications");
const QString interfaccia = QStringLiteral("org.freedesktop.Notifications");
constexpr int attesaCapacita = 3000; // ms: a server that does not answer by then shows no actions

QString q(const std::string& t) { return QString::fromStdString(t); }

} // namespace

Notifiche::Notifiche(const QDBusConnection& bus, QObject* parent) : QObject(parent), bus_(bus) {
    // Watching the owner covers the service appearing, going away and passing to another program;
    // in each case proprietarioCambiato starts over.
    osservatore_ = new QDBusServiceWatcher(servizio, bus_, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(osservatore_, &QDBusServiceWatcher::serviceOwnerChanged, this, &Notifiche::proprietarioCambiato);
    // Matched on no sender: ActionInvoked is a broadcast, and who sent it is checked here, against
    // the connection that gave the notification its id.
    bus_.connect(QString(), percorso, interfaccia, QStringLiteral("ActionInvoked"), this,
                 SLOT(azione(QDBusMessage)));
    bus_.connect(QString(), percorso, interfaccia, QStringLiteral("NotificationClosed"), this,
                 SLOT(chiusa(QDBusMessage)));
    leggiCapacita();
}

Notifiche& Notifiche::shared() {
    // Never deleted, so no destructor runs after main, when Qt may already be gone.
    static Notifiche* n = new Notifiche(QDBusConnection::sessionBus());
    return *n;
}

void Notifiche::leggiCapacita() {
    inLettura_ = true;
    const unsigned gen = generazione_;
    auto m = QDBusMessage::createMethodCall(servizio, percorso, interfaccia, QStringLiteral("GetCapabilities"));
    auto* w = new QDBusPendingCallWatcher(bus_.asyncCall(m, attesaCapacita), this);
    connect(w, &QDBusPendingCallWatcher::finished, this, [this, w, gen] {
        w->deleteLater();
        // The stale answer leaves the flags and the queue alone: they now belong to the reading
        // that proprietarioCambiato started.
        if (gen != generazione_) return; // another server took over meanwhile: it is asked anew
        QDBusPendingReply<QStringList> r = *w;
        // A failed reading still counts as read: the queue goes out with no capabilities, so
        // without actions and with the body unescaped, and the question is not repeated until the
        // owner changes.
        risponde_ = !r.isError();
        capacita_ = r.isError() ? QStringList() : r.value();
        lette_ = true;
        inLettura_ = false;
        // Emptied before sending, with lette_ already true: a request posted during the loop goes
        // straight to spedisci and cannot alter the list being walked.
        auto coda = std::move(inCoda_);
        inCoda_.clear();
        for (const auto& richiesta : coda) spedisci(richiesta);
        emit pronta();
    });
}

void Notifiche::proprietarioCambiato(const QString&, const QString&, const QString&) {
    // The ids of the old server mean nothing to the new one, nor do its capabilities.
    ++generazione_;
    // inCoda_ is kept: requests not yet sent belong to no server and go to the new one.
    voci_.clear();
    lette_ = false;
    leggiCapacita();
}

void Notifiche::posta(Richiesta r) {
    if (!lette_) {
        inCoda_.push_back(std::move(r));
        if (!inLettura_) leggiCapacita();
        return;
    }
    spedisci(r);
}

void Notifiche::spedisci(const Richiesta& r) {
    const bool azioni = capacita_.contains(QStringLiteral("actions"));
    QStringList lista;
    // The list holds pairs of key and label: a deletion notice sends four strings, the other types
    // two, and a server without actions gets an empty list.
    if (azioni) {
        // "default" is a click on the notification itself.
        lista << QStringLiteral("default") << QString();
        if (r.voce.tipo == Tipo::cancellazione)
            lista << QString::fromLatin1(AvvisoCancellazioni::azioneRipristina) << q(L("Ripristina", "Restore"));
    }
    QVariantMap suggerimenti;
    suggerimenti.insert(QStringLiteral("desktop-entry"), QString::fromLatin1(Identita::idApp));
    if (r.voce.tipo == Tipo::risultato)
        suggerimenti.insert(QStringLiteral("suppress-sound"), true);
    else
        suggerimenti.insert(QStringLiteral("sound-name"), QStringLiteral("message-new-instant"));
    // Bodies carry agent text and file names: never let the server read them as markup.
    const QString corpo = capacita_.contains(QStringLiteral("body-markup")) ? r.testo.toHtmlEscaped() : r.testo;

    // Id 0 asks for a new notification instead of replacing one, and -1 leaves the duration to the
    // server. The explicit uint and int matter, because the D-Bus signature is built from the
    // argument types.
    auto m = QDBusMessage::createMethodCall(servizio, percorso, interfaccia, QStringLiteral("Notify"));
    m << QString::fromLatin1(Identita::nomeApp) << uint(0) << QString() << r.titolo << corpo << lista
      << suggerimenti << int(-1);
    const unsigned gen = generazione_;
    auto* w = new QDBusPendingCallWatcher(bus_.asyncCall(m), this);
    // The entry and the callback are captured by copy, since `r` is gone by the time the answer
    // comes.
    connect(w, &QDBusPendingCallWatcher::finished, this, [this, w, gen, voce = r.voce, risposta = r.risposta] {
        w->deleteLater();
        QDBusPendingReply<uint> reply = *w;
        if (reply.isError()) {
            if (risposta) risposta(reply.error().message());
            emit consegnata(0, reply.error().message());
            return;
        }
        const uint id = reply.value();
        // An id from a previous owner is not filed, as the new server may give the same number to
        // something else; the delivery is still reported.
        if (gen == generazione_) {
            Voce v = voce;
            // The call is addressed to the well-known name, but replies and signals carry the
            // sender's unique name, such as :1.42, so that is what azione and chiusa compare.
            v.mittente = reply.reply().service();
            voci_[id] = std::move(v);
        }
        if (risposta) risposta(std::nullopt);
        emit consegnata(id, QString());
    });
}

void Notifiche::invia(const std::string& titolo, const std::string& testo) {
    Richiesta r;
    r.titolo = q(titolo);
    r.testo = q(testo);
    r.voce.tipo = Tipo::azione;
    r.risposta = [titolo](const std::optional<QString>& errore) {
        annota("notifica «" + titolo + "»: " + (errore ? "ERRORE " + errore->toStdString() : "consegnata al sistema"));
    };
    posta(std::move(r));
}

void Notifiche::inviaCancellazione(const AvvisoCancellazione& avviso, const std::string& scheda) {
    Richiesta r;
    r.titolo = q(avviso.titolo);
    r.testo = q(avviso.testo);
    r.voce.tipo = Tipo::cancellazione;
    // The card and the copy numbers wait in voci_ until the Restore action hands them back through
    // ripristinoChiesto.
    r.voce.scheda = scheda;
    r.voce.numeri = avviso.numeri;
    r.risposta = [scheda](const std::optional<QString>& errore) {
        annota("avviso cancellazione " + scheda + ": " +
               (errore ? "ERRORE " + errore->toStdString() : std::string("consegnato al sistema")));
    };
    posta(std::move(r));
}

// No `risposta` is set, so nothing goes to the diary; the outcome shows only in the consegnata
// signal.
void Notifiche::inviaRisultato(const std::string& titolo, const std::string& testo) {
    Richiesta r;
    r.titolo = q(titolo);
    r.testo = q(testo);
    r.voce.tipo = Tipo::risultato;
    posta(std::move(r));
}

void Notifiche::azione(const QDBusMessage& m) {
    const auto argomenti = m.arguments();
    if (argomenti.size() < 2) return;
    const uint id = argomenti.at(0).toUInt();
    const QString chiave = argomenti.at(1).toString();
    auto it = voci_.find(id);
    // Anyone on the bus can send this signal: only the server that gave us this id is heard.
    if (it == voci_.end() || m.service().isEmpty() || m.service() != it->second.mittente) return;
    // A copy, because a slot connected to the signals below could lead to the entry being erased.
    // The entry itself stays until chiusa or a change of owner removes it.
    const Voce v = it->second;
    if (v.tipo != Tipo::cancellazione) {
        emit cronologiaChiesta();
        return;
    }
    if (chiave == QLatin1String(AvvisoCancellazioni::azioneRipristina)) {
        QList<qlonglong> numeri;
        for (long long n : v.numeri) numeri << n;
        emit ripristinoChiesto(q(v.scheda), numeri);
    } else {
        // Any key other than Restore lands here, the click on the notification itself included.
        emit reteChiesta();
    }
}

void Notifiche::chiusa(const QDBusMessage& m) {
    const auto argomenti = m.arguments();
    if (argomenti.isEmpty()) return;
    auto it = voci_.find(argomenti.at(0).toUInt());
    if (it != voci_.end() && m.service() == it->second.mittente) voci_.erase(it);
}
