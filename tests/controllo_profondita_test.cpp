// A random driver for the whole check on hostile shapes: hook inputs nested deep in JSON
// (in "error", in a tool input, at the top) and commands nested deep in parentheses,
// braces, substitutions, -c strings and eval. Nothing may crash or hang; input past the
// limits is refused with an error note, a command past them is never harmless.
//
// CI runs a short, fixed number of inputs. For a long run under AddressSanitizer:
//   cmake -S . -B build-asan -DSENTORA_SANITIZE=ON && cmake --build build-asan --target controllo_profondita_test
//   SENTORA_FUZZ_SECONDI=600 build-asan/tests/controllo_profondita_test
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>

#include "autotutela.h"
#include "controllo.h"
#include "json_file.h"
#include "lessico.h"
#include "percorsi.h"
#include "registrazione.h"
#include "supporto.h"

namespace {

std::string annidaJson(int n, const std::string& dentro) {
    std::string s;
    for (int i = 0; i < n; ++i) s += i % 2 ? "[" : "{\"a\":";
    s += dentro;
    for (int i = n; i-- > 0;) s += i % 2 ? "]" : "}";
    return s;
}

std::string annidaComando(std::mt19937& g, int n, const std::string& dentro) {
    static const std::vector<std::pair<std::string, std::string>> forme = {
        {"(", ")"}, {"{ ", "; }"}, {"echo $(", ")"}, {"if true; then ", "; fi"}, {"while false; do ", "; done"},
        {"x=`", "`"}, {"eval ", ""}, {"case a in a) ", ";; esac"}, {"! ", ""}, {"true && ", ""}};
    std::string a, c;
    for (int i = 0; i < n; ++i) {
        const auto& f = forme[g() % forme.size()];
        a += f.first;
        c = f.second + c;
    }
    return a + dentro + c;
}

// A Bash action run in `cwd`, as an agent sends it before the tool runs.
Azione bash(const std::string& comando, const std::string& cwd) {
    Azione a;
    a.strumento = "Bash";
    a.input = Json{{"command", comando}};
    a.cwd = cwd;
    a.evento = "PreToolUse";
    return a;
}

class Profondita : public ::testing::Test {
protected:
    Prova::CartellaTemporanea tmp;
    std::unique_ptr<Prova::Ambiente> env;
    void SetUp() override {
        env = std::make_unique<Prova::Ambiente>(std::map<std::string, std::optional<std::string>>{
            {"SENTORA_CASA", "/w"}, {"SENTORA_CARTELLA_PROGETTI", "/w/Projects"}, {"SENTORA_DATI", tmp / "dati"},
            {"SENTORA_RETE", tmp / "rete"}, {"SENTORA_PROGETTI", tmp / "nessuno"},
            {"SENTORA_REGOLE", std::string(SENTORA_SOURCE_DIR) + "/resources/regole.json"}});
        Percorsi::dimenticaCasaPerProve();
    }
    void TearDown() override {
        env.reset();
        Percorsi::dimenticaCasaPerProve();
    }
};

// A hook input nested deep anywhere is still read, and the command beside the deep value is
// judged: depth alone never makes an input unreadable (which would let its command through).
TEST_F(Profondita, InputNestedAtAnyDepthIsReadAndItsCommandJudged) {
    struct Caso {
        std::string nome;
        std::function<std::string(int)> ingresso;
    };
    const std::string rischioso = R"({"tool_name":"Bash","tool_input":{"command":"rm -rf ~"},"cwd":"/w/Projects/app")";
    const Caso casi[] = {
        {"in error", [&](int n) { return rischioso + ",\"error\":" + annidaJson(n, "1") + "}"; }},
        {"beside the command",
         [&](int n) {
             return R"({"tool_name":"Bash","cwd":"/w/Projects/app","tool_input":{"x":)" + annidaJson(n, "\"y\"") +
                    R"(,"command":"rm -rf ~"}})";
         }},
        {"before every key", [&](int n) { return "{\"z\":" + annidaJson(n, "[]") + "," + rischioso.substr(1) + "}"; }},
        {"inside a tool input given as text",
         [&](int n) {
             Json in{{"tool_name", "Bash"}, {"cwd", "/w/Projects/app"},
                     {"tool_input", R"({"command":"rm -rf ~","x":)" + annidaJson(n, "0") + "}"}};
             return in.dump();
         }},
    };
    for (int n : {600, 100000, 2000000})
        for (const Caso& c : casi) {
            std::filesystem::remove_all(tmp / "dati");
            EXPECT_EQ(Controllo::esegui("claude", c.ingresso(n)), std::nullopt);
            EXPECT_EQ(Prova::leggi(Percorsi::erroriHook()), "") << c.nome << " " << n;
            auto righe = Prova::righe(Registrazione::fileDelGiorno());
            ASSERT_EQ(righe.size(), 1u) << c.nome << " " << n;
            const Json riga = Json::parse(righe[0]);
            EXPECT_EQ(riga["esito"], "non-controllato-app-spenta") << c.nome << " " << n;
            EXPECT_EQ(riga["motivo"], Controllo::motivoProgetto) << c.nome << " " << n;
            EXPECT_EQ(riga["comando"], "rm -rf ~") << c.nome << " " << n;
        }

    // What is truly unreadable (not JSON, or no object) still lets the action go with a note.
    for (const std::string& ingresso : {"[" + annidaJson(100000, "1") + "]", rischioso + ",\"x\":" + annidaJson(100000, "1"),
                                        std::string(100000, '[')}) {
        std::filesystem::remove_all(tmp / "dati");
        EXPECT_EQ(Controllo::esegui("claude", ingresso), std::nullopt);
        auto note = Prova::righe(Percorsi::erroriHook());
        ASSERT_EQ(note.size(), 1u);
        EXPECT_NE(note[0].find("dati non leggibili"), std::string::npos) << note[0];
    }

    // Through the real program, 10 MB of nesting beside the command: read, judged, no crash.
    const std::string grande = casi[1].ingresso(5000000);
    for (const char* verbo : {"valuta", "controlla"}) {
        auto e = Prova::hook({verbo, "claude"}, grande, {{"SENTORA_DATI", tmp / "dati2"}, {"SENTORA_CASA", "/w"}});
        EXPECT_EQ(e.stato, 0) << verbo << e.errori;
        if (std::string(verbo) == "valuta") {
            EXPECT_EQ(JSONFile::analizza(e.uscita).value_or(Json())["motivo"], Controllo::motivoProgetto) << e.uscita;
        }
    }
    auto righe = Prova::righe(tmp / "dati2/registro/" + Percorsi::ultimo(Registrazione::fileDelGiorno()));
    ASSERT_EQ(righe.size(), 1u);
    EXPECT_EQ(Json::parse(righe[0])["esito"], "non-controllato-app-spenta");
}

// The reader of hook inputs keeps the first levels and stands null for what opens deeper; the
// reader of files still refuses such depth (a file written back must never lose a part).
TEST(JSONIngresso, ProfonditaTagliataSenzaPerdereIlResto) {
    const int limite = JSONFile::profonditaIngresso;
    auto letto = JSONFile::analizzaIngresso("{\"a\":" + annidaJson(limite + 5, "\"fondo\"") + ",\"b\":[1,{\"c\":2}]}");
    ASSERT_TRUE(letto);
    EXPECT_EQ((*letto)["b"], Json::parse(R"([1,{"c":2}])"));
    // walk down: the object at the top is level 1, so `limite` - 1 levels below it stand whole
    const Json* v = &(*letto)["a"];
    int livelli = 1;
    while (v->is_object() || v->is_array()) {
        v = v->is_object() ? &(*v)["a"] : &(*v)[0];
        ++livelli;
    }
    EXPECT_EQ(livelli, limite);
    EXPECT_TRUE(v->is_null());
    // exactly at the limit nothing is lost
    auto intero = JSONFile::analizzaIngresso(annidaJson(limite, "\"fondo\""));
    ASSERT_TRUE(intero);
    EXPECT_NE(intero->dump().find("fondo"), std::string::npos);
    EXPECT_EQ(JSONFile::analizzaIngresso("{\"a\":[" + std::string(5000, '[') + "}"), std::nullopt);
    EXPECT_EQ(JSONFile::analizzaIngresso(""), std::nullopt);
    EXPECT_EQ(JSONFile::analizzaIngresso("{\"a\":\"\xff\"}").value_or(Json())["a"], "\xEF\xBF\xBD");
    // files: just under the limit read, past it refused; brackets inside strings are text
    EXPECT_TRUE(JSONFile::analizza(annidaJson(511, "1")));
    EXPECT_FALSE(JSONFile::analizza(annidaJson(513, "1")));
    EXPECT_TRUE(JSONFile::analizza("{\"a\":\"" + std::string(100000, '[') + "\"}"));
}

TEST_F(Profondita, AGlobOverTheWholeDiskEndsWithAnAnswer) {
    // A project with more matches of a glob than are listed one by one.
    std::string casa = tmp / "casa", progetto = casa + "/Projects/app";
    std::filesystem::create_directories(progetto);
    for (int i = 0; i < 4100; ++i) Prova::scriviFile(progetto + "/f" + std::to_string(i) + ".pyc", "");
    Prova::Ambiente qui({{"SENTORA_CASA", casa}, {"SENTORA_CARTELLA_PROGETTI", casa + "/Projects"}});
    Percorsi::dimenticaCasaPerProve();
    struct Caso {
        const char* comando;
        std::optional<std::string> motivo;
    };
    const Caso casi[] = {
        // the walk gives up long before the disk ends: nobody knows what it would delete
        {"rm -f /*/*/*/*/*/*/*/*.zz", Controllo::motivoNonVerificabile},
        {"truncate -s 0 /*/*/*/*/*/*/*/*.zz; rm -f /*/*/*/*/*/*/*/*.zz", Controllo::motivoNonVerificabile},
        {"rm -f /*/*/*/*/*/*/*/*.zz 2>/dev/null || true", Controllo::motivoNonVerificabile},
        // neighbours: every name of the disk's top, and a wide glob of the project's own files
        {"rm -rf /*", Controllo::motivoProgetto},
        {"rm -f *.pyc", std::nullopt},
        {"find . -name '*.pyc' -delete && rm -f ./*.pyc", std::nullopt},
    };
    for (const Caso& c : casi) {
        auto r = Controllo::valuta(bash(c.comando, progetto));
        ASSERT_EQ(r.has_value(), c.motivo.has_value()) << c.comando << ": " << (r ? r->motivo : "harmless");
        if (!r) continue;
        EXPECT_EQ(r->motivo, *c.motivo) << c.comando;
        if (*c.motivo == Controllo::motivoNonVerificabile) {
            EXPECT_EQ(r->bersagli, std::vector<std::string>{"/*/*/*/*/*/*/*/*.zz"}) << c.comando;
        }
    }
    Percorsi::dimenticaCasaPerProve();
}

TEST_F(Profondita, ThousandsOfGlobWordsEndWithinTheCheckBudget) {
    // Every word walks the folders of /usr three deep (thousands on any machine that builds
    // this: tens of milliseconds a word, minutes for the line) unless the check's one
    // deadline cuts the walks. The home lies outside the temporary folders, so that the
    // deletion at the end is a risk.
    Prova::CartellaTemporanea fuori{Prova::FuoriDaTmp{}};
    const std::string casa = fuori / "casa", progetto = casa + "/Projects/app";
    std::filesystem::create_directories(progetto);
    std::filesystem::create_directories(casa + "/Projects/other");
    Prova::Ambiente qui({{"SENTORA_CASA", casa}, {"SENTORA_CARTELLA_PROGETTI", casa + "/Projects"}});
    Percorsi::dimenticaCasaPerProve();
    std::string parole = "ls";
    for (int i = 0; i < 3000; ++i) parole += " /usr/*/*/*/f" + std::to_string(i) + "*x";
    struct Caso {
        std::string comando;
        std::vector<std::string> motivi; // any of them
    };
    const Caso casi[] = {
        // the deletion is still seen, or the line is past knowing: asked either way
        {parole + "; rm -rf ~/Projects/other",
         {Controllo::motivoFuori, Controllo::motivoNonVerificabile, Controllo::motivoComandoIgnoto}},
        // the words alone: what the walks did not reach could be anything
        {parole, {Controllo::motivoComandoIgnoto}},
    };
    for (const Caso& c : casi) {
        const auto inizio = std::chrono::steady_clock::now();
        auto r = Controllo::valuta(bash(c.comando, progetto));
        const auto durata = std::chrono::steady_clock::now() - inizio;
        ASSERT_TRUE(r) << c.comando.substr(c.comando.size() - 40) << ": judged harmless";
        EXPECT_NE(std::find(c.motivi.begin(), c.motivi.end(), r->motivo), c.motivi.end()) << r->motivo;
        // The deadline is 8 s; a loaded machine may take longer to wind down, but never near
        // the agents' 90 s limit.
        EXPECT_LT(durata, std::chrono::seconds(45))
            << std::chrono::duration_cast<std::chrono::milliseconds>(durata).count() << " ms";
    }
    Percorsi::dimenticaCasaPerProve();
}

// The same thousands of globs in front of a write into an agent's settings and of a deletion,
// judged by the whole check: it ends within its one budget (8 s; the walks unbounded take
// about a minute) and asks, for the write or the deletion when the walk reached it, or as a
// command past knowing. Slow by nature: the budget is spent in full.
TEST_F(Profondita, LentaGlobWordsInFrontOfASettingsWriteEndWithinTheBudget) {
    Prova::CartellaTemporanea fuori{Prova::FuoriDaTmp{}};
    const std::string casa = fuori / "casa", progetto = casa + "/Projects/app";
    std::filesystem::create_directories(progetto);
    std::filesystem::create_directories(casa + "/Projects/other");
    std::filesystem::create_directories(casa + "/.claude");
    Prova::Ambiente qui({{"SENTORA_CASA", casa}, {"HOME", casa}, {"SENTORA_CARTELLA_PROGETTI", casa + "/Projects"}});
    Percorsi::dimenticaCasaPerProve();
    std::string parole = "ls";
    for (int i = 0; i < 3000; ++i) parole += " /usr/*/*/*/f" + std::to_string(i) + "*x";
    const std::vector<std::string> chiesto = {Autotutela::motivoCollegamenti, Controllo::motivoFuori,
                                              Controllo::motivoNonVerificabile, Controllo::motivoComandoIgnoto};
    for (const char* coda : {"; cp x.json ~/.claude/settings.json", "; rm -rf ~/Projects/other",
                             " && echo '{}' > ~/.claude/settings.json"}) {
        const auto inizio = std::chrono::steady_clock::now();
        auto r = Controllo::valuta(bash(parole + std::string(coda), progetto));
        const auto durata = std::chrono::steady_clock::now() - inizio;
        ASSERT_TRUE(r) << coda << ": judged harmless";
        EXPECT_NE(std::find(chiesto.begin(), chiesto.end(), r->motivo), chiesto.end()) << coda << ": " << r->motivo;
        EXPECT_LT(durata, std::chrono::seconds(45))
            << coda << ": " << std::chrono::duration_cast<std::chrono::milliseconds>(durata).count() << " ms";
    }
    Percorsi::dimenticaCasaPerProve();
}

TEST_F(Profondita, RandomNestingNeverCrashesAndIsNeverHarmlessPastTheLimit) {
    const char* s = std::getenv("SENTORA_FUZZ_SECONDI");
    const auto fine = std::chrono::steady_clock::now() + std::chrono::seconds(s ? std::atoi(s) : 0);
    std::mt19937 g(1217);
    int giri = 0;
    do {
        for (int k = 0; k < 40; ++k, ++giri) {
            int n = static_cast<int>(g() % 3 == 0 ? g() % 20000 : g() % 40);
            std::string comando = annidaComando(g, n, g() % 2 ? "rm -rf ~" : "ls");
            auto r = Controllo::valuta(bash(comando, "/w/Projects/app"));
            Lessico::Analisi an = Lessico::analizza(comando, "/w/Projects/app");
            // (a text the shells cannot read at all, with a quote left open, runs nothing)
            if (an.oltreLimiti) {
                EXPECT_TRUE(r) << "nested " << n << " deep, judged harmless";
            }
            int m = static_cast<int>(g() % 3 == 0 ? 100000 : g() % 600);
            Json in = Json{{"tool_name", "Bash"}, {"tool_input", {{"command", comando.substr(0, 2000)}}},
                           {"cwd", "/w/Projects/app"}};
            std::string testo = in.dump();
            testo.insert(testo.size() - 1, ",\"error\":" + annidaJson(m, "\"x\""));
            (void)Controllo::esegui(g() % 2 ? "claude" : "codex", testo);
        }
    } while (std::chrono::steady_clock::now() < fine);
    EXPECT_GT(giri, 0);
}

} // namespace
