/*
 * Wraps POSIX calls for reading, writing, listing and naming files. Failures come back as false,
 * an empty optional or an error number, not as exceptions of its own. Atomic replacement builds on
 * two of the other helpers: a random suffix names the temporary file, the write loop fills it, and
 * a rename puts it in place. Descriptors and folder handles opened here are closed before the
 * function returns.
 */
#include "file.h"

#include <algorithm>

#include <cerrno>
#include <cstdint>
#include <chrono>
#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace File {

// Keeps a running offset: of 10 bytes, if the first write moves 4, the next asks for 6 from dati +
// 4. Zero bytes succeed without any write.
bool scriviTutto(int fd, const char* dati, size_t quanti) {
    size_t fatto = 0;
    while (fatto < quanti) {
        ssize_t n = ::write(fd, dati + fatto, quanti - fatto);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) {
            errno = EIO; // a write that moves nothing would loop for ever
            return false;
        }
        fatto += static_cast<size_t>(n);
    }
    return true;
}

std::optional<std::string> leggiRegolare(const std::string& percorso, int* errore) {
    return leggiRegolare(percorso, SIZE_MAX, errore);
}

std::optional<std::string> leggiRegolare(const std::string& percorso, size_t massimo, int* errore) {
    auto fallito = [&](int e) -> std::optional<std::string> {
        if (errore) *errore = e;
        return std::nullopt;
    };
    // O_NONBLOCK lets the open of a FIFO with no writer return at once, so the type check below
    // gets to refuse it.
    int fd = ::open(percorso.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return fallito(errno);
    struct stat st;
    // Asks the open descriptor, not the path, so the file checked is the one read even if the path
    // is replaced meanwhile.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fallito(EINVAL);
    }
    if (st.st_size > 0 && static_cast<uint64_t>(st.st_size) > massimo) {
        ::close(fd);
        return fallito(EFBIG);
    }
    // Straight into the text, sized from fstat with one byte more so that the end shows at
    // once; a file that grows meanwhile, or gives no size (/proc), is read in doubling steps.
    std::string testo;
    size_t letti = 0;
    size_t passo = st.st_size > 0 ? static_cast<size_t>(st.st_size) + 1 : 4096;
    while (true) {
        // Grows only when full. Starting from 4096 the sizes run 4096, 8192, 12288, 20480, since
        // the step never falls below what was already read.
        if (letti == testo.size()) {
            testo.resize(letti + passo);
            passo = std::max(passo, letti);
        }
        size_t resto = testo.size() - letti;
        // The one byte over the limit tells a file of exactly `massimo` bytes from a longer one.
        // With SIZE_MAX the sum would wrap to 0 at the start, and a read of 0 bytes would pass for
        // the end of the file.
        if (massimo != SIZE_MAX) resto = std::min(resto, massimo - letti + 1);
        ssize_t n = ::read(fd, testo.data() + letti, resto);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            int e = errno;
            ::close(fd);
            return fallito(e);
        }
        if (n == 0) break;
        letti += static_cast<size_t>(n);
        if (letti > massimo) {
            ::close(fd);
            return fallito(EFBIG);
        }
    }
    ::close(fd);
    // Cuts off the part of the buffer that no read filled.
    testo.resize(letti);
    return testo;
}

bool scriviAtomico(const std::string& percorso, const std::string& dati) {
    // A sibling lies in the same folder, as rename cannot cross file systems.
    std::string temporaneo = percorso + ".sentora-tmp-" + esadecimaleCasuale(6, true);
    int fd = ::open(temporaneo.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    bool ok = scriviTutto(fd, dati);
    // Some file systems report a failed write only at close, so this result counts before the
    // rename.
    if (::close(fd) != 0) ok = false;
    // The rename installs the new file itself: the target ends up with mode 0600, and a link at
    // `percorso` is replaced, not followed.
    if (!ok || ::rename(temporaneo.c_str(), percorso.c_str()) != 0) {
        const int errore = errno; // the caller may tell why
        ::unlink(temporaneo.c_str());
        errno = errore;
        return false;
    }
    return true;
}

std::optional<std::string> destinazioneCollegamento(const std::string& percorso) {
    struct stat st;
    if (::lstat(percorso.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return std::nullopt;
    // The size lstat gives may be 0 (some file systems) or grow meanwhile: read until it fits.
    std::string b(st.st_size > 0 ? static_cast<size_t>(st.st_size) + 1 : 256, '\0');
    for (;;) {
        const ssize_t n = ::readlink(percorso.c_str(), b.data(), b.size());
        if (n < 0) return std::nullopt;
        // readlink cuts a long text without saying so and adds no terminator; a full buffer may
        // therefore be a cut one, and only a shorter result is known to be whole.
        if (static_cast<size_t>(n) < b.size()) {
            b.resize(static_cast<size_t>(n));
            return b;
        }
        if (b.size() > (1u << 20)) return std::nullopt;
        b.resize(b.size() * 2);
    }
}

std::vector<std::string> nomi(const std::string& cartella, int* errore) {
    std::vector<std::string> r;
    if (errore) *errore = 0;
    DIR* d = ::opendir(cartella.c_str());
    if (!d) {
        // A failure must not look like the 0 that stands for success.
        if (errore) *errore = errno ? errno : EACCES;
        return r;
    }
    while (struct dirent* e = ::readdir(d)) {
        // Copied at once, because the next readdir may overwrite the entry.
        std::string n = e->d_name;
        if (n != "." && n != "..") r.push_back(std::move(n));
    }
    ::closedir(d);
    return r;
}

std::vector<std::string> nomiOrdinati(const std::string& cartella, int* errore) {
    std::vector<std::string> r = nomi(cartella, errore);
    std::sort(r.begin(), r.end());
    return r;
}

std::string esadecimaleCasuale(size_t cifre, bool maiuscole) {
    unsigned char byte[32] = {};
    // Two digits come from each byte, rounded up: 5 digits take 3 bytes, which give 6, and the
    // last is cut off.
    size_t servono = (cifre + 1) / 2;
    if (servono > sizeof byte) servono = sizeof byte;
    if (getrandom(byte, servono, 0) != static_cast<ssize_t>(servono)) {
        // No kernel randomness: the clock and the pid still keep concurrent hooks apart.
        unsigned long long x =
            static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
            (static_cast<unsigned long long>(getpid()) << 32);
        for (size_t i = 0; i < servono; ++i) byte[i] = static_cast<unsigned char>(x >> ((i % 8) * 8));
    }
    const char* alfabeto = maiuscole ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string fuori;
    for (size_t i = 0; i < servono; ++i) {
        fuori += alfabeto[byte[i] >> 4];
        fuori += alfabeto[byte[i] & 0xF];
    }
    fuori.resize(cifre);
    return fuori;
}

} // namespace File
