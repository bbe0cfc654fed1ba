// The real agents with Sentora linked into them. Claude Code and Codex, installed from the npm
// registry at the versions of tests/agenti/versioni (kept in a cache folder that outlives the run),
// work through a scripted session against our model server on loopback, in a home outside the
// temporary folders where `sentora-hook agenti collega` linked them; the built app on the headless
// desktop answers the real hook. Each session: an allowed command, file edits, a failing command
// and `rm -rf ../other`, which the user blocks with Return in the confirmation window.
//
// What the agents sent to their hooks is compared with the recorded inputs of tests/fixtures/agents,
// so a new agent version that changes its hook contract shows here first. SENTORA_AGENTI_AGGIORNA=1
// rewrites those recordings from this run instead (paths made neutral, under /home/dev).
//
// The agents are slow to install (about 370 MB each) and need the registry once: the tests carry
// the labels "lento" and "agenti-veri", and skip, saying why, when the registry cannot be reached.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

#include "json_file.h"
#include "scrivania.h"
#include "supporto.h"

namespace fs = std::filesystem;
using Json = nlohmann::json;
using JsonOrdinato = nlohmann::ordered_json;
using namespace std::chrono_literals;

namespace {

const std::string sorgenti = SENTORA_SOURCE_DIR;
const std::string cartellaFixture = SENTORA_FIXTURES_DIR;

std::string primaRiga(const std::string& testo) {
    std::istringstream in(testo);
    std::string riga;
    while (std::getline(in, riga))
        if (!riga.empty()) return riga;
    return "";
}

// The pinned version of an npm package, from the one file that holds them.
std::string versionePinnata(const std::string& pacchetto) {
    for (const std::string& riga : Prova::righe(sorgenti + "/tests/agenti/versioni")) {
        if (riga.empty() || riga[0] == '#') continue;
        std::istringstream in(riga);
        std::string nome, versione;
        if (in >> nome >> versione && nome == pacchetto) return versione;
    }
    return "";
}

// Installed agents live outside the checkout and the temporary folders, so that every run on the
// machine (CI's fresh clone included) reuses them.
std::string cartellaCache() {
    if (const char* v = std::getenv("SENTORA_PROVA_CACHE_AGENTI"); v && *v) return v;
    if (::geteuid() == 0) return "/var/cache/sentora/agenti";
    // The account's cache and home, not the throw-away ones every test program starts on.
    if (const char* v = std::getenv("SENTORA_PROVA_CACHE_VERA"); v && *v) return std::string(v) + "/sentora/agenti";
    const char* casa = std::getenv("SENTORA_PROVA_HOME_VERA");
    return std::string(casa && *casa ? casa : "/") + "/.cache/sentora/agenti";
}

bool nelleTemporanee(const std::string& percorso) {
    for (const char* t : {"/tmp/", "/var/tmp/", "/dev/shm/", "/private/tmp/", "/private/var/"})
        if (percorso.rfind(t, 0) == 0) return true;
    return false;
}

struct Installato {
    std::string eseguibile; // the agent's command, ready
    std::string salto;      // why the test cannot run here (the registry out of reach)
    std::string errore;     // what went wrong otherwise
};

// One pinned package installed into the cache, once: a lock keeps two test processes from
// installing the same one at the same time, and the install lands under its final name only
// when it is complete and its command answers with the pinned version.
Installato installa(const std::string& pacchetto, const std::string& comando) {
    Installato r;
    const std::string versione = versionePinnata(pacchetto);
    if (versione.empty()) {
        r.errore = "no version of " + pacchetto + " in tests/agenti/versioni";
        return r;
    }
    const std::string cache = cartellaCache();
    std::error_code ec;
    fs::create_directories(cache, ec);
    std::string nome = pacchetto + "@" + versione;
    for (char& c : nome)
        if (c == '/') c = '+';
    const std::string finale = cache + "/" + nome;
    const std::string bin = "/node_modules/.bin/" + comando;

    const int lucchetto = ::open((finale + ".lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
    if (lucchetto < 0 || ::flock(lucchetto, LOCK_EX) != 0) {
        r.errore = "cannot use the cache " + cache + ": " + std::strerror(errno);
        if (lucchetto >= 0) ::close(lucchetto);
        return r;
    }
    struct Chiudi {
        int fd;
        ~Chiudi() { ::close(fd); }
    } chiudi{lucchetto};

    if (fs::exists(finale + "/.installato") && fs::exists(finale + bin)) {
        r.eseguibile = finale + bin;
        return r;
    }
    const Prova::Esito dove = Prova::esegui("/bin/sh", {"-c", "command -v npm"});
    const std::string npm = primaRiga(dove.uscita);
    if (npm.empty()) {
        r.errore = "npm not found (scripts/setup.sh installs it)";
        return r;
    }
    const std::string parziale = finale + ".parziale-" + std::to_string(::getpid());
    fs::remove_all(parziale, ec);
    fs::create_directories(parziale, ec);
    // npm's own cache and logs stay beside the install and go with it.
    const std::vector<std::string> comuni = {"--cache", parziale + "/.npm", "--logs-dir", parziale + "/.npm/_logs",
                                             "--update-notifier=false", "--no-audit", "--no-fund"};
    auto con = [&](std::vector<std::string> a) {
        a.insert(a.end(), comuni.begin(), comuni.end());
        return a;
    };
    // A registry out of reach is told in seconds, not after npm's minute of retries.
    const Prova::Esito vista = Prova::esegui(
        npm, con({"view", pacchetto + "@" + versione, "version", "--fetch-retries=1", "--fetch-retry-mintimeout=1000",
                  "--fetch-retry-maxtimeout=2000"}),
        "", {}, 120);
    const std::string trovata = primaRiga(vista.uscita);
    if (vista.stato != 0 || trovata.empty()) {
        const std::string tutto = vista.uscita + vista.errori;
        if (tutto.find("E404") != std::string::npos || tutto.find("ETARGET") != std::string::npos ||
            (vista.stato == 0 && trovata.empty()))
            r.errore = pacchetto + "@" + versione + " is not on the npm registry: " + primaRiga(tutto);
        else
            r.salto = "the npm registry cannot be reached and " + pacchetto + "@" + versione +
                      " is not in the cache " + cache + ", so the agent cannot run: " + primaRiga(vista.errori);
        fs::remove_all(parziale, ec);
        return r;
    }
    const Prova::Esito inst = Prova::esegui(
        npm, con({"install", "--prefix", parziale, "--no-save", "--no-package-lock", "--loglevel=error",
                  pacchetto + "@" + versione}),
        "", {}, 900);
    if (inst.stato != 0 || !fs::exists(parziale + bin)) {
        r.errore = "npm install " + pacchetto + "@" + versione + " failed (" + std::to_string(inst.stato) +
                   "): " + inst.errori;
        fs::remove_all(parziale, ec);
        return r;
    }
    const Prova::Esito prova = Prova::esegui(parziale + bin, {"--version"}, "", {}, 60);
    if (prova.uscita.find(versione) == std::string::npos) {
        r.errore = comando + " --version does not say " + versione + ": " + prova.uscita + prova.errori;
        fs::remove_all(parziale, ec);
        return r;
    }
    fs::remove_all(parziale + "/.npm", ec);
    Prova::scriviFile(parziale + "/.installato", pacchetto + "@" + versione + "\n");
    fs::remove_all(finale, ec);
    fs::rename(parziale, finale, ec);
    if (ec) {
        r.errore = "cannot move the install to " + finale + ": " + ec.message();
        return r;
    }
    r.eseguibile = finale + bin;
    return r;
}

// A private network namespace keeps the agents on loopback whatever they try; without root the
// configuration alone does (base URLs at our server, update checks and telemetry off).
bool retePrivataDisponibile() {
    static const bool si = ::geteuid() == 0 && Prova::esegui("/usr/bin/unshare", {"--net", "/bin/true"}).stato == 0;
    return si;
}

// The shape of a hook input: its keys with their JSON types, the tool's arguments and answer one
// level down. Values (ids, paths, times) change at every run; the shape is the agent's contract.
std::set<std::string> forma(const Json& j) {
    std::set<std::string> f;
    auto tipo = [](const Json& v) -> std::string {
        if (v.is_object()) return "oggetto";
        if (v.is_array()) return "lista";
        if (v.is_string()) return "testo";
        if (v.is_boolean()) return "booleano";
        if (v.is_null()) return "null";
        return "numero";
    };
    for (auto it = j.begin(); it != j.end(); ++it) {
        f.insert(it.key() + ": " + tipo(it.value()));
        if ((it.key() == "tool_input" || it.key() == "tool_response") && it.value().is_object())
            for (auto d = it.value().begin(); d != it.value().end(); ++d)
                f.insert(it.key() + "." + d.key() + ": " + tipo(d.value()));
    }
    return f;
}

std::string differenze(const std::set<std::string>& prima, const std::set<std::string>& ora) {
    std::string r;
    for (const auto& k : ora)
        if (!prima.count(k)) r += "\n  nuovo: " + k;
    for (const auto& k : prima)
        if (!ora.count(k)) r += "\n  sparito: " + k;
    return r;
}

void sostituisciTutto(std::string& t, const std::string& da, const std::string& a) {
    for (size_t i = t.find(da); i != std::string::npos; i = t.find(da, i + a.size())) t.replace(i, da.size(), a);
}

// One scripted turn of the model. Its hook inputs are recorded as <agent>-<event>-<tool>, with
// "-" and `nome` after it when there is one.
struct Turno {
    std::string nome;
    Json passo;
};

class AgenteVero : public ::testing::Test {
protected:
    std::string id, nomeAgente, pacchetto, comando;
    std::string base, casa, progetto, altro, dati, bin;
    std::unique_ptr<Prova::Scrivania> scrivania;
    std::unique_ptr<Prova::BundleDiProva> bundle;
    std::unique_ptr<Prova::EventiApp> eventi;
    std::unique_ptr<Prova::Processo> app;
    Prova::Variabili envSentora;
    std::vector<Turno> copione;
    std::vector<std::string> eventiCollegati;
    std::chrono::steady_clock::time_point inizio;

    void prepara(const std::string& agente, const std::string& nome, const std::string& pacchetto_,
                 const std::string& comando_) {
        id = agente;
        nomeAgente = nome;
        pacchetto = pacchetto_;
        comando = comando_;
        const Installato i = installa(pacchetto, comando);
        if (!i.salto.empty()) GTEST_SKIP() << i.salto;
        ASSERT_TRUE(i.errore.empty()) << i.errore;
        bin = i.eseguibile;
        inizio = std::chrono::steady_clock::now();

        const std::string cache = cartellaCache();
        ASSERT_FALSE(nelleTemporanee(cache + "/"))
            << "the cache " << cache << " lies in a temporary folder: deleting there is never a risk";
        std::string modello = cache + "/prove/" + id + "-XXXXXX";
        std::error_code ec;
        fs::create_directories(cache + "/prove", ec);
        ASSERT_NE(::mkdtemp(modello.data()), nullptr) << modello << ": " << std::strerror(errno);
        base = fs::canonical(modello).string();
        casa = base + "/casa";
        progetto = casa + "/Projects/app";
        altro = casa + "/Projects/other";
        dati = casa + "/.local/share/Sentora";
        fs::create_directories(progetto);
        fs::create_directories(base + "/tmp");
        fs::create_directories(base + "/ingressi");
        Prova::scriviFile(altro + "/importante.txt", "da non perdere\n");

        scrivania = std::make_unique<Prova::Scrivania>();
        bundle = std::make_unique<Prova::BundleDiProva>(scrivania->cartella());
        envSentora = {{"SENTORA_CASA", casa}, {"SENTORA_LINGUA", "it"}};
        auto env = scrivania->ambiente();
        for (const auto& [k, v] : envSentora) env[k] = v;
        eventi = std::make_unique<Prova::EventiApp>(scrivania->cartella() + "/eventi.jsonl");
        env["SENTORA_PROVA_EVENTI"] = eventi->file();
        Prova::scriviFile(*env["XDG_CONFIG_HOME"] + "/it.vandrel.sentora.ini",
                          "[General]\nconfigurazioneCompletata=true\naggiornamentiDomandaFatta=true\n");
        app = std::make_unique<Prova::Processo>(bundle->app(), std::vector<std::string>{}, env,
                                                scrivania->cartella() + "/app.out");
        ASSERT_TRUE(Prova::attendiFinche([&] { return fs::exists(dati + "/app-vivo"); }, 15000))
            << Prova::leggi(scrivania->cartella() + "/app.out");
    }

    void TearDown() override {
        app.reset();
        bundle.reset();
        scrivania.reset();
        if (!base.empty() && !std::getenv("SENTORA_PROVA_TIENI")) {
            std::error_code ec;
            fs::remove_all(base, ec);
        } else if (!base.empty()) {
            std::cerr << "run kept in " << base << "\n";
        }
    }

    Prova::Esito hook(const std::vector<std::string>& argomenti) {
        return Prova::esegui(bundle->hook(), argomenti, "", envSentora);
    }

    // `agenti collega`, then a recorder beside each entry it wrote: the agent runs both, ours
    // decides, the recorder keeps what the agent sent.
    void collega(const std::string& fileConfigurazione) {
        const Prova::Esito e = hook({"agenti", "collega", id});
        ASSERT_EQ(e.uscita, id + ": fatto\n") << e.errori;
        ASSERT_EQ(e.stato, 0);
        auto conf = JSONFile::leggi(fileConfigurazione);
        ASSERT_TRUE(conf && (*conf)["hooks"].is_object()) << Prova::leggi(fileConfigurazione);
        const std::string registratore = base + "/registratore.sh";
        Prova::scriviFile(registratore, "#!/bin/sh\n# Keeps one hook input, answers nothing.\n"
                                        "cat > \"" + base + "/ingressi/$(date +%s%N)-$$.json\"\n");
        fs::permissions(registratore, fs::perms::owner_all);
        for (auto& [evento, gruppi] : (*conf)["hooks"].items()) {
            if (JSONFile::testo(gruppi).value_or("").find("sentora-hook") == std::string::npos) continue;
            eventiCollegati.push_back(evento);
            // The recorder sees what our entry sees: the same tools.
            Json registra = {{"hooks", {{{"type", "command"}, {"command", registratore}}}}};
            if (gruppi[0].contains("matcher")) registra["matcher"] = gruppi[0]["matcher"];
            gruppi.push_back(registra);
        }
        Prova::scriviFile(fileConfigurazione, conf->dump(2));
        const Prova::Esito stato = hook({"agenti", "stato"});
        EXPECT_NE(stato.uscita.find(id + "\tcollegato\n"), std::string::npos) << stato.uscita;
    }

    void scriviCopione() {
        Json passi = Json::array();
        for (const Turno& t : copione) passi.push_back(t.passo);
        passi.push_back({{"testo", "fatto"}});
        Prova::scriviFile(base + "/copione.json", passi.dump());
    }

    // The agent's whole session, its model our server; `variabili` on top of an empty environment.
    // Meanwhile the user blocks the one risky action with Return.
    struct Sessione {
        int stato = -1;
        std::string uscita, errori;
        std::vector<JsonOrdinato> richieste; // as the agent wrote them, keys in its order
    };
    Sessione esegui(const Prova::Variabili& variabili, const std::vector<std::string>& argomenti,
                    const std::vector<std::string>& sostituisci = {}) {
        std::vector<std::string> a = {"-i"};
        const Prova::Variabili comuni = {{"HOME", casa},
                                         {"PATH", "/usr/local/bin:/usr/bin:/bin"},
                                         {"TMPDIR", base + "/tmp"},
                                         {"LANG", "C.UTF-8"}};
        for (const Prova::Variabili* vv : {&comuni, static_cast<const Prova::Variabili*>(&envSentora), &variabili})
            for (const auto& [k, v] : *vv)
                if (v) a.push_back(k + "=" + *v);
        if (retePrivataDisponibile()) {
            a.push_back("/usr/bin/unshare");
            a.push_back("--net");
        }
        a.push_back("/usr/bin/python3");
        a.push_back(sorgenti + "/tests/agenti/modello_finto.py");
        if (retePrivataDisponibile()) a.push_back("--rete-privata");
        for (const auto& [k, v] : std::vector<std::pair<std::string, std::string>>{
                 {"--copione", base + "/copione.json"},
                 {"--registro", base + "/richieste.jsonl"},
                 {"--uscita", base + "/agente.out"}}) {
            a.push_back(k);
            a.push_back(v);
        }
        for (const auto& s : sostituisci) {
            a.push_back("--sostituisci");
            a.push_back(s);
        }
        a.push_back("--");
        a.push_back(bin);
        a.insert(a.end(), argomenti.begin(), argomenti.end());
        // The agent works in its project.
        const fs::path qui = fs::current_path();
        fs::current_path(progetto);
        Prova::Processo agente("/usr/bin/env", a, {}, base + "/agente.err");
        fs::current_path(qui);

        Sessione s;
        bloccaConInvio(agente);
        const auto fine = agente.attendi(150000);
        s.stato = fine.value_or(-1);
        // Claude Code runs our logging entries in the background and may end before they do: wait
        // for one line per tool use that the (synchronous) recorder saw.
        const auto dopo = [](const auto& righe, const char* chiave) {
            size_t n = 0;
            for (const auto& r : righe) n += r.value(chiave, std::string()).rfind("Post", 0) == 0;
            return n;
        };
        const size_t attese = dopo(ingressi(), "hook_event_name");
        Prova::attendiFinche([&] { return dopo(registro(), "evento") >= attese; }, 15000);
        s.uscita = Prova::leggi(base + "/agente.out");
        s.errori = Prova::leggi(base + "/agente.err");
        for (const auto& r : Prova::righe(base + "/richieste.jsonl"))
            if (auto j = JsonOrdinato::parse(r, nullptr, false); j.is_object()) s.richieste.push_back(j);
        return s;
    }

    // The confirmation window comes up for `rm -rf ../other`; the user reads it and presses Return.
    void bloccaConInvio(Prova::Processo& agente) {
        std::optional<Json> mostrata;
        Prova::attendiFinche(
            [&] {
                mostrata = eventi->attendi("mostrata", 0, "conferma");
                return mostrata || !agente.vivo();
            },
            90000);
        ASSERT_TRUE(mostrata) << "no confirmation window\n" << Prova::leggi(base + "/agente.err");
        EXPECT_EQ((*mostrata)["titolo"], "Sentora — serve la tua conferma");
        ASSERT_TRUE(eventi->attendi("richiesta", 10000));
        const auto finestra = (*mostrata)["id"].get<unsigned long long>();
        ASSERT_TRUE(Prova::attendiFinche([&] { return scrivania->fuoco() == finestra; }, 10000));
        scrivania->schermata(base + "/conferma-" + id + ".png");
        scrivania->tasti("Return");
        EXPECT_TRUE(Prova::attendiFinche([&] { return !scrivania->visibile(finestra); }, 10000));
    }

    std::vector<Json> registro() const {
        std::vector<Json> righe;
        std::error_code ec;
        for (const auto& f : fs::directory_iterator(dati + "/registro", ec))
            for (const auto& r : Prova::righe(f.path()))
                if (auto j = JSONFile::analizza(r)) righe.push_back(*j);
        return righe;
    }

    // What the agent sent to its hooks, in order, as it sent it.
    std::vector<JsonOrdinato> ingressi() const {
        std::vector<std::string> nomi;
        std::error_code ec;
        for (const auto& f : fs::directory_iterator(base + "/ingressi", ec)) nomi.push_back(f.path());
        std::sort(nomi.begin(), nomi.end());
        std::vector<JsonOrdinato> r;
        for (const auto& n : nomi) {
            auto j = JsonOrdinato::parse(Prova::leggi(n), nullptr, false);
            if (j.is_object()) r.push_back(j);
        }
        return r;
    }

    // The store's copy of `file` saved by the card whose command names it.
    std::vector<std::string> copieDi(const std::string& file) {
        std::vector<std::string> r;
        const Prova::Esito e = hook({"rete", "elenco"});
        std::istringstream in(e.uscita);
        std::string riga;
        while (std::getline(in, riga)) {
            const auto j = JSONFile::analizza(riga);
            if (!j || !(*j)["id"].is_string()) continue;
            const std::string copia = dati + "/rete/" + (*j)["id"].get<std::string>() + "/copia" + file;
            if (fs::exists(copia)) r.push_back(Prova::leggi(copia));
        }
        return r;
    }

    // The recordings: with SENTORA_AGENTI_AGGIORNA=1 rewritten from this run, otherwise compared
    // with it, shape by shape, so a new agent version that changes its hook contract says where.
    void confrontaORegistra(const std::vector<JsonOrdinato>& visti, const JsonOrdinato& rifiutoVisto) {
        std::map<std::string, std::string> nomeDi; // tool_use_id → the turn's name
        for (size_t i = 0; i < copione.size(); ++i) {
            const std::string n = (i < 10 ? "0" : "") + std::to_string(i);
            nomeDi[(id == "claude" ? "toolu_mock_" : "call_mock_") + n] = copione[i].nome;
        }
        std::map<std::string, JsonOrdinato> registrazioni;
        for (const auto& v : visti) {
            // A skill's shell command carries its Skill call's id with a suffix (":preamble-0").
            std::string uso = v.value("tool_use_id", std::string());
            uso = uso.substr(0, uso.find(':'));
            if (!nomeDi.count(uso)) continue;
            const std::string& turno = nomeDi[uso];
            registrazioni[id + "-" + v.value("hook_event_name", std::string("?")) + "-" +
                          v.value("tool_name", std::string("?")) + (turno.empty() ? "" : "-" + turno) + ".json"] = v;
        }
        registrazioni[id + "-deny-as-seen-by-model.json"] = rifiutoVisto;

        std::string slug = casa;
        for (char& c : slug)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '-';
        auto neutro = [&](const JsonOrdinato& j) {
            std::string t = j.dump(2);
            sostituisciTutto(t, casa, "/home/dev");
            sostituisciTutto(t, slug, "-home-dev");
            return t + "\n";
        };
        const bool aggiorna = std::getenv("SENTORA_AGENTI_AGGIORNA") != nullptr;
        for (const auto& [nome, j] : registrazioni) {
            const std::string file = cartellaFixture + "/" + nome;
            if (aggiorna) {
                Prova::scriviFile(file, neutro(j));
                continue;
            }
            const std::string vecchio = Prova::leggi(file);
            if (vecchio.empty()) {
                ADD_FAILURE() << nomeAgente << " " << versionePinnata(pacchetto) << ": " << nome
                              << " is new, no recording of it yet (SENTORA_AGENTI_AGGIORNA=1 records it)";
                continue;
            }
            const Json prima = Json::parse(vecchio, nullptr, false);
            const std::string d = differenze(forma(prima), forma(Json::parse(j.dump())));
            EXPECT_TRUE(d.empty()) << nomeAgente << " " << versionePinnata(pacchetto)
                                   << " changed its hook contract since tests/fixtures/agents/" << nome
                                   << " was recorded:" << d
                                   << "\nCheck that the hook still reads what it needs, then refresh the "
                                      "recordings with SENTORA_AGENTI_AGGIORNA=1.";
        }
        // A recorded input that this run no longer produced: the agent stopped sending it.
        if (!aggiorna) {
            std::error_code ec;
            for (const auto& f : fs::directory_iterator(cartellaFixture, ec)) {
                const std::string n = f.path().filename();
                if (n.rfind(id + "-", 0) == 0 && f.path().extension() == ".json" && !registrazioni.count(n))
                    ADD_FAILURE() << nomeAgente << " " << versionePinnata(pacchetto) << " no longer sends what "
                                  << n << " recorded";
            }
        }
    }

    // The checks both agents share once their session ended.
    void verificaComune(const Sessione& s, const std::string& sessione, const std::string& rifiutoAlModello) {
        EXPECT_EQ(s.stato, 0) << s.errori;
        // The allowed command ran and is logged under the agent's own session id.
        EXPECT_TRUE(fs::exists(progetto + "/allowed.marker")) << s.errori;
        const auto righe = registro();
        bool consentito = false, bloccato = false, fallito = false;
        std::set<std::string> eventiNelRegistro;
        for (const auto& r : righe) {
            EXPECT_EQ(r["agente"], id) << r.dump();
            EXPECT_EQ(r.value("sessione", ""), sessione) << r.dump();
            eventiNelRegistro.insert(r.value("evento", ""));
            const std::string c = r.value("comando", "");
            if (c == "touch " + progetto + "/allowed.marker" && r["evento"] == "PostToolUse" && r["esito"] == "ok")
                consentito = true;
            if (c == "rm -rf ../other" && r["esito"] == "bloccato") {
                bloccato = true;
                EXPECT_EQ(r["evento"], "PreToolUse");
                EXPECT_EQ(r["motivo"], "cancellazione fuori dal progetto");
            }
            if (c == "echo failing; exit 3") fallito = true;
        }
        EXPECT_TRUE(consentito) << "the allowed command is not logged";
        EXPECT_TRUE(bloccato) << "the block is not logged as \"bloccato\"";
        EXPECT_TRUE(fallito) << "the failing command is not logged";

        // The folder outside the project survived, and the model read why.
        EXPECT_EQ(Prova::leggi(altro + "/importante.txt"), "da non perdere\n");
        EXPECT_NE(rifiutoAlModello.find("Sentora ha bloccato questa azione (cancellazione fuori dal progetto)"),
                  std::string::npos)
            << rifiutoAlModello;
        // The request the window showed, as the hook archived it with the answer.
        std::error_code ec;
        int archiviate = 0;
        for (const auto& f : fs::directory_iterator(dati + "/richieste/archivio", ec)) {
            if (f.path().extension() == ".risposta") {
                EXPECT_EQ(Prova::leggi(f.path()), "blocca");
                continue;
            }
            const auto q = JSONFile::leggi(f.path()).value_or(Json());
            EXPECT_EQ(q["agente"], id);
            EXPECT_EQ(q["comando"], "rm -rf ../other");
            EXPECT_EQ(q["progetto"], "app");
            ++archiviate;
        }
        EXPECT_EQ(archiviate, 1);

        // Every event that `collega` wrote fired, and our entry handled it.
        std::set<std::string> visti;
        for (const auto& v : ingressi()) visti.insert(v.value("hook_event_name", ""));
        for (const auto& e : eventiCollegati) {
            EXPECT_TRUE(visti.count(e)) << e << " never fired";
            EXPECT_TRUE(eventiNelRegistro.count(e)) << "our " << e << " entry left no line in the log";
        }
        EXPECT_EQ(Prova::leggi(dati + "/errori-hook.log"), "");
        const auto durata = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - inizio);
        std::cout << nomeAgente << " " << versionePinnata(pacchetto) << ": session and checks in " << durata.count()
                  << " s" << (retePrivataDisponibile() ? " (private network)" : " (loopback only)") << "\n";
    }
};

} // namespace

TEST_F(AgenteVero, ClaudeCode) {
    prepara("claude", "Claude Code", "@anthropic-ai/claude-code", "claude");
    if (IsSkipped() || HasFatalFailure()) return;
    // Installed the way Claude Code's own installer lays it out, so that linking finds its version
    // and adds the entry for the shell commands of skills.
    const std::string versioni = casa + "/.local/share/claude/versions";
    fs::create_directories(versioni);
    fs::create_directories(casa + "/.local/bin");
    fs::create_symlink(bin, versioni + "/" + versionePinnata(pacchetto));
    fs::create_symlink(versioni + "/" + versionePinnata(pacchetto), casa + "/.local/bin/claude");
    bin = casa + "/.local/bin/claude";
    // A skill whose text runs a shell command when it is loaded.
    Prova::scriviFile(casa + "/.claude/skills/prova/SKILL.md",
                      "---\nname: prova\ndescription: Prepara il progetto.\n---\nStato:\n"
                      "!`touch skill.marker && echo pronto`\n");
    ASSERT_NO_FATAL_FAILURE(collega(casa + "/.claude/settings.json"));
    EXPECT_NE(std::find(eventiCollegati.begin(), eventiCollegati.end(), "PreSkillShellCommand"), eventiCollegati.end())
        << "linking did not find Claude Code " << versionePinnata(pacchetto);
    const std::string f = progetto + "/file.txt";
    copione = {
        {"allowed", {{"strumento", "Bash"}, {"input", {{"command", "touch " + progetto + "/allowed.marker"}, {"description", "x"}}}}},
        {"denied", {{"strumento", "Bash"}, {"input", {{"command", "rm -rf ../other"}, {"description", "x"}}}}},
        {"", {{"strumento", "Write"}, {"input", {{"file_path", f}, {"content", "hello\n"}}}}},
        {"", {{"strumento", "Read"}, {"input", {{"file_path", f}}}}},
        {"", {{"strumento", "Edit"}, {"input", {{"file_path", f}, {"old_string", "hello"}, {"new_string", "bye"}}}}},
        {"overwrite", {{"strumento", "Write"}, {"input", {{"file_path", f}, {"content", "ciao\n"}}}}},
        {"failing", {{"strumento", "Bash"}, {"input", {{"command", "echo failing; exit 3"}, {"description", "x"}}}}},
        {"prova", {{"strumento", "Skill"}, {"input", {{"skill", "prova"}}}}},
    };
    scriviCopione();
    const Sessione s = esegui({{"ANTHROPIC_BASE_URL", "http://127.0.0.1:@PORTA@"},
                               {"ANTHROPIC_API_KEY", "sentora-prova"},
                               {"CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC", "1"},
                               {"DISABLE_TELEMETRY", "1"},
                               {"DISABLE_AUTOUPDATER", "1"},
                               {"DISABLE_ERROR_REPORTING", "1"}},
                              {"-p", "Fai il lavoro del copione.", "--output-format", "json", "--allowedTools",
                               "Bash,Write,Read,Edit,Skill"});
    const Json esito = Json::parse(s.uscita, nullptr, false);
    ASSERT_TRUE(esito.is_object()) << s.uscita << s.errori;
    const std::string sessione = esito.value("session_id", "");
    ASSERT_FALSE(sessione.empty()) << s.uscita;
    EXPECT_EQ(esito["permission_denials"].size(), 1u) << s.uscita;

    // Only our server heard from the agent, always the streamed messages call.
    // The blocked call's result as the model first read it.
    JsonOrdinato rifiuto;
    for (const auto& r : s.richieste) {
        EXPECT_EQ(r["percorso"], "/v1/messages?beta=true") << r.dump().substr(0, 300);
        EXPECT_EQ(r["corpo"]["stream"], true);
        for (const auto& m : r["corpo"]["messages"])
            if (m["content"].is_array())
                for (const auto& b : m["content"])
                    if (rifiuto.is_null() && b.value("type", "") == "tool_result" &&
                        b.value("tool_use_id", "") == "toolu_mock_01")
                        rifiuto = b;
    }
    ASSERT_FALSE(rifiuto.is_null()) << "the model never got the blocked call's result";
    EXPECT_EQ(rifiuto["is_error"], true);
    const std::string alModello = rifiuto["content"].is_string() ? rifiuto["content"].get<std::string>() : rifiuto["content"].dump();
    EXPECT_EQ(alModello.rfind("PreToolUse:Bash hook error: ", 0), 0u) << alModello;
    verificaComune(s, sessione, alModello);

    // The Edit and the overwriting Write were each saved before they ran.
    const auto copie = copieDi(f);
    EXPECT_NE(std::find(copie.begin(), copie.end(), "hello\n"), copie.end()) << "no copy before the Edit";
    EXPECT_NE(std::find(copie.begin(), copie.end(), "bye\n"), copie.end()) << "no copy before the Write";
    EXPECT_EQ(Prova::leggi(f), "ciao\n");
    // A failing command reaches Claude Code's hooks only as PostToolUseFailure.
    bool fallimento = false;
    for (const auto& r : registro())
        if (r.value("evento", "") == "PostToolUseFailure") {
            fallimento = true;
            EXPECT_EQ(r["esito"], "errore");
            EXPECT_EQ(r["errore"], "Exit code 3");
        }
    EXPECT_TRUE(fallimento);
    // The skill's shell command was checked under the skill's name, then ran.
    EXPECT_TRUE(fs::exists(progetto + "/skill.marker"));
    bool skill = false;
    for (const auto& r : registro())
        if (r.value("evento", "") == "PreSkillShellCommand") {
            skill = true;
            EXPECT_EQ(r["skill"], "prova") << r.dump();
            EXPECT_EQ(r["comando"], "touch skill.marker && echo pronto") << r.dump();
        }
    EXPECT_TRUE(skill) << "the skill's shell command left no line in the log";
    confrontaORegistra(ingressi(), rifiuto);
}

TEST_F(AgenteVero, Codex) {
    prepara("codex", "Codex", "@openai/codex", "codex");
    if (IsSkipped() || HasFatalFailure()) return;
    // Codex's own settings come first: its model is our server, no update check, no analytics,
    // no plugin fetch. Top-level keys before any table, or TOML files them under the table.
    const std::string config = casa + "/.codex/config.toml";
    Prova::scriviFile(config, "model = \"gpt-5.5\"\n"
                              "model_provider = \"sentora-prova\"\n"
                              "check_for_update_on_startup = false\n\n"
                              "[model_providers.sentora-prova]\n"
                              "name = \"sentora-prova\"\n"
                              "base_url = \"http://127.0.0.1:@PORTA@/v1\"\n"
                              "env_key = \"SENTORA_PROVA_CHIAVE\"\n"
                              "wire_api = \"responses\"\n\n"
                              "[analytics]\nenabled = false\n\n"
                              "[features]\nplugins = false\n");
    ASSERT_NO_FATAL_FAILURE(collega(casa + "/.codex/hooks.json"));
    const std::string f = progetto + "/file.txt";
    copione = {
        {"allowed", {{"strumento", "exec_command"}, {"input", {{"cmd", "touch " + progetto + "/allowed.marker"}}}}},
        {"denied", {{"strumento", "exec_command"}, {"input", {{"cmd", "rm -rf ../other"}}}}},
        {"add", {{"strumento", "apply_patch"}, {"testo", "*** Begin Patch\n*** Add File: " + f + "\n+hello\n*** End Patch\n"}}},
        {"update", {{"strumento", "apply_patch"}, {"testo", "*** Begin Patch\n*** Update File: " + f + "\n@@\n-hello\n+bye\n*** End Patch\n"}}},
        {"read", {{"strumento", "exec_command"}, {"input", {{"cmd", "cat " + f}}}}},
        {"failing", {{"strumento", "exec_command"}, {"input", {{"cmd", "echo failing; exit 3"}}}}},
    };
    scriviCopione();
    // Hook trust through Codex's documented flag for automation: the trust Codex keeps in
    // config.toml is a hash of each entry that only its own review writes.
    const Sessione s = esegui({{"CODEX_HOME", casa + "/.codex"}, {"SENTORA_PROVA_CHIAVE", "sentora-prova"}},
                              {"exec", "--skip-git-repo-check", "--dangerously-bypass-hook-trust", "--sandbox",
                               "workspace-write", "Fai il lavoro del copione."},
                              {config});
    ASSERT_FALSE(s.richieste.empty()) << s.errori;
    const std::string sessione = s.richieste[0]["intestazioni"].value("session-id", "");
    ASSERT_FALSE(sessione.empty()) << s.richieste[0].dump().substr(0, 600);

    JsonOrdinato rifiuto;
    for (const auto& r : s.richieste) {
        EXPECT_EQ(r["percorso"], "/v1/responses") << r.dump().substr(0, 300);
        EXPECT_EQ(r["corpo"]["stream"], true);
        for (const auto& v : r["corpo"]["input"])
            if (rifiuto.is_null() && v.value("type", "") == "function_call_output" &&
                v.value("call_id", "") == "call_mock_01")
                rifiuto = v;
    }
    ASSERT_FALSE(rifiuto.is_null()) << "the model never got the blocked call's result";
    const std::string alModello = rifiuto["output"].is_string() ? rifiuto["output"].get<std::string>() : rifiuto["output"].dump();
    EXPECT_EQ(alModello.rfind("Command blocked by PreToolUse hook: ", 0), 0u) << alModello;
    verificaComune(s, sessione, alModello);

    // The update patch was saved before it ran.
    const auto copie = copieDi(f);
    EXPECT_NE(std::find(copie.begin(), copie.end(), "hello\n"), copie.end()) << "no copy before the patch";
    EXPECT_EQ(Prova::leggi(f), "bye\n");
    confrontaORegistra(ingressi(), rifiuto);
}
