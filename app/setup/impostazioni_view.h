#pragma once
// The settings window's content: one scrolling column of sections (agents, protected folders,
// notifications, the maker's other tools, updates, startup, guide and wizard, uninstall), the
// model's message in red and the footer with the version. The model is refreshed each time the content is shown.
#include <QWidget>

#include <vector>

class QAbstractButton;
class QLabel;
class QPushButton;
class QScrollArea;
class SezioneAggiornamenti;
class SezioneAltriTool;
class SezioneFinestra;
class StatoConfigurazione;

class ImpostazioniView : public QWidget {
    Q_OBJECT
public:
    explicit ImpostazioniView(StatoConfigurazione& c, QWidget* genitore = nullptr);

    const std::vector<SezioneFinestra*>& sezioni() const { return sezioni_; }
    QLabel* rigaMessaggio() const { return messaggio_; }
    QLabel* piede() const { return piede_; }
    QWidget* notificheSi() const { return notificheSi_; }
    QWidget* notificheNo() const { return notificheNo_; }
    QPushButton* notificheChiedi() const { return notificheChiedi_; }
    QAbstractButton* interruttoreAvvio() const { return avvio_; }
    SezioneAggiornamenti* aggiornamenti() const { return aggiornamenti_; }
    SezioneAltriTool* altriTool() const { return altriTool_; }
    QWidget* contenuto() const { return contenuto_; }

    // The footer for a version text: "Sentora <version> · <words>".
    static QString testoPiede(const QString& versione);

protected:
    void showEvent(QShowEvent* e) override;

private:
    void ridisegna();

    StatoConfigurazione& c_;
    std::vector<SezioneFinestra*> sezioni_;
    QScrollArea* area_;
    QWidget* contenuto_;
    QWidget* notificheSi_;
    QWidget* notificheNo_;
    QPushButton* notificheChiedi_;
    QAbstractButton* avvio_;
    SezioneAggiornamenti* aggiornamenti_;
    SezioneAltriTool* altriTool_;
    QLabel* messaggio_;
    QLabel* piede_;
};
