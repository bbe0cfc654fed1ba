#pragma once
// The agents that Sentora links itself into: their table, the exact hook entries we own
// in each agent's configuration file, linking and unlinking with a backup first, the
// link state, the Codex approvals still missing and each agent's last logged action.
// Nothing here throws: errors come back as values.
#include <optional>
#include <string>
#include <vector>
#include "json_file.h"
#include "orologio.h"

// The layout of an agent's hook configuration file.
enum class StileConfigurazione {
    gruppi,      // "hooks" -> event -> [matcher groups {"matcher", "hooks": [entries]}]
    cursor,      // "hooks" -> event -> [flat entries], plus a top-level "version"
    antigravity, // each top-level key a named set: event -> [matcher groups]
};

// The link state of one agent.
enum class StatoAgente { nonInstallato, nonCollegato, collegato, daAggiornare };

struct AgenteSupportato {
    std::string id;   // the hook's agent argument and the "agente" of log lines and cards
    std::string nome; // display name
    std::string file; // absolute path of the hook configuration file
    StileConfigurazione stile = StileConfigurazione::gruppi;
    // Absolute paths whose existence means the agent is installed; an entry holding "*"
    // is a glob pattern (the nvm version folders).
    std::vector<std::string> indizi;
    std::optional<std::string> passoManuale; // what the user must still do after linking

    // True as soon as one of `indizi` exists (a link counts by itself).
    bool presente() const;
};

namespace Agenti {

// The Claude Code hook event for the shell commands of skills.
inline constexpr const char* eventoSkill = "PreSkillShellCommand";
// The oldest Claude Code version that knows `eventoSkill`.
std::vector<long long> versioneSkill();

// The home folder of every agent path (Percorsi::casa).
std::string casa();
// The prefix of every system-wide detection path (/usr, /opt...): SENTORA_SISTEMA when
// set, else "" (the real root). Lets tests stand in for the machine's installs.
std::string sistema();

// The four agents in display order, built afresh from the home folder and the language.
std::vector<AgenteSupportato> tutti();
// The same four without `indizi` and `passoManuale`: enough for their files (see
// fileDelCollegamento), for a check that asks at every write.
std::vector<AgenteSupportato> soloCollegamenti();
// The files that decide whether Sentora's hooks run for this agent: its hook configuration
// and, for Codex, its own settings that approve those hooks. Ours to change through
// linking only: an agent editing them is asked about, and the safety net neither copies
// nor puts them back.
std::vector<std::string> fileDelCollegamento(const AgenteSupportato& agente);
// True as soon as one of the paths (or glob patterns) exists.
bool presenteIn(const std::vector<std::string>& indizi);
// The agent with this id, or nothing.
std::optional<AgenteSupportato> agente(const std::string& id);

// The shell text naming the hook program: between double quotes when nothing in it
// means anything to the shell there, else single-quoted (a ' written as '\''), so no
// character of the path can change what the agent's shell runs.
std::string quotaProgramma(const std::string& programma);
// The command line of one hook entry: the quoted program, the action word ("registra"
// or "controlla"), the agent id and a tail that gives the agent a neutral answer when
// the program cannot run.
std::string comando(const std::string& programma, const std::string& azione,
                    const std::string& id);
// Every element that we own in this agent's file, as {top-level key: {event: [elements]}};
// an empty object for an unknown id. Codex's status texts follow the process language.
Json voci(const AgenteSupportato& agente, const std::string& programma);
// The same with Codex's status texts in the given language (true = Italian).
Json voci(const AgenteSupportato& agente, const std::string& programma, bool italiano);

// The ownership test: the compact JSON text of the value contains "sentora-hook" or
// "sentora-blocco"; a bare text, number or null is never ours.
bool nostra(const Json& valore);

// The Claude Code version test.
// "2.1.332" -> {2, 1, 332}; nothing for fewer than three dotted integers or any other text.
std::optional<std::vector<long long>> numeri(const std::string& testo);
// a >= b in lexicographic order (a longer list wins over its own prefix).
bool almeno(const std::vector<long long>& a, const std::vector<long long>& b);
// The version texts of the Claude Code installations found.
std::vector<std::string> versioniClaude();
// True when at least one Claude Code was found and every one is new enough for skills.
bool claudeConosceSkill();

// The error of linking and unlinking; the file is left as it was.
struct ErroreConfigurazione {
    enum class Tipo {
        illeggibile, // the file exists and is not a JSON object, or cannot be read
        scrittura,   // writing the new content failed
        cartella,    // the file's folder could not be created
        programma,   // the hook program's path cannot be written safely into a command
    };
    Tipo tipo = Tipo::illeggibile;
    std::string file; // absolute path of the configuration file
    // The description in the process language.
    std::string descrizione() const;
};

// Links one agent: backup, our old entries out, fresh entries for `programma` after the
// foreign ones, atomic write. Nothing on success.
std::optional<ErroreConfigurazione> collega(const AgenteSupportato& agente,
                                            const std::string& programma);
// Unlinks one agent. A missing file is left alone; a file with nothing of ours is not
// written. When nothing but our entries changed since the last link, the file gets back
// exactly what it held before that link. Nothing on success.
std::optional<ErroreConfigurazione> scollega(const AgenteSupportato& agente);

// The link state for the given program path; never fails.
StatoAgente stato(const AgenteSupportato& agente, const std::string& programma);
// How many times stato() and codexDaApprovare() read their files rather than reuse their last
// answer: each keeps that answer while a print of what it read (Impronta) stays the same and
// was taken once those files had been quiet for a few seconds. For tests and the bench.
unsigned long lettureDelloStato();
// The state's name: "nonInstallato", "nonCollegato", "collegato", "daAggiornare".
std::string nomeStato(StatoAgente stato);

// Codex's events with entries of ours that Codex's settings do not mark as approved,
// sorted (an event appears once per unapproved entry). Empty when the hooks file is
// missing or broken.
std::vector<std::string> codexDaApprovare();
std::vector<std::string> codexDaApprovare(const std::string& fileHooks,
                                          const std::string& fileConfig);

// The time of the agent's newest line in today's or yesterday's day file, or nothing.
std::optional<Orologio::Istante> ultimaAzione(const std::string& id);
std::optional<Orologio::Istante> ultimaAzione(const std::string& id, Orologio::Istante adesso);
// The same in one day file alone.
std::optional<Orologio::Istante> ultimaAzioneNelFile(const std::string& id, const std::string& file);

} // namespace Agenti
