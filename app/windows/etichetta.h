#pragma once
// An outlined status label: callout text in a colour, inside a capsule outlined (not filled) in
// the same colour at 0.6 opacity.
#include <QColor>
#include <QWidget>

class Etichetta : public QWidget {
    Q_OBJECT
public:
    Etichetta(const QString& testo, const QColor& colore, QWidget* genitore = nullptr);

    void imposta(const QString& testo, const QColor& colore);
    const QString& testo() const { return testo_; }
    const QColor& colore() const { return colore_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString testo_;
    QColor colore_;
};
