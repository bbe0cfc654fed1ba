/*
 * Turns a safety-net card into a deletion notice and decides whether that notice is shown, held
 * back or dropped. avvisoCancellazione comes first: it keeps the card's deletions whose paths are
 * still missing from the disk and words the text. scelta then weighs that notice against the
 * agent's log lines, as gathered by righeDopo, and the other cards. No result is kept between
 * calls, so a card that got aspetta can be judged again with a higher age, and a path restored
 * meanwhile drops out of a newly built notice.
 */
#include "avviso_cancellazione.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "agenti.h"
#include "registrazione.h"
#include "file.h"
#include "lingua.h"
#include "percorsi.h"
#include "rete_sicurezza.h"
#include "rischio.h"
#include "testo.h"

namespace ReteSicurezza {
namespace {

// Stands in for a missing or unreadable time. A card without one counts as older than every line,
// while a line without one counts as older than any dated card.
Orologio::Istante passatoRemoto() { return Orologio::Istante::min(); }

} // namespace

std::optional<Orologio::Istante> data(const std::optional<std::string>& testo) {
    if (!testo) return std::nullopt;
    return Orologio::leggiInternet(*testo);
}

std::optional<AvvisoCancellazione> avvisoCancellazione(const Json& scheda) {
    if (!scheda.is_object()) return std::nullopt;
    auto agente = JSONFile::testoDi(scheda, "agente");
    if (!agente || *agente == "sentora") return std::nullopt;
    auto copie = scheda.find("copie");
    if (copie == scheda.end() || !copie->is_array()) return std::nullopt;
    // One malformed entry rejects the whole card before anything is counted, so the loop below can
    // treat each entry as an object.
    for (const auto& c : *copie)
        if (!c.is_object()) return std::nullopt;

    AvvisoCancellazione a;
    bool cartella = false;
    long long totale = 0;
    for (size_t i = 0; i < copie->size(); ++i) {
        const Json& c = (*copie)[i];
        auto op = JSONFile::testoDi(c, "operazione");
        auto orig = JSONFile::testoDi(c, "originale");
        if (!op || *op != "cancellazione" || !orig || Percorsi::esiste(*orig)) continue;
        // The position in the full "copie" array, not among the kept entries: if entry 0 is back
        // in place and entry 1 is missing, numeri holds 1.
        a.numeri.push_back(static_cast<long long>(i));
        a.originali.push_back(*orig);
        if (JSONFile::testoDi(c, "tipo") == std::optional<std::string>("cartella")) cartella = true;
        auto f = c.find("file");
        if (f != c.end() && f->is_number()) {
            // The clamp comes before the cast because converting a double outside the range of
            // long long is undefined behaviour. A count that is missing, not a number or not
            // finite adds 1.
            double v = f->get<double>();
            totale += std::isfinite(v) ? static_cast<long long>(std::clamp(v, -1e15, 1e15)) : 1;
        } else {
            totale += 1;
        }
    }
    // From here on originali has at least one element, which the [0] accesses below rely on.
    if (a.numeri.empty()) return std::nullopt;

    // The raw id remains as the name when no known agent matches it.
    std::string nome = *agente;
    for (const auto& ag : Agenti::tutti())
        if (ag.id == *agente) nome = ag.nome;

    const std::string primo = Percorsi::ultimo(a.originali[0]);
    const std::string t = std::to_string(totale);
    if (a.numeri.size() == 1 && cartella) {
        a.testo = L(nome + " ha cancellato la cartella " + primo + " (" + t + " file). Copia salvata.",
                    nome + " deleted the " + primo + " folder (" + t + " " + (totale == 1 ? "file" : "files") +
                        "). Copy saved.");
    } else if (a.numeri.size() == 1) {
        a.testo = L(nome + " ha cancellato il file " + primo + ". Copia salvata.",
                    nome + " deleted the file " + primo + ". Copy saved.");
    } else {
        std::string m = primo + ", " + Percorsi::ultimo(a.originali[1]);
        // The ellipsis follows the number of entries, while the figure in the text is the sum of
        // files. Two folders of 5 files each give "10 files (x, y)" with no ellipsis.
        if (a.numeri.size() >= 3) m += "…";
        a.testo = L(nome + " ha cancellato " + t + " file (" + m + "). Copia salvata.",
                    nome + " deleted " + t + " files (" + m + "). Copy saved.");
    }

    std::string cartellaProgetto = JSONFile::testoDi(scheda, "cwd").value_or(Percorsi::genitore(a.originali[0]));
    std::string progetto = Percorsi::ultimo(Controllo::radice(cartellaProgetto));
    a.titolo = L("Cancellazione in " + progetto, "Deleted in " + progetto);
    return a;
}

// The order of the tests matters: a logged run of the command shows the notice even when a later
// card covers the same paths or the card is still young.
SceltaAvviso scelta(const Json& scheda, const AvvisoCancellazione& avviso, const std::vector<Json>& altre,
                    const std::vector<Json>& righe, double eta) {
    const std::optional<std::string> a = JSONFile::testoDi(scheda, "agente");
    const Orologio::Istante q = data(JSONFile::testoDi(scheda, "ts")).value_or(passatoRemoto());

    std::vector<const Json*> dopo;
    for (const auto& r : righe) {
        if (JSONFile::testoDi(r, "agente") != a) continue;
        // A line with the very same time as the card is kept, since only strictly earlier ones are
        // skipped.
        if (data(JSONFile::testoDi(r, "ts")).value_or(passatoRemoto()) < q) continue;
        dopo.push_back(&r);
    }

    // 1. The agent logged the very command of the card: it ran, so the files went with it.
    if (auto cmd = JSONFile::testoDi(scheda, "comando")) {
        for (const Json* r : dopo)
            if (JSONFile::testoDi(*r, "comando") == cmd) return SceltaAvviso::avvisa;
    }

    // 2. A later card deletes the same place again: that card's notice speaks for both.
    const std::string id = JSONFile::testoDi(scheda, "id").value_or("");
    for (const auto& altra : altre) {
        // Ids are compared as text, so "later" relies on ids that sort by age. This also skips the
        // card itself and any card without an id.
        if (JSONFile::testoDi(altra, "id").value_or("") <= id) continue;
        if (JSONFile::testoDi(altra, "agente") == std::optional<std::string>("sentora")) continue;
        auto copie = altra.is_object() ? altra.find("copie") : altra.end();
        if (!altra.is_object() || copie == altra.end() || !copie->is_array()) continue;
        for (const auto& c : *copie) {
            if (JSONFile::testoDi(c, "operazione") != std::optional<std::string>("cancellazione")) continue;
            auto y = JSONFile::testoDi(c, "originale");
            if (!y) continue;
            for (const auto& x : avviso.originali) {
                // Matches the same path or either one inside the other. The added slash keeps /a/b
                // from matching /a/bc.
                if (x == *y || Testo::iniziaCon(x, *y + "/") || Testo::iniziaCon(*y, x + "/"))
                    return SceltaAvviso::scarta;
            }
        }
    }

    // 3. Too early to tell whether the command went through.
    if (eta < attesaEsito) return SceltaAvviso::aspetta;
    // 4. The agent went on without logging this command: it failed or never ran.
    if (scheda.is_object() && scheda.contains("comando") && !dopo.empty()) return SceltaAvviso::scarta;
    // Reached once the wait is over, when the card has no command to look for or the agent has
    // logged nothing since.
    return SceltaAvviso::avvisa;
}

std::string nomeScelta(SceltaAvviso s) {
    switch (s) {
    case SceltaAvviso::avvisa: return "avvisa";
    case SceltaAvviso::aspetta: return "aspetta";
    case SceltaAvviso::scarta: return "scarta";
    }
    return "aspetta";
}

std::vector<Json> righeDopo() { return righeDopo(std::chrono::system_clock::now()); }

std::vector<Json> righeDopo(Orologio::Istante adesso) {
    std::vector<Json> r;
    // Yesterday's file is needed around midnight: a card made at 23:59:58 and judged at 00:00:05
    // has its first log lines there.
    const std::string ieri = Registrazione::chiaveGiorno(Registrazione::giornoPrima(adesso));
    const std::string oggi = Registrazione::chiaveGiorno(adesso);
    for (const auto& g : {ieri, oggi}) {
        // The observer's file events can run to tens of thousands a day; an agent line always
        // holds the quoted word, so the rest are never parsed.
        Registrazione::righeDelFile(
            Registrazione::fileDelGiorno(g),
            [&](std::string_view riga) {
                auto j = JSONFile::analizza(std::string(riga));
                if (!j || !j->is_object()) return true;
                // The quoted word can also turn up elsewhere in a line, so the source is checked
                // again on the parsed object.
                if (JSONFile::testoDi(*j, "fonte") != std::optional<std::string>("agente")) return true;
                // Such a line records a decision taken before the run. Kept, it would pass
                // scelta's first test as proof that the command ran.
                if (JSONFile::testoDi(*j, "evento") == std::optional<std::string>("PreToolUse")) return true;
                r.push_back(std::move(*j));
                return true;
            },
            "\"agente\"");
    }
    return r;
}

} // namespace ReteSicurezza
