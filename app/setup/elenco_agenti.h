#pragma once
// The supported agents, one row each: a switch, the name, the status label and a line of advice.
// In marking mode (the welcome wizard) a switch only marks its agent as chosen; in immediate mode
// (the settings window) it links or unlinks that agent at once and shows whether it is linked.
// Rows are kept and updated in place, keyed by the agent's id.
#include <QWidget>

#include <map>
#include <string>

#include "configurazione.h"

class QAbstractButton;
class QLabel;
class QVBoxLayout;
class EtichettaAgente;
class StatoConfigurazione;

class ElencoAgenti : public QWidget {
    Q_OBJECT
public:
    ElencoAgenti(StatoConfigurazione& c, bool modificaImmediata, QWidget* genitore = nullptr);

    // Each agent's row is the widget "riga-<id>" holding "interruttore-<id>", "nome", "etichetta"
    // (an EtichettaAgente) and "consiglio".

private:
    struct Riga {
        QWidget* contenitore = nullptr;
        QAbstractButton* interruttore = nullptr;
        QLabel* nome = nullptr;
        EtichettaAgente* etichetta = nullptr;
        QLabel* consiglio = nullptr;
    };
    void ridisegna();
    Riga& crea(const std::string& id);

    StatoConfigurazione& c_;
    bool immediata_;
    QVBoxLayout* colonna_;
    std::map<std::string, Riga> righe_;
    // The switch that held the focus when linking disabled it, and whether the keyboard gave it.
    std::string tornaA_;
    bool tornaDaTastiera_ = false;
};
