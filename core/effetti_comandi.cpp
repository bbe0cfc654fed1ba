// The walk over lists, pipelines and compound commands, with the ways the line may go:
// a command that may fail (a cd to a folder not there yet, anything before ||) splits the
// walk, and ways that end up holding the same environment join again.
#include <algorithm>
#include <fnmatch.h>
#include <sys/stat.h>

#include <set>

#include "effetti_valutatore.h"
#include "percorsi.h"
#include "tocchi.h"

namespace Effetti::Interno {

using namespace Sintassi;

// ---- Ways --------------------------------------------------------------------------------------

Ambiente fondi(const Vie& vie) {
    Ambiente r = vie.front();
    Esito esito = r.esito;
    for (size_t i = 1; i < vie.size(); ++i) {
        const Ambiente& x = vie[i];
        if (x.esito != esito) esito = Esito::qualsiasi;
        if (x.cartella != r.cartella || x.sottoIgnota != r.sottoIgnota) {
            // folders that differ: the one both lie below, when more than the root
            const std::string uno = r.cartella.value_or(r.sottoIgnota), due = x.cartella.value_or(x.sottoIgnota);
            std::string comune = uno;
            while (!comune.empty() && comune != "/" && !Percorsi::dentro(due, comune))
                comune = Percorsi::genitore(comune);
            r.cartella.reset();
            r.sottoIgnota = comune == "/" || due.empty() ? "" : comune;
        }
        if (x.precedente != r.precedente) r.precedente.reset();
        if (x.pila != r.pila) {
            for (Cartella& c : r.pila) c.reset();
            if (x.pila.size() > r.pila.size()) r.pila.resize(x.pila.size());
        }
        for (auto& [nome, v] : r.variabili) {
            auto it = x.variabili.find(nome);
            if (it == x.variabili.end() || !(it->second == v)) {
                const bool esportata = v.esportata;
                v = Variabile::ignota();
                v.esportata = esportata;
            }
        }
        for (const auto& [nome, v] : x.variabili)
            if (!r.variabili.count(nome)) r.variabili[nome] = Variabile::ignota();
        for (const auto& [nome, f] : x.funzioni) {
            auto it = r.funzioni.find(nome);
            if (it == r.funzioni.end()) r.funzioni[nome] = f;
            else if (it->second != f) it->second = nullptr; // a function that differs: unknown
        }
        if (x.posizionali != r.posizionali || x.posizionaliNoti != r.posizionaliNoti) {
            r.posizionali.clear();
            r.posizionaliNoti = false;
        }
        for (const auto& [nome, p] : x.hash)
            if (!r.hash.count(nome) || r.hash[nome] != p) r.hash[nome] = "";
        r.cdpath = r.cdpath || x.cdpath;
        r.noglob = r.noglob && x.noglob;
        r.nullglob = r.nullglob || x.nullglob;
        r.dotglob = r.dotglob || x.dotglob; // a pattern may reach the names it matches on either way
        r.espandiAlias = r.espandiAlias || x.espandiAlias;
        r.aliasForse = r.aliasForse || x.aliasForse;
        for (auto* m : {&r.alias, &r.aliasDellaRiga}) {
            const auto& altro = m == &r.alias ? x.alias : x.aliasDellaRiga;
            for (const auto& [nome, t] : altro)
                if (!m->count(nome) || (*m)[nome] != t) (*m)[nome] = "\x01";
            for (auto& [nome, t] : *m)
                if (!altro.count(nome)) t = "\x01";
        }
    }
    r.esito = esito;
    return r;
}

void riduci(Vie& vie) {
    if (vie.size() < 2) return;
    Vie uniche;
    for (Ambiente& a : vie) {
        bool doppia = false;
        for (Ambiente& u : uniche)
            if (u == a) {
                if (u.esito != a.esito) u.esito = Esito::qualsiasi;
                doppia = true;
                break;
            }
        if (!doppia) uniche.push_back(std::move(a));
    }
    vie = std::move(uniche);
    if (vie.size() > maxVie) vie = Vie{fondi(vie)};
}

// ---- Lists -------------------------------------------------------------------------------------

void Valutatore::lista(const Lista* l, Vie& vie) {
    if (!l) return;
    // The top of a text bash reads line by line: an alias counts from the next line on. The
    // text an alias became is read with the line it stands in, not as a line of its own.
    const bool cima = alberoOra_ && l == &alberoOra_->radice() && alberoOra_ != rilettoAlias_;
    for (uint32_t i = 0; i < l->voci.size(); ++i) {
        const Voce* v = l->voci[i];
        if (vie.empty()) return; // every way has ended (exit, exec)
        if (oltreIlTempo(genitore_)) return;
        if (cima && (i == 0 || l->voci[i - 1]->fine == Terminatore::aCapo))
            for (Ambiente& a : vie) a.aliasDellaRiga = a.alias;
        if (cima && alias(*v, vie)) continue;
        voce(*v, vie);
    }
}

namespace {

// The text an alias becomes where it names a command, as bash expands it: an alias whose text
// starts with another alias's name goes on through it (never through one already used), and a
// text ending in a blank has the next word looked up as well (`alias s='sudo '`). A text not
// known (set from a value the line does not know, or different on different ways) is a
// program not known. `dopo` is the rest of the command after the word.
const std::string aliasIgnoto = "\x01";

std::string testoDellAlias(const std::map<std::string, std::string>& alias, const std::string& nome,
                           std::set<std::string>& usati) {
    usati.insert(nome);
    const std::string& t = alias.at(nome);
    if (t == aliasIgnoto) return "$__alias_ignoto";
    const size_t inizio = t.find_first_not_of(" \t");
    if (inizio == std::string::npos) return t;
    const size_t fine = t.find_first_of(" \t;&|<>()\n", inizio);
    const std::string primo = t.substr(inizio, fine == std::string::npos ? std::string::npos : fine - inizio);
    if (!alias.count(primo) || usati.count(primo)) return t;
    return t.substr(0, inizio) + testoDellAlias(alias, primo, usati) +
           (fine == std::string::npos ? std::string() : t.substr(fine));
}

bool finisceConSpazio(const std::string& t) { return !t.empty() && (t.back() == ' ' || t.back() == '\t'); }

} // namespace

std::optional<std::string> Valutatore::testoConAlias(const Voce& v, const Ambiente& a) const {
    if (!(a.espandiAlias || a.aliasForse) || a.aliasDellaRiga.empty()) return std::nullopt;
    const std::string_view testo = alberoOra_->testo();
    // to the end of the command, here-documents included
    const uint32_t inizio = v.posto.da, fine = v.posto.a;
    std::string r;
    uint32_t fatto = inizio;
    bool cambiato = false;
    for (const Pipeline* p : v.pipeline)
        for (const Comando* c : p->comandi) {
            const auto* s = come<Semplice>(c);
            if (!s) continue;
            std::set<std::string> usati;
            // the command's word, then, after a text ending in a blank, the word after it
            for (uint32_t k = 0; k < s->parole.size(); ++k) {
                const Parola& w = *s->parole[k];
                // only a word written plainly names an alias
                if (w.parti.size() != 1 || w.parti[0]->tipo != Sintassi::Tipo::letterale) break;
                const std::string nome(static_cast<const Letterale*>(w.parti[0])->testo);
                if (!a.aliasDellaRiga.count(nome) || usati.count(nome)) break;
                const std::string t = testoDellAlias(a.aliasDellaRiga, nome, usati);
                r.append(testo.substr(fatto, w.posto.da - fatto)).append(t);
                fatto = w.posto.a;
                cambiato = true;
                if (!finisceConSpazio(t)) break;
            }
        }
    if (!cambiato) return std::nullopt;
    r.append(testo.substr(fatto, fine - fatto));
    return r;
}

bool Valutatore::alias(const Voce& v, Vie& vie) {
    if (vie.empty() || v.pipeline.empty() || v.fine == Terminatore::sfondo || profondita_ >= maxProfondita)
        return false;
    // Each way reads the command with the aliases it holds: the ways that make the same text
    // of it walk that text together. Where the agent's shell may expand aliases or not (the
    // line never said), the way reads it both as written and expanded.
    std::vector<std::optional<std::string>> testi;
    testi.reserve(vie.size());
    for (const Ambiente& a : vie) testi.push_back(testoConAlias(v, a));
    if (std::none_of(testi.begin(), testi.end(), [](const auto& t) { return t.has_value(); })) return false;
    for (size_t i = 0, n = vie.size(); i < n; ++i)
        if (testi[i] && !vie[i].espandiAlias) {
            vie.push_back(vie[i]);
            testi.emplace_back();
        }
    Vie fuori;
    std::vector<bool> fatte(vie.size(), false);
    const bool insieme = std::all_of(testi.begin(), testi.end(), [&](const auto& t) { return t == testi[0]; });
    if (!insieme) ++incerti_;
    for (size_t i = 0; i < vie.size(); ++i) {
        if (fatte[i]) continue;
        Vie gruppo;
        for (size_t j = i; j < vie.size(); ++j)
            if (!fatte[j] && testi[j] == testi[i]) {
                fatte[j] = true;
                gruppo.push_back(std::move(vie[j]));
            }
        if (!testi[i]) {
            voce(v, gruppo);
        } else {
            Limiti limiti;
            limiti.profonditaIniziale = static_cast<uint32_t>(profondita_ * 4);
            alberi_.push_back(Sintassi::leggi(*testi[i], Dialetto::bash, limiti));
            const Albero* prima = alberoOra_;
            const Albero* rilettoPrima = rilettoAlias_;
            alberoOra_ = rilettoAlias_ = &alberi_.back();
            ++profondita_;
            lista(&alberoOra_->radice(), gruppo);
            --profondita_;
            alberoOra_ = prima;
            rilettoAlias_ = rilettoPrima;
        }
        for (Ambiente& a : gruppo) fuori.push_back(std::move(a));
    }
    if (!insieme) --incerti_;
    vie = std::move(fuori);
    riduci(vie);
    return true;
}

void Valutatore::voce(const Voce& v, Vie& vie) {
    if (v.pipeline.empty()) return;
    // In the background: a subshell of its own, whatever it changes stays there.
    Vie fuori;
    const bool sfondo = v.fine == Terminatore::sfondo;
    if (sfondo) {
        fuori = vie;
        for (Ambiente& a : fuori) a.esito = Esito::riuscito;
    }
    pipeline(*v.pipeline[0], vie);
    for (uint32_t k = 0; k < v.connettori.size(); ++k) {
        const bool e = v.connettori[k] == Connettore::e;
        Vie si, no;
        for (Ambiente& a : vie) {
            const bool riesce = a.esito != Esito::fallito, fallisce = a.esito != Esito::riuscito;
            const bool corre = e ? riesce : fallisce, salta = e ? fallisce : riesce;
            if (corre && salta) {
                Ambiente b = a;
                b.esito = e ? Esito::fallito : Esito::riuscito;
                no.push_back(std::move(b));
                si.push_back(std::move(a));
            } else if (corre) {
                si.push_back(std::move(a));
            } else {
                no.push_back(std::move(a));
            }
        }
        const bool forse = !no.empty();
        if (forse) ++incerti_;
        if (!si.empty()) pipeline(*v.pipeline[k + 1], si);
        if (forse) --incerti_;
        vie = std::move(si);
        for (Ambiente& a : no) vie.push_back(std::move(a));
        riduci(vie);
    }
    if (sfondo) vie = std::move(fuori);
}

void Valutatore::pipeline(const Pipeline& p, Vie& vie) {
    if (p.comandi.size() == 1) {
        comando(*p.comandi[0], vie, Descrittore{});
    } else {
        // Each command of a pipeline runs in a subshell; what one prints is known to the
        // next only when it is a plain printing command.
        Vie prima = vie;
        Descrittore tubo;
        Vie ultime;
        for (uint32_t i = 0; i < p.comandi.size(); ++i) {
            if (oltreIlTempo(genitore_)) break;
            Vie copia = prima;
            const Comando& c = *p.comandi[i];
            const size_t primo = risultato.esecuzioni.size();
            comando(c, copia, tubo);
            if (i + 1 == p.comandi.size()) ultime = std::move(copia);
            tubo = Descrittore{};
            tubo.da = Ingresso::Da::tubo;
            tubo.noto = false;
            tubo.radici = radiciDelTubo(primo);
            if (i + 1 < p.comandi.size() && prima.size() == 1 && forseStampa(c)) {
                Ambiente a = prima.front();
                if (auto t = uscitaComando(c, a)) {
                    tubo.testo = *t;
                    tubo.noto = true;
                }
            }
        }
        // The line goes on in the shell it was in, with how the last command ended: on every
        // way it took, which may be more ways than came in (a cd that may fail).
        Esito esito = ultime.empty() ? Esito::qualsiasi : ultime.front().esito;
        for (const Ambiente& u : ultime)
            if (u.esito != esito) esito = Esito::qualsiasi;
        vie = std::move(prima);
        for (Ambiente& a : vie) a.esito = esito;
    }
    if (p.negata)
        for (Ambiente& a : vie)
            a.esito = a.esito == Esito::riuscito ? Esito::fallito
                      : a.esito == Esito::fallito ? Esito::riuscito
                                                  : Esito::qualsiasi;
}

std::vector<std::string> Valutatore::radiciDelTubo(size_t primo) const {
    // A lone find that follows no link and runs nothing prints names below its starting points.
    if (primo >= risultato.esecuzioni.size()) return {};
    const Esecuzione& e = risultato.esecuzioni[primo];
    if (e.nome != "find" || !e.involucri.empty() || primo + 1 != risultato.esecuzioni.size()) return {};
    std::vector<Campo> argv;
    for (size_t i = 0; i < e.argomenti.size(); ++i) {
        const std::string& w = e.argomenti[i];
        if (w == "-L" || w == "-follow" || w == "-exec" || w == "-execdir" || w == "-ok" || w == "-okdir") return {};
        Campo c = campo(w);
        c.noto = std::find(e.ignote.begin(), e.ignote.end(), i) == e.ignote.end();
        argv.push_back(std::move(c));
    }
    std::vector<std::string> r = partenzeDiFind(argv, 0, e.cartella);
    if (std::find(r.begin(), r.end(), "") != r.end()) return {};
    return r;
}

void Valutatore::subshell(const Lista* corpo, Vie& vie) {
    Vie dentro = vie;
    lista(corpo, dentro);
    // The way out keeps the folder and variables it came in with; only how it ended changes.
    Esito esito = Esito::qualsiasi;
    if (!dentro.empty()) {
        esito = dentro.front().esito;
        for (const Ambiente& a : dentro)
            if (a.esito != esito) esito = Esito::qualsiasi;
    }
    for (Ambiente& a : vie) a.esito = esito;
}

// A loop's body that may run any number of times: walked once from `dentro`, as code that
// may run; afterwards what it may have changed from `prima` is unknown.
Ambiente Valutatore::forseRipetuto(const Lista* corpo, Ambiente dentro, const Ambiente& prima) {
    Vie una{std::move(dentro)};
    ++incerti_;
    lista(corpo, una);
    --incerti_;
    una.push_back(prima);
    return fondi(una);
}

// ---- Compound commands -------------------------------------------------------------------------

namespace {

// Splits ways by how their last command ended: those that take the branch and those that do not.
void dividi(Vie& vie, Vie& si, Vie& no) {
    for (Ambiente& a : vie) {
        if (a.esito == Esito::qualsiasi) {
            no.push_back(a);
            si.push_back(std::move(a));
        } else if (a.esito == Esito::riuscito) {
            si.push_back(std::move(a));
        } else {
            no.push_back(std::move(a));
        }
    }
    vie.clear();
}

} // namespace

void Valutatore::comando(const Comando& c, Vie& vie, const Descrittore& tubo) {
    if (vie.empty()) return;
    // Redirections after a compound command apply to all of it.
    if (c.tipo != Sintassi::Tipo::semplice && !c.redirezioni.empty())
        for (Ambiente& a : vie) redirezioni(c.redirezioni, a, -1, nullptr);

    switch (c.tipo) {
    case Sintassi::Tipo::semplice: {
        Vie fuori;
        const size_t prima = vieOra_;
        vieOra_ = vie.size();
        for (Ambiente& a : vie) semplice(static_cast<const Semplice&>(c), a, fuori, tubo);
        vieOra_ = prima;
        vie = std::move(fuori);
        riduci(vie);
        break;
    }
    case Sintassi::Tipo::gruppo:
        lista(static_cast<const Corpo&>(c).corpo, vie);
        break;
    case Sintassi::Tipo::subshell:
        subshell(static_cast<const Corpo&>(c).corpo, vie);
        break;
    case Sintassi::Tipo::se: {
        const auto& se = static_cast<const Se&>(c);
        Vie fuori;
        Vie restano = std::move(vie);
        bool forse = false;
        for (const Ramo& r : se.rami) {
            if (restano.empty()) break;
            if (forse) ++incerti_;
            lista(r.condizione, restano);
            if (forse) --incerti_;
            Vie si, no;
            dividi(restano, si, no);
            const bool ramoForse = forse || !no.empty();
            if (ramoForse) ++incerti_;
            lista(r.corpo, si);
            if (ramoForse) --incerti_;
            for (Ambiente& a : si) fuori.push_back(std::move(a));
            forse = forse || !si.empty() || !no.empty();
            restano = std::move(no);
        }
        if (!restano.empty()) {
            ++incerti_;
            if (se.altrimenti) lista(se.altrimenti, restano);
            else
                for (Ambiente& a : restano) a.esito = Esito::riuscito;
            --incerti_;
            for (Ambiente& a : restano) fuori.push_back(std::move(a));
        }
        vie = std::move(fuori);
        riduci(vie);
        break;
    }
    case Sintassi::Tipo::per:
    case Sintassi::Tipo::seleziona: {
        const auto& per = static_cast<const Per&>(c);
        const std::string nome(per.variabile);
        Vie fuori;
        for (Ambiente& a : vie) {
            std::vector<Campo> valori;
            bool noti = true;
            if (per.conIn) {
                for (const Parola* w : per.parole)
                    for (Campo& x : campi(w, a)) {
                        noti = noti && x.noto;
                        valori.push_back(std::move(x));
                    }
            } else {
                noti = a.posizionaliNoti;
                for (const std::string& p : a.posizionali) valori.push_back(campo(p));
            }
            if (c.tipo == Sintassi::Tipo::per && noti && valori.size() <= maxGiri) {
                // Each value in turn, as the loop runs them.
                Vie una{a};
                for (const Campo& v : valori) {
                    for (Ambiente& b : una) {
                        Variabile x;
                        x.valore = v.testo;
                        imposta(nome, std::move(x), b);
                    }
                    lista(per.corpo, una);
                }
                for (Ambiente& b : una) fuori.push_back(std::move(b));
                continue;
            }
            // The body may run any number of times with any of the values: walked once with
            // the variable unknown; what it changes is unknown afterwards.
            Ambiente dentro = a;
            imposta(nome, Variabile::ignota(), dentro);
            fuori.push_back(forseRipetuto(per.corpo, std::move(dentro), a));
        }
        vie = std::move(fuori);
        riduci(vie);
        break;
    }
    case Sintassi::Tipo::perAritmetico: {
        const auto& per = static_cast<const PerAritmetico&>(c);
        Vie fuori;
        for (Ambiente& a : vie) {
            for (const Aritmetica* x : {per.inizio, per.condizione, per.passo})
                if (x) aritmetica(*x, a);
            fuori.push_back(forseRipetuto(per.corpo, a, a));
        }
        vie = std::move(fuori);
        riduci(vie);
        break;
    }
    case Sintassi::Tipo::mentre:
    case Sintassi::Tipo::finche: {
        const auto& ciclo = static_cast<const Ciclo&>(c);
        lista(ciclo.condizione, vie);
        Vie dentro = vie;
        ++incerti_;
        lista(ciclo.corpo, dentro);
        lista(ciclo.condizione, dentro);
        --incerti_;
        for (Ambiente& a : dentro) vie.push_back(std::move(a));
        if (!vie.empty()) vie = Vie{fondi(vie)};
        break;
    }
    case Sintassi::Tipo::caso: {
        const auto& caso = static_cast<const Caso&>(c);
        Vie fuori;
        for (Ambiente& a : vie) {
            Campo soggetto = uno(caso.soggetto, a);
            // The first arm whose pattern matches runs; with an unknown subject or pattern,
            // each arm may.
            bool certo = soggetto.noto;
            std::optional<size_t> scelto;
            std::vector<size_t> forse;
            for (size_t i = 0; i < caso.bracci.size() && !scelto; ++i) {
                const Braccio& b = caso.bracci[static_cast<uint32_t>(i)];
                bool braccioIgnoto = !certo;
                for (const Parola* m : b.modelli) {
                    Campo x = uno(m, a);
                    if (!x.noto) {
                        braccioIgnoto = true;
                        continue;
                    }
                    if (!braccioIgnoto && ::fnmatch(x.testo.c_str(), soggetto.testo.c_str(), 0) == 0) {
                        scelto = i;
                        break;
                    }
                }
                if (braccioIgnoto && !scelto) {
                    forse.push_back(i);
                    certo = false;
                }
            }
            Vie una;
            if (scelto && forse.empty()) {
                una = Vie{a};
                for (size_t i = *scelto; i < caso.bracci.size(); ++i) {
                    const Braccio& b = caso.bracci[static_cast<uint32_t>(i)];
                    lista(b.corpo, una);
                    if (b.fine != FineBraccio::prosegui) break;
                }
                for (Ambiente& x : una) fuori.push_back(std::move(x));
                continue;
            }
            if (scelto) forse.push_back(*scelto);
            ++incerti_;
            Vie tutte{a};
            for (size_t i : forse) {
                Vie questa{a};
                lista(caso.bracci[static_cast<uint32_t>(i)].corpo, questa);
                for (Ambiente& x : questa) tutte.push_back(std::move(x));
            }
            --incerti_;
            riduci(tutte);
            for (Ambiente& x : tutte) fuori.push_back(std::move(x));
        }
        vie = std::move(fuori);
        riduci(vie);
        break;
    }
    case Sintassi::Tipo::condizione: {
        for (Ambiente& a : vie) {
            condizione(static_cast<const Condizione&>(c).espressione, a);
            a.esito = Esito::qualsiasi;
        }
        break;
    }
    case Sintassi::Tipo::aritmetica: {
        for (Ambiente& a : vie) {
            const Aritmetica* x = static_cast<const ComandoAritmetico&>(c).espressione;
            auto v = x ? aritmetica(*x, a) : std::nullopt;
            a.esito = !v ? Esito::qualsiasi : (*v != "0" ? Esito::riuscito : Esito::fallito);
        }
        break;
    }
    case Sintassi::Tipo::coproc: {
        // Runs in the background, in a subshell of its own.
        const auto& co = static_cast<const Coproc&>(c);
        Vie dentro = vie;
        if (co.corpo) comando(*co.corpo, dentro, Descrittore{});
        for (Ambiente& a : vie) {
            imposta(co.nome.empty() ? "COPROC" : std::string(co.nome), Variabile::ignota(), a);
            a.esito = Esito::riuscito;
        }
        break;
    }
    case Sintassi::Tipo::funzione: {
        const auto& f = static_cast<const Funzione&>(c);
        for (Ambiente& a : vie) {
            a.funzioni[std::string(f.nome)] = &f;
            a.esito = Esito::riuscito;
        }
        break;
    }
    case Sintassi::Tipo::illeggibile:
        ignoto(Ignoto::Causa::illeggibile, "", "", Tipo::eseguire, genitore_);
        break;
    default:
        break;
    }
}

void Valutatore::condizione(const Espressione* e, Ambiente& a) {
    if (!e) return;
    condizione(e->sinistra, a);
    condizione(e->destra, a);
    Campo x = e->primo ? uno(e->primo, a) : Campo{};
    Campo y = e->secondo ? uno(e->secondo, a) : Campo{};
    // Arithmetic comparisons read their operands as expressions (a subscript may run code).
    static constexpr std::string_view aritmetici[] = {"-eq", "-ne", "-lt", "-le", "-gt", "-ge"};
    if (e->forma == FormaEspressione::binaria &&
        std::find(std::begin(aritmetici), std::end(aritmetici), e->operatore) != std::end(aritmetici)) {
        if (x.noto) valutaEspressione(x.testo, a, 0);
        if (y.noto) valutaEspressione(y.testo, a, 0);
    }
}

} // namespace Effetti::Interno
