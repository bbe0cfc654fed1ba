#pragma once
// The action log: normalising hook input, command and file extraction, masking of
// secrets, building and appending records, the hook's error note and "registra".
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <utility>
#include <vector>
#include "azione.h"
#include "giorni_registro.h"
#include "json_file.h"
#include "orologio.h"

namespace Registrazione {

constexpr size_t maxComando = 400;
constexpr size_t maxErrore = 200;

// Any agent's hook input (a JSON object) as one action. Never fails.
Azione normalizza(const Json& ingresso);

// True for the keys that hold an action's command ("command", "cmd", "commandLine",
// "command_line", in any case).
bool chiaveComando(const std::string& chiave);

struct Estratto {
    std::optional<std::string> comando;
    std::vector<std::string> file;
    // Paths over 999 characters: left out of the log's list, still to be checked.
    std::vector<std::string> lunghi;
    // Those of `file` the action deletes (a patch's "Delete File"), and those it takes away to
    // another place (the old place of a file a patch moves, a moving tool's source).
    std::vector<std::string> cancellati, spostati;
};
// The command text and the file paths named by an action's arguments. A patch text
// becomes "apply_patch (...)" only when `riassumiPatch` (the patch tools): a shell
// command that happens to start like a patch keeps its raw text.
Estratto estrai(const Json& input, bool riassumiPatch = true);
// True for the tools whose command is a patch text ("apply_patch" and the like).
bool strumentoPatch(const std::string& strumento);
// An agent error value as text: nothing for null, false, "", [] and {}.
std::optional<std::string> testoErrore(const Json& valore);
// Trimmed, secrets masked, cut to n user-perceived characters plus "…".
std::optional<std::string> tronca(const std::optional<std::string>& testo, size_t n);
// The six masking rules applied, nothing trimmed or cut.
std::string oscura(const std::string& testo);

// The log line of an action (a JSON object).
Json record(const std::string& agente, const Azione& azione);
// Appends one line to today's day file with one write of one whole line.
void scrivi(const Json& riga);
// Appends "<local time> <message>" to errori-hook.log.
void annotaErrore(const std::string& messaggio);
// The "registra" run: the text to print, or nothing. An internal failure is noted as
// "registra <agent>: errore interno" and the neutral answer is given all the same.
std::optional<std::string> esegui(const std::string& agente, const std::string& ingresso);

// What the hook prints for `verbo` ("registra" or "controlla") when it lets the action go
// on without a word of its own: Grok Build's allow form for its check, an empty object
// for Antigravity's logging entry, nothing otherwise. The one place that spells them:
// the check, the logging run, the hook's last-resort answer and the agents' hook entries
// all take it from here.
std::optional<std::string> rispostaNeutra(const std::string& agente, const std::string& verbo);
// The line noted in errori-hook.log when a run of `verbo` fails inside.
std::string erroreInterno(const std::string& verbo, const std::string& agente);


// ------------------------------------------------------------------ the day files
// The one owner of the day files' names and of reading them: the hook, the safety net, the agent
// links and the app all go through these, so "a day's file" and "a line" mean one thing.

// The day file of today, of the local day holding `giorno`, or of a day key.
std::string fileDelGiorno();
std::string fileDelGiorno(Orologio::Istante giorno);
std::string fileDelGiorno(const std::string& chiave);

// A reader's view of a line: its bytes up to the line feed, a carriage return before it
// dropped, invalid UTF-8 replaced by U+FFFD. Empty lines are no lines.
using VisitaRiga = std::function<bool(std::string_view riga)>; // false stops the reading

// Visits the lines of `testo` in order until `visita` returns false. A last piece without its
// line feed is visited only with `ancheUltima`; returns the number of bytes consumed.
size_t perOgniRiga(std::string_view testo, const VisitaRiga& visita, bool ancheUltima = false);
// Visits the lines of a day file, oldest first; a last line without its line feed is visited
// too (a line cut short by a writer does not parse, and a whole one is worth reading). With
// `indizio` not empty, only the lines holding it are visited (found without looking at the
// others). Nothing for a missing or unreadable file.
void righeDelFile(const std::string& percorso, const VisitaRiga& visita, std::string_view indizio = {});
// The same from the newest line back, reading the file from its end a block at a time, so a
// recent line is found without reading the whole day.
void righeDelFileAllIndietro(const std::string& percorso, const VisitaRiga& visita,
                             std::string_view indizio = {});
// The JSON objects of the lines of the day holding `giorno`, in file order; lines that
// are not objects are skipped.
std::vector<Json> righe(Orologio::Istante giorno);

// Reads a file that others append to, piece by piece: each call hands over the complete lines
// added since the last one. A file that was replaced (another inode) or is now shorter than what
// was read is read again from its start, and the call says so. An unfinished last line waits for
// its line feed, up to `maxAvanzo` bytes: a longer one is dropped up to its next line feed, so a
// writer that never ends its line cannot make the reader grow without bound.
class LettoreRighe {
public:
    static constexpr size_t maxAvanzo = 1 << 20;
    explicit LettoreRighe(std::string percorso = {}) : percorso_(std::move(percorso)) {}
    struct Esito {
        bool aperto = false;  // the file could be opened
        bool daCapo = false;  // replaced or shortened: this call read it again from its start
        uint64_t byte = 0;    // bytes read by this call
        bool fermato = false; // leggiAPezzi: stopped before the end, lines are waiting
    };
    // Hands each new complete line to `visita` (its result is ignored: every line is read).
    Esito leggi(const VisitaRiga& visita);
    // The same, but stops after a line for which `visita` returns false; the lines after it are
    // handed over first by the next call. A reader with little time at once (the app's main
    // thread over a busy day) so takes a long file in slices.
    Esito leggiAPezzi(const VisitaRiga& visita);
    // Another file, read from its start.
    void cambia(std::string percorso);
    const std::string& percorso() const { return percorso_; }
    uint64_t posizione() const { return posizione_; }
    size_t avanzo() const { return avanzo_.size(); }

private:
    Esito leggi(const VisitaRiga& visita, bool aPezzi);

    std::string percorso_;
    uint64_t posizione_ = 0;
    dev_t dispositivo_ = 0;
    ino_t inode_ = 0;
    bool conosciuto_ = false;
    bool scarta_ = false;  // dropping an overlong line up to its line feed
    bool inAttesa_ = false; // a stopped call left complete lines at the start of avanzo_
    std::string avanzo_;
};

// Appends `riga` to the file with O_APPEND in one write (a short write is completed);
// creates the file 0600. False when the file cannot be opened or written.
bool aggiungi(const std::string& percorso, const std::string& riga);

} // namespace Registrazione
