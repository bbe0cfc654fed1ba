#pragma once
// What a few paths look like on disk, without reading them: for each path its own entry (a
// link as a link) and what it leads to, each as device, inode, type and permissions, size,
// modification and change times, or the error that stopped the look. Two prints of the same
// paths that are equal tell that nothing in them was written, replaced, linked elsewhere or
// made unreadable in between.
//
// One case is left: a write in the same tick of the file system's clock as the print before
// it, which leaves the print as it was. So an answer drawn from a print is reused only when
// every change time in that print lay `margine` or more before the moment the print was
// taken: any later write then carries a later change time. A path changed just before is read
// again each time, until it has been quiet for a while.
#include <chrono>
#include <ctime>
#include <string>
#include <sys/types.h>
#include <vector>

class Impronta {
public:
    // File times are coarse on some file systems (two seconds on the oldest ones): three
    // seconds. Tests shorten it to keep their waits short; it stays well above the clock tick
    // of the file systems they run on.
    static std::chrono::milliseconds margine();
    static void impostaMarginePerProve(std::chrono::milliseconds m);

    Impronta() = default;
    // Adds one path: its entry, and what the entry leads to.
    void aggiungi(const std::string& percorso);

    // For a print taken at `quando` (or just after): no change time in it is within the margin
    // of that moment, nor after it.
    bool stabile(std::chrono::system_clock::time_point quando) const;

    bool operator==(const Impronta& altra) const;
    bool operator!=(const Impronta& altra) const { return !(*this == altra); }

private:
    struct Stato {
        int errore = 0; // 0: looked at; else errno
        dev_t dispositivo = 0;
        ino_t inode = 0;
        mode_t modo = 0;
        off_t dimensione = 0;
        struct timespec modifica{};
        struct timespec cambio{};
        bool operator==(const Stato& b) const;
    };
    struct Voce {
        std::string percorso;
        Stato proprio, destinazione; // lstat and stat
        bool operator==(const Voce& b) const;
    };
    std::vector<Voce> voci_;
};
