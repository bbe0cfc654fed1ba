// "rete avviso", "rete scelta", "rete conflitti": a card's deletion notice, the decision
// on it and the files a restore of one copy would overwrite. Listed in the verb table of
// rete.cpp.
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>

#include "avviso_cancellazione.h"
#include "rete_sicurezza.h"
#include "riga_comando.h"
#include "sottocomandi.h"
#include "testo.h"

namespace Hook {
namespace {

// The first card of the store whose "id" is the given text.
std::optional<Json> trovaScheda(const std::string& id, const std::vector<Json>& schede) {
    for (const auto& s : schede)
        if (JSONFile::testoDi(s, "id") == std::optional<std::string>(id)) return s;
    return std::nullopt;
}

double decimale(const std::string& t) {
    if (t.empty()) return 0;
    char* fine = nullptr;
    double v = std::strtod(t.c_str(), &fine);
    if (fine == t.c_str() || *fine != '\0' || !std::isfinite(v)) return 0;
    return v;
}

} // namespace

int reteAvviso(const Argomenti& a) {
    if (!a.ha(3)) {
        scrivi(std::string("null"));
        return 0;
    }
    auto scheda = trovaScheda(a.terzo(), ReteSicurezza::schede());
    auto avviso = scheda ? ReteSicurezza::avvisoCancellazione(*scheda) : std::nullopt;
    if (!avviso) {
        scrivi(std::string("null"));
        return 0;
    }
    Json j = {{"titolo", avviso->titolo},
              {"testo", avviso->testo},
              {"numeri", avviso->numeri},
              {"originali", avviso->originali}};
    scrivi(JSONFile::testo(j).value_or("null"));
    return 0;
}

int reteScelta(const Argomenti& a) {
    if (!a.ha(3)) {
        scrivi(std::string("null\n"));
        return 0;
    }
    auto schede = ReteSicurezza::schede();
    auto scheda = trovaScheda(a.terzo(), schede);
    auto avviso = scheda ? ReteSicurezza::avvisoCancellazione(*scheda) : std::nullopt;
    if (!avviso) {
        scrivi(std::string("null\n"));
        return 0;
    }
    double eta = decimale(a.quarto());
    auto s = ReteSicurezza::scelta(*scheda, *avviso, schede, ReteSicurezza::righeDopo(), eta);
    scrivi(ReteSicurezza::nomeScelta(s) + "\n");
    return 0;
}

int reteConflitti(const Argomenti& a) {
    auto numero = Testo::intero(a.quarto());
    if (!a.ha(4) || !numero) {
        scrivi(std::string("uso: rete conflitti <id> <n>\n"));
        return 2;
    }
    Json j = {{"conflitti", ReteSicurezza::conflitti(a.terzo(), *numero)}};
    scrivi(JSONFile::testo(j).value_or("{}"));
    return 0;
}

} // namespace Hook
