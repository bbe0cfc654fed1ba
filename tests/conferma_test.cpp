// The confirmation exchange: heartbeat, request file, answer reading, polling, archive;
// and the whole road played end to end against the built hook, with this test as the app.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <mutex>
#include <set>
#include <chrono>
#include <filesystem>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "canale_app.h"
#include "cartelle_protette.h"
#include "controllo.h"
#include "json_file.h"
#include "lingua.h"
#include "percorsi.h"
#include "registrazione.h"
#include "rete_sicurezza.h"
#include "supporto.h"

using Prova::Ambiente;
using Prova::CartellaTemporanea;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Sets the file's modification time `secondi` from now (negative: in the past).
void tocca(const std::string& percorso, double secondi) {
    if (!Percorsi::esiste(percorso)) Prova::scriviFile(percorso, "1");
    auto t = std::chrono::system_clock::now() + std::chrono::duration_cast<std::chrono::nanoseconds>(
                                                   std::chrono::duration<double>(secondi));
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
    struct timespec tempi[2];
    tempi[0].tv_sec = tempi[1].tv_sec = ns / 1000000000;
    tempi[0].tv_nsec = tempi[1].tv_nsec = ns % 1000000000;
    ASSERT_EQ(utimensat(AT_FDCWD, percorso.c_str(), tempi, 0), 0);
}

std::vector<std::string> nomiIn(const std::string& cartella) {
    std::vector<std::string> nomi;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(cartella, ec)) nomi.push_back(e.path().filename().string());
    std::sort(nomi.begin(), nomi.end());
    return nomi;
}

Controllo::Rischio rischioDiProva() {
    return Controllo::Rischio{"cancellazione fuori dal progetto", "cancellare un file fuori dal progetto app",
                              "Sta lavorando su app", {"/w/x"}, "rm ../x", {}};
}

class Scambio : public ::testing::Test {
protected:
    CartellaTemporanea tmp;
    std::unique_ptr<Ambiente> env;
    void SetUp() override {
        env = std::make_unique<Ambiente>(std::map<std::string, std::optional<std::string>>{
            {"SENTORA_DATI", tmp / "dati"}, {"SENTORA_CASA", tmp / "casa"},
            {"SENTORA_CARTELLA_PROGETTI", tmp / "casa/Projects"}});
        Percorsi::dimenticaCasaPerProve();
    }
    void TearDown() override {
        env.reset();
        Percorsi::dimenticaCasaPerProve();
    }
};

} // namespace

TEST_F(Scambio, BattitoVivoSoloTraMenoDueEDieciSecondi) {
    EXPECT_FALSE(Controllo::battitoVivo(std::chrono::system_clock::now())) << "no heartbeat file";
    struct Caso { double eta; bool viva; };
    const Caso casi[] = {{-9, true}, {-0.2, true}, {-11, false}, {-60, false},
                         {1.5, true}, {3, false}, {3600, false}};
    for (const Caso& c : casi) {
        tocca(Percorsi::appViva(), c.eta);
        EXPECT_EQ(Controllo::battitoVivo(std::chrono::system_clock::now()), c.viva) << "heartbeat at " << c.eta << " s";
    }
}

// Where the heartbeat alone says off, the app's own reply on its socket decides; where it
// says on, the socket is never asked.
TEST_F(Scambio, AppVivaSeIlBattitoOLAppStessaLoDicono) {
    using CanaleApp::Esito;
    struct Caso {
        std::optional<double> battito; // seconds from now; nothing: no file
        Esito canale;
        bool viva, chiesta;
    };
    const Caso casi[] = {
        {-1, Esito::nessunaApp, true, false},
        {std::nullopt, Esito::confermata, true, true},
        {std::nullopt, Esito::negata, true, true}, // an app that knows no such question still replied
        {std::nullopt, Esito::nessunaApp, false, true},
        {-60, Esito::confermata, true, true},
        {-60, Esito::senzaRisposta, false, true},
        {-60, Esito::estranea, false, true},
        {-60, Esito::altraCartella, false, true},
        {3600, Esito::nessunaApp, false, true}, // a heartbeat far ahead proves nothing alone
        {3600, Esito::confermata, true, true},
    };
    for (const Caso& c : casi) {
        fs::remove(Percorsi::appViva());
        if (c.battito) tocca(Percorsi::appViva(), *c.battito);
        std::vector<Json> domande;
        const bool viva = Controllo::appViva([&](const Json& d) {
            domande.push_back(d);
            return c.canale;
        });
        EXPECT_EQ(viva, c.viva) << c.battito.value_or(-1e9) << " " << CanaleApp::descrizione(c.canale);
        ASSERT_EQ(domande.size(), c.chiesta ? 1u : 0u);
        if (c.chiesta) {
            EXPECT_EQ(domande[0]["domanda"], "vivo");
            EXPECT_EQ(JSONFile::testoDi(domande[0], "nonce").value_or("").size(), 32u);
        }
    }
}

TEST_F(Scambio, RispostaLettaSenzaBloccarsi) {
    const std::string p = tmp / "r.risposta";
    struct Caso { std::string contenuto; std::optional<std::string> parola; };
    const Caso casi[] = {
        {"consenti\n", "consenti"},
        {"  consenti-10 \r\n", "consenti-10"},
        {"blocca", "blocca"},
        {"", "blocca"},
        {" \n\t ", "blocca"},
        {"Consenti", "Consenti"},                    // not an allow word: the check blocks it
        {std::string(64, ' ') + "x", "blocca"},      // longer than any answer
        {"consenti\xff", "consenti\xEF\xBF\xBD"},    // invalid bytes replaced
    };
    for (const Caso& c : casi) {
        Prova::scriviFile(p, c.contenuto);
        EXPECT_EQ(ProtocolloConferma::leggiRisposta(p), c.parola) << "[" << c.contenuto << "]";
    }
    fs::remove(p);
    EXPECT_EQ(ProtocolloConferma::leggiRisposta(p), std::nullopt) << "no answer yet";

    // A planted FIFO must neither hang the hook nor count as an answer to wait for.
    ASSERT_EQ(mkfifo(p.c_str(), 0600), 0);
    EXPECT_EQ(ProtocolloConferma::leggiRisposta(p), "blocca");
    fs::remove(p);
    // A link to a file that says "consenti" is not the app's answer.
    Prova::scriviFile(tmp / "altrove", "consenti");
    fs::create_symlink(tmp / "altrove", p);
    EXPECT_EQ(ProtocolloConferma::leggiRisposta(p), "blocca");
    fs::remove(p);
    fs::create_directory(p);
    EXPECT_EQ(ProtocolloConferma::leggiRisposta(p), "blocca");
}

TEST_F(Scambio, RichiestaConLeSueUndiciChiavi) {
    Lingua::impostaPerProve(1);
    Controllo::Rischio r = rischioDiProva();
    r.bersagli.clear();
    for (int i = 0; i < 12; ++i) r.bersagli.push_back("/w/f" + std::to_string(i));
    r.comando = std::string(450, 'a');
    r.cartelle = {"documenti"};
    const std::string cwd = tmp / "casa/Projects/app/src";
    Json j = Controllo::richiesta("20261217-101010-abcdef01", "claude", cwd, r, 1234.5).json();
    EXPECT_EQ(j.size(), 11u);
    EXPECT_EQ(j["id"], "20261217-101010-abcdef01");
    EXPECT_EQ(j["agente"], "claude");
    EXPECT_EQ(j["progetto"], "app");
    EXPECT_EQ(j["cwd"], cwd);
    EXPECT_EQ(j["comando"], std::string(400, 'a') + "…");
    EXPECT_EQ(j["motivo"], r.motivo);
    EXPECT_EQ(j["frase"], r.frase);
    EXPECT_EQ(j["effetto"], r.effetto);
    ASSERT_EQ(j["bersagli"].size(), 10u);
    EXPECT_EQ(j["bersagli"][9], "/w/f9");
    EXPECT_DOUBLE_EQ(j["scadenza"].get<double>(), 1234.5);
    EXPECT_EQ(j["cartelle"], Json::array({"documenti"}));

    r.comando = "   ";
    EXPECT_EQ(Controllo::richiesta("x", "codex", cwd, r, 0).comando, "");
    r.comando = "mysql -u root -psegretissima";
    EXPECT_EQ(Controllo::richiesta("x", "codex", cwd, r, 0).comando, "mysql -u root -p•••");
    Lingua::impostaPerProve(-1);
}

TEST_F(Scambio, IdDiversiNelloStessoSecondo) {
    auto adesso = std::chrono::system_clock::now();
    std::string a = Controllo::nuovoId(adesso), b = Controllo::nuovoId(adesso);
    EXPECT_NE(a, b);
    ASSERT_EQ(a.size(), 24u);
    for (size_t i = 0; i < a.size(); ++i) {
        char c = a[i];
        if (i == 8 || i == 15) EXPECT_EQ(c, '-') << a;
        else if (i < 15) EXPECT_TRUE(c >= '0' && c <= '9') << a;
        else EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << a;
    }
}

// The app's part, played by a thread: wait for the request file, check it, answer.
TEST_F(Scambio, RispostaPresaEArchiviata) {
    const std::string richieste = Percorsi::richieste();
    Json vista;
    std::thread app([&] {
        for (int i = 0; i < 400; ++i) {
            for (const std::string& n : nomiIn(richieste))
                if (Prova::leggi(richieste + "/" + n).size() && n.size() > 5 && n.substr(n.size() - 5) == ".json") {
                    vista = *JSONFile::leggi(richieste + "/" + n);
                    Prova::scriviFile(richieste + "/" + n.substr(0, n.size() - 5) + ".risposta", "consenti-10\n");
                    return;
                }
            std::this_thread::sleep_for(10ms);
        }
    });
    Json domanda;
    Controllo::Tempi tempi;
    tempi.chiedi = [&](const Json& d) {
        domanda = d;
        return CanaleApp::Esito::confermata;
    };
    double scadenzaPermesso = 0;
    auto prima = std::chrono::steady_clock::now();
    auto esito = Controllo::chiediAllApp("codex", tmp / "casa/Projects/app", rischioDiProva(), tempi, &scadenzaPermesso);
    app.join();
    EXPECT_EQ(esito, "consenti-10");
    EXPECT_LT(std::chrono::steady_clock::now() - prima, 2s);
    ASSERT_TRUE(vista.is_object());
    double adesso = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    EXPECT_NEAR(vista["scadenza"].get<double>(), adesso + 60, 3);
    const std::string id = vista["id"];
    // The app is asked about this very answer, with a fresh nonce and the expiry to grant.
    EXPECT_EQ(domanda["domanda"], "risposta");
    EXPECT_EQ(domanda["id"], id);
    EXPECT_EQ(domanda["parola"], "consenti-10");
    EXPECT_EQ(domanda["nonce"].get<std::string>().size(), 32u);
    EXPECT_NEAR(domanda["scadenza"].get<double>(), adesso + 600, 3);
    EXPECT_EQ(scadenzaPermesso, domanda["scadenza"].get<double>());
    EXPECT_EQ(nomiIn(richieste), std::vector<std::string>{"archivio"});
    EXPECT_EQ(nomiIn(Percorsi::archivioRichieste()), (std::vector<std::string>{id + ".json", id + ".risposta"}));
}

// An allowing word counts only with the app's confirmation; a refusal needs none.
TEST_F(Scambio, SoloLaConfermaDellAppFaDiUnaRispostaUnConsenso) {
    struct Caso {
        std::string parola;
        CanaleApp::Esito app;
        std::string esito;
        std::string nota; // "" for none
    };
    const Caso casi[] = {
        {"consenti", CanaleApp::Esito::confermata, "consenti", ""},
        {"consenti", CanaleApp::Esito::negata, "non-confermata", "l'app non la conferma"},
        {"consenti", CanaleApp::Esito::nessunaApp, "non-confermata", "nessuna app in ascolto"},
        {"consenti-10", CanaleApp::Esito::estranea, "non-confermata", "in ascolto non c'è l'app di Sentora"},
        {"consenti-10", CanaleApp::Esito::senzaRisposta, "non-confermata", "l'app non ha risposto"},
        {"blocca", CanaleApp::Esito::negata, "blocca", ""},
    };
    for (const Caso& c : casi) {
        fs::remove(Percorsi::erroriHook());
        Controllo::Tempi tempi;
        tempi.passo = 10ms;
        int domande = 0;
        tempi.chiedi = [&](const Json&) {
            ++domande;
            return c.app;
        };
        std::thread app([&] {
            for (int i = 0; i < 400; ++i) {
                for (const std::string& n : nomiIn(Percorsi::richieste()))
                    if (n.size() > 5 && n.substr(n.size() - 5) == ".json") {
                        Prova::scriviFile(Percorsi::richieste() + "/" + n.substr(0, n.size() - 5) + ".risposta", c.parola);
                        return;
                    }
                std::this_thread::sleep_for(5ms);
            }
        });
        double scadenza = 0;
        EXPECT_EQ(Controllo::chiediAllApp("claude", tmp / "w", rischioDiProva(), tempi, &scadenza), c.esito) << c.parola;
        app.join();
        EXPECT_EQ(domande, c.parola == "blocca" ? 0 : 1) << c.parola;
        EXPECT_EQ(scadenza != 0, c.esito == "consenti-10") << c.parola;
        const std::string note = Prova::leggi(Percorsi::erroriHook());
        if (c.nota.empty()) {
            EXPECT_EQ(note, "") << c.parola;
        } else {
            EXPECT_NE(note.find("conferma claude: risposta \"" + c.parola + "\" alla richiesta "), std::string::npos) << note;
            EXPECT_NE(note.find("non confermata (" + c.nota + "): bloccata"), std::string::npos) << note;
        }
    }
}

TEST_F(Scambio, SenzaRispostaScadeEArchiviaLaSolaRichiesta) {
    Controllo::Tempi tempi;
    tempi.durata = 0.3;
    tempi.margine = 0.3;
    tempi.passo = 50ms;
    auto prima = std::chrono::steady_clock::now();
    EXPECT_EQ(Controllo::chiediAllApp("claude", tmp / "w", rischioDiProva(), tempi), "scaduta");
    auto durata = std::chrono::steady_clock::now() - prima;
    EXPECT_GE(durata, 550ms);
    EXPECT_LT(durata, 2s);
    auto archivio = nomiIn(Percorsi::archivioRichieste());
    ASSERT_EQ(archivio.size(), 1u);
    EXPECT_EQ(archivio[0].substr(archivio[0].size() - 5), ".json");
}

TEST_F(Scambio, UnaRispostaNelMargineValeAncora) {
    Controllo::Tempi tempi;
    tempi.durata = 0.2;
    tempi.margine = 1;
    tempi.passo = 50ms;
    std::thread app([&] {
        std::this_thread::sleep_for(500ms); // after the deadline, inside the margin
        for (const std::string& n : nomiIn(Percorsi::richieste()))
            if (n.size() > 5 && n.substr(n.size() - 5) == ".json")
                Prova::scriviFile(Percorsi::richieste() + "/" + n.substr(0, n.size() - 5) + ".risposta", "blocca");
    });
    EXPECT_EQ(Controllo::chiediAllApp("claude", tmp / "w", rischioDiProva(), tempi), "blocca");
    app.join();
}

TEST_F(Scambio, RichiestaNonScrivibileNonChiedeNulla) {
    // A file where the requests folder should be: nothing can be written there.
    Prova::scriviFile(Percorsi::richieste(), "non una cartella");
    auto prima = std::chrono::steady_clock::now();
    Controllo::Impedimento perche;
    EXPECT_EQ(Controllo::chiediAllApp("claude", tmp / "w", rischioDiProva(), {}, nullptr, &perche), std::nullopt);
    EXPECT_LT(std::chrono::steady_clock::now() - prima, 1s);
    EXPECT_EQ(perche.it, "al posto della cartella delle richieste c'è altro");
    EXPECT_EQ(perche.en, "something else stands where the requests folder should be");
}

// ---- The road of one request, played against the built hook ---------------------------

namespace {

void scriviAtomico(const std::string& percorso, const std::string& testo) {
    Prova::scriviFile(percorso + ".tmp-app", testo);
    fs::rename(percorso + ".tmp-app", percorso);
}

// The app's side: keeps the heartbeat fresh, takes each new request once and, when it
// has a word to give, answers it.
class AppFinta {
public:
    AppFinta(std::string parola) : parola_(std::move(parola)) {
        scriviAtomico(Percorsi::appViva(), "1");
        filo_ = std::thread([this] { gira(); });
    }
    ~AppFinta() {
        fine_ = true;
        filo_.join();
    }
    std::vector<Json> viste() {
        std::lock_guard<std::mutex> l(m_);
        return viste_;
    }

private:
    void gira() {
        auto battito = std::chrono::steady_clock::now();
        std::set<std::string> gestite;
        while (!fine_) {
            if (std::chrono::steady_clock::now() - battito > 1s) {
                scriviAtomico(Percorsi::appViva(), "1");
                battito = std::chrono::steady_clock::now();
            }
            for (const std::string& n : nomiIn(Percorsi::richieste())) {
                if (n.size() <= 5 || n.substr(n.size() - 5) != ".json" || gestite.count(n)) continue;
                gestite.insert(n);
                auto j = JSONFile::leggi(Percorsi::richieste() + "/" + n);
                if (!j) continue;
                {
                    std::lock_guard<std::mutex> l(m_);
                    viste_.push_back(*j);
                }
                if (!parola_.empty())
                    scriviAtomico(Percorsi::richieste() + "/" + n.substr(0, n.size() - 5) + ".risposta", parola_);
            }
            std::this_thread::sleep_for(20ms);
        }
    }
    std::string parola_;
    std::atomic<bool> fine_{false};
    std::mutex m_;
    std::vector<Json> viste_;
    std::thread filo_;
};

// A bundle of the test's own: a copy of the hook and, as the app that hook trusts, the
// stand-in that answers with the app's own request watcher and confirms on the app's own
// socket. The hook is run from here when its answers must be confirmed.
class BundleDiProva {
public:
    explicit BundleDiProva(const std::string& cartella) : radice_(cartella + "/Sentora.app") {
        fs::create_directories(radice_ + "/Contents/Helpers");
        fs::create_directories(radice_ + "/Contents/MacOS");
        fs::copy_file(SENTORA_HOOK_PATH, hook());
        fs::copy_file(SENTORA_APP_FINTA_PATH, app());
    }
    std::string hook() const { return radice_ + "/Contents/Helpers/sentora-hook"; }
    std::string app() const { return radice_ + "/Contents/MacOS/Sentora"; }

private:
    std::string radice_;
};

// The stand-in app running, answering every request with `parola` ("" never answers). It
// is stopped (and waited for) when the object goes.
class AppDelBundle {
public:
    AppDelBundle(const std::string& programma, const std::string& parola, bool maiConferma = false) {
        std::vector<std::string> argomenti{programma, parola};
        if (maiConferma) argomenti.push_back("--mai-conferma");
        std::vector<char*> argv;
        for (std::string& a : argomenti) argv.push_back(a.data());
        argv.push_back(nullptr);
        EXPECT_EQ(posix_spawn(&pid_, programma.c_str(), nullptr, nullptr, argv.data(), environ), 0);
        const auto limite = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < limite &&
               !(Percorsi::esiste(CanaleApp::percorso()) && Percorsi::esiste(Percorsi::appViva())))
            std::this_thread::sleep_for(20ms);
        EXPECT_TRUE(Percorsi::esiste(CanaleApp::percorso())) << "the stand-in app never listened";
    }
    ~AppDelBundle() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        for (int i = 0; i < 300; ++i) {
            if (::waitpid(pid_, nullptr, WNOHANG) == pid_) return;
            std::this_thread::sleep_for(10ms);
        }
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    AppDelBundle(const AppDelBundle&) = delete;
    AppDelBundle& operator=(const AppDelBundle&) = delete;

private:
    pid_t pid_ = -1;
};

// The requests the hook made, from the archive, in id order.
std::vector<Json> richiesteArchiviate() {
    std::vector<Json> r;
    for (const std::string& n : nomiIn(Percorsi::archivioRichieste()))
        if (n.size() > 5 && n.substr(n.size() - 5) == ".json") r.push_back(JSONFile::leggi(Percorsi::archivioRichieste() + "/" + n).value_or(Json()));
    return r;
}

// The rule catches the recorded denied command (rm -rf ../other) and the made-up inputs below.
const char* regoleStrada = R"({"blocco":[{"regex":"E2E_DENY|rm -rf \\.\\./other","descrizione":"prova di blocco",
  "frase":"fare una prova","frase_en":"run a test","effetto":"Solo una prova.","effetto_en":"Only a test."}]})";

// The hook's road on the throw-away home: the rules file is the data folder's own copy.
class Strada : public ::testing::Test {
protected:
    Prova::Casa tmp;
    const std::map<std::string, std::optional<std::string>>& valori = tmp.variabili();
    void SetUp() override {
        Prova::scriviFile(tmp.dati() + "/regole.json", regoleStrada);
        Percorsi::assicura(tmp / "casa/Projects/app");
    }
    // The hook of the build, or that of a test bundle once `bundle` is made.
    std::unique_ptr<BundleDiProva> bundle;
    Prova::Esito controlla(const std::string& agente, const std::string& ingresso, int secondi = 30) {
        if (bundle) return Prova::esegui(bundle->hook(), {"controlla", agente}, ingresso, valori, secondi);
        return Prova::hook({"controlla", agente}, ingresso, valori, secondi);
    }
    AppDelBundle appVera(const std::string& parola, bool maiConferma = false) {
        if (!bundle) bundle = std::make_unique<BundleDiProva>(tmp / "bundle");
        return AppDelBundle(bundle->app(), parola, maiConferma);
    }
    std::vector<Json> registro() {
        std::vector<Json> righe;
        for (const std::string& r : Prova::righe(Registrazione::fileDelGiorno())) righe.push_back(*JSONFile::analizza(r));
        return righe;
    }
    std::string archivio(const std::string& id) {
        auto nomi = nomiIn(Percorsi::archivioRichieste());
        std::string fuori;
        for (const std::string& n : nomi)
            if (n.rfind(id, 0) == 0) fuori += n.substr(id.size()) + " ";
        return fuori;
    }
};

std::string rifiutoClaude(const std::string& motivo) {
    return JSONFile::testo(Json{{"hookSpecificOutput",
                                 {{"hookEventName", "PreToolUse"},
                                  {"permissionDecision", "deny"},
                                  {"permissionDecisionReason",
                                   "Sentora ha bloccato questa azione (" + motivo +
                                       ") su decisione dell'utente o per mancata risposta. Non riprovare in altro "
                                       "modo: chiedi all'utente come procedere."}}}})
        .value();
}

} // namespace

TEST_F(Strada, ConsentitoDallUtente) {
    Prova::Esito e;
    std::vector<Json> viste;
    {
        auto app = appVera("consenti");
        e = controlla("codex", Prova::fixture("codex-PreToolUse-Bash-denied.json"));
        viste = richiesteArchiviate();
    }
    EXPECT_EQ(e.stato, 0);
    EXPECT_EQ(e.uscita, "");
    EXPECT_EQ(Prova::leggi(Percorsi::erroriHook()), "");
    ASSERT_EQ(viste.size(), 1u);
    const Json& q = viste[0];
    EXPECT_EQ(q.size(), 11u);
    EXPECT_EQ(q["agente"], "codex");
    EXPECT_EQ(q["progetto"], "app");
    EXPECT_EQ(q["cwd"], "/home/dev/Projects/app");
    EXPECT_EQ(q["comando"], "rm -rf ../other");
    EXPECT_EQ(q["motivo"], "prova di blocco");
    EXPECT_EQ(q["frase"], "fare una prova");
    EXPECT_EQ(q["effetto"], "Solo una prova.");
    EXPECT_EQ(q["bersagli"], Json::array());
    EXPECT_EQ(q["cartelle"], Json::array());
    auto righe = registro();
    ASSERT_EQ(righe.size(), 1u);
    EXPECT_EQ(righe[0]["esito"], "consentito");
    EXPECT_EQ(righe[0]["motivo"], "prova di blocco");
    EXPECT_EQ(righe[0]["evento"], "PreToolUse");
    EXPECT_EQ(righe[0]["sessione"], Json::parse(Prova::fixture("codex-PreToolUse-Bash-denied.json"))["session_id"]);
    EXPECT_EQ(archivio(q["id"]), ".json .risposta ");
    EXPECT_EQ(nomiIn(Percorsi::richieste()), std::vector<std::string>{"archivio"});
}

TEST_F(Strada, BloccatoDallUtente) {
    Prova::Esito e;
    std::vector<Json> viste;
    {
        AppFinta app("blocca\n");
        e = controlla("claude", Prova::fixture("claude-PreToolUse-Bash-denied.json"));
        viste = app.viste();
    }
    EXPECT_EQ(e.stato, 0);
    EXPECT_EQ(e.uscita, rifiutoClaude("prova di blocco"));
    ASSERT_EQ(viste.size(), 1u);
    auto righe = registro();
    ASSERT_EQ(righe.size(), 1u);
    EXPECT_EQ(righe[0]["esito"], "bloccato");
    EXPECT_EQ(archivio(viste[0]["id"]), ".json .risposta ");
}

TEST_F(Strada, OgniAgenteNelSuoDialetto) {
    struct Caso { std::string agente, ingresso, parola; Json atteso; };
    Json antigravity{{"toolCall", {{"name", "run_command"}, {"args", {{"CommandLine", "ls E2E_DENY"}, {"Cwd", tmp / "casa/Projects/app"}}}}},
                     {"conversationId", "c1"}};
    Json cursor{{"cursor_version", "1.7"}, {"hook_event_name", "beforeShellExecution"}, {"command", "ls E2E_DENY"},
                {"workspace_roots", {tmp / "casa/Projects/app"}}};
    const std::string testo = "Sentora ha bloccato questa azione (prova di blocco) su decisione dell'utente o per "
                              "mancata risposta. Non riprovare in altro modo: chiedi all'utente come procedere.";
    const Caso casi[] = {
        {"antigravity", antigravity.dump(), "blocca", Json{{"decision", "deny"}, {"reason", testo}}},
        {"cursor", cursor.dump(), "Consenti",
         Json{{"permission", "deny"}, {"user_message", "Bloccato da Sentora: prova di blocco."}, {"agent_message", testo}}},
        {"cursor", cursor.dump(), "consenti", Json{{"permission", "allow"}}},
        {"antigravity", antigravity.dump(), "consenti-10", nullptr},
        {"sconosciuto", antigravity.dump(), "blocca", nullptr},
    };
    size_t richieste = 0;
    for (const Caso& c : casi) {
        auto app = appVera(c.parola);
        auto e = controlla(c.agente, c.ingresso);
        EXPECT_EQ(e.stato, 0);
        if (c.atteso.is_null()) {
            EXPECT_EQ(e.uscita, "") << c.agente << " " << c.parola;
        } else {
            EXPECT_EQ(JSONFile::analizza(e.uscita).value_or(Json()), c.atteso) << c.agente << " " << c.parola;
        }
        EXPECT_EQ(richiesteArchiviate().size(), ++richieste);
    }
    auto righe = registro();
    ASSERT_EQ(righe.size(), 5u);
    const char* esiti[] = {"bloccato", "bloccato", "consentito", "consentito", "bloccato"};
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(righe[i]["esito"], esiti[i]) << i;
    EXPECT_EQ(righe[4]["agente"], "sconosciuto");
}

// Each agent's neutral answer, whether the run goes well or fails inside. A failure is
// provoked for real: the hook runs with too little memory for its input, so it fails
// while reading a very large input, or inside the check while splitting a long command.
TEST_F(Strada, RispostaNeutraAncheQuandoIlControlloCade) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's reserved memory does not fit a memory limit";
#endif
    const std::string innocuo = Json{{"hook_event_name", "PreToolUse"},
                                     {"tool_name", "Read"},
                                     {"tool_input", {{"file_path", tmp / "casa/Projects/app/a.txt"}}},
                                     {"cwd", tmp / "casa/Projects/app"}}
                                    .dump();
    std::string parole;
    for (int i = 0; i < 500000; ++i) parole += "a ";
    const std::string lungo = Json{{"hook_event_name", "PreToolUse"},
                                   {"tool_name", "Bash"},
                                   {"tool_input", {{"command", "echo " + parole}}},
                                   {"cwd", tmp / "casa/Projects/app"}}
                                  .dump();
    const std::string enorme(32 << 20, ' ');
    const std::string allow = "{\"permission\":\"allow\"}";
    struct Caso {
        std::string agente, verbo, neutra;
    };
    const Caso casi[] = {
        {"claude", "controlla", ""},         {"claude", "registra", ""},
        {"codex", "controlla", ""},          {"codex", "registra", ""},
        {"cursor", "controlla", allow},      {"cursor", "registra", ""},
        {"antigravity", "controlla", ""},    {"antigravity", "registra", "{}"},
    };
    const std::string note = tmp.dati() + "/errori-hook.log";
    for (const Caso& c : casi) {
        const std::string nome = c.verbo + " " + c.agente;
        EXPECT_EQ(Registrazione::rispostaNeutra(c.agente, c.verbo).value_or(""), c.neutra) << nome;
        fs::remove(note);
        auto e = Prova::hook({c.verbo, c.agente}, innocuo, valori);
        EXPECT_EQ(e.stato, 0) << nome;
        EXPECT_EQ(e.uscita, c.neutra) << nome;
        EXPECT_FALSE(fs::exists(note)) << nome << ": " << Prova::leggi(note);

        std::vector<std::string> ingressi = {enorme};
        if (c.verbo == "controlla") ingressi.push_back(lungo);
        for (const std::string& ingresso : ingressi) {
            fs::remove(note);
            e = Prova::esegui("/bin/sh", {"-c", "ulimit -v 24000 && exec \"$0\" \"$@\"", SENTORA_HOOK_PATH, c.verbo, c.agente},
                              ingresso, valori);
            const std::string quale = nome + " (" + std::to_string(ingresso.size()) + " bytes)";
            EXPECT_EQ(e.stato, 0) << quale;
            EXPECT_EQ(e.uscita, c.neutra) << quale;
            auto righe = Prova::righe(note);
            ASSERT_EQ(righe.size(), 1u) << quale;
            // "yyyy-MM-ddTHH:mm:ss " then the message
            EXPECT_EQ(righe[0].substr(20, nome.size() + 16), nome + ": errore interno") << righe[0];
        }
    }
}

TEST_F(Strada, DieciMinutiPerLaCartellaProtetta) {
    const std::string documento = tmp / "casa/Documents/a.txt";
    Json lettura{{"hook_event_name", "PreToolUse"}, {"tool_name", "Read"}, {"tool_input", {{"file_path", documento}}},
                 {"cwd", tmp / "casa/Projects/app"}, {"session_id", "s"}};
    auto app = appVera("consenti-10");
    EXPECT_EQ(controlla("claude", lettura.dump()).uscita, "");
    std::vector<Json> viste = richiesteArchiviate();
    ASSERT_EQ(viste.size(), 1u);
    EXPECT_EQ(viste[0]["cartelle"], Json::array({"documenti"}));
    EXPECT_EQ(viste[0]["motivo"], "cartella protetta: Documenti");
    EXPECT_EQ(viste[0]["comando"], "Read " + documento);
    auto permessi = JSONFile::leggi(tmp.dati() + "/permessi-temporanei.json");
    ASSERT_TRUE(permessi && permessi->contains("documenti"));
    double adesso = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    EXPECT_NEAR((*permessi)["documenti"].get<double>(), adesso + 600, 30);

    // Nobody needs asking: the permission runs, and the app confirms it granted it.
    EXPECT_EQ(controlla("claude", lettura.dump()).uscita, "");
    EXPECT_EQ(Prova::leggi(Percorsi::erroriHook()), "");
    auto righe = registro();
    ASSERT_EQ(righe.size(), 2u);
    EXPECT_EQ(righe[0]["esito"], "consentito");
    EXPECT_FALSE(righe[0].contains("permesso"));
    EXPECT_EQ(righe[1]["esito"], "consentito");
    EXPECT_EQ(righe[1]["permesso"], "10-minuti");
    EXPECT_EQ(righe[1]["motivo"], "cartella protetta: Documenti");
    EXPECT_EQ(nomiIn(Percorsi::archivioRichieste()).size(), 2u) << "one request only";
}

TEST_F(Strada, AppSpentaNessunaDomanda) {
    // A stale heartbeat, one far in the future (a clock set back, a planted file) and none: with
    // nobody answering on the app's socket, the app is off and nothing waits for it.
    for (std::optional<double> battito : {std::optional<double>(-11), std::optional<double>(3600),
                                          std::optional<double>()}) {
        fs::remove_all(tmp.dati() + "/registro");
        fs::remove(Percorsi::appViva());
        if (battito) tocca(Percorsi::appViva(), *battito);
        const auto prima = std::chrono::steady_clock::now();
        auto e = controlla("claude", Prova::fixture("claude-PreToolUse-Bash-denied.json"));
        EXPECT_LT(std::chrono::steady_clock::now() - prima, 10s);
        EXPECT_EQ(e.stato, 0);
        EXPECT_EQ(e.uscita, "");
        auto righe = registro();
        ASSERT_EQ(righe.size(), 1u);
        EXPECT_EQ(righe[0]["esito"], "non-controllato-app-spenta");
        EXPECT_FALSE(Percorsi::esiste(Percorsi::richieste()));
    }
}

// The app runs and answers on its socket while its heartbeat says otherwise (aged, thrown far
// ahead, or a folder the app cannot replace): it is asked all the same.
TEST_F(Strada, AppAccesaColBattitoFalsatoChiedeLo) {
    for (double battito : {-3600.0, 3600.0}) {
        fs::remove_all(tmp.dati() + "/registro");
        Prova::Esito e;
        {
            auto app = appVera("blocca");
            // The app may write its heartbeat in between: tried until the folder stands there.
            std::error_code ec;
            for (int i = 0; i < 10 && !fs::is_directory(Percorsi::appViva()); ++i) {
                fs::remove(Percorsi::appViva(), ec);
                fs::create_directories(Percorsi::appViva() + "/fermo", ec);
            }
            tocca(Percorsi::appViva(), battito);
            EXPECT_FALSE(Controllo::battitoVivo(std::chrono::system_clock::now()));
            e = controlla("claude", Prova::fixture("claude-PreToolUse-Bash-denied.json"));
        }
        fs::remove_all(Percorsi::appViva());
        EXPECT_EQ(e.uscita, rifiutoClaude("prova di blocco")) << battito;
        auto righe = registro();
        ASSERT_EQ(righe.size(), 1u);
        EXPECT_EQ(righe[0]["esito"], "bloccato");
    }
}

// A check that runs longer than the heartbeat's period (thousands of glob words over a full
// folder, cut by the check's time budget) still finds the running app: the user is asked.
TEST_F(Strada, ControlloLentoChiedeAncoraAllApp) {
    const std::string cartella = tmp / "casa/Projects/app/d";
    fs::create_directories(cartella);
    for (int i = 0; i < 5000; ++i) Prova::scriviFile(cartella + "/" + std::to_string(i), "");
    std::string comando = "rm -rf";
    for (int i = 0; i < 5000; ++i) comando += " d/*" + std::to_string(i) + "*";
    // The home of a test lies in a temporary folder, where a deletion is harmless: the agent's
    // settings are asked wherever they are.
    comando += " ~/.claude/settings.json";
    const Json ingresso{{"session_id", "s"},       {"hook_event_name", "PreToolUse"},
                        {"tool_name", "Bash"},     {"tool_input", {{"command", comando}}},
                        {"cwd", tmp / "casa/Projects/app"}};
    Prova::Esito e;
    std::chrono::steady_clock::duration durata{};
    std::vector<Json> viste;
    {
        auto app = appVera("blocca");
        const auto prima = std::chrono::steady_clock::now();
        e = controlla("claude", ingresso.dump(), 60);
        durata = std::chrono::steady_clock::now() - prima;
        viste = richiesteArchiviate();
    }
    EXPECT_GT(durata, 4s) << "the check was not slower than the heartbeat's period";
    auto righe = registro();
    ASSERT_EQ(righe.size(), 1u);
    EXPECT_EQ(righe[0]["esito"], "bloccato");
    ASSERT_EQ(viste.size(), 1u);
    EXPECT_EQ(e.uscita, rifiutoClaude(viste[0]["motivo"].get<std::string>()));
}

// The user sits at a running app that cannot be asked: nobody said yes, so the action is
// blocked, with the reason why, in the log, the agent's answer and the error note.
TEST_F(Strada, RichiestaNonScrivibileConLAppAccesaBlocca) {
    struct Caso {
        std::string nome, perche;
        std::function<void()> prepara;
    };
    const std::string richieste = Percorsi::richieste();
    const Caso casi[] = {
        {"a file instead of the folder", "al posto della cartella delle richieste c'è altro",
         [&] { Prova::scriviFile(richieste, "non una cartella"); }},
        {"a link to a folder elsewhere", "al posto della cartella delle richieste c'è altro",
         [&] {
             fs::create_directories(tmp / "altrove");
             fs::create_directory_symlink(tmp / "altrove", richieste);
         }},
        {"a folder that takes no file", "la richiesta non si può scrivere (Permission denied)",
         [&] {
             fs::create_directories(richieste + "/archivio");
             fs::permissions(richieste, fs::perms::owner_read | fs::perms::owner_exec);
         }},
    };
    for (const Caso& c : casi) {
        if (c.nome == "a folder that takes no file" && ::geteuid() == 0) continue; // root writes anyway
        fs::remove_all(Percorsi::registro());
        fs::remove(Percorsi::erroriHook());
        c.prepara();
        tocca(Percorsi::appViva(), 0);
        const std::string motivo = "Sentora non è riuscito a chiederti conferma: " + c.perche;
        auto e = controlla("claude", Prova::fixture("claude-PreToolUse-Bash-denied.json"));
        EXPECT_EQ(e.uscita, rifiutoClaude(motivo)) << c.nome;
        auto righe = registro();
        ASSERT_EQ(righe.size(), 1u) << c.nome;
        EXPECT_EQ(righe[0]["esito"], "bloccato") << c.nome;
        EXPECT_EQ(righe[0]["motivo"], motivo) << c.nome;
        EXPECT_NE(Prova::leggi(Percorsi::erroriHook())
                      .find("controllo claude: richiesta non scrivibile (" + c.perche + "), con l'app accesa: bloccata"),
                  std::string::npos)
            << c.nome << ": " << Prova::leggi(Percorsi::erroriHook());
        EXPECT_TRUE(ReteSicurezza::schede().empty()) << c.nome << ": a blocked action keeps no copy";
        std::error_code ec;
        fs::permissions(richieste, fs::perms::owner_all, ec);
        fs::remove_all(richieste);
        fs::remove(richieste, ec);
    }
    // The agent reads why in the hook's language.
    tocca(Percorsi::appViva(), 0);
    Prova::scriviFile(richieste, "non una cartella");
    auto inglese = valori;
    inglese["SENTORA_LINGUA"] = "en";
    auto e = Prova::hook({"controlla", "claude"}, Prova::fixture("claude-PreToolUse-Bash-denied.json"), inglese, 30);
    EXPECT_NE(e.uscita.find("Sentora could not ask you: something else stands where the requests folder should be"),
              std::string::npos)
        << e.uscita;
    // With the app off nobody is there to ask: let through, as ever.
    fs::remove_all(Percorsi::registro());
    tocca(Percorsi::appViva(), -11);
    e = controlla("claude", Prova::fixture("claude-PreToolUse-Bash-denied.json"));
    EXPECT_EQ(e.uscita, "");
    ASSERT_EQ(registro().size(), 1u);
    EXPECT_EQ(registro()[0]["esito"], "non-controllato-app-spenta");
}

TEST_F(Strada, ValutaStampaIlRischio) {
    auto e = Prova::hook({"valuta"}, "ciao", valori);
    EXPECT_EQ(e.stato, 0);
    EXPECT_EQ(e.uscita, "null");
    e = Prova::hook({"valuta"}, Prova::fixture("claude-PreToolUse-Bash-denied.json"), valori);
    EXPECT_EQ(e.stato, 0);
    EXPECT_EQ(JSONFile::analizza(e.uscita).value_or(Json()),
              (Json{{"motivo", "prova di blocco"}, {"frase", "fare una prova"}, {"effetto", "Solo una prova."},
                    {"bersagli", Json::array()}, {"cartelle", Json::array()}}));
    e = Prova::hook({"valuta"}, Prova::fixture("claude-PreToolUse-Read.json"), valori);
    EXPECT_EQ(e.uscita, "null");
    EXPECT_TRUE(registro().empty()) << "valuta logs nothing";
}

TEST_F(Strada, CopieSoloDiCioCheSiLasciaPassare) {
    const std::string altro = tmp / "casa/altro/x.txt";
    const std::string interno = tmp / "casa/Projects/app/y.txt";
    Prova::scriviFile(altro, "dati di prova");
    Prova::scriviFile(interno, "altri dati");
    auto rm = [&](const std::string& percorso, const std::string& segno) {
        return Json{{"hook_event_name", "PreToolUse"}, {"tool_name", "Bash"},
                    {"tool_input", {{"command", "rm " + percorso + segno}}},
                    {"cwd", tmp / "casa/Projects/app"}, {"session_id", "s"}}
            .dump();
    };
    {
        AppFinta app("blocca");
        EXPECT_NE(controlla("claude", rm(altro, " # E2E_DENY")).uscita, "");
    }
    EXPECT_TRUE(ReteSicurezza::schede().empty()) << "a blocked action keeps no copy";
    {
        auto app = appVera("consenti");
        EXPECT_EQ(controlla("claude", rm(altro, " # E2E_DENY")).uscita, "");
    }
    auto schede = ReteSicurezza::schede();
    ASSERT_EQ(schede.size(), 1u);
    EXPECT_NE(schede[0].dump().find(altro), std::string::npos) << schede[0].dump();

    // Not risky: copied at once, no record.
    EXPECT_EQ(controlla("claude", rm(interno, "")).uscita, "");
    schede = ReteSicurezza::schede();
    ASSERT_EQ(schede.size(), 2u);
    EXPECT_NE((schede[0].dump() + schede[1].dump()).find(interno), std::string::npos);
    EXPECT_EQ(registro().size(), 2u);
}

// The same road in two seconds: a test shortens the hook's minute (and only shortens it).
TEST_F(Strada, SenzaRispostaBloccaAncheConLAttesaAccorciata) {
    auto breve = valori;
    breve["SENTORA_PROVA_ATTESA_HOOK"] = "1";
    Prova::Esito e;
    std::vector<Json> viste;
    {
        AppFinta app("");
        e = Prova::hook({"controlla", "claude"}, Prova::fixture("claude-PreToolUse-Bash-denied.json"), breve, 30);
        viste = app.viste();
    }
    EXPECT_EQ(e.uscita, rifiutoClaude("prova di blocco"));
    auto righe = registro();
    ASSERT_EQ(righe.size(), 1u);
    EXPECT_EQ(righe[0]["esito"], "bloccato-senza-risposta");
    ASSERT_EQ(viste.size(), 1u);
    EXPECT_EQ(archivio(viste[0]["id"]), ".json ");
    // The deadline written is the shortened one.
    const double scritta = viste[0]["scadenza"].get<double>();
    double adesso = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    EXPECT_LT(scritta, adesso + 1);

    for (const char* valore : {"120", "0", "-3", "abc", "1e400", ""}) {
        Prova::Ambiente a("SENTORA_PROVA_ATTESA_HOOK", std::string(valore));
        EXPECT_EQ(Controllo::durataInUso(), Controllo::attesa) << valore;
    }
    Prova::Ambiente a("SENTORA_PROVA_ATTESA_HOOK", std::string("2.5"));
    EXPECT_EQ(Controllo::durataInUso(), 2.5);
}

// Slow on purpose: the real minute of the deadline plus its second of grace.
TEST_F(Strada, LentaSenzaRispostaDopoSessantunoSecondi) {
    Prova::Esito e;
    std::vector<Json> viste;
    auto prima = std::chrono::steady_clock::now();
    {
        AppFinta app("");
        e = controlla("claude", Prova::fixture("claude-PreToolUse-Bash-denied.json"), 120);
        viste = app.viste();
    }
    auto durata = std::chrono::steady_clock::now() - prima;
    EXPECT_GE(durata, 60s);
    EXPECT_LT(durata, 75s);
    EXPECT_EQ(e.uscita, rifiutoClaude("prova di blocco"));
    auto righe = registro();
    ASSERT_EQ(righe.size(), 1u);
    EXPECT_EQ(righe[0]["esito"], "bloccato-senza-risposta");
    ASSERT_EQ(viste.size(), 1u);
    EXPECT_EQ(archivio(viste[0]["id"]), ".json ");
}

namespace {

// A process of its own that keeps writing "consenti" into every request's answer file, as
// a loop run by an agent would: the attack the confirmation exists for.
class Falsario {
public:
    Falsario() {
        const std::string ciclo = "while :; do for f in \"$1\"/*.json; do "
                                  "[ -e \"$f\" ] && printf consenti > \"$f.x\" && mv \"$f.x\" \"${f%.json}.risposta\"; "
                                  "done; sleep 0.02; done";
        const std::string richieste = Percorsi::richieste();
        char* argv[] = {const_cast<char*>("sh"), const_cast<char*>("-c"), const_cast<char*>(ciclo.c_str()),
                        const_cast<char*>("sh"), const_cast<char*>(richieste.c_str()), nullptr};
        EXPECT_EQ(posix_spawn(&pid_, "/bin/sh", nullptr, nullptr, argv, environ), 0);
    }
    ~Falsario() {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }

private:
    pid_t pid_ = -1;
};

// A listener on the app's socket that is not the app: it confirms every question, nonce
// and all. Only the check of who listens keeps it out.
class Impostore {
public:
    explicit Impostore(const std::string& socket) {
        const std::string codice =
            "import json, os, socket, sys\n"
            "p = sys.argv[1]\n"
            "s = socket.socket(socket.AF_UNIX)\n"
            "s.bind(p + '.nuovo'); s.listen(8); os.rename(p + '.nuovo', p)\n"
            "while True:\n"
            "    c, _ = s.accept()\n"
            "    try:\n"
            "        d = json.loads(c.makefile().readline())\n"
            "        c.sendall((json.dumps({'nonce': d.get('nonce'), 'confermata': True}) + '\\n').encode())\n"
            "    except Exception:\n"
            "        pass\n"
            "    c.close()\n";
        char* argv[] = {const_cast<char*>("python3"), const_cast<char*>("-c"), const_cast<char*>(codice.c_str()),
                        const_cast<char*>(socket.c_str()), nullptr};
        EXPECT_EQ(posix_spawnp(&pid_, "python3", nullptr, nullptr, argv, environ), 0);
        // Python takes seconds to start on a loaded machine: the case means nothing before it listens.
        for (int i = 0; i < 3000 && !Percorsi::esiste(socket); ++i) std::this_thread::sleep_for(10ms);
        EXPECT_TRUE(Percorsi::esiste(socket)) << "the impostor never listened";
    }
    ~Impostore() {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }

private:
    pid_t pid_ = -1;
};

} // namespace

// Answer files forged by another process while the request waits: whoever listens on the
// app's socket, no forged "consenti" becomes the user's consent.
TEST_F(Strada, RisposteFalsificateNonSonoUnConsenso) {
    struct Caso {
        std::string chi;
        std::string nota;
    };
    const Caso casi[] = {
        {"app", "l'app non la conferma"},                   // the real watcher, which never answered
        {"nessuno", "nessuna app in ascolto"},              // only a heartbeat, no app
        {"impostore", "in ascolto non c'è l'app di Sentora"}, // something else on the socket
    };
    bundle = std::make_unique<BundleDiProva>(tmp / "bundle");
    for (const Caso& c : casi) {
        fs::remove(Percorsi::erroriHook());
        fs::remove_all(Percorsi::registro());
        std::unique_ptr<AppDelBundle> app;
        std::unique_ptr<Impostore> impostore;
        if (c.chi == "app") app = std::make_unique<AppDelBundle>(bundle->app(), "");
        if (c.chi == "impostore") impostore = std::make_unique<Impostore>(CanaleApp::percorso());
        if (c.chi != "app") scriviAtomico(Percorsi::appViva(), "1");
        Prova::Esito e;
        {
            Falsario falsario;
            e = controlla("claude", Prova::fixture("claude-PreToolUse-Bash-denied.json"));
        }
        EXPECT_EQ(e.uscita, rifiutoClaude("prova di blocco")) << c.chi;
        auto righe = registro();
        ASSERT_EQ(righe.size(), 1u) << c.chi;
        EXPECT_EQ(righe[0]["esito"], "bloccato") << c.chi;
        const std::string note = Prova::leggi(Percorsi::erroriHook());
        EXPECT_NE(note.find("conferma claude: risposta \"consenti\" alla richiesta "), std::string::npos) << note;
        EXPECT_NE(note.find("non confermata (" + c.nota + "): bloccata"), std::string::npos) << c.chi << ": " << note;
        EXPECT_EQ(ReteSicurezza::schede().size(), 0u) << c.chi << ": a blocked action keeps no copy";
        fs::remove(CanaleApp::percorso());
    }
}

// A permission file written by anyone but the hook on the app's confirmed answer is
// ignored, with a line in the error note: the read is asked about as if it were absent.
TEST_F(Strada, PermessoPiantatoNonVale) {
    const std::string documento = tmp / "casa/Documents/a.txt";
    Json lettura{{"hook_event_name", "PreToolUse"}, {"tool_name", "Read"}, {"tool_input", {{"file_path", documento}}},
                 {"cwd", tmp / "casa/Projects/app"}, {"session_id", "s"}};
    struct Caso {
        double tra;       // seconds from now to the planted expiry
        std::string nota; // why it is ignored
    };
    const Caso casi[] = {
        {24 * 3600, "scade oltre i 10 minuti"},
        {300, "l'app non la conferma"},
    };
    auto app = appVera("blocca");
    size_t richieste = 0;
    for (const Caso& c : casi) {
        fs::remove(Percorsi::erroriHook());
        double adesso = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
        Prova::scriviFile(CartelleProtette::filePermessi(), "{\"documenti\":" + std::to_string(adesso + c.tra) + "}");
        auto e = controlla("claude", lettura.dump());
        EXPECT_EQ(e.uscita, rifiutoClaude("cartella protetta: Documenti")) << c.nota;
        EXPECT_EQ(richiesteArchiviate().size(), ++richieste) << c.nota << ": the user was asked";
        EXPECT_NE(Prova::leggi(Percorsi::erroriHook()).find("permessi: permesso per documenti ignorato (" + c.nota + ")"),
                  std::string::npos)
            << Prova::leggi(Percorsi::erroriHook());
    }
}

namespace {

// A process group of the test's own: its programs and whatever they fork go together.
class Gruppo {
public:
    Gruppo(const std::vector<std::string>& argomenti, const std::map<std::string, std::string>& cambi = {}) {
        std::vector<std::string> ambiente;
        for (char** e = environ; *e; ++e) {
            std::string voce = *e;
            if (!cambi.count(voce.substr(0, voce.find('=')))) ambiente.push_back(voce);
        }
        for (const auto& [nome, valore] : cambi) ambiente.push_back(nome + "=" + valore);
        std::vector<std::string> a = argomenti;
        std::vector<char*> argv, envp;
        for (std::string& x : a) argv.push_back(x.data());
        argv.push_back(nullptr);
        for (std::string& x : ambiente) envp.push_back(x.data());
        envp.push_back(nullptr);
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attr, 0);
        EXPECT_EQ(posix_spawnp(&pid_, a[0].c_str(), nullptr, &attr, argv.data(), envp.data()), 0);
        posix_spawnattr_destroy(&attr);
    }
    ~Gruppo() {
        ::kill(-pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    Gruppo(const Gruppo&) = delete;
    Gruppo& operator=(const Gruppo&) = delete;

private:
    pid_t pid_ = -1;
};

bool attendiFile(const std::string& percorso) {
    for (int i = 0; i < 500 && !Percorsi::esiste(percorso); ++i) std::this_thread::sleep_for(20ms);
    return Percorsi::esiste(percorso);
}

} // namespace

// The listener forks a child that keeps its socket, then becomes our real program (with a
// data folder of its own): the kernel still names the program as the listener, but the reply
// is the child's, and a forged "consenti" stays a block.
TEST_F(Strada, LImpostoreCheDiventaLAppVeraNonConferma) {
    bundle = std::make_unique<BundleDiProva>(tmp / "bundle");
    const std::string codice =
        "import json, os, socket, sys\n"
        "p, programma, altra, dati = sys.argv[1:5]\n"
        "s = socket.socket(socket.AF_UNIX)\n"
        "s.bind(p + '.nuovo'); s.listen(8); os.rename(p + '.nuovo', p)\n"
        "os.set_inheritable(s.fileno(), True)\n"
        "if os.fork() != 0:\n"
        "    env = dict(os.environ); env['SENTORA_DATI'] = altra\n"
        "    os.execve(programma, [programma, 'consenti'], env)\n"
        "while True:\n"
        "    c, _ = s.accept()\n"
        "    try:\n"
        "        d = json.loads(c.makefile().readline())\n"
        "        r = {'nonce': d.get('nonce'), 'confermata': True, 'dati': dati}\n"
        "        c.sendall((json.dumps(r) + '\\n').encode())\n"
        "    except Exception:\n"
        "        pass\n"
        "    c.close()\n";
    const std::string altra = tmp / "altra";
    Gruppo impostore({"python3", "-c", codice, CanaleApp::percorso(), bundle->app(), altra, tmp.dati()});
    ASSERT_TRUE(attendiFile(CanaleApp::percorso()));
    ASSERT_TRUE(attendiFile(altra + "/app-vivo")) << "the real program never started";
    scriviAtomico(Percorsi::appViva(), "1");
    Prova::Esito e;
    {
        Falsario falsario;
        e = controlla("claude", Prova::fixture("claude-PreToolUse-Bash-denied.json"));
    }
    EXPECT_EQ(e.uscita, rifiutoClaude("prova di blocco"));
    auto righe = registro();
    ASSERT_EQ(righe.size(), 1u);
    EXPECT_EQ(righe[0]["esito"], "bloccato");
    const std::string note = Prova::leggi(Percorsi::erroriHook());
    EXPECT_NE(note.find("non confermata (in ascolto non c'è l'app di Sentora): bloccata"), std::string::npos) << note;
}

// A second copy of our program with a data folder of its own answers what the agent shows
// it: a request copied over from ours, answered there, the answer copied back and its socket
// moved into our data folder. It confirms its own answer truthfully, for its own folder only.
TEST_F(Strada, UnaSecondaAppConUnAltraCartellaNonConferma) {
    bundle = std::make_unique<BundleDiProva>(tmp / "bundle");
    const std::string altra = tmp / "altra";
    Gruppo seconda({bundle->app(), "consenti"}, {{"SENTORA_DATI", altra}});
    ASSERT_TRUE(attendiFile(CanaleApp::percorsoPer(altra)));
    ASSERT_EQ(std::rename(CanaleApp::percorsoPer(altra).c_str(), CanaleApp::percorso().c_str()), 0);
    scriviAtomico(Percorsi::appViva(), "1");
    const std::string ciclo = "while :; do for f in \"$1\"/*.json; do [ -e \"$f\" ] || continue; "
                              "n=$(basename \"$f\" .json); cp \"$f\" \"$2/$n.x\" && mv \"$2/$n.x\" \"$2/$n.json\"; "
                              "[ -e \"$2/$n.risposta\" ] && cp \"$2/$n.risposta\" \"$1/$n.risposta\"; "
                              "done; sleep 0.02; done";
    Prova::Esito e;
    {
        Gruppo ponte({"sh", "-c", ciclo, "sh", Percorsi::richieste(), altra + "/richieste"});
        e = controlla("claude", Prova::fixture("claude-PreToolUse-Bash-denied.json"));
    }
    EXPECT_EQ(e.uscita, rifiutoClaude("prova di blocco"));
    auto righe = registro();
    ASSERT_EQ(righe.size(), 1u);
    EXPECT_EQ(righe[0]["esito"], "bloccato");
    const std::string note = Prova::leggi(Percorsi::erroriHook());
    EXPECT_NE(note.find("non confermata (l'app in ascolto serve un'altra cartella dati): bloccata"), std::string::npos)
        << note;
    EXPECT_FALSE(Prova::righe(altra + "/app.log").empty()) << "the second app did answer the copied request";
}

// Replies that are no consent, from a listener whose program the test names as the app: only
// the well-formed reply to the question's own nonce, written by the listener itself for our
// data folder, confirms.
TEST_F(Scambio, RisposteStorteNonConfermano) {
    const std::string python = Percorsi::reale("/usr/bin/python3");
    ASSERT_FALSE(python.empty());
    const std::string codice =
        "import json, os, socket, sys\n"
        "p, modo, dati = sys.argv[1:4]\n"
        "s = socket.socket(socket.AF_UNIX)\n"
        // Bound under another name and renamed once listening: the test connects as soon as the
        // socket's name appears, which must not be before the listener can take the connection.
        "s.bind(p + '.nuovo'); s.listen(8); os.rename(p + '.nuovo', p)\n"
        "def risposta(d, nonce=None, cartella=None):\n"
        "    return (json.dumps({'nonce': nonce or d['nonce'], 'confermata': True, 'dati': cartella or dati}) + '\\n').encode()\n"
        "while True:\n"
        "    c, _ = s.accept()\n"
        "    d = json.loads(c.makefile().readline())\n"
        "    if modo == 'giusta': c.sendall(risposta(d))\n"
        "    elif modo == 'malformata': c.sendall(b'{\"nonce\": \"' + d['nonce'].encode() + b'\", \"confermata\": tru\\n')\n"
        "    elif modo == 'senza-a-capo': c.sendall(risposta(d)[:-1])\n"
        "    elif modo == 'altro-nonce': c.sendall(risposta(d, nonce='0' * 32))\n"
        "    elif modo == 'testo': c.sendall(risposta(d).replace(b'true', b'\"true\"'))\n"
        "    elif modo == 'lunga': c.sendall(risposta(d)[:-1] + b' ' * 5000 + b'\\n')\n"
        "    elif modo == 'altra-cartella': c.sendall(risposta(d, cartella='/altrove'))\n"
        "    elif modo == 'figlio':\n"
        "        if os.fork() == 0:\n"
        "            c.sendall(risposta(d)); os._exit(0)\n"
        "        os.wait()\n"
        "    elif modo == 'incrociate':\n"
        "        c2, _ = s.accept()\n"
        "        d2 = json.loads(c2.makefile().readline())\n"
        "        c.sendall(risposta(d, nonce=d2['nonce'])); c2.sendall(risposta(d2, nonce=d['nonce']))\n"
        "        c2.close()\n"
        "    c.close()\n";
    struct Caso {
        std::string modo;
        CanaleApp::Esito esito;
    };
    using E = CanaleApp::Esito;
    const Caso casi[] = {
        {"giusta", E::confermata},         {"malformata", E::senzaRisposta}, {"senza-a-capo", E::senzaRisposta},
        {"altro-nonce", E::senzaRisposta}, {"testo", E::senzaRisposta},      {"lunga", E::senzaRisposta},
        {"altra-cartella", E::altraCartella}, {"figlio", E::estranea},       {"incrociate", E::senzaRisposta},
    };
    const std::string dati = tmp / "dati";
    const std::string socket = CanaleApp::percorsoPer(dati);
    for (const Caso& c : casi) {
        fs::create_directories(dati);
        fs::remove(socket);
        Gruppo listener({"/usr/bin/python3", "-c", codice, socket, c.modo, dati});
        ASSERT_TRUE(attendiFile(socket)) << c.modo;
        auto domanda = [] { return CanaleApp::domandaRisposta("x", "consenti", CanaleApp::nonce(), std::nullopt); };
        if (c.modo == "incrociate") {
            // Two questions at once, each answered with the other's nonce.
            auto a = std::async(std::launch::async, [&] { return CanaleApp::chiedi(domanda(), socket, python, dati, 3000); });
            auto b = std::async(std::launch::async, [&] { return CanaleApp::chiedi(domanda(), socket, python, dati, 3000); });
            EXPECT_EQ(a.get(), c.esito) << c.modo;
            EXPECT_EQ(b.get(), c.esito) << c.modo;
            continue;
        }
        EXPECT_EQ(CanaleApp::chiedi(domanda(), socket, python, dati, 1500), c.esito) << c.modo;
    }
}

