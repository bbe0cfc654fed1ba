#pragma once
// The language of the process, chosen once: the language the user chose in the app (the key
// "lingua" of the app's settings file, "it" or "en") when there is one; otherwise SENTORA_LINGUA
// when present (even empty), else the user's first preferred language (LANGUAGE, LC_ALL,
// LC_MESSAGES, LANG), else "en". So the hook, run by an agent whatever its environment, speaks
// the language the user reads in the app.
#include <optional>
#include <string>

namespace Lingua {
bool italiano();
std::string codice();   // "it" or "en"
std::string locale();   // "it_IT" or "en_US"
// For tests: the choice from given values, without touching the process state.
bool sceltaItaliano(const char* sentoraLingua, const char* language, const char* lcAll,
                    const char* lcMessages, const char* lang);
// The environment's language alone (the default before the user chooses one).
bool italianoDellAmbiente();

// The app's settings file: $XDG_CONFIG_HOME (when absolute), else $HOME/.config, then
// "it.vandrel.sentora.ini".
std::string fileImpostazioni();
// The key that holds the user's choice in that file.
inline constexpr const char* chiaveImpostazioni = "lingua";
// The choice stored in an INI text: true for "it...", false for "en...", nothing when the key
// is missing or holds anything else. Only the [General] section (or lines before any section)
// counts, as the app writes its top-level keys there.
std::optional<bool> sceltaNelTesto(const std::string& testo);
// The choice stored in the settings file, read now.
std::optional<bool> sceltaSalvata();

// From now on the process speaks this language (the showcase keeps its environment's
// language, whatever the user's settings say).
void fissa(bool italiano);
// Tests only: force the language (true Italian, false English), or nothing to go
// back to the environment's choice.
void impostaPerProve(int italiano); // 1, 0, or -1 for none
} // namespace Lingua

// A user-visible text in the language of the process; Italian first.
inline const std::string& L(const std::string& it, const std::string& en) {
    return Lingua::italiano() ? it : en;
}
