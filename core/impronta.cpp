/*
 * Records the state of paths through lstat and stat, then compares such records field by field.
 * Paths are added first; equality then tells whether two prints agree, and the stability test
 * whether a print is old enough for that agreement to be relied on.
 */
#include "impronta.h"

#include <atomic>
#include <cerrno>
#include <sys/stat.h>

namespace {

std::atomic<long long> margineMs{3000};

bool ugualeTempo(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

} // namespace

std::chrono::milliseconds Impronta::margine() { return std::chrono::milliseconds(margineMs.load()); }

void Impronta::impostaMarginePerProve(std::chrono::milliseconds m) { margineMs.store(m.count()); }

bool Impronta::Stato::operator==(const Stato& b) const {
    return errore == b.errore && dispositivo == b.dispositivo && inode == b.inode && modo == b.modo &&
           dimensione == b.dimensione && ugualeTempo(modifica, b.modifica) && ugualeTempo(cambio, b.cambio);
}

bool Impronta::Voce::operator==(const Voce& b) const {
    return percorso == b.percorso && proprio == b.proprio && destinazione == b.destinazione;
}

void Impronta::aggiungi(const std::string& percorso) {
    auto guarda = [&](bool segui) {
        Stato s;
        struct stat st {};
        const int r = segui ? ::stat(percorso.c_str(), &st) : ::lstat(percorso.c_str(), &st);
        if (r != 0) {
            // 0 means a successful look, so a failure without an errno gets -1.
            s.errore = errno == 0 ? -1 : errno;
            return s;
        }
        s.dispositivo = st.st_dev;
        s.inode = st.st_ino;
        s.modo = st.st_mode;
        s.dimensione = st.st_size;
        s.modifica = st.st_mtim;
        s.cambio = st.st_ctim;
        return s;
    };
    Voce v;
    v.percorso = percorso;
    v.proprio = guarda(false);
    // Only a link leads anywhere else.
    v.destinazione = (v.proprio.errore == 0 && !S_ISLNK(v.proprio.modo)) ? v.proprio : guarda(true);
    voci_.push_back(std::move(v));
}

bool Impronta::stabile(std::chrono::system_clock::time_point quando) const {
    using namespace std::chrono;
    const auto limite = duration_cast<nanoseconds>((quando - margine()).time_since_epoch()).count();
    auto recente = [&](const Stato& s) {
        // A failed look holds no times; if the path appears later, the differing `errore` shows
        // it.
        if (s.errore != 0) return false;
        // The change time is the kernel's own: no program can set it back.
        const long long t = static_cast<long long>(s.cambio.tv_sec) * 1000000000LL + s.cambio.tv_nsec;
        // With a margin of 3 s and `quando` at second 100, a change at 97 or later is recent, one
        // at 96 is not.
        return t >= limite;
    };
    for (const Voce& v : voci_)
        if (recente(v.proprio) || recente(v.destinazione)) return false;
    return true;
}

// Order counts: the same paths added in another order compare as different.
bool Impronta::operator==(const Impronta& altra) const { return voci_ == altra.voci_; }
