#include "espressione.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <cstring>
#include <string_view>

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

namespace {
// Per clause, its literals by first byte: those starting with byte b are
// ordine[da[b]] .. ordine[da[b + 1] - 1], so a text is walked once and each of its bytes
// meets only the literals that can start there. Made for a pattern asked about many times (a
// day's paths and commands in the app), not for one asked once or twice (one check).
// Beside it, which pairs of first two bytes occur (hashed, so a pair may be taken for another,
// never missed; a one-byte literal takes every pair it starts): a byte that starts literals
// but not with the byte after it costs no comparison.
struct IndiceLetterali {
    std::vector<uint16_t> ordine;
    std::array<uint16_t, 257> da{};
    std::array<uint64_t, 64> coppie{};
    static unsigned coppia(unsigned char a, unsigned char b) { return ((unsigned{a} << 4) ^ b) & 4095u; }
    bool forse(unsigned char a, unsigned char b) const {
        const unsigned h = coppia(a, b);
        return (coppie[h >> 6] >> (h & 63)) & 1u;
    }
    void segna(unsigned char a, unsigned char b) {
        const unsigned h = coppia(a, b);
        coppie[h >> 6] |= uint64_t{1} << (h & 63);
    }
};
} // namespace

struct Espressione::Stato {
    pcre2_code* codice = nullptr;
    pcre2_match_context* contesto = nullptr;
    // The literals every match needs (see letteraliRichiesti), with whether the pattern
    // ignores case; no lists: every text goes to PCRE2.
    std::vector<std::vector<std::string>> clausole;
    bool maiuscoleMinuscole = false;
    std::vector<IndiceLetterali> indici;
    std::atomic<uint32_t> domande{0};
    std::atomic<bool> indicizzato{false};
    std::mutex bloccoIndici;
    // The index once this pattern was asked about a few times; nothing before.
    const std::vector<IndiceLetterali>* indiciPronti() {
        if (indicizzato.load(std::memory_order_acquire)) return &indici;
        if (domande.fetch_add(1, std::memory_order_relaxed) < 8) return nullptr;
        std::lock_guard<std::mutex> g(bloccoIndici);
        if (!indicizzato.load(std::memory_order_relaxed)) {
            indicizza();
            indicizzato.store(true, std::memory_order_release);
        }
        return &indici;
    }
    // Called when the literals change: before any text is looked at.
    void nuoveClausole() {
        indici.clear();
        domande.store(0, std::memory_order_relaxed);
        indicizzato.store(false, std::memory_order_relaxed);
    }
    void indicizza() {
        indici.clear();
        for (const auto& clausola : clausole) {
            IndiceLetterali x;
            if (clausola.size() < 65536) {
                for (size_t i = 0; i < clausola.size(); ++i)
                    if (!clausola[i].empty()) x.ordine.push_back(static_cast<uint16_t>(i));
                auto primo = [&](uint16_t i) { return static_cast<unsigned char>(clausola[i][0]); };
                std::stable_sort(x.ordine.begin(), x.ordine.end(), [&](uint16_t a, uint16_t b) { return primo(a) < primo(b); });
                for (uint16_t i : x.ordine) {
                    ++x.da[primo(i) + 1];
                    const std::string& p = clausola[i];
                    if (p.size() >= 2) x.segna(primo(i), static_cast<unsigned char>(p[1]));
                    else
                        for (unsigned b = 0; b < 256; ++b) x.segna(primo(i), static_cast<unsigned char>(b));
                }
                for (size_t b = 1; b < 257; ++b) x.da[b] = static_cast<uint16_t>(x.da[b] + x.da[b - 1]);
            }
            indici.push_back(std::move(x));
        }
    }
    // Machine code made on the first long text, for patterns from files (one thread's).
    bool jitSeLungo = false;
    bool jitProvato = false;
    bool jitPronto = false;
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

// A text this long pays for machine code: interpreting a pattern costs about a thousand
// instructions per byte, the compile a fraction of a millisecond.
constexpr size_t sogliaJit = 32 * 1024;

// ---- Literals every match needs -------------------------------------------------------------

using Clausola = std::vector<std::string>; // one of them occurs
using Richiesta = std::vector<Clausola>;   // each of them holds

// The smallest length among a clause's texts: the longer, the fewer texts it lets by.
size_t peso(const Clausola& c) {
    size_t m = SIZE_MAX;
    for (const std::string& t : c) m = std::min(m, t.size());
    return c.empty() ? 0 : m;
}

bool alfanumerico(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// A reader of the pattern's text that follows plain literals, classes, groups,
// alternatives and quantifiers, and gives up (`rotto`) on whatever else PCRE2 reads in
// a way it does not follow.
struct LettoreLetterali {
    std::string_view p;
    bool minuscole;
    size_t i = 0;
    bool rotto = false;

    bool quantificato = false; // the last atom had a quantifier

    // The quantifier after an atom, if any: its least count (1 without one).
    size_t quantificatore() {
        quantificato = false;
        if (i >= p.size()) return 1;
        size_t minimo = 1;
        char c = p[i];
        if (c == '*' || c == '?') {
            minimo = 0;
            ++i;
        } else if (c == '+') {
            ++i;
        } else if (c == '{') {
            size_t j = i + 1, n = 0;
            bool cifre = false;
            while (j < p.size() && p[j] >= '0' && p[j] <= '9') {
                n = std::min<size_t>(n * 10 + static_cast<size_t>(p[j] - '0'), 100000);
                ++j;
                cifre = true;
            }
            if (cifre && j < p.size() && p[j] == ',') {
                ++j;
                while (j < p.size() && p[j] >= '0' && p[j] <= '9') ++j;
            }
            if (!cifre || j >= p.size() || p[j] != '}') {
                rotto = true; // a brace PCRE2 may read either way
                return 0;
            }
            minimo = n;
            i = j + 1;
        } else {
            return 1;
        }
        quantificato = true;
        if (i < p.size() && (p[i] == '?' || p[i] == '+')) ++i; // lazy, possessive
        return minimo;
    }

    void classe() { // at "[", past the matching "]"
        ++i;
        if (i < p.size() && p[i] == '^') ++i;
        if (i < p.size() && p[i] == ']') ++i;
        while (i < p.size() && p[i] != ']') {
            if (p[i] == '\\') {
                if (i + 1 < p.size() && (p[i + 1] == 'Q' || p[i + 1] == 'E')) {
                    rotto = true;
                    return;
                }
                i += 2;
                continue;
            }
            if (p[i] == '[' && i + 1 < p.size() && (p[i + 1] == ':' || p[i + 1] == '.' || p[i + 1] == '=')) {
                size_t fine = p.find(std::string{p[i + 1], ']'}, i + 2);
                if (fine == std::string_view::npos) {
                    rotto = true;
                    return;
                }
                i = fine + 2;
                continue;
            }
            ++i;
        }
        if (i >= p.size()) rotto = true;
        else ++i;
    }

    static void metti(Richiesta& r, std::string& corsa) {
        if (!corsa.empty()) r.push_back({corsa});
        corsa.clear();
    }

    // Alternatives up to ")" or the end.
    Richiesta alternative() {
        std::vector<Richiesta> rami{sequenza()};
        while (!rotto && i < p.size() && p[i] == '|') {
            ++i;
            rami.push_back(sequenza());
        }
        if (rami.size() == 1) return std::move(rami[0]);
        Clausola unione;
        for (const Richiesta& r : rami) {
            if (r.empty()) return {};
            const Clausola* migliore = &r[0];
            for (const Clausola& c : r)
                if (peso(c) > peso(*migliore) || (peso(c) == peso(*migliore) && c.size() < migliore->size()))
                    migliore = &c;
            unione.insert(unione.end(), migliore->begin(), migliore->end());
        }
        std::sort(unione.begin(), unione.end());
        unione.erase(std::unique(unione.begin(), unione.end()), unione.end());
        return {unione};
    }

    Richiesta sequenza() {
        Richiesta r;
        std::string corsa;
        while (!rotto && i < p.size() && p[i] != '|' && p[i] != ')') {
            char c = p[i];
            if (static_cast<unsigned char>(c) >= 0x80) {
                rotto = true;
                break;
            }
            if (c == '(') {
                metti(r, corsa);
                ++i;
                bool attorno = false; // a lookaround: matches no text of its own
                if (i < p.size() && p[i] == '*') {
                    rotto = true;
                    break;
                }
                if (i < p.size() && p[i] == '?') {
                    std::string_view dopo = p.substr(i + 1);
                    if (dopo.substr(0, 1) == ":" || dopo.substr(0, 1) == "|" || dopo.substr(0, 1) == ">") {
                        i += 2;
                    } else if (dopo.substr(0, 1) == "=" || dopo.substr(0, 1) == "!") {
                        attorno = true;
                        i += 2;
                    } else if (dopo.substr(0, 2) == "<=" || dopo.substr(0, 2) == "<!") {
                        attorno = true;
                        i += 3;
                    } else if (dopo.substr(0, 1) == "<" || dopo.substr(0, 2) == "P<" || dopo.substr(0, 1) == "'") {
                        char chiusa = dopo[0] == '\'' ? '\'' : '>';
                        size_t fine = p.find(chiusa, i + 2);
                        if (fine == std::string_view::npos) {
                            rotto = true;
                            break;
                        }
                        i = fine + 1;
                    } else {
                        rotto = true; // options, comments, recursion, conditions
                        break;
                    }
                }
                Richiesta dentro = alternative();
                if (rotto || i >= p.size() || p[i] != ')') {
                    rotto = true;
                    break;
                }
                ++i;
                size_t minimo = quantificatore();
                if (!attorno && minimo > 0) r.insert(r.end(), dentro.begin(), dentro.end());
                continue;
            }
            if (c == '[') {
                metti(r, corsa);
                classe();
                quantificatore();
                continue;
            }
            if (c == '.') {
                metti(r, corsa);
                ++i;
                quantificatore();
                continue;
            }
            if (c == '^' || c == '$') {
                metti(r, corsa);
                ++i;
                continue;
            }
            if (c == '*' || c == '+' || c == '?' || c == '{') {
                rotto = true; // a quantifier with nothing before it
                break;
            }
            char letterale = c;
            if (c == '\\') {
                if (i + 1 >= p.size()) {
                    rotto = true;
                    break;
                }
                char e = p[i + 1];
                i += 2;
                if (static_cast<unsigned char>(e) >= 0x80) {
                    rotto = true;
                    break;
                }
                if (!alfanumerico(e)) {
                    letterale = e;
                } else if (std::strchr("bBAzZGK", e)) {
                    metti(r, corsa); // an assertion: no text
                    continue;
                } else if (std::strchr("dDsSwWhHvVRXC123456789ntrfea", e)) {
                    metti(r, corsa); // a class of characters, a reference, a control character
                    quantificatore();
                    continue;
                } else if (e == 'p' || e == 'P') {
                    metti(r, corsa);
                    if (i < p.size() && p[i] == '{') {
                        size_t fine = p.find('}', i);
                        if (fine == std::string_view::npos) {
                            rotto = true;
                            break;
                        }
                        i = fine + 1;
                    } else {
                        ++i;
                    }
                    quantificatore();
                    continue;
                } else {
                    rotto = true; // \x, \o, \c, \Q, \E, \g, \k, \N, \0...
                    break;
                }
            } else {
                ++i;
            }
            if (minuscole && letterale >= 'A' && letterale <= 'Z') letterale = static_cast<char>(letterale - 'A' + 'a');
            size_t minimo = quantificatore();
            if (minimo == 0) {
                metti(r, corsa);
                continue;
            }
            corsa += letterale;
            // repeated: what follows need not come right after this one character
            if (quantificato) metti(r, corsa);
        }
        metti(r, corsa);
        return r;
    }
};

// One text's lowercase form and whether it holds bytes past ASCII, kept for the next
// pattern that asks about the same text (the check runs several over one command).
struct TestoPreparato {
    std::string originale, minuscolo;
    bool oltreAscii = false;
};

// The bytes and the pairs of bytes a long text holds (one bit each): a literal whose
// first two bytes never meet in it is not looked for at all.
struct Presenze {
    bool fatte = false;
    bool byte[256] = {};
    std::vector<uint64_t> coppie;
    void calcola(std::string_view t) {
        coppie.assign(65536 / 64, 0);
        const unsigned char* d = reinterpret_cast<const unsigned char*>(t.data());
        for (size_t i = 0; i < t.size(); ++i) byte[d[i]] = true;
        for (size_t i = 0; i + 1 < t.size(); ++i) {
            const unsigned k = d[i] << 8 | d[i + 1];
            coppie[k >> 6] |= uint64_t{1} << (k & 63);
        }
        fatte = true;
    }
    // Whether the piece may be in the text: surely for one byte, possibly for more.
    bool forse(const std::string& p) const {
        const unsigned char* d = reinterpret_cast<const unsigned char*>(p.data());
        if (p.size() == 1) return byte[d[0]];
        const unsigned k = d[0] << 8 | d[1];
        return coppie[k >> 6] >> (k & 63) & 1;
    }
};

// Texts from this long on are first read for their bytes and pairs of bytes.
constexpr size_t lungoPerPresenze = 256;

const TestoPreparato& preparato(const std::string& testo) {
    // two: the check asks about the command and its normalised form in turn
    thread_local TestoPreparato t[2];
    thread_local bool pieno[2] = {false, false};
    thread_local int prossimo = 0;
    for (int i = 0; i < 2; ++i)
        if (pieno[i] && t[i].originale.size() == testo.size() && t[i].originale == testo) return t[i];
    TestoPreparato& x = t[prossimo];
    pieno[prossimo] = true;
    prossimo = 1 - prossimo;
    x.originale = testo;
    x.minuscolo = testo;
    x.oltreAscii = false;
    for (char& c : x.minuscolo) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        else if (static_cast<unsigned char>(c) >= 0x80) x.oltreAscii = true;
    }
    return x;
}

// The presences of a long text, kept for the next pattern that asks about it.
const Presenze& presenze(const std::string& testo) {
    struct Voce {
        std::string testo;
        Presenze p;
    };
    thread_local Voce v[2];
    thread_local int prossimo = 0;
    for (Voce& x : v)
        if (x.p.fatte && x.testo.size() == testo.size() && x.testo == testo) return x.p;
    Voce& x = v[prossimo];
    prossimo = 1 - prossimo;
    x.testo = testo;
    x.p = Presenze{};
    x.p.calcola(testo);
    return x.p;
}

bool contiene(std::string_view testo, const std::string& pezzo) {
    if (pezzo.size() == 1) return std::memchr(testo.data(), pezzo[0], testo.size()) != nullptr;
    return ::memmem(testo.data(), testo.size(), pezzo.data(), pezzo.size()) != nullptr;
}

// Whether one of the texts occurs (`presente` says which may be taken as there without
// looking): one pass over the text for many of them, by their first bytes.
template <class Presente>
bool contieneUno(std::string_view testo, const std::vector<std::string>& pezzi, const IndiceLetterali* indice,
                 Presente presente, const Presenze* noti = nullptr) {
    for (const std::string& p : pezzi)
        if (p.empty() || presente(p)) return true;
    if (noti) {
        for (const std::string& p : pezzi)
            if (noti->forse(p) && (p.size() == 1 || contiene(testo, p))) return true;
        return false;
    }
    if (pezzi.size() < 3) {
        for (const std::string& p : pezzi)
            if (contiene(testo, p)) return true;
        return false;
    }
    const char* d = testo.data();
    const size_t n = testo.size();
    if (indice && indice->ordine.size() == pezzi.size()) {
        for (size_t i = 0; i < n; ++i) {
            const unsigned char c = static_cast<unsigned char>(d[i]);
            const uint16_t k0 = indice->da[c], fine = indice->da[c + 1];
            if (k0 == fine || !indice->forse(c, i + 1 < n ? static_cast<unsigned char>(d[i + 1]) : 0)) continue;
            for (uint16_t k = k0; k < fine; ++k) {
                const std::string& p = pezzi[indice->ordine[k]];
                if (p.size() <= n - i && (p.size() == 1 || d[i + 1] == p[1]) &&
                    std::memcmp(d + i, p.data(), p.size()) == 0)
                    return true;
            }
        }
        return false;
    }
    bool primo[256] = {};
    for (const std::string& p : pezzi) primo[static_cast<unsigned char>(p[0])] = true;
    for (size_t i = 0; i < n; ++i) {
        if (!primo[static_cast<unsigned char>(d[i])]) continue;
        for (const std::string& p : pezzi)
            if (p[0] == d[i] && p.size() <= n - i && std::memcmp(d + i, p.data(), p.size()) == 0) return true;
    }
    return false;
}

} // namespace

std::optional<std::vector<std::vector<std::string>>> Espressione::letteraliRichiesti(const std::string& modello,
                                                                                     bool maiuscoleMinuscole) {
    // "(?i)" at the very start: the whole pattern ignores case
    const bool soloMinuscole = modello.compare(0, 4, "(?i)") == 0;
    LettoreLetterali l{std::string_view(modello).substr(soloMinuscole ? 4 : 0), maiuscoleMinuscole || soloMinuscole};
    Richiesta r = l.alternative();
    if (l.rotto || l.i != l.p.size()) return std::nullopt;
    // The most telling first, a few at most: each costs a pass over the text.
    std::stable_sort(r.begin(), r.end(), [](const Clausola& a, const Clausola& b) { return peso(a) > peso(b); });
    if (r.size() > 4) r.resize(4);
    return r;
}

void Espressione::filtra(const std::string& modello, Opzioni o) {
    if (!o.letterali) return;
    if (auto r = letteraliRichiesti(modello, o.maiuscoleMinuscole)) {
        stato_->clausole = std::move(*r);
        stato_->maiuscoleMinuscole = o.maiuscoleMinuscole || modello.compare(0, 4, "(?i)") == 0;
        stato_->nuoveClausole();
    }
}

const std::vector<std::vector<std::string>>& Espressione::letterali() const {
    static const std::vector<std::vector<std::string>> nessuno;
    return stato_ ? stato_->clausole : nessuno;
}

void Espressione::conLetterali(std::vector<std::vector<std::string>> clausole) {
    if (!stato_) return;
    // Looked for ignoring case whatever the pattern does: a text that holds a literal holds
    // it ignoring case too, so nothing that matches is ever refused.
    for (auto& clausola : clausole)
        for (std::string& t : clausola)
            for (char& c : t)
                if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    stato_->maiuscoleMinuscole = true;
    stato_->clausole = std::move(clausole);
    stato_->nuoveClausole();
}

bool Espressione::puoCorrispondere(const std::string& testo) const {
    if (stato_->clausole.empty()) return true;
    const bool lungo = testo.size() >= lungoPerPresenze;
    const std::vector<IndiceLetterali>* indici = stato_->indiciPronti();
    auto indice = [&](size_t i) { return indici && i < indici->size() ? &(*indici)[i] : nullptr; };
    if (!stato_->maiuscoleMinuscole) {
        const Presenze* noti = lungo ? &presenze(testo) : nullptr;
        for (size_t i = 0; i < stato_->clausole.size(); ++i)
            if (!contieneUno(testo, stato_->clausole[i], indice(i), [](const std::string&) { return false; }, noti))
                return false;
        return true;
    }
    const TestoPreparato& t = preparato(testo);
    const Presenze* noti = lungo ? &presenze(t.minuscolo) : nullptr;
    for (size_t i = 0; i < stato_->clausole.size(); ++i) {
        // Ignoring case, k and s also match characters past ASCII (the Kelvin sign, the long s).
        if (!contieneUno(
                t.minuscolo, stato_->clausole[i], indice(i),
                [&](const std::string& pezzo) { return t.oltreAscii && pezzo.find_first_of("ks") != std::string::npos; },
                noti))
            return false;
    }
    return true;
}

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
    e.filtra(modello, o);
    return e;
}

void Espressione::limita(Opzioni o) {
    if (o.jit) pcre2_jit_compile(stato_->codice, PCRE2_JIT_COMPLETE);
    stato_->jitProvato = o.jit;
    if (o.limitata) {
        stato_->jitSeLungo = !o.jit;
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

std::optional<std::vector<Espressione>> Espressione::daByte(std::string_view byte, size_t quante, Opzioni o) {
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
    for (size_t i = 0; i < codici.size(); ++i) {
        Espressione e;
        e.stato_ = std::make_shared<Stato>();
        e.stato_->codice = codici[i];
        e.limita(o);
        r.push_back(std::move(e));
    }
    return r;
}

std::optional<Espressione::Corrispondenza> Espressione::prima(const std::string& testo, size_t da) const {
    if (!stato_ || da > testo.size() || !puoCorrispondere(testo)) return std::nullopt;
    return primaDa(testo, da);
}

std::optional<Espressione::Corrispondenza> Espressione::primaDa(const std::string& testo, size_t da) const {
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
    if (!puoCorrispondere(testo)) return false;
    if (stato_->jitSeLungo && !stato_->jitProvato && testo.size() >= sogliaJit) {
        stato_->jitProvato = true;
        stato_->jitPronto = pcre2_jit_compile(stato_->codice, PCRE2_JIT_COMPLETE) == 0;
    }
    pcre2_match_data* d = datiDelThread();
    if (!d) return prima(testo).has_value();
    // 0 means a match whose groups did not all fit: still a match.
    int n = pcre2_match(stato_->codice, reinterpret_cast<PCRE2_SPTR>(testo.data()), testo.size(), 0, 0, d,
                        stato_->contesto);
    // Machine code that ran out of its stack has not answered: the interpreter does.
    if (n < PCRE2_ERROR_NOMATCH && stato_->jitPronto)
        n = pcre2_match(stato_->codice, reinterpret_cast<PCRE2_SPTR>(testo.data()), testo.size(), 0, PCRE2_NO_JIT, d,
                        stato_->contesto);
    return n >= 0;
}

std::vector<Espressione::Corrispondenza> Espressione::tutte(const std::string& testo) const {
    std::vector<Corrispondenza> r;
    if (!stato_ || !puoCorrispondere(testo)) return r;
    size_t da = 0;
    while (da <= testo.size()) {
        auto c = primaDa(testo, da);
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
