#pragma once
// The switch of the deletion notices, placed by the settings window and the showcase: the
// sections' switch with its text beside it, storing "avvisoCancellazioni" at once, and a line
// saying what the notice's button does.
#include <QWidget>

class QAbstractButton;

class InterruttoreCancellazioni : public QWidget {
    Q_OBJECT
public:
    explicit InterruttoreCancellazioni(QWidget* genitore = nullptr);
    bool acceso() const;
    // Its parts by object name: "interruttoreCancellazioni", "etichettaCancellazioni",
    // "spiegazioneCancellazioni".

private:
    QAbstractButton* casella_;
};
