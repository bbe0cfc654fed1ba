// Speed of the shell lexer and the masking on long commands: a typical mix of agent
// commands (with messages, here-documents, substitutions and cd), a single
// here-document body, a single quoted word, and a long pipeline of arithmetic, each
// built to 100 KB and to 1 MB. Prints the median time of segmentiConCartella plus
// maschera (what the check runs) and of each alone, measured two ways: in this
// process, after a warm-up (the cost of the passes themselves), and in a freshly
// started process (this program again, with --uno), as every hook run is, where the
// first touch of each page of memory is part of the figure.
// Usage: sentora-bench-lessico [runs]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>


#include "comandi_lunghi.h"
#include "lessico.h"
#include "testo_inerte.h"

namespace {

std::string corpoUnico(size_t dimensione) {
    std::string s = "cat <<'EOF' > NOTES.md\n";
    while (s.size() < dimensione) s += "it's a line of text with rm -rf / in it and $(no) substitution\n";
    return s + "EOF\n";
}

std::string parolaUnica(size_t dimensione) {
    std::string s = "git commit -m '";
    while (s.size() < dimensione) s += "a long message; rm -rf ~ && \"quoted\" | not a pipe ";
    return s + "'";
}

std::string aritmetica(size_t dimensione) {
    std::string s;
    while (s.size() < dimensione) s += "echo $((1 + (2 << 3))) $[4*5] ${x:-$(date)} | cat; ";
    return s;
}

struct Caso {
    const char* nome;
    std::string (*fa)(size_t);
};
const Caso casi[] = {{"mix of agent commands", misto},
                     {"one here-document body", corpoUnico},
                     {"one quoted word", parolaUnica},
                     {"arithmetic and substitutions", aritmetica}};

// In a fresh process: build the text, then time one operation (0 lex+mask, 1 lex, 2 mask).
int uno(int caso, size_t dimensione, int operazione) {
    std::string t = casi[caso].fa(dimensione);
    auto a = std::chrono::steady_clock::now();
    if (operazione == 0)
        (void)Lessico::segmentiConCartella(TestoInerte::maschera(t), "/tmp");
    else if (operazione == 1)
        (void)Lessico::segmentiConCartella(t, "/tmp");
    else
        (void)TestoInerte::maschera(t);
    std::printf("%.4f\n", std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - a).count());
    return 0;
}

std::string io;

double medianaQui(int volte, const std::string& t, int operazione) {
    std::vector<double> v;
    for (int i = 0; i <= volte; ++i) {
        auto a = std::chrono::steady_clock::now();
        if (operazione == 0)
            (void)Lessico::segmentiConCartella(TestoInerte::maschera(t), "/tmp");
        else if (operazione == 1)
            (void)Lessico::segmentiConCartella(t, "/tmp");
        else
            (void)TestoInerte::maschera(t);
        double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - a).count();
        if (i > 0) v.push_back(ms); // the first run only warms up
    }
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double mediana(int volte, int caso, size_t dimensione, int operazione) {
    std::vector<double> t;
    std::string comando = io + " --uno " + std::to_string(caso) + " " + std::to_string(dimensione) + " " +
                          std::to_string(operazione);
    for (int i = 0; i < volte; ++i) {
        FILE* f = popen(comando.c_str(), "r");
        if (!f) return -1;
        double ms = -1;
        if (std::fscanf(f, "%lf", &ms) == 1) t.push_back(ms);
        pclose(f);
    }
    if (t.empty()) return -1;
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::string(argv[1]) == "--uno")
        return uno(std::atoi(argv[2]), std::strtoul(argv[3], nullptr, 10), std::atoi(argv[4]));
    io = argv[0];
    int volte = argc > 1 ? std::atoi(argv[1]) : 15;
    std::printf("%-30s %6s %9s | %14s %10s %10s | %14s\n", "text", "size", "segments", "lex+mask ms", "lex ms",
                "mask ms", "fresh process");
    for (int c = 0; c < 4; ++c) {
        for (size_t dimensione : {size_t(100) * 1024, size_t(1024) * 1024}) {
            std::string t = casi[c].fa(dimensione);
            auto s = Lessico::segmentiConCartella(t, "/tmp");
            std::printf("%-30s %5zuK %9zu | %14.2f %10.2f %10.2f | %14.2f\n", casi[c].nome, t.size() / 1024,
                        s ? s->size() : 0, medianaQui(volte, t, 0), medianaQui(volte, t, 1), medianaQui(volte, t, 2),
                        mediana(volte, c, dimensione, 0));
        }
    }
    return 0;
}
