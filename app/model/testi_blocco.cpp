/*
 * Builds the confirmation window's wording and row data from a request, in Italian or English, and
 * holds no state of its own. The target rows and the line counting the rest share the limit
 * righeMassime, so together they account for the whole list. The disk is consulted only to tell
 * folders from files.
 */
#include "testi_blocco.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "lingua.h"
#include "percorsi.h"
#include "percorsi_app.h"

namespace TestiBlocco {

// Works on UTF-8 bytes and copies whatever it doesn't recognise unchanged, including malformed or
// cut-off sequences.
std::string bidiVisibile(const std::string& t) {
    std::string fuori;
    fuori.reserve(t.size());
    auto tag = [&](unsigned codice) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "[U+%04X]", codice);
        fuori += buf;
    };
    for (size_t i = 0; i < t.size(); ++i) {
        const auto b = [&](size_t k) { return static_cast<unsigned char>(t[k]); };
        if (b(i) == 0xD8 && i + 1 < t.size() && b(i + 1) == 0x9C) {  // U+061C
            tag(0x061C);
            // Skips the second byte; the loop's own step passes the first.
            i += 1;
            continue;
        }
        if (b(i) == 0xE2 && i + 2 < t.size()) {
            // Joins the payload bits of a three-byte sequence: E2 80 AE gives 0x2000 | 0x000 |
            // 0x2E, that is U+202E.
            const unsigned codice = ((b(i) & 0x0Fu) << 12) | ((b(i + 1) & 0x3Fu) << 6) | (b(i + 2) & 0x3Fu);
            // Masking alone would let malformed bytes pass for a control, so both must be real
            // continuation bytes (10xxxxxx).
            const bool continua = (b(i + 1) & 0xC0) == 0x80 && (b(i + 2) & 0xC0) == 0x80;
            if (continua && (codice == 0x200E || codice == 0x200F || (codice >= 0x202A && codice <= 0x202E) ||
                             (codice >= 0x2066 && codice <= 0x2069))) {
                tag(codice);
                i += 2;
                continue;
            }
        }
        fuori += t[i];
    }
    return fuori;
}

std::string titolo(const Richiesta& r) {
    return nomeAgente(r.agente) + L(" vuole ", " wants to ") + r.frase;
}

std::string rigaProgetto(const Richiesta& r) {
    return L("Sta lavorando nel progetto ", "Working in the project ") + r.progetto;
}

std::vector<RigaBersaglio> righeBersagli(const std::vector<std::string>& bersagli,
                                         const std::vector<CartellaProtetta>& protette) {
    std::vector<RigaBersaglio> righe;
    for (size_t i = 0; i < bersagli.size() && i < righeMassime; ++i) {
        const std::string& p = bersagli[i];
        std::error_code ec;
        // The error_code overload returns false for a missing or unreadable path instead of
        // throwing. A protected root still counts as a folder through the loop below, even when it
        // isn't on disk.
        bool cartella = std::filesystem::is_directory(p, ec);
        for (const CartellaProtetta& c : protette)
            cartella = cartella || std::find(c.percorsi.begin(), c.percorsi.end(), p) != c.percorsi.end();
        righe.push_back({Percorsi::ultimo(p), "in " + Percorsi::leggibile(Percorsi::genitore(p)), cartella});
    }
    return righe;
}

std::optional<std::string> altriBersagli(size_t quanti) {
    // Also keeps the unsigned subtraction below from wrapping. Six targets give "… and 2 more".
    if (quanti <= righeMassime) return std::nullopt;
    const std::string n = std::to_string(quanti - righeMassime);
    return Lingua::italiano() ? "… e altri " + n : "… and " + n + " more";
}

std::string contoAllaRovescia(std::int64_t restanti) {
    const std::string n = std::to_string(restanti);
    return Lingua::italiano() ? "Senza risposta, tra " + n + " s l'azione viene bloccata."
                              : "Without an answer, the action is blocked in " + n + " s.";
}

// The password id is set aside wherever it stands in the list, so it is named last. With no folder
// names, an empty list included, the label speaks of passwords and keys only.
std::string dieciMinuti(const std::vector<std::string>& cartelle, const std::vector<CartellaProtetta>& elenco) {
    std::vector<std::string> nomi;
    bool password = false;
    for (const std::string& id : cartelle) {
        if (id == CartelleProtette::idPassword) {
            password = true;
            continue;
        }
        auto trovata = std::find_if(elenco.begin(), elenco.end(), [&](const CartellaProtetta& c) { return c.id == id; });
        // An id no longer in the list is shown by its last path component.
        nomi.push_back(trovata != elenco.end() ? trovata->nome : Percorsi::ultimo(id));
    }
    if (nomi.empty()) return L("Consenti password e chiavi per 10 minuti", "Allow passwords and keys for 10 minutes");
    std::string lista = nomi.front();
    // Names A, B and C give "A, B and C"; the password suffix then makes it "A, B and C and
    // passwords".
    for (size_t i = 1; i < nomi.size(); ++i)
        lista += (i + 1 == nomi.size() ? L(" e ", " and ") : std::string(", ")) + nomi[i];
    if (password) lista += L(" e password", " and passwords");
    return L("Consenti per 10 minuti in ", "Allow for 10 minutes in ") + lista;
}

double limiteParte(double utile, bool conCartelle) {
    // A usable height of 600 leaves 280 with folders and 320 without. The floor of 160 takes over
    // below 480 and 440 respectively.
    return std::max(utile - (conCartelle ? 320 : 280), 160.0);
}

} // namespace TestiBlocco
