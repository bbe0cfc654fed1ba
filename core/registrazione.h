#pragma once
// The action log: normalising hook input, command and file extraction, masking of
// secrets, building and appending records, the hook's error note and "registra".
#include <optional>
#include <string>
#include <utility>
#include <vector>
#include "azione.h"
#include "json_file.h"

namespace Registrazione {

constexpr size_t maxComando = 400;
constexpr size_t maxErrore = 200;

// Any agent's hook input (a JSON object) as one action. Never fails.
Azione normalizza(const Json& ingresso);

struct Estratto {
    std::optional<std::string> comando;
    std::vector<std::string> file;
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
// The "registra" run: the text to print, or nothing.
std::optional<std::string> esegui(const std::string& agente, const std::string& ingresso);

// Today's day file (for readers and tests).
std::string fileDelGiorno();

// Appends `riga` to the file with O_APPEND in one write (a short write is completed);
// creates the file 0600. False when the file cannot be opened or written.
bool aggiungi(const std::string& percorso, const std::string& riga);

} // namespace Registrazione
