#pragma once
// The main orange button: black semibold text on an orange rounded fill. It is its window's
// default action: Return (or Enter) anywhere in the window presses it, unless it is not active,
// in which case neither Return nor a click does anything and the fill is faded to 0.4.
#include <QAbstractButton>
#include <functional>

class PulsantePrincipale : public QAbstractButton {
    Q_OBJECT
public:
    PulsantePrincipale(const QString& testo, bool attivo, std::function<void()> azione,
                       QWidget* genitore = nullptr);

    bool attivo() const { return isEnabled(); }
    void impostaAttivo(bool attivo) { setEnabled(attivo); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;
    void changeEvent(QEvent* e) override;

private:
    std::function<void()> azione_;
};
