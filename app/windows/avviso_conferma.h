#pragma once
// Where a window cannot take the keyboard by itself (a Wayland session, whether the app runs
// there natively or through XWayland: the compositor decides, and refuses focus stealing), each
// request put on screen is also announced by a desktop notification whose default action brings
// the confirmation window forward. The notification is withdrawn when the request is answered.
//
// On native Wayland only an activation token lets a window take the focus. A notification
// service that follows version 1.2 of the desktop notification protocol sends one
// (ActivationToken) just before it reports the action; it is handed to Qt for that one
// activation. Where no token can help (XWayland, a service older than 1.2, or one seen invoking
// an action without a token) the notification also tells the user to click the window; when the
// window is still without the keyboard a moment after the user picked the notification (no
// token, or one the compositor did not honour), the request is announced again with that line.
//
// Everything goes asynchronously over the session bus: a missing or hung notification service
// never holds the main thread. Agent text is plain: escaped only when the server reads markup.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <map>
#include <optional>

class QDBusServiceWatcher;

class AvvisoConferma : public QObject {
    Q_OBJECT
public:
    explicit AvvisoConferma(QWidget* finestra, QObject* genitore = nullptr);

    // True where windows cannot raise themselves: a Wayland session, natively or through XWayland.
    static bool necessario();
    // The line that sends the user to the window where the notification cannot.
    static QString invitoAlClic();

    void annuncia(const QString& titolo, const QString& corpo);
    void ritira();

signals:
    // The user picked the notification: the window was asked forward (with a token when one came).
    void invocato(bool conGettone);

private slots:
    void azione(uint id, const QString& chiave);
    void gettone(uint id, const QString& valore);
    void chiusa(uint id, uint motivo);
    void servizioCambiato();

private:
    void conosci();
    void invia();
    void porta(uint id);
    bool conInvito() const;

    QPointer<QWidget> finestra_;
    QDBusServiceWatcher* osservatore_ = nullptr;
    bool nativo_ = false;              // Qt runs on Wayland itself (tokens can reach it)
    std::optional<bool> marcatura_;    // the server's "body-markup", once asked
    std::optional<bool> versioneGettoni_; // the server speaks version 1.2 or later, once asked
    int domandeInCorso_ = 0;           // questions to the server not answered yet
    bool senzaGettoni_ = false;        // the server invoked an action without a token
    bool invitoOra_ = false;           // the window stayed without the keyboard after an action
    bool invitoInviato_ = false;       // the notification on screen already has that line
    QString titolo_, corpo_;           // what is announced now
    uint id_ = 0;
    int generazione_ = 0;              // an answer before Notify's reply withdraws it on arrival
    bool inAttesa_ = false;            // Notify sent, its id not known yet
    uint azioneAnticipata_ = 0;
    std::map<uint, QString> gettoni_;  // tokens by notification id, until their action
};
