#pragma once
// The notification permission as the setup model reports it, shown the same way by the welcome
// wizard and the settings: a green line when allowed; when blocked, why in orange and, where the
// desktop has them, a way to its notification settings; while never asked, the button that asks.
// Only the part for the current state is visible. Each window words the first two lines its own
// way. The parts are named "notificheSi", "notificheNo" and "notificheChiedi".
#include <QWidget>

#include <string>

class StatoConfigurazione;

class BloccoNotifiche : public QWidget {
    Q_OBJECT
public:
    struct Testi {
        std::string permesse;
        std::string bloccate;
    };
    BloccoNotifiche(StatoConfigurazione& c, const Testi& testi, QWidget* genitore = nullptr);

    // Shows the part for the model's state now.
    void aggiorna();

private:
    StatoConfigurazione& c_;
    QWidget* si_;
    QWidget* no_;
    QWidget* chiedi_;
};
