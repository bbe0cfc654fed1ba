// The delegate's notifications of new events reach the session's notification service: a risky
// action and an attributed deletion become the right Notify calls, with their diary lines.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "app_delegate.h"
#include "bus_prova.h"
#include "evento.h"
#include "lingua.h"
#include "percorsi.h"
#include "percorsi_app.h"

namespace {

// Two events handed over in one call must come out as two notifications and two diary lines, both
// in the order given.
TEST(AppDelegateAvvisa, RiskyActionAndDeletionReachTheService) {
    Prova::CartellaTemporanea tmp;
    Prova::BusPrivato bus;
    bus.avviaNotifiche();
    // Set before the delegate exists, so that its notifications go to the private bus and its
    // diary under the temporary folder.
    Prova::Ambiente env({{"DBUS_SESSION_BUS_ADDRESS", bus.indirizzo()},
                         {"SENTORA_DATI", tmp / "dati"},
                         {"SENTORA_CASA", tmp / "casa"},
                         {"XDG_CONFIG_HOME", tmp / "config"}});
    Percorsi::assicura(tmp / "dati");
    PercorsiApp::dimenticaPerProve();
    Lingua::impostaPerProve(1);
    // QApplication keeps references to argc and argv for its whole life, so both must be static
    // like the pointer.
    static int argc = 1;
    static char nome[] = "app_avvisa_test";
    static char* argv[] = {nome, nullptr};
    static QApplication* app = new QApplication(argc, argv); // never destroyed: see the other app tests
    (void)app;

    Evento azione;
    azione.agente = "claude";
    azione.strumento = "Bash";
    azione.comando = "sudo rm -rf build";
    azione.progetto = "app";
    azione.attenzione = {"sudo", "cancellazione con rm"};
    Evento eliminato;
    eliminato.azione = "eliminato";
    // The angle brackets are there to check escaping in the notification body.
    eliminato.percorso = tmp / "casa/Projects/app/a <b>.txt";
    eliminato.attribuito = "codex";
    eliminato.progetto = "app";

    AppDelegate d;
    d.avvisa({azione, eliminato});
    // Waiting this way keeps the Qt event loop running; the assert also guards the indexing of v
    // below.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bus.notifiche().size() >= 2; }, 5000));
    auto v = bus.notifiche();
    EXPECT_EQ(v[0]["titolo"], "Claude Code ha eseguito un'azione da guardare");
    EXPECT_EQ(v[0]["corpo"], "app: sudo rm -rf build\nMotivo: sudo, cancellazione con rm");
    EXPECT_EQ(v[1]["titolo"], "File eliminato in app");
    // Only the file name is shown, with its markup escaped: "a <b>.txt" becomes "a &lt;b&gt;.txt".
    EXPECT_EQ(v[1]["corpo"], "Probabilmente da Codex. a &lt;b&gt;.txt");
    // Actions are a flat list of key and label pairs, here one key with an empty label.
    EXPECT_EQ(v[1]["azioni"], (Json{"default", ""}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Prova::righe(tmp / "dati/app.log").size() >= 2; }, 5000));
    const auto righe = Prova::righe(tmp / "dati/app.log");
    // The first 21 characters are the time stamp; substr throws if a line is shorter.
    EXPECT_EQ(righe[0].substr(21), "notifica «Claude Code ha eseguito un'azione da guardare»: consegnata al sistema");
    EXPECT_EQ(righe[1].substr(21), "notifica «File eliminato in app»: consegnata al sistema");
    Lingua::impostaPerProve(-1);
    PercorsiApp::dimenticaPerProve();
}

} // namespace
