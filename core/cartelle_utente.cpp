#include "cartelle_utente.h"

#include "file.h"
#include "percorsi.h"

namespace CartelleUtente {
namespace {

// One value of user-dirs.dirs: "$HOME/Scrivania" or "/abs/path", in double quotes.
std::optional<std::string> valoreDi(std::string v, const std::string& casa) {
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t' || v.back() == '\r')) v.pop_back();
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') {
        std::string dentroApici;
        for (size_t i = 1; i + 1 < v.size(); ++i) {
            if (v[i] == '\\' && i + 2 < v.size()) ++i;
            dentroApici += v[i];
        }
        v = dentroApici;
    }
    if (v.rfind("${HOME}", 0) == 0) v = casa + v.substr(7);
    else if (v.rfind("$HOME", 0) == 0) v = casa + v.substr(5);
    if (v.empty() || v[0] != '/' || v.find('$') != std::string::npos) return std::nullopt;
    std::string n = Percorsi::normale(v);
    // "$HOME/" is how a user folder is switched off; never protect the home itself.
    if (Percorsi::dentro(casa, n)) return std::nullopt;
    return n;
}

} // namespace

Cartelle leggi(const std::string& casa, const std::string& percorso) {
    Cartelle c;
    // Read whole with the plain file reader: a stream would cost every hook run the C++
    // locale's start-up, and would block on a FIFO put in the file's place.
    const std::string testo = File::leggiRegolare(percorso).value_or("");
    for (size_t prossima = 0; prossima < testo.size();) {
        size_t fine = testo.find('\n', prossima);
        if (fine == std::string::npos) fine = testo.size();
        std::string riga = testo.substr(prossima, fine - prossima);
        prossima = fine + 1;
        size_t da = riga.find_first_not_of(" \t");
        if (da == std::string::npos || riga[da] == '#') continue;
        size_t uguale = riga.find('=', da);
        if (uguale == std::string::npos) continue;
        std::string chiave = riga.substr(da, uguale - da);
        while (!chiave.empty() && (chiave.back() == ' ' || chiave.back() == '\t')) chiave.pop_back();
        std::optional<std::string>* dove = nullptr;
        if (chiave == "XDG_DOCUMENTS_DIR") dove = &c.documenti;
        else if (chiave == "XDG_DESKTOP_DIR") dove = &c.scrivania;
        else if (chiave == "XDG_DOWNLOAD_DIR") dove = &c.download;
        else if (chiave == "XDG_PICTURES_DIR") dove = &c.immagini;
        if (!dove) continue;
        std::string valore = riga.substr(uguale + 1);
        size_t inizio = valore.find_first_not_of(" \t");
        *dove = valoreDi(inizio == std::string::npos ? std::string() : valore.substr(inizio), casa);
    }
    return c;
}

std::string file(const std::string& casa) { return casa + "/.config/user-dirs.dirs"; }

} // namespace CartelleUtente
