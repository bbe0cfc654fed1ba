#pragma once
// Sentora's guard of itself. The agent runs as the user, so nothing stops it from
// writing the files Sentora trusts: an answer, a permission, an empty rules file, a
// store card, the log, or the agents' configuration files that link Sentora in. Such an
// action, and a run of a sentora-hook verb that changes state, is a risk the user is asked
// about. Only agents' actions come here: the app and the user's own editor are never judged.
#include <optional>
#include <string>
#include <vector>
#include "rischio.h"

namespace Autotutela {

inline constexpr const char* motivoDati = "modifica dei file di Sentora";
inline constexpr const char* motivoCollegamenti = "modifica del collegamento di un agente";
inline constexpr const char* motivoComando = "comando che cambia Sentora";

// Sentora's own places, as written and with their links resolved: the data folder, the
// store, the rules file in use and the bundle that holds the running program.
std::vector<std::string> luoghi();

// One agent's hook configuration: the files our links write (and Codex's approvals).
struct Configurazione {
    std::string nome;                // the agent's display name
    std::vector<std::string> file;   // as written and with links resolved
};
std::vector<Configurazione> configurazioni();

// The sentora-hook verbs of a (masked) command that change state ("rete ripristina",
// "rete pulizia", "rete salva", "agenti collega", "agenti scollega", "registra",
// "controlla"), each as "<verb> [<second word>]", in command order.
std::vector<std::string> verbiDiStato(const std::string& comando, const std::string& cwd);

// The risk of an action against Sentora itself, or nothing. `comando` is masked,
// `comandoOriginale` is not; `file` are the action's file paths.
std::optional<Controllo::Rischio> rischio(const std::string& strumento, const std::optional<std::string>& comando,
                                          const std::optional<std::string>& comandoOriginale,
                                          const std::vector<std::string>& file, const std::string& cwd);

} // namespace Autotutela
