#pragma once
// The app's one setup model: which agents are on this computer and how each is linked, whether
// Codex still waits for the user's approval, whether notifications get through, whether the app
// starts at login, the last error, the welcome wizard's step, and the uninstall. The agent list,
// the welcome wizard and the settings window draw it; every published assignment emits
// `cambiato()`. GUI thread only.
#include <QObject>
#include <QPointer>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "configurazione.h"
#include "disinstallazione.h"

class OrologioApp;
class QWidget;

// The notification permission: on this desktop "allowed" means a notification service answers.
enum class StatoNotifiche { nonDeterminato, autorizzato, negato };

// The login item (the desktop's autostart entry).
class AvvioAutomatico {
public:
    virtual ~AvvioAutomatico() = default;
    virtual bool attivo() = 0;
    // Nothing on success, else the error's description.
    virtual std::optional<std::string> imposta(bool acceso) = 0;
    // The uninstall's removal: the entry goes; a choice to switch it off is kept for a later
    // install, an entry that was on comes back with it.
    virtual void togli() { imposta(false); }
};

class StatoConfigurazione : public QObject {
    Q_OBJECT
public:
    // Everything the model reaches outside itself. Unset members take the real ones.
    struct Servizi {
        NucleoAgenti* nucleo = nullptr;
        ArchivioImpostazioni* impostazioni = nullptr;
        OrologioApp* orologio = nullptr;
        AvvioAutomatico* avvio = nullptr;
        std::string programma; // the hook program the agents are linked to
        // Asks the notification service; the answer arrives later on the GUI thread.
        std::function<void(std::function<void(StatoNotifiche)>)> sondaNotifiche;
        // Runs after every refresh: the log model's link status.
        std::function<void()> dopoAggiorna;
        // Starts a program detached (the desktop's notification settings).
        std::function<bool(const std::vector<std::string>&)> avviaProgramma;
        std::optional<std::vector<std::string>> comandoNotifiche; // unset: by XDG_CURRENT_DESKTOP
        bool vetrina = false;                                     // showcase: notifications read allowed
        // The uninstall's effects (unset: the real ones) and how the app ends afterwards.
        AmbienteDisinstallazione* disinstallazione = nullptr;
        // Stops the observer and every timer that writes into the data folder.
        std::function<void()> fermaTutto;
        std::function<void(const std::vector<std::string>&, std::function<void()> poi)> mostraNelFileManager;
        std::function<void()> esciDallApp;
    };

    explicit StatoConfigurazione(Servizi servizi, QObject* genitore = nullptr);
    ~StatoConfigurazione() override;
    // The app's instance, made on first use with the real services.
    static StatoConfigurazione& shared();
    // Sets what the shell provides before anything uses the shared instance (log model refresh,
    // observer stop, timers stop, quit).
    static void configuraShared(std::function<void(Servizi&)> completa);

    // Published values.
    const std::vector<RigaAgente>& righe() const { return righe_; }
    StatoNotifiche notifiche() const { return notifiche_; }
    bool avvioAutomatico() const { return avvioAutomatico_; }
    const std::optional<std::string>& messaggio() const { return messaggio_; }
    int passo() const { return passo_; }
    // Another page: the red message of the one left behind goes with it.
    void impostaPasso(int passo);
    // A window that shows the message opens afresh: an old message does not follow the user there.
    void dimenticaMessaggio();
    bool lavoroInCorso() const { return lavoroInCorso_; }
    // The wizard's marking: changes only that row's choice.
    void segna(const std::string& id, bool scelto);

    // "configurazioneCompletata" in the user settings (absent reads false).
    bool completata() const;
    void impostaCompletata(bool valore);
    // Stores now as the Codex link time (the shell's link repair after it re-links Codex).
    void segnaCodexCollegato();

    // True when the desktop has a known notification settings program.
    bool puoAprireImpostazioniNotifiche() const;

public slots:
    void aggiorna();
    void applicaScelte();
    // The settings window's switch: that agent only.
    void collega(const QString& id, bool scelto);
    void chiediNotifiche();
    void apriImpostazioniNotifiche();
    void impostaAvvioAutomatico(bool acceso);
    // The uninstall: its questions are window-modal on `finestra`.
    void disinstalla(QWidget* finestra);

signals:
    void cambiato();

private:
    double collegatoIl() const;
    void concludiScelte(const Configurazione::Esito& esito, const std::vector<RigaAgente>& elencate);
    void concludiDisinstallazione(QWidget* finestra, Disinstallazione::Scelta scelta);

    Servizi s_;
    std::unique_ptr<NucleoAgenti> nucleoProprio_;
    std::unique_ptr<ArchivioImpostazioni> archivioProprio_;
    std::unique_ptr<AvvioAutomatico> avvioProprio_;
    std::unique_ptr<AmbienteDisinstallazione> disinstallazionePropria_;

    std::vector<RigaAgente> righe_;
    StatoNotifiche notifiche_ = StatoNotifiche::nonDeterminato;
    bool avvioAutomatico_ = false;
    std::optional<std::string> messaggio_;
    // What each agent in the message looked like when it failed (its state and choice): once one
    // of them changes (the file mended, the switch turned off) that cause is gone, and with the
    // last cause the message.
    std::map<std::string, std::pair<StatoAgente, bool>> cause_;
    // The page whose apply of every choice failed and wrote the message; -1 once the user has moved
    // past it.
    int passoDelMessaggio_ = -1;
    int passo_ = 0;
    bool lavoroInCorso_ = false;
    bool disinstallando_ = false;
};
