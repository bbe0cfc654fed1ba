// The safety net's cost on the check road: "controlla" with an Edit of a 1 MiB file that
// changed since its last copy, against the same command with nothing to save (the file
// lies outside the protected root). The file's date moves before every run, outside the
// timing, so every saving run really copies it. Then the same pair in-process, without
// process start-up: ReteSicurezza::salva() of the file, and bersagli() alone.
// Usage: sentora-bench-rete HOOK RUNS
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "azione.h"
#include "rete_sicurezza.h"

// Builds a throwaway home with one 1 MiB file and an Edit request on it, then times a hook process
// on that request under two environments, back to back in each round. The medians of the two
// series are subtracted to get the cost of the save. A second loop calls the same save inside this
// process with an equivalent action. Both loops depend on the file's date being moved before each
// save and on the copies folder being emptied every 20 rounds.
extern char** environ;

namespace {

using Cronometro = std::chrono::steady_clock;

// Takes its own copy, so the caller's order survives the sort. With an even count it gives the
// upper middle value: of 6 times, the fourth smallest. An empty list gives 0.
double mediana(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void sposta(const std::string& file, int giro) {
    struct timespec t[2];
    clock_gettime(CLOCK_REALTIME, &t[0]);
    // The modulo keeps the nanoseconds below one second, which utimensat requires: 999999999 + 3
    // becomes 2.
    t[0].tv_nsec = (t[0].tv_nsec + giro) % 1000000000;
    t[1] = t[0];
    utimensat(AT_FDCWD, file.c_str(), t, 0);
}

double lancia(const std::string& hook, const std::string& ingresso, const std::vector<std::string>& ambiente) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.insert(env.end(), ambiente.begin(), ambiente.end());
    std::vector<char*> envp;
    // These pointers refer to the strings in env, so env must not grow or change from here until
    // the spawn.
    for (auto& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::string a0 = hook, a1 = "controlla", a2 = "claude";
    char* argv[] = {a0.data(), a1.data(), a2.data(), nullptr};
    posix_spawn_file_actions_t azioni;
    posix_spawn_file_actions_init(&azioni);
    posix_spawn_file_actions_addopen(&azioni, 0, ingresso.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&azioni, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&azioni, 2, "/dev/null", O_WRONLY, 0);
    // The clock starts after the environment and redirections are ready, so it covers only the
    // spawn, the child's run and the wait for its end.
    auto inizio = Cronometro::now();
    pid_t pid;
    if (posix_spawn(&pid, hook.c_str(), &azioni, nullptr, argv, envp.data()) != 0) {
        std::fprintf(stderr, "cannot run %s\n", hook.c_str());
        std::exit(1);
    }
    int stato = 0;
    waitpid(pid, &stato, 0);
    auto fine = Cronometro::now();
    posix_spawn_file_actions_destroy(&azioni);
    return std::chrono::duration<double, std::milli>(fine - inizio).count();
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s HOOK RUNS\n", argv[0]);
        return 2;
    }
    std::string hook = argv[1];
    // A count below 5, or text that atoi reads as 0, becomes 5, so the medians always have values.
    int giri = std::max(5, std::atoi(argv[2]));

    // mkdtemp writes the chosen name over the X characters, so this must be a writable array.
    char modello[] = "/tmp/sentora-bench-rete-XXXXXX";
    std::string base = mkdtemp(modello);
    std::string casa = base + "/casa", progetto = casa + "/Projects/app", file = progetto + "/grande.bin";
    std::filesystem::create_directories(progetto);
    std::filesystem::create_directories(base + "/vuota");
    {
        std::ofstream f(file, std::ios::binary);
        std::string blocco(1 << 20, '\0');
        // A fixed pattern gives the same varied bytes on every run: for i = 1 the product shifted
        // by 13 is 324027, stored as its low byte, 187.
        for (size_t i = 0; i < blocco.size(); ++i) blocco[i] = static_cast<char>((i * 2654435761u) >> 13);
        f << blocco;
    }
    std::string ingresso = base + "/edit.json";
    // The stream is a temporary that closes at the end of this statement, so the request is
    // complete on disk before any child opens it.
    std::ofstream(ingresso) << R"({"hook_event_name":"PreToolUse","tool_name":"Edit","cwd":")" << progetto
                            << R"(","tool_input":{"file_path":")" << file
                            << R"(","old_string":"a","new_string":"b"}})";
    std::vector<std::string> comune = {"SENTORA_CASA=" + casa, "SENTORA_LINGUA=it", "SENTORA_DATI=" + casa + "/dati"};
    std::vector<std::string> nulla = comune;
    nulla.push_back("SENTORA_PROGETTI=" + base + "/vuota");
    std::string rete = casa + "/dati/rete";

    std::vector<double> conCopia, senza;
    for (int i = 0; i < giri + 5; ++i) {
        if (i % 20 == 0) std::filesystem::remove_all(rete); // keep the disk use bounded
        sposta(file, i);
        double a = lancia(hook, ingresso, comune);
        double b = lancia(hook, ingresso, nulla);
        // The first five rounds warm up and are dropped, leaving exactly giri values in each list.
        if (i < 5) continue;
        conCopia.push_back(a);
        senza.push_back(b);
    }
    std::printf("%-44s median %7.2f ms\n", "controlla, Edit of a changed 1 MiB file", mediana(conCopia));
    std::printf("%-44s median %7.2f ms\n", "controlla, same command, nothing to save", mediana(senza));
    std::printf("%-44s        %7.2f ms (target <= 5 ms)\n", "extra time of the save", mediana(conCopia) - mediana(senza));

    // In-process: the save itself.
    setenv("SENTORA_CASA", casa.c_str(), 1);
    setenv("SENTORA_DATI", (casa + "/dati").c_str(), 1);
    Azione azione;
    azione.strumento = "Edit";
    azione.input = Json{{"file_path", file}};
    azione.cwd = progetto;
    std::vector<double> salva, bersagli;
    for (int i = 0; i < giri; ++i) {
        if (i % 20 == 0) std::filesystem::remove_all(rete);
        sposta(file, 1000 + i);
        auto t0 = Cronometro::now();
        auto b = ReteSicurezza::bersagli(azione);
        auto t1 = Cronometro::now();
        auto id = ReteSicurezza::salva("claude", azione);
        auto t2 = Cronometro::now();
        // A save that did nothing would give a misleadingly short time, so a round without exactly
        // one target and a returned id ends the benchmark.
        if (b.size() != 1 || !id) {
            std::fprintf(stderr, "the save did not happen\n");
            return 1;
        }
        bersagli.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        salva.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
    }
    std::printf("%-44s median %7.3f ms\n", "in-process salva(), 1 MiB file copied", mediana(salva));
    std::printf("%-44s median %7.3f ms\n", "in-process bersagli() alone", mediana(bersagli));
    std::filesystem::remove_all(base);
    return 0;
}
