#include "correlazione.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <unordered_map>

#include "percorsi.h"

namespace {

using Istante = Orologio::Istante;
using Ms = std::chrono::milliseconds;

// Seconds from a to b (b later: positive), from the milliseconds the log keeps.
double secondi(Istante a, Istante b) { return std::chrono::duration<double>(b - a).count(); }

// A window in the clock's units, one millisecond wider than asked: the index only narrows the
// candidates, the exact comparison in seconds decides.
Istante::duration margine(double s) {
    if (!(s >= 0)) return Istante::duration::zero();
    const double massimo = 1e9; // thirty years: nothing to gain past that, and no overflow
    return std::chrono::duration_cast<Istante::duration>(std::chrono::duration<double>(std::min(s, massimo))) + Ms(1);
}

struct Voce {
    Istante data;
    size_t posizione;
    bool operator<(const Voce& o) const { return data < o.data || (data == o.data && posizione < o.posizione); }
};
using Indice = std::vector<Voce>;

// The entries of a time-sorted index between da and a, both included (with the margin).
std::pair<Indice::const_iterator, Indice::const_iterator> tra(const Indice& i, Istante da, Istante a) {
    auto inizio = std::lower_bound(i.begin(), i.end(), da, [](const Voce& v, Istante t) { return v.data < t; });
    auto fine = std::upper_bound(inizio, i.end(), a, [](Istante t, const Voce& v) { return t < v.data; });
    return {inizio, fine};
}

// The positions whose events can be candidates for the examined ones: times from the earliest
// examined minus `prima` to the latest plus `dopo`, found by binary search in the time-sorted
// array. The live model examines the last minute of a day: the rest of the day is never touched.
std::pair<size_t, size_t> campo(const std::vector<Evento>& eventi, const std::vector<size_t>& indici,
                                Istante::duration prima, Istante::duration dopo) {
    Istante minimo = Istante::max(), massimo = Istante::min();
    for (size_t i : indici) {
        minimo = std::min(minimo, eventi[i].data);
        massimo = std::max(massimo, eventi[i].data);
    }
    auto dataDi = [](const Evento& e, Istante t) { return e.data < t; };
    const Istante da = minimo - prima, a = massimo + dopo;
    auto inizio = std::lower_bound(eventi.begin(), eventi.end(), da, dataDi);
    auto fine = std::upper_bound(inizio, eventi.end(), a, [](Istante t, const Evento& e) { return t < e.data; });
    return {static_cast<size_t>(inizio - eventi.begin()), static_cast<size_t>(fine - eventi.begin())};
}

void ordina(std::unordered_map<std::string, Indice>& m) {
    for (auto& [k, v] : m) std::sort(v.begin(), v.end());
}

// What makes two logged actions "the same" for a decision: agent and command, and when neither
// has a command, tool and files too.
std::string chiaveDecisione(const Evento& e) {
    std::string k = e.agente.value_or("");
    k += '\0';
    if (e.comando) return k + 'c' + *e.comando;
    k += 's';
    k += e.strumento ? "1" + *e.strumento : "0";
    for (const auto& f : e.file) {
        k += '\0';
        k += f;
    }
    return k;
}

} // namespace

void attribuisci(std::vector<Evento>& eventi, const std::vector<size_t>& indici, double finestra) {
    if (indici.empty()) return;
    const auto largo = margine(finestra);
    std::unordered_map<std::string, Indice> perProgetto;
    const auto [da0, a0] = campo(eventi, indici, largo, largo);
    for (size_t i = da0; i < a0; ++i) {
        const Evento& e = eventi[i];
        if (!e.agente) continue;
        for (const auto& p : e.progetti) perProgetto[p].push_back({e.data, i});
    }
    ordina(perProgetto);
    for (size_t i : indici) {
        Evento& f = eventi[i];
        if (f.agente || f.attribuito) continue;
        auto it = perProgetto.find(f.progetto);
        if (it == perProgetto.end()) continue;
        const std::string percorso = f.percorso.value_or("");
        struct Conto {
            int tutti = 0, esatti = 0;
            double vicinoTutti = INFINITY, vicinoEsatti = INFINITY;
        };
        std::map<std::string, Conto> conti;
        bool esatto = false;
        auto [da, a] = tra(it->second, f.data - largo, f.data + largo);
        for (auto v = da; v != a; ++v) {
            const double distanza = std::fabs(secondi(v->data, f.data));
            if (distanza > finestra) continue;
            const Evento& c = eventi[v->posizione];
            Conto& conto = conti[*c.agente];
            ++conto.tutti;
            conto.vicinoTutti = std::min(conto.vicinoTutti, distanza);
            if (std::find(c.file.begin(), c.file.end(), percorso) != c.file.end()) {
                esatto = true;
                ++conto.esatti;
                conto.vicinoEsatti = std::min(conto.vicinoEsatti, distanza);
            }
        }
        const std::string* scelto = nullptr;
        int migliore = 0;
        double vicino = INFINITY;
        for (const auto& [agente, conto] : conti) { // by id: the smaller id wins a full tie
            const int n = esatto ? conto.esatti : conto.tutti;
            const double d = esatto ? conto.vicinoEsatti : conto.vicinoTutti;
            if (n == 0) continue;
            if (n > migliore || (n == migliore && d < vicino)) {
                scelto = &agente;
                migliore = n;
                vicino = d;
            }
        }
        if (!scelto) continue;
        f.attribuito = *scelto;
        f.certo = esatto;
    }
}

void collegaDecisioni(std::vector<Evento>& eventi, const std::vector<size_t>& indici) {
    if (indici.empty()) return;
    const auto largo = margine(finestraDecisione);
    std::unordered_map<std::string, Indice> perAzione, perProgetto;
    bool qualcuno = false;
    const auto [da0, a0] = campo(eventi, indici, largo, Ms(1));
    for (size_t i = da0; i < a0; ++i) {
        const Evento& e = eventi[i];
        if (e.esito != "consentito") continue;
        qualcuno = true;
        perAzione[chiaveDecisione(e)].push_back({e.data, i});
        for (const auto& p : e.progetti) perProgetto[p].push_back({e.data, i});
    }
    if (!qualcuno) return;
    ordina(perAzione);
    ordina(perProgetto);
    auto vicino = [&](const Indice& indice, Istante t) {
        auto [da, a] = tra(indice, t - largo, t + Ms(1));
        for (auto v = da; v != a; ++v) {
            const double dopo = secondi(v->data, t);
            if (dopo >= 0 && dopo <= finestraDecisione) return true;
        }
        return false;
    };
    for (size_t i : indici) {
        Evento& e = eventi[i];
        if (e.giaDecisa()) continue;
        if (e.agente) {
            auto it = perAzione.find(chiaveDecisione(e));
            if (it != perAzione.end() && vicino(it->second, e.data)) e.consentitaPrima = true;
        } else if (e.azione == "eliminato" && !e.sostituito) {
            auto it = perProgetto.find(e.progetto);
            if (it != perProgetto.end() && vicino(it->second, e.data)) e.consentitaPrima = true;
        }
    }
}

void segnaSostituzioni(std::vector<Evento>& eventi, const std::vector<size_t>& indici) {
    if (indici.empty()) return;
    const auto largo = margine(attesaSostituzione);
    std::unordered_map<std::string, Indice> scritture;
    const auto [da0, a0] = campo(eventi, indici, Ms(1), largo);
    for (size_t i = da0; i < a0; ++i) {
        const Evento& e = eventi[i];
        if (e.agente || !e.percorso || e.azione == "eliminato") continue;
        scritture[*e.percorso].push_back({e.data, i});
    }
    ordina(scritture);
    for (size_t i : indici) {
        Evento& e = eventi[i];
        if (e.agente || e.azione != "eliminato" || e.sostituito || !e.percorso) continue;
        auto it = scritture.find(*e.percorso);
        if (it == scritture.end()) continue;
        auto [da, a] = tra(it->second, e.data - Ms(1), e.data + largo);
        for (auto v = da; v != a; ++v) {
            const double dopo = secondi(e.data, v->data);
            if (dopo >= 0 && dopo <= attesaSostituzione) {
                e.sostituito = true;
                break;
            }
        }
    }
}

std::vector<Evento> raggruppaEliminazioni(const std::vector<Evento>& eventi) {
    std::vector<Evento> r;
    r.reserve(eventi.size());
    std::unordered_map<std::string, size_t> gruppi;
    for (const Evento& e : eventi) {
        const bool partecipa = !e.agente && e.azione == "eliminato" && !e.sostituito && e.attenzione.empty() && e.percorso;
        if (!partecipa) {
            r.push_back(e);
            continue;
        }
        const std::string chiave = e.attribuito.value_or("?") + "|" + e.progetto;
        const std::string cartella = Percorsi::genitore(*e.percorso);
        auto g = gruppi.find(chiave);
        if (g != gruppi.end() && secondi(r[g->second].data, e.data) <= finestraRaggruppamento) {
            Evento& primo = r[g->second];
            ++primo.quanti;
            primo.cartellaComune = parteComune(primo.cartellaComune.value_or(cartella), cartella);
            continue;
        }
        r.push_back(e);
        r.back().cartellaComune = cartella;
        gruppi[chiave] = r.size() - 1;
    }
    return r;
}

std::string parteComune(const std::string& a, const std::string& b) {
    auto pezzi = [](const std::string& s) {
        std::vector<std::string> v;
        size_t da = 0;
        while (true) {
            size_t barra = s.find('/', da);
            v.push_back(s.substr(da, barra == std::string::npos ? std::string::npos : barra - da));
            if (barra == std::string::npos) break;
            da = barra + 1;
        }
        return v;
    };
    auto x = pezzi(a), y = pezzi(b);
    std::string r;
    for (size_t i = 0; i < x.size() && i < y.size() && x[i] == y[i]; ++i) {
        if (i > 0) r += '/';
        r += x[i];
    }
    return r.empty() ? "/" : r;
}
