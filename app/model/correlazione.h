#pragma once
// What nobody links when writing the log, linked in memory: a file change to the agent that
// most likely made it, an action (or a deletion) to the user's "allow" shortly before, a
// deletion to the write that replaced it, and bursts of deletions folded into one event.
//
// The three marking passes look only at the events at `indici` and use every event of the array
// as a candidate; the array is sorted by time (the callers sort it), so the candidates are found
// by binary search around the examined events. Marks are set, never cleared, so running a pass
// again changes only what is still unmarked. Candidates are found through time-sorted indexes
// and binary search: the attribution keeps one time list per agent under each project and under
// each project and path an action names, and counts an agent's actions in the window with two
// searches in its list, so even a hundred thousand events within one minute cost a sort, not
// every pair within the window.
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "evento.h"

// The replacement window: a write of the same path at most this long after a deletion.
inline constexpr double attesaSostituzione = 5.0;
// The decision window: an event 0 to this many seconds after a "consentito" record.
inline constexpr double finestraDecisione = 120.0;
// The folding window: a deletion at most this long after its group's first.
inline constexpr double finestraRaggruppamento = 60.0;

// Each file event without `attribuito` at `indici` gets the agent of the agent events of its
// project within `finestra` seconds either side; those naming the very file win (`certo`).
// The most frequent agent is chosen; a tie goes to the agent with the action nearest in time,
// then to the smaller id.
void attribuisci(std::vector<Evento>& eventi, const std::vector<size_t>& indici, double finestra);
// The three passes above over a whole time-sorted array examined a part at a time (the live
// model's first pass runs in slices): the attribution's candidates are indexed once, at
// construction, and each call marks exactly what the three functions would. The array must stay where it is,
// with the same events in the same places, for the life of the object; marks may change.
class Correlatore {
public:
    explicit Correlatore(const std::vector<Evento>& eventi);
    ~Correlatore();
    // attribuisci (with `finestra`), collegaDecisioni, segnaSostituzioni over `indici`.
    void correla(std::vector<Evento>& eventi, const std::vector<size_t>& indici, double finestra) const;

private:
    struct Indici;
    std::unique_ptr<Indici> indici_;
};
// Marks `consentitaPrima` on the events at `indici` that lie 0 to 120 s after a "consentito"
// record: an agent event of the same agent and command (when both have no command, also the
// same tool and files: one allowed Read must not cover every other command-less action), a
// deletion that is no replacement in a project of the record.
void collegaDecisioni(std::vector<Evento>& eventi, const std::vector<size_t>& indici);
// Marks `sostituito` on the deletions at `indici` whose path was written again 0 to 5 s later.
void segnaSostituzioni(std::vector<Evento>& eventi, const std::vector<size_t>& indici);
// A new list where the deletions (no replacement, no reasons, with a path) of one agent and
// project within 60 s of the group's first are folded into that first one: `quanti` counts
// them, `cartellaComune` is their longest shared folder. Everything else keeps its place.
std::vector<Evento> raggruppaEliminazioni(const std::vector<Evento>& eventi);
// The same over the events at `posizioni` of `eventi` (in that order), without copying them:
// each entry of the folded list as the position of its first event, with what folding gives it.
struct VocePiegata {
    size_t posizione;
    int quanti = 1;
    std::optional<std::string> cartellaComune; // set for a deletion that folding gathers
};
std::vector<VocePiegata> piegaEliminazioni(const std::vector<Evento>& eventi, const std::vector<size_t>& posizioni);
// The folded list as events, from the entries above.
std::vector<Evento> comeEventi(const std::vector<Evento>& eventi, const std::vector<VocePiegata>& voci);
// The longest folder path both paths begin with, component by component; "/" when none.
std::string parteComune(const std::string& a, const std::string& b);

// ---- What a deletion is, what replaces it and how deletions fold: said once here, for the
// passes above and for the live model's held deletions and counts, so that the tray's badge and
// the popover's list can never disagree. (A deletion itself: Evento::eliminazione.)

// A write of a file: a file event with a path whose action is anything but a deletion.
bool eScrittura(const Evento& e);
// Whether `scrittura` makes `eliminazione` a replacement: a write of the same path logged 0 to
// attesaSostituzione seconds after the deletion, both ends included.
bool sostituisce(const Evento& scrittura, const Evento& eliminazione);
// A deletion that folding gathers: a file event's, no replacement, no reasons, with a path.
bool piegabile(const Evento& e);

// The folding walked one event at a time, in list order: raggruppaEliminazioni builds its list
// with it, the live model counts with it without building one.
class PiegaEliminazioni {
public:
    // The events handed to aggiungi must stay in place until the walk ends.
    struct Posto {
        size_t voce;  // the entry of the folded list the event lands in
        bool nuova;   // the event starts that entry (otherwise it joins a group begun earlier)
    };
    Posto aggiungi(const Evento& e);
    size_t voci() const { return voci_; }

private:
    struct Gruppo {
        size_t voce;
        Orologio::Istante primo;
    };
    // Key: the agent (or "?") and the project, pooled texts (nomi.h) of the events walked.
    using Chiave = std::pair<const void*, const void*>;
    struct HashChiave {
        size_t operator()(const Chiave& k) const noexcept {
            const size_t a = std::hash<const void*>{}(k.first);
            return a ^ (std::hash<const void*>{}(k.second) + 0x9e3779b97f4a7c15ULL + (a << 6) + (a >> 2));
        }
    };
    std::unordered_map<Chiave, Gruppo, HashChiave> gruppi_;
    size_t voci_ = 0;
};
