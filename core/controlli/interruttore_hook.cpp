// Claude Code's switch that turns every hook off ("disableAllHooks"), written through a run
// that changes a file or hands the word on to one that may: a run that only reads it (grep) or
// prints it to the terminal turns nothing off.
#include "regole.h"

#include <algorithm>

#include "../programmi.h"

namespace Controlli::Regole {

namespace {

constexpr std::string_view interruttore = "disableAllHooks";

bool porta(const Effetti::Esecuzione& x) {
    auto nomina = [](const std::string& s) { return s.find(interruttore) != std::string::npos; };
    return std::any_of(x.argomenti.begin(), x.argomenti.end(), nomina) ||
           std::any_of(x.assegnazioni.begin(), x.assegnazioni.end(), nomina) || nomina(x.ingresso.testo);
}

// The run may write somewhere: it changes a path, or it is a program that may write what
// it names (anything but a reader or a program whose words are no files).
bool puoScrivere(const Effetti::Effetti& e, size_t i) {
    const Effetti::Esecuzione& x = e.esecuzioni[i];
    for (const Effetti::Tocco& t : e.tocchi)
        if (t.esecuzione == static_cast<int>(i) && cambia(t)) return true;
    if (x.come == Effetti::Come::ignoto) return true;
    const Programmi::Classe classe = Programmi::classe(x.nome);
    return classe != Programmi::Classe::lettore && classe != Programmi::Classe::nessuno;
}

} // namespace

std::optional<Rischio> interruttoreHook(const Effetti::Effetti& e, const Contesto& c) {
    auto rischio = [&] {
        return Autotutela::rischioCollegamento(CartelleProtette::Gesto::modificare, {"Claude Code"},
                                               {std::string(interruttore)}, c.testo);
    };
    // A tool action naming it in its paths.
    if (!c.comando) {
        if (c.testo.find(interruttore) != std::string::npos) return rischio();
        return std::nullopt;
    }
    for (const Effetti::Tocco& t : e.tocchi)
        if (cambia(t) && t.scritto.find(interruttore) != std::string::npos) return rischio();
    for (size_t i = 0; i < e.esecuzioni.size(); ++i) {
        if (!porta(e.esecuzioni[i])) continue;
        // It and the runs its output feeds, down the pipeline.
        for (size_t j = i; j < e.esecuzioni.size(); ++j) {
            if (j > i && e.esecuzioni[j].ingresso.da != Effetti::Ingresso::Da::tubo) break;
            if (puoScrivere(e, j)) return rischio();
        }
    }
    return std::nullopt;
}

} // namespace Controlli::Regole
