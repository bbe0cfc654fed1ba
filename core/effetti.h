#pragma once
// What a command does, worked out once per check by walking its syntax tree the way bash
// would run it, and handed whole to every rule: the programs it runs (as bash finds them),
// the paths each one reads, writes, deletes, runs or signals (as written and as the kernel
// opens them), the code it leaves to run later, and what could not be worked out with the
// places it could reach. The walk keeps an environment: the folder stack (cd, pushd, popd,
// CDPATH, subshells), the variables (assignments in order, declare and its kin, read,
// printf -v, namerefs, arrays, the ${...} operators, IFS splitting and globbing where bash
// does them), positional parameters, functions defined so far, links made so far, and the
// agent's own HOME and XDG_* variables. A value it cannot know stays unknown, with its
// reason: it never turns into a guess (a folder it cannot follow makes later relative paths
// unknown, never the agent's folder).
//
// Rules read these records and never the command text again; nothing here is copied per rule.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "sintassi.h"

namespace Effetti {

// The value the effects give the shell's own pid ($$, $BASHPID): a number, as paths under
// /proc/$$ need one; a rule that meets it in a run's words knows it is the shell itself.
inline constexpr const char* pidDellaShell = "99999";


// What a run does to a path.
enum class Tipo {
    leggere,     // opens it to read (or lists it)
    scrivere,    // creates or changes it
    troncare,    // empties it (">" and its kin, truncate)
    cancellare,  // removes it
    eseguire,    // runs it as a program or sources it as code
    segnalare,   // sends a signal to what it names (kill, pkill)
    configurare, // changes how a service or program behaves (systemctl, settings tools)
};

// Whether something happens on every way the line may go.
enum class Certezza {
    certo, // on every way the line may go that reaches this point
    forse, // only on some ways (a branch, after || , in a loop, when a cd failed)
};

// How bash found the program of a run.
enum class Come {
    funzione,  // a function the line defined
    builtin,   // a shell builtin (cd, export, eval...)
    percorso,  // a file: looked up along PATH, named with a "/", or placed by hash -p
    ignoto,    // the name is computed (a variable, a glob, a substitution): not known
};

// Where a run's standard input comes from.
struct Ingresso {
    enum class Da {
        ereditato, // the agent's (nothing in the line says otherwise)
        testo,     // a here-document or here-string: `testo` holds it
        file,      // a file: `testo` is its absolute path
        tubo,      // the previous command of a pipeline
        ignoto,    // something not known (a descriptor the line never opened, a substitution)
    };
    Da da = Da::ereditato;
    std::string testo;
    bool noto = true; // false: the text holds an expansion whose value is not known
};

// One program run.
struct Esecuzione {
    Come come = Come::ignoto;
    // The program's name as bash looks it up (its base name for a path): "" when unknown.
    std::string nome;
    // For a program found as a file: the path it runs (as written when it holds a "/", the
    // hash -p place), "" when it is left to PATH.
    std::string percorso;
    // For a program left to PATH: the file bash finds along the PATH the line gives it (an
    // assignment before the command, the line's own PATH, else the agent's), absolute; "" when
    // none is found or that PATH is not known.
    std::string trovato;
    // The final argument words, the program's own name first, after every expansion.
    // A word whose value is not known holds its written text and is listed in `ignote`.
    std::vector<std::string> argomenti;
    std::vector<size_t> ignote;             // indexes of argomenti whose value is not known
    std::vector<std::string> assegnazioni;  // NAME=value given to this run only, expanded
    std::vector<std::string> involucri;     // wrappers passed over to reach it (sudo, env, xargs...)
    std::optional<std::string> cartella;    // the folder it runs in; nothing: not known
    Ingresso ingresso;
    Certezza certezza = Certezza::certo;
    // The run that started it (a nested shell's code, find -exec, a function's caller); -1: none.
    int genitore = -1;
    // More operands reach it at run time (xargs, parallel, find -exec's "{}").
    bool operandiDaIngresso = false;
    // The global options that change nothing of what it does left out, words joined by one
    // blank: what the block rules also read.
    std::string normale;
};

// A path a run reaches.
struct Tocco {
    std::string scritto;  // the word as the command gives it (after expansion)
    std::string percorso; // absolute and normalised, links kept: what the command names
    // As the kernel opens it: every component followed through links on disk and links made
    // earlier in the line, /proc/self|<pid>/{root,cwd,exe} mapped. A deleted path's last
    // component is not followed (rm removes the link itself) unless a "/" ends the word.
    // Nothing when it could not be worked out (a loop of links, a chain too long, the time
    // budget): the rules take that as unverifiable.
    std::optional<std::string> kernel;
    Tipo tipo = Tipo::leggere;
    Certezza certezza = Certezza::certo;
    int esecuzione = -1;  // index of its run in Effetti::esecuzioni
    bool sotto = false;   // anything below the path may be written (a copy's destination folder)
    bool figlio = false;  // what a copy puts inside its destination folder (cp -r x/.claude ~)
    // A pattern that matched nothing now, or more names than are listed one by one: it
    // reaches what matches when the command runs, below the folder before its first glob.
    bool jolly = false;
};

// Code written now that runs later: a write into a file that a shell, the desktop, the service
// manager, cron, git, direnv or a runner executes afterwards (CodiceDifferito::luogo), with the
// new text when the line gives it (for an append, the text appended).
struct Dopo {
    std::string percorso;  // where the code is written, links followed when they can be
    std::string testo;     // the new text, when the line gives it
    bool noto = false;
    int esecuzione = -1;   // the run that writes it (-1: the tool itself)
    bool gancio = false;   // a git hook by a core.hooksPath the line itself sets
};

// Something the walk could not work out.
struct Ignoto {
    enum class Causa {
        variabile,     // a value the line takes from something it cannot know
        sostituzione,  // the output of a command substitution
        cartella,      // the folder it runs in cannot be known
        programma,     // the program's name is computed
        codice,        // code whose text is known only when it runs (eval "$x", a pipe to a shell)
        operandi,      // operands picked at run time (xargs, find -exec)
        limite,        // the time budget or a bound of the walk
        illeggibile,   // text the parser could not read
    };
    Causa causa = Causa::variabile;
    std::string scritto;  // the part concerned, as written
    // The known folder every place it could reach lies below ("" when it could be anywhere).
    std::string radice;
    Tipo tipo = Tipo::scrivere; // what the run would do there
    Certezza certezza = Certezza::certo;
    int esecuzione = -1;
};

struct Effetti {
    std::vector<Esecuzione> esecuzioni; // in the order bash starts them
    std::vector<Tocco> tocchi;
    std::vector<Dopo> dopo;
    std::vector<Ignoto> ignoti;
};

// The effects of a command text run by bash in `cwd` (an absolute path) with the agent's
// environment. Reads the disk only to follow links, list globs and tell folders apart,
// within the check's time budget (Tocchi::Budget); what the budget cuts is an unknown.
Effetti valuta(const std::string& comando, const std::string& cwd);
// The same for a tree already read (the caller keeps it for masking and the record).
Effetti valuta(const Sintassi::Albero& albero, const std::string& cwd);

// A readable dump, one line per run, touch and unknown, for tests and for reading.
std::string descrivi(const Effetti& e);

// Words for the dump and the reasons.
const char* nome(Tipo t);
const char* nome(Ignoto::Causa c);

} // namespace Effetti
