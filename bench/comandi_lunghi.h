/*
 * Builds one deterministic test command by going round a fixed list of shell lines until the
 * requested size is reached. The same size gives the same text, so timings taken at different
 * moments stay comparable.
 */
#pragma once
// Long commands for the benchmarks: typical agent lines (messages, here-documents,
// substitutions, cd) repeated up to a size.
#include <string>
#include <vector>

inline std::string misto(size_t dimensione) {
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
    // The size is a lower bound: lines go in whole, so no quote or here-document is cut open. A
    // size of 1 gives the first line and its newline, 38 characters; 0 gives an empty string.
    while (s.size() < dimensione) {
        s += righe[k++ % righe.size()];
        s += '\n';
    }
    return s;
}
