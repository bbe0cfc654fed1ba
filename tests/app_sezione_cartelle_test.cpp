// The protected-folder section offscreen over the real core's settings file in a temporary data
// folder: first appearance, switches written to the file, adding and removing folders through the
// chooser, the note, and the two-line description.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>

#include <filesystem>

#include "cartelle_protette.h"
#include "json_file.h"
#include "lingua.h"
#include "percorsi.h"
#include "sezione_cartelle_protette.h"
#include "stato_cartelle.h"
#include "stile.h"
#include "supporto.h"
#include "traduzioni_qt.h"

namespace fs = std::filesystem;

namespace {

// Drives the protected-folder section as a user would, by clicking its switches, buttons and
// chooser, and compares the rows on screen with the lists saved in the settings file. main owns
// the temporary folder that this pointer refers to and points the environment at it before Qt
// starts. The fixture then empties the data folder before each of its tests, so every one begins
// with the built-in folders alone. Reads go back through testi(), which looks at the file rather
// than at the section's own state.
Prova::CartellaTemporanea* radice = nullptr;
// Usable only after main has set radice, so never from a static initialiser.
std::string casa() { return *radice / "casa"; }

// Returns the strings in file order. A file that cannot be read and a missing key both give an
// empty list, so an expected empty list also covers a key that was never written.
std::vector<std::string> testi(const char* chiave) {
    std::vector<std::string> r;
    auto j = JSONFile::leggi(CartelleProtette::file());
    if (!j || !j->contains(chiave)) return r;
    for (const auto& v : (*j)[chiave]) r.push_back(v.get<std::string>());
    return r;
}

// Gives each test fresh settings and English texts, which the expected strings rely on. The home
// folder is not emptied, so folders made there by one test are still present in the next.
class SezioneCartelleTest : public ::testing::Test {
protected:
    void SetUp() override {
        Lingua::impostaPerProve(0);
        // Switches and added folders from the previous test would otherwise still be in the file.
        // The folder has to exist again before assicuraInizio() sets up the starting settings.
        fs::remove_all(*radice / "dati");
        fs::create_directories(*radice / "dati");
        CartelleProtette::assicuraInizio();
    }
    void TearDown() override { Lingua::impostaPerProve(-1); }

    // Chooses a folder through the section's own button and chooser.
    void scegli(SezioneCartelleProtette& sezione, StatoCartelle& s, const std::string& cartella) {
        // The click returns with the chooser still open, which is what lets the test inspect and
        // drive it from here.
        sezione.pulsanteAggiungi()->click();
        QFileDialog* p = s.pannello();
        // A failed ASSERT leaves only this helper; the calling test goes on to its own checks.
        ASSERT_TRUE(p);
        EXPECT_EQ(p->windowModality(), Qt::WindowModal);
        EXPECT_EQ(p->fileMode(), QFileDialog::Directory);
        EXPECT_EQ(p->labelText(QFileDialog::Accept), "Protect");
        EXPECT_EQ(p->windowTitle(), "Choose the folder that AIs must not touch without asking you.");
        EXPECT_EQ(fs::path(p->directory().absolutePath().toStdString()), fs::path(Percorsi::casa()));
        // An empty path stands for the user cancelling.
        if (cartella.empty()) {
            p->reject();
        } else {
            // The chooser is taken to the parent and the folder is selected by name, for example
            // "segreti" inside "Projects", so that the folder itself is accepted and not its
            // parent.
            const fs::path c(cartella);
            p->setDirectory(QString::fromStdString(c.parent_path().string()));
            p->selectFile(QString::fromStdString(c.filename().string()));
            // accept() is protected in QFileDialog, but as a slot it can still be invoked by name.
            QMetaObject::invokeMethod(p, "accept");
        }
        // Lets work queued by the closing chooser run before the caller looks at the rows.
        QCoreApplication::processEvents();
    }
};

} // namespace

TEST_F(SezioneCartelleTest, FirstAppearanceShowsTheSixBuiltInFoldersSwitchedOn) {
    StatoCartelle s;
    SezioneCartelleProtette sezione(s, true);
    sezione.resize(600, 800);
    sezione.show();
    // The order is part of the contract here: the symbols below are matched to the rows by index.
    EXPECT_EQ(sezione.ordine(),
              (std::vector<std::string>{"documenti", "scrivania", "download", "immagini", "icloud", "password"}));
    // Documents is a folder, shown as one (with lines of text in it), never as a single file.
    const std::vector<std::string> simboli = {"folder.text", "menubar.dock.rectangle", "arrow.down.circle", "photo", "icloud", "key"};
    for (size_t i = 0; i < simboli.size(); ++i) {
        const auto* r = sezione.riga(sezione.ordine()[i]);
        EXPECT_TRUE(r->interruttore->isChecked());
        // Built-in folders can be switched off but not removed, so their rows have no remove
        // button.
        EXPECT_FALSE(r->togli);
        EXPECT_EQ(r->nomeSimbolo.toStdString(), simboli[i]);
        EXPECT_FALSE(r->simbolo->pixmap().isNull()) << simboli[i];
    }
    EXPECT_EQ(sezione.riga("password")->descrizione->testo(),
              "Keyrings, SSH keys, .env files and the like, wherever they are");
    EXPECT_EQ(sezione.riga("documenti")->descrizione->testo().left(2), "~/");
    // The cloud row names the Linux cloud folders, never the macOS one.
    EXPECT_EQ(sezione.riga("icloud")->interruttore->accessibleName(), "Cloud folders");
    EXPECT_EQ(sezione.riga("icloud")->descrizione->testo(), "~/Dropbox, ~/Nextcloud, ~/OneDrive");
    ASSERT_TRUE(sezione.notaLimiti());
    EXPECT_TRUE(sezione.notaLimiti()->text().startsWith("What it can't see: "));
    EXPECT_EQ(sezione.pulsanteAggiungi()->text(), "Add folder…");

    StatoCartelle s2;
    SezioneCartelleProtette senzaNota(s2, false);
    // Both the accessor and a search by object name must come up empty: the note is not created,
    // rather than created and hidden.
    EXPECT_FALSE(senzaNota.notaLimiti());
    EXPECT_FALSE(senzaNota.findChild<QLabel*>("notaLimiti"));
}

// The toolkit's own words (the chooser's buttons and labels) follow an Italian interface.
TEST(TraduzioniQt, ItalianoConLeParoleDiQt) {
    // The return value tells whether a translation was installed: English needs none, Italian
    // does. This test does not use the fixture, so it sets and resets the language itself.
    Lingua::impostaPerProve(0);
    EXPECT_FALSE(TraduzioniQt::installa());
    Lingua::impostaPerProve(1);
    ASSERT_TRUE(TraduzioniQt::installa());
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Annulla");
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), "Cerca in:");
    Lingua::impostaPerProve(-1);
}

TEST_F(SezioneCartelleTest, SwitchingAFolderWritesTheSettingsFile) {
    StatoCartelle s;
    SezioneCartelleProtette sezione(s);
    sezione.show();
    sezione.riga("documenti")->interruttore->click();
    // The file stores the exceptions: an id is listed while its folder is off and leaves the list
    // when it is switched on again.
    EXPECT_EQ(testi("spente"), std::vector<std::string>{"documenti"});
    EXPECT_FALSE(sezione.riga("documenti")->interruttore->isChecked());
    sezione.riga("documenti")->interruttore->click();
    EXPECT_TRUE(testi("spente").empty());
    EXPECT_TRUE(sezione.riga("documenti")->interruttore->isChecked());

    // A change made elsewhere shows when the section is shown again.
    CartelleProtette::accendi("download", false);
    sezione.hide();
    sezione.show();
    EXPECT_FALSE(sezione.riga("download")->interruttore->isChecked());
}

TEST_F(SezioneCartelleTest, AddingAndRemovingFoldersOfTheUsers) {
    StatoCartelle s;
    SezioneCartelleProtette sezione(s);
    sezione.show();
    const std::string mia = casa() + "/Projects/segreti";
    fs::create_directories(mia);
    scegli(sezione, s, mia);
    ASSERT_EQ(sezione.ordine().size(), 7u);
    // A folder added by the user has its full path as id and comes after the six built-in ones;
    // the name shown is the last path component.
    EXPECT_EQ(sezione.ordine().back(), mia);
    const auto* r = sezione.riga(mia);
    EXPECT_EQ(r->nome->text(), "segreti");
    EXPECT_EQ(r->nomeSimbolo, "folder");
    EXPECT_EQ(r->descrizione->testo(), "~/Projects/segreti");
    ASSERT_TRUE(r->togli);
    EXPECT_EQ(r->togli->text(), "Remove");
    EXPECT_TRUE(r->interruttore->isChecked());

    // Again, a built-in folder's path, or a cancelled chooser: nothing changes.
    scegli(sezione, s, mia);
    // The chooser can only select a folder that exists. This one is already covered by the
    // built-in "documenti", so it must not be added a second time.
    fs::create_directories(casa() + "/Documents");
    scegli(sezione, s, casa() + "/Documents");
    scegli(sezione, s, "");
    EXPECT_EQ(sezione.ordine().size(), 7u);
    EXPECT_EQ(testi("aggiunte"), std::vector<std::string>{mia});

    // Switched off, then removed: it leaves both lists; added again it is on.
    sezione.riga(mia)->interruttore->click();
    EXPECT_EQ(testi("spente"), std::vector<std::string>{mia});
    // Rows are looked up again after each change instead of reusing r, since adding or removing a
    // folder may replace them.
    sezione.riga(mia)->togli->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(sezione.ordine().size(), 6u);
    EXPECT_TRUE(testi("aggiunte").empty());
    EXPECT_TRUE(testi("spente").empty());
    // Had the removal left the path in "spente", the folder would come back switched off.
    scegli(sezione, s, mia);
    EXPECT_TRUE(sezione.riga(mia)->interruttore->isChecked());
}

TEST_F(SezioneCartelleTest, LongDescriptionsTakeTwoLinesShortenedInTheMiddle) {
    DescrizioneDueRighe d;
    CartellaProtetta c;
    c.id = "molte";
    // Each path shortens to 39 characters, so eight of them with separators make 326, too long for
    // two lines at any of the widths tried below.
    for (int i = 0; i < 8; ++i) c.percorsi.push_back(casa() + "/una/cartella/piuttosto/lunga/numero-" + std::to_string(i));
    const QString tutto = SezioneCartelleProtette::descrizione(c);
    EXPECT_TRUE(tutto.startsWith("~/una/cartella/piuttosto/lunga/numero-0, ~/una/"));
    EXPECT_TRUE(tutto.endsWith("numero-7"));
    d.impostaTesto(tutto);
    for (int larghezza : {120, 300, 500}) {
        // The ellipsis replaces the middle, so the start of the first path and the end of the last
        // one both stay readable.
        const QString mostrato = d.testoMostrato(larghezza);
        EXPECT_LE(d.righe(mostrato, larghezza), 2) << larghezza;
        EXPECT_TRUE(mostrato.contains(QChar(0x2026))) << larghezza;
        EXPECT_TRUE(mostrato.startsWith("~/una")) << mostrato.toStdString();
        EXPECT_TRUE(mostrato.endsWith("numero-7")) << mostrato.toStdString();
        // The height must match the lines really drawn: two here, and one for the short text
        // below.
        EXPECT_EQ(d.heightForWidth(larghezza), 2 * QFontMetrics(d.font()).lineSpacing());
    }
    d.impostaTesto("~/corta");
    EXPECT_EQ(d.testoMostrato(300), "~/corta");
    EXPECT_EQ(d.heightForWidth(300), QFontMetrics(d.font()).lineSpacing());
}

// The test brings its own main because the paths and the Qt platform must be in the environment
// before QApplication and the core read them.
int main(int argc, char** argv) {
    // The final 0 keeps a platform the caller has already chosen; the paths below are always
    // overwritten.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    Prova::CartellaTemporanea r;
    // r is a local of main and outlives RUN_ALL_TESTS(), so the pointer stays valid for every
    // test. casa() depends on it from the next line on.
    radice = &r;
    fs::create_directories(casa());
    setenv("HOME", casa().c_str(), 1);
    setenv("SENTORA_CASA", casa().c_str(), 1);
    setenv("SENTORA_DATI", (r / "dati").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (casa() + "/.config").c_str(), 1);
    // A projects folder set in the caller's environment must not reach the tests.
    unsetenv("SENTORA_CARTELLA_PROGETTI");
    QApplication a(argc, argv);
    // Symbols come from the source tree, so the pixmap checks do not need an installed app.
    Simboli::usaCartella(SENTORA_SOURCE_DIR "/app/resources/simboli");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
