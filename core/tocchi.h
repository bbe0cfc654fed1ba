#pragma once
// What a command touches, worked out once per check from the one lexed command and read
// by every rule (the rm analysis, the protected folders, the keys rule, Sentora's guard
// of itself). Each simple command becomes an operation: its variables expanded where the
// line or the agent's environment says what they hold, its wrappers (sudo -u x, timeout 5,
// nice -n 1, env A=b, xargs...) and leading redirections passed over, its program found.
// The catalogue of programs says what each one does to the paths it names: a program it
// does not know may write every one of them. Paths are then taken as the kernel
// would open them: links on disk followed component by component, links made earlier in
// the same line, /proc/self/root and /proc/self/cwd forms.
#include <chrono>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lessico.h"

namespace Tocchi {

// ---- Programs, as the catalogue (programmi.h) says ------------------------------------------

enum class Classe {
    scrittore,     // may write every path it names (every program the catalogue does not know)
    lettore,       // only reads the paths it names
    nessuno,       // its words are no files it opens (echo, printf, test): read at most
    cancellatore,  // deletes the paths it names
    copiatore,     // reads its sources and writes into its last operand (cp, mv, rsync, ln)
    sulPosto,      // reads, or writes with -i (sed, perl)
    involucro,     // runs the program after its own options (sudo, timeout, nice, xargs, busybox)
};

struct Scheda {
    Classe classe = Classe::scrittore;
    // For a wrapper: the operands come from its standard input too (xargs, parallel).
    bool operandiDaIngresso = false;
};

// The entry of a program by its base name, from the catalogue; a name it does not know is
// a writer.
Scheda scheda(std::string_view nome);

// ---- Variables -----------------------------------------------------------------------------

// The variables a line sets, in order, above what the agent's environment says of $HOME
// and $XDG_*. Any other name is unknown until the line sets it.
struct Variabili {
    struct Stato {
        std::optional<std::string> valore; // nothing: set to something unknown
        bool impostata = true;             // false after unset (or an XDG name the agent lacks)
        // The other values it may hold (set on only one of the ways the line may go),
        // each known: expansions read `valore`, the model judges each in turn.
        std::vector<Stato> altri;
    };
    std::map<std::string, Stato> stati;
    std::optional<Stato> stato(const std::string& nome) const; // nothing: unknown
    std::optional<std::string> valore(const std::string& nome) const;
    void imposta(const std::string& nome, std::optional<std::string> valore);
    void annulla(const std::string& nome);
};

// The word with every $V, ${V}, ${V:-w}, ${V-w}, ${V:=w} and ${V=w} whose value is known
// replaced by it (an assignment form also sets V); nothing when some part stays unknown
// ($(...), `...`, a variable nobody set). A word without "$" comes back as it is.
std::optional<std::string> espandiVariabili(const std::string& parola, Variabili& variabili);

// ---- Operations ----------------------------------------------------------------------------

// One simple command as it will run.
struct Operazione {
    // The program and its arguments, variables expanded where known (a word still holding
    // "$" or "`" is unknown), with the redirections that came before the program moved
    // after it; wrappers and their options left out.
    std::vector<std::string> parole;
    std::vector<std::string> assegnazioni; // VAR=value before the command, expanded
    std::vector<std::string> involucri;    // the wrappers passed over, in order
    std::string nome;                      // the program's base name; "" for none
    std::optional<std::string> cartella;   // the folder it runs in
    bool operandiDaIngresso = false;       // a wrapper feeds it more operands (xargs)
    bool nomeIgnoto = false;               // the program is named by something unknown
    // The normalised form the block rules also read: the words joined by single blanks,
    // wrappers and the global options that do not change what a program does left out.
    std::string normale;
};

// A path an action reaches.
enum class Tipo { leggere, scrivere, cancellare };

struct Tocco {
    std::string percorso;      // absolute, normalised: as written, or as the kernel opens it
    Tipo tipo = Tipo::leggere;
    bool risolto = false;      // the form with links followed (differs from the written one)
    bool sotto = false;        // anything below the path may be written (a copy's destination)
    bool incerto = false;      // links could not all be followed (a loop, the time ran out)
    bool figlio = false;       // what a copy puts inside its destination folder (cp -r x/.claude ~)
    // The word depends on what cannot be known ($(...), a variable nobody set): `percorso`
    // is then the known folder it starts from, "" when even that is unknown.
    bool ignoto = false;
    std::string scritto;       // the word as the command gives it
};

struct Modello {
    Lessico::Analisi analisi;
    std::vector<Operazione> operazioni;
    // The touches, worked out on the first request.
    mutable std::optional<std::vector<Tocco>> tocchi;
};

// The model of a (masked) command text in `cwd`. While a Lessico::Ricordo lives on this
// thread the last model is kept: every rule of one check reads the same one.
const Modello& modello(const std::string& comando, const std::string& cwd);
// The analysis of that kept model when it is of this text and folder; null otherwise (a
// reader that needs only the simple commands then reads them without the model's work).
const Lessico::Analisi* analisiRicordata(const std::string& comando, const std::string& cwd);

// The touches of the command's paths, written and resolved forms, in command order.
const std::vector<Tocco>& tocchiDelComando(const std::string& comando, const std::string& cwd);

// A path as the kernel would open it: existing links followed component by component
// (links of `link` first), /proc/self/{root,cwd} mapped, with `cartella` as the folder of
// the process. Nothing when it cannot be worked out (a loop, too many links, the check's
// time ran out).
std::optional<std::string> risolvi(const std::string& percorso, const std::string& cartella,
                                   const std::map<std::string, std::string>& link = {});

// The word as an absolute path with its ".." kept, for risolvi(): the kernel takes
// "a/link/.." as the parent of the link's target, where the normalised form says "a".
// Tilde and $HOME expanded, relative to `cartella`. Nothing for a word without a ".."
// component, or one with a glob or an unknown part.
std::optional<std::string> conPuntiPunti(const std::string& parola, const std::string& cartella);

// ---- The check's one time budget -------------------------------------------------------------

// While one is alive (on this thread), glob walks and link resolution share one deadline;
// past it they stop, and what they did not reach counts as unverifiable.
class Budget {
public:
    explicit Budget(std::chrono::milliseconds durata);
    ~Budget();
    Budget(const Budget&) = delete;
    Budget& operator=(const Budget&) = delete;
    // True when the deadline of the innermost live budget has passed.
    static bool esaurito();
    // True when some walk stopped at the deadline since the budget began.
    static bool superato();
    static void segnaSuperato();
};
// How long one check may look at the disk: well inside the agents' hook limits.
inline constexpr std::chrono::milliseconds durataCheck{8000};

} // namespace Tocchi
