#pragma once
// A row button: a symbol in a 20 px frame, then the text. Drawn by its label alone (no bezel,
// no hover or pressed look); the whole row, empty space right of the text included, is clickable.
#include <QAbstractButton>
#include <functional>

class Pulsante : public QAbstractButton {
    Q_OBJECT
public:
    Pulsante(const QString& testo, const QString& icona, std::function<void()> azione,
             QWidget* genitore = nullptr);

    const QString& icona() const { return icona_; }
    void impostaIcona(const QString& icona);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString icona_;
    std::function<void()> azione_;
};
