// The built app on the headless desktop, first launch in a fresh home: the welcome wizard opens
// by itself, the user goes through its six pages with the mouse and the Return key, "Inizia"
// completes the setup (settings written, diary lines) and the next launch goes straight to the
// tray; the settings window opened from the tray's menu then shows its sections, the maker's
// other tools found in the applications folder among them.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "scrivania.h"
#include "supporto.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

struct Desktop {
    Prova::Scrivania scrivania;
    Prova::BundleDiProva bundle{scrivania.cartella()};
    Prova::EventiApp eventi{scrivania.cartella() + "/eventi.jsonl"};
    Prova::Variabili env = scrivania.ambiente();
    std::string config = *env["XDG_CONFIG_HOME"];
    std::string dati = scrivania.cartella() + "/dati";
    std::string applicazioni = scrivania.cartella() + "/applicazioni";

    Desktop() {
        env["SENTORA_CASA"] = *env["HOME"];
        env["SENTORA_SISTEMA"] = scrivania.cartella() + "/sistema"; // no agent installed
        env["SENTORA_DATI"] = dati;
        env["SENTORA_LINGUA"] = "it";
        env["SENTORA_PROVA_EVENTI"] = eventi.file();
        env["VANDREL_APPLICAZIONI"] = applicazioni;
        fs::create_directories(scrivania.cartella() + "/sistema");
        // Brandolo installed under another name; the other two tools are not.
        Prova::scriviFile(applicazioni + "/Controllo.app/Contents/Info.plist",
                          "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleIdentifier</key>"
                          "<string>it.vandrel.brandolo</string></dict></plist>");
    }

    std::unique_ptr<Prova::Processo> avvia(const std::string& log) {
        return std::make_unique<Prova::Processo>(bundle.app(), std::vector<std::string>{}, env,
                                                 scrivania.cartella() + "/" + log);
    }

    std::optional<json> controlliCon(const std::string& finestra, const std::string& testo, size_t dopo) {
        return eventi.controlliCon(finestra, testo, dopo);
    }

    // Clicks the control with text `testo` where that report puts it, inside its window.
    void clicca(const json& controlli, const std::string& testo) {
        EXPECT_TRUE(scrivania.clicSulControllo(controlli, testo)) << "no " << testo << " or its window never settled";
    }

    std::set<std::string> nomi(const json& controlli) {
        std::set<std::string> r;
        for (const auto& v : controlli["voci"]) r.insert(v.value("nome", ""));
        return r;
    }
};

} // namespace

TEST(AppBenvenutoScrivania, PrimoAvvioProceduraCompletaEPoiImpostazioni) {
    Desktop d;
    {
        auto app = d.avvia("app1.out");
        auto mostrata = d.eventi.attendi("mostrata", 20000, "benvenuto");
        ASSERT_TRUE(mostrata) << Prova::leggi(d.scrivania.cartella() + "/app1.out");
        EXPECT_EQ((*mostrata)["titolo"], "Benvenuto in Sentora");
        ASSERT_TRUE(d.eventi.attendi("attivata", 10000, "benvenuto"));

        // Page 0: only "Avanti"; the mouse moves on.
        auto pagina = d.controlliCon("benvenuto", "Avanti", 0);
        ASSERT_TRUE(pagina);
        EXPECT_EQ(d.nomi(*pagina).count("indietro"), 0u);
        size_t prima = d.eventi.tutti().size();
        d.clicca(*pagina, "Avanti");

        // Page 1: no agent installed, the apply moves on with nothing linked.
        pagina = d.controlliCon("benvenuto", "Proteggi le AI scelte", prima);
        ASSERT_TRUE(pagina);
        EXPECT_EQ(d.nomi(*pagina).count("indietro"), 1u);
        prima = d.eventi.tutti().size();
        d.clicca(*pagina, "Proteggi le AI scelte");

        // Page 2, then pages 3 to 5 through the Return key, each recognised by a control of its own.
        pagina = d.controlliCon("benvenuto", "Aggiungi cartella…", prima);
        ASSERT_TRUE(pagina) << "page 2 after a faultless apply";
        for (const char* proprio : {"casella", "Mostra la finestra di prova", "Inizia"}) {
            prima = d.eventi.tutti().size();
            d.scrivania.tasti("Return");
            pagina = d.controlliCon("benvenuto", proprio, prima);
            ASSERT_TRUE(pagina) << proprio;
        }
        d.scrivania.schermata(d.scrivania.cartella() + "/benvenuto-fatto.png");

        // Page 5: "Inizia" stores the choices and closes the window.
        EXPECT_EQ(d.nomi(*pagina).count("indietro"), 0u);
        prima = d.eventi.tutti().size();
        d.clicca(*pagina, "Inizia");
        ASSERT_TRUE(d.eventi.attendi("nascosta", 10000, "benvenuto", prima));
        const std::string ini = Prova::leggi(d.config + "/it.vandrel.sentora.ini");
        EXPECT_NE(ini.find("configurazioneCompletata=true"), std::string::npos) << ini;
        const std::string diario = Prova::leggi(d.dati + "/app.log");
        EXPECT_NE(diario.find("configurazione: agenti collegati []"), std::string::npos) << diario;
        EXPECT_NE(diario.find("aggiornamenti automatici: accesi"), std::string::npos) << diario;
        app->segnala(SIGTERM);
        EXPECT_EQ(app->attendi(5000), std::optional<int>(0));
    }

    // The next launch: straight to the tray, no wizard.
    const size_t primaDelSecondo = d.eventi.tutti().size();
    auto app = d.avvia("app2.out");
    auto icona = d.eventi.attendi("vassoio", 20000, "", primaDelSecondo);
    ASSERT_TRUE(icona);
    EXPECT_FALSE(d.eventi.attendi("mostrata", 2000, "benvenuto", primaDelSecondo));

    // The settings window from the tray's menu. The tray may move the icon once more after it
    // was first reported: a user who sees no menu clicks again where the icon now is.
    size_t prima = 0;
    std::optional<json> menu;
    for (int volta = 0; volta < 3 && !menu; ++volta) {
        json posto = *icona;
        for (const auto& e : d.eventi.tutti())
            if (e.value("evento", "") == "vassoio") posto = e;
        const int x = int(posto["x"]) + int(posto["w"]) / 2, y = int(posto["y"]) + int(posto["h"]) / 2;
        prima = d.eventi.tutti().size();
        d.scrivania.clic(x, y, 3);
        menu = d.eventi.attendi("menu", volta < 2 ? 4000 : 10000, "", prima);
    }
    ASSERT_TRUE(menu);
    for (const auto& v : (*menu)["voci"])
        if (v["testo"] == "Impostazioni…") d.scrivania.clic(int(v["x"]) + int(v["w"]) / 2, int(v["y"]) + int(v["h"]) / 2);
    auto finestra = d.eventi.attendi("mostrata", 10000, "impostazioni", prima);
    ASSERT_TRUE(finestra);
    EXPECT_EQ((*finestra)["titolo"], "Sentora — Impostazioni");
    ASSERT_TRUE(d.eventi.attendi("controlli", 10000, "impostazioni", prima));

    // Scrolling down the column reports every section's controls on the way; the other tools show
    // "Scopri" for the two that are missing and not for Brandolo.
    std::set<std::string> visti;
    for (const auto& e : d.eventi.tutti())
        if (e.value("evento", "") == "controlli" && e.value("finestra", "") == "impostazioni")
            for (const auto& n : d.nomi(e)) visti.insert(n);
    const std::string id = std::to_string((unsigned long long)(*finestra)["id"]);
    for (int i = 0; i < 12 && !visti.count("disinstalla"); ++i) {
        const size_t n = d.eventi.tutti().size();
        d.scrivania.esegui("xdotool", {"mousemove", "--window", id, "300", "300", "click", "--repeat", "4", "5"});
        d.eventi.attendi("controlli", 2000, "impostazioni", n);
        for (const auto& e : d.eventi.tutti())
            if (e.value("evento", "") == "controlli" && e.value("finestra", "") == "impostazioni")
                for (const auto& nome : d.nomi(e)) visti.insert(nome);
    }
    d.scrivania.schermata(d.scrivania.cartella() + "/impostazioni.png");
    for (const char* atteso : {"scopri-ventimeta", "scopri-scalmiera", "controllaAdesso", "Apri la guida",
                               "Rifai la procedura guidata", "Mostra una finestra di prova", "disinstalla"})
        EXPECT_EQ(visti.count(atteso), 1u) << atteso;
    EXPECT_EQ(visti.count("scopri-brandolo"), 0u);
    app->segnala(SIGTERM);
    EXPECT_EQ(app->attendi(5000), std::optional<int>(0));
}
