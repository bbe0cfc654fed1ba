#pragma once
// The texts a day repeats (agents, tools, results, commands, paths, projects, reasons, lists of
// paths) kept once in the process however many events name them: an event holds a 4-byte handle
// to a shared, unchangeable copy, so a day of a hundred thousand events costs its distinct texts,
// and copying an event copies small numbers. Equal texts are always the same copy, so two of them
// are compared by handle. A copy goes when the last holder does; holders may live on any thread.
//
// Four faces of one mechanism, each shaped like what it replaces in an event:
//   Nome     a text or nothing (as std::optional<std::string>)
//   Parola   always a text (as std::string), "" when made empty
//   Lista    a list of texts (as std::vector<std::string>), read-only
//   Insieme  a sorted set of texts (as std::set<std::string>), read-only
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace Nomi {

template <class T>
struct Nodo {
    std::atomic<uint32_t> conti{1};
    uint32_t hash = 0;
    T valore;
};

// The pool of one kind of value. Its copies live in blocks that never move, found by number:
// a handle is that number (0 is none). Never destroyed: handles held by statics stay valid to
// the end.
template <class T>
class Vasca {
public:
    static constexpr unsigned bitBlocco = 12;
    static constexpr uint32_t perBlocco = 1u << bitBlocco;
    static constexpr uint32_t blocchiMassimi = 1u << 16;

    template <class K>
    static uint32_t prendi(const K& chiave);
    static void lascia(uint32_t i) noexcept;
    // The number of a value someone holds, without taking a hold; 0 when nobody does.
    template <class K>
    static uint32_t trova(const K& chiave);
    static std::size_t quanti(); // distinct values alive (for tests)

    // A block's address is written once, under the pool's lock, before any of its numbers is
    // handed out; whoever holds a number learnt it after that.
    static Nodo<T>& nodo(uint32_t i) noexcept { return blocchi[i >> bitBlocco][i & (perBlocco - 1)]; }
    inline static Nodo<T>* blocchi[blocchiMassimi] = {};
};

std::size_t hashTesto(std::string_view s) noexcept;
std::size_t hashLista(const std::vector<std::string>& l) noexcept;
std::size_t hashInsieme(const std::set<std::string>& s) noexcept;

// A counted handle to a pooled value; 0 holds nothing.
template <class T>
class Maniglia {
public:
    Maniglia() = default;
    explicit Maniglia(uint32_t i) noexcept : i_(i) {}
    Maniglia(const Maniglia& o) noexcept : i_(o.i_) {
        if (i_) Vasca<T>::nodo(i_).conti.fetch_add(1, std::memory_order_relaxed);
    }
    Maniglia(Maniglia&& o) noexcept : i_(o.i_) { o.i_ = 0; }
    Maniglia& operator=(const Maniglia& o) noexcept {
        if (o.i_) Vasca<T>::nodo(o.i_).conti.fetch_add(1, std::memory_order_relaxed);
        if (i_) Vasca<T>::lascia(i_);
        i_ = o.i_;
        return *this;
    }
    Maniglia& operator=(Maniglia&& o) noexcept {
        if (this != &o) {
            if (i_) Vasca<T>::lascia(i_);
            i_ = o.i_;
            o.i_ = 0;
        }
        return *this;
    }
    ~Maniglia() {
        if (i_) Vasca<T>::lascia(i_);
    }
    uint32_t indice() const noexcept { return i_; }
    Nodo<T>* nodo() const noexcept { return i_ ? &Vasca<T>::nodo(i_) : nullptr; }
    const T& valore() const noexcept { return Vasca<T>::nodo(i_).valore; }
    std::size_t hash() const noexcept { return Vasca<T>::nodo(i_).hash; }
    void svuota() noexcept {
        if (i_) Vasca<T>::lascia(i_);
        i_ = 0;
    }

private:
    uint32_t i_ = 0;
};

} // namespace Nomi

class Nome {
public:
    Nome() = default;
    Nome(std::nullopt_t) {}
    Nome(std::string_view s) : m_(Nomi::Vasca<std::string>::prendi(s)) {}
    Nome(const std::string& s) : Nome(std::string_view(s)) {}
    Nome(const char* s) : Nome(std::string_view(s)) {}
    Nome(const std::optional<std::string>& s) {
        if (s) *this = Nome(std::string_view(*s));
    }

    bool has_value() const noexcept { return m_.indice() != 0; }
    explicit operator bool() const noexcept { return has_value(); }
    const std::string& operator*() const noexcept { return m_.valore(); }
    const std::string* operator->() const noexcept { return &m_.valore(); }
    const std::string& value() const;
    std::string value_or(std::string_view altro) const { return has_value() ? **this : std::string(altro); }
    void reset() noexcept { m_.svuota(); }
    operator std::optional<std::string>() const {
        if (!has_value()) return std::nullopt;
        return **this;
    }
    // The pooled copy's address: equal texts, equal keys.
    const void* chiave() const noexcept { return m_.nodo(); }
    // The key a Nome holding `s` has, while someone holds one; null when nobody does (then no
    // Nome alive equals `s`).
    static const void* chiaveDi(std::string_view s);
    std::size_t hash() const noexcept { return has_value() ? m_.hash() : 0; }

    friend bool operator==(const Nome& a, const Nome& b) noexcept { return a.m_.indice() == b.m_.indice(); }
    friend bool operator==(const Nome& a, std::nullopt_t) noexcept { return !a.has_value(); }
    friend bool operator==(const Nome& a, const char* b) { return a.has_value() && *a == b; }
    friend bool operator==(const Nome& a, const std::string& b) { return a.has_value() && *a == b; }
    friend bool operator==(const Nome& a, std::string_view b) { return a.has_value() && *a == b; }
    friend bool operator==(const Nome& a, const std::optional<std::string>& b) {
        return a.has_value() ? (b && *a == *b) : !b;
    }

private:
    Nomi::Maniglia<std::string> m_;
};

class Parola {
public:
    Parola() : m_(vuota()) {}
    Parola(std::string_view s) : m_(Nomi::Vasca<std::string>::prendi(s)) {}
    Parola(const std::string& s) : Parola(std::string_view(s)) {}
    Parola(const char* s) : Parola(std::string_view(s)) {}
    // The text of a Nome that holds one.
    explicit Parola(const Nome& n);

    const std::string& str() const noexcept { return m_.valore(); }
    operator const std::string&() const noexcept { return str(); }
    bool empty() const noexcept { return str().empty(); }
    std::size_t size() const noexcept { return str().size(); }
    const char* c_str() const noexcept { return str().c_str(); }
    const void* chiave() const noexcept { return m_.nodo(); }
    std::size_t hash() const noexcept { return m_.hash(); }

    friend bool operator==(const Parola& a, const Parola& b) noexcept { return a.m_.indice() == b.m_.indice(); }
    friend bool operator==(const Parola& a, const char* b) { return a.str() == b; }
    friend bool operator==(const Parola& a, const std::string& b) { return a.str() == b; }
    friend bool operator==(const Parola& a, std::string_view b) { return a.str() == b; }
    friend bool operator<(const Parola& a, const Parola& b) { return a.str() < b.str(); }
    friend std::string operator+(const Parola& a, const char* b) { return a.str() + b; }
    friend std::string operator+(const char* a, const Parola& b) { return a + b.str(); }
    friend std::string operator+(const Parola& a, const std::string& b) { return a.str() + b; }
    friend std::string operator+(const std::string& a, const Parola& b) { return a + b.str(); }

private:
    static const Nomi::Maniglia<std::string>& vuota();
    Nomi::Maniglia<std::string> m_;
};

class Lista {
public:
    using value_type = std::string;
    using const_iterator = std::vector<std::string>::const_iterator;
    using iterator = const_iterator;

    Lista() : m_(vuota()) {}
    Lista(const std::vector<std::string>& v);
    Lista(const std::vector<std::string_view>& v);
    Lista(std::initializer_list<std::string> v) : Lista(std::vector<std::string>(v)) {}

    const std::vector<std::string>& vec() const noexcept { return m_.valore(); }
    operator const std::vector<std::string>&() const noexcept { return vec(); }
    const_iterator begin() const noexcept { return vec().begin(); }
    const_iterator end() const noexcept { return vec().end(); }
    std::size_t size() const noexcept { return vec().size(); }
    bool empty() const noexcept { return vec().empty(); }
    const std::string& front() const { return vec().front(); }
    const std::string& back() const { return vec().back(); }
    const std::string& operator[](std::size_t i) const { return vec()[i]; }
    // A new list with one more text (the pool's copy stays as it is).
    void push_back(const std::string& s);
    void clear() { *this = Lista(); }
    const void* chiave() const noexcept { return m_.nodo(); }
    std::size_t hash() const noexcept { return m_.hash(); }

    friend bool operator==(const Lista& a, const Lista& b) noexcept { return a.m_.indice() == b.m_.indice(); }
    friend bool operator==(const Lista& a, const std::vector<std::string>& b) { return a.vec() == b; }

private:
    static const Nomi::Maniglia<std::vector<std::string>>& vuota();
    Nomi::Maniglia<std::vector<std::string>> m_;
};

class Insieme {
public:
    using value_type = std::string;
    using const_iterator = std::set<std::string>::const_iterator;
    using iterator = const_iterator;

    Insieme() : m_(vuoto()) {}
    Insieme(const std::set<std::string>& s);
    Insieme(std::initializer_list<std::string> s) : Insieme(std::set<std::string>(s)) {}

    const std::set<std::string>& set() const noexcept { return m_.valore(); }
    operator const std::set<std::string>&() const noexcept { return set(); }
    const_iterator begin() const noexcept { return set().begin(); }
    const_iterator end() const noexcept { return set().end(); }
    std::size_t size() const noexcept { return set().size(); }
    bool empty() const noexcept { return set().empty(); }
    std::size_t count(const std::string& s) const { return set().count(s); }
    bool contains(const std::string& s) const { return set().count(s) != 0; }
    // A new set with one more text.
    void insert(const std::string& s);
    const void* chiave() const noexcept { return m_.nodo(); }
    std::size_t hash() const noexcept { return m_.hash(); }

    friend bool operator==(const Insieme& a, const Insieme& b) noexcept { return a.m_.indice() == b.m_.indice(); }
    friend bool operator==(const Insieme& a, const std::set<std::string>& b) { return a.set() == b; }

private:
    static const Nomi::Maniglia<std::set<std::string>>& vuoto();
    Nomi::Maniglia<std::set<std::string>> m_;
};
