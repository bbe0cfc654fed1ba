#pragma once
// The login item: an XDG autostart entry $XDG_CONFIG_HOME/autostart/<app id>.desktop that starts
// this copy of the app at login. Only a copy in the Applications folder (/opt/… or
// ~/Applications/…) registers itself; the user's choice to switch it off is never undone.
//
// The entry is "enabled" when it exists, is not switched off (Hidden=true or
// X-GNOME-Autostart-enabled=false, as desktop settings write it) and its Exec starts this copy.
// The program's path goes into Exec quoted by the Desktop Entry rules; a path that cannot be
// written there safely (a line break, a control character, invalid UTF-8) is refused with an
// error instead of leaving a broken entry.
#include <optional>
#include <string>

#include <QSettings>
#include <QString>

namespace Avvio {

// Where the copy runs and where its entry goes (a seam for tests).
struct Luogo {
    std::string bundle;     // "…/Sentora.app", "" when the program is not in a bundle
    std::string casa;       // the home folder that holds ~/Applications
    QString fileVoce;       // the autostart entry's path
    std::string programma() const { return bundle.empty() ? "" : bundle + "/Contents/MacOS/Sentora"; }
};
Luogo luogoAttuale();

struct Errore {
    QString dominio;        // "<app id>.avvio"
    int codice = 0;         // 1 not in the Applications folder, 2 path not writable in an entry,
                            // 3 the entry could not be written, 4 it could not be removed
    QString descrizione;    // in the process language
};

bool inApplicazioni(const Luogo& l);
bool inApplicazioni();
bool attivo(const Luogo& l);
bool attivo();
// Writes the entry for this copy, nothing else.
std::optional<Errore> registra(const Luogo& l);
// Registers (true) or removes (false) the entry; on success stores "avvioImpostato".
std::optional<Errore> imposta(bool acceso, const Luogo& l, QSettings& s);
std::optional<Errore> imposta(bool acceso);
// Whether the desktop entry at `fileVoce` starts `programma` (its Exec's program).
bool avviaIlProgramma(const QString& fileVoce, const std::string& programma);
// The per-user applications-menu entry: $XDG_DATA_HOME (when absolute, else ~/.local/share)
// + "/applications/<app id>.desktop".
QString voceMenu();
// The uninstall's removal: the entry goes; when it was on (not switched off by the user),
// "avvioImpostato" is cleared so that a later install registers its login item again.
void togliPerDisinstallare(const Luogo& l, QSettings& s);
void togliPerDisinstallare();
// At every launch: a new install never set registers once; an enabled entry is written again so
// that it follows this copy; a switched-off entry stays off. Stores "avvioImpostato" either way.
void controllaAllAvvio(bool installazioneNuova, const Luogo& l, QSettings& s);
void controllaAllAvvio(bool installazioneNuova);

// The Exec value for a program (quoted, escaped for the entry's string type); nothing when the
// path cannot be written safely.
std::optional<std::string> valoreExec(const std::string& programma);
// The program an Exec value starts (first argument, unquoted and unescaped); nothing when the
// value is malformed.
std::optional<std::string> programmaDiExec(const std::string& valore);
// The whole entry for a program; nothing when the path cannot be written safely.
std::optional<std::string> testoVoce(const std::string& programma);

} // namespace Avvio
