/*
 * Builds a request from parsed JSON and reads a small file into memory under strict conditions.
 * The two parts do not call each other: leggi() returns raw bytes, da() expects JSON that is
 * already parsed. Both answer with nothing when the input is refused.
 */
#include "richiesta.h"

#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::optional<std::string> testo(const Json& o, const char* chiave) {
    auto it = o.find(chiave);
    if (it == o.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// All or nothing: ["a", 3] gives an empty list, not {"a"}, the same result as a missing key.
std::vector<std::string> elenco(const Json& o, const char* chiave) {
    auto it = o.find(chiave);
    if (it == o.end() || !it->is_array()) return {};
    std::vector<std::string> v;
    for (const Json& x : *it) {
        if (!x.is_string()) return {};
        v.push_back(x.get<std::string>());
    }
    return v;
}

} // namespace

std::optional<Richiesta> Richiesta::da(const std::string& id, const Json& o) {
    if (!o.is_object()) return std::nullopt;
    auto s = o.find("scadenza");
    // The deadline is the one field without a default: lacking it, or with one that is not a
    // finite number, there is no request.
    if (s == o.end() || !s->is_number()) return std::nullopt;
    const double scadenza = s->get<double>();
    if (!std::isfinite(scadenza)) return std::nullopt;
    Richiesta r;
    r.id = id;
    r.agente = testo(o, "agente").value_or("?");
    r.progetto = testo(o, "progetto").value_or("?");
    r.comando = testo(o, "comando").value_or("");
    r.motivo = testo(o, "motivo").value_or("");
    // Falls back to the reason, so r.motivo must be filled before this line.
    r.frase = testo(o, "frase").value_or(r.motivo);
    r.effetto = testo(o, "effetto").value_or("");
    r.bersagli = elenco(o, "bersagli");
    r.scadenza = scadenza;
    r.cartelle = elenco(o, "cartelle");
    return r;
}

namespace FileRichiesta {

std::optional<std::string> leggi(const std::string& percorso) {
    // O_NOFOLLOW refuses a link as the last path component, and O_NONBLOCK keeps the open from
    // waiting for a writer when the name is a FIFO.
    const int fd = ::open(percorso.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    // Checked on the open descriptor, so the answer is about the very file that is read below.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > massimo) {
        ::close(fd);
        return std::nullopt;
    }
    std::string dati;
    // One byte more than allowed: filling it shows that the file passed the limit after the size
    // check.
    dati.resize(static_cast<size_t>(massimo) + 1);
    size_t letti = 0;
    while (letti < dati.size()) {
        const ssize_t n = ::read(fd, dati.data() + letti, dati.size() - letti);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        letti += static_cast<size_t>(n);
    }
    ::close(fd);
    if (letti > static_cast<size_t>(massimo)) return std::nullopt;  // grew while we read it
    dati.resize(letti);
    return dati;
}

} // namespace FileRichiesta
