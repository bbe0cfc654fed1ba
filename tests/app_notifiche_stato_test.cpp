// The launch asks the session's notification service whether it answers, without waiting on it:
// a service (our fake, or dunst) means authorised, none means not, and nothing on the private bus
// starts one behind the test's back.
#include <gtest/gtest.h>

#include <csignal>

#include "scrivania.h"
#include "supporto.h"

namespace {

TEST(AppNotificheStato, SecondoIlServizioSulBus) {
    using N = Prova::OpzioniScrivania::Notifiche;
    struct Caso {
        N notifiche;
        const char* nome;
        int stato;
    };
    for (const Caso& c : {Caso{N::finte, "finte", 2}, Caso{N::nessuna, "nessuna", 1}, Caso{N::dunst, "dunst", 2}}) {
        Prova::OpzioniScrivania o;
        o.vassoio = false;
        o.notifiche = c.notifiche;
        Prova::Scrivania s(o);
        Prova::BundleDiProva b(s.cartella());
        auto env = s.ambiente();
        const std::string dati = s.cartella() + "/dati";
        env["SENTORA_DATI"] = dati;
        env["SENTORA_CASA"] = s.cartella() + "/casa";
        env["SENTORA_PROVA_ATTESA_VASSOIO"] = "60000";
        Prova::scriviFile(s.cartella() + "/casa/.config/it.vandrel.sentora.ini", "[General]\nconfigurazioneCompletata=true\naggiornamentiDomandaFatta=true\n");
        Prova::Processo app(b.app(), {}, env, s.cartella() + "/app.out");
        const std::string atteso = "stato notifiche: autorizzazione=" + std::to_string(c.stato);
        std::vector<std::string> righe;
        EXPECT_TRUE(Prova::attendiFinche(
            [&] {
                righe = Prova::righe(dati + "/app.log");
                for (const auto& r : righe)
                    if (r.size() > 21 && r.substr(21).rfind("stato notifiche", 0) == 0) return true;
                return false;
            },
            10000))
            << c.nome;
        bool trovato = false;
        for (const auto& r : righe) trovato |= r.size() > 21 && r.substr(21) == atteso;
        EXPECT_TRUE(trovato) << c.nome << ": " << Prova::leggi(dati + "/app.log");
        if (c.notifiche == N::nessuna) {
            auto e = s.esegui("dbus-send", {"--session", "--print-reply", "--dest=org.freedesktop.DBus",
                                            "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
                                            "string:org.freedesktop.Notifications"});
            EXPECT_NE(e.uscita.find("boolean false"), std::string::npos) << e.uscita << e.errori;
        }
        app.segnala(SIGTERM);
        EXPECT_EQ(app.attendi(5000), std::optional<int>(0)) << c.nome;
    }
}

// The fake service logs what it is sent and plays the user from its own connection.
TEST(Scrivania, NotificheFinteRegistranoERispondono) {
    Prova::OpzioniScrivania o;
    o.gestoreFinestre = false;
    o.vassoio = false;
    Prova::Scrivania s(o);
    // notify-send waits for the answer to its action: it runs in the background.
    Prova::Processo invio("/usr/bin/notify-send", {"--action=ripristina=Ripristina", "Titolo", "Corpo <b>x</b>"},
                          s.ambiente(), s.cartella() + "/invio.out");
    ASSERT_TRUE(Prova::attendiFinche([&] { return !s.notifiche().empty(); }, 5000));
    const auto n = s.notifiche()[0];
    EXPECT_EQ(n["metodo"], "Notify");
    EXPECT_EQ(n["titolo"], "Titolo");
    EXPECT_EQ(n["corpo"], "Corpo <b>x</b>");
    EXPECT_EQ(n["azioni"], (nlohmann::json{"ripristina", "Ripristina"}));
    EXPECT_TRUE(s.invocaAzione(0, "ripristina"));
    ASSERT_TRUE(Prova::attendiFinche([&] { return s.notifiche().size() >= 2; }, 5000));
    EXPECT_EQ(s.notifiche()[1]["metodo"], "InvocaAzione");
    EXPECT_EQ(s.notifiche()[1]["id"], n["id"]);
    // The sender heard the action (notify-send prints its key and ends).
    EXPECT_EQ(invio.attendi(5000), std::optional<int>(0));
    EXPECT_EQ(Prova::leggi(s.cartella() + "/invio.out"), "ripristina\n");
}

} // namespace
