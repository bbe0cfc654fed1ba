#include "conferme.h"

#include <cmath>

#include "canale_app.h"
#include "cartelle_protette.h"
#include "json_file.h"

namespace {
// Two readings of one expiry, as a JSON number each way, differ by rounding at most.
constexpr double tolleranza = 1e-3;
// The hook fixes the expiry right after it read the answer: a little past our ten minutes.
constexpr double margine = 5;
// Answers kept at most: a flood of questions never grows the memory without end.
constexpr size_t maxRisposte = 1000;
} // namespace

void Conferme::ricorda(const std::string& id, ProtocolloConferma::Risposta parola,
                       const std::vector<std::string>& cartelle, double quando) {
    sfoltisci(quando);
    if (risposte_.size() >= maxRisposte) risposte_.erase(risposte_.begin());
    risposte_[id] = Risposta{parola, cartelle, quando, false};
}

void Conferme::sfoltisci(double adesso) {
    for (auto it = risposte_.begin(); it != risposte_.end();)
        it = adesso - it->second.quando > validita ? risposte_.erase(it) : std::next(it);
    std::erase_if(permessi_, [adesso](const Permesso& p) { return !(p.scadenza > adesso); });
}

std::string Conferme::rispondi(const std::string& riga, double adesso, const std::string& cartellaDati) {
    sfoltisci(adesso);
    const auto domanda = JSONFile::analizza(riga);
    if (!domanda || !domanda->is_object()) return *JSONFile::testo(CanaleApp::replica("", false, cartellaDati));
    const std::string nonce = JSONFile::testoDi(*domanda, "nonce").value_or("");
    const std::string tipo = JSONFile::testoDi(*domanda, "domanda").value_or("");
    auto numero = [&](const char* chiave) -> std::optional<double> {
        auto it = domanda->find(chiave);
        if (it == domanda->end() || !it->is_number()) return std::nullopt;
        double v = it->get<double>();
        return std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
    };
    bool si = false;
    if (nonce.empty()) {
        si = false;
    } else if (tipo == "risposta") {
        const std::string id = JSONFile::testoDi(*domanda, "id").value_or("");
        const auto parola = ProtocolloConferma::risposta(JSONFile::testoDi(*domanda, "parola").value_or(""));
        auto it = risposte_.find(id);
        if (it != risposte_.end() && !it->second.confermata && it->second.parola == parola) {
            if (parola == ProtocolloConferma::Risposta::consenti10) {
                auto scadenza = numero("scadenza");
                if (scadenza && *scadenza > adesso &&
                    *scadenza <= adesso + CartelleProtette::maxPermessoSecondi + margine) {
                    for (const std::string& c : it->second.cartelle) permessi_.push_back(Permesso{c, *scadenza});
                    si = true;
                }
            } else {
                si = numero("scadenza") == std::nullopt;
            }
            // One question per answer: a second one, whatever its nonce, is a replay.
            it->second.confermata = true;
        }
    } else if (tipo == "vivo") {
        // The hook asks where our heartbeat alone would say we are off: answering is the proof.
        si = true;
    } else if (tipo == "permesso") {
        const std::string cartella = JSONFile::testoDi(*domanda, "cartella").value_or("");
        auto scadenza = numero("scadenza");
        if (scadenza)
            for (const Permesso& p : permessi_)
                if (p.cartella == cartella && std::fabs(p.scadenza - *scadenza) < tolleranza) si = true;
    }
    return *JSONFile::testo(CanaleApp::replica(nonce, si, cartellaDati));
}
