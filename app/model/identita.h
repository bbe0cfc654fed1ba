#pragma once
// Who the app is and where its bundle lies. One app id names the settings file, the autostart
// entry, the single-instance lock, the notification "desktop-entry" hint and the error domain.
#include <string>

namespace Identita {

inline constexpr const char* idApp = "it.vandrel.sentora";
inline constexpr const char* nomeApp = "Sentora";
// The maker's web domain, update host, site root and bundle-id prefix.
inline constexpr const char* dominioProduttore = "vandrel.it";
inline constexpr const char* hostAggiornamenti = "aggiornamenti.vandrel.it";
inline constexpr const char* radiceSito = "https://vandrel.it/";
inline constexpr const char* prefissoBundle = "it.vandrel.";

// The running program, from /proc/self/exe; "" when it cannot be read.
std::string programmaCorrente();
// The bundle folder "…/Sentora.app" holding the running program (two folders above
// Contents/MacOS/Sentora); "" when the program does not lie in a bundle's Contents/MacOS.
std::string cartellaBundle();
// Contents/Helpers/sentora-hook and Contents/Helpers/sentora-osserva of that bundle, and its
// Contents/Resources: one string each, everywhere (a different string would flip every linked
// agent to "to update").
std::string programmaHook();
std::string programmaOsservatore();
std::string cartellaRisorse();
// True when the bundle lies in an "Applications folder": "/opt/…" for a system-wide install or
// "<home>/Applications/…" for a per-user one (the slash is part of the test, so
// "<home>/ApplicationsOld" is not one).
bool inApplicazioni(const std::string& bundle, const std::string& casa);

} // namespace Identita
