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

    bool controllaAggiornamenti() const { return controllaAggiornamenti_; }
    // Tests read what is on screen through these.
    QPushButton* pulsanteIndietro() const { return indietro_; }
    PulsantePrincipale* pulsanteAvanti() const { return avanti_; }
    QLabel* rigaMessaggio() const { return messaggio_; }
    const std::vector<QLabel*>& vociPassi() const { return voci_; }
    QWidget* pagina() const { return pagina_; }
    // The Codex panel of the page shown (pages 1 and 5), or null.
    PassiCodex* passiCodex() const { return codex_; }
    QLabel* esitoProva() const { return esitoProva_; }
    QCheckBox* casellaAggiornamenti() const { return casellaAggiornamenti_; }
    QCheckBox* casellaAvvio() const { return casellaAvvio_; }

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
