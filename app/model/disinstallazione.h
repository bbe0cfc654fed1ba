#pragma once
// The uninstall without a display: what it asks, the steps in order and the result it reports.
// Every effect goes through `AmbienteDisinstallazione`, so tests run it over fakes and the app
// over the real core, settings, Trash and file manager.
#include <optional>
#include <string>
#include <vector>

#include "agenti.h"

class AmbienteDisinstallazione {
public:
    virtual ~AmbienteDisinstallazione() = default;
    virtual std::vector<AgenteSupportato> agenti() = 0;
    virtual std::optional<Agenti::ErroreConfigurazione> scollega(const AgenteSupportato& a) = 0;
    virtual void togliAvvioAutomatico() = 0;        // errors ignored
    // The user's applications-menu entry when it starts this program (install.sh made it);
    // errors ignored.
    virtual void togliVoceMenu() = 0;
    // Removes the folder when it is empty (the ~/Applications that held only this app).
    virtual void togliCartellaVuota(const std::string& cartella) = 0;
    virtual void segnaConfigurazioneDaRifare() = 0; // "configurazioneCompletata" = false
    virtual void annota(const std::string& riga) = 0;
    // Stops the observer and every timer that writes into the data folder.
    virtual void fermaTutto() = 0;
    virtual bool cestina(const std::string& percorso) = 0;
    virtual std::string cartellaDati() = 0;
    // The bundle folder holding the running program ("" when it lies in none), and that program.
    virtual std::string bundle() = 0;
    virtual std::string programma() = 0;
    // The home folder, never to be trashed with its parents.
    virtual std::string casa() = 0;
};

namespace Disinstallazione {

enum class Scelta { tieniDati, cestinaDati, annulla };

struct Testi {
    std::string titolo, testo;
};

// The confirmation: title, text and the three buttons in order.
Testi domanda();
std::vector<std::string> pulsanti();

struct Risultato {
    bool eseguita = false;           // false: cancelled, nothing changed
    Testi avviso;                    // the result alert
    std::vector<std::string> daMostrare; // paths to show in the file manager, data folder first
};

// Runs the uninstall for the user's answer.
Risultato esegui(Scelta scelta, AmbienteDisinstallazione& ambiente);

// The data folder may go to the Trash only when it is not "/", not the home nor one of its
// parents, and holds Sentora's own files.
bool datiCestinabili(const std::string& dati, const std::string& casa);
// The bundle "…/Sentora.app" may go only when its Contents/MacOS/Sentora is the running program
// (same device and inode).
bool bundleCestinabile(const std::string& bundle, const std::string& programma);

} // namespace Disinstallazione
