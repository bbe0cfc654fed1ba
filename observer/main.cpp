// sentora-osserva: records the file changes in the configured folders as file events
// of the action log. The app starts it without arguments; it reads no environment
// variable and no standard input, and takes its home from the account database.
#include "impostazioni.h"
#include "sorveglianza.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/prctl.h>

namespace {

int nonPossoOsservare() {
    std::fputs("Impossibile avviare l'osservazione\n", stderr);
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    // Standard error may be a pipe that its reader closed; that must not end us.
    std::signal(SIGPIPE, SIG_IGN);
    // When the app dies without stopping us, a new app would start a second observer
    // and every event would be logged twice: go with the app.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    ::tzset();

    // Tests run the observer on a temporary home with "--casa-di-prova <folder>", so
    // that they never touch the account's real one. The app never passes it, and no
    // other argument is read.
    std::optional<std::string> casa;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--casa-di-prova") == 0 && argv[i + 1][0] == '/') casa = argv[i + 1];
    if (!casa) casa = Osserva::casaDellAccount();
    if (!casa) return nonPossoOsservare();

    const Osserva::Luoghi luoghi = Osserva::luoghiDa(*casa);
    const Osserva::Config predefinita = Osserva::configPredefinita(luoghi.casa);
    const Osserva::Config config = Osserva::caricaConfig(luoghi, predefinita);
    std::vector<std::string> cartelle;
    for (const auto& c : config.cartelle) cartelle.push_back(Osserva::espandi(c, luoghi.casa));

    Osserva::Sorveglianza sorveglianza(luoghi, config, cartelle);
    if (!sorveglianza.avvia()) return nonPossoOsservare();

    // Printed once every folder that exists is watched: from here nothing is missed.
    std::string elenco;
    for (const auto& c : cartelle) elenco += (elenco.empty() ? "" : ", ") + c;
    std::fprintf(stderr, "Osservo: %s\n", elenco.c_str());
    std::fflush(stderr);
    sorveglianza.esegui();
}
