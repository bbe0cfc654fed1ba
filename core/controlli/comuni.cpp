// What several rules read of the effects.
#include "regole.h"

#include <algorithm>

#include "../percorsi.h"
#include "../programmi.h"
#include "../testo.h"

namespace Controlli::Regole {

std::vector<std::string> forme(const Effetti::Tocco& t) {
    std::vector<std::string> r{t.percorso};
    if (t.kernel && *t.kernel != t.percorso) r.push_back(*t.kernel);
    return r;
}

bool cambia(const Effetti::Tocco& t) {
    switch (t.tipo) {
    case Effetti::Tipo::scrivere:
    case Effetti::Tipo::troncare:
    case Effetti::Tipo::cancellare:
    case Effetti::Tipo::configurare: return true;
    case Effetti::Tipo::leggere:
    case Effetti::Tipo::eseguire:
    case Effetti::Tipo::segnalare: break;
    }
    return false;
}

bool ampio(const Effetti::Tocco& t) { return t.tipo == Effetti::Tipo::cancellare || t.sotto; }

CartelleProtette::Gesto gesto(const Effetti::Tocco& t) {
    if (t.tipo == Effetti::Tipo::cancellare) return CartelleProtette::Gesto::cancellare;
    return cambia(t) ? CartelleProtette::Gesto::modificare : CartelleProtette::Gesto::leggere;
}

bool temporaneo(const std::string& reale) {
    for (const std::string& t : Controllo::cartelleTemporanee())
        if (Testo::iniziaCon(reale + "/", t)) return true;
    return false;
}

bool nelProgetto(const std::string& percorso, const std::string& radice) {
    if (radice.empty() || radice == "/" || radice == Percorsi::casa()) return false;
    if (Percorsi::dentro(percorso, radice)) return true;
    const std::optional<std::string> reale = Tocchi::risolvi(radice, "/");
    return reale && *reale != radice && Percorsi::dentro(percorso, *reale);
}

bool qualcosaCambia(const Effetti::Effetti& e) {
    return std::any_of(e.tocchi.begin(), e.tocchi.end(), [](const Effetti::Tocco& t) { return cambia(t); });
}

bool copia(const Effetti::Effetti& e) {
    return std::any_of(e.esecuzioni.begin(), e.esecuzioni.end(), [](const Effetti::Esecuzione& x) {
        return x.come != Effetti::Come::ignoto && Programmi::classe(x.nome) == Programmi::Classe::copiatore;
    });
}

std::vector<Tocchi::Operazione> operazioni(const Effetti::Effetti& e) {
    std::vector<Tocchi::Operazione> r;
    r.reserve(e.esecuzioni.size());
    for (const Effetti::Esecuzione& x : e.esecuzioni) {
        Tocchi::Operazione op;
        op.parole = x.argomenti;
        op.assegnazioni = x.assegnazioni;
        op.involucri = x.involucri;
        op.nome = x.nome;
        op.cartella = x.cartella;
        op.operandiDaIngresso = x.operandiDaIngresso;
        op.nomeIgnoto = x.come == Effetti::Come::ignoto;
        op.normale = x.normale;
        r.push_back(std::move(op));
    }
    return r;
}

std::vector<Tocchi::Tocco> tocchiDelModello(const Effetti::Effetti& e) {
    std::vector<Tocchi::Tocco> r;
    for (const Effetti::Tocco& t : e.tocchi) {
        const Tocchi::Tipo tipo = t.tipo == Effetti::Tipo::cancellare ? Tocchi::Tipo::cancellare
                                  : cambia(t)                          ? Tocchi::Tipo::scrivere
                                                                       : Tocchi::Tipo::leggere;
        for (const std::string& p : forme(t)) {
            Tocchi::Tocco x;
            x.percorso = p;
            x.tipo = tipo;
            x.risolto = p != t.percorso;
            x.sotto = t.sotto;
            x.figlio = t.figlio;
            x.scritto = t.scritto;
            r.push_back(std::move(x));
        }
    }
    for (const Effetti::Ignoto& i : e.ignoti) {
        if (i.tipo == Effetti::Tipo::leggere || i.tipo == Effetti::Tipo::eseguire) continue;
        Tocchi::Tocco x;
        x.percorso = i.radice;
        x.tipo = i.tipo == Effetti::Tipo::cancellare ? Tocchi::Tipo::cancellare : Tocchi::Tipo::scrivere;
        x.ignoto = true;
        x.scritto = i.scritto;
        r.push_back(std::move(x));
    }
    return r;
}

} // namespace Controlli::Regole
