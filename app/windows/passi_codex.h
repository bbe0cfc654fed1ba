#pragma once
// The panel that tells the user to approve Sentora's entries inside Codex: title, instruction,
// the drawing of the switched-on row and the note naming both entries, on a light tint of the
// app's colour. Long texts wrap to their full height; nothing is cut.
#include <QFrame>

class QLabel;
class DisegnoCodex;

class PassiCodex : public QFrame {
    Q_OBJECT
public:
    explicit PassiCodex(QWidget* genitore = nullptr);

    QLabel* titolo() const { return titolo_; }
    QLabel* istruzione() const { return istruzione_; }
    QLabel* nota() const { return nota_; }
    DisegnoCodex* disegno() const { return disegno_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void changeEvent(QEvent* e) override;

private:
    void aggiornaColori();
    QLabel* titolo_;
    QLabel* istruzione_;
    DisegnoCodex* disegno_;
    QLabel* nota_;
};
