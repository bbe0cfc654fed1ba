#pragma once
// One batch of file events: what happened to which path, turned into action-log
// lines and appended to the day file in one write.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "orologio.h"

namespace Osserva {

// What happened to a path; several may be set for one path of a batch.
namespace Segno {
constexpr uint32_t Creato = 0x100;
constexpr uint32_t Rimosso = 0x200;
constexpr uint32_t Rinominato = 0x800;
constexpr uint32_t Modificato = 0x1000;
constexpr uint32_t Cartella = 0x20000;
} // namespace Segno

// Whether an event brings an item to its path, takes it away, or changes it there.
enum class Verso { Arriva, Esce, Resta };

// The action word for an event's signs and whether its path exists now: "eliminato",
// "rinominato-da", "rinominato-in", "creato", "modificato"; nothing when the event
// says nothing worth a line (a creation or change whose item is already gone).
std::optional<std::string> azione(uint32_t segni, bool esiste);

// One compact action-log line of a file event (five keys). Names that are not valid
// UTF-8 keep their place with replacement characters.
std::string riga(const std::string& ts, const std::string& azione, const std::string& percorso,
                 bool cartella);

// Appends the lines to the day file of `adesso` in the log folder `registro` (created
// 0600) in one write, completing a short write and making the folder again when it was
// removed. False when the file could not be opened or not every byte went out.
bool scrivi(const std::vector<std::string>& righe, const std::string& registro, Orologio::Istante adesso);

// The events of one batch, in their order of arrival. Events for one path fold into
// one entry, except that an item arriving at a path whose earlier item left in the
// same batch starts a new entry, so the earlier one's deletion is not lost.
class Lotto {
public:
    void aggiungi(const std::string& percorso, uint32_t segni, Verso verso);
    bool vuoto() const { return voci_.empty(); }
    size_t misura() const { return voci_.size(); }
    // The lines of the batch: folders only when removed, one line per action word and
    // path. esiste tells whether a path is there now (symbolic links not followed).
    std::vector<std::string> righe(const std::string& ts,
                                   const std::function<bool(const std::string&)>& esiste) const;
    void svuota();

private:
    struct Voce {
        std::string percorso;
        uint32_t segni = 0;
        bool uscita = false; // the item left the path during the batch
        bool sparita = false; // a later item took the path: this one is gone
    };
    std::vector<Voce> voci_;
    std::unordered_map<std::string, size_t> ultima_;
};

} // namespace Osserva
