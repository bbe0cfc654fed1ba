// The process language: the choice from the environment and the pair picked by L().
#include <gtest/gtest.h>

#include "lingua.h"

TEST(Lingua, SceltaDaAmbiente) {
    struct Caso { const char *sentora, *language, *lcAll, *lcMessages, *lang; bool italiano; };
    const Caso casi[] = {
        {"it-CH", nullptr, nullptr, nullptr, "en_US.UTF-8", true},
        {"EN", nullptr, nullptr, nullptr, "it_IT.UTF-8", false},
        {"IT", nullptr, nullptr, nullptr, "it_IT.UTF-8", false},  // case-sensitive
        {"", nullptr, nullptr, nullptr, "it_IT.UTF-8", false},    // present but empty
        {nullptr, nullptr, nullptr, nullptr, nullptr, false},     // nothing at all: English
        {nullptr, "it:en", nullptr, nullptr, "en_US.UTF-8", true},
        {nullptr, nullptr, "it_IT.UTF-8", "en_GB", "en_US", true},
        {nullptr, nullptr, nullptr, "en_GB", "it_IT", false},
        {nullptr, nullptr, "C", nullptr, "it_IT.UTF-8", true},    // C names no language
        {nullptr, nullptr, nullptr, nullptr, "C.UTF-8", false},
    };
    for (const Caso& c : casi)
        EXPECT_EQ(Lingua::sceltaItaliano(c.sentora, c.language, c.lcAll, c.lcMessages, c.lang), c.italiano)
            << (c.sentora ? c.sentora : "(none)") << " / " << (c.lang ? c.lang : "(none)");
}

TEST(Lingua, LSceglieLaCoppia) {
    Lingua::impostaPerProve(1);
    EXPECT_EQ(L("ciao", "hello"), "ciao");
    EXPECT_EQ(Lingua::locale(), "it_IT");
    Lingua::impostaPerProve(0);
    EXPECT_EQ(L("ciao", "hello"), "hello");
    EXPECT_EQ(Lingua::codice(), "en");
    Lingua::impostaPerProve(-1);
}
