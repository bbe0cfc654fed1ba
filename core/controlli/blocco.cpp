// The rules file's block rules, matched against the command with its inert text masked and
// against each run's normal and canonical forms: a rule written for `git reset --hard` catches
// `sudo git -C . reset -q --hard` too.
#include "regole.h"

#include <algorithm>
#include <string_view>

namespace Controlli::Regole {

namespace {

// How many times the masked command names git as a program: "git" after the start, a blank,
// a separator or a "/" of its path, and before a blank.
size_t gitNelTesto(std::string_view t) {
    size_t n = 0;
    for (size_t k = t.find("git"); k != std::string_view::npos; k = t.find("git", k + 3)) {
        const bool prima = k == 0 || std::string_view(" \t\n;&|(`/{!").find(t[k - 1]) != std::string_view::npos;
        const bool dopo = k + 3 < t.size() && std::string_view(" \t\n").find(t[k + 3]) != std::string_view::npos;
        if (prima && dopo) ++n;
    }
    return n;
}

// The git rule reads every git run of the line from the catalogue's options, whatever the
// spelling: its answer is final for the rows it gives when each git the text names is a run
// whose words are all known. A row's expression reads text and misreads some spellings (a dry
// run "clean -fn", one file put back with "checkout -- .gitignore").
bool gitLettoDalCatalogo(const Effetti::Effetti& e, const Contesto& c) {
    size_t letti = 0;
    for (const Effetti::Esecuzione& x : e.esecuzioni) {
        if (x.nome != "git") continue;
        if (x.come != Effetti::Come::percorso || !x.ignote.empty()) return false;
        ++letti;
    }
    return letti > 0 && letti >= gitNelTesto(c.mascherato);
}

} // namespace

std::optional<Rischio> blocco(const Effetti::Effetti& e, const Contesto& c) {
    if (!c.comando) return std::nullopt;
    const bool gitLetto = gitLettoDalCatalogo(e, c);
    for (const Controllo::RegolaBlocco& r : c.blocco) {
        if (gitLetto && rigaDelGit(r.descrizione)) continue;
        if (r.espressione.trovaIn(c.mascherato) || (!c.forme.empty() && r.espressione.trovaIn(c.forme)))
            return Rischio{r.descrizione, r.frase, r.effetto, {}, *c.comando, {}};
    }
    return std::nullopt;
}

} // namespace Controlli::Regole
