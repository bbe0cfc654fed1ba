#include "nomi.h"

#include <algorithm>
#include <bit>
#include <functional>
#include <mutex>
#include <stdexcept>

namespace Nomi {

namespace {

void mescola(std::size_t& h, std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); }

std::size_t hashDi(std::string_view s) { return hashTesto(s); }
std::size_t hashDi(const std::vector<std::string>& l) { return hashLista(l); }
std::size_t hashDi(const std::set<std::string>& s) { return hashInsieme(s); }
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


// Open addressing with linear probing: one pointer per place, a marker where a value went.
template <class T>
struct Stato {
    std::mutex blocco;
    std::vector<Nodo<T>*> posti = std::vector<Nodo<T>*>(64, nullptr);
    std::size_t vivi = 0, occupati = 0; // occupati: vivi and markers

    static Nodo<T>* segno() { return reinterpret_cast<Nodo<T>*>(alignof(Nodo<T>)); }

    void rifai(std::size_t quanti) {
        std::vector<Nodo<T>*> vecchi(std::bit_ceil(std::max<std::size_t>(64, quanti * 2)), nullptr);
        vecchi.swap(posti);
        const std::size_t maschera = posti.size() - 1;
        for (Nodo<T>* n : vecchi) {
            if (!n || n == segno()) continue;
            std::size_t i = n->hash & maschera;
            while (posti[i]) i = (i + 1) & maschera;
            posti[i] = n;
        }
        occupati = vivi;
    }
};

template <class T>
Stato<T>& stato() {
    static Stato<T>* s = new Stato<T>; // never destroyed: statics holding handles outlive main
    return *s;
}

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
Nodo<T>* Vasca<T>::prendi(const K& chiave) {
    const std::size_t h = hashDi(chiave);
    Stato<T>& s = stato<T>();
    std::lock_guard<std::mutex> g(s.blocco);
    const std::size_t maschera = s.posti.size() - 1;
    std::size_t i = h & maschera, libero = SIZE_MAX;
    while (Nodo<T>* n = s.posti[i]) {
        if (n == Stato<T>::segno()) {
            if (libero == SIZE_MAX) libero = i;
        } else if (n->hash == h && uguale(n->valore, chiave)) {
            n->conti.fetch_add(1, std::memory_order_relaxed);
            return n;
        }
        i = (i + 1) & maschera;
    }
    auto* nuovo = new Nodo<T>{{1}, h, {}};
    if constexpr (std::is_same_v<K, std::vector<std::string_view>>) nuovo->valore.assign(chiave.begin(), chiave.end());
    else nuovo->valore = T(chiave);
    if (libero != SIZE_MAX) {
        s.posti[libero] = nuovo;
    } else {
        s.posti[i] = nuovo;
        ++s.occupati;
    }
    ++s.vivi;
    // At most three quarters of the places taken, markers included.
    if (s.occupati * 4 > s.posti.size() * 3) s.rifai(s.vivi);
    return nuovo;
}

template <class T>
void Vasca<T>::lascia(Nodo<T>* n) noexcept {
    uint32_t c = n->conti.load(std::memory_order_relaxed);
    while (c > 1)
        if (n->conti.compare_exchange_weak(c, c - 1, std::memory_order_acq_rel, std::memory_order_relaxed)) return;
    // Perhaps the last holder: only a lookup under the lock can add one meanwhile.
    Stato<T>& s = stato<T>();
    std::lock_guard<std::mutex> g(s.blocco);
    if (n->conti.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    const std::size_t maschera = s.posti.size() - 1;
    std::size_t i = n->hash & maschera;
    while (s.posti[i] != n) i = (i + 1) & maschera;
    s.posti[i] = Stato<T>::segno();
    --s.vivi;
    delete n;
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
template Nodo<std::string>* Vasca<std::string>::prendi<std::string_view>(const std::string_view&);
template Nodo<std::vector<std::string>>* Vasca<std::vector<std::string>>::prendi<std::vector<std::string>>(
    const std::vector<std::string>&);
template Nodo<std::vector<std::string>>* Vasca<std::vector<std::string>>::prendi<std::vector<std::string_view>>(
    const std::vector<std::string_view>&);
template Nodo<std::set<std::string>>* Vasca<std::set<std::string>>::prendi<std::set<std::string>>(
    const std::set<std::string>&);

} // namespace Nomi

const std::string& Nome::value() const {
    if (!has_value()) throw std::bad_optional_access();
    return **this;
}

Parola::Parola(const Nome& n) : Parola(std::string_view(n.value())) {}

const Nomi::Maniglia<std::string>& Parola::vuota() {
    static const Nomi::Maniglia<std::string> v(Nomi::Vasca<std::string>::prendi(std::string_view()));
    return v;
}

Lista::Lista(const std::vector<std::string>& v) : m_(Nomi::Vasca<std::vector<std::string>>::prendi(v)) {}

Lista::Lista(const std::vector<std::string_view>& v) : m_(Nomi::Vasca<std::vector<std::string>>::prendi(v)) {}

void Lista::push_back(const std::string& s) {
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
