#include "correlazione.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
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

// Keyed by texts of the events themselves (projects, paths): a pass only sets marks, so they
// stay in place while it runs, and no key is copied.
using PerTesto = std::unordered_map<std::string_view, Indice>;

template <class Mappa>
void ordina(Mappa& m) {
    for (auto& [k, v] : m) std::sort(v.begin(), v.end());
}

// What makes two logged actions "the same" for a decision: agent and command, and when neither
// has a command, tool and files too. Pooled texts: equal texts, equal addresses.
struct ChiaveDecisione {
    const void* agente;
    const void* comando;   // null: no command, then the tool and the files count
    const void* strumento;
    const void* file;
    bool operator==(const ChiaveDecisione&) const = default;
};
struct HashDecisione {
    size_t operator()(const ChiaveDecisione& k) const noexcept {
        size_t h = std::hash<const void*>{}(k.agente);
        for (const void* p : {k.comando, k.strumento, k.file})
            h ^= std::hash<const void*>{}(p) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
        return h;
    }
};
ChiaveDecisione chiaveDecisione(const Evento& e) {
    if (e.comando) return {e.agente.chiave(), e.comando.chiave(), nullptr, nullptr};
    return {e.agente.chiave(), nullptr, e.strumento.chiave(), e.file.chiave()};
}

} // namespace

void attribuisci(std::vector<Evento>& eventi, const std::vector<size_t>& indici, double finestra) {
    if (indici.empty()) return;
    const auto largo = margine(finestra);
    PerTesto perProgetto;
    const auto [da0, a0] = campo(eventi, indici, largo, largo);
    for (size_t i = da0; i < a0; ++i) {
        const Evento& e = eventi[i];
        if (!e.agente) continue;
        for (const auto& p : e.progetti) perProgetto[std::string_view(p)].push_back({e.data, i});
    }
    ordina(perProgetto);
    for (size_t i : indici) {
        Evento& f = eventi[i];
        if (f.agente || f.attribuito) continue;
        auto it = perProgetto.find(std::string_view(f.progetto.str()));
        if (it == perProgetto.end()) continue;
        static const Nome nessuno(std::string_view{});
        const Nome& percorso = f.percorso ? f.percorso : nessuno;
        struct Conto {
            const Nome* agente;
            int tutti = 0, esatti = 0;
            double vicinoTutti = INFINITY, vicinoEsatti = INFINITY;
        };
        std::vector<Conto> conti; // a handful of agents: a list beats a tree
        conti.reserve(4);
        bool esatto = false;
        auto [da, a] = tra(it->second, f.data - largo, f.data + largo);
        for (auto v = da; v != a; ++v) {
            const double distanza = std::fabs(secondi(v->data, f.data));
            if (distanza > finestra) continue;
            const Evento& c = eventi[v->posizione];
            auto trovato = std::find_if(conti.begin(), conti.end(), [&](const Conto& k) { return *k.agente == c.agente; });
            if (trovato == conti.end()) trovato = conti.insert(conti.end(), Conto{&c.agente});
            Conto& conto = *trovato;
            ++conto.tutti;
            conto.vicinoTutti = std::min(conto.vicinoTutti, distanza);
            if (std::find(c.file.begin(), c.file.end(), *percorso) != c.file.end()) {
                esatto = true;
                ++conto.esatti;
                conto.vicinoEsatti = std::min(conto.vicinoEsatti, distanza);
            }
        }
        const Nome* scelto = nullptr;
        int migliore = 0;
        double vicino = INFINITY;
        for (const Conto& conto : conti) {
            const int n = esatto ? conto.esatti : conto.tutti;
            const double d = esatto ? conto.vicinoEsatti : conto.vicinoTutti;
            if (n == 0) continue;
            // A full tie goes to the smaller id.
            if (n > migliore || (n == migliore && (d < vicino || (d == vicino && **conto.agente < **scelto)))) {
                scelto = conto.agente;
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
    std::unordered_map<ChiaveDecisione, Indice, HashDecisione> perAzione;
    PerTesto perProgetto;
    bool qualcuno = false;
    const auto [da0, a0] = campo(eventi, indici, largo, Ms(1));
    for (size_t i = da0; i < a0; ++i) {
        const Evento& e = eventi[i];
        if (e.esito != "consentito") continue;
        qualcuno = true;
        perAzione[chiaveDecisione(e)].push_back({e.data, i});
        for (const auto& p : e.progetti) perProgetto[std::string_view(p)].push_back({e.data, i});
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
        } else if (e.eliminazione()) {
            auto it = perProgetto.find(std::string_view(e.progetto.str()));
            if (it != perProgetto.end() && vicino(it->second, e.data)) e.consentitaPrima = true;
        }
    }
}

void segnaSostituzioni(std::vector<Evento>& eventi, const std::vector<size_t>& indici) {
    if (indici.empty()) return;
    const auto largo = margine(attesaSostituzione);
    // The writes in reach in one list sorted by path, then time: a busy day writes tens of
    // thousands of paths, and a table of lists cost a list per path. Pooled paths: equal
    // texts, equal addresses.
    struct Scrittura {
        const void* percorso;
        Istante data;
        size_t posizione;
    };
    auto prima = [](const Scrittura& a, const Scrittura& b) {
        if (a.percorso != b.percorso) return std::less<const void*>{}(a.percorso, b.percorso);
        return a.data < b.data || (a.data == b.data && a.posizione < b.posizione);
    };
    std::vector<Scrittura> scritture;
    const auto [da0, a0] = campo(eventi, indici, Ms(1), largo);
    for (size_t i = da0; i < a0; ++i) {
        const Evento& e = eventi[i];
        if (eScrittura(e)) scritture.push_back({e.percorso.chiave(), e.data, i});
    }
    std::sort(scritture.begin(), scritture.end(), prima);
    for (size_t i : indici) {
        Evento& e = eventi[i];
        if (e.agente || !e.eliminazione() || !e.percorso) continue;
        const void* percorso = e.percorso.chiave();
        const Istante a = e.data + largo;
        auto v = std::lower_bound(scritture.begin(), scritture.end(), Scrittura{percorso, e.data - Ms(1), 0}, prima);
        for (; v != scritture.end() && v->percorso == percorso && v->data <= a; ++v) {
            if (sostituisce(eventi[v->posizione], e)) {
                e.sostituito = true;
                break;
            }
        }
    }
}

namespace {

// The folder of a path as Percorsi::genitore says it, without a copy: a part of the path, or
// "/" or ".".
std::string_view genitoreVista(std::string_view p) {
    const size_t barra = p.find_last_of('/');
    if (barra == std::string_view::npos) return ".";
    if (barra == 0) return "/";
    return p.substr(0, barra);
}

// parteComune without copies: a part of `a`, or "/".
std::string_view parteComuneVista(std::string_view a, std::string_view b) {
    // Component by component, without splitting: the equal leading components end where both
    // paths have a "/" (or end) at the same place after the last equal byte.
    size_t comune = 0; // length of the shared leading components, their separators between
    size_t i = 0;
    while (true) {
        const bool fineA = i == a.size() || a[i] == '/', fineB = i == b.size() || b[i] == '/';
        if (fineA && fineB) {
            comune = i;
            if (i == a.size() || i == b.size()) break;
        } else if (fineA || fineB || a[i] != b[i]) {
            break;
        }
        ++i;
    }
    return comune == 0 ? std::string_view("/") : a.substr(0, comune);
}

} // namespace

std::vector<VocePiegata> piegaEliminazioni(const std::vector<Evento>& eventi, const std::vector<size_t>& posizioni) {
    std::vector<VocePiegata> r;
    r.reserve(posizioni.size());
    // Each entry's shared folder while the walk goes on: a part of a path of the events walked
    // (pooled texts, in place until the walk ends); a text only at the end.
    std::vector<std::string_view> comuni;
    std::vector<unsigned char> raccolte;
    comuni.reserve(posizioni.size());
    raccolte.reserve(posizioni.size());
    PiegaEliminazioni piega;
    for (size_t i : posizioni) {
        const Evento& e = eventi[i];
        const auto posto = piega.aggiungi(e);
        if (posto.nuova) {
            r.push_back({i, e.quanti, std::nullopt});
            const bool p = piegabile(e);
            raccolte.push_back(p);
            comuni.push_back(p ? genitoreVista(*e.percorso) : std::string_view());
            continue;
        }
        ++r[posto.voce].quanti;
        comuni[posto.voce] = parteComuneVista(comuni[posto.voce], genitoreVista(*e.percorso));
    }
    for (size_t k = 0; k < r.size(); ++k)
        if (raccolte[k]) r[k].cartellaComune = std::string(comuni[k]);
    return r;
}

std::vector<Evento> comeEventi(const std::vector<Evento>& eventi, const std::vector<VocePiegata>& voci) {
    std::vector<Evento> r;
    r.reserve(voci.size());
    for (const VocePiegata& v : voci) {
        r.push_back(eventi[v.posizione]);
        if (v.cartellaComune) {
            r.back().quanti = v.quanti;
            r.back().cartellaComune = v.cartellaComune;
        }
    }
    return r;
}

std::vector<Evento> raggruppaEliminazioni(const std::vector<Evento>& eventi) {
    std::vector<size_t> tutte(eventi.size());
    for (size_t i = 0; i < tutte.size(); ++i) tutte[i] = i;
    return comeEventi(eventi, piegaEliminazioni(eventi, tutte));
}

std::string parteComune(const std::string& a, const std::string& b) { return std::string(parteComuneVista(a, b)); }

bool eScrittura(const Evento& e) { return !e.agente && e.percorso && e.azione != "eliminato"; }

bool sostituisce(const Evento& scrittura, const Evento& eliminazione) {
    if (!eScrittura(scrittura) || scrittura.percorso != eliminazione.percorso) return false;
    const double dopo = secondi(eliminazione.data, scrittura.data);
    return dopo >= 0 && dopo <= attesaSostituzione;
}

bool piegabile(const Evento& e) { return !e.agente && e.eliminazione() && e.attenzione.empty() && e.percorso; }

PiegaEliminazioni::Posto PiegaEliminazioni::aggiungi(const Evento& e) {
    if (!piegabile(e)) return {voci_++, true};
    static const Nome ignoto("?");
    const Chiave chiave{e.attribuito ? e.attribuito.chiave() : ignoto.chiave(), e.progetto.chiave()};
    auto g = gruppi_.find(chiave);
    // A group takes deletions up to the window after its first; a later one starts a new group
    // of the same key, and the older takes no more.
    if (g != gruppi_.end() && secondi(g->second.primo, e.data) <= finestraRaggruppamento) return {g->second.voce, false};
    gruppi_[chiave] = {voci_, e.data};
    return {voci_++, true};
}
