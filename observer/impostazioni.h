#pragma once
// Where the observer keeps its files, and its settings file config.json.
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace Osserva {

// The observer's settings as config.json holds them.
struct Config {
    std::vector<std::string> cartelle; // folders to watch, as written ("~/Projects")
    std::vector<std::string> escludi;  // exclusion patterns, see escluso()
};

// The observer's places, all below one home folder.
struct Luoghi {
    std::string casa;
    std::string dati;       // casa + "/.local/share/Sentora"
    std::string registro;   // dati + "/registro": the action log
    std::string fileConfig; // dati + "/config.json"
};

Luoghi luoghiDa(const std::string& casa);

// The home folder that the system's account database gives the current user;
// nothing when the account has none.
std::optional<std::string> casaDellAccount();

// "~" and "~/..." become paths under casa; any other text stays as written,
// a relative one made absolute against the current folder. Trailing slashes go.
std::string espandi(const std::string& cartella, const std::string& casa);

// The default settings: the usual project folders that exist under casa, else the
// documents folder, and the twelve standard exclusion patterns.
Config configPredefinita(const std::string& casa);

// Makes the log folder, then reads config.json. A missing file is replaced by the
// defaults; a file that is there but does not decode is first renamed aside (the
// user's list is never lost) and then replaced; a file that cannot be read at all
// is left alone. In the last two cases the defaults are used.
Config caricaConfig(const Luoghi& luoghi, const Config& predefinita);

// Whether the path matches one of the patterns: a pattern ending in "~" or beginning
// with "." matches the end of the path, any other one anywhere in the path or in
// the path followed by "/". Case-sensitive; empty patterns match nothing.
bool escluso(const std::string& percorso, const std::vector<std::string>& escludi);

// Whether every path inside this folder is excluded too, so it needs no watch.
bool esclusoAlbero(const std::string& cartella, const std::vector<std::string>& escludi);

// Whether percorso is the folder itself or lies below it (plain path prefix).
bool sotto(const std::string& percorso, const std::string& cartella);

// Creates the folder and its missing parents with the given mode; true when the
// folder exists afterwards.
bool creaCartelle(const std::string& percorso, mode_t modo);

} // namespace Osserva
