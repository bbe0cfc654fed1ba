/*
 * Keeps one counted copy of each distinct text, list or set, and turns a value into a number and
 * back. A hash picks a starting place in a table of numbers, probing settles whether the value is
 * there, and the number leads to a node in a fixed block. prendi adds a hold or makes the node;
 * lascia drops a hold and removes the node with the last one. Each kind of value has its own table
 * and lock, and a count falls to zero only under that lock.
 */
#include "nomi.h"

#include <algorithm>
#include <bit>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace Nomi {

namespace {

// The running hash feeds into each step, so order matters: a, b and b, a normally give different
// results.
void mescola(std::size_t& h, std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); }

std::size_t hashDi(std::string_view s) { return hashTesto(s); }
std::size_t hashDi(const std::vector<std::string>& l) { return hashLista(l); }
std::size_t hashDi(const std::set<std::string>& s) { return hashInsieme(s); }
// Must give the same result as hashLista for the same texts: otherwise a list looked up by views
// would miss its pooled copy and be stored twice.
std::size_t hashDi(const std::vector<std::string_view>& l) {
    std::size_t h = l.size();
    for (const auto& s : l) mescola(h, hashTesto(s));
    return h;
}

template <class T, class K>
bool uguale(const T& valore, const K& chiave) {
    if constexpr (std::is_same_v<T, std::string>) return std::string_view(valore) == std::string_view(chiave);
    else if constexpr (std::is_same_v<K, std::vector<std::string_view>>)
        return std::equal(valore.begin(), valore.end(), chiave.begin(), chiave.end(),
                          [](const std::string& a, std::string_view b) { return std::string_view(a) == b; });
    else return valore == chiave;
}


// Open addressing with linear probing over numbers: 0 an empty place, `segno` where a value
// went. Numbers of values gone are given out again before new ones.
template <class T>
struct Stato {
    static constexpr uint32_t segno = UINT32_MAX;
    std::mutex blocco;
    std::vector<uint32_t> posti = std::vector<uint32_t>(64, 0);
    std::size_t vivi = 0, occupati = 0; // occupati: vivi and markers
    uint32_t prossimo = 1;              // the first number never given out
    std::vector<uint32_t> liberi;

    // Refills a fresh table from the live numbers, dropping the markers, with at least two places
    // per value: 49 values give bit_ceil(98) = 128 places, 10 give the minimum of 64.
    void rifai(std::size_t quanti) {
        std::vector<uint32_t> vecchi(std::bit_ceil(std::max<std::size_t>(64, quanti * 2)), 0);
        vecchi.swap(posti);
        const std::size_t maschera = posti.size() - 1;
        for (uint32_t n : vecchi) {
            if (n == 0 || n == segno) continue;
            std::size_t i = Vasca<T>::nodo(n).hash & maschera;
            while (posti[i]) i = (i + 1) & maschera;
            posti[i] = n;
        }
        occupati = vivi;
    }

    // A place for a new value: a number given back, else the next one (with its block).
    uint32_t nuovo() {
        if (!liberi.empty()) {
            const uint32_t n = liberi.back();
            liberi.pop_back();
            return n;
        }
        const uint32_t n = prossimo;
        // Number 4096 is place 0 of block 1; the limit of 65536 blocks keeps numbers below 2^28,
        // far from `segno`.
        const uint32_t b = n >> Vasca<T>::bitBlocco;
        if (b >= Vasca<T>::blocchiMassimi) throw std::length_error("pool of texts full");
        if (!Vasca<T>::blocchi[b])
            Vasca<T>::blocchi[b] = static_cast<Nodo<T>*>(::operator new(sizeof(Nodo<T>) * Vasca<T>::perBlocco));
        // Advanced after the allocation, so a failed one leaves the number to be tried again.
        ++prossimo;
        return n;
    }
};

template <class T>
Stato<T>& stato() {
    static Stato<T>* s = new Stato<T>; // never destroyed: statics holding handles outlive main
    return *s;
}

// The probe for a value, under the pool's lock: its number (0 when the pool lacks it), the empty
// place where the probe ended, and the first place a value went from on the way (SIZE_MAX: none).
struct Sonda {
    uint32_t numero = 0;
    std::size_t fine = 0;
    std::size_t libero = SIZE_MAX;
};

// Ends at the value or at an empty place, so the table must keep some places empty. A marker does
// not end the search, since the value may lie beyond it.
template <class T, class K>
Sonda sonda(const Stato<T>& s, uint32_t h, const K& chiave) {
    Sonda r;
    const std::size_t maschera = s.posti.size() - 1;
    std::size_t i = h & maschera;
    for (; const uint32_t n = s.posti[i]; i = (i + 1) & maschera) {
        if (n == Stato<T>::segno) {
            if (r.libero == SIZE_MAX) r.libero = i;
        } else if (const Nodo<T>& nodo = Vasca<T>::nodo(n); nodo.hash == h && uguale(nodo.valore, chiave)) {
            r.numero = n;
            return r;
        }
    }
    r.fine = i;
    return r;
}

// Folds both halves of the hash into the 32 bits a node stores; lookup, removal and rebuilding
// must all start from this same folded value.
uint32_t corto(std::size_t h) { return static_cast<uint32_t>(h ^ (h >> 32)); }

} // namespace

std::size_t hashTesto(std::string_view s) noexcept { return std::hash<std::string_view>{}(s); }

std::size_t hashLista(const std::vector<std::string>& l) noexcept {
    std::size_t h = l.size();
    for (const auto& s : l) mescola(h, hashTesto(s));
    return h;
}

std::size_t hashInsieme(const std::set<std::string>& s) noexcept {
    std::size_t h = s.size() ^ 0x5bd1e995u;
    for (const auto& t : s) mescola(h, hashTesto(t));
    return h;
}

template <class T>
template <class K>
uint32_t Vasca<T>::prendi(const K& chiave) {
    const uint32_t h = corto(hashDi(chiave));
    Stato<T>& s = stato<T>();
    std::lock_guard<std::mutex> g(s.blocco);
    const Sonda p = sonda(s, h, chiave);
    if (p.numero) {
        // Relaxed is enough: a node found in the table under the lock has at least one hold and
        // cannot be removed meanwhile.
        Vasca<T>::nodo(p.numero).conti.fetch_add(1, std::memory_order_relaxed);
        return p.numero;
    }
    // Built only on a miss, and before a number is taken, so a failed copy loses none.
    T valore;
    if constexpr (std::is_same_v<K, std::vector<std::string_view>>) valore.assign(chiave.begin(), chiave.end());
    else valore = T(chiave);
    const uint32_t n = s.nuovo();
    std::construct_at(&Vasca<T>::nodo(n), 1u, h, std::move(valore));
    if (p.libero != SIZE_MAX) {
        // A reused marker was already counted in `occupati`, so only a truly empty place raises
        // it.
        s.posti[p.libero] = n;
    } else {
        s.posti[p.fine] = n;
        ++s.occupati;
    }
    ++s.vivi;
    // At most three quarters of the places taken, markers included.
    if (s.occupati * 4 > s.posti.size() * 3) s.rifai(s.vivi);
    return n;
}

template <class T>
template <class K>
uint32_t Vasca<T>::trova(const K& chiave) {
    const uint32_t h = corto(hashDi(chiave));
    Stato<T>& s = stato<T>();
    std::lock_guard<std::mutex> g(s.blocco);
    return sonda(s, h, chiave).numero;
}

template <class T>
void Vasca<T>::lascia(uint32_t n) noexcept {
    Nodo<T>& nodo = Vasca<T>::nodo(n);
    // While others hold the node the count drops without the lock; the step from 1 to 0 is left to
    // the locked part, so a lookup cannot find a node being destroyed.
    uint32_t c = nodo.conti.load(std::memory_order_relaxed);
    while (c > 1)
        if (nodo.conti.compare_exchange_weak(c, c - 1, std::memory_order_acq_rel, std::memory_order_relaxed)) return;
    // Perhaps the last holder: only a lookup under the lock can add one meanwhile.
    Stato<T>& s = stato<T>();
    std::lock_guard<std::mutex> g(s.blocco);
    // A lookup took a hold before the lock was gained: the node stays.
    if (nodo.conti.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    const std::size_t maschera = s.posti.size() - 1;
    std::size_t i = nodo.hash & maschera;
    while (s.posti[i] != n) i = (i + 1) & maschera;
    // A marker, not 0: an empty place would cut off values that probed past this one.
    s.posti[i] = Stato<T>::segno;
    --s.vivi;
    std::destroy_at(&nodo);
    s.liberi.push_back(n);
    // A pool that shrank a lot gives its places back.
    if (s.posti.size() > 64 && s.vivi * 8 < s.posti.size()) s.rifai(s.vivi);
}

template <class T>
std::size_t Vasca<T>::quanti() {
    Stato<T>& s = stato<T>();
    std::lock_guard<std::mutex> g(s.blocco);
    return s.vivi;
}

template class Vasca<std::string>;
template class Vasca<std::vector<std::string>>;
template class Vasca<std::set<std::string>>;
template uint32_t Vasca<std::string>::prendi<std::string_view>(const std::string_view&);
template uint32_t Vasca<std::string>::trova<std::string_view>(const std::string_view&);
template uint32_t Vasca<std::vector<std::string>>::prendi<std::vector<std::string>>(const std::vector<std::string>&);
template uint32_t Vasca<std::vector<std::string>>::prendi<std::vector<std::string_view>>(
    const std::vector<std::string_view>&);
template uint32_t Vasca<std::set<std::string>>::prendi<std::set<std::string>>(const std::set<std::string>&);

} // namespace Nomi

const std::string& Nome::value() const {
    if (!has_value()) throw std::bad_optional_access();
    return **this;
}

const void* Nome::chiaveDi(std::string_view s) {
    // No hold is taken, so the address serves for comparison, not for reading the text.
    const uint32_t n = Nomi::Vasca<std::string>::trova(s);
    return n ? &Nomi::Vasca<std::string>::nodo(n) : nullptr;
}

Parola::Parola(const Nome& n) : Parola(std::string_view(n.value())) {}

const Nomi::Maniglia<std::string>& Parola::vuota() {
    // This static hold keeps the empty text pooled, so an empty Parola copies a handle without a
    // lookup.
    static const Nomi::Maniglia<std::string> v(Nomi::Vasca<std::string>::prendi(std::string_view()));
    return v;
}

Lista::Lista(const std::vector<std::string>& v) : m_(Nomi::Vasca<std::vector<std::string>>::prendi(v)) {}

Lista::Lista(const std::vector<std::string_view>& v) : m_(Nomi::Vasca<std::vector<std::string>>::prendi(v)) {}

void Lista::push_back(const std::string& s) {
    // Each call copies and hashes the whole list; a long one is cheaper built as a vector first.
    std::vector<std::string> v = vec();
    v.push_back(s);
    *this = Lista(v);
}

const Nomi::Maniglia<std::vector<std::string>>& Lista::vuota() {
    static const Nomi::Maniglia<std::vector<std::string>> v(
        Nomi::Vasca<std::vector<std::string>>::prendi(std::vector<std::string>()));
    return v;
}

Insieme::Insieme(const std::set<std::string>& s) : m_(Nomi::Vasca<std::set<std::string>>::prendi(s)) {}

void Insieme::insert(const std::string& t) {
    // A text already present keeps the same handle and spares the copy.
    if (contains(t)) return;
    std::set<std::string> s = set();
    s.insert(t);
    *this = Insieme(s);
}

const Nomi::Maniglia<std::set<std::string>>& Insieme::vuoto() {
    static const Nomi::Maniglia<std::set<std::string>> v(
        Nomi::Vasca<std::set<std::string>>::prendi(std::set<std::string>()));
    return v;
}
