// Runs a program N times with a file on standard input and reports the median wall time
// of the whole process and the largest peak resident memory (from wait4).
// Usage: sentora-bench-lancia LABEL RUNS STDIN_FILE PROGRAM [ARGS...]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s LABEL RUNS STDIN_FILE PROGRAM [ARGS...]\n", argv[0]);
        return 2;
    }
    const char* etichetta = argv[1];
    int giri = std::atoi(argv[2]);
    const char* ingresso = argv[3];
    std::vector<double> tempi;
    long piccoKb = 0;
    for (int i = 0; i < giri + 10; ++i) {
        auto inizio = std::chrono::steady_clock::now();
        pid_t pid = fork();
        if (pid == 0) {
            int fd = open(ingresso, O_RDONLY);
            if (fd < 0) _exit(126);
            dup2(fd, 0);
            int nulla = open("/dev/null", O_WRONLY);
            dup2(nulla, 1);
            dup2(nulla, 2);
            execv(argv[4], argv + 4);
            _exit(127);
        }
        int stato = 0;
        struct rusage uso{};
        wait4(pid, &stato, 0, &uso);
        auto fine = std::chrono::steady_clock::now();
        if (!WIFEXITED(stato) || WEXITSTATUS(stato) == 127 || WEXITSTATUS(stato) == 126) {
            std::fprintf(stderr, "%s: the program failed to run\n", etichetta);
            return 1;
        }
        if (i < 10) continue; // warm-up
        tempi.push_back(std::chrono::duration<double, std::milli>(fine - inizio).count());
        piccoKb = std::max(piccoKb, uso.ru_maxrss);
    }
    std::sort(tempi.begin(), tempi.end());
    double mediana = tempi[tempi.size() / 2];
    std::printf("%-52s median %8.3f ms   p90 %8.3f ms   peak %6.2f MiB\n", etichetta, mediana,
                tempi[tempi.size() * 9 / 10], static_cast<double>(piccoKb) / 1024.0);
    return 0;
}
