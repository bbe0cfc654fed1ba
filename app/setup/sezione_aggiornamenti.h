#pragma once
// The settings' update section: the daily-check switch, what the check connects to, and
// "check now". The switch reads the update check again each time the section is shown, so a
// choice made in the welcome wizard meanwhile is not contradicted.
#include <QWidget>

class QAbstractButton;
class QPushButton;
class ComandiAggiornamenti;

class SezioneAggiornamenti : public QWidget {
    Q_OBJECT
public:
    explicit SezioneAggiornamenti(ComandiAggiornamenti& aggiornamenti, QWidget* genitore = nullptr);
    // Its controls by object name: "interruttoreAggiornamenti", "controllaAdesso".

protected:
    void showEvent(QShowEvent* e) override;

private:
    ComandiAggiornamenti& a_;
    QAbstractButton* interruttore_;
    QPushButton* controlla_;
};
