#pragma once
// The switch of the deletion notices, placed by the settings window and the showcase: a check
// box that stores "avvisoCancellazioni" at once, and a line saying what the notice's button does.
#include <QWidget>

class QCheckBox;
class QLabel;

class InterruttoreCancellazioni : public QWidget {
    Q_OBJECT
public:
    explicit InterruttoreCancellazioni(QWidget* genitore = nullptr);
    bool acceso() const;
    QCheckBox* casella() const { return casella_; }
    QLabel* spiegazione() const { return spiegazione_; }

private:
    QCheckBox* casella_;
    QLabel* spiegazione_;
};
