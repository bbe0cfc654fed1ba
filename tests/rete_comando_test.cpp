// "sentora-hook rete ...": texts, output forms and exit codes of the safety net's verbs.
#include <set>

#include "rete_prova.h"
#include "testo.h"

namespace {

// Runs the real hook as a separate process and checks its exact output and exit status, then looks
// at the store and the project files to confirm what the command did. Status 2 marks a wrong
// command line and 1 a restore that was refused or found no copy. Status 0 covers the rest,
// including a save that had nothing to keep. Cards come from the command itself, from a direct
// ReteSicurezza::salva call, or are written by hand.
class ReteComando : public ReteProva {
protected:
    // Puts "rete" before the arguments, so {"elenco"} runs as "rete elenco". The language is fixed
    // to "it" because the tests compare Italian messages literally.
    Prova::Esito hookRete(const std::vector<std::string>& argomenti, const std::string& ingresso = "") {
        std::vector<std::string> a = {"rete"};
        a.insert(a.end(), argomenti.begin(), argomenti.end());
        return Prova::hook(a, ingresso,
                           {{"SENTORA_CASA", casa},
                            {"SENTORA_LINGUA", std::string("it")},
                            {"SENTORA_DATI", std::nullopt},
                            {"SENTORA_RETE", std::nullopt},
                            {"SENTORA_PROGETTI", std::nullopt},
                            {"SENTORA_CARTELLA_PROGETTI", std::nullopt},
                            {"SENTORA_RETE_MAX", std::nullopt}});
    }
    // The recorded Claude Code Edit input, moved into our throw-away home.
    std::string ingressoEdit() {
        std::string t = Prova::fixture("claude-PreToolUse-Edit.json");
        // Each pass replaces the 9 characters of "/home/dev" and searches again from the start, so
        // the loop ends only if casa does not itself contain that text.
        for (size_t i; (i = t.find("/home/dev")) != std::string::npos;) t.replace(i, 9, casa);
        return t;
    }
};

const std::string uso = "uso: sentora-hook rete elenco|salva <agente>|ripristina <id> [<n> da 0]|pulizia\n";

TEST_F(ReteComando, UsoEArgomentiMancanti) {
    // No verb, an unknown one, a capitalised one and an empty one all get the same usage text:
    // verbs must match exactly.
    for (const std::vector<std::string>& a : std::vector<std::vector<std::string>>{{}, {"lista"}, {"Elenco"}, {""}}) {
        auto e = hookRete(a);
        EXPECT_EQ(e.uscita, uso);
        EXPECT_EQ(e.stato, 2);
    }
    // A known verb lacking its argument has a message of its own but keeps status 2.
    auto e = hookRete({"ripristina"});
    EXPECT_EQ(e.uscita, "manca l'id della copia\n");
    EXPECT_EQ(e.stato, 2);
}

TEST_F(ReteComando, SalvaElencoRipristina) {
    std::string f = file("file.txt", "hello\n");
    auto salva = hookRete({"salva"}, ingressoEdit());
    EXPECT_EQ(salva.stato, 0);
    ASSERT_TRUE(ReteSicurezza::formaId(salva.uscita)) << "the id with no line feed: " << salva.uscita;
    std::string id = salva.uscita;
    Json s = scheda(id);
    // No agent was given on the command line, so the card carries the default "prova".
    EXPECT_EQ(s["agente"], "prova");
    EXPECT_EQ(s["strumento"], "Edit");
    EXPECT_EQ(s["cwd"], progetto);

    Prova::scriviFile(f, "bye\n");
    auto secondo = hookRete({"salva", "claude"}, ingressoEdit());
    ASSERT_TRUE(ReteSicurezza::formaId(secondo.uscita)) << secondo.uscita;
    EXPECT_EQ(scheda(secondo.uscita)["agente"], "claude");

    auto elenco = hookRete({"elenco"});
    EXPECT_EQ(elenco.stato, 0);
    std::vector<std::string> righe = Testo::dividi(elenco.uscita, '\n');
    // Two cards print as two terminated lines, and splitting at line feeds gives a third, empty
    // piece.
    ASSERT_EQ(righe.size(), 3u) << elenco.uscita;
    EXPECT_EQ(righe[2], "") << "every card ends with a line feed";
    // Compared as a set, so the order in which the two cards are listed is not fixed here.
    std::set<std::string> ids = {Json::parse(righe[0])["id"], Json::parse(righe[1])["id"]};
    EXPECT_EQ(ids, (std::set<std::string>{id, secondo.uscita}));
    EXPECT_EQ(righe[0].find('\n'), std::string::npos);
    EXPECT_EQ(righe[0].find(": "), std::string::npos) << "compact JSON";

    // A copy number that is not a whole number restores every copy; the version in the
    // way is saved first.
    Prova::scriviFile(f, "terza\n");
    auto tutto = hookRete({"ripristina", id, "x"});
    EXPECT_EQ(tutto.stato, 0) << tutto.uscita;
    Json r = Json::parse(tutto.uscita);
    EXPECT_EQ(r["ok"], true);
    EXPECT_EQ(r["ripristinati"], Json::array({f}));
    EXPECT_TRUE(r["salvataggio"].is_string());
    EXPECT_TRUE(r["errore"].is_null());
    // The content comes from the first card, not from the "bye" saved second or the "terza" just
    // overwritten.
    EXPECT_EQ(Prova::leggi(f), "hello\n");

    // Copies count from 0 and this card has one, so 1 is past the end. Nothing is saved beforehand
    // either: "salvataggio" is null. Keys appear in alphabetical order, which lets the whole text
    // be compared.
    auto oltre = hookRete({"ripristina", id, "1"});
    EXPECT_EQ(oltre.stato, 1);
    EXPECT_EQ(oltre.uscita, R"({"errore":"copia non trovata","ok":false,"ripristinati":[],"salvataggio":null})");
}

TEST_F(ReteComando, SalvaSenzaNienteStampaNull) {
    for (const std::string& ingresso : {std::string("non json"), std::string("[1,2]"), std::string("")}) {
        auto e = hookRete({"salva", "codex"}, ingresso);
        EXPECT_EQ(e.uscita, "null") << ingresso;
        EXPECT_EQ(e.stato, 0);
    }
    // Unusable input must not even create the store folder.
    EXPECT_FALSE(Percorsi::esiste(rete));
}

TEST_F(ReteComando, PuliziaForzata) {
    file("a", "12345");
    std::string id = hookRete({"salva"}, R"({"tool_name":"Bash","tool_input":{"command":"rm a"},"cwd":")" + progetto +
                                         R"("})")
                         .uscita;
    ASSERT_TRUE(ReteSicurezza::formaId(id)) << id;
    for (int volta = 0; volta < 2; ++volta) {
        auto e = hookRete({"pulizia"});
        EXPECT_EQ(e.stato, 0);
        // The 5 bytes are the saved copy of "12345".
        EXPECT_EQ(e.uscita, R"({"byte_rimasti":5,"eliminate":0})") << "run " << volta << ": forced every time";
    }
    // Calls Prova::hook directly because hookRete passes no value for SENTORA_RETE_MAX. With a
    // limit of 0 the only card goes, taking the total from 5 bytes to 0.
    auto e = Prova::hook({"rete", "pulizia"}, "",
                         {{"SENTORA_CASA", casa}, {"SENTORA_RETE_MAX", std::string("0")}});
    EXPECT_EQ(e.uscita, R"({"byte_rimasti":0,"eliminate":1})");
}

// The command line gives the restore's whole answer: the links of a restored folder made again
// (one whose target leads out of the tree named apart), and the refusal of a card that would write an agent's hook file,
// which "conflitti" refuses alike (an empty list).
TEST_F(ReteComando, RipristinoConSaltatiERifiuti) {
    file("d/a", "A");
    std::string l = progetto + "/d/l";
    ASSERT_EQ(::symlink("/etc/hostname", l.c_str()), 0);
    auto id = ReteSicurezza::salva("claude", bash("rm -rf d"));
    ASSERT_TRUE(id);
    std::filesystem::remove_all(progetto + "/d");
    auto e = hookRete({"ripristina", *id});
    EXPECT_EQ(e.stato, 0) << e.uscita;
    Json r = Json::parse(e.uscita);
    EXPECT_EQ(r["ripristinati"], Json::array({progetto + "/d"}));
    EXPECT_FALSE(r.contains("saltati")) << e.uscita;
    EXPECT_EQ(r["collegamenti"], Json::array({l}));
    // The link is listed twice on purpose: it was made again, and its target lies outside the
    // restored tree.
    EXPECT_EQ(r["collegamenti_fuori"], Json::array({l}));
    char bersaglio[64] = {};
    // readlink adds no terminator; the zeroed buffer and the size less one keep the string ended.
    ASSERT_GT(::readlink(l.c_str(), bersaglio, sizeof bersaglio - 1), 0);
    EXPECT_STREQ(bersaglio, "/etc/hostname");

    std::string impostazioni = file(casa + "/.claude/settings.json", "{}");
    const std::string pianta = "2030-01-01/120000-abcdef";
    // A copy sits under "copia" followed by the original's absolute path, so the hand-made card
    // must repeat that layout to be found.
    Prova::scriviFile(rete + "/" + pianta + "/copia" + impostazioni, "{\"hooks\":{}}");
    Json copia = {{"originale", impostazioni}, {"copia", "copia" + impostazioni}, {"tipo", "file"}};
    Prova::scriviFile(rete + "/" + pianta + "/scheda.json", Json{{"id", pianta}, {"copie", {copia}}}.dump());
    EXPECT_EQ(hookRete({"conflitti", pianta, "0"}).uscita, R"({"conflitti":[]})");
    auto rifiuto = hookRete({"ripristina", pianta});
    EXPECT_EQ(rifiuto.stato, 1);
    EXPECT_EQ(Json::parse(rifiuto.uscita)["errore"],
              "ripristino non riuscito: la rete di sicurezza non rimette nulla in questo posto: " + impostazioni);
    // Still "{}" and not the planted hooks object, which shows the refusal came before any write.
    EXPECT_EQ(Prova::leggi(impostazioni), "{}");
}

} // namespace
