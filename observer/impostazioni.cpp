/*
 * Turns a home folder into the observer's paths, loads or creates the settings there, and answers
 * the questions about paths and exclusions. caricaConfig drives the loading: it makes the folders,
 * reads and decodes the file, and falls back on the defaults passed in, writing them only when the
 * file was missing or has been moved aside. escluso and esclusoAlbero must sort patterns into the
 * same two kinds. No state is kept between calls.
 */
#include "impostazioni.h"

#include "cartelle_utente.h"
#include "file.h"
#include "percorsi.h"
#include "testo.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Osserva {

namespace {

bool esiste(const std::string& percorso) {
    struct stat st;
    return ::stat(percorso.c_str(), &st) == 0;
}

// The documents folder in "~" form: the one the desktop's user-dirs.dirs names (it may
// be localised, "~/Documenti") when it lies below the home, else "~/Documents".
std::string cartellaDocumenti(const std::string& casa) {
    const auto documenti = CartelleUtente::leggi(casa, CartelleUtente::file(casa)).documenti;
    if (!documenti || !Percorsi::dentro(*documenti, casa) || *documenti == casa) return "~/Documents";
    std::string r = "~";
    // The home's length is cut off the front and the slash after it kept: with casa /home/ada,
    // /home/ada/Documenti becomes ~/Documenti. For casa / nothing is cut, since its slash is the
    // one the result needs.
    r.append(*documenti, casa == "/" ? 0 : casa.size());
    return r;
}

// All or nothing: both keys must be arrays of strings, and one entry of another type refuses the
// whole file. Empty arrays pass, other keys are ignored, and config changes only on success.
bool decodifica(const std::string& testo, Config& config) {
    auto json = nlohmann::json::parse(testo, nullptr, false);
    if (json.is_discarded() || !json.is_object()) return false;
    auto lista = [&](const char* chiave, std::vector<std::string>& dove) {
        auto it = json.find(chiave);
        if (it == json.end() || !it->is_array()) return false;
        for (const auto& voce : *it) {
            if (!voce.is_string()) return false;
            dove.push_back(voce.get<std::string>());
        }
        return true;
    };
    Config letta;
    if (!lista("cartelle", letta.cartelle) || !lista("escludi", letta.escludi)) return false;
    config = std::move(letta);
    return true;
}

enum class Lettura { Letto, Mancante, Illeggibile };

Lettura leggiTutto(const std::string& percorso, std::string& testo) {
    int errore = 0;
    auto letto = File::leggiRegolare(percorso, &errore);
    // Only ENOENT counts as missing, because caricaConfig answers that by writing the defaults;
    // any other error must not make it replace a file that is there.
    if (!letto) return errore == ENOENT ? Lettura::Mancante : Lettura::Illeggibile;
    testo = std::move(*letto);
    return Lettura::Letto;
}

// Moves an undecodable settings file to config-illeggibile-<stamp>.json beside it;
// the path it went to, or nothing when it could not be moved.
std::optional<std::string> spostaDaParte(const Luoghi& luoghi) {
    time_t adesso = std::time(nullptr);
    struct tm locale;
    localtime_r(&adesso, &locale);
    char stampo[32];
    std::strftime(stampo, sizeof stampo, "%Y-%m-%d-%H%M%S", &locale);
    // rename() would replace an existing file, so a taken name moves on to the next: no suffix
    // first, then -2 up to -99. lstat also counts a dangling link as taken.
    for (int n = 1; n < 100; ++n) {
        std::string destinazione = luoghi.dati + "/config-illeggibile-" + stampo;
        if (n > 1) destinazione.append("-").append(std::to_string(n));
        destinazione += ".json";
        struct stat st;
        if (::lstat(destinazione.c_str(), &st) == 0) continue;
        if (::rename(luoghi.fileConfig.c_str(), destinazione.c_str()) == 0) return destinazione;
        return std::nullopt;
    }
    return std::nullopt;
}

// Pretty text through a temporary sibling and a rename, so a crash never leaves
// half a settings file behind.
void scriviConfig(const Luoghi& luoghi, const Config& config) {
    nlohmann::ordered_json json;
    json["cartelle"] = config.cartelle;
    json["escludi"] = config.escludi;
    std::string testo =
        json.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    // The same folder keeps the rename within one file system; the process id keeps two running
    // processes off each other's temporary file.
    std::string temporaneo = luoghi.fileConfig + ".tmp-" + std::to_string(::getpid());
    int fd = ::open(temporaneo.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return;
    bool completo = File::scriviTutto(fd, testo);
    ::close(fd);
    if (!completo || ::rename(temporaneo.c_str(), luoghi.fileConfig.c_str()) != 0)
        ::unlink(temporaneo.c_str());
}

} // namespace

Luoghi luoghiDa(const std::string& casa) {
    Luoghi l;
    l.casa = casa;
    while (l.casa.size() > 1 && l.casa.back() == '/') l.casa.pop_back();
    l.dati = (l.casa == "/" ? "" : l.casa) + "/.local/share/Sentora";
    l.registro = l.dati + "/registro";
    l.fileConfig = l.dati + "/config.json";
    return l;
}

std::optional<std::string> casaDellAccount() {
    long misura = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> spazio(misura > 0 ? static_cast<size_t>(misura) : 16384);
    struct passwd voce;
    struct passwd* trovata = nullptr;
    // ERANGE means the buffer was too small: it is doubled and the question asked again, until it
    // reaches 1 MiB.
    while (::getpwuid_r(::getuid(), &voce, spazio.data(), spazio.size(), &trovata) == ERANGE &&
           spazio.size() < (1u << 20))
        spazio.resize(spazio.size() * 2);
    if (!trovata || !trovata->pw_dir || trovata->pw_dir[0] != '/') return std::nullopt;
    // Copied out, because pw_dir points into spazio, which ends with this function.
    return std::string(trovata->pw_dir);
}

std::string espandi(const std::string& cartella, const std::string& casa) {
    std::string percorso = Percorsi::espandiTilde(cartella, casa);
    if (!percorso.empty() && percorso[0] != '/') {
        // getcwd allocates the text itself here, hence the free; if it fails, the path is taken
        // from the root.
        char* qui = ::getcwd(nullptr, 0);
        std::string base = qui ? qui : "/";
        std::free(qui);
        percorso = (base == "/" ? "" : base) + "/" + percorso;
    }
    while (percorso.size() > 1 && percorso.back() == '/') percorso.pop_back();
    return percorso;
}

Config configPredefinita(const std::string& casa) {
    static const char* const candidate[] = {"~/Projects", "~/Developer", "~/Code",
                                            "~/Sviluppo", "~/GitHub", "~/Documents/GitHub",
                                            "~/src"};
    Config config;
    for (const char* c : candidate)
        if (esiste(espandi(c, casa))) config.cartelle.push_back(c);
    if (config.cartelle.empty()) config.cartelle.push_back(cartellaDocumenti(casa));
    config.escludi = {"/.git/",     "/node_modules/", "/.venv/",      "/venv/",
                      "/__pycache__/", "/.build/",    "/DerivedData/", "/.DS_Store",
                      "/.next/",    "/.cache/",       ".swp",          "~"};
    return config;
}

Config caricaConfig(const Luoghi& luoghi, const Config& predefinita) {
    // Also creates luoghi.dati, the log folder's parent, where config.json and its temporary file
    // are written.
    creaCartelle(luoghi.registro, 0700);
    std::string testo;
    switch (leggiTutto(luoghi.fileConfig, testo)) {
    case Lettura::Letto: {
        Config config;
        if (decodifica(testo, config)) return config;
        auto dove = spostaDaParte(luoghi);
        if (!dove) return predefinita; // never write over a list we could not keep
        std::fprintf(stderr, "Impostazioni non valide spostate in %s\n", dove->c_str());
        scriviConfig(luoghi, predefinita);
        return predefinita;
    }
    case Lettura::Mancante:
        scriviConfig(luoghi, predefinita);
        return predefinita;
    case Lettura::Illeggibile:
        break;
    }
    return predefinita;
}

bool escluso(const std::string& percorso, const std::vector<std::string>& escludi) {
    for (const auto& modello : escludi) {
        if (modello.empty()) continue;
        // In the second branch the added slash lets a folder match a pattern that ends in one:
        // /p/.git is caught by /.git/, while /p/.gitignore is not.
        if (modello.back() == '~' || modello.front() == '.') {
            if (Testo::finisceCon(percorso, modello)) return true;
        } else if (percorso.find(modello) != std::string::npos ||
                   (percorso + "/").find(modello) != std::string::npos) {
            return true;
        }
    }
    return false;
}

bool esclusoAlbero(const std::string& cartella, const std::vector<std::string>& escludi) {
    // Only the "anywhere" patterns carry over to everything below: a path inside
    // the folder begins with the folder's path and a slash.
    const std::string conBarra = cartella + "/";
    for (const auto& modello : escludi) {
        // A match at the end says nothing about what lies below: a folder a.swp may hold b.txt,
        // which .swp does not match.
        if (modello.empty() || modello.back() == '~' || modello.front() == '.') continue;
        if (conBarra.find(modello) != std::string::npos) return true;
    }
    return false;
}

bool sotto(const std::string& percorso, const std::string& cartella) {
    if (percorso.size() < cartella.size() || percorso.compare(0, cartella.size(), cartella) != 0)
        return false;
    // The character after the prefix must be a slash, so /a/bc is not below /a/b. The root already
    // ends in one and needs no such test; other folders are expected without a trailing slash, as
    // espandi returns them.
    return percorso.size() == cartella.size() || cartella == "/" || percorso[cartella.size()] == '/';
}

bool creaCartelle(const std::string& percorso, mode_t modo) {
    struct stat st;
    if (::stat(percorso.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    // Starts past the leading slash and creates one level at each slash and at the end: /a/b gives
    // /a, then /a/b. EEXIST also comes back for a plain file, so the final stat decides.
    for (size_t i = 1; i <= percorso.size(); ++i) {
        if (i < percorso.size() && percorso[i] != '/') continue;
        std::string parte = percorso.substr(0, i);
        if (::mkdir(parte.c_str(), modo) != 0 && errno != EEXIST) return false;
    }
    return ::stat(percorso.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace Osserva
