#pragma once
// The channel on which the running app confirms what it answered. Files of the data folder
// cannot show who wrote them: an agent runs as the user and can write an answer or a
// permission as well as the app. So before the hook takes an allowing answer or a 10-minute
// permission as the user's, it asks the app over a local socket that only the app listens
// on, and checks that the process at the other end is the app of its own bundle.
//
// Who answers is told by the kernel, not by the answer: the hook asks for the credentials of
// every byte of the reply (SCM_CREDENTIALS), so the process that wrote it must be the one that
// listens, running the bundle's app. A process that shares or inherited the listening socket
// (forked before the listener exec'd our program, or handed the socket over) writes under its
// own pid and confirms nothing. Once the writer is known to be our program, its word is
// trusted for the data folder it serves: an app started with another data folder is not ours.
// What this cannot stop: a process that may ptrace the app (same user, no Yama restriction)
// can make the app itself write anything; that agent could as well click the app's buttons.
//
// The protocol: one JSON object per line each way, then the connection closes.
//   hook -> app  {"domanda":"risposta","id":<request id>,"parola":<answer word>,
//                 "nonce":<32 hex digits>[,"scadenza":<seconds since 1970>]}
//                "scadenza" only with "consenti-10": the expiry the hook is about to grant.
//   hook -> app  {"domanda":"permesso","cartella":<folder id>,"scadenza":<seconds>,
//                 "nonce":<32 hex digits>}
//   hook -> app  {"domanda":"vivo","nonce":<32 hex digits>}
//                whether the app runs at all, asked where its heartbeat alone says off.
//   app -> hook  {"nonce":<the same nonce>,"confermata":true|false,"dati":<its data folder>}
// A reply without the question's own nonce counts as no reply, so a reply meant for another
// question (or written before it was asked) never confirms this one.
#include <optional>
#include <string>
#include "json_file.h"

namespace CanaleApp {

// Where the app listens: "conferme.sock" in the data folder, or, when that path is too long
// for a socket name, "/tmp/sentora-<uid>-<16 hex digits of the data folder>.sock".
std::string percorso();
std::string percorsoPer(const std::string& cartellaDati);

// The app of the bundle that holds the running program: "<bundle>/Contents/MacOS/Sentora"
// with every link resolved, for a program at "<bundle>/Contents/Helpers/<name>". "" when the
// running program lies in no bundle (then no app can confirm anything).
std::string programmaApp();
// The same for a given program path.
std::string programmaAppPer(const std::string& programma);

// Why a question got no confirmation, for the hook's error note (Italian, as the note is).
enum class Esito { confermata, negata, nessunaApp, estranea, senzaRisposta, altraCartella };
std::string descrizione(Esito esito);

// A fresh nonce: 32 lower-case hexadecimal digits from the kernel's random source.
std::string nonce();

Json domandaRisposta(const std::string& id, const std::string& parola, const std::string& nonce,
                     std::optional<double> scadenza);
Json domandaPermesso(const std::string& cartella, double scadenza, const std::string& nonce);
Json domandaVivo(const std::string& nonce);
// Whether a question's outcome shows the app running: any reply of our app for our data
// folder, whatever it confirms.
bool rispostaDellApp(Esito esito);
Json replica(const std::string& nonce, bool confermata, const std::string& cartellaDati);

// Bytes of one line read either way; a longer line is no line.
inline constexpr size_t maxRiga = 4096;

// Sends one question to the socket at `socket` and waits up to `millisecondi` for the
// reply. Confirmed only when the listener runs under our user id, its program
// (/proc/<pid>/exe) is `programmaAtteso` (never when that is empty), every byte of the reply
// was written by that very process, and the reply carries the question's nonce, "confermata":
// true and, as "dati", the data folder `cartellaDati` (compared with links resolved).
// Never throws.
Esito chiedi(const Json& domanda, const std::string& socket, const std::string& programmaAtteso,
             const std::string& cartellaDati, int millisecondi = 3000);
// The same to the app of this program's bundle, at `percorso()`, for this data folder.
Esito chiedi(const Json& domanda);

} // namespace CanaleApp
