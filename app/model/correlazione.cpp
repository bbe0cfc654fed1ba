#include "correlazione.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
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

// ---- The indexes of the three passes: each built once over a stretch of the array, then
// asked for every examined event. They keep positions and texts of the events (pooled, in
// place while the array is neither moved nor shrunk): the passes only set marks, and no index
// reads a mark.

namespace {

// Whether an agent action at `x` lies within `finestra` seconds of `t`, either side, compared
// as the attribution always compared them: in seconds, from the clock's units.
bool fuoriFinestra(Istante x, Istante t, double finestra) { return std::fabs(secondi(x, t)) > finestra; }

class IndiceAttribuzione {
public:
    IndiceAttribuzione(const std::vector<Evento>& eventi, size_t da, size_t a);
    void attribuisci(std::vector<Evento>& eventi, const std::vector<size_t>& indici, double finestra) const;

private:
    // One agent's actions under one key, by time: times_[inizio, fine).
    struct Serie {
        size_t esempio; // the position of one of them: the agent's name
        uint32_t inizio, fine;
    };
    // A key's series, serie_[inizio, fine): one per agent.
    struct Gruppo {
        uint32_t inizio, fine;
    };
    // A key: a project's id in the high half, in the low half 0 for all its actions or a path's
    // id + 1 for those naming that path.
    static uint64_t chiave(uint32_t progetto, uint32_t percorso) { return (uint64_t{progetto} << 32) | percorso; }
    const Gruppo* gruppo(uint64_t k) const {
        auto it = gruppi_.find(k);
        return it == gruppi_.end() ? nullptr : &it->second;
    }

    std::unordered_map<std::string_view, uint32_t> progetti_;
    std::unordered_map<std::string_view, uint32_t> percorsi_; // the paths that actions name
    std::unordered_map<uint64_t, Gruppo> gruppi_;
    std::vector<Serie> serie_;
    std::vector<Istante> tempi_;
};

IndiceAttribuzione::IndiceAttribuzione(const std::vector<Evento>& eventi, size_t da, size_t a) {
    struct Grezza {
        uint64_t chiave;
        const void* agente; // pooled: equal names, equal keys
        Istante data;
        size_t posizione;
    };
    std::vector<Grezza> grezze;
    grezze.reserve((a - da) / 2);
    std::vector<uint32_t> nominati;
    auto id = [](auto& mappa, std::string_view testo) {
        return mappa.try_emplace(testo, static_cast<uint32_t>(mappa.size())).first->second;
    };
    for (size_t i = da; i < a; ++i) {
        const Evento& e = eventi[i];
        if (!e.agente) continue;
        // An action naming a path twice counts once for it.
        nominati.clear();
        for (const std::string& f : e.file) nominati.push_back(id(percorsi_, f) + 1);
        if (nominati.size() > 1) {
            std::sort(nominati.begin(), nominati.end());
            nominati.erase(std::unique(nominati.begin(), nominati.end()), nominati.end());
        }
        for (const auto& p : e.progetti) {
            const uint32_t progetto = id(progetti_, p);
            grezze.push_back({chiave(progetto, 0), e.agente.chiave(), e.data, i});
            for (uint32_t n : nominati) grezze.push_back({chiave(progetto, n), e.agente.chiave(), e.data, i});
        }
    }
    std::sort(grezze.begin(), grezze.end(), [](const Grezza& x, const Grezza& y) {
        if (x.chiave != y.chiave) return x.chiave < y.chiave;
        if (x.agente != y.agente) return std::less<const void*>{}(x.agente, y.agente);
        return x.data < y.data || (x.data == y.data && x.posizione < y.posizione);
    });
    tempi_.resize(grezze.size());
    Gruppo* gruppo = nullptr;
    for (size_t i = 0; i < grezze.size(); ++i) {
        const Grezza& g = grezze[i];
        const bool chiaveNuova = i == 0 || g.chiave != grezze[i - 1].chiave;
        if (chiaveNuova) gruppo = &gruppi_.try_emplace(g.chiave, Gruppo{static_cast<uint32_t>(serie_.size()), 0}).first->second;
        if (chiaveNuova || g.agente != grezze[i - 1].agente) serie_.push_back({g.posizione, static_cast<uint32_t>(i), 0});
        tempi_[i] = g.data;
        serie_.back().fine = static_cast<uint32_t>(i + 1);
        gruppo->fine = static_cast<uint32_t>(serie_.size());
    }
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
            const Nome& agente = eventi[serie_[k].esempio].agente;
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
        auto progetto = progetti_.find(std::string_view(f.progetto.str()));
        if (progetto == progetti_.end()) continue;
        // Actions naming this very file decide when there is one in the window; a file event
        // without a path compares as the empty text.
        const Nome* scelto = nullptr;
        bool esatto = false;
        auto percorso = percorsi_.find(f.percorso ? std::string_view(*f.percorso) : std::string_view());
        if (percorso != percorsi_.end())
            if (const Gruppo* g = gruppo(chiave(progetto->second, percorso->second + 1))) {
                scelto = scegli(*g, f.data);
                esatto = scelto != nullptr;
            }
        if (!scelto)
            if (const Gruppo* g = gruppo(chiave(progetto->second, 0))) scelto = scegli(*g, f.data);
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
    // The writes in one list sorted by path, then time: a busy day writes tens of thousands of
    // paths, and a table of lists cost a list per path. Pooled paths: equal texts, equal
    // addresses.
    struct Scrittura {
        const void* percorso;
        Istante data;
        size_t posizione;
    };
    static bool prima(const Scrittura& a, const Scrittura& b) {
        if (a.percorso != b.percorso) return std::less<const void*>{}(a.percorso, b.percorso);
        return a.data < b.data || (a.data == b.data && a.posizione < b.posizione);
    }
    std::vector<Scrittura> scritture_;
};

IndiceSostituzioni::IndiceSostituzioni(const std::vector<Evento>& eventi, size_t da, size_t a) {
    for (size_t i = da; i < a; ++i) {
        const Evento& e = eventi[i];
        if (eScrittura(e)) scritture_.push_back({e.percorso.chiave(), e.data, i});
    }
    std::sort(scritture_.begin(), scritture_.end(), prima);
}

void IndiceSostituzioni::segnaSostituzioni(std::vector<Evento>& eventi, const std::vector<size_t>& indici) const {
    const auto largo = margine(attesaSostituzione);
    for (size_t i : indici) {
        Evento& e = eventi[i];
        if (e.agente || !e.eliminazione() || !e.percorso) continue;
        const void* percorso = e.percorso.chiave();
        const Istante a = e.data + largo;
        auto v = std::lower_bound(scritture_.begin(), scritture_.end(), Scrittura{percorso, e.data - Ms(1), 0}, prima);
        for (; v != scritture_.end() && v->percorso == percorso && v->data <= a; ++v) {
            if (sostituisce(eventi[v->posizione], e)) {
                e.sostituito = true;
                break;
            }
        }
    }
}

} // namespace

void attribuisci(std::vector<Evento>& eventi, const std::vector<size_t>& indici, double finestra) {
    if (indici.empty()) return;
    const auto largo = margine(finestra);
    const auto [da, a] = campo(eventi, indici, largo, largo);
    IndiceAttribuzione(eventi, da, a).attribuisci(eventi, indici, finestra);
}

void collegaDecisioni(std::vector<Evento>& eventi, const std::vector<size_t>& indici) {
    if (indici.empty()) return;
    const auto [da, a] = campo(eventi, indici, margine(finestraDecisione), Ms(1));
    IndiceDecisioni(eventi, da, a).collegaDecisioni(eventi, indici);
}

void segnaSostituzioni(std::vector<Evento>& eventi, const std::vector<size_t>& indici) {
    if (indici.empty()) return;
    const auto [da, a] = campo(eventi, indici, Ms(1), margine(attesaSostituzione));
    IndiceSostituzioni(eventi, da, a).segnaSostituzioni(eventi, indici);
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
