#pragma once
// What the welcome wizard shows and does on each page, with no display: the step titles, the
// back button, the forward button's label and action, whether a faulty apply may still move on,
// and the texts chosen by the model's state on the later pages.
#include <optional>
#include <string>
#include <vector>

#include "configurazione.h"
#include "protocollo_conferma.h"

namespace NavigazioneBenvenuto {

inline constexpr int pagine = 6;

enum class Azione { avanti, applica, inizia };

// The six step titles in the current language.
std::vector<std::string> titoli(bool italiano);
// "3. Cartelle": the entry of the step bar for page `i`.
std::string voce(const std::vector<std::string>& titoli, int i);
bool indietro(int passo);
Azione azione(int passo);
std::string etichettaAvanti(int passo);

// After an apply on page 1: true when the wizard goes on to page 2. A faultless apply goes on;
// so does one whose failures all belong to agents the user left switched off (an unreadable
// configuration fails to unlink as well as to link, and must not hold the user on the page for
// ever). `righeApplicate` are the rows as they were applied, `errori` the failure lines, each
// beginning with the agent's name.
bool prosegueDopoApplica(const std::vector<RigaAgente>& righeApplicate, const std::vector<std::string>& errori);

// Page 4: the result line for the answer given to the test request.
std::string esitoProva(ProtocolloConferma::Risposta risposta);

// Page 5: the update toggle's label with the update host.
std::string etichettaAggiornamenti(const std::string& host);

} // namespace NavigazioneBenvenuto
