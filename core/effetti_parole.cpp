// Words as bash expands them: braces, tilde, parameters with their operators, command and
// process substitutions, arithmetic, then splitting on IFS and globbing, each only where
// bash does it. A part whose value cannot be known stays unknown; the known text before it
// says where the word may still lead.
#include <algorithm>
#include <cctype>
#include <deque>
#include <fnmatch.h>
#include <memory>

#include "corrispondenze.h"
#include "tocchi.h"
#include "lessico.h"
#include "effetti_valutatore.h"
#include "percorsi.h"
#include "testo.h"

namespace Effetti::Interno {
namespace {

using namespace Sintassi;

// A lone "[" counts too: this only marks text as worth a search on disk, and a word that then
// matches nothing stays as it is.
bool haJolly(std::string_view t) { return t.find_first_of("*?[") != std::string_view::npos; }

// A piece whose text cannot be told. Outside quotes it keeps both flags, since the real value
// could still split into several words or hold wildcards; inside quotes it is part of one word
// whatever it holds.
Pezzo ignotoP(bool inVirgolette) {
    Pezzo p;
    p.noto = false;
    p.dividi = !inVirgolette;
    p.jolly = !inVirgolette;
    return p;
}

// Flags the text as the result of an expansion: outside quotes it may still be split and globbed.
// Callers that hold text written in the command itself clear the flags afterwards.
Pezzo noto(std::string t, bool inVirgolette) {
    Pezzo p;
    p.testo = std::move(t);
    p.dividi = !inVirgolette;
    p.jolly = !inVirgolette;
    return p;
}

// A field break between the elements of "$@" and "${a[@]}".
Pezzo rottura() {
    // One NUL byte serves as the mark because no shell value can hold one. Both flags are cleared
    // so that eRottura() can recognise it and the splitting on IFS never touches it.
    Pezzo p;
    p.testo.assign(1, '\0');
    p.dividi = false;
    p.jolly = false;
    p.noto = true;
    return p;
}
// Must agree with what rottura() builds: text and flags are compared together, so a change to one
// needs the same change in the other.
bool eRottura(const Pezzo& p) { return p.testo.size() == 1 && p.testo[0] == '\0' && !p.dividi && !p.jolly; }

// The words of a brace sequence {x..y[..z]}; nothing when bash would leave it as written.
std::optional<std::vector<std::string>> sequenza(const std::vector<std::string>& parti) {
    // A sequence has two ends and an optional step. The parts are put back into their written form
    // and handed to the lexer's own brace expansion: "1" and "3" become "{1..3}", which yields 1,
    // 2, 3.
    if (parti.size() != 2 && parti.size() != 3) return std::nullopt;
    std::string graffa = "{" + parti[0] + ".." + parti[1] + (parti.size() == 3 ? ".." + parti[2] : "") + "}";
    std::vector<std::string> r = Lessico::graffe(graffa, 256);
    // Getting the same single text back is how the expansion says it is no sequence, as when the
    // ends cannot be counted between.
    if (r.size() == 1 && r[0] == graffa) return std::nullopt;
    return r;
}

// A pattern of a ${x#p} ${x/p/r} operand as fnmatch reads it: quoted parts escaped.
std::string modello(const std::vector<Pezzo>& pp) {
    // A piece with jolly cleared came from quotes or an escape, so its special characters must
    // match themselves. "a*"b* becomes a\*b*: the first star is text, the second a wildcard.
    std::string r;
    for (const Pezzo& p : pp)
        for (char c : p.testo) {
            if (!p.jolly && (c == '*' || c == '?' || c == '[' || c == '\\')) r += '\\';
            r += c;
        }
    return r;
}

bool corrisponde(const std::string& m, const std::string& t) { return ::fnmatch(m.c_str(), t.c_str(), 0) == 0; }

// Applies one removal or replacement to a single value, with m already in fnmatch form and r as
// plain text. Each case tries cut points in the order that meets the wanted match first, shortest
// or longest, so the first hit is the answer. No match returns the value unchanged.
std::string sostituisci(const std::string& v, OperatoreParametro op, const std::string& m, const std::string& r) {
    using O = OperatoreParametro;
    const size_t n = v.size();
    if (op == O::togliPrefisso || op == O::togliPrefissoMax) {
        if (op == O::togliPrefisso) {
            for (size_t k = 0; k <= n; ++k)
                if (corrisponde(m, v.substr(0, k))) return v.substr(k);
        } else {
            // Starting at n + 1 and testing "k-- > 0" visits n down to 0, both included, without
            // an unsigned counter going below zero.
            for (size_t k = n + 1; k-- > 0;)
                if (corrisponde(m, v.substr(0, k))) return v.substr(k);
        }
        return v;
    }
    // For suffixes the directions are reversed, as a later cut means a shorter suffix. For
    // "f.tar.gz" and ".*", going down from the end stops at k = 5 and leaves "f.tar"; going up
    // stops at k = 1 and leaves "f".
    if (op == O::togliSuffisso || op == O::togliSuffissoMax) {
        if (op == O::togliSuffisso) {
            for (size_t k = n + 1; k-- > 0;)
                if (corrisponde(m, v.substr(k))) return v.substr(0, k);
        } else {
            for (size_t k = 0; k <= n; ++k)
                if (corrisponde(m, v.substr(k))) return v.substr(0, k);
        }
        return v;
    }
    // The replacements: the longest match at each place, leftmost first.
    auto lunga = [&](size_t da, size_t& fine) {
        // Ends are tried from the far one back to da itself, so the first match is the longest.
        // The last try is the empty text, which "*" accepts; callers that walk on must check that
        // fine has moved.
        for (size_t k = n + 1; k-- > da;)
            if (corrisponde(m, v.substr(da, k - da))) {
                fine = k;
                return true;
            }
        return false;
    };
    if (m.empty()) return v;
    size_t fine = 0;
    if (op == O::sostituisciInizio) return lunga(0, fine) ? r + v.substr(fine) : v;
    // A match tied to the end is a suffix, and the smallest k that matches gives the longest one.
    if (op == O::sostituisciFine) {
        for (size_t k = 0; k <= n; ++k)
            if (corrisponde(m, v.substr(k))) return v.substr(0, k) + r;
        return v;
    }
    std::string fuori;
    for (size_t i = 0; i < n;) {
        // An empty match is refused here because i would not advance and the loop would never end.
        // With "X" replaced by "-", "aXbX" becomes "a-bX" for a single replacement and "a-b-" for
        // all of them.
        if (lunga(i, fine) && fine > i) {
            fuori += r;
            i = fine;
            if (op == O::sostituisci) return fuori + v.substr(i);
            continue;
        }
        fuori += v[i++];
    }
    return fuori;
}

} // namespace

// ---- Variables ---------------------------------------------------------------------------------

const Variabile* Valutatore::variabile(const std::string& nome, const Ambiente& a) const {
    // These slots hold the values made up below for names with no entry of their own. A returned
    // pointer into one stays good only until the next call that fills the same slot, and XDG_
    // names share theirs with PATH, so copy the value before looking up another name.
    thread_local Variabile casa, xdg, pwd, oldpwd, ifs, dollari;
    std::string n = nome;
    // Follows references from name to name. A target with no entry leaves the loop with n set to
    // it, so a reference to HOME still reaches the default further down.
    for (int salti = 0; salti < 8; ++salti) {
        auto it = a.variabili.find(n);
        if (it == a.variabili.end()) break;
        if (it->second.riferimento.empty()) return &it->second;
        n = it->second.riferimento;
    }
    // An entry is found here only after eight hops. If it is yet another reference, the chain is
    // too long or circular and the answer is null.
    if (auto it = a.variabili.find(n); it != a.variabili.end()) return it->second.riferimento.empty() ? &it->second : nullptr;
    // The defaults from here on are reached only when the environment has no entry for the name,
    // so whatever the script assigned takes precedence.
    if (n == "HOME") {
        casa = Variabile{};
        casa.valore = Percorsi::casa();
        casa.esportata = true;
        return &casa;
    }
    if (n == "PWD" || n == "OLDPWD") {
        Variabile& v = n == "PWD" ? pwd : oldpwd;
        const Cartella& c = n == "PWD" ? a.cartella : a.precedente;
        // A folder that is not known gives an unknown variable rather than an empty one: an empty
        // $PWD in "$PWD/x" would wrongly point at /x.
        v = c ? Variabile{} : Variabile::ignota();
        if (c) v.valore = *c;
        return &v;
    }
    if (n == "IFS") {
        ifs = Variabile{};
        ifs.valore = " \t\n";
        return &ifs;
    }
    if (n == "$" || n == "BASHPID") {
        // Only its being a process of this user matters: /proc/$$/root leads to "/".
        dollari = Variabile{};
        dollari.valore = pidDellaShell;
        return &dollari;
    }
    if (Testo::iniziaCon(n, "XDG_") || n == "PATH") {
        // The agent runs the command with the environment it gave us.
        const char* v = std::getenv(n.c_str());
        xdg = Variabile{};
        // A name absent from the environment is known to be unset, which differs from the null
        // below: for an unset PATH, ${PATH-w} can settle on w.
        xdg.impostata = v != nullptr;
        xdg.valore = v ? v : "";
        xdg.esportata = true;
        return &xdg;
    }
    // Null means that nothing can be said about the name, not that it is unset. Readers must take
    // it as an unknown value.
    return nullptr;
}

// Finds the entry to change, through references as variabile() does, and creates it when there is
// none. The returned pointer is into a.variabili and is never null.
Variabile* Valutatore::variabilePerScrivere(const std::string& nome, Ambiente& a) {
    std::string n = nome;
    for (int salti = 0; salti < 8; ++salti) {
        auto it = a.variabili.find(n);
        if (it == a.variabili.end() || it->second.riferimento.empty()) break;
        n = it->second.riferimento;
    }
    auto it = a.variabili.find(n);
    if (it == a.variabili.end()) {
        Variabile v;
        // A new entry starts from the value the name already had, so that a change to part of it
        // keeps the rest. The copy matters because the source may be one of the shared slots of
        // variabile(). With nothing known, it starts as unknown rather than unset.
        if (const Variabile* prima = variabile(n, a)) v = *prima;
        else v = Variabile::ignota();
        it = a.variabili.emplace(n, std::move(v)).first;
    }
    return &it->second;
}

// Assigns a whole new value while keeping what the name had been declared as: an exported or
// integer variable stays so after a plain assignment.
void Valutatore::imposta(const std::string& nome, Variabile v, Ambiente& a) {
    Variabile* d = variabilePerScrivere(nome, a);
    // Both flags must be read before the entry is overwritten by the move.
    const bool esportata = d->esportata;
    const bool intero = d->intero;
    *d = std::move(v);
    d->esportata = d->esportata || esportata;
    d->intero = d->intero || intero;
    // An unknown CDPATH counts as one that is set, since it could send a relative cd elsewhere.
    // Assigning an empty one leaves the flag as it was.
    if (nome == "CDPATH" && d->impostata && (!d->noto || !d->valore.empty())) a.cdpath = true;
}

// ---- Parts ---------------------------------------------------------------------------------------

bool Valutatore::espandiTilde(std::string& testo, const Ambiente& a) const {
    // Works in place on a text that may start with a tilde. False means only that the folder is
    // not known, and the text is then untouched; a text without a tilde is a success with nothing
    // to do.
    if (testo.empty() || testo[0] != '~') return true;
    size_t barra = testo.find('/');
    // Takes what lies between the tilde and the first slash: "~ann/x" has its slash at 4 and gives
    // "ann", while "~/x" gives an empty name, the user's own home.
    std::string utente = testo.substr(1, barra == std::string::npos ? std::string::npos : barra - 1);
    std::optional<std::string> casa;
    if (utente.empty()) {
        // Goes through the variable, not straight to the system's answer, because a script that
        // assigns HOME also moves its tilde.
        const Variabile* h = variabile("HOME", a);
        if (!h || !h->noto) return false;
        casa = h->valore;
    } else if (utente == "+" || utente == "-") {
        casa = utente == "+" ? a.cartella : a.precedente;
    } else {
        casa = Percorsi::casaDi(utente);
    }
    if (!casa) return false;
    // The slash is kept from the original text: with HOME as "/h", "~/x" becomes "/h/x" and "~"
    // alone becomes "/h".
    testo = *casa + (barra == std::string::npos ? std::string() : testo.substr(barra));
    return true;
}

// Turns one part of a word into pieces, each with its text and two flags: dividi lets campi()
// split it on IFS, jolly lets its wildcards act. Reading a part can have effects, such as ${x:=w}
// assigning or a substitution being walked, so read each part once and in written order.
std::vector<Pezzo> Valutatore::pezzi(const Parte* p, Ambiente& a, bool inVirgolette) {
    std::vector<Pezzo> r;
    switch (p->tipo) {
    case Sintassi::Tipo::letterale: {
        Pezzo x = noto(std::string(static_cast<const Letterale*>(p)->testo), inVirgolette);
        x.dividi = false; // what is written is never split again
        x.jolly = false;
        r.push_back(std::move(x));
        break;
    }
    case Sintassi::Tipo::glob: {
        Pezzo x = noto(std::string(static_cast<const Letterale*>(p)->testo), inVirgolette);
        // An unquoted wildcard as written keeps jolly, which lets campi() search the disk, but it
        // is never split.
        x.dividi = false;
        r.push_back(std::move(x));
        break;
    }
    case Sintassi::Tipo::tilde: {
        std::string_view utente = static_cast<const Letterale*>(p)->testo;
        std::optional<std::string> v;
        if (inVirgolette) {
            // "${V:-~/x}": inside double quotes a tilde stays as written
            r.push_back(noto("~" + std::string(utente), true));
            break;
        }
        if (utente.empty()) {
            const Variabile* h = variabile("HOME", a);
            if (h && h->noto) v = h->valore;
        } else if (utente == "+" || utente == "-") {
            const Cartella& c = utente == "+" ? a.cartella : a.precedente;
            v = c;
        } else {
            v = Percorsi::casaDi(std::string(utente));
        }
        if (!v) {
            // Marked as quoted although the folder is not known: a tilde's result is neither split
            // nor globbed, so it can only be one unknown stretch of one word. The same holds for
            // the known case below.
            Pezzo x = ignotoP(true);
            r.push_back(x);
        } else {
            r.push_back(noto(*v, true));
        }
        break;
    }
    case Sintassi::Tipo::escape:
        // Marked as quoted so that an escaped wildcard such as \* stays plain text. The two quoted
        // forms below rely on the same flag.
        r.push_back(noto(std::string(static_cast<const Escape*>(p)->testo), true));
        break;
    case Sintassi::Tipo::apici:
        r.push_back(noto(std::string(static_cast<const Apici*>(p)->testo), true));
        break;
    case Sintassi::Tipo::ansi:
        r.push_back(noto(std::string(static_cast<const Ansi*>(p)->testo), true));
        break;
    case Sintassi::Tipo::virgolette: {
        const auto* v = static_cast<const Virgolette*>(p);
        r.push_back(noto("", true)); // "" is a word of its own even when empty
        for (const Parte* q : v->parti) {
            // Everything inside is read with inVirgolette true, which clears the flags on
            // expansions too: "$x" stays one word even when its value has blanks.
            auto dentro = pezzi(q, a, true);
            r.insert(r.end(), std::make_move_iterator(dentro.begin()), std::make_move_iterator(dentro.end()));
        }
        break;
    }
    case Sintassi::Tipo::parametro:
        return parametro(*static_cast<const Parametro*>(p), a, inVirgolette);
    case Sintassi::Tipo::sostituzione: {
        const auto* s = static_cast<const Sostituzione*>(p);
        // The substitution runs in a subshell of this way; its output is known only for a
        // plain printing command.
        std::optional<std::string> uscita = uscitaNota(s->corpo, a);
        // The body is walked even when its output is already known, because what it does matters
        // as well as what it prints.
        Vie dentro{a};
        subshell(s->corpo, dentro);
        if (uscita) {
            while (!uscita->empty() && uscita->back() == '\n') uscita->pop_back();
            // The newlines at the end have been dropped, as bash does: "a\n\n" gives "a". Those in
            // the middle stay and, outside quotes, may split the word.
            r.push_back(noto(std::move(*uscita), inVirgolette));
        } else {
            Pezzo x = ignotoP(inVirgolette);
            // The reason travels with the piece to the field built by campi(), so that the unknown
            // can be explained later.
            x.causa = Ignoto::Causa::sostituzione;
            r.push_back(x);
        }
        break;
    }
    case Sintassi::Tipo::espansioneAritmetica: {
        auto v = aritmetica(*static_cast<const Aritmetica*>(p), a);
        // Even a number goes through splitting when unquoted: with IFS set to 0, $((101)) gives
        // two words, 1 and 1.
        r.push_back(v ? noto(*v, inVirgolette) : ignotoP(inVirgolette));
        break;
    }
    case Sintassi::Tipo::processo: {
        const auto* pr = static_cast<const Processo*>(p);
        // Only the <( ) form can have a known text to read. In >( ) the body is the reader, so
        // there is nothing to record.
        std::optional<std::string> uscita = pr->uscita ? std::nullopt : uscitaNota(pr->corpo, a);
        Vie dentro{a};
        subshell(pr->corpo, dentro);
        // The counter goes down by one for each substitution, so that two in one command get
        // different paths. The known text is stored under that path for whoever opens it later.
        std::string nome = "/dev/fd/" + std::to_string(fdProcesso_--);
        if (uscita) processi_[nome] = *uscita;
        r.push_back(noto(nome, true));
        break;
    }
    case Sintassi::Tipo::extglob: {
        // Patterns of this kind are not matched here: what they pick is not known.
        Pezzo x = ignotoP(inVirgolette);
        r.push_back(x);
        break;
    }
    case Sintassi::Tipo::graffe:
        // Braces are expanded by campi() before the parts are read; one left here (inside
        // quotes it is no part) stands as written.
        r.push_back(noto(scritto(p), true));
        break;
    default:
        r.push_back(ignotoP(inVirgolette));
        break;
    }
    return r;
}

// First collects the values into valori together with what is known about them, then lets the
// operator keep, replace or change them, and at the end turns them into pieces. An unknown value
// leads to a single unknown piece, but operands that might run are still expanded for their
// effects.
std::vector<Pezzo> Valutatore::parametro(const Parametro& p, Ambiente& a, bool inVirgolette) {
    using O = OperatoreParametro;
    std::vector<Pezzo> r;
    const std::string nome(p.nome);
    // The values the parameter holds: one for a scalar, each element for "@"-like forms.
    std::vector<std::string> valori;
    // impostata and conosciuta are separate: an unset name is a known fact that operators can act
    // on, an unknown one is not. elenco marks the forms that give a list, and stella those written
    // with "*", which join inside quotes.
    bool impostata = true, conosciuta = true, elenco = false, stella = false;
    // Fills the flags and valori from one variable. A null pointer counts as unknown, as
    // variabile() promises nothing about such a name.
    auto daVariabile = [&](const Variabile* v, const Parola* indice) {
        if (!v) {
            conosciuta = false;
            return;
        }
        if (!v->noto) {
            conosciuta = false;
            return;
        }
        impostata = v->impostata;
        // An array named without a subscript stands for its element 0: with a=(x y), $a is x. In
        // an associative array that is the key "0", often absent, and then the name counts as
        // unset.
        if (!indice) {
            if (v->array) {
                if (v->associativo) {
                    auto it = v->chiavi.find("0");
                    impostata = it != v->chiavi.end();
                    if (impostata) valori.push_back(it->second);
                } else {
                    auto it = v->indici.find(0);
                    impostata = it != v->indici.end();
                    if (impostata) valori.push_back(it->second);
                }
            } else {
                valori.push_back(v->valore);
            }
            return;
        }
        Campo i = uno(indice, a);
        if (!i.noto) {
            conosciuta = false;
            return;
        }
        if (i.testo == "@" || i.testo == "*") {
            elenco = true;
            stella = i.testo == "*";
            // A plain variable under [@] behaves as a list of one element, or of none when it is
            // unset.
            if (!v->array) {
                if (v->impostata) valori.push_back(v->valore);
            } else if (v->associativo) {
                // With the "!" form the keys are wanted instead of the values: ${!a[@]}. The
                // indexed case below does the same with its numbers.
                for (const auto& [k, x] : v->chiavi) valori.push_back(p.indiretto ? k : x);
            } else {
                for (const auto& [k, x] : v->indici) valori.push_back(p.indiretto ? std::to_string(k) : x);
            }
            return;
        }
        // The key of an associative array is taken as text, so "1+1" is a key of three characters.
        // This must be settled before the arithmetic below.
        if (v->associativo) {
            auto it = v->chiavi.find(i.testo);
            impostata = it != v->chiavi.end();
            if (impostata) valori.push_back(it->second);
            return;
        }
        // An indexed array's subscript is arithmetic: it may run code of its own.
        auto k = valutaEspressione(i.testo, a, 0);
        if (!k) {
            conosciuta = false;
            return;
        }
        // A plain variable has just the subscript 0: ${x[0]} is $x, and other subscripts are
        // unset.
        if (!v->array) {
            impostata = *k == 0 && v->impostata;
            if (impostata) valori.push_back(v->valore);
            return;
        }
        auto it = v->indici.find(*k);
        impostata = it != v->indici.end();
        if (impostata) valori.push_back(it->second);
    };

    if (p.nomiConPrefisso) {
        conosciuta = false; // the agent's environment may hold any name
    } else if (nome == "@" || nome == "*") {
        elenco = true;
        stella = nome == "*";
        if (!a.posizionaliNoti) conosciuta = false;
        else valori = a.posizionali;
    } else if (nome == "#") {
        if (!a.posizionaliNoti) conosciuta = false;
        else valori.push_back(std::to_string(a.posizionali.size()));
    } else if (!nome.empty() && std::isdigit(static_cast<unsigned char>(nome[0]))) {
        // Names of more than six digits are replaced by a large number, so that std::stoul cannot
        // overflow and throw. Such a parameter ends up unset unless there really are that many
        // arguments.
        size_t n = std::stoul(nome.size() > 6 ? std::string("999999") : nome);
        // $0 depends on how the shell was started, so it is left unknown. A number past the last
        // argument is instead known to be unset.
        if (n == 0) conosciuta = false;
        else if (!a.posizionaliNoti) conosciuta = false;
        else if (n <= a.posizionali.size()) valori.push_back(a.posizionali[n - 1]);
        else impostata = false;
    } else if (nome == "?" || nome == "!" || nome == "-") {
        conosciuta = false;
    } else if (p.indiretto && !p.indice) {
        // ${!x}: the variable whose name x holds.
        const Variabile* v = variabile(nome, a);
        // Two lookups are needed, and the first must give one known name. Its text is copied by
        // the second lookup before any shared slot can change.
        if (!v || !v->noto || v->array) conosciuta = false;
        else daVariabile(variabile(v->valore, a), nullptr);
    } else {
        daVariabile(variabile(nome, a), p.indice);
    }

    // Comes before the operators, since a length takes none. For a list it is the number of
    // elements: ${#a[@]} with three elements gives 3. An unset name gives 0.
    if (p.lunghezza) {
        if (!conosciuta) return {ignotoP(inVirgolette)};
        size_t n = elenco ? valori.size() : (valori.empty() ? 0 : valori[0].size());
        return {noto(std::to_string(n), inVirgolette)};
    }

    // The operators that may take their operand instead.
    auto operando = [&](const Parola* w) -> std::vector<Pezzo> {
        // An operand left out, as in ${x:-}, is an empty text and not a missing value.
        if (!w) return {noto("", inVirgolette)};
        std::vector<Pezzo> o;
        for (const Parte* q : w->parti) {
            auto x = pezzi(q, a, inVirgolette);
            o.insert(o.end(), x.begin(), x.end());
        }
        // ${V:-~/x} outside double quotes: the operand's leading tilde is expanded
        if (!inVirgolette && !o.empty() && w->parti[0]->tipo == Sintassi::Tipo::letterale)
            if (!espandiTilde(o[0].testo, a)) o[0].noto = false;
        return o;
    };
    // Empty as the colon forms see it: unset, a list with no element, or a single empty value. Two
    // empty elements make a list that is not empty.
    const bool vuoto = !impostata || (valori.empty() || (valori.size() == 1 && valori[0].empty()));
    switch (p.operatore) {
    case O::predefinito:
    case O::assegna:
    case O::alternativo:
    case O::errore: {
        if (!conosciuta) {
            // Whether the operand applies is not known. ${V:-w} and ${V-w}: either the
            // unknown value or the operand, both unknown as one.
            operando(p.operando); // what the operand runs still runs (maybe)
            return {ignotoP(inVirgolette)};
        }
        // The colon makes an empty value count as missing. With x set to "", ${x:-w} gives w while
        // ${x-w} gives the empty value.
        const bool manca = p.conDuePunti ? vuoto : !impostata;
        // This operator works the other way round: the operand is used when the value is there,
        // and nothing when it is missing. The value itself is never shown.
        if (p.operatore == O::alternativo) {
            if (manca) return {noto("", inVirgolette)};
            return operando(p.operando);
        }
        // The value stands, so the code after the switch turns it into pieces, as for a plain $x.
        if (!manca) break;
        if (p.operatore == O::errore) return {}; // the shell stops here: nothing runs on
        std::vector<Pezzo> o = operando(p.operando);
        if (p.operatore == O::assegna) {
            Variabile v;
            // One unknown piece makes the whole assigned value unknown, so later uses of the name
            // do not rest on half a text. The operand's pieces are also the result of this
            // expansion.
            bool tuttiNoti = std::all_of(o.begin(), o.end(), [](const Pezzo& x) { return x.noto; });
            if (!tuttiNoti) v = Variabile::ignota();
            for (const Pezzo& x : o) v.valore += x.testo;
            imposta(nome, std::move(v), a);
        }
        return o;
    }
    default:
        break;
    }
    if (!conosciuta) return {ignotoP(inVirgolette)};
    // From here the values are known. Clearing them for an unset name makes the changes below do
    // nothing and leaves an empty result.
    if (!impostata) valori.clear();

    // Operators that change each value.
    if (p.operatore != O::nessuno && p.operatore != O::predefinito && p.operatore != O::assegna &&
        p.operatore != O::alternativo && p.operatore != O::errore) {
        for (std::string& v : valori) {
            switch (p.operatore) {
            case O::togliPrefisso:
            case O::togliPrefissoMax:
            case O::togliSuffisso:
            case O::togliSuffissoMax:
            case O::sostituisci:
            case O::sostituisciTutti:
            case O::sostituisciInizio:
            case O::sostituisciFine: {
                auto m = operando(p.operando);
                // A replacement left out, as in ${x/p}, removes what matched.
                auto s = p.secondo ? operando(p.secondo) : std::vector<Pezzo>{};
                // A pattern or replacement that is not fully known could change the value in any
                // way, so the whole expansion becomes one unknown, even for a list.
                if (!std::all_of(m.begin(), m.end(), [](const Pezzo& x) { return x.noto; }) ||
                    !std::all_of(s.begin(), s.end(), [](const Pezzo& x) { return x.noto; }))
                    return {ignotoP(inVirgolette)};
                std::string sost;
                for (const Pezzo& x : s) sost += x.testo;
                // The pattern keeps its quoting through modello(), while the replacement is joined
                // as plain text: a "*" in it is just a character.
                v = sostituisci(v, p.operatore, modello(m), sost);
                break;
            }
            case O::maiuscole:
            case O::minuscole:
            case O::maiuscolaPrima:
            case O::minuscolaPrima: {
                if (p.operando) return {ignotoP(inVirgolette)}; // a pattern of letters: not followed
                bool su = p.operatore == O::maiuscole || p.operatore == O::maiuscolaPrima;
                bool tutte = p.operatore == O::maiuscole || p.operatore == O::minuscole;
                // The loop ends after the first character when only that one changes: "casa"
                // becomes "Casa" with maiuscolaPrima and "CASA" with maiuscole.
                for (size_t i = 0; i < v.size() && (tutte || i == 0); ++i)
                    v[i] = static_cast<char>(su ? std::toupper(static_cast<unsigned char>(v[i]))
                                                : std::tolower(static_cast<unsigned char>(v[i])));
                break;
            }
            case O::sottostringa: {
                // Offset and length are expanded as words, then evaluated as arithmetic, so they
                // may name variables or run substitutions. If either cannot be evaluated, the
                // result is unknown.
                Campo o = p.operando ? uno(p.operando, a) : Campo{};
                if (!o.noto) return {ignotoP(inVirgolette)};
                auto da = valutaEspressione(o.testo, a, 0);
                std::optional<long long> lung;
                if (p.secondo) {
                    Campo l = uno(p.secondo, a);
                    if (!l.noto) return {ignotoP(inVirgolette)};
                    lung = valutaEspressione(l.testo, a, 0);
                    if (!lung) return {ignotoP(inVirgolette)};
                }
                // On a list the numbers select elements instead of characters; that form is not
                // followed.
                if (!da || elenco) return {ignotoP(inVirgolette)};
                long long n = static_cast<long long>(v.size());
                long long i = *da < 0 ? std::max(0LL, n + *da) : std::min(*da, n);
                // f is the end, not the length. With "abcdef" and offset -3, i is 3: a length of 2
                // gives f = 5 and "de", and a length of -1 counts from the end, again f = 5 and
                // "de".
                long long f = !lung ? n : (*lung < 0 ? n + *lung : std::min(n, i + *lung));
                if (f < i) return {ignotoP(inVirgolette)}; // bash reports an error
                v = v.substr(static_cast<size_t>(i), static_cast<size_t>(f - i));
                break;
            }
            default:
                return {ignotoP(inVirgolette)}; // ${x@Q} and the like: not followed
            }
        }
    }

    if (!elenco) {
        // One piece comes out even for an unset or empty value. Outside quotes an empty piece
        // makes no word in campi(); inside quotes it does.
        r.push_back(noto(valori.empty() ? std::string() : valori[0], inVirgolette));
        return r;
    }
    // "$@" and "${a[@]}" give one word per element; "$*" joins with IFS's first character.
    if (inVirgolette && stella) {
        const Variabile* ifs = variabile("IFS", a);
        if (!ifs || !ifs->noto) return {ignotoP(true)};
        // An unset IFS joins with a blank, an empty one joins with nothing: the elements a and b
        // give "a b" in the first case and "ab" in the second.
        std::string sep = ifs->impostata ? ifs->valore.substr(0, 1) : " ";
        std::string t;
        for (size_t i = 0; i < valori.size(); ++i) t += (i ? sep : "") + valori[i];
        r.push_back(noto(t, true));
        return r;
    }
    if (valori.empty() && inVirgolette) {
        // "$@" with no element makes no word at all, even inside quotes.
        Pezzo nulla = rottura();
        nulla.testo.assign(2, '\0');
        r.push_back(nulla);
        return r;
    }
    // Breaks go between elements and not around them, so text next to the list sticks to its ends:
    // "x$@y" with the arguments 1 and 2 gives x1 and 2y.
    for (size_t i = 0; i < valori.size(); ++i) {
        if (i) r.push_back(rottura());
        r.push_back(noto(valori[i], inVirgolette));
    }
    return r;
}

// ---- Arithmetic --------------------------------------------------------------------------------

namespace {

// A small reader of bash arithmetic: integers, names, + - * / % ( ), unary minus, and
// comparisons. A name's value is itself an expression (bash reads it again), so a value
// like "a[$(cmd)]" runs cmd: that is why the caller walks a value holding "$" as code.
struct Calcolo {
    // Precedence follows from who calls whom: confronto calls somma, somma calls prodotto,
    // prodotto calls primario. Each reads from position i and leaves it after what it used. The
    // text is held by reference and must outlive the reader.
    Valutatore& v;
    Ambiente& a;
    const std::string& t;
    int profondita;
    size_t i = 0;
    // Turned off at the first thing that cannot be followed and never turned on again. Numbers
    // returned after that mean nothing, so check it before using a result.
    bool ok = true;

    void spazi() {
        while (i < t.size() && std::isspace(static_cast<unsigned char>(t[i]))) ++i;
    }
    long long primario() {
        spazi();
        // Text that ends where a value is due, such as "1+" or an empty expression, is not
        // followed.
        if (i >= t.size()) {
            ok = false;
            return 0;
        }
        char c = t[i];
        if (c == '(') {
            ++i;
            // Parentheses restart from the lowest precedence, so a comparison may stand inside
            // them.
            long long x = confronto();
            spazi();
            if (i < t.size() && t[i] == ')') ++i;
            else ok = false;
            return x;
        }
        if (c == '-' || c == '+' || c == '!') {
            ++i;
            // The sign applies to the next value alone: -2*3 is read as (-2)*3. Signs may be
            // repeated.
            long long x = primario();
            return c == '-' ? -x : c == '!' ? !x : x;
        }
        if (std::isdigit(static_cast<unsigned char>(c))) {
            size_t j = i;
            while (j < t.size() && std::isalnum(static_cast<unsigned char>(t[j]))) ++j;
            std::string n = t.substr(i, j - i);
            i = j;
            // Letters were taken in with the digits, so 0x1F is refused whole instead of being
            // read as 0. Eighteen digits always fit in a long long, which keeps std::stoll from
            // throwing.
            if (n.size() > 18 || n.find_first_not_of("0123456789") != std::string::npos) {
                ok = false;
                return 0;
            }
            return std::stoll(n);
        }
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            size_t j = i;
            while (j < t.size() && (std::isalnum(static_cast<unsigned char>(t[j])) || t[j] == '_')) ++j;
            std::string nome = t.substr(i, j - i);
            i = j;
            spazi();
            if (i < t.size() && t[i] == '[') {
                ok = false; // an element: its subscript was walked as code by the caller
                return 0;
            }
            const Variabile* x = v.variabile(nome, a);
            if (!x || !x->noto) {
                ok = false;
                return 0;
            }
            // A name known to be unset or empty counts as 0, as in bash; one that is not known
            // ends the reading above.
            if (!x->impostata || x->valore.empty()) return 0;
            // The value is evaluated as an expression of its own: with x="y+1" and y=2, x is 3.
            // The growing depth ends a loop such as x=x.
            auto r = v.valutaEspressione(x->valore, a, profondita + 1);
            if (!r) ok = false;
            return r.value_or(0);
        }
        ok = false;
        return 0;
    }
    // Works from left to right: 7/2*2 is 3*2, so 6. In "2**3" the second star is not a value, so
    // powers are refused rather than misread.
    long long prodotto() {
        long long x = primario();
        for (;;) {
            spazi();
            if (i >= t.size() || (t[i] != '*' && t[i] != '/' && t[i] != '%')) return x;
            char op = t[i++];
            long long y = primario();
            // Division by zero would stop this program, while in bash it is an error of the
            // script; the result is simply not known.
            if ((op == '/' || op == '%') && y == 0) {
                ok = false;
                return 0;
            }
            x = op == '*' ? x * y : op == '/' ? x / y : x % y;
        }
    }
    // Each operand is a whole product, so 2+3*4 gives 14.
    long long somma() {
        long long x = prodotto();
        for (;;) {
            spazi();
            if (i >= t.size() || (t[i] != '+' && t[i] != '-')) return x;
            char op = t[i++];
            long long y = prodotto();
            x = op == '+' ? x + y : x - y;
        }
    }
    long long confronto() {
        long long x = somma();
        spazi();
        // The two-character operators come first; otherwise "<=" would be taken as "<" with a
        // stray "=" after it.
        for (std::string_view op : {"<=", ">=", "==", "!=", "<", ">"}) {
            if (t.compare(i, op.size(), op) != 0) continue;
            i += op.size();
            long long y = somma();
            // A comparison gives 1 or 0. Just one is read: in "1<2<3" the second "<" is left over,
            // and valutaEspressione() then gives no value.
            if (op == "<=") return x <= y;
            if (op == ">=") return x >= y;
            if (op == "==") return x == y;
            if (op == "!=") return x != y;
            if (op == "<") return x < y;
            return x > y;
        }
        return x;
    }
};

} // namespace

std::optional<long long> Valutatore::valutaEspressione(const std::string& testo, Ambiente& a, int profondita) {
    // The depth counts names whose values lead to other names, and bounds values that refer to
    // themselves.
    if (profondita > 8) return std::nullopt;
    // A text that holds an expansion is expanded again by bash before it is evaluated:
    // a subscript like a[$(cmd)] runs cmd. Walk it as code so what it runs is seen.
    if (testo.find_first_of("$`") != std::string::npos) {
        // This counter belongs to the evaluator and limits walks nested in one another; it is
        // separate from the argument profondita.
        if (profondita_ < maxProfondita) {
            // read as the words of a command: their substitutions run, nothing else does
            alberi_.push_back(Sintassi::leggi(": " + testo));
            // The tree is kept in alberi_ because the parts read from it are used through pointers
            // and must not vanish while they are walked.
            const Lista& l = alberi_.back().radice();
            ++profondita_;
            // The words start at 1, after the ":" put in front of the text. Only the expected
            // shape, one simple command, is walked; other shapes are passed over.
            if (l.voci.size() == 1 && l.voci[0]->pipeline.size() == 1 && l.voci[0]->pipeline[0]->comandi.size() == 1)
                if (const auto* s = come<Semplice>(l.voci[0]->pipeline[0]->comandi[0]))
                    for (uint32_t i = 1; i < s->parole.size(); ++i) campi(s->parole[i], a, true);
            --profondita_;
        }
        // The value stays unknown even after the walk, which was made for its effects.
        return std::nullopt;
    }
    Calcolo c{*this, a, testo, profondita};
    long long r = c.confronto();
    c.spazi();
    // Anything left unread makes the result unknown: in "3 4" the reader stops after 3, and in
    // "a=5" it stops at the "=".
    if (!c.ok || c.i != testo.size()) return std::nullopt;
    return r;
}

// Expands the parts as if quoted, so that no splitting applies, joins their text and evaluates it.
// $(($n+1)) with n=2 evaluates "2+1" and gives "3".
std::optional<std::string> Valutatore::aritmetica(const Aritmetica& ar, Ambiente& a) {
    std::string testo;
    bool tutto = true;
    for (const Parte* q : ar.parti)
        for (Pezzo& x : pezzi(q, a, true)) {
            // The loop goes on after an unknown piece, so that the substitutions further along are
            // still walked.
            tutto = tutto && x.noto;
            testo += x.testo;
        }
    if (!tutto) return std::nullopt;
    auto v = valutaEspressione(testo, a, 0);
    if (!v) return std::nullopt;
    return std::to_string(*v);
}

// ---- Words -------------------------------------------------------------------------------------

namespace {

// The alternatives a word's braces make, each a list of parts (with the alternatives' own
// parts spliced in), at most 256.
void alternative(Valutatore& v, const Fetta<Parte*>& parti, size_t da, std::vector<const Parte*>& corrente,
                 std::vector<std::vector<const Parte*>>& fuori, std::vector<std::unique_ptr<Letterale>>& creati,
                 std::deque<std::string>& testi) {
    // Goes through the parts from da on. corrente holds the choices made so far, fuori the
    // finished words. creati and testi own the literals made for sequences, so both must live as
    // long as the words are used.
    if (fuori.size() >= 256) return;
    for (size_t i = da; i < parti.size(); ++i) {
        const Parte* p = parti[static_cast<uint32_t>(i)];
        if (p->tipo != Sintassi::Tipo::graffe) {
            corrente.push_back(p);
            continue;
        }
        const auto* g = static_cast<const Graffe*>(p);
        // Remembers how much of the word comes before the brace, so that each alternative starts
        // again from the same beginning.
        const size_t quanti = corrente.size();
        if (g->sequenza) {
            std::vector<std::string> estremi;
            bool letterali = true;
            for (const Parola* e : g->elementi) {
                std::string t;
                for (const Parte* q : e->parti) {
                    // A sequence is expanded only when its ends are plain text: {1..$n} is left as
                    // written, as bash expands braces before parameters.
                    if (q->tipo != Sintassi::Tipo::letterale) letterali = false;
                    else t += static_cast<const Letterale*>(q)->testo;
                }
                estremi.push_back(t);
            }
            auto seq = letterali ? sequenza(estremi) : std::nullopt;
            if (!seq) {
                corrente.push_back(p); // left as written
                continue;
            }
            for (const std::string& s : *seq) {
                auto l = std::make_unique<Letterale>();
                l->tipo = Sintassi::Tipo::letterale;
                creati.push_back(std::move(l));
                // A literal holds a view of its text, not a copy. A deque is needed because its
                // strings stay in place as it grows; in a vector short strings would move and
                // leave the views dangling.
                testi.push_back(s);
                creati.back()->testo = testi.back();
                corrente.resize(quanti);
                corrente.push_back(creati.back().get());
                // The recursion finishes the word for this choice before the next is tried, so the
                // leftmost brace changes slowest: {1..2}{a,b} gives 1a, 1b, 2a, 2b.
                alternative(v, parti, i + 1, corrente, fuori, creati, testi);
                if (fuori.size() >= 256) return;
            }
            corrente.resize(quanti);
            return;
        }
        for (const Parola* e : g->elementi) {
            corrente.resize(quanti);
            for (const Parte* q : e->parti) corrente.push_back(q);
            alternative(v, parti, i + 1, corrente, fuori, creati, testi);
            if (fuori.size() >= 256) return;
        }
        corrente.resize(quanti);
        // The parts after the brace were already handled by the recursive calls, so the loop must
        // not go on to them.
        return;
    }
    fuori.push_back(corrente);
}

} // namespace

// Most words are text only (an unquoted literal without glob characters, quoted text,
// escapes): one field, their text joined, whatever the environment. Their text, or
// nothing when some part needs the whole expansion below (braces, tilde, glob,
// parameters, substitutions, "NAME=~" and the NUL marks of "$@").
std::optional<std::string> soloTesto(const Parola& w) {
    // A word with no parts is left to the whole expansion.
    if (w.parti.empty()) return std::nullopt;
    std::string r;
    auto aggiungi = [&r](std::string_view t) {
        // A NUL in the text could be taken for one of the marks, so such a word is not treated as
        // plain.
        if (t.find('\0') != std::string_view::npos) return false;
        r += t;
        return true;
    };
    for (const Parte* p : w.parti) {
        switch (p->tipo) {
        case Sintassi::Tipo::letterale:
            if (!aggiungi(static_cast<const Letterale*>(p)->testo)) return std::nullopt;
            break;
        case Sintassi::Tipo::escape:
            if (!aggiungi(static_cast<const Escape*>(p)->testo)) return std::nullopt;
            break;
        case Sintassi::Tipo::apici:
            if (!aggiungi(static_cast<const Apici*>(p)->testo)) return std::nullopt;
            break;
        case Sintassi::Tipo::ansi:
            if (!aggiungi(static_cast<const Ansi*>(p)->testo)) return std::nullopt;
            break;
        case Sintassi::Tipo::virgolette:
            for (const Parte* q : static_cast<const Virgolette*>(p)->parti) {
                if (q->tipo == Sintassi::Tipo::letterale) {
                    if (!aggiungi(static_cast<const Letterale*>(q)->testo)) return std::nullopt;
                } else if (q->tipo == Sintassi::Tipo::escape) {
                    if (!aggiungi(static_cast<const Escape*>(q)->testo)) return std::nullopt;
                } else {
                    return std::nullopt;
                }
            }
            break;
        default:
            return std::nullopt;
        }
    }
    // "make DESTDIR=~/x": the tilde after "=" is expanded below.
    if (w.parti[0]->tipo == Sintassi::Tipo::letterale) {
        const std::string_view primo = static_cast<const Letterale*>(w.parti[0])->testo;
        const size_t u = primo.find('=');
        // This test is wider than the one in campi(), which also checks that a valid name comes
        // before the "=". Passing too many words on costs only time.
        if (u != std::string_view::npos && u + 1 < primo.size() && primo[u + 1] == '~') return std::nullopt;
    }
    return r;
}

// Expands one word into its final fields: braces first, then each part into pieces, then
// splitting, then globbing. With comeAssegnazione the braces, the splitting and the globbing are
// left out, as bash does in an assignment. A null word gives no fields.
std::vector<Campo> Valutatore::campi(const Parola* w, Ambiente& a, bool comeAssegnazione) {
    std::vector<Campo> fuori;
    if (!w) return fuori;
    if (std::optional<std::string> t = soloTesto(*w)) {
        Campo c;
        c.barraFinale = !t->empty() && t->back() == '/';
        c.testo = std::move(*t);
        fuori.push_back(std::move(c));
        return fuori;
    }
    std::vector<std::vector<const Parte*>> alt;
    std::vector<std::unique_ptr<Letterale>> creati;
    std::deque<std::string> testi; // the words of brace sequences, alive while the parts are read
    const bool graffe = std::any_of(w->parti.begin(), w->parti.end(), [](const Parte* p) { return p->tipo == Sintassi::Tipo::graffe; });
    if (graffe && !comeAssegnazione) {
        std::vector<const Parte*> corrente;
        alternative(*this, w->parti, 0, corrente, alt, creati, testi);
    } else {
        alt.emplace_back(w->parti.begin(), w->parti.end());
    }
    // IFS is read once and copied before the parts are expanded, since expanding them may look up
    // other variables or assign to them. Unset means the usual blanks; set but empty means no
    // splitting.
    const Variabile* ifsV = variabile("IFS", a);
    const bool ifsNoto = ifsV && ifsV->noto;
    const std::string ifs = !ifsNoto ? std::string() : (ifsV->impostata ? ifsV->valore : std::string(" \t\n"));

    for (const auto& parti : alt) {
        std::vector<Pezzo> pp;
        for (const Parte* p : parti) {
            auto x = pezzi(p, a, false);
            pp.insert(pp.end(), std::make_move_iterator(x.begin()), std::make_move_iterator(x.end()));
        }
        // An argument written like an assignment (make DESTDIR=~/x): bash expands the
        // tilde after "=" as in an assignment.
        if (!comeAssegnazione && !parti.empty() && parti[0]->tipo == Sintassi::Tipo::letterale && !pp.empty()) {
            std::string& t = pp[0].testo;
            size_t u = t.find('=');
            // The text before "=" must be a valid name: DESTDIR=~/x is expanded, while
            // --prefix=~/x stays as written because of its dashes.
            if (u != std::string::npos && u > 0 && u + 1 < t.size() && t[u + 1] == '~' &&
                std::all_of(t.begin(), t.begin() + static_cast<long>(u), [](char c) {
                    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
                }) && !std::isdigit(static_cast<unsigned char>(t[0]))) {
                std::string resto = t.substr(u + 1);
                if (espandiTilde(resto, a)) t = t.substr(0, u + 1) + resto;
            }
        }
        // Split into fields: at the breaks of "$@", and on IFS inside unquoted expansions.
        struct Grezzo {
            std::vector<Pezzo> pezzi;
            bool esiste = false; // has a quoted part or any character: it is a word
        };
        // There is always an open last field, and text is added to it until a break or a separator
        // opens another.
        std::vector<Grezzo> grezzi(1);
        bool nienteDaDire = false; // "$@" with no element, alone in quotes
        for (Pezzo& x : pp) {
            if (eRottura(x)) {
                grezzi.emplace_back();
                continue;
            }
            if (x.testo.size() == 2 && x.testo[0] == '\0' && x.testo[1] == '\0') {
                nienteDaDire = true;
                continue;
            }
            // Where an unknown value would split cannot be told, so it stays whole in the current
            // field.
            if (!x.noto) {
                grezzi.back().pezzi.push_back(x);
                grezzi.back().esiste = true;
                continue;
            }
            if (!x.dividi || comeAssegnazione) {
                // A quoted piece makes a word even when empty. In an assignment an unquoted
                // expansion with no text does not, and uno() then supplies the empty value.
                grezzi.back().esiste = grezzi.back().esiste || !x.jolly || !x.testo.empty() || !x.dividi;
                grezzi.back().pezzi.push_back(std::move(x));
                continue;
            }
            // The text is known but not where it would be cut, so it becomes unknown.
            if (!ifsNoto && !x.testo.empty()) {
                Pezzo u = x;
                u.noto = false;
                grezzi.back().pezzi.push_back(u);
                grezzi.back().esiste = true;
                continue;
            }
            std::string corrente;
            bool inizio = true;
            for (size_t i = 0; i < x.testo.size(); ++i) {
                char c = x.testo[i];
                if (ifs.find(c) == std::string::npos) {
                    corrente += c;
                    inizio = false;
                    continue;
                }
                // Blanks in IFS and other separators behave differently. With IFS as ":", "a::b"
                // gives a, an empty field and b; with a blank, two in a row give just two fields.
                const bool bianco = c == ' ' || c == '\t' || c == '\n';
                if (!corrente.empty()) {
                    Pezzo y = x;
                    y.testo = std::move(corrente);
                    corrente.clear();
                    grezzi.back().pezzi.push_back(std::move(y));
                    grezzi.back().esiste = true;
                }
                if (bianco) {
                    // a run of blanks ends the field once
                    if (grezzi.back().esiste) grezzi.emplace_back();
                } else {
                    if (!grezzi.back().esiste && !inizio) grezzi.back().esiste = true;
                    grezzi.back().esiste = true;
                    grezzi.emplace_back();
                }
                inizio = false;
            }
            // The remainder stays in the open field, so that the next piece joins it: $v.txt with
            // v="a b" gives a and b.txt.
            if (!corrente.empty()) {
                Pezzo y = x;
                y.testo = std::move(corrente);
                grezzi.back().pezzi.push_back(std::move(y));
                grezzi.back().esiste = true;
            }
        }
        (void)nienteDaDire;
        for (Grezzo& g : grezzi) {
            // Drops fields that nothing made into a word: an unquoted $x with no value adds no
            // argument, and a separator at the end of a value leaves no empty one.
            if (!g.esiste) continue;
            Campo c;
            bool attivo = false;
            std::string schema;
            for (const Pezzo& x : g.pezzi) {
                // At the first unknown piece the text so far is saved as the prefix, together with
                // the reason. Later unknown pieces change neither, so the prefix is what surely
                // comes first.
                if (!x.noto) {
                    if (c.noto) {
                        c.prefisso = c.testo;
                        c.causa = x.causa;
                    }
                    c.noto = false;
                }
                if (c.noto) c.testo += x.testo;
                // Wildcards act only in pieces that allow them, and not under noglob. The pattern
                // is built beside the text, with quoted wildcards escaped, because the search
                // needs the difference and the field does not.
                if (x.jolly && !comeAssegnazione && !a.noglob && haJolly(x.testo)) attivo = true;
                for (char ch : x.testo) {
                    if (!x.jolly && (ch == '*' || ch == '?' || ch == '[')) schema += '\\';
                    schema += ch;
                }
            }
            if (!c.noto) {
                // An unknown field shows the word as written, since its value cannot be shown.
                c.testo = scritto(w);
                fuori.push_back(std::move(c));
                continue;
            }
            c.barraFinale = !c.testo.empty() && c.testo.back() == '/';
            if (!attivo) {
                fuori.push_back(std::move(c));
                continue;
            }
            // Globbing: the matches on disk, sorted, relative when the pattern is.
            const bool relativo = schema.empty() || schema[0] != '/';
            // Without a known folder there is nowhere to search, so even the first part of the
            // path is unknown.
            if (relativo && !a.cartella) {
                Campo u;
                u.noto = false;
                u.testo = c.testo;
                u.prefisso = "";
                u.causa = Ignoto::Causa::cartella;
                fuori.push_back(std::move(u));
                continue;
            }
            std::string base = relativo ? *a.cartella : std::string();
            // The search needs a full path. A base of "/" is not given a second slash.
            std::string assoluto = relativo ? (base == "/" ? "/" : base + "/") + schema : schema;
            bool completo = true;
            std::vector<std::string> trovati = Percorsi::corrispondenze(assoluto, 20000, completo, {}, a.dotglob);
            if (!completo) {
                // the walk over the disk gave up (too many entries, or the time budget)
                Campo u;
                u.causa = Ignoto::Causa::limite;
                u.noto = false;
                u.testo = c.testo;
                // The names would all start with the text before the first wildcard: "/tmp/a*"
                // leaves "/tmp/a" as the known part.
                u.prefisso = c.testo.substr(0, c.testo.find_first_of("*?["));
                fuori.push_back(std::move(u));
                continue;
            }
            c.modello = c.testo;
            // With no match bash passes the pattern on as it is, or drops the word under nullglob.
            // The jolly flag tells later readers that the field is a pattern and not a plain name.
            if (trovati.empty()) {
                if (a.nullglob) continue;
                c.jolly = true;
                fuori.push_back(std::move(c));
                continue;
            }
            // Too many names: the pattern stands for all of them as one field, instead of a list
            // cut short.
            if (fuori.size() + trovati.size() > maxCampi) {
                c.jolly = true;
                fuori.push_back(std::move(c));
                continue;
            }
            // A relative pattern must give relative names. With the base "/home/u", 8 characters
            // go, so "/home/u/a.c" becomes "a.c"; with "/" only the slash goes.
            const size_t togli = relativo ? (base == "/" ? 1 : base.size() + 1) : 0;
            for (std::string& t : trovati) {
                Campo m;
                m.testo = t.substr(std::min(togli, t.size()));
                // The mark and the pattern let argomenti() turn these names back into one field if
                // the whole command grows too long.
                m.daGlob = true;
                m.modello = c.testo;
                fuori.push_back(std::move(m));
            }
        }
    }
    return fuori;
}

// Tells whether the time is used up. Once it is, the answer stays true without asking the budget
// again, and the unknown is recorded a single time.
bool Valutatore::oltreIlTempo(int run) {
    if (!oltre_ && !Tocchi::Budget::esaurito()) return false;
    if (!oltre_) {
        // whatever rule finds nothing, the check ends asking: the rest was never looked at
        Tocchi::Budget::segnaSuperato();
        ignoto(Ignoto::Causa::limite, "", "", Tipo::scrivere, run);
    }
    oltre_ = true;
    return true;
}

// Joins the fields of all the words in order. The bound is checked word by word, on what was
// gathered before plus the new fields.
std::vector<Campo> Valutatore::argomenti(const Fetta<Parola*>& parole, Ambiente& a) {
    std::vector<Campo> argv;
    for (const Parola* w : parole) {
        // past the deadline a glob reads nothing more: it stands for what lies below its
        // fixed folder, an unknown of its own
        std::vector<Campo> c = campi(w, a);
        if (argv.size() + c.size() > maxArgomenti) {
            // a pattern's names past the bound: the pattern, reaching what it matches
            std::vector<Campo> meno;
            for (Campo& x : c) {
                // Fields that did not come from a glob are kept even past the bound: they are
                // written or computed arguments, and no pattern could stand for them.
                if (!x.daGlob) {
                    meno.push_back(std::move(x));
                    continue;
                }
                // The names of one pattern follow one another, so comparing with the last field is
                // enough to fold them all into a single one, such as "*.c".
                if (!meno.empty() && meno.back().jolly && meno.back().testo == x.modello) continue;
                x.testo = x.modello;
                x.daGlob = false;
                x.jolly = true;
                meno.push_back(std::move(x));
            }
            c = std::move(meno);
        }
        for (Campo& x : c) argv.push_back(std::move(x));
    }
    return argv;
}

// For the places that take exactly one value, such as subscripts and offsets. Nothing is split or
// globbed, and a word that expands to nothing gives an empty field.
Campo Valutatore::uno(const Parola* w, Ambiente& a) {
    auto c = campi(w, a, true);
    if (c.empty()) return Campo{};
    if (c.size() > 1) {
        // "$@" in an assignment or a redirection: joined by blanks
        Campo r = c[0];
        for (size_t i = 1; i < c.size(); ++i) {
            // One unknown element makes the joined value unknown.
            r.noto = r.noto && c[i].noto;
            r.testo += " " + c[i].testo;
        }
        return r;
    }
    return c[0];
}

// ---- Written forms -------------------------------------------------------------------------------

std::string Valutatore::scritto(const Parola* w) const {
    // Rebuilds a readable form from the parts without expanding anything, so it can be called at
    // any time with no effects. A null word gives an empty text.
    std::string r;
    if (!w) return r;
    for (const Parte* p : w->parti) r += scritto(p);
    return r;
}

std::string Valutatore::scritto(const Parte* p) const {
    switch (p->tipo) {
    case Sintassi::Tipo::letterale:
    case Sintassi::Tipo::glob:
        return std::string(static_cast<const Letterale*>(p)->testo);
    case Sintassi::Tipo::tilde:
        return "~" + std::string(static_cast<const Letterale*>(p)->testo);
    case Sintassi::Tipo::escape:
        return "\\" + std::string(static_cast<const Escape*>(p)->testo);
    case Sintassi::Tipo::apici:
        return "'" + std::string(static_cast<const Apici*>(p)->testo) + "'";
    case Sintassi::Tipo::ansi:
        return "$'" + std::string(static_cast<const Ansi*>(p)->testo) + "'";
    case Sintassi::Tipo::virgolette: {
        std::string r = "\"";
        for (const Parte* q : static_cast<const Virgolette*>(p)->parti) r += scritto(q);
        return r + "\"";
    }
    case Sintassi::Tipo::parametro: {
        const auto* x = static_cast<const Parametro*>(p);
        // The short form $x is kept as it was. In the braced form an operator and its operands are
        // shortened to a mark, so the result is for reading and cannot be parsed back.
        if (!x->graffe) return "$" + std::string(x->nome);
        std::string r = "${";
        if (x->lunghezza) r += "#";
        if (x->indiretto) r += "!";
        r += x->nome;
        if (x->indice) r += "[" + scritto(x->indice) + "]";
        if (x->operatore != OperatoreParametro::nessuno) r += "…";
        return r + "}";
    }
    case Sintassi::Tipo::sostituzione:
        return "$(…)";
    case Sintassi::Tipo::espansioneAritmetica:
        return "$((" + std::string(static_cast<const Aritmetica*>(p)->testo) + "))";
    case Sintassi::Tipo::processo:
        return static_cast<const Processo*>(p)->uscita ? ">(…)" : "<(…)";
    case Sintassi::Tipo::extglob: {
        const auto* x = static_cast<const Extglob*>(p);
        return std::string(1, x->operatore) + "(" + std::string(x->testo) + ")";
    }
    case Sintassi::Tipo::graffe: {
        const auto* g = static_cast<const Graffe*>(p);
        std::string r = "{";
        for (uint32_t i = 0; i < g->elementi.size(); ++i) {
            if (i) r += g->sequenza ? ".." : ",";
            r += scritto(g->elementi[i]);
        }
        return r + "}";
    }
    default:
        return "?";
    }
}

} // namespace Effetti::Interno
