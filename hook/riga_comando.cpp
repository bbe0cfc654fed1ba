#include "riga_comando.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace Hook {

std::string leggiIngresso() {
    // Straight into the text, in doubling steps: no buffer on the stack to fault in and copy from.
    std::string dati;
    size_t letti = 0;
    while (true) {
        if (letti == dati.size()) dati.resize(std::max<size_t>(4096, 2 * letti));
        ssize_t n = ::read(STDIN_FILENO, dati.data() + letti, dati.size() - letti);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        letti += static_cast<size_t>(n);
    }
    dati.resize(letti);
    // The text lives as long as the check: kept at its size, the rest of the heap stays denser.
    dati.shrink_to_fit();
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
