#pragma once
// Why an action needs the user, and the project root of a working folder.
#include <string>
#include <vector>

namespace Controllo {

struct Rischio {
    std::string motivo;                 // short reason tag
    std::string frase;                  // what the AI wants to do
    std::string effetto;                // why it matters
    std::vector<std::string> bersagli;  // paths or operands concerned
    std::string comando;                // the command as the agent gave it
    std::vector<std::string> cartelle = {}; // protected-folder ids involved
};

// The project root of a working folder: the folder directly under the projects folder,
// else the nearest folder holding ".git" short of the home and "/", else the folder itself.
std::string radice(const std::string& cartella);

} // namespace Controllo
