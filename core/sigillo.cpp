// SHA-256 (FIPS 180-4) and HMAC (RFC 2104), small enough to keep the hook free of a crypto
// library, and the key file they are used with.
#include "sigillo.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "file.h"
#include "percorsi.h"

namespace Sigillo {
namespace {

// Round i of comprimi() adds K[i], so the order of the table counts as much as its values.
constexpr std::uint32_t K[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// n must lie between 1 and 31: with 0 the left shift would be by 32, which is undefined for a
// 32-bit value.
constexpr std::uint32_t ruota(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

// A running hash for one message: feed it with aggiungi() as often as needed, then call fine()
// once. The padding changes the state, so each further digest needs a new object.
class Sha256 {
public:
    void aggiungi(const std::uint8_t* dati, size_t n) {
        totale_ += n;
        while (n > 0) {
            // Fills the block no further than its end: with 60 bytes held and 10 new ones, 4 are
            // taken and compressed, and the other 6 start the next block.
            size_t presi = std::min(n, sizeof blocco_ - pieno_);
            std::memcpy(blocco_ + pieno_, dati, presi);
            pieno_ += presi;
            dati += presi;
            n -= presi;
            if (pieno_ == sizeof blocco_) {
                comprimi();
                pieno_ = 0;
            }
        }
    }
    void aggiungi(const std::string& s) { aggiungi(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()); }

    Digest fine() {
        // The length must be read before the padding, because aggiungi() counts padding bytes into
        // totale_ as well.
        const std::uint64_t bit = totale_ * 8;
        const std::uint8_t uno = 0x80, zero = 0;
        // One 0x80 byte, then zeros up to offset 56, which leaves 8 bytes for the length. A 3-byte
        // text takes 52 zeros; a 60-byte one takes 3 to finish its block and 56 in the next.
        aggiungi(&uno, 1);
        while (pieno_ != 56) aggiungi(&zero, 1);
        std::uint8_t lunghezza[8];
        for (int i = 0; i < 8; ++i) lunghezza[i] = static_cast<std::uint8_t>(bit >> (56 - 8 * i));
        // These 8 bytes bring the block to 64 and so trigger the last comprimi(); h_ holds the
        // digest only after that.
        aggiungi(lunghezza, 8);
        Digest d{};
        for (int i = 0; i < 8; ++i)
            for (int j = 0; j < 4; ++j) d[static_cast<size_t>(4 * i + j)] = static_cast<std::uint8_t>(h_[i] >> (24 - 8 * j));
        return d;
    }

private:
    void comprimi() {
        std::uint32_t w[64];
        // Words are built from bytes, high byte first, so the result does not depend on the byte
        // order of the machine.
        for (int i = 0; i < 16; ++i)
            w[i] = static_cast<std::uint32_t>(blocco_[4 * i]) << 24 | static_cast<std::uint32_t>(blocco_[4 * i + 1]) << 16 |
                   static_cast<std::uint32_t>(blocco_[4 * i + 2]) << 8 | blocco_[4 * i + 3];
        for (int i = 16; i < 64; ++i) {
            std::uint32_t s0 = ruota(w[i - 15], 7) ^ ruota(w[i - 15], 18) ^ (w[i - 15] >> 3);
            std::uint32_t s1 = ruota(w[i - 2], 17) ^ ruota(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        std::uint32_t a = h_[0], b = h_[1], c = h_[2], d = h_[3], e = h_[4], f = h_[5], g = h_[6], h = h_[7];
        for (int i = 0; i < 64; ++i) {
            std::uint32_t t1 = h + (ruota(e, 6) ^ ruota(e, 11) ^ ruota(e, 25)) + ((e & f) ^ (~e & g)) + K[i] + w[i];
            std::uint32_t t2 = (ruota(a, 2) ^ ruota(a, 13) ^ ruota(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
            h = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + t2;
        }
        // Adding to the old state, not replacing it, chains each block to those before it.
        h_[0] += a;
        h_[1] += b;
        h_[2] += c;
        h_[3] += d;
        h_[4] += e;
        h_[5] += f;
        h_[6] += g;
        h_[7] += h;
    }

    std::uint32_t h_[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                           0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    // Only the first pieno_ bytes count; what lies after them is left over from an earlier block.
    std::uint8_t blocco_[64] = {};
    size_t pieno_ = 0;
    std::uint64_t totale_ = 0;
};

constexpr size_t lunghezzaChiave = 32;

// The key as it stands: ours, a regular file, not a link, readable by us alone, 32 bytes.
std::optional<std::string> leggiChiave(const std::string& file) {
    // O_NONBLOCK keeps the open from waiting on a pipe, whose type is only checked afterwards.
    int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    struct stat st;
    // The spare byte exposes a file that grew after fstat: 33 bytes are read and the length test
    // below refuses it.
    std::string k(lunghezzaChiave + 1, '\0');
    ssize_t n = -1;
    // The checks use the open descriptor, so they concern the very file that is read. Mode 0600
    // passes; 0640 fails on the 077 mask.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0 &&
        st.st_size == static_cast<off_t>(lunghezzaChiave))
        n = ::read(fd, k.data(), k.size());
    ::close(fd);
    if (n != static_cast<ssize_t>(lunghezzaChiave)) return std::nullopt;
    k.resize(lunghezzaChiave);
    return k;
}

} // namespace

Digest sha256(const std::string& testo) {
    Sha256 s;
    s.aggiungi(testo);
    return s.fine();
}

std::optional<Digest> sha256File(const std::string& percorso) {
    int fd = ::open(percorso.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    Sha256 s;
    std::uint8_t b[65536];
    for (;;) {
        ssize_t n = ::read(fd, b, sizeof b);
        if (n < 0 && errno == EINTR) continue;
        // A read error gives up the whole digest, as one over the first part would pass for that
        // of the file.
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        s.aggiungi(b, static_cast<size_t>(n));
    }
    ::close(fd);
    return s.fine();
}

Digest hmac(const std::string& chiave, const std::string& messaggio) {
    // A key longer than the 64-byte block is replaced by its 32-byte digest; one of exactly 64
    // bytes is used as it is.
    std::string k = chiave.size() > 64 ? [&] {
        Digest d = sha256(chiave);
        return std::string(d.begin(), d.end());
    }()
                                       : chiave;
    k.resize(64, '\0');
    std::string dentro(64, '\0'), fuori(64, '\0');
    for (size_t i = 0; i < 64; ++i) {
        dentro[i] = static_cast<char>(k[i] ^ 0x36);
        fuori[i] = static_cast<char>(k[i] ^ 0x5c);
    }
    Sha256 a;
    a.aggiungi(dentro);
    a.aggiungi(messaggio);
    // The inner digest covers the masked key and the message; the outer one covers the key under
    // the other mask and that inner digest.
    Digest primo = a.fine();
    Sha256 b;
    b.aggiungi(fuori);
    b.aggiungi(primo.data(), primo.size());
    return b.fine();
}

std::string esadecimale(const Digest& d) {
    static const char cifre[] = "0123456789abcdef";
    std::string r;
    r.reserve(64);
    for (std::uint8_t x : d) {
        // High half first: the byte 0xa3 becomes "a3", so a digest gives 64 characters.
        r += cifre[x >> 4];
        r += cifre[x & 15];
    }
    return r;
}

std::string fileChiave() { return Percorsi::dati() + "/.chiave-rete"; }

std::optional<std::string> chiave(bool crea) {
    const std::string file = fileChiave();
    if (auto k = leggiChiave(file)) return k;
    if (!crea) return std::nullopt;
    // No key yet: a new one in a temporary sibling, linked to its name only if the name is
    // free, so two first saves at once end with the same key.
    std::string k(lunghezzaChiave, '\0');
    if (::getrandom(k.data(), k.size(), 0) != static_cast<ssize_t>(k.size())) return std::nullopt;
    Percorsi::assicura(Percorsi::dati());
    // The temporary file sits in the same folder because a hard link cannot cross file systems.
    const std::string temporaneo = file + ".sentora-tmp-" + File::esadecimaleCasuale(6, true);
    int fd = ::open(temporaneo.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return std::nullopt;
    bool ok = File::scriviTutto(fd, k);
    // Close may be the first to report a failed write, so its result counts too.
    if (::close(fd) != 0) ok = false;
    // The link fails when the name is taken, and the read below then returns the key that is
    // already there. A file that fails leggiChiave() is not replaced either, and the result is no
    // key.
    if (ok) (void)::link(temporaneo.c_str(), file.c_str());
    ::unlink(temporaneo.c_str());
    return leggiChiave(file);
}

std::optional<std::string> sigilla(const std::string& messaggio, bool crea) {
    auto k = chiave(crea);
    if (!k) return std::nullopt;
    return esadecimale(hmac(*k, messaggio));
}

bool valido(const std::string& messaggio, const std::string& sigillo) {
    // Checking must not create a key: a new one could not match a seal made before it.
    auto atteso = sigilla(messaggio, false);
    if (!atteso || atteso->size() != sigillo.size()) return false;
    // Differences are gathered over the full length, with no early exit, so the time taken does
    // not tell where the first one lies.
    unsigned char diverso = 0;
    for (size_t i = 0; i < sigillo.size(); ++i)
        diverso |= static_cast<unsigned char>((*atteso)[i] ^ sigillo[i]);
    return diverso == 0;
}

} // namespace Sigillo
