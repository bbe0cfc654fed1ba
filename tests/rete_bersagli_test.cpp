// Which files an action is about to change, and which of them the safety net keeps.
#include <sys/stat.h>

#include "registrazione.h"
#include "rete_prova.h"

using ReteSicurezza::Bersaglio;

namespace {

class Bersagli : public ReteProva {
protected:
    void SetUp() override {
        ReteProva::SetUp();
        for (const char* n : {"x", "a", "b", "out.txt", "log.txt", "err.log", "f", "1.log", "2.log", "sub/x",
                              "node_modules/m.js", ".env.local", "id_rsa.pub", "server.KEY", "my-secrets.txt",
                              ".git/config", "a$b", "build/o.o"})
            file(n);
        ::symlink((progetto + "/x").c_str(), (progetto + "/link").c_str());
        file(base + "/fuori");
    }
    // Targets with their paths made relative to the project, for readable tables.
    std::vector<std::pair<std::string, std::string>> relativi(const std::vector<Bersaglio>& v) {
        std::vector<std::pair<std::string, std::string>> r;
        for (const auto& [p, w] : v)
            r.emplace_back(p.rfind(progetto + "/", 0) == 0 ? p.substr(progetto.size() + 1) : p, w);
        return r;
    }
};

using Attesi = std::vector<std::pair<std::string, std::string>>;

TEST_F(Bersagli, ComandiDellaShell) {
    const std::string canc = "cancellazione", sovr = "sovrascrittura", spost = "spostamento", mod = "modifica",
                      git = "ripristino con Git";
    struct Caso {
        std::string comando;
        Attesi attesi;
    };
    const std::vector<Caso> casi = {
        {"rm -rf build", {{"build", canc}}},
        {"rm -rf node_modules", {}},
        {"rm $FILE", {}},
        {"rm \"$(pwd)/x\"", {}},
        {"cd sub && rm x", {{"sub/x", canc}}},
        {"cd $D && rm x", {}},
        {"cd $D && rm " + progetto + "/x", {{"x", canc}}},
        {"echo hi > out.txt", {{"out.txt", sovr}}},
        {"echo hi >out.txt", {{"out.txt", sovr}}},
        {"echo hi >> log.txt", {}},
        {"rm a >> log.txt", {{"a", canc}}},
        // A redirection truncates its file even with no command in front of it.
        {"> out.txt", {{"out.txt", sovr}}},
        {": > out.txt", {{"out.txt", sovr}}},
        {"rm a 2> err.log", {{"err.log", sovr}, {"a", canc}}},
        {"ls 2>err.log", {{"err.log", sovr}}},
        {"make &> out.txt", {{"out.txt", sovr}}},
        {"make >| out.txt", {{"out.txt", sovr}}},
        {"cat a 2>&1 >&2", {}},
        {"sort < a > out.txt", {{"out.txt", sovr}}},
        {"sudo rm x", {{"x", canc}}},
        {"env rm x", {{"x", canc}}},
        {"FOO=1 rm x", {{"x", canc}}},
        {"A+=1 rm x", {{"x", canc}}}, // bash appends to A, then runs rm
        {"/bin/rm x", {{"x", canc}}},
        {"nohup command rm x", {{"x", canc}}},
        {"sudo -u root rm x", {}},
        {"unlink a; shred b; truncate -s 0 f", {{"a", canc}, {"b", canc}, {"f", canc}}},
        {"mv a b", {{"a", spost}, {"b", spost}}},
        {"cp a b", {{"b", sovr}}},
        {"cp a", {}},
        {"tee -a f", {}},
        {"echo x | tee f", {{"f", sovr}}},
        {"sed -i s/a/b/ f", {{"f", mod}}},
        {"sed s/a/b/ f", {}},
        {"perl -pi -e s/a/b/ f", {{"f", mod}}},
        {"git checkout -- f", {{"f", git}}},
        {"git restore f", {{"f", git}}},
        {"git reset --hard", {}},
        {"rm *.log", {{"1.log", canc}, {"2.log", canc}, {"err.log", canc}}},
        {"rm *.none", {}},
        // An empty operand names no file: never the folder it would be joined to.
        {"rm ''", {}},
        {"rm \"\" x", {{"x", canc}}},
        {"rm .env.local id_rsa.pub server.KEY my-secrets.txt", {}},
        {"rm .git/config", {}},
        {"rm link", {}},
        {"rm ../../../fuori", {}},
        {"rm x x ./x", {{"x", canc}}},
        {"rm 'x", {}},
        {"(cd sub; rm x); rm a", {{"sub/x", canc}, {"a", canc}}},
        {"rm nonexistent", {}},
    };
    for (const Caso& c : casi)
        EXPECT_EQ(relativi(ReteSicurezza::bersagli(bash(c.comando))), c.attesi) << c.comando;
}

TEST_F(Bersagli, ComandoComeListaDiParole) {
    Azione a = strumento("Bash", {{"command", Json::array({"rm", "-f", "a"})}});
    EXPECT_EQ(relativi(ReteSicurezza::bersagli(a)), (Attesi{{"a", "cancellazione"}}));
    a.input = {{"command", Json::array({"rm", 3})}};
    EXPECT_TRUE(ReteSicurezza::bersagli(a).empty());
}

TEST_F(Bersagli, StrumentiDeiFile) {
    struct Caso {
        std::string nome;
        Azione azione;
        Attesi attesi;
    };
    std::vector<Caso> casi = {
        {"Edit", strumento("Edit", {{"file_path", progetto + "/x"}}), {{"x", "modifica"}}},
        {"relative path", strumento("Write", {{"file_path", "a"}}), {{"a", "modifica"}}},
        {"Delete", strumento("Delete", {{"path", progetto + "/a"}}), {{"a", "cancellazione"}}},
        {"Read is not a target", strumento("Read", {{"file_path", progetto + "/x"}}), {}},
        {"1000 characters", strumento("Edit", {{"file_path", "/" + std::string(999, 'p')}}), {}},
        {"not a text", strumento("Edit", {{"file_path", 7}}), {}},
        // A file tool names one file literally: no glob, and "$" is part of the name.
        {"no glob", strumento("Write", {{"file_path", progetto + "/*.log"}}), {}},
        {"dollar in a name", strumento("Edit", {{"file_path", progetto + "/a$b"}}), {{"a$b", "modifica"}}},
        {"named twice", strumento("Edit", {{"file_path", progetto + "/x"}, {"command", "rm x a"}}),
         {{"x", "modifica"}, {"a", "cancellazione"}}},
        {"secret", strumento("Edit", {{"file_path", progetto + "/.env.local"}}), {}},
    };
    for (const Caso& c : casi) EXPECT_EQ(relativi(ReteSicurezza::bersagli(c.azione)), c.attesi) << c.nome;
}

TEST_F(Bersagli, TestoDiPatch) {
    std::string patch = "*** Begin Patch\n*** Update File: " + progetto + "/a\n@@\n-x\n+y\n*** Delete File: " +
                        progetto + "/b\n*** Add File: " + progetto + "/nuovo\n+z\n*** End Patch\n";
    EXPECT_EQ(relativi(ReteSicurezza::bersagli(strumento("apply_patch", {{"command", patch}}))),
              (Attesi{{"a", "modifica"}, {"b", "cancellazione"}}));

    // The recorded Codex input, moved into our throw-away home.
    std::string testo = Prova::fixture("codex-PreToolUse-apply_patch-update.json");
    for (size_t i; (i = testo.find("/home/dev")) != std::string::npos;) testo.replace(i, 9, casa);
    file("file.txt", "hello\n");
    Azione a = Registrazione::normalizza(Json::parse(testo));
    EXPECT_EQ(relativi(ReteSicurezza::bersagli(a)), (Attesi{{"file.txt", "modifica"}}));
}

TEST_F(Bersagli, LuoghiMaiCopiati) {
    std::vector<std::string> mai = {
        rete + "/2025-01-01/x",  dati + "/registro/x.jsonl", casa + "/.cache/x",
        casa + "/Library/Caches/x", casa + "/.Trash/x",        casa + "/.local/share/Trash/files/x",
        casa + "/p/venv/lib/x",  casa + "/p/__pycache__/x.pyc",
    };
    for (const std::string& p : mai) {
        file(p);
        EXPECT_FALSE(ReteSicurezza::daProteggere(p)) << p;
    }
    EXPECT_FALSE(ReteSicurezza::daProteggere(casa)) << "the root itself";
    EXPECT_FALSE(ReteSicurezza::daProteggere(base + "/fuori")) << "outside the root";
    file(casa + "/.local/share/altro");
    EXPECT_TRUE(ReteSicurezza::daProteggere(casa + "/.local/share/altro")) << "a sibling of the data folder";

    Prova::Ambiente xdg("XDG_CACHE_HOME", casa + "/cache-mia");
    file(casa + "/cache-mia/y");
    EXPECT_FALSE(ReteSicurezza::daProteggere(casa + "/cache-mia/y"));
}

TEST_F(Bersagli, NomiDiChiaviEPassword) {
    for (const char* n : {".env", ".env.local", "sftp-config.json", "aws_credentials", "auth.json", "id_rsa",
                          "id_ed25519.pub", "server.pem", "server.KEY", "cert.p12", "a.pfx", "my-secrets.txt",
                          "SECRET"})
        EXPECT_TRUE(ReteSicurezza::nomeSegreto(n)) << n;
    for (const char* n : {"main.c", "environment.txt", "key.txt", "auth.json.bak", "x.pem.txt"})
        EXPECT_FALSE(ReteSicurezza::nomeSegreto(n)) << n;
}

TEST_F(Bersagli, RadiceProtettaDaAmbiente) {
    Prova::Ambiente radice("SENTORA_PROGETTI", progetto + "/sub");
    EXPECT_EQ(relativi(ReteSicurezza::bersagli(bash("rm x sub/x a"))), (Attesi{{"sub/x", "cancellazione"}}));
}

TEST_F(Bersagli, DaComandoDaCandidatiNonVerificati) {
    // daComando only reads the command: nothing is tested for existence yet.
    auto v = ReteSicurezza::daComando("(cd /tmp && rm nulla); mv a b", "/w");
    EXPECT_EQ(v, (std::vector<Bersaglio>{{"/tmp/nulla", "cancellazione"},
                                         {"/w/a", "spostamento"},
                                         {"/w/b", "spostamento"}}));
    EXPECT_TRUE(ReteSicurezza::daComando("rm 'a", "/w").empty());
}

} // namespace
