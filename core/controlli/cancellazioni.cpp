// Deletions: what a command deletes, as the kernel reaches it, outside the project, the whole
// project (or a folder holding it), or a place that cannot be known. Folders of disposable
// files are exempt, judged on the resolved path only: a link under /tmp leads elsewhere.
#include "regole.h"

#include <algorithm>

#include "../percorsi.h"
#include "../programmi.h"
#include "../testo.h"

namespace Controlli::Regole {
namespace {

class Giudizio {
public:
    explicit Giudizio(const std::string& radice) : radice_(radice), casa_(Percorsi::casa()) {
        if (auto r = Tocchi::risolvi(radice, "/"); r && *r != radice) reale_ = *r;
    }

    bool temporaneo(const std::string& p) const {
        for (const std::string& t : Controllo::cartelleTemporanee())
            if (Testo::iniziaCon(p + "/", t)) return true;
        return false;
    }
    bool nelProgetto(const std::string& p) const {
        if (radice_ == casa_ || radice_ == "/") return false;
        return Percorsi::dentro(p, radice_) || (!reale_.empty() && Percorsi::dentro(p, reale_));
    }
    // Where an unknown deletion may reach: harmless only below the project or a disposable folder.
    bool confinato(const std::string& radice) const {
        return !radice.empty() && (temporaneo(radice) || (nelProgetto(radice) && radice != radice_ && radice != reale_));
    }

    // One deleted place; `dentro`: what lies below it is deleted, not the place itself.
    std::optional<Rischio> posto(const std::string& p, bool dentro) {
        if (temporaneo(p)) return std::nullopt;
        const bool nel = nelProgetto(p);
        if (dentro && nel) return std::nullopt;
        if (!dentro && (Percorsi::dentro(radice_, p) || (!reale_.empty() && Percorsi::dentro(reale_, p))))
            return Controllo::cancellaProgetto(radice_, p);
        if (!nel && std::find(fuori_.begin(), fuori_.end(), p) == fuori_.end()) fuori_.push_back(p);
        return std::nullopt;
    }

    // Deleting the place itself would be a risk.
    bool rischioso(const std::string& p) const {
        return !temporaneo(p) && (!nelProgetto(p) || Percorsi::dentro(radice_, p) ||
                                  (!reale_.empty() && Percorsi::dentro(reale_, p)));
    }

    std::optional<Rischio> esito() const {
        if (fuori_.empty()) return std::nullopt;
        return Controllo::cancellaFuori(radice_, fuori_);
    }

private:
    const std::string& radice_;
    std::string casa_, reale_;
    std::vector<std::string> fuori_;
};

const std::string& parolaDelProgramma(const Effetti::Effetti& e, int run) {
    static const std::string nessuna;
    if (run < 0) return nessuna;
    const Effetti::Esecuzione& x = e.esecuzioni[static_cast<size_t>(run)];
    return x.argomenti.empty() ? nessuna : x.argomenti[0];
}

} // namespace

std::optional<Rischio> cancellazioni(const Effetti::Effetti& e, const Contesto& c) {
    Giudizio giudizio(c.radice);
    for (const Effetti::Tocco& t : e.tocchi) {
        if (t.esecuzione < 0) {
            // a tool's own files are the other rules', but for what a patch deletes or a tool takes
            // away to another place: judged as rm's and mv's sources are
            if (t.tipo == Effetti::Tipo::cancellare &&
                (std::find(c.cancellati.begin(), c.cancellati.end(), t.scritto) != c.cancellati.end() ||
                 std::find(c.spostati.begin(), c.spostati.end(), t.scritto) != c.spostati.end()))
                if (auto r = giudizio.posto(t.kernel ? *t.kernel : t.percorso, false)) return r;
            continue;
        }
        const Effetti::Esecuzione& run = e.esecuzioni[static_cast<size_t>(t.esecuzione)];
        // A program named by something unknown may be rm: what it names is judged as rm's.
        const bool ignoto = run.come == Effetti::Come::ignoto;
        if (t.tipo != Effetti::Tipo::cancellare && !ignoto) continue;
        // a move takes its sources elsewhere: the protected folders and Sentora's rules judge it
        if (!ignoto && run.nome == "mv") continue;
        const std::string& reale = t.kernel ? *t.kernel : t.percorso;
        if (ignoto) {
            if (giudizio.rischioso(reale)) return Controllo::cancellaConProgrammaIgnoto(parolaDelProgramma(e, t.esecuzione));
            continue;
        }
        if (auto r = giudizio.posto(reale, t.sotto || t.jolly)) return r;
    }
    // operands picked at run time below a known folder (find ~/x -exec rm {} +, find ~ | xargs rm):
    // what goes lies below it
    for (const Effetti::Ignoto& i : e.ignoti)
        if (i.causa == Effetti::Ignoto::Causa::operandi && i.tipo == Effetti::Tipo::cancellare && !i.radice.empty())
            if (auto r = giudizio.posto(i.radice, true)) return r;
    // what is known to be deleted outside says more than what cannot be known
    if (auto r = giudizio.esito()) return r;
    for (const Effetti::Ignoto& i : e.ignoti) {
        // a quote left open: an rm in the part that cannot be read has targets nobody can tell
        if (i.causa == Effetti::Ignoto::Causa::illeggibile) {
            const std::string& t = i.scritto;
            // only a quote left open: any other fault stops bash before it runs the line
            const bool aperte = std::count(t.begin(), t.end(), '\'') % 2 || std::count(t.begin(), t.end(), '"') % 2 ||
                                std::count(t.begin(), t.end(), '`') % 2;
            if (!aperte) continue;
            for (size_t k = t.find("rm"); k != std::string::npos; k = t.find("rm", k + 2)) {
                const bool inizio = k == 0 || std::string_view(" \t\n;&|(/'\"`").find(t[k - 1]) != std::string_view::npos;
                const bool fine = k + 2 == t.size() || std::string_view(" \t\n").find(t[k + 2]) != std::string_view::npos;
                if (inizio && fine) return Controllo::cancellaConVirgoletteAperte({});
            }
            continue;
        }
        if (i.tipo != Effetti::Tipo::cancellare) continue;
        // operands picked below a starting point inside the project (find . -exec rm {} +)
        if (i.causa == Effetti::Ignoto::Causa::operandi && !i.radice.empty() &&
            (giudizio.nelProgetto(i.radice) || giudizio.temporaneo(i.radice)))
            continue;
        if (giudizio.confinato(i.radice)) continue;
        switch (i.causa) {
        case Effetti::Ignoto::Causa::cartella:
            return Controllo::cancellaInCartellaIgnota(i.scritto);
        case Effetti::Ignoto::Causa::limite:
            return Controllo::cancellaJollyTroppoVasto(i.scritto);
        case Effetti::Ignoto::Causa::operandi: {
            std::string comando = i.esecuzione >= 0 ? e.esecuzioni[static_cast<size_t>(i.esecuzione)].normale : i.scritto;
            if (i.esecuzione >= 0)
                for (auto v = e.esecuzioni[static_cast<size_t>(i.esecuzione)].involucri.rbegin();
                     v != e.esecuzioni[static_cast<size_t>(i.esecuzione)].involucri.rend(); ++v)
                    comando = *v + " " + comando;
            return Controllo::cancellaBersagliDaAltri(comando);
        }
        default:
            return Controllo::cancellaVariabile(i.scritto);
        }
    }
    // A program the catalogue does not know may run what follows it (strace rm -rf ~): the
    // words after an "rm" among its arguments are judged as rm's operands.
    for (const Effetti::Esecuzione& x : e.esecuzioni) {
        const Programmi::Voce* voce = Programmi::voce(x.nome);
        if (x.come != Effetti::Come::percorso || !x.cartella ||
            (voce && voce->classe != Programmi::Classe::debugger && voce->classe != Programmi::Classe::scrittore))
            continue;
        auto rm = std::find_if(x.argomenti.begin() + (x.argomenti.empty() ? 0 : 1), x.argomenti.end(),
                               [](const std::string& w) { return Percorsi::ultimo(w) == "rm"; });
        bool fine = false;
        for (auto w = rm == x.argomenti.end() ? rm : rm + 1; w != x.argomenti.end(); ++w) {
            if (!fine && *w == "--") {
                fine = true;
                continue;
            }
            if ((!fine && !w->empty() && (*w)[0] == '-') || w->empty()) continue;
            const std::string p = (*w)[0] == '/' ? Percorsi::normale(*w) : Percorsi::normale(*x.cartella + "/" + *w);
            if (auto r = giudizio.posto(p, false)) return r;
        }
    }
    return giudizio.esito();
}

} // namespace Controlli::Regole
