// Cost of reading a command into the syntax tree (Sintassi::leggi) beside today's lexer
// and its meaning passes (Lessico::analizza) on the same texts: the differential corpus
// (tests/fixtures/differenziale.jsonl, each command once), a command of 10,000
// characters, and commands of 100 KB and 1 MB made of typical agent lines. Prints the
// median time of each in this process after a warm-up, and the user-space instructions
// of one run (read from the kernel's counter; "-" where the system does not allow it:
// then sintassi.bench.sh counts them under callgrind, with --una).
// Usage: sentora-bench-sintassi <differenziale.jsonl> [runs]
//        sentora-bench-sintassi <differenziale.jsonl> --una albero|lessico corpus|10000|102400|1048576
#include <linux/perf_event.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "comandi_lunghi.h"
#include "lessico.h"
#include "sintassi.h"
#include "testo_inerte.h"

namespace {

// User-space instructions of f(), or -1 when the counter cannot be opened.
long long istruzioni(const std::function<void()>& f) {
    perf_event_attr a;
    std::memset(&a, 0, sizeof a);
    a.type = PERF_TYPE_HARDWARE;
    a.size = sizeof a;
    a.config = PERF_COUNT_HW_INSTRUCTIONS;
    a.disabled = 1;
    a.exclude_kernel = 1;
    a.exclude_hv = 1;
    int fd = static_cast<int>(syscall(SYS_perf_event_open, &a, 0, -1, -1, 0));
    if (fd < 0) {
        f();
        return -1;
    }
    ioctl(fd, PERF_EVENT_IOC_RESET, 0);
    ioctl(fd, PERF_EVENT_IOC_ENABLE, 0);
    f();
    ioctl(fd, PERF_EVENT_IOC_DISABLE, 0);
    long long n = -1;
    if (read(fd, &n, sizeof n) != sizeof n) n = -1;
    close(fd);
    return n;
}

double mediana(int volte, const std::function<void()>& f) {
    std::vector<double> v;
    for (int i = 0; i <= volte; ++i) {
        auto a = std::chrono::steady_clock::now();
        f();
        double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - a).count();
        if (i > 0) v.push_back(ms); // the first run only warms up
    }
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void riga(const char* nome, size_t byte, int volte, const std::function<void()>& albero,
          const std::function<void()>& lessico) {
    long long ia = istruzioni(albero), il = istruzioni(lessico);
    double ta = mediana(volte, albero), tl = mediana(volte, lessico);
    auto conta = [](long long n) { return n < 0 ? std::string("-") : std::to_string(n / 1000) + "k"; };
    std::printf("%-28s %9zu | %10.3f %12s | %10.3f %12s | %6.2f %6s\n", nome, byte, ta, conta(ia).c_str(), tl,
                conta(il).c_str(), tl > 0 ? ta / tl : 0.0,
                (ia > 0 && il > 0) ? (std::to_string(100 * ia / il) + "%").c_str() : "-");
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <differenziale.jsonl> [runs]\n", argv[0]);
        return 2;
    }
    const bool una = argc == 5 && std::string(argv[2]) == "--una";
    int volte = argc > 2 && !una ? std::atoi(argv[2]) : 15;
    std::vector<std::string> corpus;
    std::ifstream in(argv[1]);
    size_t byteCorpus = 0;
    for (std::string l; std::getline(in, l);) {
        auto j = nlohmann::json::parse(l, nullptr, false);
        if (j.is_object() && j.contains("command") && j["command"].is_string()) {
            corpus.push_back(j["command"]);
            byteCorpus += corpus.back().size();
        }
    }
    if (una) {
        // One run of one reader, for a counter outside the process.
        const bool albero = std::string(argv[3]) == "albero";
        std::vector<std::string> testi = corpus;
        if (std::string(argv[4]) != "corpus") testi = {misto(std::strtoul(argv[4], nullptr, 10))};
        for (const auto& c : testi) {
            if (albero) (void)Sintassi::leggi(c);
            else (void)Lessico::analizza(c, "/tmp");
        }
        return 0;
    }
    std::printf("%-28s %9s | %10s %12s | %10s %12s | %6s %6s\n", "text", "bytes", "tree ms", "tree instr",
                "lexer ms", "lexer instr", "time", "instr");
    riga("corpus (each command once)", byteCorpus, volte,
         [&] {
             for (const auto& c : corpus) (void)Sintassi::leggi(c);
         },
         [&] {
             for (const auto& c : corpus) (void)Lessico::analizza(c, "/tmp");
         });
    for (size_t dimensione : {size_t(10000), size_t(100) * 1024, size_t(1024) * 1024}) {
        std::string t = misto(dimensione);
        riga(dimensione == 10000 ? "10,000 characters" : dimensione < 1000000 ? "100 KB" : "1 MB", t.size(), volte,
             [&] { (void)Sintassi::leggi(t); }, [&] { (void)Lessico::analizza(t, "/tmp"); });
    }
    std::printf("(time and instr: the tree's share of the lexer's)\n\n");
    // The masking: read from the tree (its safety test still reads the masked text with
    // today's lexer) beside today's.
    std::printf("%-28s %9s | %10s %12s | %10s %12s | %6s %6s\n", "masking", "bytes", "tree ms", "tree instr",
                "today ms", "today instr", "time", "instr");
    riga("corpus (each command once)", byteCorpus, volte,
         [&] {
             for (const auto& c : corpus) (void)TestoInerte::mascheraDaAlbero(c);
         },
         [&] {
             for (const auto& c : corpus) (void)TestoInerte::maschera(c);
         });
    for (size_t dimensione : {size_t(10000), size_t(100) * 1024}) {
        std::string t = misto(dimensione);
        riga(dimensione == 10000 ? "10,000 characters" : "100 KB", t.size(), volte,
             [&] { (void)TestoInerte::mascheraDaAlbero(t); }, [&] { (void)TestoInerte::maschera(t); });
        // the tree already read, as the check will hand it over
        Sintassi::Albero a = Sintassi::leggi(t);
        riga(dimensione == 10000 ? "  10,000, tree given" : "  100 KB, tree given", t.size(), volte,
             [&] { (void)TestoInerte::mascheraDaAlbero(a); }, [&] { (void)TestoInerte::maschera(t); });
    }
    return 0;
}
