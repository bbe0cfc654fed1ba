// The popover's rules without a display and the Codex help's texts.
#include <gtest/gtest.h>

#include <QLocale>

#include <cmath>

#include "agenti.h"
#include "avviso_codex.h"
#include "lingua.h"
#include "testi_menu.h"

namespace {

// The expected numbers fit usable height minus fixed height minus 122, with a floor of 80: 800 -
// 400 - 122 gives 278, while 500 - 400 - 122 would be -22 and gives 80. A fixed height of 0 or -3
// yields the same 258, so a missing or negative measure must not enlarge the list.
TEST(TestiMenu, LimiteDellaParteCheScorre) {
    struct Caso {
        double utile, fisse;
        bool vetrina, prova;
        double limite;
    } casi[] = {
        {800, 0, false, false, 258}, {800, 400, false, false, 278}, {500, 400, false, false, 80},
        {800, -3, false, false, 258}, {800, 0, true, true, 258},
    };
    for (const Caso& c : casi) EXPECT_EQ(TestiMenu::limite(c.utile, c.fisse, c.vetrina, c.prova), c.limite);
    // The first flag lifts the limit only while the second is off; with both on, the last row
    // above gets the ordinary 258.
    EXPECT_TRUE(std::isinf(TestiMenu::limite(800, 400, true, false)));
}

TEST(TestiMenu, Testi) {
    // The forced language stays in effect across calls, so it must be set before any text is
    // built: 1 gives Italian, 0 English.
    Lingua::impostaPerProve(1);
    // Eight entries fit without a remainder line; beyond that the text counts the excess, so 9
    // gives 1 and 20 gives 12.
    EXPECT_FALSE(TestiMenu::altre(8));
    EXPECT_EQ(TestiMenu::altre(9), "… e altre 1");
    EXPECT_EQ(TestiMenu::protegge({"claude", "codex"}), "Protegge: Claude Code, Codex");
    EXPECT_EQ(TestiMenu::titolo(false), "Nessuna AI protetta");
    // With no reasons the text falls back to deleted files, and the count only picks singular or
    // plural. Given reasons are joined and the count is ignored.
    EXPECT_EQ(TestiMenu::perche({}, 1), "file eliminato");
    EXPECT_EQ(TestiMenu::perche({}, 3), "file eliminati");
    EXPECT_EQ(TestiMenu::perche({"a", "b"}, 3), "a, b");
    EXPECT_EQ(TestiMenu::suggerimentoDaGuardare("app", "3 file — in src"), "In app\n3 file — in src");
    EXPECT_EQ(TestiMenu::suggerimentoUltima({}, "ls -la"), "ls -la");
    Lingua::impostaPerProve(0);
    EXPECT_EQ(TestiMenu::altre(20), "… and 12 more");
    EXPECT_EQ(TestiMenu::protegge({"codex", "gemini"}), "Protecting: Codex, Gemini CLI");
    // The second list holds agents still awaiting approval; with both lists empty the line is an
    // empty string.
    EXPECT_EQ(TestiMenu::protegge({}, {"codex"}), "Not yet: Codex, to approve in Codex");
    EXPECT_EQ(TestiMenu::protegge({}, {}), "");
    EXPECT_EQ(TestiMenu::perche({}, 2), "files deleted");
    Lingua::impostaPerProve(-1);
}

// The name is inserted verbatim, so an empty one leaves just the gap before the full stop.
TEST(AvvisoCodex, IlNomeTraLeDueParti) {
    struct Caso {
        int italiano;
        std::string nome, atteso;
    } casi[] = {
        {1, "Sentora",
         "Codex va approvato una volta: in un terminale avvia codex, scrivi /hooks e approva le voci di Sentora. "
         "Va rifatto solo se il collegamento cambia."},
        {0, "Sentora",
         "Codex needs your approval once: in a terminal start codex, type /hooks and approve Sentora's entries. "
         "You only do it again if the link changes."},
        {0, "Altro Nome", "Codex needs your approval once: in a terminal start codex, type /hooks and approve "
                          "Altro Nome's entries. You only do it again if the link changes."},
        {1, "", "Codex va approvato una volta: in un terminale avvia codex, scrivi /hooks e approva le voci di . "
                "Va rifatto solo se il collegamento cambia."},
    };
    for (const Caso& c : casi) {
        Lingua::impostaPerProve(c.italiano);
        EXPECT_EQ(AvvisoCodex::testo(c.nome), c.atteso);
    }
    // The same sentence as the agent table's manual step for Codex, in both languages.
    for (int italiano : {1, 0}) {
        Lingua::impostaPerProve(italiano);
        // Looked up again after each language switch, because the manual step's text must match
        // the language in force.
        auto codex = Agenti::agente("codex");
        ASSERT_TRUE(codex && codex->passoManuale);
        EXPECT_EQ(*codex->passoManuale, AvvisoCodex::testo("Sentora"));
    }
    Lingua::impostaPerProve(1);
    EXPECT_EQ(AvvisoCodex::titolo(), "Codex: un passo in più");
    EXPECT_NE(AvvisoCodex::nota().find("«Sentora · controllo delle azioni rischiose» e «Sentora · registro delle azioni»"),
              std::string::npos);
    Lingua::impostaPerProve(0);
    EXPECT_EQ(AvvisoCodex::etichettaVoce(), "terminal › codex › /hooks · Sentora · approved");
    Lingua::impostaPerProve(-1);
}

TEST(TestiMenu, OraBreveNellaLinguaDelTesto) {
    for (const char* locale : {"C", "de_DE", "en_US", "it_IT"}) {
        // The default locale varies to prove it has no say: even under de_DE, English text gets
        // 3:04 PM and Italian 15:04.
        QLocale::setDefault(QLocale(QString::fromLatin1(locale)));
        Lingua::impostaPerProve(1);
        EXPECT_EQ(TestiMenu::oraBreve(QTime(15, 4)), "15:04") << locale;
        EXPECT_EQ(TestiMenu::silenziatiFino(TestiMenu::oraBreve(QTime(9, 30))), "Avvisi silenziati fino alle 09:30");
        Lingua::impostaPerProve(0);
        EXPECT_EQ(TestiMenu::oraBreve(QTime(15, 4)), "3:04 PM") << locale;
    }
    // The default locale is process-wide; without this, it_IT from the last pass would carry over
    // into later tests.
    QLocale::setDefault(QLocale::c());
    Lingua::impostaPerProve(-1);
}

} // namespace
