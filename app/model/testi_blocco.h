#pragma once
// The texts of the confirmation window, built without a display: title, project line, target
// rows, countdown, the ten-minute button's label and the scrolling part's limit.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cartelle_protette.h"
#include "richiesta.h"

namespace TestiBlocco {

// Agent text may carry bidirectional controls that make a command read differently from what
// it runs: each becomes a visible "[U+202E]" tag.
std::string bidiVisibile(const std::string& testo);

// "<agent's name> vuole <frase>" / "<name> wants to <frase>".
std::string titolo(const Richiesta& r);
// "Sta lavorando nel progetto <progetto>" / "Working in the project <progetto>".
std::string rigaProgetto(const Richiesta& r);

// One row of the targets box: the last component and "in " + the folder's display form.
struct RigaBersaglio {
    std::string nome;
    std::string cartella;
    bool eCartella = false; // drawn as a folder: a folder now, or the root of a protected folder
};
inline constexpr size_t righeMassime = 4;
// The rows of the first four targets; `protette` names the protected folders' roots.
std::vector<RigaBersaglio> righeBersagli(const std::vector<std::string>& bersagli,
                                         const std::vector<CartellaProtetta>& protette = {});
// "… e altri N" / "… and N more" from five targets on; nothing below.
std::optional<std::string> altriBersagli(size_t quanti);

// "Senza risposta, tra N s l'azione viene bloccata." / "Without an answer, … in N s."
std::string contoAllaRovescia(std::int64_t restanti);

// The ten-minute button's label for the request's protected folders, named from `elenco`.
std::string dieciMinuti(const std::vector<std::string>& cartelle, const std::vector<CartellaProtetta>& elenco);

// The scrolling part's greatest height.
double limiteParte(double utile, bool conCartelle);

} // namespace TestiBlocco
