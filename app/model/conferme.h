#pragma once
// What the app answered, kept to confirm it to the hook. Anyone running as the user can write
// an answer file; only the app holds this memory, and the hook asks it over the app's socket
// (CanaleApp) before it takes an allowing answer or a 10-minute permission as the user's.
//
// Each answer is confirmed once, for the word the app wrote and while it is fresh; a
// "consenti-10" grants the request's folders until the expiry the hook names, at most ten
// minutes past the moment of the question. Nothing is written to disk: a restarted app
// confirms nothing older, so a permission from before it started is asked for again.
#include <map>
#include <string>
#include <vector>

#include "protocollo_conferma.h"

class Conferme {
public:
    // An answer the app wrote, at `quando` (seconds since 1970).
    void ricorda(const std::string& id, ProtocolloConferma::Risposta risposta, const std::vector<std::string>& cartelle,
                 double quando);
    // The reply line (without its line feed) to one question line from the hook, at `adesso`,
    // naming the data folder this app serves.
    std::string rispondi(const std::string& riga, double adesso, const std::string& cartellaDati = "");

    // How long after the answer the hook may still ask: its wait ends a second past the
    // deadline, and the question follows at once.
    static constexpr double validita = 120;

private:
    struct Risposta {
        ProtocolloConferma::Risposta parola;
        std::vector<std::string> cartelle;
        double quando = 0;
        bool confermata = false;
    };
    struct Permesso {
        std::string cartella;
        double scadenza = 0;
    };
    void sfoltisci(double adesso);

    std::map<std::string, Risposta> risposte_;
    std::vector<Permesso> permessi_;
};
