#pragma once
// Reading, rendering and atomically writing JSON files.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

using Json = nlohmann::json;

namespace JSONFile {

// Parses text as JSON without throwing; nothing for invalid text. The top-level
// value may be anything (callers check the type they need).
std::optional<Json> analizza(const std::string& testo);
// An agent's hook input, read whatever its depth: the parser itself never recurses, and the
// value keeps `profonditaIngresso` levels of arrays and objects, an array or object opening
// deeper standing as null. The hook reads a few keys near the top, and a value that deep is
// then still safe to copy, render and compare (each recurses once per level). Nothing for
// text that is not JSON.
inline constexpr int profonditaIngresso = 512;
std::optional<Json> analizzaIngresso(const std::string& testo);
// The file parsed as JSON; nothing when missing, unreadable, empty or invalid.
std::optional<Json> leggi(const std::string& percorso);
// Compact (no white space) or pretty (indented, keys sorted) text of an object or
// array; nothing for any other value. Slashes are never escaped; invalid UTF-8 in
// strings is replaced, never thrown.
std::optional<std::string> testo(const Json& valore, bool bello = false);
// Writes the text plus one line feed through a 0600 temporary sibling and a rename;
// true only when every byte was written and the rename succeeded. A failed write
// removes its temporary file and leaves the target untouched. Creates no folders.
bool scrivi(const Json& valore, const std::string& percorso, bool bello = true);

// Lenient readers: the value under `chiave` when it has the wanted type.
std::optional<std::string> testoDi(const Json& oggetto, const std::string& chiave);

} // namespace JSONFile
