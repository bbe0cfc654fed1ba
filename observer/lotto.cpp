/*
 * Gathers file events into a batch and turns them into JSON lines appended to the day's log.
 * aggiungi merges the flags of a path, righe asks whether the path exists and lets azione pick the
 * word, scrivi appends the lines, and svuota readies the batch for reuse. The words depend on what
 * esiste answers when righe runs, not on the moment of the event.
 */
#include "lotto.h"

#include "file.h"
#include "giorni_registro.h"
#include "impostazioni.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <unistd.h>
#include <unordered_set>

namespace Osserva {

std::optional<std::string> azione(uint32_t segni, bool esiste) {
    // The order decides when flags are combined: Creato with Modificato on a present path gives
    // creato. Rimosso wins at once only for an absent path; the last test catches a present one to
    // which no other flag applied.
    if ((segni & Segno::Rimosso) && !esiste) return "eliminato";
    if (segni & Segno::Rinominato) return esiste ? "rinominato-in" : "rinominato-da";
    if ((segni & Segno::Creato) && esiste) return "creato";
    if ((segni & Segno::Modificato) && esiste) return "modificato";
    if (segni & Segno::Rimosso) return "eliminato";
    return std::nullopt;
}

std::string riga(const std::string& ts, const std::string& azione, const std::string& percorso,
                 bool cartella) {
    nlohmann::ordered_json record;
    record["ts"] = ts;
    record["fonte"] = "file";
    record["azione"] = azione;
    record["percorso"] = percorso;
    record["cartella"] = cartella;
    return record.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

bool scrivi(const std::vector<std::string>& righe, const std::string& registro, Orologio::Istante adesso) {
    if (righe.empty()) return true;
    std::string testo;
    for (const auto& r : righe) {
        testo += r;
        testo += '\n';
    }
    const std::string file = Registrazione::fileDelGiornoIn(registro, Registrazione::chiaveGiorno(adesso));
    const int modi = O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC;
    int fd = ::open(file.c_str(), modi, 0600);
    if (fd < 0 && errno == ENOENT && creaCartelle(registro, 0700)) fd = ::open(file.c_str(), modi, 0600);
    if (fd < 0) return false;
    // One write keeps the batch together among the hook's lines; the loop only
    // finishes a write that the system cut short, so no line is left half-written.
    bool completo = File::scriviTutto(fd, testo);
    ::close(fd);
    return completo;
}

void Lotto::aggiungi(const std::string& percorso, uint32_t segni, Verso verso) {
    auto trovata = ultima_.find(percorso);
    if (trovata != ultima_.end()) {
        Voce& voce = voci_[trovata->second];
        // An entry that has left and now arrives again is closed and a new one opened, so that
        // righe can report both the departure and the return. Everything else merges into the
        // latest entry.
        if (!(voce.uscita && verso == Verso::Arriva)) {
            voce.segni |= segni;
            if (verso == Verso::Esce) voce.uscita = true;
            return;
        }
        voce.sparita = true;
        trovata->second = voci_.size();
    } else {
        ultima_.emplace(percorso, voci_.size());
    }
    voci_.push_back(Voce{percorso, segni, verso == Verso::Esce, false});
}

std::vector<std::string> Lotto::righe(const std::string& ts,
                                      const std::function<bool(const std::string&)>& esiste) const {
    std::vector<std::string> risultato;
    std::unordered_set<std::string> viste;
    for (const auto& voce : voci_) {
        // Of folders only removals are worth a line; creations and renames are noise.
        if ((voce.segni & (Segno::Cartella | Segno::Rimosso)) == Segno::Cartella) continue;
        // A closed entry counts as absent even if the path is back: with Rinominato it gives
        // rinominato-da, whatever the newer entry gives.
        bool presente = !voce.sparita && esiste(voce.percorso);
        auto parola = azione(voce.segni, presente);
        if (!parola) continue;
        // Leaving and returning twice closes two entries that can get the same word; the path then
        // has one such line.
        if (!viste.insert(*parola + "|" + voce.percorso).second) continue;
        try {
            risultato.push_back(riga(ts, *parola, voce.percorso, voce.segni & Segno::Cartella));
        } catch (...) {
            // Only memory can fail here; the rest of the batch still goes out.
        }
    }
    return risultato;
}

void Lotto::svuota() {
    // Both are emptied together, because ultima_ holds positions in voci_.
    voci_.clear();
    ultima_.clear();
}

} // namespace Osserva
