// Regular expressions: the yes-or-no match against the full one.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "espressione.h"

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
