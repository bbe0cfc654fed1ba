#pragma once
// Places whose content runs later, steers an agent or holds keys: what a shell, the desktop
// or a service manager runs at the next start, the user's own programs, git hooks, direnv's
// file, the agents' settings, and the folders of keys. A write there acts later, out of
// sight; the safety net puts back there only what it saved itself, and the check reads what
// is written there as code.
#include <string>

namespace LuoghiDelicati {

enum class Genere {
    nessuno,
    avvioShell,         // ~/.bashrc, ~/.profile, ~/.zshrc, fish's config... read by every new shell
    autostart,          // $XDG_CONFIG_HOME/autostart: started with the desktop session
    unitaUtente,        // systemd user units and timers
    ambienteSessione,   // environment.d, ~/.pam_environment: the variables of every later session
    crontab,            // the spool of crontabs
    programmiUtente,    // ~/.local/bin, ~/bin: found first on PATH
    gitHook,            // .git/hooks, and the folders hooks are usually kept in (.githooks, .husky)
    direnv,             // .envrc: run on entering its folder
    impostazioniAgente, // .claude, .codex, .cursor, .gemini, ~/.claude.json
    chiavi,             // ~/.ssh, ~/.gnupg and the like
};

// What the absolute, normalised path is (the account's home and SENTORA_CASA both count as
// home; XDG_CONFIG_HOME and XDG_DATA_HOME are honoured).
Genere genere(const std::string& percorso);
inline bool delicato(const std::string& percorso) { return genere(percorso) != Genere::nessuno; }
// Places whose content a shell or a service manager runs at a later start (a shell's start-up
// file, an autostart entry, a user unit, a crontab, the session's environment).
bool avvio(Genere g);

} // namespace LuoghiDelicati
