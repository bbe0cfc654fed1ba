#pragma once
// The files through which the hook asks the running app to confirm a risky action, written
// down once for both sides: the hook writes requests and reads answers, the app reads
// requests and writes answers.
//
//   <data folder>/app-vivo                 the app's heartbeat (seconds since 1970 as text)
//   <data folder>/richieste/<id>.json      a request, one JSON object (`Richiesta`)
//   <data folder>/richieste/<id>.risposta  the answer: one word (`Risposta`)
//   <data folder>/richieste/archivio/      where the hook moves both once it is done
//
// Anyone running as the user can write these files, so both readers take them as untrusted:
// no link is followed, nothing but a regular file is read, the size is bounded and nothing
// can block the reader (a FIFO planted under the name is refused, not waited on).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json_file.h"

namespace ProtocolloConferma {

// ---- Answers ---------------------------------------------------------------------------

// What the user answered; `scaduta` is the hook's own word for a request left without one.
enum class Risposta { blocca, consenti, consenti10, scaduta };

// "blocca", "consenti", "consenti-10", "scaduta".
const char* testo(Risposta risposta);
// The answer a word names, exactly as `testo` writes it (no case folding, no spaces);
// nothing for any other word.
std::optional<Risposta> risposta(std::string_view parola);

// ---- Names -------------------------------------------------------------------------------

inline constexpr const char* nomeCartella = "richieste";
inline constexpr const char* nomeArchivio = "archivio";
inline constexpr const char* nomeFileVivo = "app-vivo";
inline constexpr std::string_view estensioneRichiesta = ".json";
inline constexpr std::string_view estensioneRisposta = ".risposta";

std::string cartellaRichieste(const std::string& cartellaDati); // <dati>/richieste
std::string archivioRichieste(const std::string& cartellaDati); // <dati>/richieste/archivio
std::string fileVivo(const std::string& cartellaDati);          // <dati>/app-vivo
// "<cartella>/<id>.json" and "<cartella>/<id>.risposta", for the requests folder `cartella`.
std::string fileRichiesta(const std::string& cartella, const std::string& id);
std::string fileRisposta(const std::string& cartella, const std::string& id);
// The request id a name of the requests folder stands for: the name without ".json" (empty
// for ".json" itself); nothing for any other name.
std::optional<std::string> idDi(std::string_view nome);

// ---- Requests ----------------------------------------------------------------------------

struct Richiesta {
    std::string id;             // the file name without ".json"; names the answer file
    std::string agente = "?";
    std::string progetto = "?";
    std::string cwd;
    std::string comando;
    std::string motivo;         // the Italian reason tag, for the diary
    std::string frase;          // what the agent is about to do
    std::string effetto;
    std::vector<std::string> bersagli;
    double scadenza = 0;        // seconds since 1970
    std::vector<std::string> cartelle;

    // The request object with its 11 keys, one per field (the id included).
    Json json() const;
    // The request in a parsed file named after `id`; nothing when it is not an object or has
    // no numeric, finite "scadenza". Missing or mistyped keys take their defaults ("frase"
    // takes "motivo"); a list holding anything but texts counts as missing; other keys are
    // ignored.
    static std::optional<Richiesta> da(const std::string& id, const Json& oggetto);
};

// Largest request file read: the hook writes well under 64 KiB.
inline constexpr size_t maxRichiesta = 256 * 1024;
// Largest answer file read: the longest word is 11 bytes.
inline constexpr size_t maxRisposta = 64;

// ---- Reading an untrusted small file ---------------------------------------------------

struct FilePiccolo {
    enum class Esito {
        letto,      // `dati` holds the whole file
        assente,    // missing or unreadable for now (open, stat or read failed)
        rifiutato,  // a link, not a regular file, or longer than the bound (also when it grew
                    // past it while read)
    };
    Esito esito = Esito::assente;
    std::string dati;
};
// Opens without following a link and without blocking, checks that a regular file of at
// most `massimo` bytes was opened, and reads at most `massimo` + 1 bytes of it.
FilePiccolo leggiPiccolo(const std::string& percorso, size_t massimo);

// ---- Both sides ----------------------------------------------------------------------------

// The hook: writes the request to "<cartella>/<id>.json" in one rename (compact JSON and a
// line feed). False when it could not be written (errno tells why).
bool scriviRichiesta(const std::string& cartella, const Richiesta& richiesta);
// The app: the request in `percorso`, named `id`, read as above and parsed; nothing when the
// file is refused, missing, not JSON or no request (`Richiesta::da`).
std::optional<Richiesta> leggiRichiesta(const std::string& percorso, const std::string& id);

// The app: writes the answer word to "<cartella>/<id>.risposta" in one rename.
bool scriviRisposta(const std::string& cartella, const std::string& id, Risposta risposta);
// The same for any word (stand-ins in tests answer with words the app never writes).
bool scriviRisposta(const std::string& cartella, const std::string& id, const std::string& parola);
// The hook: the answer file's word, trimmed, invalid UTF-8 replaced; nothing while there is
// no answer yet (missing or unreadable); "blocca" for an empty answer, a link, anything that
// is not a regular file, or a file longer than `maxRisposta` bytes. Never blocks.
std::optional<std::string> leggiRisposta(const std::string& percorso);

} // namespace ProtocolloConferma
