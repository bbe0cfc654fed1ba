#pragma once
// The reader behind Sintassi::leggi: a recursive-descent parser over the bytes of the
// text, building the tree in the reading's arena. Internal to the core; the contract is
// sintassi.h. Split in two sources: sintassi.cpp (lists and commands) and
// sintassi_parole.cpp (words and their parts).
#include "sintassi.h"

#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <unordered_set>
#include <vector>

namespace Sintassi {

// A bump allocator in growing blocks. Nodes are trivially destructible, so the arena
// frees blocks, never objects.
class Arena {
public:
    void* riserva(size_t dimensione, size_t allineamento) {
        size_t scarto = (allineamento - reinterpret_cast<uintptr_t>(cima_) % allineamento) % allineamento;
        if (scarto + dimensione > resto_) {
            nuovoBlocco(dimensione + allineamento);
            scarto = (allineamento - reinterpret_cast<uintptr_t>(cima_) % allineamento) % allineamento;
        }
        char* p = cima_ + scarto;
        cima_ = p + dimensione;
        resto_ -= scarto + dimensione;
        return p;
    }
    std::string_view copia(std::string_view t) {
        if (t.empty()) return {};
        char* p = static_cast<char*>(riserva(t.size(), 1));
        std::memcpy(p, t.data(), t.size());
        return {p, t.size()};
    }

private:
    void nuovoBlocco(size_t almeno) {
        size_t d = prossimo_ > almeno ? prossimo_ : almeno;
        if (prossimo_ < (size_t(1) << 20)) prossimo_ *= 2;
        blocchi_.push_back(std::make_unique<char[]>(d));
        cima_ = blocchi_.back().get();
        resto_ = d;
    }
    std::vector<std::unique_ptr<char[]>> blocchi_;
    char* cima_ = nullptr;
    size_t resto_ = 0;
    size_t prossimo_ = 4096;
};

// Thrown inside the reader only; leggi turns it into an Illeggibile.
struct Guasto {
    MotivoIlleggibile motivo;
    size_t pos;
};

// What every reader of one leggi() shares, also the readers of backquote bodies.
struct Comune {
    Comune(Arena& a, bool b, const Limiti& l) : arena(a), bash(b), limiti(l) {}
    Arena& arena;
    bool bash;
    Limiti limiti;
    uint32_t nodi = 0;
    uint32_t profondita = 0;
    // Scratch stacks: a node's children are pushed while it is read, then moved into the
    // arena as one Fetta. Shared by every level, so reading allocates no vector per node.
    std::vector<void*> puntatori;
    std::vector<Ramo> rami;
    std::vector<Braccio> bracci;
    std::vector<ElementoArray> elementi;
    std::vector<uint8_t> byte;
    // "$((" and "((" that turned out to be subshells, so that none is tried twice.
    std::unordered_set<size_t> nonAritmetica;
};

// Adjacent literals on the stack from `segno` (kind letterale, one range right after
// the other) become one.
void unisciLetterali(std::vector<void*>& pila, size_t segno);

enum class ContestoParola : uint8_t {
    normale,
    assegnazione, // the value after name=: a ~ after = or : is a tilde
    modello,      // a case pattern
    regex,        // the right side of =~: ( ) | < > are characters, parentheses balanced
};

class Lettore {
public:
    Lettore(Comune& c, std::string_view s) : c_(c), s_(s), n_(s.size()) {}

    // The whole text as the top-level list; a fault becomes the Illeggibile tail.
    Lista* cima(const Illeggibile*& illeggibile);
    Lista* illeggibileDa(const Guasto& g, const Illeggibile*& illeggibile);
    // A backquote body read as a text of its own.
    Lista* corpoIntero();

    // ---- lists and commands (sintassi.cpp) ----
    Lista* lista();
    Voce* voce();
    Pipeline* pipeline();
    Comando* comando();
    Comando* semplice();
    Comando* gruppo(Tipo tipo);
    Comando* se();
    Comando* per(Tipo tipo);
    Comando* perAritmetico(size_t da);
    Comando* ciclo(Tipo tipo);
    Lista* corpoCiclo();
    Comando* caso();
    Comando* condizione();
    Comando* coproc();
    Comando* funzione(size_t da, std::string_view nome, bool parolaFunction);
    Espressione* condO();
    Espressione* condE();
    Espressione* condNon();
    Espressione* condPrimaria();
    bool assegnazioneAvanti() const;
    size_t fineIndice(size_t j) const;
    size_t nomeConIndice() const;
    Parola* parolaConIndice(size_t quadra);
    Assegnazione* assegnazione();
    Redirezione* redirezione(int32_t fd, std::string_view variabile, size_t da);
    void redirezioniDopo(Comando* c);
    Parola* delimitatore(std::string_view& valore, bool& quotato);
    void aCapo();
    void corpo(Documento* d);
    void chiudiPendenti(size_t da, size_t pos);

    // ---- words (sintassi_parole.cpp) ----
    Parola* parola(ContestoParola ctx);
    bool parte(ContestoParola ctx, size_t inizioParola, int& parentesi);
    void virgolette(size_t da, bool locale);
    void apici();
    void ansi();
    void escape();
    void dollaro(bool inDq);
    void parametroGraffe(size_t da, bool inDq);
    Parola* operando(const char* fermate, bool inDq);
    Parola* indice();
    bool sostituzione(size_t da);
    Lista* corpoFinoAParentesi(size_t da);
    Aritmetica* aritmetica(size_t da, size_t inizio, char chiusura, bool fermaAPuntoEVirgola);
    void apiceInverso(bool inDq);
    void processo();
    bool extglob();
    bool parentesiQuadre();
    bool tilde(ContestoParola ctx, size_t inizioParola);
    void letterale(Tipo tipo, size_t da, size_t a);
    void graffe(uint32_t segno);
    Fetta<Parte*> partiDocumento(Documento* d);

    // ---- helpers ----
    template <class T>
    T* nuovo(Tipo tipo, size_t da) {
        static_assert(std::is_trivially_destructible_v<T>);
        if (++c_.nodi > c_.limiti.nodi) throw Guasto{MotivoIlleggibile::troppoGrande, da};
        T* p = new (c_.arena.riserva(sizeof(T), alignof(T))) T();
        p->tipo = tipo;
        p->posto.da = static_cast<uint32_t>(da);
        p->posto.a = static_cast<uint32_t>(da);
        return p;
    }
    template <class T>
    Fetta<T*> prendi(size_t segno) {
        Fetta<T*> f;
        size_t k = c_.puntatori.size() - segno;
        if (k) {
            f.dati = static_cast<T**>(c_.arena.riserva(k * sizeof(T*), alignof(T*)));
            for (size_t j = 0; j < k; ++j) f.dati[j] = static_cast<T*>(c_.puntatori[segno + j]);
            f.n = static_cast<uint32_t>(k);
        }
        c_.puntatori.resize(segno);
        return f;
    }
    template <class T>
    Fetta<T> prendiDa(std::vector<T>& pila, size_t segno) {
        Fetta<T> f;
        size_t k = pila.size() - segno;
        if (k) {
            f.dati = static_cast<T*>(c_.arena.riserva(k * sizeof(T), alignof(T)));
            for (size_t j = 0; j < k; ++j) new (&f.dati[j]) T(pila[segno + j]);
            f.n = static_cast<uint32_t>(k);
        }
        pila.resize(segno);
        return f;
    }
    void metti(void* p) { c_.puntatori.push_back(p); }

    struct Profondita {
        Comune& c;
        Profondita(Comune& x, size_t pos) : c(x) {
            if (++c.profondita > c.limiti.profondita) throw Guasto{MotivoIlleggibile::troppoProfondo, pos};
        }
        ~Profondita() { --c.profondita; }
    };

    bool fine() const { return i_ >= n_; }
    char a(size_t k) const { return k < n_ ? s_[k] : '\0'; }
    bool eA(size_t k, char c) const { return k < n_ && s_[k] == c; }
    bool inizia(std::string_view t) const { return i_ + t.size() <= n_ && s_.substr(i_, t.size()) == t; }
    static bool bianco(char c) { return c == ' ' || c == '\t'; }
    static bool meta(char c) {
        switch (c) {
        case ' ': case '\t': case '\n': case ';': case '&': case '|': case '(': case ')': case '<': case '>':
            return true;
        default:
            return false;
        }
    }
    bool delimita(size_t k) const { return k >= n_ || meta(s_[k]); }
    // Blanks, line continuations and a comment up to (not past) its line feed.
    void spazi();
    // spazi() and line feeds (reading the here-documents they end); true when one was met.
    bool righe();
    // The reserved word at i_ (a literal word followed by a delimiter), or "".
    std::string_view riservata() const;
    bool chiusura() const;
    void atteso(std::string_view parolaRiservata);
    [[noreturn]] void guasto(size_t pos) const {
        throw Guasto{pos >= n_ ? MotivoIlleggibile::aperto : MotivoIlleggibile::sintassi, pos};
    }
    [[noreturn]] void aperto(size_t pos) const { throw Guasto{MotivoIlleggibile::aperto, pos}; }

    Comune& c_;
    std::string_view s_;
    size_t n_;
    size_t i_ = 0;
    // Here-documents whose body starts at the next line feed.
    std::vector<Documento*> pendenti_;
    int sostituzioni_ = 0; // open $(...) and <(...) around i_
    // The top-level command being read starts here (what a shell runs is before it).
    size_t controllo_ = 0;
    size_t dopoRiga_ = 0;        // just past the last line feed righe() read
    size_t vociAlControllo_ = 0; // top-level and-or lists read before controllo_
    bool listaCima_ = false;     // the next lista() is the text's top level
};

} // namespace Sintassi
