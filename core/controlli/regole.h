#pragma once
// The rules of the check's table, one per file in this folder; core/controlli.cpp orders them.
// Each reads the effects and the context and gives its risk, or nothing.
#include <optional>
#include <string>
#include <vector>

#include "../controlli.h"
#include "../tocchi.h"

namespace Controlli::Regole {

// Sentora's own guard, first: no rules file, however emptied, and no other reason may hide
// that the action is aimed at the guard itself.
std::optional<Rischio> verbiDiSentora(const Effetti::Effetti&, const Contesto&);     // sentora-hook verbs that change state
std::optional<Rischio> configurazioneAgenti(const Effetti::Effetti&, const Contesto&); // CLAUDE_CONFIG_DIR, CODEX_HOME
std::optional<Rischio> interruttoreHook(const Effetti::Effetti&, const Contesto&);   // disableAllHooks written
std::optional<Rischio> arrestoApp(const Effetti::Effetti&, const Contesto&);         // stopping the app
std::optional<Rischio> intrusioni(const Effetti::Effetti&, const Contesto&);         // input synthesis, attaching
std::optional<Rischio> fileDiSentora(const Effetti::Effetti&, const Contesto&);      // Sentora's places
std::optional<Rischio> chiaveRete(const Effetti::Effetti&, const Contesto&);         // reading the seal's key
std::optional<Rischio> collegamentiAgenti(const Effetti::Effetti&, const Contesto&); // the agents' hook files
std::optional<Rischio> avvioApp(const Effetti::Effetti&, const Contesto&);           // the autostart entry
std::optional<Rischio> ignotiVicini(const Effetti::Effetti&, const Contesto&);       // unknown writes near Sentora

// The rules file's block rules on the masked command and each run's normal and canonical forms.
std::optional<Rischio> blocco(const Effetti::Effetti&, const Contesto&);
// git commands that lose work for good (discarding, remote history, branches), by the rules
// file's reasons, in every spelling.
std::optional<Rischio> git(const Effetti::Effetti&, const Contesto&);
// A rules file's row whose reason the git rule gives (its expression is the text's reading of it).
bool rigaDelGit(const std::string& descrizione);
// What a command deletes: outside the project, the whole project, or a place not known.
std::optional<Rischio> cancellazioni(const Effetti::Effetti&, const Contesto&);
// Files outside the project emptied, overwritten or made unreadable: data lost without a deletion.
std::optional<Rischio> troncamenti(const Effetti::Effetti&, const Contesto&);
// Code known only while it runs, or too deep to read.
std::optional<Rischio> codiceNonVerificabile(const Effetti::Effetti&, const Contesto&);
// Code written now that runs later (a script, a start-up file, a unit, a hook...), judged as if it
// ran now from the folder it will run in.
std::optional<Rischio> codiceDifferito(const Effetti::Effetti&, const Contesto&);
// Variables that move Sentora handed to every later session (systemctl --user set-environment,
// dbus-update-activation-environment).
std::optional<Rischio> variabiliSessioni(const Effetti::Effetti&, const Contesto&);
// The files a tool writes whose text runs later, with their new text, as the effects' `dopo`.
void dopoDelloStrumento(const Azione& azione, const Contesto& c, Effetti::Effetti& e);
// A tool's path too long to examine.
std::optional<Rischio> percorsoTroppoLungo(const Effetti::Effetti&, const Contesto&);
// A file tool on a file with passwords or keys.
std::optional<Rischio> chiavi(const Effetti::Effetti&, const Contesto&);
// What reaches a protected folder without a running permission, known or possibly.
std::optional<Rischio> cartelleProtette(const Effetti::Effetti&, const Contesto&);
// The switched-on protected folders the action's touches hit (permissions aside), and the ids of
// those without a running permission: a deletion there may be opened for ten minutes like them.
std::vector<CartelleProtette::Colpita> colpite(const Effetti::Effetti&, const Contesto&);
std::vector<std::string> cartelleChiuse(const Effetti::Effetti&, const Contesto&);

// ---- What several rules read of the effects ------------------------------------------------

// A touch's path as named and, when it differs, as the kernel opens it.
std::vector<std::string> forme(const Effetti::Tocco& t);
// The touch changes what it reaches (writes, empties, deletes, reconfigures).
bool cambia(const Effetti::Tocco& t);
// A deletion, or a write that may put anything below the path (a copy's destination folder).
bool ampio(const Effetti::Tocco& t);
CartelleProtette::Gesto gesto(const Effetti::Tocco& t);
// A place in a folder of disposable files (the temporary folders); judge the resolved path,
// since a link there may lead anywhere.
bool temporaneo(const std::string& reale);
// Inside the project, by its root as named or as resolved; nothing is inside a project whose
// root is the home folder or "/".
bool nelProgetto(const std::string& percorso, const std::string& radice);
// Some touch of the action changes what it reaches.
bool qualcosaCambia(const Effetti::Effetti& e);
// Some run is a copier (cp, mv, rsync, ln, install...).
bool copia(const Effetti::Effetti& e);
// The runs as the older per-command readers take them (name, words, operands fed at run time).
std::vector<Tocchi::Operazione> operazioni(const Effetti::Effetti& e);
// The touches the same way: each in written and kernel form, and each unknown that may change
// what it reaches as a touch of its known folder.
std::vector<Tocchi::Tocco> tocchiDelModello(const Effetti::Effetti& e);

} // namespace Controlli::Regole
