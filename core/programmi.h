#pragma once
// The one catalogue of programs: what each program is (its class), how it reads its
// arguments (options with and without values, grouped short options, long options and
// their abbreviations, "--", options after operands or not, subcommands with their own
// options), what a wrapper runs, and what a program does to the words it names. Every
// part of the check that asks "what does this program do with these words" asks here,
// through the one option parser `leggi`; a program the catalogue does not know is a
// writer of every path it names.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Programmi {

// What a program does, at a glance. A subcommand may have a class of its own (git rm).
enum class Classe : unsigned char {
    scrittore,        // may write every path it names (every program the catalogue does not know)
    lettore,          // only reads the paths it names
    nessuno,          // its words are no files it opens (echo, printf, test)
    cancellatore,     // deletes the paths it names (rm, shred, trash)
    troncatore,       // empties or overwrites the files it names in place (truncate)
    copiatore,        // reads its sources and writes into its destination (cp, mv, rsync, ln)
    sulPosto,         // reads, or rewrites its files in place with -i (sed, perl)
    archiviatore,     // reads or writes archives, unpacks into a folder (tar, unzip)
    involucro,        // runs another program after its own options (sudo, timeout, xargs)
    multiuso,         // one program with many names, the first operand names which (busybox)
    eseguiPacchetti,  // fetches a package and runs its program (npx, pnpm dlx, uvx)
    interprete,       // runs code of another language (python, node, perl -e)
    shell,            // runs shell code (bash -c, sh script)
    esecutore,        // runs code written in files it reads (make, npm run, cargo run)
    controlloVersione,// git: the subcommand decides
    servizi,          // starts, stops and signals services (systemctl, service)
    gestore,          // manages things outside the files it names (docker, kubectl, pip)
    sintetizzatore,   // types keys or moves the pointer for the user (xdotool, ydotool)
    debugger,         // attaches to running processes (gdb -p, strace -p)
    differito,        // runs its program later, not now (at, batch, systemd-run --on-*)
    altrove,          // runs shell code it is given in another place: a multiplexer's window, keys
                      // typed into one, another machine (tmux, screen, ssh)
    editor,           // an editor that can run as a script (vim -es, ex, ed)
};

// Whether an option takes a value and how.
enum class Valore : unsigned char {
    nessuno,   // a flag
    richiesto, // the rest of the word (-n5, --lines=5) or the next word (-n 5, --lines 5)
    attaccato, // optional: only glued to the option (--color=auto, -Cfoo for git's -C is not)
};

struct Opzione {
    std::string_view lunga; // the long name without "--" ("force"); "" when there is none
    char corta = 0;         // the short letter; 0 when there is none
    Valore valore = Valore::nessuno;
    bool scrive = false;    // its value names a file the program writes (-o, --output)
};

struct Specifica;

struct Sottocomando {
    std::string_view nome{};
    Classe classe = Classe::scrittore;
    const Specifica* specifica = nullptr; // nothing: options as at the level above are read
    bool esegue = false;                  // its first operand is a program it runs (npm exec, pnpm dlx)
};

struct Specifica {
    std::span<const Opzione> opzioni{};
    std::span<const Sottocomando> sottocomandi{};
    bool dopoOperandi = true;   // options may follow operands (GNU); false: the first operand ends them
    bool abbreviazioni = true;  // a unique prefix of a long option names it (getopt_long, git)
    bool negazioni = false;     // "--no-X" is the negation of the long option X (git)
    bool unTrattino = false;    // long options are written with one dash (find -name)
    // The first operand is always a subcommand, listed or not (git, systemctl, docker):
    // one not listed gets `classeAltri` and the options of `altri` (nothing: of this level).
    bool sottocomandoSempre = false;
    Classe classeAltri = Classe::scrittore;
    const Specifica* altri = nullptr;
};

// For a wrapper: how it finds the program it runs.
struct Involucro {
    int posizionali = 0;              // plain words before the program (timeout's duration)
    bool operandiDaIngresso = false;  // more operands come from its standard input (xargs)
    bool assegnazioni = false;        // NAME=value words before the program are the environment (env)
    bool parolePerShell = false;      // the words after its options are joined and run by sh -c (watch)
    std::string_view opzioneCodice{}; // the long name of the option whose value is shell code (su -c)
    bool soloCodice = false;          // without that option it runs no program of ours (su: a login shell)
    // Options (canonical names, each between blanks) after which it runs nothing at all
    // (" -v -V " of command, " --list " of sudo).
    std::string_view senzaProgramma{};
    // The option that names the user; without it the first operand is the user and only
    // shell code runs (runuser -u user cmd, runuser user -c code).
    std::string_view opzioneUtente{};
    bool esegue = false;              // not a wrapper by class, yet runs its first operand (strace ls)
    // The long option whose value names the program it runs as; the words after it are that
    // program's (coreutils --coreutils-prog=rm -rf x).
    std::string_view opzioneNome{};
};

struct Letto;
struct Usi;
// What a program does beyond its class (rsync --delete, tar -C, find's actions).
using Effetto = void (*)(const Letto&, Usi&);

struct Voce {
    std::string_view nome{};
    Classe classe = Classe::scrittore;
    const Specifica* specifica = nullptr; // nothing: every word starting with "-" is a flag
    Involucro involucro{};                // for class involucro
    Effetto effetto = nullptr;
};

// The entry of a program by the base name it is run by ("/usr/bin/rm" is looked up as
// "rm" by the caller); nothing for a program the catalogue does not know.
const Voce* voce(std::string_view nome);

// The class of a program by base name; scrittore for an unknown one.
Classe classe(std::string_view nome);

// The program a package runner (npx, pnpm dlx, yarn dlx, bunx) runs for a package spec
// ("rimraf@5", "@scope/tool"): the catalogue's own entry for the few packages it knows
// (rimraf, del-cli, trash-cli, shx), else a name the catalogue does not know, so that an
// unknown package is an unknown program whatever it is called.
std::string programmaDelPacchetto(std::string_view pacchetto);

// The program fetches packages and runs them, itself or through a subcommand (npx; pnpm dlx).
bool eseguePacchetti(const Voce& voce);

// ---- The one option parser ----------------------------------------------------------------

struct OpzioneLetta {
    std::string nome;                  // canonical: "--force"; "-d" for an option with only a letter;
                                       // as written when the option table does not know it
    std::optional<std::string> valore; // its value, when it takes one
    size_t indice = 0;                 // the argument word it starts at
    size_t livello = 0;                // 0: the program's own; n: of the n-th subcommand
    bool nota = true;                  // false: the option table does not know it
    bool globale = false;              // read before a subcommand that has options of its own (git -C)
    const Opzione* definizione = nullptr; // its entry in the option table, when known
    bool valoreAParte = false;         // the value is the next word (-o out), not glued (-oout)
};

struct Letto {
    // The argument words read (the caller's: valid while they are), for effect functions.
    std::span<const std::string> argomenti;
    const Voce* voce = nullptr;             // nothing: a program the catalogue does not know
    std::string nome;                       // the program's base name
    Classe classe = Classe::scrittore;      // the class of the program, or of its last subcommand
    std::vector<std::string> sottocomandi;  // the chain ("stash", "drop")
    std::vector<size_t> indiciSottocomandi; // the argument word of each
    std::vector<OpzioneLetta> opzioni;      // in the order written, every level
    std::vector<std::string> operandi;      // the plain words, in order
    std::vector<size_t> indiciOperandi;     // the argument word of each operand
    // How many operands came before a "--" that ended the options; nothing without one.
    std::optional<size_t> operandiPrimaDellaFine;
    // For a wrapper: the index in the argument words where the program it runs starts
    // (nothing when it runs none: "command -v x", "su" alone), the NAME=value words it
    // sets, and shell code it runs (su -c 'code', watch's joined words).
    std::optional<size_t> programma;
    std::vector<std::string> assegnazioni;
    std::optional<std::string> codice;
    bool operandiDaIngresso = false;        // the program it runs gets more operands from input
    // The name the program at `programma` runs by, when it is not that word: the program a
    // multi-call binary is told to be, or the one a package runner's package installs (a
    // package the catalogue does not list gets a name it does not know).
    std::string nomeEseguito;

    // The indices above count the words from `scarto` words before `argomenti` (1 when the
    // words read began with the program's name).
    size_t scarto = 0;
    // The argument word at one of those indices.
    const std::string& parola(size_t indice) const { return argomenti[indice - scarto]; }

    // The first value of an option by canonical name ("--output"), or nothing.
    const OpzioneLetta* opzione(std::string_view nome) const;
    bool ha(std::string_view nome) const { return opzione(nome) != nullptr; }
};

// The words of one simple command (`parole[0]` the program as written, the others its
// arguments, after the shell's expansions) read through the program's option table.
// A program the catalogue does not know gets the plain GNU reading: words from "-" on are
// flags, "--" ends them. Wrappers are not looked through: `programma` says where the
// wrapped program starts, and `leggi` of that tail reads it.
Letto leggi(std::span<const std::string> parole);

// The same for a known entry and its arguments (`argomenti` without the program's name).
Letto leggi(const Voce& voce, std::span<const std::string> argomenti);

// The words of the program a chain of wrappers finally runs (wrappers, their options and
// assignments passed over): an empty span when the wrappers run nothing, or the program
// is only shell code (su -c).
std::span<const std::string> oltreInvolucri(std::span<const std::string> parole);

// ---- The canonical form ---------------------------------------------------------------------

// One simple command in a spelling that every other spelling of it shares, for the block
// rules: the program's base name (wrappers passed over), its subcommand chain, then its
// options in order of canonical name, each as "--name" or "--name=value" ("-d" / "-d=value"
// for an option with only a letter), the global options before the first subcommand left
// out, then the operands in order with "--" kept before the ones that followed it.
// "git reset -q --hard" and "git reset --hard --quiet" both give "git reset --hard --quiet";
// "git push -fu origin" gives "git push --force --set-upstream origin". Empty for no words.
std::string canonica(std::span<const std::string> parole);

// ---- What a program does to the words it names ------------------------------------------------

enum class Uso : unsigned char {
    legge,
    scrive,
    cancella,
    tronca,   // its contents go, the file stays
    esegue,   // runs it (a script, a program)
    svuota,   // deletes what in it is not in the sources (rsync --delete)
};

struct Bersaglio {
    std::string parola;  // as the arguments give it
    Uso uso = Uso::legge;
    bool sotto = false;  // anything below it may be affected (a copy's destination folder)
};

struct Usi {
    std::vector<Bersaglio> bersagli;
    // The folder the program works in, when an option moves it (git -C, tar -C, make -C):
    // its relative words are taken from there.
    std::optional<std::string> cartella;
    // Programs it runs itself (find -exec), each with its words; "{}" stands for what it finds.
    std::vector<std::vector<std::string>> eseguiti;
    bool operandiIgnoti = false; // it is given more operands that cannot be known (xargs, -exec +)
    // Shell code it runs itself, now or later, here or in another place: ssh's remote command,
    // what a multiplexer's window runs or has typed into it, a debugger's shell commands. A part
    // not known when the line is read holds '\x01' (as the words given to `leggi` do).
    std::vector<std::string> codici;
    // Files whose text it runs as shell code later (at -f): what they hold then is not known
    // now, unless the line itself wrote them.
    std::vector<std::string> fileDiCodice;
    // It runs the shell code its standard input carries (at and batch, ssh without a command).
    bool codiceDaIngresso = false;
};

// What the program of `letto` does to each word it names: its class for the operands, the
// options that name written files, and the entry's effect function. A program the
// catalogue does not know writes every operand.
Usi usi(const Letto& letto);

// ---- What git throws away -----------------------------------------------------------------------

// Work that a git command loses for good, read from the catalogue's reading of its options, so
// that every spelling (grouped, abbreviated, reordered, after -C or -c) is the same.
struct PerditaGit {
    enum class Tipo : unsigned char {
        nessuna,
        modifiche, // uncommitted work thrown away (reset --hard, checkout -f, clean -f, stash drop)
        remoto,    // remote history rewritten or deleted (push --force, +ref, :ref, --mirror, --delete)
        ramo,      // a branch deleted whatever it holds (branch -D)
    };
    Tipo tipo = Tipo::nessuna;
    // For the forms that discard only what their paths name (checkout -- ., restore src):
    // those paths, as written; empty when the whole tree is concerned.
    std::vector<std::string> percorsi;
};
PerditaGit perditaGit(const Letto& letto);

} // namespace Programmi
