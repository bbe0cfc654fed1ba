#pragma once
// SIGTERM and SIGINT turned into a Qt signal on the main thread (a self-pipe read by a socket
// notifier), so that a quit asked by the session or by Ctrl-C stops the observer like the menu's.
#include <QObject>

class QSocketNotifier;

class SegnaliUscita : public QObject {
    Q_OBJECT
public:
    explicit SegnaliUscita(QObject* parent = nullptr);
    ~SegnaliUscita() override;

signals:
    void uscitaRichiesta(int segnale);

private:
    QSocketNotifier* notificatore_ = nullptr;
};
