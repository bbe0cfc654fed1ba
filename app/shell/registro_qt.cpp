#include "registro_qt.h"

#include <QCoreApplication>

#include "eventi_prova.h"

RegistroQt& RegistroQt::shared() {
    static RegistroQt* r = new RegistroQt(Registro::shared(), QCoreApplication::instance());
    return *r;
}

RegistroQt::RegistroQt(Registro& registro, QObject* parent) : QObject(parent), registro_(registro) {
    registro_.suCambio = [this](unsigned c) { pubblicato(c); };
}

RegistroQt::~RegistroQt() { registro_.suCambio = nullptr; }

void RegistroQt::avvia() {
    if (timer_) return;
    if (EventiProva::attivi()) EventiProva::scrivi({{"evento", "registroAvviato"}});
    timer_ = new QTimer(this);
    // Precise: a coarse timer may fire 5% early, and the model would then skip that pass.
    timer_->setTimerType(Qt::PreciseTimer);
    // First the first pass, a slice at each turn of the event loop: a busy day must neither
    // keep the tray icon from showing nor hold the heartbeat and the confirmation window.
    timer_->setInterval(0);
    connect(timer_, &QTimer::timeout, this, [this] {
        if (registro_.avviato()) {
            registro_.battito();
            return;
        }
        if (!registro_.avviaUnPezzo(pezzoDiAvvio)) return;
        timer_->setInterval(static_cast<int>(Registro::intervallo.count()));
        pubblicato(0);
    });
    timer_->start();
}

void RegistroQt::pubblicato(unsigned c) {
    if (c & Registro::cambioEventi) emit eventiCambiati();
    if (c & Registro::cambioGiorno) emit giornoCambiato();
    if (c & Registro::cambioAgenti) emit agentiCollegatiCambiati();
    if (c & Registro::cambioSilenzio) emit silenziatoFinoCambiato();
    if (c & Registro::cambioNotifiche) emit notificheBloccateCambiate(registro_.notificheBloccate());
    if (c & Registro::cambioVisti) emit vistiFinoCambiato();
    const long long nuovi = registro_.daGuardareNuovi();
    if (nuovi != ultimiNuovi_) {
        ultimiNuovi_ = nuovi;
        emit daGuardareNuoviCambiato(nuovi);
    }
}
