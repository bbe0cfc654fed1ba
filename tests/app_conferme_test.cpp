// The app's memory of its answers and its confirmation socket: which questions it confirms
// (its own answer, once, fresh; the permission it granted, to the expiry agreed), and the
// socket end to end with the hook's own client, whose check of the listener's program is
// pointed at this test program (the only one listening here).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <climits>
#include <filesystem>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

#include "canale_app.h"
#include "canale_conferme.h"
#include "conferme.h"
#include "json_file.h"
#include "supporto.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr double T = 1800000000;

// One question and the reply's "confermata"; the reply must carry the question's nonce.
bool confermata(Conferme& c, const Json& domanda, double adesso) {
    auto r = JSONFile::analizza(c.rispondi(*JSONFile::testo(domanda), adesso));
    EXPECT_TRUE(r && r->is_object());
    if (!r || !r->is_object()) return false;
    EXPECT_EQ((*r)["nonce"], domanda.is_object() ? domanda.value("nonce", "") : "");
    return (*r)["confermata"] == true;
}

Json risposta(const std::string& id, const std::string& parola, std::optional<double> scadenza = std::nullopt) {
    return CanaleApp::domandaRisposta(id, parola, CanaleApp::nonce(), scadenza);
}

} // namespace

TEST(Conferme, SoloLaPropriaRispostaUnaVoltaEFinchEFresca) {
    struct Caso {
        std::string nome;
        Json domanda;
        double adesso;
        bool attesa;
    };
    Conferme c;
    c.ricorda("a", ProtocolloConferma::Risposta::consenti, {}, T);
    c.ricorda("b", ProtocolloConferma::Risposta::blocca, {}, T);
    c.ricorda("v", ProtocolloConferma::Risposta::consenti, {}, T);
    c.ricorda("d", ProtocolloConferma::Risposta::consenti10, {"documenti", "/casa/Progetti"}, T);
    c.ricorda("e", ProtocolloConferma::Risposta::consenti10, {"scrivania"}, T);
    c.ricorda("n", ProtocolloConferma::Risposta::consenti, {}, T);
    const Caso casi[] = {
        {"another word than ours", risposta("b", "consenti"), T + 1, false},
        {"an id we never answered", risposta("zz", "consenti"), T + 1, false},
        {"our answer", risposta("a", "consenti"), T + 1, true},
        {"the same answer again", risposta("a", "consenti"), T + 1, false},
        {"ten minutes asked for a plain allow", risposta("n", "consenti", T + 600), T + 1, false},
        {"an expiry far ahead", risposta("e", "consenti-10", T + 3600), T + 1, false},
        {"the ten minutes agreed", risposta("d", "consenti-10", T + 601), T + 1, true},
        {"no nonce", Json{{"domanda", "risposta"}, {"id", "d"}, {"parola", "consenti-10"}}, T + 1, false},
        {"not an object", Json::array({1}), T + 1, false},
        {"the permission granted", CanaleApp::domandaPermesso("documenti", T + 601, "n1"), T + 2, true},
        {"the permission of the other folder", CanaleApp::domandaPermesso("/casa/Progetti", T + 601, "n2"), T + 2, true},
        {"another expiry", CanaleApp::domandaPermesso("documenti", T + 700, "n3"), T + 2, false},
        {"a folder never granted", CanaleApp::domandaPermesso("scrivania", T + 3600, "n4"), T + 2, false},
        {"an answer gone stale", risposta("v", "consenti"), T + Conferme::validita + 1, false},
        {"the permission run out", CanaleApp::domandaPermesso("documenti", T + 601, "n5"), T + 602, false},
        {"whether the app runs", CanaleApp::domandaVivo("n6"), T + 3, true},
        {"whether it runs, without a nonce", Json{{"domanda", "vivo"}}, T + 3, false},
    };
    for (const Caso& k : casi) EXPECT_EQ(confermata(c, k.domanda, k.adesso), k.attesa) << k.nome;
}

class Canale : public ::testing::Test {
protected:
    Prova::CartellaTemporanea tmp;
    int argc = 1;
    char nome[6] = "prova";
    char* argv[2] = {nome, nullptr};
    std::unique_ptr<QCoreApplication> app;
    void SetUp() override { app = std::make_unique<QCoreApplication>(argc, argv); }
    void TearDown() override { app.reset(); }

    static std::string questoProgramma() {
        char buf[PATH_MAX + 1];
        ssize_t n = ::readlink("/proc/self/exe", buf, PATH_MAX);
        return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
    }
    // Asks from another thread while this one runs the app's event loop.
    CanaleApp::Esito chiedi(const Json& domanda, const std::string& socket, const std::string& programma,
                            const std::string& dati = "") {
        const std::string cartella = dati.empty() ? tmp / "dati" : dati;
        auto f = std::async(std::launch::async,
                            [&] { return CanaleApp::chiedi(domanda, socket, programma, cartella, 3000); });
        while (f.wait_for(5ms) != std::future_status::ready) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return f.get();
    }
};

TEST_F(Canale, IlGancioChiedeLAppRispondeSoloPerSe) {
    Conferme conferme;
    const std::string socket = CanaleApp::percorsoPer(tmp / "dati");
    EXPECT_EQ(socket, tmp / "dati/conferme.sock");
    EXPECT_EQ(chiedi(risposta("a", "consenti"), socket, questoProgramma()), CanaleApp::Esito::nessunaApp);

    // A stale socket file at the path is replaced.
    Prova::scriviFile(socket, "vecchio");
    CanaleConferme canale(conferme, tmp / "dati", [] { return T + 1; });
    ASSERT_TRUE(canale.avvia());
    struct stat st {};
    ASSERT_EQ(::lstat(socket.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    conferme.ricorda("a", ProtocolloConferma::Risposta::consenti, {}, T);
    // The listener must be the app of the hook's bundle: here, this very program.
    EXPECT_EQ(chiedi(risposta("a", "consenti"), socket, "/altrove/Sentora.app/Contents/MacOS/Sentora"),
              CanaleApp::Esito::estranea);
    EXPECT_EQ(chiedi(risposta("a", "consenti"), socket, ""), CanaleApp::Esito::estranea);
    EXPECT_EQ(chiedi(risposta("a", "blocca"), socket, questoProgramma()), CanaleApp::Esito::negata);
    EXPECT_EQ(chiedi(risposta("a", "consenti"), socket, questoProgramma()), CanaleApp::Esito::confermata);
    EXPECT_EQ(chiedi(risposta("a", "consenti"), socket, questoProgramma()), CanaleApp::Esito::negata) << "once only";

    canale.ferma();
    EXPECT_FALSE(fs::exists(socket));
    EXPECT_EQ(chiedi(risposta("a", "consenti"), socket, questoProgramma()), CanaleApp::Esito::nessunaApp);
}

// A deep data folder gets a short socket name of its own; two folders never share one.
TEST(CanaleApp, PercorsiCortiPerCartelleProfonde) {
    const std::string profonda = "/tmp/" + std::string(120, 'x');
    const std::string a = CanaleApp::percorsoPer(profonda), b = CanaleApp::percorsoPer(profonda + "y");
    EXPECT_LT(a.size(), 100u);
    EXPECT_EQ(a.rfind("/tmp/sentora-" + std::to_string(::getuid()) + "-", 0), 0u) << a;
    EXPECT_NE(a, b);
    // The app of a bundle is found from a helper's place in it, and only there.
    Prova::CartellaTemporanea tmp;
    const std::string bundle = tmp / "Sentora.app";
    Prova::scriviFile(bundle + "/Contents/Helpers/sentora-hook", "");
    Prova::scriviFile(bundle + "/Contents/MacOS/Sentora", "");
    EXPECT_EQ(CanaleApp::programmaAppPer(bundle + "/Contents/Helpers/sentora-hook"), bundle + "/Contents/MacOS/Sentora");
    EXPECT_EQ(CanaleApp::programmaAppPer(tmp / "sentora-hook"), "");
}
