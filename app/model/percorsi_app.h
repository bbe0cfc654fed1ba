#pragma once
// The app's own places and its diary. The places are fixed at first use for the whole run.
#include <optional>
#include <string>

namespace PercorsiApp {

const std::string& cartellaDati();      // the data folder (SENTORA_DATI, else the home's)
const std::string& cartellaRegistro();  // cartellaDati + "/registro": the action log's day files
const std::string& cartellaProgetti();  // the projects folder
const std::string& programmaHook();     // the bundle's Contents/Helpers/sentora-hook
const std::string& programmaOsservatore(); // the bundle's Contents/Helpers/sentora-osserva

// Tests only: the next call of each reads the environment and the bundle again.
void dimenticaPerProve();

} // namespace PercorsiApp

// Appends one line "<UTC time without fractions> <testo>\n" to app.log in the data folder, with
// one write so that callers on different threads never mix their lines. The data folder is never
// created here: when it is missing, or the diary cannot be opened, the line is dropped silently.
// Control characters in the text (line breaks included) become blanks, so a line stays one line.
void annota(const std::string& testo);

// The agent's display name: "—" for no agent, the known agents' names, any other id unchanged.
std::string nomeAgente(const std::optional<std::string>& agente);
