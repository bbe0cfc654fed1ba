#include "guardiano.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <ctime>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Guardiano {

namespace {

constexpr int primaAttesaMs = 1000;
constexpr int massimaAttesaMs = 60 * 1000;
constexpr long long vitaLungaMs = 60 * 1000;

volatile sig_atomic_t figlio = 0;
volatile sig_atomic_t fermato = 0;

// Asked to stop: the app gets the same signal and decides (it quits cleanly on each of these).
void passaAlFiglio(int segnale) {
    const int salvato = errno;
    fermato = 1;
    if (figlio > 0) ::kill(static_cast<pid_t>(figlio), segnale);
    errno = salvato;
}

constexpr int segnaliPassati[] = {SIGTERM, SIGINT, SIGHUP};

void imposta(void (*gestore)(int)) {
    struct sigaction sa {};
    sa.sa_handler = gestore;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int s : segnaliPassati) ::sigaction(s, &sa, nullptr);
}

std::string secondi(int ms) {
    const int s = (ms + 999) / 1000;
    return std::to_string(s) + " s";
}

} // namespace

std::string nomeSegnale(int segnale) {
    static const std::pair<int, const char*> nomi[] = {
        {SIGSEGV, "SIGSEGV"}, {SIGABRT, "SIGABRT"}, {SIGBUS, "SIGBUS"},   {SIGFPE, "SIGFPE"},
        {SIGILL, "SIGILL"},   {SIGKILL, "SIGKILL"}, {SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"},
        {SIGHUP, "SIGHUP"},   {SIGQUIT, "SIGQUIT"}, {SIGTRAP, "SIGTRAP"}, {SIGSYS, "SIGSYS"},
        {SIGPIPE, "SIGPIPE"}, {SIGUSR1, "SIGUSR1"}, {SIGUSR2, "SIGUSR2"}, {SIGALRM, "SIGALRM"}};
    for (const auto& [n, nome] : nomi)
        if (n == segnale) return nome;
    return std::to_string(segnale);
}

Decisione decidi(int stato, long long vissutoMs, bool fermatoOra, int attesaPrecedenteMs) {
    Decisione d;
    if (WIFEXITED(stato)) {
        const int codice = WEXITSTATUS(stato);
        // 0: it quit, or another instance runs; 1: no desktop to show on (starting again would
        // only fail again); whatever the app says after the keeper was told to stop.
        if (codice == 0 || codice == 1 || fermatoOra) {
            d.esci = codice;
            return d;
        }
        if (codice == statoRiavvio) {
            d.diario = "riavvio chiesto dall'app";
            return d; // at once, and no crash: the next crash waits from the first step again
        }
    } else if (WIFSIGNALED(stato)) {
        if (fermatoOra) {
            d.esci = 128 + WTERMSIG(stato);
            return d;
        }
    } else {
        d.esci = 1;
        return d;
    }
    d.attesaMs = vissutoMs >= vitaLungaMs
                     ? primaAttesaMs
                     : std::min(massimaAttesaMs, std::max(primaAttesaMs, 2 * attesaPrecedenteMs));
    const std::string come = WIFSIGNALED(stato) ? "per il segnale " + nomeSegnale(WTERMSIG(stato))
                                                : "con lo stato " + std::to_string(WEXITSTATUS(stato));
    d.diario = "arresto anomalo dell'app (" + come + ", dopo " + std::to_string(vissutoMs / 1000) +
               " s): riavvio tra " + secondi(d.attesaMs);
    return d;
}

std::optional<int> custodisci(void (*annota)(const std::string&)) {
    const pid_t custode = ::getpid();
    imposta(passaAlFiglio);
    int attesa = 0;
    for (;;) {
        const auto inizio = std::chrono::steady_clock::now();
        const pid_t pid = ::fork();
        if (pid < 0) {
            // No child to keep: the app runs in this very process, unkept.
            imposta(SIG_DFL);
            return std::nullopt;
        }
        if (pid == 0) {
            imposta(SIG_DFL);
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            // The keeper went before the request above took effect.
            if (::getppid() != custode) ::_exit(0);
            return std::nullopt;
        }
        figlio = pid;
        if (fermato) ::kill(pid, SIGTERM);
        int stato = 0;
        while (::waitpid(pid, &stato, 0) < 0 && errno == EINTR) {
        }
        figlio = 0;
        const long long vissuto = std::chrono::duration_cast<std::chrono::milliseconds>(
                                      std::chrono::steady_clock::now() - inizio)
                                      .count();
        const Decisione d = decidi(stato, vissuto, fermato != 0, attesa);
        if (!d.diario.empty() && annota) annota(d.diario);
        if (d.esci) return d.esci;
        attesa = d.attesaMs;
        // The wait ends early when the keeper is asked to stop.
        const auto fine = std::chrono::steady_clock::now() + std::chrono::milliseconds(attesa);
        while (!fermato && std::chrono::steady_clock::now() < fine) {
            struct timespec passo {0, 50 * 1000 * 1000};
            ::nanosleep(&passo, nullptr);
        }
        if (fermato) return 0;
    }
}

} // namespace Guardiano
