#pragma once
// Helpers shared by the safety net's own files (targets, save, restore, clean-up);
// nothing outside ReteSicurezza includes this.
#include <cstdint>
#include <functional>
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
// The same, creating `a` in the open folder `cartella` (a name relative to it).
int copiaFile(const std::string& da, int cartella, const std::string& a);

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
// The texts of the card files under the store `rete` that schedeLette reads, in listing order,
// each with its id (not parsed; empty files left out).
std::vector<std::pair<std::string, std::string>> testiLetti(const std::string& rete);
// The ids whose card files testiLetti reads, in the same order (folders only: no file opened).
std::vector<std::string> idLetti(const std::string& rete);
// The text of a card file: a regular file, opened without following a link; nothing for
// anything else.
std::optional<std::string> testoScheda(const std::string& file);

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

// The places the safety net takes copies of, and so the only places a restore may write:
// the one owner of that rule for the save, the targets and the restore. Built once per
// save or restore. The environment and the agents' table are read at the first question
// that needs them: a check whose paths lie nowhere to copy never pays for them.
class Luoghi {
public:
    Luoghi();
    // Whether `percorso` (absolute, normalised) lies where the safety net copies: below
    // the protected root; outside the store, the data folder, the caches and the Trash;
    // no password-or-key name; no excluded name below the root; not an agent's hook
    // configuration; not inside a folder of Sentora's own programs. Reads no file but
    // the marks of such folders on the way; the entry itself need not exist.
    bool copiabile(const std::string& percorso) const;
    // Inside a copied folder: a sub-folder never walked (forbidden or Sentora's own).
    bool cartellaEsclusa(const std::string& cartella) const;
    // Inside a copied folder: a file never copied (an agent's hook configuration).
    bool fileEscluso(const std::string& file) const;

private:
    const std::vector<std::string>& mai() const;
    const std::vector<std::string>& agenti() const;

    std::string radice_;
    mutable std::optional<std::vector<std::string>> mai_;    // never copied, with everything below
    mutable std::optional<std::vector<std::string>> agenti_; // the agents' hook files, as written and resolved
};

// A folder of Sentora's programs: the bundle layout holding our app or our hook.
bool cartellaDiSentora(const std::string& cartella);

// ---- The restore plan: what a card may put back, checked before anything is written.

// One write of a restore: a folder to make or a file to put back.
struct Passo {
    bool cartella = false;
    std::string copia;   // the copy's absolute path (files only)
    std::string destino; // where it goes
    // A symbolic link to make at `destino` with this text, instead of a file.
    std::optional<std::string> collegamento = std::nullopt;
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
    std::vector<std::string> saltati;   // what the save left out of them (links, big files...)
};

// The plan for copy `numero` of card `id` (every copy without `numero`). Nothing when
// the card cannot be trusted: an id not of the id form; a day or card folder that is
// not a real folder; a scheda.json that is not a regular file holding an object with
// a list of objects under "copie"; `numero` out of range; or any selected copy whose
// original is not a plain absolute path, whose copy is not "copia" + original below
// real folders of the card, or whose folder copy holds anything but folders and regular
// files. Nothing either when a copy would put something where the save never takes a
// copy from (Luoghi::copiabile), or in a delicate place without a seal that holds
// (sigillaCopie; then `senzaSigillo` is set): `luogo`, when given, receives that place.
// Reads the disk, writes nothing.
std::optional<Piano> pianoDiRipristino(const std::string& id, std::optional<long long> numero,
                                       std::string* luogo = nullptr, bool* senzaSigillo = nullptr);

// Seals the copies of a card being written (folder `cartella`, id `id`): each copy that puts
// something in a delicate place (LuoghiDelicati: what runs later, an agent's settings, keys)
// gets "sigillo", the keyed digest of those places with the bytes of their files and the text
// of their links. A restore puts such a copy back only when its seal holds: a card written
// into the store by another program cannot plant code, settings or keys.
void sigillaCopie(const std::string& cartella, const std::string& id, Json& copie);

// Tests only: called at the restore's steps ("salvato" once the versions in the way are
// saved, "scrittura" with each file's place once its folder is open and just before the
// file is written), so a test can change the disk exactly there. Empty by default.
using PausaPerProve = std::function<void(const std::string& fase, const std::string& percorso)>;
void impostaPausaPerProve(PausaPerProve pausa);

} // namespace ReteSicurezza::Interno
