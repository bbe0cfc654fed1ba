#pragma once
// The settings window's content: one scrolling column of sections (agents, protected folders,
// notifications, the maker's other tools, updates, startup, guide and wizard, uninstall), the
// model's message in red and the footer with the version. The model is refreshed each time the content is shown.
#include <QWidget>

#include <functional>

class BloccoNotifiche;
class ComandiAggiornamenti;
class QAbstractButton;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class StatoConfigurazione;

class ImpostazioniView : public QWidget {
    Q_OBJECT
public:
    // What the window reaches outside itself, given by the app. An empty opener leaves its
    // button doing nothing; without a switch maker the notifications have no deletion switch.
    struct Servizi {
        std::function<void()> guida;
        std::function<void()> proceduraDaCapo; // the welcome wizard from its first page
        std::function<void()> finestraDiProva; // a test confirmation window
        std::function<QWidget*(QWidget* genitore)> interruttoreCancellazioni;
        // The language chosen in the list (true Italian): stored, then the app starts again in it.
        std::function<void(bool italiano)> cambiaLingua;
    };

    ImpostazioniView(StatoConfigurazione& c, ComandiAggiornamenti& aggiornamenti, Servizi servizi,
                     QWidget* genitore = nullptr);

    // Its parts by object name: the red line "messaggio", the footer "piede", the startup
    // switch "interruttoreAvvio", the language list "lingua", the sections "altriTool" and "aggiornamenti"; the sections'
    // frames (SezioneFinestra) in their order top to bottom.

    // The footer for a version text: "Sentora <version> · <words>".
    static QString testoPiede(const QString& versione);

protected:
    void showEvent(QShowEvent* e) override;

private:
    // The parts, top to bottom.
    void sezione(const std::string& titolo, QWidget* corpo);
    QWidget* agenti();
    QWidget* notifiche();
    QWidget* lingua();
    QWidget* avvio();
    QWidget* guida();
    QWidget* disinstallazione();
    void messaggioEPiede();
    void ridisegna();

    StatoConfigurazione& c_;
    Servizi servizi_;
    QScrollArea* area_;
    QWidget* contenuto_;
    QVBoxLayout* colonna_;
    BloccoNotifiche* notifiche_;
    QAbstractButton* avvio_;
    QLabel* messaggio_;
    QLabel* piede_;
};
