// sentora-hook: the agents run it before and after each tool use. Thin by design: it
// picks the subcommand and hands over to the core.
#include <cstdio>
#include <cstring>
#include <malloc.h>
#include <unistd.h>
#include "registrazione.h"
#include "riga_comando.h"
#include "sottocomandi.h"

namespace {

struct Voce {
    const char* parola;
    Hook::Sottocomando esegui;
};

// Compared in this order; exact, case-sensitive.
const Voce sottocomandi[] = {
    {"registra", Hook::registra},
    {"controlla", Hook::controlla},
    {"valuta", Hook::valuta},
    {"motivi-dopo", Hook::motiviDopo},
    {"rete", Hook::rete},
    {"agenti", Hook::agenti},
};

const char* banner = "sentora-hook: programma interno di Sentora.app, chiamato dagli agenti AI.\n";

} // namespace

int main(int argc, char** argv) {
    // Every run is short, and each page the program touches for the first time costs a
    // fault (tens of microseconds on a virtual machine). Large blocks therefore come from the
    // heap, where a freed one is used again, instead of fresh mappings that are given back
    // at once; and the heap's top is never handed back before the process ends.
    ::mallopt(M_MMAP_THRESHOLD, 64 << 20);
    ::mallopt(M_TRIM_THRESHOLD, 256 << 20);
    Hook::Argomenti a;
    for (int i = 1; i < argc; ++i) a.tutti.emplace_back(argv[i]);
    if (!a.tutti.empty()) a.azione = a.tutti[0];
    if (a.tutti.size() > 1) a.secondo = a.tutti[1];

    for (const Voce& v : sottocomandi) {
        if (a.azione != v.parola) continue;
        try {
            int stato = v.esegui(a);
            std::fflush(stdout);
            return stato;
        } catch (...) {
            // Fail open: an agent run never ends on our own failure. "registra" and
            // "controlla" give the agent's neutral answer with status 0.
            try {
                Registrazione::annotaErrore(Registrazione::erroreInterno(a.azione, Hook::agenteDa(a)));
            } catch (...) {
            }
            if (a.azione != "registra" && a.azione != "controlla") return 1;
            try {
                Hook::scrivi(Registrazione::rispostaNeutra(Hook::agenteDa(a), a.azione));
                std::fflush(stdout);
            } catch (...) {
            }
            return 0;
        }
    }
    Hook::scrivi(std::string(banner));
    std::fflush(stdout);
    return a.azione.empty() ? 0 : 2;
}
