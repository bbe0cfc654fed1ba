/*
 * Works out where the running program lies and derives the bundle's other paths from it. The
 * bundle folder is cut from the executable's path at each call, and the helper and resource paths
 * append fixed tails to it. An empty string means "not found" and passes through unchanged, so no
 * tail is ever returned without a bundle before it.
 */
#include "identita.h"

#include <climits>
#include <unistd.h>

namespace Identita {

std::string programmaCorrente() {
    char buf[PATH_MAX + 1];
    // readlink adds no terminating zero, so n alone bounds the text.
    ssize_t n = readlink("/proc/self/exe", buf, PATH_MAX);
    if (n <= 0) return "";
    return std::string(buf, static_cast<size_t>(n));
}

std::string cartellaBundle() {
    const std::string programma = programmaCorrente();
    const std::string coda = "/Contents/MacOS/";
    auto pos = programma.rfind(coda);
    if (pos == std::string::npos || pos == 0) return "";
    // The program must sit directly in the folder: "/opt/A.app/Contents/MacOS/x" gives
    // "/opt/A.app", while ".../MacOS/sub/x" gives "".
    if (programma.find('/', pos + coda.size()) != std::string::npos) return "";
    return programma.substr(0, pos);
}

std::string programmaHook() {
    const std::string b = cartellaBundle();
    return b.empty() ? "" : b + "/Contents/Helpers/sentora-hook";
}

std::string programmaOsservatore() {
    const std::string b = cartellaBundle();
    return b.empty() ? "" : b + "/Contents/Helpers/sentora-osserva";
}

std::string cartellaRisorse() {
    const std::string b = cartellaBundle();
    return b.empty() ? "" : b + "/Contents/Resources";
}

bool inApplicazioni(const std::string& bundle, const std::string& casa) {
    auto iniziaCon = [&](const std::string& prefisso) {
        return bundle.size() > prefisso.size() && bundle.compare(0, prefisso.size(), prefisso) == 0;
    };
    if (iniziaCon("/opt/")) return true;
    std::string c = casa;
    while (c.size() > 1 && c.back() == '/') c.pop_back();
    // Without the empty check, an empty home would turn the prefix into "/Applications/".
    return !c.empty() && iniziaCon(c + "/Applications/");
}

} // namespace Identita
