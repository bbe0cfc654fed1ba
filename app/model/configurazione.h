#pragma once
// The display-free part of the setup model: the agents' rows with the Codex approval rule,
// applying the user's choice of agents, the diary line, and how each row is drawn in the agent
// list. Everything reaches the core through `NucleoAgenti` and the user settings through
// `ArchivioImpostazioni`, so tests run it over fakes without a display.
#include <optional>
#include <string>
#include <vector>

#include "agenti.h"
#include "orologio.h"

// The core's agent links as the setup model uses them.
class NucleoAgenti {
public:
    virtual ~NucleoAgenti() = default;
    virtual std::vector<AgenteSupportato> tutti() { return Agenti::tutti(); }
    virtual StatoAgente stato(const AgenteSupportato& a, const std::string& programma) {
        return Agenti::stato(a, programma);
    }
    virtual bool presente(const AgenteSupportato& a) { return a.presente(); }
    virtual std::optional<Agenti::ErroreConfigurazione> collega(const AgenteSupportato& a,
                                                                const std::string& programma) {
        return Agenti::collega(a, programma);
    }
    virtual std::optional<Agenti::ErroreConfigurazione> scollega(const AgenteSupportato& a) {
        return Agenti::scollega(a);
    }
    // From the app's live model once it runs (today's events are in memory); before, the day files.
    virtual std::optional<Orologio::Istante> ultimaAzione(const std::string& id);
    virtual std::vector<std::string> codexDaApprovare() { return Agenti::codexDaApprovare(); }

    // The real core.
    static NucleoAgenti& reale();
};

// The user settings ("configurazioneCompletata", "codexCollegatoIl"): a seam over the app's one
// settings file.
class ArchivioImpostazioni {
public:
    virtual ~ArchivioImpostazioni() = default;
    virtual std::optional<bool> booleano(const std::string& chiave) const = 0;
    virtual std::optional<double> numero(const std::string& chiave) const = 0;
    virtual void imposta(const std::string& chiave, bool valore) = 0;
    virtual void imposta(const std::string& chiave, double valore) = 0;
};

// One supported agent as the setup shows it.
struct RigaAgente {
    AgenteSupportato agente;
    StatoAgente stato = StatoAgente::nonInstallato;
    bool scelto = false;                 // the row's switch: link this agent
    bool inAttesaDiApprovazione = false; // linked Codex whose entries still wait for approval
    bool presente = false;               // asked once per refresh, so drawing never touches the disk
};

namespace Configurazione {

inline constexpr const char* chiaveCompletata = "configurazioneCompletata";
inline constexpr const char* chiaveCodex = "codexCollegatoIl";

// The rows of every supported agent, in the core's order; `collegatoIl` is the stored Codex
// link time (seconds since 1970, 0 = never). Each row's choice is the agent's presence.
std::vector<RigaAgente> righe(NucleoAgenti& nucleo, const std::string& programma, double collegatoIl);

// Codex waits for the user's approval inside Codex: linked, a link time stored, and either no
// action logged since that time or entries still unapproved (the configuration is read only in
// that last case).
bool inAttesa(NucleoAgenti& nucleo, const std::string& id, StatoAgente stato, double collegatoIl);

// What applying choices did.
struct Esito {
    std::vector<std::string> errori;        // "<name>: <description>", in row order
    std::vector<std::string> idErrati;      // the ids of those rows, in the same order
    std::optional<double> codexCollegatoIl; // the new Codex link time to store, if any
};

// Applies one row: link when chosen, else unlink unless it is not linked; an agent that is no
// longer present is skipped. The Codex link time is stamped only after a successful link from a
// state other than linked.
void applicaRiga(const RigaAgente& riga, NucleoAgenti& nucleo, const std::string& programma,
                 Orologio::Istante adesso, Esito& esito);
// Applies every row in order; a failing row never stops the others.
Esito applica(const std::vector<RigaAgente>& righe, NucleoAgenti& nucleo, const std::string& programma,
              Orologio::Istante adesso);

// The diary line: "configurazione: agenti collegati " and the chosen ids as ["a", "b"].
std::string lineaDiario(const std::vector<RigaAgente>& righe);
// The rows as the settings window's switches show them after a change: the row just switched
// keeps its choice, every other present row shows whether it is linked.
std::vector<RigaAgente> comeMostrate(std::vector<RigaAgente> righe, const std::string& cambiata);

// The desktop's own notification settings, by XDG_CURRENT_DESKTOP (a colon-separated list):
// the program and its arguments, or nothing where no command is known.
std::optional<std::vector<std::string>> comandoImpostazioniNotifiche(const std::string& desktop);

// The message of a failed login-item change, in the process language.
std::string erroreAvvio(const std::string& descrizione);

// ---- How a row is drawn ----------------------------------------------------------------

enum class Tinta { secondaria, accento, verde, arancione };

struct Aspetto {
    std::string etichetta;
    Tinta tintaEtichetta = Tinta::secondaria;
    std::optional<std::string> consiglio;
    Tinta tintaConsiglio = Tinta::secondaria;
    bool interruttoreAttivo = false; // the switch can be used (before the busy flag)
    bool interruttoreAcceso = false; // what the switch shows
};

// `immediata`: the settings window's list, where a switch links or unlinks at once and shows the
// link (an outdated link shows off, so switching it on links it again); otherwise the wizard's,
// where a switch only marks the row as chosen.
Aspetto aspetto(const RigaAgente& riga, bool immediata);

} // namespace Configurazione
