#pragma once
// Deletion notices with Restore: every 2 s the safety-net cards of yesterday and today are looked
// at; each card written while the app runs is decided once (notify, wait, drop) with the core's
// decision, and a notice with a Restore action is posted. The paths that notices named are
// remembered for 300 s so that the generic notifications do not announce the same deletion again.
// A Restore asks first when files of the same name are in the way, then puts the copies back and
// posts the result.
//
// Everything runs on the main thread. What touches the desktop or takes time (posting, the
// question, the restore itself, which runs as a child process) comes in through `Servizi`, each
// answering later through a callback; tests pass synchronous fakes.
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "avviso_cancellazione.h"
#include "orologio_app.h"
#include "rete_sicurezza.h"
#include "schede_rete.h"

class AvvisoCancellazioni {
public:
    static constexpr const char* categoria = "sentora.cancellazione";
    static constexpr const char* azioneRipristina = "ripristina";
    static constexpr const char* chiave = "avvisoCancellazioni";

    // The conflict question: message, informative text and the two buttons, the first of which
    // ("don't replace") is the default.
    struct Domanda {
        std::string messaggio, informativo, nonSostituire, sostituisci;
    };

    struct Servizi {
        OrologioApp* orologio = nullptr; // nullptr: the real clock
        FonteSchede* fonte = nullptr;    // required
        std::function<bool()> acceso;     // the switch, read for every notice; empty: on
        std::function<bool()> silenziato; // the user muted notifications; empty: never
        // Posts the deletion notice of a card; writes its own diary line when the server answers.
        std::function<void(const AvvisoCancellazione&, const std::string& scheda)> invia;
        // The paths a restore of one copy would overwrite.
        std::function<void(const std::string& scheda, long long numero,
                           std::function<void(std::vector<std::string>)>)> conflitti;
        // Asks the conflict question; true: replace.
        std::function<void(const Domanda&, std::function<void(bool)>)> chiedi;
        // Puts one copy back.
        std::function<void(const std::string& scheda, long long numero,
                           std::function<void(ReteSicurezza::EsitoRipristino)>)> ripristina;
        // Posts the result notice.
        std::function<void(const std::string& titolo, const std::string& testo)> risultato;
        // The app's diary; empty: annota().
        std::function<void(const std::string&)> annota;
    };

    explicit AvvisoCancellazioni(Servizi servizi);

    // The process's one instance, wired to the desktop (built where the desktop services live).
    static AvvisoCancellazioni& shared();

    // Cards that exist now never give a notice. The caller then calls controlla() every 2 s.
    void avvia();
    void controlla();

    // A notice decided in the last 300 s named this path or a folder around it.
    bool giaAvvisato(const std::string& percorso) const;
    // A card of yesterday or today by exactly this agent and command holds a deletion copy.
    bool coperto(const std::optional<std::string>& agente, const std::optional<std::string>& comando);

    // The Restore action of a notice. A second Restore of a card whose restore is still running
    // is ignored.
    void ripristina(const std::string& scheda, const std::vector<long long>& numeri);
    bool ripristinoInCorso(const std::string& scheda) const { return inCorso_.count(scheda) != 0; }

    // Cards waiting for a decision (tests).
    size_t inAttesa() const { return inAttesa_.size(); }

    // The texts of the question for the files in the way (not empty).
    static Domanda domanda(const std::vector<std::string>& inMezzo);
    // The result notice: title and body.
    static std::pair<std::string, std::string> testiRisultato(const std::vector<std::string>& ripristinati,
                                                             const std::optional<std::string>& errore);

private:
    using Monotono = OrologioApp::Monotono;
    struct Recente {
        std::string percorso;
        Monotono quando;
    };
    struct Ripristino {
        std::vector<long long> numeri;
        size_t prossimo = 0;
        std::vector<std::string> inMezzo, ripristinati;
        std::optional<std::string> errore;
    };

    OrologioApp& orologio() const;
    void scrivi(const std::string& riga) const;
    void decidi(const std::string& id, double eta, const std::vector<Json>& schede, Orologio::Istante adesso,
                Monotono ora);
    void prossimoConflitto(const std::string& scheda);
    void prossimoRipristino(const std::string& scheda);
    void fine(const std::string& scheda);

    Servizi s_;
    std::set<std::string> viste_;
    std::map<std::string, Monotono> inAttesa_;
    std::vector<Recente> recenti_;
    std::map<std::string, Ripristino> inCorso_;
};
