#pragma once
// The showcase's logic without a display: its switches in the environment, which images it makes
// in which order, their file names and background grey, how it tells its own confirmation request
// from anybody else's, the wait for that request and the exit status at the end.
//
// The showcase draws every window of the app into PNG files and quits: the product's pictures and
// the check by eye of every window. The widgets side (app/setup/vetrina.h) only follows this.
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace Vetrina {

// Read afresh from the environment at each call.
// SENTORA_VETRINA is present, even empty: the app runs the showcase and nothing else.
bool richiesta();
// The value of SENTORA_VETRINA (empty when absent): the output folder.
std::string uscita();
// SENTORA_VETRINA_SCURO is exactly "1": the dark appearance.
bool scuro();
// SENTORA_VETRINA_SOLO when present and not empty: only the four section images.
std::optional<std::string> solo();

enum class Modo {
    sezione,   // a titled section (or a bare panel) in a borderless window of a fixed width
    menu,      // the popover's view at its own width
    perTitolo, // a window opened by the app's opener, found by its title
    conferma,  // the confirmation window of the request the showcase's own hook child made
};

struct Immagine {
    std::string radice;          // the file's stem
    Modo modo;
    int larghezza = 0;           // content width in points for sezione and menu; 0 = as opened
    int attesaMs = 0;            // the wait between putting it on screen and saving it
    std::string titolo;          // a section's title (empty: no title), or the window's title
};

// The images in the order they are made; with `soloSezioni` only the first four.
std::vector<Immagine> immagini(bool soloSezioni);

// "<uscita>/<radice>[-scuro].png"; with an empty `uscita` the bare name (the current folder).
std::string file(const std::string& uscita, const std::string& radice, bool scuro);

// The opaque grey under every transparent area: 30 dark, 236 light, on all three channels.
int grigio(bool scuro);

// The line on standard output for an image written, and the lines on standard error.
std::string rigaSalvato(const std::string& percorso);
std::string rigaNonTrovata(const std::string& titolo);
std::string rigaNonScritta(const std::string& percorso);
inline constexpr const char* rigaMancaDati = "vetrina: manca SENTORA_DATI";

// Whether `dati` is the data folder that the agents' hooks use on this account
// (<casaReale>/.local/share/Sentora), links and dots resolved. The showcase refuses it: its
// heartbeat would make every real agent's hook ask it, and a request nobody answers is blocked
// when its minute ends.
bool datiDelleAI(const std::string& dati, const std::string& casaReale);
inline constexpr const char* rigaDatiReali =
    "vetrina: SENTORA_DATI è la cartella dei dati delle AI: usa una cartella di prova";

// What the showcase knows of the request its own hook child is about to make: the request files
// already in the folder before the child started, and the hook input's working folder. Only a
// new request of the agent "claude" from that folder is the showcase's: anything else (a real
// agent's request, when the showcase runs on a live data folder) is never answered by it.
struct Impronta {
    std::set<std::string> idPrima;
    std::optional<std::string> cwd; // "cwd" of the hook input, when it holds a text
};
// The request ids ("<id>.json" file names without the extension) in a requests folder.
std::set<std::string> idPresenti(const std::string& cartellaRichieste);
// The impronta of a hook input (the JSON text the agent sends) and the ids already present.
Impronta impronta(const std::string& ingresso, std::set<std::string> idPrima);
// Whether a request (its id, agent and the "cwd" written in its file) is the showcase's own.
bool nostra(const Impronta& i, const std::string& id, const std::string& agente,
            const std::optional<std::string>& cwdRichiesta);

// The wait for the showcase's request: while it is not on screen, up to `attese` waits of 0.5 s
// between looks (about 20 s in all), then one last look.
class AttesaRichiesta {
public:
    enum class Esito { pronta, ancora, rinuncia };
    explicit AttesaRichiesta(int attese = 40) : restanti_(attese) {}
    // One look: `presente` tells whether the request is on screen now. `ancora`: wait
    // intervalloMs and look again.
    Esito controlla(bool presente);
    static constexpr int intervalloMs = 500;

private:
    int restanti_;
};

} // namespace Vetrina
