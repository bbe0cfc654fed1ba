// Text helpers: user-perceived characters, valid UTF-8, trimming, whole numbers.
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string_view>

#include "testo.h"

// Counts follow what a reader sees, not bytes or code points: the flag is 8 bytes and two code
// points, the ZWJ sequence 11 bytes and three, and each counts as 1. Cutting "ae\xCC\x81z" to 2
// keeps four bytes, so the accent stays with its letter.
TEST(Testo, CaratteriPercepiti) {
    EXPECT_EQ(Testo::contaCaratteri("abc"), 3u);
    EXPECT_EQ(Testo::contaCaratteri("e\xCC\x81"), 1u);                 // e + combining acute
    EXPECT_EQ(Testo::contaCaratteri("\xF0\x9F\x87\xAE\xF0\x9F\x87\xB9"), 1u); // a flag
    EXPECT_EQ(Testo::contaCaratteri("\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB"), 1u); // ZWJ sequence
    EXPECT_EQ(Testo::primiCaratteri("ae\xCC\x81z", 2), "ae\xCC\x81");
    // The invalid byte becomes U+FFFD. The literals are split because "\xffb" would read the b as
    // another hex digit.
    EXPECT_EQ(Testo::utf8Valido("a\xff" "b"), "a\xEF\xBF\xBD" "b");
    EXPECT_EQ(Testo::rifila("  \n x y \t\n"), "x y");
}

TEST(Testo, Interi) {
    struct Caso {
        const char* testo;
        std::optional<long long> valore;
    };
    // {} means no number, which is distinct from 0. One sign at most is accepted, and one past the
    // largest long long is refused, not clamped.
    const Caso casi[] = {
        {"5", 5},      {"+5", 5},      {"-5", -5},           {"007", 7},
        {"", {}},      {"+", {}},      {"-", {}},            {"+-5", {}},
        {"++5", {}},   {"--5", {}},    {" 5", {}},           {"5 ", {}},
        {"5x", {}},    {"0x10", {}},   {"1e3", {}},          {"9223372036854775807", 9223372036854775807LL},
        {"9223372036854775808", {}},   {"-9223372036854775808", std::numeric_limits<long long>::min()},
    };
    for (const Caso& c : casi) EXPECT_EQ(Testo::intero(c.testo), c.valore) << "\"" << c.testo << "\"";
    // A view of part of a longer text reads only that part.
    std::string_view parte = std::string_view("12345").substr(1, 2);
    EXPECT_EQ(Testo::intero(parte), 23);
}

// Texts shorter than the prefix or suffix must give false. Splitting keeps empty pieces: four
// slashes make five parts.
TEST(Testo, PartiESpezzoni) {
    EXPECT_TRUE(Testo::iniziaCon("sentora-hook", "sentora-"));
    EXPECT_FALSE(Testo::iniziaCon("sent", "sentora-"));
    EXPECT_TRUE(Testo::finisceCon("a.jsonl", ".jsonl"));
    EXPECT_FALSE(Testo::finisceCon("l", ".jsonl"));
    EXPECT_TRUE(Testo::contiene("x sentora-blocco y", "sentora-blocco"));
    EXPECT_FALSE(Testo::contiene("", "a"));
    EXPECT_EQ(Testo::minuscolo("ÀbC"), "Àbc") << "ASCII only";
    EXPECT_EQ(Testo::dividi("/a//b/", '/'), (std::vector<std::string>{"", "a", "", "b", ""}));
}
