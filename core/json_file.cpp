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

// Builds the value as the library's own builder does, down to `profonditaIngresso` levels;
// a container opening deeper becomes null and its contents are passed over, counted only.
class Limitato {
public:
    explicit Limitato(Json& radice) : dom_(radice, false) {}
    bool null() { return salto_ || dom_.null(); }
    bool boolean(bool v) { return salto_ || dom_.boolean(v); }
    bool number_integer(Json::number_integer_t v) { return salto_ || dom_.number_integer(v); }
    bool number_unsigned(Json::number_unsigned_t v) { return salto_ || dom_.number_unsigned(v); }
    bool number_float(Json::number_float_t v, const Json::string_t& s) { return salto_ || dom_.number_float(v, s); }
    bool string(Json::string_t& v) { return salto_ || dom_.string(v); }
    bool binary(Json::binary_t& v) { return salto_ || dom_.binary(v); }
    bool key(Json::string_t& v) { return salto_ || dom_.key(v); }
    bool start_object(std::size_t n) { return apri() || dom_.start_object(n); }
    bool start_array(std::size_t n) { return apri() || dom_.start_array(n); }
    bool end_object() { return chiudi() || dom_.end_object(); }
    bool end_array() { return chiudi() || dom_.end_array(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

private:
    // True when the container is passed over (null stands for it at its first level).
    bool apri() {
        if (salto_) {
            ++salto_;
            return true;
        }
        if (profondita_ < profonditaIngresso) {
            ++profondita_;
            return false;
        }
        salto_ = 1;
        dom_.null();
        return true;
    }
    bool chiudi() {
        if (salto_) {
            --salto_;
            return true;
        }
        --profondita_;
        return false;
    }
    nlohmann::detail::json_sax_dom_parser<Json> dom_;
    int profondita_ = 0;
    std::size_t salto_ = 0; // levels open inside the container passed over
};

} // namespace

std::optional<Json> analizzaIngresso(const std::string& testo) {
    Json v;
    Limitato costruttore(v);
    const bool letto = Testo::eUtf8Valido(testo) ? Json::sax_parse(testo, &costruttore)
                                                 : Json::sax_parse(Testo::utf8Valido(testo), &costruttore);
    if (!letto) return std::nullopt;
    return v;
}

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
