// "sentora-hook rete <verb> ...": the safety net from the command line.
#include <charconv>
#include <cstdint>

#include "registrazione.h"
#include "rete_sicurezza.h"
#include "sottocomandi.h"
#include "testo.h"

namespace Hook {
namespace {

const char* usoRete = "uso: sentora-hook rete elenco|salva <agente>|ripristina <id> [<n> da 0]|pulizia\n";

std::string compatto(const Json& v, const char* altrimenti) {
    auto t = JSONFile::testo(v);
    return t ? *t : std::string(altrimenti);
}

int elenco(const Argomenti&) {
    std::string uscita;
    for (const Json& scheda : ReteSicurezza::schede()) uscita += compatto(scheda, "{}") + "\n";
    scrivi(uscita);
    return 0;
}

int salva(const Argomenti& a) {
    std::string agente = a.ha(3) ? a.terzo() : std::string("prova");
    auto ingresso = JSONFile::analizzaIngresso(leggiIngresso());
    Json oggetto = ingresso && ingresso->is_object() ? *ingresso : Json::object();
    auto id = ReteSicurezza::salva(agente, Registrazione::normalizza(oggetto));
    scrivi(id ? *id : std::string("null"));
    return 0;
}

int ripristina(const Argomenti& a) {
    if (!a.ha(3)) {
        scrivi(std::string("manca l'id della copia\n"));
        return 2;
    }
    std::optional<long long> numero = a.ha(4) ? Testo::intero(a.quarto()) : std::nullopt;
    ReteSicurezza::EsitoRipristino r = ReteSicurezza::ripristina(a.terzo(), numero);
    Json uscita = {{"ok", r.ok},
                   {"ripristinati", r.ripristinati},
                   {"salvataggio", r.salvataggio ? Json(*r.salvataggio) : Json(nullptr)},
                   {"errore", r.errore ? Json(*r.errore) : Json(nullptr)}};
    // Only when the save had left something out of the restored copies: the answer is
    // otherwise the same as ever for the programs that read it.
    if (!r.saltati.empty()) uscita["saltati"] = r.saltati;
    if (!r.collegamenti.empty()) uscita["collegamenti"] = r.collegamenti;
    if (!r.collegamentiFuori.empty()) uscita["collegamenti_fuori"] = r.collegamentiFuori;
    scrivi(compatto(uscita, "{}"));
    return r.ok ? 0 : 1;
}

int pulizia(const Argomenti&) {
    ReteSicurezza::EsitoPulizia r = ReteSicurezza::pulizia(true);
    scrivi(compatto(Json{{"eliminate", r.eliminate}, {"byte_rimasti", r.byteRimasti}}, "{}"));
    return 0;
}

struct Verbo {
    const char* parola;
    Sottocomando esegui;
};

// Compared exactly, in this order. New verbs go in their place in the list; the usage
// text names only those meant for people.
const Verbo verbi[] = {
    {"elenco", elenco},
    {"salva", salva},
    {"ripristina", ripristina},
    {"avviso", reteAvviso},
    {"scelta", reteScelta},
    {"conflitti", reteConflitti},
    {"pulizia", pulizia},
};

} // namespace

int rete(const Argomenti& a) {
    std::string verbo = a.ha(2) ? a.secondo : std::string();
    for (const Verbo& v : verbi)
        if (verbo == v.parola) return v.esegui(a);
    scrivi(std::string(usoRete));
    return 2;
}

} // namespace Hook
