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

    // The newest report of window `finestra`'s controls after the first `dopo` events holding a
    // control whose text or name is `testo`.
    std::optional<json> controlliCon(const std::string& finestra, const std::string& testo, size_t dopo,
                                     int ms = 15000) {
        return eventi.attendi(
            [&](const json& e) {
                if (e.value("evento", "") != "controlli" || e.value("finestra", "") != finestra) return false;
                for (const auto& v : e["voci"])
                    if (v.value("testo", "") == testo || v.value("nome", "") == testo) return true;
                return false;
            },
            ms, dopo);
    }

    bool clicca(const json& controlli, const std::string& testo) {
        const unsigned long long id = controlli["id"];
        for (const auto& v : controlli["voci"])
            if (v.value("testo", "") == testo || v.value("nome", "") == testo)
                return scrivania.clicNellaFinestra(id, int(v["rx"]) + int(v["w"]) / 2, int(v["ry"]) + int(v["h"]) / 2);
        return false;
    }

    // Clicks the control where the newest report of its window puts it (a scroll reports the
    // controls again on its way), once the window holds it.
    bool cliccaQuando(const std::string& finestra, const std::string& testo, size_t dopo) {
        if (!controlliCon(finestra, testo, dopo)) return false;
        Prova::attendiFinche([] { return false; }, 300);
        json ultimo;
        const auto tutti = eventi.tutti();
        for (size_t i = dopo; i < tutti.size(); ++i)
            if (tutti[i].value("evento", "") == "controlli" && tutti[i].value("finestra", "") == finestra) ultimo = tutti[i];
        return !ultimo.is_null() && clicca(ultimo, testo);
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

    // The settings window from the tray's menu, scrolled down to its uninstall button, and the
    // uninstall keeping the data; the app quits once its result is acknowledged.
    void disinstallaDallApp(size_t dopo) {
        ASSERT_TRUE(eventi.attendi("vassoio", 20000, "", dopo));
        std::optional<json> menu;
        size_t prima = 0;
        for (int volta = 0; volta < 3 && !menu; ++volta) {
            json icona;
            for (const auto& e : eventi.tutti())
                if (e.value("evento", "") == "vassoio") icona = e;
            prima = eventi.tutti().size();
            scrivania.clic(int(icona["x"]) + int(icona["w"]) / 2, int(icona["y"]) + int(icona["h"]) / 2, 3);
            menu = eventi.attendi("menu", 6000, "", prima);
        }
        ASSERT_TRUE(menu);
        for (const auto& v : (*menu)["voci"])
            if (v["testo"] == "Impostazioni…") scrivania.clic(int(v["x"]) + int(v["w"]) / 2, int(v["y"]) + int(v["h"]) / 2);
        auto finestra = eventi.attendi("mostrata", 10000, "impostazioni", prima);
        ASSERT_TRUE(finestra);
        const std::string id = std::to_string((unsigned long long)(*finestra)["id"]);
        prima = eventi.tutti().size();
        scrivania.esegui("xdotool", {"mousemove", "--window", id, "300", "300", "click", "--repeat", "30", "5"});
        Prova::attendiFinche([] { return false; }, 500); // let the scroll settle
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
