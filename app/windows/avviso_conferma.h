#pragma once
// Where a window cannot take the focus by itself (Wayland refuses focus stealing), each request
// put on screen is also announced by a desktop notification whose default action brings the
// confirmation window forward. The notification is withdrawn when the request is answered.
//
// Everything goes asynchronously over the session bus: a missing or hung notification service
// never holds the main thread. Agent text is plain: escaped only when the server reads markup.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>

class AvvisoConferma : public QObject {
    Q_OBJECT
public:
    explicit AvvisoConferma(QWidget* finestra, QObject* genitore = nullptr);

    // True where windows cannot raise themselves (a Wayland session).
    static bool necessario();

    void annuncia(const QString& titolo, const QString& corpo);
    void ritira();

signals:
    // The user picked the notification: the window was brought forward.
    void invocato();

private slots:
    void azione(uint id, const QString& chiave);
    void chiusa(uint id, uint motivo);

private:
    void invia(const QString& titolo, const QString& corpo);
    void porta();

    QPointer<QWidget> finestra_;
    std::optional<bool> marcatura_;  // the server's "body-markup", once asked
    uint id_ = 0;
    int generazione_ = 0;            // an answer before Notify's reply withdraws it on arrival
    bool inAttesa_ = false;          // Notify sent, its id not known yet
    uint azioneAnticipata_ = 0;
};
