// The whole check of one Bash action in one process, as the rule table makes it
// (Controlli::valuta: the tree, masking, effects, forms, rules), on the inputs of
// controlla.bench.sh: a recorded harmless command, one of 10,000 characters, one of 100 KB and
// one of 1 MB (the same agent line repeated). Prints the median time of each after a warm-up,
// in this process (the rules file's compiled copy already loaded). With --una one side runs once
// on one input, in a fresh process, for a counter outside it (callgrind's instructions): the
// table ("nuovo"), the table followed by the safety net's reading of the same action as the
// hook's road runs them ("rete"), or neither ("nessuno": the process around the check, the
// yardstick).
// Usage: sentora-bench-controlli <cwd> [runs]
//        sentora-bench-controlli <cwd> --una nuovo|rete|nessuno breve|<characters>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "controlli.h"
#include "rete_sicurezza.h"

namespace {

// The agent line of controlla.bench.sh, repeated up to `n` characters.
std::string ripetuto(size_t n) {
    const std::string pezzo =
        "cd src/modulo && ls -la build/out && grep -rn 'funzione(x)' lib/*.c | head -n 20 && echo \"fatto $i\"; ";
    std::string s;
    while (s.size() < n) s += pezzo;
    return s.substr(0, n);
}

std::string testo(const std::string& nome) {
    // The recorded harmless command of tests/fixtures/agents/claude-PreToolUse-Bash-allowed.json.
    if (nome == "breve") return "touch /home/dev/Projects/app/allowed.marker";
    return ripetuto(std::strtoul(nome.c_str(), nullptr, 10));
}

Azione azione(const std::string& comando, const std::string& cwd) {
    Azione a;
    a.strumento = "Bash";
    a.input = Json{{"command", comando}};
    a.cwd = cwd;
    return a;
}

bool giudica(const Azione& a) { return Controlli::valuta(a, std::chrono::system_clock::now()).has_value(); }

double mediana(int volte, const std::function<void()>& f) {
    std::vector<double> v;
    for (int i = 0; i <= volte; ++i) {
        auto inizio = std::chrono::steady_clock::now();
        f();
        double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - inizio).count();
        if (i > 0) v.push_back(ms); // the first run only warms up
    }
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <cwd> [runs] | <cwd> --una nuovo|rete|nessuno breve|<characters>\n", argv[0]);
        return 2;
    }
    const std::string cwd = argv[1];
    if (argc == 5 && std::string(argv[2]) == "--una") {
        const Azione a = azione(testo(argv[4]), cwd);
        const std::string lato = argv[3];
        // "nessuno": the process around the check alone (start, the action made), the yardstick
        if (lato == "nessuno") return a.input.is_object() ? 0 : 1;
        std::printf("%s\n", giudica(a) ? "asked" : "unasked");
        if (lato == "rete") std::printf("%zu targets\n", ReteSicurezza::bersagli(a).size());
        return 0;
    }
    const int volte = argc > 2 ? std::max(1, std::atoi(argv[2])) : 11;
    std::printf("%-24s %12s\n", "command (rule table)", "median ms");
    for (const char* nome : {"breve", "10000", "100000", "1000000"}) {
        const Azione a = azione(testo(nome), cwd);
        const int n = std::string(nome) == "1000000" ? std::max(1, volte / 4) : volte;
        const double ms = mediana(n, [&] { (void)giudica(a); });
        const std::string riga = std::string(nome) == "breve" ? "harmless" : std::string(nome) + " characters";
        std::printf("%-24s %12.3f\n", riga.c_str(), ms);
    }
    return 0;
}
