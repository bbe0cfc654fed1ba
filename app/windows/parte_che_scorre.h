#pragma once
// The part of a window that may grow with its content: exactly as high as the content while it
// fits under `limite`, `limite` high with a vertical scroll bar beyond. With an infinite limit the
// content is shown alone, unmeasured, with no scroll area at all.
//
// The content is measured by heightForWidth at the part's width (word-wrapped labels make
// sizeHint wrong), again whenever its layout changes or the part is resized.
//
// Fixed parts: segnaParteFissa marks a widget whose height counts into altezzaFissa, the sum of
// the heights of the marked, visible widgets under an ancestor (0 when nothing is marked).
#include <QWidget>
#include <limits>
#include <optional>

class QScrollArea;

class ParteCheScorre : public QWidget {
    Q_OBJECT
public:
    static constexpr double senzaLimite = std::numeric_limits<double>::infinity();

    // Takes ownership of `contenuto`.
    ParteCheScorre(double limite, QWidget* contenuto, QWidget* genitore = nullptr);

    double limite() const { return limite_; }
    // A new limit; switching between finite and infinite rebuilds the part around the same content.
    void impostaLimite(double limite);
    QWidget* contenuto() const { return contenuto_; }
    // The scroll area, or null with an infinite limit.
    QScrollArea* area() const { return area_; }
    // The content's last measured height; none before the first measurement and when unlimited.
    std::optional<int> altezza() const { return altezza_; }
    // Measures now (layouts normally trigger it), at the part's present width or at the one it
    // is about to get: a window not shown yet has not laid out its insides.
    void misura(int larghezzaParte = -1);

signals:
    void altezzaCambiata(int altezza);

protected:
    bool eventFilter(QObject* oggetto, QEvent* evento) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void costruisci();
    void misuraPresto();
    void applicaAltezza();

    double limite_;
    QWidget* contenuto_;
    QScrollArea* area_ = nullptr;
    std::optional<int> altezza_;
    bool misurando_ = false;
    bool inAttesa_ = false;
};

void segnaParteFissa(QWidget* w);
int altezzaFissa(const QWidget* antenato);
