#pragma once
// The check as a table: the command is read once (Sintassi), what it does is worked out once
// (Effetti), and an ordered list of rules reads those effects. The first rule that finds a
// risk decides; the order of the table is the priority, never the place of code inside
// another rule. Each rule lives in its own file under core/controlli/ and reads the effects
// and the context, never the command text again (the block rules excepted: they match texts by
// nature, and the texts they read are made once, here).
//
// Tool actions (Read, Write, Delete...) enter the same effects: their file paths become
// touches with `esecuzione == -1` (the tool itself), so every rule reads one list.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "autotutela.h"
#include "arresto_app.h"
#include "azione.h"
#include "cartelle_protette.h"
#include "controllo.h"
#include "effetti.h"
#include "orologio.h"
#include "rischio.h"
#include "sintassi.h"

namespace Controlli {

using Controllo::Rischio;

// What the rules read besides the effects: the action, where it runs, when, the block rules,
// and the settings of the guarded places (read on first use, once per check).
class Contesto {
public:
    std::string strumento;                 // the tool ("Bash", "Write"...)
    std::string cwd;                       // the working folder, absolute
    std::string radice;                    // the project root of cwd (Controllo::radice)
    Orologio::Istante adesso;              // one instant for every permission of the check
    std::optional<std::string> comando;    // the command as the agent gave it (nothing: a tool action)
    // What a request shows of the action: the command, or the tool and its files.
    std::string testo;
    // The command with inert text masked (messages, what echo prints, quoted here-documents),
    // read from the tree's ranges, for the block rules.
    std::string mascherato;
    // Each run's normal form (wrappers, quotes, inert global options gone) and canonical form
    // (long option names, short groups split, a fixed order), distinct, one per line.
    std::string forme;
    // The tool's file paths as the rules read them: the log's, long ones normalised, the
    // search tools' patterns (Grep's "glob", Glob's "pattern").
    std::vector<std::string> file;
    // Those of `file` the action deletes (a patch's "Delete File"), and those it takes away to
    // another place (the old place of a file a patch moves, a moving tool's source): deleted
    // where they are, each judged as a Bash command's rm or mv would be.
    std::vector<std::string> cancellati, spostati;
    // A path too long to examine at all (it is not among `file`).
    std::optional<std::string> troppoLungo;
    // The command could not be read whole: its tail from the unreadable point (a quote left open).
    std::optional<std::string> resto;
    // The block rules of the rules file, in the process language.
    std::vector<Controllo::RegolaBlocco> blocco;
    // The tree of the command (null for a tool action); masking reads its ranges.
    const Sintassi::Albero* albero = nullptr;

    // ---- Read on first use --------------------------------------------------------------
    // The protected folders with their switches, and the 10-minute permissions running now.
    const std::vector<CartellaProtetta>& cartelle() const;
    const std::map<std::string, double>& permessi() const;
    // Sentora's own places (data folder, store, rules file, the program's bundle), as written
    // and with links resolved.
    const std::vector<std::string>& luoghi() const;
    // Each agent's hook configuration files, as written and with links resolved.
    const std::vector<Autotutela::Configurazione>& configurazioni() const;
    // The app's autostart entry, as written and with links resolved.
    const std::vector<std::string>& avvio() const;
    // What the app is known by (process name, program, data folder, app id).
    const ArrestoApp::Bersaglio& app() const;
    // The program running now, links resolved (a copy of it runs Sentora's verbs unseen).
    const std::string& programma() const;
    // The runs of the effects judged with this context as the older readers take them, made
    // once for the rules that read them.
    const std::vector<Tocchi::Operazione>& operazioni(const Effetti::Effetti& e) const;

private:
    mutable std::optional<std::vector<CartellaProtetta>> cartelle_;
    mutable std::optional<std::map<std::string, double>> permessi_;
    mutable std::optional<std::vector<std::string>> luoghi_, avvio_;
    mutable std::optional<std::vector<Autotutela::Configurazione>> configurazioni_;
    mutable std::optional<ArrestoApp::Bersaglio> app_;
    mutable std::optional<std::string> programma_;
    mutable const Effetti::Effetti* operazioniDi_ = nullptr;
    mutable size_t operazioniQuante_ = 0;
    mutable std::vector<Tocchi::Operazione> operazioni_;
};

// One rule: the risk it finds in the effects, or nothing.
using Regola = std::optional<Rischio> (*)(const Effetti::Effetti&, const Contesto&);

// One row of the table. `regola` is null for a rule not written yet: the table still names
// it, so a comparison with the old check can tell "missing" from "judged otherwise".
struct Voce {
    const char* nome;    // a short name for reports ("blocco", "cancellazioni"...)
    Regola regola;
    // The reasons ("motivo") this rule gives, as the old check gave them.
    std::vector<std::string> motivi;
};

// The rules in the order they are asked.
std::span<const Voce> tabella();

// The rule of the table that gives this reason, or null.
const Voce* voceDelMotivo(const std::string& motivo);

// The context of an action (the block rules read now, the rest on first use).
Contesto contesto(const Azione& azione, Orologio::Istante adesso);

// An action read for the table: its tree (null for a tool action), its context and its effects
// (the command's, walked once, and the tool's own files as touches of run -1). The tree lives on
// the heap, so the context's pointer to it holds when the reading moves.
struct Lettura {
    std::unique_ptr<Sintassi::Albero> albero;
    Contesto contesto;
    Effetti::Effetti effetti;
};
Lettura leggi(const Azione& azione, Orologio::Istante adesso);

// The first rule of the table that finds a risk in the effects, and its risk; nothing found:
// no rule and no risk.
struct Giudizio {
    const Voce* voce = nullptr;
    std::optional<Rischio> rischio;
};
Giudizio giudica(const Effetti::Effetti& effetti, const Contesto& contesto);

// The whole check of one action, as Controllo::valuta answers it: every command key of the
// input judged, one time budget, a command too large for it unverifiable.
std::optional<Rischio> valuta(const Azione& azione, Orologio::Istante adesso);
// A shell command run in `cwd` (a "Bash" action), judged now.
std::optional<Rischio> valuta(const std::string& comando, const std::string& cwd);

} // namespace Controlli
