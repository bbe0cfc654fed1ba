#pragma once
// A grey full-width choice button with a symbol before its text (the confirmation window's
// allow choices). The whole rectangle reacts to clicks.
#include <QAbstractButton>
#include <functional>

class PulsanteScelta : public QAbstractButton {
    Q_OBJECT
public:
    PulsanteScelta(const QString& testo, const QString& icona, std::function<void()> azione,
                   QWidget* genitore = nullptr);

    const QString& icona() const { return icona_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString icona_;
    std::function<void()> azione_;
};
