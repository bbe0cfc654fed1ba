/*
 * Turns a batch of events into notification texts and log lines, without sending anything itself.
 * A first pass makes a notification for each agent action that needs attention; a second gathers
 * attributed deletions by project and agent, so that a mass deletion gives one notification per
 * group. The callbacks in `d` are optional and hold back what has been announced already.
 */
#include "avvisi.h"

#include "lingua.h"
#include "percorsi.h"
#include "percorsi_app.h"
#include "testo.h"

namespace Avvisi {

Esito decidi(const std::vector<Evento>& eventi, const Dipendenze& d) {
    Esito r;
    if (d.silenziato) return r;

    for (const Evento& e : eventi) {
        if (!e.eAgente() || e.attenzione.empty() || e.giaDecisa()) continue;
        if (e.esito == std::optional<std::string>("non-controllato-app-spenta")) continue;
        // The list is not empty here, so true means that every reason is the deletion one, in
        // either language.
        bool soloRm = true;
        for (const auto& m : e.attenzione) soloRm = soloRm && (m == motivoRmIt || m == motivoRmEn);
        if (soloRm && d.coperto && d.coperto(e.agente, e.comando)) {
            r.diario.push_back("avviso generico non inviato: la cancellazione ha già l'avviso con «Ripristina»");
            continue;
        }
        const std::string nome = nomeAgente(e.agente);
        r.notifiche.push_back({L(nome + " ha eseguito un'azione da guardare", nome + " ran an action worth a look"),
                               e.progettoLeggibile() + ": " + e.dettaglio() + "\n" + L("Motivo: ", "Reason: ") +
                                   Testo::unisci(e.attenzione, ", ")});
    }

    struct Gruppo {
        std::string progetto, agente;
        std::vector<const Evento*> eventi;
    };
    std::vector<Gruppo> gruppi;
    for (const Evento& e : eventi) {
        if (!e.eliminazione() || !e.attribuito) continue;
        if (d.giaAvvisato && d.giaAvvisato(e.percorso.value_or(""))) continue;
        Gruppo* g = nullptr;
        const std::string progetto = e.progettoLeggibile();
        for (auto& x : gruppi)
            if (x.progetto == progetto && x.agente == *e.attribuito) g = &x;
        // The pointer is looked up anew for each event, since emplace_back may move the groups and
        // leave an older pointer dangling.
        if (!g) g = &gruppi.emplace_back(Gruppo{progetto, *e.attribuito, {}});
        g->eventi.push_back(&e);
    }
    for (const Gruppo& g : gruppi) {
        const size_t n = g.eventi.size();
        const std::string nome = nomeAgente(g.agente);
        // A group is created together with its first event, so index 0 exists; the name stays
        // empty when that event has no path.
        const std::string file = g.eventi[0]->percorso ? Percorsi::ultimo(*g.eventi[0]->percorso) : std::string();
        const std::string quanti = std::to_string(n);
        Notifica x;
        x.titolo = n == 1 ? L("File eliminato in " + g.progetto, "File deleted in " + g.progetto)
                          : L(quanti + " file eliminati in " + g.progetto, quanti + " files deleted in " + g.progetto);
        x.testo = L("Probabilmente da " + nome + ". ", "Probably by " + nome + ". ") +
                  (n == 1 ? file : L("Primo: ", "First: ") + file);
        r.notifiche.push_back(std::move(x));
    }
    return r;
}

} // namespace Avvisi
