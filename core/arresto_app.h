#pragma once
// Stopping Sentora's app, or taking it out of the session's start, from an agent's command.
// With the app gone the hook stops asking (a stale heartbeat is an app switched off), so an
// agent that ends the app first has every later risk let through: such a command is a change
// to Sentora like any other, and the user is asked. The user's own Quit never passes here.
//
// Read from the command's operations (wrappers passed over, variables expanded): signals sent by name or pattern (pkill,
// killall), to pids looked up by name or read from a pid file (kill $(pidof ...), pgrep ... |
// xargs kill, kill <the app's pid>), every process of the user (kill -1, loginctl), and the
// service manager's units of the app (systemctl --user stop ...). The autostart entry is a file
// of Sentora's: writes to it are found with the action's other touches.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rischio.h"
#include "tocchi.h"

namespace ArrestoApp {

inline constexpr const char* motivo = "arresto dell'app di Sentora";

// What the app is known by: its process name, its program (the bundle's, when the hook lies
// in one), its data folder and its app id.
struct Bersaglio {
    std::string nome = "Sentora";
    std::string programma;      // "" when unknown
    std::string cartellaDati;
    std::string idApp = "it.vandrel.sentora";
    // The bundle's other programs: a hook waiting for the answer, ended, lets the agent go on.
    std::vector<std::string> aiutanti = {"sentora-hook", "sentora-osserva"};
};
Bersaglio bersaglio();

// The autostart entry that starts the app with the session: $XDG_CONFIG_HOME/autostart (else
// ~/.config/autostart) and the app id with ".desktop".
std::string voceAvvio();

// Whether pid `n` (digits) is a running process of Sentora's: the app (its keeper too), a hook,
// the observer, by the program it runs or by its name.
bool processoDiSentora(const std::string& n, const Bersaglio& app);

// Where the pids of one command line come from, for kill, xargs kill and a debugger's pid.
struct Ricerche {
    bool dellApp = false; // a lookup picks the app (pidof Sentora, pgrep -f sentora, grep for it, its pid file)
    bool altre = false;   // a lookup by what the app never matches (pgrep node, lsof -t -i :3000, fuser, jobs -p)
    bool daFile = false;  // pids read from a file (cat, head, tail, read, xargs -a, a redirection)
};
Ricerche ricerche(const std::vector<Tocchi::Operazione>& operazioni, const Bersaglio& app);
// Whether a pid word that cannot be read before the command runs (a substitution, a variable;
// "" for pids fed by xargs) may be the app's: the shell's own ($!, $$) never is; one looked up
// by what the app never matches is not; any other may be.
bool pidIgnotoColpisce(const std::string& parola, const Ricerche& ricerche);

// Whether the operations (of one command text) stop the app, and how, in the process
// language: nothing when they do not.
std::optional<std::string> comeFerma(const std::vector<Tocchi::Operazione>& operazioni, const Bersaglio& app);
// Whether a run of this program is one comeFerma looks into (signals and the service managers).
bool programmaEsaminato(std::string_view programma);

// The risk of stopping the app (`comando` is the action's text, as the request shows it), or
// of changing its autostart entry when `avvio` is true.
Controllo::Rischio rischio(const std::string& frase, const std::string& comando,
                           const std::vector<std::string>& bersagli);
Controllo::Rischio rischioAvvio(const std::string& comando, const std::vector<std::string>& bersagli);

} // namespace ArrestoApp
