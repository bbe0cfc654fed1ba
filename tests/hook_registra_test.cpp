// The built sentora-hook: banner, "registra" and the day file, run as the agents run it.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "supporto.h"

using Json = nlohmann::json;
using Prova::CartellaTemporanea;

namespace {

struct Dati {
    CartellaTemporanea tmp;
    std::map<std::string, std::optional<std::string>> env() const {
        return {{"SENTORA_CASA", tmp / "casa"}, {"SENTORA_DATI", tmp / "dati"}, {"SENTORA_LINGUA", "it"}};
    }
    std::vector<Json> log() const {
        std::vector<Json> r;
        for (auto& e : std::filesystem::directory_iterator(tmp / "dati/registro"))
            for (const std::string& riga : Prova::righe(e.path()))
                r.push_back(Json::parse(riga));
        return r;
    }
    std::string errori() const { return Prova::leggi(tmp / "dati/errori-hook.log"); }
};

} // namespace

TEST(Hook, BannerEStati) {
    const std::string banner = "sentora-hook: programma interno di Sentora.app, chiamato dagli agenti AI.\n";
    struct Caso { std::vector<std::string> argomenti; int stato; };
    const Caso casi[] = {{{}, 0}, {{""}, 0}, {{"aiuto"}, 2}, {{"Registra"}, 2}};
    for (const Caso& c : casi) {
        auto e = Prova::hook(c.argomenti, "{}");
        EXPECT_EQ(e.uscita, banner);
        EXPECT_EQ(e.stato, c.stato);
        EXPECT_EQ(e.errori, "");
    }
}

TEST(Hook, RegistraScriveLaRiga) {
    Dati d;
    auto e = Prova::hook({"registra", "claude"}, Prova::fixture("claude-PostToolUse-Bash-allowed.json"), d.env());
    EXPECT_EQ(e.stato, 0);
    EXPECT_EQ(e.uscita, "");
    auto log = d.log();
    ASSERT_EQ(log.size(), 1u);
    const Json& r = log[0];
    EXPECT_EQ(r["agente"], "claude");
    EXPECT_EQ(r["fonte"], "agente");
    EXPECT_EQ(r["strumento"], "Bash");
    EXPECT_EQ(r["evento"], "PostToolUse");
    EXPECT_EQ(r["esito"], "ok");
    EXPECT_EQ(r["cwd"], "/home/dev/Projects/app");
    EXPECT_TRUE(r["comando"].is_string());
    EXPECT_TRUE(r["ts"].get<std::string>().size() >= 24);
    std::string giorno = r["ts"].get<std::string>().substr(0, 10);
    EXPECT_TRUE(std::filesystem::exists(d.tmp / ("dati/registro/" + giorno + ".jsonl")));
    struct stat st;
    stat((d.tmp / "dati/registro").c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    stat((d.tmp / ("dati/registro/" + giorno + ".jsonl")).c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(Hook, RegistraCasiParticolari) {
    Dati d;
    // No agent id: "sconosciuto"; Antigravity gets "{}"; nothing breaks the exit status.
    EXPECT_EQ(Prova::hook({"registra"}, R"({"tool_name":"Read"})", d.env()).uscita, "");
    auto ag = Prova::hook({"registra", "antigravity"}, "", d.env());
    EXPECT_EQ(ag.uscita, "{}");
    EXPECT_EQ(ag.stato, 0);
    EXPECT_EQ(Prova::hook({"registra", "antigravity"}, "ciao", d.env()).uscita, "{}");
    // Grok Build input through another agent's entry is ignored; under "cursor" it is logged.
    EXPECT_EQ(Prova::hook({"registra", "claude"}, R"({"cursor_version":"1","tool_name":"Shell","tool_input":"ls"})", d.env()).stato, 0);
    Prova::hook({"registra", "cursor"}, R"({"cursor_version":"1","tool_name":"Shell","tool_input":"ls"})", d.env());
    // Codex's patch tool is summarised, with its paths made absolute.
    Prova::hook({"registra", "codex"}, Prova::fixture("codex-PostToolUse-apply_patch-add.json"), d.env());

    auto log = d.log();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0]["agente"], "sconosciuto");
    EXPECT_EQ(log[1]["agente"], "cursor");
    EXPECT_EQ(log[1]["strumento"], "Bash");
    EXPECT_EQ(log[2]["comando"], "apply_patch (add /home/dev/Projects/app/file.txt)");
    EXPECT_EQ(log[2]["file"], Json::array({"/home/dev/Projects/app/file.txt"}));
    // One error line for the unreadable input, none for the empty one.
    std::string errori = d.errori();
    EXPECT_EQ(std::count(errori.begin(), errori.end(), '\n'), 1);
    EXPECT_NE(errori.find(" registra antigravity: dati non leggibili\n"), std::string::npos);
}

TEST(Hook, NomiDiFileNonUtf8) {
    Dati d;
    std::string ingresso = std::string(R"({"tool_name":"Write","tool_input":{"file_path":"/p/caf)") + "\xE9" + R"(.txt"},"cwd":"/p"})";
    EXPECT_EQ(Prova::hook({"registra", "claude"}, ingresso, d.env()).stato, 0);
    auto log = d.log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0]["file"][0], "/p/caf\xEF\xBF\xBD.txt");
}

TEST(Hook, DatiNonScrivibiliNonFermanoLAgente) {
    Dati d;
    Prova::scriviFile(d.tmp / "file", "x");
    auto env = d.env();
    env["SENTORA_DATI"] = d.tmp / "file/dati"; // a file is in the way
    auto e = Prova::hook({"registra", "codex"}, Prova::fixture("codex-PostToolUse-Bash-allowed.json"), env);
    EXPECT_EQ(e.stato, 0);
    EXPECT_EQ(e.uscita, "");
}

// 200 logging runs at once on one day file: every line whole, none lost.
TEST(Hook, RegistraConcorrente) {
    Dati d;
    const int quante = 200;
    std::vector<std::string> ingressi;
    for (int i = 0; i < quante; ++i) {
        Json in = {{"hook_event_name", "PostToolUse"}, {"tool_name", "Bash"}, {"cwd", "/p"},
                   {"tool_input", {{"command", "echo " + std::to_string(i) + " " + std::string(300 + i * 7, 'x')}}}};
        ingressi.push_back(in.dump());
    }
    std::vector<pid_t> figli;
    for (int i = 0; i < quante; ++i) {
        pid_t pid = fork();
        if (pid == 0) {
            auto e = Prova::hook({"registra", "claude"}, ingressi[static_cast<size_t>(i)], d.env());
            _exit(e.stato);
        }
        figli.push_back(pid);
    }
    for (pid_t p : figli) {
        int stato = 0;
        waitpid(p, &stato, 0);
        EXPECT_TRUE(WIFEXITED(stato) && WEXITSTATUS(stato) == 0);
    }
    std::set<int> visti;
    for (auto& e : std::filesystem::directory_iterator(d.tmp / "dati/registro")) {
        for (const std::string& riga : Prova::righe(e.path())) {
            Json r = Json::parse(riga, nullptr, false);
            ASSERT_FALSE(r.is_discarded()) << riga.substr(0, 80);
            std::string c = r["comando"];
            visti.insert(std::stoi(c.substr(5)));
        }
    }
    EXPECT_EQ(visti.size(), static_cast<size_t>(quante));
}
