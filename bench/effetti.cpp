// The evaluator of a command's effects beside today's model of touches, on the same inputs:
// the everyday agent commands (one after the other, each fresh, as one check each) and one
// command of 10,000 characters. Prints the median time of each over the runs, in this
// process after a warm-up. With --solo vecchio|nuovo only that side runs, once per input,
// for a counter of instructions around the whole process (perf stat).
// Usage: sentora-bench-effetti <commands.jsonl> <cwd> [runs] [--solo vecchio|nuovo]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "effetti.h"
#include "tocchi.h"

namespace {

using Orologio = std::chrono::steady_clock;

double mediana(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

std::string lungo(size_t n) {
    const std::string pezzo =
        "cd src/modulo && ls -la build/out && grep -rn 'funzione(x)' lib/*.c | head -n 20 && echo \"fatto $i\"; ";
    std::string s;
    while (s.size() < n) s += pezzo;
    return s.substr(0, n);
}

size_t vecchio(const std::string& c, const std::string& cwd) {
    Tocchi::Budget budget(Tocchi::durataCheck);
    return Tocchi::tocchiDelComando(c, cwd).size();
}

size_t nuovo(const std::string& c, const std::string& cwd) {
    Tocchi::Budget budget(Tocchi::durataCheck);
    return Effetti::valuta(c, cwd).tocchi.size();
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <commands.jsonl> <cwd> [runs] [--solo vecchio|nuovo]\n", argv[0]);
        return 2;
    }
    const std::string cwd = argv[2];
    const int giri = argc > 3 ? std::max(1, std::atoi(argv[3])) : 11;
    const std::string solo = argc > 5 && std::string(argv[4]) == "--solo" ? argv[5] : "";
    std::vector<std::string> comandi;
    std::ifstream in(argv[1]);
    for (std::string riga; std::getline(in, riga);) {
        auto j = nlohmann::json::parse(riga, nullptr, false);
        if (j.is_object() && j.contains("command") && j["command"].is_string()) comandi.push_back(j["command"]);
    }
    const std::string dieciMila = lungo(10000);
    if (!solo.empty()) {
        size_t n = 0;
        for (const std::string& c : comandi) n += solo == "nuovo" ? nuovo(c, cwd) : vecchio(c, cwd);
        n += solo == "nuovo" ? nuovo(dieciMila, cwd) : vecchio(dieciMila, cwd);
        std::printf("%zu touches\n", n);
        return 0;
    }
    auto misura = [&](auto&& f) {
        std::vector<double> t;
        for (int g = 0; g <= giri; ++g) {
            auto a = Orologio::now();
            f();
            double ms = std::chrono::duration<double, std::milli>(Orologio::now() - a).count();
            if (g > 0) t.push_back(ms); // the first run warms up
        }
        return mediana(t);
    };
    double tv = misura([&] { for (const std::string& c : comandi) vecchio(c, cwd); });
    double tn = misura([&] { for (const std::string& c : comandi) nuovo(c, cwd); });
    double lv = misura([&] { vecchio(dieciMila, cwd); });
    double ln = misura([&] { nuovo(dieciMila, cwd); });
    std::printf("%zu everyday commands: model of touches %.2f ms, effects %.2f ms (%.2fx)\n", comandi.size(), tv, tn,
                tn / tv);
    std::printf("10,000 characters:     model of touches %.3f ms, effects %.3f ms (%.2fx)\n", lv, ln, ln / lv);
    return 0;
}
