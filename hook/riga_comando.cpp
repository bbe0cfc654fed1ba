#include "riga_comando.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace Hook {

std::string leggiIngresso() {
    std::string dati;
    char buffer[65536];
    while (true) {
        ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        dati.append(buffer, static_cast<size_t>(n));
    }
    return dati;
}

void scrivi(const std::optional<std::string>& testo) {
    if (!testo || testo->empty()) return;
    std::fwrite(testo->data(), 1, testo->size(), stdout);
}

std::string programma() {
    char buffer[PATH_MAX];
    if (realpath("/proc/self/exe", buffer)) return buffer;
    return {};
}

std::string agenteDa(const Argomenti& a) { return a.secondo.empty() ? "sconosciuto" : a.secondo; }

} // namespace Hook
