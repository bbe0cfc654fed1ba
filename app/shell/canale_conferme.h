#pragma once
// The app's socket on which the hook asks whether the app wrote an answer or granted a
// permission (the protocol is CanaleApp's). It listens at CanaleApp::percorsoPer() of its
// data folder, mode 0600,
// on the main thread; each connection carries one question line and gets one reply line.
// Connections from another user are closed unread, and one that sends no full line within
// two seconds is dropped.
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <string>

class Conferme;

class CanaleConferme : public QObject {
    Q_OBJECT
public:
    // `cartellaDati`: the data folder this app serves, named in every reply; `adesso`: seconds
    // since 1970 (the request watcher's clock).
    CanaleConferme(Conferme& conferme, const std::string& cartellaDati, std::function<double()> adesso,
                   QObject* genitore = nullptr);
    ~CanaleConferme() override;

    // Binds and listens; replaces a socket left at the path (the caller holds the app's
    // single-instance lock). False when the socket cannot be made.
    bool avvia();
    // Closes the socket and removes its file.
    void ferma();
    const std::string& percorso() const { return percorso_; }

private:
    struct Connessione {
        int fd = -1;
        std::unique_ptr<QSocketNotifier> notifica;
        std::string letto;
        std::unique_ptr<QTimer> scadenza;
    };
    void accetta();
    void leggi(int fd);
    void chiudi(int fd);

    Conferme& conferme_;
    std::string cartellaDati_;
    std::string percorso_;
    std::function<double()> adesso_;
    int fd_ = -1;
    std::unique_ptr<QSocketNotifier> notifica_;
    std::map<int, Connessione> connessioni_;
};
