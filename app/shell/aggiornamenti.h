#pragma once
// The app's update check: the user's consent asked once, the automatic check once a day while it
// is on, the check the user starts, and the version a background check found (the tray's dot and
// the popover's row follow it). An update is offered as its release page, opened in the browser:
// nothing downloaded is ever run. GUI thread only; the network is asynchronous.
#include <QColor>
#include <QImage>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

#include "comandi_aggiornamenti.h"
#include "controllo_aggiornamenti.h"
#include "lettore_feed.h"

class OrologioApp;
class QNetworkAccessManager;
class QTimer;

class Aggiornamenti : public QObject, public ComandiAggiornamenti {
    Q_OBJECT
public:
    // What tests replace: the clock, the program's own version, how a page is opened, and the
    // consent question's delay.
    struct Servizi {
        OrologioApp* orologio = nullptr;                 // null: the real clock
        std::string versioneAttuale;                     // empty: the build's version
        std::function<void(const QUrl&)> apriPagina;     // null: the desktop's browser
        int ritardoDomandaMs = 2000;
        LettoreFeed::Limiti limiti;
    };

    static Aggiornamenti& shared();
    explicit Aggiornamenti(Servizi servizi, QObject* genitore = nullptr);

    // Starts the checks once (later calls do nothing): the automatic schedule, the test check of
    // VANDREL_PROVA_AGGIORNAMENTO, and, when setup is complete and the consent question was never
    // answered, that question 2 s later. Without setup complete the welcome wizard asks instead.
    void avvia(bool configurazioneFatta);
    bool avviato() const { return avviato_; }

    // The automatic daily check (absent from the settings: off).
    bool controlloAutomatico() const override;
    // Turns it on or off, counts the question about automatic checks as answered and writes the
    // diary line; the schedule follows at once.
    void impostaControlloAutomatico(bool acceso) override;
    // The check the user starts: brings the app to the front and shows its own window with the
    // outcome (up to date, a new version with its release page, or why it failed).
    void controllaOra() override;

    // The version a background check found and the user has not attended to yet.
    const std::optional<QString>& versioneDisponibile() const { return versioneDisponibile_; }
    // The user attends to it: its release page opens in the browser and the dot and row go.
    void apriPaginaDisponibile();

    // A copy of `immagine` with a dot of `colore` in its top-right corner, over a transparent
    // ring that keeps it readable on any icon: diameter max(0.34 x width, 5) pixels. The copy has
    // an alpha channel (premultiplied ARGB) whatever the original's format.
    static QImage iconaConPuntino(const QImage& immagine, const QColor& colore);

    // The feed in use: the maker's, or the test address when SENTORA_PROVA_FEED holds an
    // acceptable one.
    QUrl indirizzo() const { return indirizzo_; }
    bool indirizzoDiProva() const { return diProva_; }

    // For tests: the windows on screen, if any.
    QMessageBox* domanda() const { return domanda_; }
    QMessageBox* finestraControllo() const { return finestra_; }

    static constexpr const char* chiaveAutomatico = "aggiornamentiAutomatici";
    static constexpr const char* chiaveDomanda = "aggiornamentiDomandaFatta";
    static constexpr const char* chiaveUltimo = "aggiornamentiUltimoControllo";

signals:
    void cambiato();
    void versioneDisponibileCambiata();
    // A check ended (for tests and the diary's order): `richiesto` for the user's own.
    void controlloFinito(bool richiesto);

private:
    void chiediPermesso();
    void pianifica();
    void controllaInSottofondo();
    void controlla(bool richiesto);
    void esito(bool richiesto, const ControlloAggiornamenti::Esito& e);
    void fallimento(bool richiesto, const std::string& diario, const QString& perUtente);
    void impostaDisponibile(std::optional<QString> v, QUrl pagina);
    // The check's window; `fallito` gives it the warning icon of a failure.
    void mostraFinestra(const QString& testo, const QString& dettaglio, const QUrl& pagina, bool fallito = false);
    OrologioApp& orologio() const;
    std::string versioneAttuale() const;

    Servizi servizi_;
    QNetworkAccessManager* rete_ = nullptr;
    QTimer* prossimo_ = nullptr;
    QUrl indirizzo_;
    bool diProva_ = false;
    bool avviato_ = false;
    bool inSottofondo_ = false;
    bool richiestoInCorso_ = false;
    std::optional<QString> versioneDisponibile_;
    QUrl paginaDisponibile_;
    QPointer<QMessageBox> domanda_;
    QPointer<QMessageBox> finestra_;
};
