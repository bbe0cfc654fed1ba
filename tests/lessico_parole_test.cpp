// The rules of single shell words that the lexer, the masking and the checks share.
#include "lessico_parole.h"

#include "lessico.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

TEST(LessicoParoleSingole, AssignmentsProgramNamesAndCodeRunners) {
    struct Caso {
        std::string parola;
        bool assegnazione;
        std::string nome;
        bool codice;
    };
    const Caso casi[] = {
        {"FOO=1", true, "FOO=1", false},
        {"FOO=", true, "FOO=", false},
        {"PATH+=:/x", true, "x", false},       // bash appends; the word is no command
        {"a_1=x=y", true, "a_1=x=y", false},
        {"été=1", true, "été=1", false}, // a name outside ASCII: never the command
        {"=1", false, "=1", false},
        {"+=1", false, "+=1", false},
        {"A+1=2", false, "A+1=2", false},
        {"A+", false, "A+", false},
        {"FOO", false, "FOO", false},
        {"-o=x", false, "-o=x", false},
        {"/usr/bin/python3.11", false, "python3.11", true},
        {"php8.2", false, "php8.2", true},
        {"Rscript", false, "Rscript", true},
        {"RSCRIPT", false, "RSCRIPT", true},
        {"node", false, "node", true},
        {"gawk", false, "gawk", true},
        {"./jshell", false, "jshell", true},
        {"osascript", false, "osascript", true},
        {"bash", false, "bash", false},        // a shell is eShell's, not a code runner's
        {"ls", false, "ls", false},
        {"py", false, "py", false},
        {"dir/", false, "", false},
        {"", false, "", false},
    };
    for (const Caso& c : casi) {
        EXPECT_EQ(Lessico::assegnazione(c.parola), c.assegnazione) << c.parola;
        EXPECT_EQ(Lessico::nomeProgramma(c.parola), c.nome) << c.parola;
        EXPECT_EQ(Lessico::eseguiCodice(Lessico::nomeProgramma(c.parola)), c.codice) << c.parola;
    }
}

TEST(LessicoSenzaVirgolette, WhateverWasLeftOpenSplits) {
    struct Caso {
        std::string testo, atteso;
    };
    const Caso casi[] = {
        {"cat ~/Documents/a 'x", "cat ~/Documents/a  x"},
        {"echo \"$(rm {a,b}`", "echo  $ rm  a,b  "},
        {"", ""},
    };
    for (const Caso& c : casi) {
        EXPECT_EQ(Lessico::senzaVirgolette(c.testo), c.atteso) << c.testo;
        EXPECT_TRUE(Lessico::parole(Lessico::senzaVirgolette(c.testo))) << c.testo;
    }
}

TEST(LessicoComeComando, WordsThatComeBackTheSame) {
    const std::vector<std::vector<std::string>> casi = {
        {"rm", "-rf", "a b"}, {"echo", "it's", "$HOME", "`x`"}, {"ls", ""}, {"cp", "a:b,c@d%e+f=g", "/x/y_z-1.2"}};
    for (const auto& argomenti : casi) {
        auto p = Lessico::parole(Lessico::comeComando(argomenti));
        ASSERT_TRUE(p) << Lessico::comeComando(argomenti);
        EXPECT_EQ(*p, argomenti);
    }
    EXPECT_EQ(Lessico::comeComando({"cp", "a:b", "c d"}), "cp a:b 'c d'");
}

TEST(LessicoSpezza, TheLinesAShellStillRuns) {
    struct Caso { std::string comando; std::optional<std::string> prima, resto; };
    const Caso casi[] = {
        {"ls; rm x", std::nullopt, std::nullopt},
        {"echo 'a\nb'", std::nullopt, std::nullopt},
        {"echo 'oops", "", "echo 'oops"},
        {"ls\ncd /x\necho \"a", "ls\ncd /x", "echo \"a"},
        {"echo 'a\nb'\nls\necho 'c", "echo 'a\nb'\nls", "echo 'c"},
        {"echo \"a\\\"\nb", "", "echo \"a\\\"\nb"},
    };
    for (const Caso& c : casi) {
        auto s = Lessico::spezza(c.comando);
        ASSERT_EQ(s.has_value(), c.prima.has_value()) << c.comando;
        if (!s) continue;
        EXPECT_EQ(s->prima, *c.prima) << c.comando;
        EXPECT_EQ(s->resto, *c.resto) << c.comando;
    }
}

TEST(LessicoApici, SingleQuotingForAPosixShell) {
    EXPECT_EQ(Lessico::apici("it's"), "'it'\\''s'");
    EXPECT_EQ(Lessico::apici(""), "''");
    EXPECT_EQ(Lessico::apici("a b$c`d\"e"), "'a b$c`d\"e'");
    // what apici gives reads back as the same single word
    for (std::string s : {"it's", "", "'", "a\nb", "x'';'y", "~/a b/$(rm)"}) {
        auto p = Lessico::parole("rm " + Lessico::apici(s));
        ASSERT_TRUE(p) << s;
        EXPECT_EQ(*p, (std::vector<std::string>{"rm", s}));
    }
}

TEST(LessicoShell, NamesThatRunShellCode) {
    for (std::string n : {"sh", "bash", "dash", "zsh", "ksh", "mksh", "ash", "rbash", "busybox", "fish", "tcsh", "yash"})
        EXPECT_TRUE(Lessico::eShell(n)) << n;
    for (std::string n : {"ls", "rm", "python3", "shred", ""}) EXPECT_FALSE(Lessico::eShell(n)) << n;
}

} // namespace
