#pragma once
// The hook program's command line: arguments, standard input and output, exit.
// Each subcommand lives in its own file of hook/ and is listed in main.cpp's table.
#include <optional>
#include <string>
#include <vector>

namespace Hook {

struct Argomenti {
    std::vector<std::string> tutti; // arguments after the program's name
    std::string azione;             // argument 1, or ""
    std::string secondo;            // argument 2, or ""
    std::string terzo() const { return tutti.size() > 2 ? tutti[2] : std::string(); }
    std::string quarto() const { return tutti.size() > 3 ? tutti[3] : std::string(); }
    bool ha(size_t n) const { return tutti.size() >= n; } // argument n given
};

// The whole of standard input, read to its end.
std::string leggiIngresso();
// Writes the text to standard output as it is (no line feed added); nothing for none.
void scrivi(const std::optional<std::string>& testo);
// The running executable's path with links resolved.
std::string programma();
// The agent id of argument 2, "sconosciuto" when empty or absent.
std::string agenteDa(const Argomenti& a);

// A subcommand: returns the exit status.
using Sottocomando = int (*)(const Argomenti&);

} // namespace Hook
