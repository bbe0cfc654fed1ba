#pragma once
// What the agent links' own files share (agenti.cpp, agenti_collegamento.cpp,
// agenti_stato.cpp); nothing outside Agenti includes this.
#include <string>
#include <vector>
#include "json_file.h"

namespace Agenti::Interno {

enum class Esito { ok, assente, errore };

// The whole content of a file (links followed). `assente` only when nothing is there.
Esito leggiTutto(const std::string& percorso, std::string& testo);

// A configuration file as read: missing, unreadable (or not an object), or its object.
struct Lettura {
    bool illeggibile = false;
    bool esiste = false;
    Json configurazione = Json::object();
    std::string testo; // the bytes as read
};
// A missing or blank file reads as an empty object; a dangling link counts as there.
Lettura leggi(const std::string& file);

// Whether the text holds a control character (the shell line could not carry it).
bool haControllo(const std::string& s);

// Every "statusMessage" text anywhere below `v`, in document order.
void testiDi(const Json& v, std::vector<std::string>& r);

// The paths matching a pattern, sorted; the path itself when it holds no "*".
std::vector<std::string> espandi(const std::string& modello);

// Either language's Codex status texts.
inline constexpr const char* logIt = "Sentora · registro delle azioni";
inline constexpr const char* logEn = "Sentora · action log";
inline constexpr const char* chkIt = "Sentora · controllo delle azioni rischiose";
inline constexpr const char* chkEn = "Sentora · risky action check";

} // namespace Agenti::Interno
