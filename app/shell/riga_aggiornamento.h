#pragma once
// The popover's row for an update a background check found: the symbol, "Version v is available"
// and "Install…", which opens the release page (the user attends to it, so the row goes). Empty
// and hidden while no update waits; it follows the update controller by itself.
#include <QColor>
#include <QWidget>

class Aggiornamenti;
class QLabel;
class QPushButton;

class RigaAggiornamento : public QWidget {
    Q_OBJECT
public:
    explicit RigaAggiornamento(Aggiornamenti& aggiornamenti, QColor colore, QWidget* genitore = nullptr);

    // Its parts by object name: "testoAggiornamento" (the sentence), "installaAggiornamento".

protected:
    void paintEvent(QPaintEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void segui();

    Aggiornamenti& aggiornamenti_;
    QColor colore_;
    QLabel* testo_;
    QPushButton* installa_;
};
