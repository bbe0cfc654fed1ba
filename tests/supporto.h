#pragma once
// Shared test helpers: temporary folders, files, and running the built programs
// with a prepared standard input and environment.
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace Prova {

// A fresh folder under $TMPDIR (or /tmp), removed with everything in it at the end.
class CartellaTemporanea {
public:
    CartellaTemporanea();
    ~CartellaTemporanea();
    CartellaTemporanea(const CartellaTemporanea&) = delete;
    CartellaTemporanea& operator=(const CartellaTemporanea&) = delete;
    const std::string& percorso() const { return percorso_; }
    std::string operator/(const std::string& nome) const { return percorso_ + "/" + nome; }

private:
    std::string percorso_;
};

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

} // namespace Prova
