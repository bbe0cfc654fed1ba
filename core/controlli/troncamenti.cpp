// Data lost without a deletion: a file outside the project emptied (">", truncate, dd of=),
// overwritten by a copy or a move, its contents put back by git, or a folder's files made
// unreadable for good (chmod -R 000, chown -R). What the file held is gone as surely as with
// rm, so it is asked like a deletion outside the project, with its own sentence. Inside the
// project and in the temporary folders nothing is asked: the safety net keeps the project's
// files before they change. Only what exists now can be lost: a new file, /dev/null or a
// pipe is no loss.
#include "regole.h"

#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>

#include "../lingua.h"
#include "../percorsi.h"
#include "../programmi.h"
#include "../testo.h"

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

// A copy into a folder that exists now: the files it puts there over files already there. Each
// source lands below the folder by its name ("cp -r src dest" writes dest/src/...), or with its
// contents straight in the folder for rsync's "src/" and "src/.", and cp -T; a folder source
// counts only for a recursive copy, and a move's only as a file (a folder moves onto an empty
// one alone). The sources' trees are walked up to a bound: past it, or when a source cannot be
// read, the whole folder counts as replaced.
constexpr size_t maxVisitati = 4096;

struct Visita {
    size_t visitati = 0;
    bool oltre = false;
};

// Regular files below `fonte` whose twin below `base` is a regular file now.
void gemelli(const std::string& fonte, const std::string& base, Visita& v, std::vector<std::string>& persi) {
    DIR* d = ::opendir(fonte.c_str());
    if (!d) {
        v.oltre = true;
        return;
    }
    while (const dirent* x = ::readdir(d)) {
        const std::string n = x->d_name;
        if (n == "." || n == "..") continue;
        if (++v.visitati > maxVisitati) {
            v.oltre = true;
            break;
        }
        const std::string f = fonte + "/" + n;
        const std::string b = base + "/" + n;
        struct stat sf;
        struct stat sb;
        if (::lstat(f.c_str(), &sf) != 0 || ::lstat(b.c_str(), &sb) != 0) continue;
        if (S_ISDIR(sf.st_mode) && S_ISDIR(sb.st_mode)) gemelli(f, b, v, persi);
        else if (!S_ISDIR(sf.st_mode) && S_ISREG(sb.st_mode)) persi.push_back(b);
        if (v.oltre) break;
    }
    ::closedir(d);
}

void dentroLaCartella(const Effetti::Effetti& e, const Effetti::Tocco& t, const std::string& cartella,
                      std::vector<std::string>& persi) {
    const Effetti::Esecuzione& x = e.esecuzioni[static_cast<size_t>(t.esecuzione)];
    const Programmi::Letto l = Programmi::leggi(x.argomenti);
    if (l.ha("--dry-run") || l.ha("--list-only") || l.ha("--ignore-existing")) return;
    const bool rsync = l.nome == "rsync";
    // mv takes its sources away (a folder moves only onto an empty one: nothing lost)
    const bool sposta = l.nome == "mv";
    const bool ricorsivo = !sposta && (l.nome == "ditto" || l.ha("--recursive") || l.ha("--archive") || l.ha("-r") || l.ha("-R"));
    const bool contenuto = l.ha("--no-target-directory");
    Visita v;
    std::vector<std::string> trovati;
    for (const Effetti::Tocco& s : e.tocchi) {
        const Effetti::Tipo fonteTipo = sposta ? Effetti::Tipo::cancellare : Effetti::Tipo::leggere;
        if (s.esecuzione != t.esecuzione || s.tipo != fonteTipo || s.jolly) continue;
        const std::string fonte = s.kernel ? *s.kernel : s.percorso;
        const std::string nome = Percorsi::ultimo(s.percorso);
        // "." and ".." name no folder of their own: both copy what the folder holds
        std::string scritto = s.scritto;
        while (scritto.size() > 1 && scritto.back() == '/') scritto.pop_back();
        const bool punti = scritto == "." || scritto == ".." || Testo::finisceCon(scritto, "/.") ||
                           Testo::finisceCon(scritto, "/..");
        const bool soloContenuto = contenuto || punti || (rsync && Testo::finisceCon(s.scritto, "/"));
        const std::string base = soloContenuto ? cartella : cartella + "/" + nome;
        const Cosa c = cosa(fonte);
        if (c == Cosa::file) {
            if (!soloContenuto && cosa(base) == Cosa::file) trovati.push_back(base);
        } else if (c == Cosa::cartella && ricorsivo) {
            if (cosa(base) == Cosa::cartella) gemelli(fonte, base, v, trovati);
        }
        if (v.oltre) break;
    }
    if (v.oltre) {
        persi.push_back(cartella);
        return;
    }
    for (std::string& p : trovati)
        if (std::find(persi.begin(), persi.end(), p) == persi.end()) persi.push_back(std::move(p));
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
    // a copy's destination folder outside the project: what it overwrites below it
    for (const Effetti::Tocco& t : e.tocchi) {
        if (t.tipo != Effetti::Tipo::scrivere || t.figlio || t.jolly || t.esecuzione < 0) continue;
        const std::string reale = t.kernel ? *t.kernel : t.percorso;
        if (cosa(reale) != Cosa::cartella || temporaneo(reale) || nelProgetto(reale, c.radice)) continue;
        const Effetti::Esecuzione& x = e.esecuzioni[static_cast<size_t>(t.esecuzione)];
        if (x.come == Effetti::Come::ignoto || Programmi::classe(x.nome) != Programmi::Classe::copiatore || conserva(x))
            continue;
        dentroLaCartella(e, t, reale, persi);
    }
    if (persi.empty()) return std::nullopt;
    Rischio r = sovrascritti(c.radice, std::move(persi));
    r.comando = c.testo;
    return r;
}

} // namespace Controlli::Regole
