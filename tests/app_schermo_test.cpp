// Window heights and the scrolling part: the rules without a display, then widgets offscreen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <cmath>

#include "altezze.h"
#include "numero.h"
#include "parte_che_scorre.h"
#include "schermo.h"
#include "supporto.h"

namespace {

// Checks how tall a window may be on a given screen and when a part of it starts to scroll because
// its content passes a limit. The first group feeds plain numbers and environment values to
// Schermo and Numero, then lets Schermo::adatta resize real widgets. The second lays out
// ParteCheScorre in windows and reads heights once events have run. Tests that touch a screen or a
// widget call app() first, because they share one QApplication built on the first call.
QApplication& app() {
    // QApplication keeps a reference to argc and needs argv for its whole life, so these are
    // static rather than locals of the first call.
    static int argc = 1;
    static char nome[] = "app_schermo_test";
    static char* argv[] = {nome, nullptr};
    // Never destroyed: tearing Qt down after main returns races with other statics.
    static QApplication* a = new QApplication(argc, argv);
    return *a;
}

// A fixed height leaves the layout no freedom, so a measured height can be compared with the
// number passed in. The widget comes back without a parent; callers put it in a layout or a part.
QWidget* blocco(int altezza) {
    auto* w = new QWidget;
    w->setFixedHeight(altezza);
    return w;
}

} // namespace

TEST(Altezze, FinestraSecondoLoSchermo) {
    struct Caso { double desiderata, utile, attesa; };
    // The expected values follow max(300, min(desired, usable - 52)): 680 on 600 gives 548, 680 on
    // 320 would give 268 and is raised to 300, and 620 on 672 just fits.
    const Caso casi[] = {
        {680, 900, 680}, {680, 600, 548}, {680, 320, 300}, {200, 900, 300}, {200, 2000, 300},
        {680, 700, 648}, {900, 800, 748}, {620, 672, 620},
    };
    for (const Caso& c : casi)
        EXPECT_EQ(Schermo::altezzaFinestraCon(c.desiderata, c.utile), c.attesa) << c.desiderata << " su " << c.utile;
    // The first argument wins over the second, and 800 is used when neither is known.
    EXPECT_EQ(Schermo::utileDa(std::nullopt, std::nullopt), 800);
    EXPECT_EQ(Schermo::utileDa(std::nullopt, 1040.0), 1040);
    EXPECT_EQ(Schermo::utileDa(700.0, 1040.0), 700);
}

TEST(Altezze, LetturaDellAltezzaDiProva) {
    struct Caso { const char* testo; std::optional<double> valore; };
    // The whole text must be one finite number with a decimal point: spaces, units, a comma or an
    // overflow such as 1e400 give nullopt, while "0" is a valid value.
    const Caso casi[] = {
        {"700", 700.0}, {"700.5", 700.5}, {"0", 0.0},
        {" 700", std::nullopt}, {"700 ", std::nullopt}, {"", std::nullopt}, {"abc", std::nullopt},
        {"700px", std::nullopt}, {"nan", std::nullopt}, {"inf", std::nullopt}, {"-inf", std::nullopt},
        {"1e400", std::nullopt}, {"700,5", std::nullopt},
    };
    for (const Caso& c : casi) EXPECT_EQ(Numero::decimale(c.testo), c.valore) << '"' << c.testo << '"';
    {
        Prova::Ambiente a("SENTORA_PROVA_SCHERMO", std::nullopt);
        EXPECT_EQ(Schermo::prova(), std::nullopt);
    }
    {
        Prova::Ambiente a("SENTORA_PROVA_SCHERMO", "700");
        EXPECT_EQ(Schermo::prova(), 700.0);
    }
}

TEST(Altezze, UtileDalloSchermoODallaProva) {
    app();
    const double schermo = QGuiApplication::primaryScreen()->availableGeometry().height();
    // A value that does not parse counts as not set, so the real screen height is used.
    for (const char* ignorato : {"abc", "", "700 ", "nan"}) {
        Prova::Ambiente a("SENTORA_PROVA_SCHERMO", ignorato);
        EXPECT_EQ(Schermo::altezzaUtile(), schermo) << ignorato;
    }
    Prova::Ambiente a("SENTORA_PROVA_SCHERMO", "700");
    EXPECT_EQ(Schermo::altezzaUtile(), 700);
    // 700 - 52 = 648, below the 680 asked for.
    EXPECT_EQ(Schermo::altezzaFinestra(680), 648);
}

TEST(Altezze, AdattaRimpicciolisceECentra) {
    app();
    Prova::Ambiente a("SENTORA_PROVA_SCHERMO", "900");
    const QRect disponibile = QGuiApplication::primaryScreen()->availableGeometry();
    {
        QWidget alta;
        // The cap is 900 - 52 = 848, so 1000 shrinks to it while the width stays 500.
        alta.resize(500, 1000);
        Schermo::adatta(&alta);
        EXPECT_EQ(alta.size(), QSize(500, 848));
        // 848 does not fit the 600 px offscreen screen either: centred.
        EXPECT_EQ(alta.frameGeometry().center().x(), disponibile.center().x());
    }
    {
        QWidget bassa;
        // Already within both the cap and the screen, so neither its size nor its place may
        // change.
        bassa.setGeometry(disponibile.left() + 10, disponibile.top() + 10, 300, 400);
        Schermo::adatta(&bassa);
        EXPECT_EQ(bassa.size(), QSize(300, 400));
        EXPECT_EQ(bassa.pos(), disponibile.topLeft() + QPoint(10, 10));
    }
    {
        QWidget fuori;
        // Only about 50 of its 300 px are on the screen: the size can stay, but the window has to
        // move.
        fuori.setGeometry(disponibile.right() - 50, disponibile.top() + 10, 300, 400);
        Schermo::adatta(&fuori);
        EXPECT_EQ(fuori.size(), QSize(300, 400));
        EXPECT_EQ(fuori.frameGeometry().center(), disponibile.center());
    }
}

TEST(ParteCheScorreProva, AltaQuantoIlContenutoFinoAlLimite) {
    app();
    struct Caso { int contenuto; int parte; bool scorre; };
    for (const Caso& c : {Caso{120, 120, false}, Caso{900, 400, true}, Caso{400, 400, false}}) {
        QWidget finestra;
        auto* d = new QVBoxLayout(&finestra);
        auto* parte = new ParteCheScorre(400, blocco(c.contenuto));
        d->addWidget(parte);
        // Asking for just 50 px leaves no spare room, so the part cannot reach its height by being
        // stretched.
        finestra.resize(300, 50);
        finestra.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&finestra));
        QApplication::processEvents();
        ASSERT_TRUE(parte->area());
        // altezza() gives the full content height even when the part is cut: 900 against a shown
        // 400. Content of exactly 400 fits and does not scroll.
        EXPECT_EQ(parte->altezza(), c.contenuto);
        EXPECT_EQ(parte->height(), c.parte) << c.contenuto;
        EXPECT_EQ(parte->area()->verticalScrollBar()->maximum() > 0, c.scorre) << c.contenuto;
    }
}

TEST(ParteCheScorreProva, SegueIlContenutoCheCambiaEGliACapo) {
    app();
    QWidget finestra;
    auto* d = new QVBoxLayout(&finestra);
    // Without margins here and in the content's layout, the content is exactly as wide as the
    // window, so heightForWidth(200) is the height to expect.
    d->setContentsMargins(0, 0, 0, 0);
    auto* contenuto = new QWidget;
    auto* dc = new QVBoxLayout(contenuto);
    dc->setContentsMargins(0, 0, 0, 0);
    auto* testo = new QLabel(QString("parola ").repeated(60));
    testo->setWordWrap(true);
    dc->addWidget(testo);
    auto* parte = new ParteCheScorre(400, contenuto);
    d->addWidget(parte);
    finestra.setFixedWidth(200);
    finestra.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&finestra));
    QApplication::processEvents();
    // Wrapped at 200 px the text is several lines, far more than its one-line size hint.
    const int attesa = contenuto->heightForWidth(200);
    EXPECT_GT(attesa, testo->sizeHint().height() * 2);
    EXPECT_EQ(parte->height(), std::min(400, attesa));

    testo->setText("breve");
    // Two passes let layout work posted during the first one settle before the height is read.
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_EQ(parte->height(), contenuto->heightForWidth(200));
    EXPECT_LT(parte->height(), attesa);
}

TEST(ParteCheScorreProva, SenzaLimiteNonScorreENonMisura) {
    app();
    ParteCheScorre parte(ParteCheScorre::senzaLimite, blocco(900));
    parte.show();
    QApplication::processEvents();
    // Without a limit there is no scroll area at all, and altezza() has nothing to report; the
    // part simply takes the content's 900 px.
    EXPECT_EQ(parte.area(), nullptr);
    EXPECT_EQ(parte.findChild<QScrollArea*>(), nullptr);
    EXPECT_EQ(parte.altezza(), std::nullopt);
    EXPECT_EQ(parte.height(), 900);
    // A limit later turns the same content into a scrolling part, and back.
    parte.impostaLimite(300);
    QApplication::processEvents();
    ASSERT_TRUE(parte.area());
    EXPECT_EQ(parte.height(), 300);
    parte.impostaLimite(ParteCheScorre::senzaLimite);
    QApplication::processEvents();
    EXPECT_EQ(parte.area(), nullptr);
    // The content must outlive the scroll area that held it and become a direct child of the part
    // again.
    EXPECT_EQ(parte.contenuto()->parentWidget(), &parte);
}

TEST(ParteCheScorreProva, ParteFissaSommaLeAltezzeSegnate) {
    app();
    QWidget finestra;
    auto* d = new QVBoxLayout(&finestra);
    auto* a = blocco(50);
    auto* b = blocco(70);
    auto* c = blocco(30);
    d->addWidget(a);
    d->addWidget(b);
    d->addWidget(c);
    finestra.show();
    QApplication::processEvents();
    // Nothing is marked yet, so the sum is 0 although three widgets are visible; the 30 px one is
    // never marked and never counts.
    EXPECT_EQ(altezzaFissa(&finestra), 0);
    segnaParteFissa(a);
    segnaParteFissa(b);
    EXPECT_EQ(altezzaFissa(&finestra), 120);
    // A marked widget counts only while it is shown: 50 + 70 becomes 50.
    b->hide();
    EXPECT_EQ(altezzaFissa(&finestra), 50);
}
