// Speed of the shell lexer and the masking on long commands: a typical mix of agent
// commands (with messages, here-documents, substitutions and cd), a single
// here-document body, a single quoted word, and a long pipeline of arithmetic, each
// built to 100 KB and to 1 MB. Prints the median time of segmentiConCartella plus
// maschera (what the check runs) and of each alone.
// Usage: sentora-bench-lessico [runs]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "lessico.h"
#include "testo_inerte.h"

namespace {

std::string misto(size_t dimensione) {
    const std::vector<std::string> righe = {
        "git status --short && git diff --stat",
        "cd build && cmake --build . -j8 --target sentora-hook 2>&1 | tail -40",
        "git commit -m \"$(cat <<'EOF'\nFix the parser: rm -rf of ~/Documents is now caught\n\nIt's safer.\nEOF\n)\"",
        "cat <<'EOF' > docs/NOTE.md\n# Notes\nrm -rf build is fine here; it's only text\nEOF",
        "for f in $(ls src/*.cpp); do wc -l \"$f\"; done | sort -n | tail -5",
        "echo \"Cleaning\" # won't touch src",
        "rm -rf ./build/tmp && mkdir -p build/tmp && cp -r assets build/tmp/",
        "x=$(git rev-parse --show-toplevel) && cd \"$x\" && ls -la",
        "if [ -f package.json ]; then npm test -- --watch=false; else make check; fi",
        "find . -name '*.o' -exec rm {} \\; 2>/dev/null",
        "printf '%s\\n' \"$HOME\" > /dev/null; echo $((1<<4)) ${PATH:-/usr/bin}",
        "bash -c 'cd src && grep -rn TODO .' || true",
    };
    std::string s;
    size_t k = 0;
    while (s.size() < dimensione) {
        s += righe[k++ % righe.size()];
        s += '\n';
    }
    return s;
}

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

template <class F>
double mediana(int volte, F f) {
    std::vector<double> t;
    for (int i = 0; i < volte; ++i) {
        auto a = std::chrono::steady_clock::now();
        f();
        t.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - a).count());
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    int volte = argc > 1 ? std::atoi(argv[1]) : 15;
    struct Caso {
        const char* nome;
        std::string (*fa)(size_t);
    };
    const Caso casi[] = {{"mix of agent commands", misto},
                         {"one here-document body", corpoUnico},
                         {"one quoted word", parolaUnica},
                         {"arithmetic and substitutions", aritmetica}};
    std::printf("%-30s %8s %12s %10s %10s %10s\n", "text", "size", "lex+mask ms", "lex ms", "mask ms", "segments");
    for (const Caso& c : casi) {
        for (size_t dimensione : {size_t(100) * 1024, size_t(1024) * 1024}) {
            std::string t = c.fa(dimensione);
            size_t segmenti = 0;
            double lex = mediana(volte, [&] {
                auto s = Lessico::segmentiConCartella(t, "/tmp");
                segmenti = s ? s->size() : 0;
            });
            double mask = mediana(volte, [&] { (void)TestoInerte::maschera(t); });
            double tutto = mediana(volte, [&] {
                (void)Lessico::segmentiConCartella(TestoInerte::maschera(t), "/tmp");
            });
            std::printf("%-30s %7zuK %12.2f %10.2f %10.2f %10zu\n", c.nome, t.size() / 1024, tutto, lex, mask, segmenti);
        }
    }
    return 0;
}
