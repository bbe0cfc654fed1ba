#pragma once
// The history window's filters and the rules that turn a day's events into rows: which events
// pass, in which order, the colour of a row and the texts around the list. The facts of each
// event that the filter needs are worked out once, when the event arrives, so that a pass over
// a day of 100,000 events is a few comparisons per event and never runs while painting.
#include <QString>

#include <string>
#include <vector>

// The agent choices, in order, below "tutti" (every agent).
inline constexpr const char* agentiCronologia[] = {"claude", "codex", "cursor", "gemini", "antigravity"};
inline constexpr const char* tuttiGliAgenti = "tutti";

// What the filter reads of one event.
struct VoceFiltro {
    bool daGuardare = false;
    bool eAgente = false;
    std::string chiAgente;  // `agente`, else `attribuito`, else empty
    QString testoRicerca;   // lower(dettaglio + " " + progetto + " " + chi)
};

struct CriteriCronologia {
    bool soloDaGuardare = false;
    std::string agente = tuttiGliAgenti;
    bool mostraFile = true;
    QString cerca;          // as typed: not trimmed
};

// The text the search looks in, lower-cased the Unicode way whatever the locale.
QString testoRicercaEvento(const std::string& dettaglio, const std::string& progetto, const std::string& chi);

bool passa(const VoceFiltro& v, const CriteriCronologia& c, const QString& cercaMinuscolo);
// Positions in `voci` (oldest first) that pass, newest first.
std::vector<int> filtraCronologia(const std::vector<VoceFiltro>& voci, const CriteriCronologia& c);

// A row's background, the first rule that applies.
enum class TintaRiga { nessuna, grigia, arancione, rossa };
TintaRiga tintaRiga(bool giaDecisa, bool conMotivi, bool eliminazione, const std::string& esito);

// The second line under a row's detail: "<decision>: <reasons>" in the secondary colour, or
// "Da guardare: <reasons>" in orange, or nothing.
struct SecondaRiga {
    std::string testo;
    bool arancione = false;
};
SecondaRiga secondaRiga(const std::string* decisione, const std::vector<std::string>& attenzione);

std::string piedeCronologia(std::size_t eventi);
std::string nomeSceltaAgente(const std::string& valore); // "Tutti"/"All" or the agent's name
