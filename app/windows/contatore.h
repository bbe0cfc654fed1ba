#pragma once
// A counter tile: a caption above a count, on a faint rounded tile; highlighted tiles are orange
// on an orange tint. The tile takes the full width it is given.
#include <QString>
#include <QWidget>

class Contatore : public QWidget {
    Q_OBJECT
public:
    Contatore(const QString& titolo, int valore, bool evidenzia = false, QWidget* genitore = nullptr);

    void imposta(const QString& titolo, int valore, bool evidenzia);
    const QString& titolo() const { return titolo_; }
    int valore() const { return valore_; }
    bool evidenzia() const { return evidenzia_; }
    // The count as shown: decimal digits, never grouped ("12345").
    QString testoValore() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString titolo_;
    int valore_;
    bool evidenzia_;
};
