// The built app on the headless desktop, in a temporary home with fake agent installs: the
// settings window's switches link and unlink one agent at a time, and the uninstall leaves the
// agents' files as they were, the data folder and the bundle in the Trash, no autostart entry;
// a data folder that is the home is refused and shown through the file manager instead.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "scrivania.h"
#include "supporto.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

struct Configurazione {
    Prova::Scrivania scrivania;
    Prova::BundleDiProva bundle{scrivania.cartella()};
    Prova::EventiApp eventi{scrivania.cartella() + "/eventi.jsonl"};
    Prova::Variabili env = scrivania.ambiente();
    std::string casa = *env["HOME"];
    std::string config = *env["XDG_CONFIG_HOME"];
    std::string datiXdg = *env["XDG_DATA_HOME"];
    std::string dati = scrivania.cartella() + "/dati";
    std::string fileManager = scrivania.cartella() + "/file-manager.jsonl";
    std::unique_ptr<Prova::Processo> finto;

    Configurazione() {
        env["SENTORA_CASA"] = casa;
        env["SENTORA_SISTEMA"] = scrivania.cartella() + "/sistema";
        env["SENTORA_LINGUA"] = "it";
        env["SENTORA_PROVA_EVENTI"] = eventi.file();
        fs::create_directories(scrivania.cartella() + "/sistema");
        Prova::scriviFile(config + "/it.vandrel.sentora.ini", "[General]\nconfigurazioneCompletata=true\naggiornamentiDomandaFatta=true\n");
        // The file manager that the uninstall asks to show what it could not move.
        finto = std::make_unique<Prova::Processo>(
            "/usr/bin/python3",
            std::vector<std::string>{std::string(SENTORA_SOURCE_DIR) + "/tests/scrivania/file_manager_finto.py",
                                     "--log", fileManager},
            env, scrivania.cartella() + "/file-manager.out");
        const bool pronto = Prova::attendiFinche(
            [this] {
                auto e = scrivania.esegui("dbus-send", {"--session", "--print-reply", "--dest=org.freedesktop.DBus",
                                                        "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
                                                        "string:org.freedesktop.FileManager1"});
                return e.uscita.find("boolean true") != std::string::npos;
            },
            15000);
        if (!pronto) throw std::runtime_error("the fake file manager did not appear on the bus");
    }

    // Opens the settings window from the tray's menu; its controls as the app reported them.
    json apriImpostazioni(std::unique_ptr<Prova::Processo>& app) {
        app = std::make_unique<Prova::Processo>(bundle.app(), std::vector<std::string>{}, env,
                                                scrivania.cartella() + "/app.out");
        if (!eventi.attendi("vassoio", 20000)) return {};
        // A loaded tray may place the icon again after it first reports it: the click goes to
        // its newest place, and once more if no menu came.
        std::optional<json> menu;
        size_t prima = 0;
        for (int volta = 0; volta < 3 && !menu; ++volta) {
            json icona;
            for (const auto& e : eventi.tutti())
                if (e.value("evento", "") == "vassoio") icona = e;
            const int x = int(icona["x"]) + int(icona["w"]) / 2, y = int(icona["y"]) + int(icona["h"]) / 2;
            prima = eventi.tutti().size();
            scrivania.clic(x, y, 3);
            menu = eventi.attendi("menu", volta < 2 ? 4000 : 10000, "", prima);
        }
        if (!menu) return {};
        for (const auto& v : (*menu)["voci"])
            if (v["testo"] == "Impostazioni…") scrivania.clic(int(v["x"]) + int(v["w"]) / 2, int(v["y"]) + int(v["h"]) / 2);
        auto mostrata = eventi.attendi("mostrata", 10000, "impostazioni", prima);
        if (!mostrata || !eventi.attendi("controlli", 10000, "impostazioni", prima)) return {};
        return *mostrata;
    }

    // Clicks the control named `nome` of window `finestra`, where the newest report after the
    // first `dopo` events puts it (scrolling reports the controls again).
    bool clicca(const std::string& finestra, const std::string& nome, size_t dopo = 0) {
        const auto ultimo = eventi.ultimiControlliCon(finestra, nome, dopo);
        return ultimo && scrivania.clicSulControllo(*ultimo, nome);
    }

    // The uninstall button is at the end of the window: the wheel scrolls down to it.
    bool chiediDisinstallazione(const json& finestra) {
        const std::string id = std::to_string((unsigned long long)finestra["id"]);
        const size_t prima = eventi.tutti().size();
        scrivania.esegui("xdotool", {"mousemove", "--window", id, "300", "300", "click", "--repeat", "30", "5"});
        return clicca("impostazioni", "disinstalla", prima);
    }
};

bool contiene(const std::string& file, const std::string& parte) {
    return Prova::leggi(file).find(parte) != std::string::npos;
}

} // namespace

TEST(AppConfigurazioneScrivania, SwitchesLinkOneAgentAndTheUninstallUndoesEverything) {
    Configurazione k;
    k.env["SENTORA_DATI"] = k.dati;
    const std::string claude = k.casa + "/.claude/settings.json";
    const std::string primaClaude = "{\n  \"model\": \"opus\"\n}\n";
    Prova::scriviFile(claude, primaClaude);
    fs::create_directories(k.casa + "/.codex");
    const std::string voceAvvio = k.config + "/autostart/it.vandrel.sentora.desktop";
    Prova::scriviFile(voceAvvio, "[Desktop Entry]\nType=Application\nExec=\"" + k.bundle.app() + "\"\n");

    std::unique_ptr<Prova::Processo> app;
    json finestra = k.apriImpostazioni(app);
    ASSERT_FALSE(finestra.is_null()) << Prova::leggi(k.scrivania.cartella() + "/app.out");
    EXPECT_EQ(finestra["titolo"], "Sentora — Impostazioni");

    // Claude Code on, off, on again; nothing else is touched.
    ASSERT_TRUE(k.clicca("impostazioni", "interruttore-claude"));
    ASSERT_TRUE(Prova::attendiFinche([&] { return contiene(claude, "sentora-hook"); }, 10000));
    EXPECT_FALSE(fs::exists(k.casa + "/.codex/hooks.json")) << "only the switched agent is linked";
    EXPECT_TRUE(fs::exists(k.dati + "/backup-configurazioni") && !fs::is_empty(k.dati + "/backup-configurazioni"));
    ASSERT_TRUE(k.clicca("impostazioni", "interruttore-claude"));
    ASSERT_TRUE(Prova::attendiFinche([&] { return Prova::leggi(claude) == primaClaude; }, 10000));
    ASSERT_TRUE(k.clicca("impostazioni", "interruttore-codex"));
    ASSERT_TRUE(Prova::attendiFinche([&] { return contiene(k.casa + "/.codex/hooks.json", "sentora-hook"); }, 10000));
    // The link time is stored right after the link is written.
    EXPECT_TRUE(Prova::attendiFinche([&] { return contiene(k.config + "/it.vandrel.sentora.ini", "codexCollegatoIl"); }, 5000));
    ASSERT_TRUE(k.clicca("impostazioni", "interruttore-claude"));
    ASSERT_TRUE(Prova::attendiFinche([&] { return contiene(claude, "sentora-hook"); }, 10000));
    EXPECT_TRUE(Prova::attendiFinche(
        [&] { return contiene(k.dati + "/app.log", "configurazione: agenti collegati [\"claude\", \"codex\"]"); }, 5000));
    k.scrivania.schermata(k.scrivania.cartella() + "/impostazioni.png");

    // Uninstall and trash the data too.
    const auto osservatori = k.bundle.pidOsservatore();
    size_t prima = k.eventi.tutti().size();
    ASSERT_TRUE(k.chiediDisinstallazione(finestra));
    ASSERT_TRUE(k.eventi.attendi("controlli", 10000, "domandaDisinstalla", prima));
    k.scrivania.schermata(k.scrivania.cartella() + "/domanda.png");
    ASSERT_TRUE(k.clicca("domandaDisinstalla", "Disinstalla e cestina anche i dati", prima))
        << Prova::leggi(k.scrivania.cartella() + "/app.out");
    ASSERT_TRUE(k.eventi.attendi("mostrata", 10000, "esitoDisinstalla", prima));
    k.scrivania.schermata(k.scrivania.cartella() + "/esito.png");
    // While the result is on screen, nothing brings the data folder back (heartbeat every 2 s).
    Prova::attendiFinche([] { return false; }, 2500);
    EXPECT_FALSE(fs::exists(k.dati)) << "something wrote into the trashed data folder";
    ASSERT_TRUE(k.clicca("esitoDisinstalla", "OK", prima) || k.clicca("esitoDisinstalla", "&OK", prima));
    EXPECT_EQ(app->attendi(10000), std::optional<int>(0));

    EXPECT_EQ(Prova::leggi(claude), primaClaude);
    EXPECT_FALSE(contiene(k.casa + "/.codex/hooks.json", "sentora-hook"));
    EXPECT_FALSE(fs::exists(voceAvvio));
    EXPECT_TRUE(contiene(k.config + "/it.vandrel.sentora.ini", "configurazioneCompletata=false"));
    const std::string cestino = k.datiXdg + "/Trash";
    EXPECT_FALSE(fs::exists(k.dati));
    EXPECT_TRUE(fs::exists(cestino + "/files/dati/registro") || fs::exists(cestino + "/files/dati/app.log"));
    EXPECT_TRUE(contiene(cestino + "/info/dati.trashinfo", "Path=" + k.dati));
    EXPECT_TRUE(contiene(cestino + "/files/dati/app.log", "disinstallazione: agenti scollegati"));
    EXPECT_FALSE(fs::exists(k.bundle.percorso()));
    EXPECT_TRUE(fs::exists(cestino + "/files/Sentora.app/Contents/MacOS/Sentora"));
    for (pid_t p : osservatori) EXPECT_FALSE(Prova::processoVivo(p)) << "the observer was stopped";
    EXPECT_TRUE(Prova::leggi(k.fileManager).empty()) << "nothing to show when everything moved";
}

TEST(AppConfigurazioneScrivania, AHomeDataFolderIsRefusedAndShown) {
    Configurazione k;
    k.env["SENTORA_DATI"] = k.casa;
    std::unique_ptr<Prova::Processo> app;
    json finestra = k.apriImpostazioni(app);
    ASSERT_FALSE(finestra.is_null()) << Prova::leggi(k.scrivania.cartella() + "/app.out");
    size_t prima = k.eventi.tutti().size();
    ASSERT_TRUE(k.chiediDisinstallazione(finestra));
    ASSERT_TRUE(k.clicca("domandaDisinstalla", "Disinstalla e cestina anche i dati", prima));
    ASSERT_TRUE(k.eventi.attendi("mostrata", 10000, "esitoDisinstalla", prima));
    ASSERT_TRUE(k.clicca("esitoDisinstalla", "OK", prima) || k.clicca("esitoDisinstalla", "&OK", prima));
    EXPECT_EQ(app->attendi(10000), std::optional<int>(0));

    EXPECT_TRUE(fs::exists(k.casa + "/.config"));
    EXPECT_FALSE(fs::exists(k.datiXdg + "/Trash/info/" + fs::path(k.casa).filename().string() + ".trashinfo"));
    auto righe = Prova::righe(k.fileManager);
    ASSERT_EQ(righe.size(), 1u);
    auto j = json::parse(righe[0]);
    EXPECT_EQ(j["metodo"], "ShowItems");
    EXPECT_EQ(j["uri"], json::array({"file://" + k.casa}));
    EXPECT_TRUE(fs::exists(k.datiXdg + "/Trash/files/Sentora.app")) << "the app itself still went";
}
