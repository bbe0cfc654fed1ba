// The process language: the choice from the environment and the pair picked by L().
#include <gtest/gtest.h>

#include "json_file.h"
#include "lingua.h"
#include "supporto.h"

TEST(Lingua, SceltaDaAmbiente) {
    struct Caso { const char *sentora, *language, *lcAll, *lcMessages, *lang; bool italiano; };
    const Caso casi[] = {
        {"it-CH", nullptr, nullptr, nullptr, "en_US.UTF-8", true},
        {"EN", nullptr, nullptr, nullptr, "it_IT.UTF-8", false},
        {"IT", nullptr, nullptr, nullptr, "it_IT.UTF-8", false},  // case-sensitive
        {"", nullptr, nullptr, nullptr, "it_IT.UTF-8", false},    // present but empty
        {nullptr, nullptr, nullptr, nullptr, nullptr, false},     // nothing at all: English
        {nullptr, "it:en", nullptr, nullptr, "en_US.UTF-8", true},
        {nullptr, nullptr, "it_IT.UTF-8", "en_GB", "en_US", true},
        {nullptr, nullptr, nullptr, "en_GB", "it_IT", false},
        {nullptr, nullptr, "C", nullptr, "it_IT.UTF-8", true},    // C names no language
        {nullptr, nullptr, nullptr, nullptr, "C.UTF-8", false},
    };
    for (const Caso& c : casi)
        EXPECT_EQ(Lingua::sceltaItaliano(c.sentora, c.language, c.lcAll, c.lcMessages, c.lang), c.italiano)
            << (c.sentora ? c.sentora : "(none)") << " / " << (c.lang ? c.lang : "(none)");
}

TEST(Lingua, LSceglieLaCoppia) {
    Lingua::impostaPerProve(1);
    EXPECT_EQ(L("ciao", "hello"), "ciao");
    EXPECT_EQ(Lingua::locale(), "it_IT");
    Lingua::impostaPerProve(0);
    EXPECT_EQ(L("ciao", "hello"), "hello");
    EXPECT_EQ(Lingua::codice(), "en");
    Lingua::impostaPerProve(-1);
}

// The choice the user made in the app, as the app's settings file holds it.
TEST(Lingua, SceltaNelFileDelleImpostazioni) {
    struct Caso { const char* testo; std::optional<bool> scelta; };
    const Caso casi[] = {
        {"[General]\nlingua=it\n", true},
        {"[General]\nlingua=en\n", false},
        {"lingua = it_IT\r\n", true},                          // before any section, CRLF, blanks
        {"[General]\nlingua=\"en\"\n", false},                 // quoted
        {"[General]\navvioImpostato=true\n", std::nullopt},    // no choice yet
        {"[General]\nlingua=fr\n", std::nullopt},              // not one of ours
        {"[Finestre]\nlingua=it\n", std::nullopt},             // another section's key
        {"[General]\nlinguaggio=it\n", std::nullopt},          // another key
        {"[General]\nlingua=it\n[Altro]\nx=1\n[General]\nlingua=en\n", false}, // the last one wins
        {"", std::nullopt},
    };
    for (const Caso& c : casi) EXPECT_EQ(Lingua::sceltaNelTesto(c.testo), c.scelta) << c.testo;
}

// The hook, started by an agent with its own environment, speaks the language chosen in the app;
// the environment decides only while no choice exists.
TEST(Lingua, IlHookSegueLaSceltaDellApp) {
    Prova::CartellaTemporanea tmp;
    const std::string config = tmp / "config";
    const std::string ingresso =
        R"({"hook_event_name":"PreToolUse","tool_name":"Bash","tool_input":{"command":"rm -rf /srv/altro"},"cwd":")" +
        tmp.percorso() + R"(/p","session_id":"s"})";
    auto frase = [&](const char* lingua) {
        auto e = Prova::hook({"valuta"}, ingresso,
                             {{"XDG_CONFIG_HOME", config}, {"SENTORA_LINGUA", lingua}, {"SENTORA_DATI", tmp / "dati"}});
        EXPECT_EQ(e.stato, 0) << e.errori;
        // The sentence the window and the agent read (the reason tag is the log's, Italian).
        auto j = JSONFile::analizza(e.uscita);
        return j && j->is_object() ? JSONFile::testoDi(*j, "frase").value_or("") + " " +
                                         JSONFile::testoDi(*j, "effetto").value_or("")
                                   : e.uscita;
    };
    EXPECT_NE(frase("it").find("cancellare"), std::string::npos) << frase("it");
    EXPECT_NE(frase("en").find("delete"), std::string::npos) << frase("en");

    Prova::scriviFile(config + "/it.vandrel.sentora.ini", "[General]\navvioImpostato=true\nlingua=en\n");
    for (const char* lingua : {"it", "en"}) {
        const std::string f = frase(lingua);
        EXPECT_NE(f.find("delete"), std::string::npos) << lingua << ": " << f;
        EXPECT_EQ(f.find("cancell"), std::string::npos) << lingua << ": " << f;
    }
    Prova::scriviFile(config + "/it.vandrel.sentora.ini", "[General]\nlingua=it\n");
    EXPECT_NE(frase("en").find("cancellare"), std::string::npos) << frase("en");

    Prova::Ambiente ambiente{{{"XDG_CONFIG_HOME", config}}};
    EXPECT_EQ(Lingua::fileImpostazioni(), config + "/it.vandrel.sentora.ini");
    EXPECT_EQ(Lingua::sceltaSalvata(), true);
}
