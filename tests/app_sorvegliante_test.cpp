// The request watcher without a display: heartbeat, search, queue, countdown, answers, test
// requests and hostile request files, with a clock moved by hand and a recording view.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <cmath>
#include <csignal>
#include <thread>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "file.h"
#include "lingua.h"
#include "percorsi.h"
#include "percorsi_app.h"
#include "sorvegliante.h"
#include "supporto.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Runs a Sorvegliante by hand: a test writes request files into a temporary folder, moves a fake
// clock, calls giro() for each tick and reads back answer files, the heartbeat and the diary. This
// view stands in for the confirmation window and records each call in order, so tests can check
// what was shown and when. Requests are taken in name order, one is current while the others
// queue, and each ends by rispondi() or by its countdown. Only the last two tests start the
// watcher with a Qt event loop.
struct VistaRegistrata : VistaConferma {
    Sorvegliante* s = nullptr;
    std::vector<std::string> eventi;
    // The id is read from the watcher at the moment of the call, so the current request must
    // already be set when the view is told to show it.
    void mostra() override { eventi.push_back("mostra " + (s && s->corrente() ? s->corrente()->id : "?")); }
    void nascondi() override { eventi.push_back("nascondi"); }
    void suona() override { eventi.push_back("suona"); }
};

double secondi(Orologio::Istante t) { return std::chrono::duration<double>(t.time_since_epoch()).count(); }

// The watcher is built but not started, so nothing happens between the calls a test makes.
class Sorveglia : public ::testing::Test {
protected:
    Prova::CartellaTemporanea tmp;
    std::unique_ptr<Prova::Ambiente> env;
    // A fixed start makes deadlines and heartbeat texts the same in every run.
    OrologioFinto orologio{Orologio::Istante{} + std::chrono::seconds(1'765'962'000)};
    std::unique_ptr<Sorvegliante> s;
    VistaRegistrata vista;

    void SetUp() override {
        env = std::make_unique<Prova::Ambiente>(std::map<std::string, std::optional<std::string>>{
            {"SENTORA_DATI", tmp / "dati"}, {"SENTORA_CASA", tmp / "casa"}, {"SENTORA_LINGUA", "it"}});
        // The environment has just changed, so paths remembered from an earlier test must be
        // dropped before anything asks for them; TearDown does the same once the environment is
        // released.
        PercorsiApp::dimenticaPerProve();
        Percorsi::dimenticaCasaPerProve();
        Lingua::impostaPerProve(1);
        // Only avvia() creates this folder, and most tests never call it.
        Percorsi::assicura(tmp / "dati/richieste");
        s = std::make_unique<Sorvegliante>(orologio, tmp / "dati");
        vista.s = s.get();
        s->impostaVista(&vista);
    }
    void TearDown() override {
        // The watcher holds a pointer to vista, which as a later member would be destroyed first,
        // and its paths depend on env; it therefore goes before both.
        s.reset();
        Lingua::impostaPerProve(-1);
        env.reset();
        PercorsiApp::dimenticaPerProve();
        Percorsi::dimenticaCasaPerProve();
    }
    std::string richieste() const { return tmp / "dati/richieste"; }
    double ora() const { return secondi(orologio.adesso()); }
    // The deadline is tra seconds from the fake present, negative for one already past, and is
    // fixed when this is called. The id field is a decoy: the tests expect the id to come from the
    // file name.
    Json richiesta(double tra, const std::string& motivo = "cancellazione fuori dal progetto") const {
        return Json{{"id", "ignorato"}, {"agente", "claude"}, {"progetto", "app"}, {"cwd", "/x"},
                    {"comando", "rm -rf ~/x"}, {"motivo", motivo}, {"frase", "cancellare ~/x"},
                    {"effetto", "Sparisce."}, {"bersagli", {"/home/u/x"}}, {"cartelle", Json::array()},
                    {"scadenza", ora() + tra}};
    }
    // The name is used whole, extension included, so that tests can also write names the watcher
    // must ignore.
    void scrivi(const std::string& nome, const Json& j) const { Prova::scriviFile(richieste() + "/" + nome, j.dump()); }
    std::string risposta(const std::string& id) const { return Prova::leggi(richieste() + "/" + id + ".risposta"); }
    // Tells an absent answer apart from an empty one, which risposta() alone might not.
    bool haRisposta(const std::string& id) const { return fs::exists(richieste() + "/" + id + ".risposta"); }
    std::vector<std::string> diario() const { return Prova::righe(tmp / "dati/app.log"); }
    std::string battito() const { return Prova::leggi(tmp / "dati/app-vivo"); }
    void passa(std::chrono::milliseconds quanto) {
        // Ticks every half second, as the timer runs them.
        for (auto fatto = 0ms; fatto < quanto; fatto += 500ms) {
            // The clock moves before the tick, and the last step is cut to what is left: 1200 ms
            // runs as 500, 500 and 200.
            orologio.avanza(std::min<std::chrono::milliseconds>(500ms, quanto - fatto));
            s->giro();
        }
    }
};

} // namespace

TEST(Battito, TestoPiuCortoCheSiRilegge) {
    struct Caso { double valore; const char* testo; };
    // The text is the shortest one that reads back as the same double, and it keeps a point even
    // for whole seconds.
    const Caso casi[] = {{1765962000.0, "1765962000.0"}, {1765962000.25, "1765962000.25"}, {0.1, "0.1"},
                         {1765962000.123456, "1765962000.123456"}};
    for (const Caso& c : casi) EXPECT_EQ(Sorvegliante::testoBattito(c.valore), c.testo);
    // This has more digits than a double can hold at this size, where neighbouring values are
    // about 0.00000024 apart. The round trip is checked against the stored value, not against the
    // digits written here.
    const double strano = 1765962123.4567891;
    const std::string t = Sorvegliante::testoBattito(strano);
    EXPECT_EQ(std::stod(t), strano);
    EXPECT_NE(t.find('.'), std::string::npos);
}

TEST_F(Sorveglia, BattitoOgniDueSecondiSulTempoMonotono) {
    // The first tick writes at once, without waiting for two seconds to pass.
    s->giro();
    const double primo = ora();
    EXPECT_EQ(battito(), Sorvegliante::testoBattito(primo));
    struct stat st {};
    ASSERT_EQ(::stat((tmp / "dati/app-vivo").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    for (int i = 0; i < 3; ++i) {  // 0.5, 1.0, 1.5 s
        orologio.avanza(500ms);
        s->giro();
        // Before two seconds have passed the file keeps its first text; at exactly 2.0 s it is
        // written again.
        EXPECT_EQ(battito(), Sorvegliante::testoBattito(primo)) << i;
    }
    orologio.avanza(500ms);  // 2.0 s
    s->giro();
    EXPECT_EQ(battito(), Sorvegliante::testoBattito(ora()));
    EXPECT_EQ(battito().find('\n'), std::string::npos);

    // The user sets the wall clock back an hour: the heartbeat goes on every 2 s all the same.
    orologio.spostaMuro(-std::chrono::hours(1));
    orologio.avanza(2000ms);
    s->giro();
    // The interval is measured on the monotonic clock but the text carries wall time, so the file
    // now holds a time 3596 s before the first heartbeat.
    EXPECT_EQ(battito(), Sorvegliante::testoBattito(ora()));
    EXPECT_DOUBLE_EQ(std::stod(battito()), ora());
}

TEST_F(Sorveglia, DueRichiesteInOrdineLaSecondaDentroLaRisposta) {
    // Written in reverse, so that only sorting by name can bring the "100000" request first.
    scrivi("20261217-100001-bbbbbbbb.json", richiesta(60));
    scrivi("20261217-100000-aaaaaaaa.json", richiesta(60));
    s->giro();
    ASSERT_TRUE(s->corrente());
    EXPECT_EQ(s->corrente()->id, "20261217-100000-aaaaaaaa");
    // The current request is not counted in the queue.
    EXPECT_EQ(s->inCoda(), 1u);
    // The next request is shown inside this call, with no tick in between; the old one is hidden
    // before the new one appears.
    s->rispondi(ProtocolloConferma::Risposta::consenti);
    ASSERT_TRUE(s->corrente());
    EXPECT_EQ(s->corrente()->id, "20261217-100001-bbbbbbbb");
    EXPECT_EQ(vista.eventi, (std::vector<std::string>{"mostra 20261217-100000-aaaaaaaa", "suona", "nascondi",
                                                      "mostra 20261217-100001-bbbbbbbb", "suona"}));
    EXPECT_EQ(risposta("20261217-100000-aaaaaaaa"), "consenti");
    EXPECT_FALSE(haRisposta("20261217-100001-bbbbbbbb"));
    // Request files are left where they are, for the hook to archive; none is taken twice.
    EXPECT_TRUE(fs::exists(richieste() + "/20261217-100000-aaaaaaaa.json"));
    s->rispondi(ProtocolloConferma::Risposta::blocca);
    // Both request files are still in the folder during these ticks and must not come back.
    passa(2000ms);
    EXPECT_FALSE(s->corrente());
    EXPECT_EQ(risposta("20261217-100001-bbbbbbbb"), "blocca");
    EXPECT_EQ(diario().size(), 2u);
}

TEST_F(Sorveglia, ScadenzaPassataMaiMostrataNeRisposta) {
    // A deadline equal to the present already counts as past.
    scrivi("a.json", richiesta(0));
    scrivi("b.json", richiesta(-30));
    s->giro();
    EXPECT_FALSE(s->corrente());
    // Rewritten with a future deadline, still ignored for the whole run.
    scrivi("a.json", richiesta(60));
    // The name was remembered when it was first refused, so new content under the same name is not
    // looked at.
    passa(1000ms);
    EXPECT_FALSE(s->corrente());
    EXPECT_FALSE(haRisposta("a"));
    EXPECT_FALSE(haRisposta("b"));
    EXPECT_TRUE(vista.eventi.empty());
}

TEST_F(Sorveglia, CampiMancantiEValoriDiAltroTipo) {
    // Wrong types are never converted: a numeric agent becomes "?", one bad entry empties the
    // whole target list, and a text in place of a list gives none. A missing sentence falls back
    // to the reason.
    Json senza{{"scadenza", ora() + 60}, {"motivo", "regola X"}, {"agente", 5}, {"bersagli", {"/a", 3}},
               {"cartelle", "documenti"}};
    scrivi(".json", senza);
    s->giro();
    ASSERT_TRUE(s->corrente());
    const Richiesta& r = *s->corrente();
    // The id is the file name without ".json", here nothing at all, and the answer is still
    // written next to it as ".risposta".
    EXPECT_EQ(r.id, "");
    EXPECT_EQ(r.agente, "?");
    EXPECT_EQ(r.progetto, "?");
    EXPECT_EQ(r.frase, "regola X");
    EXPECT_EQ(r.comando, "");
    EXPECT_TRUE(r.bersagli.empty());
    EXPECT_TRUE(r.cartelle.empty());
    s->rispondi(ProtocolloConferma::Risposta::blocca);
    EXPECT_EQ(Prova::leggi(richieste() + "/.risposta"), "blocca");
    // The comparison skips the first 21 characters of the line, which come before the message.
    EXPECT_EQ(diario().back().substr(21), "blocco: ? regola X → blocca");

    // Only ".json" exactly: answers, temporary files, other cases and the archive are no requests.
    scrivi("c.JSON", richiesta(60));
    scrivi("d.json.sentora-tmp-abc123", richiesta(60));
    scrivi("e.risposta", richiesta(60));
    Percorsi::assicura(richieste() + "/archivio");
    scrivi("archivio/f.json", richiesta(60));
    passa(1000ms);
    EXPECT_FALSE(s->corrente());
}

TEST_F(Sorveglia, ContoAllaRovesciaFinoABlocca) {
    scrivi("r.json", richiesta(60));
    s->giro();
    EXPECT_EQ(s->restanti(), 60);
    passa(500ms);
    // The seconds left are rounded up: 59.5 shows as 60 and 0.5 as 1, so 0 appears only when time
    // is really over.
    EXPECT_EQ(s->restanti(), 60);
    passa(59000ms);  // 59.5 s in
    EXPECT_EQ(s->restanti(), 1);
    EXPECT_FALSE(haRisposta("r"));
    // The wall clock moving back does not stretch the countdown.
    orologio.spostaMuro(-std::chrono::hours(1));
    passa(500ms);  // 60.0 s
    EXPECT_EQ(s->restanti(), 0);
    EXPECT_FALSE(s->corrente());
    // Nobody answered: running out of time writes "blocca" and a diary line just as a click would.
    EXPECT_EQ(risposta("r"), "blocca");
    ASSERT_EQ(diario().size(), 1u);
    EXPECT_EQ(diario()[0].substr(21), "blocco: claude cancellazione fuori dal progetto → blocca");
}

TEST_F(Sorveglia, ScaduteInCodaMostrateEBloccateNelloStessoGiro) {
    scrivi("1.json", richiesta(60));
    scrivi("2.json", richiesta(30));
    scrivi("3.json", richiesta(120));  // clamped to 60
    s->giro();
    orologio.avanza(61s);  // no tick ran meanwhile (a suspended machine)
    // Countdowns run from when a request is taken, not from when it is shown, so the queued ones
    // have expired too. Each is still shown and announced before it is blocked, which gives three
    // sounds in a single tick.
    s->giro();
    EXPECT_EQ(risposta("1"), "blocca");
    EXPECT_EQ(risposta("2"), "blocca");
    EXPECT_EQ(risposta("3"), "blocca");
    EXPECT_FALSE(s->corrente());
    EXPECT_EQ(std::count(vista.eventi.begin(), vista.eventi.end(), "suona"), 3);
}

TEST_F(Sorveglia, ScadenzeStraneScartateOLimitate) {
    struct Caso { std::string nome; Json scadenza; std::optional<int> restanti; };
    // Far deadlines are cut to 60 s rather than refused, 0.2 s rounds up to 1, and a value that is
    // not a number is dropped even if it could be read as one, such as digits in quotes or true.
    const Caso casi[] = {
        {"lontana", ora() + 1e12, 60},
        {"anno3000", 32503680000.0, 60},
        {"poco-oltre", ora() + 61.5, 60},
        {"testo", "1765962060", std::nullopt},
        {"vero", true, std::nullopt},
        {"nulla", nullptr, std::nullopt},
        {"breve", ora() + 0.2, 1},
    };
    for (const Caso& c : casi) {
        Json j = richiesta(60);
        j["scadenza"] = c.scadenza;
        scrivi(c.nome + ".json", j);
        s->giro();
        if (c.restanti) {
            ASSERT_TRUE(s->corrente()) << c.nome;
            EXPECT_EQ(s->restanti(), *c.restanti) << c.nome;
            // Answering empties the screen, so the next case becomes current instead of joining
            // the queue.
            s->rispondi(ProtocolloConferma::Risposta::blocca);
        } else {
            EXPECT_FALSE(s->corrente()) << c.nome;
        }
    }
    // Not a number JSON can carry: written by hand, the file does not parse and is dropped.
    Prova::scriviFile(richieste() + "/nan.json", R"({"scadenza": NaN})");
    Prova::scriviFile(richieste() + "/inf.json", R"({"scadenza": 1e400})");
    s->giro();
    EXPECT_FALSE(s->corrente());
}

TEST_F(Sorveglia, FileOstiliScartatiSenzaBloccare) {
    // A FIFO, a link to a good request, a folder and a 300 KiB file: none may stall the tick.
    ASSERT_EQ(::mkfifo((richieste() + "/a-fifo.json").c_str(), 0600), 0);
    scrivi("fuori.txt", richiesta(60));
    // The target holds a valid request, so it is the link itself that must be refused.
    fs::create_symlink(richieste() + "/fuori.txt", richieste() + "/b-link.json");
    fs::create_directory(richieste() + "/c-cartella.json");
    Json grande = richiesta(60);
    grande["effetto"] = std::string(300 * 1024, 'x');
    scrivi("d-grande.json", grande);
    Prova::scriviFile(richieste() + "/e-rotto.json", "{\"scadenza\":");
    Prova::scriviFile(richieste() + "/f-lista.json", "[1,2]");
    // This name sorts last, so every bad entry comes before it and must not stop the scan.
    scrivi("z-buona.json", richiesta(60));
    // If the tick hangs, the signal ends the process after five seconds instead of leaving the
    // suite stuck.
    alarm(5);
    s->giro();
    alarm(0);
    ASSERT_TRUE(s->corrente());
    EXPECT_EQ(s->corrente()->id, "z-buona");
    EXPECT_EQ(s->inCoda(), 0u);
    // Just under the cap is still read.
    Json limite = richiesta(60);
    // With the field empty, the dump gives the size of everything else. Each added letter is one
    // byte, so the file reaches exactly maxRichiesta, which is still accepted.
    limite["effetto"] = "";
    const size_t resto = ProtocolloConferma::maxRichiesta - limite.dump().size();
    limite["effetto"] = std::string(resto, 'y');
    ASSERT_EQ(limite.dump().size(), ProtocolloConferma::maxRichiesta);
    scrivi("zz-al-limite.json", limite);
    s->giro();
    // z-buona has not been answered, so the new request waits behind it.
    EXPECT_EQ(s->inCoda(), 1u);
}

TEST_F(Sorveglia, RichiestaDiProvaDietroQuellaVera) {
    scrivi("vera.json", richiesta(60));
    s->giro();
    // A test request waits its turn and does not replace a real one on screen.
    s->mostraProva();
    EXPECT_EQ(s->corrente()->id, "vera");
    EXPECT_EQ(s->inCoda(), 1u);
    s->rispondi(ProtocolloConferma::Risposta::consenti);
    ASSERT_TRUE(s->corrente());
    // A copy, because the current request changes with the answer given below.
    const Richiesta prova = *s->corrente();
    EXPECT_TRUE(prova.prova);
    EXPECT_EQ(prova.id.rfind("prova-", 0), 0u);
    // "prova-" is six characters, followed by six more.
    EXPECT_EQ(prova.id.size(), 12u);
    EXPECT_EQ(prova.agente, "claude");
    // A believable slip, worded as the check words it: a folder beside the project.
    EXPECT_EQ(prova.progetto, "sito-web");
    EXPECT_EQ(prova.comando, "rm -rf ../vecchio-sito");
    // The target is the absolute form of the relative path in the command, as seen from a project
    // inside the projects folder.
    EXPECT_EQ(prova.bersagli, std::vector<std::string>{PercorsiApp::cartellaProgetti() + "/vecchio-sito"});
    EXPECT_EQ(prova.frase, "cancellare una cartella fuori dal progetto sito-web");
    EXPECT_EQ(prova.motivo, "cancellazione fuori dal progetto");
    EXPECT_TRUE(prova.cartelle.empty());
    EXPECT_EQ(s->restanti(), 60);
    s->rispondi(ProtocolloConferma::Risposta::blocca);
    // The answer to a test is kept in memory for the caller, since there is no answer file.
    EXPECT_EQ(s->ultimaProva(), ProtocolloConferma::Risposta::blocca);
    // Nothing of it on disk: the folder holds the real request and its answer only.
    auto nomi = File::nomi(richieste());
    // The listing's order is not relied on, so the names are sorted before comparing.
    std::sort(nomi.begin(), nomi.end());
    EXPECT_EQ(nomi, (std::vector<std::string>{"vera.json", "vera.risposta"}));
    ASSERT_EQ(diario().size(), 2u);
    EXPECT_EQ(diario()[1].substr(21), "blocco: claude cancellazione fuori dal progetto → blocca (prova)");
}

TEST_F(Sorveglia, DueProveDiFilaVinceLUltimaRisposta) {
    s->mostraProva();
    s->rispondi(ProtocolloConferma::Risposta::consenti);
    EXPECT_EQ(s->ultimaProva(), ProtocolloConferma::Risposta::consenti);
    s->mostraProva();
    // Starting a new test clears the previous result, so a caller cannot mistake an old answer for
    // the new one.
    EXPECT_EQ(s->ultimaProva(), std::nullopt);
    // The previous test is still on screen, so this one queues; the two answers below go to one
    // each, and the later one stays.
    s->mostraProva();
    s->rispondi(ProtocolloConferma::Risposta::consenti);
    ASSERT_TRUE(s->corrente());
    s->rispondi(ProtocolloConferma::Risposta::blocca);
    EXPECT_EQ(s->ultimaProva(), ProtocolloConferma::Risposta::blocca);
    // A test request counts down like a real one.
    s->mostraProva();
    // 120 ticks of half a second. The result was cleared when the test began, so "blocca" below
    // comes from the countdown.
    passa(60000ms);
    EXPECT_FALSE(s->corrente());
    EXPECT_EQ(s->ultimaProva(), ProtocolloConferma::Risposta::blocca);
}

TEST_F(Sorveglia, RispondereSenzaRichiestaNonFaNulla) {
    // With nothing on screen the call leaves no trace: no diary file and no call to the view.
    s->rispondi(ProtocolloConferma::Risposta::consenti);
    EXPECT_FALSE(fs::exists(tmp / "dati/app.log"));
    EXPECT_TRUE(vista.eventi.empty());
}

TEST_F(Sorveglia, IlDiarioRestaUnaRigaPerRisposta) {
    scrivi("r.json", richiesta(60, "riga\nfinta\r\x1b[31m"));
    s->giro();
    s->rispondi(ProtocolloConferma::Risposta::blocca);
    const auto righe = diario();
    ASSERT_EQ(righe.size(), 1u);
    // Newline, carriage return and escape each become one space, hence the two spaces before
    // "[31m". A raw newline would split the entry and let the request's text pass for a line of
    // its own.
    EXPECT_EQ(righe[0].substr(21), "blocco: claude riga finta  [31m → blocca");
}

TEST_F(Sorveglia, AvviaCreaLaCartellaEBatteSubito) {
    int argc = 1;
    char nome[] = "prova";
    char* argv[] = {nome, nullptr};
    QCoreApplication app(argc, argv);
    // Removed so that avvia() has to create it, with access for the owner only.
    fs::remove_all(tmp / "dati/richieste");
    s->avvia();
    EXPECT_TRUE(s->avviato());
    struct stat st {};
    ASSERT_EQ(::stat(richieste().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // No event loop has run yet, so the heartbeat was written by avvia() itself and not by the
    // timer.
    EXPECT_FALSE(battito().empty());
    s->avvia();  // once only
    EXPECT_TRUE(s->avviato());
}

TEST_F(Sorveglia, UnaRichiestaNuovaVaAVideoSenzaAttendereIlGiro) {
    int argc = 1;
    char nome[] = "prova";
    char* argv[] = {nome, nullptr};
    QCoreApplication app(argc, argv);
    // Ticks an hour apart: only the watch of the folder can find the request.
    Sorvegliante lento(orologio, tmp / "dati", 60, nullptr, std::chrono::hours(1));
    VistaRegistrata v;
    v.s = &lento;
    lento.impostaVista(&v);
    lento.avvia();
    EXPECT_FALSE(lento.corrente());
    // Written as the hook does: a temporary name, then the rename.
    Prova::scriviFile(richieste() + "/n.json.sentora-tmp-x", richiesta(60).dump());
    fs::rename(richieste() + "/n.json.sentora-tmp-x", richieste() + "/n.json");
    // Real time, not the fake clock: folder notifications arrive through the event loop when the
    // system sends them. The loop leaves as soon as the request shows up, and five seconds is only
    // the upper bound.
    const auto fine = std::chrono::steady_clock::now() + 5s;
    while (!lento.corrente() && std::chrono::steady_clock::now() < fine) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        std::this_thread::sleep_for(5ms);
    }
    ASSERT_TRUE(lento.corrente());
    EXPECT_EQ(lento.corrente()->id, "n");
    EXPECT_EQ(v.eventi, (std::vector<std::string>{"mostra n", "suona"}));
    // Answers written by the app change the folder too, and show nothing new.
    lento.rispondi(ProtocolloConferma::Risposta::consenti);
    // Gives the notification for the answer file time to arrive. n.json is still in the folder, so
    // the new scan meets it again and must not take it.
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(lento.corrente());
}
