#include "lingua.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace Lingua {
namespace {

// The first language of a POSIX locale value: "it_IT.UTF-8" -> "it_IT", and for
// LANGUAGE's colon list its first entry. "C" and "POSIX" name no language.
std::string primaLingua(const char* valore) {
    if (!valore || !*valore) return {};
    std::string v(valore);
    v = v.substr(0, v.find(':'));
    if (v == "C" || v == "POSIX" || v.rfind("C.", 0) == 0) return {};
    return v;
}

// The settings file is small (a few keys and window places); anything past this is not ours.
constexpr size_t massimoImpostazioni = 256 * 1024;

std::string leggiPiccolo(const std::string& percorso) {
    std::string testo;
    const int fd = ::open(percorso.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return testo;
    char blocco[8192];
    while (testo.size() < massimoImpostazioni) {
        const ssize_t n = ::read(fd, blocco, sizeof blocco);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        testo.append(blocco, static_cast<size_t>(n));
    }
    ::close(fd);
    return testo;
}

std::string_view spoglia(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

std::optional<bool> forzata;
std::optional<bool> fissata;

bool calcola() {
    if (auto scelta = sceltaSalvata()) return *scelta;
    return italianoDellAmbiente();
}

} // namespace

bool sceltaItaliano(const char* sentoraLingua, const char* language, const char* lcAll,
                    const char* lcMessages, const char* lang) {
    std::string scelta;
    if (sentoraLingua) {
        scelta = sentoraLingua; // present, even empty
    } else {
        for (const char* v : {language, lcAll, lcMessages, lang}) {
            scelta = primaLingua(v);
            if (!scelta.empty()) break;
        }
        if (scelta.empty()) scelta = "en";
    }
    return scelta.rfind("it", 0) == 0;
}

bool italianoDellAmbiente() {
    return sceltaItaliano(std::getenv("SENTORA_LINGUA"), std::getenv("LANGUAGE"), std::getenv("LC_ALL"),
                          std::getenv("LC_MESSAGES"), std::getenv("LANG"));
}

std::string fileImpostazioni() {
    std::string base;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        // No account lookup: the hook is linked statically, and a session without HOME has no
        // app settings of its own to follow.
        const char* casa = std::getenv("HOME");
        if (!casa || !*casa) return {};
        base = std::string(casa) + "/.config";
    }
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    return base + "/it.vandrel.sentora.ini";
}

std::optional<bool> sceltaNelTesto(const std::string& testo) {
    bool generale = true; // lines before any section belong to it
    std::optional<bool> scelta;
    size_t inizio = 0;
    while (inizio < testo.size()) {
        size_t fine = testo.find('\n', inizio);
        if (fine == std::string::npos) fine = testo.size();
        const std::string_view riga = spoglia(std::string_view(testo).substr(inizio, fine - inizio));
        inizio = fine + 1;
        if (riga.empty() || riga.front() == ';' || riga.front() == '#') continue;
        if (riga.front() == '[') {
            generale = riga == "[General]";
            continue;
        }
        if (!generale) continue;
        const size_t uguale = riga.find('=');
        if (uguale == std::string_view::npos || spoglia(riga.substr(0, uguale)) != chiaveImpostazioni) continue;
        std::string_view valore = spoglia(riga.substr(uguale + 1));
        if (valore.size() >= 2 && valore.front() == '"' && valore.back() == '"') valore = valore.substr(1, valore.size() - 2);
        // The last line with the key wins, as in the app's own reading.
        if (valore.rfind("it", 0) == 0) scelta = true;
        else if (valore.rfind("en", 0) == 0) scelta = false;
        else scelta.reset();
    }
    return scelta;
}

std::optional<bool> sceltaSalvata() {
    const std::string file = fileImpostazioni();
    if (file.empty()) return std::nullopt;
    return sceltaNelTesto(leggiPiccolo(file));
}

void fissa(bool italiano) { fissata = italiano; }

void impostaPerProve(int italiano) {
    if (italiano < 0) forzata.reset();
    else forzata = italiano == 1;
}

bool italiano() {
    if (forzata) return *forzata;
    if (fissata) return *fissata;
    static const bool valore = calcola();
    return valore;
}

std::string codice() { return italiano() ? "it" : "en"; }
std::string locale() { return italiano() ? "it_IT" : "en_US"; }

} // namespace Lingua
