// The log model against what it made of the same days before its events became compact: every
// field of every event, the folded lists, the counts and what the live model hands on, on random
// days (cut last lines, junk, late lines, bursts of deletions, replacements, allowed actions)
// and a live day run across midnight with deletions held and released.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "giorni_compatti.h"
#include "percorsi_app.h"
#include "supporto.h"

namespace {

const bool inUtc = [] {
    ::setenv("TZ", "UTC", 1);
    tzset();
    return true;
}();

std::string atteso(const std::string& nome) {
    std::ifstream f(std::string(SENTORA_SOURCE_DIR) + "/tests/fixtures/giorni_compatti/" + nome);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// The first line that differs, with its number, rather than two pages of text.
void uguali(const std::string& a, const std::string& b, const std::string& nome) {
    ASSERT_FALSE(a.empty()) << nome;
    if (a == b) return;
    std::istringstream sa(a), sb(b);
    std::string la, lb;
    for (int n = 1;; ++n) {
        const bool fa = !std::getline(sa, la), fb = !std::getline(sb, lb);
        if (fa && fb) break;
        ASSERT_EQ(la, lb) << nome << ", line " << n;
    }
    FAIL() << nome;
}

class GiorniCompattiTest : public ::testing::Test {
protected:
    Prova::CartellaTemporanea cartella;
    Prova::Ambiente ambiente{{{"SENTORA_CASA", cartella / "casa"},
                              {"SENTORA_DATI", cartella / "casa/dati"},
                              {"SENTORA_LINGUA", "it"},
                              // The settings of the home, where a language chosen in the app would win.
                              {"XDG_CONFIG_HOME", cartella / "casa/.config"},
                              {"SENTORA_CARTELLA_PROGETTI", std::nullopt},
                              {"SENTORA_REGOLE", std::string(SENTORA_SOURCE_DIR) + "/resources/regole.json"}}};
    void SetUp() override {
        PercorsiApp::dimenticaPerProve();
        GiorniCompatti::preparaCasa(cartella / "casa");
    }
    void TearDown() override { PercorsiApp::dimenticaPerProve(); }
};

// One home for both: the model keeps what it learned of the home (the projects pattern) for
// the life of the process, as the reference run did.
TEST_F(GiorniCompattiTest, WholeDaysAndLiveDaysAcrossMidnightAsBefore) {
    const Regole regole = Regole::carica();
    for (unsigned seme = 1; seme <= 4; ++seme) {
        const std::string nome = "intero-" + std::to_string(seme) + ".txt";
        uguali(GiorniCompatti::giornoIntero(seme, cartella / "casa", cartella / "casa/dati/registro", regole),
               atteso(nome), nome);
    }
    for (unsigned seme = 1; seme <= 2; ++seme) {
        std::filesystem::remove_all(cartella / "casa/dati/registro");
        std::filesystem::create_directories(cartella / "casa/dati/registro");
        const std::string nome = "vivo-" + std::to_string(seme) + ".txt";
        uguali(GiorniCompatti::giornoVivo(seme, cartella / "casa", cartella / "casa/dati/registro", regole),
               atteso(nome), nome);
    }
}

// Pooled texts: equal texts are one copy, compared by address, and a copy goes with its last holder.
TEST(Nomi, EqualTextsShareOneCopyThatGoesWithItsLastHolder) {
    const std::size_t prima = Nomi::Vasca<std::string>::quanti();
    {
        std::string lungo(100, 'x');
        Nome a(lungo), b{std::string_view(lungo)};
        EXPECT_EQ(a, b);
        EXPECT_EQ(a.chiave(), b.chiave());
        EXPECT_EQ(Nomi::Vasca<std::string>::quanti(), prima + 1);
        Nome c = a;
        a.reset();
        b = Nome();
        EXPECT_EQ(*c, lungo);
        EXPECT_EQ(Nomi::Vasca<std::string>::quanti(), prima + 1);
        EXPECT_FALSE(a.has_value());
        EXPECT_TRUE(a == std::nullopt);
        EXPECT_FALSE(a == std::string());
        EXPECT_TRUE(Nome("") == std::string());
    }
    EXPECT_EQ(Nomi::Vasca<std::string>::quanti(), prima);
    Lista l{"a", "b"};
    l.push_back("c");
    EXPECT_EQ(l, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(l, (Lista{"a", "b", "c"}));
    Insieme s{"b"};
    s.insert("a");
    EXPECT_EQ(s, (std::set<std::string>{"a", "b"}));
    EXPECT_EQ(Parola(), Parola(""));
}

} // namespace
