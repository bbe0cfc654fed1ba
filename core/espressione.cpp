#include "espressione.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

struct Espressione::Stato {
    pcre2_code* codice = nullptr;
    pcre2_match_context* contesto = nullptr;
    ~Stato() {
        if (contesto) pcre2_match_context_free(contesto);
        if (codice) pcre2_code_free(codice);
    }
};

namespace {

// Limits for patterns read from files: enough for any sane rule, small enough that a
// catastrophic pattern gives up in milliseconds instead of hanging an agent.
constexpr uint32_t limiteCorrispondenze = 200000;
constexpr uint32_t limiteProfondita = 5000; // KiB of backtracking memory

struct Dati {
    pcre2_match_data* d;
    explicit Dati(const pcre2_code* c) : d(pcre2_match_data_create_from_pattern(c, nullptr)) {}
    ~Dati() { if (d) pcre2_match_data_free(d); }
};

// One match block per thread for the yes-or-no question: a fresh block costs an allocation of
// its backtracking frames at every match, which dominates matching a short path.
constexpr uint32_t coppieRiusate = 16;
struct DatiDelThread {
    pcre2_match_data* d = pcre2_match_data_create(coppieRiusate, nullptr);
    ~DatiDelThread() { if (d) pcre2_match_data_free(d); }
};
pcre2_match_data* datiDelThread() {
    thread_local DatiDelThread dati;
    return dati.d;
}

} // namespace

std::optional<Espressione> Espressione::compila(const std::string& modello, Opzioni o, std::string* errore) {
    uint32_t flag = PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF;
    if (o.maiuscoleMinuscole) flag |= PCRE2_CASELESS;
    if (o.multiriga) flag |= PCRE2_MULTILINE;
    int codiceErrore = 0;
    PCRE2_SIZE posizione = 0;
    pcre2_code* c = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(modello.data()), modello.size(), flag,
                                  &codiceErrore, &posizione, nullptr);
    if (!c) {
        if (errore) {
            PCRE2_UCHAR b[256];
            pcre2_get_error_message(codiceErrore, b, sizeof b);
            *errore = std::string(reinterpret_cast<char*>(b)) + " (offset " + std::to_string(posizione) + ")";
        }
        return std::nullopt;
    }
    if (o.jit) pcre2_jit_compile(c, PCRE2_JIT_COMPLETE);
    Espressione e;
    e.stato_ = std::make_shared<Stato>();
    e.stato_->codice = c;
    if (o.limitata) {
        e.stato_->contesto = pcre2_match_context_create(nullptr);
        pcre2_set_match_limit(e.stato_->contesto, limiteCorrispondenze);
        pcre2_set_depth_limit(e.stato_->contesto, limiteProfondita);
        pcre2_set_heap_limit(e.stato_->contesto, limiteProfondita);
    }
    return e;
}

std::optional<Espressione::Corrispondenza> Espressione::prima(const std::string& testo, size_t da) const {
    if (!stato_ || da > testo.size()) return std::nullopt;
    Dati dati(stato_->codice);
    if (!dati.d) return std::nullopt;
    int n = pcre2_match(stato_->codice, reinterpret_cast<PCRE2_SPTR>(testo.data()), testo.size(), da, 0, dati.d,
                        stato_->contesto);
    if (n <= 0) return std::nullopt;
    PCRE2_SIZE* ov = pcre2_get_ovector_pointer(dati.d);
    uint32_t gruppi = pcre2_get_ovector_count(dati.d);
    Corrispondenza c;
    c.inizio = ov[0];
    c.fine = ov[1];
    for (uint32_t g = 0; g < gruppi; ++g) {
        if (g >= static_cast<uint32_t>(n) || ov[2 * g] == PCRE2_UNSET) c.gruppi.emplace_back(std::nullopt);
        else c.gruppi.emplace_back(testo.substr(ov[2 * g], ov[2 * g + 1] - ov[2 * g]));
    }
    return c;
}

bool Espressione::trovaIn(const std::string& testo) const {
    if (!stato_) return false;
    pcre2_match_data* d = datiDelThread();
    if (!d) return prima(testo).has_value();
    // 0 means a match whose groups did not all fit: still a match.
    int n = pcre2_match(stato_->codice, reinterpret_cast<PCRE2_SPTR>(testo.data()), testo.size(), 0, 0, d,
                        stato_->contesto);
    return n >= 0;
}

std::vector<Espressione::Corrispondenza> Espressione::tutte(const std::string& testo) const {
    std::vector<Corrispondenza> r;
    size_t da = 0;
    while (da <= testo.size()) {
        auto c = prima(testo, da);
        if (!c) break;
        r.push_back(*c);
        if (c->fine == c->inizio) {
            // An empty match: step over one whole UTF-8 character.
            size_t passo = c->fine + 1;
            while (passo < testo.size() && (static_cast<unsigned char>(testo[passo]) & 0xC0) == 0x80) ++passo;
            da = passo;
        } else {
            da = c->fine;
        }
    }
    return r;
}

std::string Espressione::sostituisci(const std::string& testo, const std::string& modello) const {
    auto corrispondenze = tutte(testo);
    if (corrispondenze.empty()) return testo;
    std::string r;
    size_t ultimo = 0;
    for (const auto& c : corrispondenze) {
        r.append(testo, ultimo, c.inizio - ultimo);
        for (size_t i = 0; i < modello.size(); ++i) {
            if (modello[i] == '$' && i + 1 < modello.size() && modello[i + 1] >= '0' && modello[i + 1] <= '9') {
                size_t g = static_cast<size_t>(modello[i + 1] - '0');
                if (g < c.gruppi.size() && c.gruppi[g]) r += *c.gruppi[g];
                ++i;
            } else if (modello[i] == '\\' && i + 1 < modello.size()) {
                r += modello[++i];
            } else {
                r += modello[i];
            }
        }
        ultimo = c.fine;
    }
    r.append(testo, ultimo, std::string::npos);
    return r;
}
