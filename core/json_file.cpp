#include "json_file.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include "testo.h"

namespace JSONFile {
namespace {

std::string suffissoCasuale() {
    unsigned char byte[3] = {0, 0, 0};
    if (getrandom(byte, sizeof byte, 0) != static_cast<ssize_t>(sizeof byte)) {
        unsigned long x = static_cast<unsigned long>(getpid()) ^ static_cast<unsigned long>(time(nullptr));
        byte[0] = x & 0xFF; byte[1] = (x >> 8) & 0xFF; byte[2] = (x >> 16) & 0xFF;
    }
    char b[8];
    std::snprintf(b, sizeof b, "%02X%02X%02X", byte[0], byte[1], byte[2]);
    return b;
}

bool scriviTutto(int fd, const std::string& dati) {
    size_t fatto = 0;
    while (fatto < dati.size()) {
        ssize_t n = ::write(fd, dati.data() + fatto, dati.size() - fatto);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return false;
        fatto += static_cast<size_t>(n);
    }
    return true;
}

} // namespace

std::optional<Json> analizza(const std::string& testo) {
    // File names are bytes on Linux: an agent may hand us invalid UTF-8, which the
    // parser would reject whole. Replace the bad bytes instead.
    Json v = Testo::eUtf8Valido(testo) ? Json::parse(testo, nullptr, false)
                                       : Json::parse(Testo::utf8Valido(testo), nullptr, false);
    if (v.is_discarded()) return std::nullopt;
    return v;
}

std::optional<Json> leggi(const std::string& percorso) {
    int fd = ::open(percorso.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    std::string testo;
    char buffer[65536];
    while (true) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        testo.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    if (testo.empty()) return std::nullopt;
    auto v = analizza(testo);
    if (!v || !(v->is_object() || v->is_array())) return std::nullopt;
    return v;
}

std::optional<std::string> testo(const Json& valore, bool bello) {
    if (!valore.is_object() && !valore.is_array()) return std::nullopt;
    try {
        return valore.dump(bello ? 2 : -1, ' ', false, Json::error_handler_t::replace);
    } catch (...) {
        return std::nullopt;
    }
}

bool scrivi(const Json& valore, const std::string& percorso, bool bello) {
    auto t = testo(valore, bello);
    if (!t) return false;
    *t += '\n';
    std::string temporaneo = percorso + ".sentora-tmp-" + suffissoCasuale();
    int fd = ::open(temporaneo.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    bool ok = scriviTutto(fd, *t);
    if (::close(fd) != 0) ok = false;
    if (!ok || ::rename(temporaneo.c_str(), percorso.c_str()) != 0) {
        ::unlink(temporaneo.c_str());
        return false;
    }
    return true;
}

std::optional<std::string> testoDi(const Json& oggetto, const std::string& chiave) {
    if (!oggetto.is_object()) return std::nullopt;
    auto it = oggetto.find(chiave);
    if (it == oggetto.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

} // namespace JSONFile
