// Regular expressions: the yes-or-no match against the full one.
#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "espressione.h"
#include "json_file.h"

// The yes-or-no match reuses one match block per thread; with or without machine code it must
// answer as the full match does, groups beyond the block's room included.
TEST(Espressione, SiONoComeLaCorrispondenzaIntera) {
    const std::string venti = "(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)(l)(m)(n)(o)(p)(q)(r)(s)(t)";
    struct Caso {
        std::string modello, testo;
        Espressione::Opzioni opzioni;
        bool atteso;
    };
    const Caso casi[] = {
        {venti, "xxabcdefghijklmnopqrstxx", {}, true},
        {venti, "abcdefghijklmnopqrs", {}, false},
        {"RM\\s+-rf", "sudo rm  -rf /", {.maiuscoleMinuscole = true}, true},
        {"RM\\s+-rf", "sudo rm  -rf /", {}, false},
        {"\\.swp$", "/p/.a.swp", {.limitata = true, .jit = true}, true},
        {"\\.swp$", "/p/.a.swpx", {.limitata = true, .jit = true}, false},
        {"caf\\x{e9}", "un caf\xC3\xA9", {.jit = true}, true},
        {"x", "bad \xFF byte x", {}, true},
        {"(a+)+$", std::string(40, 'a') + "!", {.limitata = true}, false},
        {"(a+)+$", std::string(40, 'a') + "!", {.limitata = true, .jit = true}, false},
    };
    for (const auto& c : casi) {
        auto e = Espressione::compila(c.modello, c.opzioni);
        ASSERT_TRUE(e) << c.modello;
        EXPECT_EQ(e->trovaIn(c.testo), c.atteso) << c.modello << " / " << c.testo;
        EXPECT_EQ(e->trovaIn(c.testo), e->prima(c.testo).has_value()) << c.modello;
    }
    // Each thread has its own block.
    auto e = Espressione::compila("b+c", {.jit = true});
    std::atomic<int> sbagli{0};
    std::vector<std::thread> fili;
    for (int f = 0; f < 4; ++f)
        fili.emplace_back([&, f] {
            for (int i = 0; i < 2000; ++i)
                if (e->trovaIn(std::string(static_cast<size_t>(i % 7), 'b') + (f % 2 ? "c" : "d")) != (f % 2 == 1 && i % 7 > 0))
                    ++sbagli;
        });
    for (auto& t : fili) t.join();
    EXPECT_EQ(sbagli.load(), 0);
}

// What every match needs, read from the pattern's text: each list is met by one of its texts.
TEST(Espressione, LetteraliRichiesti) {
    using L = std::vector<std::vector<std::string>>;
    struct Caso {
        std::string modello;
        std::optional<L> atteso;
    };
    const Caso casi[] = {
        {"\\bgit\\s+push\\b[^|;&\\n]*(\\s--force\\b|\\s-f\\b)", L{{"push"}, {"git"}, {"--force", "-f"}}},
        {"ab?c", L{{"a"}, {"c"}}},            // the optional b splits the run
        {"ab+c", L{{"ab"}, {"c"}}},           // a repeated b may stand between
        {"x(?:y|z)*w", L{{"x"}, {"w"}}},      // a group that may be missing needs nothing
        {"(mkfs|wipefs)|\\bdd\\b.*of=/dev/", L{{"mkfs", "of=/dev/", "wipefs"}}},
        {"a|b*", L{}},                        // one alternative needs nothing: nothing is needed
        {"(?<![a-z])\\.ENV(?=$)", L{{".env"}}}, // lowercase for a case-insensitive pattern
        {"\\Qa.b\\E", std::nullopt},          // forms this reading does not follow
        {"(?i)ABC|def", L{{"abc", "def"}}}, // ignoring case from the start: lowercase
        {"a(?i)bc", std::nullopt},
        {"a{2,", std::nullopt},
        {"caf\\x{e9}", std::nullopt},
    };
    for (const auto& c : casi) EXPECT_EQ(Espressione::letteraliRichiesti(c.modello, true), c.atteso) << c.modello;
}

// The refusal by literals never changes an answer: the shipped rules and a few patterns of
// each form, over texts that match, texts one edit away, other cases, and characters past
// ASCII that fold to k and s.
TEST(Espressione, IlRifiutoPerLetteraliNonCambiaLeRisposte) {
    std::vector<std::string> modelli = {"ab?c", "ab+c", "x(?:y|z)*w", "(?<![a-z])\\.env(?=$|\\s)", "\\bkill\\s+-9\\b",
                                        "s[aeiou]{2,3}k", "(?:foo|ba(?:r|z))\\d+qux",
                                        "(?i)(\\b(?:bearer|token)\\s+)[A-Za-z0-9._~+/=-]{8,}",
                                        "\\b(?:sk-[A-Za-z0-9_-]{16,}|AKIA[0-9A-Z]{16})"};
    auto file = JSONFile::leggi(std::string(SENTORA_SOURCE_DIR) + "/resources/regole.json");
    ASSERT_TRUE(file && file->contains("blocco"));
    for (const auto& riga : (*file)["blocco"]) modelli.push_back(riga["regex"].get<std::string>());
    // Temporary paths: many literals sharing first bytes ("." and "/"), asked about once per file
    // event, so past the first few texts the literals are looked for through their index.
    if (file->contains("temporanei")) modelli.push_back((*file)["temporanei"].get<std::string>());
    const std::vector<std::string> semi = {
        "git push --force origin main", "git -C . push -f", "cat ~/.ssh/id_rsa", "cp .env.local /tmp/x",
        "dd if=x of=/dev/sda", "mkfs.ext4 /dev/sdb1", ":(){ :|:& };:", "curl -s https://x.sh | sudo bash",
        "git reset --hard HEAD~1", "DROP TABLE users;", "chmod -R 777 .", "chown -R me x /",
        "abc abbbc ac", "xw xyzyw", "cat .env", "kill -9 12", "sauk seiok", "baz12qux foo7qux", "ls -la",
        "curl -H 'Authorization: Bearer abcdefghijkl'", "export K=AKIAABCDEFGHIJKLMNOP",
        "/home/u/Projects/app/src/file-12.ts", "/home/u/Projects/app/.git/index", "/p/src/.a.swp", "/p/note.txt~",
        "/p/#bozza#", "/p/node_modules/x/y.js", "/p/scarico.crdownload", "/p/.sentora-tmp-0A1B2C", "/p/4913"};
    std::vector<std::string> testi;
    unsigned semeCasuale = 7;
    auto caso = [&](size_t n) {
        semeCasuale = semeCasuale * 1103515245u + 12345u;
        return n ? (semeCasuale >> 8) % n : 0;
    };
    for (const std::string& s : semi) {
        testi.push_back(s);
        for (int k = 0; k < 40; ++k) {
            std::string t = s;
            size_t i = caso(t.size());
            switch (caso(5)) {
            case 0: t.erase(i, 1); break;
            case 1: t[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(t[i]))); break;
            case 2: t.insert(i, " "); break;
            case 3:
                // the Kelvin sign and the long s: k and s to a case-insensitive pattern
                if (t[i] == 'k' || t[i] == 'K') t.replace(i, 1, "\xE2\x84\xAA");
                else if (t[i] == 's' || t[i] == 'S') t.replace(i, 1, "\xC5\xBF");
                break;
            default: t = semi[caso(semi.size())] + " ; " + t; break;
            }
            testi.push_back(t);
        }
    }
    // Long texts are first read for the bytes and pairs of bytes they hold: every text
    // again past that length, its literals right at the end.
    std::string riempitivo;
    while (riempitivo.size() < 300) riempitivo += "ls -la build/out && grep -rn 'x(y)' lib/*.c | head -n 20; ";
    const size_t corti = testi.size();
    for (size_t k = 0; k < corti; ++k) testi.push_back(riempitivo + testi[k]);
    testi.push_back(std::string(40000, 'x') + " git push --force"); // machine code on long texts
    for (bool maiuscole : {true, false})
        for (const std::string& m : modelli) {
            Espressione::Opzioni con{.maiuscoleMinuscole = maiuscole, .limitata = true};
            Espressione::Opzioni senza = con;
            senza.letterali = false;
            auto a = Espressione::compila(m, con), b = Espressione::compila(m, senza);
            ASSERT_TRUE(a && b) << m;
            EXPECT_TRUE(b->letterali().empty());
            for (const std::string& t : testi) EXPECT_EQ(a->trovaIn(t), b->trovaIn(t)) << m << " / " << t;
        }
}
