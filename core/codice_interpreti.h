#pragma once
// Code that a command hands to another language (python -c, perl -e, node -e, awk
// programs...) or to a tool that runs commands of its own (sed's e, tar's checkpoint
// actions, git aliases, vim's "!"): what it will make the system do, read from the text
// without running it. A small scanner per language finds the calls that run a shell
// command or delete a file; a literal argument is read, anything the code works out
// while it runs is reported as such, never taken for harmless.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Interpreti {

enum class Linguaggio { python, perl, ruby, javascript, php, lua, awk };

struct Effetti {
    // Shell text the code runs, to be judged as a command.
    std::vector<std::string> comandi;
    // Paths that deletion calls name, as the program would open them (relative to the
    // folder it runs in; a leading "~" only where the code itself asks for the home).
    std::vector<std::string> cancellati;
    // Deletion calls whose path the code works out while it runs: the call as written.
    std::vector<std::string> cancellatiIgnoti;
    // Commands (or code) the code works out while it runs: the call as written.
    std::vector<std::string> comandiIgnoti;

    bool vuoto() const {
        return comandi.empty() && cancellati.empty() && cancellatiIgnoti.empty() && comandiIgnoti.empty();
    }
    void aggiungi(Effetti&& altri);
};

// The language of an interpreter's program name (python3.11, perl, node, gawk...), if
// its code can be scanned here.
std::optional<Linguaggio> linguaggio(std::string_view programma);

// What a piece of code in that language makes the system do.
Effetti scansiona(Linguaggio l, std::string_view codice);

// One argument of a command as the lexer gives it: its text (quotes removed) and
// whether part of it is known only when the command runs ($x, $(...)).
struct Argomento {
    std::string testo;
    bool espanso = false;
};

// Where an interpreter run takes its code from, as it reads its own options.
struct Sorgente {
    enum class Da {
        inLinea,  // the words in `codice` (python -c, perl -e, an awk program)
        script,   // a file: the word at `argomenti` (or awk -f's words in `file`)
        ingresso, // its standard input ("python3 -", or no code and no script at all)
        modulo,   // a module or package it finds by name (python -m)
        nessuno,  // none: it prints its help or version (--help, -V)
    };
    struct Pezzo {
        size_t indice = 0; // the argument word
        size_t inizio = 0; // where the code starts in it (after a glued option: -cCODE)
    };
    Da da = Da::ingresso;
    std::vector<Pezzo> codice;
    std::vector<size_t> file; // awk -f: the program files
    // The first word the program itself is handed (the script for `script`, its arguments after).
    size_t argomenti = 0;
};
Sorgente sorgente(Linguaggio l, std::string_view programma, const std::vector<Argomento>& argomenti);

// What a program run with these arguments makes the system do through code it is
// handed: an interpreter's inline code (python -c, perl -e/-E, ruby -e, node -e/--eval/-p,
// php -r, lua -e, an awk program), sed scripts (the e command, s///e), tar's
// --checkpoint-action=exec=, --to-command, -I and the volume scripts, git -c with an alias
// or a command-valued setting (and git config storing one), vim's -c/+/--cmd with "!" or
// system(). Nothing when the program hands no code on.
std::optional<Effetti> daArgomenti(std::string_view programma, const std::vector<Argomento>& argomenti);

// The ex commands of a vim script, one a line (a file run with -S, what ex mode reads on its
// input): the shell commands they run ("!cmd", system()), the files delete() removes, and the
// files ":w! FILE" and the like overwrite, as the shell's truncation of them (": > FILE").
Effetti comandiDiVim(std::string_view testo);

// Absolute or home paths written inside code (python3 -c 'open("/home/u/x")'): the code may
// open any of them. Read from the text alone, whatever the language.
std::vector<std::string> percorsiNominati(std::string_view codice);

// True when the program is one daArgomenti() may find code in: a quick test that keeps
// every other command off the scanners.
bool portaCodice(std::string_view programma);

} // namespace Interpreti
