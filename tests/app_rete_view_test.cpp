// The safety-net window offscreen: the counter and the two empty texts, the search, the reveal
// of the stored copy (through a fake file manager on a private session bus), and a restore
// confirmed in the window-modal question.
#include <QApplication>
#include <QClipboard>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QDesktopServices>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QMutex>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>

#include <csignal>
#include <fstream>

#include "copia_rete.h"
#include "percorsi_app.h"
#include "rete_prova.h"
#include "rete_view.h"
#include "stato_rete.h"

namespace {

// A session bus of our own, with no service folders, so nothing on the machine answers.
struct BusPrivato {
    // Members are destroyed after the destructor body has run, so the daemon gets its SIGTERM
    // before this folder object goes away.
    Prova::CartellaTemporanea cartella;
    std::string indirizzo;
    // Stays -1 when no daemon was started. The destructor must test for this, because kill() with
    // -1 would signal every process the user is allowed to signal.
    pid_t pid = -1;
    BusPrivato() {
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before the daemon is told to read it.
        std::ofstream(cartella / "bus.conf") << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                                                "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                                "<busconfig><type>session</type><listen>unix:dir="
                                             << cartella.percorso()
                                             << "</listen><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                                                "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
        // With --fork the command returns while the daemon keeps running. Both print options write
        // to descriptor 1, so the captured output holds the address on one line and the pid on the
        // next, the order in which they are read below.
        Prova::Esito e = Prova::esegui("/usr/bin/dbus-daemon",
                                       {"--config-file=" + (cartella / "bus.conf"), "--fork", "--print-address=1", "--print-pid=1"});
        std::istringstream righe(e.uscita);
        std::string pidTesto;
        std::getline(righe, indirizzo);
        std::getline(righe, pidTesto);
        // std::stoi throws on an empty string, so a missing pid line leaves the value at -1.
        if (!pidTesto.empty()) pid = std::stoi(pidTesto);
    }
    ~BusPrivato() {
        if (pid > 0) ::kill(pid, SIGTERM);
    }
};

// The daemon starts on the first call, and that one bus then serves every test in the process.
BusPrivato& bus() {
    // An object, not a leaked pointer: its destructor stops the daemon when the test ends.
    static BusPrivato b;
    return b;
}

QApplication& applicazione() {
    // QApplication keeps a reference to argc and uses argv for its whole life, so both must
    // outlive this call.
    static int argc = 1;
    static char nome[] = "app_rete_view_test";
    static char* argv[] = {nome, nullptr};
    // The lambda runs once. The bus address has to be in the environment before QApplication
    // exists, so that any session bus connection Qt opens goes to the private daemon and not to
    // the desktop's.
    static QApplication* app = [] {
        ::setenv("DBUS_SESSION_BUS_ADDRESS", bus().indirizzo.c_str(), 1);
        return new QApplication(argc, argv);
    }();
    return *app;
}

// Records the items the app asks the file manager to show.
class FileManagerFinto : public QDBusVirtualObject {
public:
    // A QDBusConnection is a handle: the copy kept here refers to the same connection as the
    // caller's.
    explicit FileManagerFinto(QDBusConnection c) : connessione_(c) {}
    bool handleMessage(const QDBusMessage& m, const QDBusConnection&) override {
        // False tells QtDBus that the message was not handled here, so any other member is left
        // unrecorded.
        if (m.member() != QLatin1String("ShowItems")) return false;
        // Guards elementi_, which the test reads through elementi() while requests may still be
        // coming in.
        QMutexLocker g(&blocco_);
        // Appends instead of replacing, so a second, unwanted request would stay visible to the
        // test.
        if (!m.arguments().isEmpty()) elementi_ += m.arguments().at(0).toStringList();
        // Returning true means the message was dealt with here, reply included. Without this send,
        // a caller waiting for an answer would run into its timeout.
        connessione_.send(m.createReply());
        return true;
    }
    QString introspect(const QString&) const override { return {}; }
    QStringList elementi() {
        QMutexLocker g(&blocco_);
        return elementi_;
    }

private:
    QDBusConnection connessione_;
    QMutex blocco_;
    QStringList elementi_;
};

// Adds the Qt application to the base fixture, and resets PercorsiApp on both sides of each test
// so that nothing it remembers passes from one to the next.
class AppReteView : public ReteProva {
protected:
    void SetUp() override {
        ReteProva::SetUp();
        applicazione();
        PercorsiApp::dimenticaPerProve();
    }
    void TearDown() override {
        PercorsiApp::dimenticaPerProve();
        ReteProva::TearDown();
    }
    // SENTORA_HOOK_PATH comes from the build and must expand to a string literal, as
    // QStringLiteral accepts nothing else.
    std::unique_ptr<StatoRete> stato() { return std::make_unique<StatoRete>(QStringLiteral(SENTORA_HOOK_PATH)); }
    // Waits until something has been read and neither a load nor a restore is running, so it
    // serves after carica() and after a confirmed restore alike. It returns void because
    // ASSERT_TRUE needs that; a timeout leaves only this helper.
    static void aspettaLettura(StatoRete& s) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return s.letto() && !s.caricando() && !s.ripristinando(); }, 20000));
    }
};

TEST_F(AppReteView, ContatoreTestiVuotiERicerca) {
    auto s = stato();
    ReteView v(*s);
    v.resize(860, 560);
    v.show();
    s->carica();
    aspettaLettura(*s);
    EXPECT_TRUE(v.etichettaContatore()->text().startsWith("0 copie · ")) << v.etichettaContatore()->text().toStdString();
    EXPECT_TRUE(v.mostraVuoto());
    EXPECT_EQ(v.etichettaVuota()->text(), "Ancora nessuna copia: appena un'AI tocca un file, la trovi qui.");
    EXPECT_TRUE(v.etichettaMessaggio()->isHidden());

    file("src/main.c");
    file("README");
    // The command is only handed to salva, never run. It names two files, so this single save
    // gives the two rows expected below.
    ASSERT_TRUE(ReteSicurezza::salva("claude", bash("rm src/main.c README")));
    s->carica();
    aspettaLettura(*s);
    EXPECT_FALSE(v.mostraVuoto());
    EXPECT_EQ(v.lista()->model()->rowCount(), 2);
    QTest::keyClicks(v.campoCerca(), "ZZZ");
    EXPECT_EQ(s->cerca(), "ZZZ");
    EXPECT_TRUE(v.mostraVuoto());
    EXPECT_EQ(v.etichettaVuota()->text(), "Nessun file con questo nome.");
    // The counter gives the stored copies, not the matches: it still says 2 while the search
    // leaves the list empty.
    EXPECT_TRUE(v.etichettaContatore()->text().startsWith("2 copie · "));
    v.campoCerca()->clear();
    // Upper case and a slash in the query show that the search ignores case and looks at the path,
    // not just the file name: src/main.c matches, README does not.
    QTest::keyClicks(v.campoCerca(), "APP/SRC");
    EXPECT_EQ(v.lista()->model()->rowCount(), 1);

    // A second view over the same state (the window reopened) keeps the search.
    ReteView di_nuovo(*s);
    EXPECT_EQ(di_nuovo.campoCerca()->text(), "APP/SRC");
    EXPECT_EQ(di_nuovo.lista()->model()->rowCount(), 1);
}

TEST_F(AppReteView, MostraLaCopiaDentroLaScheda) {
    const std::string x = file("x.c", "uno");
    auto id = ReteSicurezza::salva("claude", strumento("Edit", {{"file_path", x}}));
    ASSERT_TRUE(id);
    // A hand-made card whose copy path leaves its folder.
    Json ostile = {{"id", "2020-01-01/000000-abcdef"}, {"ts", "2020-01-01T00:00:00Z"},
                   {"copie", Json::array({{{"originale", x}, {"copia", "../../../../../etc/passwd"}}})}};
    // Written straight to disk, bypassing salva, and before carica() so that the load finds it.
    // The folder under rete repeats the card's id.
    Prova::scriviFile(rete + "/2020-01-01/000000-abcdef/scheda.json", ostile.dump());

    // A separately named connection makes the fake a client of its own, so the request really
    // crosses the bus.
    QDBusConnection fm = QDBusConnection::connectToBus(QString::fromStdString(bus().indirizzo), "file-manager-finto");
    ASSERT_TRUE(fm.isConnected());
    FileManagerFinto finto(fm);
    // The object is registered before the service name, so whoever sees the name already finds
    // something behind it.
    ASSERT_TRUE(fm.registerVirtualObject("/org/freedesktop/FileManager1", &finto));
    ASSERT_TRUE(fm.registerService("org.freedesktop.FileManager1"));

    auto s = stato();
    ReteView v(*s);
    s->carica();
    aspettaLettura(*s);
    ASSERT_EQ(v.lista()->model()->rowCount(), 2);
    v.premiMostra(1); // the hostile card is the older one
    v.premiMostra(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !finto.elementi().isEmpty(); }, 5000));
    // The wait above ends at the first item. This pause gives a request from the hostile card time
    // to arrive, and the exact comparison below would then fail.
    QTest::qWait(200);
    const QString atteso = QUrl::fromLocalFile(QString::fromStdString(copia(*id, x))).toString(QUrl::FullyEncoded);
    EXPECT_EQ(finto.elementi(), QStringList{atteso});
    fm.unregisterService("org.freedesktop.FileManager1");
    fm.unregisterObject("/org/freedesktop/FileManager1");
    QDBusConnection::disconnectFromBus("file-manager-finto");

    EXPECT_FALSE(s->messaggio());

    // No file manager answers any more: the copy's folder is asked to open (whether anything shows
    // it cannot be known), and the window says where the copy is, its path on the clipboard.
    QTextBrowser apertura;
    // Routes file URLs opened through QDesktopServices to the browser's setSource slot, so the
    // test can read back what was asked for and no real program starts.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &apertura, "setSource");
    // Emptied first, so the path found at the end can only come from this second press.
    QGuiApplication::clipboard()->clear();
    v.premiMostra(0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !apertura.source().isEmpty(); }, 8000));
    // path() drops the last component, so the expected URL is the folder holding the copy, not the
    // copy itself.
    EXPECT_EQ(apertura.source(), QUrl::fromLocalFile(QFileInfo(QString::fromStdString(copia(*id, x))).path()));
    // The handler is removed while apertura still exists, since the registration points at that
    // local object.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return s->messaggio().has_value(); }, 5000));
    EXPECT_EQ(*s->messaggio(), testoDoveStaLaCopia(copia(*id, x)));
    EXPECT_FALSE(s->messaggioErrore());
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), copia(*id, x));
}

TEST_F(AppReteView, RipristinoConfermatoNellaFinestra) {
    // The checks below compare Italian texts, and the buttons are found by their Italian labels.
    Prova::Ambiente lingua("SENTORA_LINGUA", "it");
    const std::string x = file("x.c", "uno");
    auto id = ReteSicurezza::salva("claude", strumento("Edit", {{"file_path", x}}));
    ASSERT_TRUE(id);
    // With the original gone, the file can exist again only if a restore wrote it.
    std::filesystem::remove(x);

    auto s = stato();
    QWidget finestra;
    finestra.setWindowTitle("Sentora — Rete di sicurezza");
    // The parent owns the view, so there is no delete. finestra is declared after s and therefore
    // destroyed first, taking the view with it while the state it refers to is still alive.
    auto* v = new ReteView(*s, &finestra);
    finestra.resize(860, 560);
    finestra.show();
    s->carica();
    aspettaLettura(*s);

    // Runs after premiRipristina has returned, so the question must not block its caller: with a
    // nested event loop inside that call, nobody would get here to press a button.
    auto rispondi = [&](const QString& bottone) {
        QMessageBox* box = nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] { return (box = finestra.findChild<QMessageBox*>()) && box->isVisible(); }, 5000));
        if (!box) return;
        EXPECT_EQ(box->windowModality(), Qt::WindowModal);
        // Plain text keeps a file name that contains markup from being rendered as rich text.
        EXPECT_EQ(box->textFormat(), Qt::PlainText);
        EXPECT_TRUE(box->text().startsWith("Riportare «x.c» alla versione del "));
        EXPECT_EQ(box->defaultButton()->text(), "Ripristina");
        for (QAbstractButton* b : box->buttons())
            if (b->text() == bottone) QTest::mouseClick(b, Qt::LeftButton);
    };
    v->premiRipristina(0);
    rispondi("Annulla");
    // Gives a restore wrongly started by the cancel button time to show up before the file's
    // absence is checked.
    QTest::qWait(100);
    EXPECT_FALSE(std::filesystem::exists(x));
    EXPECT_TRUE(v->etichettaMessaggio()->isHidden());

    v->premiRipristina(0);
    rispondi("Ripristina");
    aspettaLettura(*s);
    EXPECT_EQ(Prova::leggi(x), "uno");
    EXPECT_FALSE(v->etichettaMessaggio()->isHidden());
    EXPECT_TRUE(v->etichettaMessaggio()->text().startsWith("«x.c» è tornato alla versione del "));
    const QColor successo = v->etichettaMessaggio()->palette().color(QPalette::WindowText);

    // The card is gone: the same line says so, in another colour than success.
    std::filesystem::remove_all(rete + "/" + *id);
    // The list has not been reloaded since the card was deleted, so row 0 is still there to press
    // and the failure comes from the restore itself.
    v->premiRipristina(0);
    rispondi("Ripristina");
    aspettaLettura(*s);
    EXPECT_EQ(v->etichettaMessaggio()->text(), "Ripristino non riuscito: copia non trovata");
    EXPECT_NE(v->etichettaMessaggio()->palette().color(QPalette::WindowText), successo);
    EXPECT_TRUE(v->mostraVuoto());
}

// A folder that held a link comes back with it, as a link to the same target: the "done" line
// has nothing left out to name.
TEST_F(AppReteView, RipristinoRiportaICollegamenti) {
    Prova::Ambiente lingua("SENTORA_LINGUA", "it");
    file("d/a.c", "uno");
    // The target is relative and is stored exactly as written, which is what the readlink check at
    // the end compares.
    ASSERT_EQ(::symlink("a.c", (progetto + "/d/l").c_str()), 0);
    auto id = ReteSicurezza::salva("claude", bash("rm -rf d"));
    ASSERT_TRUE(id);
    std::filesystem::remove_all(progetto + "/d");

    auto s = stato();
    QWidget finestra;
    auto* v = new ReteView(*s, &finestra);
    finestra.resize(860, 560);
    finestra.show();
    s->carica();
    aspettaLettura(*s);
    v->premiRipristina(0);
    QMessageBox* box = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (box = finestra.findChild<QMessageBox*>()) && box->isVisible(); }, 5000));
    for (QAbstractButton* b : box->buttons())
        if (b->text() == "Ripristina") QTest::mouseClick(b, Qt::LeftButton);
    aspettaLettura(*s);
    EXPECT_EQ(Prova::leggi(progetto + "/d/a.c"), "uno");
    // readlink adds no terminator. The zeroed buffer and the size less one guarantee it: "a.c"
    // fills 3 of the 16 bytes and the rest stay zero.
    char bersaglio[16] = {};
    ASSERT_GT(::readlink((progetto + "/d/l").c_str(), bersaglio, sizeof bersaglio - 1), 0);
    EXPECT_STREQ(bersaglio, "a.c");
    const QString testo = v->etichettaMessaggio()->text();
    EXPECT_TRUE(testo.startsWith("«d» è tornato alla versione del ")) << testo.toStdString();
    EXPECT_FALSE(testo.contains("Non sono tornati")) << testo.toStdString();
}

} // namespace
