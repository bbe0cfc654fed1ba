// The history's filter, its order, the colour of a row and the texts around the list.
#include <gtest/gtest.h>

#include "filtri_cronologia.h"
#include "lingua.h"

namespace {

VoceFiltro voce(bool daGuardare, bool eAgente, std::string chi, std::string dettaglio, std::string progetto,
                std::string chiTesto) {
    VoceFiltro v;
    v.daGuardare = daGuardare;
    v.eAgente = eAgente;
    v.chiAgente = std::move(chi);
    v.testoRicerca = testoRicercaEvento(dettaglio, progetto, chiTesto);
    return v;
}

TEST(FiltriCronologia, TabellaDeiFiltri) {
    // The day, oldest first, as the log holds it.
    const std::vector<VoceFiltro> giorno = {
        voce(false, true, "claude", "git status", "sito", "claude"),                          // 0
        voce(true, false, "claude", "main.c — in app", "app", "claude (probabile)"),          // 1 attributed deletion
        voce(false, false, "", "/tmp/x", "", "—"),                                            // 2 unattributed file
        voce(true, true, "codex", "rm -rf build", "App", "codex"),                            // 3
        voce(false, true, "sentora", "ripristino di 2030-01-01/x", "", "sentora"),            // 4
        voce(false, true, "sconosciuto", "ls", "Sito", "sconosciuto"),                        // 5
    };
    struct Caso {
        const char* nome;
        CriteriCronologia c;
        std::vector<int> righe;
    } casi[] = {
        {"all, newest first", {}, {5, 4, 3, 2, 1, 0}},
        {"claude with its probable file", {false, "claude", true, ""}, {1, 0}},
        {"codex", {false, "codex", true, ""}, {3}},
        {"gemini: none", {false, "gemini", true, ""}, {}},
        {"to look at", {true, "tutti", true, ""}, {3, 1}},
        {"files off hides attributed deletions, also to look at", {true, "tutti", false, ""}, {3}},
        {"files off", {false, "tutti", false, ""}, {5, 4, 3, 0}},
        {"search in capitals", {false, "tutti", true, "SITO"}, {5, 0}},
        {"search across the blank", {false, "tutti", true, "status sito"}, {0}},
        {"a blank matches all", {false, "tutti", true, " "}, {5, 4, 3, 2, 1, 0}},
        {"the probable word", {false, "tutti", true, "probabile"}, {1}},
        {"untrimmed", {false, "tutti", true, " ls"}, {}},
        {"search and agent", {false, "codex", true, "app"}, {3}},
    };
    for (const Caso& c : casi) EXPECT_EQ(filtraCronologia(giorno, c.c), c.righe) << c.nome;
}

TEST(FiltriCronologia, ColoreESecondaRiga) {
    struct Caso {
        bool decisa, motivi, eliminazione;
        std::string esito;
        TintaRiga tinta;
    } casi[] = {
        {true, true, false, "consentito", TintaRiga::grigia},
        {false, true, false, "non-controllato-app-spenta", TintaRiga::arancione},
        {false, false, false, "non-controllato-app-spenta", TintaRiga::nessuna},
        {false, true, true, "", TintaRiga::arancione},
        {false, false, true, "", TintaRiga::rossa},
        {false, false, false, "errore", TintaRiga::grigia},
        {false, false, false, "", TintaRiga::nessuna},
        {true, false, true, "errore", TintaRiga::grigia},
    };
    for (const Caso& c : casi)
        EXPECT_EQ(tintaRiga(c.decisa, c.motivi, c.eliminazione, c.esito), c.tinta) << c.esito;

    Lingua::impostaPerProve(1);
    const std::string consentita = "Consentita da te";
    SecondaRiga r = secondaRiga(&consentita, {"cancella file", "fuori dal progetto"});
    EXPECT_EQ(r.testo, "Consentita da te: cancella file, fuori dal progetto");
    EXPECT_FALSE(r.arancione);
    r = secondaRiga(nullptr, {"cancella file"});
    EXPECT_EQ(r.testo, "Da guardare: cancella file");
    EXPECT_TRUE(r.arancione);
    EXPECT_TRUE(secondaRiga(nullptr, {}).testo.empty());
    Lingua::impostaPerProve(0);
    EXPECT_EQ(secondaRiga(nullptr, {"x"}).testo, "To look at: x");
    Lingua::impostaPerProve(-1);
}

TEST(FiltriCronologia, PiedeEScelte) {
    Lingua::impostaPerProve(1);
    EXPECT_EQ(piedeCronologia(1), "1 eventi · «(probabile)» indica un'attribuzione per vicinanza di tempo · le azioni "
                                  "già decise nella finestra di blocco sono in grigio");
    EXPECT_EQ(nomeSceltaAgente("tutti"), "Tutti");
    Lingua::impostaPerProve(0);
    EXPECT_EQ(piedeCronologia(0).substr(0, 9), "0 events ");
    EXPECT_EQ(nomeSceltaAgente("tutti"), "All");
    std::vector<std::string> nomi;
    for (const char* a : agentiCronologia) nomi.push_back(nomeSceltaAgente(a));
    EXPECT_EQ(nomi, (std::vector<std::string>{"Claude Code", "Codex", "Grok Build (ex Cursor)", "Gemini CLI", "Antigravity"}));
    Lingua::impostaPerProve(-1);
}

} // namespace
