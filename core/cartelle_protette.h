#pragma once
// Protected folders: the built-in catalogue, the user's settings (cartelle-protette.json),
// the 10-minute permissions (permessi-temporanei.json), what an action touches, and the
// risk and reason texts built from the folders it hits. Nothing here throws or reports
// an error: unreadable files give the defaults (every built-in folder on, nothing added,
// no permission, protection not started yet).
#include <array>
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>
#include "espressione.h"
#include "orologio.h"
#include "percorsi.h"
#include "rischio.h"

// One protected folder. `id` is a built-in id ("documenti", ...) or, for a folder the
// user added, its normalised absolute path.
struct CartellaProtetta {
    std::string id;
    std::string nome;                  // in the process language
    std::vector<std::string> percorsi; // absolute paths it covers
    bool aggiunta = false;             // added by the user
    bool accesa = true;                // protection switched on

    bool password() const;             // the passwords-and-keys folder
    bool operator==(const CartellaProtetta&) const = default;
};

template <>
struct std::hash<CartellaProtetta> {
    size_t operator()(const CartellaProtetta& c) const noexcept;
};

namespace CartelleProtette {

// ---- Catalogue, settings and permissions -------------------------------------------

inline constexpr std::string_view idPassword = "password";

// The six built-in folders, in catalogue order, all switched on. Desktop, Documents,
// Downloads and Pictures also cover their XDG user folders (~/.config/user-dirs.dirs,
// possibly localised); the passwords folder also covers the Linux keyrings.
std::vector<CartellaProtetta> pronte();
// Every folder with its switch state: the built-in ones, then the added ones in the
// order added. Added entries that are not absolute paths are skipped.
std::vector<CartellaProtetta> elenco();
// The same list without a copy, kept until the settings or the user folders change; the
// reference holds until the next call.
const std::vector<CartellaProtetta>& elencoInCache();

struct Impostazioni {
    std::set<std::string> spente;      // ids (built-in) and paths (added) switched off
    std::vector<std::string> aggiunte; // normalised paths of added folders, in order
};
// The settings file, re-read only when the file changed (modification time to the
// nanosecond, inode, size): a missing or malformed file gives empty settings.
Impostazioni impostazioni();
// Rewrites the settings atomically, keeping the existing "dal" (or stamping now).
void salva(const std::set<std::string>& spente, const std::vector<std::string>& aggiunte);
// Switches a folder on or off; any id is accepted.
void accendi(const std::string& id, bool on);
// Adds a folder by path. False (nothing written) for an empty or relative path, a folder
// already added, or a built-in folder's path.
bool aggiungi(const std::string& percorso);
// Removes an added folder (paths compared normalised) and its switched-off mark.
void togli(const std::string& id);
// At app launch: writes empty settings (stamping "dal") when the file reads as nothing.
void assicuraInizio();

std::string file();         // <data>/cartelle-protette.json
std::string filePermessi(); // <data>/permessi-temporanei.json

// When protection started ("dal"); time_point::max() (the distant future) when the
// settings hold none. Read afresh at each call.
Orologio::Istante dal();
// The same, cached for the process once a real date has been read.
Orologio::Istante dalInCache();

// Case-insensitive: the last path component names a file with passwords or keys.
bool fileSegreto(std::string_view percorso);

// The longest a permission may run: an expiry further ahead than this was never granted.
inline constexpr double maxPermessoSecondi = 600;

// Folder id -> expiry (seconds since 1970) of the permissions still running at `adesso`
// that count: the file's entries whose expiry lies at most 10 minutes ahead and that the
// running app confirms it granted. Every other entry is left out with a line in the
// hook's error note (once per entry and process).
std::map<std::string, double> permessi(Orologio::Istante adesso);
// The file's running entries as written, trusted for nothing.
std::map<std::string, double> permessiNelFile(Orologio::Istante adesso);
// Grants the folders a permission of `minuti` minutes from `adesso`, dropping expired ones.
void concedi(const std::vector<std::string>& ids, double minuti, Orologio::Istante adesso);
void concedi(const std::vector<std::string>& ids, double minuti = 10);
// Grants the folders a permission until `scadenza` (seconds since 1970): the expiry the
// app confirmed along with the user's answer.
void concediFino(const std::vector<std::string>& ids, double scadenza, Orologio::Istante adesso);

// Whether the app granted this permission. The default asks the running app; tests put
// their own answer in (and nothing outside this process can); an empty one restores it.
using VerificaPermesso = std::function<bool(const std::string& cartella, double scadenza, std::string& perche)>;
void impostaVerificaPermessi(VerificaPermesso verifica);

// ---- What an action touches -----------------------------------------------------------

enum class Gesto : int { leggere = 0, modificare = 1, cancellare = 2 };
// Nothing for a raw value other than 0, 1, 2.
std::optional<Gesto> gestoDa(int valore);

struct Tocco {
    std::string percorso; // absolute, normalised
    Gesto gesto;
    bool operator==(const Tocco&) const = default;
};

// One protected folder that an action hits: the strongest gesture and the paths.
struct Colpita {
    CartellaProtetta cartella;
    Gesto gesto;
    std::vector<std::string> percorsi;
};

// True when the path is the folder or lies below it (plain text, no links resolved).
using Percorsi::dentro;
// A word as an absolute normalised path against `base`: $HOME, ${HOME} and ~ expanded,
// a glob cut to the folder before it; nothing for a word with another variable or a
// backquote.
std::optional<std::string> espandi(const std::string& parola, const std::string& base);
// The paths a word may stand for: espandi()'s, and for a glob also what it matches on
// disk (at most `massimo`, the folder beyond), the protected folders it may reach, and
// the pattern itself when its name could be a key file's.
std::vector<std::string> espandiTutti(const std::string& parola, const std::string& base, size_t massimo = 256);
// What a pattern (absolute, normalised) may reach beyond its fixed folder: the protected folders
// its leading components may match, and a key file's name when its last component picks such
// names rather than any name.
std::vector<std::string> raggiungibili(const std::string& modello);
// What a tool does to the files it names: the reading and search tools read, the deleting
// ones delete, every other tool changes them.
Gesto gestoDelloStrumento(const std::string& strumento);
// The touches of a (masked) command text; none when it cannot be split.
std::vector<Tocco> tocchiNelComando(const std::string& comando, const std::string& cwd);
// The touches of an action: its file paths with the tool's gesture, then its command's.
std::vector<Tocco> tocchi(const std::string& strumento, const std::optional<std::string>& comando,
                          const std::vector<std::string>& file, const std::string& cwd);
// The project root of `cwd` when that project may use its own files freely: nothing when
// the root is "/", holds the home folder, or holds a path of one of the folders (the
// passwords folder aside).
std::optional<std::string> progettoLibero(const std::string& cwd,
                                          const std::vector<CartellaProtetta>& cartelle);
// The switched-on folders that these touches hit, in the order of their first hit: a touch
// of a copy in the safety-net store stands for its original, a touch inside a project that may
// use its own files freely hits nothing but the passwords folder.
std::vector<Colpita> colpiteDa(std::vector<Tocco> tocchi, const std::string& cwd);
// The switched-on folders that the action hits, in the order of their first hit.
std::vector<Colpita> colpite(const std::string& strumento, const std::optional<std::string>& comando,
                             const std::vector<std::string>& file, const std::string& cwd);

// ---- Risk and reasons -------------------------------------------------------------------

// "cartella protetta: " / "protected folder: " and the names joined with ", ".
std::string motivo(const std::vector<std::string>& nomi);
// The risk of entering protected folders without a running permission at `adesso`;
// nothing when no folder is at stake. `comando` is masked, `comandoOriginale` is not.
std::optional<Controllo::Rischio> rischio(const std::string& strumento,
                                          const std::optional<std::string>& comando,
                                          const std::optional<std::string>& comandoOriginale,
                                          const std::vector<std::string>& file, const std::string& cwd,
                                          Orologio::Istante adesso);
// The same risk from folders already hit, given the permissions running (folder id -> expiry)
// and the text the request shows.
std::optional<Controllo::Rischio> rischioDa(std::vector<Colpita> colpite, const std::map<std::string, double>& permessi,
                                            std::string comando);
std::optional<Controllo::Rischio> rischio(const std::string& strumento,
                                          const std::optional<std::string>& comando,
                                          const std::optional<std::string>& comandoOriginale,
                                          const std::vector<std::string>& file, const std::string& cwd);
// A command whose tail cannot be read (a quote left open) naming protected folders there without
// a running permission: it cannot be checked ("cancellazione con percorso non verificabile").
std::optional<Controllo::Rischio> rischioNelResto(const std::vector<Colpita>& colpite,
                                                  const std::map<std::string, double>& permessi);
// Places known only while the command runs (`scritti`, as written) that may lie in the folders
// `raggiunte`: "comando non verificabile", naming the folders a permission would open.
std::optional<Controllo::Rischio> rischioIgnoto(const std::vector<CartellaProtetta>& raggiunte,
                                                std::vector<std::string> scritti, std::string comando);
// The protected-folder reasons of a logged action (at most one text); empty before
// protection started, without a working folder, or when nothing is hit.
std::vector<std::string> motivi(Orologio::Istante data, const std::optional<std::string>& strumento,
                                const std::optional<std::string>& comando,
                                const std::vector<std::string>& file,
                                const std::optional<std::string>& cwd);

} // namespace CartelleProtette
