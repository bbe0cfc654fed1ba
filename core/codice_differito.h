#pragma once
// Files whose text runs later: what runs them, from which folder, and the commands their
// text holds. A write there is code that acts later, so the check judges the new text as if
// it ran now; the same reading serves a script that a command runs.
#include <string>
#include <vector>

namespace CodiceDifferito {

enum class Luogo {
    nessuno,
    script,     // a script: by its extension, a shebang, or a place on PATH (~/.local/bin)
    avvioShell, // a shell's start-up file
    autostart,  // a desktop entry started with the session
    unita,      // a systemd user unit or timer
    crontab,    // a table of cron jobs
    ambiente,   // environment.d, ~/.pam_environment: variables of every later session
    gitHook,    // a git hook
    direnv,     // .envrc
    pacchetto,  // package.json: its "scripts"
    makefile,   // a Makefile's recipes
};

// What runs the file at `percorso` later; `testo` (its new text, when known) tells a script
// by its first line. A file in the folder core.hooksPath names (the repository's setting, else
// the user's) is a git hook.
Luogo luogo(const std::string& percorso, const std::string* testo);
// Run outside any check of ours: at the next login, by the desktop, the service manager or
// cron, or by git and direnv behind a command that looks harmless. Text nobody can know there
// is unverifiable; elsewhere it is judged when the command running it is checked.
bool fuoriDalControllo(Luogo l);
// The places that give every later session its variables.
bool sessioni(Luogo l);
// The folder the code runs in: the home for what the session starts, the repository's top
// for a hook, the file's own folder otherwise.
std::string cartella(const std::string& percorso, Luogo l);
// The folder a hook runs in: the top of the work tree holding `percorso` (else its folder).
std::string cimaDelRepository(const std::string& percorso);

// The shell commands the text holds, each judged on its own: a shell script's text whole; a
// script of another language as that interpreter run on it; a unit's Exec lines; a desktop
// entry's Exec; cron jobs; package.json's scripts; Makefile recipes written in plain text (a
// recipe line naming make's own variables is left out: its text is make's, not known here).
std::vector<std::string> comandi(Luogo l, const std::string& testo);

// The names that move Sentora's data or settings for whoever reads them (SENTORA_*,
// XDG_DATA_HOME, XDG_CONFIG_HOME, HOME).
bool variabileDiSentora(const std::string& nome);
// Those of them the text sets for the sessions it starts (export X=, X=, setenv X, fish's
// set -x X, environment.d's X=, pam_environment's X DEFAULT=, a unit's Environment=).
std::vector<std::string> variabiliImpostate(const std::string& testo);

} // namespace CodiceDifferito
