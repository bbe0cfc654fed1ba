#pragma once
// The pre-tool-use check: the block rules of regole.json, the analysis of rm commands,
// the rule on files with passwords or keys and the protected folders; the exchange with
// the app (request file, heartbeat, answer polling, archive); and the answer of each
// agent in its own dialect. Nothing here throws into the hook: every failure lets the
// action through (fail open) and, where it matters, leaves a line in errori-hook.log.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>
#include "azione.h"
#include "canale_app.h"
#include "espressione.h"
#include "json_file.h"
#include "orologio.h"
#include "protocollo_conferma.h"
#include "registrazione.h"
#include "rischio.h"

namespace Controllo {

// ---- Rules, check and answers -------------------------------------------------------

// One block rule of the rules file.
struct RegolaBlocco {
    Espressione espressione;  // "regex", case-insensitive, with match and depth limits
    std::string descrizione;  // the Italian reason tag; the decision's "motivo"
    std::string frase;        // what the AI wants to do, in the process language
    std::string effetto;      // why it matters, in the process language
};

// The description of the block rule that is also applied to file paths.
inline constexpr const char* regolaChiavi = "chiavi o credenziali";

// The block rules of the rules file, read and compiled afresh at every call. No file,
// or a file whose "blocco" is not a list of objects, gives none; a row without texts
// is skipped, and a row whose pattern does not compile is skipped with a note.
std::vector<RegolaBlocco> regole();
// The same from an already parsed rules file (no notes written).
std::vector<RegolaBlocco> regoleDa(const Json& file, std::vector<std::string>* scartate = nullptr);

// ---- What the checks read of an action -------------------------------------------------

// The folder the action runs in: the agent's, else this process's.
std::string cartellaDiLavoro(const Azione& azione);
// The file paths the checks look at: those of the log, the long ones in their normal form,
// and the patterns of the search tools (Grep's "glob", Glob's "pattern"), which name the
// files they will read. A path too long to examine at all is returned apart.
std::vector<std::string> fileDaControllare(const Azione& azione, const Registrazione::Estratto& estratto,
                                           const std::string& cwd, std::optional<std::string>& troppoLungo);
// The file tools whose paths are tested against the rule "chiavi o credenziali".
bool strumentoFile(const std::string& strumento);
// The risk of a path too long to be examined.
Rischio percorsoTroppoLungo(const std::string& percorso, const std::string& strumento);

// Judges each command key of the input apart (an input with several runs one of them, and
// which one is the agent's business) with `giudica`, under one time budget for every look at
// the disk: a check the budget cut without a risk is a command too large to check in time.
std::optional<Rischio> perOgniComando(const Azione& azione,
                                      const std::function<std::optional<Rischio>(const Azione&)>& giudica);

// Why the action needs the user, or nothing. Checks in order: block rules on the masked
// command, the rm analysis, the rule on files with passwords or keys, protected folders
// (with the 10-minute permissions running at `adesso`).
std::optional<Rischio> valuta(const Azione& azione);
std::optional<Rischio> valuta(const Azione& azione, Orologio::Istante adesso);

// The "controlla" run: the answer text for standard output, or nothing. The clock is read
// once: every step of one check sees the same permissions. An internal failure is noted
// as "controlla <agent>: errore interno" before the neutral answer lets the action go.
std::optional<std::string> esegui(const std::string& agente, const std::string& ingresso);

// The protected-folder reason of an action that the 10-minute permissions running at
// `adesso` let through: every folder it hits holds one. Nothing otherwise.
std::optional<std::string> permessoInCorso(const Azione& azione);
std::optional<std::string> permessoInCorso(const Azione& azione, Orologio::Istante adesso);

// The reason an agent reads in the deny answer: the risk's reason, or in English its English
// sentence when the reason is one of the Italian-only tags.
std::string perLAgente(const Rischio& rischio);
// The deny answer in the agent's dialect; nothing for an agent without one.
std::optional<std::string> rifiuto(const std::string& agente, const std::string& motivo);

// Appends "<HH:mm:ss> <tool> [<keys>]" to struttura-cursor.log while it holds at most
// 50,000 bytes; failures are ignored.
void annotaStrutturaCursor(const Json& ingresso);
inline constexpr long long maxStrutturaCursor = 50000;

// ---- Analysis of rm commands ----------------------------------------------------------

inline constexpr const char* motivoNonVerificabile = "cancellazione con percorso non verificabile";
inline constexpr const char* motivoProgetto = "cancellazione dell'intero progetto";
inline constexpr const char* motivoFuori = "cancellazione fuori dal progetto";
// Code that cannot be read before it runs (too deep, or known only while it runs): it
// could delete or change anything, and the reason says so rather than naming a deletion.
inline constexpr const char* motivoComandoIgnoto = "comando non verificabile";

// Code that cannot be read before it runs: nested too deep to read, or worked out while it
// runs (`bersagli`: the parts as written), or a command naming more than the check's time
// could look at (`comando`: the action's text).
Rischio comandoTroppoComplicato();
Rischio codiceIgnoto(std::vector<std::string> bersagli);
Rischio comandoTroppoVasto(const std::string& comando);

// The deletion analysis's reasons, one copy for both of its readers (the text reader here and
// the rule over the effects): a path that cannot be known (`operando` as written) because of a
// variable, a folder change, wildcards over too many folders, operands picked by another
// command, a program named by something unknown; deleting the whole project `radice` (or a
// folder holding it) at `percorso`; deleting the paths `fuori` outside the project `radice`.
Rischio cancellaVariabile(const std::string& operando);
Rischio cancellaInCartellaIgnota(const std::string& operando);
Rischio cancellaJollyTroppoVasto(const std::string& operando);
Rischio cancellaBersagliDaAltri(const std::string& comando);
Rischio cancellaConProgrammaIgnoto(const std::string& parola);
Rischio cancellaConVirgoletteAperte(std::vector<std::string> bersagli);
Rischio cancellaProgetto(const std::string& radice, const std::string& percorso);
Rischio cancellaFuori(const std::string& radice, std::vector<std::string> fuori);
// Folders whose contents are disposable: deleting in them is never a risk.
const std::vector<std::string>& cartelleTemporanee();

// ---- Confirmation exchange -------------------------------------------------------------

inline constexpr double attesa = 60;        // seconds a request lives
inline constexpr double appVivaEntro = 10;  // largest heartbeat age of a running app
inline constexpr double appVivaAnticipo = 2; // a heartbeat this far in the future still counts
// The agents' time limit for the checking entry, and what the hook keeps clear of it.
inline constexpr double limiteAgenti = 90;
inline constexpr double riservaLimite = 10;
// The shortest lifetime worth putting to the user: with less time left the action is blocked.
inline constexpr double attesaMinima = 15;

// The heartbeat alone: modified between 2 s in the future and 10 s ago, at `adesso`.
bool battitoVivo(Orologio::Istante adesso);

// Puts one question to the app on its socket; tests stand in for it.
using Domanda = std::function<CanaleApp::Esito(const Json& domanda)>;

// Whether the app is running, decided now: its heartbeat is fresh, or, where the heartbeat
// alone says off (stale, missing, far in the future), the app itself answers on its socket.
// A heartbeat can only make the hook ask an app that is not there (the request then expires
// and blocks); it never makes a running app count as off.
bool appViva(const Domanda& chiedi = {});

// The request id: "yyyyMMdd-HHmmss-" and 8 lower-case hexadecimal digits.
std::string nuovoId(Orologio::Istante quando);
// The request for a risk found under `cwd`: the project is the last part of its root, the
// command is cut as the log cuts it, at most 10 targets.
ProtocolloConferma::Richiesta richiesta(const std::string& id, const std::string& agente, const std::string& cwd,
                                       const Rischio& rischio, double scadenza);

// The word for an allowing answer that the running app does not confirm: not the user's.
inline constexpr const char* nonConfermata = "non-confermata";

// How long to wait and how often to look; tests shorten them.
struct Tempi {
    double durata = attesa;                       // request lifetime (the "scadenza")
    double margine = 1;                           // extra wait past the deadline
    std::chrono::milliseconds passo{250};         // polling interval
    // Puts one question to the app (CanaleApp::chiedi when empty); tests stand in for it.
    Domanda chiedi;
};
// The request's lifetime of the "controlla" run: `attesa`, or a shorter one that a test sets
// in SENTORA_PROVA_ATTESA_HOOK (seconds, above 0 and below 60; nothing else is read).
double durataInUso();

// Why a request could not be put to the app, in both languages.
struct Impedimento {
    std::string it, en;
};

// Writes the request, polls for the answer on a monotonic clock until the deadline plus
// the margin, archives both files and returns the trimmed answer word, or "scaduta"
// without one. An allowing word ("consenti", "consenti-10") counts only when the running
// app confirms it wrote it for this request; otherwise the result is `nonConfermata` and
// the error note says why. For a confirmed "consenti-10", `scadenzaPermesso` receives the
// expiry the app agreed to. Nothing when the request could not be written (nobody was asked):
// the requests folder is missing and cannot be made, is not a folder of ours (a file, a
// link, another owner's), or the file cannot be written there; `impedimento` says which.
std::optional<std::string> chiediAllApp(const std::string& agente, const std::string& cwd,
                                        const Rischio& rischio, const Tempi& tempi = Tempi{},
                                        double* scadenzaPermesso = nullptr, Impedimento* impedimento = nullptr);

} // namespace Controllo
