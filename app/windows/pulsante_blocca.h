#pragma once
// The orange Block button of the confirmation window: "Blocca" / "Block" in black semibold.
// `largo`: as wide as its container and taller. Return is wired by the window, not here, so
// that Return blocks in every layout.
#include <QAbstractButton>
#include <functional>

class PulsanteBlocca : public QAbstractButton {
    Q_OBJECT
public:
    PulsanteBlocca(bool largo, std::function<void()> azione, QWidget* genitore = nullptr);

    bool largo() const { return largo_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool largo_;
    std::function<void()> azione_;
};
