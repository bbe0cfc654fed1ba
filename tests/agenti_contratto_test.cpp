// What Sentora needs from the agents' hook inputs, read from the inputs recorded from the real
// agents (tests/fixtures/agents, refreshed by app_agenti_veri_test). When a new agent version
// changes its contract, the recordings change with it, and these tests name the part that moved:
// a key the hook reads, an event it listens to, the way a deny reaches the model.
#include <gtest/gtest.h>

#include <filesystem>

#include "json_file.h"
#include "registrazione.h"
#include "supporto.h"

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

// For the name in the example, agente is "claude", evento "PreToolUse", strumento "Bash" and nome
// "Bash-allowed": nome starts at the tool and keeps whatever follows it. The contract tests
// compare these parts with the JSON inside, so a recording must be named after what it holds.
struct Registrato {
    std::string file, agente, evento, strumento, nome; // claude-PreToolUse-Bash-allowed.json → ...
    Json j;
};

// Reads the recordings afresh at each call. The texts shown to the model are left out, because
// they are answers and not hook inputs, and so are names with fewer than three parts.
std::vector<Registrato> registrati() {
    std::vector<Registrato> r;
    for (const auto& f : fs::directory_iterator(SENTORA_FIXTURES_DIR)) {
        const std::string n = f.path().filename();
        if (f.path().extension() != ".json" || n.find("-as-seen-by-model") != std::string::npos) continue;
        Registrato x;
        x.file = n;
        std::vector<std::string> parti;
        std::string base = n.substr(0, n.size() - 5);
        // Splits at every dash: the last part has none after it, so it is taken to the end and the
        // loop stops.
        for (size_t da = 0;;) {
            const size_t k = base.find('-', da);
            parti.push_back(base.substr(da, k == std::string::npos ? std::string::npos : k - da));
            if (k == std::string::npos) break;
            da = k + 1;
        }
        if (parti.size() < 3) continue;
        x.agente = parti[0];
        x.evento = parti[1];
        x.strumento = parti[2];
        // The 2 stands for the two dashes: "claude" and "PreToolUse" give 6 + 10 + 2 = 18, where
        // "Bash-allowed" begins.
        x.nome = base.substr(x.agente.size() + x.evento.size() + 2);
        // With exceptions off, broken JSON becomes a discarded value that is not an object, so the
        // test can name the file instead of ending in a parse error.
        x.j = Json::parse(Prova::leggi(f.path()), nullptr, false);
        r.push_back(x);
    }
    // Directory order is unspecified; sorting keeps the order of failures the same from run to
    // run.
    std::sort(r.begin(), r.end(), [](const Registrato& a, const Registrato& b) { return a.file < b.file; });
    return r;
}

// Names the agent and the recording in failure messages; whatever is not "claude" is called Codex.
// The conversion to std::string is what makes the + join strings and not pointers.
std::string chi(const Registrato& r) { return (r.agente == "claude" ? "Claude Code" : "Codex") + std::string(" (") + r.file + ")"; }

// True only for a non-empty string. The order matters: [] on a const object needs an existing key,
// and get would throw on another type.
bool testoPieno(const Json& j, const char* chiave) {
    return j.contains(chiave) && j[chiave].is_string() && !j[chiave].get<std::string>().empty();
}

} // namespace

// The tests below loop over whatever registrati finds, so an empty folder would let them pass
// without checking anything. The fixed list prevents that.
TEST(ContrattoAgenti, LeRegistrazioniCiSono) {
    const auto tutti = registrati();
    std::set<std::string> nomi;
    for (const auto& r : tutti) nomi.insert(r.file);
    // The inputs the other tests read; a refresh that loses one says which.
    for (const char* n : {"claude-PreToolUse-Bash-allowed.json", "claude-PostToolUse-Bash-allowed.json",
                          "claude-PreToolUse-Bash-denied.json", "claude-PreToolUse-Write.json",
                          "claude-PreToolUse-Read.json", "claude-PreToolUse-Edit.json",
                          "claude-PostToolUseFailure-Bash-failing.json", "codex-PreToolUse-Bash-allowed.json",
                          "codex-PostToolUse-Bash-allowed.json", "codex-PreToolUse-Bash-denied.json",
                          "codex-PreToolUse-apply_patch-add.json", "codex-PreToolUse-apply_patch-update.json",
                          "codex-PostToolUse-apply_patch-add.json", "codex-PostToolUse-Bash-failing.json",
                          "codex-PreToolUse-Bash-read.json", "claude-PreSkillShellCommand-Bash-prova.json"})
        EXPECT_TRUE(nomi.count(n)) << n << " is missing from tests/fixtures/agents";
    // Claude Code reports a failing command only as PostToolUseFailure; Codex has no such event and
    // reports it as PostToolUse. The log's "errore" outcome rests on the first.
    EXPECT_FALSE(nomi.count("claude-PostToolUse-Bash-failing.json"))
        << "Claude Code now sends PostToolUse for a failing command";
    // rfind from position 0 can only match at the start, so this is a prefix test.
    for (const auto& n : nomi)
        EXPECT_EQ(n.rfind("codex-PostToolUseFailure", 0), std::string::npos)
            << "Codex now has PostToolUseFailure (" << n << "): `agenti collega codex` should listen to it";
}

// The keys the hook reads, in every recorded input.
TEST(ContrattoAgenti, ChiaviCheIlHookLegge) {
    // The file name says which event and tool were recorded, and the JSON must agree. A mismatch
    // then points to a changed key and not to a wrong expectation.
    for (const auto& r : registrati()) {
        SCOPED_TRACE(r.file);
        // Stops the test at once, since value() throws on anything but an object.
        ASSERT_TRUE(r.j.is_object()) << chi(r) << " is not a JSON object";
        EXPECT_EQ(r.j.value("hook_event_name", ""), r.evento)
            << chi(r) << ": the event name (hook_event_name) changed; the log's \"evento\" and the "
                         "PostToolUseFailure outcome read it";
        EXPECT_EQ(r.j.value("tool_name", ""), r.strumento)
            << chi(r) << ": the tool's name (tool_name) changed; the checking matchers of `agenti collega` "
                         "and the file tools of the check name tools by it";
        EXPECT_TRUE(r.j.contains("tool_input") && r.j["tool_input"].is_object())
            << chi(r) << ": the tool's arguments (tool_input) are no longer an object";
        EXPECT_TRUE(testoPieno(r.j, "session_id"))
            << chi(r) << ": no session id (session_id); the log's \"sessione\" needs it";
        // The first character is read only after testoPieno has ruled out a missing or empty
        // string.
        EXPECT_TRUE(testoPieno(r.j, "cwd") && r.j["cwd"].get<std::string>()[0] == '/')
            << chi(r) << ": no absolute working folder (cwd); the project and relative paths rest on it";
        // A missing tool_input becomes an empty object, so the checks below report the lost key
        // instead of throwing.
        const Json in = r.j.value("tool_input", Json::object());
        if (r.strumento == "Bash") {
            EXPECT_TRUE(testoPieno(in, "command")) << chi(r) << ": the shell command is no longer in tool_input.command";
        } else if (r.strumento == "apply_patch") {
            EXPECT_EQ(in.value("command", "").rfind("*** Begin Patch", 0), 0u)
                << chi(r) << ": the patch text is no longer in tool_input.command";
        } else if (r.strumento == "Skill") {
            EXPECT_TRUE(testoPieno(in, "skill")) << chi(r) << ": the skill is no longer in tool_input.skill";
        } else {
            // A tool not named above is taken for a file tool, so recording one of another kind
            // needs a branch of its own.
            EXPECT_TRUE(testoPieno(in, "file_path")) << chi(r) << ": the file is no longer in tool_input.file_path";
        }
        if (r.evento == "PostToolUseFailure") {
            EXPECT_TRUE(testoPieno(r.j, "error")) << chi(r) << ": the failure's text (error) is gone";
        }
        if (r.evento == "PreSkillShellCommand") {
            EXPECT_TRUE(testoPieno(r.j, "command_name"))
                << chi(r) << ": the skill's name (command_name) is gone; the log's \"skill\" reads it";
        }
    }
}

// What the log makes of each recorded input: the command or the files, the session, the outcome.
TEST(ContrattoAgenti, ComeFinisconoNelRegistro) {
    // Runs the recordings through the same two steps, normalizza and then record. The fixed folder
    // and file below are those of the recorded session, so a new recording must be made with the
    // same ones.
    for (const auto& r : registrati()) {
        SCOPED_TRACE(r.file);
        const Azione a = Registrazione::normalizza(r.j);
        const Json riga = Registrazione::record(r.agente, a);
        EXPECT_EQ(riga.value("sessione", ""), r.j.value("session_id", "")) << chi(r);
        EXPECT_EQ(riga.value("cwd", ""), "/home/dev/Projects/app") << chi(r);
        // Only the event decides the outcome: a failing Codex command, recorded as PostToolUse, is
        // expected as "ok".
        EXPECT_EQ(riga.value("esito", ""), r.evento == "PostToolUseFailure" ? "errore" : "ok") << chi(r);
        if (r.strumento == "Bash") {
            // A shell command is logged word for word, while a patch is expected only as a line
            // starting with "apply_patch (".
            EXPECT_EQ(riga.value("comando", ""), r.j["tool_input"].value("command", "")) << chi(r);
        } else if (r.strumento != "Skill") {
            if (r.strumento == "apply_patch") {
                EXPECT_EQ(riga.value("comando", "").rfind("apply_patch (", 0), 0u) << chi(r);
            }
            // The path must be absolute and alone, whether it came from file_path or from inside
            // the patch text.
            EXPECT_EQ(riga.value("file", Json::array()), Json::array({"/home/dev/Projects/app/file.txt"}))
                << chi(r) << ": the edited file no longer shows in the log";
        }
    }
}

// How a deny in the documented form reaches the model: the reason inside the tool's error.
TEST(ContrattoAgenti, IlRifiutoArrivaAlModello) {
    // Must equal the reason used when the denials were recorded, character for character; another
    // wording needs new recordings.
    const std::string motivo =
        "Sentora ha bloccato questa azione (cancellazione fuori dal progetto) su decisione dell'utente o per "
        "mancata risposta. Non riprovare in altro modo: chiedi all'utente come procedere.";
    const Json claude = Json::parse(Prova::fixture("claude-deny-as-seen-by-model.json"), nullptr, false);
    ASSERT_TRUE(claude.is_object()) << "claude-deny-as-seen-by-model.json";
    EXPECT_EQ(claude.value("type", ""), "tool_result") << "Claude Code no longer answers a denied call with a tool_result";
    // The default is false, so a missing key fails just like a false one.
    EXPECT_EQ(claude.value("is_error", false), true) << "Claude Code no longer marks a denied call as an error";
    EXPECT_EQ(claude.value("content", ""), "PreToolUse:Bash hook error: " + motivo)
        << "Claude Code shows the deny reason to the model differently";
    // The same id in both recordings shows that the answer belongs to this very call, so the two
    // must be refreshed together.
    EXPECT_EQ(claude.value("tool_use_id", ""), Json::parse(Prova::fixture("claude-PreToolUse-Bash-denied.json"))["tool_use_id"]);

    const Json codex = Json::parse(Prova::fixture("codex-deny-as-seen-by-model.json"), nullptr, false);
    ASSERT_TRUE(codex.is_object()) << "codex-deny-as-seen-by-model.json";
    EXPECT_EQ(codex.value("type", ""), "function_call_output") << "Codex no longer answers a denied call with its output";
    // Codex drops the reason's final full stop.
    EXPECT_EQ(codex.value("output", ""), "Command blocked by PreToolUse hook: " + motivo.substr(0, motivo.size() - 1))
        << "Codex shows the deny reason to the model differently";
    // The id is called call_id in the answer and tool_use_id in the hook input, yet both must hold
    // the same value.
    EXPECT_EQ(codex.value("call_id", ""), Json::parse(Prova::fixture("codex-PreToolUse-Bash-denied.json"))["tool_use_id"]);
}
