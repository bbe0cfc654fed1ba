// The delegate's window openers offscreen: each window made once and kept, its title in the
// process language, its size with the height fitted to the (test) screen height.
#include <gtest/gtest.h>

#include <functional>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include "app_delegate.h"
#include "impostazioni_app.h"
#include "lingua.h"
#include "percorsi_app.h"
#include "supporto.h"

namespace {

QApplication& app() {
    static int argc = 1;
    static char nome[] = "prova";
    static char* argv[] = {nome, nullptr};
    // Never destroyed: the test keyboard that QTest makes outlives a static application.
    static QApplication* a = new QApplication(argc, argv);
    return *a;
}

struct Casa {
    Prova::CartellaTemporanea t;
    Prova::Ambiente env{{{"SENTORA_CASA", t / "casa"},
                         {"SENTORA_DATI", t / "dati"},
                         {"XDG_CONFIG_HOME", t / "config"},
                         {"SENTORA_PROVA_SCHERMO", std::nullopt}}};
    Casa() {
        app();
        Impostazioni::dimenticaPerProve();
        PercorsiApp::dimenticaPerProve();
    }
    ~Casa() { Impostazioni::dimenticaPerProve(); }
};

TEST(AppDelegateFinestre, UnaVoltaConTitoloEMisure) {
    Casa c;
    Lingua::impostaPerProve(1);
    struct Caso {
        const char* nome;
        std::function<void(AppDelegate&)> apri;
        std::function<QWidget*(AppDelegate&)> finestra;
        QString titolo;
        int larghezza, altezza;   // with a usable height of 1000
        bool ridimensionabile;
    };
    const std::vector<Caso> casi = {
        {"benvenuto", [](AppDelegate& d) { d.apriBenvenuto(true); }, [](AppDelegate& d) { return d.finestraBenvenuto(); },
         "Benvenuto in Sentora", 620, 680, false},
        {"impostazioni", [](AppDelegate& d) { d.apriImpostazioni(); },
         [](AppDelegate& d) { return d.finestraImpostazioni(); }, "Sentora — Impostazioni", 640, 600, true},
        {"rete", [](AppDelegate& d) { d.apriRete(); }, [](AppDelegate& d) { return d.finestraRete(); },
         "Sentora — Rete di sicurezza", 860, 560, true},
        {"cronologia", [](AppDelegate& d) { d.apriCronologia(true); },
         [](AppDelegate& d) { return d.finestraCronologia(); }, "Sentora — Cronologia", 980, 620, true},
    };
    for (const char* schermo : {"1000", "500", "200"}) {
        Prova::Ambiente s("SENTORA_PROVA_SCHERMO", std::string(schermo));
        AppDelegate d;
        for (const Caso& k : casi) {
            EXPECT_EQ(k.finestra(d), nullptr) << k.nome;
            k.apri(d);
            QWidget* w = k.finestra(d);
            ASSERT_NE(w, nullptr) << k.nome;
            EXPECT_TRUE(w->isVisible()) << k.nome;
            EXPECT_EQ(w->windowTitle(), k.titolo) << k.nome;
            // max(300, min(wanted, usable - 52))
            const int atteso = std::max(300, std::min(k.altezza, std::stoi(schermo) - 52));
            EXPECT_EQ(w->width(), k.larghezza) << k.nome << " " << schermo;
            EXPECT_EQ(w->height(), atteso) << k.nome << " " << schermo;
            EXPECT_EQ(w->minimumSize() == w->maximumSize(), !k.ridimensionabile) << k.nome;
            // Closing hides; opening again shows the same window.
            w->close();
            EXPECT_FALSE(w->isVisible());
            k.apri(d);
            EXPECT_EQ(k.finestra(d), w) << k.nome;
            EXPECT_TRUE(w->isVisible()) << k.nome;
        }
    }
    Lingua::impostaPerProve(-1);
}

TEST(AppDelegateFinestre, TitoliInInglese) {
    Casa c;
    Lingua::impostaPerProve(0);
    AppDelegate d;
    d.apriBenvenuto(false);
    d.apriImpostazioni();
    d.apriRete();
    d.apriCronologia(false);
    EXPECT_EQ(d.finestraBenvenuto()->windowTitle(), "Welcome to Sentora");
    EXPECT_EQ(d.finestraImpostazioni()->windowTitle(), "Sentora — Settings");
    EXPECT_EQ(d.finestraRete()->windowTitle(), "Sentora — Safety Net");
    EXPECT_EQ(d.finestraCronologia()->windowTitle(), "Sentora — History");
    Lingua::impostaPerProve(-1);
}

// Escape closes every window of the app, whatever inside it has the focus; the wizard and the
// other fixed windows offer no maximise button.
TEST(AppDelegateFinestre, EscChiudeEIlBenvenutoNonSiIngrandisce) {
    Casa c;
    AppDelegate d;
    const std::vector<std::pair<std::function<void()>, std::function<QWidget*()>>> finestre = {
        {[&] { d.apriBenvenuto(true); }, [&] { return d.finestraBenvenuto(); }},
        {[&] { d.apriImpostazioni(); }, [&] { return d.finestraImpostazioni(); }},
        {[&] { d.apriRete(); }, [&] { return d.finestraRete(); }},
        {[&] { d.apriCronologia(false); }, [&] { return d.finestraCronologia(); }},
    };
    for (const auto& [apri, finestra] : finestre) {
        apri();
        QWidget* w = finestra();
        ASSERT_TRUE(w && w->isVisible());
        // From the window itself and from a control deep inside it.
        QTest::keyClick(w, Qt::Key_Escape);
        EXPECT_FALSE(w->isVisible()) << w->windowTitle().toStdString();
        apri();
        ASSERT_TRUE(w->isVisible());
        QWidget* dentro = nullptr;
        for (QWidget* f : w->findChildren<QWidget*>())
            if (f->focusPolicy() != Qt::NoFocus && f->isVisible()) dentro = f;
        ASSERT_TRUE(dentro) << w->windowTitle().toStdString();
        QTest::keyClick(dentro, Qt::Key_Escape);
        EXPECT_FALSE(w->isVisible()) << w->windowTitle().toStdString() << " from " << dentro->metaObject()->className();
    }
    const Qt::WindowFlags benvenuto = d.finestraBenvenuto()->windowFlags();
    EXPECT_TRUE(benvenuto.testFlag(Qt::CustomizeWindowHint));
    EXPECT_FALSE(benvenuto.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(d.finestraCronologia()->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
}

// A test height that is not a finite number counts as none: the screen's usable height is used.
TEST(AppDelegateFinestre, AltezzaDiProvaNonNumericaIgnorata) {
    Casa c;
    const int utile = QGuiApplication::primaryScreen()->availableGeometry().height();
    for (const char* v : {"nan", "inf", "-inf", "abc", "", "700x"}) {
        Prova::Ambiente s("SENTORA_PROVA_SCHERMO", std::string(v));
        AppDelegate d;
        d.apriCronologia(false);
        EXPECT_EQ(d.finestraCronologia()->height(), std::max(300, std::min(620, utile - 52))) << v;
    }
}

// The settings window keeps its place when opened again.
TEST(AppDelegateFinestre, ImpostazioniNonSiSpostano) {
    Casa c;
    AppDelegate d;
    d.apriImpostazioni();
    d.finestraImpostazioni()->move(7, 9);
    const QPoint dove = d.finestraImpostazioni()->pos();
    d.apriImpostazioni();
    EXPECT_EQ(d.finestraImpostazioni()->pos(), dove);
}

} // namespace
