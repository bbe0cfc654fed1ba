#pragma once
// What nobody links when writing the log, linked in memory: a file change to the agent that
// most likely made it, an action (or a deletion) to the user's "allow" shortly before, a
// deletion to the write that replaced it, and bursts of deletions folded into one event.
//
// The three marking passes look only at the events at `indici` and use every event of the array
// as a candidate; the array is sorted by time (the callers sort it), so the candidates are found
// by binary search around the examined events. Marks are set, never cleared, so running a pass again changes only what is
// still unmarked. Candidates are found through time-sorted indexes and binary search, so a day
// of a hundred thousand events costs a sort, not all pairs.
#include <string>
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
// The longest folder path both paths begin with, component by component; "/" when none.
std::string parteComune(const std::string& a, const std::string& b);
