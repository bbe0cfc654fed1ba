// The confirmation exchange: heartbeat, request file, answer reading, polling, archive;
// and the whole road played end to end against the built hook, with this test as the app.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <chrono>
#include <filesystem>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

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
    EXPECT_FALSE(Controllo::appViva()) << "no heartbeat file";
    struct Caso { double eta; bool viva; };
    const Caso casi[] = {{-9, true}, {-0.2, true}, {-11, false}, {-60, false},
                         {1.5, true}, {3, false}, {3600, false}};
    for (const Caso& c : casi) {
        tocca(Percorsi::appViva(), c.eta);
        EXPECT_EQ(Controllo::appViva(), c.viva) << "heartbeat at " << c.eta << " s";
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
        EXPECT_EQ(Controllo::leggiRisposta(p), c.parola) << "[" << c.contenuto << "]";
    }
    fs::remove(p);
    EXPECT_EQ(Controllo::leggiRisposta(p), std::nullopt) << "no answer yet";

    // A planted FIFO must neither hang the hook nor count as an answer to wait for.
    ASSERT_EQ(mkfifo(p.c_str(), 0600), 0);
    EXPECT_EQ(Controllo::leggiRisposta(p), "blocca");
    fs::remove(p);
    // A link to a file that says "consenti" is not the app's answer.
    Prova::scriviFile(tmp / "altrove", "consenti");
    fs::create_symlink(tmp / "altrove", p);
    EXPECT_EQ(Controllo::leggiRisposta(p), "blocca");
    fs::remove(p);
    fs::create_directory(p);
    EXPECT_EQ(Controllo::leggiRisposta(p), "blocca");
}

TEST_F(Scambio, RichiestaConLeSueUndiciChiavi) {
    Lingua::impostaPerProve(1);
    Controllo::Rischio r = rischioDiProva();
    r.bersagli.clear();
    for (int i = 0; i < 12; ++i) r.bersagli.push_back("/w/f" + std::to_string(i));
    r.comando = std::string(450, 'a');
    r.cartelle = {"documenti"};
    const std::string cwd = tmp / "casa/Projects/app/src";
    Json j = Controllo::richiesta("20261217-101010-abcdef01", "claude", cwd, r, 1234.5);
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
    EXPECT_EQ(Controllo::richiesta("x", "codex", cwd, r, 0)["comando"], "");
    r.comando = "mysql -u root -psegretissima";
    EXPECT_EQ(Controllo::richiesta("x", "codex", cwd, r, 0)["comando"], "mysql -u root -p•••");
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
    auto prima = std::chrono::steady_clock::now();
    auto esito = Controllo::chiediAllApp("codex", tmp / "casa/Projects/app", rischioDiProva());
    app.join();
    EXPECT_EQ(esito, "consenti-10");
    EXPECT_LT(std::chrono::steady_clock::now() - prima, 2s);
    ASSERT_TRUE(vista.is_object());
    double adesso = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    EXPECT_NEAR(vista["scadenza"].get<double>(), adesso + 60, 3);
    const std::string id = vista["id"];
    EXPECT_EQ(nomiIn(richieste), std::vector<std::string>{"archivio"});
    EXPECT_EQ(nomiIn(Percorsi::archivioRichieste()), (std::vector<std::string>{id + ".json", id + ".risposta"}));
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
    EXPECT_EQ(Controllo::chiediAllApp("claude", tmp / "w", rischioDiProva()), std::nullopt);
    EXPECT_LT(std::chrono::steady_clock::now() - prima, 1s);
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

const char* regoleStrada = R"({"blocco":[{"regex":"E2E_DENY","descrizione":"prova di blocco",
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
    Prova::Esito controlla(const std::string& agente, const std::string& ingresso, int secondi = 30) {
        return Prova::hook({"controlla", agente}, ingresso, valori, secondi);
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
        AppFinta app("consenti");
        e = controlla("codex", Prova::fixture("codex-PreToolUse-Bash-denied.json"));
        viste = app.viste();
    }
    EXPECT_EQ(e.stato, 0);
    EXPECT_EQ(e.uscita, "");
    ASSERT_EQ(viste.size(), 1u);
    const Json& q = viste[0];
    EXPECT_EQ(q.size(), 11u);
    EXPECT_EQ(q["agente"], "codex");
    EXPECT_EQ(q["progetto"], "app");
    EXPECT_EQ(q["cwd"], "/home/dev/Projects/app");
    EXPECT_EQ(q["comando"], "touch /home/dev/Projects/app/denied.marker # E2E_DENY");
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
    EXPECT_EQ(righe[0]["sessione"], "01a28221-16ff-7ee3-851d-a038710e9f3a");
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
    for (const Caso& c : casi) {
        AppFinta app(c.parola);
        auto e = controlla(c.agente, c.ingresso);
        EXPECT_EQ(e.stato, 0);
        if (c.atteso.is_null()) {
            EXPECT_EQ(e.uscita, "") << c.agente << " " << c.parola;
        } else {
            EXPECT_EQ(JSONFile::analizza(e.uscita).value_or(Json()), c.atteso) << c.agente << " " << c.parola;
        }
        EXPECT_EQ(app.viste().size(), 1u);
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
    std::vector<Json> viste;
    {
        AppFinta app("consenti-10");
        EXPECT_EQ(controlla("claude", lettura.dump()).uscita, "");
        viste = app.viste();
    }
    ASSERT_EQ(viste.size(), 1u);
    EXPECT_EQ(viste[0]["cartelle"], Json::array({"documenti"}));
    EXPECT_EQ(viste[0]["motivo"], "cartella protetta: Documenti");
    EXPECT_EQ(viste[0]["comando"], "Read " + documento);
    auto permessi = JSONFile::leggi(tmp.dati() + "/permessi-temporanei.json");
    ASSERT_TRUE(permessi && permessi->contains("documenti"));
    double adesso = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    EXPECT_NEAR((*permessi)["documenti"].get<double>(), adesso + 600, 30);

    // The heartbeat is gone, yet nobody needs asking: the permission runs.
    fs::remove(Percorsi::appViva());
    EXPECT_EQ(controlla("claude", lettura.dump()).uscita, "");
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
    tocca(Percorsi::appViva(), -11);
    auto e = controlla("claude", Prova::fixture("claude-PreToolUse-Bash-denied.json"));
    EXPECT_EQ(e.stato, 0);
    EXPECT_EQ(e.uscita, "");
    auto righe = registro();
    ASSERT_EQ(righe.size(), 1u);
    EXPECT_EQ(righe[0]["esito"], "non-controllato-app-spenta");
    EXPECT_FALSE(Percorsi::esiste(Percorsi::richieste()));
}

TEST_F(Strada, RichiestaNonScrivibileNonEUnConsenso) {
    tocca(Percorsi::appViva(), 0);
    Prova::scriviFile(Percorsi::richieste(), "non una cartella");
    auto e = controlla("claude", Prova::fixture("claude-PreToolUse-Bash-denied.json"));
    EXPECT_EQ(e.uscita, "");
    auto righe = registro();
    ASSERT_EQ(righe.size(), 1u);
    EXPECT_EQ(righe[0]["esito"], "non-controllato-app-spenta");
    EXPECT_NE(Prova::leggi(Percorsi::erroriHook()).find("controllo claude: richiesta non scrivibile"), std::string::npos);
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
        AppFinta app("consenti");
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
