// The built app on the headless desktop, installed with scripts/install.sh, uninstalled from its
// own settings window, installed again and set up through the welcome wizard with its defaults:
// the login item is back (and the script says so), while the uninstall left no applications-menu
// entry and no empty ~/Applications behind.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

#include "scrivania.h"
#include "supporto.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

struct Giro {
    Prova::Scrivania scrivania;
    Prova::BundleDiProva bundle{scrivania.cartella()};
    Prova::EventiApp eventi{scrivania.cartella() + "/eventi.jsonl"};
    Prova::Variabili env = scrivania.ambiente();
    std::string casa = *env["HOME"];
    std::string ini = *env["XDG_CONFIG_HOME"] + "/it.vandrel.sentora.ini";
    std::string voceAvvio = *env["XDG_CONFIG_HOME"] + "/autostart/it.vandrel.sentora.desktop";
    std::string lanciatore = *env["XDG_DATA_HOME"] + "/applications/it.vandrel.sentora.desktop";
    std::string programma = casa + "/Applications/Sentora.app/Contents/MacOS/Sentora";

    Giro() {
        env["SENTORA_CASA"] = casa;
        env["SENTORA_DATI"] = std::nullopt; // the data folder of the account: ~/.local/share/Sentora
        env["SENTORA_SISTEMA"] = scrivania.cartella() + "/sistema"; // no agent installed
        env["SENTORA_LINGUA"] = "it";
        env["SENTORA_PROVA_EVENTI"] = eventi.file();
        fs::create_directories(scrivania.cartella() + "/sistema");
    }
    ~Giro() {
        // The app started by the script is nobody's child here: stopped by what it runs.
        for (pid_t p : processi()) ::kill(p, SIGKILL);
    }

    std::vector<int> processi() const { return Prova::processiDi(programma); }

    Prova::Esito installa() {
        return Prova::esegui("/bin/bash", {std::string(SENTORA_SOURCE_DIR) + "/scripts/install.sh", bundle.percorso()},
                             "", env, 120);
    }

    std::optional<json> controlliCon(const std::string& finestra, const std::string& testo, size_t dopo,
                                     int ms = 15000) {
        return eventi.controlliCon(finestra, testo, dopo, ms);
    }

    bool clicca(const json& controlli, const std::string& testo) { return scrivania.clicSulControllo(controlli, testo); }

    // Clicks the control where the newest report of its window puts it, once the window holds it.
    bool cliccaQuando(const std::string& finestra, const std::string& testo, size_t dopo) {
        const auto ultimo = eventi.ultimiControlliCon(finestra, testo, dopo, 15000);
        return ultimo && clicca(*ultimo, testo);
    }

    // The wizard of a new install, gone through with every default: on, on, on, "Inizia".
    void proceduraConIPredefiniti(size_t dopo) {
        ASSERT_TRUE(eventi.attendi("mostrata", 30000, "benvenuto", dopo));
        auto pagina = controlliCon("benvenuto", "Avanti", dopo);
        ASSERT_TRUE(pagina);
        size_t prima = eventi.tutti().size();
        ASSERT_TRUE(clicca(*pagina, "Avanti"));
        pagina = controlliCon("benvenuto", "Proteggi le AI scelte", prima);
        ASSERT_TRUE(pagina);
        prima = eventi.tutti().size();
        ASSERT_TRUE(clicca(*pagina, "Proteggi le AI scelte"));
        ASSERT_TRUE(controlliCon("benvenuto", "Aggiungi cartella…", prima));
        for (const char* proprio : {"casella", "Mostra la finestra di prova", "Inizia"}) {
            prima = eventi.tutti().size();
            scrivania.tasti("Return");
            pagina = controlliCon("benvenuto", proprio, prima);
            ASSERT_TRUE(pagina) << proprio;
        }
        prima = eventi.tutti().size();
        ASSERT_TRUE(clicca(*pagina, "Inizia"));
        ASSERT_TRUE(eventi.attendi("nascosta", 10000, "benvenuto", prima));
    }

    // The tray's menu, opened by a right click on the newest icon reported after `dopo` events.
    std::optional<json> menuDelVassoio(size_t dopo) {
        if (!eventi.attendi("vassoio", 30000, "", dopo)) return std::nullopt;
        std::optional<json> menu;
        for (int volta = 0; volta < 3 && !menu; ++volta) {
            json icona;
            const auto tutti = eventi.tutti();
            for (size_t i = dopo; i < tutti.size(); ++i)
                if (tutti[i].value("evento", "") == "vassoio") icona = tutti[i];
            const size_t prima = eventi.tutti().size();
            scrivania.clic(int(icona["x"]) + int(icona["w"]) / 2, int(icona["y"]) + int(icona["h"]) / 2, 3);
            menu = eventi.attendi("menu", 6000, "", prima);
        }
        return menu;
    }

    // The settings window from the tray's menu; its report of being shown.
    std::optional<json> apriImpostazioni(size_t dopo) {
        auto menu = menuDelVassoio(dopo);
        if (!menu) return std::nullopt;
        const size_t prima = eventi.tutti().size();
        for (const auto& v : (*menu)["voci"])
            if (v["testo"] == "Impostazioni…") scrivania.clic(int(v["x"]) + int(v["w"]) / 2, int(v["y"]) + int(v["h"]) / 2);
        return eventi.attendi("mostrata", 10000, "impostazioni", prima);
    }

    // Scrolls the settings window down a few steps at a time until the control `nome` is in sight.
    bool scorriFino(const json& finestra, const std::string& nome) {
        const std::string id = std::to_string((unsigned long long)finestra["id"]);
        for (int i = 0; i < 15; ++i) {
            const size_t prima = eventi.tutti().size();
            scrivania.esegui("xdotool", {"mousemove", "--window", id, "300", "300", "click", "--repeat", "3", "5"});
            if (controlliCon("impostazioni", nome, prima, 2000)) return true;
        }
        return false;
    }

    // The uninstall from the settings window, keeping the data; the app quits once its result is
    // acknowledged.
    void disinstallaDallApp(size_t dopo) {
        auto finestra = apriImpostazioni(dopo);
        ASSERT_TRUE(finestra);
        const size_t prima = eventi.tutti().size();
        ASSERT_TRUE(scorriFino(*finestra, "disinstalla"));
        ASSERT_TRUE(cliccaQuando("impostazioni", "disinstalla", prima));
        ASSERT_TRUE(cliccaQuando("domandaDisinstalla", "Disinstalla e tieni i dati", prima));
        ASSERT_TRUE(eventi.attendi("mostrata", 10000, "esitoDisinstalla", prima));
        ASSERT_TRUE(cliccaQuando("esitoDisinstalla", "OK", prima) || cliccaQuando("esitoDisinstalla", "&OK", prima));
        ASSERT_TRUE(Prova::attendiFinche([&] { return processi().empty(); }, 10000)) << "the app quits";
    }
};

} // namespace

TEST(AppReinstallaScrivania, LentaDisinstallataDallAppEInstallataDiNuovoRiparteAlLogin) {
    Giro g;
    Prova::Esito e = g.installa();
    ASSERT_EQ(e.stato, 0) << e.uscita << e.errori;
    // The script speaks the user's language.
    EXPECT_NE(e.uscita.find("Sentora installato in"), std::string::npos) << e.uscita;
    g.proceduraConIPredefiniti(0);
    ASSERT_TRUE(fs::exists(g.voceAvvio));

    g.disinstallaDallApp(0);
    EXPECT_FALSE(fs::exists(g.voceAvvio));
    EXPECT_FALSE(fs::exists(g.lanciatore)) << "the applications-menu entry went with the app";
    EXPECT_FALSE(fs::exists(g.casa + "/Applications")) << "no empty folder left behind";
    EXPECT_NE(Prova::leggi(g.ini).find("avvioImpostato=false"), std::string::npos) << Prova::leggi(g.ini);

    const size_t prima = g.eventi.tutti().size();
    e = g.installa();
    ASSERT_EQ(e.stato, 0) << e.uscita << e.errori;
    g.proceduraConIPredefiniti(prima);
    ASSERT_TRUE(fs::exists(g.voceAvvio)) << e.uscita;
    EXPECT_NE(Prova::leggi(g.voceAvvio).find(g.programma), std::string::npos);
    EXPECT_NE(e.uscita.find("Sentora è in funzione e parte a ogni accesso"), std::string::npos) << e.uscita;
    EXPECT_NE(Prova::leggi(g.ini).find("avvioImpostato=true"), std::string::npos) << Prova::leggi(g.ini);
    EXPECT_FALSE(g.processi().empty()); // running (a keeper and its app)
}

// Chosen in the settings, the other language is stored and the app, started again at once by its
// keeper, speaks it; so does the hook that an agent runs with its own Italian environment.
TEST(AppReinstallaScrivania, LentaLaLinguaSceltaNelleImpostazioniValePerTutto) {
    Giro g;
    Prova::Esito e = g.installa();
    ASSERT_EQ(e.stato, 0) << e.uscita << e.errori;
    g.proceduraConIPredefiniti(0);
    auto finestra = g.apriImpostazioni(0);
    ASSERT_TRUE(finestra);
    size_t prima = g.eventi.tutti().size();
    ASSERT_TRUE(g.scorriFino(*finestra, "lingua"));
    ASSERT_TRUE(g.cliccaQuando("impostazioni", "lingua", prima));
    Prova::attendiFinche([] { return false; }, 500); // the list opens
    g.scrivania.tasti("Down");
    g.scrivania.tasti("Return");
    // The button that has just appeared comes next after the list.
    prima = g.eventi.tutti().size();
    g.scrivania.tasti("Tab");
    g.scrivania.tasti("space");
    ASSERT_TRUE(g.eventi.attendi("vassoio", 30000, "", prima)) << "started again";
    EXPECT_NE(Prova::leggi(g.ini).find("lingua=en"), std::string::npos) << Prova::leggi(g.ini);
    const std::string diario = Prova::leggi(g.casa + "/.local/share/Sentora/app.log");
    EXPECT_NE(diario.find("lingua scelta: en, riavvio"), std::string::npos) << diario;
    EXPECT_NE(diario.find("riavvio chiesto dall'app"), std::string::npos) << diario;
    EXPECT_EQ(diario.find("arresto anomalo"), std::string::npos) << diario;

    auto menu = g.menuDelVassoio(prima);
    ASSERT_TRUE(menu);
    bool inglese = false;
    for (const auto& v : (*menu)["voci"]) inglese = inglese || v["testo"] == "Settings…";
    EXPECT_TRUE(inglese) << menu->dump();

    const std::string ingresso = R"({"hook_event_name":"PreToolUse","tool_name":"Bash","tool_input":{"command":"rm -rf /srv/altro"},"cwd":")" +
                                 g.casa + R"(/p","session_id":"s"})";
    Prova::Variabili agente = g.env;
    agente["SENTORA_LINGUA"] = "it";
    const Prova::Esito v = Prova::esegui(g.casa + "/Applications/Sentora.app/Contents/Helpers/sentora-hook", {"valuta"},
                                         ingresso, agente, 30);
    EXPECT_NE(v.uscita.find("\"frase\":\"delete"), std::string::npos) << v.uscita;
}
