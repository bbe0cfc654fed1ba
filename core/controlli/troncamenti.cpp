// Data lost without a deletion: a file outside the project emptied (">", truncate, dd of=),
// overwritten by a copy or a move, its contents put back by git, or a folder's files made
// unreadable for good (chmod -R 000, chown -R). What the file held is gone as surely as with
// rm, so it is asked like a deletion outside the project, with its own sentence. Inside the
// project and in the temporary folders nothing is asked: the safety net keeps the project's
// files before they change. Only what exists now can be lost: a new file, /dev/null or a
// pipe is no loss.
#include "regole.h"

#include <algorithm>
#include <sys/stat.h>

#include "../lingua.h"
#include "../percorsi.h"
#include "../programmi.h"

namespace Controlli::Regole {

namespace {

enum class Cosa { nulla, file, cartella };

Cosa cosa(const std::string& p) {
    struct stat st;
    if (::stat(p.c_str(), &st) != 0) return Cosa::nulla;
    if (S_ISREG(st.st_mode)) return Cosa::file;
    if (S_ISDIR(st.st_mode)) return Cosa::cartella;
    return Cosa::nulla;
}

// A copy or a move that keeps what its destination held: -n, a backup, a question first, or
// (ln) no -f, which refuses an existing name.
bool conserva(const Effetti::Esecuzione& x) {
    const Programmi::Letto l = Programmi::leggi(x.argomenti);
    if (l.ha("--no-clobber") || l.ha("--backup") || l.ha("-b") || l.ha("--interactive") || l.ha("-i")) return true;
    if (const Programmi::OpzioneLetta* u = l.opzione("--update"); u && u->valore && *u->valore == "none") return true;
    if (l.nome == "ln" || l.nome == "link") return !l.ha("--force");
    // git mv refuses an existing destination without -f
    if (l.nome == "git") return !l.ha("--force");
    return false;
}

// What the touch may lose: the file it names, or for a folder with everything below it (git
// putting back a tree, chmod -R) the folder.
std::optional<std::string> perso(const Effetti::Effetti& e, const Effetti::Tocco& t) {
    const std::string reale = t.kernel ? *t.kernel : t.percorso;
    const Cosa c = cosa(reale);
    if (t.tipo == Effetti::Tipo::troncare) {
        if (c == Cosa::file || (c == Cosa::cartella && t.sotto)) return reale;
        return std::nullopt;
    }
    // a copy's or a move's destination that is a file now
    if (t.tipo != Effetti::Tipo::scrivere || t.esecuzione < 0 || c != Cosa::file) return std::nullopt;
    const Effetti::Esecuzione& x = e.esecuzioni[static_cast<size_t>(t.esecuzione)];
    if (x.come == Effetti::Come::ignoto) return std::nullopt;
    const Programmi::Letto l = Programmi::leggi(x.argomenti);
    if (l.classe != Programmi::Classe::copiatore || conserva(x)) return std::nullopt;
    return reale;
}

Rischio sovrascritti(const std::string& radice, std::vector<std::string> persi) {
    const std::string nome = radice == "/" ? "/" : Percorsi::ultimo(radice);
    std::string frase;
    if (persi.size() == 1 && cosa(persi[0]) == Cosa::cartella)
        frase = L("sostituire il contenuto di una cartella fuori dal progetto " + nome,
                  "replace the contents of a folder outside the project " + nome);
    else if (persi.size() == 1)
        frase = L("svuotare o sovrascrivere un file fuori dal progetto " + nome,
                  "empty or overwrite a file outside the project " + nome);
    else
        frase = L("svuotare o sovrascrivere " + std::to_string(persi.size()) + " file fuori dal progetto " + nome,
                  "empty or overwrite " + std::to_string(persi.size()) + " files outside the project " + nome);
    return Rischio{Controllo::motivoFuori,
                   frase,
                   L("Sta lavorando su " + nome +
                         " ma vuole sostituire il contenuto di file altrove: quello che contengono ora andrebbe "
                         "perso come con una cancellazione, senza cestino.",
                     "It's working on " + nome +
                         " but wants to replace the contents of files elsewhere: what they hold now would be lost "
                         "as with a deletion, with no Trash."),
                   std::move(persi),
                   "",
                   {}};
}

} // namespace

std::optional<Rischio> troncamenti(const Effetti::Effetti& e, const Contesto& c) {
    if (!c.comando) return std::nullopt; // a file tool's change is saved by the safety net first
    std::vector<std::string> persi;
    for (const Effetti::Tocco& t : e.tocchi) {
        if (t.tipo != Effetti::Tipo::troncare && t.tipo != Effetti::Tipo::scrivere) continue;
        const std::optional<std::string> p = perso(e, t);
        if (!p || temporaneo(*p) || nelProgetto(*p, c.radice)) continue;
        if (std::find(persi.begin(), persi.end(), *p) == persi.end()) persi.push_back(*p);
    }
    if (persi.empty()) return std::nullopt;
    Rischio r = sovrascritti(c.radice, std::move(persi));
    r.comando = c.testo;
    return r;
}

} // namespace Controlli::Regole
