// The history's filter, its order, the colour of a row and the texts around the list.
#include <gtest/gtest.h>

#include "filtri_cronologia.h"
#include "lingua.h"

namespace {

// Makes one row as the filter sees it. The search text is built by testoRicercaEvento from the
// three texts, so the search cases also cover how these are joined, not just the lookup.
VoceFiltro voce(bool daGuardare, bool eAgente, std::string chi, std::string dettaglio, std::string progetto,
                std::string chiTesto) {
    VoceFiltro v;
    v.daGuardare = daGuardare;
    v.eAgente = eAgente;
    v.chiAgente = std::move(chi);
    v.testoRicerca = testoRicercaEvento(dettaglio, progetto, chiTesto);
    return v;
}

// filtraCronologia answers with positions in the vector it is given, so the numbers beside the
// rows are the values to expect. The day runs oldest first and the answer newest first, which is
// why the lists count down.
TEST(FiltriCronologia, TabellaDeiFiltri) {
    // The day, oldest first, as the log holds it.
    const std::vector<VoceFiltro> giorno = {
        voce(false, true, "claude", "git status", "sito", "claude"),                          // 0
        voce(true, false, "claude", "main.c — in app", "app", "claude (probabile)"),          // 1 attributed deletion
        voce(false, false, "", "/tmp/x", "", "—"),                                            // 2 unattributed file
        voce(true, true, "codex", "rm -rf build", "App", "codex"),                            // 3
        voce(false, true, "sentora", "ripristino di 2030-01-01/x", "", "sentora"),            // 4
        voce(false, true, "sconosciuto", "ls", "Sito", "sconosciuto"),                        // 5
    };
    // The values of c are, in order: only rows to look at, the agent ("tutti" for no choice), show
    // files, and the search text; {} relies on their defaults. Choosing claude also keeps row 1, a
    // file row attributed to claude, while files off drops that row even when it is to look at.
    struct Caso {
        const char* nome;
        CriteriCronologia c;
        std::vector<int> righe;
    } casi[] = {
        {"all, newest first", {}, {5, 4, 3, 2, 1, 0}},
        {"claude with its probable file", {false, "claude", true, ""}, {1, 0}},
        {"codex", {false, "codex", true, ""}, {3}},
        {"gemini: none", {false, "gemini", true, ""}, {}},
        {"to look at", {true, "tutti", true, ""}, {3, 1}},
        {"files off hides attributed deletions, also to look at", {true, "tutti", false, ""}, {3}},
        {"files off", {false, "tutti", false, ""}, {5, 4, 3, 0}},
        {"search in capitals", {false, "tutti", true, "SITO"}, {5, 0}},
        {"search across the blank", {false, "tutti", true, "status sito"}, {0}},
        {"a blank matches all", {false, "tutti", true, " "}, {5, 4, 3, 2, 1, 0}},
        {"the probable word", {false, "tutti", true, "probabile"}, {1}},
        {"untrimmed", {false, "tutti", true, " ls"}, {}},
        {"search and agent", {false, "codex", true, "app"}, {3}},
    };
    // "status sito" finds row 0 because its detail and project are joined by a blank. " ls" finds
    // nothing, though row 5 has the detail "ls": the leading blank is kept as part of the search.
    for (const Caso& c : casi) EXPECT_EQ(filtraCronologia(giorno, c.c), c.righe) << c.nome;
}

// The table fixes which rule wins. A decided row is grey even with reasons or for a deletion,
// reasons give orange before a deletion gives red, and the outcome "errore" gives grey when none
// of those apply.
TEST(FiltriCronologia, ColoreESecondaRiga) {
    struct Caso {
        bool decisa, motivi, eliminazione;
        std::string esito;
        TintaRiga tinta;
    } casi[] = {
        {true, true, false, "consentito", TintaRiga::grigia},
        {false, true, false, "non-controllato-app-spenta", TintaRiga::arancione},
        {false, false, false, "non-controllato-app-spenta", TintaRiga::nessuna},
        {false, true, true, "", TintaRiga::arancione},
        {false, false, true, "", TintaRiga::rossa},
        {false, false, false, "errore", TintaRiga::grigia},
        {false, false, false, "", TintaRiga::nessuna},
        {true, false, true, "errore", TintaRiga::grigia},
    };
    for (const Caso& c : casi)
        EXPECT_EQ(tintaRiga(c.decisa, c.motivi, c.eliminazione, c.esito), c.tinta) << c.esito;

    // 1 gives the Italian texts and 0 the English ones. The choice is set by a static call and
    // outlives the test, so -1 is put back at the end for the tests that follow.
    Lingua::impostaPerProve(1);
    const std::string consentita = "Consentita da te";
    // The pointer says whether a decision exists. With one, its words come before the reasons and
    // the line is not orange; null means still open, which gives "Da guardare" and orange.
    SecondaRiga r = secondaRiga(&consentita, {"cancella file", "fuori dal progetto"});
    EXPECT_EQ(r.testo, "Consentita da te: cancella file, fuori dal progetto");
    EXPECT_FALSE(r.arancione);
    r = secondaRiga(nullptr, {"cancella file"});
    EXPECT_EQ(r.testo, "Da guardare: cancella file");
    EXPECT_TRUE(r.arancione);
    // With neither a decision nor reasons the text is empty, not a prefix with nothing after it.
    EXPECT_TRUE(secondaRiga(nullptr, {}).testo.empty());
    Lingua::impostaPerProve(0);
    EXPECT_EQ(secondaRiga(nullptr, {"x"}).testo, "To look at: x");
    Lingua::impostaPerProve(-1);
}

TEST(FiltriCronologia, PiedeEScelte) {
    Lingua::impostaPerProve(1);
    EXPECT_EQ(piedeCronologia(1), "1 eventi · «(probabile)» indica un'attribuzione per vicinanza di tempo · le azioni "
                                  "già decise nella finestra di blocco sono in grigio");
    EXPECT_EQ(nomeSceltaAgente("tutti"), "Tutti");
    Lingua::impostaPerProve(0);
    // "0 events " is nine characters, so only the count and its word are compared here and the
    // rest of the sentence is left open.
    EXPECT_EQ(piedeCronologia(0).substr(0, 9), "0 events ");
    EXPECT_EQ(nomeSceltaAgente("tutti"), "All");
    std::vector<std::string> nomi;
    // Comparing whole vectors pins the order and the number of the agents as well as their names:
    // adding one to agentiCronologia means extending this list.
    for (const char* a : agentiCronologia) nomi.push_back(nomeSceltaAgente(a));
    EXPECT_EQ(nomi, (std::vector<std::string>{"Claude Code", "Codex", "Grok Build (ex Cursor)", "Gemini CLI", "Antigravity"}));
    Lingua::impostaPerProve(-1);
}

} // namespace

// ---- The filters over a live day and past days ------------------------------------------

#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include <atomic>
#include <mutex>

namespace {

// Qt keeps referring to argc and argv for as long as the application object lives, so they are
// static. The object is made on the first call, shared by later ones and not deleted. The tests
// need it for the event loop that qWaitFor runs.
QCoreApplication& applicazione() {
    static int argc = 1;
    static char nome[] = "app_filtri_cronologia_test";
    static char* argv[] = {nome, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    return *app;
}

// Times are a fixed start plus secondi, so a row's place in the list follows secondi and not id. A
// non-empty attenzione makes the event one to look at.
Evento azione(long long id, int secondi, std::string agente, std::string comando, std::vector<std::string> attenzione = {}) {
    Evento e;
    e.id = id;
    e.data = std::chrono::system_clock::from_time_t(1900000000) + std::chrono::seconds(secondi);
    e.agente = std::move(agente);
    e.strumento = "Bash";
    e.comando = std::move(comando);
    e.progetto = "app";
    e.attenzione = std::move(attenzione);
    return e;
}

// A deletion has a path and no agent or command of its own: with id 1 the path is "/p/app/x1".
// Only attribuito can tie it to an agent, and nullopt leaves it unattributed.
Evento cancellato(long long id, int secondi, std::optional<std::string> attribuito) {
    Evento e;
    e.id = id;
    e.data = std::chrono::system_clock::from_time_t(1900000000) + std::chrono::seconds(secondi);
    e.azione = "eliminato";
    e.percorso = "/p/app/x" + std::to_string(id);
    e.progetto = "app";
    e.attribuito = std::move(attribuito);
    return e;
}

// A live log the test moves by hand, and a day reader that records its calls.
struct FonteFinta {
    // The live day is set apart from the clock below, whose 1900000000 seconds fall on 17 March
    // 2030 in UTC.
    std::string oggi = "2030-03-10";
    std::vector<Evento> eventi;
    std::map<std::string, std::vector<Evento>> giorni;
    std::mutex blocco;
    std::vector<std::string> letti;
    std::atomic<int> attesaMs{0};
    OrologioFinto orologio{std::chrono::system_clock::from_time_t(1900000000)};

    // The functions capture this, so the FonteFinta must outlive the filters made from it. The
    // tests declare it first, which destroys it last.
    FiltriCronologia::Fonte fonte() {
        FiltriCronologia::Fonte f;
        f.giorno = [this] { return oggi; };
        // The return type is written out because a lambda would otherwise return a copy. By
        // reference, the filters see whatever the test last put in eventi.
        f.eventi = [this]() -> const std::vector<Evento>& { return eventi; };
        f.carica = [this](const std::string& g) {
            // The delay is read once on entry, outside the lock, so changing attesaMs later does
            // not shorten a reading already asleep. The day is noted in letti after the wait, when
            // the reading is about to finish.
            QThread::msleep(static_cast<unsigned long>(attesaMs.load()));
            std::lock_guard<std::mutex> l(blocco);
            letti.push_back(g);
            // operator[] adds an empty day for a date the test did not prepare, so an unknown day
            // reads as having no events.
            return giorni[g];
        };
        return f;
    }
};

std::vector<long long> ids(const FiltriCronologia& f) {
    std::vector<long long> r;
    for (std::size_t i = 0; i < f.righe(); ++i) r.push_back(f.evento(i).id);
    return r;
}

// The filters on a day that starts "oggi" on the clock.
std::unique_ptr<FiltriCronologia> filtri(FonteFinta& ff, bool solo = false) {
    auto f = std::make_unique<FiltriCronologia>(solo, ff.fonte(), ff.orologio);
    // Whatever the clock's day, the test's live day is the one shown.
    if (f->giorno() != ff.oggi) f->impostaGiorno(ff.oggi);
    return f;
}

TEST(FiltriCronologiaVivi, OggiSegueIlRegistroDaDoveCambia) {
    applicazione();
    Lingua::impostaPerProve(1);
    FonteFinta ff;
    ff.eventi = {azione(0, 0, "claude", "git status"), cancellato(1, 5, std::nullopt)};
    auto f = filtri(ff);
    EXPECT_EQ(ids(*f), (std::vector<long long>{1, 0}));
    f->impostaAgente("claude");
    // The unattributed deletion drops out as soon as an agent is chosen.
    EXPECT_EQ(ids(*f), (std::vector<long long>{0}));

    // New lines, a late line sorted in between, and the last minute correlated again: the
    // deletion is now claude's.
    ff.eventi = {azione(0, 0, "claude", "git status"), azione(7, 2, "claude", "ls"), cancellato(1, 5, "claude"),
                 azione(8, 9, "codex", "rm -rf build", {"cancella file"})};
    // The agent filter is still on claude. Event 7 at 2 s goes between 0 and 1, event 1 enters
    // through its new attribution and codex's 8 stays out, hence 1, 7, 0.
    f->registroCambiato();
    EXPECT_EQ(ids(*f), (std::vector<long long>{1, 7, 0}));
    f->impostaAgente("tutti");
    f->impostaSoloDaGuardare(true);
    // 8 is here for its reasons; 1 has none and counts as a deletion.
    EXPECT_EQ(ids(*f), (std::vector<long long>{8, 1}));
    f->impostaMostraFile(false);
    EXPECT_EQ(ids(*f), (std::vector<long long>{8}));
    f->impostaMostraFile(true);
    f->impostaSoloDaGuardare(false);
    f->impostaCerca("GIT");
    EXPECT_EQ(ids(*f), (std::vector<long long>{0}));
    f->impostaCerca("");

    // The log was rewritten from scratch: nothing of the old list stays.
    ff.eventi = {azione(20, 30, "claude", "make")};
    f->registroCambiato();
    EXPECT_EQ(ids(*f), (std::vector<long long>{20}));
    // The live day is taken from eventi throughout: the day reader was not called once.
    EXPECT_TRUE(ff.letti.empty());
    Lingua::impostaPerProve(-1);
}

TEST(FiltriCronologiaVivi, GiorniPassatiEFineDelGiorno) {
    applicazione();
    FonteFinta ff;
    ff.eventi = {azione(0, 0, "claude", "oggi")};
    // The ids start again from 0 in each day, so an id alone does not say which day is on screen.
    ff.giorni["2030-03-09"] = {azione(0, 0, "codex", "ieri 1"), azione(1, 1, "codex", "ieri 2")};
    ff.giorni["2030-03-08"] = {azione(0, 0, "codex", "avantieri")};
    auto f = filtri(ff);

    f->impostaGiorno("2030-03-09");
    EXPECT_EQ(f->righe(), 0u); // empty while it is read, never today's rows
    // qWaitFor runs the event loop while it waits; a plain sleep would leave the result of the
    // reading undelivered.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f->caricando(); }, 5000));
    EXPECT_EQ(ids(*f), (std::vector<long long>{1, 0}));
    EXPECT_EQ(f->passati().size(), 2u);
    // Back to today: the past day is let go.
    f->impostaGiorno("2030-03-10");
    EXPECT_TRUE(f->passati().empty());
    EXPECT_EQ(ids(*f), (std::vector<long long>{0}));
    // One reading in all: going back to today did not ask the reader for it.
    EXPECT_EQ(ff.letti, std::vector<std::string>{"2030-03-09"});

    // A slow reading overtaken by another choice never shows.
    ff.attesaMs = 300;
    f->impostaGiorno("2030-03-09");
    ff.attesaMs = 0;
    QThread::msleep(50);
    f->impostaGiorno("2030-03-08");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f->caricando(); }, 5000));
    // This wait is longer than the 300 ms delay, so a late result would arrive before the checks
    // below.
    QTest::qWait(400);
    EXPECT_EQ(f->giorno(), "2030-03-08");
    ASSERT_EQ(f->righe(), 1u);
    EXPECT_EQ(*f->evento(0).comando, "avantieri");

    // Midnight while today is shown: the finished day stays, read whole.
    f->impostaGiorno("2030-03-10");
    // The reader's copy of the day has one more event than the live list had. Seeing 1 and 0
    // afterwards shows that the rows were read again and not merely kept.
    ff.giorni["2030-03-10"] = {azione(0, 0, "claude", "oggi"), azione(1, 50, "claude", "ultima")};
    ff.oggi = "2030-03-11";
    ff.eventi.clear();
    f->registroCambiato();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f->caricando(); }, 5000));
    EXPECT_EQ(f->giorno(), "2030-03-10");
    EXPECT_EQ(ids(*f), (std::vector<long long>{1, 0}));
    // The new day's events do not leak into it.
    ff.eventi = {azione(0, 1, "claude", "domani")};
    // The new event has id 0 too; had it replaced the finished day, the list would be just 0.
    f->registroCambiato();
    EXPECT_EQ(ids(*f), (std::vector<long long>{1, 0}));
}

TEST(FiltriCronologiaVivi, ApertoDaiPulsantiDaGuardare) {
    applicazione();
    FonteFinta ff;
    ff.eventi = {azione(0, 0, "claude", "ls"), azione(1, 1, "claude", "rm -rf /", {"cancella tutto"})};
    // The temporary filters live until the end of the full expression, long enough for ids to copy
    // the numbers out.
    EXPECT_EQ(ids(*filtri(ff, true)), (std::vector<long long>{1}));
    auto tutti = filtri(ff, false);
    EXPECT_FALSE(tutti->soloDaGuardare());
    EXPECT_EQ(tutti->agente(), "tutti");
    EXPECT_TRUE(tutti->mostraFile());
    EXPECT_TRUE(tutti->cerca().isEmpty());
    EXPECT_EQ(ids(*tutti), (std::vector<long long>{1, 0}));
}

} // namespace

namespace {

TEST(FiltriCronologia, MinuscoloUnicodeSenzaLocale) {
    struct Caso {
        const char *testo, *atteso;
    } casi[] = {
        {"Git PUSH", "git push"}, {"ÈLITE Élan", "èlite élan"}, {"ΑΒΓ", "αβγ"}, {"", ""}, {"già", "già"}, {"MAIN.C ~/Projects", "main.c ~/projects"},
    };
    // Accented and Greek capitals must change too, which a byte by byte ASCII conversion would
    // leave as they are.
    for (const Caso& c : casi) EXPECT_EQ(minuscolo(c.testo), c.atteso) << c.testo;
    // A search in capitals with accents finds the same text in lower case.
    VoceFiltro v;
    v.testoRicerca = testoRicercaEvento("echo già fatto", "Progetto", "claude");
    CriteriCronologia c;
    c.cerca = QString::fromUtf8("GIÀ");
    EXPECT_EQ(filtraCronologia({v}, c), std::vector<int>{0});
}

} // namespace
