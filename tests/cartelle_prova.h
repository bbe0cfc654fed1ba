#pragma once
// Shared set-up of the protected-folder tests: the throw-away home (Prova::Casa) in the
// language the including test file chooses, with the data folder kept outside the home
// and a working folder apart.
#include <gtest/gtest.h>
#include <filesystem>
#include <string>
#include "cartelle_protette.h"
#include "percorsi.h"
#include "supporto.h"

namespace ProvaCartelle {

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
    explicit Base(const char* lingua)
        : casa_(std::string(lingua) == "it", {{"SENTORA_DATI", dati_.percorso()}}), H(casa_.casa()) {}
    void SetUp() override {
        ASSERT_EQ(Percorsi::casa(), H);
        W = Percorsi::normale(lavoro_.percorso() + "/w");
        creaCartella(W);
        // No app runs here: every permission the file holds counts as granted by it (the
        // app's confirmation has its own tests).
        CartelleProtette::impostaVerificaPermessi([](const std::string&, double, std::string&) { return true; });
    }
    void TearDown() override { CartelleProtette::impostaVerificaPermessi({}); }
    std::string D() const { return dati_.percorso(); }
    std::string s(const std::string& testo) const { return sostituisci(testo, H, W); }

private:
    Prova::CartellaTemporanea dati_, lavoro_;
    Prova::Casa casa_;

protected:
    const std::string H;
    std::string W;
};

} // namespace ProvaCartelle
