#include "json_file.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "file.h"
#include "testo.h"

namespace JSONFile {

// Deeper nesting of arrays and objects is refused: rendering and freeing such a value
// recurse once per level, and no input of ours is anywhere near.
constexpr int profonditaMassima = 512;

namespace {

bool troppoProfondo(const std::string& testo) {
    int prof = 0;
    bool stringa = false;
    for (size_t i = 0; i < testo.size(); ++i) {
        char c = testo[i];
        if (stringa) {
            if (c == '\\') ++i;
            else if (c == '"') stringa = false;
            continue;
        }
        if (c == '"') {
            stringa = true;
        } else if (c == '[' || c == '{') {
            if (++prof > profonditaMassima) return true;
        } else if (c == ']' || c == '}') {
            --prof;
        }
    }
    return false;
}

} // namespace

std::optional<Json> analizza(const std::string& testo) {
    if (troppoProfondo(testo)) return std::nullopt;
    // File names are bytes on Linux: an agent may hand us invalid UTF-8, which the
    // parser would reject whole. Replace the bad bytes instead.
    Json v = Testo::eUtf8Valido(testo) ? Json::parse(testo, nullptr, false)
                                       : Json::parse(Testo::utf8Valido(testo), nullptr, false);
    if (v.is_discarded()) return std::nullopt;
    return v;
}

std::optional<Json> leggi(const std::string& percorso) {
    auto testo = File::leggiRegolare(percorso);
    if (!testo || testo->empty()) return std::nullopt;
    auto v = analizza(*testo);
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
    return File::scriviAtomico(percorso, *t + "\n");
}

std::optional<std::string> testoDi(const Json& oggetto, const std::string& chiave) {
    if (!oggetto.is_object()) return std::nullopt;
    auto it = oggetto.find(chiave);
    if (it == oggetto.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

} // namespace JSONFile
