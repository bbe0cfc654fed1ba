#pragma once
// The reader behind Lessico and TestoInerte: one pass over a command text that yields
// its top-level tokens with their positions, the command lists nested in each word
// (substitutions), and its here-documents. Internal to the core; the public contracts
// are in lessico.h and testo_inerte.h.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Lessico::Interno {

struct Programma;

struct Documento {
    size_t marcatore = 0;      // first "<" of "<<"
    size_t corpoDa = 0;        // first byte of the body
    size_t delimitatoreDa = 0; // first byte of the delimiter line
    size_t corpoA = 0;         // line feed ending the delimiter line, or the text's length
    bool quotato = false;      // some part of the delimiter was quoted or escaped
    bool togliTab = false;     // "<<-"
    bool chiuso = false;       // the delimiter line was found
    std::string delimitatore;
    std::string corpo;         // what the program reads (tabs stripped for <<-, and for an
                               // unquoted delimiter line continuations joined)
    // Command lists that the shell runs while expanding an unquoted body.
    std::vector<std::shared_ptr<Programma>> interni;
};

struct Token {
    std::string testo;
    size_t da = 0, a = 0;
    bool operatore : 1 = false;          // one of the ten separators
    bool redirezione : 1 = false;        // a redirection operator word ("2>&1" style included)
    bool bersaglioIncollato : 1 = false; // a duplication whose target is inside the word
    bool quotato : 1 = false;            // some part of the word was quoted or escaped
    bool caso : 1 = false;               // a "(", ")" or "|" of a case pattern, not an operator
    bool espanso : 1 = false;            // holds a value known only when it runs ($x, $(...), `...`)

    // Command lists in the word ($(...), `...`, <(...)) and, for the word "<<", its
    // here-document: rare, so kept apart to keep every token small.
    const std::vector<std::shared_ptr<Programma>>& interni() const;
    const std::shared_ptr<Documento>& documento() const;
    void mettiInterni(std::vector<std::shared_ptr<Programma>>&& v);
    void mettiDocumento(std::shared_ptr<Documento> d);

private:
    struct Annidati;
    std::shared_ptr<Annidati> annidati_;
};

struct Programma {
    std::vector<Token> token;
};

enum class Dialetto { bash, dash };

struct Lettura {
    bool ok = false;
    Programma programma;
    // All here-documents of this very text (also inside $(...)), in the order read.
    std::vector<std::shared_ptr<Documento>> documenti;
    // When !ok: the length of the leading part that a shell still runs.
    size_t eseguibile = 0;
    // When !ok: the text nests beyond profonditaMassima (rather than leaving a quote open).
    bool troppoProfondo = false;
};

// How deep substitutions may nest, counted across every text read from another.
constexpr int profonditaMassima = 48;

// Reads the text once, as the shell of `dialetto` would. `profondita` is how deeply the
// text already sits inside others (a $(...) body, a -c string, an eval text), so that the
// nesting limit holds across readings: 0 for a text read on its own. Never fails as a
// call: a text left open, or nested past profonditaMassima, gives !ok with the part
// a shell still runs (and troppoProfondo for the second).
Lettura leggi(const std::string& testo, Dialetto dialetto = Dialetto::bash, int profondita = 0);

// leggi(testo) in bash, kept while a Lessico::Ricordo lives on this thread: the masking
// and the check of one action read the same masked command.
std::shared_ptr<const Lettura> leggiRicordando(const std::string& testo);

// The value of a $'...' whose text starts at s[j] (just past "$'"), decoded as bash does
// (\n, \x41, \u00e9, \101, \cA...; the value ends at an escaped NUL), appended to `v`.
// Returns the index of the closing apostrophe, or npos when none closes it.
size_t decodificaAnsiC(std::string_view s, size_t j, std::string& v);

// True when reading the text as dash does may differ from reading it as bash does.
bool dialettiDivergono(const std::string& testo);

// True when two readings hold the same tokens, nested lists and here-documents.
bool uguali(const Programma& a, const Programma& b);

} // namespace Lessico::Interno
