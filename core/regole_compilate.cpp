#include "regole_compilate.h"

#include <cerrno>
#include <cstring>
#include <string_view>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "file.h"
#include "percorsi.h"

namespace RegoleCompilate {

namespace {

// The copy's layout: the magic, the digest of the rules file, the rows (description, the
// four optional texts, the literals any match of its pattern needs), the notes, the encoded patterns, and a digest of all the bytes
// before it. Native byte order: the copy never leaves this machine, and a copy made by
// another build fails the magic or the patterns' own version check.
constexpr char magia[8] = {'S', 'N', 'T', 'R', 'R', 'B', '0', '2'};
constexpr size_t maxTesto = 1 << 20;
constexpr size_t maxRighe = 100000;

Espressione::Opzioni opzioniRegole() {
    Espressione::Opzioni o;
    o.maiuscoleMinuscole = true;
    o.limitata = true;
    return o;
}

// Eight bytes at a time: every step is a bijection of the running value, so two texts of
// the same length that differ in one word never share a digest. Not meant to resist a
// forger, who could as well edit the rules file itself.
uint64_t digest(const char* dati, size_t quanti) {
    constexpr uint64_t k = 0xff51afd7ed558ccdull;
    uint64_t h = 0x9e3779b97f4a7c15ull ^ quanti;
    size_t i = 0;
    for (; i + 8 <= quanti; i += 8) {
        uint64_t w;
        std::memcpy(&w, dati + i, 8);
        h = (h ^ w) * k;
        h ^= h >> 32;
    }
    uint64_t w = 0;
    std::memcpy(&w, dati + i, quanti - i);
    h = (h ^ w) * k;
    h ^= h >> 29;
    return h;
}

void numero(std::string& r, uint64_t n) { r.append(reinterpret_cast<const char*>(&n), sizeof n); }
void testo(std::string& r, const std::string& t) {
    numero(r, t.size());
    r += t;
}
void forseTesto(std::string& r, const std::optional<std::string>& t) {
    r += t ? '\1' : '\0';
    if (t) testo(r, *t);
}

// Reads what `scrivi` wrote, refusing anything that runs past the end.
struct Lettore {
    const std::string& b;
    size_t da = 0;
    size_t fine = 0; // where the checksum starts
    bool rotto = false;

    uint64_t numero() {
        uint64_t n = 0;
        if (fine - da < sizeof n) {
            rotto = true;
            return 0;
        }
        std::memcpy(&n, b.data() + da, sizeof n);
        da += sizeof n;
        return n;
    }
    std::string testo(size_t massimo = maxTesto) {
        uint64_t n = numero();
        if (rotto || n > massimo || fine - da < n) {
            rotto = true;
            return {};
        }
        std::string t = b.substr(da, n);
        da += n;
        return t;
    }
    std::optional<std::string> forseTesto() {
        if (da >= fine) {
            rotto = true;
            return std::nullopt;
        }
        char c = b[da++];
        if (c == '\0') return std::nullopt;
        if (c != '\1') rotto = true;
        return testo();
    }
};

// The stored copy, only when it is a plain file of ours that nobody else may write.
std::optional<std::string> leggiCopia(const std::string& percorso) {
    int fd = ::open(percorso.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    struct stat st;
    std::optional<std::string> r;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
        (st.st_mode & (S_IWGRP | S_IWOTH)) == 0 && st.st_size > 0 && st.st_size < (16 << 20)) {
        std::string b(static_cast<size_t>(st.st_size), '\0');
        size_t letti = 0;
        while (letti < b.size()) {
            ssize_t n = ::read(fd, b.data() + letti, b.size() - letti);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            letti += static_cast<size_t>(n);
        }
        if (letti == b.size()) r = std::move(b);
    }
    ::close(fd);
    return r;
}

} // namespace

uint64_t impronta(const std::string& t) { return digest(t.data(), t.size()); }

Insieme da(const Json& file) {
    Insieme r;
    if (!file.is_object()) return r;
    auto blocco = file.find("blocco");
    if (blocco == file.end() || !blocco->is_array()) return r;
    for (const Json& riga : *blocco)
        if (!riga.is_object()) return r; // one stray value makes the list unusable
    for (const Json& riga : *blocco) {
        auto regex = JSONFile::testoDi(riga, "regex");
        auto descrizione = JSONFile::testoDi(riga, "descrizione");
        if (!regex || !descrizione) continue;
        std::string errore;
        auto espressione = Espressione::compila(*regex, opzioniRegole(), &errore);
        if (!espressione) {
            r.scartate.push_back(*descrizione + ": " + errore);
            continue;
        }
        r.righe.push_back(Riga{*espressione, *descrizione, JSONFile::testoDi(riga, "frase"),
                               JSONFile::testoDi(riga, "frase_en"), JSONFile::testoDi(riga, "effetto"),
                               JSONFile::testoDi(riga, "effetto_en")});
    }
    return r;
}

std::optional<std::string> scrivi(const Insieme& insieme, uint64_t chiave) {
    std::vector<const Espressione*> espressioni;
    for (const Riga& r : insieme.righe) espressioni.push_back(&r.espressione);
    auto codici = Espressione::inByte(espressioni);
    if (!codici) return std::nullopt;
    std::string b(magia, sizeof magia);
    numero(b, chiave);
    numero(b, insieme.righe.size());
    for (const Riga& r : insieme.righe) {
        testo(b, r.descrizione);
        forseTesto(b, r.frase);
        forseTesto(b, r.fraseEn);
        forseTesto(b, r.effetto);
        forseTesto(b, r.effettoEn);
        const auto& clausole = r.espressione.letterali();
        numero(b, clausole.size());
        for (const auto& c : clausole) {
            numero(b, c.size());
            for (const std::string& t : c) testo(b, t);
        }
    }
    numero(b, insieme.scartate.size());
    for (const std::string& s : insieme.scartate) testo(b, s);
    testo(b, *codici);
    numero(b, digest(b.data(), b.size()));
    return b;
}

std::optional<Insieme> leggi(const std::string& b, uint64_t chiave) {
    if (b.size() < sizeof magia + 8 || std::memcmp(b.data(), magia, sizeof magia) != 0) return std::nullopt;
    uint64_t somma = 0;
    std::memcpy(&somma, b.data() + b.size() - 8, 8);
    if (digest(b.data(), b.size() - 8) != somma) return std::nullopt;
    Lettore l{b, sizeof magia, b.size() - 8};
    if (l.numero() != chiave) return std::nullopt;
    uint64_t righe = l.numero();
    if (l.rotto || righe > maxRighe) return std::nullopt;
    Insieme r;
    struct Testi {
        std::string descrizione;
        std::optional<std::string> frase, fraseEn, effetto, effettoEn;
        std::vector<std::vector<std::string>> letterali;
    };
    std::vector<Testi> testi;
    testi.reserve(righe);
    for (uint64_t i = 0; i < righe && !l.rotto; ++i) {
        Testi t;
        t.descrizione = l.testo();
        t.frase = l.forseTesto();
        t.fraseEn = l.forseTesto();
        t.effetto = l.forseTesto();
        t.effettoEn = l.forseTesto();
        uint64_t clausole = l.numero();
        if (l.rotto || clausole > 64) return std::nullopt;
        for (uint64_t c = 0; c < clausole && !l.rotto; ++c) {
            uint64_t quanti = l.numero();
            if (l.rotto || quanti > 4096) return std::nullopt;
            std::vector<std::string> clausola;
            for (uint64_t k = 0; k < quanti && !l.rotto; ++k) clausola.push_back(l.testo());
            t.letterali.push_back(std::move(clausola));
        }
        testi.push_back(std::move(t));
    }
    uint64_t note = l.numero();
    if (l.rotto || note > maxRighe) return std::nullopt;
    for (uint64_t i = 0; i < note && !l.rotto; ++i) r.scartate.push_back(l.testo());
    // The patterns are decoded where they lie in the copy.
    uint64_t quantiCodici = l.numero();
    if (l.rotto || quantiCodici != l.fine - l.da) return std::nullopt;
    std::string_view codici(b.data() + l.da, quantiCodici);
    auto espressioni = Espressione::daByte(codici, testi.size(), opzioniRegole());
    if (!espressioni) return std::nullopt;
    r.righe.reserve(testi.size());
    for (size_t i = 0; i < testi.size(); ++i) {
        (*espressioni)[i].conLetterali(std::move(testi[i].letterali));
        r.righe.push_back(Riga{(*espressioni)[i], std::move(testi[i].descrizione), std::move(testi[i].frase),
                               std::move(testi[i].fraseEn), std::move(testi[i].effetto),
                               std::move(testi[i].effettoEn)});
    }
    return r;
}

std::optional<Insieme> carica(const std::string& fileRegole, const std::string& copia) {
    uint64_t chiave = 0;
    {
        // Only its digest is kept while the copy is read: a check pays for every heap page it
        // touches, and the copy nearly always serves.
        auto sorgente = File::leggiRegolare(fileRegole);
        if (!sorgente || sorgente->empty()) return std::nullopt;
        chiave = impronta(*sorgente);
    }
    if (auto b = leggiCopia(copia))
        if (auto r = leggi(*b, chiave)) return r;
    // Read again for the compile, keyed by the very bytes compiled.
    auto sorgente = File::leggiRegolare(fileRegole);
    if (!sorgente || sorgente->empty()) return std::nullopt;
    chiave = impronta(*sorgente);
    auto json = JSONFile::analizza(*sorgente);
    if (!json || !(json->is_object() || json->is_array())) return std::nullopt;
    Insieme r = da(*json);
    if (auto b = scrivi(r, chiave)) {
        Percorsi::assicura(Percorsi::genitore(copia));
        File::scriviAtomico(copia, *b);
    }
    return r;
}

} // namespace RegoleCompilate
