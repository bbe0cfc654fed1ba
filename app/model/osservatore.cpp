/*
 * Runs one child program and brings it back when it ends. avvia starts the process and the
 * survival timer; the process's end leads to finito, which asks the rhythm for a wait and arms the
 * restart timer, whose timeout calls avvia again. Outliving the survival timer clears the failure
 * count. ferma raises a flag that breaks this cycle.
 */
#include "osservatore.h"

#include <QFileInfo>
#include <QProcess>
#include <QTimer>

#include <algorithm>

#include "percorsi_app.h"

RitmoOsservatore::Scelta RitmoOsservatore::finito(ms vissuto) {
    if (vissuto >= vitaMinima_) {
        falliti_ = 0;
        return {base_, false};
    }
    ++falliti_;
    ms attesa = base_;
    // With the defaults the waits are 5, 10, 20, 40, 80 and 160 s, then 320 cut to 300; the loop
    // stops at the ceiling, so a long run of failures cannot overflow the wait.
    for (int i = 1; i < falliti_ && attesa < massimo_; ++i) attesa *= 2;
    return {std::min(attesa, massimo_), falliti_ == 1};
}

bool RitmoOsservatore::sopravvissuto() {
    const bool eraGuasto = falliti_ > 0;
    falliti_ = 0;
    return eraGuasto;
}

Osservatore::Osservatore(QString programma, RitmoOsservatore ritmo, QObject* parent, OrologioApp* orologio)
    : QObject(parent), programma_(std::move(programma)), ritmo_(ritmo),
      orologio_(orologio ? *orologio : OrologioApp::reale()) {
    riavvio_ = new QTimer(this);
    riavvio_->setSingleShot(true);
    connect(riavvio_, &QTimer::timeout, this, [this] {
        if (!inUscita_) avvia();
    });
    vita_ = new QTimer(this);
    vita_->setSingleShot(true);
    connect(vita_, &QTimer::timeout, this, [this] {
        if (inEsecuzione() && ritmo_.sopravvissuto()) annota("osservatore di nuovo attivo");
    });
}

Osservatore::~Osservatore() {
    if (processo_ && processo_->state() != QProcess::NotRunning) {
        processo_->terminate();
        processo_->waitForFinished(2000);
    }
}

Osservatore& Osservatore::shared() {
    // Never deleted, so the destructor does not stop this one's child at exit: ferma does.
    static Osservatore* o =
        new Osservatore(QString::fromStdString(PercorsiApp::programmaOsservatore()), RitmoOsservatore());
    return *o;
}

bool Osservatore::inEsecuzione() const {
    return processo_ && processo_->state() != QProcess::NotRunning;
}

qint64 Osservatore::pid() const { return inEsecuzione() ? processo_->processId() : 0; }

void Osservatore::avvia() {
    if (inEsecuzione()) return;
    const QFileInfo f(programma_);
    if (programma_.isEmpty() || !f.isFile() || !f.isExecutable()) return;
    auto* p = new QProcess(this);
    p->setProgram(programma_);
    p->setStandardOutputFile(QProcess::nullDevice());
    p->setStandardErrorFile(QProcess::nullDevice());
    p->setInputChannelMode(QProcess::ForwardedInputChannel);
    p->start();
    // Blocks the calling thread for up to 10 s; `processo_` is set only after success.
    if (!p->waitForStarted(10000)) {
        annota("osservatore non avviato: " + p->errorString().toStdString());
        p->deleteLater();
        return;
    }
    connect(p, &QProcess::finished, this, [this, p](int stato, QProcess::ExitStatus) {
        // An end reported by a process that is no longer the current one must not schedule a
        // restart.
        if (p == processo_) finito(stato);
        p->deleteLater();
    });
    processo_ = p;
    avviatoDa_ = orologio_.monotono();
    if (!ritmo_.inGuasto()) annota("osservatore avviato");
    vita_->start(static_cast<int>(ritmo_.vitaMinima().count()));
}

std::string Osservatore::tetto() const {
    // Picks the largest unit that divides exactly: 300000 gives "5 min", 90000 "90 s", 1500 "1500
    // ms".
    const auto m = ritmo_.massimo().count();
    if (m % 60000 == 0) return std::to_string(m / 60000) + " min";
    if (m % 1000 == 0) return std::to_string(m / 1000) + " s";
    return std::to_string(m) + " ms";
}

void Osservatore::finito(int stato) {
    vita_->stop();
    // Our own SIGTERM at quit is no failure of the observer.
    if (inUscita_) return;
    const auto vissuto = std::chrono::duration_cast<RitmoOsservatore::ms>(orologio_.monotono() - avviatoDa_);
    const auto scelta = ritmo_.finito(vissuto);
    if (scelta.annotaGuasto)
        annota("osservatore terminato subito (stato " + std::to_string(stato) +
               "): nuovi tentativi a intervalli crescenti, fino a uno ogni " + tetto());
    riavvio_->start(static_cast<int>(scelta.attesa.count()));
}

void Osservatore::ferma() {
    // Raised before the wait: waitForFinished can deliver `finished`, and finito must already see
    // the flag to skip the restart.
    inUscita_ = true;
    riavvio_->stop();
    vita_->stop();
    if (inEsecuzione()) {
        processo_->terminate();
        processo_->waitForFinished(2000);
    }
}
