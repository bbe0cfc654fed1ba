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
    Espressione e;
    e.stato_ = std::make_shared<Stato>();
    e.stato_->codice = c;
    e.limita(o);
    return e;
}

void Espressione::limita(Opzioni o) {
    if (o.jit) pcre2_jit_compile(stato_->codice, PCRE2_JIT_COMPLETE);
    if (o.limitata) {
        stato_->contesto = pcre2_match_context_create(nullptr);
        pcre2_set_match_limit(stato_->contesto, limiteCorrispondenze);
        pcre2_set_depth_limit(stato_->contesto, limiteProfondita);
        pcre2_set_heap_limit(stato_->contesto, limiteProfondita);
    }
}

std::optional<std::string> Espressione::inByte(const std::vector<const Espressione*>& tutte) {
    std::vector<const pcre2_code*> codici;
    for (const Espressione* e : tutte) {
        if (!e || !e->stato_) return std::nullopt;
        codici.push_back(e->stato_->codice);
    }
    if (codici.empty()) return std::string();
    uint8_t* byte = nullptr;
    PCRE2_SIZE quanti = 0;
    if (pcre2_serialize_encode(codici.data(), static_cast<int32_t>(codici.size()), &byte, &quanti, nullptr) !=
        static_cast<int32_t>(codici.size()))
        return std::nullopt;
    std::string r(reinterpret_cast<const char*>(byte), quanti);
    pcre2_serialize_free(byte);
    return r;
}

std::optional<std::vector<Espressione>> Espressione::daByte(const std::string& byte, size_t quante, Opzioni o) {
    std::vector<Espressione> r;
    if (quante == 0) return byte.empty() ? std::optional(r) : std::nullopt;
    // The header alone tells how many patterns follow; it must be there before it is read.
    if (byte.size() < 16 || quante > 100000) return std::nullopt;
    auto origine = reinterpret_cast<const uint8_t*>(byte.data());
    if (pcre2_serialize_get_number_of_codes(origine) != static_cast<int32_t>(quante)) return std::nullopt;
    std::vector<pcre2_code*> codici(quante, nullptr);
    if (pcre2_serialize_decode(codici.data(), static_cast<int32_t>(quante), origine, nullptr) !=
        static_cast<int32_t>(quante)) {
        for (pcre2_code* c : codici)
            if (c) pcre2_code_free(c);
        return std::nullopt;
    }
    for (pcre2_code* c : codici) {
        Espressione e;
        e.stato_ = std::make_shared<Stato>();
        e.stato_->codice = c;
        e.limita(o);
        r.push_back(std::move(e));
    }
    return r;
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
