#pragma once
// The maker's other tools: their table, where they are installed and their web pages. A tool is
// installed when an application bundle "<name>.app" lying directly in one of the applications
// folders declares the tool's bundle identifier in its Contents/Info.plist, whatever the bundle's
// name. Nothing here keeps state: the folders and the language are read again at every call.
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace AltriTool {

struct Tool {
    std::string id;    // also the last part of its bundle identifier and of its web page's path
    std::string nome;
    std::string frase; // in the current language
};

// Ventimeta, Brandolo and Scalmiera, in this order.
std::vector<Tool> altri();
// The symbol shown for a tool that is not installed.
std::string simbolo(const std::string& id);

// The folders searched, in order: VANDREL_APPLICAZIONI when set and not empty, else the per-user
// "<home>/Applications" and then the system-wide "/opt".
std::vector<std::string> applicazioni();

// The bundle of the installed tool: the first "*.app" entry, by name in each folder in turn,
// whose Info.plist names the tool's bundle identifier; nothing when none does.
std::optional<std::string> app(const std::string& id);
bool installato(const std::string& id);
// Every installed tool of the table at once (tool id → bundle), with the same answer as app()
// for each: each folder is listed once and each Info.plist read once.
std::map<std::string, std::string> trovati();

// The tool's page on the maker's site: "<root><id>/" in Italian, "<root>en/<id>/" in English.
std::string pagina(const std::string& id);
std::string rigaBrandolo();
std::string notaBrandolo();

// Info.plist files larger than this are not read.
inline constexpr size_t massimoPlist = 256 * 1024;

// The text values of the top-level dictionary of a property list, in XML or binary form (other
// kinds of value are left out); nothing when the text is not a property list whose top object
// is a dictionary.
std::optional<std::map<std::string, std::string>> leggiPlist(const std::string& dati);
// The same for a file: only a regular file (never a FIFO or a device, so nothing blocks) of at
// most massimoPlist bytes.
std::optional<std::map<std::string, std::string>> leggiPlistFile(const std::string& percorso);

// The icon file of a bundle: Contents/Resources/<CFBundleIconFile>, as given or with ".svg",
// ".png" or ".icns" added; nothing when the name is missing, holds a "/" or no such file exists.
std::optional<std::string> icona(const std::string& bundle);

} // namespace AltriTool
