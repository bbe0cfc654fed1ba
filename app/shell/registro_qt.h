#pragma once
// The live log model as the widgets see it: a QObject over Registro::shared() that runs its
// 2 s heartbeat on the main thread and turns each publication into change signals, one per
// published value. The model's logic and its callbacks stay in Registro.
#include <QObject>
#include <QTimer>

#include "registro.h"

class RegistroQt : public QObject {
    Q_OBJECT
public:
    // The app's one instance, over Registro::shared(), made on first use on the main thread.
    static RegistroQt& shared();
    // Over another model (tests).
    explicit RegistroQt(Registro& registro, QObject* parent = nullptr);
    ~RegistroQt() override;

    Registro& registro() const { return registro_; }
    // The first pass in slices of pezzoDiAvvio, one per turn of the event loop, then a pass
    // every 2 s and the status every 30 s. Once; later calls do nothing.
    void avvia();
    static constexpr std::chrono::milliseconds pezzoDiAvvio{20};
    QTimer* timer() const { return timer_; }

public slots:
    void impostaNotificheBloccate(bool bloccate) { registro_.impostaNotificheBloccate(bloccate); }

signals:
    void eventiCambiati();
    void giornoCambiato();
    void agentiCollegatiCambiati();
    void silenziatoFinoCambiato();
    void notificheBloccateCambiate(bool bloccate);
    void vistiFinoCambiato();
    // The number of new items to look at, after any change that can move it (the tray's badge
    // and colour follow it).
    void daGuardareNuoviCambiato(long long n);

private:
    void pubblicato(unsigned cambi);

    Registro& registro_;
    QTimer* timer_ = nullptr;
    long long ultimiNuovi_ = -1;
};
