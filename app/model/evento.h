#pragma once
// One line of a day file as the app sees it: an agent event (a tool use, a decision record or a
// restore, "fonte" "agente") or a file event seen by the folder observer, with what the
// correlation passes learned about it, and the short texts the tray, the lists and the
// notifications show. A plain value: copied, never shared.
#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "orologio.h"

struct Evento {
    long long id = 0;                      // identity within the list that holds it
    Orologio::Istante data{};              // the line's "ts", milliseconds kept
    std::optional<std::string> agente;     // agent id of an agent event ("?" when the line names none)
    std::optional<std::string> strumento;  // agent events only
    std::optional<std::string> comando;    // agent events only
    std::vector<std::string> file;         // the paths the action named, as logged
    std::optional<std::string> cwd;        // agent events only
    std::optional<std::string> esito;      // agent events only
    std::optional<std::string> azione;     // file events: creato, modificato, eliminato, rinominato-da, scritto, ?
    std::optional<std::string> percorso;   // file events only
    std::string progetto = "?";
    std::set<std::string> progetti;        // every project an agent event touches, its own included
    std::vector<std::string> attenzione;   // rule descriptions, then protected-folder reasons
    std::optional<std::string> attribuito; // the agent a file event is attributed to
    bool certo = false;                    // the attribution rests on an action naming this very file
    bool consentitaPrima = false;          // allowed by the user in a confirmation shortly before
    int quanti = 1;                        // deletions folded into this one
    std::optional<std::string> cartellaComune; // a folded deletion's longest shared folder
    bool sostituito = false;               // a deletion that was only a replacement

    bool operator==(const Evento&) const = default;

    // Derived, computed at every read: a mark set by the correlation shows at once.
    bool eAgente() const { return agente.has_value(); }
    bool eliminazione() const { return azione == "eliminato" && !sostituito; }
    std::optional<std::string> decisione() const;
    bool giaDecisa() const {
        return consentitaPrima ||
               (esito && (*esito == "bloccato" || *esito == "bloccato-senza-risposta" || *esito == "consentito"));
    }
    bool daGuardare() const;
    std::string chi() const;
    std::string cosa() const;
    std::string dettaglio() const;
    std::string dettaglioBreve() const;
};

template <>
struct std::hash<Evento> {
    std::size_t operator()(const Evento& e) const noexcept;
};
