// The confirmation exchange end to end: the built app on a headless desktop (Xvfb, openbox, a
// tray, a notification daemon on a private bus) answering the real sentora-hook, which waits on
// a risky rm: a click on Allow, Return, the window manager's close, the countdown; and the
// heartbeat the hook relies on.
#include <gtest/gtest.h>

#include <filesystem>
#include <csignal>
#include <cstdio>
#include <future>
#include <sys/stat.h>

#include "json_file.h"
#include "scrivania.h"
#include "supporto.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

class Conferma : public ::testing::Test {
protected:
    std::unique_ptr<Prova::Scrivania> scrivania;
    std::unique_ptr<Prova::BundleDiProva> bundle;
    std::unique_ptr<Prova::EventiApp> eventi;
    std::unique_ptr<Prova::Processo> app;
    Prova::Variabili env;
    std::string casa, dati;

    void avvia(const Prova::Variabili& altro = {}) {
        scrivania = std::make_unique<Prova::Scrivania>();
        const std::string base = scrivania->cartella();
        bundle = std::make_unique<Prova::BundleDiProva>(base);
        casa = base + "/casa";
        dati = base + "/dati";
        fs::create_directories(casa + "/Projects/app");
        fs::create_directories(casa + "/vecchi");
        eventi = std::make_unique<Prova::EventiApp>(base + "/eventi.jsonl");
        env = Prova::variabiliApp(scrivania->ambiente(), base, eventi->file());
        for (const auto& [k, v] : altro) env[k] = v;
        Prova::scriviFile(*env["XDG_CONFIG_HOME"] + "/it.vandrel.sentora.ini", "[General]\nconfigurazioneCompletata=true\naggiornamentiDomandaFatta=true\n");
        app = std::make_unique<Prova::Processo>(bundle->app(), std::vector<std::string>{}, env, base + "/app.out");
        ASSERT_TRUE(Prova::attendiFinche([&] { return fs::exists(dati + "/app-vivo"); }, 10000))
            << Prova::leggi(base + "/app.out");
    }
    void TearDown() override {
        app.reset();
        scrivania.reset();
    }

    // The agent runs a risky rm: the hook asks the app and waits for the answer.
    std::future<Prova::Esito> rmRischioso(int secondi = 90) {
        const nlohmann::json ingresso{{"session_id", "s1"},
                                      {"cwd", casa + "/Projects/app"},
                                      {"hook_event_name", "PreToolUse"},
                                      {"tool_name", "Bash"},
                                      {"tool_input", {{"command", "rm -rf /srv/sentora-prova/vecchi"}}},
                                      {"tool_use_id", "t1"}};
        return std::async(std::launch::async, [this, testo = ingresso.dump(), secondi] {
            return Prova::esegui(bundle->hook(), {"controlla", "claude"}, testo, env, secondi);
        });
    }
    // The window's report of the request on screen, with its buttons.
    nlohmann::json richiesta(size_t dopo = 0) {
        auto e = eventi->attendi("richiesta", 10000, "", dopo);
        if (!e) {
            ADD_FAILURE() << "no request on screen";
            return {};
        }
        return *e;
    }
    // The newest report of request `r` on screen: a window resized since reports its answers again.
    nlohmann::json ultimaRichiesta(const nlohmann::json& r) const {
        nlohmann::json ultima = r;
        for (const auto& e : eventi->tutti())
            if (e.value("evento", "") == "richiesta" && e.value("id", "") == r.value("id", "")) ultima = e;
        return ultima;
    }
    // Clicks answer `nome` of request `r` inside its window, wherever the window manager has put
    // it, once the window has settled at the size of the newest report (a window resized reports
    // its answers again). A click that brought no answer within a few seconds (the window still up
    // with the same request) is made again: an answer is taken only once, and the window goes with
    // it, so a second click can never answer twice.
    void clicSu(const nlohmann::json& r, const std::string& nome) {
        const auto fine = std::chrono::steady_clock::now() + 30s;
        int clic = 0;
        nlohmann::json ora;
        while (clic < 3 && std::chrono::steady_clock::now() < fine) {
            ora = ultimaRichiesta(r);
            const nlohmann::json* p = nullptr;
            for (const auto& b : ora["pulsanti"])
                if (b["nome"] == nome) p = &b;
            if (!p) {
                ADD_FAILURE() << "no button " << nome << " in " << ora.dump();
                return;
            }
            const auto id = ora["finestra"].get<unsigned long long>();
            const size_t prima = eventi->tutti().size();
            // Not settled at this report's size within 2 s: a newer report may have come meanwhile.
            if (!scrivania->clicNellaFinestra(id, (*p)["rx"].get<int>() + (*p)["w"].get<int>() / 2,
                                              (*p)["ry"].get<int>() + (*p)["h"].get<int>() / 2, 1,
                                              ora.value("w", -1), ora.value("h", -1), 2000))
                continue;
            ++clic;
            if (eventi->attendi("nascosta", 4000, "conferma", prima)) return;
            if (!scrivania->visibile(id) || ultimaRichiesta(r)["id"] != r["id"]) return;
        }
        ADD_FAILURE() << clic << " clicks on " << nome << " brought no answer; newest report " << ora.dump();
    }
    std::vector<nlohmann::json> registro() const {
        std::vector<nlohmann::json> righe;
        for (const auto& f : fs::directory_iterator(dati + "/registro"))
            for (const auto& r : Prova::righe(f.path()))
                if (auto j = JSONFile::analizza(r)) righe.push_back(*j);
        return righe;
    }
    std::vector<std::string> blocchiNelDiario() const {
        std::vector<std::string> r;
        for (const auto& riga : Prova::righe(dati + "/app.log"))
            if (riga.size() > 21 && riga.compare(21, 8, "blocco: ") == 0) r.push_back(riga.substr(21));
        return r;
    }
    std::string rispostaArchiviata() const {
        if (!fs::exists(dati + "/richieste/archivio")) return "<nessuna>";
        for (const auto& f : fs::directory_iterator(dati + "/richieste/archivio"))
            if (f.path().extension() == ".risposta") return Prova::leggi(f.path());
        return "<nessuna>";
    }
};

const std::string motivo = "cancellazione fuori dal progetto";

} // namespace

TEST_F(Conferma, ClicSuConsentiLasciaPassare) {
    avvia();
    auto hook = rmRischioso();
    const auto r = richiesta();
    // The minute the hook gave, a second or two gone when the app ran late (a loaded machine).
    int secondi = 0;
    ASSERT_EQ(std::sscanf(r["conto"].get<std::string>().c_str(), "Senza risposta, tra %d s", &secondi), 1) << r.dump();
    EXPECT_GE(secondi, 57) << r.dump();
    EXPECT_LE(secondi, 60) << r.dump();
    auto mostrata = eventi->attendi("mostrata", 5000, "conferma");
    ASSERT_TRUE(mostrata);
    EXPECT_EQ((*mostrata)["titolo"], "Sentora — serve la tua conferma");
    scrivania->schermata(scrivania->cartella() + "/conferma.png");
    clicSu(r, "consenti");
    ASSERT_EQ(hook.wait_for(10s), std::future_status::ready);
    const Prova::Esito e = hook.get();
    EXPECT_EQ(e.stato, 0);
    EXPECT_EQ(e.uscita, "");
    const auto righe = registro();
    ASSERT_EQ(righe.size(), 1u);
    EXPECT_EQ(righe[0]["esito"], "consentito");
    EXPECT_EQ(righe[0]["motivo"], motivo);
    EXPECT_EQ(rispostaArchiviata(), "consenti");
    EXPECT_EQ(blocchiNelDiario(), std::vector<std::string>{"blocco: claude " + motivo + " → consenti"});
    EXPECT_TRUE(eventi->attendi("nascosta", 5000, "conferma"));
    // The hook took the answer only once the app confirmed it on its socket.
    EXPECT_EQ(Prova::leggi(dati + "/errori-hook.log"), "");
    struct stat st {};
    ASSERT_EQ(::lstat((dati + "/conferme.sock").c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// The ten minutes for a protected folder: the app confirms the answer and, on the next read,
// the permission it granted; nobody is asked again. A permission planted beside it is not.
TEST_F(Conferma, DieciMinutiConfermatiDallApp) {
    avvia();
    const std::string documento = casa + "/Documents/a.txt";
    Prova::scriviFile(documento, "testo");
    auto lettura = [&](const std::string& percorso) {
        const nlohmann::json ingresso{{"session_id", "s1"},
                                      {"cwd", casa + "/Projects/app"},
                                      {"hook_event_name", "PreToolUse"},
                                      {"tool_name", "Read"},
                                      {"tool_input", {{"file_path", percorso}}},
                                      {"tool_use_id", "t1"}};
        return std::async(std::launch::async, [this, testo = ingresso.dump()] {
            return Prova::esegui(bundle->hook(), {"controlla", "claude"}, testo, env, 90);
        });
    };
    auto hook = lettura(documento);
    clicSu(richiesta(), "dieci");
    ASSERT_EQ(hook.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(hook.get().uscita, "");
    auto permessi = JSONFile::leggi(dati + "/permessi-temporanei.json").value_or(nlohmann::json());
    ASSERT_TRUE(permessi.contains("documenti")) << permessi.dump();

    auto seconda = lettura(documento);
    ASSERT_EQ(seconda.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(seconda.get().uscita, "");
    auto righe = registro();
    ASSERT_EQ(righe.size(), 2u);
    EXPECT_EQ(righe[0]["esito"], "consentito");
    EXPECT_EQ(righe[1]["permesso"], "10-minuti");
    EXPECT_EQ(Prova::leggi(dati + "/errori-hook.log"), "");

    // Pictures with a planted permission: the app never granted it, so the user is asked.
    permessi["immagini"] = permessi["documenti"];
    Prova::scriviFile(dati + "/permessi-temporanei.json", permessi.dump());
    const size_t finora = eventi->tutti().size();
    auto terza = lettura(casa + "/Pictures/b.png");
    clicSu(richiesta(finora), "blocca");
    ASSERT_EQ(terza.wait_for(10s), std::future_status::ready);
    EXPECT_NE(terza.get().uscita, "");
    EXPECT_NE(Prova::leggi(dati + "/errori-hook.log").find("permessi: permesso per immagini ignorato (l'app non la conferma)"),
              std::string::npos)
        << Prova::leggi(dati + "/errori-hook.log");
}

TEST_F(Conferma, InvioBloccaEIlGestoreFinestreNonLaChiude) {
    avvia();
    auto hook = rmRischioso();
    const auto r = richiesta();
    auto mostrata = eventi->attendi("mostrata", 5000, "conferma");
    ASSERT_TRUE(mostrata);
    const auto id = (*mostrata)["id"].get<unsigned long long>();
    // Closing through the window manager answers nothing and leaves the window up.
    scrivania->esegui("wmctrl", {"-i", "-c", std::to_string(id)});
    std::this_thread::sleep_for(700ms);
    EXPECT_TRUE(scrivania->visibile(id));
    EXPECT_EQ(hook.wait_for(0s), std::future_status::timeout);
    EXPECT_EQ(rispostaArchiviata(), "<nessuna>") << "nothing answered yet";
    for (const auto& f : fs::directory_iterator(dati + "/richieste"))
        EXPECT_NE(f.path().extension(), ".risposta") << f.path();

    scrivania->tasti("Return");
    ASSERT_EQ(hook.wait_for(10s), std::future_status::ready);
    const Prova::Esito e = hook.get();
    EXPECT_EQ(e.stato, 0);
    const auto no = JSONFile::analizza(e.uscita);
    ASSERT_TRUE(no) << e.uscita;
    EXPECT_EQ((*no)["hookSpecificOutput"]["permissionDecision"], "deny");
    const auto righe = registro();
    ASSERT_EQ(righe.size(), 1u);
    EXPECT_EQ(righe[0]["esito"], "bloccato");
    EXPECT_EQ(rispostaArchiviata(), "blocca");
    EXPECT_EQ(blocchiNelDiario(), std::vector<std::string>{"blocco: claude " + motivo + " → blocca"});
    EXPECT_TRUE(Prova::attendiFinche([&] { return !scrivania->visibile(id); }, 3000));
    (void)r;
}

TEST_F(Conferma, IlContoAllaRovesciaBloccaAZero) {
    // A shortened countdown: the app answers "blocca" itself, so the hook logs a block by the
    // app, not a request left unanswered.
    avvia({{"SENTORA_PROVA_ATTESA", "3"}});
    auto hook = rmRischioso();
    const auto r = richiesta();
    EXPECT_EQ(r["conto"], "Senza risposta, tra 3 s l'azione viene bloccata.");
    ASSERT_EQ(hook.wait_for(15s), std::future_status::ready);
    const Prova::Esito e = hook.get();
    EXPECT_NE(e.uscita.find("\"deny\""), std::string::npos) << e.uscita;
    const auto righe = registro();
    ASSERT_EQ(righe.size(), 1u);
    EXPECT_EQ(righe[0]["esito"], "bloccato");
    EXPECT_EQ(blocchiNelDiario(), std::vector<std::string>{"blocco: claude " + motivo + " → blocca"});
}

TEST_F(Conferma, LentaSenzaRispostaBloccataDallAppDopoSessantaSecondi) {
    avvia();
    auto hook = rmRischioso(120);
    const auto r = richiesta();
    EXPECT_EQ(r["conto"], "Senza risposta, tra 60 s l'azione viene bloccata.");
    ASSERT_EQ(hook.wait_for(75s), std::future_status::ready);
    const Prova::Esito e = hook.get();
    EXPECT_NE(e.uscita.find("\"deny\""), std::string::npos) << e.uscita;
    const auto righe = registro();
    ASSERT_EQ(righe.size(), 1u);
    EXPECT_EQ(righe[0]["esito"], "bloccato");
    EXPECT_EQ(rispostaArchiviata(), "blocca");
}

TEST_F(Conferma, IlBattitoNonInvecchiaOltreDueSecondiEMezzo) {
    avvia();
    double peggiore = 0;
    const auto fine = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < fine) {
        struct stat st {};
        ASSERT_EQ(::stat((dati + "/app-vivo").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        const auto mtime = std::chrono::system_clock::time_point(
            std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec));
        const double eta = std::chrono::duration<double>(std::chrono::system_clock::now() - mtime).count();
        peggiore = std::max(peggiore, eta);
        std::this_thread::sleep_for(250ms);
    }
    EXPECT_LE(peggiore, 2.6);
    const std::string testo = Prova::leggi(dati + "/app-vivo");
    EXPECT_NE(testo.find('.'), std::string::npos);
    EXPECT_EQ(testo.find('\n'), std::string::npos);
}

TEST_F(Conferma, UscireConUnaRichiestaAVideoNonRispondeNulla) {
    avvia();
    // A request as the hook writes it (the hook itself would wait out its minute here).
    const double ora = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    Prova::scriviFile(dati + "/richieste/r.json.tmp", nlohmann::json{{"agente", "claude"}, {"motivo", motivo},
                                                                     {"scadenza", ora + 60}}.dump());
    fs::rename(dati + "/richieste/r.json.tmp", dati + "/richieste/r.json");
    const auto r = richiesta();
    auto mostrata = eventi->attendi("mostrata", 5000, "conferma");
    ASSERT_TRUE(mostrata);
    // Titled only: the window manager is told there is nothing to close, minimise or resize.
    const auto xprop = scrivania->esegui("xprop", {"-id", std::to_string((*mostrata)["id"].get<unsigned long long>()),
                                                   "_MOTIF_WM_HINTS", "WM_NORMAL_HINTS"});
    unsigned long bandiere = 0, funzioni = 0;
    const auto dove = xprop.uscita.find("_MOTIF_WM_HINTS(_MOTIF_WM_HINTS) = ");
    ASSERT_NE(dove, std::string::npos) << xprop.uscita;
    ASSERT_EQ(std::sscanf(xprop.uscita.c_str() + dove + 34, "%lx, %lx", &bandiere, &funzioni), 2) << xprop.uscita;
    EXPECT_TRUE(bandiere & 0x1) << xprop.uscita;                  // functions given
    EXPECT_EQ(funzioni & (0x1 | 0x8 | 0x10 | 0x20), 0u) << xprop.uscita;  // no all, minimise, maximise, close
    EXPECT_NE(xprop.uscita.find("program specified maximum size: 560 by"), std::string::npos) << xprop.uscita;
    const auto t0 = std::chrono::steady_clock::now();
    app->segnala(SIGTERM);
    EXPECT_EQ(app->attendi(3000), std::optional<int>(0));
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 1500ms);
    for (const auto& f : fs::directory_iterator(dati + "/richieste"))
        EXPECT_NE(f.path().extension(), ".risposta") << f.path();
    EXPECT_TRUE(blocchiNelDiario().empty());
    (void)r;
}

// The user looks for Sentora while a request waits (launching it again from the menu): the panel
// does not come up over the request; the request's window stays in front and answerable.
TEST_F(Conferma, RilanciarlaNonCopreLaRichiesta) {
    avvia();
    auto hook = rmRischioso();
    const auto r = richiesta();
    const size_t prima = eventi->tutti().size();
    const Prova::Esito seconda = Prova::esegui(bundle->app(), {}, "", env, 20);
    EXPECT_EQ(seconda.stato, 0) << seconda.errori;
    EXPECT_FALSE(eventi->attendi("mostrata", 1500, "popup", prima));
    scrivania->schermata(scrivania->cartella() + "/rilancio.png");
    clicSu(r, "blocca");
    ASSERT_EQ(hook.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(blocchiNelDiario(), std::vector<std::string>{"blocco: claude " + motivo + " → blocca"});
}
