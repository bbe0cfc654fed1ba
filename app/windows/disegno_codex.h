#pragma once
// A small picture of Codex's /hooks list in a terminal, with Sentora's entries approved:
// dark in both appearances, at most 320 wide, one element for screen readers, no clicks.
#include <QWidget>

class DisegnoCodex : public QWidget {
    Q_OBJECT
public:
    explicit DisegnoCodex(QWidget* genitore = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static constexpr int larghezzaMassima = 320;

protected:
    void paintEvent(QPaintEvent*) override;
};
