#pragma once
// One line of a day file as the app sees it: an agent event (a tool use, a decision record or a
// restore, "fonte" "agente") or a file event seen by the folder observer, with what the
// correlation passes learned about it, and the short texts the tray, the lists and the
// notifications show. A plain value, copied freely: its texts are pooled handles (nomi.h), so a
// copy costs a few 4-byte numbers and a day costs its distinct texts.
#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "nomi.h"
#include "orologio.h"

struct Evento {
    long long id = 0;                      // identity within the list that holds it
    Orologio::Istante data{};              // the line's "ts", milliseconds kept
    Nome agente;                           // agent id of an agent event ("?" when the line names none)
    Nome strumento;                        // agent events only
    Nome comando;                          // agent events only
    Lista file;                            // the paths the action named, as logged
    Nome cwd;                              // agent events only
    Nome esito;                            // agent events only
    Nome azione;                           // file events: creato, modificato, eliminato, rinominato-da, scritto, ?
    Nome percorso;                         // file events only
    Parola progetto = progettoIgnoto();
    Insieme progetti;                      // every project an agent event touches, its own included
    Lista attenzione;                      // rule descriptions, then protected-folder reasons
    Nome attribuito;                       // the agent a file event is attributed to
    Nome cartellaComune;                   // a folded deletion's longest shared folder
    // The count and the three marks share one word: a day holds a hundred thousand events.
    int quanti : 29 = 1;                   // deletions folded into this one
    bool certo : 1 = false;                // the attribution rests on an action naming this very file
    bool consentitaPrima : 1 = false;      // allowed by the user in a confirmation shortly before
    bool sostituito : 1 = false;           // a deletion that was only a replacement

    // "?", the project of an event that names none.
    static const Parola& progettoIgnoto();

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
    // The project as the windows show it: a name, or a folder outside the projects folder with
    // the home as ~.
    std::string progettoLeggibile() const;
    std::string cosa() const;
    std::string dettaglio() const;
    std::string dettaglioBreve() const;
};

template <>
struct std::hash<Evento> {
    std::size_t operator()(const Evento& e) const noexcept;
};
