#pragma once
// The app's delegate, the one place that assembles the app: the launch sequence that starts
// every service in a fixed order, the window openers and what each view is handed (openers,
// the update check, the deletion switch), the link repair every 600 s, and the quit (menu,
// SIGTERM, SIGINT, a second launch's request to show itself).
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "impostazioni_view.h"
#include "menu_view.h"

struct Evento;
class EtichettaBarra;
class IstanzaUnica;
class QTimer;
class SegnaliUscita;
class StatoRete;

class AppDelegate : public QObject {
    Q_OBJECT
public:
    explicit AppDelegate(QObject* parent = nullptr);
    ~AppDelegate() override;

    // Set by the first step of the launch; never cleared.
    static AppDelegate* shared();

    // The launch. Returns an exit status when the process must end at once (the showcase
    // without its start-up, a second instance that handed over to the first), else nothing and
    // the event loop runs the rest.
    std::optional<int> avvia();

    // The window openers. Each window is created once, kept for the whole run (closing hides it)
    // and brought to the front at every opening.
    void apriBenvenuto(bool daCapo);
    void apriImpostazioni();
    void apriRete();
    void apriCronologia(bool soloDaGuardare);
    void apriGuida();

    // What the views are handed: the popover's openers, the settings window's openers and
    // deletion switch.
    MenuView::Aperture apertureMenu();
    ImpostazioniView::Servizi serviziImpostazioni();

    // The log model's new events: notifications of actions to look at and of attributed
    // deletions (nothing while muted).
    void avvisa(const std::vector<Evento>& eventi);

    // Re-links the agents whose entries are out of date; never links one the user unlinked.
    void riparaCollegamenti();

    // Quits within a second whatever a window says: stops the observer, ends the event loop.
    void esci();
    // Stores the language the user chose and quits so that main starts the app again in it.
    void cambiaLingua(bool italiano);
    bool riavvioChiesto() const { return riavvio_; }
    // Stops the observer and every timer that writes into the data folder (heartbeat, log
    // model, deletion notices, link repair), before the uninstall moves that folder away.
    void fermaLavori();

    EtichettaBarra* etichetta() const { return etichetta_; }
    QWidget* finestraBenvenuto() const { return finestraBenvenuto_; }
    QWidget* finestraImpostazioni() const { return finestraImpostazioni_; }
    QWidget* finestraRete() const { return finestraRete_; }
    StatoRete* statoRete() const { return statoRete_; }
    QWidget* finestraCronologia() const { return finestra_; }
    QTimer* timerRiparazione() const { return riparazione_; }

signals:
    // The notification service's answer at launch: true when notifications cannot be shown
    // (the log model's notificheBloccate follows it).
    void notificheBloccateCambiate(bool bloccate);

private:
    void invia(const std::string& titolo, const std::string& testo);
    void chiediStatoNotifiche();
    void compitoDiAvvio();
    // The longest the launch task waits for the tray to embed the icon.
    static constexpr int attesaCompitoDiAvvio = 500; // ms
    bool configurazioneCompletata() const;
    void aggiornaConfigurazione();

    EtichettaBarra* etichetta_ = nullptr;
    IstanzaUnica* istanza_ = nullptr;
    SegnaliUscita* segnali_ = nullptr;
    QTimer* riparazione_ = nullptr;
    QPointer<QTimer> cancellazioni_; // the deletion notices' check
    class CanaleConferme* conferme_ = nullptr; // the hook's questions about our answers
    QPointer<QWidget> finestra_;
    QPointer<QWidget> finestraBenvenuto_;
    QPointer<QWidget> finestraImpostazioni_;
    QPointer<QWidget> finestraRete_;
    StatoRete* statoRete_ = nullptr;
    bool inUscita_ = false;
    bool riavvio_ = false;
};
