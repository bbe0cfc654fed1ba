// scripts/install.sh run for real into a throw-away home (with a space in its path): the bundle
// copied to ~/Applications, a launcher entry the desktop's validator accepts, the app started once
// registering its login item, and --rimuovi leaving nothing of it behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <csignal>
#include <filesystem>
#include <thread>
#include <unistd.h>

#include "supporto.h"

namespace fs = std::filesystem;

namespace {

// The running copies of the app: each is a keeper whose child is the app itself, so the processes
// that run `programma` come in pairs, a keeper and the one app it started.
size_t copieInEsecuzione(const std::string& programma) {
    const std::vector<int> tutti = Prova::processiDi(programma);
    size_t custodi = 0, app = 0;
    for (pid_t p : tutti) {
        const std::string stato = Prova::leggi("/proc/" + std::to_string(p) + "/stat");
        // The parent's pid is the 4th field, after the command name in parentheses.
        const auto dopo = stato.rfind(')');
        pid_t genitore = -1;
        if (dopo != std::string::npos) std::sscanf(stato.c_str() + dopo + 1, " %*c %d", &genitore);
        if (std::find(tutti.begin(), tutti.end(), genitore) != tutti.end())
            ++app;
        else
            ++custodi;
    }
    return custodi == app ? custodi : tutti.size() + 100;
}

bool attendi(const std::function<bool()>& condizione, int millisecondi) {
    for (int i = 0; i < millisecondi / 50; ++i) {
        if (condizione()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return condizione();
}

class Installazione : public ::testing::Test {
protected:
    Prova::CartellaTemporanea t;
    std::string casa = t / "casa di prova";
    std::string programma = casa + "/Applications/Sentora.app/Contents/MacOS/Sentora";
    std::string lanciatore = casa + "/.local/share/applications/it.vandrel.sentora.desktop";
    std::string voceAvvio = casa + "/.config/autostart/it.vandrel.sentora.desktop";
    std::map<std::string, std::optional<std::string>> ambiente;

    void SetUp() override {
        fs::create_directories(casa);
        ambiente = {{"HOME", casa},
                    {"SENTORA_CASA", casa},
                    {"SENTORA_DATI", std::nullopt},
                    {"XDG_CONFIG_HOME", std::nullopt},
                    {"XDG_DATA_HOME", std::nullopt},
                    {"XDG_CACHE_HOME", std::nullopt},
                    {"DISPLAY", std::nullopt},
                    {"WAYLAND_DISPLAY", std::nullopt},
                    {"QT_QPA_PLATFORM", std::string("offscreen")},
                    {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (t / "nessun-bus")},
                    {"SENTORA_LINGUA", std::string("en")},
                    {"SENTORA_PROVA_FEED", std::string("http://127.0.0.1:1/nessun-feed.xml")}};
    }
    void TearDown() override {
        // Whatever happened above, no copy of the app is left running.
        for (pid_t p : Prova::processiDi(programma)) ::kill(p, SIGKILL);
    }
    Prova::Esito installa(const std::vector<std::string>& argomenti) {
        std::vector<std::string> a = {std::string(SENTORA_SOURCE_DIR) + "/scripts/install.sh"};
        a.insert(a.end(), argomenti.begin(), argomenti.end());
        return Prova::esegui("/bin/bash", a, "", ambiente, 120);
    }
};

TEST_F(Installazione, InstallaAvviaERimuove) {
    Prova::Esito e = installa({SENTORA_BUNDLE_PATH});
    ASSERT_EQ(e.stato, 0) << e.uscita << e.errori;
    EXPECT_TRUE(fs::exists(programma));
    EXPECT_TRUE(fs::exists(casa + "/Applications/Sentora.app/Contents/Helpers/sentora-hook"));
    EXPECT_TRUE(fs::exists(casa + "/Applications/Sentora.app/Contents/Resources/regole.json"));

    // The launcher entry: valid for the desktop, starting this copy.
    ASSERT_TRUE(fs::exists(lanciatore));
    Prova::Esito valida = Prova::esegui("/usr/bin/desktop-file-validate", {lanciatore});
    EXPECT_EQ(valida.stato, 0) << valida.uscita << valida.errori;
    EXPECT_EQ(valida.uscita + valida.errori, "");
    const std::string voce = Prova::leggi(lanciatore);
    EXPECT_NE(voce.find("Exec=\"" + programma + "\"\n"), std::string::npos) << voce;
    EXPECT_NE(voce.find("TryExec=" + programma + "\n"), std::string::npos) << voce;

    // Started once, the app registered its login item for this copy.
    ASSERT_TRUE(attendi([&] { return fs::exists(voceAvvio); }, 20000)) << e.uscita;
    EXPECT_NE(Prova::leggi(voceAvvio).find(programma), std::string::npos);
    Prova::Esito validaAvvio = Prova::esegui("/usr/bin/desktop-file-validate", {voceAvvio});
    EXPECT_EQ(validaAvvio.stato, 0) << validaAvvio.uscita << validaAvvio.errori;
    EXPECT_TRUE(attendi([&] { return copieInEsecuzione(programma) == 1; }, 5000)) << Prova::processiDi(programma).size();

    // Installing again replaces the copy; still one app running, still one entry.
    e = installa({SENTORA_BUNDLE_PATH});
    ASSERT_EQ(e.stato, 0) << e.uscita << e.errori;
    EXPECT_TRUE(attendi([&] { return copieInEsecuzione(programma) == 1; }, 20000)) << Prova::processiDi(programma).size();

    e = installa({"--rimuovi"});
    ASSERT_EQ(e.stato, 0) << e.uscita << e.errori;
    EXPECT_TRUE(Prova::processiDi(programma).empty());
    for (const std::string& p : {casa + "/Applications", lanciatore, voceAvvio})
        EXPECT_FALSE(fs::exists(p)) << p;
    // Nothing of ours is left in the places the script wrote to.
    EXPECT_TRUE(fs::is_empty(casa + "/.local/share/applications"));
    EXPECT_TRUE(fs::is_empty(casa + "/.config/autostart"));

    // Taking away what is not there says so and succeeds.
    e = installa({"--rimuovi"});
    EXPECT_EQ(e.stato, 0);
    EXPECT_NE(e.uscita.find("not installed"), std::string::npos) << e.uscita;
}

TEST_F(Installazione, SenzaBundleOSistemaSenzaRootSiFerma) {
    Prova::Esito e = installa({t / "manca/Sentora.app"});
    EXPECT_EQ(e.stato, 1);
    EXPECT_NE(e.errori.find("is missing"), std::string::npos) << e.errori;
    EXPECT_FALSE(fs::exists(casa + "/Applications"));
    e = installa({"--boh"});
    EXPECT_EQ(e.stato, 2);
}

} // namespace
