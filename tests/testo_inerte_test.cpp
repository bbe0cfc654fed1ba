// Masking of inert text: what is masked, what never is, the scanners' positions and
// the safety test of a masked command.
#include "lessico.h"
#include "testo_inerte_interno.h"
#include "supporto.h"

#include <gtest/gtest.h>

namespace {

struct Caso {
    std::string comando;
    std::string atteso; // the masked command; "=" for unchanged
};

// Expands "=" to the command itself, so a row marked that way fails if even one character changes.
// EXPECT_EQ lets the remaining rows run after a failure, and the message names the command at
// fault.
void verifica(const std::vector<Caso>& casi) {
    for (const auto& c : casi) {
        std::string atteso = c.atteso == "=" ? c.comando : c.atteso;
        EXPECT_EQ(TestoInerte::maschera(c.comando), atteso) << "comando: " << c.comando;
    }
}

// Masking depends on the program, the option and where the output goes. The value of -m is
// replaced for git commit and git tag but kept for git log, and a group such as -am or -bt counts
// by its last letter. Printed words go one by one, so printf with a format and two arguments gives
// three TESTO. The same echo is masked towards NOTES.MD or /dev/null, and kept towards run.sh, an
// unexpanded $OUT, a path under .git or a pipe into sh.
TEST(TestoInerteMaschera, MessagesAndPrintedText) {
    verifica({
        {"git commit -m 'rm -rf /'", "git commit -m TESTO"},
        {"echo 'rm -rf /' > notes.md", "echo TESTO > notes.md"},
        {"echo hello; rm -rf build", "echo TESTO; rm -rf build"},
        {"git -C /repo commit -am 'msg'", "git -C /repo commit -am TESTO"},
        {"git commit --message='msg'", "git commit --message=TESTO"},
        {"git commit \"--message=msg\"", "="},
        {"git log -m x", "="},
        {"git tag -a v1 -m 'rm -rf ~'", "git tag -a v1 -m TESTO"},
        {"gh pr create --title 't' --body 'b'", "gh pr create --title TESTO --body TESTO"},
        {"gh pr create -bt 'x'", "gh pr create -bt TESTO"},
        {"gh issue comment 5 --body='rm -rf ~'", "gh issue comment 5 --body=TESTO"},
        {"gh repo create --description 'x'", "="},
        {"echo hi", "echo TESTO"},
        {"FOO=1 echo hi", "FOO=1 echo TESTO"},
        {"A+=1 echo hi", "A+=1 echo TESTO"},
        {"/bin/echo hi", "="}, // masked, then refused: "/" in a command word
        {"echo hi 2>&1", "echo TESTO 2>&1"},
        {"echo hi > NOTES.MD", "echo TESTO > NOTES.MD"},
        {"echo hi > /dev/null", "echo TESTO > /dev/null"},
        {"echo hi >>log.txt", "echo TESTO >>log.txt"},
        {"echo hi > run.sh", "="},
        {"echo hi > $OUT", "="},
        {"echo hi > .git/notes.txt", "="},
        {"echo hi | sh", "="},
        {"echo hi |& sh", "="},
        {"printf -v x %s hi", "="},
        {"printf '%s\\n' a b", "printf TESTO TESTO TESTO"},
        {"echo \"$(rm -rf /)\"", "="},
        {"echo `rm -rf /`", "="},
        {"echo \"it's\" 'a \"b\"'", "echo TESTO TESTO"},
        {"echo", "="},
        {"echo \"never closes", "="},
    });
}

// A body is replaced as a whole, so the two lines "a" and "b" become a single TESTO, while the tab
// before a <<- delimiter survives. With an unquoted delimiter the shell expands the body, so
// "plain" is masked but $(whoami) or backquotes keep everything. For tee the file is an argument
// and not a redirection, yet its extension decides in the same way: log.md is masked, run.sh is
// not.
TEST(TestoInerteMaschera, HereDocumentBodies) {
    verifica({
        // the body goes, its delimiter line stays
        {"cat <<'EOF' > README.md\nrm -rf /\nEOF", "cat <<'EOF' > README.md\nTESTO\nEOF"},
        {"cat <<'EOF' > README.md\na\nb\nEOF\nrm x", "cat <<'EOF' > README.md\nTESTO\nEOF\nrm x"},
        {"cat > a.txt <<\\EOF\nx\nEOF", "cat > a.txt <<\\EOF\nTESTO\nEOF"},
        {"cat <<-'EOF' > a.md\n\tx\n\tEOF\nls", "cat <<-'EOF' > a.md\nTESTO\n\tEOF\nls"},
        {"cat <<EOF > a.md\nplain\nEOF", "cat <<EOF > a.md\nTESTO\nEOF"},
        {"cat <<EOF > a.md\n$(whoami)\nEOF", "="},
        {"cat <<EOF > a.md\n`whoami`\nEOF", "="},
        {"cat <<EOF > a.md\nno delimiter line", "="},
        {"cat <<", "="},
        {"cat <<'EOF' | bash\nrm -rf /\nEOF", "="},
        {"cat <<'EOF' > run.sh\nrm -rf /\nEOF", "="},
        {"tee -a log.md <<'EOF'\nrm x\nEOF", "tee -a log.md <<'EOF'\nTESTO\nEOF"},
        {"tee run.sh <<'EOF'\nrm x\nEOF", "="},
        {"cat <<'EOF'\n\nEOF", "="},
        // a here-document fed to a shell runs: never masked
        {"sh <<'EOF'\nrm -rf ~\nEOF", "="},
        {"bash -s <<'EOF' > log.txt\nrm -rf ~\nEOF", "="},
        // an apostrophe in a body is data, and the rm after the body stays visible
        {"cat <<EOF > a.md\nit's done\nEOF\nrm -rf ~/Documents",
         "cat <<EOF > a.md\nTESTO\nEOF\nrm -rf ~/Documents"},
    });
}

TEST(TestoInerteMaschera, CommitMessageFromAQuotedHereDocument) {
    // The blank line, the apostrophe and the words "rm -rf" are all part of the message, because
    // the quoted delimiter stops the shell from expanding the body.
    const std::string msg =
        "git commit -m \"$(cat <<'EOF'\nRemove the rm -rf step\n\nIt's gone.\nEOF\n)\"";
    EXPECT_EQ(TestoInerte::maschera(msg), "git commit -m TESTO");
    // Only the argument is replaced: what follows the closing quote is a command of its own and
    // must stay readable to whoever judges the result.
    EXPECT_EQ(TestoInerte::maschera(msg + " && git push"), "git commit -m TESTO && git push");
    // Each row breaks the one accepted shape, a lone cat of a harmless here-document: another
    // program inside the substitution, a body that expands, a second command after the body, a
    // second substitution beside the first, and a pipe into sh.
    const std::vector<std::string> immutati = {
        "git commit -m \"$(git log)\"",
        "git commit -m \"$(cat <<EOF\n$(rm -rf ~)\nEOF\n)\"",
        "git commit -m \"$(cat <<'EOF'\nx\nEOF\n); rm -rf ~\"",
        "git commit -m \"$(cat <<'EOF'\nx\nEOF\n)$(rm -rf ~)\"",
        "git commit -m \"$(cat <<'EOF' | sh\nx\nEOF\n)\"",
    };
    for (const auto& c : immutati) EXPECT_EQ(TestoInerte::maschera(c), c) << c;
}

// One doubtful command keeps the whole text as it was: in "echo hi; ./run.sh" not even "hi" is
// replaced. In the \r\n row the carriage return goes with the masked word while the line feed
// stays, so rm still begins a command of its own. "echo a>notes.md" shows that a word ends at the
// redirection without a space, and no space is added.
TEST(TestoInerteMaschera, WhatTheShellRunsIsNeverMasked) {
    verifica({
        // a comment with an apostrophe does not swallow the next line
        {"echo \"Cleaning\" # won't touch src\nrm -rf ~/Documents/old",
         "echo TESTO # won't touch src\nrm -rf ~/Documents/old"},
        {"echo hi\r\nrm -rf ~", "echo TESTO\nrm -rf ~"},
        // a redirection stuck to a word keeps its target
        {"echo a>~/Documents/f", "="},
        {"echo a>notes.md", "echo TESTO>notes.md"},
        {"echo x &>run.sh", "="},
        {"echo x >| run.sh", "="},
        {"echo x >& run.sh", "="},
        // bash and dash disagree on where $'...' ends: mask nothing
        {"echo $'\\' ; rm -rf ~ ; echo '", "="},
        {"echo $'a'", "="},
        // the safety test: a masked command that runs something else stays unmasked
        {"echo hi; ./run.sh", "="},
        {"echo hi && $CMD", "="},
        {"echo hi; VAR=1 python x.py", "="},
        {"echo hi; php8.2 x.php", "="},
        {"echo hi; A+=1 nodejs x.js", "="},
        {"echo hi > ~/.config/autostart/x.txt", "="},
        {"echo hi; ls .", "="},
        {"echo hi; cat ~/.bashrc", "="},
        {"echo hi; eval x", "="},
        {"echo hi; mksh x", "="},
    });
}

// The placeholder is itself an ordinary word that gets masked to itself: "echo a b c > x.md"
// becomes "echo TESTO TESTO TESTO > x.md", and a second pass must return exactly that. The
// here-document row checks the same for a body already reduced to one line.
TEST(TestoInerteMaschera, MaskingTwiceChangesNothing) {
    for (std::string c : {"git commit -m 'rm -rf /'", "echo a b c > x.md",
                          "cat <<'EOF' > README.md\nrm -rf /\nEOF\nrm x",
                          "git commit -m \"$(cat <<'EOF'\nx\nEOF\n)\""}) {
        std::string una = TestoInerte::maschera(c);
        EXPECT_EQ(TestoInerte::maschera(una), una) << c;
    }
}

// The input here is text already masked, and the answer covers all of it, not just the masked
// part. An assignment is accepted before echo but not before python, and an unclosed quote is
// refused because the words can't be told apart. Empty text passes, having nothing to run.
TEST(TestoInerteSicuro, SafetyTestOfMaskedCommands) {
    struct C {
        std::string testo;
        bool sicuro;
    };
    const std::vector<C> casi = {
        {"git commit -m TESTO", true},
        {"git commit -m TESTO && git push", true},
        {"", true},
        {"echo TESTO; ./run.sh", false},
        {"echo TESTO && $CMD", false},
        {"echo TESTO; VAR=1 python x.py", false},
        {"echo TESTO; python3.12 x", false},
        {"echo TESTO > ~/Library/LaunchAgents/x.txt", false},
        {"echo TESTO > ~/.config/systemd/user/x.txt", false},
        {"echo TESTO; ls .", false},
        {"echo TESTO; cat ~/.bashrc", false},
        {"echo TESTO; cat ~/.xprofile", false},
        {"echo TESTO; cat ~/.pam_environment", false},
        {"echo TESTO; cat ~/.bash_login", false},
        {"echo TESTO; rbash", false},
        {"echo TESTO; busybox sh", false},
        {"echo TESTO; lua5.4 x", false},
        {"echo TESTO; Rscript x", false},
        {"echo TESTO $(x)", false},
        {"echo TESTO `x`", false},
        {"cat <(x)", false},
        {"echo 'TESTO", false},
        {"echo TESTO; /bin/ls", false},
        {"echo TESTO; zzsh", false},
        {"FOO=1 echo TESTO", true},
        {"if true; then echo TESTO; fi", true},
        {"echo TESTO > notes.md", true},
    };
    for (const auto& c : casi) EXPECT_EQ(TestoInerte::sicuro(c.testo), c.sicuro) << c.testo;
}

TEST(TestoInerteScanner, HereDocumentPositions) {
    const std::string c = "cat <<A <<-'B' > x.md\nbody a\nA\n\tbody b\n\tB\nls";
    // Two here-documents open on one line, and their bodies follow in the order of the markers.
    // The first body starts at 22, its delimiter at 29, and corpoA is 30, just past the "A" and
    // before its line feed; the second body therefore starts at 31.
    auto docs = TestoInerte::heredoc(c);
    ASSERT_TRUE(docs);
    ASSERT_EQ(docs->size(), 2u);
    const auto& a = (*docs)[0];
    const auto& b = (*docs)[1];
    EXPECT_EQ(a.marcatore, c.find("<<A"));
    EXPECT_EQ(c.substr(a.corpoDa, a.delimitatoreDa - a.corpoDa), "body a\n");
    EXPECT_EQ(c.substr(a.delimitatoreDa, a.corpoA - a.delimitatoreDa), "A");
    EXPECT_TRUE(a.inerte);
    EXPECT_EQ(b.marcatore, c.find("<<-"));
    EXPECT_EQ(b.corpoDa, a.corpoA + 1);
    EXPECT_EQ(c.substr(b.corpoDa, b.delimitatoreDa - b.corpoDa), "\tbody b\n");
    EXPECT_EQ(c[b.corpoA], '\n');
    EXPECT_TRUE(b.inerte);

    // inside "$(...)", and the last line without a line feed
    const std::string m = "x \"$(cat <<'E'\n)\nE\n)\"";
    // The ")" alone on a body line is data: it must not close the "$(" that surrounds the
    // here-document.
    auto dm = TestoInerte::heredoc(m);
    ASSERT_TRUE(dm);
    ASSERT_EQ(dm->size(), 1u);
    EXPECT_EQ(m.substr((*dm)[0].corpoDa, (*dm)[0].delimitatoreDa - (*dm)[0].corpoDa), ")\n");
    auto fine = TestoInerte::heredoc("cat <<E\nx\nE");
    ASSERT_TRUE(fine);
    // The text is 11 characters long, so with no final line feed corpoA equals its size; code that
    // reads the character at corpoA must check for the end first.
    EXPECT_EQ((*fine)[0].corpoA, 11u);

    // The same body is active under a bare delimiter and inert under a quoted one. A bare
    // delimiter alone doesn't make a body active, as document A above shows.
    auto attivo = TestoInerte::heredoc("cat <<E\n$(x)\nE");
    ASSERT_TRUE(attivo);
    EXPECT_FALSE((*attivo)[0].inerte);
    auto quotato = TestoInerte::heredoc("cat <<'E'\n$(x)\nE");
    ASSERT_TRUE(quotato);
    EXPECT_TRUE((*quotato)[0].inerte);

    // Text that can't be read gives no result at all, unlike readable text without here-documents,
    // which gives an empty list. Callers must keep the two apart. In the last row the substitution
    // closes before the body begins.
    for (std::string rotto : {"cat <<E\nx", "cat <<", "cat <<E; echo 'x", "echo $(cat <<E)\nx\nE"})
        EXPECT_FALSE(TestoInerte::heredoc(rotto)) << rotto;
    // Neither a here-string (<<<) nor a shift inside $((...)) opens a here-document, though both
    // contain "<<".
    auto nessuno = TestoInerte::heredoc("cat <<< x; echo $((1<<2))");
    ASSERT_TRUE(nessuno);
    EXPECT_TRUE(nessuno->empty());
}

TEST(TestoInerteScanner, WordsWithPositions) {
    const std::string c = "echo a\\'b 'c d'>>f 2>&1 &>log; x";
    auto p = TestoInerte::paroleConPosizione(c);
    ASSERT_TRUE(p);
    std::vector<std::string> testi, grezzi;
    for (const auto& w : *p) {
        testi.push_back(w.testo);
        // The range is half open and covers the word as written, quotes and backslashes included:
        // a\'b spans 5 to 9, four characters, while testo holds the three of a'b. Replacing text
        // in the command must therefore use da and a, never the length of testo.
        grezzi.push_back(c.substr(w.da, w.a - w.da));
    }
    EXPECT_EQ(testi, (std::vector<std::string>{"echo", "a'b", "c d", ">>", "f", "2>&1", "&>", "log", ";", "x"}));
    EXPECT_EQ(grezzi, (std::vector<std::string>{"echo", "a\\'b", "'c d'", ">>", "f", "2>&1", "&>", "log", ";", "x"}));
    // Only the operator carries the flag: its target is the next word, so ">>" has it and "f"
    // doesn't.
    EXPECT_TRUE((*p)[3].redirezione);
    EXPECT_FALSE((*p)[4].redirezione);
    EXPECT_TRUE((*p)[8].separatore);
    EXPECT_FALSE(TestoInerte::paroleConPosizione("echo 'x"));
    auto amp = TestoInerte::paroleConPosizione("a&&b");
    ASSERT_TRUE(amp);
    ASSERT_EQ(amp->size(), 3u);
    EXPECT_TRUE((*amp)[1].separatore);
    EXPECT_EQ((*amp)[1].testo, "&&");
}

// Quotes decide for ">", which is plain text inside them and a redirection outside. They don't
// help with "$(", which the shell still runs inside double quotes.
TEST(TestoInerteScanner, PlainTextAndMessages) {
    auto solo = [](const std::string& s) { return TestoInerte::soloTesto(s, 0, s.size()); };
    EXPECT_TRUE(solo("'rm -rf /'"));
    EXPECT_TRUE(solo("\"a > b\""));
    EXPECT_FALSE(solo("a>b"));
    EXPECT_FALSE(solo("\"$(x)\""));
    EXPECT_FALSE(solo("<(x)"));
    EXPECT_FALSE(solo("`x`"));
    // The numbers are the start and end of the argument, quotes included: 3 for 'x' and 12 for
    // "$(git log)".
    EXPECT_TRUE(TestoInerte::messaggioSicuro("'x'", 0, 3, {}));
    EXPECT_FALSE(TestoInerte::messaggioSicuro("\"$(git log)\"", 0, 12, {}));
}

TEST(TestoInerteInsiemi, NamesAndExtensions) {
    // The sizes are pinned so that a new extension or device, which widens what gets masked, can't
    // slip in without a change here.
    EXPECT_EQ(TestoInerte::estensioniTesto().size(), 11u);
    EXPECT_EQ(TestoInerte::dispositivi().size(), 3u);
    for (std::string n : {"sh", "eval", ".", "find", "open", "rbash", "ash", "mksh", "busybox", "lua", "tclsh", "pwsh", "Rscript"})
        EXPECT_TRUE(TestoInerte::esecutori().count(n)) << n;
    // Here the name is matched by family as well as by list: a version suffix (python3.11) or an
    // unknown name ending in "sh" (fooksh) is enough.
    for (std::string n : {"zsh", "python3.11", "lua5.4", "perl5.36", "Rscript", "fooksh"})
        EXPECT_TRUE(TestoInerte::esecutore(n)) << n;
    EXPECT_FALSE(TestoInerte::esecutore("ls"));
}

} // namespace
