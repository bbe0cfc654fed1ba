// Deletion notices in the app: when a new card is decided, what is posted or written to the
// diary, what the named paths block, which cards cover an action, and the restore with its
// question and result. The logic runs with a hand-moved clock, cards and lines in memory and
// recording services; the card source on disk is tested at the end.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "avviso_cancellazioni.h"
#include "lingua.h"
#include "orologio.h"
#include "percorsi.h"
#include "registrazione.h"
#include "schede_rete.h"
#include "supporto.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Cards and lines held in memory; a card of null stands for a file that does not read.
struct FonteFinta : FonteSchede {
    std::vector<std::pair<std::string, Json>> carte;
    std::vector<Json> righe;
    std::vector<Json> risposta;
    int letture = 0;

    std::vector<std::string> idRecenti(Orologio::Istante) override {
        std::vector<std::string> r;
        for (const auto& [id, c] : carte) r.push_back(id);
        return r;
    }
    const std::vector<Json>& schede(const std::vector<std::string>& id) override {
        ++letture;
        risposta.clear();
        for (const auto& i : id)
            for (const auto& [k, c] : carte)
                if (k == i && c.is_object()) risposta.push_back(c);
        return risposta;
    }
    std::vector<Json> righeDa(Orologio::Istante, Orologio::Istante da) override {
        std::vector<Json> r;
        for (const auto& j : righe)
            if (ReteSicurezza::data(JSONFile::testoDi(j, "ts")).value_or(Orologio::Istante::min()) >= da)
                r.push_back(j);
        return r;
    }
};

Json copia(const std::string& originale, const std::string& operazione = "cancellazione") {
    return {{"originale", originale}, {"copia", "copia" + originale}, {"tipo", "file"}, {"operazione", operazione}};
}

class Avvisi : public ::testing::Test {
protected:
    Prova::CartellaTemporanea tmp;
    // Paths that do not exist: the deleted files are still missing. The project lies in the
    // Projects folder, so its name never depends on a repository above the temporary folder.
    std::string progetto = tmp / "Projects/app";
    Prova::Ambiente cartellaProgetti{"SENTORA_CARTELLA_PROGETTI", tmp / "Projects"};
    OrologioFinto orologio{std::chrono::system_clock::from_time_t(1797242400)}; // 2026-12-14T10:00:00Z
    FonteFinta fonte;
    std::vector<std::string> diario;
    std::vector<std::pair<std::string, std::string>> inviati; // card id, title
    bool accesoVal = true, mutoVal = false;
    std::unique_ptr<AvvisoCancellazioni> a;

    void SetUp() override {
        Lingua::impostaPerProve(1);
        AvvisoCancellazioni::Servizi s;
        s.orologio = &orologio;
        s.fonte = &fonte;
        s.acceso = [this] { return accesoVal; };
        s.silenziato = [this] { return mutoVal; };
        s.invia = [this](const AvvisoCancellazione& av, const std::string& id) { inviati.push_back({id, av.titolo}); };
        s.annota = [this](const std::string& r) { diario.push_back(r); };
        a = std::make_unique<AvvisoCancellazioni>(std::move(s));
    }
    void TearDown() override { Lingua::impostaPerProve(-1); }

    std::string ts(std::chrono::seconds dopo = 0s) { return Orologio::iso(orologio.adesso() + dopo, false); }
    void carta(const std::string& id, const std::vector<std::string>& cancellati, const std::string& comando = "rm x",
               const std::string& agente = "claude") {
        Json copie = Json::array();
        for (const auto& p : cancellati) copie.push_back(copia(p));
        fonte.carte.push_back({id, {{"id", id}, {"ts", ts()}, {"agente", agente}, {"comando", comando},
                                    {"cwd", progetto}, {"copie", copie}}});
    }
    void riga(const std::string& comando, const std::string& agente = "claude") {
        fonte.righe.push_back({{"ts", Orologio::iso(orologio.adesso(), true)}, {"fonte", "agente"},
                               {"agente", agente}, {"comando", comando}});
    }
    void passa(std::chrono::milliseconds quanto) {
        orologio.avanza(quanto);
        a->controlla();
    }
};

TEST_F(Avvisi, ExistingCardsNeverNotifyANewCardIsDecidedTwoSecondsAfterItWasListed) {
    carta("2026-12-14/095900-aaaaaa", {progetto + "/vecchio.txt"}, "rm vecchio.txt");
    riga("rm vecchio.txt");
    a->avvia();
    passa(0ms);
    carta("2026-12-14/100001-bbbbbb", {progetto + "/nuovo.txt"}, "rm nuovo.txt");
    riga("rm nuovo.txt"); // the command ran: notify as soon as the card is old enough
    passa(500ms);         // first listed here
    EXPECT_EQ(a->inAttesa(), 1u);
    passa(1900ms);
    EXPECT_TRUE(inviati.empty());
    passa(100ms);
    ASSERT_EQ(inviati.size(), 1u);
    EXPECT_EQ(inviati[0].first, "2026-12-14/100001-bbbbbb");
    EXPECT_EQ(inviati[0].second, "Cancellazione in app");
    EXPECT_EQ(a->inAttesa(), 0u);
    EXPECT_TRUE(a->giaAvvisato(progetto + "/nuovo.txt"));
    EXPECT_FALSE(a->giaAvvisato(progetto + "/vecchio.txt"));
    passa(30s);
    EXPECT_EQ(inviati.size(), 1u); // decided once
}

// Without a later line the decision waits up to 10 s, then notifies; a later line of another
// command discards the card with its diary line.
TEST_F(Avvisi, WaitsForTheLogThenNotifiesOrDiscards) {
    a->avvia();
    carta("2026-12-14/100001-aaaaaa", {progetto + "/a.txt"}, "rm a.txt");
    carta("2026-12-14/100002-bbbbbb", {progetto + "/b.txt"}, "rm b.txt");
    passa(0ms);
    orologio.avanza(1s);
    riga("ls", "codex"); // another agent's line says nothing about claude's cards
    passa(8s);
    EXPECT_TRUE(inviati.empty());
    riga("git status"); // claude went on with another command
    passa(1s);          // 10 s: both discarded
    ASSERT_EQ(diario.size(), 2u);
    EXPECT_EQ(diario[0], "avviso cancellazione 2026-12-14/100001-aaaaaa: non inviato (il comando non è partito o "
                         "ne è seguito un altro)");
    EXPECT_EQ(diario[1], "avviso cancellazione 2026-12-14/100002-bbbbbb: non inviato (il comando non è partito o "
                         "ne è seguito un altro)");
    EXPECT_TRUE(inviati.empty());

    carta("2026-12-14/100020-cccccc", {progetto + "/c.txt"}, "rm c.txt", "gemini");
    passa(0ms);
    passa(9s);
    EXPECT_TRUE(inviati.empty());
    passa(1s); // 10 s and no gemini line: notify
    ASSERT_EQ(inviati.size(), 1u);
    EXPECT_EQ(inviati[0].first, "2026-12-14/100020-cccccc");
}

TEST_F(Avvisi, SameFilesAsARecentNoticeAreNotSentAgainUntil300SecondsPass) {
    a->avvia();
    // Two cards of one check naming the same file, both commands logged: the older is posted.
    carta("2026-12-14/100001-aaaaaa", {progetto + "/lib"}, "rm -r lib");
    carta("2026-12-14/100002-bbbbbb", {progetto + "/lib"}, "rm -rf lib");
    riga("rm -r lib");
    riga("rm -rf lib");
    passa(0ms);
    passa(2s);
    ASSERT_EQ(inviati.size(), 1u);
    EXPECT_EQ(inviati[0].first, "2026-12-14/100001-aaaaaa");
    ASSERT_EQ(diario.size(), 1u);
    EXPECT_EQ(diario[0], "avviso cancellazione 2026-12-14/100002-bbbbbb: non inviato (stessi file già avvisati)");

    // 100 s later, files inside the named folder: not sent.
    orologio.avanza(98s);
    carta("2026-12-14/100140-cccccc", {progetto + "/lib/x.c", progetto + "/lib/y.c"}, "rm lib/x.c lib/y.c");
    riga("rm lib/x.c lib/y.c");
    passa(0ms);
    passa(2s);
    EXPECT_EQ(inviati.size(), 1u);
    EXPECT_EQ(diario.back(), "avviso cancellazione 2026-12-14/100140-cccccc: non inviato (stessi file già avvisati)");
    // A sibling whose name merely starts the same is not inside.
    carta("2026-12-14/100142-dddddd", {progetto + "/libri.txt"}, "rm libri.txt");
    riga("rm libri.txt");
    passa(0ms);
    passa(2s);
    ASSERT_EQ(inviati.size(), 2u);
    // Past 300 s from the first notice the folder is free again.
    orologio.avanza(200s);
    carta("2026-12-14/100600-eeeeee", {progetto + "/lib/z.c"}, "rm lib/z.c");
    riga("rm lib/z.c");
    passa(0ms);
    passa(2s);
    ASSERT_EQ(inviati.size(), 3u);
    EXPECT_EQ(inviati[2].first, "2026-12-14/100600-eeeeee");
}

TEST_F(Avvisi, SwitchedOffOrMutedPostsNothingButStillNamesThePaths) {
    a->avvia();
    for (int caso = 0; caso < 2; ++caso) {
        accesoVal = caso != 0;
        mutoVal = caso == 1;
        const std::string nome = progetto + "/f" + std::to_string(caso);
        const std::string id = "2026-12-14/10000" + std::to_string(caso) + "-aaaaaa";
        carta(id, {nome}, "rm f");
        riga("rm f");
        passa(0ms);
        passa(2s);
        EXPECT_TRUE(inviati.empty()) << caso;
        EXPECT_TRUE(a->giaAvvisato(nome)) << caso;
        EXPECT_TRUE(a->giaAvvisato(nome + "/dentro")) << caso;
        // The same files again: blocked as already named.
        carta(id + "x", {nome}, "rm f");
        riga("rm f");
        passa(0ms);
        passa(2s);
        EXPECT_EQ(diario.back(), "avviso cancellazione " + id + "x: non inviato (stessi file già avvisati)") << caso;
    }
    EXPECT_FALSE(a->giaAvvisato(progetto));
    orologio.avanza(301s); // no check in between: the memory still runs out
    EXPECT_FALSE(a->giaAvvisato(progetto + "/f0"));
}

// No notice to give (edits only, the file back in place, a card that does not read): the card
// waits, then is let go after 60 s without a diary line.
TEST_F(Avvisi, CardsWithoutANoticeAreDroppedAfterSixtySeconds) {
    a->avvia();
    Prova::scriviFile(progetto + "/tornato.txt", "di nuovo qui");
    fonte.carte.push_back({"2026-12-14/100001-aaaaaa", {{"id", "2026-12-14/100001-aaaaaa"}, {"ts", ts()},
                           {"agente", "claude"}, {"copie", Json::array({copia(progetto + "/m.txt", "modifica")})}}});
    carta("2026-12-14/100002-bbbbbb", {progetto + "/tornato.txt"});
    fonte.carte.push_back({"2026-12-14/100003-cccccc", Json()});
    carta("2026-12-14/100004-dddddd", {progetto + "/x"}, "rm x", "sentora"); // the system's own restore
    passa(0ms);
    passa(60s);
    EXPECT_EQ(a->inAttesa(), 4u);
    passa(1s);
    EXPECT_EQ(a->inAttesa(), 0u);
    EXPECT_TRUE(inviati.empty());
    EXPECT_TRUE(diario.empty());
}

TEST_F(Avvisi, IdleChecksReadNoCard) {
    carta("2026-12-14/095900-aaaaaa", {progetto + "/vecchio.txt"});
    a->avvia();
    for (int i = 0; i < 5; ++i) passa(2s);
    EXPECT_EQ(fonte.letture, 0);
}

TEST_F(Avvisi, CoveredOnlyByACardOfTheSameAgentAndCommandWithADeletion) {
    carta("2026-12-14/100001-aaaaaa", {progetto + "/a"}, "rm a");
    fonte.carte.push_back({"2026-12-14/100002-bbbbbb", {{"id", "2026-12-14/100002-bbbbbb"}, {"agente", "codex"},
                           {"comando", "sed -i s/a/b/ f"}, {"copie", Json::array({copia("/f", "modifica")})}}});
    fonte.carte.push_back({"2026-12-14/100003-cccccc", {{"id", "2026-12-14/100003-cccccc"}, {"agente", "codex"},
                           {"copie", Json::array({copia("/g")})}}}); // no command
    fonte.carte.push_back({"2026-12-14/100004-dddddd", {{"id", "2026-12-14/100004-dddddd"}, {"agente", "codex"},
                           {"comando", "rm h"}, {"copie", Json::array({copia("/h"), 3})}}}); // not all objects
    struct Caso {
        std::optional<std::string> agente, comando;
        bool atteso;
    } casi[] = {
        {"claude", "rm a", true},
        {"claude", "rm  a", false},          // exactly the command
        {"codex", "rm a", false},            // another agent
        {std::nullopt, "rm a", false},
        {"claude", std::nullopt, false},
        {"claude", "", false},
        {"codex", "sed -i s/a/b/ f", false}, // edits only
        {"codex", "rm h", false},
    };
    for (const auto& c : casi)
        EXPECT_EQ(a->coperto(c.agente, c.comando), c.atteso) << c.agente.value_or("-") << " " << c.comando.value_or("-");
}

// ---- Restore ---------------------------------------------------------------------------------

class Ripristini : public Avvisi {
protected:
    std::map<std::pair<std::string, long long>, std::vector<std::string>> inMezzo;
    std::map<long long, ReteSicurezza::EsitoRipristino> esiti;
    std::vector<long long> ripristinate;
    std::vector<AvvisoCancellazioni::Domanda> domande;
    bool risposta = false;
    std::vector<std::pair<std::string, std::string>> risultati;
    // When set, restores answer only when told (a restore still running).
    std::vector<std::function<void()>> sospesi;
    bool sospendi = false;

    void SetUp() override {
        Lingua::impostaPerProve(1);
        AvvisoCancellazioni::Servizi s;
        s.orologio = &orologio;
        s.fonte = &fonte;
        s.annota = [this](const std::string& r) { diario.push_back(r); };
        s.conflitti = [this](const std::string& id, long long n, std::function<void(std::vector<std::string>)> cb) {
            cb(inMezzo[{id, n}]);
        };
        s.chiedi = [this](const AvvisoCancellazioni::Domanda& d, std::function<void(bool)> cb) {
            domande.push_back(d);
            cb(risposta);
        };
        s.ripristina = [this](const std::string&, long long n, std::function<void(ReteSicurezza::EsitoRipristino)> cb) {
            ripristinate.push_back(n);
            auto e = esiti.count(n) ? esiti[n] : ReteSicurezza::EsitoRipristino{true, {"/p/file" + std::to_string(n)}, {}, {}, {}, {}, {}};
            if (sospendi)
                sospesi.push_back([cb, e] { cb(e); });
            else
                cb(e);
        };
        s.risultato = [this](const std::string& t, const std::string& b) { risultati.push_back({t, b}); };
        a = std::make_unique<AvvisoCancellazioni>(std::move(s));
    }
};

TEST_F(Ripristini, NoFilesInTheWayRestoresEveryCopyAndReportsTheNames) {
    a->ripristina("2026-12-14/100001-aaaaaa", {0, 2, 3});
    EXPECT_EQ(ripristinate, (std::vector<long long>{0, 2, 3}));
    EXPECT_TRUE(domande.empty());
    ASSERT_EQ(diario.size(), 1u);
    EXPECT_EQ(diario[0], "rete: ripristino dalla notifica 2026-12-14/100001-aaaaaa [0, 2, 3] → ok");
    ASSERT_EQ(risultati.size(), 1u);
    EXPECT_EQ(risultati[0].first, "Ripristinato");
    EXPECT_EQ(risultati[0].second, "Rimesso al suo posto: file0, file2…");
    Lingua::impostaPerProve(0);
    a->ripristina("2026-12-14/100001-aaaaaa", {1});
    EXPECT_EQ(risultati[1], std::make_pair(std::string("Restored"), std::string("Put back in place: file1.")));
}

TEST_F(Ripristini, AFailureIsReportedEvenWhenALaterCopyGoesBack) {
    Lingua::impostaPerProve(0);
    esiti[0] = {false, {}, std::nullopt, "restore failed: permission denied", {}, {}, {}};
    a->ripristina("2026-12-14/100001-aaaaaa", {0, 1});
    EXPECT_EQ(ripristinate, (std::vector<long long>{0, 1}));
    EXPECT_EQ(diario.at(0), "rete: ripristino dalla notifica 2026-12-14/100001-aaaaaa [0, 1] → restore failed: "
                            "permission denied");
    EXPECT_EQ(risultati.at(0),
              std::make_pair(std::string("Restore failed"), std::string("restore failed: permission denied")));
}

TEST_F(Ripristini, FilesInTheWayAreAskedAboutFirst) {
    inMezzo[{"d/c", 0}] = {"/p/uno.txt"};
    inMezzo[{"d/c", 1}] = {"/p/due.txt", "/p/tre.txt"};
    risposta = false;
    a->ripristina("d/c", {0, 1});
    ASSERT_EQ(domande.size(), 1u);
    EXPECT_EQ(domande[0].messaggio, "Al loro posto ci sono già 3 file con lo stesso nome");
    EXPECT_EQ(domande[0].informativo,
              "Per esempio «uno.txt». Sentora non li sostituisce senza chiedere. Se scegli «Sostituisci», la "
              "versione di adesso viene prima salvata nella Rete di sicurezza.");
    EXPECT_EQ(domande[0].nonSostituire, "Non sostituire");
    EXPECT_EQ(domande[0].sostituisci, "Sostituisci");
    EXPECT_TRUE(ripristinate.empty());
    EXPECT_TRUE(risultati.empty());
    EXPECT_EQ(diario, std::vector<std::string>{"rete: ripristino d/c annullato (file con lo stesso nome)"});

    risposta = true;
    a->ripristina("d/c", {0, 1});
    EXPECT_EQ(ripristinate, (std::vector<long long>{0, 1}));
    EXPECT_EQ(diario.back(), "rete: ripristino dalla notifica d/c [0, 1] → ok");

    Lingua::impostaPerProve(0);
    auto una = AvvisoCancellazioni::domanda({"/p/q/solo.txt"});
    EXPECT_EQ(una.messaggio, "There's already a file with the same name in its place");
    EXPECT_EQ(una.informativo, "For example \u201Csolo.txt\u201D. Sentora doesn't replace them without asking. If you "
                               "choose \u201CReplace\u201D, the current version is saved in the Safety Net first.");
    EXPECT_EQ(una.nonSostituire, "Don't replace");
    EXPECT_EQ(AvvisoCancellazioni::domanda({"/a", "/b"}).messaggio,
              "There are already 2 files with the same name in their place");
}

// A Restore without copy numbers puts nothing back and does not claim success.
TEST_F(Ripristini, NoCopyNumbersRestoreNothingAndReportNoSuccess) {
    a->ripristina("2026-12-14/100001-aaaaaa", {});
    EXPECT_TRUE(ripristinate.empty());
    ASSERT_EQ(risultati.size(), 1u);
    EXPECT_EQ(risultati[0].first, "Ripristino non riuscito");
    EXPECT_EQ(diario.at(0), "rete: ripristino dalla notifica 2026-12-14/100001-aaaaaa [] → nessuna copia da ripristinare");
}

TEST_F(Ripristini, OneRestorePerCardAtATime) {
    sospendi = true;
    a->ripristina("d/c", {0});
    a->ripristina("d/c", {0}); // pressed again while the first runs
    a->ripristina("d/altra", {1});
    EXPECT_EQ(ripristinate, (std::vector<long long>{0, 1}));
    EXPECT_TRUE(a->ripristinoInCorso("d/c"));
    for (auto& f : sospesi) f();
    sospesi.clear();
    EXPECT_FALSE(a->ripristinoInCorso("d/c"));
    EXPECT_EQ(risultati.size(), 2u);
    a->ripristina("d/c", {0}); // once done, it may be asked again
    EXPECT_EQ(ripristinate.size(), 3u);
}

// ---- The cards and lines on disk -------------------------------------------------------------

class SchedeSuDisco : public ::testing::Test {
protected:
    Prova::CartellaTemporanea tmp;
    std::string rete = tmp / "rete", registro = tmp / "registro";
    void scheda(const std::string& id, const std::string& testo) { Prova::scriviFile(rete + "/" + id + "/scheda.json", testo); }
    static std::vector<std::string> comandi(const std::vector<Json>& righe) {
        std::vector<std::string> r;
        for (const auto& j : righe) r.push_back(JSONFile::testoDi(j, "comando").value_or("?"));
        return r;
    }
};

// The day before is the calendar's: one hour after the spring switch the switch day's cards
// and lines are still yesterday's.
TEST_F(SchedeSuDisco, YesterdayIsTheCalendarDayBefore) {
    {
        Prova::Ambiente roma("TZ", "Europe/Rome");
        tzset();
        Orologio::Istante adesso;
        ASSERT_TRUE(Orologio::leggiIso("2026-03-30T00:30:00+02:00", adesso));
        scheda("2026-03-28/230000-aaaaaa", "{}");
        scheda("2026-03-29/120000-bbbbbb", "{}");
        scheda("2026-03-30/002000-cccccc", "{}");
        Prova::scriviFile(rete + "/2026-03-30/.nascosta/scheda.json", "{}");
        Prova::scriviFile(registro + "/2026-03-29.jsonl", "{\"fonte\":\"agente\",\"agente\":\"c\",\"comando\":\"cambio\"}\n");
        SchedeRete s(rete, registro);
        EXPECT_EQ(s.idRecenti(adesso), (std::vector<std::string>{"2026-03-29/120000-bbbbbb", "2026-03-30/002000-cccccc"}));
        EXPECT_EQ(comandi(s.righeDa(adesso, Orologio::Istante::min())), std::vector<std::string>{"cambio"});
    }
    tzset();
}

TEST_F(SchedeSuDisco, CardsAreTheirFolderAndNeverReachedThroughALink) {
    const auto adesso = std::chrono::system_clock::now();
    const std::string oggi = Orologio::formato("yyyy-MM-dd", adesso);
    scheda(oggi + "/100000-aaaaaa", R"({"id":"2000-01-01/000000-ffffff","agente":"claude"})");
    scheda(oggi + "/100001-bbbbbb", R"({"agente":)"); // still being written
    scheda(oggi + "/100002-cccccc", "[1]");
    Prova::scriviFile(tmp / "altrove/scheda.json", R"({"agente":"intruso"})");
    fs::create_directory_symlink(tmp / "altrove", rete + "/" + oggi + "/100003-dddddd");
    SchedeRete s(rete, registro);
    auto id = s.idRecenti(adesso);
    ASSERT_EQ(id.size(), 4u);
    auto schede = s.schede(id);
    ASSERT_EQ(schede.size(), 1u);
    EXPECT_EQ(schede[0]["id"], oggi + "/100000-aaaaaa");
    scheda(oggi + "/100001-bbbbbb", R"({"agente":"codex"})"); // now whole
    EXPECT_EQ(s.schede(id).size(), 2u);
    EXPECT_EQ(s.inMemoria(), 2u);
    fs::remove_all(rete + "/" + oggi + "/100000-aaaaaa"); // the clean-up took it
    EXPECT_EQ(s.schede(s.idRecenti(adesso)).size(), 1u);
    EXPECT_EQ(s.inMemoria(), 1u);
}

// A day folder is listed again only when its entries changed: a card folder made right after a
// listing is in the next one.
TEST_F(SchedeSuDisco, ANewCardIsListedAtOnce) {
    const auto adesso = std::chrono::system_clock::now();
    const std::string oggi = Registrazione::chiaveGiorno(adesso);
    SchedeRete s(rete, registro);
    fs::create_directories(rete + "/" + oggi);
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(s.idRecenti(adesso).size(), static_cast<size_t>(i));
        fs::create_directory(rete + "/" + oggi + "/10000" + std::to_string(i % 10) + "-aaaaa" + std::to_string(i / 10));
    }
    fs::remove_all(rete + "/" + oggi + "/100000-aaaaa0");
    EXPECT_EQ(s.idRecenti(adesso).size(), 19u);
}

// The day files are read on from where the last look stopped; a half-written line waits for
// its end; a file cut short or replaced is read again from the start.
TEST_F(SchedeSuDisco, LinesAreReadIncrementally) {
    const auto adesso = std::chrono::system_clock::now();
    const std::string file = registro + "/" + Orologio::formato("yyyy-MM-dd", adesso) + ".jsonl";
    auto riga = [](const std::string& comando, const std::string& ts, const std::string& evento = "PostToolUse") {
        return "{\"ts\":\"" + ts + "\",\"fonte\":\"agente\",\"agente\":\"claude\",\"evento\":\"" + evento +
               "\",\"comando\":\"" + comando + "\"}";
    };
    const std::string t1 = "2026-12-14T10:00:00.000Z", t2 = "2026-12-14T10:00:05.000Z";
    Prova::scriviFile(file, riga("uno", t1) + "\n" + riga("decisione", t2, "PreToolUse") + "\n" +
                                "{\"fonte\":\"file\",\"percorso\":\"/x\"}\n" + riga("due", t2).substr(0, 30));
    SchedeRete s(rete, registro);
    EXPECT_EQ(comandi(s.righeDa(adesso, Orologio::Istante::min())), std::vector<std::string>{"uno"});
    {
        std::ofstream f(file, std::ios::app);
        f << riga("due", t2).substr(30) << "\r\n" << riga("senza tempo", "ieri") << "\n";
    }
    EXPECT_EQ(comandi(s.righeDa(adesso, Orologio::Istante::min())),
              (std::vector<std::string>{"uno", "due", "senza tempo"}));
    Orologio::Istante da;
    ASSERT_TRUE(Orologio::leggiIso(t2, da));
    EXPECT_EQ(comandi(s.righeDa(adesso, da)), std::vector<std::string>{"due"});
    // Replaced by a shorter file.
    fs::remove(file);
    Prova::scriviFile(file, riga("tre", t2) + "\n");
    EXPECT_EQ(comandi(s.righeDa(adesso, Orologio::Istante::min())), std::vector<std::string>{"tre"});
}

} // namespace
