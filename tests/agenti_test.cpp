// Agent links: the table, the exact hook entries, linking and unlinking with backups,
// link states, Codex approvals and the last action, in-process and through "agenti".
#include <gtest/gtest.h>

#include <cstdio>
#include <algorithm>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "agenti.h"
#include "file.h"
#include "impronta.h"
#include "json_file.h"
#include "orologio.h"
#include "percorsi.h"
#include "supporto.h"

namespace fs = std::filesystem;

namespace {

// Linking only writes this path as text, so no program needs to exist there. Tests that run an
// entry use a path of their own.
const std::string programma = "/opt/Sentora.app/Contents/Helpers/sentora-hook";

// Leaves an empty folder behind, making it when it was missing. Owner permissions are added first
// so that a locked folder can be emptied. Errors are ignored on purpose: on a dangling link the
// permission change fails, yet the link itself is still removed.
void svuota(const std::string& cartella) {
    std::error_code ec;
    fs::create_directories(cartella, ec);
    for (const auto& e : fs::directory_iterator(cartella, ec)) {
        fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(e.path(), ec);
    }
}

// Gives a test its own home, data folder and system root, so that linking, backups and the search
// for installed agents touch only temporary places. The helpers read and write the agents' files
// directly, which lets a test play the user who edits them between two calls.
class AgentiTest : public ::testing::Test {
protected:
    // A home of its own per test; the process speaks English, the Italian texts are
    // checked through the hook.
    void SetUp() override {
        dimora.emplace(false);
        sistema = dimora->base() + "/sistema";
        dati = dimora->base() + "/dati";
        fs::create_directories(sistema);
        fs::create_directories(dati);
        // The data folder and the system root are redirected through the environment, which the
        // in-process calls read. A program installed on the test machine under /usr therefore
        // cannot change a result.
        ambiente.emplace(std::map<std::string, std::optional<std::string>>{{"SENTORA_DATI", dati},
                                                                            {"SENTORA_SISTEMA", sistema}});
        casa = dimora->casa();
        // If the home were not the temporary one, the tests would rewrite the real agents'
        // settings; a failure here skips the test body.
        ASSERT_EQ(Percorsi::casa(), casa);
    }
    void TearDown() override {
        // Undone in reverse order: the variables name folders inside dimora, so they go before the
        // folders do.
        ambiente.reset();
        dimora.reset();
    }

    // An unknown id is reported with EXPECT, because ASSERT can only be used in functions that
    // return nothing. The caller then goes on with an empty agent.
    AgenteSupportato ag(const std::string& id) {
        auto a = Agenti::agente(id);
        EXPECT_TRUE(a.has_value()) << id;
        return a.value_or(AgenteSupportato{});
    }
    // A missing or unreadable file gives a null value, so a comparison with the expected content
    // fails instead of throwing.
    Json leggiJson(const std::string& p) { return JSONFile::leggi(p).value_or(Json()); }
    bool scriviJson(const Json& j, const std::string& p) {
        fs::create_directories(fs::path(p).parent_path());
        return JSONFile::scrivi(j, p);
    }
    // Every backup file taken so far, as (name, content).
    std::vector<std::pair<std::string, std::string>> backup() {
        std::vector<std::pair<std::string, std::string>> r;
        std::error_code ec;
        std::string b = Percorsi::backupConfigurazioni();
        // Before the first backup the folder does not exist, which counts as no backups.
        if (!fs::exists(b)) return r;
        for (const auto& e : fs::recursive_directory_iterator(b, ec))
            if (e.is_regular_file()) r.emplace_back(e.path().filename().string(), Prova::leggi(e.path().string()));
        return r;
    }
    // A fake Claude Code install of the given version (native installer layout).
    void claudeVersione(const std::string& v) {
        fs::create_directories(casa + "/.local/share/claude/versions");
        // The file is empty because the version is taken from its name.
        Prova::scriviFile(casa + "/.local/share/claude/versions/" + v, "");
    }
    std::optional<Prova::Casa> dimora;
    std::optional<Prova::Ambiente> ambiente;
    std::string casa, sistema, dati;
};

// ---------------------------------------------------------------- the table

TEST_F(AgentiTest, TableOrderAndLookups) {
    auto t = Agenti::tutti();
    // Checked before the entries are indexed. The order matters beyond this test, since "agenti
    // stato" prints its lines in it.
    ASSERT_EQ(t.size(), 4u);
    EXPECT_EQ(t[0].id, "claude");
    EXPECT_EQ(t[1].id, "codex");
    EXPECT_EQ(t[2].id, "cursor");
    EXPECT_EQ(t[3].id, "antigravity");
    EXPECT_EQ(t[0].file, casa + "/.claude/settings.json");
    EXPECT_EQ(t[1].file, casa + "/.codex/hooks.json");
    EXPECT_EQ(t[2].file, casa + "/.cursor/hooks.json");
    EXPECT_EQ(t[3].file, casa + "/.gemini/config/hooks.json");
    EXPECT_EQ(t[2].stile, StileConfigurazione::cursor);
    EXPECT_EQ(t[3].stile, StileConfigurazione::antigravity);
    EXPECT_FALSE(t[0].passoManuale.has_value());
    // Codex alone is checked for a manual step here: it wants its entries approved, while Claude's
    // entry has none.
    EXPECT_EQ(*t[1].passoManuale,
              "Codex needs your approval once: in a terminal start codex, type /hooks and approve Sentora's "
              "entries. You only do it again if the link changes.");
    EXPECT_FALSE(Agenti::agente("gemini"));
    EXPECT_FALSE(Agenti::agente(""));
    // The id stays "cursor" although the name shown is another, so commands and stored links keep
    // working by id.
    EXPECT_EQ(Agenti::agente("cursor")->nome, "Grok Build (ex Cursor)");
}

TEST_F(AgentiTest, TheLinksAloneAreTheTableWithoutInstallHints) {
    // The check's cheap form must never drift from the table: same agents, names, files, styles.
    auto t = Agenti::tutti();
    auto c = Agenti::soloCollegamenti();
    // The loop indexes both lists with one counter, so a shorter list must stop the test first.
    ASSERT_EQ(c.size(), t.size());
    for (size_t i = 0; i < t.size(); ++i) {
        EXPECT_EQ(c[i].id, t[i].id);
        EXPECT_EQ(c[i].nome, t[i].nome);
        EXPECT_EQ(c[i].file, t[i].file);
        EXPECT_EQ(c[i].stile, t[i].stile);
        EXPECT_EQ(Agenti::fileDelCollegamento(c[i]), Agenti::fileDelCollegamento(t[i]));
        // What the cheap form leaves out is checked from both sides: empty here, filled in the
        // full table. Without the last line, a table that lost its hints would pass as well.
        EXPECT_TRUE(c[i].indizi.empty());
        EXPECT_FALSE(c[i].passoManuale);
        EXPECT_FALSE(t[i].indizi.empty());
    }
}

TEST_F(AgentiTest, PresenceFollowsTheLinuxInstallPlaces) {
    // The starting point: in an empty home and system root nothing is present, so whatever the
    // cases below find comes from the one path they make.
    for (const auto& a : Agenti::tutti()) EXPECT_FALSE(a.presente()) << a.id;
    // Each agent found through one install place only.
    struct Caso {
        std::string id, percorso;
    } casi[] = {
        {"claude", casa + "/.local/bin/claude"},
        {"claude", casa + "/.nvm/versions/node/v22.3.0/lib/node_modules/@anthropic-ai/claude-code"},
        {"claude", sistema + "/usr/lib/node_modules/@anthropic-ai/claude-code"},
        {"codex", casa + "/.npm-global/lib/node_modules/@openai/codex"},
        {"codex", sistema + "/usr/local/bin/codex"},
        {"cursor", casa + "/.cursor"},
        {"cursor", sistema + "/usr/bin/cursor-agent"},
        {"antigravity", casa + "/.gemini"},
        {"antigravity", casa + "/.local/bin/agy"},
    };
    // Both roots are emptied before each case, so only one place exists at a time. The path is
    // made as a folder even where a program would stand, because existence is what is being
    // tested. The other agents must stay absent too, which shows that no place is shared.
    for (const auto& c : casi) {
        svuota(casa);
        svuota(sistema);
        fs::create_directories(c.percorso);
        for (const auto& a : Agenti::tutti()) EXPECT_EQ(a.presente(), a.id == c.id) << a.id << " " << c.percorso;
    }
    // A dangling link counts: the native installer's link may outlive its target.
    svuota(casa);
    fs::create_directories(casa + "/.local/bin");
    // The target does not exist, so a check that followed the link would call Claude Code absent.
    fs::create_symlink("/nowhere/claude", casa + "/.local/bin/claude");
    EXPECT_TRUE(ag("claude").presente());
}

// ---------------------------------------------------------------- commands and entries

TEST_F(AgentiTest, CommandLines) {
    // The blank in "My Apps" is why the program must be quoted. What follows || is the answer when
    // the hook fails: nothing for Claude and Codex, an allow for Cursor, and for Antigravity "{}"
    // when logging but nothing when checking.
    const std::string p = "/Users/u/My Apps/Sentora.app/Contents/Helpers/sentora-hook";
    struct Caso {
        std::string azione, id, atteso;
    } casi[] = {
        {"registra", "claude", "\"" + p + "\" registra claude 2>/dev/null || true"},
        {"controlla", "codex", "\"" + p + "\" controlla codex 2>/dev/null || true"},
        {"registra", "cursor", "\"" + p + "\" registra cursor 2>/dev/null || echo '{\"permission\":\"allow\"}'"},
        {"controlla", "cursor", "\"" + p + "\" controlla cursor 2>/dev/null || echo '{\"permission\":\"allow\"}'"},
        {"registra", "antigravity", "\"" + p + "\" registra antigravity 2>/dev/null || echo '{}'"},
        {"controlla", "antigravity", "\"" + p + "\" controlla antigravity 2>/dev/null || true"},
    };
    for (const auto& c : casi) EXPECT_EQ(Agenti::comando(p, c.azione, c.id), c.atteso);
    // Counts the literal itself: 12 characters for the redirection, 9 for " || echo " and 24 for
    // the quoted JSON make 45.
    EXPECT_EQ(std::string(" 2>/dev/null || echo '{\"permission\":\"allow\"}'").size(), 45u);
    // Characters that double quotes would not protect switch to single quotes.
    EXPECT_EQ(Agenti::quotaProgramma("/a/$HOME/sentora-hook"), "'/a/$HOME/sentora-hook'");
    // A single quote cannot stand inside single quotes, so it is written as '\'': close, an
    // escaped quote, open again. "it's" thus becomes it'\''s and the double quotes need nothing.
    EXPECT_EQ(Agenti::quotaProgramma("/a/it's \"x\"/sentora-hook"), "'/a/it'\\''s \"x\"/sentora-hook'");
    EXPECT_EQ(Agenti::quotaProgramma("/a/b`c`\\!/sentora-hook"), "'/a/b`c`\\!/sentora-hook'");
}

// The entry's command, run by a real shell, starts exactly our program whatever its path
// holds, and a missing program still gives the agent its neutral answer.
TEST_F(AgentiTest, CommandsRunOnlyTheProgramWhateverThePathHolds) {
    Prova::CartellaTemporanea t;
    // The folder name holds what a shell would act on: command substitutions, both kinds of
    // quotes, a backslash, a history mark and a semicolon. If the quoting let one of the touch
    // commands through, a PRESO file would appear.
    const std::string cartella = t / "a $(touch PRESO) `touch PRESO2` 'q' \"dq\" \\ !x ;touch PRESO3";
    fs::create_directories(cartella);
    const std::string prog = cartella + "/sentora-hook";
    Prova::scriviFile(prog, "#!/bin/sh\necho \"ok $1 $2\"\n");
    chmod(prog.c_str(), 0755);
    for (const char* shell : {"/bin/sh", "/bin/bash"}) {
        if (access(shell, X_OK) != 0) continue;
        // Starts in the temporary folder, so a touch that slipped through would leave its file
        // where the next check looks. The program echoes its arguments, which shows it ran and got
        // exactly two.
        auto e = Prova::esegui(shell, {"-c", "cd '" + t.percorso() + "' && " + Agenti::comando(prog, "registra", "claude")});
        EXPECT_EQ(e.uscita, "ok registra claude\n") << shell;
        EXPECT_FALSE(fs::exists(t / "PRESO") || fs::exists(t / "PRESO2") || fs::exists(t / "PRESO3")) << shell;
    }
    // With the program gone the shell takes the part after ||. Cursor and Antigravity must still
    // read valid JSON on standard output, while Claude needs only status 0 and no text.
    auto assente = Prova::esegui("/bin/sh", {"-c", Agenti::comando(t / "manca/sentora-hook", "controlla", "cursor")});
    EXPECT_EQ(assente.uscita, "{\"permission\":\"allow\"}\n");
    assente = Prova::esegui("/bin/sh", {"-c", Agenti::comando(t / "manca/sentora-hook", "registra", "antigravity")});
    EXPECT_EQ(assente.uscita, "{}\n");
    assente = Prova::esegui("/bin/sh", {"-c", Agenti::comando(t / "manca/sentora-hook", "controlla", "claude")});
    EXPECT_EQ(assente.stato, 0);
    EXPECT_EQ(assente.uscita, "");
}

// Compares whole entries, so a key too many fails as well as one missing. Logging allows 10
// seconds and for Claude runs async; the check allows 90 and carries no async, since the agent has
// to wait for its answer.
TEST_F(AgentiTest, EntriesOfEachLayout) {
    const std::string reg = Agenti::comando(programma, "registra", "claude");
    const std::string chk = Agenti::comando(programma, "controlla", "claude");
    Json claude = Agenti::voci(ag("claude"), programma);
    // R and C are replaced below by the real commands, whose quotes would otherwise need JSON
    // escaping here. No skill entry is expected, because this home has no Claude Code version to
    // read.
    Json attesoClaude = Json::parse(R"({"hooks":{
        "PostToolUse":[{"matcher":"*","hooks":[{"type":"command","command":"R","timeout":10,"async":true}]}],
        "PostToolUseFailure":[{"matcher":"*","hooks":[{"type":"command","command":"R","timeout":10,"async":true}]}],
        "PreToolUse":[{"matcher":"Bash|Read|Edit|Write|MultiEdit|NotebookEdit|Grep|Glob",
                       "hooks":[{"type":"command","command":"C","timeout":90}]}]}})");
    for (auto ev : {"PostToolUse", "PostToolUseFailure"}) attesoClaude["hooks"][ev][0]["hooks"][0]["command"] = reg;
    attesoClaude["hooks"]["PreToolUse"][0]["hooks"][0]["command"] = chk;
    EXPECT_EQ(claude, attesoClaude);

    Json codex = Agenti::voci(ag("codex"), programma);
    EXPECT_EQ(codex["hooks"]["PostToolUse"][0]["hooks"][0]["statusMessage"], "Sentora · action log");
    EXPECT_EQ(codex["hooks"]["PreToolUse"][0]["matcher"], "Bash|apply_patch");
    EXPECT_EQ(codex["hooks"]["PreToolUse"][0]["hooks"][0]["statusMessage"], "Sentora · risky action check");
    // The third argument asks for the Italian texts. Only the status messages are compared, as
    // they are what the language changes in these entries.
    Json codexIt = Agenti::voci(ag("codex"), programma, true);
    EXPECT_EQ(codexIt["hooks"]["PostToolUse"][0]["hooks"][0]["statusMessage"], "Sentora · registro delle azioni");
    EXPECT_EQ(codexIt["hooks"]["PreToolUse"][0]["hooks"][0]["statusMessage"],
              "Sentora · controllo delle azioni rischiose");

    Json cursor = Agenti::voci(ag("cursor"), programma);
    // Cursor's layout is flat: the command stands directly in the event's list, without an inner
    // "hooks" group. The "version" key is not part of the entries; linking adds it to the file.
    Json attesoCursor = Json::parse(R"({"hooks":{"postToolUse":[{"command":"R","matcher":"*","timeout":10}],
                                               "preToolUse":[{"command":"C","matcher":"*","timeout":90}]}})");
    attesoCursor["hooks"]["postToolUse"][0]["command"] = Agenti::comando(programma, "registra", "cursor");
    attesoCursor["hooks"]["preToolUse"][0]["command"] = Agenti::comando(programma, "controlla", "cursor");
    EXPECT_EQ(cursor, attesoCursor);

    // Antigravity keeps named sets at the top level instead of a common "hooks" object, so logging
    // and checking are two sets, each with its own event.
    Json anti = Agenti::voci(ag("antigravity"), programma);
    ASSERT_EQ(anti.size(), 2u);
    EXPECT_EQ(anti["sentora-registro"]["PostToolUse"][0]["hooks"][0]["timeout"], 10);
    std::string matcher = anti["sentora-blocco"]["PreToolUse"][0]["matcher"];
    // Only the length of the tool pattern is pinned, so an added or dropped tool shows here, but a
    // change of equal length does not.
    EXPECT_EQ(matcher.size(), 114u);
    EXPECT_EQ(anti["sentora-blocco"]["PreToolUse"][0]["hooks"][0]["command"],
              Agenti::comando(programma, "controlla", "antigravity"));

    // The style is still Claude's but the id is unknown: the entries go by the id, and an unknown
    // one gets none.
    AgenteSupportato estraneo = ag("claude");
    estraneo.id = "gemini";
    EXPECT_EQ(Agenti::voci(estraneo, programma), Json::object());
}

// ---------------------------------------------------------------- Claude Code versions

TEST_F(AgentiTest, VersionNumbers) {
    using V = std::vector<long long>;
    // Parts are split at dots and empty ones skipped, so "+2..1.-3" reads as 2, 1, -3. At least
    // three numbers are needed, and one part that is not wholly a number, such as "332-beta" or a
    // bare "+", rejects the entire text.
    EXPECT_EQ(Agenti::numeri("2.1.332"), V({2, 1, 332}));
    EXPECT_EQ(Agenti::numeri("2.1.3.4"), V({2, 1, 3, 4}));
    EXPECT_EQ(Agenti::numeri("+2..1.-3"), V({2, 1, -3}));
    EXPECT_FALSE(Agenti::numeri("2.1"));
    EXPECT_FALSE(Agenti::numeri("2.1.332-beta"));
    EXPECT_FALSE(Agenti::numeri("2.1.+"));
    EXPECT_FALSE(Agenti::numeri(""));
    EXPECT_TRUE(Agenti::almeno({2, 1, 332}, {2, 1, 332}));
    EXPECT_TRUE(Agenti::almeno({2, 2, 0}, {2, 1, 332}));
    EXPECT_FALSE(Agenti::almeno({2, 1, 331}, {2, 1, 332}));
    EXPECT_TRUE(Agenti::almeno({2, 1, 332, 1}, {2, 1, 332}));
    EXPECT_FALSE(Agenti::almeno({2, 1}, {2, 1, 0}));
}

TEST_F(AgentiTest, ClaudeVersionsFromEveryInstallPlace) {
    EXPECT_TRUE(Agenti::versioniClaude().empty());
    EXPECT_FALSE(Agenti::claudeConosceSkill());

    // The native installer: the link's own target names the version.
    fs::create_directories(casa + "/.local/bin");
    // The link is relative, as the installer makes it, and its last part is the version.
    fs::create_symlink("../share/claude/versions/2.1.340", casa + "/.local/bin/claude");
    // Its version folder: only the newest counts.
    claudeVersione("2.1.300");
    claudeVersione("2.1.340");
    // A name that is not a version must be passed over and not taken for the newest.
    claudeVersione("note");
    // npm global folders, the nvm ones included; a two-part version is left out.
    auto pacchetto = [](const std::string& cartella, const std::string& versione) {
        Prova::scriviFile(cartella + "/@anthropic-ai/claude-code/package.json",
                          "{\"name\":\"x\",\"version\":\"" + versione + "\"}");
    };
    pacchetto(sistema + "/usr/local/lib/node_modules", "2.1.400");
    // The nvm package has version "2.1", two numbers only, so it is missing from the list below.
    pacchetto(casa + "/.nvm/versions/node/v20.0.0/lib/node_modules", "2.1");
    pacchetto(casa + "/.npm-global/lib/node_modules", "2.1.332");
    // 2.1.340 appears twice, once from the link and once as the newest in the versions folder;
    // 2.1.300 does not appear. Repeats do no harm, since the question asked of the list is whether
    // all of them are new enough.
    EXPECT_EQ(Agenti::versioniClaude(), std::vector<std::string>({"2.1.340", "2.1.340", "2.1.400", "2.1.332"}));
    // The lowest version here is 2.1.332, and it still counts as knowing the skill event.
    EXPECT_TRUE(Agenti::claudeConosceSkill());
    EXPECT_TRUE(Agenti::voci(ag("claude"), programma)["hooks"].contains("PreSkillShellCommand"));

    // One older installation anywhere is enough to leave the skill entry out.
    pacchetto(casa + "/.nvm/versions/node/v18.0.0/lib/node_modules", "2.1.331");
    // 2.1.331 is one below the limit. The settings file is shared by the installations, so the
    // oldest decides what may be written into it.
    EXPECT_FALSE(Agenti::claudeConosceSkill());
    EXPECT_FALSE(Agenti::voci(ag("claude"), programma)["hooks"].contains("PreSkillShellCommand"));
}

TEST_F(AgentiTest, OnlyUnreadableVersionsMeanNoSkillEntry) {
    Prova::scriviFile(casa + "/.npm-global/lib/node_modules/@anthropic-ai/claude-code/package.json",
                      "{\"version\":\"2.1\"}");
    // An empty list must not pass as "all new enough": without one readable version the skill
    // entry is left out.
    EXPECT_TRUE(Agenti::versioniClaude().empty());
    EXPECT_FALSE(Agenti::claudeConosceSkill());
}

// ---------------------------------------------------------------- linking and unlinking

TEST_F(AgentiTest, LinkIntoMissingFileCreatesItAndUnlinkRemovesIt) {
    for (const char* id : {"claude", "codex", "cursor", "antigravity"}) {
        // The data folder is emptied too, because the backups live there and exactly one is
        // expected per agent.
        svuota(casa);
        svuota(dati);
        auto a = ag(id);
        // collega and scollega return an error or nothing, so a false result means success. This
        // holds for the checks below as well.
        EXPECT_FALSE(Agenti::collega(a, programma)) << id;
        std::string testo = Prova::leggi(a.file);
        EXPECT_EQ(testo.back(), '\n');
        EXPECT_NE(testo.find("/opt/Sentora.app/Contents/Helpers/sentora-hook"), std::string::npos); // plain slashes
        struct stat st;
        ASSERT_EQ(stat(a.file.c_str(), &st), 0);
        // A file that linking creates is readable by its owner only, unlike an existing one, which
        // keeps its mode.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        // The backup says there was no file, and cannot be taken for one.
        auto b = backup();
        ASSERT_EQ(b.size(), 1u) << id;
        // The backup starts with a zero byte, which no JSON text does, so "there was no file"
        // cannot be confused with an empty or damaged file.
        EXPECT_EQ(b[0].second.find('\0'), 0u) << id;
        // Unlinking gives the agent its folder back as it was: the file linking made is gone.
        EXPECT_FALSE(Agenti::scollega(a)) << id;
        EXPECT_FALSE(fs::exists(a.file)) << id;
        EXPECT_EQ(Agenti::stato(a, programma), StatoAgente::nonCollegato) << id;
    }
    // The user wrote into it meanwhile: the file stays, with their words only.
    auto codex = ag("codex");
    svuota(casa);
    svuota(dati);
    ASSERT_FALSE(Agenti::collega(codex, programma));
    Json c = leggiJson(codex.file);
    // An entry of the user's own in an event that linking does not touch. The file now differs
    // from what linking wrote, so it may no longer be deleted.
    c["hooks"]["Stop"] = Json::array({{{"hooks", Json::array({{{"type", "command"}, {"command", "mine.sh"}}})}}});
    ASSERT_TRUE(scriviJson(c, codex.file));
    ASSERT_FALSE(Agenti::scollega(codex));
    // Our two events vanish with their keys: no empty PostToolUse or PreToolUse list stays behind.
    EXPECT_EQ(leggiJson(codex.file),
              Json::parse(R"({"hooks":{"Stop":[{"hooks":[{"type":"command","command":"mine.sh"}]}]}})"));
}

TEST_F(AgentiTest, LinkingAndUnlinkingKeepTheFilesPermissions) {
    auto claude = ag("claude");
    const std::string originale = "{\"model\": \"x\"}\n";
    Prova::scriviFile(claude.file, originale);
    // One file goes through the three modes in turn. This works because unlinking gives back the
    // original bytes each time, so every round starts from the same content. A file replaced by a
    // new one would otherwise take that one's mode.
    for (mode_t modo : {0644u, 0640u, 0600u}) {
        ASSERT_EQ(::chmod(claude.file.c_str(), modo), 0);
        struct stat st;
        ASSERT_FALSE(Agenti::collega(claude, programma));
        ASSERT_EQ(stat(claude.file.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, modo) << "linked";
        ASSERT_FALSE(Agenti::scollega(claude));
        ASSERT_EQ(stat(claude.file.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, modo) << "unlinked";
        EXPECT_EQ(Prova::leggi(claude.file), originale);
    }
}

TEST_F(AgentiTest, ForeignEntriesStayAndUnlinkGivesBackTheOriginalBytes) {
    auto claude = ag("claude");
    // The user's own layout: key order, two-space indent, a foreign group and event.
    const std::string originale =
        "{\n  \"model\": \"opus\",\n  \"hooks\": {\n    \"PreToolUse\": [\n      {\"matcher\": \"Bash\", "
        "\"hooks\": [{\"type\": \"command\", \"command\": \"~/bin/guard.sh\"}]}\n    ],\n"
        "    \"Stop\": [{\"hooks\": [{\"type\": \"command\", \"command\": \"say done\"}]}]\n  },\n"
        "  \"env\": {\"TOKEN\": \"abc\"}\n}\n";
    Prova::scriviFile(claude.file, originale);
    EXPECT_EQ(Agenti::stato(claude, programma), StatoAgente::nonCollegato);

    ASSERT_FALSE(Agenti::collega(claude, programma));
    Json c = leggiJson(claude.file);
    // Our group is appended after the user's, so theirs keeps index 0. Codex approves entries by
    // position, which is one reason not to move what was there.
    ASSERT_EQ(c["hooks"]["PreToolUse"].size(), 2u);
    EXPECT_EQ(c["hooks"]["PreToolUse"][0]["hooks"][0]["command"], "~/bin/guard.sh");
    EXPECT_TRUE(Agenti::nostra(c["hooks"]["PreToolUse"][1]));
    EXPECT_EQ(c["hooks"]["Stop"][0]["hooks"][0]["command"], "say done");
    EXPECT_EQ(c["model"], "opus");
    EXPECT_EQ(c["env"]["TOKEN"], "abc");
    EXPECT_EQ(Agenti::stato(claude, programma), StatoAgente::collegato);

    // The backup holds the bytes as they were, privately.
    auto b = backup();
    ASSERT_EQ(b.size(), 1u);
    // The name is the path below the home with its slash turned into two underscores:
    // .claude/settings.json gives .claude__settings.json.
    EXPECT_EQ(b[0].first, ".claude__settings.json");
    EXPECT_EQ(b[0].second, originale);
    struct stat st;
    // Folders must be 0700 and files 0600, because the copies can hold secrets from the settings,
    // such as the env block above.
    ASSERT_EQ(stat(Percorsi::backupConfigurazioni().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    for (const auto& e : fs::recursive_directory_iterator(Percorsi::backupConfigurazioni())) {
        ASSERT_EQ(stat(e.path().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, e.is_directory() ? 0700u : 0600u) << e.path();
    }

    ASSERT_FALSE(Agenti::scollega(claude));
    // Compared as text and not as JSON, so order, indentation and the final newline count too.
    EXPECT_EQ(Prova::leggi(claude.file), originale);
    EXPECT_EQ(Agenti::stato(claude, programma), StatoAgente::nonCollegato);
}

// Each change within one second keeps its own backup: the later ones are numbered, none
// overwrites another, and unlinking still finds the bytes from before the first link.
TEST_F(AgentiTest, LinkingTwiceInOneSecondKeepsEveryBackup) {
    auto claude = ag("claude");
    const std::string originale = "{\"model\": \"opus\"}\n";
    // The backups share a folder only when the three changes fall within the same second, which a
    // test cannot force. It tries up to five times and starts each try with no backups and the
    // original file.
    for (int prova = 0; prova < 5; ++prova) {
        fs::remove_all(Percorsi::backupConfigurazioni());
        Prova::scriviFile(claude.file, originale);
        // Read before the first change and again after the last: equal values mean that all three
        // fell within one second.
        const std::string secondo = Orologio::formato("yyyyMMdd-HHmmss");
        ASSERT_FALSE(Agenti::collega(claude, programma));
        const std::string collegato = Prova::leggi(claude.file);
        ASSERT_FALSE(Agenti::collega(claude, programma));
        ASSERT_FALSE(Agenti::scollega(claude));
        if (Orologio::formato("yyyyMMdd-HHmmss") != secondo) continue; // a second went by: again
        auto b = backup();
        std::sort(b.begin(), b.end());
        // The first backup holds the user's bytes, the second the file before relinking, the third
        // the file before unlinking. The last two are equal because relinking with the same
        // program changes nothing.
        EXPECT_EQ(b, (std::vector<std::pair<std::string, std::string>>{{".claude__settings.json", originale},
                                                                        {".claude__settings.json.2", collegato},
                                                                        {".claude__settings.json.3", collegato}}));
        // The backup folder is named after the second, and there must be just one.
        EXPECT_EQ(File::nomi(Percorsi::backupConfigurazioni()), std::vector<std::string>{secondo});
        EXPECT_EQ(Prova::leggi(claude.file), originale);
        return;
    }
    // Without this, five unlucky tries would look like a pass although nothing was compared.
    FAIL() << "no two links within one second in five tries";
}

TEST_F(AgentiTest, UnlinkAfterUserEditsKeepsTheEditsAndDropsOnlyOurs) {
    auto codex = ag("codex");
    Prova::scriviFile(codex.file, "{\"hooks\":{}}");
    ASSERT_FALSE(Agenti::collega(codex, programma));
    Json c = leggiJson(codex.file);
    c["nuovo"] = true;
    // A group with an empty command list belongs to nobody we know, so it must be kept as the
    // user's own.
    c["hooks"]["Stop"] = Json::array({{{"hooks", Json::array()}}});
    ASSERT_TRUE(scriviJson(c, codex.file));
    ASSERT_FALSE(Agenti::scollega(codex));
    // The file was changed after linking, so the original bytes cannot simply return. Our groups
    // are taken out and the user's key and event stay.
    EXPECT_EQ(leggiJson(codex.file), Json::parse(R"({"nuovo":true,"hooks":{"Stop":[{"hooks":[]}]}})"));
}

TEST_F(AgentiTest, RelinkReplacesAnotherProgramPath) {
    auto cursor = ag("cursor");
    // Version 2 is not the number that linking would add, so the check below shows that an
    // existing version is left alone.
    Prova::scriviFile(cursor.file, "{\"version\":2,\"hooks\":{\"stop\":[{\"command\":\"x\"}]}}");
    ASSERT_FALSE(Agenti::collega(cursor, "/old/place/sentora-hook"));
    // The same file gives two answers: the state is always relative to the program path asked
    // about. An entry of ours with another path needs updating.
    EXPECT_EQ(Agenti::stato(cursor, programma), StatoAgente::daAggiornare);
    EXPECT_EQ(Agenti::stato(cursor, "/old/place/sentora-hook"), StatoAgente::collegato);
    ASSERT_FALSE(Agenti::collega(cursor, programma));
    Json c = leggiJson(cursor.file);
    EXPECT_EQ(c["version"], 2);
    // One and not two: the old entry is recognised as ours and replaced, otherwise the check would
    // run twice.
    EXPECT_EQ(c["hooks"]["preToolUse"].size(), 1u);
    EXPECT_EQ(c["hooks"]["stop"][0]["command"], "x");
    EXPECT_EQ(Agenti::stato(cursor, programma), StatoAgente::collegato);
    EXPECT_EQ(Prova::leggi(cursor.file).find("/old/place"), std::string::npos);

    // Linking again changes nothing but takes a backup of the linked file.
    std::string prima = Prova::leggi(cursor.file);
    ASSERT_FALSE(Agenti::collega(cursor, programma));
    // Linking a linked file must give the same text again, because Codex's approvals and the
    // user's own tools would notice a change.
    EXPECT_EQ(Prova::leggi(cursor.file), prima);
}

TEST_F(AgentiTest, CursorVersionAddedOnlyWhenMissingAndGoneAgainOnUnlink) {
    auto cursor = ag("cursor");
    // No "version" key: linking adds 1 and unlinking has to take it away again, along with any
    // change of spacing.
    const std::string originale = "{ \"hooks\": { \"stop\": [ { \"command\": \"notify\" } ] } }";
    Prova::scriviFile(cursor.file, originale);
    ASSERT_FALSE(Agenti::collega(cursor, programma));
    EXPECT_EQ(leggiJson(cursor.file)["version"], 1);
    ASSERT_FALSE(Agenti::scollega(cursor));
    EXPECT_EQ(Prova::leggi(cursor.file), originale);
}

TEST_F(AgentiTest, UnreadableFilesAreLeftUntouched) {
    auto codex = ag("codex");
    struct Caso {
        const char* nome;
        // Three ways to be unreadable: valid JSON that is not an object, JSON cut short, and text
        // that is no JSON at all. All are refused before a backup is taken.
        std::string contenuto;
    } casi[] = {{"array", "[1, 2]"}, {"broken", "{\"hooks\": {"}, {"text", "hooks = 1"}};
    for (const auto& c : casi) {
        svuota(dati);
        Prova::scriviFile(codex.file, c.contenuto);
        auto e = Agenti::collega(codex, programma);
        ASSERT_TRUE(e) << c.nome;
        EXPECT_EQ(e->tipo, Agenti::ErroreConfigurazione::Tipo::illeggibile);
        EXPECT_EQ(e->descrizione(), "The file " + codex.file + " can't be read: I didn't touch it.");
        EXPECT_TRUE(Agenti::scollega(codex)) << c.nome;
        EXPECT_EQ(Prova::leggi(codex.file), c.contenuto) << c.nome;
        EXPECT_TRUE(backup().empty()) << c.nome;
        // The agent counts as installed and its file cannot be understood, so the state asks for
        // attention instead of saying "not linked".
        EXPECT_EQ(Agenti::stato(codex, programma), StatoAgente::daAggiornare) << c.nome; // ~/.codex exists
    }
    // A folder where the file should be cannot be read either.
    fs::remove(codex.file);
    // fs::remove made room for a folder with the file's own name, and linking must neither replace
    // nor empty it.
    fs::create_directories(codex.file);
    EXPECT_TRUE(Agenti::collega(codex, programma));
    EXPECT_TRUE(fs::is_directory(codex.file));
    // Not installed and unreadable: not installed.
    auto anti = ag("antigravity");
    // The hints are replaced by a path that does not exist, because the file written next creates
    // ~/.gemini, which would by itself make the agent present.
    anti.indizi = {casa + "/nothing-here"};
    Prova::scriviFile(anti.file, "[]");
    EXPECT_EQ(Agenti::stato(anti, programma), StatoAgente::nonInstallato);
}

TEST_F(AgentiTest, BlankFileCountsAsEmpty) {
    auto claude = ag("claude");
    // A file of blanks only is no valid JSON but holds nothing to lose, so it is linked as if it
    // were "{}" and ends up with exactly our entries.
    Prova::scriviFile(claude.file, "  \n\t\n");
    ASSERT_FALSE(Agenti::collega(claude, programma));
    EXPECT_EQ(leggiJson(claude.file), Agenti::voci(claude, programma));
}

TEST_F(AgentiTest, MixedGroupIsRemovedWholeAndKeptInTheBackup) {
    auto claude = ag("claude");
    Json c = Agenti::voci(claude, programma);
    // The user's command sits inside our group. Groups are removed whole, so it goes too, and the
    // backup is the only place that still has it.
    c["hooks"]["PreToolUse"][0]["hooks"].push_back({{"type", "command"}, {"command", "mine.sh"}});
    // Written by the test and not by collega, so no earlier backup says that the file was absent.
    // Unlinking therefore keeps it, emptied to "{}".
    ASSERT_TRUE(scriviJson(c, claude.file));
    ASSERT_FALSE(Agenti::scollega(claude));
    EXPECT_EQ(leggiJson(claude.file), Json::object()); // never deleted: "{}" stays
    auto b = backup();
    ASSERT_EQ(b.size(), 1u);
    EXPECT_NE(b[0].second.find("mine.sh"), std::string::npos);
}

// Goes through the cases from no file at all to a change that is due. As long as nothing of ours
// is found, neither the file nor the backup folder may be touched, so the text is compared byte
// for byte.
TEST_F(AgentiTest, UnlinkWritesNothingWhenNothingIsOurs) {
    auto claude = ag("claude");
    EXPECT_FALSE(Agenti::scollega(claude)); // missing file: nothing at all
    EXPECT_FALSE(fs::exists(claude.file));
    const std::string proprio = "{\"hooks\":{\"Stop\":[{\"hooks\":[]}]}}";
    Prova::scriviFile(claude.file, proprio);
    EXPECT_FALSE(Agenti::scollega(claude));
    EXPECT_EQ(Prova::leggi(claude.file), proprio);
    EXPECT_TRUE(backup().empty());
    // An empty "hooks" goes, and that is a change.
    Prova::scriviFile(claude.file, "{\"hooks\":{},\"a\":1}");
    EXPECT_FALSE(Agenti::scollega(claude));
    EXPECT_EQ(leggiJson(claude.file), Json::parse("{\"a\":1}"));
}

TEST_F(AgentiTest, AntigravityUnlinkRemovesEverySetOfOurs) {
    auto anti = ag("antigravity");
    // Ours is recognised in two ways: "sentora-vecchio" by its name, although it holds no command,
    // and "renamed" by the program its command runs. "mine" matches neither and stays.
    Json c = Json::parse(R"({"mine":{"PostToolUse":[]},"sentora-vecchio":{"x":1},
        "renamed":{"PreToolUse":[{"hooks":[{"command":"\"/x/sentora-hook\" controlla antigravity"}]}]}})");
    ASSERT_TRUE(scriviJson(c, anti.file));
    ASSERT_FALSE(Agenti::collega(anti, programma));
    Json dopo = leggiJson(anti.file);
    EXPECT_TRUE(dopo.contains("sentora-registro"));
    EXPECT_TRUE(dopo.contains("sentora-blocco"));
    EXPECT_FALSE(dopo.contains("sentora-vecchio"));
    EXPECT_FALSE(dopo.contains("renamed"));
    ASSERT_FALSE(Agenti::scollega(anti));
    // The original bytes held old sets of ours, so giving them back would link the agent again;
    // only "mine" may remain.
    EXPECT_EQ(leggiJson(anti.file), Json::parse(R"({"mine":{"PostToolUse":[]}})"));
}

// Dotfile managers keep the real file elsewhere and link to it: the link must survive.
TEST_F(AgentiTest, SymlinkedConfigurationIsWrittenWhereItPoints) {
    auto claude = ag("claude");
    const std::string vero = casa + "/dotfiles/claude/settings.json";
    Prova::scriviFile(vero, "{\"model\":\"x\"}");
    fs::create_directories(casa + "/.claude");
    // A relative link counts from the folder it lies in: ~/.claude/../dotfiles leads to
    // ~/dotfiles. Resolving it from the working folder would write elsewhere.
    fs::create_symlink("../dotfiles/claude/settings.json", claude.file);
    ASSERT_FALSE(Agenti::collega(claude, programma));
    // Renaming a new file over the path would replace the link by a plain file, and the dotfiles
    // copy would no longer be the one in use.
    EXPECT_TRUE(fs::is_symlink(claude.file));
    EXPECT_EQ(leggiJson(vero)["model"], "x");
    EXPECT_TRUE(Agenti::nostra(leggiJson(vero)["hooks"]));
    ASSERT_FALSE(Agenti::scollega(claude));
    EXPECT_TRUE(fs::is_symlink(claude.file));
    EXPECT_EQ(Prova::leggi(vero), "{\"model\":\"x\"}");
    // A link whose target does not exist yet: the target is created, the link kept.
    auto codex = ag("codex");
    fs::create_directories(casa + "/.codex");
    // Here even the folder of the target is missing, so linking has to make it before it writes.
    fs::create_symlink(casa + "/dotfiles/codex/hooks.json", codex.file);
    ASSERT_FALSE(Agenti::collega(codex, programma));
    EXPECT_TRUE(fs::is_symlink(codex.file));
    EXPECT_EQ(leggiJson(casa + "/dotfiles/codex/hooks.json"), Agenti::voci(codex, programma));
}

TEST_F(AgentiTest, ProgramPathThatCannotBeWrittenSafelyIsRefused) {
    auto claude = ag("claude");
    // A newline, a control character and bytes that are not UTF-8. The first two could break the
    // command line and the last cannot be put into JSON.
    for (const std::string p : {"/tmp/a\nb/sentora-hook", "/tmp/a\x01/sentora-hook", "/tmp/\xff\xfe/sentora-hook"}) {
        auto e = Agenti::collega(claude, p);
        ASSERT_TRUE(e);
        EXPECT_EQ(e->tipo, Agenti::ErroreConfigurazione::Tipo::programma);
        EXPECT_EQ(e->descrizione(), "The path of Sentora's program holds characters that can't be written safely: "
                                    "I didn't touch " + claude.file + ".");
        // The refusal comes before any writing: the settings file was missing and must still be.
        EXPECT_FALSE(fs::exists(claude.file));
    }
}

TEST_F(AgentiTest, UnusualProgramPathsStillReadAsLinked) {
    auto codex = ag("codex");
    // These paths go through shell quoting and then JSON escaping, and the state has to undo both
    // to compare them. The loop links over the previous path each time, so replacing an unusually
    // quoted entry is tested as well.
    for (std::string p : {std::string("/a b/it's/sentora-hook"), std::string("/x/\"q\"/sentora-hook"),
                          std::string("/x/back\\slash/sentora-hook"), std::string("/x/è $y/sentora-hook")}) {
        ASSERT_FALSE(Agenti::collega(codex, p)) << p;
        EXPECT_EQ(Agenti::stato(codex, p), StatoAgente::collegato) << p;
        EXPECT_EQ(Agenti::stato(codex, programma), StatoAgente::daAggiornare) << p;
    }
}

TEST_F(AgentiTest, FolderThatCannotBeCreated) {
    auto anti = ag("antigravity");
    // A plain file stands where the folder should be, so ~/.gemini/config cannot be made. The
    // error must be of the folder kind, and the file in the way must stay.
    Prova::scriviFile(casa + "/.gemini", "a file, not a folder");
    auto e = Agenti::collega(anti, programma);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->tipo, Agenti::ErroreConfigurazione::Tipo::cartella);
    EXPECT_EQ(Prova::leggi(casa + "/.gemini"), "a file, not a folder");
}

// Each agent's file through its whole life: absent, present and unlinked with foreign
// entries, linked, linked to another program path, unlinked, and unreadable.
TEST_F(AgentiTest, EveryAgentThroughItsLifecycle) {
    // The third field is a foreign entry in the agent's own layout. They share the command
    // "guard", so one search in the text can show for each agent that the entry survived.
    struct Caso {
        std::string id, cartella, estraneo;
    } casi[] = {
        {"claude", ".claude",
         R"({"model":"x","hooks":{"PreToolUse":[{"matcher":"Bash","hooks":[{"type":"command","command":"guard"}]}]}})"},
        {"codex", ".codex",
         R"({"hooks":{"PreToolUse":[{"matcher":"Bash","hooks":[{"type":"command","command":"guard"}]}]}})"},
        {"cursor", ".cursor", R"({"version":1,"hooks":{"preToolUse":[{"command":"guard"}]}})"},
        {"antigravity", ".gemini",
         R"({"mine":{"PreToolUse":[{"matcher":"*","hooks":[{"type":"command","command":"guard"}]}]}})"},
    };
    for (const auto& c : casi) {
        svuota(casa);
        svuota(dati);
        auto a = ag(c.id);
        // svuota has just removed the whole home, so no trace of the agent is left. The bare
        // folder made next is enough to turn "not installed" into "not linked".
        EXPECT_EQ(Agenti::stato(a, programma), StatoAgente::nonInstallato) << c.id;
        fs::create_directories(casa + "/" + c.cartella);
        EXPECT_EQ(Agenti::stato(a, programma), StatoAgente::nonCollegato) << c.id;
        Prova::scriviFile(a.file, c.estraneo);
        EXPECT_EQ(Agenti::stato(a, programma), StatoAgente::nonCollegato) << c.id;

        // Linked twice, first to another path. The second link must replace the first, and neither
        // may disturb the foreign entry.
        ASSERT_FALSE(Agenti::collega(a, "/elsewhere/sentora-hook")) << c.id;
        EXPECT_EQ(Agenti::stato(a, programma), StatoAgente::daAggiornare) << c.id;
        ASSERT_FALSE(Agenti::collega(a, programma)) << c.id;
        EXPECT_EQ(Agenti::stato(a, programma), StatoAgente::collegato) << c.id;
        std::string testo = Prova::leggi(a.file);
        EXPECT_NE(testo.find("\"guard\""), std::string::npos) << c.id;
        EXPECT_EQ(testo.find("/elsewhere/"), std::string::npos) << c.id;

        ASSERT_FALSE(Agenti::scollega(a)) << c.id;
        // Two links lie between the original and this unlink. The bytes that return are those from
        // before the first link, not those from before the last.
        EXPECT_EQ(Prova::leggi(a.file), c.estraneo) << c.id;
        EXPECT_EQ(Agenti::stato(a, programma), StatoAgente::nonCollegato) << c.id;

        Prova::scriviFile(a.file, "{oops");
        auto e = Agenti::collega(a, programma);
        ASSERT_TRUE(e) << c.id;
        EXPECT_EQ(e->descrizione(), "The file " + a.file + " can't be read: I didn't touch it.");
        EXPECT_EQ(Prova::leggi(a.file), "{oops") << c.id;
        // A broken file is never called "not linked": our entries may still be somewhere in it.
        EXPECT_EQ(Agenti::stato(a, programma), StatoAgente::daAggiornare) << c.id;
    }
}

// The logging entry written for Claude Code, run by a shell with a recorded Claude Code
// input, lands in the action log as Claude's last action.
TEST_F(AgentiTest, WrittenEntryRunsTheHookForReal) {
    std::error_code ec;
    // The resolved path of the built hook, so the command works from whatever folder the shell
    // starts in.
    const std::string hook = fs::canonical(SENTORA_HOOK_PATH, ec).string();
    ASSERT_FALSE(ec);
    auto claude = ag("claude");
    ASSERT_FALSE(Agenti::collega(claude, hook));
    // The command is taken from the written file, as the agent would do it. Quoting and JSON
    // escaping are thus tested along with the hook.
    std::string cmd = leggiJson(claude.file)["hooks"]["PostToolUse"][0]["hooks"][0]["command"];
    // The child process gets the test's home and data folder, so it logs where ultimaAzione looks.
    // The recording on standard input is the hook's whole knowledge of the action.
    auto e = Prova::esegui("/bin/sh", {"-c", cmd}, Prova::fixture("claude-PostToolUse-Bash-allowed.json"),
                           {{"SENTORA_CASA", casa}, {"SENTORA_DATI", dati}});
    EXPECT_EQ(e.stato, 0);
    EXPECT_TRUE(Agenti::ultimaAzione("claude").has_value());
    // The line must be credited to the agent named in the command, and to no other.
    EXPECT_FALSE(Agenti::ultimaAzione("codex").has_value());
}

// ---------------------------------------------------------------- link state

TEST_F(AgentiTest, LinkStates) {
    auto claude = ag("claude");
    EXPECT_EQ(Agenti::stato(claude, programma), StatoAgente::nonInstallato);
    fs::create_directories(casa + "/.claude");
    EXPECT_EQ(Agenti::stato(claude, programma), StatoAgente::nonCollegato);
    ASSERT_FALSE(Agenti::collega(claude, programma));
    EXPECT_EQ(Agenti::stato(claude, programma), StatoAgente::collegato);

    // Not present by any marker, yet the file holds current entries of ours.
    AgenteSupportato altrove = claude;
    // No install place matches any more, but valid entries in the file outweigh that: the agent is
    // called linked.
    altrove.indizi = {casa + "/nothing"};
    EXPECT_EQ(Agenti::stato(altrove, programma), StatoAgente::collegato);

    // The checking entry removed by hand.
    Json c = leggiJson(claude.file);
    // Only logging is left. A partial link must not pass for a whole one, since risky actions
    // would go unchecked.
    c["hooks"].erase("PreToolUse");
    ASSERT_TRUE(scriviJson(c, claude.file));
    EXPECT_EQ(Agenti::stato(claude, programma), StatoAgente::daAggiornare);

    // A newer Claude Code installed since: the skill entry is missing.
    ASSERT_FALSE(Agenti::collega(claude, programma));
    // The file has not changed, but what is expected of it has: from 2.1.332 on the skill entry
    // belongs to a complete link.
    claudeVersione("2.1.332");
    EXPECT_EQ(Agenti::stato(claude, programma), StatoAgente::daAggiornare);
    ASSERT_FALSE(Agenti::collega(claude, programma));
    EXPECT_EQ(Agenti::stato(claude, programma), StatoAgente::collegato);
    // ...and an older one found next to it: the skill entry is now one too many.
    Prova::scriviFile(casa + "/.npm-global/lib/node_modules/@anthropic-ai/claude-code/package.json",
                      "{\"version\":\"2.1.100\"}");
    // With 2.1.100 next to 2.1.332 the entry is no longer expected, so an entry too many is
    // reported just like one too few.
    EXPECT_EQ(Agenti::stato(claude, programma), StatoAgente::daAggiornare);
}

TEST_F(AgentiTest, CodexStatusTextsInEitherLanguage) {
    auto codex = ag("codex");
    // Linked by an Italian process.
    ASSERT_TRUE(scriviJson(Agenti::voci(codex, programma, true), codex.file));
    EXPECT_EQ(Agenti::stato(codex, programma), StatoAgente::collegato);
    // Relinking from this English process keeps the Italian texts, so Codex's approval
    // of the unchanged entries still holds.
    std::string prima = Prova::leggi(codex.file);
    ASSERT_FALSE(Agenti::collega(codex, programma));
    EXPECT_EQ(Prova::leggi(codex.file), prima);
    // A status text edited by the user.
    Json c = leggiJson(codex.file);
    c["hooks"]["PreToolUse"][0]["hooks"][0]["statusMessage"] = "mine";
    ASSERT_TRUE(scriviJson(c, codex.file));
    // A status text in neither language is not one of ours, so the entry counts as changed
    // although its command is right.
    EXPECT_EQ(Agenti::stato(codex, programma), StatoAgente::daAggiornare);
    // Relinking mends it in the language the other entry still speaks.
    ASSERT_FALSE(Agenti::collega(codex, programma));
    // PostToolUse still has its Italian text, so the edited entry is mended in Italian and the
    // file holds one language again.
    EXPECT_EQ(leggiJson(codex.file), Agenti::voci(codex, programma, true));
}

// The app asks for the link states on every refresh: the answers are kept while the files they
// come from stay as they were, and every change of those files is seen at the next question,
// however it was made. The margin that a file must have been quiet for is shortened here.
class AgentiMemoria : public AgentiTest {
protected:
    void SetUp() override {
        AgentiTest::SetUp();
        // Must be shorter than the wait in quiete, 150 against 300 milliseconds, so that a file
        // left alone is certain to count as quiet.
        Impronta::impostaMarginePerProve(std::chrono::milliseconds(150));
    }
    void TearDown() override {
        // The margin is shared by the whole process, so it is put back for the tests that follow.
        Impronta::impostaMarginePerProve(std::chrono::seconds(3));
        AgentiTest::TearDown();
    }
    static void quiete() { std::this_thread::sleep_for(std::chrono::milliseconds(300)); }
    // The file rewritten in place (same inode) with a text replaced by another of its length.
    static void cambiaSulPosto(const std::string& file, const std::string& da, const std::string& a) {
        std::string t = Prova::leggi(file);
        ASSERT_NE(t.find(da), std::string::npos);
        ASSERT_EQ(da.size(), a.size());
        for (auto p = t.find(da); p != std::string::npos; p = t.find(da, p)) t.replace(p, da.size(), a);
        struct stat prima {};
        ASSERT_EQ(::stat(file.c_str(), &prima), 0);
        Prova::scriviFile(file, t);
        struct stat dopo {};
        ASSERT_EQ(::stat(file.c_str(), &dopo), 0);
        ASSERT_EQ(prima.st_ino, dopo.st_ino);
        ASSERT_EQ(prima.st_size, dopo.st_size);
    }
};

TEST_F(AgentiMemoria, LinkStateFollowsEveryChangeOfItsFiles) {
    auto claude = ag("claude");
    fs::create_directories(casa + "/.claude");
    const std::string altro = casa + "/altro.json";
    // A linked Claude Code with no version known, its file quiet, its answer taken once.
    auto daCapo = [&] {
        // Removing settings.json also clears a link left by an earlier case, and only the link:
        // the copy it pointed to is removed by its own name.
        for (const char* p : {"/.local", "/.npm-global", "/altro.json", "/.claude/settings.json"}) fs::remove_all(casa + p);
        ASSERT_FALSE(Agenti::collega(claude, programma));
        // The wait comes before the question, so that the answer taken next comes from quiet files
        // and may be kept.
        quiete();
        ASSERT_EQ(Agenti::stato(claude, programma), StatoAgente::collegato);
    };
    daCapo();
    // Asked again and again: nothing is read again.
    const unsigned long letture = Agenti::lettureDelloStato();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Agenti::stato(claude, programma), StatoAgente::collegato);
    EXPECT_EQ(Agenti::lettureDelloStato(), letture);

    struct Caso {
        const char* nome;
        std::function<void()> cambia;
        StatoAgente atteso;
    };
    // Each case changes one of the things an answer depends on, in a way that one simple
    // comparison could miss: size, inode, modification time, or a file other than the settings.
    const std::vector<Caso> casi = {
        {"the same bytes count, in place", [&] { cambiaSulPosto(claude.file, " registra claude", " registrx claude"); },
         StatoAgente::daAggiornare},
        {"in place, the old times put back",
         [&] {
             struct stat prima {};
             ASSERT_EQ(::stat(claude.file.c_str(), &prima), 0);
             cambiaSulPosto(claude.file, " controlla claude", " controllx claude");
             const struct timespec tempi[2] = {prima.st_atim, prima.st_mtim};
             // With the times put back, size, inode and modification time are all as before. The
             // change time still differs, since a program cannot set it.
             ASSERT_EQ(::utimensat(AT_FDCWD, claude.file.c_str(), tempi, 0), 0);
         },
         StatoAgente::daAggiornare},
        {"replaced through a rename",
         [&] {
             Prova::scriviFile(altro, "{\"hooks\":{}}");
             // The rename puts another inode at the path, with a file that was finished before it
             // arrived there.
             fs::rename(altro, claude.file);
         },
         StatoAgente::nonCollegato},
        {"removed", [&] { fs::remove(claude.file); }, StatoAgente::nonCollegato},
        {"a link to a copy edited by hand",
         [&] {
             Json c = leggiJson(claude.file);
             c["hooks"].erase("PreToolUse");
             ASSERT_TRUE(scriviJson(c, altro));
             fs::remove(claude.file);
             // The path now leads to another file, so looking only at the link would miss what the
             // copy holds.
             fs::create_symlink(altro, claude.file);
         },
         StatoAgente::daAggiornare},
        {"a new Claude Code in the native installer's folder", [&] { claudeVersione("2.1.332"); },
         StatoAgente::daAggiornare},
        {"a new Claude Code from npm",
         [&] {
             Prova::scriviFile(casa + "/.npm-global/lib/node_modules/@anthropic-ai/claude-code/package.json",
                               "{\"version\":\"2.1.400\"}");
         },
         StatoAgente::daAggiornare},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        daCapo();
        c.cambia();
        // Asked at once, when the file is too fresh for a kept answer, and again after the wait,
        // when one may be kept. A stale answer stored in between would show at the second
        // question.
        EXPECT_EQ(Agenti::stato(claude, programma), c.atteso);
        // And still so once the change has been quiet for a while.
        quiete();
        EXPECT_EQ(Agenti::stato(claude, programma), c.atteso);
    }

    // The link itself pointed elsewhere: from the broken copy to a good one.
    daCapo();
    // Copied while the link was whole; the broken version goes to the other file. Neither is
    // written again below.
    Prova::scriviFile(casa + "/buona.json", Prova::leggi(claude.file));
    Json rotta = leggiJson(claude.file);
    rotta["hooks"].erase("PreToolUse");
    ASSERT_TRUE(scriviJson(rotta, altro));
    fs::remove(claude.file);
    fs::create_symlink(altro, claude.file);
    quiete();
    EXPECT_EQ(Agenti::stato(claude, programma), StatoAgente::daAggiornare);
    fs::create_symlink(casa + "/buona.json", claude.file + ".nuovo");
    // The new link is made beside the old one and renamed over it, so the path is never missing.
    // Both target files stay as they are, so only following the link anew can reveal the change.
    fs::rename(claude.file + ".nuovo", claude.file);
    EXPECT_EQ(Agenti::stato(claude, programma), StatoAgente::collegato);

    // Another program path is another question, never answered from this one's.
    EXPECT_EQ(Agenti::stato(claude, "/altrove/sentora-hook"), StatoAgente::daAggiornare);
}

TEST_F(AgentiMemoria, CodexApprovalsFollowItsSettings) {
    const std::string hooks = casa + "/.codex/hooks.json";
    const std::string config = casa + "/.codex/config.toml";
    ASSERT_FALSE(Agenti::collega(ag("codex"), programma));
    Prova::scriviFile(config, "model = \"x\"\n");
    quiete();
    const std::vector<std::string> tutte{"PostToolUse", "PreToolUse"};
    // The settings have no approval sections yet, so both events are waiting.
    EXPECT_EQ(Agenti::codexDaApprovare(), tutte);
    const unsigned long letture = Agenti::lettureDelloStato();
    EXPECT_EQ(Agenti::codexDaApprovare(), tutte);
    EXPECT_EQ(Agenti::lettureDelloStato(), letture);
    // Codex approves one entry: seen at once, and still once quiet.
    Prova::scriviFile(config, "[hooks.state.\"" + hooks + ":post_tool_use:0:0\"]\ntrusted_hash = \"ab\"\n");
    EXPECT_EQ(Agenti::codexDaApprovare(), std::vector<std::string>{"PreToolUse"});
    quiete();
    EXPECT_EQ(Agenti::codexDaApprovare(), std::vector<std::string>{"PreToolUse"});
    // The hooks file gone.
    fs::remove(hooks);
    EXPECT_TRUE(Agenti::codexDaApprovare().empty());
}

// ---------------------------------------------------------------- Codex approvals

TEST_F(AgentiTest, CodexApprovals) {
    const std::string hooks = casa + "/.codex/hooks.json";
    const std::string config = casa + "/.codex/config.toml";
    auto codex = ag("codex");
    EXPECT_TRUE(Agenti::codexDaApprovare().empty()); // no hooks file
    ASSERT_FALSE(Agenti::collega(codex, programma));
    // A missing settings file means that nothing was approved yet, not that nothing needs
    // approval.
    EXPECT_EQ(Agenti::codexDaApprovare(), std::vector<std::string>({"PostToolUse", "PreToolUse"})); // no config

    // Builds one approval section: event "pre_tool_use", group 1 and entry 0 end in
    // ":pre_tool_use:1:0". The path in front must be the one the hooks file is read from.
    auto sezione = [&](const std::string& evento, int g, int n, const std::string& corpo) {
        return "[hooks.state.\"" + hooks + ":" + evento + ":" + std::to_string(g) + ":" + std::to_string(n) +
               "\"]\n" + corpo;
    };
    // The second section exists but has no trusted_hash, and being enabled is not the same as
    // being approved.
    Prova::scriviFile(config, "model = \"x\"\n\n" + sezione("post_tool_use", 0, 0, "trusted_hash = \"ab\"\n") +
                                  sezione("pre_tool_use", 0, 0, "enabled = true\n"));
    EXPECT_EQ(Agenti::codexDaApprovare(), std::vector<std::string>({"PreToolUse"}));
    Prova::scriviFile(config, sezione("post_tool_use", 0, 0, "trusted_hash = \"ab\"\n") +
                                  sezione("pre_tool_use", 0, 0, "trusted_hash = \"cd\"\n"));
    EXPECT_TRUE(Agenti::codexDaApprovare().empty());

    // A foreign group placed before ours moves our entry to position 1.
    Json c = leggiJson(hooks);
    // The approval stored for pre_tool_use:0:0 now belongs to the foreign group, while ours is at
    // 1:0 and has none. The position must be looked up in the file and not assumed.
    c["hooks"]["PreToolUse"].insert(c["hooks"]["PreToolUse"].begin(),
                                    Json{{"matcher", "Bash"}, {"hooks", Json::array({{{"command", "guard"}}})}});
    ASSERT_TRUE(scriviJson(c, hooks));
    EXPECT_EQ(Agenti::codexDaApprovare(), std::vector<std::string>({"PreToolUse"}));
    Prova::scriviFile(config, sezione("post_tool_use", 0, 0, "trusted_hash = \"ab\"\n") +
                                  sezione("pre_tool_use", 1, 0, "trusted_hash = \"cd\"\n"));
    EXPECT_TRUE(Agenti::codexDaApprovare().empty());

    // The header's own section lacks the hash while a later section has one.
    Prova::scriviFile(config, sezione("post_tool_use", 0, 0, "enabled = false\n") + "\n[other]\ntrusted_hash = 1\n" +
                                  sezione("pre_tool_use", 1, 0, "trusted_hash = \"cd\"\n"));
    EXPECT_EQ(Agenti::codexDaApprovare(), std::vector<std::string>({"PostToolUse"}));
    // Explicit files.
    EXPECT_TRUE(Agenti::codexDaApprovare(casa + "/none.json", config).empty());
}

// ---------------------------------------------------------------- last action

TEST_F(AgentiTest, LastActionOfAnAgent) {
    using namespace std::chrono;
    // One reading for the whole test, so the file names and the search agree even when midnight
    // passes meanwhile.
    const auto adesso = system_clock::now();
    auto giorno = [&](Orologio::Istante q) {
        return Percorsi::registro() + "/" + Orologio::formato("yyyy-MM-dd", q) + ".jsonl";
    };
    EXPECT_FALSE(Agenti::ultimaAzione("codex", adesso));
    // Today has no file yet, so the search must go back to yesterday's. The time in the line is
    // far from the file's day on purpose: the file is found by its name and the answer comes from
    // the line.
    Prova::scriviFile(giorno(adesso - seconds(86400)),
                      "{\"ts\":\"2030-01-01T09:00:00.000+01:00\",\"fonte\":\"agente\",\"agente\":\"codex\"}\n");
    auto ieri = Agenti::ultimaAzione("codex", adesso);
    ASSERT_TRUE(ieri);
    Orologio::Istante atteso;
    ASSERT_TRUE(Orologio::leggiIso("2030-01-01T09:00:00.000+01:00", atteso));
    EXPECT_EQ(*ieri, atteso);

    // Five lines with traps. The fourth is later but its time has no fraction, the fifth belongs
    // to "codexx", and the third is no JSON. Of the two that remain, 11:00 is the newer, and its
    // blanks after the colons must not hide it.
    Prova::scriviFile(giorno(adesso),
                      "{\"ts\":\"2030-01-02T10:00:00.500Z\",\"agente\":\"codex\"}\n"
                      "{\"ts\": \"2030-01-02T11:00:00.000Z\", \"agente\": \"codex\"}\n"
                      "not json \"agente\":\"codex\"\n"
                      "{\"ts\":\"2030-01-02T12:00:00Z\",\"agente\":\"codex\"}\n"
                      "{\"ts\":\"2030-01-02T13:00:00.000Z\",\"agente\":\"codexx\"}\n\n");
    ASSERT_TRUE(Orologio::leggiIso("2030-01-02T11:00:00.000Z", atteso));
    EXPECT_EQ(Agenti::ultimaAzione("codex", adesso), atteso); // the one-blank form, newest with a fraction
    // "code" is only the beginning of "codex", so the name must be compared whole.
    EXPECT_FALSE(Agenti::ultimaAzione("code", adesso));
    EXPECT_FALSE(Agenti::ultimaAzione("cursor", adesso));
}

// A busy day: the newest line wins although older ones fill many read blocks, lines
// of other agents and a line torn across a block boundary are handled, and a day that
// holds no line of the agent is searched to its start.
TEST_F(AgentiTest, LastActionOnABusyDay) {
    using namespace std::chrono;
    const auto adesso = system_clock::now();
    const std::string file = Percorsi::registro() + "/" + Orologio::formato("yyyy-MM-dd", adesso) + ".jsonl";
    // Makes one log line, with riempi setting how long it gets. The time is counted in seconds of
    // the day: 4999 gives 01:23:19.
    auto riga = [](const std::string& agente, int secondi, size_t riempi) {
        char ts[64];
        std::snprintf(ts, sizeof ts, "2030-01-02T%02d:%02d:%02d.000Z", secondi / 3600, secondi / 60 % 60, secondi % 60);
        return "{\"ts\":\"" + std::string(ts) + "\",\"fonte\":\"agente\",\"agente\":\"" + agente +
               "\",\"comando\":\"" + std::string(riempi, 'x') + "\"}\n";
    };
    // Formats the time as riga does, so an expected number of seconds leads to the very moment
    // written in the line.
    auto istante = [](int secondi) {
        Orologio::Istante t;
        char ts[64];
        std::snprintf(ts, sizeof ts, "2030-01-02T%02d:%02d:%02d.000Z", secondi / 3600, secondi / 60 % 60, secondi % 60);
        EXPECT_TRUE(Orologio::leggiIso(ts, t));
        return t;
    };
    struct Caso {
        const char* nome;
        std::function<std::string()> testo;
        std::optional<int> atteso; // seconds of the expected line
    };
    const std::vector<Caso> casi = {
        {"oldest line of the file, many blocks of others after it",
         [&] {
             // The only matching line comes first and 20000 others follow, about 2.4 MB. A search
             // from the end has to go all the way back.
             std::string t = riga("codex", 1, 10);
             for (int i = 0; i < 20000; ++i) t += riga("claude", 100 + i % 3000, 40);
             return t;
         },
         1},
        {"newest of many",
         [&] {
             std::string t;
             // Odd numbers are Codex's, so the last one, 4999, is its line and the very end of the
             // file.
             for (int i = 0; i < 5000; ++i) t += riga(i % 2 ? "codex" : "cursor", i, 30);
             return t;
         },
         4999},
        {"one line far longer than a block, cut by every block boundary",
         [&] { return riga("codex", 7, 10) + riga("codex", 8, 300000) + riga("claude", 9, 10); }, 8},
        {"a torn last line is not taken", [&] { return riga("codex", 5, 10) + "{\"ts\":\"2030-01-02T09:00:00.000Z\",\"agente\":\"codex"; },
         5},
        {"only other agents", [&] {
             std::string t;
             // "codexx" begins like the agent asked for, so a loose match would find thousands of
             // lines where none is right.
             for (int i = 0; i < 20000; ++i) t += riga(i % 2 ? "codexx" : "claude", i, 40);
             return t;
         },
         std::nullopt},
    };
    for (const auto& c : casi) {
        Prova::scriviFile(file, c.testo());
        auto trovato = Agenti::ultimaAzione("codex", adesso);
        if (c.atteso) {
            ASSERT_TRUE(trovato) << c.nome;
            EXPECT_EQ(*trovato, istante(*c.atteso)) << c.nome;
        } else {
            EXPECT_FALSE(trovato) << c.nome;
        }
    }
}

// In the first hours after a 23-hour day, "yesterday" is still the calendar day before,
// not the one 24 hours back.
TEST_F(AgentiTest, LastActionYesterdayAfterAShortDay) {
    const char* primaTz = std::getenv("TZ");
    // Copied into a string, because setenv may invalidate the pointer that getenv returned.
    std::optional<std::string> prima = primaTz ? std::optional<std::string>(primaTz) : std::nullopt;
    setenv("TZ", "Europe/Rome", 1);
    tzset();
    Orologio::Istante adesso;
    // This is 22:30 UTC on 31 March. Going back 24 hours gives 22:30 UTC on 30 March, which is
    // 23:30 in Rome before the clock change, so plain subtraction would pick the 30th.
    ASSERT_TRUE(Orologio::leggiIso("2030-04-01T00:30:00+02:00", adesso)); // 2030-03-31 had 23 hours
    Prova::scriviFile(Percorsi::registro() + "/2030-03-31.jsonl",
                      "{\"ts\":\"2030-03-31T22:00:00.000+02:00\",\"agente\":\"codex\"}\n");
    // The wrong day has a line too; a search there would find something and give the wrong time
    // instead of nothing.
    Prova::scriviFile(Percorsi::registro() + "/2030-03-30.jsonl",
                      "{\"ts\":\"2030-03-30T22:00:00.000+01:00\",\"agente\":\"codex\"}\n");
    auto trovato = Agenti::ultimaAzione("codex", adesso);
    // Put back before the results are checked: a failing ASSERT leaves the function, and later
    // tests would run in Rome's time zone.
    if (prima) setenv("TZ", prima->c_str(), 1); else unsetenv("TZ");
    tzset();
    Orologio::Istante atteso;
    ASSERT_TRUE(Orologio::leggiIso("2030-03-31T22:00:00.000+02:00", atteso));
    ASSERT_TRUE(trovato);
    EXPECT_EQ(*trovato, atteso);
}

// ---------------------------------------------------------------- "agenti" command line

class AgentiComando : public AgentiTest {
protected:
    // Runs the hook as a process of its own, with the folders this test process uses. Files
    // written by one side can therefore be checked from the other. The language is passed each
    // time and does not depend on the machine.
    Prova::Esito hook(const std::vector<std::string>& arg, const std::string& lingua = "en") {
        return Prova::hook(arg, "",
                           {{"SENTORA_CASA", casa},
                            {"SENTORA_DATI", dati},
                            {"SENTORA_SISTEMA", sistema},
                            {"SENTORA_LINGUA", lingua}});
    }
    // The same resolved path that the hook finds for itself, needed to ask in-process for the
    // state of a link the hook has written.
    std::string programmaHook() {
        std::error_code ec;
        return fs::canonical(SENTORA_HOOK_PATH, ec).string();
    }
};

TEST_F(AgentiComando, UsageAndUnknownAgents) {
    const std::string uso = "uso: sentora-hook agenti stato|collega <id>|scollega <id>\n";
    // No command, a wrong capital letter and an unknown word all get the usage line. Status 2
    // marks a wrong call, while a failed link ends with 1.
    for (const auto& arg : std::vector<std::vector<std::string>>{{"agenti"}, {"agenti", "Stato"}, {"agenti", "lista"}}) {
        auto e = hook(arg);
        EXPECT_EQ(e.uscita, uso);
        EXPECT_EQ(e.stato, 2);
    }
    // A missing or empty id is handled like an unknown one, so no file is touched by a call that
    // names no agent.
    for (const auto& arg : std::vector<std::vector<std::string>>{
             {"agenti", "collega", "gemini"}, {"agenti", "collega"}, {"agenti", "scollega", ""}}) {
        auto e = hook(arg);
        EXPECT_EQ(e.uscita, "agente sconosciuto\n");
        EXPECT_EQ(e.stato, 2);
    }
}

TEST_F(AgentiComando, LinkStateAndUnlinkThroughTheHook) {
    fs::create_directories(casa + "/.claude");
    // The empty "hooks" object holds nothing of ours, so Cursor counts as installed but not
    // linked.
    Prova::scriviFile(casa + "/.cursor/hooks.json", "{\"version\":1,\"hooks\":{}}");
    auto e = hook({"agenti", "stato"});
    EXPECT_EQ(e.stato, 0);
    // One line per agent, id and state parted by a tab, in the order of the table.
    EXPECT_EQ(e.uscita, "claude\tnonCollegato\ncodex\tnonInstallato\ncursor\tnonCollegato\nantigravity\tnonInstallato\n");

    e = hook({"agenti", "collega", "claude"});
    EXPECT_EQ(e.uscita, "claude: fatto\n");
    EXPECT_EQ(e.stato, 0);
    // The entries run the hook by its own resolved path.
    EXPECT_EQ(Agenti::stato(ag("claude"), programmaHook()), StatoAgente::collegato);
    e = hook({"agenti", "stato"});
    // Only the first line is compared: Claude comes first, and the other agents have not changed.
    EXPECT_EQ(e.uscita.substr(0, e.uscita.find('\n')), "claude\tcollegato");

    e = hook({"agenti", "scollega", "claude"});
    EXPECT_EQ(e.uscita, "claude: fatto\n");
    EXPECT_FALSE(fs::exists(casa + "/.claude/settings.json")) << "linking made it: unlinking takes it away";
    e = hook({"agenti", "scollega", "codex"}); // no file: nothing to do, no failure
    EXPECT_EQ(e.uscita, "codex: fatto\n");
    EXPECT_EQ(e.stato, 0);
}

TEST_F(AgentiComando, FailuresInBothLanguages) {
    const std::string file = casa + "/.codex/hooks.json";
    // An array is valid JSON but not an object, so both linking and unlinking refuse it.
    Prova::scriviFile(file, "[]");
    auto e = hook({"agenti", "collega", "codex"}, "it");
    // The text follows the language passed to the process, while the status stays 1 in both.
    EXPECT_EQ(e.uscita, "codex: Il file " + file + " non è leggibile: non l'ho toccato.\n");
    EXPECT_EQ(e.stato, 1);
    e = hook({"agenti", "scollega", "codex"}, "en");
    EXPECT_EQ(e.uscita, "codex: The file " + file + " can't be read: I didn't touch it.\n");
    EXPECT_EQ(e.stato, 1);
    EXPECT_EQ(Prova::leggi(file), "[]");
}

TEST_F(AgentiComando, CodexApprovalsAndItalianEntries) {
    auto e = hook({"agenti", "codex-da-approvare"});
    // No hooks file means nothing to approve: empty output and status 0, not an error.
    EXPECT_EQ(e.uscita, "");
    EXPECT_EQ(e.stato, 0);
    e = hook({"agenti", "collega", "codex"}, "it");
    ASSERT_EQ(e.stato, 0);
    Json c = leggiJson(casa + "/.codex/hooks.json");
    EXPECT_EQ(c["hooks"]["PostToolUse"][0]["hooks"][0]["statusMessage"], "Sentora · registro delle azioni");
    e = hook({"agenti", "codex-da-approvare"});
    // One event per line and nothing else, under the names used in the hooks file and not the
    // underscore form of Codex's settings.
    EXPECT_EQ(e.uscita, "PostToolUse\nPreToolUse\n");
    // Linked by an Italian process, asked by an English one.
    EXPECT_EQ(Agenti::stato(ag("codex"), programmaHook()), StatoAgente::collegato);
}

} // namespace
