#pragma once
// The popover under the tray icon: whether the agents are protected, a waiting update, today's
// three counters, either the new actions to look at or the latest agent actions, the silence of
// alerts, and the buttons that open the windows. It reads the live log model and changes only its
// seen mark and its silence; everything else goes through the openers. It is rebuilt from the
// model when shown and at each publication while visible, never on a timer of its own. Its
// buttons are named "scegli", "viste", "apriDaGuardare", "cronologia", "rete", "silenzio",
// "impostazioni", "guida", "aggiornamenti" and "esci".
#include <QWidget>

#include <functional>

class Contatore;
class QAbstractButton;
class ParteCheScorre;
class QLabel;
class QPushButton;
class QVBoxLayout;
class Registro;
class Pulsante;

class MenuView : public QWidget {
    Q_OBJECT
public:
    // What the popover's buttons open, given by the app; an empty one does nothing.
    struct Aperture {
        std::function<void()> impostazioni;
        std::function<void(bool soloDaGuardare)> cronologia;
        std::function<void()> rete;
        std::function<void()> guida;
        std::function<void()> controllaAggiornamenti;
        std::function<void()> esci;
    };

    explicit MenuView(Registro& registro, Aperture aperture = {}, QWidget* genitore = nullptr);

    // The update row (shown by itself while an update waits); owned from then on.
    void impostaRigaAggiornamento(QWidget* riga);
    // The measured height of the fixed parts; 0 before the first measurement.
    int fisse() const { return fisse_; }
    ParteCheScorre* parteCheScorre() const { return scorre_; }

public slots:
    // Reads the model again and redraws what changed.
    void aggiorna();
    // The view fixes its own height from its content; a window holding it takes that height,
    // not one asked of the layout again for a width.
    bool hasHeightForWidth() const override { return false; }

protected:
    void showEvent(QShowEvent* e) override;
    bool event(QEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    // The parts, top to bottom.
    QWidget* testata();
    QWidget* rigaAggiornamento();
    QWidget* contatori();
    QWidget* lista();
    QWidget* pulsantiDaGuardare();
    QWidget* piede();
    void costruisciLista();
    void misuraFisse();

    Registro& registro_;
    Aperture aperture_;
    QLabel* scudo_ = nullptr;
    QLabel* titolo_ = nullptr;
    QLabel* protegge_ = nullptr;
    QPushButton* scegli_ = nullptr;
    QWidget* aggiornamento_ = nullptr;
    Contatore* azioni_ = nullptr;
    Contatore* daGuardare_ = nullptr;
    Contatore* eliminati_ = nullptr;
    QWidget* contenuto_ = nullptr;
    QVBoxLayout* lista_ = nullptr;
    ParteCheScorre* scorre_ = nullptr;
    QWidget* pulsantiDaGuardare_ = nullptr;
    Pulsante* silenzio_ = nullptr;
    int fisse_ = 0;
    bool ricostruendo_ = false;
    QString firmaLista_; // what the list shows, as costruisciLista last read it
};
