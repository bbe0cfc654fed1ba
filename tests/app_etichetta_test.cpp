// The tray label without a display: its words, the badge, the dot, the shield's colour, and
// where the popup goes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTest>

#include "etichetta_barra.h"
#include "etichetta_testi.h"
#include "lingua.h"
#include "orologio_app.h"

namespace {

QApplication& app() {
    static int argc = 1;
    static char nome[] = "prova";
    static char* argv[] = {nome, nullptr};
    // Never destroyed: the input devices Qt makes while a window takes keys are its children, and
    // destroying it among the program's other statics at exit crashes in their destructors.
    static QApplication* a = new QApplication(argc, argv);
    return *a;
}

TEST(EtichettaTesti, ParoleEDistintivo) {
    struct Caso {
        long long n;
        const char *it, *en, *distintivo;
    };
    for (const Caso& c : {Caso{0, "Sentora: tutto tranquillo", "Sentora: all quiet", ""},
                          Caso{-2, "Sentora: tutto tranquillo", "Sentora: all quiet", ""},
                          Caso{1, "Sentora: 1 azioni da guardare", "Sentora: 1 actions to look at", "1"},
                          Caso{3, "Sentora: 3 azioni da guardare", "Sentora: 3 actions to look at", "3"},
                          Caso{9, "Sentora: 9 azioni da guardare", "Sentora: 9 actions to look at", "9"},
                          Caso{10, "Sentora: 10 azioni da guardare", "Sentora: 10 actions to look at", "9+"},
                          Caso{1234, "Sentora: 1234 azioni da guardare", "Sentora: 1234 actions to look at", "9+"}}) {
        EXPECT_EQ(EtichettaTesti::testoAccessibile(c.n, true), c.it);
        EXPECT_EQ(EtichettaTesti::testoAccessibile(c.n, false), c.en);
        EXPECT_EQ(EtichettaTesti::testoDistintivo(c.n), c.distintivo);
    }
}

TEST(EtichettaTesti, PosizioneDelPopup) {
    const QRect schermo(0, 0, 1280, 800), utile(0, 32, 1280, 768);
    const QSize d(300, 400);
    struct Caso {
        const char* nome;
        QRect icona;
        std::optional<QPoint> cursore;
        QPoint atteso;
    };
    for (const Caso& c : {
             // Under an icon in a top bar, centred on it.
             Caso{"centro", QRect(600, 1, 22, 30), std::nullopt, QPoint(460, 35)},
             // At the right edge: kept inside the usable area.
             Caso{"bordo", QRect(1257, 1, 22, 30), std::nullopt, QPoint(980, 35)},
             // A bottom panel: above the icon.
             Caso{"basso", QRect(600, 770, 22, 30), std::nullopt, QPoint(460, 366)},
             // No geometry (a D-Bus tray): at the cursor, which has priority over the corner.
             Caso{"cursore", QRect(), QPoint(700, 10), QPoint(550, 32)},
             Caso{"cursore basso", QRect(), QPoint(100, 790), QPoint(0, 386)},
             // Nothing known: the top-right corner.
             Caso{"angolo", QRect(), std::nullopt, QPoint(976, 36)},
         }) {
        const QPoint p = EtichettaTesti::posizionePopup(c.icona, c.cursore, utile, d);
        EXPECT_EQ(p, c.atteso) << c.nome << " got " << p.x() << "," << p.y();
        EXPECT_TRUE(schermo.contains(QRect(p, d))) << c.nome;
    }
    // A popup larger than the area keeps its top-left corner visible.
    EXPECT_EQ(EtichettaTesti::posizionePopup(QRect(600, 1, 22, 30), std::nullopt, utile, QSize(2000, 2000)),
              QPoint(0, 32));
}

int pixel(const QImage& img, QRect r, QColor c, int tolleranza = 30) {
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor p = img.pixelColor(x, y);
            if (p.alpha() > 200 && std::abs(p.red() - c.red()) < tolleranza &&
                std::abs(p.green() - c.green()) < tolleranza && std::abs(p.blue() - c.blue()) < tolleranza)
                ++n;
        }
    return n;
}

const QColor verde(0x34, 0xC7, 0x59), arancione(0xFF, 0x95, 0x00), rosso(0xE5, 0x39, 0x35);

TEST(IconaScudo, ColoreDistintivoEPuntino) {
    app();
    for (int lato : {16, 22, 32}) {
        const QRect tutto(0, 0, lato, lato);
        const QRect bassoDestra(lato / 2, lato / 2, lato / 2, lato / 2);
        const QImage quieto = disegnaIcona(lato, false, 0, false);
        EXPECT_GT(pixel(quieto, tutto, verde), lato * lato / 5) << lato;
        EXPECT_EQ(pixel(quieto, tutto, arancione), 0) << lato;
        EXPECT_EQ(pixel(quieto, tutto, rosso), 0) << lato;

        const QImage allarme = disegnaIcona(lato, true, 3, false);
        EXPECT_EQ(pixel(allarme, tutto, verde), 0) << lato;
        EXPECT_GT(pixel(allarme, tutto, arancione), lato * lato / 8) << lato;
        // The badge: red in the bottom-right quarter, with white text on it.
        EXPECT_GT(pixel(allarme, bassoDestra, rosso), lato * lato / 16) << lato;
        EXPECT_GT(pixel(allarme, bassoDestra, Qt::white, 60), 0) << lato;
        EXPECT_NE(disegnaIcona(lato, true, 3, false), disegnaIcona(lato, true, 12, false)) << lato;

        // The dot: orange top-right over a transparent ring, whatever n is.
        for (long long n : {0LL, 5LL}) {
            const QImage conPuntino = disegnaIcona(lato, n > 0, n, true);
            const double d = std::max(0.34 * lato, 5.0);
            const QPoint centro(static_cast<int>(lato - d / 2), static_cast<int>(d / 2));
            EXPECT_EQ(conPuntino.pixelColor(centro), arancione) << lato << " n=" << n;
            const QImage senza = disegnaIcona(lato, n > 0, n, false);
            EXPECT_NE(conPuntino, senza);
        }
    }
    // Only the dot's corner changes with it.
    const QImage a = disegnaIcona(32, false, 0, false), b = disegnaIcona(32, false, 0, true);
    for (int y = 16; y < 32; ++y)
        for (int x = 0; x < 16; ++x) EXPECT_EQ(a.pixel(x, y), b.pixel(x, y));
}

TEST(EtichettaBarra, ConteggioTooltipENomeAccessibile) {
    app();
    Lingua::impostaPerProve(0);
    EtichettaBarra e(60000);
    EXPECT_EQ(e.testoAccessibile(), "Sentora: all quiet");
    e.impostaDaGuardare(2);
    EXPECT_EQ(e.testoAccessibile(), "Sentora: 2 actions to look at");
    EXPECT_EQ(e.popup()->accessibleName(), "Sentora: 2 actions to look at");
    EXPECT_EQ(e.iconaAttuale().pixmap(22, 22).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
              disegnaIcona(22, true, 2, false));
    e.impostaAggiornamento(true);
    EXPECT_EQ(e.iconaAttuale().pixmap(22, 22).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
              disegnaIcona(22, true, 2, true));
    e.impostaDaGuardare(0);
    EXPECT_EQ(e.iconaAttuale().pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
              disegnaIcona(16, false, 0, true));
    // The menu holds the popover, the three windows and the quit.
    QStringList voci;
    for (QAction* a : e.menu()->actions())
        if (!a->isSeparator()) voci << a->text();
    EXPECT_EQ(voci, (QStringList{"Open Sentora", "History…", "Safety Net…", "Settings…", "Quit Sentora"}));
    Lingua::impostaPerProve(-1);
}

} // namespace

// The wait for a tray runs on the app's clock: the stand-in window comes only once that clock
// has passed the wait, however many checks ran before.
TEST(EtichettaBarra, AttesaDelVassoioSullOrologioDellApp) {
    app();
    if (QSystemTrayIcon::isSystemTrayAvailable()) GTEST_SKIP() << "a tray is there: nothing to stand in for";
    OrologioFinto orologio;
    EtichettaBarra e(100, nullptr, &orologio);
    e.mostra();
    QTest::qWait(500);
    EXPECT_FALSE(e.sostitutoMostrato());
    orologio.avanza(std::chrono::milliseconds(100));
    EXPECT_TRUE(QTest::qWaitFor([&] { return e.sostitutoMostrato(); }, 5000));
}

// A confirmation request on screen: the stand-in steps aside and asking for it (a second launch,
// the stand-in's own opening) asks for the request's window instead; after the answer it is back.
// Made while a request waits, it comes up only after the answer. Escape closes it.
TEST(EtichettaBarra, IlSostitutoNonCopreLaConferma) {
    app();
    if (QSystemTrayIcon::isSystemTrayAvailable()) GTEST_SKIP() << "a tray is there: nothing to stand in for";
    for (const bool primaDellaRichiesta : {true, false}) {
        OrologioFinto orologio;
        EtichettaBarra e(100, nullptr, &orologio);
        int chiesteConferme = 0;
        QObject::connect(&e, &EtichettaBarra::confermaDavantiChiesta, [&] { ++chiesteConferme; });
        e.mostra();
        if (primaDellaRichiesta) {
            orologio.avanza(std::chrono::milliseconds(100));
            ASSERT_TRUE(QTest::qWaitFor([&] { return e.sostitutoMostrato(); }, 5000));
            e.impostaConfermaInVista(true);
            EXPECT_FALSE(e.sostitutoMostrato());
        } else {
            e.impostaConfermaInVista(true);
            orologio.avanza(std::chrono::milliseconds(100));
            QTest::qWait(300);
            EXPECT_FALSE(e.sostitutoMostrato());
        }
        e.mostraPopup();
        EXPECT_FALSE(e.sostitutoMostrato()) << primaDellaRichiesta;
        EXPECT_FALSE(e.popup()->isVisible()) << primaDellaRichiesta;
        EXPECT_EQ(chiesteConferme, 1) << primaDellaRichiesta;

        e.impostaConfermaInVista(false);
        ASSERT_TRUE(QTest::qWaitFor([&] { return e.sostitutoMostrato(); }, 2000)) << primaDellaRichiesta;
        e.mostraPopup();
        EXPECT_EQ(chiesteConferme, 1) << primaDellaRichiesta;

        // Escape closes it; asking for it again brings it back.
        QWidget* sostituto = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->windowTitle() == "Sentora" && w != e.popup()) sostituto = w;
        ASSERT_NE(sostituto, nullptr);
        QTest::keyClick(sostituto, Qt::Key_Escape);
        EXPECT_FALSE(e.sostitutoMostrato()) << primaDellaRichiesta;
        e.mostraPopup();
        EXPECT_TRUE(e.sostitutoMostrato()) << primaDellaRichiesta;
    }
}
