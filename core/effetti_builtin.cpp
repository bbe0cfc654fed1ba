// The shell's own commands that change what it holds: folders (cd, pushd, popd), variables
// (declare and its kin, read, printf -v, unset, let), positional parameters (set --, shift),
// code (eval, source, trap), the program table (hash) and the end of the shell (exit).
#include <algorithm>
#include <sys/stat.h>

#include "effetti_valutatore.h"
#include "percorsi.h"
#include "testo.h"

namespace Effetti::Interno {

using namespace Sintassi;

namespace {

// stat follows links, so a link to a folder counts as one. A path that is missing or cannot be
// reached gives false, as does a file.
bool eCartella(const std::string& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool nomeValido(std::string_view n) {
    // The casts keep isdigit and isalnum defined for bytes above 0x7f, which are negative where
    // char is signed.
    if (n.empty() || std::isdigit(static_cast<unsigned char>(n[0]))) return false;
    return std::all_of(n.begin(), n.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

} // namespace

// ---- Assignments -------------------------------------------------------------------------------

void Valutatore::assegna(const Assegnazione& as, Ambiente& a, bool soloPerIlComando, std::vector<std::string>* perIlComando) {
    // Three forms are handled in turn: a whole array, one element, and a plain value. Whenever a
    // part that decides the result is unknown, the variable is stored as unknown and its old value
    // does not survive.
    const std::string nome(as.nome);
    if (as.array) {
        Variabile v;
        v.array = true;
        const Variabile* prima = variabile(nome, a);
        // The associative kind belongs to the variable and not to the value, so m=(...) on a
        // variable declared with -A stays associative.
        if (prima && prima->associativo) v.associativo = true;
        // With += the old content is the start. After x=a, x+=(b) puts a at index 0 and b at index
        // 1. An old value that is missing or unknown makes the result unknown.
        if (as.aggiungi) {
            if (!prima || !prima->noto) v = Variabile::ignota();
            else if (prima->array) v = *prima;
            else if (prima->impostata) v.indici[0] = prima->valore;
        }
        // Bash numbers new elements from one past the highest index, not from the count: an array
        // holding only index 5 goes on at 6.
        long long prossimo = v.indici.empty() ? 0 : v.indici.rbegin()->first + 1;
        for (const ElementoArray& e : as.elementi) {
            std::vector<Campo> valori;
            // A keyed element takes exactly one value, so it goes through uno; an element without
            // a key may expand to several words or to none, so it goes through campi.
            if (e.chiave) valori.push_back(e.valore ? uno(e.valore, a) : Campo{});
            else valori = campi(e.valore, a);
            for (const Campo& c : valori) {
                // One unknown element makes the array as a whole unknown, yet the loop goes on so
                // that the remaining elements are still expanded.
                if (!c.noto) v.noto = false;
                if (e.chiave) {
                    Campo k = uno(e.chiave, a);
                    if (!k.noto) {
                        v.noto = false;
                        continue;
                    }
                    // An explicit index also moves the counter: a=([5]=x y) puts x at 5 and y at
                    // 6. An index that cannot be computed leaves the array unknown.
                    if (v.associativo) v.chiavi[k.testo] = c.testo;
                    else if (auto i = valutaEspressione(k.testo, a, 0)) v.indici[prossimo = *i] = c.testo, ++prossimo;
                    else v.noto = false;
                } else if (v.associativo) {
                    v.noto = false;
                } else {
                    v.indici[prossimo++] = c.testo;
                }
            }
        }
        if (soloPerIlComando) return; // arrays are not passed to programs
        imposta(nome, std::move(v), a);
        return;
    }
    Campo c = as.valore ? uno(as.valore, a) : Campo{};
    const Variabile* prima = variabile(nome, a);
    // On a variable with the integer attribute the text is evaluated before it is stored, so n=2+3
    // stores 5. An expression that gives no number makes the value unknown.
    if (prima && prima->intero && c.noto) {
        auto n = valutaEspressione(c.testo, a, 0);
        if (n) c.testo = std::to_string(*n);
        else c.noto = false;
    }
    if (soloPerIlComando) {
        // The list holds plain strings, so an unknown value is marked by a \x01 byte in front of
        // its text. The variable in the shell's environment is left alone.
        if (perIlComando) perIlComando->push_back(nome + "=" + (c.noto ? c.testo : "\x01" + c.testo));
        return;
    }
    if (as.indice) {
        // name[i]=value: one element
        Variabile v = prima && prima->noto ? *prima : Variabile::ignota();
        Campo k = uno(as.indice, a);
        // With the index or the value unknown, it cannot be told which element changed or to what,
        // so no element is trusted any more.
        if (!v.noto || !k.noto || !c.noto) {
            imposta(nome, Variabile::ignota(), a);
            return;
        }
        // A plain value becomes element 0 when its variable turns into an array: after x=a, x[1]=b
        // leaves a at 0 and b at 1.
        if (!v.array) {
            v.array = true;
            if (v.impostata && !v.valore.empty()) v.indici[0] = v.valore;
            v.valore.clear();
        }
        v.impostata = true;
        // An associative array takes the key as text, while an indexed one evaluates it as
        // arithmetic, so a[1+1] names element 2.
        if (v.associativo) v.chiavi[k.testo] = as.aggiungi ? v.chiavi[k.testo] + c.testo : c.testo;
        else if (auto i = valutaEspressione(k.testo, a, 0)) v.indici[*i] = as.aggiungi ? v.indici[*i] + c.testo : c.testo;
        else v = Variabile::ignota();
        imposta(nome, std::move(v), a);
        return;
    }
    Variabile v;
    if (!c.noto) v = Variabile::ignota();
    else v.valore = c.testo;
    // Appending needs a known old value. For an array it extends element 0, as bash does for x+=b
    // without parentheses; for a variable declared but unset the result is just the new text.
    if (as.aggiungi && prima) {
        if (!prima->noto) v = Variabile::ignota();
        else if (prima->array) {
            Variabile w = *prima;
            w.indici[0] += c.testo;
            v = c.noto ? w : Variabile::ignota();
        } else if (prima->impostata) v.valore = prima->valore + v.valore;
    } else if (as.aggiungi && !prima) {
        v = Variabile::ignota();
    }
    imposta(nome, std::move(v), a);
}

// ---- Builtins ----------------------------------------------------------------------------------

void Valutatore::builtin(Chiamata& ch, size_t da, Ambiente& a, Vie& uscite, int run, std::map<int, Descrittore>& fd) {
    // Each branch hands its resulting environments to uscite, one for each way on. A branch may
    // add one, several, or none at all, and the caller goes on from whatever is there.
    const std::string nome = ch.argv[da].testo;
    // da is the position of the builtin's own name in argv, so arg starts at its first operand and
    // index 0 is not the name.
    std::vector<Campo> arg(ch.argv.begin() + static_cast<long>(da) + 1, ch.argv.end());
    // fine moves a away, so a must not be read after the call: every use is followed by a return.
    auto fine = [&](Esito esito) {
        a.esito = esito;
        uscite.push_back(std::move(a));
    };

    if (nome == "cd" || nome == "pushd") {
        size_t i = 0;
        // Options are skipped up to "--" or the first operand. A lone "-" is an operand, the
        // previous folder, and an unknown word stops the scan because it may be the target.
        for (; i < arg.size() && arg[i].noto && arg[i].testo.size() > 1 && arg[i].testo[0] == '-' &&
               arg[i].testo != "-";
             ++i)
            if (arg[i].testo == "--") {
                ++i;
                break;
            }
        std::optional<Campo> dove;
        if (i < arg.size()) dove = arg[i];
        // After pushd +1 the current folder and every stack entry become unknown, while the number
        // of entries stays, so later popd calls still count right.
        if (nome == "pushd" && dove && dove->noto && dove->testo.size() > 1 &&
            (dove->testo[0] == '+' || dove->testo[0] == '-') &&
            dove->testo.find_first_not_of("0123456789", 1) == std::string::npos) {
            // a rotation of the stack: followed no further
            a.cartella.reset();
            a.sottoIgnota.clear();
            for (Cartella& c : a.pila) c.reset();
            fine(Esito::qualsiasi);
            return;
        }
        // CDPATH counts when the environment has it or when it is assigned just before this
        // command. "CDPATH=" is 7 characters long, so the size test leaves out an empty
        // assignment.
        auto cdpathDellaRiga = [&] {
            return a.cdpath || std::any_of(ch.assegnazioni.begin(), ch.assegnazioni.end(), [](const std::string& x) {
                       return Testo::iniziaCon(x, "CDPATH=") && x.size() > 7;
                   });
        };
        Cartella meta;
        bool nota = true;
        // for a target not known: the known folder it lies below ("" anywhere)
        std::string sotto;
        // Without an operand the two commands part ways: pushd exchanges the current folder with
        // the top of the stack and fails on an empty one, while cd goes to HOME.
        if (!dove) {
            if (nome == "pushd") {
                // swaps the top two
                if (a.pila.empty()) {
                    fine(Esito::fallito);
                    return;
                }
                std::swap(a.cartella, a.pila.back());
                a.sottoIgnota.clear();
                fine(Esito::riuscito);
                return;
            }
            const Variabile* h = variabile("HOME", a);
            if (h && h->noto) meta = h->valore;
            else nota = false;
        } else if (!dove->noto) {
            // cd ~/Documents/"$d": somewhere below the known part of the word
            nota = false;
            // The known prefix bounds the target only if the word is resolved against the current
            // folder. A relative word with CDPATH in play may land elsewhere, so sotto stays
            // empty, meaning anywhere.
            const bool relativo = !dove->prefisso.empty() && dove->prefisso[0] != '/';
            if (!(relativo && cdpathDellaRiga())) sotto = radiceNota(dove->prefisso, a.cartella, a.sottoIgnota);
        } else if (dove->testo == "-" && nome == "cd") {
            // precedente is empty when there is no earlier folder or when it was not known; in
            // both cases the target of "cd -" is unknown.
            meta = a.precedente;
            nota = meta.has_value();
        } else if (dove->testo.empty()) {
            meta = a.cartella;
            nota = meta.has_value();
        } else {
            const std::string& t = dove->testo;
            const bool relativo = t[0] != '/';
            // Bash does not search CDPATH for absolute paths or for those that begin with . or ..
            // as a component, so these resolve in the usual way even when it is set.
            const bool cercaCdpath = relativo && !Testo::iniziaCon(t, "./") && !Testo::iniziaCon(t, "../") &&
                                     t != "." && t != "..";
            if (cercaCdpath && cdpathDellaRiga()) nota = false; // CDPATH may send it elsewhere
            else if (relativo && !a.cartella) {
                nota = false;
                // The current folder is unknown too, so only the root already known for it,
                // sottoIgnota, can still limit where the relative path leads.
                sotto = radiceNota(t + "/", a.cartella, a.sottoIgnota);
            } else meta = Percorsi::normale(relativo ? *a.cartella + "/" + t : t);
        }
        // The way where it moves, and, unless the folder is there now, the way where it fails.
        Ambiente mosso = a;
        // The folder being left is pushed even if unknown: an empty entry keeps the depth right,
        // and a popd back to it gives an unknown folder again.
        if (nome == "pushd") mosso.pila.push_back(a.cartella);
        mosso.precedente = a.cartella;
        mosso.cartella = nota ? meta : std::nullopt;
        // sottoIgnota has a meaning only while cartella is empty, so it is cleared as soon as the
        // folder is known.
        mosso.sottoIgnota = mosso.cartella ? "" : sotto;
        mosso.esito = Esito::riuscito;
        // PWD is refreshed only if the environment already holds an entry for it. That entry has
        // to follow the move, or a later $PWD would still give the old folder.
        if (mosso.variabili.count("PWD")) mosso.variabili["PWD"] = mosso.cartella ? Variabile{} : Variabile::ignota();
        if (mosso.cartella && mosso.variabili.count("PWD")) mosso.variabili["PWD"].valore = *mosso.cartella;
        // The disk is read as it is now, so a folder that an earlier mkdir in the line would
        // create is not there yet. Both ways are then kept: the failed one, in the old folder, and
        // the one that moved.
        const bool certo = nota && meta && eCartella(*meta);
        if (!certo) {
            Ambiente fermo = a;
            fermo.esito = Esito::fallito;
            uscite.push_back(std::move(fermo));
        }
        uscite.push_back(std::move(mosso));
        return;
    }
    if (nome == "popd") {
        if (!arg.empty() && arg[0].noto && arg[0].testo.size() > 1 &&
            (arg[0].testo[0] == '+' || arg[0].testo[0] == '-')) {
            for (Cartella& c : a.pila) c.reset();
            if (a.pila.empty()) {
                fine(Esito::fallito);
                return;
            }
            a.pila.pop_back();
            fine(Esito::qualsiasi);
            return;
        }
        if (a.pila.empty()) {
            fine(Esito::fallito);
            return;
        }
        // precedente is set before cartella is overwritten, so a following "cd -" returns to the
        // folder popd left.
        a.precedente = a.cartella;
        a.cartella = a.pila.back();
        a.sottoIgnota.clear(); // the stack keeps no more than the folders it knows
        a.pila.pop_back();
        fine(Esito::riuscito);
        return;
    }
    if (nome == "export" || nome == "declare" || nome == "typeset" || nome == "local" || nome == "readonly") {
        // These flags gather all the option words before any name is treated, since an option
        // applies to every name after it.
        bool riferimento = false, esporta = nome == "export", array = false, associativo = false, intero = false,
             funzioni = false, togli = false;
        size_t i = 0;
        const auto* parole = ch.parole;
        for (; i < arg.size(); ++i) {
            const std::string& t = arg[i].testo;
            if (!arg[i].noto || t.size() < 2 || (t[0] != '-' && t[0] != '+')) break;
            if (t == "--") {
                ++i;
                break;
            }
            const bool piu = t[0] == '+';
            for (char c : t.substr(1)) {
                if (c == 'n') riferimento = !piu;
                // Two flags are needed for export: with neither set, the variable's export mark is
                // left alone, while +x must actively clear it.
                if (c == 'x') esporta = !piu, togli = piu;
                if (c == 'a') array = true;
                if (c == 'A') associativo = true;
                if (c == 'i') intero = !piu;
                if (c == 'f' || c == 'F') funzioni = true;
            }
        }
        // With -f or -F the operands name functions, so no variable may be touched.
        if (funzioni) {
            fine(Esito::riuscito);
            return;
        }
        // The words written as assignments carry their own reading.
        std::vector<const Assegnazione*> scritte;
        // scritte keeps the parsed assignments in the order written, and the loop below consumes
        // them in step with the expanded words.
        if (parole)
            for (const Parola* w : *parole)
                if (w->assegnazione) scritte.push_back(w->assegnazione);
        // Inside a function, local, declare and typeset save the variable's old state in the
        // innermost frame; export and readonly save nothing, as they do not make a variable local.
        auto salvaLocale = [&](const std::string& n) {
            if (nome != "local" && !(nome != "export" && !a.locali.empty() && nome != "readonly")) return;
            if (a.locali.empty()) return;
            auto& cornice = a.locali.back();
            // Only the first save in a frame counts: on a second "local x" the current value is
            // already the local one and would overwrite the outer value kept here.
            if (std::any_of(cornice.begin(), cornice.end(), [&](const auto& x) { return x.first == n; })) return;
            auto it = a.variabili.find(n);
            // An empty optional records that the variable did not exist, which differs from one
            // that existed unset.
            cornice.emplace_back(n, it == a.variabili.end() ? std::nullopt : std::optional<Variabile>(it->second));
        };
        size_t scritta = 0;
        for (; i < arg.size(); ++i) {
            const Campo& w = arg[i];
            if (!w.noto) {
                // a name computed at run time: any variable may change
                continue;
            }
            size_t u = w.testo.find('=');
            std::string n = w.testo.substr(0, u);
            // The name is cut free of "+=" and of an index, so x+=1 gives x and a[2]=v gives a,
            // ready to compare with the parsed assignment's name.
            if (!n.empty() && n.back() == '+') n.pop_back();
            if (size_t q = n.find('['); q != std::string::npos) n = n.substr(0, q);
            if (!nomeValido(n)) continue;
            salvaLocale(n);
            // A word is matched with its parsed form by name. For declare "$v", with v holding
            // a=1, there is no parsed assignment, and the branch for expanded text takes it.
            if (u != std::string::npos && scritta < scritte.size() && scritte[scritta]->nome == n) {
                const Assegnazione* as = scritte[scritta++];
                if (riferimento) {
                    Campo c = as->valore ? uno(as->valore, a) : Campo{};
                    Variabile v;
                    // A nameref stores the name of its target and no value. It is written straight
                    // into variabili, because imposta would be asked to store a value.
                    v.riferimento = c.noto ? c.testo : std::string();
                    if (!c.noto) v = Variabile::ignota();
                    a.variabili[n] = std::move(v);
                } else {
                    // The attributes must be set before assegna runs, since it reads them from the
                    // old variable: that is how declare -i n=2+3 comes to store 5, and how declare
                    // -A m=([k]=v) keeps k as a text key.
                    if (associativo || intero) {
                        Variabile* x = variabilePerScrivere(n, a);
                        if (associativo && !x->array) *x = Variabile{}, x->array = x->associativo = true;
                        if (intero) x->intero = true;
                    }
                    assegna(*as, a, false, nullptr);
                }
            } else if (u != std::string::npos) {
                // name=value made by an expansion: the text after "=" as it stands
                Variabile v;
                v.valore = w.testo.substr(u + 1);
                if (riferimento) {
                    Variabile r;
                    r.riferimento = v.valore;
                    a.variabili[n] = std::move(r);
                } else {
                    imposta(n, std::move(v), a);
                }
            } else if (nome == "local" || nome == "declare" || nome == "typeset") {
                if (riferimento) {
                    continue;
                }
                // A bare declare x creates an unset entry only when no variable of that name is
                // found, and so keeps an existing value. A bare local x always replaces it with an
                // unset one, hiding the outer value.
                if (!a.variabili.count(n) && !variabile(n, a)) {
                    Variabile v;
                    v.impostata = false;
                    if (array || associativo) v.array = true, v.associativo = associativo;
                    a.variabili[n] = v;
                } else if (nome == "local") {
                    Variabile v;
                    v.impostata = false;
                    a.variabili[n] = v;
                }
            }
            if (esporta || togli) {
                Variabile* x = variabilePerScrivere(n, a);
                x->esportata = esporta;
            }
        }
        fine(Esito::riuscito);
        return;
    }
    if (nome == "unset") {
        bool funzioni = false, soloRiferimento = false;
        for (const Campo& w : arg) {
            if (!w.noto) continue;
            if (w.testo == "-f") funzioni = true;
            else if (w.testo == "-n") soloRiferimento = true;
            else if (w.testo == "-v") funzioni = false;
            if (!w.testo.empty() && w.testo[0] == '-') continue;
            if (funzioni) {
                a.funzioni.erase(w.testo);
                continue;
            }
            Variabile v;
            // The entry stays in the environment marked as unset instead of being erased, so unset
            // remains distinct from never mentioned.
            v.impostata = false;
            // With -n the nameref itself is dropped, so the entry is overwritten directly and not
            // through imposta.
            if (soloRiferimento) a.variabili[w.testo] = v;
            else {
                std::string n = w.testo;
                if (size_t q = n.find('['); q != std::string::npos) {
                    // Removing a single element, as in unset 'a[1]', is not followed: the whole
                    // variable becomes unknown.
                    imposta(n.substr(0, q), Variabile::ignota(), a);
                    continue;
                }
                imposta(n, v, a);
                variabilePerScrivere(n, a)->impostata = false;
            }
        }
        fine(Esito::riuscito);
        return;
    }
    if (nome == "read" || nome == "mapfile" || nome == "readarray" || nome == "getopts") {
        // read NAME... from a known here-string or here-document: its first line, split
        std::vector<std::string> nomi;
        // Only a read with no options, or with -r or -s, is simple enough to be computed from its
        // input; other forms only tell which names change.
        bool semplice = nome == "read";
        for (size_t i = 0; i < arg.size(); ++i) {
            const std::string& t = arg[i].testo;
            if (!arg[i].noto) continue;
            if (nome == "getopts") {
                // In getopts the operands are the option string and then the variable, so only
                // index 1 is a name.
                if (i == 1) nomi.push_back(t);
                continue;
            }
            if (t.size() > 1 && t[0] == '-') {
                if (t != "-r" && t != "-s") semplice = false;
                if (t.find_first_of("adpntuNCcOsu") != std::string::npos && t.back() != 'r' && t.back() != 's') {
                    // After an option ending in a, the next word is the array to fill, so it is
                    // kept as a name and not skipped as an option's argument.
                    if (t.back() == 'a') {
                        if (i + 1 < arg.size()) nomi.push_back(arg[++i].testo);
                    } else if (i + 1 < arg.size()) {
                        ++i;
                    }
                }
                continue;
            }
            nomi.push_back(t);
        }
        if (nomi.empty()) nomi.push_back(nome == "read" ? "REPLY" : "MAPFILE");
        // operator[] adds a default descriptor when the map has none for 0, so the reference is
        // valid in either case.
        const Descrittore& in = fd[0];
        if (semplice && in.da == Ingresso::Da::testo && in.noto) {
            std::string riga = in.testo.substr(0, in.testo.find('\n'));
            auto bianco = [](char c) { return c == ' ' || c == '\t'; };
            for (size_t k = 0; k < nomi.size(); ++k) {
                size_t s = 0;
                while (s < riga.size() && bianco(riga[s])) ++s;
                riga = riga.substr(s);
                std::string valore;
                // The last name takes the whole rest of the line, inner blanks included. For "a b
                // c" read into x and y, x gets "a" and y gets "b  c". If words run out, the
                // remaining names get an empty value.
                if (k + 1 == nomi.size()) {
                    valore = riga;
                    while (!valore.empty() && bianco(valore.back())) valore.pop_back();
                } else {
                    size_t e = 0;
                    while (e < riga.size() && !bianco(riga[e])) ++e;
                    valore = riga.substr(0, e);
                    riga = riga.substr(e);
                }
                Variabile v;
                v.valore = valore;
                imposta(nomi[k], std::move(v), a);
            }
        } else {
            // The names certainly change, but to something not known. Keeping their old values
            // would be wrong, so each valid name is set to unknown.
            for (const std::string& n : nomi)
                if (nomeValido(n)) imposta(n, Variabile::ignota(), a);
        }
        fine(Esito::qualsiasi);
        return;
    }
    if (nome == "printf") {
        // Only printf -v changes a variable; other uses leave the environment as it is.
        if (arg.size() >= 2 && arg[0].noto && arg[0].testo == "-v") {
            std::string n = arg[1].testo;
            // stampa expects the command's name as its first word, so "printf" is put in place of
            // the -v pair. When it gives no text, the variable becomes unknown.
            std::vector<Campo> resto{campo("printf")};
            resto.insert(resto.end(), arg.begin() + 2, arg.end());
            Variabile v;
            if (auto t = stampa(resto, a, Descrittore{})) v.valore = *t;
            else v = Variabile::ignota();
            if (arg[1].noto && nomeValido(n)) imposta(n, std::move(v), a);
        }
        fine(Esito::qualsiasi);
        return;
    }
    if (nome == "set") {
        size_t i = 0;
        // set touches the positional parameters only if a "--" or an operand appears: set -f
        // leaves them alone, while a bare "set --" clears them.
        bool posizionali = false;
        for (; i < arg.size(); ++i) {
            const std::string& t = arg[i].testo;
            if (t == "--") {
                ++i;
                posizionali = true;
                break;
            }
            if (!arg[i].noto || t.size() < 2 || (t[0] != '-' && t[0] != '+')) {
                posizionali = true;
                break;
            }
            if (t == "-o" || t == "+o") {
                if (i + 1 < arg.size() && arg[i + 1].testo == "noglob") a.noglob = t[0] == '-';
                ++i;
                continue;
            }
            // Options may be joined, as in -ef, so the letter is searched for anywhere in the
            // word; a leading + turns globbing back on.
            if (t.find('f') != std::string::npos) a.noglob = t[0] == '-';
        }
        if (posizionali) {
            a.posizionali.clear();
            a.posizionaliNoti = true;
            for (; i < arg.size(); ++i) {
                // One unknown word makes the whole list unknown, since it may expand to any number
                // of parameters and move those after it, but every text is still kept.
                a.posizionaliNoti = a.posizionaliNoti && arg[i].noto;
                a.posizionali.push_back(arg[i].testo);
            }
        }
        fine(Esito::riuscito);
        return;
    }
    if (nome == "shift") {
        long long n = 1;
        if (!arg.empty()) {
            auto v = arg[0].noto ? valutaEspressione(arg[0].testo, a, 0) : std::nullopt;
            // With the count unknown, any parameter may now be in any place, so the list is
            // emptied and marked unknown.
            if (!v) {
                a.posizionaliNoti = false;
                a.posizionali.clear();
                fine(Esito::qualsiasi);
                return;
            }
            n = *v;
        }
        if (a.posizionaliNoti) {
            // As in bash, a count beyond the number of parameters fails and removes nothing: with
            // two of them, shift 3 leaves both.
            if (n < 0 || static_cast<size_t>(n) > a.posizionali.size()) {
                fine(Esito::fallito);
                return;
            }
            a.posizionali.erase(a.posizionali.begin(), a.posizionali.begin() + n);
        }
        fine(Esito::riuscito);
        return;
    }
    if (nome == "eval") {
        std::string testo;
        bool noto = true;
        for (size_t i = 0; i < arg.size(); ++i) {
            noto = noto && arg[i].noto;
            // The words are joined by single blanks, as eval does, so eval echo hi gives the code
            // "echo hi".
            testo += (i ? " " : "") + arg[i].testo;
        }
        // One unknown word is enough to give up on the whole text, since it could hold separators
        // or quotes that change how the rest is read.
        if (!noto) {
            ignoto(Ignoto::Causa::codice, testo, "", Tipo::eseguire, run);
            fine(Esito::qualsiasi);
            return;
        }
        // The code runs in this same shell, so the environments that come out of codice replace
        // this one, with their folders, variables and functions.
        Vie vie{std::move(a)};
        codice(testo, vie, run);
        for (Ambiente& b : vie) uscite.push_back(std::move(b));
        return;
    }
    if (nome == "source" || nome == ".") {
        if (arg.empty()) {
            fine(Esito::fallito);
            return;
        }
        const Campo& f = arg[0];
        std::optional<std::string> testo;
        if (!f.noto) {
            ignoto(Ignoto::Causa::codice, f.testo, "", Tipo::eseguire, run);
            fine(Esito::qualsiasi);
            return;
        }
        // The text is sought first by absolute path in testi_, then by the word as written in
        // processi_, and last in standard input when the word names it.
        const std::string p = assoluto(f.testo, a.cartella);
        if (auto t = testi_.find(p); t != testi_.end()) testo = t->second;
        else if (auto q = processi_.find(f.testo); q != processi_.end()) testo = q->second;
        else if (f.testo == "/dev/stdin" || f.testo == "/dev/fd/0")
            testo = testoNoto(fd[0]);
        // With no text at hand the file is recorded as run, and its effect on this shell's
        // environment is not followed.
        if (!testo) {
            tocca(f, Tipo::eseguire, false, a.cartella, run);
            fine(Esito::qualsiasi);
            return;
        }
        // Saved before the move below, because a is given up to vie and cannot be read afterwards.
        const auto posizionali = a.posizionali;
        const bool noti = a.posizionaliNoti;
        // Further operands become the positional parameters for the sourced code alone. Without
        // them the code shares the caller's, and a "set --" inside it lasts.
        if (arg.size() > 1) {
            a.posizionali.clear();
            a.posizionaliNoti = true;
            for (size_t i = 1; i < arg.size(); ++i) {
                a.posizionaliNoti = a.posizionaliNoti && arg[i].noto;
                a.posizionali.push_back(arg[i].testo);
            }
        }
        Vie vie{std::move(a)};
        codice(*testo, vie, run);
        for (Ambiente& b : vie) {
            // The caller's parameters are put back on every way out, not just the first, as the
            // code may have split into several.
            if (arg.size() > 1) b.posizionali = posizionali, b.posizionaliNoti = noti;
            uscite.push_back(std::move(b));
        }
        return;
    }
    if (nome == "trap") {
        // The code runs later in this shell, at an exit or a signal: walked now, as a way
        // the line may take, leaving the shell as it is.
        if (!arg.empty() && arg[0].noto && arg[0].testo != "-" && arg[0].testo != "-p" && arg[0].testo != "-l" &&
            arg.size() > 1) {
            // The walk works on a copy, and what it leaves in vie is dropped: only the effects it
            // records remain. "trap -" restores the default action and so has no code to walk.
            Vie vie{a};
            ++incerti_;
            codice(arg[0].testo, vie, run);
            --incerti_;
        } else if (!arg.empty() && !arg[0].noto) {
            ignoto(Ignoto::Causa::codice, arg[0].testo, "", Tipo::eseguire, run);
        }
        fine(Esito::riuscito);
        return;
    }
    if (nome == "hash") {
        for (size_t i = 0; i < arg.size(); ++i) {
            if (arg[i].testo == "-r") a.hash.clear();
            if (arg[i].testo == "-p" && i + 2 < arg.size()) {
                const Campo& p = arg[i + 1];
                // After hash -p /opt/x/git git, the name git runs that file. Every name after the
                // path gets the same place, and an empty string marks a path not known.
                for (size_t k = i + 2; k < arg.size(); ++k)
                    if (arg[k].noto) a.hash[arg[k].testo] = p.noto ? assoluto(p.testo, a.cartella) : std::string();
                break;
            }
        }
        fine(Esito::riuscito);
        return;
    }
    if (nome == "let") {
        for (const Campo& w : arg) {
            if (!w.noto) continue;
            // Only a plain name=expression is stored here, so n=2*3 gives 6. Forms such as n+=2
            // fail the name test, and a==b is kept out by the comparison, so both go whole to
            // valutaEspressione.
            size_t u = w.testo.find('=');
            if (u != std::string::npos && u > 0 && nomeValido(w.testo.substr(0, u)) &&
                w.testo.compare(u, 2, "==") != 0) {
                Variabile v;
                if (auto n = valutaEspressione(w.testo.substr(u + 1), a, 0)) v.valore = std::to_string(*n);
                else v = Variabile::ignota();
                imposta(w.testo.substr(0, u), std::move(v), a);
            } else {
                valutaEspressione(w.testo, a, 0);
            }
        }
        fine(Esito::qualsiasi);
        return;
    }
    if (nome == "shopt") {
        bool acceso = false;
        for (const Campo& w : arg) {
            if (w.testo == "-s") acceso = true;
            if (w.testo == "-u") acceso = false;
            // The two options share one flag, so a pattern with no match is treated alike under
            // either.
            if (w.testo == "nullglob" || w.testo == "failglob") a.nullglob = acceso;
            if (w.testo == "expand_aliases") {
                a.espandiAlias = acceso;
                // An explicit setting removes the doubt about whether aliases expand, so
                // aliasForse is cleared whichever way it goes.
                a.aliasForse = false;
            }
            if (w.testo == "dotglob") a.dotglob = acceso;
        }
        fine(Esito::riuscito);
        return;
    }
    if (nome == "alias" || nome == "unalias") {
        for (const Campo& w : arg) {
            if (nome == "unalias" && w.noto && w.testo == "-a") a.alias.clear();
            if (!w.noto) {
                // alias x="$y": a text not known; unalias "$y": any of them may be gone
                const size_t u = w.prefisso.find('=');
                // prefisso is the known start of the word: for alias x="$y" it is "x=", which
                // still gives the name. The \x01 text marks an alias whose body is unknown.
                if (nome == "alias" && u != std::string::npos && u > 0) a.alias[w.prefisso.substr(0, u)] = "\x01";
                else if (nome == "alias") continue;
                else
                    for (auto& [n, t] : a.alias) t = "\x01";
                continue;
            }
            if (w.testo.empty() || w.testo[0] == '-') continue;
            const size_t u = w.testo.find('=');
            // For alias, a word without "=" only asks for a definition, so it changes nothing
            // here.
            if (nome == "unalias") a.alias.erase(w.testo);
            else if (u != std::string::npos && u > 0) a.alias[w.testo.substr(0, u)] = w.testo.substr(u + 1);
        }
        fine(Esito::qualsiasi);
        return;
    }
    if (nome == "exit") {
        // nothing after it runs in this shell
        return;
    }
    if (nome == "true" || nome == ":") {
        fine(Esito::riuscito);
        return;
    }
    if (nome == "false") {
        fine(Esito::fallito);
        return;
    }
    if (nome == "test" || nome == "[") {
        static constexpr std::string_view aritmetici[] = {"-eq", "-ne", "-lt", "-le", "-gt", "-ge"};
        (void)aritmetici;
        // The condition is not evaluated: either outcome is possible, so what follows on success
        // and what follows on failure both stay open.
        fine(Esito::qualsiasi);
        return;
    }
    // Any builtin without a branch above leaves the environment as it was, with its outcome open.
    fine(Esito::qualsiasi);
}

} // namespace Effetti::Interno
