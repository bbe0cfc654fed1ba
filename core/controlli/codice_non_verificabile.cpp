// Code that cannot be read before it runs: nested deeper or longer than can be read, text worked
// out only while the command runs (eval "$x", a download piped to a shell, an interpreter's
// computed command), code read from a descriptor (source /dev/stdin, source <(...)), or a file
// the line itself writes with what nobody can see and then runs. It could delete or change
// anything.
#include "regole.h"

#include <algorithm>

#include "../programmi.h"
#include "../testo.h"

namespace Controlli::Regole {

namespace {

Rischio ignoto(std::vector<std::string> bersagli, const Contesto& c) {
    Rischio r = Controllo::codiceIgnoto(std::move(bersagli));
    r.comando = c.testo;
    return r;
}

// A descriptor's contents: the agent's input, a pipe, a process substitution.
bool daDescrittore(const std::string& p) {
    return p == "/dev/stdin" || Testo::iniziaCon(p, "/dev/fd/") ||
           (Testo::iniziaCon(p, "/proc/") && p.find("/fd/") != std::string::npos);
}

// Code was read from what a run took in: runs of its own started from it.
bool letto(const Effetti::Effetti& e, int esecuzione) {
    return std::any_of(e.esecuzioni.begin(), e.esecuzioni.end(),
                       [esecuzione](const Effetti::Esecuzione& x) { return x.genitore == esecuzione; });
}

// The write is a program's output option (curl -o, wget -O), or a file the program names by
// itself (wget's and curl -O's name taken from the address): what it puts there is not in the line.
bool perOpzione(const Effetti::Effetti& e, const Effetti::Tocco& s) {
    if (s.esecuzione < 0 || s.tipo != Effetti::Tipo::scrivere) return false;
    const std::vector<std::string>& parole = e.esecuzioni[static_cast<size_t>(s.esecuzione)].argomenti;
    const Programmi::Letto l = Programmi::leggi(parole);
    if (std::any_of(l.opzioni.begin(), l.opzioni.end(), [&](const Programmi::OpzioneLetta& o) {
            return o.definizione && o.definizione->scrive && o.valore == s.scritto;
        }))
        return true;
    if (std::find(parole.begin(), parole.end(), s.scritto) != parole.end()) return false;
    const Programmi::Usi u = Programmi::usi(l);
    return std::any_of(u.bersagli.begin(), u.bersagli.end(), [&](const Programmi::Bersaglio& b) {
        return b.uso == Programmi::Uso::scrive && !b.sotto && b.parola == s.scritto;
    });
}

// A file run (sh x.sh, source x) that a program before it wrote with contents the line does not
// hold (a download), when nothing of it was read into runs of its own.
bool scrittoPrima(const Effetti::Effetti& e, size_t indice) {
    const Effetti::Tocco& t = e.tocchi[indice];
    if (!t.kernel || letto(e, t.esecuzione)) return false;
    for (size_t i = 0; i < indice; ++i) {
        const Effetti::Tocco& s = e.tocchi[i];
        if (s.kernel != t.kernel || s.esecuzione == t.esecuzione || s.esecuzione < 0) continue;
        // an output option (curl -o), a name the program made (wget URL), or the output of a
        // program that is no printing command poured into the file (curl URL > x.sh): what it
        // holds is not in the line
        if (perOpzione(e, s) || s.tipo == Effetti::Tipo::troncare) return true;
    }
    return false;
}

} // namespace

std::optional<Rischio> codiceNonVerificabile(const Effetti::Effetti& e, const Contesto& c) {
    // Text nested deeper or longer than the parser reads, or code the walk stopped short of
    // (eval in eval in eval…, calls nested past the bound): it could run anything.
    const Sintassi::Illeggibile* i = c.albero ? c.albero->illeggibile() : nullptr;
    const bool oltre = (i && (i->motivo == Sintassi::MotivoIlleggibile::troppoProfondo ||
                              i->motivo == Sintassi::MotivoIlleggibile::troppoGrande)) ||
                       std::any_of(e.ignoti.begin(), e.ignoti.end(), [](const Effetti::Ignoto& x) {
                           return x.causa == Effetti::Ignoto::Causa::limite && x.tipo == Effetti::Tipo::eseguire;
                       });
    if (oltre) {
        Rischio r = Controllo::comandoTroppoComplicato();
        r.comando = c.testo;
        return r;
    }
    std::vector<std::string> ignoti;
    for (const Effetti::Ignoto& i : e.ignoti)
        if (i.causa == Effetti::Ignoto::Causa::codice) Autotutela::aggiungiUna(ignoti, i.scritto);
    for (size_t i = 0; i < e.tocchi.size(); ++i) {
        const Effetti::Tocco& t = e.tocchi[i];
        if (t.tipo != Effetti::Tipo::eseguire) continue;
        if ((daDescrittore(t.percorso) && !letto(e, t.esecuzione)) || scrittoPrima(e, i)) Autotutela::aggiungiUna(ignoti, t.scritto);
    }
    if (ignoti.empty()) return std::nullopt;
    return ignoto(std::move(ignoti), c);
}

} // namespace Controlli::Regole
