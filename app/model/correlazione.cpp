#include "correlazione.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <utility>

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

// ---- The indexes of the three passes: each built once over a stretch of the array, then
// asked for every examined event. They keep positions and texts of the events (pooled, in
// place while the array is neither moved nor shrunk): the passes only set marks, and no index
// reads a mark.

namespace {

// Whether an agent action at `x` lies within `finestra` seconds of `t`, either side, compared
// as the attribution always compared them: in seconds, from the clock's units.
bool fuoriFinestra(Istante x, Istante t, double finestra) { return std::fabs(secondi(x, t)) > finestra; }

// Keys to dense numbers 0, 1, 2... in order of arrival: open addressing with linear probing
// over one array, so a lookup costs a probe or two in a block of memory instead of a walk
// through a node of a standard table and the text it points to.
class Numeri {
public:
    static constexpr uint32_t nessuno = UINT32_MAX;
    explicit Numeri(size_t attesi) : posti_(std::bit_ceil(std::max<size_t>(16, attesi * 2)), Posto{0, nessuno}) {}
    uint32_t numero(uint64_t k) {
        if ((quanti_ + 1) * 2 > posti_.size()) rifai();
        Posto& p = posto(k);
        if (p.numero == nessuno) p = {k, quanti_++};
        return p.numero;
    }
    uint32_t trova(uint64_t k) const { return const_cast<Numeri*>(this)->posto(k).numero; }
    uint32_t quanti() const { return quanti_; }

private:
    struct Posto {
        uint64_t chiave;
        uint32_t numero;
    };
    static size_t mescola(uint64_t x) {
        x ^= x >> 33;
        x *= 0xff51afd7ed558ccdULL;
        x ^= x >> 33;
        return static_cast<size_t>(x);
    }
    Posto& posto(uint64_t k) {
        const size_t maschera = posti_.size() - 1;
        size_t i = mescola(k) & maschera;
        while (posti_[i].numero != nessuno && posti_[i].chiave != k) i = (i + 1) & maschera;
        return posti_[i];
    }
    void rifai() {
        std::vector<Posto> vecchi(posti_.size() * 2, Posto{0, nessuno});
        vecchi.swap(posti_);
        for (const Posto& p : vecchi)
            if (p.numero != nessuno) posto(p.chiave) = p;
    }
    std::vector<Posto> posti_;
    uint32_t quanti_ = 0;
};

uint64_t chiaveDi(const void* p) { return reinterpret_cast<uintptr_t>(p); }

class IndiceAttribuzione {
public:
    IndiceAttribuzione(const std::vector<Evento>& eventi, size_t da, size_t a);
    void attribuisci(std::vector<Evento>& eventi, const std::vector<size_t>& indici, double finestra) const;

private:
    // One agent's actions under one key, by time: tempi_[inizio, fine).
    struct Serie {
        uint32_t agente; // in agenti_
        uint32_t inizio, fine;
    };
    // A key's series, serie_[inizio, fine): one per agent.
    struct Gruppo {
        uint32_t inizio, fine;
    };
    // A key: a project's number in the high half, in the low half 0 for all its actions or a
    // path's number + 1 for those naming that path.
    static uint64_t chiave(uint32_t progetto, uint32_t percorso) { return (uint64_t{progetto} << 32) | percorso; }
    const Gruppo* gruppo(uint64_t k) const {
        const uint32_t n = numeriGruppi_.trova(k);
        return n == Numeri::nessuno ? nullptr : &gruppi_[n];
    }

    // Projects and paths by the pooled texts of the events (nomi.h): a file event finds its own
    // by the handle it holds, without reading or hashing the text.
    Numeri progetti_{64};
    Numeri percorsi_{1024}; // the paths that actions name
    Numeri numeriGruppi_{1024};
    std::vector<Gruppo> gruppi_;
    std::vector<Serie> serie_;
    std::vector<Istante> tempi_;
    // The agents by number: a series names its agent without a trip to an event of the day.
    std::vector<Nome> agenti_;
    // The empty path, which a file event without one compares as: a key of its own, as nobody
    // need hold the empty text.
    static constexpr uint64_t percorsoVuoto = 1;
    const void* vuoto_ = Nome::chiaveDi("");
};

IndiceAttribuzione::IndiceAttribuzione(const std::vector<Evento>& eventi, size_t da, size_t a) {
    // Every (key, action) pair in the order of the array, so already by time within a series:
    // the series are laid out by counting, not by sorting.
    struct Grezza {
        uint32_t serie; // provisional, in order of first sight
        size_t posizione;
    };
    std::vector<Grezza> grezze;
    grezze.reserve((a - da) / 2);
    Numeri agenti(16), numeriSerie(1024);
    std::vector<uint32_t> gruppoDellaSerie, contaSerie, agenteDellaSerie;
    // The texts of an action's projects and paths are not pooled one by one: each is looked up
    // in the pool, and one nobody holds names nothing a file event holds. An action's projects
    // repeat across the day: looked up once per set.
    std::unordered_map<const void*, std::vector<uint32_t>> progettiDi;
    std::vector<uint32_t> nominati;
    auto aggiungi = [&](uint64_t k, uint32_t agente, size_t i) {
        const uint32_t g = numeriGruppi_.numero(k);
        const uint32_t s = numeriSerie.numero((uint64_t{g} << 32) | agente);
        if (s == gruppoDellaSerie.size()) {
            gruppoDellaSerie.push_back(g);
            contaSerie.push_back(0);
            agenteDellaSerie.push_back(agente);
        }
        ++contaSerie[s];
        grezze.push_back({s, i});
    };
    for (size_t i = da; i < a; ++i) {
        const Evento& e = eventi[i];
        if (!e.agente) continue;
        auto [voce, nuova] = progettiDi.try_emplace(e.progetti.chiave());
        if (nuova)
            for (const auto& p : e.progetti)
                if (const void* k = Nome::chiaveDi(p)) voce->second.push_back(progetti_.numero(chiaveDi(k)));
        if (voce->second.empty()) continue;
        // An action naming a path twice counts once for it.
        nominati.clear();
        for (const std::string& f : e.file) {
            if (f.empty()) nominati.push_back(percorsi_.numero(percorsoVuoto) + 1);
            else if (const void* k = Nome::chiaveDi(f)) nominati.push_back(percorsi_.numero(chiaveDi(k)) + 1);
        }
        if (nominati.size() > 1) {
            std::sort(nominati.begin(), nominati.end());
            nominati.erase(std::unique(nominati.begin(), nominati.end()), nominati.end());
        }
        const uint32_t agente = agenti.numero(chiaveDi(e.agente.chiave()));
        if (agente == agenti_.size()) agenti_.push_back(e.agente);
        for (uint32_t progetto : voce->second) {
            aggiungi(chiave(progetto, 0), agente, i);
            for (uint32_t n : nominati) aggiungi(chiave(progetto, n), agente, i);
        }
    }
    // The series grouped by key (counting), then each series' times in place (counting again).
    gruppi_.assign(numeriGruppi_.quanti(), Gruppo{0, 0});
    for (uint32_t g : gruppoDellaSerie) ++gruppi_[g].fine;
    uint32_t somma = 0;
    for (Gruppo& g : gruppi_) {
        g.inizio = somma;
        somma += g.fine;
        g.fine = g.inizio;
    }
    std::vector<uint32_t> posto(gruppoDellaSerie.size());
    serie_.resize(gruppoDellaSerie.size());
    for (uint32_t s = 0; s < gruppoDellaSerie.size(); ++s) posto[s] = gruppi_[gruppoDellaSerie[s]].fine++;
    uint32_t inizio = 0;
    std::vector<uint32_t> prossimo(serie_.size());
    for (uint32_t s = 0; s < posto.size(); ++s) serie_[posto[s]] = {agenteDellaSerie[s], 0, contaSerie[s]};
    for (uint32_t k = 0; k < serie_.size(); ++k) {
        prossimo[k] = inizio;
        serie_[k].inizio = inizio;
        inizio += serie_[k].fine;
        serie_[k].fine = inizio;
    }
    tempi_.resize(grezze.size());
    for (const Grezza& g : grezze) tempi_[prossimo[posto[g.serie]]++] = eventi[g.posizione].data;
    // Callers keep the array sorted by time; should a stretch not be, its series are sorted here.
    for (const Serie& s : serie_)
        if (!std::is_sorted(tempi_.begin() + s.inizio, tempi_.begin() + s.fine))
            std::sort(tempi_.begin() + s.inizio, tempi_.begin() + s.fine);
}

void IndiceAttribuzione::attribuisci(std::vector<Evento>& eventi, const std::vector<size_t>& indici, double finestra) const {
    const auto largo = margine(finestra);
    // How many of a series lie within the window around t, and the nearest's distance: the
    // binary search narrows to the margin, then the exact comparison splits each side (the
    // distance only grows away from t).
    auto conta = [&](const Serie& s, Istante t, int& n, double& vicino) {
        const Istante* inizio = tempi_.data() + s.inizio;
        const Istante* fine = tempi_.data() + s.fine;
        const Istante* da = std::lower_bound(inizio, fine, t - largo);
        const Istante* a = std::upper_bound(da, fine, t + largo);
        const Istante* mezzo = std::lower_bound(da, a, t);
        da = std::partition_point(da, mezzo, [&](Istante x) { return fuoriFinestra(x, t, finestra); });
        a = std::partition_point(mezzo, a, [&](Istante x) { return !fuoriFinestra(x, t, finestra); });
        n = static_cast<int>(a - da);
        vicino = INFINITY;
        if (da != mezzo) vicino = std::fabs(secondi(*(mezzo - 1), t));
        if (mezzo != a) vicino = std::min(vicino, std::fabs(secondi(*mezzo, t)));
    };
    // The agent with the most actions of a key's series in the window; a tie goes to the one
    // with the action nearest in time, a full tie to the smaller id.
    auto scegli = [&](const Gruppo& g, Istante t) -> const Nome* {
        const Nome* scelto = nullptr;
        int migliore = 0;
        double vicinoMigliore = INFINITY;
        for (uint32_t k = g.inizio; k < g.fine; ++k) {
            int n;
            double vicino;
            conta(serie_[k], t, n, vicino);
            if (n == 0) continue;
            const Nome& agente = agenti_[serie_[k].agente];
            if (n > migliore || (n == migliore && (vicino < vicinoMigliore || (vicino == vicinoMigliore && *agente < **scelto)))) {
                scelto = &agente;
                migliore = n;
                vicinoMigliore = vicino;
            }
        }
        return scelto;
    };
    for (size_t i : indici) {
        Evento& f = eventi[i];
        if (f.agente || f.attribuito) continue;
        const uint32_t progetto = progetti_.trova(chiaveDi(f.progetto.chiave()));
        if (progetto == Numeri::nessuno) continue;
        // Actions naming this very file decide when there is one in the window; a file event
        // without a path compares as the empty text.
        const Nome* scelto = nullptr;
        bool esatto = false;
        const void* testo = f.percorso.chiave();
        const uint32_t percorso = percorsi_.trova(!testo || testo == vuoto_ ? percorsoVuoto : chiaveDi(testo));
        if (percorso != Numeri::nessuno)
            if (const Gruppo* g = gruppo(chiave(progetto, percorso + 1))) {
                scelto = scegli(*g, f.data);
                esatto = scelto != nullptr;
            }
        if (!scelto)
            if (const Gruppo* g = gruppo(chiave(progetto, 0))) scelto = scegli(*g, f.data);
        if (!scelto) continue;
        f.attribuito = *scelto;
        f.certo = esatto;
    }
}

class IndiceDecisioni {
public:
    IndiceDecisioni(const std::vector<Evento>& eventi, size_t da, size_t a);
    void collegaDecisioni(std::vector<Evento>& eventi, const std::vector<size_t>& indici) const;

private:
    std::unordered_map<ChiaveDecisione, Indice, HashDecisione> perAzione_;
    PerTesto perProgetto_;
    bool qualcuno_ = false;
};

IndiceDecisioni::IndiceDecisioni(const std::vector<Evento>& eventi, size_t da, size_t a) {
    for (size_t i = da; i < a; ++i) {
        const Evento& e = eventi[i];
        if (e.esito != "consentito") continue;
        qualcuno_ = true;
        perAzione_[chiaveDecisione(e)].push_back({e.data, i});
        for (const auto& p : e.progetti) perProgetto_[std::string_view(p)].push_back({e.data, i});
    }
    ordina(perAzione_);
    ordina(perProgetto_);
}

void IndiceDecisioni::collegaDecisioni(std::vector<Evento>& eventi, const std::vector<size_t>& indici) const {
    if (!qualcuno_) return;
    const auto largo = margine(finestraDecisione);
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
            auto it = perAzione_.find(chiaveDecisione(e));
            if (it != perAzione_.end() && vicino(it->second, e.data)) e.consentitaPrima = true;
        } else if (e.eliminazione()) {
            auto it = perProgetto_.find(std::string_view(e.progetto.str()));
            if (it != perProgetto_.end() && vicino(it->second, e.data)) e.consentitaPrima = true;
        }
    }
}

class IndiceSostituzioni {
public:
    IndiceSostituzioni(const std::vector<Evento>& eventi, size_t da, size_t a);
    void segnaSostituzioni(std::vector<Evento>& eventi, const std::vector<size_t>& indici) const;

private:
    // The writes in one list grouped by path (a busy day writes tens of thousands of paths, and
    // a table of lists cost a list per path), by time within a path: counted into place in the
    // order of the array, no sort. Paths by their pooled texts: equal texts, equal keys.
    struct Scrittura {
        Istante data;
        size_t posizione;
    };
    Numeri percorsi_{256};
    std::vector<uint32_t> inizi_; // path n's writes: scritture_[inizi_[n], inizi_[n + 1])
    std::vector<Scrittura> scritture_;
};

IndiceSostituzioni::IndiceSostituzioni(const std::vector<Evento>& eventi, size_t da, size_t a) {
    std::vector<uint32_t> quale;
    for (size_t i = da; i < a; ++i) {
        const Evento& e = eventi[i];
        if (!eScrittura(e)) continue;
        const uint32_t n = percorsi_.numero(chiaveDi(e.percorso.chiave()));
        if (n == inizi_.size()) inizi_.push_back(0);
        ++inizi_[n];
        quale.push_back(n);
    }
    uint32_t somma = 0;
    for (uint32_t& n : inizi_) somma += std::exchange(n, somma);
    inizi_.push_back(somma);
    std::vector<uint32_t> prossimo(inizi_.begin(), inizi_.end() - 1);
    scritture_.resize(somma);
    size_t k = 0;
    for (size_t i = da; i < a; ++i)
        if (eScrittura(eventi[i])) scritture_[prossimo[quale[k++]]++] = {eventi[i].data, i};
    // Callers keep the array sorted by time; should a stretch not be, its paths are sorted here.
    auto prima = [](const Scrittura& x, const Scrittura& y) {
        return x.data < y.data || (x.data == y.data && x.posizione < y.posizione);
    };
    for (size_t n = 0; n + 1 < inizi_.size(); ++n) {
        auto inizio = scritture_.begin() + inizi_[n], fine = scritture_.begin() + inizi_[n + 1];
        if (!std::is_sorted(inizio, fine, prima)) std::sort(inizio, fine, prima);
    }
}

void IndiceSostituzioni::segnaSostituzioni(std::vector<Evento>& eventi, const std::vector<size_t>& indici) const {
    const auto largo = margine(attesaSostituzione);
    for (size_t i : indici) {
        Evento& e = eventi[i];
        if (e.agente || !e.eliminazione() || !e.percorso) continue;
        const uint32_t n = percorsi_.trova(chiaveDi(e.percorso.chiave()));
        if (n == Numeri::nessuno) continue;
        const Istante a = e.data + largo;
        const auto fine = scritture_.begin() + inizi_[n + 1];
        auto v = std::lower_bound(scritture_.begin() + inizi_[n], fine, e.data - Ms(1),
                                  [](const Scrittura& s, Istante t) { return s.data < t; });
        for (; v != fine && v->data <= a; ++v) {
            if (sostituisce(eventi[v->posizione], e)) {
                e.sostituito = true;
                break;
            }
        }
    }
}

} // namespace

namespace {

// The examined events a stretch of time at a time, each stretch with an index of its own over
// the candidates `prima` before to `dopo` after it: a long day's indexes then stay small enough
// to be read from the processor's cache, and the cost of an event does not grow with the day.
// A stretch spans at least eight times its margins, so candidates indexed twice add at most a
// quarter; a burst shorter than that stays one stretch. Examined positions out of order (none
// of the callers) or margins of hours are indexed at once.
template <class F>
void aTratti(const std::vector<Evento>& eventi, const std::vector<size_t>& indici, Istante::duration prima,
             Istante::duration dopo, F&& f) {
    const auto ora = std::chrono::hours(1);
    if (prima > ora || dopo > ora || !std::is_sorted(indici.begin(), indici.end())) {
        const auto [da, a] = campo(eventi, indici, prima, dopo);
        f(da, a, indici);
        return;
    }
    const auto durata = 8 * (prima + dopo);
    constexpr size_t almeno = 16384;
    std::vector<size_t> tratto;
    for (size_t k = 0; k < indici.size();) {
        const Istante inizio = eventi[indici[k]].data;
        size_t j = k + 1;
        while (j < indici.size() && (j - k < almeno || eventi[indici[j]].data - inizio < durata)) ++j;
        tratto.assign(indici.begin() + static_cast<std::ptrdiff_t>(k), indici.begin() + static_cast<std::ptrdiff_t>(j));
        const auto [da, a] = campo(eventi, tratto, prima, dopo);
        f(da, a, tratto);
        k = j;
    }
}

} // namespace

void attribuisci(std::vector<Evento>& eventi, const std::vector<size_t>& indici, double finestra) {
    if (indici.empty()) return;
    const auto largo = margine(finestra);
    aTratti(eventi, indici, largo, largo, [&](size_t da, size_t a, const std::vector<size_t>& tratto) {
        IndiceAttribuzione(eventi, da, a).attribuisci(eventi, tratto, finestra);
    });
}

void collegaDecisioni(std::vector<Evento>& eventi, const std::vector<size_t>& indici) {
    if (indici.empty()) return;
    aTratti(eventi, indici, margine(finestraDecisione), Ms(1), [&](size_t da, size_t a, const std::vector<size_t>& tratto) {
        IndiceDecisioni(eventi, da, a).collegaDecisioni(eventi, tratto);
    });
}

void segnaSostituzioni(std::vector<Evento>& eventi, const std::vector<size_t>& indici) {
    if (indici.empty()) return;
    aTratti(eventi, indici, Ms(1), margine(attesaSostituzione), [&](size_t da, size_t a, const std::vector<size_t>& tratto) {
        IndiceSostituzioni(eventi, da, a).segnaSostituzioni(eventi, tratto);
    });
}

// Only the attribution's index is built once for the whole array: a burst would otherwise be
// indexed again for every part. The other two index only a few events around each part (the
// allowed records, the writes of the next seconds), and a whole day's worth sorted at once costs
// more than those small pieces.
struct Correlatore::Indici {
    IndiceAttribuzione attribuzione;
};

Correlatore::Correlatore(const std::vector<Evento>& eventi)
    : indici_(std::make_unique<Indici>(Indici{{eventi, 0, eventi.size()}})) {}

Correlatore::~Correlatore() = default;

void Correlatore::correla(std::vector<Evento>& eventi, const std::vector<size_t>& indici, double finestra) const {
    if (indici.empty()) return;
    indici_->attribuzione.attribuisci(eventi, indici, finestra);
    collegaDecisioni(eventi, indici);
    segnaSostituzioni(eventi, indici);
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
