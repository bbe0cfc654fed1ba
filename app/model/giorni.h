#pragma once
// The app's side of the action log's day files: one line into an Evento, the project an event
// belongs to, a whole past day, the days that have a file, and the day key of an instant.
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "evento.h"
#include "regole.h"

// What one reading of many lines keeps between them: the project and reasons of each distinct
// action (a day repeats its commands). Made afresh for each reading, so a change of the settings
// shows at the next one. Keyed by pooled texts (equal texts, equal addresses) that it holds.
struct MemoriaLettura {
    struct Chiave {
        bool protetto;
        Nome strumento, comando, cwd;
        Lista file;
        bool operator==(const Chiave&) const = default;
    };
    struct HashChiave {
        std::size_t operator()(const Chiave& k) const noexcept;
    };
    struct Azione {
        Parola progetto;
        Insieme progetti;
        Lista attenzione;
    };
    std::unordered_map<Chiave, Azione, HashChiave> azioni;
};

// The keys of a line that the app reads: a key whose value is not a text reads as absent, "file"
// only as a list of texts, the last of repeated keys wins. Read by simdjson, or by the general
// parser for a line simdjson does not take (and on demand, so tests hold the two to one answer).
struct CampiRiga {
    bool oggetto = false; // the line is a JSON object
    std::optional<std::string> ts, fonte, agente, strumento, comando, cwd, esito, azione, percorso;
    std::vector<std::string> file;
    bool operator==(const CampiRiga&) const = default;
};
enum class LettoreRiga { veloce, generale };
// Nothing for a line that is no JSON text.
std::optional<CampiRiga> campiRiga(std::string_view riga, LettoreRiga lettore);

// One line of a day file (without its line feed) as an event with that id, or nothing: not a
// JSON object, no readable "ts", a file line without "percorso" or on a temporary path.
std::optional<Evento> leggiRiga(std::string_view riga, long long id, const Regole& regole,
                                MemoriaLettura* memoria = nullptr);
// The project of a path: "?" for none; inside the projects folder, its first folder's name;
// elsewhere the root of the folder's repository (the nearest folder with ".git", else the
// folder). `cartella` says the path is a folder itself (a working folder), not a file in one.
std::string progetto(const std::optional<std::string>& percorso, bool cartella = false);
// The names of the projects a command text mentions under the projects folder, written with
// "~", "$HOME", "${HOME}", the home's path, or the projects folder itself.
std::set<std::string> progettiNelTesto(const std::string& testo);
// A whole day (key "yyyy-MM-dd"), each line's position among the non-empty lines as its id,
// sorted by time (equal times keep the file's order) and correlated; not folded. Reads the
// file and the disk (project roots): call it off the main thread only when nothing else there
// uses the protected-folder caches.
std::vector<Evento> caricaGiorno(const std::string& chiave, const Regole& regole);
// The keys of the day files in the log folder, newest first (other names ending in ".jsonl"
// too).
std::vector<std::string> giorniDisponibili();
std::vector<std::string> giorniDisponibili(const std::string& cartella);
// The local day key "yyyy-MM-dd" of an instant: also the stem of its day file's name.
std::string giornoDi(Orologio::Istante quando);
// Shared by the day reader and the live model: the stable sort by time, and the three marking
// passes in their order (attribution with the rules' window, decisions, replacements).
void ordinaPerTempo(std::vector<Evento>& eventi);
void correla(std::vector<Evento>& eventi, const std::vector<size_t>& indici, const Regole& regole);
