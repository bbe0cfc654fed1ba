// Normalising every agent's hook input, command and file extraction, masking, and
// the log records.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <unistd.h>

#include "percorsi.h"
#include "registrazione.h"
#include "supporto.h"

using Json = nlohmann::json;

namespace {
Azione norm(const std::string& testo) { return Registrazione::normalizza(Json::parse(testo)); }
} // namespace

TEST(Normalizza, FormeDegliAgenti) {
    struct Caso {
        const char* nome;
        const char* ingresso;
        std::string strumento;
        Json input;
        std::optional<std::string> cwd, sessione, errore;
        std::string evento;
        bool daCursor;
    };
    const Caso casi[] = {
        {"claude", R"({"hook_event_name":"PostToolUse","tool_name":"Bash","tool_input":{"command":"ls -la"},"cwd":"/p","session_id":"s1"})",
         "Bash", {{"command", "ls -la"}}, "/p", "s1", std::nullopt, "PostToolUse", false},
        {"cursor shell by event", R"({"cursor_version":"1","hook_event_name":"afterShellExecution","command":"make","workspace_roots":["/w"]})",
         "Shell", {{"command", "make"}}, "/w", std::nullopt, std::nullopt, "afterShellExecution", true},
        {"cursor Shell text", R"({"cursor_version":null,"tool_name":"Shell","tool_input":"ls x"})",
         "Bash", {{"command", "ls x"}}, std::nullopt, std::nullopt, std::nullopt, "", true},
        {"cursor Read text", R"({"cursor_version":"1","tool_name":"Read","tool_input":"not json"})",
         "Read", Json::object(), std::nullopt, std::nullopt, std::nullopt, "", true},
        {"text input elsewhere", R"({"tool_name":"Read","tool_input":"not json"})",
         "Read", {{"command", "not json"}}, std::nullopt, std::nullopt, std::nullopt, "", false},
        {"tool_input JSON text", R"({"tool_name":"Read","tool_input":"{\"file_path\":\"/a\"}"})",
         "Read", {{"file_path", "/a"}}, std::nullopt, std::nullopt, std::nullopt, "", false},
        {"mcp", R"({"tool_name":"query","mcp_server_name":"db"})",
         "mcp:db:query", Json::object(), std::nullopt, std::nullopt, std::nullopt, "", false},
        {"mcp by event", R"({"hook_event_name":"afterMCPExecution","mcp_server_name":"db"})",
         "mcp:db:MCP", Json::object(), std::nullopt, std::nullopt, std::nullopt, "afterMCPExecution", false},
        {"nothing", R"({})", "?", Json::object(), std::nullopt, std::nullopt, std::nullopt, "", false},
        {"Stop", R"({"hookEventName":"Stop","conversation_id":"c"})", "Stop", Json::object(), std::nullopt, "c", std::nullopt, "Stop", false},
        {"top-level file_path", R"({"toolName":"Edit","file_path":"/x","tool_input":{"old":"a"}})",
         "Edit", {{"old", "a"}, {"file_path", "/x"}}, std::nullopt, std::nullopt, std::nullopt, "", false},
        {"antigravity run_command", R"({"toolCall":{"name":"run_command","args":{"CommandLine":"ls","Cwd":"/c","Other":1}},"cwd":"/x","conversationId":"k"})",
         "Bash", {{"command", "ls"}}, "/c", "k", std::nullopt, "", false},
        {"antigravity unknown", R"({"toolCall":{"name":"search_web","args":{"query":"q"}},"workspacePaths":["/ws"],"error":null})",
         "search_web", Json::object(), "/ws", std::nullopt, std::nullopt, "", false},
        {"antigravity no name", R"({"toolCall":{"args":{"TargetFile":"","AbsolutePath":"/abs"}}})",
         "", Json::object(), std::nullopt, std::nullopt, std::nullopt, "", false},
        {"antigravity file", R"({"toolCall":{"name":"view_file","args":{"AbsolutePath":"/abs"}},"error":"boom"})",
         "Read", {{"file_path", "/abs"}}, std::nullopt, std::nullopt, "boom", "", false},
        {"error number", R"({"tool_name":"Bash","error":2,"error_message":"x"})", "Bash", Json::object(), std::nullopt, std::nullopt, "2", "", false},
        {"error null wins over message", R"({"tool_name":"Bash","error":null,"error_message":"x"})", "Bash", Json::object(), std::nullopt, std::nullopt, std::nullopt, "", false},
        {"error_message alone", R"({"tool_name":"Bash","error_message":"x"})", "Bash", Json::object(), std::nullopt, std::nullopt, "x", "", false},
        {"error false, empty list, empty object", R"({"tool_name":"Bash","error":false})", "Bash", Json::object(), std::nullopt, std::nullopt, std::nullopt, "", false},
        {"error empty list", R"({"tool_name":"Bash","error":[]})", "Bash", Json::object(), std::nullopt, std::nullopt, std::nullopt, "", false},
        {"error empty text, empty cwd", R"({"tool_name":"Bash","error":"","cwd":""})", "Bash", Json::object(), std::nullopt, std::nullopt, std::nullopt, "", false},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        Azione a = norm(c.ingresso);
        EXPECT_EQ(a.strumento, c.strumento);
        EXPECT_EQ(a.input, c.input);
        EXPECT_EQ(a.cwd, c.cwd);
        EXPECT_EQ(a.sessione, c.sessione);
        EXPECT_EQ(a.errore, c.errore);
        EXPECT_EQ(a.evento, c.evento);
        EXPECT_EQ(a.daCursor, c.daCursor);
    }
}

TEST(Normalizza, InputRegistratiDegliAgenti) {
    struct Caso { const char* file; std::string strumento; std::string evento; bool comando; bool errore; };
    const Caso casi[] = {
        {"claude-PreToolUse-Bash-denied.json", "Bash", "PreToolUse", true, false},
        {"claude-PostToolUseFailure-Bash-failing.json", "Bash", "PostToolUseFailure", true, true},
        {"claude-PreToolUse-Edit.json", "Edit", "PreToolUse", false, false},
        {"codex-PreToolUse-apply_patch-update.json", "apply_patch", "PreToolUse", true, false},
        {"codex-PostToolUse-Bash-failing.json", "Bash", "PostToolUse", true, false},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.file);
        Azione a = Registrazione::normalizza(Json::parse(Prova::fixture(c.file)));
        EXPECT_EQ(a.strumento, c.strumento);
        EXPECT_EQ(a.evento, c.evento);
        EXPECT_EQ(a.input.contains("command"), c.comando);
        EXPECT_EQ(a.errore.has_value(), c.errore);
        EXPECT_EQ(a.cwd, "/home/dev/Projects/app");
        EXPECT_TRUE(a.sessione.has_value());
    }
}

TEST(Estrai, ComandiEFile) {
    auto e = Registrazione::estrai({{"cmd", {"git", "status"}}, {"notebook_path", "/n.ipynb"}, {"filePath", "/f"},
                                    {"target_file", "t"}, {"paths", {"/p1", 3, "/p2"}}});
    EXPECT_EQ(e.comando, "git status");
    EXPECT_EQ(e.file, (std::vector<std::string>{"/f", "/n.ipynb", "/p1", "/p2", "t"}));
    EXPECT_EQ(Registrazione::estrai({{"CommandLine", "ls"}}).comando, "ls");
    EXPECT_EQ(Registrazione::estrai({{"file_path", std::string(1000, 'a')}}).file.size(), 0u);
    EXPECT_EQ(Registrazione::estrai({{"file_path", std::string(999, 'a')}}).file.size(), 1u);

    const std::string patch = "*** Begin Patch\n*** Update File: a.txt\n@@\n-x\n+y\n*** Add File: b/c.txt\n+z\n*** End Patch\n";
    auto p = Registrazione::estrai({{"command", patch}});
    EXPECT_EQ(p.comando, "apply_patch (update a.txt, add b/c.txt)");
    EXPECT_EQ(p.file, (std::vector<std::string>{"a.txt", "b/c.txt"}));
    // A shell command that starts like a patch is not hidden behind a summary.
    auto shell = Registrazione::estrai({{"command", patch + "rm -rf ~"}}, false);
    EXPECT_EQ(shell.comando, patch + "rm -rf ~");
}

TEST(Tronca, SegretiELunghezze) {
    const std::pair<std::string, std::string> casi[] = {
        {"export GITHUB_TOKEN=abcdefgh && curl -H 'Authorization: Bearer abcdefghijklmnop' https://u:pa55word@host/x",
         "export GITHUB_TOKEN=••• && curl -H 'Authorization: Bearer •••' https://u:•••@host/x"},
        {"mysql -u root -psecret123 db", "mysql -u root -p••• db"},
        {"tool --api-key 'abcd1234' run", "tool --api-key '•••' run"},
        {"echo sk-ant-abcdefghijklmnop1234", "echo •••"},
        {"echo ghp_abcdefghijklmnopqrstuvwxyz", "echo •••"},
        {"AKIAABCDEFGHIJKLMNOP", "•••"},
        {"  \n ls \n", "ls"},
        {"password=abc", "password=abc"}, // too short to be a secret
    };
    for (const auto& [dentro, fuori] : casi) EXPECT_EQ(Registrazione::tronca(dentro, 400), fuori) << dentro;
    EXPECT_FALSE(Registrazione::tronca(std::string(" \n\t "), 400));
    EXPECT_FALSE(Registrazione::tronca(std::nullopt, 400));
    EXPECT_EQ(*Registrazione::tronca(std::string(400, 'a'), 400), std::string(400, 'a'));
    EXPECT_EQ(*Registrazione::tronca(std::string(401, 'a'), 400), std::string(400, 'a') + "…");
    // Cuts keep whole characters: 400 accented letters written with combining marks.
    std::string lunghi;
    for (int i = 0; i < 401; ++i) lunghi += "e\xCC\x81";
    EXPECT_EQ(*Registrazione::tronca(lunghi, 400), lunghi.substr(0, 400 * 3) + "…");
}

TEST(Record, CampiDellaRiga) {
    Azione a;
    a.strumento = "Edit";
    a.evento = "PostToolUse";
    a.cwd = "/p";
    a.sessione = "";
    for (int i = 24; i >= 0; --i) a.input["f" + std::to_string(i) + "_path"] = "x" + std::string(i < 10 ? "0" : "") + std::to_string(i);
    a.input["file_path"] = "x00";
    Json r = Registrazione::record("claude", a);
    EXPECT_EQ(r["fonte"], "agente");
    EXPECT_EQ(r["agente"], "claude");
    EXPECT_EQ(r["cwd"], "/p");
    EXPECT_EQ(r["esito"], "ok");
    EXPECT_EQ(r["sessione"], "");
    ASSERT_EQ(r["file"].size(), 20u);
    EXPECT_EQ(r["file"][0], "/p/x00");
    EXPECT_EQ(r["file"][19], "/p/x19");
    EXPECT_FALSE(r.contains("comando"));

    Azione b;
    b.strumento = "Read";
    b.input = {{"file_path", "/p/a/x.txt"}};
    b.evento = "PostToolUseFailure";
    Json rb = Registrazione::record("codex", b);
    EXPECT_EQ(rb["cwd"], "/p/a");
    EXPECT_EQ(rb["esito"], "errore");
    EXPECT_FALSE(rb.contains("errore"));
    EXPECT_FALSE(rb.contains("sessione"));

    Azione c;
    c.strumento = "Bash";
    c.errore = "\n\nprima riga\nseconda";
    Json rc = Registrazione::record("codex", c);
    EXPECT_EQ(rc["errore"], "prima riga");
    EXPECT_EQ(rc["esito"], "errore");
    EXPECT_FALSE(rc.contains("evento"));
}

// ---------------------------------------------------------------- day files

namespace {
std::vector<std::string> avanti(const std::string& file, std::string_view indizio = {}) {
    std::vector<std::string> r;
    Registrazione::righeDelFile(file, [&](std::string_view l) { r.emplace_back(l); return true; }, indizio);
    return r;
}
std::vector<std::string> indietro(const std::string& file, std::string_view indizio = {}) {
    std::vector<std::string> r;
    Registrazione::righeDelFileAllIndietro(file, [&](std::string_view l) { r.emplace_back(l); return true; }, indizio);
    return r;
}
} // namespace

TEST(GiorniDelRegistro, RigheLetteConIndulgenza) {
    Prova::CartellaTemporanea t;
    Prova::Ambiente amb("SENTORA_DATI", t.percorso());
    const std::string ff = "\xEF\xBF\xBD";
    struct Caso {
        const char* nome;
        std::string testo;
        std::vector<std::string> righe;          // every line, in order
        std::vector<std::string> oggetti;        // the "n" of the JSON objects among them
    };
    const Caso casi[] = {
        {"torn last line", "{\"n\":\"a\"}\n{\"n\":\"b\"}\n{\"n\":\"c\"", {"{\"n\":\"a\"}", "{\"n\":\"b\"}", "{\"n\":\"c\""}, {"a", "b"}},
        {"whole last line without its line feed", "{\"n\":\"a\"}\n{\"n\":\"b\"}", {"{\"n\":\"a\"}", "{\"n\":\"b\"}"}, {"a", "b"}},
        {"invalid UTF-8 replaced, the day kept", "{\"n\":\"a\xFF\"}\n{\"n\":\"b\"}\n",
         {"{\"n\":\"a" + ff + "\"}", "{\"n\":\"b\"}"}, {"a" + ff, "b"}},
        {"non-object and broken lines skipped", "[1,2]\n42\nnot json\n{\"n\":\"a\"}\n", {"[1,2]", "42", "not json", "{\"n\":\"a\"}"}, {"a"}},
        {"CRLF and empty lines", "{\"n\":\"a\"}\r\n\r\n\n{\"n\":\"b\"}\r\n", {"{\"n\":\"a\"}", "{\"n\":\"b\"}"}, {"a", "b"}},
        {"empty file", "", {}, {}},
    };
    const auto giorno = std::chrono::system_clock::now();
    const std::string file = Registrazione::fileDelGiorno(giorno);
    for (const auto& c : casi) {
        SCOPED_TRACE(c.nome);
        Prova::scriviFile(file, c.testo);
        EXPECT_EQ(avanti(file), c.righe);
        auto rovescio = c.righe;
        std::reverse(rovescio.begin(), rovescio.end());
        EXPECT_EQ(indietro(file), rovescio);
        std::vector<std::string> n;
        for (const auto& j : Registrazione::righe(giorno)) n.push_back(j.value("n", ""));
        EXPECT_EQ(n, c.oggetti);
    }
    ::unlink(file.c_str());
    EXPECT_TRUE(avanti(file).empty());
    EXPECT_TRUE(indietro(file).empty());
    EXPECT_EQ(file, t.percorso() + "/registro/" + Orologio::formato("yyyy-MM-dd", giorno) + ".jsonl");
}

// Reading back a block at a time must see the same lines, whatever falls on a block's edge.
TEST(GiorniDelRegistro, AllIndietroComeInAvantiSuFileGrandi) {
    Prova::CartellaTemporanea t;
    std::string testo;
    for (int i = 0; i < 9000; ++i) {
        testo += "{\"i\":" + std::to_string(i) + ",\"agente\":\"" + (i % 7 == 0 ? "codex" : "claude") + "\",\"x\":\"";
        testo += std::string(static_cast<size_t>(i * 37 % 300), 'x') + "\"}\n";
    }
    testo += std::string(70000, 'y') + "\n" + "{\"i\":-1}\n" + "{\"torn\":\"codex\"";
    Prova::scriviFile(t / "d.jsonl", testo);
    for (std::string_view indizio : {std::string_view{}, std::string_view{"\"codex\""}, std::string_view{"nowhere"}}) {
        auto a = avanti(t / "d.jsonl", indizio);
        auto b = indietro(t / "d.jsonl", indizio);
        std::reverse(b.begin(), b.end());
        EXPECT_EQ(a, b) << indizio;
        for (const auto& r : a) EXPECT_NE(r.find(indizio), std::string::npos);
    }
    EXPECT_EQ(avanti(t / "d.jsonl").size(), 9003u);
    EXPECT_EQ(avanti(t / "d.jsonl", "\"codex\"").size(), 1287u);
    // Stopping early stops the reading.
    int viste = 0;
    Registrazione::righeDelFileAllIndietro(t / "d.jsonl", [&](std::string_view) { return ++viste < 3; });
    EXPECT_EQ(viste, 3);
}

// "Yesterday" is the calendar day before, also on the days the clock changes.
TEST(GiorniDelRegistro, IeriEIlGiornoDiCalendarioPrima) {
    Prova::Ambiente fuso("TZ", "Europe/Rome");
    tzset();
    struct Caso { const char* adesso; const char* ieri; };
    const Caso casi[] = {
        {"2026-03-30T00:30:00+02:00", "2026-03-29"}, // the day after the 23-hour day
        {"2026-03-29T23:30:00+02:00", "2026-03-28"}, // 23 h after its start: now - 24 h is two days back
        {"2026-10-26T00:30:00+01:00", "2026-10-25"}, // after the 25-hour day
        {"2026-10-25T23:30:00+01:00", "2026-10-24"}, // now - 24 h would be the same day
        {"2026-01-01T10:00:00+01:00", "2025-12-31"},
    };
    for (const auto& c : casi) {
        Orologio::Istante adesso;
        ASSERT_TRUE(Orologio::leggiIso(c.adesso, adesso));
        EXPECT_EQ(Registrazione::chiaveGiorno(Registrazione::giornoPrima(adesso)), c.ieri) << c.adesso;
    }
    ::unsetenv("TZ");
    tzset();
}

TEST(LettoreRighe, SoloRigheCompleteEUnaVoltaSola) {
    Prova::CartellaTemporanea t;
    const std::string f = t / "oggi.jsonl";
    Registrazione::LettoreRighe l(f);
    std::vector<std::string> viste;
    auto leggi = [&] { viste.clear(); return l.leggi([&](std::string_view r) { viste.emplace_back(r); return true; }); };

    EXPECT_FALSE(leggi().aperto); // not written yet
    auto scrivi = [&](const std::string& s) { ASSERT_TRUE(Registrazione::aggiungi(f, s)); };
    scrivi("{\"a\":1}\n{\"b\":");
    auto e = leggi();
    EXPECT_TRUE(e.aperto);
    EXPECT_FALSE(e.daCapo);
    EXPECT_EQ(viste, std::vector<std::string>{"{\"a\":1}"});
    EXPECT_EQ(l.avanzo(), 5u);
    EXPECT_EQ(leggi().byte, 0u);
    EXPECT_TRUE(viste.empty());
    scrivi("2}\n\n{\"c\":\xC3}\n");
    leggi();
    EXPECT_EQ(viste, (std::vector<std::string>{"{\"b\":2}", "{\"c\":\xEF\xBF\xBD}"}));
    EXPECT_EQ(l.posizione(), Prova::leggi(f).size());

    // Shortened by someone: read again from the start, and said so.
    Prova::scriviFile(f, "{\"z\":1}\n");
    e = leggi();
    EXPECT_TRUE(e.daCapo);
    EXPECT_EQ(viste, std::vector<std::string>{"{\"z\":1}"});
    // Replaced by another file that is longer: the inode tells.
    Prova::scriviFile(t / "altro", "{\"y\":1}\n{\"y\":2}\n{\"y\":3}\n");
    ASSERT_EQ(::rename((t / "altro").c_str(), f.c_str()), 0);
    e = leggi();
    EXPECT_TRUE(e.daCapo);
    EXPECT_EQ(viste.size(), 3u);
    EXPECT_FALSE(leggi().daCapo);

    // A writer that never ends its line: dropped past the cap, the next line is read.
    scrivi(std::string(Registrazione::LettoreRighe::maxAvanzo + 10, 'x'));
    leggi();
    EXPECT_TRUE(viste.empty());
    EXPECT_EQ(l.avanzo(), 0u);
    scrivi("xxx\n{\"dopo\":1}\n");
    leggi();
    EXPECT_EQ(viste, std::vector<std::string>{"{\"dopo\":1}"});

    l.cambia(t / "nuovo.jsonl");
    EXPECT_EQ(l.posizione(), 0u);
    EXPECT_FALSE(leggi().aperto);
}
