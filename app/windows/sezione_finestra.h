#pragma once
// A titled section: the title (16 px semibold) above the content, 10 px apart, left aligned.
#include <QWidget>

class QLabel;

class SezioneFinestra : public QWidget {
    Q_OBJECT
public:
    // Takes ownership of `contenuto` (may be null and set later).
    SezioneFinestra(const QString& titolo, QWidget* contenuto, QWidget* genitore = nullptr);

    QLabel* etichettaTitolo() const { return titolo_; }
    QWidget* contenuto() const { return contenuto_; }
    // Replaces the content (the old one is deleted later, so a signal it is running may finish).
    void impostaContenuto(QWidget* contenuto);

private:
    QLabel* titolo_;
    QWidget* contenuto_ = nullptr;
};
