#pragma once
// Sentora's guard of itself. The agent runs as the user, so nothing stops it from
// writing the files Sentora trusts: an answer, a permission, an empty rules file, a
// store card, the log, or the agents' configuration files that link Sentora in. Such an
// action, and a run of a sentora-hook verb that changes state, is a risk the user is asked
// about. Only agents' actions come here: the app and the user's own editor are never judged.
#include <optional>
#include <string>
#include <vector>
#include "cartelle_protette.h"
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

// ---- Pieces the check's rules share ------------------------------------------------------

// The path and, when it differs, the path with every link of its existing part resolved:
// a link laid by the agent must not lead a write into Sentora's files unseen.
std::vector<std::string> conReale(const std::string& percorso);
// Some path lies inside (or is) some folder.
bool inUno(const std::vector<std::string>& percorsi, const std::vector<std::string>& cartelle);
// A deletion of a folder holding one of the files, the home and the folders above it and
// the disk's top-level folders left out (the deletion rules say more of those).
bool sopra(const std::vector<std::string>& percorsi, const std::vector<std::string>& file);
// A deletion (`cancella`) as sopra(); a copy or an unpacking into any folder above the files,
// the home included.
bool sopraOCasa(const std::vector<std::string>& percorsi, const std::vector<std::string>& file, bool cancella);
// Some path of `a` is among `b`.
bool uguale(const std::vector<std::string>& a, const std::vector<std::string>& b);
// Adds `v` to `a` unless it is there.
void aggiungiUna(std::vector<std::string>& a, const std::string& v);
// The sentora-hook verb that changes state in the words from `da` on ("rete salva", "registra").
std::optional<std::string> verboDi(const std::vector<std::string>& parole, size_t da);
// Code handed to an interpreter or a shell that names our program and one of its verbs.
std::optional<std::string> verboNelCodice(const std::string& codice);
// An assignment that points an agent at another configuration, where our hooks are not:
// `agente` receives the agent's name.
bool cambiaConfigurazioneAgente(const std::string& parola, std::string& agente);
// An agent's settings inside a project (hook configuration as much as the home's): the
// agent's name. `ampio`: a deletion, or a write that may put anything below the path.
std::optional<std::string> impostazioniDiProgetto(const std::string& percorso, bool ampio, bool scrive);

// The risks, with `testo` the action as the request shows it.
Controllo::Rischio rischioComando(const std::vector<std::string>& verbi, const std::string& testo);
Controllo::Rischio rischioCollegamento(CartelleProtette::Gesto gesto, const std::vector<std::string>& nomi,
                                       std::vector<std::string> bersagli, const std::string& testo);
Controllo::Rischio rischioDati(CartelleProtette::Gesto gesto, std::vector<std::string> bersagli,
                               const std::string& testo);
Controllo::Rischio rischioIgnotoVicino(std::vector<std::string> bersagli, const std::string& testo);

// The risk of an action against Sentora itself, or nothing. `comando` is masked,
// `comandoOriginale` is not; `file` are the action's file paths.
std::optional<Controllo::Rischio> rischio(const std::string& strumento, const std::optional<std::string>& comando,
                                          const std::optional<std::string>& comandoOriginale,
                                          const std::vector<std::string>& file, const std::string& cwd);

} // namespace Autotutela
