// The windows of the built app on a real desktop (Xvfb, openbox, a tray host, a private bus):
// the safety-net window opened from the tray menu restores a 200 MiB copy that the real hook
// saved, while the heartbeat keeps beating.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "scrivania.h"
#include "supporto.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

class FinestreSullaScrivania : public ::testing::Test {
protected:
    std::unique_ptr<Prova::Scrivania> scrivania;
    std::unique_ptr<Prova::BundleDiProva> bundle;
    std::unique_ptr<Prova::EventiApp> eventi;
    std::unique_ptr<Prova::Processo> app;
    Prova::Variabili env;
    std::string base, casa, dati, progetto;

    void SetUp() override {
        scrivania = std::make_unique<Prova::Scrivania>();
        // The restore refuses links on the way: work below the real path.
        base = fs::canonical(scrivania->cartella()).string();
        bundle = std::make_unique<Prova::BundleDiProva>(base);
        casa = base + "/casa";
        dati = base + "/dati";
        progetto = casa + "/Projects/app";
        fs::create_directories(progetto);
        eventi = std::make_unique<Prova::EventiApp>(base + "/eventi.jsonl");
        env = scrivania->ambiente();
        env["SENTORA_DATI"] = dati;
        env["SENTORA_CASA"] = casa;
        env["SENTORA_CARTELLA_PROGETTI"] = std::nullopt;
        env["SENTORA_PROGETTI"] = std::nullopt;
        env["SENTORA_RETE"] = std::nullopt;
        env["SENTORA_RETE_MAX"] = std::nullopt;
        env["SENTORA_LINGUA"] = "it";
        env["SENTORA_VETRINA"] = std::nullopt;
        env["SENTORA_PROVA_EVENTI"] = eventi->file();
        Prova::scriviFile(*env["XDG_CONFIG_HOME"] + "/it.vandrel.sentora.ini", "[General]\nconfigurazioneCompletata=true\naggiornamentiDomandaFatta=true\n");
    }
    void TearDown() override {
        app.reset();
        scrivania.reset();
    }
    void avviaApp() {
        app = std::make_unique<Prova::Processo>(bundle->app(), std::vector<std::string>{}, env, base + "/app.out");
        ASSERT_TRUE(Prova::attendiFinche([&] { return fs::exists(dati + "/app-vivo"); }, 10000)) << Prova::leggi(base + "/app.out");
    }
    Prova::Esito hook(const std::vector<std::string>& argomenti, const nlohmann::json& ingresso) {
        return Prova::esegui(bundle->hook(), argomenti, ingresso.dump(), env, 120);
    }
    // Opens a window through the tray icon's context menu.
    void apriDalMenu(const std::string& voce) {
        ASSERT_TRUE(eventi->attendi("vassoio", 20000));
        // The tray may move the icon right after embedding it: wait for the same place twice.
        nlohmann::json icona;
        ASSERT_TRUE(Prova::attendiFinche(
            [&] {
                const nlohmann::json prima = ultimoPosto();
                std::this_thread::sleep_for(500ms);
                icona = ultimoPosto();
                return icona == prima && !icona.is_null();
            },
            15000));
        const size_t prima = eventi->tutti().size();
        scrivania->clic(int(icona["x"]) + int(icona["w"]) / 2, int(icona["y"]) + int(icona["h"]) / 2, 3);
        auto menu = eventi->attendi("menu", 10000, "", prima);
        ASSERT_TRUE(menu);
        for (const auto& v : (*menu)["voci"])
            if (v["testo"] == voce) {
                scrivania->clic(int(v["x"]) + int(v["w"]) / 2, int(v["y"]) + int(v["h"]) / 2);
                return;
            }
        FAIL() << "no menu entry " << voce;
    }
    // The tray icon's last reported place.
    nlohmann::json ultimoPosto() const {
        nlohmann::json r;
        for (const auto& e : eventi->tutti())
            if (e.value("evento", "") == "vassoio") r = {{"x", e["x"]}, {"y", e["y"]}, {"w", e["w"]}, {"h", e["h"]}};
        return r;
    }
    // The heartbeat's age now, in seconds.
    double etaBattito() {
        struct stat st {};
        if (::stat((dati + "/app-vivo").c_str(), &st) != 0) return 1e9;
        const auto mtime = std::chrono::system_clock::time_point(std::chrono::seconds(st.st_mtim.tv_sec) +
                                                                 std::chrono::nanoseconds(st.st_mtim.tv_nsec));
        return std::chrono::duration<double>(std::chrono::system_clock::now() - mtime).count();
    }
};

// A file of `byte` bytes all equal to `c`, written in large blocks.
void riempi(const std::string& percorso, std::size_t byte, char c) {
    std::ofstream f(percorso, std::ios::binary | std::ios::trunc);
    std::string blocco(1 << 20, c);
    for (std::size_t scritti = 0; scritti < byte; scritti += blocco.size())
        f.write(blocco.data(), static_cast<std::streamsize>(std::min(blocco.size(), byte - scritti)));
}

char primoByte(const std::string& percorso) {
    std::ifstream f(percorso, std::ios::binary);
    char c = 0;
    f.get(c);
    return c;
}

TEST_F(FinestreSullaScrivania, RipristinoDallaReteMentreIlBattitoContinua) {
    const std::string grande = progetto + "/grande.bin";
    const std::size_t dimensione = 200u << 20;
    riempi(grande, dimensione, 'a');
    // The agent is about to edit it: the real hook keeps a copy before the change.
    const nlohmann::json modifica = {{"session_id", "s1"},
                                     {"cwd", progetto},
                                     {"hook_event_name", "PreToolUse"},
                                     {"tool_name", "Edit"},
                                     {"tool_input", {{"file_path", grande}, {"old_string", "a"}, {"new_string", "b"}}},
                                     {"tool_use_id", "t1"}};
    Prova::Esito salvata = hook({"controlla", "claude"}, modifica);
    ASSERT_EQ(salvata.stato, 0) << salvata.errori;
    riempi(grande, dimensione / 2, 'b');

    avviaApp();
    apriDalMenu("Rete di sicurezza…");
    ASSERT_TRUE(eventi->attendi("mostrata", 10000, "rete"));
    ASSERT_TRUE(eventi->attendi([](const nlohmann::json& e) { return e["evento"] == "rete" && e.contains("ripristina"); }, 15000))
        << Prova::leggi(eventi->file());
    // The window manager frames and places the window: the last report has the buttons' place.
    std::this_thread::sleep_for(1s);
    std::optional<nlohmann::json> lista;
    for (const auto& e : eventi->tutti())
        if (e["evento"] == "rete" && e.contains("ripristina")) lista = e;
    ASSERT_TRUE(lista);
    EXPECT_EQ((*lista)["righe"], 1);

    const size_t prima = eventi->tutti().size();
    scrivania->clic(int((*lista)["ripristina"]["x"]), int((*lista)["ripristina"]["y"]));
    auto domanda = eventi->attendi("domanda", 10000, "", prima);
    ASSERT_TRUE(domanda);
    EXPECT_EQ(std::string((*domanda)["testo"]).rfind("Riportare «grande.bin» alla versione del ", 0), 0u);
    std::this_thread::sleep_for(300ms);
    scrivania->tasti("Return");

    // While the hook copies 200 MiB twice (the current version first), the app keeps beating.
    double peggiore = 0;
    std::optional<nlohmann::json> esito;
    const auto limite = std::chrono::steady_clock::now() + 120s;
    while (!esito && std::chrono::steady_clock::now() < limite) {
        peggiore = std::max(peggiore, etaBattito());
        esito = eventi->attendi([](const nlohmann::json& e) { return e["evento"] == "rete" && e["messaggio"] != ""; }, 100, prima);
    }
    ASSERT_TRUE(esito) << Prova::leggi(base + "/app.out");
    EXPECT_LE(peggiore, 2.6);
    EXPECT_EQ(std::string((*esito)["messaggio"]).rfind("«grande.bin» è tornato alla versione del ", 0), 0u) << (*esito)["messaggio"];
    EXPECT_EQ((*esito)["errore"], false);
    EXPECT_EQ(fs::file_size(grande), dimensione);
    EXPECT_EQ(primoByte(grande), 'a');
    // The version it replaced heads the list after the reload.
    auto dopo = eventi->attendi([](const nlohmann::json& e) { return e["evento"] == "rete" && e["copie"] == 2 && e["messaggio"] != ""; },
                                15000, prima);
    EXPECT_TRUE(dopo);
    bool rigaDiario = false;
    for (const std::string& r : Prova::righe(dati + "/app.log"))
        rigaDiario |= r.find(" rete: ripristino ") != std::string::npos && r.ends_with(" #0 → ok");
    EXPECT_TRUE(rigaDiario) << Prova::leggi(dati + "/app.log");

    scrivania->schermata(base + "/schermata.png");
}

} // namespace
