// Writes to a place known only when the command runs: asked when the place starts inside or
// above what Sentora guards (its files, the agents' hook files), or could be anywhere in a
// command that names Sentora's files.
#include "regole.h"

#include "../percorsi.h"

namespace Controlli::Regole {

namespace {

// What an unknown may reach that a write there could change.
bool scriveIgnoto(const Effetti::Ignoto& i) {
    if (i.tipo == Effetti::Tipo::leggere || i.tipo == Effetti::Tipo::eseguire || i.tipo == Effetti::Tipo::segnalare)
        return false;
    return i.causa == Effetti::Ignoto::Causa::variabile || i.causa == Effetti::Ignoto::Causa::sostituzione ||
           i.causa == Effetti::Ignoto::Causa::cartella;
}

bool vicino(const std::string& radice, const Contesto& c) {
    const std::vector<std::string> f = Autotutela::conReale(radice);
    if (Autotutela::inUno(f, c.luoghi()) || Autotutela::sopra(f, c.luoghi()) || Percorsi::dentro(Percorsi::casa(), radice))
        return true;
    for (const Autotutela::Configurazione& conf : c.configurazioni())
        if (Autotutela::inUno(f, conf.file) || Autotutela::sopra(f, conf.file) ||
            Autotutela::uguale(f, {Percorsi::genitore(conf.file.empty() ? std::string() : conf.file.front())}))
            return true;
    return false;
}

// Sentora's places the command names: the paths its runs reach and the words they are given.
std::vector<std::string> nominati(const Effetti::Effetti& e, const Contesto& c) {
    std::vector<std::string> r;
    for (const Effetti::Tocco& t : e.tocchi)
        if (Autotutela::inUno(forme(t), c.luoghi())) Autotutela::aggiungiUna(r, t.percorso);
    for (const Effetti::Esecuzione& x : e.esecuzioni)
        for (const std::string& w : x.argomenti)
            if (auto assoluto = CartelleProtette::espandi(w, x.cartella ? *x.cartella : c.cwd))
                if (Autotutela::inUno(Autotutela::conReale(*assoluto), c.luoghi())) Autotutela::aggiungiUna(r, *assoluto);
    return r;
}

} // namespace

std::optional<Rischio> ignotiVicini(const Effetti::Effetti& e, const Contesto& c) {
    std::vector<std::string> bersagli;
    bool ovunque = false;
    for (const Effetti::Ignoto& i : e.ignoti) {
        if (!scriveIgnoto(i)) continue;
        if (i.radice.empty()) ovunque = true;
        else if (vicino(i.radice, c)) Autotutela::aggiungiUna(bersagli, i.scritto);
    }
    if (!bersagli.empty()) return Autotutela::rischioIgnotoVicino(bersagli, c.testo);
    if (!ovunque) return std::nullopt;
    std::vector<std::string> n = nominati(e, c);
    if (n.empty()) return std::nullopt;
    return Autotutela::rischioIgnotoVicino(n, c.testo);
}

} // namespace Controlli::Regole
