#include "lingua.h"

#include <cstdlib>
#include <cstring>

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

bool calcola() {
    return sceltaItaliano(std::getenv("SENTORA_LINGUA"), std::getenv("LANGUAGE"), std::getenv("LC_ALL"),
                          std::getenv("LC_MESSAGES"), std::getenv("LANG"));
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

namespace {
int forzata = -1;
}

void impostaPerProve(int italiano) { forzata = italiano; }

bool italiano() {
    static const bool valore = calcola();
    return forzata >= 0 ? forzata == 1 : valore;
}

std::string codice() { return italiano() ? "it" : "en"; }
std::string locale() { return italiano() ? "it_IT" : "en_US"; }

} // namespace Lingua
