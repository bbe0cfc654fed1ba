#pragma once
// The app's desktop notifications, over the session bus's org.freedesktop.Notifications service.
// Every call is asynchronous: a hung or missing service never stalls the main thread. The
// server's capabilities are read once (again only when another program takes the service over);
// notifications posted before they are known wait for them. The ids the server gives are kept,
// with what each notification was, until it closes; a click or an action on one of them is
// turned into a request of the app (restore a card, open the safety-net window, open the history).
#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "avviso_cancellazione.h"

class QDBusMessage;
class QDBusServiceWatcher;

class Notifiche : public QObject {
    Q_OBJECT
public:
    enum class Tipo { azione, cancellazione, risultato };

    explicit Notifiche(const QDBusConnection& bus, QObject* parent = nullptr);
    // On the session bus; created on first use, on the main thread.
    static Notifiche& shared();

    // Something an agent did that deserves a look. The diary gets "notifica «titolo»: " and
    // the server's answer.
    void invia(const std::string& titolo, const std::string& testo);
    // A deletion notice, with the Restore action when the server shows actions. The diary gets
    // "avviso cancellazione <scheda>: " and the server's answer.
    void inviaCancellazione(const AvvisoCancellazione& avviso, const std::string& scheda);
    // The result of a restore, without sound.
    void inviaRisultato(const std::string& titolo, const std::string& testo);

    // The capabilities have been asked and answered (or the asking failed).
    bool capacitaLette() const { return lette_; }
    // The service answered the question for its capabilities.
    bool risponde() const { return risponde_; }
    QStringList capacita() const { return capacita_; }
    // Notifications posted by this process and not closed yet.
    size_t aperte() const { return voci_.size(); }

signals:
    void ripristinoChiesto(const QString& scheda, const QList<qlonglong>& numeri);
    void reteChiesta();
    void cronologiaChiesta();
    // The capabilities are known (tests wait on it).
    void pronta();
    // The server answered a Notify: its id, or 0 and the error.
    void consegnata(uint id, const QString& errore);

private slots:
    void azione(const QDBusMessage& messaggio);
    void chiusa(const QDBusMessage& messaggio);
    void proprietarioCambiato(const QString& servizio, const QString& vecchio, const QString& nuovo);

private:
    struct Voce {
        Tipo tipo = Tipo::azione;
        QString mittente; // the connection that gave the id: only it speaks for it
        std::string scheda;
        std::vector<long long> numeri;
    };
    struct Richiesta {
        QString titolo, testo;
        Voce voce;
        std::function<void(const std::optional<QString>& errore)> risposta;
    };

    void leggiCapacita();
    void posta(Richiesta r);
    void spedisci(const Richiesta& r);

    QDBusConnection bus_;
    QDBusServiceWatcher* osservatore_ = nullptr;
    bool lette_ = false, inLettura_ = false, risponde_ = false;
    QStringList capacita_;
    std::vector<Richiesta> inCoda_;
    std::map<uint, Voce> voci_;
    unsigned generazione_ = 0; // answers from before a change of owner are stale
};
