#pragma once
// Control of the folder observer `sentora-osserva`, a child process of the app: started at
// launch, started again after it ends, stopped for good at quit.
//
// An observer that cannot watch exits at once; restarting it every 5 s forever would fill the
// diary with one line per attempt. Such quick exits back off instead (the wait doubles up to a
// ceiling), with one diary line when the failure starts and one when an observer runs again.
#include <chrono>
#include <string>

#include <QObject>
#include <QPointer>
#include <QString>

#include "orologio_app.h"

class QProcess;
class QTimer;

// The restart rhythm, without processes or clocks of its own.
class RitmoOsservatore {
public:
    using ms = std::chrono::milliseconds;
    explicit RitmoOsservatore(ms base = ms(5000), ms massimo = ms(300000), ms vitaMinima = ms(10000))
        : base_(base), massimo_(massimo), vitaMinima_(vitaMinima) {}

    struct Scelta {
        ms attesa;           // how long to wait before the next start
        bool annotaGuasto;   // this exit starts a failure: one diary line
    };
    // The observer ended after running `vissuto`.
    Scelta finito(ms vissuto);
    // An observer has now run `vitaMinima` without ending: true when that ends a failure
    // (one diary line), and the rhythm starts afresh.
    bool sopravvissuto();
    // While failing, starts are not written to the diary one by one.
    bool inGuasto() const { return falliti_ > 0; }
    ms vitaMinima() const { return vitaMinima_; }
    ms massimo() const { return massimo_; }

private:
    ms base_, massimo_, vitaMinima_;
    int falliti_ = 0;
};

class Osservatore : public QObject {
    Q_OBJECT
public:
    // How long an observer ran is read on the clock's monotonic reading (null: the real clock).
    Osservatore(QString programma, RitmoOsservatore ritmo, QObject* parent = nullptr, OrologioApp* orologio = nullptr);
    ~Osservatore() override;

    // The app's one controller, for the bundle's observer, created on first use.
    static Osservatore& shared();

    // Starts the observer unless it runs already or its program is not an executable file.
    void avvia();
    // Stops it for good: SIGTERM to the running observer, no restart from now on.
    void ferma();

    bool inUscita() const { return inUscita_; }
    bool inEsecuzione() const;
    qint64 pid() const;

private:
    void finito(int stato);
    std::string tetto() const;

    QString programma_;
    RitmoOsservatore ritmo_;
    QPointer<QProcess> processo_;
    QTimer* riavvio_ = nullptr;
    QTimer* vita_ = nullptr;
    OrologioApp& orologio_;
    OrologioApp::Monotono avviatoDa_{};
    bool inUscita_ = false;
};
