// Deletion notices: their texts, the decision over time, the log lines they read, and the
// files a restore would overwrite; in-process (English) and through "rete" (both languages).
#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include "avviso_cancellazione.h"
#include "json_file.h"
#include "orologio.h"
#include "percorsi.h"
#include "rete_sicurezza.h"
#include "supporto.h"

namespace fs = std::filesystem;

namespace {

Json copia(const std::string& originale, const std::string& operazione = "cancellazione",
           const std::string& tipo = "file", std::optional<long long> file = 1) {
    Json c = {{"originale", originale}, {"copia", "copia" + originale}, {"tipo", tipo},
              {"operazione", operazione}, {"byte", 10}};
    if (file) c["file"] = *file;
    return c;
}

class AvvisoTest : public ::testing::Test {
protected:
    // The process speaks English; both languages are checked through the hook.
    void SetUp() override {
        dati = t / "dati";
        progetti = t / "Projects";
        fs::create_directories(progetti);
        // The projects are the protected root: a restore writes nowhere else.
        dimora.emplace(false, std::map<std::string, std::optional<std::string>>{
                                  {"SENTORA_DATI", dati},
                                  {"SENTORA_RETE", t / "rete"},
                                  {"SENTORA_CARTELLA_PROGETTI", progetti},
                                  {"SENTORA_PROGETTI", progetti}});
    }
    void TearDown() override { dimora.reset(); }

    Json scheda(const std::string& agente, Json copie, std::optional<std::string> cwd = std::nullopt,
                std::optional<std::string> comando = std::nullopt,
                const std::string& id = "2030-01-02/100000-aaaaaa",
                const std::string& ts = "2030-01-02T10:00:00+01:00") {
        Json s = {{"id", id}, {"ts", ts}, {"agente", agente}, {"strumento", "Bash"},
                  {"copie", std::move(copie)}, {"saltati", Json::array()}, {"byte", 10}};
        if (cwd) s["cwd"] = *cwd;
        if (comando) s["comando"] = *comando;
        return s;
    }
    // Writes the card into the store, with the copies' files where the store keeps them.
    void metti(const Json& s) {
        const std::string cartella = t / ("rete/" + s["id"].get<std::string>());
        fs::create_directories(cartella);
        ASSERT_TRUE(JSONFile::scrivi(s, cartella + "/scheda.json"));
    }
    Prova::Esito hook(const std::vector<std::string>& arg, const std::string& lingua) {
        return Prova::hook(arg, "",
                           {{"SENTORA_CASA", dimora->casa()},
                            {"SENTORA_DATI", dati},
                            {"SENTORA_RETE", t / "rete"},
                            {"SENTORA_CARTELLA_PROGETTI", progetti},
                            {"SENTORA_PROGETTI", progetti},
                            {"SENTORA_LINGUA", lingua}});
    }

    Prova::CartellaTemporanea t;
    std::string dati, progetti;
    std::optional<Prova::Casa> dimora;
};

// ---------------------------------------------------------------- the notice

TEST_F(AvvisoTest, NoNoticeToGive) {
    const std::string p = progetti + "/app/a.txt";
    EXPECT_FALSE(ReteSicurezza::avvisoCancellazione(scheda("sentora", Json::array({copia(p)}))));
    Json senzaAgente = scheda("claude", Json::array({copia(p)}));
    senzaAgente.erase("agente");
    EXPECT_FALSE(ReteSicurezza::avvisoCancellazione(senzaAgente));
    Json copieStrane = scheda("claude", Json::array({copia(p), "x"}));
    EXPECT_FALSE(ReteSicurezza::avvisoCancellazione(copieStrane));
    EXPECT_FALSE(ReteSicurezza::avvisoCancellazione(scheda("claude", Json::object())));
    EXPECT_FALSE(ReteSicurezza::avvisoCancellazione(Json::array()));
    // Everything deleted is back in place (a dangling link counts as there).
    Prova::scriviFile(p, "x");
    fs::create_symlink("/nowhere", progetti + "/app/b");
    EXPECT_FALSE(ReteSicurezza::avvisoCancellazione(
        scheda("claude", Json::array({copia(p), copia(progetti + "/app/b")}))));
    // Only modifications.
    EXPECT_FALSE(ReteSicurezza::avvisoCancellazione(
        scheda("claude", Json::array({copia(progetti + "/app/gone.txt", "modifica")}))));
}

TEST_F(AvvisoTest, EnglishTexts) {
    const std::string app = progetti + "/app";
    struct Caso {
        const char* nome;
        Json scheda;
        std::string titolo, testo;
        std::vector<long long> numeri;
    } casi[] = {
        {"one file, among a modification",
         scheda("claude", Json::array({copia(app + "/kept.txt", "modifica"), copia(app + "/src/a.txt")}),
                app + "/src"),
         "Deleted in app", "Claude Code deleted the file a.txt. Copy saved.", {1}},
        {"a folder of one file",
         scheda("codex", Json::array({copia(app + "/build", "cancellazione", "cartella", 1)}), app),
         "Deleted in app", "Codex deleted the build folder (1 file). Copy saved.", {0}},
        {"a folder of twelve files",
         scheda("cursor", Json::array({copia(app + "/build", "cancellazione", "cartella", 12)}), app),
         "Deleted in app", "Grok Build (ex Cursor) deleted the build folder (12 files). Copy saved.", {0}},
        {"two files",
         scheda("antigravity", Json::array({copia(app + "/a.txt"), copia(app + "/b.txt")}), app),
         "Deleted in app", "Antigravity deleted 2 files (a.txt, b.txt). Copy saved.", {0, 1}},
        {"three copies, totals summed",
         scheda("claude",
                Json::array({copia(app + "/a.txt"), copia(app + "/d", "cancellazione", "cartella", 5),
                             copia(app + "/c.txt", "cancellazione", "file", std::nullopt)}),
                app),
         "Deleted in app", "Claude Code deleted 7 files (a.txt, d…). Copy saved.", {0, 1, 2}},
        {"no cwd: the project of the first file's folder, an unknown agent by its id",
         scheda("prova", Json::array({copia(progetti + "/web/src/x.txt")})), "Deleted in web",
         "prova deleted the file x.txt. Copy saved.", {0}},
    };
    for (const auto& c : casi) {
        auto a = ReteSicurezza::avvisoCancellazione(c.scheda);
        ASSERT_TRUE(a) << c.nome;
        EXPECT_EQ(a->titolo, c.titolo) << c.nome;
        EXPECT_EQ(a->testo, c.testo) << c.nome;
        EXPECT_EQ(a->numeri, c.numeri) << c.nome;
        ASSERT_EQ(a->originali.size(), c.numeri.size()) << c.nome;
        for (size_t i = 0; i < c.numeri.size(); ++i)
            EXPECT_EQ(a->originali[i], c.scheda["copie"][c.numeri[i]]["originale"]) << c.nome;
    }
}

// The notice through "rete avviso", in both languages.
TEST_F(AvvisoTest, NoticeThroughTheHookInBothLanguages) {
    const std::string app = progetti + "/app";
    struct Caso {
        Json scheda;
        std::string it, en;
    } casi[] = {
        {scheda("claude", Json::array({copia(app + "/a.txt")}), app, "rm a.txt", "2030-01-02/100000-aaaaa1"),
         "Claude Code ha cancellato il file a.txt. Copia salvata.", "Claude Code deleted the file a.txt. Copy saved."},
        {scheda("codex", Json::array({copia(app + "/a.txt"), copia(app + "/b.txt"), copia(app + "/c.txt")}), app,
                "rm *.txt", "2030-01-02/100000-aaaaa2"),
         "Codex ha cancellato 3 file (a.txt, b.txt…). Copia salvata.",
         "Codex deleted 3 files (a.txt, b.txt…). Copy saved."},
        {scheda("codex", Json::array({copia(app + "/dist", "cancellazione", "cartella", 1)}), app, "rm -r dist",
                "2030-01-02/100000-aaaaa3"),
         "Codex ha cancellato la cartella dist (1 file). Copia salvata.",
         "Codex deleted the dist folder (1 file). Copy saved."},
    };
    for (const auto& c : casi) {
        metti(c.scheda);
        const std::string id = c.scheda["id"];
        for (const auto& [lingua, testo, titolo] :
             {std::tuple{"it", c.it, "Cancellazione in app"}, std::tuple{"en", c.en, "Deleted in app"}}) {
            auto e = hook({"rete", "avviso", id}, lingua);
            EXPECT_EQ(e.stato, 0);
            auto j = JSONFile::analizza(e.uscita);
            ASSERT_TRUE(j && j->is_object()) << e.uscita;
            EXPECT_EQ((*j)["testo"], testo);
            EXPECT_EQ((*j)["titolo"], titolo);
            EXPECT_EQ((*j)["originali"][0], c.scheda["copie"][0]["originale"]);
            EXPECT_EQ((*j)["numeri"][0], 0);
            EXPECT_EQ(e.uscita.back(), '}'); // no line feed
        }
    }
    auto e = hook({"rete", "avviso", "2030-01-02/100000-ffffff"}, "it");
    EXPECT_EQ(e.uscita, "null");
    e = hook({"rete", "avviso"}, "it");
    EXPECT_EQ(e.uscita, "null");
}

// ---------------------------------------------------------------- the decision

TEST_F(AvvisoTest, DecisionOverTime) {
    const std::string build = progetti + "/app/build";
    const Json base = scheda("claude", Json::array({copia(build, "cancellazione", "cartella", 3)}), progetti + "/app",
                             "rm -rf build");
    Json senzaComando = base;
    senzaComando.erase("comando");
    Json senzaOra = base;
    senzaOra.erase("ts");
    auto riga = [](const std::string& ts, const std::optional<std::string>& agente, const std::string& comando) {
        Json r = {{"ts", ts}, {"fonte", "agente"}, {"comando", comando}, {"esito", "ok"}};
        if (agente) r["agente"] = *agente;
        return r;
    };
    const Json stesso = riga("2030-01-02T10:00:01.000+01:00", "claude", "rm -rf build");
    const Json altro = riga("2030-01-02T09:00:05.000Z", "claude", "ls"); // 10:00:05 at +01:00
    const Json prima = riga("2030-01-02T09:59:59.000+01:00", "claude", "ls");
    const Json altroAgente = riga("2030-01-02T10:00:05.000+01:00", "codex", "ls");
    auto dopo = [&](const std::string& id, const std::string& agente, const std::string& percorso,
                    const std::string& operazione = "cancellazione") {
        return scheda(agente, Json::array({copia(percorso, operazione)}), std::nullopt, "x", id);
    };
    const std::string poi = "2030-01-02/100005-bbbbbb", prim = "2030-01-02/095959-cccccc";

    struct Caso {
        const char* nome;
        Json scheda;
        std::vector<Json> altre, righe;
        double eta;
        SceltaAvviso attesa;
    } casi[] = {
        {"the same command logged a second later", base, {}, {stesso}, 0, SceltaAvviso::avvisa},
        {"young card, nothing logged", base, {}, {}, 2, SceltaAvviso::aspetta},
        {"10 s, nothing logged", base, {}, {}, 10, SceltaAvviso::avvisa},
        {"10 s, another command logged since", base, {}, {altro}, 10, SceltaAvviso::scarta},
        {"a line from before the card", base, {}, {prima}, 10, SceltaAvviso::avvisa},
        {"a line of another agent", base, {}, {altroAgente}, 10, SceltaAvviso::avvisa},
        {"no command on the card, a later line", senzaComando, {}, {altro}, 10, SceltaAvviso::avvisa},
        {"no command on the card, young", senzaComando, {}, {}, 9.9, SceltaAvviso::aspetta},
        {"no time on the card: every line is later", senzaOra, {}, {prima}, 10, SceltaAvviso::scarta},
        {"later card of another agent deletes the folder above", base,
         {dopo(poi, "codex", progetti + "/app")}, {}, 0, SceltaAvviso::scarta},
        {"later card deletes a file inside", base, {dopo(poi, "claude", build + "/x.o")}, {}, 0,
         SceltaAvviso::scarta},
        {"later card without an agent deletes the same path", base,
         {[&] { Json s = dopo(poi, "x", build); s.erase("agente"); return s; }()}, {}, 0, SceltaAvviso::scarta},
        {"later card of a restore's own save", base, {dopo(poi, "sentora", build)}, {}, 0, SceltaAvviso::aspetta},
        {"earlier card deleting the same path", base, {dopo(prim, "codex", build)}, {}, 0, SceltaAvviso::aspetta},
        {"later card only modifies it", base, {dopo(poi, "codex", build, "modifica")}, {}, 0,
         SceltaAvviso::aspetta},
        {"a sibling whose name starts the same", base, {dopo(poi, "codex", build + "x")}, {}, 0,
         SceltaAvviso::aspetta},
        {"the card itself among the others", base, {base}, {}, 0, SceltaAvviso::aspetta},
    };
    for (const auto& c : casi) {
        auto a = ReteSicurezza::avvisoCancellazione(c.scheda);
        ASSERT_TRUE(a) << c.nome;
        EXPECT_EQ(ReteSicurezza::scelta(c.scheda, *a, c.altre, c.righe, c.eta), c.attesa) << c.nome;
    }

    // A patch card holds "apply_patch" while the log holds the patch's summary: it never
    // matches, so once 10 s have passed any later line drops it.
    Json patch = scheda("codex", Json::array({copia(progetti + "/app/old.rs")}), progetti + "/app", "apply_patch");
    auto a = ReteSicurezza::avvisoCancellazione(patch);
    ASSERT_TRUE(a);
    Json riepilogo = riga("2030-01-02T10:00:00.200+01:00", "codex", "*** Delete File: old.rs");
    EXPECT_EQ(ReteSicurezza::scelta(patch, *a, {}, {riepilogo}, 5), SceltaAvviso::aspetta);
    EXPECT_EQ(ReteSicurezza::scelta(patch, *a, {}, {riepilogo}, 10), SceltaAvviso::scarta);
    EXPECT_EQ(ReteSicurezza::nomeScelta(SceltaAvviso::avvisa), "avvisa");
    EXPECT_EQ(ReteSicurezza::nomeScelta(SceltaAvviso::aspetta), "aspetta");
    EXPECT_EQ(ReteSicurezza::nomeScelta(SceltaAvviso::scarta), "scarta");
}

TEST_F(AvvisoTest, LogLinesOfYesterdayAndToday) {
    using namespace std::chrono;
    const auto adesso = system_clock::now();
    auto giorno = [&](Orologio::Istante q) {
        return Percorsi::registro() + "/" + Orologio::formato("yyyy-MM-dd", q) + ".jsonl";
    };
    EXPECT_TRUE(ReteSicurezza::righeDopo(adesso).empty());
    Prova::scriviFile(giorno(adesso - seconds(86400)),
                      "{\"ts\":\"1\",\"fonte\":\"agente\",\"agente\":\"claude\",\"comando\":\"ieri\"}\n");
    Prova::scriviFile(giorno(adesso),
                      "{\"fonte\":\"file\",\"azione\":\"eliminato\",\"percorso\":\"/x\"}\n"
                      "{\"fonte\":\"agente\",\"evento\":\"PreToolUse\",\"comando\":\"decisione\"}\n"
                      "{broken\n"
                      "[1,2]\n"
                      "\n"
                      "{\"agente\":\"claude\",\"comando\":\"senza fonte\"}\n"
                      "{\"fonte\":\"agente\",\"evento\":\"PostToolUse\",\"comando\":\"oggi\"}\r\n"
                      "{\"fonte\":\"agente\",\"comando\":\"senza evento\"}");
    auto r = ReteSicurezza::righeDopo(adesso);
    std::vector<std::string> comandi;
    for (const auto& j : r) comandi.push_back(j["comando"]);
    EXPECT_EQ(comandi, std::vector<std::string>({"ieri", "oggi", "senza evento"}));
}

// A decision record of the same command is not the agent's own line: with the lines of
// righeDopo() it never makes the notice go out at once.
TEST_F(AvvisoTest, DecisionRecordsNeverCountAsLaterLines) {
    const std::string file = progetti + "/app/a.txt";
    Json s = scheda("claude", Json::array({copia(file)}), progetti + "/app", "rm a.txt", "2030-01-02/100000-aaaaaa",
                    Orologio::iso(false));
    Prova::scriviFile(Percorsi::registro() + "/" + Orologio::formato("yyyy-MM-dd") + ".jsonl",
                      "{\"ts\":\"" + Orologio::iso() +
                          "\",\"fonte\":\"agente\",\"agente\":\"claude\",\"evento\":\"PreToolUse\","
                          "\"comando\":\"rm a.txt\",\"esito\":\"consentito\"}\n");
    auto a = ReteSicurezza::avvisoCancellazione(s);
    ASSERT_TRUE(a);
    EXPECT_EQ(ReteSicurezza::scelta(s, *a, {}, ReteSicurezza::righeDopo(), 0), SceltaAvviso::aspetta);
    EXPECT_EQ(ReteSicurezza::scelta(s, *a, {}, ReteSicurezza::righeDopo(), 10), SceltaAvviso::avvisa);
}

TEST_F(AvvisoTest, ReadingTimes) {
    Orologio::Istante q;
    ASSERT_TRUE(Orologio::leggiIso("2030-01-02T09:00:00Z", q));
    EXPECT_EQ(ReteSicurezza::data(std::string("2030-01-02T10:00:00+01:00")), q);
    EXPECT_EQ(ReteSicurezza::data(std::string("2030-01-02T09:00:00.000Z")), q);
    EXPECT_FALSE(ReteSicurezza::data(std::nullopt));
    EXPECT_FALSE(ReteSicurezza::data(std::string("yesterday")));
    EXPECT_FALSE(ReteSicurezza::data(std::string("2030-01-02T10:00:00")));
    EXPECT_FALSE(ReteSicurezza::data(std::string("")));
}

TEST_F(AvvisoTest, DecisionThroughTheHook) {
    const std::string file = progetti + "/app/a.txt";
    metti(scheda("claude", Json::array({copia(file)}), progetti + "/app", "rm a.txt"));
    const std::string id = "2030-01-02/100000-aaaaaa";
    struct Caso {
        std::vector<std::string> arg;
        std::string uscita;
    } casi[] = {
        {{"rete", "scelta", id, "10"}, "avvisa\n"},
        {{"rete", "scelta", id, "2.5"}, "aspetta\n"},
        {{"rete", "scelta", id}, "aspetta\n"},
        {{"rete", "scelta", id, "dieci"}, "aspetta\n"},
        {{"rete", "scelta", "2030-01-02/100000-ffffff", "10"}, "null\n"},
        {{"rete", "scelta"}, "null\n"},
    };
    for (const auto& c : casi) {
        auto e = hook(c.arg, "en");
        EXPECT_EQ(e.uscita, c.uscita) << c.arg.size();
        EXPECT_EQ(e.stato, 0);
    }
    // A later card of another agent deleting the same file: dropped even while young.
    metti(scheda("codex", Json::array({copia(file)}), std::nullopt, "rm -f a.txt", "2030-01-02/100003-bbbbbb"));
    EXPECT_EQ(hook({"rete", "scelta", id, "0"}, "en").uscita, "scarta\n");
}

// ---------------------------------------------------------------- files in the way

class ConflittiTest : public AvvisoTest {
protected:
    // A card with one folder copy (a, b, sub/c) and one file copy.
    void SetUp() override {
        AvvisoTest::SetUp();
        cartella = progetti + "/app/dir";
        file = progetti + "/app/note.txt";
        carta = t / ("rete/" + id);
        for (const char* n : {"a", "b", "sub/c"}) Prova::scriviFile(carta + "/copia" + cartella + "/" + n, n);
        Prova::scriviFile(carta + "/copia" + file, "note");
        metti(scheda("claude",
                     Json::array({copia(cartella, "cancellazione", "cartella", 3), copia(file)}),
                     progetti + "/app", "rm -r dir note.txt", id));
    }
    const std::string id = "2030-01-02/100000-abcdef";
    std::string cartella, file, carta;
};

TEST_F(ConflittiTest, FolderAndFileCopies) {
    EXPECT_TRUE(ReteSicurezza::conflitti(id, 0).empty()); // nothing at the place
    EXPECT_TRUE(ReteSicurezza::conflitti(id, 1).empty());
    Prova::scriviFile(cartella + "/a", "new a");
    Prova::scriviFile(cartella + "/sub/c", "new c");
    Prova::scriviFile(cartella + "/other", "not in the copy");
    EXPECT_EQ(ReteSicurezza::conflitti(id, 0), std::vector<std::string>({cartella + "/a", cartella + "/sub/c"}));
    Prova::scriviFile(file, "x");
    EXPECT_EQ(ReteSicurezza::conflitti(id, 1), std::vector<std::string>({file}));
    // A file where the copy has a folder is in the way as a whole.
    fs::remove_all(cartella);
    Prova::scriviFile(cartella, "a file now");
    EXPECT_EQ(ReteSicurezza::conflitti(id, 0), std::vector<std::string>({cartella}));
}

TEST_F(ConflittiTest, LinksAreNeverFollowed) {
    // A dangling link at the file's place would be replaced: it is in the way.
    fs::create_directories(progetti + "/app");
    fs::create_symlink("/nowhere", file);
    EXPECT_EQ(ReteSicurezza::conflitti(id, 1), std::vector<std::string>({file}));
    // A link to a folder where the folder was: the link itself is in the way, and what
    // lies behind it is not looked at.
    Prova::scriviFile(t / "elsewhere/a", "x");
    fs::create_symlink(t / "elsewhere", cartella);
    EXPECT_EQ(ReteSicurezza::conflitti(id, 0), std::vector<std::string>({cartella}));
    fs::remove(cartella);
    fs::create_directories(cartella);
    fs::create_symlink(t / "elsewhere", cartella + "/sub");
    EXPECT_EQ(ReteSicurezza::conflitti(id, 0), std::vector<std::string>({cartella + "/sub"}));
    // A link on the way to the original: a restore refuses it, so nothing is overwritten.
    fs::remove_all(progetti + "/app");
    fs::create_directories(t / "real/dir");
    Prova::scriviFile(t / "real/dir/a", "x");
    fs::create_symlink(t / "real", progetti + "/app");
    EXPECT_TRUE(ReteSicurezza::conflitti(id, 0).empty());
}

TEST_F(ConflittiTest, CardsAreTrustedForNothing) {
    Prova::scriviFile(file, "x");
    Prova::scriviFile(cartella + "/a", "x");
    EXPECT_TRUE(ReteSicurezza::conflitti(id, 2).empty());  // past the end
    EXPECT_TRUE(ReteSicurezza::conflitti(id, -1).empty());
    EXPECT_TRUE(ReteSicurezza::conflitti("../../x", 0).empty());
    EXPECT_TRUE(ReteSicurezza::conflitti("2030-01-02/../../" + id, 0).empty());
    EXPECT_TRUE(ReteSicurezza::conflitti("2030-01-02/100000-ffffff", 0).empty());
    // A card folder that is a link to a card kept elsewhere.
    const std::string altrove = "2030-01-03/100000-abcdef";
    fs::create_directories(t / "rete/2030-01-03");
    fs::create_symlink(carta, t / ("rete/" + altrove));
    EXPECT_TRUE(ReteSicurezza::conflitti(altrove, 1).empty());
    // A copy path that leaves the card folder, an original that is not a plain path.
    Json s = JSONFile::leggi(carta + "/scheda.json").value();
    s["copie"][1]["copia"] = "copia/../../../../../.." + file;
    ASSERT_TRUE(JSONFile::scrivi(s, carta + "/scheda.json"));
    EXPECT_TRUE(ReteSicurezza::conflitti(id, 1).empty());
    s["copie"][1]["originale"] = progetti + "/app/../app/note.txt";
    s["copie"][1]["copia"] = "copia" + progetti + "/app/../app/note.txt";
    ASSERT_TRUE(JSONFile::scrivi(s, carta + "/scheda.json"));
    EXPECT_TRUE(ReteSicurezza::conflitti(id, 1).empty());
    s["copie"][1].erase("copia");
    ASSERT_TRUE(JSONFile::scrivi(s, carta + "/scheda.json"));
    EXPECT_TRUE(ReteSicurezza::conflitti(id, 1).empty());
    EXPECT_EQ(ReteSicurezza::conflitti(id, 0), std::vector<std::string>({cartella + "/a"}));
}

TEST_F(ConflittiTest, ThroughTheHook) {
    Prova::scriviFile(cartella + "/b", "x");
    auto e = hook({"rete", "conflitti", id, "0"}, "en");
    EXPECT_EQ(e.stato, 0);
    EXPECT_EQ(e.uscita, "{\"conflitti\":[\"" + cartella + "/b\"]}");
    e = hook({"rete", "conflitti", id, "1"}, "en");
    EXPECT_EQ(e.uscita, "{\"conflitti\":[]}");
    for (const auto& arg : std::vector<std::vector<std::string>>{
             {"rete", "conflitti", id, "due"}, {"rete", "conflitti", id}, {"rete", "conflitti"}}) {
        e = hook(arg, "en");
        EXPECT_EQ(e.uscita, "uso: rete conflitti <id> <n>\n");
        EXPECT_EQ(e.stato, 2);
    }
}

} // namespace
