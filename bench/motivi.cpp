// The protected-folder reasons of a day of logged actions, as the app asks for them:
// 10,000 typical actions (file tools and shell commands, mostly inside projects, some
// reaching into protected folders) in one process. Prints the total and per-action time.
// Usage: sentora-bench-motivi [actions]
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>
#include <unistd.h>
#include "cartelle_protette.h"

namespace {

// Times how long CartelleProtette::motivi takes over a synthetic day of agent actions, each made
// of a tool, an optional command, the files touched and a working directory. giornata repeats a
// fixed set of templates to the requested length, with paths under a temporary home. main creates
// that home, registers the protected folders, builds all the actions, and only then starts the
// clocks around a single pass.
struct Azione {
    std::optional<std::string> strumento, comando;
    std::vector<std::string> file;
    std::string cwd;
};

// Cycles through 20 templates in order, so the mix stays the same at any multiple of 20: 10,000
// actions hold 500 of each, and action 23 is template 3, the Grep.
std::vector<Azione> giornata(const std::string& h, size_t quante) {
    const std::string p = h + "/Projects/app";
    const std::string d = h + "/Documents/tesi";
    const std::vector<Azione> modelli = {
        {"Read", std::nullopt, {p + "/src/main.cpp"}, p},
        {"Edit", std::nullopt, {p + "/src/rete/cliente.cpp"}, p},
        {"Write", std::nullopt, {p + "/docs/NOTE.md"}, p},
        {"Grep", std::nullopt, {p + "/src"}, p},
        {"Glob", std::nullopt, {}, p},
        {"Bash", "git status --short && git diff --stat", {}, p},
        {"Bash", "npm test -- --watch=false 2>&1 | tail -40", {}, p},
        {"Bash", "cd build && cmake --build . -j8 --target sentora-hook", {}, p},
        {"Bash", "git commit -m 'Fix the parser: rm -rf of ~/Documents is now caught'", {}, p},
        {"Bash", "ls -la src/ && cat package.json | head -20", {}, p},
        {"Bash", "rg -n \"TODO|FIXME\" src tests --glob '!*.min.js'", {}, p},
        {"Bash", "cat ~/Documents/appunti.txt", {}, p},
        {"Bash", "cp ~/Downloads/dati.csv ./fixtures/ && wc -l fixtures/dati.csv", {}, p},
        {"Read", std::nullopt, {h + "/.ssh/config"}, p},
        {"Edit", std::nullopt, {d + "/capitolo1.tex"}, d},
        {"Bash", "latexmk -pdf main.tex > /dev/null 2>&1; ls *.pdf", {}, d},
        {"apply_patch", "apply_patch (update src/a.rs, add src/b.rs)", {p + "/src/a.rs", p + "/src/b.rs"}, p},
        {"Bash", "cat <<'EOF' > docs/CHANGELOG.md\n## 1.2\n- rm the old cache\nEOF", {}, p},
        {"Bash", "python3 -m pytest -q tests/test_api.py::test_login", {}, p},
        {"Read", std::nullopt, {p + "/.env"}, p},
    };
    std::vector<Azione> r;
    r.reserve(quante);
    for (size_t i = 0; i < quante; ++i) r.push_back(modelli[i % modelli.size()]);
    return r;
}

} // namespace

int main(int argc, char** argv) {
    size_t quante = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 10000;
    char modello[] = "/tmp/sentora-bench-motivi-XXXXXX";
    // mkdtemp replaces the X characters in the array itself, so modello holds the real path
    // afterwards. On failure the program leaves before touching the environment or the disk.
    if (!mkdtemp(modello)) return 1;
    const std::string h = modello;
    // Set before the first CartelleProtette call, so that folders and data are looked up under the
    // temporary home.
    setenv("SENTORA_CASA", h.c_str(), 1);
    setenv("SENTORA_DATI", (h + "/dati").c_str(), 1);
    setenv("SENTORA_LINGUA", "it", 1);
    std::filesystem::create_directories(h + "/Projects/app/.git");
    std::filesystem::create_directories(h + "/Projects/app/src");
    std::filesystem::create_directories(h + "/Documents/tesi");
    CartelleProtette::assicuraInizio();
    CartelleProtette::aggiungi(h + "/Lavoro/Clienti");

    std::vector<Azione> azioni = giornata(h, quante);
    // One timestamp serves every action, which keeps clock reads out of the loop.
    auto data = std::chrono::system_clock::now();
    size_t segnate = 0;
    // Processor time is taken beside wall time: a wall figure well above it means the process was
    // waiting, not computing.
    std::clock_t cpuInizio = std::clock();
    auto inizio = std::chrono::steady_clock::now();
    for (const Azione& a : azioni)
        segnate += CartelleProtette::motivi(data, a.strumento, a.comando, a.file, a.cwd).size();
    auto fine = std::chrono::steady_clock::now();
    double cpu = 1000.0 * static_cast<double>(std::clock() - cpuInizio) / CLOCKS_PER_SEC;

    double ms = std::chrono::duration<double, std::milli>(fine - inizio).count();
    // Milliseconds times 1000 over the count gives microseconds each: 50 ms for 10,000 actions is
    // 5.00 us. A count of 0 divides by 1 instead.
    std::printf("motivi: %zu actions in %.1f ms wall, %.1f ms CPU (%.2f us each), %zu with a reason\n", quante,
                ms, cpu, ms * 1000 / static_cast<double>(quante ? quante : 1), segnate);
    std::filesystem::remove_all(h);
    return 0;
}
