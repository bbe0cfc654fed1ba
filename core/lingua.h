#pragma once
// The language of the process, chosen once: SENTORA_LINGUA when present (even empty),
// else the user's first preferred language (LANGUAGE, LC_ALL, LC_MESSAGES, LANG), else "en".
#include <string>

namespace Lingua {
bool italiano();
std::string codice();   // "it" or "en"
std::string locale();   // "it_IT" or "en_US"
// For tests: the choice from given values, without touching the process state.
bool sceltaItaliano(const char* sentoraLingua, const char* language, const char* lcAll,
                    const char* lcMessages, const char* lang);
// Tests only: force the language (true Italian, false English), or nothing to go
// back to the environment's choice.
void impostaPerProve(int italiano); // 1, 0, or -1 for none
} // namespace Lingua

// A user-visible text in the language of the process; Italian first.
inline const std::string& L(const std::string& it, const std::string& en) {
    return Lingua::italiano() ? it : en;
}
