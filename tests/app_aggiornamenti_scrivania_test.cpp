// The built app's update check on a real desktop (Xvfb, openbox, a tray host, a private bus): a
// loopback feed announcing a newer version puts the orange dot on the tray icon and the row in
// the popover, whose button hands the release page to the desktop's opener; the consent question
// comes 2 s after a launch with setup complete, and closing it counts as "no".
#include <gtest/gtest.h>

#include <QImage>
#include <QSettings>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <thread>

#include "feed_prova.h"
#include "scrivania.h"
#include "scrivania_immagini.h"
#include "supporto.h"

namespace {

using Prova::pixelDiColore;
using Prova::ultimoPosto;

struct AppConFeed {
    Prova::ServerFeed server{[](const std::string& p) -> std::string {
        if (p != "/feed.xml") return Prova::ServerFeed::risposta(404, "");
        return Prova::ServerFeed::risposta(200, Prova::feedCon("9.1", "https://127.0.0.1/sentora/9.1"));
    }};
    Prova::Scrivania scrivania;
    Prova::BundleDiProva bundle{scrivania.cartella()};
    Prova::EventiApp eventi{scrivania.cartella() + "/eventi.jsonl"};
    std::string dati = scrivania.cartella() + "/dati";
    std::string bin = scrivania.cartella() + "/bin";
    std::string aperte = scrivania.cartella() + "/aperte.txt";

    AppConFeed() {
        // The desktop's opener stands in for the browser: it notes what it was asked to open.
        Prova::scriviFile(bin + "/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" + aperte + "'\n");
        ::chmod((bin + "/xdg-open").c_str(), 0755);
    }
    Prova::Variabili ambiente(bool prova, bool italiano) const {
        auto env = scrivania.ambiente();
        env["SENTORA_DATI"] = dati;
        env["SENTORA_CASA"] = scrivania.cartella() + "/casa";
        env["SENTORA_LINGUA"] = italiano ? "it" : "en";
        env["SENTORA_PROVA_EVENTI"] = eventi.file();
        env["SENTORA_PROVA_FEED"] = server.indirizzo("/feed.xml");
        env["PATH"] = bin + ":" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
        if (prova) env["VANDREL_PROVA_AGGIORNAMENTO"] = "1";
        return env;
    }
    std::string ini() const { return scrivania.cartella() + "/casa/.config/it.vandrel.sentora.ini"; }
};

const QColor arancione(0xFF, 0x95, 0x00);

class AggiornamentiScrivania : public testing::TestWithParam<bool> {};
INSTANTIATE_TEST_SUITE_P(Lingue, AggiornamentiScrivania, testing::Values(true, false),
                         [](const auto& i) { return std::string(i.param ? "it" : "en"); });

TEST_P(AggiornamentiScrivania, PuntinoERigaDaUnFeedSuLoopback) {
    const bool italiano = GetParam();
    AppConFeed a;
    Prova::scriviFile(a.ini(), "[General]\nconfigurazioneCompletata=true\naggiornamentiDomandaFatta=true\n");
    Prova::Processo app(a.bundle.app(), {}, a.ambiente(true, italiano), a.scrivania.cartella() + "/app.out");
    ASSERT_TRUE(a.eventi.attendi("vassoio", 20000)) << Prova::leggi(a.scrivania.cartella() + "/app.out");

    // The test check a second after launch reads the loopback feed and lights the dot.
    ASSERT_TRUE(a.eventi.attendi(
        [](const nlohmann::json& e) { return e.value("evento", "") == "etichetta" && e.value("aggiornamento", false); },
        15000))
        << Prova::leggi(a.dati + "/app.log");
    EXPECT_EQ(a.server.richieste(), std::vector<std::string>{"/feed.xml"});

    // On screen: orange in the icon's top-right corner, none in its bottom-left.
    const std::string png = a.scrivania.cartella() + "/icona.png";
    QRect r;
    ASSERT_TRUE(Prova::attendiFinche(
        [&] {
            r = ultimoPosto(a.eventi);
            if (r.width() <= 0 || !a.scrivania.schermata(png)) return false;
            const QImage img(QString::fromStdString(png));
            const QRect alto(r.center().x(), r.top(), r.width() / 2 + 1, r.height() / 2);
            const QRect basso(r.left(), r.center().y(), r.width() / 2, r.height() / 2 + 1);
            return pixelDiColore(img, alto, arancione) >= 8 && pixelDiColore(img, basso, arancione) == 0;
        },
        15000))
        << "no orange dot at the top-right of the tray slot " << r.x() << "," << r.y();

    // The popover shows the row; its button opens the release page and the dot goes.
    a.scrivania.clic(r.center().x(), r.center().y());
    ASSERT_TRUE(a.eventi.attendi("mostrata", 10000, "popup"));
    auto riga = a.eventi.attendi("riga-aggiornamento", 10000);
    ASSERT_TRUE(riga);
    EXPECT_EQ((*riga)["testo"], italiano ? "È disponibile la versione 9.1" : "Version 9.1 is available");
    if (std::getenv("SENTORA_PROVA_TIENI")) a.scrivania.schermata(a.scrivania.cartella() + "/riga.png");
    const auto& b = (*riga)["pulsante"];
    const size_t prima = a.eventi.tutti().size();
    a.scrivania.clic(int(b["x"]) + int(b["w"]) / 2, int(b["y"]) + int(b["h"]) / 2);
    ASSERT_TRUE(Prova::attendiFinche([&] { return Prova::leggi(a.aperte).size() > 0; }, 10000));
    EXPECT_EQ(Prova::leggi(a.aperte), "https://127.0.0.1/sentora/9.1\n");
    EXPECT_TRUE(a.eventi.attendi(
        [](const nlohmann::json& e) {
            return e.value("evento", "") == "etichetta" && !e.value("aggiornamento", true);
        },
        5000, prima));
    const std::string diario = Prova::leggi(a.dati + "/app.log");
    EXPECT_NE(diario.find("aggiornamenti: versione 9.1 disponibile"), std::string::npos) << diario;
    EXPECT_NE(diario.find("aggiornamenti: aperta la pagina https://127.0.0.1/sentora/9.1"), std::string::npos);

    app.segnala(SIGTERM);
    EXPECT_EQ(app.attendi(5000), std::optional<int>(0));
}

TEST_P(AggiornamentiScrivania, DomandaDopoDueSecondiChiusaVuolDireNo) {
    AppConFeed a;
    Prova::scriviFile(a.ini(), "[General]\nconfigurazioneCompletata=true\n");
    const auto partenza = std::chrono::steady_clock::now();
    Prova::Processo app(a.bundle.app(), {}, a.ambiente(false, GetParam()), a.scrivania.cartella() + "/app.out");
    auto domanda = a.eventi.attendi("mostrata", 20000, "domanda-aggiornamenti");
    ASSERT_TRUE(domanda) << Prova::leggi(a.scrivania.cartella() + "/app.out");
    EXPECT_GE(std::chrono::steady_clock::now() - partenza, std::chrono::seconds(2));
    EXPECT_EQ((*domanda)["titolo"], "Sentora");
    // In front and holding the keyboard, as the app brought it forward.
    const unsigned long long id = (*domanda)["id"];
    ASSERT_TRUE(Prova::attendiFinche([&] { return a.scrivania.fuoco() == id; }, 10000));
    if (std::getenv("SENTORA_PROVA_TIENI")) a.scrivania.schermata(a.scrivania.cartella() + "/domanda.png");
    // Nothing is read before the user says yes.
    EXPECT_TRUE(a.server.richieste().empty());
    a.scrivania.tasti("Escape");
    ASSERT_TRUE(a.eventi.attendi("nascosta", 5000, "domanda-aggiornamenti"));
    ASSERT_TRUE(Prova::attendiFinche(
        [&] { return Prova::leggi(a.dati + "/app.log").find("aggiornamenti automatici: spenti") != std::string::npos; },
        5000));
    QSettings ini(QString::fromStdString(a.ini()), QSettings::IniFormat);
    EXPECT_EQ(ini.value("aggiornamentiDomandaFatta").toString(), "true");
    EXPECT_EQ(ini.value("aggiornamentiAutomatici").toString(), "false");
    EXPECT_TRUE(a.server.richieste().empty());

    app.segnala(SIGTERM);
    EXPECT_EQ(app.attendi(5000), std::optional<int>(0));
}

// No network: Settings › "Check now" fails, and Escape on the failure window closes it while the app
// goes on (it once died there, and with it the confirmation window). The tray menu opens the
// settings, the settings' button starts the check, Escape goes to the window as a user's would.
TEST_P(AggiornamentiScrivania, SenzaReteEscChiudeLaFinestraELAppResta) {
    AppConFeed a;
    Prova::scriviFile(a.ini(), "[General]\nconfigurazioneCompletata=true\naggiornamentiDomandaFatta=true\n");
    auto env = a.ambiente(false, GetParam());
    // A loopback port nobody listens on: the check fails at once, as without a network.
    env["SENTORA_PROVA_FEED"] = "http://127.0.0.1:9/feed.xml";
    Prova::Processo app(a.bundle.app(), {}, env, a.scrivania.cartella() + "/app.out");
    ASSERT_TRUE(a.eventi.attendi("vassoio", 20000)) << Prova::leggi(a.scrivania.cartella() + "/app.out");
    // Settled: the same place for half a second.
    const QRect r = Prova::postoFermo(a.eventi, 15000);
    ASSERT_FALSE(r.isEmpty());
    const std::string voce = GetParam() ? "Impostazioni…" : "Settings…";
    a.scrivania.clic(r.center().x(), r.center().y(), 3);
    auto menu = a.eventi.attendi("menu", 10000);
    ASSERT_TRUE(menu);
    for (const auto& v : (*menu)["voci"])
        if (v["testo"] == voce) a.scrivania.clic(int(v["x"]) + int(v["w"]) / 2, int(v["y"]) + int(v["h"]) / 2);
    auto impostazioni = a.eventi.attendi("mostrata", 10000, "impostazioni");
    ASSERT_TRUE(impostazioni);
    // The update section lies below the first screenful: the wheel brings it up.
    const int cx = int((*impostazioni)["x"]) + int((*impostazioni)["w"]) / 2;
    const int cy = int((*impostazioni)["y"]) + int((*impostazioni)["h"]) / 2;
    const auto conPulsante = [](const nlohmann::json& e) {
        if (e.value("evento", "") != "controlli" || e.value("finestra", "") != "impostazioni") return false;
        for (const auto& v : e["voci"])
            if (v.value("nome", "") == "controllaAdesso") return true;
        return false;
    };
    std::optional<nlohmann::json> controlli;
    for (int giro = 0; giro < 40 && !(controlli = a.eventi.attendi(conPulsante, 300)); ++giro) a.scrivania.clic(cx, cy, 5);
    ASSERT_TRUE(controlli) << Prova::leggi(a.scrivania.cartella() + "/app.out");
    // The newest report: the wheel may have moved it once more.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    for (const auto& e : a.eventi.tutti())
        if (conPulsante(e)) controlli = e;
    for (const auto& v : (*controlli)["voci"])
        if (v["nome"] == "controllaAdesso") a.scrivania.clic(int(v["x"]) + int(v["w"]) / 2, int(v["y"]) + int(v["h"]) / 2);
    auto finestra = a.eventi.attendi("mostrata", 10000, "controllo-aggiornamenti");
    ASSERT_TRUE(finestra) << Prova::leggi(a.dati + "/app.log");
    ASSERT_TRUE(Prova::attendiFinche(
        [&] { return Prova::leggi(a.dati + "/app.log").find("aggiornamenti: controllo non riuscito") != std::string::npos; },
        15000));
    const unsigned long long id = (*finestra)["id"];
    ASSERT_TRUE(Prova::attendiFinche([&] { return a.scrivania.fuoco() == id; }, 10000));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    if (std::getenv("SENTORA_PROVA_TIENI"))
        a.scrivania.schermata(a.scrivania.cartella() + "/fallito-" + (GetParam() ? "it" : "en") + ".png");
    a.scrivania.tasti("Escape");
    ASSERT_TRUE(a.eventi.attendi("nascosta", 5000, "controllo-aggiornamenti"));
    // The app lives on: its heartbeat keeps being written and it quits as asked.
    const auto vivo = std::filesystem::last_write_time(a.dati + "/app-vivo");
    EXPECT_TRUE(Prova::attendiFinche([&] { return std::filesystem::last_write_time(a.dati + "/app-vivo") != vivo; }, 5000));
    EXPECT_TRUE(app.vivo());
    app.segnala(SIGTERM);
    EXPECT_EQ(app.attendi(5000), std::optional<int>(0));
    EXPECT_EQ(Prova::leggi(a.dati + "/app.log").find("arresto anomalo"), std::string::npos);
}

} // namespace
