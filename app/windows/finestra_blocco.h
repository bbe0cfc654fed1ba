#pragma once
// The confirmation window: which agent wants to do what in which project, the paths it would
// touch, what would happen, how to decide, the full command, the countdown and the answers.
// It holds no state of its own: it shows the watcher's request on screen and calls its
// rispondi(); its content is rebuilt for each new request, and each tick changes only the
// countdown label.
//
// Keys: Return (and Enter) always block; focus starts on Block and no button is a default, so
// a stray Space never allows. Closing it from the window manager while a request is on screen
// does nothing; the app quitting still closes it.
//
// Named parts of the page ("pagina"): "titolo", "progetto", "bersagli" (rows of "nome" and
// "cartella", then "altri"), "effetto", "comando" (the disclosure) and "casellaComando", "parte"
// (the scrolling middle), "conto", "consenti", "dieci".
#include <QWidget>
#include <cstdint>

#include "sorvegliante.h"

class QLabel;
class QLayout;
class QVBoxLayout;
class QPlainTextEdit;
class QToolButton;
class ParteCheScorre;
class AvvisoConferma;

class FinestraBlocco : public QWidget, public VistaConferma {
    Q_OBJECT
public:
    explicit FinestraBlocco(Sorvegliante& s, QWidget* genitore = nullptr);

    // VistaConferma: centre, show, raise, activate; hide; play the sound.
    void mostra() override;
    void nascondi() override;
    void suona() override;

    static constexpr int larghezza = 560;

    // Also announce each request by a desktop notification that raises the window: on by
    // default where windows cannot take the focus by themselves (Wayland).
    void usaAvviso(bool usa);

protected:
    void closeEvent(QCloseEvent* e) override;
    bool event(QEvent* e) override;

private:
    void segui();
    // The page of the request on screen, built anew for each request, top to bottom.
    void ricostruisci();
    void togliPagina();
    QLayout* testata(const Richiesta& r);
    QWidget* parteCentrale(const Richiesta& r);
    QWidget* bersagli(const Richiesta& r, QWidget* genitore);
    QWidget* comeDecidere(QWidget* genitore);
    void comandoCompleto(const Richiesta& r, QWidget* mezzo, QVBoxLayout* dm);
    QWidget* fondo(const Richiesta& r, QVBoxLayout* pila);
    void adattaAltezza();
    void annunciaPerProve();

    Sorvegliante& s_;
    QWidget* pagina_ = nullptr;
    QLabel* conto_ = nullptr;
    ParteCheScorre* parte_ = nullptr;
    QToolButton* apriComando_ = nullptr;
    QWidget* riquadroComando_ = nullptr;
    QPlainTextEdit* comando_ = nullptr;
    std::uint64_t turnoMostrato_ = 0;
    AvvisoConferma* avviso_ = nullptr;
};
