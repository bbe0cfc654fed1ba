#pragma once
// What the deletion notices look at: the safety-net cards of yesterday and today and the agents'
// lines of the same two day files. The check runs every 2 s for the life of the app, so the real
// source keeps every card it has parsed by id (a card is written once and never changed) and reads
// the day files from where it stopped last time.
#include <map>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "json_file.h"
#include "orologio.h"
#include "registrazione.h"

class FonteSchede {
public:
    virtual ~FonteSchede() = default;
    // The card ids of yesterday (the calendar day before) and today, in that order, each day in
    // listing order.
    virtual std::vector<std::string> idRecenti(Orologio::Istante adesso) = 0;
    // The cards of these ids that read as JSON objects, in the order of `id`. The reference stays
    // valid until the next call.
    virtual const std::vector<Json>& schede(const std::vector<std::string>& id) = 0;
    // The agents' lines (no "PreToolUse" decisions) of yesterday and today whose time is at or
    // after `da`, yesterday's first. A line with no readable time is never "after" anything.
    virtual std::vector<Json> righeDa(Orologio::Istante adesso, Orologio::Istante da) = 0;
};

// The store and the day files on disk.
class SchedeRete : public FonteSchede {
public:
    // The store folder and the day-file folder; empty: the usual places of this process.
    explicit SchedeRete(std::string rete = {}, std::string registro = {});

    std::vector<std::string> idRecenti(Orologio::Istante adesso) override;
    const std::vector<Json>& schede(const std::vector<std::string>& id) override;
    std::vector<Json> righeDa(Orologio::Istante adesso, Orologio::Istante da) override;

    // How many cards are held parsed (for tests and the benchmark).
    size_t inMemoria() const { return lette_.size(); }

private:
    struct Riga {
        std::optional<Orologio::Istante> quando;
        Json riga;
    };
    // One day file, read on from where the last look stopped.
    struct Giorno {
        Registrazione::LettoreRighe lettore{std::string()};
        std::vector<Riga> righe;
    };

    // The card ids of one day folder as last listed, with what its entry looked like then.
    struct Elenco {
        bool letto = false;
        dev_t dispositivo = 0;
        ino_t inode = 0;
        nlink_t collegamenti = 0;
        struct timespec modifica{};
        std::vector<std::string> id;
    };

    std::string rete_, registro_;
    std::map<std::string, Elenco> elenchi_; // day key -> its listing
    std::map<std::string, Json> lette_;     // card id -> parsed card
    std::vector<Json> risposta_;
    std::vector<std::string> idRisposta_;
    std::map<std::string, Giorno> giorni_; // day key -> what was read of its file
};
