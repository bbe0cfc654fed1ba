#pragma once
// The drawn switch used by the showcase (so its pictures look the same on every desktop), and
// `interruttore`, the one place that picks a row's switch: the drawn one when SENTORA_VETRINA is
// present in the environment (the empty value included), the desktop's own check box otherwise.
//
// Either way the switch shows no text: its label becomes the accessible name. It emits
// clicked(bool) only when the user flips it (click or Space); setChecked from a model is silent
// apart from toggled().
#include <QAbstractButton>

class InterruttoreDisegnato : public QAbstractButton {
    Q_OBJECT
public:
    explicit InterruttoreDisegnato(QWidget* genitore = nullptr);

    QSize sizeHint() const override { return {54, 24}; }
    QSize minimumSizeHint() const override { return sizeHint(); }
    // Where the knob is drawn, for the state it is in now.
    QRectF rettangoloPomello() const;

protected:
    void paintEvent(QPaintEvent*) override;
};

// A switch labelled `etichetta` (read by screen readers, never drawn).
QAbstractButton* interruttore(const QString& etichetta, QWidget* genitore = nullptr);
