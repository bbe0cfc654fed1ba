#pragma once
// The block rules of a rules file, compiled, and a copy of them kept in the data folder
// so that a check does not parse and compile the whole file again. The copy is keyed by
// the rules file's bytes: an edit of the file takes effect at the very next check.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>
#include "espressione.h"
#include "json_file.h"

namespace RegoleCompilate {

// One usable row of "blocco", its texts as the file gives them (a text that is missing
// or not a text is nothing); the language is chosen by whoever shows them.
struct Riga {
    Espressione espressione; // "regex", case-insensitive, with match and depth limits
    std::string descrizione;
    std::optional<std::string> frase, fraseEn, effetto, effettoEn;
};

struct Insieme {
    std::vector<Riga> righe;
    std::vector<std::string> scartate; // "<descrizione>: <compile error>" of rows left out
};

// The rows of an already parsed rules file. A file that is not an object, a "blocco" that
// is not a list, or one element of it that is not an object gives none; rows without the
// two texts are skipped silently, rows whose pattern does not compile are noted.
Insieme da(const Json& file);

// A 64-bit digest of the rules file's bytes: the key of the stored copy.
uint64_t impronta(const std::string& testo);

// The bytes of the stored copy for a rules file with that digest; nothing when the
// patterns cannot be encoded. `leggi` takes them back, nothing when they do not belong to
// that digest, to this build or are damaged in any way (every length and a checksum are
// verified before a byte of a pattern is used).
std::optional<std::string> scrivi(const Insieme& insieme, uint64_t impronta);
std::optional<Insieme> leggi(const std::string& byte, uint64_t impronta);

// The rules of the file at `fileRegole`, through the copy at `copia`: used when it belongs
// to the file's current bytes, else compiled from the file and stored there again (0600,
// replaced atomically; a copy that cannot be written only costs the next check the
// compile). A copy that is a link, belongs to another user or is writable by others is
// never read. Nothing when the rules file cannot be read or is not JSON.
std::optional<Insieme> carica(const std::string& fileRegole, const std::string& copia);

} // namespace RegoleCompilate
