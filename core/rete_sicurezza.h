#pragma once
// The safety net: before an agent edits, deletes, moves or overwrites files, copies of
// them go into a dated store (one card folder per save) for 7 days; a restore puts them
// back, and the clean-up keeps the store within its age and size limits.
//
// Store layout (below Percorsi::rete()):
//   indice.json                          path -> [mtime, size, card id] of copied files
//   .ultima-pulizia                      clean-up marker (only its mtime counts)
//   yyyy-MM-dd/HHmmss-xxxxxx/scheda.json the card of one save
//   yyyy-MM-dd/HHmmss-xxxxxx/copia/<absolute path>  the copies
//
// Nothing here throws: every failure degrades to fewer copies, an empty list, or a
// result that says what went wrong.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>
#include "azione.h"
#include "json_file.h"
#include "orologio.h"

namespace ReteSicurezza {

// ---- Targets ---------------------------------------------------------------------------

// (absolute path, operation word): "modifica", "cancellazione", "spostamento",
// "sovrascrittura", "ripristino con Git" (or the caller's word).
using Bersaglio = std::pair<std::string, std::string>;

// The existing files and folders that the action is about to change and that the safety
// net protects: absolute, normalised, distinct, in order of first mention.
std::vector<Bersaglio> bersagli(const Azione& azione);
// The candidate targets of a shell command started in `cwd`, in command order; paths are
// absolute but not yet tested. An unterminated quote gives none.
std::vector<Bersaglio> daComando(const std::string& comando, const std::string& cwd);
// Whether the safety net copies this absolute path: below the protected root, existing,
// outside the store, the data folder, caches and the Trash, no password-or-key name, no
// tool or version-control folder on the way, not an agent's hook configuration, not
// inside a folder of Sentora's programs, not a symbolic link. The restore writes only
// where this holds (but for existence and the link, which it checks as it writes).
bool daProteggere(const std::string& percorso);
// A last path component that marks a file of passwords or keys.
bool nomeSegreto(const std::string& nome);
// Names never copied, at any depth: tool, dependency and version-control folders.
bool nomeEscluso(const std::string& nome);

// ---- Store and save --------------------------------------------------------------------

inline constexpr std::int64_t maxOperazione = 209715200; // largest file or folder copied
inline constexpr std::int64_t maxFile = 5000;            // most files in a copied folder
inline constexpr int giorni = 7;                         // days a card is kept
inline constexpr std::int64_t maxTotaleNormale = 5368709120;
// SENTORA_RETE_MAX (decimal, optional sign), read afresh; else 5 GiB.
std::int64_t maxTotale();

std::string indice();       // store + "/indice.json"
std::string segnoPulizia(); // store + "/.ultima-pulizia"

// Whether a text has the card id form "yyyy-MM-dd/HHmmss-xxxxxx" (lower-case hex).
bool formaId(const std::string& id);

// What one save may spend: hooks must answer the agent in time and must never fill the
// disk. What does not fit is listed under "saltati".
struct Limiti {
    std::chrono::milliseconds tempo{20000};
    std::int64_t liberoMinimo = 1073741824; // bytes that must stay free on the store's disk
};

// The detail of one save, for callers that must know what was kept.
struct EsitoSalvataggio {
    std::optional<std::string> id;      // the card written, if any
    std::vector<std::string> salvati;   // targets now held in a card (new copy or unchanged)
    std::vector<std::string> saltati;   // paths listed under "saltati" (or lost with the card)
};

// Copies the action's targets into a new card. `strumento`, `comando` and `operazione`
// replace the action's tool, the input's command and every target's word when given.
// Returns the card id, or nothing when no card was written.
std::optional<std::string> salva(const std::string& agente, const Azione& azione,
                                 const std::optional<std::string>& strumento = std::nullopt,
                                 const std::optional<std::string>& comando = std::nullopt,
                                 const std::optional<std::string>& operazione = std::nullopt);
EsitoSalvataggio salvaConEsito(const std::string& agente, const Azione& azione,
                               const std::optional<std::string>& strumento,
                               const std::optional<std::string>& comando,
                               const std::optional<std::string>& operazione,
                               const Limiti& limiti = Limiti{});
// The save of the checking run: `salva` with nothing replaced; the id is dropped.
void metti(const std::string& agente, const Azione& azione);

// Every readable card of the store, newest id first. A card's "id" is always the id of the
// folder it was read from.
std::vector<Json> schede();
// The same cards unparsed: each readable card file's text with the id of its folder, newest
// id first, for a reader that parses its own way (the app's window, on a store of thousands).
// The folders and files are those schede() reads; a text need not hold an object.
struct TestoScheda {
    std::string id;
    std::string testo;
};
std::vector<TestoScheda> testiSchede();
// The same in two steps, for a reader that spreads the reading over threads: the ids of the
// card folders testiSchede() looks into, newest first (the folders listed, no card opened), and
// the text of one such card of the store folder `rete` (Percorsi::rete(), taken once): nothing
// when its file is missing, empty, a link or not a regular file, or when the id is not of the
// store's form. testoScheda touches nothing shared and may run on any thread.
std::vector<std::string> idSchede();
std::optional<std::string> testoScheda(const std::string& rete, const std::string& id);

// ---- Restore ---------------------------------------------------------------------------

struct EsitoRipristino {
    bool ok = false;
    std::vector<std::string> ripristinati;  // paths put back, in card order
    std::optional<std::string> salvataggio; // the card saved just before, if any
    std::optional<std::string> errore;      // in the process language; absent on success
    std::vector<std::string> saltati;       // paths of the restored copies the save had left out
    std::vector<std::string> collegamenti;  // symbolic links made again, in card order
    // Those of them whose text leads outside the folder they were restored in: made as they
    // were (as archivers do), and named so the user can judge them.
    std::vector<std::string> collegamentiFuori;
};

// Puts back one copy (`numero`, from 0) or every copy of the card. Saves the versions in
// the way first as a card of "sentora", refuses to overwrite what it could not save, and
// logs a record on success. Cards are trusted for nothing: a copy outside its card
// folder or a place the save never copies from (outside the protected root, below an
// excluded name, a password-or-key file, an agent's hook file, Sentora's own files) is
// refused before anything is written, and no symbolic link is ever written through:
// folders are opened one component at a time as the files are written. What the save
// had left out of the restored copies (links, files too big) is listed in `saltati`.
EsitoRipristino ripristina(const std::string& id, std::optional<long long> numero = std::nullopt);

// The paths that a restore of copy `numero` of card `id` would overwrite: the places of
// the copy that hold something now, where anything but a real folder standing at a
// folder's place counts whole. Empty for a card the restore refuses (the same checks)
// and for an original with a symbolic link on the way; links are never followed.
std::vector<std::string> conflitti(const std::string& id, long long numero);

// ---- Clean-up --------------------------------------------------------------------------

struct EsitoPulizia {
    int eliminate = 0;          // day folders and cards removed
    std::int64_t byteRimasti = 0; // bytes of the remaining cards; -1: not due yet
};

// Removes day folders older than 7 days, then the oldest cards above the size cap, then
// index entries whose card is gone. Unless forced, acts at most once an hour. (0, 0) when
// there is no store; (0, -1) when the last clean-up is less than an hour old.
EsitoPulizia pulizia(bool forza);
EsitoPulizia pulizia(bool forza, Orologio::Istante adesso);

} // namespace ReteSicurezza
