#pragma once
// The history window's content: the filter bar (day, agent, only to look at, file changes,
// search), the column header, the day's events newest first and the footer. Each opening gets a
// new view and so a fresh set of filters. The list is an item model with a painted delegate
// (RigaEvento), so a day of 100,000 events costs one painted row per visible line; filtering
// runs when a filter changes (the search after a short pause in the typing), never in paint.
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListView;
class QStackedWidget;
class QTimer;
class Registro;
class FiltriCronologia;

class CronologiaView : public QWidget {
    Q_OBJECT
public:
    CronologiaView(bool soloDaGuardare, Registro& registro, QWidget* genitore = nullptr);
    ~CronologiaView() override;

    FiltriCronologia& filtri() const { return *filtri_; }
    // Its controls by object name: "giorno", "agente", "soloDaGuardare", "mostraFile", "cerca",
    // the list "lista" (or, when no event passes the filters, the label "vuota") and "piede".
    // The search waits this long after the last keystroke.
    static constexpr int attesaRicercaMs = 120;

public slots:
    // The live log published something: new events, or a new day.
    void registroCambiato();

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    void aggiorna();
    void riempiGiorni();
    std::vector<std::string> elencoGiorni() const; // the days to offer, newest first
    void copiaDettaglio();

    Registro& registro_;
    std::unique_ptr<FiltriCronologia> filtri_;
    QComboBox* giorno_ = nullptr;
    QComboBox* agente_ = nullptr;
    QCheckBox* solo_ = nullptr;
    QCheckBox* file_ = nullptr;
    QLineEdit* cerca_ = nullptr;
    QTimer* attesaCerca_ = nullptr;
    QStackedWidget* pila_ = nullptr;
    QListView* lista_ = nullptr;
    QLabel* vuota_ = nullptr;
    QLabel* piede_ = nullptr;
};
