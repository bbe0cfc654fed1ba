// The analysis of rm commands: from the command text and the folder it starts in,
// whether an rm deletes outside the project, the whole project (or a folder holding it),
// or something whose place cannot be worked out. It reads the disk only to tell a
// folder from a file, and never changes anything.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <glob.h>
#include <map>
#include <sys/stat.h>

#include "controllo.h"
#include "lessico.h"
#include "lingua.h"
#include "corrispondenze.h"
#include "percorsi.h"
#include "programmi.h"
#include "testo.h"
#include "tocchi.h"

namespace Controllo {
namespace {

// Folders whose contents are disposable: deleting in them is never a risk.
const std::vector<std::string>& temporanee() {
    static const std::vector<std::string> cartelle = {
        "/tmp/", "/private/tmp/", "/var/folders/", "/private/var/folders/", "/var/tmp/"};
    return cartelle;
}

std::string fraseNonVerificabile() {
    return L("cancellare qualcosa in un percorso che non si può verificare",
             "delete something in a path that can't be checked");
}

Rischio nonVerificabile(const std::string& effetto, std::vector<std::string> bersagli) {
    return Rischio{motivoNonVerificabile, fraseNonVerificabile(), effetto, std::move(bersagli), "", {}};
}

Rischio variabile(const std::string& operando) {
    return nonVerificabile(
        L("Il percorso dipende da una variabile: non si sa cosa verrebbe cancellato. "
          "Le cancellazioni non passano dal cestino.",
          "The path depends on a variable: there's no way to know what would be deleted. "
          "Deletions don't go to the Trash."),
        {operando});
}

Rischio cartellaIgnota(const std::string& operando) {
    return nonVerificabile(
        L("Il comando cambia cartella in un modo che non si può calcolare: non si sa cosa "
          "verrebbe cancellato. Le cancellazioni non passano dal cestino.",
          "The command changes folder in a way that can't be worked out: there's no way to "
          "know what would be deleted. Deletions don't go to the Trash."),
        {operando});
}

Rischio jollyTroppoVasto(const std::string& operando) {
    return nonVerificabile(
        L("Il percorso ha dei caratteri jolly che coprono troppe cartelle per controllarle tutte: "
          "non si sa cosa verrebbe cancellato. Le cancellazioni non passano dal cestino.",
          "The path has wildcards that cover too many folders to check them all: there's no way "
          "to know what would be deleted. Deletions don't go to the Trash."),
        {operando});
}

Rischio bersagliDaAltri(const std::string& comando) {
    return nonVerificabile(
        L("I file da cancellare li sceglie un altro comando (xargs, parallel, find) mentre "
          "gira: non si sa cosa verrebbe cancellato. Le cancellazioni non passano dal cestino.",
          "The files to delete are picked by another command (xargs, parallel, find) while "
          "it runs: there's no way to know what would be deleted. Deletions don't go to the Trash."),
        {comando});
}

Rischio virgoletteAperte(std::vector<std::string> bersagli) {
    return nonVerificabile(
        L("Il comando ha delle virgolette non chiuse: non si sa su quali percorsi agirebbe. "
          "Le cancellazioni non passano dal cestino.",
          "The command has an unclosed quote: there's no way to know which paths it would "
          "act on. Deletions don't go to the Trash."),
        std::move(bersagli));
}

Rischio programmaIgnoto(const std::string& parola) {
    return nonVerificabile(
        L("Il programma da eseguire dipende da una variabile e i suoi argomenti toccano percorsi "
          "delicati: potrebbe essere rm. Le cancellazioni non passano dal cestino.",
          "The program to run depends on a variable and its arguments reach sensitive paths: it "
          "could be rm. Deletions don't go to the Trash."),
        {parola});
}

bool eRm(const std::string& parola) { return Lessico::nomeProgramma(parola) == "rm"; }

// A redirection operator word ("2>", ">>", "<", "&>", "<<<"...): the next word is its
// file or text, never an operand.
bool redirezione(const std::string& w) {
    size_t k = 0;
    while (k < w.size() && std::isdigit(static_cast<unsigned char>(w[k]))) ++k;
    std::string_view r = std::string_view(w).substr(k);
    for (const char* op : {"<", ">", ">>", ">|", "<>", "<&", ">&", "&>", "&>>", "<<", "<<-", "<<<"})
        if (r == op) return true;
    return false;
}

// A duplication written in one word: "2>&1", ">&2", "<&-".
bool duplicazione(const std::string& w) {
    size_t k = 0;
    while (k < w.size() && std::isdigit(static_cast<unsigned char>(w[k]))) ++k;
    if (k + 2 > w.size() || (w[k] != '<' && w[k] != '>') || w[k + 1] != '&') return false;
    std::string_view t = std::string_view(w).substr(k + 2);
    return !t.empty() && t.find_first_not_of("0123456789-") == std::string_view::npos;
}

std::vector<std::string> operandi(const std::vector<std::string>& parole, size_t dopo) {
    std::vector<std::string> fuori;
    bool fineOpzioni = false;
    for (size_t i = dopo + 1; i < parole.size(); ++i) {
        const std::string& w = parole[i];
        if (duplicazione(w)) continue;
        if (redirezione(w)) {
            ++i;
            continue;
        }
        if (w == "--") {
            fineOpzioni = true;
            continue;
        }
        if (!fineOpzioni && !w.empty() && w[0] == '-') continue;
        fuori.push_back(w);
    }
    return fuori;
}

bool jolly(const std::string& p) { return p.find_first_of("*?[") != std::string::npos; }

// The paths a glob operand stands for. A last component that is only "*" or ".*" empties
// its folder: it stands for the folder. Any other glob names files in a folder: the
// matches on disk, or, when nothing matches yet, the pattern as a name in its folder.
// Over `massimo` matches, what is deleted lies below the folder before the first glob
// (`dentro`). A pattern whose walk over the disk gave up before it ended stands for
// nothing that can be checked (`incompleta`).
struct Espansione {
    std::vector<std::string> percorsi;
    bool dentro = false;
    bool incompleta = false;
};
Espansione espandiJolly(const std::string& percorso, size_t massimo = 4096) {
    size_t primo = percorso.find_first_of("*?[");
    if (primo == std::string::npos) return {{percorso}};
    size_t inizio = percorso.rfind('/', primo);
    std::string cartella = inizio == std::string::npos ? "." : (inizio == 0 ? "/" : percorso.substr(0, inizio));
    size_t fine = percorso.find('/', primo);
    std::string componente = percorso.substr(inizio == std::string::npos ? 0 : inizio + 1,
                                             fine == std::string::npos ? std::string::npos : fine - inizio - 1);
    bool tutto = (componente == "*" || componente == ".*") && fine == std::string::npos;
    if (tutto) return {{cartella}};
    bool completo = true;
    std::vector<std::string> fuori = Percorsi::corrispondenze(percorso, 20000, completo);
    if (!completo) return {{}, false, true};
    if (fuori.size() > massimo) return {{cartella}, true};
    if (fuori.empty()) fuori.push_back(percorso);
    return {fuori};
}

// A path through a link, as rm reaches it: a link made earlier in the same command
// ("ln -s ~ h && rm -rf h/") or one on disk, followed when the path goes on past it
// or ends in "/" (GNU rm then empties the link's target).
std::string attraversoLink(const std::string& percorso, bool barraFinale,
                           const std::map<std::string, std::string>& link) {
    for (const auto& [nome, bersaglio] : link) {
        if (percorso == nome && barraFinale) return bersaglio;
        if (Testo::iniziaCon(percorso, nome + "/")) return Percorsi::normale(bersaglio + percorso.substr(nome.size()));
    }
    struct stat st;
    if (barraFinale && lstat(percorso.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char buf[PATH_MAX];
        if (percorso.size() < PATH_MAX && ::realpath(percorso.c_str(), buf)) return buf;
    }
    return percorso;
}

bool eCartella(const std::string& percorso) {
    struct stat st;
    return stat(percorso.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// find's starting points: the words after it up to its first expression word.
std::vector<std::string> partenzeDiFind(const std::vector<std::string>& parole, size_t find) {
    std::vector<std::string> v;
    size_t i = find + 1;
    while (i < parole.size() && (parole[i] == "-H" || parole[i] == "-L" || parole[i] == "-P" ||
                                 Testo::iniziaCon(parole[i], "-O") || parole[i] == "-D")) {
        i += parole[i] == "-D" ? 2 : 1;
    }
    for (; i < parole.size(); ++i) {
        const std::string& w = parole[i];
        if (w.empty() || w[0] == '-' || w == "(" || w == "!" || w == "\\(") break;
        v.push_back(w);
    }
    if (v.empty()) v.push_back(".");
    return v;
}

class Giudizio {
public:
    Giudizio(const std::string& radice, const std::map<std::string, std::string>& link)
        : radice_(radice), link_(link), casa_(Percorsi::casa()) {}

    // One operand of a deletion in `cartella`. `dentroVa`: a place below which things
    // are deleted (find's starting point) rather than the place itself.
    std::optional<Rischio> operando(const std::string& operando, const std::optional<std::string>& cartella,
                                    bool dentroVa = false) {
        if (operando.find_first_of("$`") != std::string::npos) return variabile(operando);
        // "~+" and "~-" were expanded by bash's reading; dash leaves them as they are.
        auto t = Percorsi::espandiTildeUtenti(operando, casa_);
        if (!t) return variabile(operando);
        bool barraFinale = t->size() > 1 && (t->back() == '/' || Testo::finisceCon(*t, "/."));
        bool assoluto = !t->empty() && (*t)[0] == '/';
        if (!assoluto && !cartella) return cartellaIgnota(operando);
        std::string base = assoluto ? *t : (t->empty() ? *cartella : *cartella + "/" + *t);
        Espansione e = jolly(base) ? espandiJolly(base) : Espansione{{base}};
        if (e.incompleta) return jollyTroppoVasto(operando);
        for (const std::string& p : e.percorsi) {
            std::string percorso = attraversoLink(Percorsi::normale(p), barraFinale, link_);
            if (auto r = uno(percorso, dentroVa || e.dentro)) return r;
            // "a/link/../x": the kernel climbs from the link's target, not from "a".
            if (auto grezzo = Tocchi::conPuntiPunti(p, cartella.value_or("/")))
                if (auto reale = Tocchi::risolvi(*grezzo, cartella.value_or("/"), link_); reale && *reale != percorso)
                    if (auto r = uno(*reale, dentroVa || e.dentro)) return r;
        }
        return std::nullopt;
    }

    std::optional<Rischio> esito() const {
        if (fuori_.empty()) return std::nullopt;
        return cancellaFuori(radice_, fuori_);
    }

private:
    std::optional<Rischio> uno(const std::string& percorso, bool dentroVa) {
        for (const std::string& t : temporanee())
            if (Testo::iniziaCon(percorso + "/", t)) return std::nullopt;
        bool dentroProgetto = radice_ != casa_ && radice_ != "/" &&
                              (percorso == radice_ || Testo::iniziaCon(percorso, radice_ + "/"));
        if (dentroVa && dentroProgetto) return std::nullopt;
        if (Percorsi::dentro(radice_, percorso) && !dentroVa) return cancellaProgetto(radice_, percorso);
        if (!dentroProgetto) fuori_.push_back(percorso);
        return std::nullopt;
    }

    const std::string& radice_;
    const std::map<std::string, std::string>& link_;
    std::string casa_;
    std::vector<std::string> fuori_;
};

// "ln -s TARGET NAME" (or "ln -s TARGET" into the folder): the link it makes, as
// absolute paths; nothing for any other command or a place that cannot be known.
void linkCreati(const Tocchi::Operazione& op, std::map<std::string, std::string>& link) {
    const std::vector<std::string>& parole = op.parole;
    if (std::string_view(op.nome) != "ln" || !op.cartella) return;
    bool simbolico = false;
    std::vector<std::string> opz;
    bool fine = false;
    for (size_t i = 1; i < parole.size(); ++i) {
        const std::string& w = parole[i];
        if (!fine && w == "--") {
            fine = true;
            continue;
        }
        if (!fine && w.size() > 1 && w[0] == '-') {
            simbolico = simbolico || w == "--symbolic" || (w[1] != '-' && w.find('s') != std::string::npos);
            continue;
        }
        opz.push_back(w);
    }
    if (!simbolico || opz.empty() || opz.size() > 2) return;
    auto assoluto = [&](const std::string& w, const std::string& base) -> std::optional<std::string> {
        auto t = Percorsi::espandiTildeUtenti(w, Percorsi::casa());
        if (!t || t->find_first_of("$`") != std::string::npos) return std::nullopt;
        return Percorsi::normale(!t->empty() && (*t)[0] == '/' ? *t : base + "/" + *t);
    };
    std::string nome = opz.size() == 2 ? opz[1] : Percorsi::ultimo(opz[0]);
    auto posto = assoluto(nome, *op.cartella);
    if (!posto) return;
    if (eCartella(*posto)) posto = *posto + "/" + Percorsi::ultimo(opz[0]); // ln -s x folder/
    // a relative target is read from the link's own folder
    auto bersaglio = assoluto(opz[0], Percorsi::genitore(*posto));
    if (bersaglio) link[*posto] = *bersaglio;
}

// Programs other than rm that delete: what they delete, judged as rm's operands. The
// segment's own words from `programma` on; nothing when the command deletes nothing.
struct Cancellazione {
    std::vector<std::string> operandi;
    bool dentro = false;               // below these places (git clean) rather than the places
    std::optional<std::string> base;   // the folder the operands are taken from, when not the segment's
};

std::optional<Cancellazione> altroCancellatore(const std::vector<std::string>& parole, size_t programma) {
    if (programma >= parole.size()) return std::nullopt;
    std::string_view nome = Lessico::nomeProgramma(parole[programma]);
    if (nome == "unlink" || nome == "rmdir") return Cancellazione{operandi(parole, programma), false, std::nullopt};
    // shred, rsync and git clean delete only with some options: read as the catalogue says
    const std::span<const std::string> comando(parole.data() + programma, parole.size() - programma);
    if (nome == "shred") {
        const Programmi::Letto l = Programmi::leggi(comando);
        if (!l.ha("--remove") && !l.ha("-u")) return std::nullopt;
        return Cancellazione{l.operandi, false, std::nullopt};
    }
    if (nome == "rsync") {
        const Programmi::Letto l = Programmi::leggi(comando);
        const bool elimina = std::any_of(l.opzioni.begin(), l.opzioni.end(), [](const Programmi::OpzioneLetta& o) {
            return o.nome == "--del" || Testo::iniziaCon(o.nome, "--delete");
        });
        const bool sorgenti = l.ha("--remove-source-files");
        const std::vector<std::string>& op = l.operandi;
        if ((!elimina && !sorgenti) || op.size() < 2) return std::nullopt;
        // a place on another machine ("host:path", "rsync://") is not this disk
        auto remoto = [](const std::string& w) {
            size_t duepunti = w.find(':');
            return duepunti != std::string::npos && w.find('/') > duepunti;
        };
        Cancellazione c;
        if (elimina && !remoto(op.back())) c.operandi.push_back(op.back());
        if (sorgenti)
            for (size_t i = 0; i + 1 < op.size(); ++i)
                if (!remoto(op[i])) c.operandi.push_back(op[i]);
        if (c.operandi.empty()) return std::nullopt;
        return c;
    }
    if (nome == "git") {
        const Programmi::Letto l = Programmi::leggi(comando);
        if (l.sottocomandi.empty() || l.sottocomandi[0] != "clean") return std::nullopt;
        // -C folders add up; --work-tree names the work tree outright
        std::optional<std::string> cartella, alberoDiLavoro;
        for (const Programmi::OpzioneLetta& o : l.opzioni) {
            if (!o.globale || !o.valore) continue;
            if (o.nome == "-C") cartella = cartella ? Percorsi::normale(*cartella + "/" + *o.valore) : *o.valore;
            if (o.nome == "--work-tree") alberoDiLavoro = *o.valore;
        }
        const bool forza = l.ha("--force"), prova = l.ha("--dry-run");
        std::vector<std::string> op = l.operandi;
        if (!forza || prova) return std::nullopt;
        if (op.empty()) op.push_back(".");
        Cancellazione c{op, true, std::nullopt};
        // the work tree named outright; -C moves where git starts (and where a relative
        // work tree is taken from)
        if (alberoDiLavoro && cartella && (*alberoDiLavoro)[0] != '/' && (*alberoDiLavoro)[0] != '~')
            alberoDiLavoro = *cartella + "/" + *alberoDiLavoro;
        c.base = alberoDiLavoro ? alberoDiLavoro : cartella;
        return c;
    }
    return std::nullopt;
}

bool traInvolucri(const Tocchi::Operazione& op, std::string_view nome) {
    return std::any_of(op.involucri.begin(), op.involucri.end(), [&](const std::string& i) { return i == nome; });
}

// The operation hands rm paths that find picks below starting points inside the project
// ("find build -name '*.o' -print0 | xargs -0 rm -f"): those starting points are what
// is judged. Nothing when the operation before is no such find.
const Tocchi::Operazione* findPrima(const std::vector<Tocchi::Operazione>& ops, size_t i) {
    if (i == 0) return nullptr;
    const Tocchi::Operazione& f = ops[i - 1];
    if (f.nome != "find" || !f.involucri.empty()) return nullptr;
    for (const std::string& w : f.parole)
        if (w == "-L" || w == "-follow" || w == "-exec" || w == "-execdir" || w == "-ok" || w == "-okdir") return nullptr;
    return &f;
}

std::optional<Rischio> operazione(const std::vector<Tocchi::Operazione>& ops, size_t indice, const std::string& radice,
                                  const std::map<std::string, std::string>& link) {
    const Tocchi::Operazione& op = ops[indice];
    const std::vector<std::string>& parole = op.parole;
    if (parole.empty()) return std::nullopt;
    auto comeScritto = [&op, &parole] {
        std::vector<std::string> tutto = op.involucri;
        tutto.insert(tutto.end(), parole.begin(), parole.end());
        return Testo::unisci(tutto, " ");
    };
    Giudizio giudizio(radice, link);

    // find deletes below its starting points, whatever its tests pick there.
    if (std::string_view(op.nome) == "find") {
        bool cancella = false;
        for (size_t i = 1; i < parole.size(); ++i) {
            const std::string& w = parole[i];
            if (w == "-delete") cancella = true;
            if ((w == "-exec" || w == "-execdir" || w == "-ok" || w == "-okdir") && i + 1 < parole.size() &&
                (eRm(parole[i + 1]) || altroCancellatore(parole, i + 1)))
                cancella = true;
        }
        if (!cancella) return std::nullopt;
        for (const std::string& p : partenzeDiFind(parole, 0))
            if (auto r = giudizio.operando(p, op.cartella, true)) return r;
        return giudizio.esito();
    }
    // what find -exec runs was judged with find's starting points above
    if (!op.involucri.empty() && Testo::iniziaCon(op.involucri.back(), "find ")) return std::nullopt;

    if (auto c = altroCancellatore(parole, 0)) {
        for (const std::string& o : c->operandi) {
            std::string w = o;
            if (c->base && !o.empty() && o[0] != '/' && o[0] != '~') w = *c->base + "/" + o;
            if (auto r = giudizio.operando(w, op.cartella, c->dentro)) return r;
        }
        if (auto r = giudizio.esito()) return r;
    }

    size_t rm = 0;
    if (std::string_view(op.nome) == "git") {
        // git rm deletes in the work tree what it is given, --cached only from the index
        const Programmi::Letto l = Programmi::leggi(parole);
        if (l.sottocomandi.empty() || l.sottocomandi[0] != "rm" || l.ha("--cached")) return std::nullopt;
        rm = l.indiciSottocomandi[0];
    } else if (std::string_view(op.nome) != "rm" && !op.nomeIgnoto) {
        // A program the table does not know may run what follows it (strace rm -rf ~).
        if (Tocchi::scheda(op.nome).classe != Tocchi::Classe::scrittore) return std::nullopt;
        rm = parole.size();
        for (size_t i = 1; i < parole.size(); ++i)
            if (eRm(parole[i])) {
                rm = i;
                break;
            }
        if (rm == parole.size()) return std::nullopt;
    }
    // A program named by something unknown may be rm: its operands are judged as rm's.
    const bool ignoto = op.nomeIgnoto;

    std::vector<std::string> daGiudicare = operandi(parole, rm);
    if (traInvolucri(op, "parallel")) {
        // parallel takes its operands after ":::" (from files after "::::", from its
        // standard input without either)
        auto tre = std::find(parole.begin(), parole.end(), ":::");
        bool daFile = std::find(parole.begin(), parole.end(), "::::") != parole.end() ||
                      std::find(parole.begin(), parole.end(), ":::+") != parole.end();
        if (tre == parole.end() || daFile) return bersagliDaAltri(comeScritto());
        daGiudicare.clear();
        for (auto it = tre + 1; it != parole.end(); ++it)
            if (*it != ":::" && *it != "{}" && !(it->size() > 1 && (*it)[0] == '-')) daGiudicare.push_back(*it);
    } else if (op.operandiDaIngresso) {
        const Tocchi::Operazione* find = findPrima(ops, indice);
        if (!find) return bersagliDaAltri(comeScritto());
        for (const std::string& p : partenzeDiFind(find->parole, 0))
            if (auto r = giudizio.operando(p, find->cartella, true)) return r;
    }

    for (const std::string& o : daGiudicare) {
        if (auto r = giudizio.operando(o, op.cartella)) {
            if (ignoto && r->motivo != motivoNonVerificabile) return programmaIgnoto(parole[0]);
            return r;
        }
    }
    auto r = giudizio.esito();
    if (r && ignoto) return programmaIgnoto(parole[0]);
    return r;
}

} // namespace

Rischio cancellaVariabile(const std::string& operando) { return variabile(operando); }
Rischio cancellaInCartellaIgnota(const std::string& operando) { return cartellaIgnota(operando); }
Rischio cancellaJollyTroppoVasto(const std::string& operando) { return jollyTroppoVasto(operando); }
Rischio cancellaBersagliDaAltri(const std::string& comando) { return bersagliDaAltri(comando); }
Rischio cancellaConProgrammaIgnoto(const std::string& parola) { return programmaIgnoto(parola); }
Rischio cancellaConVirgoletteAperte(std::vector<std::string> bersagli) { return virgoletteAperte(std::move(bersagli)); }
const std::vector<std::string>& cartelleTemporanee() { return temporanee(); }

Rischio cancellaProgetto(const std::string& radice, const std::string& percorso) {
    const std::string nome = radice == "/" ? "/" : Percorsi::ultimo(radice);
    return Rischio{motivoProgetto,
                   L("cancellare l'intero progetto " + nome + " o una cartella che lo contiene",
                     "delete the whole project " + nome + " or a folder that contains it"),
                   L("Andrebbe perso tutto il progetto, senza cestino.",
                     "The whole project would be lost, with no Trash."),
                   {percorso},
                   "",
                   {}};
}

Rischio cancellaFuori(const std::string& radice, std::vector<std::string> fuori) {
    const std::string nome = radice == "/" ? "/" : Percorsi::ultimo(radice);
    std::string frase;
    if (fuori.size() == 1 && eCartella(fuori[0]))
        frase = L("cancellare una cartella fuori dal progetto " + nome, "delete a folder outside the project " + nome);
    else if (fuori.size() == 1)
        frase = L("cancellare un file fuori dal progetto " + nome, "delete a file outside the project " + nome);
    else
        frase = L("cancellare " + std::to_string(fuori.size()) + " file fuori dal progetto " + nome,
                  "delete " + std::to_string(fuori.size()) + " files outside the project " + nome);
    return Rischio{motivoFuori,
                   frase,
                   L("Sta lavorando su " + nome +
                         " ma vuole cancellare altrove. A volte è giusto (file di configurazione, altri "
                         "progetti), a volte è un errore. Le cancellazioni non passano dal cestino.",
                     "It's working on " + nome +
                         " but wants to delete something elsewhere. Sometimes that's right "
                         "(configuration files, other projects), sometimes it's a mistake. Deletions "
                         "don't go to the Trash."),
                   std::move(fuori),
                   "",
                   {}};
}

std::optional<Rischio> rmPericoloso(const std::string& comando, const std::string& cwd) {
    bool illeggibile = false;
    return rmPericoloso(comando, cwd, illeggibile);
}

std::optional<Rischio> rmPericoloso(const std::string& comando, const std::string& cwd, bool& illeggibile) {
    const Tocchi::Modello& modello = Tocchi::modello(comando, cwd);
    const Lessico::Analisi& analisi = modello.analisi;
    std::vector<std::string> ignoti = analisi.ignoti;
    illeggibile = !analisi.segmenti;
    if (analisi.virgoletteAperte) {
        // A quote left open: the lines before it still run, and what follows cannot be
        // read, so an rm there has targets nobody can work out.
        auto pezzi = Lessico::spezza(comando);
        if (!pezzi) return std::nullopt;
        if (!pezzi->prima.empty())
            if (auto r = rmPericoloso(pezzi->prima, cwd)) return r;
        auto parole = Lessico::parole(Lessico::senzaVirgolette(pezzi->resto));
        if (!parole) return std::nullopt;
        for (size_t i = 0; i < parole->size(); ++i)
            if (eRm((*parole)[i])) {
                std::vector<std::string> bersagli;
                for (const std::string& o : operandi(*parole, i)) {
                    if (Lessico::separatori().count(o)) break;
                    bersagli.push_back(o);
                }
                return virgoletteAperte(bersagli);
            }
        return std::nullopt;
    }

    if (analisi.segmenti) {
        std::string radice = Controllo::radice(cwd);
        std::map<std::string, std::string> link;
        const std::vector<Tocchi::Operazione>& ops = modello.operazioni;
        for (size_t i = 0; i < ops.size(); ++i) {
            if (auto r = operazione(ops, i, radice, link)) return r;
            linkCreati(ops[i], link);
        }
        // A script read with "." or source whose path the line's variables tell is no
        // unknown code.
        bool sorgenteIgnota = std::any_of(ops.begin(), ops.end(), [](const Tocchi::Operazione& op) {
            return (std::string_view(op.nome) == "." || std::string_view(op.nome) == "source") && op.parole.size() > 1 &&
                   op.parole[1].find_first_of("$`") != std::string::npos;
        });
        if (!sorgenteIgnota)
            ignoti.erase(std::remove_if(ignoti.begin(), ignoti.end(),
                                        [](const std::string& i) {
                                            return (Testo::iniziaCon(i, ". ") || Testo::iniziaCon(i, "source ")) &&
                                                   i.find('$') != std::string::npos && i.find("$(") == std::string::npos &&
                                                   i.find('`') == std::string::npos;
                                        }),
                         ignoti.end());
    }
    if (analisi.oltreLimiti || !analisi.segmenti)
        return comandoTroppoComplicato();
    if (!ignoti.empty())
        return codiceIgnoto(ignoti);
    return std::nullopt;
}

Rischio comandoTroppoComplicato() {
    return Rischio{motivoComandoIgnoto,
                   L("eseguire un comando troppo complicato da verificare", "run a command too complex to check"),
                   L("Il comando è annidato così a fondo che non si può leggere tutto: potrebbe "
                     "cancellare o cambiare qualunque cosa.",
                     "The command nests so deep that it can't all be read: it could delete or "
                     "change anything."),
                   {},
                   "",
                   {}};
}

Rischio codiceIgnoto(std::vector<std::string> bersagli) {
    return Rischio{motivoComandoIgnoto,
                   L("eseguire codice che si conosce solo mentre gira", "run code that is only known while it runs"),
                   L("Una parte del comando esegue un testo calcolato al momento (da una variabile, "
                     "da un altro comando o decodificato): non si sa cosa farebbe, e potrebbe "
                     "cancellare qualunque cosa.",
                     "Part of the command runs text worked out at that moment (from a variable, from "
                     "another command or decoded): there's no way to know what it would do, and it "
                     "could delete anything."),
                   std::move(bersagli),
                   "",
                   {}};
}

} // namespace Controllo
