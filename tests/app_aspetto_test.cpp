// The shared look: colours, tiles, buttons, sections, labels, switches and symbols, offscreen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "contatore.h"
#include "etichetta.h"
#include "interruttore_disegnato.h"
#include "pulsante.h"
#include "pulsante_principale.h"
#include "sezione_finestra.h"
#include "stile.h"
#include "supporto.h"

namespace {

// Hands out one QApplication for the whole program, built at the first call. Qt keeps a reference
// to argc and pointers into argv for as long as the application lives, so both are static here
// rather than locals of the call.
QApplication& app() {
    static int argc = 1;
    static char nome[] = "app_aspetto_test";
    static char* argv[] = {nome, nullptr};
    // Never destroyed: tearing Qt down after main returns races with other statics.
    static QApplication* a = new QApplication(argc, argv);
    return *a;
}

// Each test starts with the application in place, since Qt can't build a widget without one, and
// with the symbols folder set to the built bundle's own, so no test depends on another having run
// first.
class Aspetto : public ::testing::Test {
protected:
    void SetUp() override {
        app();
        Simboli::usaCartella(SENTORA_BUNDLE_PATH "/Contents/Resources/simboli");
    }
};

// The colour a pixel must have when `sopra` at its own alpha is painted over `sotto`.
QColor composto(const QColor& sopra, const QColor& sotto) {
    // Each channel is top * a + bottom * (1 - a). Black at 0.05 over a grey of 240 gives 240 *
    // 0.95 = 228.
    const double a = sopra.alphaF();
    return QColor::fromRgbF(static_cast<float>(sopra.redF() * a + sotto.redF() * (1 - a)),
                            static_cast<float>(sopra.greenF() * a + sotto.greenF() * (1 - a)),
                            static_cast<float>(sopra.blueF() * a + sotto.blueF() * (1 - a)));
}

// Compares channel by channel and ignores alpha. The tolerance absorbs the rounding of blended
// colours, and a failure prints both colours whole, whichever channel is off.
void vicino(const QColor& visto, const QColor& atteso, int tolleranza = 3) {
    EXPECT_LE(std::abs(visto.red() - atteso.red()), tolleranza) << visto.name().toStdString() << " vs " << atteso.name().toStdString();
    EXPECT_LE(std::abs(visto.green() - atteso.green()), tolleranza) << visto.name().toStdString() << " vs " << atteso.name().toStdString();
    EXPECT_LE(std::abs(visto.blue() - atteso.blue()), tolleranza) << visto.name().toStdString() << " vs " << atteso.name().toStdString();
}

// Starts from the application's palette and replaces two roles only. A test that depends on
// another role, such as Highlight, has to set it itself.
QPalette tavolozza(const QColor& finestra, const QColor& testo) {
    QPalette p = QApplication::palette();
    p.setColor(QPalette::Window, finestra);
    p.setColor(QPalette::WindowText, testo);
    return p;
}

} // namespace

TEST_F(Aspetto, VerdeSegueLaTavolozza) {
    // The text is white in all four cases, so only the window colour can decide the green. The mid
    // grey 0x80 pins the side on which a window halfway between black and white must fall.
    struct Caso { QColor finestra; QColor atteso; };
    const Caso casi[] = {
        {QColor(0x1e, 0x1e, 0x1e), QColor(0x4A, 0xDE, 0x80)},  // dark
        {QColor(0x00, 0x00, 0x00), QColor(0x4A, 0xDE, 0x80)},  // high-contrast dark
        {QColor(0xec, 0xec, 0xec), QColor(0x1F, 0x7A, 0x3A)},  // light
        {QColor(0x80, 0x80, 0x80), QColor(0x1F, 0x7A, 0x3A)},  // neither reads as light
    };
    for (const Caso& c : casi) {
        EXPECT_EQ(Stile::verde(tavolozza(c.finestra, Qt::white)), c.atteso) << c.finestra.name().toStdString();
    }
    // The two oranges are separate values but both the system orange today.
    EXPECT_EQ(Stile::colore(), QColor(255, 149, 0));
    EXPECT_EQ(Stile::pieno(), QColor(255, 149, 0));
}

TEST_F(Aspetto, ContatoreMostraLeCifreSenzaSeparatoriESfondoSecondoEvidenza) {
    for (const auto& [valore, testo] : {std::pair{0, "0"}, std::pair{12345, "12345"}, std::pair{-3, "-3"}}) {
        Contatore c("Oggi", valore);
        EXPECT_EQ(c.testoValore().toStdString(), testo);
    }
    // A fixed light palette keeps the expected blends independent of the platform's theme.
    const QPalette chiara = tavolozza(QColor(0xf0, 0xf0, 0xf0), Qt::black);
    for (const bool evidenzia : {true, false}) {
        Contatore c("Da guardare", 7, evidenzia);
        c.setPalette(chiara);
        c.resize(200, c.sizeHint().height());
        // Fails if a minimum or maximum height on the tile overrode the resize to its own hint.
        EXPECT_EQ(c.sizeHint().height(), c.height());
        const QImage im = c.grab().toImage();
        // A point of the tile left of the text, away from the rounded corners.
        const QColor sfondo = im.pixelColor(4, c.height() / 2);
        // With the window at 240, the highlighted tile should be near (242, 229, 211), for example
        // green 149 * 0.12 + 240 * 0.88 = 229. The plain one should be near 228 in each channel.
        const QColor atteso = evidenzia ? composto(Stile::conOpacita(Stile::colore(), 0.12), chiara.color(QPalette::Window))
                                        : composto(Stile::conOpacita(Qt::black, 0.05), chiara.color(QPalette::Window));
        vicino(sfondo, atteso);
        // The count is drawn in orange only when highlighted.
        bool arancio = false;
        for (int y = 0; y < im.height(); ++y)
            for (int x = 0; x < im.width(); ++x) {
                // The ranges surround the orange (255, 149, 0) and leave room for antialiasing.
                // Neither tile background can pass, because the blue of both is far above 80, so a
                // match comes from the digits.
                const QColor p = im.pixelColor(x, y);
                if (p.red() > 200 && p.green() > 100 && p.green() < 180 && p.blue() < 80) arancio = true;
            }
        EXPECT_EQ(arancio, evidenzia);
    }
}

TEST_F(Aspetto, PulsantePrincipaleInattivoIgnoraClicEInvio) {
    QWidget finestra;
    auto* d = new QVBoxLayout(&finestra);
    int premuto = 0;
    auto* campo = new QLabel("x", &finestra);
    d->addWidget(campo);
    auto* b = new PulsantePrincipale("Avanti", false, [&] { ++premuto; }, &finestra);
    d->addWidget(b);
    finestra.show();
    finestra.activateWindow();
    // Qt fires window shortcuts only in the active window, so without this wait the key presses
    // below could be lost and the zero count would prove nothing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&finestra));

    // Grabs the button afresh at each call, so it shows the current state. Row 2 at the middle
    // column lies above the text and away from the corners.
    auto riempimento = [&] {
        const QImage im = b->grab().toImage();
        return im.pixelColor(im.width() / 2, 2);
    };
    const QColor sotto = finestra.palette().color(QPalette::Window);
    vicino(riempimento(), composto(Stile::conOpacita(Stile::pieno(), 0.4), sotto));
    QTest::mouseClick(b, Qt::LeftButton);
    // The keys go to the window and not to the button, so this checks what the button does for the
    // window as a whole.
    QTest::keyClick(&finestra, Qt::Key_Return);
    QTest::keyClick(&finestra, Qt::Key_Enter);
    EXPECT_EQ(premuto, 0);

    // The same button is enabled in place. From here the count is cumulative: each event must add
    // exactly one, and Return and the keypad's Enter are separate keys in Qt, so both are tried.
    b->impostaAttivo(true);
    vicino(riempimento(), Stile::pieno());
    QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_EQ(premuto, 1);
    QTest::keyClick(&finestra, Qt::Key_Return);
    EXPECT_EQ(premuto, 2);
    QTest::keyClick(&finestra, Qt::Key_Enter);
    EXPECT_EQ(premuto, 3);
    // The text is black in either appearance.
    finestra.setPalette(tavolozza(QColor(0x20, 0x20, 0x20), Qt::white));
    // The window's palette now asks for white text, and the button must not follow it. The orange
    // fill can't count as black, its red being 255.
    const QImage im = b->grab().toImage();
    bool nero = false;
    for (int x = 0; x < im.width(); ++x) {
        const QColor p = im.pixelColor(x, im.height() / 2);
        if (p.red() < 60 && p.green() < 60 && p.blue() < 60) nero = true;
    }
    EXPECT_TRUE(nero);
}

TEST_F(Aspetto, PulsanteRispondeInTuttaLaRiga) {
    int premuto = 0;
    Pulsante b("Cronologia", "list.bullet.rectangle", [&] { ++premuto; });
    b.resize(400, b.sizeHint().height());
    b.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&b));
    QTest::mouseClick(&b, Qt::LeftButton, {}, QPoint(395, b.height() / 2));  // far right of the text
    QTest::mouseClick(&b, Qt::LeftButton, {}, QPoint(10, 1));                // the symbol's padding
    EXPECT_EQ(premuto, 2);
    // The row is as tall as the larger of the text and the 16 px symbol, plus 10. A 14 px font
    // gives 26, a 20 px font gives 30.
    EXPECT_EQ(b.sizeHint().height(), qMax(QFontMetrics(Stile::corpo()).height(), 16) + 10);
    // The symbol is drawn inside its 20 px frame, in the text colour.
    const QImage im = b.grab().toImage();
    int segni = 0;
    const QColor fondo = b.palette().color(QPalette::Window);
    for (int y = 0; y < im.height(); ++y)
        for (int x = 0; x < 20; ++x)
            if (im.pixelColor(x, y) != fondo) ++segni;
    EXPECT_GT(segni, 10);
}

TEST_F(Aspetto, SezioneMetteIlTitoloSopraIlContenuto) {
    auto* contenuto = new QLabel("contenuto");
    SezioneFinestra s("Cartelle protette", contenuto);
    s.resize(300, 200);
    s.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&s));
    EXPECT_EQ(s.etichettaTitolo()->font().pixelSize(), 16);
    EXPECT_EQ(s.etichettaTitolo()->font().weight(), QFont::DemiBold);
    EXPECT_EQ(s.etichettaTitolo()->textFormat(), Qt::PlainText);
    // QRect::bottom() is the last row inside the rectangle, hence the + 1 before the 10 px gap. A
    // title 20 px high at y 0 has its bottom at 19, and the content starts at 30.
    EXPECT_EQ(contenuto->y(), s.etichettaTitolo()->geometry().bottom() + 1 + 10);
    EXPECT_EQ(contenuto->x(), 0);
}

TEST_F(Aspetto, EtichettaContornataNonRiempita) {
    // The tags are there on purpose: the expected width below measures them as ordinary
    // characters, so a label that read them as markup would come out narrower.
    Etichetta e("<b>Attivo</b>", QColor(0x1F, 0x7A, 0x3A));
    const QFontMetrics m(Stile::richiamo());
    EXPECT_EQ(e.sizeHint(), QSize(m.horizontalAdvance("<b>Attivo</b>") + 14, m.height() + 2));
    e.setPalette(tavolozza(Qt::white, Qt::black));
    e.resize(e.sizeHint());
    const QImage im = e.grab().toImage();
    // Inside the capsule, left of the text: background, not a fill.
    vicino(im.pixelColor(3, im.height() / 2), Qt::white, 1);
    // The outline at the top middle: the colour at 0.6 (antialiased over half a pixel or more).
    const QColor bordo = im.pixelColor(im.width() / 2, 0);
    // Over white, a fully covered pixel is about (121, 175, 137) and a half covered one about
    // (188, 215, 196). Both stay under 235, and green above red rules out a grey line.
    EXPECT_LT(bordo.green(), 235);
    EXPECT_GT(bordo.green(), bordo.red());
}

TEST_F(Aspetto, InterruttoreDisegnatoScattaUnaVoltaPerClic) {
    InterruttoreDisegnato s;
    QPalette p = tavolozza(Qt::white, Qt::black);
    p.setColor(QPalette::Highlight, QColor(0x30, 0x60, 0xd0));
    s.setPalette(p);
    s.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&s));
    EXPECT_EQ(s.size(), QSize(54, 24));
    QSignalSpy clic(&s, &QAbstractButton::clicked);

    EXPECT_FALSE(s.isChecked());
    // The knob is 32 by 20 with a 2 px margin. Off, it starts at x 2; on, it starts at 54 - 32 - 2
    // = 20.
    EXPECT_EQ(s.rettangoloPomello(), QRectF(2, 2, 32, 20));
    QImage im = s.grab().toImage();
    // The knob ends at x 34 when off, so x 50 is bare track, while x 18 is the knob's centre.
    vicino(im.pixelColor(50, 12), composto(Stile::conOpacita(Qt::gray, 0.35), Qt::white));
    vicino(im.pixelColor(18, 12), Qt::white);

    QTest::mouseClick(&s, Qt::LeftButton, {}, QPoint(5, 12));
    EXPECT_TRUE(s.isChecked());
    EXPECT_EQ(clic.count(), 1);
    // Read straight after the click, so the knob must already be at its end position.
    EXPECT_EQ(s.rettangoloPomello(), QRectF(20, 2, 32, 20));
    im = s.grab().toImage();
    vicino(im.pixelColor(4, 12), QColor(0x30, 0x60, 0xd0));  // accent track on the left
    vicino(im.pixelColor(36, 12), Qt::white);                 // knob at the right end

    QTest::mouseClick(&s, Qt::LeftButton, {}, QPoint(40, 12));
    EXPECT_FALSE(s.isChecked());
    EXPECT_EQ(clic.count(), 2);
    // A model setting the state is not a click.
    s.setChecked(true);
    // QAbstractButton emits clicked for user clicks, not for setChecked, so the count stays at 2.
    EXPECT_EQ(clic.count(), 2);
}

TEST_F(Aspetto, InterruttoreSceltoDallaVetrina) {
    struct Caso { std::optional<std::string> vetrina; bool disegnato; };
    // The empty value must choose the drawn switch too: what matters is whether the variable is
    // set, not what it holds.
    for (const Caso& c : {Caso{std::nullopt, false}, Caso{"", true}, Caso{"1", true}}) {
        Prova::Ambiente a("SENTORA_VETRINA", c.vetrina);
        std::unique_ptr<QAbstractButton> b(interruttore("Claude Code"));
        EXPECT_EQ(dynamic_cast<InterruttoreDisegnato*>(b.get()) != nullptr, c.disegnato);
        EXPECT_EQ(dynamic_cast<QCheckBox*>(b.get()) != nullptr, !c.disegnato);
        EXPECT_EQ(b->accessibleName(), "Claude Code");
        // The name is given to assistive technology only; the switch itself shows no text.
        EXPECT_TRUE(b->text().isEmpty());
        EXPECT_TRUE(b->isCheckable());
    }
}

TEST_F(Aspetto, OgniSimboloEsisteEsiColoraComeChiesto) {
    const char* nomi[] = {
        "exclamationmark.shield", "checkmark.shield", "doc", "folder", "folder.text", "checkmark", "checkmark.circle",
        "clock", "list.bullet.rectangle", "lifepreserver", "bell", "bell.slash", "bell.slash.fill",
        "gearshape", "questionmark.circle", "arrow.down.circle", "arrow.down.circle.fill", "power",
        "magnifyingglass", "menubar.dock.rectangle", "photo", "icloud", "key", "book.closed",
        "checklist", "info.circle", "doc.text.magnifyingglass", "hand.raised"};
    const QColor tinta(0x12, 0x88, 0xee);
    for (const char* nome : nomi) {
        SCOPED_TRACE(nome);
        ASSERT_TRUE(Simboli::esiste(nome));
        const QImage im = Simboli::immagine(nome, tinta, 20, 2.0).toImage();
        // A side of 20 at a pixel ratio of 2.0 makes 40 by 40 real pixels.
        ASSERT_EQ(im.size(), QSize(40, 40));
        int pieni = 0;
        for (int y = 0; y < im.height(); ++y)
            for (int x = 0; x < im.width(); ++x) {
                const QColor p = im.pixelColor(x, y);
                // Only opaque pixels are compared, because the colour of a half transparent edge
                // can shift by rounding when its alpha is divided out.
                if (p.alpha() == 255) {
                    ++pieni;
                    EXPECT_EQ(p.rgb(), tinta.rgb());
                }
            }
        EXPECT_GT(pieni, 20);
    }
    // "../simboli/doc" leads back to a symbol that does exist, so it has to be refused for its
    // form and not for a missing file.
    for (const char* male : {"nessuno", "", "../simboli/doc", ".doc"}) {
        EXPECT_FALSE(Simboli::esiste(male)) << male;
        EXPECT_TRUE(Simboli::immagine(male, tinta, 20).isNull()) << male;
    }
}
