// The notification that stands in for focus where windows cannot take it: posted for each request
// on screen with a default action that brings the window forward, withdrawn at the answer; agent
// text escaped for a server that reads markup. Against the fake notification service on a
// private bus.
#include <gtest/gtest.h>

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <cstdlib>

#include "avviso_conferma.h"
#include "finestra_blocco.h"
#include "lingua.h"
#include "percorsi.h"
#include "percorsi_app.h"
#include "scrivania.h"
#include "suono.h"
#include "supporto.h"

TEST(AvvisoConferma, AnnunciaRialzaERitira) {
    Prova::OpzioniScrivania o;
    o.gestoreFinestre = false;
    o.vassoio = false;
    o.argomentiFinte = {"--capacita", "actions,body,body-markup"};
    Prova::Scrivania scrivania(o);
    Prova::CartellaTemporanea tmp;
    Prova::Ambiente env(std::map<std::string, std::optional<std::string>>{
        {"DBUS_SESSION_BUS_ADDRESS", scrivania.bus()}, {"SENTORA_DATI", tmp / "dati"}, {"SENTORA_CASA", tmp / "casa"}});
    PercorsiApp::dimenticaPerProve();
    Lingua::impostaPerProve(1);
    Suono::impostaPerProve([] {});
    int argc = 1;
    char nome[] = "app_avviso_conferma_test";
    char* argv[] = {nome, nullptr};
    QApplication app(argc, argv);

    OrologioFinto orologio;
    Percorsi::assicura(tmp / "dati/richieste");
    Sorvegliante s(orologio, tmp / "dati");
    FinestraBlocco f(s);
    s.impostaVista(&f);
    EXPECT_EQ(f.findChild<AvvisoConferma*>(), nullptr) << "offscreen windows take the focus themselves";
    f.usaAvviso(true);
    ASSERT_TRUE(f.findChild<AvvisoConferma*>());
    QSignalSpy invocato(f.findChild<AvvisoConferma*>(), &AvvisoConferma::invocato);

    const double ora = std::chrono::duration<double>(orologio.adesso().time_since_epoch()).count();
    Prova::scriviFile(tmp / "dati/richieste/a.json",
                      Json{{"agente", "claude"}, {"frase", "cancellare <b>tutto</b> & altro"}, {"scadenza", ora + 60}}.dump());
    s.giro();
    ASSERT_TRUE(s.corrente());
    auto notifiche = [&] {
        std::vector<nlohmann::json> v;
        for (const auto& n : scrivania.notifiche())
            if (n.value("metodo", "") == "Notify") v.push_back(n);
        return v;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return !notifiche().empty(); }, 5000));
    const auto n = notifiche()[0];
    EXPECT_EQ(n["metodo"], "Notify");
    EXPECT_EQ(n["titolo"], "Sentora — serve la tua conferma");
    // Not on Wayland itself, no token can reach the window: the line sends the user to it.
    EXPECT_EQ(n["corpo"], "Claude Code vuole cancellare &lt;b&gt;tutto&lt;/b&gt; &amp; altro\n"
                          "Per rispondere, fai clic sulla finestra di Sentora.");
    EXPECT_EQ(n["azioni"], (nlohmann::json{"default", "Mostra"}));
    EXPECT_EQ(n["suggerimenti"]["desktop-entry"], "it.vandrel.sentora");

    ASSERT_TRUE(scrivania.invocaAzione(0, "default"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return invocato.count() == 1; }, 5000));
    EXPECT_TRUE(f.isVisible());

    // A second request replaces nothing left over and is withdrawn at its answer.
    s.rispondi(ProtocolloConferma::Risposta::blocca);
    Prova::scriviFile(tmp / "dati/richieste/b.json",
                      Json{{"agente", "codex"}, {"frase", "x"}, {"scadenza", ora + 60}}.dump());
    s.giro();
    ASSERT_TRUE(QTest::qWaitFor([&] { return notifiche().size() >= 2; }, 5000));
    EXPECT_EQ(notifiche()[1]["corpo"], "Codex vuole x\nPer rispondere, fai clic sulla finestra di Sentora.");
    const auto id = notifiche()[1]["id"].get<unsigned>();
    QTest::qWait(200);  // Notify's reply carries the id to withdraw
    s.rispondi(ProtocolloConferma::Risposta::consenti);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (const auto& x : scrivania.notifiche())
            if (x.value("metodo", "") == "CloseNotification" && x.value("id", 0u) == id) return true;
        return false;
    }, 5000));
    Suono::impostaPerProve({});
    Lingua::impostaPerProve(-1);
    PercorsiApp::dimenticaPerProve();
}
