#pragma once
// The app's reading of the rules file: the attribution window, the temporary paths whose file
// events are dropped, and the attention rules with their descriptions in the process language.
// Loaded once; patterns come from a file the user can edit, so they compile with the core's
// match limits.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "espressione.h"
#include "json_file.h"

struct Regole {
    double finestra = 15.0;
    std::optional<Espressione> temporanei;
    std::vector<std::pair<Espressione, std::string>> attenzione;

    // The rules file found by the core (SENTORA_REGOLE, the data folder, the bundle); the
    // defaults when there is none. A file that is there but unusable, or an attention list
    // dropped for a bad value, leaves a line in the diary.
    static Regole carica();
    // The same from a file's parsed content (nothing: the defaults).
    static Regole da(const std::optional<Json>& contenuto);
    // The descriptions of the attention rules matching any of the texts, each once, in rule order.
    std::vector<std::string> motivi(const std::vector<std::string>& testi) const;
    bool temporaneo(const std::string& percorso) const;
};
