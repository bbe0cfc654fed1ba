// The built app on a real X server with a real tray host: the icon appears, a click opens the
// popup under it, the context menu's quit ends the app and its observer.
#include <gtest/gtest.h>

#include <QImage>

#include <thread>

#include "scrivania.h"
#include "scrivania_immagini.h"
#include "supporto.h"

namespace {

using Prova::pixelDiColore;
using Prova::ultimoPosto;

struct AppSullaScrivania {
    Prova::Scrivania scrivania;
    Prova::BundleDiProva bundle{scrivania.cartella()};
    Prova::EventiApp eventi{scrivania.cartella() + "/eventi.jsonl"};
    std::string dati = scrivania.cartella() + "/dati";

    Prova::Variabili ambiente() const {
        auto env = scrivania.ambiente();
        env["SENTORA_DATI"] = dati;
        env["SENTORA_CASA"] = scrivania.cartella() + "/casa";
        env["SENTORA_LINGUA"] = "it";
        env["SENTORA_PROVA_EVENTI"] = eventi.file();
        return env;
    }
    void setupCompletato() const {
        Prova::scriviFile(scrivania.cartella() + "/casa/.config/it.vandrel.sentora.ini",
                          "[General]\nconfigurazioneCompletata=true\naggiornamentiDomandaFatta=true\n");
    }
};

TEST(AppVassoio, IconaPopupEMenuEsci) {
    AppSullaScrivania a;
    a.setupCompletato();
    Prova::Processo app(a.bundle.app(), {}, a.ambiente(), a.scrivania.cartella() + "/app.out");

    // The icon is embedded in the tray and drawn: the green shield is on screen where the tray put
    // it (the tray may move the icon once more right after embedding it: the last place counts).
    ASSERT_TRUE(a.eventi.attendi("vassoio", 20000)) << Prova::leggi(a.scrivania.cartella() + "/app.out");
    const std::string png = a.scrivania.cartella() + "/icona.png";
    QRect r;
    ASSERT_TRUE(Prova::attendiFinche(
        [&] {
            r = ultimoPosto(a.eventi);
            if (r.width() <= 0 || !a.scrivania.schermata(png)) return false;
            return pixelDiColore(QImage(QString::fromStdString(png)), r, QColor(0x34, 0xC7, 0x59)) > 20;
        },
        15000))
        << "no green shield inside the tray slot " << r.x() << "," << r.y();

    // A left click opens the popup under the icon.
    a.scrivania.clic(r.center().x(), r.center().y());
    auto popup = a.eventi.attendi("mostrata", 10000, "popup");
    ASSERT_TRUE(popup);
    EXPECT_TRUE(Prova::attendiFinche([&] { return a.scrivania.visibile((*popup)["id"]); }, 5000));
    EXPECT_GE(int((*popup)["y"]), r.bottom()) << "the popup is not under the icon";
    EXPECT_LE(std::abs(int((*popup)["x"]) + int((*popup)["w"]) / 2 - r.center().x()),
              std::max(8, int((*popup)["w"]) / 2 + 4));

    // It holds the keyboard: Escape closes it.
    a.scrivania.tasti("Escape");
    ASSERT_TRUE(a.eventi.attendi("nascosta", 5000, "popup"));
    EXPECT_TRUE(Prova::attendiFinche([&] { return !a.scrivania.visibile((*popup)["id"]); }, 5000));

    // Open again; a click anywhere else closes it, and so does a click on the icon (which must
    // not open it again at once).
    for (bool sullIcona : {false, true}) {
        const size_t prima = a.eventi.tutti().size();
        a.scrivania.clic(r.center().x(), r.center().y());
        auto mostrato = a.eventi.attendi("mostrata", 10000, "popup", prima);
        ASSERT_TRUE(mostrato) << sullIcona;
        const size_t aperto = a.eventi.tutti().size();
        if (sullIcona)
            a.scrivania.clic(r.center().x(), r.center().y());
        else
            a.scrivania.clic(300, 500);
        ASSERT_TRUE(a.eventi.attendi("nascosta", 5000, "popup", aperto)) << sullIcona;
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        EXPECT_FALSE(a.eventi.attendi("mostrata", 0, "popup", aperto)) << sullIcona;
    }

    // The context menu lists the windows and the quit; its quit ends the app and the observer.
    const auto osservatori = a.bundle.pidOsservatore();
    ASSERT_EQ(osservatori.size(), 1u);
    EXPECT_TRUE(Prova::processoVivo(osservatori[0]));
    a.scrivania.clic(r.center().x(), r.center().y(), 3);
    auto menu = a.eventi.attendi("menu", 10000);
    ASSERT_TRUE(menu);
    std::vector<std::string> voci;
    nlohmann::json esci;
    for (const auto& v : (*menu)["voci"]) {
        voci.push_back(v["testo"]);
        if (v["testo"] == "Esci da Sentora") esci = v;
    }
    EXPECT_EQ(voci, (std::vector<std::string>{"Apri Sentora", "Cronologia…", "Rete di sicurezza…",
                                              "Impostazioni…", "Esci da Sentora"}));
    ASSERT_FALSE(esci.is_null());
    a.scrivania.clic(int(esci["x"]) + int(esci["w"]) / 2, int(esci["y"]) + int(esci["h"]) / 2);
    EXPECT_EQ(app.attendi(5000), std::optional<int>(0));
    EXPECT_TRUE(Prova::attendiFinche([&] { return !Prova::processoVivo(osservatori[0]); }, 3000));
}

TEST(AppVassoio, MenuApreLeFinestre) {
    AppSullaScrivania a;
    a.setupCompletato();
    Prova::Processo app(a.bundle.app(), {}, a.ambiente(), a.scrivania.cartella() + "/app.out");
    ASSERT_TRUE(a.eventi.attendi("vassoio", 20000));
    // Settled: the same place for half a second.
    const QRect r = Prova::postoFermo(a.eventi, 15000);
    ASSERT_FALSE(r.isEmpty());
    struct Caso {
        std::string voce, finestra, titolo;
        int larghezza;
    };
    for (const Caso& c : {Caso{"Apri Sentora", "popup", "Sentora", 100},
                          Caso{"Cronologia…", "cronologia", "Sentora — Cronologia", 980},
                          Caso{"Rete di sicurezza…", "rete", "Sentora — Rete di sicurezza", 860},
                          Caso{"Impostazioni…", "impostazioni", "Sentora — Impostazioni", 640}}) {
        const size_t prima = a.eventi.tutti().size();
        a.scrivania.clic(r.center().x(), r.center().y(), 3);
        auto menu = a.eventi.attendi("menu", 10000, "", prima);
        ASSERT_TRUE(menu) << c.voce;
        for (const auto& v : (*menu)["voci"])
            if (v["testo"] == c.voce) a.scrivania.clic(int(v["x"]) + int(v["w"]) / 2, int(v["y"]) + int(v["h"]) / 2);
        auto f = a.eventi.attendi("mostrata", 10000, c.finestra, prima);
        ASSERT_TRUE(f) << c.voce;
        EXPECT_EQ((*f)["titolo"], c.titolo);
        // The window manager maps it a moment after the app asked.
        EXPECT_TRUE(Prova::attendiFinche([&] { return a.scrivania.visibile((*f)["id"]); }, 5000)) << c.voce;
        EXPECT_GE(int((*f)["w"]), c.larghezza);
        if (c.finestra == "popup") {
            // It holds the pointer until closed: Escape first, as a user would.
            a.scrivania.tasti("Escape");
            ASSERT_TRUE(a.eventi.attendi("nascosta", 5000, "popup", prima));
        }
    }
    app.segnala(SIGTERM);
    EXPECT_EQ(app.attendi(5000), std::optional<int>(0));
}

} // namespace
