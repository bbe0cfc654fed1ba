#pragma once
// Shared test helpers: temporary folders, files, and running the built programs
// with a prepared standard input and environment.
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace Prova {

// Asks CartellaTemporanea for a folder outside the temporary folders, where deleting counts as
// a risk: a home that must be at risk lies there, whether the checkout and $TMPDIR are under /tmp
// or not.
struct FuoriDaTmp {};

// A fresh folder under $TMPDIR (or /tmp), removed with everything in it at the end.
class CartellaTemporanea {
public:
    CartellaTemporanea();
    // The first of /var/lib, /srv, /dev/shm, the working folder and the home that takes a new
    // folder and lies outside /tmp, /var/tmp and the other temporary folders; links resolved.
    explicit CartellaTemporanea(FuoriDaTmp);
    ~CartellaTemporanea();
    CartellaTemporanea(const CartellaTemporanea&) = delete;
    CartellaTemporanea& operator=(const CartellaTemporanea&) = delete;
    const std::string& percorso() const { return percorso_; }
    std::string operator/(const std::string& nome) const { return percorso_ + "/" + nome; }

private:
    std::string percorso_;
};

// How long a test waits for something to happen, in milliseconds: `ms` times the slowness the
// run declares in SENTORA_PROVA_LENTEZZA (a build with the sanitizers runs several times slower
// than a plain one), `ms` itself when unset. Only waits grow: what a test expects to happen later
// than a moment, or never, stays as it is.
int attesa(int ms);

struct Esito {
    int stato = -1;        // exit status, or 128 + signal
    std::string uscita;    // standard output
    std::string errori;    // standard error
};

// Runs a program with the given arguments and standard input. The environment is the
// test's own with `ambiente` applied on top; a value of std::nullopt removes a variable.
// HOME always points to a throw-away folder unless `ambiente` sets it.
Esito esegui(const std::string& programma, const std::vector<std::string>& argomenti,
             const std::string& ingresso = "",
             const std::map<std::string, std::optional<std::string>>& ambiente = {},
             int secondiMassimi = 120);
// The same for the built sentora-hook.
Esito hook(const std::vector<std::string>& argomenti, const std::string& ingresso = "",
           const std::map<std::string, std::optional<std::string>>& ambiente = {}, int secondiMassimi = 120);

// The processes that run `programma` now, found by what they run (/proc/<pid>/exe), never by name.
std::vector<int> processiDi(const std::string& programma);

std::string leggi(const std::string& percorso);          // "" when missing
void scriviFile(const std::string& percorso, const std::string& testo); // creates parents
std::vector<std::string> righe(const std::string& percorso); // lines without "\n"
std::string fixture(const std::string& nome);             // a recorded agent input

// Sets environment variables for in-process tests and restores them afterwards.
class Ambiente {
public:
    explicit Ambiente(const std::map<std::string, std::optional<std::string>>& valori);
    Ambiente(const std::string& nome, const std::optional<std::string>& valore)
        : Ambiente(std::map<std::string, std::optional<std::string>>{{nome, valore}}) {}
    ~Ambiente();
    Ambiente(const Ambiente&) = delete;
    Ambiente& operator=(const Ambiente&) = delete;

private:
    std::map<std::string, std::optional<std::string>> prima_;
};

// A throw-away home for in-process tests, with the data folder, the safety-net store and
// the projects in their usual places below it and the language fixed. Every variable it
// sets or clears (SENTORA_*, HOME and the XDG folders) is restored when it goes, the
// cached home is forgotten and the language read from the environment again, so no test
// leaks its home into the next one.
// `altri` sets or clears further variables on top (std::nullopt clears).
class Casa {
public:
    explicit Casa(bool italiano = true, const std::map<std::string, std::optional<std::string>>& altri = {});
    ~Casa();
    Casa(const Casa&) = delete;
    Casa& operator=(const Casa&) = delete;

    const std::string& base() const { return base_; } // the temporary folder, links resolved
    const std::string& casa() const { return casa_; } // base + "/casa"
    const std::string& dati() const { return dati_; } // casa + "/.local/share/Sentora"
    std::string operator/(const std::string& nome) const { return base_ + "/" + nome; }
    // The variables as set, for the built programs that a test runs.
    const std::map<std::string, std::optional<std::string>>& variabili() const { return variabili_; }

private:
    CartellaTemporanea cartella_;
    std::string base_, casa_, dati_;
    std::map<std::string, std::optional<std::string>> variabili_;
    std::optional<Ambiente> ambiente_;
};

} // namespace Prova
