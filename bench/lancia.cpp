// Runs a program N times with a file on standard input and reports the median wall time
// of the whole process and the largest peak resident memory (from wait4).
// Usage: sentora-bench-lancia LABEL RUNS STDIN_FILE PROGRAM [ARGS...]
//        sentora-bench-lancia --accanto REFERENCE LABEL RUNS STDIN_FILE PROGRAM [ARGS...]
// With --accanto, every run of the program follows a run of REFERENCE (no arguments, same
// standard input): on a shared machine a change of load then weighs on both alike. Both
// figures are printed, with the ratio of the medians.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct Serie {
    std::vector<double> tempi;
    long piccoKb = 0;

    double quantile(double q) const {
        std::vector<double> t = tempi;
        std::sort(t.begin(), t.end());
        return t[static_cast<size_t>(static_cast<double>(t.size() - 1) * q + 0.5)];
    }
};

// One run of argv[0] with its arguments; false when it could not run.
bool lancia(const char* ingresso, char** argv, Serie* serie) {
    auto inizio = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        int fd = open(ingresso, O_RDONLY);
        if (fd < 0) _exit(126);
        dup2(fd, 0);
        int nulla = open("/dev/null", O_WRONLY);
        dup2(nulla, 1);
        dup2(nulla, 2);
        execv(argv[0], argv);
        _exit(127);
    }
    int stato = 0;
    struct rusage uso{};
    wait4(pid, &stato, 0, &uso);
    auto fine = std::chrono::steady_clock::now();
    if (!WIFEXITED(stato) || WEXITSTATUS(stato) == 127 || WEXITSTATUS(stato) == 126) return false;
    if (serie) {
        serie->tempi.push_back(std::chrono::duration<double, std::milli>(fine - inizio).count());
        serie->piccoKb = std::max(serie->piccoKb, uso.ru_maxrss);
    }
    return true;
}

void stampa(const char* etichetta, const Serie& s) {
    std::printf("%-52s median %8.3f ms   p90 %8.3f ms   peak %6.2f MiB\n", etichetta, s.quantile(0.5),
                s.quantile(0.9), static_cast<double>(s.piccoKb) / 1024.0);
}

} // namespace

int main(int argc, char** argv) {
    char* riferimento = nullptr;
    int primo = 1;
    if (argc > 2 && std::strcmp(argv[1], "--accanto") == 0) {
        riferimento = argv[2];
        primo = 3;
    }
    if (argc - primo < 4) {
        std::fprintf(stderr,
                     "usage: %s [--accanto REFERENCE] LABEL RUNS STDIN_FILE PROGRAM [ARGS...]\n", argv[0]);
        return 2;
    }
    const char* etichetta = argv[primo];
    int giri = std::atoi(argv[primo + 1]);
    const char* ingresso = argv[primo + 2];
    char** programma = argv + primo + 3;
    char* soloRiferimento[] = {riferimento, nullptr};
    Serie sua, nostra;
    for (int i = 0; i < giri + 10; ++i) {
        bool misurata = i >= 10; // the first ten are a warm-up
        if (riferimento && !lancia(ingresso, soloRiferimento, misurata ? &sua : nullptr)) {
            std::fprintf(stderr, "%s: the program failed to run\n", riferimento);
            return 1;
        }
        if (!lancia(ingresso, programma, misurata ? &nostra : nullptr)) {
            std::fprintf(stderr, "%s: the program failed to run\n", etichetta);
            return 1;
        }
    }
    if (riferimento) stampa(riferimento, sua);
    stampa(etichetta, nostra);
    if (riferimento)
        std::printf("%-52s %.2fx the median of %s\n", "", nostra.quantile(0.5) / sua.quantile(0.5), riferimento);
    return 0;
}
