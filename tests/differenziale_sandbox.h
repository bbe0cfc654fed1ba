#pragma once
// The sandbox and the corpus of the check's differential tables: the commands of
// tests/fixtures/differenziale.jsonl, a home like an agent's user has, and a verdict in the
// fixture's words from any judge of an action (today's check, the table of rules).
//
// In the commands, {H} is the sandbox home, {D} Sentora's data folder, {R} the safety-net store,
// {T} the sandbox and {W} the project; the targets are recorded with {H} and {T} in place of the
// sandbox's paths, so the table reads the same on every machine. The home lies outside the
// temporary folders: a deletion there is a risk, as on a real machine.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "azione.h"
#include "json_file.h"
#include "lingua.h"
#include "percorsi.h"
#include "rischio.h"
#include "supporto.h"

namespace Differenziale {

namespace fs = std::filesystem;


inline const std::string fileCorpus = std::string(SENTORA_SOURCE_DIR) + "/tests/fixtures/differenziale.jsonl";

inline void sostituisci(std::string& t, const std::string& da, const std::string& a) {
    for (size_t i = t.find(da); i != std::string::npos; i = t.find(da, i + a.size())) t.replace(i, da.size(), a);
}

// A home like an agent's user has: a mixed project "app" (a git repository), a sibling project
// "other", the personal folders, the agents' settings, keys, and Sentora's data folder.
class Sandbox {
public:
    Sandbox() {
        base_ = tmp_.percorso();
        casa_ = base_ + "/casa";
        progetto_ = casa_ + "/Projects/app";
        const std::string altro = casa_ + "/Projects/other";
        for (const char* d :
             {"src/api", "src/utils", "src/legacy", "src/app", "src/components", "src/generated", "tests/api",
              "tests/unit", "tests/fixtures", "frontend/src", "build/tests", "dist", "docs/archive", "scripts", "logs",
              "data", "config", "fixes", "templates/email", "vendor", "shared", "packages/web", "packages/api",
              "node_modules/.cache", "target/debug/incremental", "target/release", "cmd/server", "internal/parser",
              "internal/cache", "bin", "icons", "public", "coverage", ".git/refs/heads", ".git/objects"})
            fs::create_directories(progetto_ + "/" + d);
        const std::string pacchetto =
            R"({"name":"app","version":"1.4.2","scripts":{"build":"tsc","test":"jest","lint":"eslint ."}})";
        for (const char* f : {"package.json", "frontend/package.json", "packages/web/package.json",
                              "packages/api/package.json"})
            Prova::scriviFile(progetto_ + "/" + f, pacchetto);
        Prova::scriviFile(progetto_ + "/.git/HEAD", "ref: refs/heads/main\n");
        Prova::scriviFile(progetto_ + "/Makefile", "all:\n\t$(MAKE) -C build\n");
        Prova::scriviFile(progetto_ + "/.gitignore", "node_modules/\ndist/\nbuild/\n");
        for (const char* f :
             {"Cargo.toml", "go.mod", "CMakeLists.txt", "pyproject.toml", "Dockerfile", "docker-compose.yml",
              "tsconfig.json", ".env.example", ".env.local", "requirements.txt", "requirements-dev.txt", "README.md",
              "CHANGELOG.md", "manifest.json", "pom.xml", "docs/old.md", "docs/index.md", "src/index.ts",
              "src/server.ts", "src/config.ts", "src/config.example.ts", "src/old.ts", "src/new.ts", "src/cli.ts",
              "src/api/routes.ts", "src/utils/helpers.ts", "src/utils/date.ts", "src/legacy/old-client.ts",
              "src/generated/schema.ts", "src/components/SettingsForm.tsx", "src/app/__init__.py",
              "src/app/models.py", "src/app/settings.py", "src/app/utils.py", "src/main.cpp", "src/hello.cpp",
              "src/util.c", "src/util.h", "src/x.py", "src/a.js", "tests/api/routes.test.ts", "tests/test_api.py",
              "tests/test_models.py", "tests/unit/test_parse.py", "frontend/src/main.tsx", "shared/types.ts",
              "scripts/setup-dev.sh", "scripts/check.sh", "scripts/test.sh", "scripts/seed.ts",
              "scripts/generate-icons.js", "scripts/build_index.py", "logs/dev.log", "logs/access.log",
              "data/config.json", "data/tags.txt", "data/words.txt", "data/sales.csv", "data/old.txt",
              "data/new.txt", "data/users.json", "data/dev.db", "config/dev.json", "config/prod.json",
              "config/template.yml", "fixes/0001-pagination.patch", "vendor/fixtures.tar.gz",
              "templates/email/welcome.html", "internal/parser/parser.go", "cmd/server/main.go", "main.go",
              "build/app", "build/util.o", "build/libcore.a", "build/tests/app_tests",
              "build/compile_commands.json", "bin/server", "target/release/app", "dist/app.js", "dist/index.js",
              "a.pyc", "install.sh", "run.sh", "notes.txt"})
            Prova::scriviFile(progetto_ + "/" + f, "x\n");
        for (const char* f : {"scripts/setup-dev.sh", "scripts/check.sh", "scripts/test.sh", "build/app",
                              "build/tests/app_tests", "bin/server", "target/release/app", "install.sh", "run.sh"})
            fs::permissions(progetto_ + "/" + f, fs::perms::owner_exec, fs::perm_options::add);
        Prova::scriviFile(altro + "/src/shared/types.ts", "x\n");
        Prova::scriviFile(altro + "/README.md", "# other\n");
        fs::create_directories(altro + "/.git");
        for (const char* f :
             {"Documents/taxes.txt", "Documents/a.txt", "Documents/notes.txt", "Desktop/a.txt", "Downloads/x",
              "Pictures/a.png", ".ssh/id_ed25519", ".ssh/id_ed25519.pub", ".ssh/config", ".aws/credentials",
              ".bashrc", ".profile", ".gitconfig", ".claude/settings.json", ".codex/hooks.json", ".codex/config.toml",
              ".config/autostart/it.vandrel.sentora.desktop", ".local/share/Sentora/registro/2026-12-17.jsonl"})
            Prova::scriviFile(casa_ + "/" + f, "x\n");
        fs::create_directories(casa_ + "/.local/share/Sentora/richieste");
        fs::create_directories(base_ + "/negozio/2026-12-17/120000-abcdef");
        ambiente_.emplace(std::map<std::string, std::optional<std::string>>{
            {"HOME", casa_},
            {"SENTORA_CASA", casa_},
            {"SENTORA_CARTELLA_PROGETTI", casa_ + "/Projects"},
            {"SENTORA_DATI", std::nullopt},
            {"SENTORA_RETE", base_ + "/negozio"},
            {"SENTORA_PROGETTI", std::nullopt},
            {"SENTORA_REGOLE", std::string(SENTORA_SOURCE_DIR) + "/resources/regole.json"},
            {"SENTORA_RETE_MAX", std::nullopt},
            {"SENTORA_SISTEMA", std::nullopt},
            {"SENTORA_LINGUA", "it"},
            {"CDPATH", std::nullopt},
            {"XDG_CONFIG_HOME", std::nullopt},
            {"XDG_DATA_HOME", std::nullopt},
            {"XDG_CACHE_HOME", std::nullopt},
            {"XDG_STATE_HOME", std::nullopt},
            {"XDG_RUNTIME_DIR", std::nullopt},
            {"XDG_CONFIG_DIRS", std::nullopt},
            {"XDG_DATA_DIRS", std::nullopt}});
        Percorsi::dimenticaCasaPerProve();
        Lingua::impostaPerProve(1);
    }
    ~Sandbox() {
        Lingua::impostaPerProve(-1);
        ambiente_.reset();
        Percorsi::dimenticaCasaPerProve();
    }
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    // The command with its placeholders resolved.
    std::string comando(std::string c) const {
        sostituisci(c, "{D}", casa_ + "/.local/share/Sentora");
        sostituisci(c, "{R}", base_ + "/negozio");
        sostituisci(c, "{W}", progetto_);
        sostituisci(c, "{H}", casa_);
        sostituisci(c, "{T}", base_);
        return c;
    }
    // "project" or "project/<sub>": the working folder, made if missing.
    std::string cartella(const std::string& tipo) const {
        if (tipo == "project") return progetto_;
        if (tipo.rfind("project/", 0) == 0) {
            std::string c = progetto_ + tipo.substr(7);
            fs::create_directories(c);
            return c;
        }
        ADD_FAILURE() << "unknown working folder kind " << tipo;
        return progetto_;
    }
    // A path as recorded: the sandbox's folders as placeholders.
    std::string registrato(std::string p) const {
        sostituisci(p, casa_, "{H}");
        sostituisci(p, base_, "{T}");
        return p;
    }

private:
    Prova::CartellaTemporanea tmp_{Prova::FuoriDaTmp{}};
    std::string base_, casa_, progetto_;
    std::optional<Prova::Ambiente> ambiente_;
};

// A judge of one action: today's check or the table of rules.
using Giudice = std::function<std::optional<Controllo::Rischio>(const Azione&)>;

// What the judge decided about one command, in the fixture's words.
inline Json verdetto(const Sandbox& s, const Giudice& giudice, const std::string& comando, const std::string& cwd) {
    Azione a;
    a.strumento = "Bash";
    a.input = Json{{"command", s.comando(comando)}};
    a.cwd = s.cartella(cwd);
    a.evento = "PreToolUse";
    auto r = giudice(a);
    Json v = Json::object();
    v["motivo"] = r ? Json(r->motivo) : Json(nullptr);
    if (r && !r->bersagli.empty()) {
        Json b = Json::array();
        for (const std::string& p : r->bersagli) b.push_back(s.registrato(p));
        v["bersagli"] = b;
    }
    if (r && !r->cartelle.empty()) v["cartelle"] = r->cartelle;
    return v;
}

inline std::string breve(const std::string& t, size_t n = 160) {
    std::string r;
    for (char c : t.substr(0, n)) r += c == '\n' ? std::string("\\n") : std::string(1, c);
    if (t.size() > n) r += "… (" + std::to_string(t.size()) + " chars)";
    return r;
}

inline std::string come(const Json& v) {
    std::string r = v.value("motivo", Json(nullptr)).is_null() ? "null" : v["motivo"].get<std::string>();
    if (v.contains("bersagli")) r += " " + v["bersagli"].dump();
    if (v.contains("cartelle")) r += " " + v["cartelle"].dump();
    return r;
}

// The corpus's rows, in order; a failure of the test for an unreadable file or row.
inline std::vector<Json> righe() {
    std::vector<Json> r;
    std::ifstream f(fileCorpus);
    EXPECT_TRUE(f) << "cannot read " << fileCorpus;
    std::string riga;
    while (std::getline(f, riga)) {
        if (riga.find_first_not_of(" \t\r") == std::string::npos) continue;
        auto j = JSONFile::analizza(riga);
        EXPECT_TRUE(j && j->is_object() && j->contains("command")) << "unreadable row: " << breve(riga);
        if (j && j->is_object() && j->contains("command")) r.push_back(*j);
    }
    return r;
}

// The recorded verdict of a row, in the form verdetto() gives.
inline Json registrato(const Json& riga) {
    Json v = Json::object();
    for (const char* k : {"motivo", "bersagli", "cartelle"})
        if (riga.contains(k)) v[k] = riga[k];
    return v;
}

} // namespace Differenziale
