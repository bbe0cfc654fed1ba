// The tests' own home: what it sets, and that it leaves nothing behind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "lingua.h"
#include "percorsi.h"
#include "supporto.h"

namespace {

// An unset variable comes back as std::nullopt and an empty one as an empty string; the
// XDG_CONFIG_HOME check at the end relies on that difference.
std::optional<std::string> valore(const char* nome) {
    const char* v = std::getenv(nome);
    return v ? std::optional<std::string>(v) : std::nullopt;
}

} // namespace

TEST(ProvaCasa, ImpostaERipristinaTutto) {
    // Plants values that differ from the ones Casa sets, so the closing checks can tell a real
    // restore from a variable that was merely cleared.
    Prova::Ambiente prima({{"SENTORA_DATI", std::string("/altrove/dati")},
                           {"SENTORA_CASA", std::string("/altrove/casa")},
                           {"XDG_CONFIG_HOME", std::nullopt}});
    // The home is cached, so it must be dropped after the environment changes and before casaPrima
    // is read.
    Percorsi::dimenticaCasaPerProve();
    Lingua::impostaPerProve(0);
    const std::string casaPrima = Percorsi::casa();
    const auto homePrima = valore("HOME");
    // Lives outside the block because the folder's path is still needed once Casa has gone.
    std::string base;
    {
        Prova::Casa c(true, {{"SENTORA_PROGETTI", std::string("/p")}});
        base = c.base();
        EXPECT_TRUE(std::filesystem::is_directory(c.casa()));
        EXPECT_EQ(Percorsi::casa(), c.casa());
        EXPECT_EQ(Percorsi::dati(), c.dati());
        EXPECT_EQ(Percorsi::rete(), c.dati() + "/rete");
        EXPECT_EQ(Percorsi::radiceProtetta(), "/p");
        EXPECT_EQ(valore("HOME"), c.casa());
        EXPECT_EQ(valore("XDG_CONFIG_HOME"), c.casa() + "/.config");
        EXPECT_EQ(c.variabili().at("SENTORA_LINGUA"), "it");
        EXPECT_EQ(L("sì", "yes"), "sì");
        EXPECT_EQ(Percorsi::reale(c.base()), c.base()) << "no link on the way";
    }
    EXPECT_FALSE(std::filesystem::exists(base));
    EXPECT_EQ(valore("SENTORA_DATI"), "/altrove/dati");
    EXPECT_EQ(valore("XDG_CONFIG_HOME"), std::nullopt);
    EXPECT_EQ(valore("HOME"), homePrima);
    EXPECT_EQ(Percorsi::casa(), casaPrima) << "the cached home is forgotten with it";
    Lingua::impostaPerProve(-1);
    // Drops the home cached under the planted values, before prima restores the environment.
    Percorsi::dimenticaCasaPerProve();
}
