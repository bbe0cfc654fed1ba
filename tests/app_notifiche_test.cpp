// The app's notifications against the project's stand-in notification service on a private bus:
// what Notify carries, where an action leads, which signals are ignored, and the diary lines.
#include <gtest/gtest.h>

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <memory>

#include "bus_prova.h"
#include "lingua.h"
#include "notifiche.h"
#include "percorsi.h"
#include "percorsi_app.h"

namespace {

// Built on the first call and handed out again on later ones. argc, nome and argv are static
// because QApplication keeps references to them for as long as it lives.
QApplication& applicazione() {
    static int argc = 1;
    static char nome[] = "app_notifiche_test";
    static char* argv[] = {nome, nullptr};
    // Never destroyed: at exit Qt's own statics may already be gone.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Each test gets its own folder, environment, bus and app-side object. SetUp does not start a
// notification service: a test starts the one it wants, if any, and then calls collega.
class NotificheProva : public ::testing::Test {
protected:
    // Declared first, so destroyed last: the folder outlives the members that use paths inside it.
    Prova::CartellaTemporanea tmp;
    std::unique_ptr<Prova::Ambiente> env;
    std::unique_ptr<Prova::BusPrivato> bus;
    std::unique_ptr<Notifiche> n;
    // Shared by the tests, so no connection name comes twice. With a name already in use
    // connectToBus hands back the existing connection, which would lead to an earlier bus.
    static inline int connessioni = 0;

    void SetUp() override {
        applicazione();
        env = std::make_unique<Prova::Ambiente>(std::map<std::string, std::optional<std::string>>{
            {"SENTORA_DATI", tmp / "dati"}, {"SENTORA_CASA", tmp / "casa"}, {"XDG_CONFIG_HOME", tmp / "config"}});
        Percorsi::assicura(tmp / "dati");
        PercorsiApp::dimenticaPerProve();
        Lingua::impostaPerProve(1);
        bus = std::make_unique<Prova::BusPrivato>();
    }
    // Takes things down in reverse: n goes before the bus it is connected to. dimenticaPerProve
    // runs again once env is gone, just as SetUp runs it once env is set.
    void TearDown() override {
        n.reset();
        bus.reset();
        Lingua::impostaPerProve(-1);
        env.reset();
        PercorsiApp::dimenticaPerProve();
    }
    // The app side, connected once the service (or its absence) is in place.
    void collega() {
        const QString nome = QStringLiteral("prova-%1").arg(++connessioni);
        auto c = QDBusConnection::connectToBus(QString::fromStdString(bus->indirizzo()), nome);
        ASSERT_TRUE(c.isConnected());
        n = std::make_unique<Notifiche>(c);
        // The wait runs the event loop, so the replies from the bus can come in. The condition has
        // to become true without a service as well, since the test for an absent one also passes
        // through here.
        ASSERT_TRUE(QTest::qWaitFor([&] { return n->capacitaLette(); }, 5000));
    }
    // Waits for at least this many entries, handling Qt events meanwhile, and gives false after 5
    // s. Tests that need an exact number check it separately.
    bool aspettaNotifiche(size_t quante) {
        return QTest::qWaitFor([&] { return bus->notifiche().size() >= quante; }, 5000);
    }
    std::vector<std::string> diario() { return Prova::righe(tmp / "dati/app.log"); }
    bool aspettaDiario(size_t quante) {
        return QTest::qWaitFor([&] { return diario().size() >= quante; }, 5000);
    }
    // Drops everything up to the first space, so "X notifica «T»" gives "notifica «T»". Without a
    // space find returns npos, npos + 1 wraps to 0 and the line comes back whole.
    static std::string senzaOra(const std::string& riga) { return riga.substr(riga.find(' ') + 1); }
    // The file name holds <, > and & so that escaping shows in the body. The numbers 1 and 3 are
    // what ripristinoChiesto must carry back.
    static AvvisoCancellazione avviso() {
        return {"Cancellazione in app", "Claude Code ha cancellato il file <b>&x.txt. Copia salvata.", {1, 3},
                {"/p/app/<b>&x.txt", "/p/app/y"}};
    }
};

TEST_F(NotificheProva, WhatNotifyCarries) {
    bus->avviaNotifiche();
    collega();
    EXPECT_TRUE(n->risponde());
    n->invia("Claude Code ha eseguito un'azione da guardare", "app: rm -rf <build> & co\nMotivo: x");
    n->inviaCancellazione(avviso(), "2026-12-14/100001-aaaaaa");
    n->inviaRisultato("Ripristinato", "Rimesso al suo posto: a.");
    ASSERT_TRUE(aspettaNotifiche(3));
    auto v = bus->notifiche();
    for (const auto& j : v) {
        EXPECT_EQ(j["app"], "Sentora");
        EXPECT_EQ(j["suggerimenti"]["desktop-entry"], "it.vandrel.sentora");
        // In the notification protocol -1 leaves the expiry to the server.
        EXPECT_EQ(j["scadenza"], -1);
    }
    EXPECT_EQ(v[0]["titolo"], "Claude Code ha eseguito un'azione da guardare");
    // The server reads markup: agent text is escaped, never rendered.
    EXPECT_EQ(v[0]["corpo"], "app: rm -rf &lt;build&gt; &amp; co\nMotivo: x");
    // Actions travel as a flat list of key and label pairs. "default" is the click on the
    // notification itself, so its label stays empty.
    EXPECT_EQ(v[0]["azioni"], Json::array({"default", ""}));
    EXPECT_EQ(v[1]["titolo"], "Cancellazione in app");
    EXPECT_EQ(v[1]["corpo"], "Claude Code ha cancellato il file &lt;b&gt;&amp;x.txt. Copia salvata.");
    EXPECT_EQ(v[1]["azioni"], Json::array({"default", "", "ripristina", "Ripristina"}));
    EXPECT_FALSE(v[1]["suggerimenti"].contains("suppress-sound"));
    EXPECT_EQ(v[2]["suggerimenti"]["suppress-sound"], true);
    EXPECT_EQ(v[2]["azioni"], Json::array({"default", ""}));

    ASSERT_TRUE(aspettaDiario(2));
    auto d = diario();
    ASSERT_EQ(d.size(), 2u); // the result notice writes none
    // The two lines may be written in either order. Sorting on the text without its time puts
    // "avviso" before "notifica" whichever came first.
    std::sort(d.begin(), d.end(), [](const std::string& a, const std::string& b) { return senzaOra(a) < senzaOra(b); });
    EXPECT_EQ(senzaOra(d[0]), "avviso cancellazione 2026-12-14/100001-aaaaaa: consegnato al sistema");
    EXPECT_EQ(senzaOra(d[1]), "notifica «Claude Code ha eseguito un'azione da guardare»: consegnata al sistema");
}

// A server without actions gets none; one without markup gets the text as it is.
TEST_F(NotificheProva, ServerWithoutActionsOrMarkup) {
    // This server announces "body" alone, so neither actions nor markup may be assumed.
    bus->avviaNotifiche({"--capacita", "body"});
    collega();
    Lingua::impostaPerProve(0);
    n->inviaCancellazione(avviso(), "2026-12-14/100001-aaaaaa");
    ASSERT_TRUE(aspettaNotifiche(1));
    auto v = bus->notifiche();
    EXPECT_EQ(v[0]["azioni"], Json::array());
    EXPECT_EQ(v[0]["corpo"], avviso().testo);
}

TEST_F(NotificheProva, WhereAnActionLeads) {
    bus->avviaNotifiche();
    collega();
    QSignalSpy ripristino(n.get(), &Notifiche::ripristinoChiesto);
    QSignalSpy rete(n.get(), &Notifiche::reteChiesta);
    QSignalSpy cronologia(n.get(), &Notifiche::cronologiaChiesta);
    QSignalSpy consegnate(n.get(), &Notifiche::consegnata);
    n->invia("azione", "x");                                  // id 1
    n->inviaCancellazione(avviso(), "2026-12-14/100001-aaaaaa"); // id 2
    n->inviaCancellazione(avviso(), "2026-12-14/100002-bbbbbb"); // id 3
    n->inviaRisultato("Ripristinato", "y");                    // id 4
    // The server may have logged a Notify whose reply, with the id, the app has not handled yet.
    // Counting consegnata waits for the app's side, so aperte() is already 4.
    ASSERT_TRUE(QTest::qWaitFor([&] { return consegnate.size() == 4; }, 5000));
    EXPECT_EQ(n->aperte(), 4u);

    auto aspetta = [&](QSignalSpy& s, int quanti) { return QTest::qWaitFor([&] { return s.size() >= quanti; }, 5000); };
    // Sums the three signals, so a signal that should not have come shows up even when the
    // expected one did.
    auto tutti = [&] { return ripristino.size() + rete.size() + cronologia.size(); };

    bus->invoca(2, "ripristina");
    ASSERT_TRUE(aspetta(ripristino, 1));
    EXPECT_EQ(ripristino[0][0].toString(), "2026-12-14/100001-aaaaaa");
    EXPECT_EQ(ripristino[0][1].value<QList<qlonglong>>(), (QList<qlonglong>{1, 3}));
    EXPECT_EQ(tutti(), 1) << "Restore restores only";

    // The click on a deletion notice leads to reteChiesta, while on the action notice (1) and the
    // result notice (4) it leads to cronologiaChiesta. With the restore that makes 1 + 1 + 2 = 4.
    bus->invoca(3, "default");
    ASSERT_TRUE(aspetta(rete, 1));
    bus->invoca(1, "default");
    ASSERT_TRUE(aspetta(cronologia, 1));
    bus->invoca(4, "default");
    ASSERT_TRUE(aspetta(cronologia, 2));
    EXPECT_EQ(tutti(), 4);

    // Ignored: a closed notification, an id this process never posted, a sender that does not
    // own the service. A last genuine action proves the earlier ones had time to arrive.
    n->inviaCancellazione(avviso(), "2026-12-14/100003-cccccc"); // id 5
    ASSERT_TRUE(QTest::qWaitFor([&] { return consegnate.size() == 5; }, 5000));
    bus->invoca(2, "ripristina");
    bus->invoca(99, "ripristina");
    // Notice 5 is still open, so only the sender tells this call from the genuine one after it.
    bus->impostore(5, "ripristina");
    bus->invoca(5, "ripristina");
    ASSERT_TRUE(aspetta(ripristino, 2));
    // The wait above ends as soon as the second restore arrives; this pause leaves time for an
    // unwanted third.
    QTest::qWait(200);
    EXPECT_EQ(ripristino.size(), 2);
    EXPECT_EQ(ripristino[1][0].toString(), "2026-12-14/100003-cccccc");
    EXPECT_EQ(tutti(), 5);
    // Five notices were posted and each was acted on once, so none is left open.
    EXPECT_EQ(n->aperte(), 0u);
}

// When another program takes the service over, the old ids mean nothing: the new server's
// same numbers are not ours until it gives them to us.
TEST_F(NotificheProva, ANewServerStartsAfresh) {
    bus->avviaNotifiche();
    collega();
    QSignalSpy ripristino(n.get(), &Notifiche::ripristinoChiesto);
    QSignalSpy pronta(n.get(), &Notifiche::pronta);
    n->inviaCancellazione(avviso(), "d/uno");
    ASSERT_TRUE(aspettaNotifiche(1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return n->aperte() == 1; }, 5000));
    bus->avviaNotifiche({"--capacita", "body"});
    // capacitaLette() was already true with the first server and proves nothing alone. pronta is
    // spied on only after collega, so a count of 1 means the new server.
    ASSERT_TRUE(QTest::qWaitFor([&] { return pronta.size() >= 1 && n->capacitaLette(); }, 5000));
    EXPECT_EQ(n->aperte(), 0u);
    EXPECT_EQ(n->capacita(), QStringList{"body"});
    // The call comes from the service's real owner, so only the forgotten id can keep it from
    // being obeyed.
    bus->invoca(1, "ripristina");
    QTest::qWait(300);
    EXPECT_EQ(ripristino.size(), 0);
}

// No service, or one that refuses: the diary says so and nothing is retried.
TEST_F(NotificheProva, RefusedOrNoServiceWritesTheError) {
    struct Caso {
        bool servizio;
        std::string errore;
    } casi[] = {{false, "ERRORE "}, {true, "ERRORE notifiche rifiutate"}};
    for (const auto& c : casi) {
        bus = std::make_unique<Prova::BusPrivato>();
        // The folder is the same for both cases: lines left by the first would satisfy the wait
        // for two at once.
        std::remove((tmp / "dati/app.log").c_str());
        if (c.servizio) bus->avviaNotifiche({"--rifiuta"});
        collega();
        // A service that refuses notifications still counts as answering.
        EXPECT_EQ(n->risponde(), c.servizio);
        n->invia("T", "x");
        n->inviaCancellazione(avviso(), "d/c");
        ASSERT_TRUE(aspettaDiario(2));
        // Leaves time for a retry to write a third line before the diary is read again.
        QTest::qWait(100);
        auto d = diario();
        ASSERT_EQ(d.size(), 2u);
        std::sort(d.begin(), d.end(), [](const std::string& a, const std::string& b) { return senzaOra(a) < senzaOra(b); });
        // rfind with position 0 gives 0 only when the line starts with the text, so whatever
        // follows the error prefix is left open.
        EXPECT_EQ(senzaOra(d[0]).rfind("avviso cancellazione d/c: " + c.errore, 0), 0u) << d[0];
        EXPECT_EQ(senzaOra(d[1]).rfind("notifica «T»: " + c.errore, 0), 0u) << d[1];
        // Goes before the next round replaces the bus it is connected to.
        n.reset();
    }
}

} // namespace
