/*
 * Holds the welcome window's decisions as functions of the step number, apart from any drawing:
 * titles, which buttons a step offers, and their texts. Steps count from 0 to 5 in the order of
 * the titles, and step 1 is the one that applies the choice of agents. After applying, the error
 * list decides whether the window may move on.
 */
#include "navigazione_benvenuto.h"

#include "lingua.h"

namespace NavigazioneBenvenuto {

std::vector<std::string> titoli(bool italiano) {
    if (italiano) return {"Benvenuto", "AI", "Cartelle", "Avvisi", "Prova", "Fatto"};
    return {"Welcome", "AIs", "Folders", "Alerts", "Test", "Done"};
}

// The index starts at 0 and the shown number at 1: index 2 gives "3. Cartelle". An index outside
// the list gives an empty text.
std::string voce(const std::vector<std::string>& t, int i) {
    if (i < 0 || i >= static_cast<int>(t.size())) return {};
    return std::to_string(i + 1) + ". " + t[static_cast<size_t>(i)];
}

// The first step has nothing before it, and the last, 5, offers no way back.
bool indietro(int passo) { return passo >= 1 && passo <= 4; }

Azione azione(int passo) {
    if (passo == 1) return Azione::applica;
    if (passo == 0 || passo == 2 || passo == 3 || passo == 4) return Azione::avanti;
    // Step 5 lands here, as does any number outside the range.
    return Azione::inizia;
}

std::string etichettaAvanti(int passo) {
    switch (azione(passo)) {
    case Azione::applica: return L("Proteggi le AI scelte", "Protect the selected AIs");
    case Azione::inizia: return L("Inizia", "Start");
    case Azione::avanti: break;
    }
    return L("Avanti", "Next");
}

// An error is tolerated only when it begins with the name of an unselected agent followed by ": ".
// With "Uno" unselected, "Uno: x" is passed over, but "Uno Due: x" is not matched by that row. One
// error left unmatched stops the advance; an empty list allows it.
bool prosegueDopoApplica(const std::vector<RigaAgente>& righe, const std::vector<std::string>& errori) {
    for (const std::string& e : errori) {
        bool diUnoSpento = false;
        for (const RigaAgente& r : righe) {
            const std::string inizio = r.agente.nome + ": ";
            if (!r.scelto && e.compare(0, inizio.size(), inizio) == 0) {
                diUnoSpento = true;
                break;
            }
        }
        if (!diUnoSpento) return false;
    }
    return true;
}

std::string esitoProva(ProtocolloConferma::Risposta risposta) {
    if (risposta == ProtocolloConferma::Risposta::consenti)
        return L("Hai premuto «Consenti»: nella realtà l'AI avrebbe proseguito.",
                 "You pressed “Allow”: in real use the AI would have carried on.");
    // Every answer other than consenti is reported as a block.
    return L("Hai premuto «Blocca»: nella realtà l'AI si sarebbe fermata e ti avrebbe chiesto come procedere.",
             "You pressed “Block”: in real use the AI would have stopped and asked you how to proceed.");
}

std::string etichettaAggiornamenti(const std::string& host) {
    if (Lingua::italiano())
        return "Controlla gli aggiornamenti una volta al giorno (solo su " + host +
               ", senza inviare dati personali né statistiche)";
    return "Check for updates once a day (only on " + host + ", without sending personal data or statistics)";
}

} // namespace NavigazioneBenvenuto
