/*
 * Words an event for display and hashes it. The texts are worked out from the fields at each call
 * and stored nowhere: an event with `agente` is told by its tool, command and files, one without
 * it by its action and path. A restore by the safety net is logged as an agent's action too, so it
 * is recognised first and worded apart.
 */
#include "evento.h"

#include <functional>

#include "lingua.h"
#include "percorsi.h"
#include "percorsi_app.h"
#include "testo.h"

// A permission given shortly before wins over `esito`. An outcome outside the listed words gives
// no text, the same as none at all.
std::optional<std::string> Evento::decisione() const {
    if (consentitaPrima) return L("Consentita da te", "Allowed by you");
    if (!esito) return std::nullopt;
    if (*esito == "bloccato") return L("Bloccata da te", "Blocked by you");
    if (*esito == "bloccato-senza-risposta")
        return L("Bloccata (nessuna risposta in tempo)", "Blocked (no answer in time)");
    if (*esito == "consentito") return L("Consentita da te", "Allowed by you");
    return std::nullopt;
}

// A deletion attributed to an agent counts even with no reason in `attenzione` and whatever was
// decided; other events need a reason that is still undecided.
bool Evento::daGuardare() const {
    return (!attenzione.empty() && !giaDecisa()) || (eliminazione() && attribuito.has_value());
}

std::string Evento::chi() const {
    // The names the user knows the agents by, as the windows' headers say them.
    if (agente) return nomeAgente(*agente);
    if (attribuito) return certo ? nomeAgente(*attribuito) : nomeAgente(*attribuito) + L(" (probabile)", " (probable)");
    return "—";
}

std::string Evento::progettoLeggibile() const {
    const std::string& p = progetto.str();
    return !p.empty() && p[0] == '/' ? Percorsi::leggibile(p) : p;
}

namespace {

// The safety net's own restore, logged in the log's words ("Rete di sicurezza", "ripristino di <id>").
const std::string strumentoRete = "Rete di sicurezza", comandoRipristino = "ripristino di ";

// Compares with words stored in the log, which do not follow the interface's language: passing
// them through L would break the match in English.
bool ripristino(const Evento& e) {
    return e.agente == "sentora" && e.strumento == strumentoRete && e.comando &&
           Testo::iniziaCon(*e.comando, comandoRipristino);
}

} // namespace

std::string Evento::cosa() const {
    // Tested before `agente`, since a restore has an agent and would otherwise show the log's own
    // word.
    if (ripristino(*this)) return L("Rete di sicurezza", "Safety net");
    if (agente) return strumento.value_or("");
    // The log's words for what the observer saw, said in the interface's language.
    static const struct {
        const char *parola, *it, *en;
    } azioni[] = {{"creato", "file creato", "file created"},
                  {"modificato", "file modificato", "file modified"},
                  {"eliminato", "file eliminato", "file deleted"},
                  {"rinominato-da", "file rinominato", "file renamed"},
                  {"scritto", "file scritto", "file written"}};
    // A missing or unknown action matches no row and gets the general text below.
    for (const auto& a : azioni)
        if (azione == a.parola) return L(a.it, a.en);
    return L("file toccato", "file touched");
}

std::string Evento::dettaglio() const {
    if (agente) {
        std::string t;
        if (ripristino(*this)) {
            // What came back, where the user knows it; the card's id is the store's business.
            std::vector<std::string> leggibili;
            for (const auto& f : file) leggibili.push_back(Percorsi::leggibile(f));
            t = leggibili.empty() ? L("ripristino dalla Rete di sicurezza", "restore from the Safety Net")
                                  : L("ripristinato ", "restored ") + Testo::unisci(leggibili, ", ");
        } else if (comando) {
            t = *comando;
        } else {
            std::vector<std::string> leggibili;
            for (const auto& f : file) leggibili.push_back(Percorsi::leggibile(f));
            t = Testo::unisci(leggibili, ", ");
        }
        // An agent event with an empty command, or with neither command nor files, shows its
        // tool's name.
        return t.empty() ? strumento.value_or("") : t;
    }
    return percorso ? Percorsi::leggibile(*percorso) : std::string();
}

std::string Evento::dettaglioBreve() const {
    if (quanti > 1 && cartellaComune) {
        return std::to_string(quanti) + L(" file — in ", " files — in ") + Percorsi::leggibile(*cartellaComune);
    }
    if (!agente && percorso) {
        std::string cartella = Percorsi::genitore(*percorso);
        const std::string radice = PercorsiApp::cartellaProgetti() + "/";
        // With the projects folder at /home/u/P, the file /home/u/P/sito/src/a.cpp has its folder
        // cut to sito/src. A file lying right in /home/u/P keeps the whole folder, as its parent
        // lacks the final slash of `radice`.
        if (Testo::iniziaCon(cartella, radice)) cartella.erase(0, radice.size());
        return Percorsi::ultimo(*percorso) + " — in " + Percorsi::leggibile(cartella);
    }
    return dettaglio();
}

const Parola& Evento::progettoIgnoto() {
    static const Parola p("?");
    return p;
}

namespace {
// The result depends on the order of the calls, so the same text moved to another field normally
// changes the hash.
void mescola(std::size_t& h, std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); }
// Pooled texts carry the hash of their content.
void mescolaNome(std::size_t& h, const Nome& n) {
    mescola(h, n.has_value());
    if (n) mescola(h, n.hash());
}
} // namespace

// Equal events must hash equally: mix in a field only if equality compares it too.
std::size_t std::hash<Evento>::operator()(const Evento& e) const noexcept {
    std::size_t h = std::hash<long long>{}(e.id);
    mescola(h, std::hash<long long>{}(e.data.time_since_epoch().count()));
    mescolaNome(h, e.agente);
    mescolaNome(h, e.strumento);
    mescolaNome(h, e.comando);
    mescola(h, e.file.hash());
    mescolaNome(h, e.cwd);
    mescolaNome(h, e.esito);
    mescolaNome(h, e.azione);
    mescolaNome(h, e.percorso);
    mescola(h, e.progetto.hash());
    mescola(h, e.progetti.hash());
    mescola(h, e.attenzione.hash());
    mescolaNome(h, e.attribuito);
    mescola(h, e.certo);
    mescola(h, e.consentitaPrima);
    mescola(h, static_cast<std::size_t>(e.quanti));
    mescolaNome(h, e.cartellaComune);
    mescola(h, e.sostituito);
    return h;
}

// A new field that takes the event past 72 bytes stops the build here.
static_assert(sizeof(Evento) <= 72, "an event of a busy day stays small");
