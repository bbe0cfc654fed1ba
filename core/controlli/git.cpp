// git commands that lose work for good, in every spelling the catalogue reads: uncommitted work
// thrown away, remote history rewritten or deleted, a branch deleted whatever it holds. The
// reason and its sentences are the rules file's own rows, so a user who took a row out of the
// file is not asked for it here either; the target is the tree the command works on (-C,
// --work-tree), which may be another project's.
#include "regole.h"

#include <algorithm>
#include <sys/stat.h>

#include "../percorsi.h"
#include "../programmi.h"

namespace Controlli::Regole {

namespace {

using Perdita = Programmi::PerditaGit;

const char* descrizione(Perdita::Tipo t) {
    switch (t) {
    case Perdita::Tipo::modifiche: return "modifiche di git scartate";
    case Perdita::Tipo::remoto: return "push forzato";
    case Perdita::Tipo::ramo: return "ramo di git cancellato";
    case Perdita::Tipo::nessuna: break;
    }
    return "";
}

bool cartella(const std::string& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Paths that name more than one file's changes: the tree, a folder, a pattern, git's own
// "magic" forms. Putting back one named file is an everyday edit.
bool moltiFile(const std::vector<std::string>& percorsi, const std::optional<std::string>& albero) {
    for (const std::string& p : percorsi) {
        if (p.empty() || p[0] == ':' || p == "." || p == ".." || p.find_first_of("*?[") != std::string::npos) return true;
        if (p[0] != '/' && !albero) return true; // in a folder not known: no telling
        const std::string assoluto = p[0] == '/' ? Percorsi::normale(p) : Percorsi::normale(*albero + "/" + p);
        if (cartella(assoluto)) return true;
    }
    return false;
}

} // namespace

bool rigaDelGit(const std::string& d) {
    for (Perdita::Tipo t : {Perdita::Tipo::modifiche, Perdita::Tipo::remoto, Perdita::Tipo::ramo})
        if (d == descrizione(t)) return true;
    return false;
}

std::optional<Rischio> git(const Effetti::Effetti& e, const Contesto& c) {
    for (const Effetti::Esecuzione& x : e.esecuzioni) {
        if (x.come != Effetti::Come::percorso || x.nome != "git" || x.argomenti.empty()) continue;
        const Programmi::Letto l = Programmi::leggi(x.argomenti);
        const Perdita p = Programmi::perditaGit(l);
        if (p.tipo == Perdita::Tipo::nessuna) continue;
        // the tree it works on: -C and --work-tree from the folder it runs in
        std::optional<std::string> albero = x.cartella;
        const Programmi::Usi u = Programmi::usi(l);
        if (u.cartella) {
            if ((*u.cartella)[0] == '/') albero = Percorsi::normale(*u.cartella);
            else if (albero) albero = Percorsi::normale(*albero + "/" + *u.cartella);
        }
        const bool ignoti = std::any_of(l.indiciOperandi.begin(), l.indiciOperandi.end(), [&](size_t i) {
            return std::find(x.ignote.begin(), x.ignote.end(), i) != x.ignote.end();
        });
        if (!p.percorsi.empty() && !ignoti && !moltiFile(p.percorsi, albero)) continue;
        const std::string motivo = descrizione(p.tipo);
        for (const Controllo::RegolaBlocco& r : c.blocco)
            if (r.descrizione == motivo) {
                std::vector<std::string> bersagli;
                if (albero && p.tipo == Perdita::Tipo::modifiche) bersagli.push_back(*albero);
                return Rischio{r.descrizione, r.frase, r.effetto, std::move(bersagli), c.testo, {}};
            }
    }
    return std::nullopt;
}

} // namespace Controlli::Regole
