// "valuta": the risk of a hook input, printed without asking anyone.
#include "controllo.h"
#include "json_file.h"
#include "registrazione.h"
#include "sottocomandi.h"

namespace Hook {

// Turns standard input into JSON, normalises it and prints the rating as one object, or null when
// there is none, with status 0 either way. Input that does not parse to an object is rated as an
// empty one.
int valuta(const Argomenti&) {
    auto dati = JSONFile::analizzaIngresso(leggiIngresso());
    Json ingresso = dati && dati->is_object() ? *dati : Json::object();
    auto rischio = Controllo::valuta(Registrazione::normalizza(ingresso));
    if (!rischio) {
        scrivi(std::string("null"));
        return 0;
    }
    Json fuori{{"motivo", rischio->motivo},
               {"frase", rischio->frase},
               {"effetto", rischio->effetto},
               {"bersagli", rischio->bersagli},
               {"cartelle", rischio->cartelle}};
    scrivi(JSONFile::testo(fuori));
    return 0;
}

} // namespace Hook
