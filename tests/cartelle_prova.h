#pragma once
// Shared set-up of the protected-folder tests: one throw-away home for the whole test
// program (the home is fixed at its first use), emptied before every test, and a fresh
// data folder per test. The language is chosen by the including test file.
#include <gtest/gtest.h>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include "percorsi.h"
#include "supporto.h"

namespace ProvaCartelle {

// Must run before anything asks for the home folder or the language.
inline const std::string& casa(const char* lingua) {
    static Prova::CartellaTemporanea* cartella = [lingua] {
        setenv("SENTORA_LINGUA", lingua, 1);
        auto* c = new Prova::CartellaTemporanea(); // lives as long as the program
        setenv("SENTORA_CASA", c->percorso().c_str(), 1);
        unsetenv("SENTORA_CARTELLA_PROGETTI");
        unsetenv("SENTORA_PROGETTI");
        return c;
    }();
    static const std::string valore = cartella->percorso();
    return valore;
}

inline void svuota(const std::string& cartella) {
    std::error_code ec;
    for (const auto& voce : std::filesystem::directory_iterator(cartella, ec))
        std::filesystem::remove_all(voce.path(), ec);
}

inline void creaCartella(const std::string& p) { std::filesystem::create_directories(p); }

// {H} stands for the home folder and {W} for the working folder in expected texts.
inline std::string sostituisci(std::string testo, const std::string& h, const std::string& w) {
    for (auto [segno, valore] : {std::pair<std::string, std::string>{"{H}", h}, {"{W}", w}}) {
        for (size_t i = testo.find(segno); i != std::string::npos; i = testo.find(segno, i + valore.size()))
            testo.replace(i, segno.size(), valore);
    }
    return testo;
}

class Base : public ::testing::Test {
protected:
    explicit Base(const char* lingua) : H(casa(lingua)) {}
    void SetUp() override {
        ASSERT_EQ(Percorsi::casa(), H);
        svuota(H);
        dati = std::make_unique<Prova::CartellaTemporanea>();
        lavoro = std::make_unique<Prova::CartellaTemporanea>();
        W = Percorsi::normale(lavoro->percorso() + "/w");
        creaCartella(W);
        ambiente = std::make_unique<Prova::Ambiente>(
            std::map<std::string, std::optional<std::string>>{{"SENTORA_DATI", dati->percorso()}});
    }
    void TearDown() override {
        ambiente.reset();
        svuota(H);
    }
    std::string D() const { return dati->percorso(); }
    std::string s(const std::string& testo) const { return sostituisci(testo, H, W); }

    const std::string H;
    std::string W;
    std::unique_ptr<Prova::CartellaTemporanea> dati, lavoro;
    std::unique_ptr<Prova::Ambiente> ambiente;
};

} // namespace ProvaCartelle
