#pragma once
// The welcome wizard: the step bar, the current page in a scrolling area, the model's message in
// red and the buttons. Its page and everything it shows come from the setup model and, on the
// test page, from the request watcher; it keeps only the update-check choice of its last page.
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class BloccoNotifiche;
class QAbstractButton;
class QCheckBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class PassiCodex;
class PulsantePrincipale;
class ComandiAggiornamenti;
class StatoConfigurazione;
class Sorvegliante;

class BenvenutoView : public QWidget {
    Q_OBJECT
public:
    // `aggiornamenti` takes the update-check choice of the last page when the user starts.
    BenvenutoView(StatoConfigurazione& c, Sorvegliante& s, ComandiAggiornamenti& aggiornamenti,
                  std::function<void()> chiudi, QWidget* genitore = nullptr);

    // What is on screen, by object name: the step bar's "voce-0" to "voce-6", the red line
    // "messaggio", the buttons "indietro" and "avanti", the page shown "pagina" and on it the
    // Codex panel "passiCodex" (pages 1 and 5), the test's result "esitoProva" (page 4) and the
    // rows "rigaAvvio" (page 3) and "rigaAggiornamenti" (page 5), each with its box "casella".

    // The forward button's action on the current page.
    void avanti();

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void ridisegna();
    void costruisciPagina();
    void aggiornaPagina();
    QWidget* benvenuto();
    QWidget* agenti();
    QWidget* cartelle();
    QWidget* avvisi();
    QWidget* prova();
    QWidget* fatto();
    QWidget* punto(const QString& simbolo, const QString& inizio, const QString& resto, const QColor& colore);

    StatoConfigurazione& c_;
    Sorvegliante& s_;
    ComandiAggiornamenti& aggiornamenti_;
    std::function<void()> chiudi_;
    bool controllaAggiornamenti_ = true;
    std::vector<std::string> titoli_;

    std::vector<QLabel*> voci_;
    QScrollArea* area_;
    QWidget* pagina_ = nullptr;
    int paginaMostrata_ = -1;
    QLabel* messaggio_;
    QPushButton* indietro_;
    PulsantePrincipale* avanti_;

    PassiCodex* codex_ = nullptr;
    BloccoNotifiche* notifiche_ = nullptr;
    QCheckBox* casellaAvvio_ = nullptr;
    QLabel* esitoProva_ = nullptr;
    QCheckBox* casellaAggiornamenti_ = nullptr;
};
