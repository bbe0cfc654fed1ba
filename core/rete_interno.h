#pragma once
// Helpers shared by the safety net's own files (targets, save, restore, clean-up);
// nothing outside ReteSicurezza includes this.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>
#include "json_file.h"
#include "rete_sicurezza.h"

namespace ReteSicurezza::Interno {

// Six lower-case hexadecimal digits from the kernel's random source.
std::string suffissoCasuale();

// Copies the bytes of the regular file `da` into the new file `a`, created exclusively
// (never through a link), with the source's permission bits (set-id bits dropped) and
// times. Links, FIFOs, sockets and devices are refused without being opened for reading.
// Returns 0 or the errno of the failure; a partial `a` is removed.
int copiaFile(const std::string& da, const std::string& a);

// The symbolic errno name ("EACCES"), for the hook's error note.
std::string nomeErrore(int errore);
// A short description of the errno in the process language.
std::string descrizioneErrore(int errore);

// "yyyy-MM-dd" and "HHmmss-xxxxxx": the two levels of a card id.
bool formaGiorno(const std::string& nome);
bool formaCartellaScheda(const std::string& nome);

// One card as read from the store, with the folder it was read from.
struct SchedaLetta {
    std::string id;       // day + "/" + card folder name: where it was read
    std::string cartella; // store + "/" + id
    Json scheda;          // the parsed scheda.json, its "id" set to `id`
};
// Every readable card in listing order: only day and card folders of the id form that
// are real folders (not links), and card files that are regular files holding objects.
std::vector<SchedaLetta> schedeLette();

// The index as an object; anything else (missing, unreadable, another shape) gives {}.
Json leggiIndice();

// The save of a given list of targets (the restore picks its own, without any shell).
EsitoSalvataggio salvaBersagli(const std::string& agente, const Azione& azione,
                               const std::vector<Bersaglio>& lista,
                               const std::optional<std::string>& strumento,
                               const std::optional<std::string>& comando, const Limiti& limiti);

// Replaces the index atomically. The new file is swapped in (rename with exchange) rather
// than renamed over the old one: on ext4 a rename over a file forces the new data out to
// disk at once, which costs milliseconds on every save. Readers still see a whole file.
bool scriviIndice(const Json& indice);

// Creates the folders of `relativo` ("a/b/c") below an existing folder, mode 0700.
void creaSotto(const std::string& cartella, const std::string& relativo);

// Removes a path and everything below it without following any symbolic link.
bool rimuoviTutto(const std::string& percorso);

// Free bytes for an unprivileged writer on the disk holding `percorso`; -1 unknown.
std::int64_t spazioLibero(const std::string& percorso);

// The store and the data folder, as written and as resolved (either may be reached
// through a link). The data folder holds the log, the requests and the store itself:
// the save never copies from them, and nothing is ever put back inside them.
std::vector<std::string> cartelleVietate();

// ---- The restore plan: what a card may put back, checked before anything is written.

// One write of a restore: a folder to make or a file to put back.
struct Passo {
    bool cartella = false;
    std::string copia;   // the copy's absolute path (files only)
    std::string destino; // where it goes
};

// One copy of the card, checked: its folders first, then their files, in name order.
struct Voce {
    std::string originale;
    std::string copia;     // absolute path of the copy in the card folder
    bool cartella = false; // a folder copy
    std::vector<Passo> passi;
};

struct Piano {
    std::string cartella;               // the card folder
    std::vector<std::string> originali; // every selected "originale", even of a copy-less entry
    std::vector<Voce> voci;             // the selected copies, card order
};

// The plan for copy `numero` of card `id` (every copy without `numero`). Nothing when
// the card cannot be trusted: an id not of the id form; a day or card folder that is
// not a real folder; a scheda.json that is not a regular file holding an object with
// a list of objects under "copie"; `numero` out of range; or any selected copy whose
// original is not a plain absolute path, whose copy is not "copia" + original below
// real folders of the card, whose folder copy holds anything but folders and regular
// files, or that would put something inside a forbidden folder or a file whose name
// marks passwords or keys (the save never copies one). Reads the disk, writes nothing.
std::optional<Piano> pianoDiRipristino(const std::string& id, std::optional<long long> numero);

} // namespace ReteSicurezza::Interno
