// Masking of inert text read from the syntax tree: the same rules as maschera (which
// programs, which arguments, which targets, which here-document bodies), applied to the
// tree's simple commands, words and redirections, never to the text again.
#include "testo_inerte.h"
#include "testo_inerte_interno.h"

#include "lessico.h"
#include "lessico_lettore.h"
#include "sintassi.h"
#include "testo.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string_view>

namespace TestoInerte {

namespace {

using namespace Sintassi;

// The value of a word made of text only (quotes removed), or nothing when some part
// of it is known only when it runs.
std::optional<std::string> valore(const Fetta<Parte*>& parti) {
    std::string v;
    for (const Parte* p : parti) {
        switch (p->tipo) {
        case Tipo::letterale:
        case Tipo::glob: v += static_cast<const Letterale*>(p)->testo; break;
        case Tipo::escape: v += static_cast<const Escape*>(p)->testo; break;
        case Tipo::apici: v += static_cast<const Apici*>(p)->testo; break;
        case Tipo::ansi: v += static_cast<const Ansi*>(p)->testo; break;
        // as written: a target "~/notes.md" is judged by its name, as today
        case Tipo::tilde: v += "~" + std::string(static_cast<const Letterale*>(p)->testo); break;
        case Tipo::virgolette: {
            auto dentro = valore(static_cast<const Virgolette*>(p)->parti);
            if (!dentro) return std::nullopt;
            v += *dentro;
            break;
        }
        default: return std::nullopt;
        }
    }
    return v;
}

std::optional<std::string> valore(const Sintassi::Parola& w) { return w.assegnazione ? std::nullopt : valore(w.parti); }

// Text that runs nothing and redirects nothing: no substitution of any kind and no
// $'...' (whose decoded value could spell anything), at any depth of quotes.
bool soloTestoParti(const Fetta<Parte*>& parti, uint32_t da = 0) {
    for (uint32_t k = da; k < parti.size(); ++k) {
        const Parte* p = parti[k];
        switch (p->tipo) {
        case Tipo::sostituzione:
        case Tipo::processo:
        case Tipo::ansi:
        case Tipo::espansioneAritmetica:
            return false;
        case Tipo::parametro: {
            // a ${...} operand may hold a substitution
            const auto* x = static_cast<const Parametro*>(p);
            for (const Sintassi::Parola* w : {x->indice, x->operando, x->secondo})
                if (w && !soloTestoParti(w->parti)) return false;
            break;
        }
        case Tipo::virgolette:
            if (!soloTestoParti(static_cast<const Virgolette*>(p)->parti)) return false;
            break;
        case Tipo::graffe:
            for (const Sintassi::Parola* w : static_cast<const Graffe*>(p)->elementi)
                if (!soloTestoParti(w->parti)) return false;
            break;
        default:
            break;
        }
    }
    return true;
}

// A here-document body that runs nothing: its delimiter was quoted, or the body holds
// no substitution.
bool corpoInerte(const Documento& d) { return d.quotato || soloTestoParti(d.parti); }

// Exactly $(cat <<'DELIM' ... DELIM), optionally in double quotes, from part `da` on.
bool messaggioDaCat(const Fetta<Parte*>& parti, uint32_t da) {
    if (parti.size() != da + 1) return false;
    const Parte* p = parti[da];
    if (auto* v = come<Virgolette>(p)) {
        if (v->parti.size() != 1) return false;
        p = v->parti[0];
    }
    auto* s = come<Sostituzione>(p);
    if (!s || s->apiceInverso || s->corpo->voci.size() != 1) return false;
    const Voce& voce = *s->corpo->voci[0];
    if (voce.pipeline.size() != 1 || voce.pipeline[0]->comandi.size() != 1 || voce.pipeline[0]->negata) return false;
    auto* cat = come<Semplice>(voce.pipeline[0]->comandi[0]);
    if (!cat || !cat->assegnazioni.empty() || cat->parole.size() != 1 || cat->redirezioni.size() != 1) return false;
    if (valore(*cat->parole[0]) != "cat") return false;
    const Redirezione& r = *cat->redirezioni[0];
    if (!r.documento || !r.documento->chiuso || r.fd >= 0) return false;
    // the delimiter in single quotes, a name
    const Sintassi::Parola& d = *r.bersaglio;
    if (d.parti.size() != 1 || d.parti[0]->tipo != Tipo::apici) return false;
    std::string_view nome = static_cast<const Apici*>(d.parti[0])->testo;
    if (nome.empty() || std::isdigit(static_cast<unsigned char>(nome[0]))) return false;
    for (char c : nome)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    return true;
}

bool messaggioSicuroParti(const Fetta<Parte*>& parti, uint32_t da) {
    return da < parti.size() && (soloTestoParti(parti, da) || messaggioDaCat(parti, da));
}

void scansioneMessaggio(const Semplice& s, size_t da, const std::vector<std::string>& lunghe,
                        const std::string& lettere, std::vector<Intervallo>& out) {
    const auto& w = s.parole;
    for (size_t i = da; i < w.size(); ++i) {
        std::string t = valore(*w[i]).value_or("");
        bool opzione = std::find(lunghe.begin(), lunghe.end(), t) != lunghe.end();
        if (!opzione && t.size() >= 2 && t[0] == '-') {
            bool lettereSole = true;
            for (size_t k = 1; k < t.size(); ++k) lettereSole = lettereSole && std::isalpha(static_cast<unsigned char>(t[k]));
            opzione = lettereSole && lettere.find(t.back()) != std::string::npos;
        }
        if (opzione) {
            if (i + 1 < w.size() && messaggioSicuroParti(w[i + 1]->parti, 0))
                out.push_back({w[i + 1]->posto.da, w[i + 1]->posto.a});
            ++i;
            continue;
        }
        // --message=TEXT written unquoted up to the "=": the text after it
        const auto& parti = w[i]->parti;
        if (parti.empty() || parti[0]->tipo != Tipo::letterale) continue;
        std::string_view primo = static_cast<const Letterale*>(parti[0])->testo;
        for (const std::string& l : lunghe) {
            std::string prefisso = l + "=";
            if (primo.substr(0, prefisso.size()) != prefisso) continue;
            size_t inizio = w[i]->posto.da + prefisso.size();
            bool sicuro = primo.size() > prefisso.size() ? soloTestoParti(parti) : messaggioSicuroParti(parti, 1);
            if (inizio < w[i]->posto.a && sicuro) out.push_back({inizio, w[i]->posto.a});
            break;
        }
    }
}

bool uscita(OperatoreRedirezione o) {
    using O = OperatoreRedirezione;
    return o == O::scrivi || o == O::scriviForzato || o == O::aggiungi || o == O::leggiScrivi || o == O::tutto ||
           o == O::tuttoAggiungi || o == O::duplicaUscita;
}

// The stretches of one simple command that are inert. `prosegue`: its output goes on
// down a pipe.
void daTogliere(const Semplice& s, bool prosegue, std::vector<Intervallo>& out) {
    if (s.parole.empty()) return;
    std::optional<std::string> nomeScritto = valore(*s.parole[0]);
    if (!nomeScritto) return;
    const std::string_view nome = Lessico::nomeProgramma(*nomeScritto);
    // Only these programs' words are ever masked.
    if (!Testo::unoDi(nome, {"echo", "printf", "cat", "tee", "git", "gh"})) return;

    std::vector<std::string> bersagli;
    for (const Redirezione* r : s.redirezioni) {
        if (!uscita(r->operatore)) continue;
        std::optional<std::string> b = valore(*r->bersaglio);
        // 2>&1, >&- : a descriptor, no file
        if (r->operatore == OperatoreRedirezione::duplicaUscita && b &&
            b->find_first_not_of("0123456789-") == std::string::npos)
            continue;
        bersagli.push_back(b.value_or("$"));
    }
    auto tuttiAccettabili = [&] {
        for (const std::string& b : bersagli)
            if (!bersaglioAccettabile(b)) return false;
        return true;
    };
    const auto& argomenti = s.parole;

    if (nome == "echo" || nome == "printf") {
        if (prosegue || argomenti.size() < 2 || !tuttiAccettabili()) return;
        for (uint32_t i = 1; i < argomenti.size(); ++i) {
            if (nome == "printf" && valore(*argomenti[i]) == "-v") return;
            if (argomenti[i]->assegnazione || !soloTestoParti(argomenti[i]->parti)) return;
        }
        for (uint32_t i = 1; i < argomenti.size(); ++i) out.push_back({argomenti[i]->posto.da, argomenti[i]->posto.a});
        return;
    }
    if (nome == "cat" || nome == "tee") {
        if (prosegue) return;
        if (nome == "tee")
            for (uint32_t i = 1; i < argomenti.size(); ++i) {
                std::string v = valore(*argomenti[i]).value_or("$");
                if (v.empty() || v[0] != '-') bersagli.push_back(v);
            }
        if (!tuttiAccettabili()) return;
        for (const Redirezione* r : s.redirezioni) {
            const Documento* d = r->documento;
            if (!d || !corpoInerte(*d)) continue;
            // The body goes, its delimiter line stays: without it a later reading would
            // take every line after the body for more body.
            if (d->corpo.a > d->corpo.da + 1) out.push_back({d->corpo.da, d->corpo.a - 1});
        }
        return;
    }
    if (nome == "git") {
        static const std::vector<std::string> conValore{"-C", "-c", "--git-dir", "--work-tree", "--namespace"};
        size_t i = 1;
        for (; i < argomenti.size(); ++i) {
            std::string t = valore(*argomenti[i]).value_or("");
            if (t.empty() || t[0] != '-') break;
            if (std::find(conValore.begin(), conValore.end(), t) != conValore.end()) ++i;
        }
        if (i >= argomenti.size()) return;
        std::string sotto = valore(*argomenti[i]).value_or("");
        if (sotto != "commit" && sotto != "tag") return;
        scansioneMessaggio(s, i + 1, {"--message"}, "m", out);
        return;
    }
    if (nome == "gh") {
        if (argomenti.size() < 3) return;
        std::string gruppo = valore(*argomenti[1]).value_or(""), sotto = valore(*argomenti[2]).value_or("");
        if (!Testo::unoDi(gruppo, {"pr", "issue"}) || !Testo::unoDi(sotto, {"create", "edit", "comment", "review", "close"}))
            return;
        scansioneMessaggio(s, 3, {"--body", "--title"}, "bt", out);
    }
}

struct Raccolta {
    std::vector<Intervallo> intervalli;
    bool aperto = false; // a here-document that never met its delimiter line
    // Compound commands whose output goes on down a pipe or into a redirection, and
    // function and coproc bodies (their output goes wherever they are called): nothing
    // inside them is masked.
    std::vector<Intervallo> chiusi;
    bool chiuso(const Nodo& n) const {
        for (const Intervallo& c : chiusi)
            if (n.posto.da >= c.da && n.posto.a <= c.a) return true;
        return false;
    }
};

} // namespace

// Every node's kind and range, in the walk's order: two readings that agree on these
// split the text alike.
std::vector<std::pair<Tipo, Sintassi::Intervallo>> forma(const Albero& a) {
    std::vector<std::pair<Tipo, Sintassi::Intervallo>> v;
    visita(a.radice(), [&](const Nodo& n) {
        v.emplace_back(n.tipo, n.posto);
        return true;
    });
    return v;
}

std::string mascheraDaAlbero(const std::string& comando) { return mascheraDaAlbero(leggi(comando)); }

std::string mascheraDaAlbero(const Albero& albero) {
    const std::string comando(albero.testo());
    if (!albero.leggibile()) return comando;
    // Where bash and dash may read the text differently, mask only when they agree.
    if (Lessico::Interno::dialettiDivergono(comando) && forma(leggi(comando, Dialetto::dash)) != forma(albero))
        return comando;
    Raccolta r;
    visita(albero.radice(), [&](const Nodo& n) {
        // Text inside a substitution is the output of code, and may become code.
        if (n.tipo == Tipo::sostituzione || n.tipo == Tipo::processo) return false;
        if (auto* d = come<Documento>(&n); d && !d->chiuso) r.aperto = true;
        if (auto* p = come<Pipeline>(&n)) {
            for (uint32_t k = 0; k < p->comandi.size(); ++k) {
                const Comando* c = p->comandi[k];
                bool prosegue = k + 1 < p->comandi.size();
                if (auto* s = come<Semplice>(c)) {
                    if (!r.chiuso(*s)) daTogliere(*s, prosegue, r.intervalli);
                } else if (prosegue || !c->redirezioni.empty() || c->tipo == Tipo::funzione ||
                           c->tipo == Tipo::coproc) {
                    r.chiusi.push_back({c->posto.da, c->posto.a});
                }
            }
        }
        return true;
    });
    if (r.aperto) return comando;
    return mascheraSicura(comando, r.intervalli);
}

} // namespace TestoInerte
