// The maker's other tools: property lists (XML and binary) read as tables of cases; the search of
// the applications folders over fake bundles (another name, a subfolder, the same identifier
// twice, a FIFO, a binary or oversized Info.plist, the default folders); the built bundle's own
// Info.plist found by the same rule; and the settings section offscreen (the Brandolo note, the
// web pages, a tool installed while the window is open).
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>
#include <QWindow>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "altri_tool.h"
#include "identita.h"
#include "lingua.h"
#include "percorsi.h"
#include "sezione_altri_tool.h"
#include "supporto.h"

namespace fs = std::filesystem;

namespace {

std::string xml(const std::string& corpo) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n" + corpo + "\n</plist>\n";
}

std::string infoCon(const std::string& identificatore) {
    return xml("<dict><key>CFBundleName</key><string>X</string><key>CFBundleIdentifier</key><string>" +
               identificatore + "</string></dict>");
}

std::string daEsadecimale(const std::string& h) {
    std::string r;
    for (size_t i = 0; i + 1 < h.size(); i += 2) r.push_back(static_cast<char>(std::stoi(h.substr(i, 2), nullptr, 16)));
    return r;
}

// {"CFBundleIdentifier": "it.vandrel.scalmiera", "CFBundleName": "Scalmièra" (UTF-16),
//  "Lista": ["it.vandrel.brandolo"], "Numero": 3} in binary form.
const std::string binario = daEsadecimale(
    "62706c6973743030d401020304050607095f1012434642756e646c654964656e7469666965725c434642756e646c654e616d6555"
    "4c69737461564e756d65726f5f101469742e76616e6472656c2e7363616c6d6965726169005300630061006c006d006900e80072"
    "0061a1085f101369742e76616e6472656c2e6272616e646f6c6f1003081126333940576a6c820000000000000101000000000000"
    "000a00000000000000000000000000000084");

// A fake application bundle "<cartella>/<nome>" whose Info.plist holds `info`.
std::string bundle(const std::string& cartella, const std::string& nome, const std::string& info) {
    const std::string b = cartella + "/" + nome;
    fs::create_directories(b + "/Contents");
    Prova::scriviFile(b + "/Contents/Info.plist", info);
    return b;
}

using Mappa = std::map<std::string, std::string>;

} // namespace

TEST(AltriToolPlist, TabellaDiCasi) {
    struct Caso {
        const char* cosa;
        std::string dati;
        std::optional<Mappa> atteso;
    };
    std::string troncato = binario;
    troncato.resize(binario.size() - 40);
    std::string offsetFuori = binario;
    offsetFuori[offsetFuori.size() - 1] = '\x7f'; // the offset table outside the file's objects
    std::string cimaNonDizionario = binario;
    cimaNonDizionario[cimaNonDizionario.size() - 32 + 23] = '\x06'; // top object: a text, not a dictionary
    std::string cimaFuori = binario;
    cimaFuori[cimaFuori.size() - 32 + 23] = '\x0a'; // top object: beyond the ten objects
    const std::vector<Caso> casi = {
        {"text values only, nested ones ignored",
         xml("<dict><key>A</key><dict><key>CFBundleIdentifier</key><string>dentro</string></dict>"
             "<key>B</key><array><string>x</string></array><key>C</key><integer>3</integer>"
             "<key>CFBundleIdentifier</key><string>it.vandrel.brandolo</string><key>Vuoto</key><string/></dict>"),
         Mappa{{"CFBundleIdentifier", "it.vandrel.brandolo"}, {"Vuoto", ""}}},
        {"entities and a doctype", "<?xml version=\"1.0\"?><!DOCTYPE plist><plist><dict><key>K</key>"
                                   "<string>a &amp; b</string></dict></plist>",
         Mappa{{"K", "a & b"}}},
        {"top object an array", xml("<array><string>x</string></array>"), std::nullopt},
        {"not a property list", "<html><dict></dict></html>", std::nullopt},
        {"broken XML", xml("<dict><key>K</key><string>x</dict>"), std::nullopt},
        {"empty", "", std::nullopt},
        {"binary: ASCII, long and UTF-16 texts", binario,
         Mappa{{"CFBundleIdentifier", "it.vandrel.scalmiera"}, {"CFBundleName", "Scalmièra"}}},
        {"binary cut short", troncato, std::nullopt},
        {"binary offsets outside the objects", offsetFuori, std::nullopt},
        {"binary top object not a dictionary", cimaNonDizionario, std::nullopt},
        {"binary top object out of range", cimaFuori, std::nullopt},
        {"binary header only", "bplist00", std::nullopt},
    };
    for (const Caso& c : casi) EXPECT_EQ(AltriTool::leggiPlist(c.dati), c.atteso) << c.cosa;
}

class AltriToolTest : public ::testing::Test {
protected:
    void SetUp() override { Lingua::impostaPerProve(1); }
    void TearDown() override { Lingua::impostaPerProve(-1); }
    Prova::CartellaTemporanea cartella;
    std::string app = cartella.percorso() + "/Applicazioni";
    Prova::Ambiente ambiente{"VANDREL_APPLICAZIONI", app};
};

TEST_F(AltriToolTest, TrovatiPerIdentificatoreNonPerNome) {
    fs::create_directories(app);
    // Not found: no bundle of the tool, a bundle in a subfolder, a name not ending in ".app", an
    // identifier that only starts like the tool's, an identifier that is not a text.
    bundle(app + "/Sottocartella", "Ventimeta.app", infoCon("it.vandrel.ventimeta"));
    bundle(app, "Ventimeta.APP", infoCon("it.vandrel.ventimeta"));
    bundle(app, "Ventimeta.app", infoCon("it.vandrel.ventimeta-beta"));
    bundle(app, "Scalmiera.app", xml("<dict><key>CFBundleIdentifier</key><integer>1</integer></dict>"));
    EXPECT_EQ(AltriTool::app("ventimeta"), std::nullopt);
    EXPECT_FALSE(AltriTool::installato("scalmiera"));

    // Found under another name; the same identifier twice: the first by name.
    bundle(app, "Zeta.app", infoCon("it.vandrel.brandolo"));
    const std::string primo = bundle(app, "Controllo Finale.app", infoCon("it.vandrel.brandolo"));
    EXPECT_EQ(AltriTool::app("brandolo"), primo);
    EXPECT_TRUE(AltriTool::installato("brandolo"));
    EXPECT_EQ(AltriTool::trovati(), (Mappa{{"brandolo", primo}}));

    // The binary form counts as much as the XML one.
    const std::string scalmiera = bundle(app, "S.app", binario);
    EXPECT_EQ(AltriTool::app("scalmiera"), scalmiera);
    EXPECT_EQ(AltriTool::trovati(), (Mappa{{"brandolo", primo}, {"scalmiera", scalmiera}}));

    // An identifier spelt with a character reference, and a plist in UTF-16: both still count.
    const std::string ventimeta = bundle(app, "V.app", infoCon("it&#46;vandrel&#x2E;ventimeta"));
    EXPECT_EQ(AltriTool::app("ventimeta"), ventimeta);
    fs::remove_all(ventimeta);
    const QString testo = QString::fromStdString(infoCon("it.vandrel.ventimeta"))
                              .replace("encoding=\"UTF-8\"", "encoding=\"UTF-16\"");
    std::string utf16 = "\xFF\xFE";
    for (QChar ch : testo) {
        utf16.push_back(static_cast<char>(ch.unicode() & 0xFF));
        utf16.push_back(static_cast<char>(ch.unicode() >> 8));
    }
    EXPECT_EQ(AltriTool::app("ventimeta"), std::nullopt);
    const std::string ventimeta16 = bundle(app, "V16.app", utf16);
    EXPECT_EQ(AltriTool::app("ventimeta"), ventimeta16);

    // A missing folder: nothing installed.
    Prova::Ambiente altrove("VANDREL_APPLICAZIONI", app + "/manca");
    EXPECT_EQ(AltriTool::trovati(), Mappa{});
    EXPECT_FALSE(AltriTool::installato("brandolo"));
}

TEST_F(AltriToolTest, InfoPlistNonRegolareOTroppoGrandeSaltato) {
    fs::create_directories(app + "/A-fifo.app/Contents");
    ASSERT_EQ(mkfifo((app + "/A-fifo.app/Contents/Info.plist").c_str(), 0600), 0);
    fs::create_directories(app + "/B-cartella.app/Contents/Info.plist");
    std::string grande = infoCon("it.vandrel.ventimeta");
    grande.insert(grande.find("<plist"), std::string(AltriTool::massimoPlist, ' '));
    bundle(app, "C-grande.app", grande);
    // Right at the limit is still read.
    std::string alLimite = infoCon("it.vandrel.scalmiera");
    alLimite.insert(alLimite.find("<plist"), std::string(AltriTool::massimoPlist - alLimite.size(), ' '));
    ASSERT_EQ(alLimite.size(), AltriTool::massimoPlist);
    const std::string scalmiera = bundle(app, "D-limite.app", alLimite);
    const std::string brandolo = bundle(app, "E.app", infoCon("it.vandrel.brandolo"));

    // A FIFO with no writer would block a plain open for ever: the search must come back.
    const auto inizio = std::chrono::steady_clock::now();
    const Mappa trovati = AltriTool::trovati();
    EXPECT_LT(std::chrono::steady_clock::now() - inizio, std::chrono::seconds(2));
    EXPECT_EQ(trovati, (Mappa{{"brandolo", brandolo}, {"scalmiera", scalmiera}}));
    EXPECT_EQ(AltriTool::leggiPlistFile(app + "/C-grande.app/Contents/Info.plist"), std::nullopt);
}

TEST_F(AltriToolTest, CartellePredefiniteEPagine) {
    // An empty VANDREL_APPLICAZIONI counts as unset: the per-user folder, then /opt.
    Prova::Ambiente vuota("VANDREL_APPLICAZIONI", std::string());
    Prova::Ambiente casa("SENTORA_CASA", cartella.percorso() + "/casa/");
    Percorsi::dimenticaCasaPerProve();
    EXPECT_EQ(AltriTool::applicazioni(),
              (std::vector<std::string>{cartella.percorso() + "/casa/Applications", "/opt"}));
    const std::string mio = bundle(cartella.percorso() + "/casa/Applications", "V.app", infoCon("it.vandrel.ventimeta"));
    EXPECT_EQ(AltriTool::app("ventimeta"), mio);
    Percorsi::dimenticaCasaPerProve();

    EXPECT_EQ(AltriTool::pagina("brandolo"), "https://vandrel.it/brandolo/");
    EXPECT_EQ(AltriTool::rigaBrandolo(), "Brandolo mostra i comandi che hai fermato");
    Lingua::impostaPerProve(0);
    EXPECT_EQ(AltriTool::pagina("brandolo"), "https://vandrel.it/en/brandolo/");
    EXPECT_EQ(AltriTool::altri()[1].frase, "Checks the AIs' work when they're done");
    EXPECT_EQ(AltriTool::notaBrandolo(),
              "In Brandolo's end-of-work check. You can turn it off in Brandolo, under Settings › Other tools.");
}

TEST_F(AltriToolTest, IconaDelBundleSoloDentroLeSueRisorse) {
    const std::string b = app + "/B.app";
    Prova::scriviFile(b + "/Contents/Resources/icona.svg", "<svg/>");
    Prova::scriviFile(b + "/Contents/Resources/esatta.png", "png");
    Prova::scriviFile(app + "/fuori.png", "png");
    fs::create_directories(b + "/Contents/Resources/cartella.png");
    ASSERT_EQ(mkfifo((b + "/Contents/Resources/tubo.png").c_str(), 0600), 0);
    const std::string risorse = b + "/Contents/Resources/";
    const std::vector<std::pair<std::string, std::optional<std::string>>> casi = {
        {"icona", risorse + "icona.svg"},   // the extension added
        {"esatta.png", risorse + "esatta.png"},
        {"../../../fuori.png", std::nullopt}, // never outside the bundle's resources
        {"..", std::nullopt},
        {"cartella", std::nullopt},
        {"tubo", std::nullopt},
        {"manca", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [nome, atteso] : casi) {
        Prova::scriviFile(b + "/Contents/Info.plist",
                          xml("<dict><key>CFBundleIconFile</key><string>" + nome + "</string></dict>"));
        EXPECT_EQ(AltriTool::icona(b), atteso) << nome;
    }
}

TEST_F(AltriToolTest, IlBundleCostruitoSiTrovaConLaStessaRegola) {
    const fs::path costruito = SENTORA_BUNDLE_PATH;
    Prova::Ambiente qui("VANDREL_APPLICAZIONI", costruito.parent_path().string());
    EXPECT_EQ(AltriTool::app("sentora"), costruito.string());
    auto info = AltriTool::leggiPlistFile(costruito.string() + "/Contents/Info.plist");
    ASSERT_TRUE(info);
    EXPECT_EQ((*info)["CFBundleIdentifier"], Identita::idApp);
    EXPECT_EQ((*info)["CFBundleShortVersionString"], SENTORA_VERSIONE);
}

TEST_F(AltriToolTest, SezioneNotaDiBrandoloPagineEUnToolInstallatoAFinestraAperta) {
    fs::create_directories(app);
    const std::string brandolo = bundle(app, "B.app", infoCon("it.vandrel.brandolo"));
    SezioneAltriTool s;
    std::vector<QUrl> aperti;
    s.impostaApri([&](const QUrl& u) { aperti.push_back(u); });
    QSignalSpy cambi(&s, &SezioneAltriTool::cambiato);
    s.resize(560, 400);
    s.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&s));
    EXPECT_EQ(s.appTool(), (Mappa{{"brandolo", brandolo}}));
    EXPECT_EQ(cambi.count(), 1);

    // Only Brandolo installed: its green label and note; the others offer their pages.
    EXPECT_TRUE(s.installato("brandolo")->isVisible());
    EXPECT_FALSE(s.scopri("brandolo")->isVisible());
    EXPECT_TRUE(s.notaBrandolo()->isVisible());
    for (const char* id : {"ventimeta", "scalmiera"}) {
        EXPECT_TRUE(s.scopri(id)->isVisible()) << id;
        EXPECT_FALSE(s.installato(id)->isVisible()) << id;
    }
    s.scopri("ventimeta")->click();
    ASSERT_EQ(aperti.size(), 1u);
    EXPECT_EQ(aperti[0].toString().toStdString(), "https://vandrel.it/ventimeta/");

    // Nothing changed: no redraw.
    s.aggiorna();
    EXPECT_EQ(cambi.count(), 1);

    // Scalmiera installed while the window is open: it shows once another window becomes active.
    const std::string scalmiera = bundle(app, "S.app", binario);
    QWidget altra;
    altra.show();
    altra.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&altra));
    EXPECT_TRUE(QTest::qWaitFor([&] { return s.appTool().count("scalmiera") == 1; }, 2000));
    EXPECT_EQ(cambi.count(), 2);
    EXPECT_TRUE(s.installato("scalmiera")->isVisible());
    EXPECT_FALSE(s.scopri("scalmiera")->isVisible());

    // Brandolo removed: at the next showing its note goes with it.
    fs::remove_all(brandolo);
    s.hide();
    s.show();
    EXPECT_FALSE(s.notaBrandolo()->isVisible());
    EXPECT_TRUE(s.scopri("brandolo")->isVisible());
}

TEST_F(AltriToolTest, SezioneInIngleseApreLaPaginaInglese) {
    Lingua::impostaPerProve(0);
    SezioneAltriTool s;
    std::vector<QUrl> aperti;
    s.impostaApri([&](const QUrl& u) { aperti.push_back(u); });
    s.show();
    EXPECT_EQ(s.scopri("scalmiera")->text(), "Learn more");
    s.scopri("scalmiera")->click();
    ASSERT_EQ(aperti.size(), 1u);
    EXPECT_EQ(aperti[0].toString().toStdString(), "https://vandrel.it/en/scalmiera/");
}

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    Prova::CartellaTemporanea casa;
    setenv("HOME", casa.percorso().c_str(), 1);
    setenv("SENTORA_CASA", casa.percorso().c_str(), 1);
    setenv("SENTORA_DATI", (casa / "dati").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (casa / "config").c_str(), 1);
    QApplication a(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
