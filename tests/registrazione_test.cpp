// Normalising every agent's hook input, command and file extraction, masking, and
// the log records.
#include <gtest/gtest.h>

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
