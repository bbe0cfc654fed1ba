/*
 * Turns new safety-net cards into deletion notices and carries out the restores asked from them. A
 * card's id goes into viste_ when first seen, waits in inAttesa_ until it is settled, and the
 * paths of its notice then stay in recenti_, which both silences later cards and answers
 * giaAvvisato(). avvia() has to run before the first controlla(), or the cards already there would
 * be queued as new. A restore is a chain of callbacks that find their state again in inCorso_ by
 * card id: conflicts copy by copy, one question, the copies one at a time, then the result.
 */
#include "avviso_cancellazioni.h"

#include "lingua.h"
#include "percorsi.h"
#include "percorsi_app.h"

namespace {

constexpr auto attesaMinima = std::chrono::seconds(2);   // a card is first decided this old
constexpr auto abbandono = std::chrono::seconds(60);     // a card with no notice is let go
constexpr auto memoria = std::chrono::seconds(300);      // how long named paths block notices

// The path is this one or lies inside it.
bool sottoOUguale(const std::string& percorso, const std::string& cartella) {
    // The character after the folder's length must be a slash, so that a shared beginning is not
    // enough: /a/b contains /a/b/c but not /a/bc.
    return percorso == cartella ||
           (percorso.size() > cartella.size() && percorso.compare(0, cartella.size(), cartella) == 0 &&
            percorso[cartella.size()] == '/');
}

std::string listaNumeri(const std::vector<long long>& numeri) {
    std::string r = "[";
    // Numbers 3 and 5 give "[3, 5]", no numbers give "[]".
    for (size_t i = 0; i < numeri.size(); ++i) r += (i ? ", " : "") + std::to_string(numeri[i]);
    return r + "]";
}

} // namespace

AvvisoCancellazioni::AvvisoCancellazioni(Servizi servizi) : s_(std::move(servizi)) {}

OrologioApp& AvvisoCancellazioni::orologio() const { return s_.orologio ? *s_.orologio : OrologioApp::reale(); }

void AvvisoCancellazioni::scrivi(const std::string& riga) const {
    if (s_.annota)
        s_.annota(riga);
    else
        annota(riga);
}

void AvvisoCancellazioni::avvia() {
    // The ids are marked as seen without entering inAttesa_, which is what keeps them from ever
    // being decided.
    for (auto& id : s_.fonte->idRecenti(orologio().adesso())) viste_.insert(std::move(id));
}

void AvvisoCancellazioni::controlla() {
    const Orologio::Istante adesso = orologio().adesso();
    const Monotono ora = orologio().monotono();
    const auto id = s_.fonte->idRecenti(adesso);
    // insert() reports true only for an id not seen before, so a card is queued once and does not
    // come back after it is settled. Its age counts from this moment on the monotonic clock, not
    // from the card's own time.
    for (const auto& i : id)
        if (viste_.insert(i).second) inAttesa_.emplace(i, ora);
    // This stands before the early return so that old paths go away even when no card is waiting,
    // and before the decisions so that they no longer silence a new card.
    std::erase_if(recenti_, [&](const Recente& r) { return ora - r.quando > memoria; });
    if (inAttesa_.empty()) return;

    const std::vector<Json>& schede = s_.fonte->schede(id);
    // Ascending text order is creation order: of two cards naming the same files the older one
    // decides first.
    std::vector<std::pair<std::string, Monotono>> turno(inAttesa_.begin(), inAttesa_.end());
    // The loop walks a copy because decidi() erases from inAttesa_, which would invalidate the
    // iterator of a loop over the map itself.
    for (const auto& [scheda, primo] : turno) {
        const double eta = std::chrono::duration<double>(ora - primo).count();
        decidi(scheda, eta, schede, adesso, ora);
    }
}

void AvvisoCancellazioni::decidi(const std::string& id, double eta, const std::vector<Json>& schede,
                                 Orologio::Istante adesso, Monotono ora) {
    using Secondi = std::chrono::duration<double>;
    // A card is queued with age 0, so the check that finds it always stops here; with checks 2 s
    // apart the next one or the one after decides it.
    if (Secondi(eta) < attesaMinima) return;
    const Json* scheda = nullptr;
    for (const auto& s : schede)
        if (JSONFile::testoDi(s, "id") == std::optional<std::string>(id)) {
            scheda = &s;
            break;
        }
    std::optional<AvvisoCancellazione> avviso;
    if (scheda) avviso = ReteSicurezza::avvisoCancellazione(*scheda);
    // A card that is not among those read, or that gives no notice, stays queued and is tried
    // again at each check. Past 60 s it is dropped without a diary line.
    if (!avviso) {
        if (Secondi(eta) > abbandono) inAttesa_.erase(id);
        return;
    }
    // Only lines at or after the card's time can count as later; the rest need not be handed over.
    const auto da = ReteSicurezza::data(JSONFile::testoDi(*scheda, "ts")).value_or(Orologio::Istante::min());
    // When the card's time can't be read, the bound is the earliest possible instant and excludes
    // no line.
    const auto righe = s_.fonte->righeDa(adesso, da);
    // aspetta leaves the card queued for the next check. The other two answers take it out of
    // inAttesa_ first, so it is settled whatever follows.
    switch (ReteSicurezza::scelta(*scheda, *avviso, schede, righe, eta)) {
    case SceltaAvviso::aspetta:
        return;
    case SceltaAvviso::scarta:
        inAttesa_.erase(id);
        scrivi("avviso cancellazione " + id + ": non inviato (il comando non è partito o ne è seguito un altro)");
        return;
    case SceltaAvviso::avvisa:
        inAttesa_.erase(id);
        break;
    }
    // The notice is held back only if every one of its paths is covered. With /p/src remembered, a
    // card for /p/src/a and /p/src/b stays silent, while one for /p/src/a and /p/doc/c is
    // announced with both paths.
    bool giaDetti = !recenti_.empty();
    for (const auto& p : avviso->originali) {
        bool detto = false;
        for (const auto& r : recenti_) detto = detto || sottoOUguale(p, r.percorso);
        giaDetti = giaDetti && detto;
    }
    if (giaDetti) {
        scrivi("avviso cancellazione " + id + ": non inviato (stessi file già avvisati)");
        return;
    }
    // The paths are remembered before the switch and the mute are read, so a deletion decided
    // while notices are off also counts as told for later cards and for giaAvvisato().
    for (const auto& p : avviso->originali) recenti_.push_back({p, ora});
    const bool acceso = s_.acceso ? s_.acceso() : true;
    const bool muto = s_.silenziato ? s_.silenziato() : false;
    if (acceso && !muto && s_.invia) s_.invia(*avviso, id);
}

bool AvvisoCancellazioni::giaAvvisato(const std::string& percorso) const {
    // An entry is forgotten by the check that follows its 300 s; between two checks it must not
    // outlive them either.
    const Monotono ora = orologio().monotono();
    for (const auto& r : recenti_)
        if (ora - r.quando <= memoria && sottoOUguale(percorso, r.percorso)) return true;
    return false;
}

bool AvvisoCancellazioni::coperto(const std::optional<std::string>& agente, const std::optional<std::string>& comando) {
    // An absent agent or command must stop here: two empty optionals compare equal, so it would
    // otherwise match any card that lacks the same field.
    if (!agente || !comando || comando->empty()) return false;
    const auto& schede = s_.fonte->schede(s_.fonte->idRecenti(orologio().adesso()));
    for (const auto& s : schede) {
        if (JSONFile::testoDi(s, "agente") != agente || JSONFile::testoDi(s, "comando") != comando) continue;
        auto copie = s.find("copie");
        if (copie == s.end() || !copie->is_array()) continue;
        // The whole array is checked before any copy is read: one element that is not an object
        // rules the card out, even if another element is a deletion. The search then goes on with
        // the next card.
        bool soloOggetti = true;
        for (const auto& c : *copie) soloOggetti = soloOggetti && c.is_object();
        if (!soloOggetti) continue;
        for (const auto& c : *copie)
            if (JSONFile::testoDi(c, "operazione") == std::optional<std::string>("cancellazione")) return true;
    }
    return false;
}

void AvvisoCancellazioni::ripristina(const std::string& scheda, const std::vector<long long>& numeri) {
    if (inCorso_.count(scheda)) return;
    if (numeri.empty()) {
        // Only a response without usable copy numbers gets here: nothing to put back, and
        // saying "Restored" would be a lie.
        const std::string errore = L("nessuna copia da ripristinare", "no copy to restore");
        scrivi("rete: ripristino dalla notifica " + scheda + " [] → " + errore);
        if (s_.risultato) {
            auto [titolo, testo] = testiRisultato({}, errore);
            s_.risultato(titolo, testo);
        }
        return;
    }
    Ripristino r;
    r.numeri = numeri;
    // The entry must be in the map before the chain starts, because each step looks it up there
    // and stops if it is missing.
    inCorso_.emplace(scheda, std::move(r));
    prossimoConflitto(scheda);
}

void AvvisoCancellazioni::prossimoConflitto(const std::string& scheda) {
    auto it = inCorso_.find(scheda);
    if (it == inCorso_.end()) return;
    Ripristino& r = it->second;
    if (r.prossimo < r.numeri.size() && s_.conflitti) {
        // The counter moves on before the call because the service may answer at once: the
        // callback then re-enters this method, and the chain may even end and erase the entry. For
        // that reason r is not used after the call.
        const long long n = r.numeri[r.prossimo++];
        s_.conflitti(scheda, n, [this, scheda](std::vector<std::string> trovati) {
            auto it = inCorso_.find(scheda);
            if (it == inCorso_.end()) return;
            // Conflicts of all the copies are gathered, so that the user gets one question for the
            // whole card.
            for (auto& t : trovati) it->second.inMezzo.push_back(std::move(t));
            prossimoConflitto(scheda);
        });
        return;
    }
    // The second pass uses the same counter. Without the reset prossimoRipristino() would find it
    // at the end and finish with nothing put back.
    r.prossimo = 0;
    if (r.inMezzo.empty() || !s_.chiedi) {
        prossimoRipristino(scheda);
        return;
    }
    s_.chiedi(domanda(r.inMezzo), [this, scheda](bool sostituisci) {
        if (!inCorso_.count(scheda)) return;
        // A refusal gives up the whole card, including copies with nothing in their way, and posts
        // no result. Erasing the entry lets the same card be restored again later.
        if (!sostituisci) {
            scrivi("rete: ripristino " + scheda + " annullato (file con lo stesso nome)");
            inCorso_.erase(scheda);
            return;
        }
        prossimoRipristino(scheda);
    });
}

void AvvisoCancellazioni::prossimoRipristino(const std::string& scheda) {
    auto it = inCorso_.find(scheda);
    if (it == inCorso_.end()) return;
    Ripristino& r = it->second;
    if (r.prossimo >= r.numeri.size() || !s_.ripristina) {
        fine(scheda);
        return;
    }
    const long long n = r.numeri[r.prossimo++];
    // The next copy starts only from this callback, so two copies of one card are never put back
    // at the same time. A failure is recorded but does not stop the remaining copies.
    s_.ripristina(scheda, n, [this, scheda](ReteSicurezza::EsitoRipristino e) {
        auto it = inCorso_.find(scheda);
        if (it == inCorso_.end()) return;
        Ripristino& r = it->second;
        for (auto& p : e.ripristinati) r.ripristinati.push_back(std::move(p));
        // The last failure's text stands, even when a later copy went back fine.
        if (!e.ok) r.errore = e.errore.value_or(L("ripristino non riuscito", "restore failed"));
        prossimoRipristino(scheda);
    });
}

void AvvisoCancellazioni::fine(const std::string& scheda) {
    // The entry leaves the map before the result is posted, so ripristinoInCorso() is already
    // false when risultato runs. The extracted node keeps the data alive until the end of the
    // method.
    auto nodo = inCorso_.extract(scheda);
    if (nodo.empty()) return;
    const Ripristino& r = nodo.mapped();
    scrivi("rete: ripristino dalla notifica " + scheda + " " + listaNumeri(r.numeri) + " → " +
           r.errore.value_or("ok"));
    if (s_.risultato) {
        auto [titolo, testo] = testiRisultato(r.ripristinati, r.errore);
        s_.risultato(titolo, testo);
    }
}

AvvisoCancellazioni::Domanda AvvisoCancellazioni::domanda(const std::vector<std::string>& inMezzo) {
    Domanda d;
    const size_t n = inMezzo.size();
    const std::string quanti = std::to_string(n);
    d.messaggio = n == 1 ? L("Al suo posto c'è già un file con lo stesso nome",
                             "There's already a file with the same name in its place")
                         : L("Al loro posto ci sono già " + quanti + " file con lo stesso nome",
                             "There are already " + quanti + " files with the same name in their place");
    // Only the first file is named as the example, however many there are; the check on n keeps an
    // empty list from being indexed.
    const std::string nome = n ? Percorsi::ultimo(inMezzo[0]) : std::string();
    d.informativo = L("Per esempio «" + nome +
                          "». Sentora non li sostituisce senza chiedere. Se scegli «Sostituisci», la versione di "
                          "adesso viene prima salvata nella Rete di sicurezza.",
                      "For example \u201C" + nome +
                          "\u201D. Sentora doesn't replace them without asking. If you choose \u201CReplace\u201D, the current "
                          "version is saved in the Safety Net first.");
    d.nonSostituire = L("Non sostituire", "Don't replace");
    d.sostituisci = L("Sostituisci", "Replace");
    return d;
}

std::pair<std::string, std::string> AvvisoCancellazioni::testiRisultato(const std::vector<std::string>& ripristinati,
                                                                       const std::optional<std::string>& errore) {
    // One error decides the whole notice: files that did go back are not listed beside it.
    if (errore) return {L("Ripristino non riuscito", "Restore failed"), *errore};
    std::string nomi;
    // At most two names are shown: one file gives "a.", two give "a, b.", three or more give "a,
    // b…".
    for (size_t i = 0; i < ripristinati.size() && i < 2; ++i) nomi += (i ? ", " : "") + Percorsi::ultimo(ripristinati[i]);
    // A cut list ends with its ellipsis alone: "a, b…", never "a, b….".
    nomi += ripristinati.size() >= 3 ? "…" : ".";
    return {L("Ripristinato", "Restored"), L("Rimesso al suo posto: ", "Put back in place: ") + nomi};
}
