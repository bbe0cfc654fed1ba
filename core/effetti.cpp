// The entry of the evaluator and the readable dump of what it found.
#include "effetti.h"

#include <algorithm>
#include <set>

#include "effetti_valutatore.h"
#include "percorsi.h"

namespace Effetti {

namespace Interno {

// agente_ keeps the starting folder; radice copies it into the first environment, where cd can
// then change it without touching agente_.
Valutatore::Valutatore(const std::string& cwd) : agente_(cwd) {}

// The walk starts with one environment, and lista turns it into one for each way the line may end.
// Functions left uncalled are looked up in those final environments, so this step has to follow
// lista. If every way ended in an exit, vie is empty and there are none to walk.
void Valutatore::radice(const Sintassi::Albero& albero) {
    Ambiente a;
    a.cartella = agente_;
    Vie vie{std::move(a)};
    alberoOra_ = &albero;
    lista(&albero.radice(), vie);
    alberoOra_ = nullptr;
    // A function the line defines but never calls stays in the agent's shell, which may call
    // it later: its body is walked once, as code that may run, with arguments not known.
    for (size_t giro = 0; giro < 4; ++giro) {
        // Several ways may hold the same function, so each pointer is listed once; chiamate_ rules
        // out those already walked.
        std::vector<const Sintassi::Funzione*> mai;
        for (const Ambiente& x : vie)
            for (const auto& [nome, f] : x.funzioni)
                if (f && !chiamate_.count(f) && std::find(mai.begin(), mai.end(), f) == mai.end()) mai.push_back(f);
        if (mai.empty()) break;
        for (const Sintassi::Funzione* f : mai) {
            // Marked before the checks below, so that a function without a body is not collected
            // again on the next round.
            chiamate_.insert(f);
            if (!f->corpo || vie.empty()) continue;
            // The body gets a copy of the first way's environment, and what it changes there is
            // dropped: vie stays as the line left it.
            Vie dentro{vie.front()};
            dentro.front().posizionali.clear();
            dentro.front().posizionaliNoti = false;
            // The raise and the drop must stay paired around the walk, or what is walked
            // afterwards would count as uncertain too.
            ++incerti_;
            comando(*f->corpo, dentro, Descrittore{});
            --incerti_;
        }
    }
    // Text the parser gave up on belongs to no run, hence the -1, and could reach anywhere, hence
    // the empty root. The excerpt is cut at 200 bytes.
    if (const Sintassi::Illeggibile* x = albero.illeggibile())
        ignoto(Ignoto::Causa::illeggibile, std::string(albero.sorgente(*x)).substr(0, 200), "", Tipo::eseguire, -1);
    leggiScript();
    riempiDopo();
}

} // namespace Interno

Effetti valuta(const Sintassi::Albero& albero, const std::string& cwd) {
    Interno::Valutatore v(cwd);
    v.radice(albero);
    // risultato is a member of v, not a local variable, so without std::move the return would copy
    // every record.
    return std::move(v.risultato);
}

Effetti valuta(const std::string& comando, const std::string& cwd) {
    // The tree must live until valuta returns, since the evaluator holds pointers to its
    // functions. The records own their strings, so they outlive it.
    Sintassi::Albero albero = Sintassi::leggi(comando);
    return valuta(albero, cwd);
}

const char* nome(Tipo t) {
    // With no default case, a compiler that checks switches over enums can point out a Tipo added
    // without a word here.
    switch (t) {
    case Tipo::leggere: return "read";
    case Tipo::scrivere: return "write";
    case Tipo::troncare: return "truncate";
    case Tipo::cancellare: return "delete";
    case Tipo::eseguire: return "run";
    case Tipo::segnalare: return "signal";
    case Tipo::configurare: return "configure";
    }
    return "?";
}

const char* nome(Ignoto::Causa c) {
    switch (c) {
    case Ignoto::Causa::variabile: return "value";
    case Ignoto::Causa::sostituzione: return "substitution";
    case Ignoto::Causa::cartella: return "folder";
    case Ignoto::Causa::programma: return "program";
    case Ignoto::Causa::codice: return "code";
    case Ignoto::Causa::operandi: return "operands";
    case Ignoto::Causa::limite: return "limit";
    case Ignoto::Causa::illeggibile: return "unreadable";
    }
    return "?";
}

namespace {

const char* nome(Come c) {
    switch (c) {
    case Come::funzione: return "function";
    case Come::builtin: return "builtin";
    case Come::percorso: return "program";
    case Come::ignoto: return "unknown";
    }
    return "?";
}

const char* nome(Ingresso::Da d) {
    switch (d) {
    // descrivi leaves out the whole input part for an inherited input, so this empty word is not
    // printed.
    case Ingresso::Da::ereditato: return "";
    case Ingresso::Da::testo: return "text";
    case Ingresso::Da::file: return "file";
    case Ingresso::Da::tubo: return "pipe";
    case Ingresso::Da::ignoto: return "unknown";
    }
    return "?";
}

// Control characters shown as escapes, so a dump stays one line per record.
std::string pulito(const std::string& t) {
    std::string r;
    for (char c : t) {
        if (c == '\n') r += "\\n";
        else if (c == '\t') r += "\\t";
        else if (static_cast<unsigned char>(c) < 0x20) r += '?';
        else r += c;
    }
    return r;
}

} // namespace

std::string descrivi(const Effetti& e) {
    std::string r;
    for (size_t i = 0; i < e.esecuzioni.size(); ++i) {
        const Esecuzione& x = e.esecuzioni[i];
        // A plain run of ls -l in /tmp, with name lookup left to PATH, reads "run 0: program ls
        // [ls -l] in /tmp". The number is the index that "from" and "(run N)" refer to.
        r += "run " + std::to_string(i) + ": " + nome(x.come) + " " + (x.nome.empty() ? "?" : x.nome);
        if (!x.percorso.empty()) r += " at " + x.percorso;
        r += " [";
        for (size_t k = 0; k < x.argomenti.size(); ++k) {
            if (k) r += ' ';
            // ignote holds positions in argomenti, so the test is on the index and not on the
            // text. An unknown $x is shown as ?$x.
            const bool ignota = std::find(x.ignote.begin(), x.ignote.end(), k) != x.ignote.end();
            r += ignota ? "?" + pulito(x.argomenti[k]) : pulito(x.argomenti[k]);
        }
        r += "] in " + (x.cartella ? *x.cartella : std::string("?"));
        if (!x.involucri.empty()) {
            r += " via";
            for (const std::string& v : x.involucri) r += " " + v;
        }
        for (const std::string& a : x.assegnazioni) r += " env " + pulito(a);
        if (x.ingresso.da != Ingresso::Da::ereditato) {
            r += std::string(" input ") + nome(x.ingresso.da);
            // Only these two origins carry a text worth showing; for a pipe or an unknown input
            // the word alone is printed.
            if (x.ingresso.da == Ingresso::Da::testo || x.ingresso.da == Ingresso::Da::file)
                r += x.ingresso.noto ? " \"" + pulito(x.ingresso.testo) + "\"" : " ?";
        }
        if (x.genitore >= 0) r += " from " + std::to_string(x.genitore);
        if (x.operandiDaIngresso) r += " +operands";
        if (x.certezza == Certezza::forse) r += " maybe";
        r += "\n";
    }
    for (const Tocco& t : e.tocchi) {
        r += std::string(nome(t.tipo)) + " " + t.percorso;
        // An arrow appears only when it adds something: "?" if the kernel's path could not be
        // worked out, or the real path if links make it differ from the named one.
        if (!t.kernel) r += " -> ?";
        else if (*t.kernel != t.percorso) r += " -> " + *t.kernel;
        if (t.sotto) r += " below";
        if (t.figlio) r += " child";
        if (t.jolly) r += " pattern";
        if (t.certezza == Certezza::forse) r += " maybe";
        r += " (run " + std::to_string(t.esecuzione) + ")\n";
    }
    for (const Dopo& d : e.dopo) r += "later " + d.percorso + (d.noto ? " \"" + pulito(d.testo) + "\"" : " ?") + "\n";
    for (const Ignoto& i : e.ignoti) {
        r += std::string("unknown ") + nome(i.causa) + " " + nome(i.tipo) + " \"" + pulito(i.scritto) + "\" below " +
             (i.radice.empty() ? std::string("anywhere") : i.radice);
        if (i.certezza == Certezza::forse) r += " maybe";
        r += " (run " + std::to_string(i.esecuzione) + ")\n";
    }
    return r;
}

} // namespace Effetti
