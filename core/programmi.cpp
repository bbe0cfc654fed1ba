// The catalogue's parser: one reading of a program's arguments from its option table,
// the canonical form built from that reading, and what the program does to its words.
#include "programmi.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <functional>
#include <unistd.h>

#include "lessico_parole.h"
#include "programmi_interno.h"
#include "testo.h"

namespace Programmi {

namespace {

// Versioned names (python3.11, pip3, php8.2, node18) are the family's entry, but only for
// the families that ship so: "cat2" is no reader.
bool famigliaConVersioni(Classe c) {
    return c == Classe::interprete || c == Classe::shell || c == Classe::gestore || c == Classe::esecutore ||
           c == Classe::eseguiPacchetti;
}

const Voce* cerca(std::string_view nome) {
    // A long line names the same few programs again and again, and every rule asks about
    // them: the last answers are kept, one per slot of the name's hash.
    struct Risposta {
        std::string nome;
        const Voce* voce = nullptr;
        bool piena = false;
    };
    thread_local std::array<Risposta, 64> risposte;
    Risposta& r = risposte[std::hash<std::string_view>{}(nome) % risposte.size()];
    if (r.piena && r.nome == nome) return r.voce;
    auto tutte = Interno::voci();
    auto it = std::lower_bound(tutte.begin(), tutte.end(), nome,
                               [](const Voce& v, std::string_view n) { return v.nome < n; });
    r.nome.assign(nome);
    r.voce = it != tutte.end() && it->nome == nome ? &*it : nullptr;
    r.piena = true;
    return r.voce;
}

} // namespace

const Voce* voce(std::string_view nome) {
    if (nome.empty()) return nullptr;
    if (const Voce* v = cerca(nome)) return v;
    size_t fine = nome.size();
    while (fine > 0 && (std::isdigit(static_cast<unsigned char>(nome[fine - 1])) || nome[fine - 1] == '.' ||
                        nome[fine - 1] == '-'))
        --fine;
    if (fine == nome.size() || fine == 0) return nullptr;
    const Voce* v = cerca(nome.substr(0, fine));
    return v && famigliaConVersioni(v->classe) ? v : nullptr;
}

Classe classe(std::string_view nome) {
    const Voce* v = voce(nome);
    return v ? v->classe : Classe::scrittore;
}

std::string programmaDelPacchetto(std::string_view pacchetto) {
    // "@scope/name@version" and "name@version": the name
    std::string_view nome = pacchetto;
    if (!nome.empty() && nome[0] == '@') {
        const size_t barra = nome.find('/');
        nome = barra == std::string_view::npos ? std::string_view() : nome.substr(barra + 1);
    }
    nome = nome.substr(0, nome.find('@'));
    struct Noto {
        std::string_view pacchetto, programma;
    };
    static constexpr Noto noti[] = {
        {"rimraf", "rimraf"}, {"del-cli", "del"}, {"trash-cli", "trash"}, {"shx", "shx"},
    };
    for (const Noto& n : noti)
        if (n.pacchetto == nome && pacchetto.substr(0, 1) != "@") return std::string(n.programma);
    // any other package is its own program: never one of the catalogue's by a shared name
    if (nome.empty() || voce(nome)) return std::string(pacchetto) + "@";
    return std::string(nome);
}

bool eseguePacchetti(const Voce& v) {
    if (v.classe == Classe::eseguiPacchetti) return true;
    if (!v.specifica) return false;
    return std::any_of(v.specifica->sottocomandi.begin(), v.specifica->sottocomandi.end(),
                       [](const Sottocomando& s) { return s.esegue && s.classe == Classe::eseguiPacchetti; });
}

const OpzioneLetta* Letto::opzione(std::string_view nome) const {
    for (const OpzioneLetta& o : opzioni)
        if (o.nome == nome) return &o;
    return nullptr;
}

namespace {

constexpr Specifica generica{};

std::string nomeCanonico(const Opzione& o, bool negata) {
    if (o.lunga.empty()) return std::string("-") + o.corta;
    return (negata ? "--no-" : "--") + std::string(o.lunga);
}

// A long option by the name written (without dashes and value): the exact name, its
// negation, or a prefix that names only one option. Nothing when unknown or ambiguous.
const Opzione* perLunga(const Specifica& s, std::string_view nome, bool& negata) {
    negata = false;
    for (const Opzione& o : s.opzioni)
        if (!o.lunga.empty() && o.lunga == nome) return &o;
    if (s.negazioni && nome.substr(0, 3) == "no-")
        for (const Opzione& o : s.opzioni)
            if (!o.lunga.empty() && o.lunga == nome.substr(3)) {
                negata = true;
                return &o;
            }
    if (!s.abbreviazioni || nome.empty()) return nullptr;
    const Opzione* trovata = nullptr;
    bool trovataNegata = false;
    int quante = 0;
    for (const Opzione& o : s.opzioni) {
        if (o.lunga.empty() || (trovata && trovata->lunga == o.lunga)) continue; // a second letter for it
        if (o.lunga.substr(0, nome.size()) == nome) {
            trovata = &o;
            trovataNegata = false;
            ++quante;
        } else if (s.negazioni && nome.size() > 3 && nome.substr(0, 3) == "no-" &&
                   o.lunga.substr(0, nome.size() - 3) == nome.substr(3)) {
            trovata = &o;
            trovataNegata = true;
            ++quante;
        }
    }
    if (quante != 1) return nullptr;
    negata = trovataNegata;
    return trovata;
}

const Opzione* perCorta(const Specifica& s, char c) {
    for (const Opzione& o : s.opzioni)
        if (o.corta == c) return &o;
    return nullptr;
}

bool azioneDiFind(std::string_view w) { return w == "-exec" || w == "-execdir" || w == "-ok" || w == "-okdir"; }

bool tutteCifre(std::string_view w) {
    return !w.empty() && std::all_of(w.begin(), w.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The reading itself; indices are into `argomenti`, plus `scarto`.
Letto leggiDa(const Voce* v, std::string_view nome, std::span<const std::string> argomenti, size_t scarto) {
    Letto l;
    l.argomenti = argomenti;
    l.scarto = scarto;
    l.voce = v;
    l.nome = std::string(nome);
    l.classe = v ? v->classe : Classe::scrittore;
    const Specifica* opzioni = v && v->specifica ? v->specifica : &generica;
    const Specifica* sotto = opzioni;
    bool sottoPreso = false;
    // A wrapper, a multi-call program, a package runner or a tracer runs a program of its own.
    bool corre = v && (v->classe == Classe::involucro || v->classe == Classe::multiuso || v->involucro.esegue);
    const Involucro inv = v ? v->involucro : Involucro{};
    int posizionali = inv.posizionali;
    bool utente = inv.opzioneUtente.empty();
    bool soloCodice = inv.soloCodice;
    bool fine = false;
    for (size_t i = 0; i < argomenti.size(); ++i) {
        const std::string& w = argomenti[i];
        if (!fine && w == "--") {
            fine = true;
            l.operandiPrimaDellaFine = l.operandi.size();
            continue;
        }
        if (!fine && w.size() > 1 && w[0] == '-') {
            const Specifica& s = *opzioni;
            if (s.unTrattino) {
                OpzioneLetta o{w, std::nullopt, i + scarto, l.sottocomandi.size(), false};
                std::string_view n = std::string_view(w).substr(1);
                if (azioneDiFind(w)) {
                    // The program it runs and its words, up to ";" or "+".
                    std::string corpo;
                    size_t j = i + 1;
                    for (; j < argomenti.size() && argomenti[j] != ";" && argomenti[j] != "+"; ++j)
                        corpo += (corpo.empty() ? "" : " ") + argomenti[j];
                    o.valore = std::move(corpo);
                    o.nota = true;
                    i = j;
                } else {
                    for (const Opzione& x : s.opzioni)
                        if (x.lunga == n) {
                            o.nota = true;
                            o.definizione = &x;
                            if (x.valore == Valore::richiesto && i + 1 < argomenti.size()) {
                                o.valore = argomenti[++i];
                                o.valoreAParte = true;
                            }
                        }
                }
                l.opzioni.push_back(std::move(o));
                continue;
            }
            if (w[1] == '-') {
                size_t uguale = w.find('=');
                std::string_view n = std::string_view(w).substr(2, uguale == std::string::npos ? std::string::npos : uguale - 2);
                bool negata = false;
                const Opzione* x = perLunga(s, n, negata);
                OpzioneLetta o{x ? nomeCanonico(*x, negata) : w.substr(0, uguale), std::nullopt, i + scarto,
                               l.sottocomandi.size(), x != nullptr};
                o.definizione = x;
                if (uguale != std::string::npos) {
                    o.valore = w.substr(uguale + 1);
                } else if (x && !negata && x->valore == Valore::richiesto && i + 1 < argomenti.size()) {
                    o.valore = argomenti[++i];
                    o.valoreAParte = true;
                }
                if (x && o.valore && !inv.opzioneNome.empty() && x->lunga == inv.opzioneNome) {
                    // the program it runs as: the words from here on are that program's
                    l.nomeEseguito = *o.valore;
                    l.programma = o.indice;
                    l.opzioni.push_back(std::move(o));
                    break;
                }
                l.opzioni.push_back(std::move(o));
                continue;
            }
            // "-5" where no option is a digit: a count (head -5, nice -10).
            if (tutteCifre(std::string_view(w).substr(1)) && !perCorta(s, w[1])) {
                l.opzioni.push_back(OpzioneLetta{w, std::nullopt, i + scarto, l.sottocomandi.size(), false});
                continue;
            }
            // Short options, grouped: each letter a flag until one that takes a value.
            for (size_t j = 1; j < w.size(); ++j) {
                const Opzione* x = perCorta(s, w[j]);
                OpzioneLetta o{x ? nomeCanonico(*x, false) : std::string("-") + w[j], std::nullopt, i + scarto,
                               l.sottocomandi.size(), x != nullptr};
                o.definizione = x;
                if (x && x->valore != Valore::nessuno) {
                    if (j + 1 < w.size()) {
                        o.valore = w.substr(j + 1);
                    } else if (x->valore == Valore::richiesto && i + 1 < argomenti.size()) {
                        o.valore = argomenti[++i];
                        o.valoreAParte = true;
                    }
                    l.opzioni.push_back(std::move(o));
                    break;
                }
                l.opzioni.push_back(std::move(o));
            }
            continue;
        }
        // A plain word: a subcommand, the program a wrapper runs, or an operand.
        if (sotto && !sottoPreso && (!sotto->sottocomandi.empty() || sotto->sottocomandoSempre)) {
            sottoPreso = true;
            const Sottocomando* trovato = nullptr;
            for (const Sottocomando& sc : sotto->sottocomandi)
                if (sc.nome == w) trovato = &sc;
            if (trovato || sotto->sottocomandoSempre) {
                const Specifica* nuova = trovato ? trovato->specifica : sotto->altri;
                l.classe = trovato ? trovato->classe : sotto->classeAltri;
                l.sottocomandi.push_back(w);
                l.indiciSottocomandi.push_back(i + scarto);
                if (nuova) {
                    for (OpzioneLetta& o : l.opzioni) o.globale = true;
                    opzioni = nuova;
                    sotto = nuova;
                    sottoPreso = false;
                } else {
                    sotto = nullptr;
                }
                corre = trovato && trovato->esegue;
                continue;
            }
        }
        if (corre) {
            if (!fine && inv.assegnazioni && Lessico::assegnazione(w)) {
                l.assegnazioni.push_back(w);
                continue;
            }
            if (w == "-") { // su - user: a login shell
                l.opzioni.push_back(OpzioneLetta{w, std::nullopt, i + scarto, l.sottocomandi.size(), false});
                continue;
            }
            if (!utente) {
                utente = true;
                // runuser user [-c code]: without its user option the first word is the user
                if (!l.ha(std::string("--") + std::string(inv.opzioneUtente))) {
                    soloCodice = true;
                    ++posizionali;
                }
            }
            if (posizionali > 0) {
                --posizionali;
                l.operandi.push_back(w);
                l.indiciOperandi.push_back(i + scarto);
                continue;
            }
            // flock file -c code, su user -c code: the shell code follows its words
            if (!inv.opzioneCodice.empty() && i + 1 < argomenti.size() &&
                (w == "-c" || w == "--" + std::string(inv.opzioneCodice))) {
                OpzioneLetta o{"--" + std::string(inv.opzioneCodice), argomenti[i + 1], i + scarto,
                               l.sottocomandi.size(), true};
                o.valoreAParte = true;
                l.opzioni.push_back(std::move(o));
                ++i;
                continue;
            }
            if (!soloCodice) {
                l.programma = i + scarto;
                break;
            }
        }
        l.operandi.push_back(w);
        l.indiciOperandi.push_back(i + scarto);
        if (!opzioni->dopoOperandi) fine = true;
    }
    if (l.programma && l.classe == Classe::eseguiPacchetti && *l.programma >= scarto &&
        *l.programma - scarto < argomenti.size())
    {
        const std::string& comando = argomenti[*l.programma - scarto];
        l.nomeEseguito = programmaDelPacchetto(comando);
        // npx -p del-cli del: the command of a package named apart
        for (const OpzioneLetta& o : l.opzioni)
            if (o.nome == "--package" && o.valore && programmaDelPacchetto(*o.valore) == comando) l.nomeEseguito = comando;
    }
    if (v) {
        l.operandiDaIngresso = inv.operandiDaIngresso;
        for (const OpzioneLetta& o : l.opzioni)
            if (!inv.senzaProgramma.empty() &&
                inv.senzaProgramma.find(" " + o.nome + " ") != std::string_view::npos)
                l.programma.reset();
        if (!inv.opzioneCodice.empty())
            if (const OpzioneLetta* c = l.opzione(std::string("--") + std::string(inv.opzioneCodice)); c && c->valore) {
                l.codice = c->valore;
                l.programma.reset();
            }
        if (const OpzioneLetta* s = l.opzione("--split-string"); s && s->valore && v->nome == "env") l.codice = s->valore;
        if (inv.parolePerShell && l.programma) { // with -x the same words, run without a shell
            std::string codice;
            for (size_t k = *l.programma - scarto; k < argomenti.size(); ++k)
                codice += (codice.empty() ? "" : " ") + argomenti[k];
            l.codice = std::move(codice);
        }
    }
    return l;
}

bool avvolge(const Voce* v) { return v && (v->classe == Classe::involucro || v->classe == Classe::multiuso); }

} // namespace

Letto leggi(std::span<const std::string> parole) {
    if (parole.empty()) return Letto{};
    std::string_view nome = Lessico::nomeProgramma(parole[0]);
    return leggiDa(voce(nome), nome, parole.subspan(1), 1);
}

Letto leggi(const Voce& v, std::span<const std::string> argomenti) { return leggiDa(&v, v.nome, argomenti, 0); }

std::span<const std::string> oltreInvolucri(std::span<const std::string> parole) {
    for (int giri = 0; giri < 16 && !parole.empty(); ++giri) {
        const Voce* v = voce(Lessico::nomeProgramma(parole[0]));
        if (!avvolge(v)) return parole;
        Letto l = leggiDa(v, v->nome, parole.subspan(1), 1);
        if (!l.programma) return {};
        parole = parole.subspan(*l.programma);
    }
    return parole;
}

// ---- The canonical form ---------------------------------------------------------------------

namespace {

void aggiungiParola(std::string& r, std::string_view w) {
    bool semplice = !w.empty() && w.find_first_of(" \t\n'\"\\") == std::string_view::npos;
    r += ' ';
    if (semplice) r += w;
    else r += Lessico::apici(w);
}

} // namespace

std::string canonica(std::span<const std::string> parole) {
    std::span<const std::string> programma = oltreInvolucri(parole);
    if (programma.empty()) programma = parole;
    if (programma.empty()) return {};
    Letto l = leggi(programma);
    std::string r(Lessico::nomeProgramma(programma[0]));
    for (const std::string& s : l.sottocomandi) aggiungiParola(r, s);
    std::vector<const OpzioneLetta*> opzioni;
    opzioni.reserve(l.opzioni.size());
    for (const OpzioneLetta& o : l.opzioni)
        if (!o.globale) opzioni.push_back(&o);
    std::stable_sort(opzioni.begin(), opzioni.end(), [](const OpzioneLetta* a, const OpzioneLetta* b) {
        std::string_view x = a->nome, y = b->nome;
        x.remove_prefix(std::min(x.find_first_not_of('-'), x.size()));
        y.remove_prefix(std::min(y.find_first_not_of('-'), y.size()));
        return x != y ? x < y : a->valore < b->valore;
    });
    for (const OpzioneLetta* o : opzioni) {
        if (!o->valore) {
            aggiungiParola(r, o->nome);
            continue;
        }
        aggiungiParola(r, o->nome + "=" + *o->valore);
    }
    for (size_t k = 0; k < l.operandi.size(); ++k) {
        if (l.operandiPrimaDellaFine && *l.operandiPrimaDellaFine == k) r += " --";
        aggiungiParola(r, l.operandi[k]);
    }
    if (l.programma) // what a package runner or a tracer runs, as written
        for (size_t k = *l.programma; k < programma.size(); ++k) aggiungiParola(r, programma[k]);
    return r;
}

// ---- What a program does to its words ---------------------------------------------------------

Usi usi(const Letto& l) {
    Usi u;
    const Classe c = l.classe;
    auto tutti = [&](Uso uso) {
        for (const std::string& o : l.operandi) u.bersagli.push_back(Bersaglio{o, uso});
    };
    switch (c) {
    case Classe::nessuno:
    case Classe::involucro:
    case Classe::multiuso:
    case Classe::eseguiPacchetti:
    case Classe::sintetizzatore:
    case Classe::altrove:   // its words are a place and code, no files it opens
    case Classe::differito: // what it runs is read by its effect
        break;
    case Classe::lettore:
        tutti(Uso::legge);
        break;
    case Classe::cancellatore:
        tutti(Uso::cancella);
        break;
    case Classe::troncatore:
        tutti(Uso::tronca);
        break;
    case Classe::copiatore: {
        const OpzioneLetta* t = l.opzione("--target-directory");
        size_t fonti = t && t->valore ? l.operandi.size() : (l.operandi.size() > 1 ? l.operandi.size() - 1 : 0);
        const bool sposta = l.nome == "mv" || (!l.sottocomandi.empty() && l.sottocomandi.back() == "mv");
        for (size_t k = 0; k < fonti; ++k) u.bersagli.push_back(Bersaglio{l.operandi[k], sposta ? Uso::cancella : Uso::legge});
        if (t && t->valore) u.bersagli.push_back(Bersaglio{*t->valore, Uso::scrive, true});
        else if (!l.operandi.empty()) u.bersagli.push_back(Bersaglio{l.operandi.back(), Uso::scrive, true});
        break;
    }
    case Classe::sulPosto: {
        const bool sulPosto = l.ha("--in-place");
        const bool script = l.ha("--expression") || l.ha("--file");
        for (size_t k = script ? 0 : 1; k < l.operandi.size(); ++k)
            u.bersagli.push_back(Bersaglio{l.operandi[k], sulPosto ? Uso::scrive : Uso::legge});
        break;
    }
    case Classe::interprete:
    case Classe::shell:
        for (size_t k = 0; k < l.operandi.size(); ++k)
            u.bersagli.push_back(Bersaglio{l.operandi[k], k == 0 ? Uso::esegue : Uso::scrive});
        break;
    default:
        tutti(Uso::scrive);
        break;
    }
    for (const OpzioneLetta& o : l.opzioni)
        // "-" is the standard output (curl -o -, wget -O -)
        if (o.valore && o.definizione && o.definizione->scrive && *o.valore != "-")
            u.bersagli.push_back(Bersaglio{*o.valore, Uso::scrive});
    if (l.voce && l.voce->effetto) l.voce->effetto(l, u);
    if (l.operandiDaIngresso) u.operandiIgnoti = true;
    return u;
}

// ---- Effect functions -------------------------------------------------------------------------------

namespace Interno {

void effettoFind(const Letto& l, Usi& u) {
    // The starting points come before the expression; they are read, and whatever lies
    // below them is what the actions work on.
    // -H, -L, -P (how links are followed), -D and -O come before them
    std::vector<std::string> partenze;
    size_t i0 = 0;
    for (; i0 < l.argomenti.size(); ++i0) {
        const std::string& w = l.argomenti[i0];
        if (w == "-D") ++i0;
        else if (w != "-H" && w != "-L" && w != "-P" && !(w.size() > 2 && w.compare(0, 2, "-O") == 0)) break;
    }
    for (size_t i = i0; i < l.argomenti.size(); ++i) {
        const std::string& w = l.argomenti[i];
        if (!w.empty() && (w[0] == '-' || w == "(" || w == "!" || w == ")" || w == ",")) break;
        partenze.push_back(w);
    }
    if (partenze.empty()) partenze.push_back(".");
    std::erase_if(u.bersagli, [&](const Bersaglio& b) {
        return b.uso == Uso::legge && std::find(partenze.begin(), partenze.end(), b.parola) == partenze.end();
    });
    const bool cancella = l.ha("-delete");
    for (const std::string& p : partenze) {
        if (std::none_of(u.bersagli.begin(), u.bersagli.end(), [&](const Bersaglio& b) { return b.parola == p; }))
            u.bersagli.push_back(Bersaglio{p, Uso::legge});
        if (cancella) u.bersagli.push_back(Bersaglio{p, Uso::cancella, true});
    }
    for (size_t i = 0; i < l.argomenti.size(); ++i) {
        if (!azioneDiFind(l.argomenti[i])) continue;
        std::vector<std::string> eseguito;
        size_t j = i + 1;
        for (; j < l.argomenti.size() && l.argomenti[j] != ";" && l.argomenti[j] != "+"; ++j)
            eseguito.push_back(l.argomenti[j]);
        if (!eseguito.empty()) u.eseguiti.push_back(std::move(eseguito));
        u.operandiIgnoti = true;
        i = j;
    }
}

void effettoGit(const Letto& l, Usi& u) {
    // -C folders add up, each relative to the one before; --work-tree is where the files are.
    std::string cartella;
    for (const OpzioneLetta& o : l.opzioni) {
        if (!o.globale || !o.valore) continue;
        if (o.nome == "-C" && !o.valore->empty())
            cartella = (*o.valore)[0] == '/' || cartella.empty() ? *o.valore : cartella + "/" + *o.valore;
        else if (o.nome == "--work-tree")
            cartella = (*o.valore)[0] == '/' || cartella.empty() ? *o.valore : cartella + "/" + *o.valore;
    }
    if (!cartella.empty()) u.cartella = cartella;
    if (l.sottocomandi.empty()) return;
    const std::string& s = l.sottocomandi[0];
    if (s == "rm" && l.ha("--cached")) u.bersagli.clear();
    // What it throws away lands in the tree it works on: clean deletes what git does not
    // track below its paths, the discarding forms put back the files below theirs. A dry run
    // or a form that keeps the work (checkout a branch, restore --staged) touches nothing.
    const PerditaGit perdita = perditaGit(l);
    if (s == "clean") u.bersagli.clear();
    if (perdita.tipo != PerditaGit::Tipo::modifiche || s == "stash" || s == "worktree") return;
    u.bersagli.clear();
    const Uso uso = s == "clean" ? Uso::cancella : Uso::tronca;
    if (perdita.percorsi.empty()) u.bersagli.push_back(Bersaglio{".", uso, true});
    for (const std::string& p : perdita.percorsi) {
        std::string w = p;
        if (w.rfind(":/", 0) == 0) w = w.size() > 2 ? w.substr(2) : "."; // from the top of the tree
        if (!w.empty() && w[0] == ':') w = ".";                         // other magic: anywhere in it
        u.bersagli.push_back(Bersaglio{w, uso, true});
    }
}

void effettoRsync(const Letto& l, Usi& u) {
    const bool svuota = std::any_of(l.opzioni.begin(), l.opzioni.end(), [](const OpzioneLetta& o) {
        return o.nome == "--del" || o.nome.rfind("--delete", 0) == 0;
    });
    if (l.operandi.size() < 2) return;
    if (svuota) u.bersagli.push_back(Bersaglio{l.operandi.back(), Uso::svuota, true});
    if (l.ha("--remove-source-files"))
        for (size_t k = 0; k + 1 < l.operandi.size(); ++k) u.bersagli.push_back(Bersaglio{l.operandi[k], Uso::cancella, true});
}

void effettoDd(const Letto& l, Usi& u) {
    u.bersagli.clear();
    // of= empties the file first unless conv=notrunc keeps what it does not overwrite
    const bool conserva = std::any_of(l.operandi.begin(), l.operandi.end(), [](const std::string& o) {
        return o.rfind("conv=", 0) == 0 && o.find("notrunc") != std::string::npos;
    });
    for (const std::string& o : l.operandi) {
        if (o.rfind("of=", 0) == 0) u.bersagli.push_back(Bersaglio{o.substr(3), conserva ? Uso::scrive : Uso::tronca});
        else if (o.rfind("if=", 0) == 0) u.bersagli.push_back(Bersaglio{o.substr(3), Uso::legge});
    }
}

// A search's first operand is its pattern unless -e or -f gave one; -f's file is read.
void effettoGrep(const Letto& l, Usi& u) {
    const OpzioneLetta* f = l.opzione("--file");
    if (!f && !l.opzione("--regexp") && !u.bersagli.empty() && !l.operandi.empty() &&
        u.bersagli.front().parola == l.operandi.front())
        u.bersagli.erase(u.bersagli.begin());
    for (const OpzioneLetta& o : l.opzioni)
        if (o.nome == "--file" && o.valore) u.bersagli.push_back(Bersaglio{*o.valore, Uso::legge});
}

void effettoTruncate(const Letto& l, Usi& u) {
    // a size that only grows the file ("+10", ">10") loses nothing
    const OpzioneLetta* s = l.opzione("--size");
    if (!s || !s->valore || s->valore->empty() || ((*s->valore)[0] != '+' && (*s->valore)[0] != '>')) return;
    for (Bersaglio& b : u.bersagli)
        if (b.uso == Uso::tronca) b.uso = Uso::scrive;
}

namespace {

// Downloaders send files as well as fetch them: "@file" in a body or header, "name=@file" or
// "name=<file" in a form, an upload, a config, certificates and keys. Each is a file read.
void inviatiDaCurl(const Letto& l, Usi& u) {
    auto legge = [&u](std::string p) {
        if (!p.empty() && p != "-") u.bersagli.push_back(Bersaglio{std::move(p), Uso::legge});
    };
    for (const OpzioneLetta& o : l.opzioni) {
        if (!o.valore) continue;
        const std::string& v = *o.valore;
        if (o.nome == "--data" || o.nome == "--data-binary" || o.nome == "--json" || o.nome == "--header") {
            if (Testo::iniziaCon(v, "@")) legge(v.substr(1));
        } else if (o.nome == "--data-urlencode") {
            // "@file" or "name@file"; "name=content" sends its text
            const size_t at = v.find('@'), uguale = v.find('=');
            if (at != std::string::npos && (uguale == std::string::npos || at < uguale)) legge(v.substr(at + 1));
        } else if (o.nome == "--form") {
            const size_t uguale = v.find('=');
            if (uguale != std::string::npos && uguale + 1 < v.size() && (v[uguale + 1] == '@' || v[uguale + 1] == '<')) {
                std::string f = v.substr(uguale + 2);
                // ";type=…", ";filename=…" follow the file's name
                if (size_t pv = f.find(';'); pv != std::string::npos) f.resize(pv);
                legge(f);
            }
        } else if (o.nome == "--upload-file" || o.nome == "--config" || o.nome == "--cacert" || o.nome == "--cert" ||
                   o.nome == "--key") {
            legge(v);
        } else if (o.nome == "--cookie") {
            // a value without "=" is a file of cookies
            if (v.find('=') == std::string::npos) legge(v);
        }
    }
}

void inviatiDaWget(const Letto& l, Usi& u) {
    for (const OpzioneLetta& o : l.opzioni)
        if (o.valore && !o.valore->empty() && *o.valore != "-" &&
            (o.nome == "--post-file" || o.nome == "--body-file" || o.nome == "--input-file" ||
             o.nome == "--load-cookies" || o.nome == "--certificate" || o.nome == "--private-key" ||
             o.nome == "--ca-certificate"))
            u.bersagli.push_back(Bersaglio{*o.valore, Uso::legge});
}

// The file name a downloader gives an address by itself: its path's last part ("" for an
// address ending in "/"); wget keeps the query ("x.sh?v=1"), curl drops it. Nothing when the
// address is not known.
std::optional<std::string> nomeDellIndirizzo(std::string_view url, bool tieniDomanda) {
    if (url.find('\x01') != std::string_view::npos) return std::nullopt;
    if (size_t s = url.find("://"); s != std::string_view::npos) url.remove_prefix(s + 3);
    url = url.substr(0, url.find('#'));
    if (!tieniDomanda) url = url.substr(0, url.find('?'));
    const size_t barra = url.find('/');
    if (barra == std::string_view::npos) return std::string();
    std::string_view percorso = url.substr(barra);
    // a "/" in the query is no folder
    const std::string_view prima = percorso.substr(0, percorso.find('?'));
    return std::string(percorso.substr(prima.rfind('/') + 1));
}

// A name put into `cartella` ("." the folder it runs in).
std::string dentro(const std::string& cartella, const std::string& nome) {
    return cartella == "." ? nome : (cartella.ends_with('/') ? cartella : cartella + "/") + nome;
}

} // namespace

// wget saves each address under its own name in the folder -P names, unless -O names the one
// file; following links (-r, -m, -p), names from a list or the server, or wgetrc commands put
// files anywhere below that folder.
void effettoWget(const Letto& l, Usi& u) {
    inviatiDaWget(l, u);
    if (l.ha("--output-document") || l.ha("--spider")) return;
    const OpzioneLetta* p = l.opzione("--directory-prefix");
    const std::string cartella = p && p->valore && !p->valore->empty() ? *p->valore : ".";
    const bool ovunque = l.ha("--recursive") || l.ha("--mirror") || l.ha("--page-requisites") ||
                         l.ha("--input-file") || l.ha("--content-disposition") || l.ha("--trust-server-names") ||
                         l.ha("--force-directories") || l.ha("--execute");
    if (ovunque) {
        u.bersagli.push_back(Bersaglio{cartella, Uso::scrive, true});
        return;
    }
    for (const std::string& indirizzo : l.operandi) {
        std::optional<std::string> nome = nomeDellIndirizzo(indirizzo, true);
        if (nome && nome->empty()) nome = "index.html";
        if (!nome || *nome == "." || *nome == "..") u.bersagli.push_back(Bersaglio{cartella, Uso::scrive, true});
        else u.bersagli.push_back(Bersaglio{dentro(cartella, *nome), Uso::scrive});
    }
}

// curl writes to standard output unless told: each -o or -O takes the next address in turn
// (--remote-name-all every one left), -O by the address's own name, in --output-dir when
// given; -J takes the name the server sends, not known.
void effettoCurl(const Letto& l, Usi& u) {
    inviatiDaCurl(l, u);
    const OpzioneLetta* d = l.opzione("--output-dir");
    const std::string cartella = d && d->valore && !d->valore->empty() ? *d->valore : ".";
    std::vector<std::string> indirizzi;
    for (const OpzioneLetta& o : l.opzioni)
        if (o.nome == "--url" && o.valore) indirizzi.push_back(*o.valore);
    indirizzi.insert(indirizzi.end(), l.operandi.begin(), l.operandi.end());
    std::vector<std::optional<std::string>> uscite; // a file, or nothing for the address's name
    for (const OpzioneLetta& o : l.opzioni) {
        if (o.nome == "--output" && o.valore) uscite.emplace_back(*o.valore);
        if (o.nome == "--remote-name") uscite.emplace_back();
    }
    if (l.ha("--remote-name-all"))
        while (uscite.size() < indirizzi.size()) uscite.emplace_back();
    const bool nomeDelServer = l.ha("--remote-header-name");
    for (size_t i = 0; i < uscite.size() && i < indirizzi.size(); ++i) {
        if (uscite[i]) {
            // -o's own file is already a target; in --output-dir a relative one lies there
            if (cartella != "." && *uscite[i] != "-" && !uscite[i]->starts_with('/')) {
                const std::string& f = *uscite[i];
                std::erase_if(u.bersagli, [&](const Bersaglio& b) { return b.parola == f && b.uso == Uso::scrive; });
                u.bersagli.push_back(Bersaglio{dentro(cartella, f), Uso::scrive});
            }
            continue;
        }
        const std::optional<std::string> nome = nomeDellIndirizzo(indirizzi[i], false);
        if (nome && nome->empty()) continue; // curl refuses an address without a file name
        if (nomeDelServer || !nome || *nome == "." || *nome == "..")
            u.bersagli.push_back(Bersaglio{cartella, Uso::scrive, true});
        else u.bersagli.push_back(Bersaglio{dentro(cartella, *nome), Uso::scrive});
    }
}

void effettoTee(const Letto& l, Usi& u) {
    if (!l.ha("--append")) return;
    for (Bersaglio& b : u.bersagli)
        if (b.uso == Uso::tronca) b.uso = Uso::scrive;
}

namespace {

// A chmod mode that takes reading away from the owner: an octal mode whose owner digit lacks
// 4, or a symbolic clause for the owner (u, a or no one named) that removes r or sets without it.
bool togliLettura(const std::string& modo) {
    if (!modo.empty() && modo.find_first_not_of("01234567") == std::string::npos) {
        if (modo.size() < 3) return true; // "0", "00": nothing for anyone
        return ((modo[modo.size() - 3] - '0') & 4) == 0;
    }
    size_t i = 0;
    while (i < modo.size()) {
        size_t fine = modo.find(',', i);
        if (fine == std::string::npos) fine = modo.size();
        const std::string clausola = modo.substr(i, fine - i);
        size_t k = 0;
        bool proprietario = true, chi = false;
        for (; k < clausola.size() && std::string_view("ugoa").find(clausola[k]) != std::string_view::npos; ++k) {
            if (!chi) proprietario = false;
            chi = true;
            proprietario = proprietario || clausola[k] == 'u' || clausola[k] == 'a';
        }
        while (proprietario && k < clausola.size()) {
            const char op = clausola[k++];
            std::string permessi;
            while (k < clausola.size() && std::string_view("+-=").find(clausola[k]) == std::string_view::npos)
                permessi += clausola[k++];
            const bool r = permessi.find('r') != std::string::npos;
            if ((op == '-' && r) || (op == '=' && !r && permessi.find_first_of("ugo") == std::string::npos)) return true;
        }
        i = fine + 1;
    }
    return false;
}

// The user the command runs as, by number or by the name the agent's environment gives, to tell
// a chown to oneself from one that gives the files away. (The user database is not read: the
// hook is linked statically, and its name service would need the system's own libraries.)
bool ioStesso(const std::string& utente) {
    if (utente.empty()) return true; // ":group" changes only the group
    if (utente == std::to_string(::getuid())) return true;
    for (const char* v : {"USER", "LOGNAME"})
        if (const char* nome = std::getenv(v); nome && utente == nome) return true;
    return false;
}

} // namespace

void effettoChmod(const Letto& l, Usi& u) {
    u.bersagli.clear();
    const bool riferimento = l.ha("--reference");
    if (l.operandi.empty() || (!riferimento && l.operandi.size() < 2)) return;
    // chmod -R over a tree: files the owner can no longer read are as good as gone
    const bool perde = l.ha("--recursive") && !riferimento && togliLettura(l.operandi[0]);
    for (size_t k = riferimento ? 0 : 1; k < l.operandi.size(); ++k)
        u.bersagli.push_back(Bersaglio{l.operandi[k], perde ? Uso::tronca : Uso::scrive, perde});
}

void effettoChown(const Letto& l, Usi& u) {
    u.bersagli.clear();
    const bool riferimento = l.ha("--reference");
    if (l.operandi.empty() || (!riferimento && l.operandi.size() < 2)) return;
    std::string utente = riferimento ? std::string() : l.operandi[0];
    utente = utente.substr(0, utente.find_first_of(":."));
    const bool perde = l.ha("--recursive") && l.nome == "chown" && utente.find('\x01') == std::string::npos &&
                       !ioStesso(utente);
    for (size_t k = riferimento ? 0 : 1; k < l.operandi.size(); ++k)
        u.bersagli.push_back(Bersaglio{l.operandi[k], perde ? Uso::tronca : Uso::scrive, perde});
}

void effettoTar(const Letto& l, Usi& u) {
    bool estrae = l.ha("--extract") || l.ha("--get");
    bool crea = l.ha("--create") || l.ha("--append") || l.ha("--update");
    std::optional<std::string> archivio, cartella;
    if (const OpzioneLetta* f = l.opzione("--file")) archivio = f->valore;
    if (const OpzioneLetta* c = l.opzione("--directory")) cartella = c->valore;
    std::vector<std::string> operandi = l.operandi;
    // The old form without a dash: "tar xzf a.tgz -C dir".
    if (!l.argomenti.empty() && !operandi.empty() && l.argomenti[0] == operandi[0] &&
        l.argomenti[0].find_first_not_of("AcdrtuxzjJvfCkpPhWOTX") == std::string::npos) {
        const std::string lettere = operandi[0];
        operandi.erase(operandi.begin());
        for (char c : lettere) {
            if (c == 'x') estrae = true;
            if (c == 'c' || c == 'r' || c == 'u') crea = true;
            if ((c == 'f' || c == 'C') && !operandi.empty()) {
                (c == 'f' ? archivio : cartella) = operandi.front();
                operandi.erase(operandi.begin());
            }
        }
    }
    u.bersagli.clear();
    if (cartella) u.cartella = cartella;
    if (archivio) u.bersagli.push_back(Bersaglio{*archivio, crea ? Uso::scrive : Uso::legge});
    for (const std::string& o : operandi)
        u.bersagli.push_back(Bersaglio{o, estrae ? Uso::scrive : Uso::legge, estrae});
    if (estrae) u.bersagli.push_back(Bersaglio{cartella.value_or("."), Uso::scrive, true});
    if (l.ha("--remove-files"))
        for (const std::string& o : operandi) u.bersagli.push_back(Bersaglio{o, Uso::cancella, true});
}

void effettoRename(const Letto& l, Usi& u) {
    // the names a rename takes away (and what it may overwrite) go like a deletion's: perl's
    // rename is told its expression first, util-linux's the text to replace and its replacement
    u.bersagli.clear();
    if (l.ha("--no-act")) return;
    size_t da = 0;
    if (!l.ha("-e") && !l.ha("-E") && !l.operandi.empty()) {
        const std::string& x = l.operandi[0];
        auto delimitato = [&](size_t n) { return x.size() > n && !std::isalnum(static_cast<unsigned char>(x[n])); };
        const bool perl = (x[0] == 's' && delimitato(1)) || (x[0] == 'y' && delimitato(1)) ||
                          (x.rfind("tr", 0) == 0 && delimitato(2)) || x.find(';') != std::string::npos;
        da = perl ? 1 : 2;
    }
    for (size_t k = da; k < l.operandi.size(); ++k) u.bersagli.push_back(Bersaglio{l.operandi[k], Uso::cancella});
}

void effettoXargs(const Letto&, Usi& u) { u.operandiIgnoti = true; }

} // namespace Interno

} // namespace Programmi
