/*
 * Finds the project root in two tries: a prefix test against the projects folder, then a climb
 * through the parents to the nearest .git, with the normalised folder as the fallback.
 */
#include "rischio.h"

#include "percorsi.h"

namespace Controllo {

std::string radice(const std::string& cartella) {
    std::string normale = Percorsi::normale(cartella);
    std::string progetti = Percorsi::cartellaProgetti();
    // The added slash keeps /h/p2 from matching /h/p; with /h/p as projects folder, /h/p/app/src
    // gives /h/p/app.
    if (!progetti.empty() && normale.rfind(progetti + "/", 0) == 0) {
        std::string resto = normale.substr(progetti.size() + 1);
        size_t da = resto.find_first_not_of('/');
        if (da != std::string::npos) {
            size_t fine = resto.find('/', da);
            return progetti + "/" + resto.substr(da, fine == std::string::npos ? std::string::npos : fine - da);
        }
    }
    std::string casa = Percorsi::casa();
    std::string attuale = normale;
    while (!attuale.empty() && attuale != "/" && attuale != casa) {
        if (Percorsi::esiste(attuale + "/.git")) return attuale;
        std::string padre = Percorsi::genitore(attuale);
        if (padre == "/" || padre == attuale) break;
        attuale = padre;
    }
    return normale;
}

} // namespace Controllo
