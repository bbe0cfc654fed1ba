// Walking the tree and describing it: one list of each node's children, in source
// order, used by both.
#include "sintassi.h"

#include <cstdio>
#include <string>

namespace Sintassi {

namespace {

// Calls f on each child of n, in source order.
template <class F>
void figli(const Nodo& n, F&& f) {
    // Optional child lists go through this helper, so a null one, such as a missing else branch,
    // is skipped instead of dereferenced.
    auto lista = [&](const Lista* l) {
        if (l) f(*l);
    };
    auto redirezioni = [&](const Comando& c) {
        for (const Redirezione* r : c.redirezioni) f(*r);
    };
    // Each tag fixes the concrete type, so every cast below relies on n.tipo matching the object's
    // real class. Where a shape carries redirections in its own list, they come last, because the
    // shell writes them after the closing word or bracket.
    switch (n.tipo) {
    case Tipo::lista:
        for (const Voce* v : static_cast<const Lista&>(n).voci) f(*v);
        break;
    case Tipo::voce:
        for (const Pipeline* p : static_cast<const Voce&>(n).pipeline) f(*p);
        break;
    case Tipo::pipeline:
        for (const Comando* c : static_cast<const Pipeline&>(n).comandi) f(*c);
        break;
    case Tipo::semplice: {
        // Assignments, words and redirections merged back into the order written.
        const auto& s = static_cast<const Semplice&>(n);
        // These are one cursor per list for a three-way merge. Each list must already be sorted by
        // posto.da, since only its head is compared. For `A=1 >out cmd` the heads start at 0, 4
        // and 8 or later, so the assignment comes first, then the redirection, then the word.
        uint32_t a = 0, p = 0, r = 0;
        for (;;) {
            const Nodo* scelto = nullptr;
            int quale = -1;
            auto prova = [&](const Nodo* x, int q) {
                // The comparison is strict, so on equal positions the list tried first wins:
                // assignments, then words, then redirections.
                if (x && (!scelto || x->posto.da < scelto->posto.da)) {
                    scelto = x;
                    quale = q;
                }
            };
            prova(a < s.assegnazioni.size() ? s.assegnazioni[a] : nullptr, 0);
            prova(p < s.parole.size() ? s.parole[p] : nullptr, 1);
            prova(r < s.redirezioni.size() ? s.redirezioni[r] : nullptr, 2);
            // Nothing was chosen, so all three cursors have run out. Otherwise only the winner's
            // cursor moves, and the other two heads compete again in the next round.
            if (!scelto) break;
            (quale == 0 ? a : quale == 1 ? p : r)++;
            f(*scelto);
        }
        break;
    }
    case Tipo::gruppo:
    case Tipo::subshell:
        lista(static_cast<const Corpo&>(n).corpo);
        redirezioni(static_cast<const Comando&>(n));
        break;
    case Tipo::se: {
        const auto& s = static_cast<const Se&>(n);
        // Each branch gives its condition before its body, so an elif is walked after the whole
        // branch that precedes it.
        for (const Ramo& r : s.rami) {
            lista(r.condizione);
            lista(r.corpo);
        }
        lista(s.altrimenti);
        redirezioni(s);
        break;
    }
    case Tipo::per:
    case Tipo::seleziona: {
        const auto& s = static_cast<const Per&>(n);
        // The words are walked without looking at conIn; only the description uses that flag.
        for (const Parola* w : s.parole) f(*w);
        lista(s.corpo);
        redirezioni(s);
        break;
    }
    case Tipo::perAritmetico: {
        const auto& s = static_cast<const PerAritmetico&>(n);
        // Any of the three may be null, as in `for ((;;))`, where there is nothing to visit before
        // the body.
        for (const Aritmetica* e : {s.inizio, s.condizione, s.passo})
            if (e) f(*e);
        lista(s.corpo);
        redirezioni(s);
        break;
    }
    case Tipo::mentre:
    case Tipo::finche: {
        const auto& s = static_cast<const Ciclo&>(n);
        lista(s.condizione);
        lista(s.corpo);
        redirezioni(s);
        break;
    }
    case Tipo::caso: {
        const auto& s = static_cast<const Caso&>(n);
        f(*s.soggetto);
        // An arm's patterns come before its body, and the body may be null.
        for (const Braccio& b : s.bracci) {
            for (const Parola* w : b.modelli) f(*w);
            lista(b.corpo);
        }
        redirezioni(s);
        break;
    }
    case Tipo::condizione:
        f(*static_cast<const Condizione&>(n).espressione);
        redirezioni(static_cast<const Comando&>(n));
        break;
    case Tipo::aritmetica:
        f(*static_cast<const ComandoAritmetico&>(n).espressione);
        redirezioni(static_cast<const Comando&>(n));
        break;
    case Tipo::coproc:
        f(*static_cast<const Coproc&>(n).corpo);
        break;
    case Tipo::funzione:
        f(*static_cast<const Funzione&>(n).corpo);
        break;
    case Tipo::illeggibile:
        break;
    // The index, the scalar value and the array elements are independent here: whatever is set is
    // visited. Inside an element the key precedes its value, as in `[k]=v`.
    case Tipo::assegnazione: {
        const auto& s = static_cast<const Assegnazione&>(n);
        if (s.indice) f(*s.indice);
        if (s.valore) f(*s.valore);
        for (const ElementoArray& e : s.elementi) {
            if (e.chiave) f(*e.chiave);
            if (e.valore) f(*e.valore);
        }
        break;
    }
    case Tipo::redirezione: {
        const auto& s = static_cast<const Redirezione&>(n);
        if (s.bersaglio) f(*s.bersaglio);
        if (s.documento) f(*s.documento);
        break;
    }
    case Tipo::documento:
        for (const Parte* p : static_cast<const Documento&>(n).parti) f(*p);
        break;
    case Tipo::parola: {
        const auto& s = static_cast<const Parola&>(n);
        // A word that holds an assignment exposes only that assignment, not its parts.
        // Descrittore::parola makes the same choice, so a walk and a description see the same
        // children.
        if (s.assegnazione) {
            f(*s.assegnazione);
        } else {
            for (const Parte* p : s.parti) f(*p);
        }
        break;
    }
    // One order serves every form of expression, because a form leaves the pointers it does not
    // use null. A binary test gives primo then secondo, and `&&` gives sinistra then destra.
    case Tipo::espressione: {
        const auto& s = static_cast<const Espressione&>(n);
        if (s.primo) f(*s.primo);
        if (s.sinistra) f(*s.sinistra);
        if (s.secondo) f(*s.secondo);
        if (s.destra) f(*s.destra);
        break;
    }
    case Tipo::virgolette:
        for (const Parte* p : static_cast<const Virgolette&>(n).parti) f(*p);
        break;
    case Tipo::parametro: {
        const auto& s = static_cast<const Parametro&>(n);
        if (s.indice) f(*s.indice);
        if (s.operando) f(*s.operando);
        if (s.secondo) f(*s.secondo);
        break;
    }
    case Tipo::sostituzione:
        lista(static_cast<const Sostituzione&>(n).corpo);
        break;
    case Tipo::espansioneAritmetica:
        for (const Parte* p : static_cast<const Aritmetica&>(n).parti) f(*p);
        break;
    case Tipo::processo:
        lista(static_cast<const Processo&>(n).corpo);
        break;
    case Tipo::graffe:
        for (const Parola* w : static_cast<const Graffe&>(n).elementi) f(*w);
        break;
    // These are leaves: their text sits in the node itself, so there is nothing further to call f
    // on.
    case Tipo::letterale:
    case Tipo::escape:
    case Tipo::apici:
    case Tipo::ansi:
    case Tipo::glob:
    case Tipo::extglob:
    case Tipo::tilde:
        break;
    }
}

// ---- describing ------------------------------------------------------------------------

void testo(std::string& o, std::string_view t) {
    // The result is quoted and escaped so that spaces, quotes or line breaks inside a text can't
    // be mistaken for the structure around it.
    o += '"';
    for (char c : t) {
        // The cast matters where char is signed: byte 0xC3 would be -61, pass the `< 0x20` test
        // and be escaped. As unsigned it is 195, so UTF-8 bytes are copied as they are.
        unsigned char u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            o += '\\';
            o += c;
        } else if (c == '\n') {
            o += "\\n";
        } else if (c == '\t') {
            o += "\\t";
        } else if (u < 0x20 || u == 0x7F) {
            // The output is four characters plus the terminator, for example `\x1b` for byte 0x1B,
            // so eight bytes are enough.
            char b[8];
            std::snprintf(b, sizeof b, "\\x%02x", u);
            o += b;
        } else {
            o += c;
        }
    }
    o += '"';
}

// The colon flag changes the text of only the first four operators; for the others it is ignored.
const char* operatoreParametro(const Parametro& p) {
    using O = OperatoreParametro;
    switch (p.operatore) {
    case O::nessuno: return "";
    case O::predefinito: return p.conDuePunti ? ":-" : "-";
    case O::assegna: return p.conDuePunti ? ":=" : "=";
    case O::errore: return p.conDuePunti ? ":?" : "?";
    case O::alternativo: return p.conDuePunti ? ":+" : "+";
    case O::togliPrefisso: return "#";
    case O::togliPrefissoMax: return "##";
    case O::togliSuffisso: return "%";
    case O::togliSuffissoMax: return "%%";
    case O::sostituisci: return "/";
    case O::sostituisciTutti: return "//";
    case O::sostituisciInizio: return "/#";
    case O::sostituisciFine: return "/%";
    case O::maiuscolaPrima: return "^";
    case O::maiuscole: return "^^";
    case O::minuscolaPrima: return ",";
    case O::minuscole: return ",,";
    case O::sottostringa: return ":";
    case O::trasforma: return "@";
    }
    // Reached only when the value matches none of the cases above, so callers still get a
    // printable string and never a null pointer.
    return "?";
}

const char* operatoreRedirezione(OperatoreRedirezione o) {
    using O = OperatoreRedirezione;
    switch (o) {
    case O::leggi: return "<";
    case O::scrivi: return ">";
    case O::scriviForzato: return ">|";
    case O::aggiungi: return ">>";
    case O::leggiScrivi: return "<>";
    case O::duplicaIngresso: return "<&";
    case O::duplicaUscita: return ">&";
    case O::tutto: return "&>";
    case O::tuttoAggiungi: return "&>>";
    case O::documento: return "<<";
    case O::documentoTab: return "<<-";
    case O::stringa: return "<<<";
    }
    return "?";
}

const char* motivo(MotivoIlleggibile m) {
    switch (m) {
    case MotivoIlleggibile::aperto: return "open";
    case MotivoIlleggibile::sintassi: return "syntax";
    case MotivoIlleggibile::troppoProfondo: return "too-deep";
    case MotivoIlleggibile::troppoGrande: return "too-big";
    }
    return "?";
}

// Writes a tree as nested, parenthesised text by mutual recursion: each method appends its own
// node to one shared string and calls the others for the children. A separating space is generally
// written by whoever places the child, so a method can be used at the start of a line or inside
// another construct.
class Descrittore {
public:
    // The accumulated output. Nothing clears it, so one instance describes one tree; descrivi
    // creates a fresh one for each call.
    std::string o;

    // Entry point for a node whose kind is not known. Exact tags are tried first, then the two
    // families, then what remains. A tag that matches nowhere adds no text.
    void nodo(const Nodo& n) {
        switch (n.tipo) {
        case Tipo::lista: return lista(static_cast<const Lista&>(n), false);
        case Tipo::voce: return voce(static_cast<const Voce&>(n));
        case Tipo::pipeline: return pipeline(static_cast<const Pipeline&>(n));
        case Tipo::parola: return parola(static_cast<const Parola&>(n));
        default: break;
        }
        // The cast is valid only if di accepts exactly the tags of classes derived from Comando;
        // the same holds for Parte below. A new kind of command or part must be accepted there to
        // be described.
        if (Comando::di(n.tipo)) return comando(static_cast<const Comando&>(n));
        if (Parte::di(n.tipo)) return parte(static_cast<const Parte&>(n));
        switch (n.tipo) {
        case Tipo::assegnazione: return assegnazione(static_cast<const Assegnazione&>(n));
        case Tipo::redirezione: return redirezione(static_cast<const Redirezione&>(n));
        case Tipo::documento: return documento(static_cast<const Documento&>(n));
        case Tipo::espressione: return espressione(static_cast<const Espressione&>(n));
        default: break;
        }
    }

    // With parentesi the list is wrapped in square brackets, which marks where a nested body
    // begins and ends. A list reached through nodo is printed bare. Two commands split by a
    // semicolon, nested, read `[(cmd "a") ; (cmd "b")]`.
    void lista(const Lista& l, bool parentesi) {
        if (parentesi) o += '[';
        bool primo = true;
        for (const Voce* v : l.voci) {
            if (!primo) o += ' ';
            primo = false;
            voce(*v);
        }
        if (parentesi) o += ']';
    }
    // A null list prints the same `[]` as a list with no entries, so the two can't be told apart
    // in the output.
    void listaOpzionale(const Lista* l) {
        if (l) {
            lista(*l, true);
        } else {
            o += "[]";
        }
    }

    void voce(const Voce& v) {
        for (uint32_t k = 0; k < v.pipeline.size(); ++k) {
            // Connector k-1 sits between pipelines k-1 and k, so connettori must hold at least one
            // entry fewer than pipeline. For `a && b || c`, entry 0 gives `&&` and entry 1 gives
            // `||`.
            if (k) o += v.connettori[k - 1] == Connettore::e ? " && " : " || ";
            pipeline(*v.pipeline[k]);
        }
        // The terminator is part of the description, so `a;` and `a` followed by a newline give
        // different text.
        switch (v.fine) {
        case Terminatore::nessuno: break;
        case Terminatore::puntoEVirgola: o += " ;"; break;
        case Terminatore::sfondo: o += " &"; break;
        case Terminatore::aCapo: o += " nl"; break;
        }
    }

    void pipeline(const Pipeline& p) {
        // A lone command with neither negation nor timing prints without the pipe wrapper, which
        // keeps the common case short. `! a` does need it and becomes `(pipe ! (cmd "a"))`.
        bool semplice = !p.negata && !p.tempo && p.comandi.size() == 1;
        if (semplice) return comando(*p.comandi[0]);
        o += "(pipe";
        if (p.tempo) o += p.tempoPosix ? " time-p" : " time";
        if (p.negata) o += " !";
        for (uint32_t k = 0; k < p.comandi.size(); ++k) {
            // As with connectors, entry k-1 describes the bar before command k. `a |& b` becomes
            // `(pipe (cmd "a") |& (cmd "b"))`.
            if (k) o += p.conErrori[k - 1] ? " |&" : " |";
            o += ' ';
            comando(*p.comandi[k]);
        }
        o += ')';
    }

    void redirezioni(const Comando& c) {
        for (const Redirezione* r : c.redirezioni) {
            o += ' ';
            redirezione(*r);
        }
    }

    // Compound commands leave the switch with an open parenthesis and share the ending, which adds
    // their redirections and closes it. A case added here must therefore open exactly one
    // parenthesis and not close it, unless it returns by itself as the simple command does.
    void comando(const Comando& c) {
        switch (c.tipo) {
        case Tipo::semplice: {
            o += "(cmd";
            // figli supplies the merged source order, so `>out a` reads `(cmd (> "out") "a")`. The
            // redirections are already included, which is why this case returns before the shared
            // ending; otherwise they would be printed twice.
            figli(c, [&](const Nodo& x) {
                o += ' ';
                nodo(x);
            });
            o += ')';
            return;
        }
        case Tipo::gruppo:
        case Tipo::subshell:
            o += c.tipo == Tipo::gruppo ? "(group " : "(subshell ";
            lista(*static_cast<const Corpo&>(c).corpo, true);
            break;
        case Tipo::se: {
            const auto& s = static_cast<const Se&>(c);
            o += "(if";
            // Branch 0 is the if itself and later ones are elif. Condition and body are
            // dereferenced directly, so both must be set in every branch; only the else list may
            // be null.
            for (uint32_t k = 0; k < s.rami.size(); ++k) {
                o += k ? " elif " : " ";
                lista(*s.rami[k].condizione, true);
                o += " then ";
                lista(*s.rami[k].corpo, true);
            }
            if (s.altrimenti) {
                o += " else ";
                lista(*s.altrimenti, true);
            }
            break;
        }
        case Tipo::per:
        case Tipo::seleziona: {
            const auto& s = static_cast<const Per&>(c);
            o += c.tipo == Tipo::per ? "(for " : "(select ";
            o += s.variabile;
            // conIn keeps two different loops apart: `for x` prints `(for x do ...`, while `for x
            // in` with no words prints `(for x in do ...`. An empty word list alone could not show
            // which was written.
            if (s.conIn) {
                o += " in";
                for (const Parola* w : s.parole) {
                    o += ' ';
                    parola(*w);
                }
            }
            o += " do ";
            lista(*s.corpo, true);
            break;
        }
        case Tipo::perAritmetico: {
            const auto& s = static_cast<const PerAritmetico&>(c);
            o += "(for((";
            for (const Aritmetica* e : {s.inizio, s.condizione, s.passo}) {
                o += ' ';
                // A dash holds the place of a missing expression, so the position still tells
                // which of the three it is. `for ((;;))` starts with `(for(( - - - ))`.
                if (e) {
                    parte(*e);
                } else {
                    o += "-";
                }
            }
            o += " )) ";
            lista(*s.corpo, true);
            break;
        }
        case Tipo::mentre:
        case Tipo::finche: {
            const auto& s = static_cast<const Ciclo&>(c);
            o += c.tipo == Tipo::mentre ? "(while " : "(until ";
            lista(*s.condizione, true);
            o += " do ";
            lista(*s.corpo, true);
            break;
        }
        case Tipo::caso: {
            const auto& s = static_cast<const Caso&>(c);
            o += "(case ";
            parola(*s.soggetto);
            for (const Braccio& b : s.bracci) {
                // Patterns get their own parentheses and are joined by bars: `a|b)` gives `("a" |
                // "b")`, then the body and the arm's terminator.
                o += " (";
                for (uint32_t k = 0; k < b.modelli.size(); ++k) {
                    if (k) o += " | ";
                    parola(*b.modelli[k]);
                }
                o += ") ";
                // Unlike the loop bodies, an arm's body may be null, hence the variant that prints
                // `[]`.
                listaOpzionale(b.corpo);
                switch (b.fine) {
                case FineBraccio::nessuna: break;
                case FineBraccio::fine: o += " ;;"; break;
                case FineBraccio::prosegui: o += " ;&"; break;
                case FineBraccio::provaAncora: o += " ;;&"; break;
                }
            }
            break;
        }
        case Tipo::condizione:
            o += "(cond ";
            espressione(*static_cast<const Condizione&>(c).espressione);
            break;
        case Tipo::aritmetica:
            o += "(arith-cmd ";
            parte(*static_cast<const ComandoAritmetico&>(c).espressione);
            break;
        case Tipo::coproc: {
            const auto& s = static_cast<const Coproc&>(c);
            o += "(coproc ";
            // The name is printed only when there is one, so an unnamed coproc does not leave a
            // double space.
            if (!s.nome.empty()) {
                o += s.nome;
                o += ' ';
            }
            comando(*s.corpo);
            break;
        }
        case Tipo::funzione: {
            const auto& s = static_cast<const Funzione&>(c);
            o += s.parolaFunction ? "(function " : "(func ";
            o += s.nome;
            o += ' ';
            comando(*s.corpo);
            break;
        }
        case Tipo::illeggibile: {
            // Keeps the reason and two numbers, the start of the node and the place of the error,
            // for example `(unreadable open from 0 at 12)`.
            const auto& s = static_cast<const Illeggibile&>(c);
            o += "(unreadable ";
            o += motivo(s.motivo);
            o += " from " + std::to_string(s.posto.da) + " at " + std::to_string(s.errore);
            break;
        }
        default:
            break;
        }
        // Shared ending of all the cases that break: redirections belong to the whole construct,
        // so they are printed inside its closing parenthesis but after the body.
        redirezioni(c);
        o += ')';
    }

    // Prints operator, name, index, then value. `a[1]+=x` gives `(+= a ["1"] "x")`, and `a=` with
    // no value gives just `(= a)`.
    void assegnazione(const Assegnazione& a) {
        o += a.aggiungi ? "(+= " : "(= ";
        o += a.nome;
        if (a.indice) {
            o += " [";
            parola(*a.indice);
            o += ']';
        }
        // When array is set, the scalar value is not consulted. The inner wrapper keeps an empty
        // array, `(= a (array))`, distinct from an empty assignment.
        if (a.array) {
            o += " (array";
            for (const ElementoArray& e : a.elementi) {
                o += ' ';
                // Keyed and plain elements can be mixed: `([k]=v w)` gives `(array ["k"]="v"
                // "w")`.
                if (e.chiave) {
                    o += '[';
                    parola(*e.chiave);
                    o += "]=";
                }
                // An element without a value is shown as an empty string, so it still takes a
                // visible place in the list.
                if (e.valore) {
                    parola(*e.valore);
                } else {
                    o += "\"\"";
                }
            }
            o += ')';
        } else if (a.valore) {
            o += ' ';
            parola(*a.valore);
        }
        o += ')';
    }

    void redirezione(const Redirezione& r) {
        o += '(';
        // A variable name takes precedence over a number, and a negative fd means that none is
        // printed. So `{n}>x` gives `({n}> "x")`, `2>x` gives `(2> "x")` and `>x` gives `(> "x")`.
        if (!r.variabile.empty()) {
            o += '{';
            o += r.variabile;
            o += '}';
        } else if (r.fd >= 0) {
            o += std::to_string(r.fd);
        }
        o += operatoreRedirezione(r.operatore);
        o += ' ';
        // The target is required here, although the walk accepts a null one. For a here-document
        // its content follows the target.
        parola(*r.bersaglio);
        if (r.documento) {
            o += ' ';
            documento(*r.documento);
        }
        o += ')';
    }

    void documento(const Documento& d) {
        o += "(doc";
        // The three flags are independent and may appear together, always in this order and before
        // the parts.
        if (d.quotato) o += " quoted";
        if (!d.chiuso) o += " unclosed";
        if (d.espansioneRotta) o += " broken";
        for (const Parte* p : d.parti) {
            o += ' ';
            parte(*p);
        }
        o += ')';
    }

    void espressione(const Espressione& e) {
        // The form decides which pointers are read: primo and secondo are words, sinistra and
        // destra are nested expressions. Those a form uses must be set, since none is checked.
        switch (e.forma) {
        case FormaEspressione::parola:
            parola(*e.primo);
            return;
        case FormaEspressione::unaria:
            o += '(';
            o += e.operatore;
            o += ' ';
            parola(*e.primo);
            o += ')';
            return;
        case FormaEspressione::binaria:
            o += '(';
            parola(*e.primo);
            o += ' ';
            o += e.operatore;
            o += ' ';
            parola(*e.secondo);
            o += ')';
            return;
        case FormaEspressione::non:
            o += "(! ";
            espressione(*e.sinistra);
            o += ')';
            return;
        case FormaEspressione::e:
        case FormaEspressione::o:
            // Each operator gets its own parentheses, so grouping is visible without knowing
            // precedence: `a == b && -f c` gives `(("a" == "b") && (-f "c"))`.
            o += '(';
            espressione(*e.sinistra);
            o += e.forma == FormaEspressione::e ? " && " : " || ";
            espressione(*e.destra);
            o += ')';
            return;
        case FormaEspressione::gruppo:
            // Double parentheses mark a group present in the tree, as opposed to the single ones
            // this method adds around operators.
            o += "(( ";
            espressione(*e.sinistra);
            o += " ))";
            return;
        }
    }

    // A word of one literal is its text; any other word lists its parts.
    void parola(const Parola& w) {
        // Checked before the parts, so an assignment used as a word appears without the word
        // wrapper.
        if (w.assegnazione) return assegnazione(*w.assegnazione);
        if (w.parti.size() == 1 && w.parti[0]->tipo == Tipo::letterale) {
            testo(o, static_cast<const Letterale&>(*w.parti[0]).testo);
            return;
        }
        // Reached with several parts, one part that is not a literal, or none. `ab$c` gives `(w
        // "ab" (par c))`, and a word without parts gives `(w)`.
        o += "(w";
        for (const Parte* p : w.parti) {
            o += ' ';
            parte(*p);
        }
        o += ')';
    }

    // A bare literal returns at once because it opens no parenthesis. The other kinds open one and
    // break to the shared closing at the end; default returns too, having opened nothing.
    void parte(const Parte& p) {
        switch (p.tipo) {
        case Tipo::letterale:
            testo(o, static_cast<const Letterale&>(p).testo);
            return;
        // Glob and tilde share the literal's class, so only the label tells them apart from plain
        // text.
        case Tipo::glob:
            o += "(glob ";
            testo(o, static_cast<const Letterale&>(p).testo);
            break;
        case Tipo::tilde:
            o += "(tilde ";
            testo(o, static_cast<const Letterale&>(p).testo);
            break;
        case Tipo::escape:
            o += "(esc ";
            testo(o, static_cast<const Escape&>(p).testo);
            break;
        case Tipo::apici:
            o += "(sq ";
            testo(o, static_cast<const Apici&>(p).testo);
            break;
        case Tipo::ansi:
            o += "(ansi ";
            testo(o, static_cast<const Ansi&>(p).testo);
            break;
        case Tipo::virgolette: {
            const auto& v = static_cast<const Virgolette&>(p);
            o += v.locale ? "(ldq" : "(dq";
            for (const Parte* x : v.parti) {
                o += ' ';
                parte(*x);
            }
            break;
        }
        case Tipo::parametro: {
            const auto& x = static_cast<const Parametro&>(p);
            o += "(par ";
            // The prefix marks and the name stay inside the braces, while index, operator and
            // operands follow outside. `${#x}` gives `(par {#x})`, `${a[0]}` gives `(par {a}
            // ["0"])` and `${x:-y}` gives `(par {x} :- "y")`.
            if (x.graffe) o += '{';
            if (x.lunghezza) o += '#';
            if (x.indiretto) o += '!';
            o += x.nome;
            if (x.nomiConPrefisso) o += '*';
            if (x.graffe) o += '}';
            if (x.indice) {
                o += " [";
                parola(*x.indice);
                o += ']';
            }
            if (x.malformato) o += " bad";
            if (x.operatore != OperatoreParametro::nessuno) {
                o += ' ';
                o += operatoreParametro(x);
            }
            if (x.operando) {
                o += ' ';
                parola(*x.operando);
            }
            // A second operand follows the first with no separator of its own, as in `(par {x} /
            // "a" "b")`.
            if (x.secondo) {
                o += ' ';
                parola(*x.secondo);
            }
            break;
        }
        case Tipo::sostituzione: {
            const auto& s = static_cast<const Sostituzione&>(p);
            // Backquotes and `$(...)` hold the same kind of list, so only the label records which
            // was used.
            o += s.apiceInverso ? "(bq " : "(cs ";
            lista(*s.corpo, true);
            break;
        }
        case Tipo::espansioneAritmetica: {
            const auto& a = static_cast<const Aritmetica&>(p);
            o += a.quadre ? "(arith[] " : "(arith ";
            // The whole text is printed first, and then only the parts that aren't literals, since
            // repeating those would add nothing. With text `x+$y` the result is `(arith "x+$y"
            // (par y))`; plain `1+2` stops after the text.
            testo(o, a.testo);
            bool espande = false;
            for (const Parte* x : a.parti) espande = espande || x->tipo != Tipo::letterale;
            if (espande)
                for (const Parte* x : a.parti) {
                    if (x->tipo == Tipo::letterale) continue;
                    o += ' ';
                    parte(*x);
                }
            break;
        }
        case Tipo::processo: {
            const auto& s = static_cast<const Processo&>(p);
            o += s.uscita ? "(psub> " : "(psub< ";
            lista(*s.corpo, true);
            break;
        }
        case Tipo::extglob: {
            const auto& e = static_cast<const Extglob&>(p);
            o += "(extglob ";
            o += e.operatore;
            o += ' ';
            // The pattern is printed as raw text, not as nested parts; the walk likewise treats
            // this node as a leaf.
            testo(o, e.testo);
            break;
        }
        case Tipo::graffe: {
            const auto& g = static_cast<const Graffe&>(p);
            o += g.sequenza ? "(seq" : "(brace";
            // Each element is a full word and may contain expansions or further braces: `{a,b}`
            // gives `(brace "a" "b")`.
            for (const Parola* w : g.elementi) {
                o += ' ';
                parola(*w);
            }
            break;
        }
        default:
            return;
        }
        o += ')';
    }
};

} // namespace

// Visits the node before its children, depth first. A false from f skips the children of that node
// only; siblings are still visited. contesto is handed unchanged to each call, and recursion goes
// as deep as the tree.
void visita(const Nodo& n, Visitatore f, void* contesto) {
    if (!f(n, contesto)) return;
    figli(n, [&](const Nodo& x) { visita(x, f, contesto); });
}

// Works on any node, not just the root, so a subtree can be described alone.
std::string descrivi(const Nodo& n) {
    Descrittore d;
    d.nodo(n);
    return d.o;
}

std::string descrivi(const Albero& a) { return descrivi(a.radice()); }

} // namespace Sintassi
