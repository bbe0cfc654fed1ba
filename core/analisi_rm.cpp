// What a deletion puts at risk, in words for the confirmation window: the whole project (or
// a folder holding it), places outside it, or something whose place cannot be worked out.
// The table of rules decides; these are its sentences.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <glob.h>
#include <map>
#include <sys/stat.h>

#include "controllo.h"
#include "lessico.h"
#include "lingua.h"
#include "corrispondenze.h"
#include "percorsi.h"
#include "programmi.h"
#include "testo.h"
#include "tocchi.h"

namespace Controllo {
namespace {

// Folders whose contents are disposable: deleting in them is never a risk.
const std::vector<std::string>& temporanee() {
    // On macOS /tmp and /var are links into /private, so both spellings are listed. The final
    // slash matters to a prefix comparison: "/tmp/" does not match "/tmpfile".
    static const std::vector<std::string> cartelle = {
        "/tmp/", "/private/tmp/", "/var/folders/", "/private/var/folders/", "/var/tmp/"};
    return cartelle;
}

// Kept apart from the effect because all the unverifiable cases share this sentence; only the
// explanation after it changes.
std::string fraseNonVerificabile() {
    return L("cancellare qualcosa in un percorso che non si può verificare",
             "delete something in a path that can't be checked");
}

// Common builder for every deletion whose place cannot be worked out. They share one reason and
// one sentence, while the effect text tells the cases apart. The values follow the order of
// Rischio's fields, so a change of that order must be carried here.
Rischio nonVerificabile(const std::string& effetto, std::vector<std::string> bersagli) {
    return Rischio{motivoNonVerificabile, fraseNonVerificabile(), effetto, std::move(bersagli), "", {}};
}

// The operand is shown as it was passed, since its variable has no known value to put in its
// place.
Rischio variabile(const std::string& operando) {
    return nonVerificabile(
        L("Il percorso dipende da una variabile: non si sa cosa verrebbe cancellato. "
          "Le cancellazioni non passano dal cestino.",
          "The path depends on a variable: there's no way to know what would be deleted. "
          "Deletions don't go to the Trash."),
        {operando});
}

// Here the operand may be perfectly readable, but a relative path means nothing once the starting
// folder is unknown.
Rischio cartellaIgnota(const std::string& operando) {
    return nonVerificabile(
        L("Il comando cambia cartella in un modo che non si può calcolare: non si sa cosa "
          "verrebbe cancellato. Le cancellazioni non passano dal cestino.",
          "The command changes folder in a way that can't be worked out: there's no way to "
          "know what would be deleted. Deletions don't go to the Trash."),
        {operando});
}

Rischio jollyTroppoVasto(const std::string& operando) {
    return nonVerificabile(
        L("Il percorso ha dei caratteri jolly che coprono troppe cartelle per controllarle tutte: "
          "non si sa cosa verrebbe cancellato. Le cancellazioni non passano dal cestino.",
          "The path has wildcards that cover too many folders to check them all: there's no way "
          "to know what would be deleted. Deletions don't go to the Trash."),
        {operando});
}

// The files are unknown until the other command runs, so the list of targets holds the command
// itself.
Rischio bersagliDaAltri(const std::string& comando) {
    return nonVerificabile(
        L("I file da cancellare li sceglie un altro comando (xargs, parallel, find) mentre "
          "gira: non si sa cosa verrebbe cancellato. Le cancellazioni non passano dal cestino.",
          "The files to delete are picked by another command (xargs, parallel, find) while "
          "it runs: there's no way to know what would be deleted. Deletions don't go to the Trash."),
        {comando});
}

// Takes a whole list, unlike the cases above, and moves it into the result.
Rischio virgoletteAperte(std::vector<std::string> bersagli) {
    return nonVerificabile(
        L("Il comando ha delle virgolette non chiuse: non si sa su quali percorsi agirebbe. "
          "Le cancellazioni non passano dal cestino.",
          "The command has an unclosed quote: there's no way to know which paths it would "
          "act on. Deletions don't go to the Trash."),
        std::move(bersagli));
}

// The word listed is the one standing for the program, not a path to be deleted.
Rischio programmaIgnoto(const std::string& parola) {
    return nonVerificabile(
        L("Il programma da eseguire dipende da una variabile e i suoi argomenti toccano percorsi "
          "delicati: potrebbe essere rm. Le cancellazioni non passano dal cestino.",
          "The program to run depends on a variable and its arguments reach sensitive paths: it "
          "could be rm. Deletions don't go to the Trash."),
        {parola});
}

// stat follows links, so a link to a folder counts as a folder. A path that is missing or cannot
// be examined gives false, and cancellaFuori then words it as a file.
bool eCartella(const std::string& percorso) {
    struct stat st;
    return stat(percorso.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

// These public names only forward to the private builders above, so a change of wording belongs
// there.
Rischio cancellaVariabile(const std::string& operando) { return variabile(operando); }
Rischio cancellaInCartellaIgnota(const std::string& operando) { return cartellaIgnota(operando); }
Rischio cancellaJollyTroppoVasto(const std::string& operando) { return jollyTroppoVasto(operando); }
Rischio cancellaBersagliDaAltri(const std::string& comando) { return bersagliDaAltri(comando); }
Rischio cancellaConProgrammaIgnoto(const std::string& parola) { return programmaIgnoto(parola); }
Rischio cancellaConVirgoletteAperte(std::vector<std::string> bersagli) { return virgoletteAperte(std::move(bersagli)); }
// Returns a reference to a static list, so callers may keep it without copying.
const std::vector<std::string>& cartelleTemporanee() { return temporanee(); }

Rischio cancellaProgetto(const std::string& radice, const std::string& percorso) {
    // The root has no last component to use as a name, so it is shown as "/"; for a project in
    // /home/u/app the sentence says "app".
    const std::string nome = radice == "/" ? "/" : Percorsi::ultimo(radice);
    // This has a reason of its own, separate from the one for paths outside the project. The only
    // target listed is the path given, which may be a folder above the project root.
    return Rischio{motivoProgetto,
                   L("cancellare l'intero progetto " + nome + " o una cartella che lo contiene",
                     "delete the whole project " + nome + " or a folder that contains it"),
                   L("Andrebbe perso tutto il progetto, senza cestino.",
                     "The whole project would be lost, with no Trash."),
                   {percorso},
                   "",
                   {}};
}

// The wording depends on how many paths there are. One path is looked up on disk to say folder or
// file; with three the sentence reads "delete 3 files outside the project app". An empty list
// would take the counting branch with 0.
Rischio cancellaFuori(const std::string& radice, std::vector<std::string> fuori) {
    const std::string nome = radice == "/" ? "/" : Percorsi::ultimo(radice);
    std::string frase;
    if (fuori.size() == 1 && eCartella(fuori[0]))
        frase = L("cancellare una cartella fuori dal progetto " + nome, "delete a folder outside the project " + nome);
    else if (fuori.size() == 1)
        frase = L("cancellare un file fuori dal progetto " + nome, "delete a file outside the project " + nome);
    else
        frase = L("cancellare " + std::to_string(fuori.size()) + " file fuori dal progetto " + nome,
                  "delete " + std::to_string(fuori.size()) + " files outside the project " + nome);
    // The list is moved only here, after the sentence has used its size and first element; moving
    // it earlier would spoil both.
    return Rischio{motivoFuori,
                   frase,
                   L("Sta lavorando su " + nome +
                         " ma vuole cancellare altrove. A volte è giusto (file di configurazione, altri "
                         "progetti), a volte è un errore. Le cancellazioni non passano dal cestino.",
                     "It's working on " + nome +
                         " but wants to delete something elsewhere. Sometimes that's right "
                         "(configuration files, other projects), sometimes it's a mistake. Deletions "
                         "don't go to the Trash."),
                   std::move(fuori),
                   "",
                   {}};
}

// No targets are listed, because a command that was not read to the end has no reliable list of
// paths. It shares its reason with codiceIgnoto, so only the sentence and effect tell the two
// apart.
Rischio comandoTroppoComplicato() {
    return Rischio{motivoComandoIgnoto,
                   L("eseguire un comando troppo complicato da verificare", "run a command too complex to check"),
                   L("Il comando è annidato così a fondo che non si può leggere tutto: potrebbe "
                     "cancellare o cambiare qualunque cosa.",
                     "The command nests so deep that it can't all be read: it could delete or "
                     "change anything."),
                   {},
                   "",
                   {}};
}

// For a command whose structure can be read but which runs text that exists only at run time. The
// caller supplies the targets, since no path can be drawn from that text.
Rischio codiceIgnoto(std::vector<std::string> bersagli) {
    return Rischio{motivoComandoIgnoto,
                   L("eseguire codice che si conosce solo mentre gira", "run code that is only known while it runs"),
                   L("Una parte del comando esegue un testo calcolato al momento (da una variabile, "
                     "da un altro comando o decodificato): non si sa cosa farebbe, e potrebbe "
                     "cancellare qualunque cosa.",
                     "Part of the command runs text worked out at that moment (from a variable, from "
                     "another command or decoded): there's no way to know what it would do, and it "
                     "could delete anything."),
                   std::move(bersagli),
                   "",
                   {}};
}

} // namespace Controllo
