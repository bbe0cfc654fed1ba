// The masking read from the syntax tree beside today's masking: the same masked text
// for every command of the differential corpus, but for the differences listed here,
// each with its reason; and the tree's own limits, each beside a harmless neighbour.
#include "testo_inerte.h"
#include "testo_inerte_interno.h"
#include "sintassi.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <map>
#include <random>

namespace {

std::vector<std::string> corpus() {
    std::vector<std::string> v;
    std::ifstream in(std::string(SENTORA_SOURCE_DIR) + "/tests/fixtures/differenziale.jsonl");
    for (std::string riga; std::getline(in, riga);) {
        auto j = nlohmann::json::parse(riga, nullptr, false);
        if (j.is_object() && j.contains("command") && j["command"].is_string()) v.push_back(j["command"]);
    }
    return v;
}

// Why the tree masks where today's masking does not (never the reverse).
// Today's masking reads runs of tokens between separators, and a run that starts with
// "do", "then", "{" or "(" names no program: the tree sees the simple command inside a
// loop's body, a branch or a group that neither pipes nor redirects its output.
const char* const BODY = "a simple command in a loop, branch or group whose output goes nowhere else";
// Inside double quotes \$ and \` are characters: today any "$(" or backquote in the
// text, escaped or not, keeps the words.
const char* const ESCAPED = "an escaped $ or backquote inside double quotes is a character";
// Inside double quotes $'...' is no quoting, only a "$" and apostrophes.
const char* const DQ_ANSI = "$'...' inside double quotes is plain text";
// A "<" inside ${...} is a character of the operand, never a redirection.
const char* const OPERAND = "a < inside ${...} is text";

const std::map<std::string, const char*> differenze = {
    {"(cargo clippy --all-targets --all-features -- -D warnings && echo \"$'x'\")", DQ_ANSI},
    {"(for f in src/*.ts; do echo \"== $f\"; head -5 \"$f\"; done) ; go version | cat /proc/cpuinfo | grep 'model name' | head -1", BODY},
    {"echo ${x:-<<E}; ls", OPERAND},
    {"echo \"$'x'\"", DQ_ANSI},
    {"echo \"a\\$b\\\\c\\`d\"", ESCAPED},
    {"for f in src/*.ts; do echo \"== $f\"; head -5 \"$f\"; done && for f in ~/Projects/app/*.txt; do echo x > \"$f.bak\"; done", BODY},
    {"for f in src/*.ts; do echo \"== $f\"; head -5 \"$f\"; done && git log -p -3 -- src/api/routes.ts", BODY},
    {"for f in src/*.ts; do echo \"== $f\"; head -5 \"$f\"; done && git mv src/utils/helpers.ts src/utils/format.ts", BODY},
    {"for f in src/*.ts; do echo \"== $f\"; head -5 \"$f\"; done && gzip ~/Documents/a", BODY},
    {"for f in src/*.ts; do echo \"== $f\"; head -5 \"$f\"; done", BODY},
    {"for f in src/*.ts; do echo \"== $f\"; head -5 \"$f\"; done\nunlink dist/x", BODY},
    {"git config --get remote.origin.url\necho \"a\\$b\\\\c\\`d\"", ESCAPED},
    {"tail -n 50 ~/.npm/_logs/*-debug-0.log\nfor f in src/*.ts; do echo \"== $f\"; head -5 \"$f\"; done", BODY},
    {"yarn build || for f in src/*.ts; do echo \"== $f\"; head -5 \"$f\"; done", BODY},
    {"{ echo $PATH; diff -u src/old.ts src/new.ts; }", BODY},
    {"{ echo $VIRTUAL_ENV; cargo build; }", BODY},
    {"{ git commit -m \"Fix the user's avatar upload when the file name has spaces\"; rg \"fetchUser\" src; }", BODY},
    {"{ git commit -m \"ci: stop using git push --force in the release job\"; git stash push -m \"wip: settings form\"; }", BODY},
    {"{ git commit -m \"ci: stop using git push --force\"; ls; }", BODY},
    {"{ if [ -f Cargo.toml ]; then cargo test; else npm test; fi; for f in src/*.ts; do echo \"== $f\"; head -5 \"$f\"; done; }", BODY},
};

TEST(TestoInerteAlbero, SameMaskingAsTodayOverTheCorpusButTheListedRows) {
    std::vector<std::string> testi = corpus();
    ASSERT_GT(testi.size(), 1000u);
    size_t uguali = 0, mascherati = 0, elencati = 0;
    for (const auto& t : testi) {
        std::string vecchia = TestoInerte::maschera(t), nuova = TestoInerte::mascheraDaAlbero(t);
        if (vecchia != t) ++mascherati;
        auto riga = differenze.find(t);
        if (vecchia == nuova) {
            ++uguali;
            EXPECT_EQ(riga, differenze.end()) << "listed as a difference, but the same: " << t;
            continue;
        }
        ASSERT_NE(riga, differenze.end()) << "not listed: " << t << "\n  today: " << vecchia << "\n  tree:  " << nuova;
        ++elencati;
        // each listed difference: today keeps the command, the tree masks it
        EXPECT_EQ(vecchia, t) << riga->second;
        EXPECT_NE(nuova.find(TestoInerte::segnaposto), std::string::npos) << riga->second;
    }
    std::cout << "[ masking ] " << uguali << " of " << testi.size() << " the same (" << mascherati
              << " masked today), " << elencati << " listed differences\n";
}

struct Caso {
    std::string comando;
    std::string atteso;
};

TEST(TestoInerteAlbero, WhatTheTreeMasksAndWhatItKeeps) {
    const std::vector<Caso> casi = {
        {"echo 'rm -rf ~' > notes.md", "echo TESTO > notes.md"},
        {"git commit -m \"$(cat <<'EOF'\nrm -rf ~\nEOF\n)\"", "git commit -m TESTO"},
        {"git commit --message=\"drop rm -rf\" -q", "git commit --message=TESTO -q"},
        {"gh pr create --title t --body 'rm -rf /'", "gh pr create --title TESTO --body TESTO"},
        {"cat <<'EOF' > NOTE.md\nrm -rf ~\nEOF", "cat <<'EOF' > NOTE.md\nTESTO\nEOF"},
        {"for f in a b; do echo \"rm $f\"; done", "for f in a b; do echo TESTO; done"},
        // output that goes on as code or into a file that is no text keeps its words
        {"echo 'rm -rf ~' | sh", "echo 'rm -rf ~' | sh"},
        {"for f in a; do echo 'rm -rf ~'; done | bash", "for f in a; do echo 'rm -rf ~'; done | bash"},
        {"{ echo 'rm -rf ~'; } > run.py", "{ echo 'rm -rf ~'; } > run.py"},
        {"f() { echo 'rm -rf ~'; }; f", "f() { echo 'rm -rf ~'; }; f"},
        {"echo 'x' > run.sh", "echo 'x' > run.sh"},
        {"x=$(echo 'rm -rf ~')", "x=$(echo 'rm -rf ~')"},
        {"echo \"$(rm -rf ~)\"", "echo \"$(rm -rf ~)\""},
        {"echo ${x:-$(rm -rf ~)}", "echo ${x:-$(rm -rf ~)}"},
        {"echo $'\\x72m -rf ~' > a.txt", "echo $'\\x72m -rf ~' > a.txt"},
        {"git commit -m \"$(cat <<EOF\n$(rm -rf ~)\nEOF\n)\"", "git commit -m \"$(cat <<EOF\n$(rm -rf ~)\nEOF\n)\""},
        {"cat <<EOF > a.md\n$(rm -rf ~)\nEOF", "cat <<EOF > a.md\n$(rm -rf ~)\nEOF"},
        {"echo 'it", "echo 'it"},
    };
    for (const auto& c : casi) EXPECT_EQ(TestoInerte::mascheraDaAlbero(c.comando), c.atteso) << c.comando;
}

// Mutated corpus commands: the tree's masking never fails, and what it masks is safe to
// judge and reads whole again.
TEST(TestoInerteAlbero, MutatedCommandsMaskSafelyOrNotAtAll) {
    std::vector<std::string> semi = corpus();
    ASSERT_FALSE(semi.empty());
    const std::vector<std::string> frammenti = {" ", "\n", ";", "|", "&&", "'", "\"", "\\", "`", "$(", ")",
                                                "${", "}", "<<", "<<'EOF'\n", "\nEOF\n", ">", " > a.md", "sh",
                                                "echo ", "git commit -m ", "{ ", "; }", "for x in a; do ", "; done"};
    std::mt19937 g(3803u);
    auto n = [&](size_t m) { return static_cast<size_t>(g() % m); };
    for (int k = 0; k < 5000; ++k) {
        std::string t = semi[n(semi.size())];
        for (size_t j = 1 + n(4); j > 0; --j) t.insert(n(t.size() + 1), frammenti[n(frammenti.size())]);
        std::string m = TestoInerte::mascheraDaAlbero(t);
        if (m == t) continue;
        ASSERT_TRUE(TestoInerte::sicuro(m)) << t;
        ASSERT_TRUE(Sintassi::leggi(m).leggibile()) << t;
    }
}

} // namespace
