// Protected folders: what a command or a tool reads, changes or deletes in a folder the user
// protects, as written and through every link, without a running 10-minute permission; the
// folders named in a tail that cannot be read; and places known only while the command runs
// that may lie in one.
#include "regole.h"

#include <algorithm>

#include "../lessico_parole.h"
#include "../percorsi.h"

namespace Controlli::Regole {
namespace {

// What a copy puts inside its destination counts only where the destination itself lies
// outside every folder (cp -r x/Documents ~): inside one, the destination already hits it.
bool coperto(const Effetti::Tocco& t, const Contesto& c) {
    if (!t.figlio) return false;
    const std::string cartella = Percorsi::genitore(t.percorso);
    for (const CartellaProtetta& f : c.cartelle())
        for (const std::string& p : f.percorsi)
            if (Percorsi::dentro(cartella, p)) return true;
    return false;
}

// Each touch in both its forms with its gesture; a pattern also stands for the protected
// folders and key files it may match once the command runs.
std::vector<CartelleProtette::Tocco> tocchi(const Effetti::Effetti& e, const Contesto& c) {
    std::vector<CartelleProtette::Tocco> r;
    for (const Effetti::Tocco& t : e.tocchi) {
        if (t.tipo == Effetti::Tipo::segnalare || coperto(t, c)) continue;
        const CartelleProtette::Gesto g = gesto(t);
        for (std::string& p : forme(t)) {
            std::vector<std::string> altri;
            if (t.jolly) altri = CartelleProtette::raggiungibili(p);
            r.push_back({std::move(p), g});
            for (std::string& a : altri) r.push_back({std::move(a), g});
        }
    }
    return r;
}

// Whether an unknown place counts here: a path, not a program's name or code (their own rules
// judge those), nor the line's unreadable tail (read again below).
bool unLuogo(const Effetti::Ignoto& i) {
    using C = Effetti::Ignoto::Causa;
    return i.causa != C::programma && i.causa != C::codice && i.causa != C::illeggibile &&
           i.tipo != Effetti::Tipo::segnalare;
}

// The switched-on folders without a running permission that the places known only while the
// command runs may reach: those that lie below or hold the known folder the place lies in (as
// written or with links followed), so `cat ~/"$f"` and `cd ~/Documents/$d && cat a` are asked.
// A place that could be anywhere names no folder: the names an agent's line works out (a file
// list from git, xargs, read) are its project's far more often than not, and asking about each
// would ask about every such line. Below a project that may use its own files, nothing.
std::vector<CartellaProtetta> raggiunte(const Effetti::Effetti& e, const Contesto& c,
                                        std::vector<std::string>& scritti) {
    std::vector<const CartellaProtetta*> chiuse;
    for (const CartellaProtetta& f : c.cartelle())
        if (f.accesa && !c.permessi().count(f.id)) chiuse.push_back(&f);
    std::vector<bool> prese(chiuse.size(), false);
    std::optional<std::optional<std::string>> libero;
    for (const Effetti::Ignoto& i : e.ignoti) {
        if (!unLuogo(i)) continue;
        if (i.radice.empty() || i.radice == "/") continue;
        std::vector<std::string> radici{i.radice};
        if (auto k = Tocchi::risolvi(i.radice, "/"); k && *k != i.radice && *k != "/") radici.push_back(*k);
        if (!libero) libero = CartelleProtette::progettoLibero(c.cwd, c.cartelle());
        if (*libero && std::all_of(radici.begin(), radici.end(),
                                   [&](const std::string& r) { return Percorsi::dentro(r, **libero); }))
            continue;
        bool presa = false;
        for (size_t k = 0; k < chiuse.size(); ++k)
            for (const std::string& p : chiuse[k]->percorsi)
                for (const std::string& r : radici)
                    if (Percorsi::dentro(r, p) || Percorsi::dentro(p, r)) prese[k] = presa = true;
        if (presa && std::find(scritti.begin(), scritti.end(), i.scritto) == scritti.end()) scritti.push_back(i.scritto);
    }
    std::vector<CartellaProtetta> r;
    for (size_t k = 0; k < chiuse.size(); ++k)
        if (prese[k]) r.push_back(*chiuse[k]);
    return r;
}

} // namespace

std::vector<CartelleProtette::Colpita> colpite(const Effetti::Effetti& e, const Contesto& c) {
    return CartelleProtette::colpiteDa(tocchi(e, c), c.cwd);
}

std::vector<std::string> cartelleChiuse(const Effetti::Effetti& e, const Contesto& c) {
    std::vector<std::string> r;
    for (const CartelleProtette::Colpita& h : colpite(e, c))
        if (!c.permessi().count(h.cartella.id)) r.push_back(h.cartella.id);
    return r;
}

std::optional<Rischio> cartelleProtette(const Effetti::Effetti& e, const Contesto& c) {
    if (std::none_of(c.cartelle().begin(), c.cartelle().end(), [](const CartellaProtetta& f) { return f.accesa; }))
        return std::nullopt;
    if (auto r = CartelleProtette::rischioDa(colpite(e, c), c.permessi(), c.testo))
        return r;
    // A quote left open: bash still runs what it can of the tail, read here with its quotes as
    // blanks, and what it would do there cannot be told.
    if (c.resto) {
        const Effetti::Effetti resto = Effetti::valuta(Lessico::senzaVirgolette(*c.resto), c.cwd);
        if (auto r = CartelleProtette::rischioNelResto(CartelleProtette::colpiteDa(tocchi(resto, c), c.cwd),
                                                       c.permessi())) {
            r->comando = c.testo;
            return r;
        }
    }
    std::vector<std::string> scritti;
    std::vector<CartellaProtetta> r = raggiunte(e, c, scritti);
    return CartelleProtette::rischioIgnoto(r, std::move(scritti), c.testo);
}

} // namespace Controlli::Regole
