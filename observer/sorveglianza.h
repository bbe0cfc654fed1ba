#pragma once
// Recursive inotify watches over the configured folders, gathered into 1 s batches
// that go to the action log.
#include "impostazioni.h"
#include "lotto.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <unordered_map>
#include <vector>

struct inotify_event;

namespace Osserva {

class Sorveglianza {
public:
    using Monotono = std::chrono::steady_clock;

    // cartelle: the folders to watch, already expanded.
    Sorveglianza(Luoghi luoghi, Config config, std::vector<std::string> cartelle);
    ~Sorveglianza();
    Sorveglianza(const Sorveglianza&) = delete;
    Sorveglianza& operator=(const Sorveglianza&) = delete;

    // Creates the inotify instance and watches every folder that exists now; false
    // only when no instance can be had at all. Folders that are missing are looked
    // for again every second.
    bool avvia();
    // Handles events for ever.
    [[noreturn]] void esegui();

private:
    struct Radice {
        std::string percorso;
        bool presente = false;
        dev_t dev = 0;
        ino_t ino = 0;
    };
    struct Spostamento {
        std::string da;
        Monotono::time_point scadenza;
    };

    void leggi();
    // false when the queue overflowed and the rest of the buffer is worthless.
    bool gestisci(const inotify_event& evento);
    // Folders still unpaired after their wait left the tree: their watches go.
    void scadenzeSpostamenti();
    void chiudiLotto();
    void controllaRadici();
    void ricostruisci();

    // Watches the folder and every folder below it, never through symbolic links
    // (the root itself excepted: the user named it) nor into excluded folders or the
    // data folder. With riporta, files found are added to the batch as created: they
    // were written before the watch could see them.
    int aggiungiAlbero(const std::string& cartella, bool riporta, bool radice);
    void rimuoviAlbero(const std::string& cartella);
    void rinominaAlbero(const std::string& da, const std::string& a);
    bool nelleCartelleDati(const std::string& percorso) const;
    void aggiungiVoce(const std::string& percorso, uint32_t segni, Verso verso);
    void annotaLimite();

    Luoghi luoghi_;
    Config config_;
    std::vector<Radice> radici_;
    int fd_ = -1;
    std::unordered_map<int, std::string> percorsoDi_;
    std::unordered_map<uint32_t, Spostamento> inSospeso_;
    Lotto lotto_;
    bool lottoAperto_ = false;
    Monotono::time_point chiusuraLotto_;
    Monotono::time_point prossimoControllo_;
    bool limiteAnnotato_ = false;
    dev_t datiDev_ = 0;
    ino_t datiIno_ = 0;
    bool datiNoti_ = false;
    std::vector<char> buffer_;
};

} // namespace Osserva
