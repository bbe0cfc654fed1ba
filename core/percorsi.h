#pragma once
// Every location of the hook and the app, with its environment override, and the
// path operations everything else uses. The home folder is fixed at first use; every
// other location reads the environment again at each call.
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace Percorsi {

// The value of an environment variable; an empty value counts as absent, so that
// SENTORA_DATI="" never turns into the path "".
std::optional<std::string> variabile(const char* nome);
// The whole environment, read afresh.
std::map<std::string, std::string> ambiente();

std::string casa();              // SENTORA_CASA, else the account's home (fixed once per process)
// Tests only: the next casa() reads SENTORA_CASA again.
void dimenticaCasaPerProve();
std::string casaReale();
// The home of a user by name, as "~name" expands ("" is the home above); nothing when no
// such user is listed in /etc/passwd.
std::optional<std::string> casaDi(const std::string& utente);
// A leading tilde as a shell expands it: "~" and "~/..." as espandiTilde() does with
// `casa`; "~name" and "~name/..." with that user's home as /etc/passwd lists it, and
// nothing for a name it does not list (the shell may know one this lookup cannot).
// "~+" and "~-" (the shell's current and previous folders, no home) and every word
// without a leading "~" come back as they are.
std::optional<std::string> espandiTildeUtenti(const std::string& parola, const std::string& casa);
std::string dati();              // SENTORA_DATI, else casa + "/.local/share/Sentora"
std::string registro();          // dati + "/registro"
std::string erroriHook();        // dati + "/errori-hook.log"
std::string richieste();         // dati + "/richieste"
std::string archivioRichieste(); // dati + "/richieste/archivio"
std::string appViva();           // dati + "/app-vivo"
std::string rete();              // SENTORA_RETE, else dati + "/rete"
std::string backupConfigurazioni(); // dati + "/backup-configurazioni"
std::string regolePersonali();   // dati + "/regole.json"
std::string regoleCompilate();   // dati + "/regole-compilate.bin", the check's compiled copy of the rules
std::string strutturaCursor();   // dati + "/struttura-cursor.log"
std::string cartellaProgetti();  // SENTORA_CARTELLA_PROGETTI, else casa + "/Projects"
std::string radiceProtetta();    // SENTORA_PROGETTI, else casa

// The rules file: SENTORA_REGOLE, the data folder's copy, then the resource folders;
// nothing when none exists (a dangling link does not count).
std::optional<std::string> fileRegole();
// Resource folders searched for the rules file: "../Resources" beside the running
// executable (links resolved, dot components removed).
std::vector<std::string> cartelleRisorse();

// Display form: "~/Projects/..." under SENTORA_CARTELLA_PROGETTI, "~/..." under the home, "~"
// for the home itself.
std::string leggibile(const std::string& percorso);
// "~" expanded to the real home, relative paths taken against `base`, then normale().
std::string assoluto(const std::string& percorso, const std::string& base);

// ---- Path operations that read no environment (the base library: the observer and the
// app link these without the places above).

// Creates the folder and its missing parents with mode 0700; errors are ignored.
void assicura(const std::string& cartella);
// Absolute against the current folder, "." and ".." removed, no trailing slash; links kept.
std::string normale(const std::string& percorso);
// True when lstat succeeds: anything is there, a dangling link included.
bool esiste(const std::string& percorso);
// The current folder; "/" when it cannot be known (removed, or too long).
std::string cartellaCorrente();
// Every link resolved, "." and ".." removed; "" when the path does not resolve.
std::string reale(const std::string& percorso);
// While on (on this thread), reale() remembers what each name on disk is and asks the
// disk about it once: one check resolves many paths that share their folders, and the
// disk it looks at does not change meanwhile. Turning it off forgets.
void ricordaNomi(bool acceso);
bool ricordaNomi();
// One pass of the app over many logged actions: while one lives on this thread, names are
// remembered as during one check (the disk is taken as it was when the pass began), and the
// settings files read through inCorso() are looked at once. The outermost one to end forgets,
// so the next pass sees what changed on disk. The hook never opens one.
class Passata {
public:
    Passata();
    ~Passata();
    Passata(const Passata&) = delete;
    Passata& operator=(const Passata&) = delete;
    // A number for the pass open on this thread, new at each outermost opening; 0 when none.
    static unsigned long inCorso();
};
// The paths a glob pattern matches, sorted; none when nothing matches or on error.
std::vector<std::string> espandi(const std::string& modello);
// "~" and a leading "~/" with the home `casa` in place of the "~" ("~/a" with the home
// "/" gives "/a"); every other word, "~name" included, comes back as it is. The one
// expansion of "~": each caller says which home it means (the account's, or the one
// SENTORA_CASA names).
std::string espandiTilde(const std::string& parola, const std::string& casa);
std::string genitore(const std::string& percorso);   // "/a/b" -> "/a", "/a" -> "/"
std::string ultimo(const std::string& percorso);     // last component
bool dentro(const std::string& percorso, const std::string& cartella); // equal or below

} // namespace Percorsi
