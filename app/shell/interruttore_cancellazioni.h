#pragma once
// The switch of the deletion notices, placed by the settings window and the showcase: the
// sections' switch with its text beside it, storing "avvisoCancellazioni" at once, and a line
// saying what the notice's button does.
#include <QWidget>

class QAbstractButton;
class QLabel;

class InterruttoreCancellazioni : public QWidget {
    Q_OBJECT
public:
    explicit InterruttoreCancellazioni(QWidget* genitore = nullptr);
    bool acceso() const;
    QAbstractButton* casella() const { return casella_; }
    QLabel* etichetta() const { return etichetta_; }
    QLabel* spiegazione() const { return spiegazione_; }

private:
    QAbstractButton* casella_;
    QLabel* etichetta_;
    QLabel* spiegazione_;
};
