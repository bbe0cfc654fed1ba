#pragma once
// The shell's syntax tree. `leggi` reads a command text the way bash (or dash) parses
// it and says only what was written: lists, pipelines, simple commands with their
// assignments, words and redirections, compound commands, functions, substitutions and
// here-documents. It expands nothing, removes no quote, joins no word and decides no
// meaning: a word is the list of its parts as written (literal, quoted, parameter,
// substitution, glob...). What a command does is for the one who walks the tree.
//
// Every node keeps its source range: byte offsets [da, a) into the text that was read
// (see `Sostituzione::codice` for the one exception, backquotes holding backslashes).
// All nodes of one reading live in the reading's arena; they die with their `Albero`.
// Views (`std::string_view`) point into the tree's own copy of the text or into the
// arena, never into the caller's text.
//
// Aliases are not expanded: a word is a program name as written. The text is read as
// UTF-8 bytes; every syntax character is ASCII. A carriage return is an ordinary
// character; only a line feed ends a line.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

namespace Sintassi {

// [da, a): byte offsets into the text the node was read from.
struct Intervallo {
    uint32_t da = 0;
    uint32_t a = 0;
    bool operator==(const Intervallo&) const = default;
};

// A run of nodes in the arena (never owned by the fetta).
template <class T>
struct Fetta {
    T* dati = nullptr;
    uint32_t n = 0;
    T* begin() const { return dati; }
    T* end() const { return dati + n; }
    uint32_t size() const { return n; }
    bool empty() const { return n == 0; }
    T& operator[](uint32_t i) const { return dati[i]; }
};

enum class Tipo : uint8_t {
    // Lists.
    lista,    // Lista: and-or lists in order
    voce,     // Voce: pipelines joined by && and ||, ended by ; & or a line feed
    pipeline, // Pipeline: commands joined by | and |&, with ! and time
    // Commands (all derive from Comando).
    semplice,      // Semplice
    gruppo,        // Corpo: { ...; }
    subshell,      // Corpo: ( ... )
    se,            // Se: if / elif / else
    per,           // Per: for name [in words]
    seleziona,     // Per: select name [in words]
    perAritmetico, // PerAritmetico: for ((a; b; c))
    mentre,        // Ciclo: while
    finche,        // Ciclo: until
    caso,          // Caso: case word in patterns) ... esac
    condizione,    // Condizione: [[ ... ]]
    aritmetica,    // ComandoAritmetico: (( ... ))
    coproc,        // Coproc: coproc [NAME] command
    funzione,      // Funzione: name() body, function name [()] body
    illeggibile,   // Illeggibile: what could not be parsed, from where it starts
    // Pieces of commands.
    assegnazione, // Assegnazione: name=word, name+=word, name[i]=word, name=(...)
    redirezione,  // Redirezione
    documento,    // Documento: a here-document's body
    parola,       // Parola: one shell word
    espressione,  // Espressione: a node of [[ ... ]]
    // Parts of words (all derive from Parte).
    letterale,        // Letterale: unquoted text (no backslash, no quote, no expansion)
    escape,           // Escape: \c outside quotes (or an escape that double quotes honour)
    apici,            // Apici: '...'
    virgolette,       // Virgolette: "..." and $"..."
    ansi,             // Ansi: $'...', decoded
    parametro,        // Parametro: $name, $1, $@, ${...}
    sostituzione,     // Sostituzione: $(...) and `...`
    espansioneAritmetica, // Aritmetica: $((...)) and $[...]
    processo,         // Processo: <(...) and >(...)
    glob,             // Letterale: *, ? or [...] outside quotes
    extglob,          // Extglob: ?(...) *(...) +(...) @(...) !(...)
    graffe,           // Graffe: a brace expansion candidate {a,b} {1..3}
    tilde,            // Letterale: a leading ~ or ~user (`testo` is what follows ~)
};

struct Nodo {
    Tipo tipo;
    Intervallo posto;
};

struct Lista;
struct Parola;
struct Comando;

// ---- word parts -------------------------------------------------------------------

struct Parte : Nodo {
    static constexpr bool di(Tipo t) { return t >= Tipo::letterale; }
};

// letterale, glob and tilde. For letterale `testo` is the source text; inside double
// quotes and here-document bodies it is the text between escapes and expansions.
// For glob: "*", "?" or a whole bracket expression "[...]" as written. For tilde:
// the user name after "~" ("" for the home, "+" and "-" included as written).
struct Letterale : Parte {
    static constexpr bool di(Tipo t) { return t == Tipo::letterale || t == Tipo::glob || t == Tipo::tilde; }
    std::string_view testo;
};

// A backslash and the character it quotes: `testo` is that character (a whole UTF-8
// sequence when it is one). A backslash before a line feed is no part at all: the line
// continuation is skipped and the word goes on.
struct Escape : Parte {
    static constexpr bool di(Tipo t) { return t == Tipo::escape; }
    std::string_view testo;
};

// '...': `testo` is what lies between the apostrophes.
struct Apici : Parte {
    static constexpr bool di(Tipo t) { return t == Tipo::apici; }
    std::string_view testo;
};

// "..." (and $"..." with `locale`): its parts are letterale, escape (only \$ \` \" \\),
// parametro, sostituzione and espansioneAritmetica.
struct Virgolette : Parte {
    static constexpr bool di(Tipo t) { return t == Tipo::virgolette; }
    Fetta<Parte*> parti;
    bool locale = false;
};

// $'...': `testo` is the decoded value, in the arena (it may hold any byte but NUL:
// bash ends the value at an escaped NUL, and so does the decoding).
struct Ansi : Parte {
    static constexpr bool di(Tipo t) { return t == Tipo::ansi; }
    std::string_view testo;
};

enum class OperatoreParametro : uint8_t {
    nessuno,
    predefinito,      // ${x-w}   (`conDuePunti` for ${x:-w})
    assegna,          // ${x=w}   ${x:=w}
    errore,           // ${x?w}   ${x:?w}
    alternativo,      // ${x+w}   ${x:+w}
    togliPrefisso,    // ${x#w}
    togliPrefissoMax, // ${x##w}
    togliSuffisso,    // ${x%w}
    togliSuffissoMax, // ${x%%w}
    sostituisci,      // ${x/p/r}
    sostituisciTutti, // ${x//p/r}
    sostituisciInizio, // ${x/#p/r}
    sostituisciFine,  // ${x/%p/r}
    maiuscolaPrima,   // ${x^w}
    maiuscole,        // ${x^^w}
    minuscolaPrima,   // ${x,w}
    minuscole,        // ${x,,w}
    sottostringa,     // ${x:o} ${x:o:l}
    trasforma,        // ${x@Q} and the other @ operators (`operando` is the letter)
};

// $name, $1, $?, ${...}. `nome` is the name, the digits of a positional parameter, or
// the special character (@ * # ? - $ ! 0). `graffe` for the ${...} form.
struct Parametro : Parte {
    static constexpr bool di(Tipo t) { return t == Tipo::parametro; }
    std::string_view nome;
    bool graffe = false;
    bool lunghezza = false;   // ${#x}, ${#a[@]}
    bool indiretto = false;   // ${!x}, ${!a[@]}
    bool nomiConPrefisso = false; // ${!pre*}, ${!pre@} (`nome` is the prefix; `indiretto` unset)
    bool conDuePunti = false; // ${x:-w} rather than ${x-w}, and the like
    OperatoreParametro operatore = OperatoreParametro::nessuno;
    Parola* indice = nullptr;   // a[...]: the subscript as a word ("@" and "*" as letterale)
    Parola* operando = nullptr; // the word after the operator (pattern; offset for substrings)
    Parola* secondo = nullptr;  // the replacement of / //, the length of ${x:o:l}
    // ${...} whose braces close but which bash refuses when it expands it ("bad
    // substitution": `${}`, `${a b}`): the command holding it does not run, the ones
    // before it do. `operando` then holds the rest of the text up to the brace.
    bool malformato = false;
};

// $(...) and `...`. `corpo` is the list it runs. For $(...) the ranges in `corpo` are
// offsets into the outer text. Backquotes whose body holds a backslash are read after
// bash removes the backslashes that quote \ ` $: then `codice` is that rewritten body
// (in the arena) and the ranges inside `corpo` are offsets into `codice`; otherwise
// `codice` is empty.
struct Sostituzione : Parte {
    static constexpr bool di(Tipo t) { return t == Tipo::sostituzione; }
    Lista* corpo = nullptr;
    bool apiceInverso = false; // `...`
    std::string_view codice;
};

// $((...)), $[...] as parts; also the expressions of (( )) and for (( ; ; )).
// `testo` is the expression as written; `parti` reads it as bash expands it before
// evaluating (letterale, escape, apici, virgolette, parametro, sostituzione,
// espansioneAritmetica): what runs inside shows there. A name inside the expression
// (x, a[$i]) stays letterale: its evaluation is the walker's.
struct Aritmetica : Parte {
    static constexpr bool di(Tipo t) { return t == Tipo::espansioneAritmetica; }
    std::string_view testo;
    Fetta<Parte*> parti;
    bool quadre = false; // $[...]
};

// <(...) and >(...).
struct Processo : Parte {
    static constexpr bool di(Tipo t) { return t == Tipo::processo; }
    Lista* corpo = nullptr;
    bool uscita = false; // >(...)
};

// ?(...) *(...) +(...) @(...) !(...) outside quotes (read whether or not extglob is on,
// as bash does when it parses with extglob on). `testo` is the pattern list between the
// parentheses, as written.
struct Extglob : Parte {
    static constexpr bool di(Tipo t) { return t == Tipo::extglob; }
    char operatore = '@';
    std::string_view testo;
};

// {a,b,c} or {x..y[..z]} outside quotes, with no blank inside: each alternative (or the
// ends and step of a sequence) is a word of its own, itself made of parts. Only a
// candidate: whether bash expands it (a sequence of mixed kinds, say) is the walker's.
struct Graffe : Parte {
    static constexpr bool di(Tipo t) { return t == Tipo::graffe; }
    Fetta<Parola*> elementi;
    bool sequenza = false;
};

// ---- words, assignments, redirections ----------------------------------------------

struct Assegnazione;

struct Parola : Nodo {
    static constexpr bool di(Tipo t) { return t == Tipo::parola; }
    Fetta<Parte*> parti;
    // Set for an argument of declare, typeset, local, export or readonly written as an
    // assignment (bash reads `declare a=(1 2)` that way): the same text read as one.
    Assegnazione* assegnazione = nullptr;
};

struct ElementoArray {
    Parola* chiave = nullptr; // [k]=v: the subscript; null for a plain element
    Parola* valore = nullptr; // null for [k]= with nothing after
};

// name=value, name+=value, name[i]=value, name=(...), name+=(...).
struct Assegnazione : Nodo {
    static constexpr bool di(Tipo t) { return t == Tipo::assegnazione; }
    std::string_view nome;
    Parola* indice = nullptr;   // name[i]=
    bool aggiungi = false;      // +=
    bool array = false;         // =( ... )
    Parola* valore = nullptr;   // null for `name=` and for arrays
    Fetta<ElementoArray> elementi;
};

enum class OperatoreRedirezione : uint8_t {
    leggi,          // <
    scrivi,         // >
    scriviForzato,  // >|
    aggiungi,       // >>
    leggiScrivi,    // <>
    duplicaIngresso, // <&
    duplicaUscita,  // >&  (also `>&file`, which bash reads as &> when the word is no number or -)
    tutto,          // &>
    tuttoAggiungi,  // &>>
    documento,      // <<
    documentoTab,   // <<-
    stringa,        // <<<
};

// Here-document body. `corpo` is the body's source range (up to the delimiter line);
// the delimiter line is the rest of `posto`. With a quoted delimiter the body is one
// letterale per line (for <<- each line without its leading tabs); otherwise it is read
// as bash expands it: letterale, escape (\$ \` \\ only), parametro, sostituzione,
// espansioneAritmetica; a line continuation is skipped as in a word.
struct Documento : Nodo {
    static constexpr bool di(Tipo t) { return t == Tipo::documento; }
    std::string_view delimitatore; // after quote removal
    bool quotato = false;          // some part of the delimiter was quoted or escaped
    bool togliTab = false;         // <<-
    bool chiuso = false;           // the delimiter line was found (else the body runs to the end)
    Intervallo corpo;
    Fetta<Parte*> parti;
    // An unquoted body holding a construct left open ("$(" with no ")"): bash fails to
    // expand it when the command runs, so the command does not run. `parti` is then the
    // whole body as one letterale.
    bool espansioneRotta = false;
};

struct Redirezione : Nodo {
    static constexpr bool di(Tipo t) { return t == Tipo::redirezione; }
    OperatoreRedirezione operatore = OperatoreRedirezione::scrivi;
    int32_t fd = -1;                // the number written before it; -1 when none
    std::string_view variabile;     // {name}> : the name; empty when none
    Parola* bersaglio = nullptr;    // the file, the descriptor word, the delimiter as written, the string
    Documento* documento = nullptr; // for << and <<-
};

// ---- commands ----------------------------------------------------------------------

struct Comando : Nodo {
    static constexpr bool di(Tipo t) { return t >= Tipo::semplice && t <= Tipo::illeggibile; }
    // For a simple command every redirection in the order written, wherever it stands
    // among the words; for a compound command those after its end (`{ ...; } >f`).
    Fetta<Redirezione*> redirezioni;
};

// Assignments before the program, then words (the first is the program name unless
// there is none), each in the order written.
struct Semplice : Comando {
    static constexpr bool di(Tipo t) { return t == Tipo::semplice; }
    Fetta<Assegnazione*> assegnazioni;
    Fetta<Parola*> parole;
};

// gruppo { ...; } and subshell ( ... ).
struct Corpo : Comando {
    static constexpr bool di(Tipo t) { return t == Tipo::gruppo || t == Tipo::subshell; }
    Lista* corpo = nullptr;
};

struct Ramo {
    Lista* condizione = nullptr;
    Lista* corpo = nullptr;
};

// if (rami[0]), elif (rami[1..]), else (altrimenti, or null).
struct Se : Comando {
    static constexpr bool di(Tipo t) { return t == Tipo::se; }
    Fetta<Ramo> rami;
    Lista* altrimenti = nullptr;
};

// for / select. Without `in`, the words are the positional parameters.
struct Per : Comando {
    static constexpr bool di(Tipo t) { return t == Tipo::per || t == Tipo::seleziona; }
    std::string_view variabile;
    bool conIn = false;
    Fetta<Parola*> parole;
    Lista* corpo = nullptr;
};

struct PerAritmetico : Comando {
    static constexpr bool di(Tipo t) { return t == Tipo::perAritmetico; }
    Aritmetica* inizio = nullptr; // each may be null when left empty
    Aritmetica* condizione = nullptr;
    Aritmetica* passo = nullptr;
    Lista* corpo = nullptr;
};

// while / until.
struct Ciclo : Comando {
    static constexpr bool di(Tipo t) { return t == Tipo::mentre || t == Tipo::finche; }
    Lista* condizione = nullptr;
    Lista* corpo = nullptr;
};

enum class FineBraccio : uint8_t {
    nessuna,        // the last arm, closed by esac
    fine,           // ;;
    prosegui,       // ;&  (runs the next arm's body too)
    provaAncora,    // ;;& (tests the next patterns too)
};

struct Braccio {
    Intervallo posto;
    Fetta<Parola*> modelli;
    Lista* corpo = nullptr; // null when the arm has no commands
    FineBraccio fine = FineBraccio::nessuna;
};

struct Caso : Comando {
    static constexpr bool di(Tipo t) { return t == Tipo::caso; }
    Parola* soggetto = nullptr;
    Fetta<Braccio> bracci;
};

// A node of [[ ... ]].
enum class FormaEspressione : uint8_t {
    parola,  // [[ word ]]: `primo`
    unaria,  // -f word: `operatore`, `primo`
    binaria, // word op word (==, =, !=, =~, <, >, -eq, -nt...): `primo`, `operatore`, `secondo`
    non,     // ! a: `sinistra`
    e,       // a && b
    o,       // a || b
    gruppo,  // ( a ): `sinistra`
};

struct Espressione : Nodo {
    static constexpr bool di(Tipo t) { return t == Tipo::espressione; }
    FormaEspressione forma = FormaEspressione::parola;
    std::string_view operatore;
    Parola* primo = nullptr;
    Parola* secondo = nullptr; // for =~ the regular expression, read as a word
    Espressione* sinistra = nullptr;
    Espressione* destra = nullptr;
};

struct Condizione : Comando {
    static constexpr bool di(Tipo t) { return t == Tipo::condizione; }
    Espressione* espressione = nullptr;
};

struct ComandoAritmetico : Comando {
    static constexpr bool di(Tipo t) { return t == Tipo::aritmetica; }
    Aritmetica* espressione = nullptr;
};

// coproc [NAME] command. `nome` is empty when bash would call it COPROC.
struct Coproc : Comando {
    static constexpr bool di(Tipo t) { return t == Tipo::coproc; }
    std::string_view nome;
    Comando* corpo = nullptr;
};

// name() body, function name body, function name() body.
struct Funzione : Comando {
    static constexpr bool di(Tipo t) { return t == Tipo::funzione; }
    std::string_view nome;
    bool parolaFunction = false;
    Comando* corpo = nullptr;
};

enum class MotivoIlleggibile : uint8_t {
    aperto,         // a quote, substitution or compound command left open at the end
    sintassi,       // a token where bash would report a syntax error
    troppoProfondo, // nesting deeper than Limiti::profondita
    troppoGrande,   // text longer than Limiti::byte, or more nodes than Limiti::nodi
};

// What bash could not parse: `posto.da` is where the top-level command holding the
// fault starts (a shell still runs what lies before it), `posto.a` the end of the text;
// `errore` where the parser noticed the fault. It is always the last command of the
// top-level list, and nothing after it is read.
struct Illeggibile : Comando {
    static constexpr bool di(Tipo t) { return t == Tipo::illeggibile; }
    MotivoIlleggibile motivo = MotivoIlleggibile::sintassi;
    uint32_t errore = 0;
};

// ---- lists -------------------------------------------------------------------------

struct Pipeline : Nodo {
    static constexpr bool di(Tipo t) { return t == Tipo::pipeline; }
    bool negata = false;        // !
    bool tempo = false;         // time
    bool tempoPosix = false;    // time -p
    Fetta<Comando*> comandi;
    // conErrori[i]: comandi[i] is joined to the next one by |& (stderr too). Same size
    // as comandi; the last is always false.
    Fetta<bool> conErrori;
};

enum class Connettore : uint8_t { e, o }; // && ||

enum class Terminatore : uint8_t {
    nessuno,      // end of the text or of the enclosing construct
    puntoEVirgola, // ;
    sfondo,       // &
    aCapo,        // a line feed (or a comment up to it)
};

// p0 c0 p1 c1 p2 ... ended by `fine`; connettori has one fewer element than pipeline.
struct Voce : Nodo {
    static constexpr bool di(Tipo t) { return t == Tipo::voce; }
    Fetta<Pipeline*> pipeline;
    Fetta<Connettore> connettori;
    Terminatore fine = Terminatore::nessuno;
};

struct Lista : Nodo {
    static constexpr bool di(Tipo t) { return t == Tipo::lista; }
    Fetta<Voce*> voci;
};

// ---- reading -------------------------------------------------------------------------

enum class Dialetto : uint8_t { bash, dash };

struct Limiti {
    // Nesting of compound commands, substitutions, quotes in substitutions and
    // parameter operands, counted from `profonditaIniziale`. Past it: troppoProfondo.
    uint32_t profondita = 100;
    // How deep this text already sits in others (a -c string, an eval text) read by
    // the caller: the bound holds across readings.
    uint32_t profonditaIniziale = 0;
    // Longer texts are not read: troppoGrande.
    uint32_t byte = 8u << 20;
    // More nodes than this: troppoGrande (a bound on the arena, whatever the text).
    uint32_t nodi = 4u << 20;
};

class Arena;

// One reading of a text: the tree, the arena that holds it, and the text itself.
// Move-only; every pointer into the tree lives as long as the Albero.
class Albero {
public:
    Albero();
    ~Albero();
    Albero(Albero&&) noexcept;
    Albero& operator=(Albero&&) noexcept;
    Albero(const Albero&) = delete;
    Albero& operator=(const Albero&) = delete;

    // The text read (the tree's own copy; ranges are offsets into it).
    std::string_view testo() const;
    // The top-level list; never null (empty for an empty text).
    const Lista& radice() const;
    // The unreadable tail, or null when the whole text was parsed.
    const Illeggibile* illeggibile() const;
    bool leggibile() const { return illeggibile() == nullptr; }
    // Bytes of the text a shell runs before it meets a construct it cannot parse: the
    // whole text when readable, else the start of the unreadable top-level command.
    size_t eseguibile() const;
    // The source text of a node (for nodes inside backquotes with `codice`, use that).
    std::string_view sorgente(const Nodo& n) const { return testo().substr(n.posto.da, n.posto.a - n.posto.da); }

private:
    friend Albero leggi(std::string_view, Dialetto, const Limiti&);
    std::unique_ptr<Arena> arena_;
    const Lista* radice_ = nullptr;
    const Illeggibile* illeggibile_ = nullptr;
    std::string_view testo_;
};

// Reads the text as the shell of `dialetto` parses it. Never fails as a call: a fault
// gives an Illeggibile as the last top-level command (see Albero::illeggibile).
Albero leggi(std::string_view testo, Dialetto dialetto = Dialetto::bash, const Limiti& limiti = {});

// ---- walking -------------------------------------------------------------------------

// Visits `n` and everything below it, parents before children, in source order (a
// here-document's body after its redirection; substitutions where they stand in their
// word). `f(nodo)` returns false to skip the node's children. Ramo, Braccio and
// ElementoArray are no nodes: their nodes are visited in place. Depth is bounded by
// Limiti::profondita, so the recursion is too.
using Visitatore = bool (*)(const Nodo&, void*);
void visita(const Nodo& n, Visitatore f, void* contesto);

template <class F>
void visita(const Nodo& n, F&& f) {
    visita(n, [](const Nodo& x, void* c) -> bool { return (*static_cast<std::remove_reference_t<F>*>(c))(x); },
           const_cast<void*>(static_cast<const void*>(&f)));
}

// The node as its type, after checking `tipo` (null when it is another kind).
template <class T>
const T* come(const Nodo* n) {
    return n && T::di(n->tipo) ? static_cast<const T*>(n) : nullptr;
}

// ---- describing -----------------------------------------------------------------------

// A readable one-line dump of the tree, for tests and the record:
//   echo "a $b" >f  ->  (sem (w (lit echo)) (w (dq (lit "a ") (par b))) (> (w (lit f))))
// The format is stable enough to write expectations in, not a contract for parsing.
std::string descrivi(const Albero& a);
std::string descrivi(const Nodo& n);

} // namespace Sintassi
