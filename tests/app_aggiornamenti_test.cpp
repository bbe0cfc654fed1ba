// The update check with a real feed on a loopback server: the reader's limits, the consent
// question, the daily schedule, the background check's dot and row, the user's own check.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "aggiornamenti.h"
#include "app_delegate.h"
#include "feed_prova.h"
#include "impostazioni_app.h"
#include "lettore_feed.h"
#include "lingua.h"
#include "orologio_app.h"
#include "percorsi_app.h"
#include "riga_aggiornamento.h"
#include "sezione_aggiornamenti.h"
#include "stile.h"
#include "per_nome.h"
#include "supporto.h"

namespace {

// Never destroyed: the update controllers and windows of the tests may outlive a static one.
QApplication& app() {
    // QApplication keeps a reference to argc and the argv pointer for its whole life, so these are
    // static like the object itself; locals would dangle after the first call.
    static int argc = 1;
    static char nome[] = "prova";
    static char* argv[] = {nome, nullptr};
    static QApplication* a = new QApplication(argc, argv);
    return *a;
}

using Errore = LettoreFeed::Errore;

// What one read ended with. The reader's two signals fill it: letto sets corpo, fallito sets
// errore and dettaglio. If neither signal came in time both optionals stay empty, which the cases
// below cannot mistake for a success, since they also ask for the body.
struct Letto {
    std::optional<QByteArray> corpo;
    std::optional<Errore> errore;
    QString dettaglio;
};

// Turns the signal-driven reader into a plain call: it starts the read, then runs the event loop
// until one of the two signals sets finito. The network manager and the reader are local, so no
// connection or state passes from one read to the next. After 10 s without a signal the
// expectation fails, but the function still returns, with an empty result.
Letto leggi(const std::string& indirizzo, bool prova, LimitiFeed limiti = {}) {
    app();
    QNetworkAccessManager rete;
    LettoreFeed l(rete, limiti);
    Letto r;
    bool finito = false;
    QObject::connect(&l, &LettoreFeed::letto, [&](const QByteArray& c) {
        r.corpo = c;
        finito = true;
    });
    QObject::connect(&l, &LettoreFeed::fallito, [&](Errore e, const QString& d) {
        r.errore = e;
        r.dettaglio = d;
        finito = true;
    });
    // Both handlers are connected before this call, so an outcome signalled from inside it would
    // be caught as well.
    l.leggi(QUrl(QString::fromStdString(indirizzo)), prova);
    EXPECT_TRUE(QTest::qWaitFor([&] { return finito; }, 10000)) << indirizzo;
    return r;
}

TEST(LettoreFeed, LimitiDellaLettura) {
    const std::string feed = Prova::feedCon("9.1", "https://127.0.0.1/9.1");
    // 300 KiB is 307200 bytes, above the 262144 (256 KiB) limit the cases pass in.
    const std::string grande(300 * 1024, 'x');
    // The handler captures this by reference, because the redirect to the server itself needs an
    // address that is known only once the server exists. It is filled in right after the
    // construction and before the first request.
    std::string base;
    Prova::ServerFeed server([&](const std::string& p) -> std::string {
        if (p == "/feed.xml") return Prova::ServerFeed::risposta(200, feed);
        if (p == "/mancante") return Prova::ServerFeed::risposta(404, "no");
        if (p == "/grande") return Prova::ServerFeed::risposta(200, grande);
        if (p == "/grande-senza-lunghezza") return Prova::ServerFeed::risposta(200, grande, "", false);
        // Exactly 262144 bytes, the limit itself: this body must be accepted whole, so the limit
        // is the largest size allowed and not the first one refused.
        if (p == "/giusto") return Prova::ServerFeed::risposta(200, std::string(256 * 1024, 'y'), "", false);
        if (p == "/appeso") return "";
        if (p == "/verso-http-fuori") return Prova::ServerFeed::redirezione("http://esempio.invalid/feed.xml");
        if (p == "/verso-file") return Prova::ServerFeed::redirezione("file:///etc/passwd");
        if (p == "/verso-qui") return Prova::ServerFeed::redirezione(base + "/feed.xml");
        return Prova::ServerFeed::risposta(500, "");
    });
    base = server.indirizzo("");
    // One row of the table: the path asked for, the test flag given to the reader, the expected
    // error (nullopt for a success) and the expected detail. An empty detail means that the text
    // is not checked.
    struct Caso {
        std::string percorso;
        bool prova;
        std::optional<Errore> errore;
        std::string dettaglio;
    };
    for (const Caso& c : {Caso{"/feed.xml", true, std::nullopt, ""},
                          Caso{"/verso-qui", true, std::nullopt, ""},
                          Caso{"/giusto", true, std::nullopt, ""},
                          Caso{"/mancante", true, Errore::http, "404"},
                          Caso{"/grande", true, Errore::troppoGrande, ""},
                          Caso{"/grande-senza-lunghezza", true, Errore::troppoGrande, ""},
                          Caso{"/appeso", true, Errore::tempo, ""},
                          Caso{"/verso-http-fuori", true, Errore::redirezione, "http://esempio.invalid/feed.xml"},
                          Caso{"/verso-file", true, Errore::redirezione, "file:///etc/passwd"},
                          // Plain http is refused unless it is the test address.
                          Caso{"/feed.xml", false, Errore::indirizzo, ""}}) {
        // The server's list of requests grows over all the cases, so a refused address is judged
        // by the count taken just before its own read.
        const size_t prima = server.richieste().size();
        // The second limit, 1500, keeps the hanging case well within the 10 s that leggi waits;
        // with a longer one the helper could give up before the reader reports its own time error.
        const Letto r = leggi(base + c.percorso, c.prova, LimitiFeed{256 * 1024, 1500});
        EXPECT_EQ(r.errore, c.errore) << c.percorso << " " << r.dettaglio.toStdString();
        if (!c.dettaglio.empty()) {
            EXPECT_EQ(r.dettaglio.toStdString(), c.dettaglio) << c.percorso;
        }
        if (!c.errore) {
            ASSERT_TRUE(r.corpo) << c.percorso;
            // Besides /giusto, the successes are /feed.xml and /verso-qui. Both must give the same
            // feed text, which shows that a redirect to the test address is followed to its end.
            EXPECT_EQ(r.corpo->toStdString(), c.percorso == "/giusto" ? std::string(256 * 1024, 'y') : feed);
        }
        // A refused address is never asked for at all.
        if (c.errore == Errore::indirizzo) {
            EXPECT_EQ(server.richieste().size(), prima);
        }
    }
    // The test flag does not open plain http to another host, and https stays the only scheme
    // otherwise: neither is even tried.
    for (const char* fuori : {"http://esempio.invalid/feed.xml", "file:///etc/passwd", "ftp://127.0.0.1/feed.xml"})
        for (bool prova : {true, false}) EXPECT_EQ(leggi(fuori, prova).errore, Errore::indirizzo) << fuori;
}

TEST(LettoreFeed, ErroriDiReteNelleNostreParole) {
    app();
    // A closed loopback port: the network error reaches the user in our words, in their language;
    // Qt's English text stays in the diary.
    QNetworkAccessManager rete;
    // No limits are given here, so the reader runs with its defaults.
    LettoreFeed l(rete);
    std::optional<Errore> errore;
    QString dettaglio;
    QObject::connect(&l, &LettoreFeed::fallito, [&](Errore e, const QString& d) {
        errore = e;
        dettaglio = d;
    });
    // Relies on nothing listening on port 1 of the loopback address. The refusal then comes from
    // the system itself, without leaving the machine.
    l.leggi(QUrl(QStringLiteral("http://127.0.0.1:1/feed.xml")), true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return errore.has_value(); }, 10000));
    ASSERT_EQ(*errore, Errore::rete);
    EXPECT_EQ(l.codiceRete(), QNetworkReply::ConnectionRefusedError);
    // The diary line is the error's short name followed by the network library's own text,
    // unchanged.
    EXPECT_EQ(LettoreFeed::perDiario(*errore, dettaglio), "rete: " + dettaglio.toStdString());
    // The codes are passed to perUtente by hand, so host-not-found and the unknown error need no
    // real failure. Each row gets the same detail from the refused connection above, and the exact
    // comparison proves that none of that text slips into the user's sentence.
    struct Caso {
        int codice;
        const char *it, *en;
    } casi[] = {
        {QNetworkReply::ConnectionRefusedError,
         "Non riesco a raggiungere il server degli aggiornamenti: il server ha chiuso la connessione.",
         "Can't reach the update server: the server closed the connection."},
        {QNetworkReply::HostNotFoundError,
         "Non riesco a raggiungere il server degli aggiornamenti: il nome del server non si trova (la rete è collegata?).",
         "Can't reach the update server: the server's name can't be found (is the network connected?)."},
        {QNetworkReply::UnknownNetworkError, "Non riesco a raggiungere il server degli aggiornamenti: errore di rete.",
         "Can't reach the update server: network error."},
    };
    for (const Caso& c : casi) {
        // The expectations fix the meaning of the values: 1 gives the Italian texts and 0 the
        // English ones.
        Lingua::impostaPerProve(1);
        EXPECT_EQ(LettoreFeed::perUtente(Errore::rete, dettaglio, c.codice).toStdString(), c.it);
        Lingua::impostaPerProve(0);
        EXPECT_EQ(LettoreFeed::perUtente(Errore::rete, dettaglio, c.codice).toStdString(), c.en);
    }
    // The language is set through a static call, so a value left at 0 or 1 would carry over into
    // the tests that run later in this process.
    Lingua::impostaPerProve(-1);
}

// One check's world: a temporary home, a loopback feed in place of the maker's, a clock moved by
// hand, and the pages the app asked the browser to open.
struct Mondo {
    // The order of the members matters: casa is built with the server's address, so server has to
    // be declared before it. The server's handler reads versioneFeed, which is declared later, but
    // only when a request comes in, and by then the whole object exists.
    Prova::ServerFeed server;
    std::string versioneFeed = "9.1";
    Prova::Casa casa;
    // The tests that write a last check use this same number of seconds, 1800000000, so advancing
    // the clock by some hours gives exactly that distance from the last check.
    OrologioFinto orologio{std::chrono::system_clock::from_time_t(1800000000)};
    std::vector<QUrl> aperte;

    // altri adds environment variables for the test or replaces the defaults that conFeed would
    // put in.
    explicit Mondo(std::map<std::string, std::optional<std::string>> altri = {}, bool italiano = true)
        : server([this](const std::string& p) -> std::string {
              if (p != "/feed.xml") return Prova::ServerFeed::risposta(404, "");
              if (versioneFeed.empty()) return Prova::ServerFeed::risposta(500, "");
              return Prova::ServerFeed::risposta(
                  200, Prova::feedCon(versioneFeed, "https://127.0.0.1/sentora/" + versioneFeed));
          }),
          casa(italiano, conFeed(altri, server.indirizzo("/feed.xml"))) {
        app();
        std::filesystem::create_directories(casa.dati());
        // Settings and paths are shared by the whole process. They are dropped once casa has set
        // up this test's home, so that the next use does not go on with what an earlier test had
        // loaded.
        Impostazioni::dimenticaPerProve();
        PercorsiApp::dimenticaPerProve();
    }
    ~Mondo() {
        // A destructor's body runs before the members are destroyed, so the shared settings are
        // let go while the temporary home still exists.
        Impostazioni::dimenticaPerProve();
        PercorsiApp::dimenticaPerProve();
    }
    // Completes the caller's variables with the feed's address and an entry without a value for
    // the test check. emplace leaves a key that is already there alone, so a test that passes its
    // own VANDREL_PROVA_AGGIORNAMENTO keeps it.
    static std::map<std::string, std::optional<std::string>> conFeed(std::map<std::string, std::optional<std::string>> a,
                                                                      const std::string& feed) {
        a.emplace("SENTORA_PROVA_FEED", feed);
        a.emplace("VANDREL_PROVA_AGGIORNAMENTO", std::nullopt);
        return a;
    }
    // Builds a controller on this world's clock and list of opened pages. It holds a pointer to
    // the clock and a callback that captures this, so the Mondo must outlive it: the tests declare
    // the Mondo first. The current version is 1.2, which makes 9.1 an update and 1.2 itself none.
    // The question's delay is cut to 50 ms to keep the waits short.
    std::unique_ptr<Aggiornamenti> aggiornamenti(int ritardoDomandaMs = 50) {
        Aggiornamenti::Servizi s;
        s.orologio = &orologio;
        s.versioneAttuale = "1.2";
        s.apriPagina = [this](const QUrl& u) { aperte.push_back(u); };
        s.ritardoDomandaMs = ritardoDomandaMs;
        return std::make_unique<Aggiornamenti>(s);
    }
    // Writes through the shared settings object and syncs at once, so the value is also in the
    // file for whoever reads it from there.
    void ini(const QString& chiave, const QVariant& v) {
        Impostazioni::shared().setValue(chiave, v);
        Impostazioni::shared().sync();
    }
    // The app's diary without the first word of each line, which lets the tests compare the
    // messages alone. A line with no space is kept whole, because npos + 1 wraps to 0. If the
    // diary has not been written yet the result is empty.
    std::vector<std::string> diario() const {
        std::vector<std::string> righe;
        std::ifstream in(casa.dati() + "/app.log");
        for (std::string r; std::getline(in, r);) righe.push_back(r.substr(r.find(' ') + 1));
        return righe;
    }
    // Counts the requests since the server started, for any path, and not those of the latest
    // check alone.
    size_t richieste() const { return server.richieste().size(); }
};

TEST(Aggiornamenti, IndirizzoDiProvaSoloSuLoopback) {
    {
        // The inner scope ends this world before the loop below sets up other homes with other
        // feed addresses.
        Mondo m;
        auto a = m.aggiornamenti();
        EXPECT_TRUE(a->indirizzoDiProva());
        EXPECT_EQ(a->indirizzo().toString().toStdString(), m.server.indirizzo("/feed.xml"));
    }
    // A foreign host, the name localhost even over https, and another address of the loopback
    // range: each must be ignored in favour of the built-in feed address.
    for (const char* altro : {"http://esempio.net/feed.xml", "https://localhost/feed.xml", "http://127.0.0.2/f"}) {
        Prova::Casa casa(true, {{"SENTORA_PROVA_FEED", std::string(altro)}});
        // avvia is not called, so the controller is only asked which address it would use.
        Aggiornamenti a(Aggiornamenti::Servizi{});
        EXPECT_FALSE(a.indirizzoDiProva()) << altro;
        EXPECT_EQ(a.indirizzo(), ControlloAggiornamenti::indirizzoFeed()) << altro;
    }
}

TEST(Aggiornamenti, DomandaUnaVoltaDopoLaConfigurazione) {
    for (const bool italiano : {true, false}) {
        Mondo m({}, italiano);
        auto a = m.aggiornamenti();
        a->avvia(true);
        a->avvia(true); // only the first call counts: one question
        ASSERT_TRUE(QTest::qWaitFor([&] { return a->domanda() != nullptr; }, 3000));
        QMessageBox* d = a->domanda();
        // Four times the 50 ms delay: a second question caused by the second avvia would be on
        // screen by now and be counted below.
        QTest::qWait(200);
        int domande = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<QMessageBox*>(w) && w->isVisible()) ++domande;
        EXPECT_EQ(domande, 1);
        // Never modal: the confirmation window must stay answerable.
        EXPECT_EQ(d->windowModality(), Qt::NonModal);
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(d->textFormat(), Qt::PlainText);
        EXPECT_EQ(d->text().toStdString(),
                  italiano ? "Vuoi che Sentora controlli gli aggiornamenti?" : "Should Sentora check for updates?");
        EXPECT_NE(d->informativeText().indexOf(QStringLiteral("aggiornamenti.vandrel.it")), -1);
        EXPECT_TRUE(d->informativeText().startsWith(italiano ? "Una volta al giorno Sentora guarda su "
                                                             : "Once a day Sentora checks "));
        std::vector<std::string> pulsanti;
        // The order checked here is what gives the indexes used in these tests their meaning:
        // buttons()[0] is the yes and buttons()[1] the no.
        for (QAbstractButton* b : d->buttons()) pulsanti.push_back(b->text().toStdString());
        const std::vector<std::string> attesi = italiano ? std::vector<std::string>{"Sì, controlla", "No, grazie"}
                                                         : std::vector<std::string>{"Yes, check", "No, thanks"};
        EXPECT_EQ(pulsanti, attesi);
        // "No": off, answered, one diary line, and no check at all.
        d->buttons()[1]->click();
        EXPECT_FALSE(a->controlloAutomatico());
        EXPECT_TRUE(Impostazioni::leggiBool(Impostazioni::shared(), Aggiornamenti::chiaveDomanda));
        // The whole diary is compared, so one extra line, such as one from a check that should not
        // have run, would fail here too.
        EXPECT_EQ(m.diario(), std::vector<std::string>{"aggiornamenti automatici: spenti"});
        QTest::qWait(100);
        EXPECT_EQ(m.richieste(), 0u);

        // Answered: no question at a later launch.
        auto dopo = m.aggiornamenti();
        // A new controller on the same home stands for the later launch: it can know of the answer
        // only through the saved settings. The 300 ms that follow are well beyond the 50 ms delay.
        dopo->avvia(true);
        QTest::qWait(300);
        EXPECT_EQ(dopo->domanda(), nullptr);
    }
    // Setup not complete: the wizard asks, not this.
    Mondo m;
    auto a = m.aggiornamenti();
    a->avvia(false);
    QTest::qWait(300);
    EXPECT_EQ(a->domanda(), nullptr);
}

TEST(Aggiornamenti, SiControllaSubitoEPoiUnaVoltaAlGiorno) {
    Mondo m;
    {
        auto a = m.aggiornamenti();
        a->avvia(true);
        ASSERT_TRUE(QTest::qWaitFor([&] { return a->domanda() != nullptr; }, 3000));
        // The spy is set up before the click because the yes itself starts the check.
        QSignalSpy finito(a.get(), &Aggiornamenti::controlloFinito);
        a->domanda()->buttons()[0]->click();
        EXPECT_TRUE(a->controlloAutomatico());
        // Never checked: the check runs at once and finds 9.1.
        ASSERT_TRUE(finito.wait(5000));
        EXPECT_EQ(m.richieste(), 1u);
        ASSERT_TRUE(a->versioneDisponibile());
        EXPECT_EQ(*a->versioneDisponibile(), "9.1");
        EXPECT_EQ(m.diario(), (std::vector<std::string>{"aggiornamenti automatici: accesi",
                                                        "aggiornamenti: versione 9.1 disponibile"}));
    }
    // A later launch within the day asks nothing; a day after the last check it checks again.
    struct Caso {
        std::chrono::hours dopo;
        bool controlla;
    };
    for (const Caso& c : {Caso{std::chrono::hours(2), false}, Caso{std::chrono::hours(23), false},
                          Caso{std::chrono::hours(24), true}, Caso{std::chrono::hours(-30), true}}) {
        Mondo n;
        n.ini(Aggiornamenti::chiaveAutomatico, true);
        n.ini(Aggiornamenti::chiaveDomanda, true);
        n.ini(Aggiornamenti::chiaveUltimo, 1800000000.0);
        n.orologio.avanza(c.dopo);
        auto a = n.aggiornamenti();
        a->avvia(true);
        // Setting up the spy after avvia is early enough: the outcome depends on a network reply,
        // which is delivered by the event loop, and that runs again only in the wait below.
        QSignalSpy finito(a.get(), &Aggiornamenti::controlloFinito);
        if (c.controlla) {
            EXPECT_TRUE(finito.wait(5000)) << c.dopo.count();
        } else {
            QTest::qWait(300);
        }
        EXPECT_EQ(n.richieste(), c.controlla ? 1u : 0u) << c.dopo.count();
        EXPECT_EQ(a->domanda(), nullptr);
    }
    // Switched off: never, whatever the last check.
    Mondo spento;
    // No last check is written here, a state in which an enabled controller checks at once. So the
    // switch alone is what holds the request back.
    spento.ini(Aggiornamenti::chiaveAutomatico, false);
    spento.ini(Aggiornamenti::chiaveDomanda, true);
    auto a = spento.aggiornamenti();
    a->avvia(true);
    QTest::qWait(300);
    EXPECT_EQ(spento.richieste(), 0u);
}

TEST(Aggiornamenti, ControlloDiProvaPuntinoERiga) {
    for (const bool italiano : {true, false}) {
        Mondo m({{"VANDREL_PROVA_AGGIORNAMENTO", std::string("0.2")}}, italiano);
        m.ini(Aggiornamenti::chiaveDomanda, true);
        auto a = m.aggiornamenti();
        // Made before there is any version, so the row starts hidden. From then on it is not
        // touched by the test: it appears and goes away by following the controller.
        RigaAggiornamento riga(*a, Stile::colore());
        EXPECT_TRUE(riga.isHidden());
        QSignalSpy cambiata(a.get(), &Aggiornamenti::versioneDisponibileCambiata);
        a->avvia(true);
        // The test check runs even with automatic checks off, as a schedule's would.
        ASSERT_TRUE(cambiata.wait(5000));
        EXPECT_EQ(m.richieste(), 1u);
        ASSERT_TRUE(a->versioneDisponibile());
        EXPECT_FALSE(riga.isHidden());
        EXPECT_EQ(perNome<QLabel>(riga, "testoAggiornamento")->text().toStdString(),
                  italiano ? "È disponibile la versione 9.1" : "Version 9.1 is available");
        EXPECT_EQ(perNome<QPushButton>(riga, "installaAggiornamento")->text().toStdString(), italiano ? "Installa…" : "Install…");
        EXPECT_EQ(perNome<QLabel>(riga, "testoAggiornamento")->textFormat(), Qt::PlainText);

        // Its button opens the release page and takes the row away.
        perNome<QPushButton>(riga, "installaAggiornamento")->click();
        ASSERT_EQ(m.aperte.size(), 1u);
        EXPECT_EQ(m.aperte[0].toString().toStdString(), "https://127.0.0.1/sentora/9.1");
        EXPECT_FALSE(a->versioneDisponibile());
        EXPECT_TRUE(riga.isHidden());
        const auto d = m.diario();
        EXPECT_EQ(d.back(), "aggiornamenti: aperta la pagina https://127.0.0.1/sentora/9.1");
    }
}

TEST(Aggiornamenti, IlProprioControlloNonAccendeIlPuntino) {
    // One outcome of a check asked for by the user, with the window expected for it. pulsanti
    // lists the buttons in the order in which the box returns them.
    struct Caso {
        std::string versioneFeed;
        bool server; // false: the feed answers 404
        std::string testo;
        std::vector<std::string> pulsanti;
        QMessageBox::Icon icona; // a failure says so with the warning icon
    };
    for (const Caso& c : {Caso{"9.1", true, "È disponibile la versione 9.1", {"Apri la pagina della versione", "Chiudi"},
                               QMessageBox::Information},
                          Caso{"1.2", true, "Sentora è aggiornato", {"Chiudi"}, QMessageBox::Information},
                          Caso{"1.2", false, "Non sono riuscito a controllare gli aggiornamenti", {"Chiudi"},
                               QMessageBox::Warning}}) {
        Mondo m;
        m.versioneFeed = c.versioneFeed;
        m.ini(Aggiornamenti::chiaveDomanda, true);
        Aggiornamenti::Servizi s;
        s.orologio = &m.orologio;
        s.versioneAttuale = "1.2";
        s.apriPagina = [&m](const QUrl& u) { m.aperte.push_back(u); };
        // Mondo has already set the variable to /feed.xml. It is replaced before the controller is
        // made, and the server's handler answers 404 to this other path.
        if (!c.server) {
            // Point at a path the server does not know.
            qputenv("SENTORA_PROVA_FEED", QByteArray::fromStdString(m.server.indirizzo("/altro.xml")));
        }
        Aggiornamenti a(s);
        a.avvia(true);
        QSignalSpy finito(&a, &Aggiornamenti::controlloFinito);
        a.controllaOra();
        // The window has to be there as soon as controllaOra returns, before any answer; its final
        // text is checked only after controlloFinito.
        ASSERT_NE(a.finestraControllo(), nullptr);
        EXPECT_EQ(a.finestraControllo()->windowModality(), Qt::NonModal);
        ASSERT_TRUE(finito.wait(5000)) << c.testo;
        // The signal's argument is true in the failing case as well, so it does not stand for
        // success: it goes with a check that the user asked for.
        EXPECT_EQ(finito.at(0).at(0).toBool(), true);
        QMessageBox* f = a.finestraControllo();
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->text().toStdString(), c.testo);
        EXPECT_EQ(f->icon(), c.icona) << c.testo;
        std::vector<std::string> pulsanti;
        for (QAbstractButton* b : f->buttons()) pulsanti.push_back(b->text().toStdString());
        EXPECT_EQ(pulsanti, c.pulsanti);
        // The user's own check never lights the dot.
        EXPECT_FALSE(a.versioneDisponibile());
        if (c.pulsanti.size() == 2) {
            f->buttons()[0]->click();
            ASSERT_EQ(m.aperte.size(), 1u);
            EXPECT_EQ(m.aperte[0].toString().toStdString(), "https://127.0.0.1/sentora/9.1");
        } else {
            f->buttons()[0]->click();
            EXPECT_TRUE(m.aperte.empty());
        }
    }
}

// Escape, the window's close control and "Chiudi" close the check's window in every state it
// can be in, the failure above all (no network): the app once crashed there, because the box
// kept pressing a button that had been replaced.
TEST(Aggiornamenti, LaFinestraDelControlloSiChiudeConOgniTasto) {
    struct Esito {
        std::string versioneFeed; // empty: the server fails
        std::string testo;
    };
    // One way of closing the window, with the name that appears in the failure messages.
    struct Chiusura {
        const char* nome;
        std::function<void(QMessageBox&)> chiudi;
    };
    // "Chiudi" is looked up by object name and not by position, because it is the second button
    // when there is an update and the only one otherwise.
    const std::vector<Chiusura> chiusure = {
        {"Esc", [](QMessageBox& f) { QTest::keyClick(&f, Qt::Key_Escape); }},
        {"chiusura della finestra", [](QMessageBox& f) { f.close(); }},
        {"Chiudi", [](QMessageBox& f) { perNome<QPushButton>(f, "chiudi")->click(); }},
    };
    for (const Esito& e : {Esito{"", "Non sono riuscito a controllare gli aggiornamenti"},
                           Esito{"1.2", "Sentora è aggiornato"},
                           Esito{"9.1", "È disponibile la versione 9.1"}})
        for (const Chiusura& c : chiusure) {
            const std::string caso = e.testo + " / " + c.nome;
            Mondo m;
            m.versioneFeed = e.versioneFeed;
            m.ini(Aggiornamenti::chiaveDomanda, true);
            auto a = m.aggiornamenti();
            a->avvia(true);
            QSignalSpy finito(a.get(), &Aggiornamenti::controlloFinito);
            a->controllaOra();
            ASSERT_TRUE(finito.wait(5000)) << caso;
            // A QPointer turns null when the box is destroyed. That lets the test below demand
            // that the window is really deleted and not just hidden, without touching a dangling
            // pointer.
            QPointer<QMessageBox> f = a->finestraControllo();
            ASSERT_TRUE(f) << caso;
            // The closing acts on a window that is really on screen, as it would be for a user.
            ASSERT_TRUE(QTest::qWaitForWindowExposed(f)) << caso;
            EXPECT_EQ(f->text().toStdString(), e.testo) << caso;
            c.chiudi(*f);
            EXPECT_TRUE(QTest::qWaitFor([&] { return f.isNull(); }, 2000)) << caso;
            EXPECT_EQ(a->finestraControllo(), nullptr) << caso;
            // This matters most with 9.1, where the window also has a button that opens the page:
            // closing must never count as pressing it.
            EXPECT_TRUE(m.aperte.empty()) << caso;
            // The same check again, from the same controller, still opens its window.
            a->controllaOra();
            ASSERT_TRUE(finito.wait(5000)) << caso;
            ASSERT_NE(a->finestraControllo(), nullptr) << caso;
            QTest::keyClick(a->finestraControllo(), Qt::Key_Escape);
            EXPECT_TRUE(QTest::qWaitFor([&] { return a->finestraControllo() == nullptr; }, 2000)) << caso;
        }
}

// Escape while the check is still running closes the window; the outcome that arrives later opens
// nothing and the app goes on.
TEST(Aggiornamenti, EscMentreControllaChiudeSenzaSeguito) {
    Mondo m;
    // An empty version makes the feed answer 500, so the late outcome is a failure.
    m.versioneFeed = "";
    m.ini(Aggiornamenti::chiaveDomanda, true);
    auto a = m.aggiornamenti();
    a->avvia(true);
    QSignalSpy finito(a.get(), &Aggiornamenti::controlloFinito);
    a->controllaOra();
    ASSERT_NE(a->finestraControllo(), nullptr);
    // Sent with no wait after controllaOra, so that the answer has not been handled yet. Closing
    // the window does not cancel the check: controlloFinito is still expected below.
    QTest::keyClick(a->finestraControllo(), Qt::Key_Escape);
    ASSERT_TRUE(finito.wait(5000));
    // Leaves time for a window opened by the late outcome to show up, so that the null below means
    // something.
    QTest::qWait(50);
    EXPECT_EQ(a->finestraControllo(), nullptr);
}

// The window closed while the check runs and the user asks again at once: still one question to
// the server, whose answer fills the new window.
TEST(Aggiornamenti, RichiestoDiNuovoMentreControllaUnaSolaDomanda) {
    Mondo m;
    m.ini(Aggiornamenti::chiaveDomanda, true);
    auto a = m.aggiornamenti();
    a->avvia(true);
    QSignalSpy finito(a.get(), &Aggiornamenti::controlloFinito);
    a->controllaOra();
    ASSERT_NE(a->finestraControllo(), nullptr);
    QTest::keyClick(a->finestraControllo(), Qt::Key_Escape);
    // Finds a check already under way and must join it: a new window, but no new request. The 200
    // ms after the first outcome leave room for a second one, which would raise either count
    // below.
    a->controllaOra();
    ASSERT_TRUE(finito.wait(5000));
    QTest::qWait(200);
    EXPECT_EQ(finito.size(), 1);
    EXPECT_EQ(m.richieste(), 1u);
    ASSERT_NE(a->finestraControllo(), nullptr);
    EXPECT_EQ(a->finestraControllo()->text().toStdString(), "È disponibile la versione 9.1");
}

TEST(Aggiornamenti, UnControlloFallitoLasciaQuelCheCera) {
    Mondo m({{"VANDREL_PROVA_AGGIORNAMENTO", std::string("0.1")}});
    m.ini(Aggiornamenti::chiaveDomanda, true);
    auto a = m.aggiornamenti();
    QSignalSpy finito(a.get(), &Aggiornamenti::controlloFinito);
    a->avvia(true);
    ASSERT_TRUE(finito.wait(5000));
    ASSERT_TRUE(a->versioneDisponibile());
    // The server fails; then it announces a version that is no number: the dot stays as it was.
    m.ini(Aggiornamenti::chiaveUltimo, 0.0);
    for (const std::string versione : {"", "9.2-rc1"}) {
        m.versioneFeed = versione;
        a->impostaControlloAutomatico(true);
        ASSERT_TRUE(finito.wait(5000)) << versione;
        ASSERT_TRUE(a->versioneDisponibile()) << versione;
        EXPECT_EQ(*a->versioneDisponibile(), "9.1") << versione;
    }
    // The two messages are searched for and not compared with the whole diary, which also holds
    // the lines of the first check and of the switch.
    const auto d = m.diario();
    for (const char* riga : {"aggiornamenti: controllo non riuscito: il server ha risposto HTTP 500",
                             "aggiornamenti: versione non valida nel feed: \"9.2-rc1\""})
        EXPECT_NE(std::find(d.begin(), d.end(), riga), d.end()) << riga;
}

TEST(Aggiornamenti, PuntinoInAltoADestraSopraUnAnelloTrasparente) {
    app();
    // The diameter is 34% of the side but not less than 5: 16 gives 5.44 and 32 gives 10.88, while
    // 10 would give 3.4 and is raised to 5.
    struct Caso {
        int lato;
        double diametro;
    };
    for (const Caso& c : {Caso{16, 5.44}, Caso{10, 5.0}, Caso{32, 10.88}}) {
        QImage blu(c.lato, c.lato, QImage::Format_ARGB32);
        blu.fill(QColor(0, 0, 255));
        const QImage img = Aggiornamenti::iconaConPuntino(blu, QColor(255, 149, 0));
        ASSERT_EQ(img.size(), blu.size());
        // The dot's area, read from the pixels' orange coverage, is that of its diameter; its
        // centre lies d/2 from the top and right edges.
        double area = 0, sx = 0, sy = 0;
        for (int y = 0; y < c.lato; ++y)
            for (int x = 0; x < c.lato; ++x) {
                const QColor p = img.pixelColor(x, y);
                // How much of the pixel is orange, from 0 to 1. The blue icon has no green and the
                // cleared ring no alpha, so both give 0. A full orange pixel has green 149/255 and
                // gives 1; the same colour at half alpha gives 0.5. Summing these measures the dot
                // to less than a pixel, edges included.
                const double copertura = p.alphaF() * p.greenF() / (149.0 / 255.0);
                area += copertura;
                // The centre is the average position weighted by coverage; 0.5 moves from a
                // pixel's corner to its middle.
                sx += copertura * (x + 0.5);
                sy += copertura * (y + 0.5);
            }
        const double r = c.diametro / 2;
        // With side 16 the radius is 2.72 and the area about 23.2 pixels. The 12% allowed takes up
        // the rounding of the edges, and the centre is expected near x 13.28 and y 2.72.
        EXPECT_NEAR(area, M_PI * r * r, 0.12 * M_PI * r * r) << c.lato;
        EXPECT_NEAR(sx / area, c.lato - r, 0.3) << c.lato;
        EXPECT_NEAR(sy / area, r, 0.3) << c.lato;
        // Between dot and icon the ring is cleared; away from the corner the icon is untouched.
        const int anello = static_cast<int>(c.lato - c.diametro - 0.9);
        EXPECT_LT(img.pixelColor(anello, static_cast<int>(r)).alphaF(), 0.5) << c.lato;
        EXPECT_EQ(img.pixelColor(0, c.lato - 1), QColor(0, 0, 255)) << c.lato;
        EXPECT_EQ(img.pixelColor(std::max(0, anello - 2), static_cast<int>(r)), QColor(0, 0, 255)) << c.lato;
    }
}

TEST(Aggiornamenti, IlMenuELeImpostazioniControllanoAdesso) {
    Mondo m;
    m.ini(Aggiornamenti::chiaveDomanda, true);
    // The app's one controller, made here so that it reads this test's feed.
    Aggiornamenti& a = Aggiornamenti::shared();
    ASSERT_TRUE(a.indirizzoDiProva());
    a.avvia(true);
    // The section gets the controller handed to it, while the popover's action below goes through
    // the app delegate. Looking for the window on the same controller in both cases proves that
    // the two ways share it.
    SezioneAggiornamenti sezione(a);
    AppDelegate app;
    struct Caso {
        const char* da;
        std::function<void()> premi;
    };
    for (const Caso& c : {Caso{"popover", [&] { app.apertureMenu().controllaAggiornamenti(); }},
                          Caso{"impostazioni", [&] { perNome<QPushButton>(sezione, "controllaAdesso")->click(); }}}) {
        // Both cases use the same server and controller, so the request of each is counted from
        // here.
        const size_t prima = m.richieste();
        QSignalSpy finito(&a, &Aggiornamenti::controlloFinito);
        c.premi();
        ASSERT_NE(a.finestraControllo(), nullptr) << c.da;
        ASSERT_TRUE(finito.wait(5000)) << c.da;
        EXPECT_EQ(m.richieste(), prima + 1) << c.da;
        EXPECT_EQ(a.finestraControllo()->text().toStdString(), "È disponibile la versione 9.1") << c.da;
        EXPECT_FALSE(a.versioneDisponibile()) << c.da;
        a.finestraControllo()->buttons().back()->click(); // "Chiudi": nothing opens
        // Lets the event loop finish closing the window, so that the next case starts without one.
        QTest::qWait(50);
        EXPECT_EQ(a.finestraControllo(), nullptr) << c.da;
    }
}

} // namespace
