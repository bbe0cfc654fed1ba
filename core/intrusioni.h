#pragma once
// Ways around the user's answer that need no file of Sentora's: a program that presses keys or
// clicks (it can answer the confirmation window the agent itself caused), and a debugger or
// tracer attached to Sentora's processes, or a write into their memory (it can change what the
// app or a waiting hook does). Read from the operations of one command, however they are
// started (directly, in the background, later, through wrappers or a shell's -c string).
//
// The programs are listed once each, in the tables of intrusioni.cpp.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rischio.h"
#include "tocchi.h"

namespace Intrusioni {

inline constexpr const char* motivoInput = "tasti o clic simulati";
inline constexpr const char* motivoProcessi = "intervento sui processi di Sentora";

// The program presses keys, moves or clicks the mouse, or drives other programs' windows.
bool simulaInput(std::string_view programma);
// Words in code handed to an interpreter that reach the same: input libraries, ptrace calls.
std::optional<std::string_view> parolaDiCodice(std::string_view codice);

// Whether a run of this program is one `rischio` looks into (the others it passes over): input
// tools, terminal multiplexers handed commands, interpreters and shells handed code, debuggers
// and tracers.
bool programmaEsaminato(std::string_view programma);

// The reason the operations (and the touches of the same command) act on Sentora this way, or
// nothing. `comando` is the action's text, as the request shows it.
std::optional<Controllo::Rischio> rischio(const std::vector<Tocchi::Operazione>& operazioni,
                                          const std::vector<Tocchi::Tocco>& tocchi, const std::string& comando);

} // namespace Intrusioni
