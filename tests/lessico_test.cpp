// The shell lexer: words and operators, simple commands with their folders, the part
// of a broken text a shell still runs.
#include "lessico.h"
#include "percorsi.h"
#include "supporto.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using Parole = std::optional<std::vector<std::string>>;
const std::string LF = "\n";

std::string mostra(const Parole& p) {
    if (!p) return "nil";
    std::string s;
    for (const auto& w : *p) s += "[" + (w == "\n" ? std::string("\\n") : w) + "]";
    return s;
}

struct CasoParole {
    std::string comando;
    Parole attese;
};

void verificaParole(const std::vector<CasoParole>& casi) {
    for (const auto& c : casi) {
        EXPECT_EQ(mostra(Lessico::parole(c.comando)), mostra(c.attese)) << "comando: " << c.comando;
    }
}

TEST(LessicoParole, QuotesEscapesAndBlanks) {
    verificaParole({
        {"", std::vector<std::string>{}},
        {"   \t ", std::vector<std::string>{}},
        {"rm 'a b'", {{"rm", "a b"}}},
        {"echo ''", {{"echo", ""}}},
        {"echo 'it", std::nullopt},
        {"echo \"it", std::nullopt},
        {"echo \"a\\\"b\"", {{"echo", "a\"b"}}},
        {"echo \"a\\nb\"", {{"echo", "a\\nb"}}},
        {"echo \"a\\$b\\\\c\\`d\"", {{"echo", "a$b\\c`d"}}},
        {"a\\ b", {{"a b"}}},
        {"echo a\\\nb", {{"echo", "ab"}}},
        {"echo 'a'\"b\"c", {{"echo", "abc"}}},
        {"echo a\\'b", {{"echo", "a'b"}}},
        {"echo 'a\\'", {{"echo", "a\\"}}},
        {"echo \"it's\" 'say \"hi\"'", {{"echo", "it's", "say \"hi\""}}},
        {"echo \"", std::nullopt},
        {"echo \"a\\", std::nullopt},
        // a carriage return is an ordinary character, only the line feed separates
        {"echo hi\r\nrm -rf ~", {{"echo", "hi\r", LF, "rm", "-rf", "~"}}},
        // a quoted separator is a word, never an operator
        {"find . -name a -exec rm {} \\;", {{"find", ".", "-name", "a", "-exec", "rm", "{}", ";"}}},
        {"echo ';' '&&' \"|\"", {{"echo", ";", "&&", "|"}}},
    });
}

TEST(LessicoParole, EverySeparator) {
    verificaParole({
        {"a&&b", {{"a", "&&", "b"}}},
        {"a||b", {{"a", "||", "b"}}},
        {"a;;b", {{"a", ";;", "b"}}},
        {"a;&b", {{"a", ";", "&", "b"}}},
        {"a|&b", {{"a", "|&", "b"}}},
        {"a|b&c;d", {{"a", "|", "b", "&", "c", ";", "d"}}},
        {"(a)", {{"(", "a", ")"}}},
        {"a\nb", {{"a", LF, "b"}}},
        {"'' &", {{"", "&"}}},
    });
}

TEST(LessicoParole, RedirectionsAreWordsOfTheirOwn) {
    verificaParole({
        {"x 2>&1", {{"x", "2>&1"}}},
        {"x >&2", {{"x", ">&2"}}},
        {"x <&3 >&-", {{"x", "<&3", ">&-"}}},
        // stuck to a word or to "&": still a redirection with its target
        {"cat a>~/Documents/f", {{"cat", "a", ">", "~/Documents/f"}}},
        {"x &>f", {{"x", "&>", "f"}}},
        {"x &>>f", {{"x", "&>>", "f"}}},
        {"x >| f", {{"x", ">|", "f"}}},
        {"x 2>>log", {{"x", "2>>", "log"}}},
        {"x <in <>rw", {{"x", "<", "in", "<>", "rw"}}},
        {"x {fd}>f", {{"x", "{fd}>", "f"}}},
        {"x a2>f", {{"x", "a2", ">", "f"}}},
        {"x '2'>f", {{"x", "2", ">", "f"}}},
        {"x >& f", {{"x", ">&", "f"}}},
        {"cat <<< 'rm x'; ls", {{"cat", "<<<", "rm x", ";", "ls"}}},
    });
}

TEST(LessicoParole, CommentsStartAtTheStartOfAWord) {
    verificaParole({
        {"rm x # note", {{"rm", "x"}}},
        // an apostrophe in a comment opens nothing
        {"echo \"Cleaning\" # won't touch src\nrm -rf ~/Documents/old",
         {{"echo", "Cleaning", LF, "rm", "-rf", "~/Documents/old"}}},
        {"echo a#b $# x#", {{"echo", "a#b", "$#", "x#"}}},
        {"echo a;#c\nb", {{"echo", "a", ";", LF, "b"}}},
        {"# only a comment", std::vector<std::string>{}},
        {"echo '#' \"#\" \\#x", {{"echo", "#", "#", "#x"}}},
    });
}

TEST(LessicoParole, SubstitutionsStayInsideTheirWord) {
    verificaParole({
        {"echo $(rm x)", {{"echo", "$(rm x)"}}},
        {"echo a$(rm 'x )')b", {{"echo", "a$(rm 'x )')b"}}},
        {"echo \"$(rm x)\"", {{"echo", "$(rm x)"}}},
        {"echo `rm -rf ~/Documents`", {{"echo", "`rm -rf ~/Documents`"}}},
        {"echo $(echo $(ls) \")\")", {{"echo", "$(echo $(ls) \")\")"}}},
        {"echo $(case x in a) ls;; esac)", {{"echo", "$(case x in a) ls;; esac)"}}},
        {"echo $((1+(2*3))) $[4<<1] ${x:-a b}", {{"echo", "$((1+(2*3)))", "$[4<<1]", "${x:-a b}"}}},
        {"cat <(ls) >(wc)", {{"cat", "<(ls)", ">(wc)"}}},
        {"echo $(rm x", std::nullopt},
        {"echo `rm x", std::nullopt},
        {"echo ${x", std::nullopt},
        {"echo \"$(echo 'x)\"", std::nullopt},
    });
}

TEST(LessicoParole, DollarQuotesAreDecodedAsBashDoes) {
    verificaParole({
        {"$'\\x72m' -rf ~", {{"rm", "-rf", "~"}}},
        {"echo $'a\\'b' $'\\t' $'\\101\\u00e9' $'x\\0y'", {{"echo", "a'b", "\t", "A\xC3\xA9", "x"}}},
        {"echo $'\\cA\\q'", {{"echo", "\x01\\q"}}},
        {"echo $\"hi there\"", {{"echo", "hi there"}}},
        {"echo \"$'x'\"", {{"echo", "$'x'"}}},
        {"echo $'unterminated", std::nullopt},
    });
}

TEST(LessicoParole, HereDocumentBodiesAreNoWords) {
    verificaParole({
        // an apostrophe in a body opens nothing
        {"cat <<EOF > a.md\nit's fine\nEOF\nls", {{"cat", "<<", "EOF", ">", "a.md", LF, "ls"}}},
        {"cat <<'EOF'\nrm -rf /\nEOF", {{"cat", "<<", "EOF", LF}}},
        {"cat <<\"E F\"\nx\nE F\nls", {{"cat", "<<", "E F", LF, "ls"}}},
        {"cat <<\\EOF\nx\nEOF\nls", {{"cat", "<<", "EOF", LF, "ls"}}},
        {"cat <<-EOF\n\tx\n\tEOF\nls", {{"cat", "<<-", "EOF", LF, "ls"}}},
        // several on one line: bodies in the order of their operators
        {"cat <<A; cat <<B\na\nA\nb\nB\nls", {{"cat", "<<", "A", ";", "cat", "<<", "B", LF, "ls"}}},
        // inside "$(...)": the body holds a ")" that closes nothing
        {"x \"$(cat <<EOF\n)\nEOF\n)\"; ls", {{"x", "$(cat <<EOF\n)\nEOF\n)", ";", "ls"}}},
        // a body without its delimiter line runs to the end, as bash and dash read it
        {"cat <<EOF\nrm x", {{"cat", "<<", "EOF", LF}}},
        // no here-document inside arithmetic, ${...} or $[...]; "<<<" is a here-string
        {"echo $((1<<2)); ls", {{"echo", "$((1<<2))", ";", "ls"}}},
        {"echo ${x:-<<E}; ls", {{"echo", "${x:-<<E}", ";", "ls"}}},
        {"echo $[1<<2]\nls", {{"echo", "$[1<<2]", LF, "ls"}}},
        // a delimiter line must match exactly: "EOF\r" or " EOF" do not end it
        {"cat <<EOF\nEOF\r\n EOF\nEOF\nls", {{"cat", "<<", "EOF", LF, "ls"}}},
        {"cat <<", std::nullopt},
    });
}

// ---- segments ------------------------------------------------------------

class LessicoSegmenti : public ::testing::Test {
protected:
    Prova::CartellaTemporanea t;
    std::string w, a, b, casa;
    std::unique_ptr<Prova::Ambiente> env;

    void SetUp() override {
        w = Percorsi::normale(t.percorso());
        a = w + "/a";
        b = w + "/b";
        casa = w + "/casa";
        for (const auto& d : {a, b, a + "/c", casa}) std::filesystem::create_directories(d);
        env = std::make_unique<Prova::Ambiente>("SENTORA_CASA", casa);
        Percorsi::dimenticaCasaPerProve();
    }
    void TearDown() override {
        env.reset();
        Percorsi::dimenticaCasaPerProve();
    }

    // Segments written as "words joined by blanks @ folder" ("none" for no folder).
    std::vector<std::string> segmenti(const std::string& comando, const std::string& cwd = "") {
        auto s = Lessico::segmentiConCartella(comando, cwd.empty() ? w : cwd);
        if (!s) return {"nil"};
        std::vector<std::string> v;
        for (const auto& g : *s) {
            std::string r;
            for (const auto& p : g.parole) r += (r.empty() ? "" : " ") + p;
            std::string d = g.cartella ? *g.cartella : "none";
            if (d.rfind(w, 0) == 0) d = "W" + d.substr(w.size());
            v.push_back(r + " @ " + d);
        }
        return v;
    }
};

using V = std::vector<std::string>;

TEST_F(LessicoSegmenti, FolderFollowsCdPushdPopdAndParentheses) {
    struct Caso {
        std::string comando;
        V attesi;
    };
    const std::vector<Caso> casi = {
        {"", {}},
        {"cd a && rm x", {"rm x @ W/a"}},
        {"cd " + a + "; rm x", {"rm x @ W/a"}},
        {"cd; ls", {"ls @ W/casa"}},
        {"cd ~/; ls", {"ls @ W/casa"}},
        {"cd -; ls", {"ls @ none"}},
        {"cd a; cd ../b; cd -; ls", {"ls @ W/a"}},
        {"cd $HOME/x; rm y", {"rm y @ none"}},
        {"cd `pwd`; rm y", {"pwd @ W", "rm y @ none"}},
        {"FOO=1 cd a; ls", {"ls @ W/a"}},
        {"FOO=1", {"FOO=1 @ W"}},
        {"cd -P a/c/../../b; ls", {"ls @ W/b"}},
        {"cd -- -; ls", {"ls @ none"}},
        {"pushd a; popd; ls", {"ls @ W"}},
        {"pushd a; ls", {"ls @ none"}}, // dash has no pushd
        {"popd; ls", {"ls @ none"}},
        {"(cd a; rm x); rm y", {"rm x @ W/a", "rm y @ W"}},
        {"(cd a; (cd c; rm x); rm y); rm z", {"rm x @ W/a/c", "rm y @ W/a", "rm z @ W"}},
        // followed behind command, {, !, if/then/else and do
        {"builtin cd a; ls", {"ls @ none"}}, // bash moves, dash has no builtin
        {"command cd a; ls", {"ls @ W/a"}},
        {"{ cd a; }; ls", {"ls @ W/a"}},
        {"! cd a; ls", {"ls @ W/a"}},
        {"if cd a; then rm x; fi", {"rm x @ W/a"}},
        {"if false; then cd a; else cd b; fi; ls", {"false @ W", "ls @ none"}},
        {"if true; then cd a; rm x; fi", {"true @ W", "rm x @ W/a"}},
        // a second round starts in W/a, where "a" is not there
        {"for f in 1 2; do cd a; rm $f; done", {"rm $f @ W/a", "rm $f @ none"}},
        {"for f in 1 2; do cd " + a + "; rm $f; done", {"rm $f @ W/a", "rm $f @ W/a"}},
        // bash's time keeps cd in the shell, dash's time(1) cannot: unknown
        {"time cd a; ls", {"ls @ none"}},
    };
    for (const auto& c : casi) EXPECT_EQ(segmenti(c.comando), c.attesi) << c.comando;
}

TEST_F(LessicoSegmenti, CdThatMayFailOrRunsElsewhereMovesNothingKnown) {
    struct Caso {
        std::string comando;
        V attesi;
    };
    const std::vector<Caso> casi = {
        // a cd that ends with |, |& or & runs in a subshell
        {"cd a | ls; ls", {"ls @ W", "ls @ W"}},
        {"cd a |& ls; ls", {"ls @ W", "ls @ W"}},
        {"cd a & ls", {"ls @ W"}},
        {"cd a &\nls", {"ls @ W"}},
        // the last element of a pipeline: a subshell in bash and dash, not in zsh
        {"ls | cd a; ls", {"ls @ W", "ls @ none"}},
        // a folder that does not exist: cd fails and the shell goes on where it was
        {"cd nowhere; ls", {"ls @ none"}},
        // cd into a folder that is not there yet: it can only work if the command makes
        // it first, possibly as a link to anywhere
        {"cd nowhere && ls", {"ls @ none"}},
        {"mkdir new && cd new && ls", {"mkdir new @ W", "ls @ none"}},
        {"cd nowhere || ls", {"ls @ W"}},
        {"cd a b; ls", {"ls @ none"}},
        // conditional cd: after the list, either folder
        {"test -d a && cd a; ls", {"test -d a @ W", "ls @ none"}},
        {"false || cd a; ls", {"false @ W", "ls @ none"}},
        {"cd a && ls || rm x", {"ls @ W/a", "rm x @ W/a"}},
        {"false || cd a && ls", {"false @ W", "ls @ none"}},
        {"cd a && ls; rm x", {"ls @ W/a", "rm x @ W/a"}},
        // redirection of cd: bash keeps it here, dash runs "cd a &" in the background
        {"cd a &>/dev/null; rm x", {"rm x @ W/a", "> /dev/null @ W", "rm x @ W"}},
    };
    for (const auto& c : casi) EXPECT_EQ(segmenti(c.comando), c.attesi) << c.comando;
}

TEST_F(LessicoSegmenti, HiddenCommandsAreSegmentsOfTheirOwn) {
    struct Caso {
        std::string comando;
        V attesi;
    };
    const std::vector<Caso> casi = {
        {"echo `rm -rf ~/Documents`", {"rm -rf ~/Documents @ W", "echo `rm -rf ~/Documents` @ W"}},
        {"echo $(cd a; rm x) \"$(rm y)\"; rm z",
         {"rm x @ W/a", "rm y @ W", "echo $(cd a; rm x) $(rm y) @ W", "rm z @ W"}},
        {"x=$(rm y)", {"rm y @ W", "x=$(rm y) @ W"}},
        {"cat <(rm a) >(rm b)", {"rm a @ W", "rm b @ W", "cat <(rm a) >(rm b) @ W"}},
        {"echo $((1 + $(rm z)))", {"rm z @ W", "echo $((1 + $(rm z))) @ W"}},
        {"echo ${x:-$(rm z)}", {"rm z @ W", "echo ${x:-$(rm z)} @ W"}},
        // any shell's -c, and eval, in the same folder
        {"bash -c 'cd a && rm x'; rm y", {"bash -c cd a && rm x @ W", "rm x @ W/a", "rm y @ W"}},
        {"cd a; sudo sh -ec \"rm x\"", {"sudo sh -ec rm x @ W/a", "rm x @ W/a"}},
        {"xargs -0 dash -c 'rm \"$1\"' _", {"xargs -0 dash -c rm \"$1\" _ @ W", "rm $1 @ W"}},
        {"eval 'cd a'; rm y", {"eval cd a @ W", "rm y @ W/a"}},
        {"eval rm -rf '~'", {"eval rm -rf ~ @ W", "rm -rf ~ @ W"}},
        {"bash -c \"bash -c 'rm deep'\"", {"bash -c bash -c 'rm deep' @ W", "bash -c rm deep @ W", "rm deep @ W"}},
        // a here-document or here-string fed to a shell runs its body
        {"sh <<EOF\ncd a\nrm -rf y\nEOF\nls", {"sh << EOF @ W", "rm -rf y @ W/a", "ls @ W"}},
        {"bash <<< 'rm x'", {"bash <<< rm x @ W", "rm x @ W"}},
        {"cat <<'EOF' | sh\nrm x\nEOF", {"cat << EOF @ W", "sh @ W", "rm x @ W"}},
        {"echo 'rm -rf ~' | bash", {"echo rm -rf ~ @ W", "bash @ W", "rm -rf ~ @ W"}},
        // another language's code on the standard input is read in that language: what
        // it deletes is a deletion of its own
        {"python3 - <<'EOF'\nimport shutil; shutil.rmtree('x')\nEOF", {"python3 - << EOF @ W", "rm -rf -- x @ W"}},
        {"python3 - <<'EOF'\nrm x\nEOF", {"python3 - << EOF @ W"}},
        // the same body written to a file or to a program that reads data runs nothing
        {"cat <<'EOF' > notes.md\nrm -rf /\nEOF", {"cat << EOF > notes.md @ W"}},
        {"bash run.sh <<'EOF'\nrm -rf /\nEOF", {"bash run.sh << EOF @ W"}},
        // an unquoted body is expanded: its substitutions run
        {"cat <<EOF > a.md\n$(rm -rf ~)\nEOF", {"rm -rf ~ @ W", "cat << EOF > a.md @ W"}},
        {"cat <<'EOF' > a.md\n$(rm -rf ~)\nEOF", {"cat << EOF > a.md @ W"}},
        // comments and CR LF hide nothing
        {"echo \"Cleaning\" # won't touch src\nrm -rf ~/Documents/old", {"echo Cleaning @ W", "rm -rf ~/Documents/old @ W"}},
        {"echo hi\r\nrm -rf ~", {"echo hi\r @ W", "rm -rf ~ @ W"}},
        {"$'\\x72m' -rf ~", {"rm -rf ~ @ W", "$\\x72m -rf ~ @ W"}},
    };
    for (const auto& c : casi) EXPECT_EQ(segmenti(c.comando), c.attesi) << c.comando;
}

TEST_F(LessicoSegmenti, ExpansionsAndCodeTheShellRunsBeforeTheProgram) {
    struct Caso {
        std::string comando;
        V attesi;
    };
    std::filesystem::create_symlink(casa, w + "/link");
    const std::vector<Caso> casi = {
        // bash expands braces and ~+ / ~-; dash leaves them as written
        {"rm -rf {~,.}", {"rm -rf ~ . @ W", "rm -rf {~,.} @ W"}},
        {"rm x{1..3} '{a,b}'", {"rm x1 x2 x3 {a,b} @ W", "rm x{1..3} {a,b} @ W"}},
        {"cd a; rm ~+/x ~-", {"rm " + a + "/x " + w + " @ W/a", "rm ~+/x ~- @ W/a"}},
        {"rm ~-/x", {"rm $OLDPWD/x @ W", "rm ~-/x @ W"}},
        // shells after their options and "--", and by another name
        {"bash -c -- 'rm x'", {"bash -c -- rm x @ W", "rm x @ W"}},
        {"sh -e -c -x 'rm x'", {"sh -e -c -x rm x @ W", "rm x @ W"}},
        {"$SHELL -c 'rm x'", {"$SHELL -c rm x @ W", "rm x @ W"}},
        // texts other programs hand to a shell, or split into a command
        {"trap 'rm x' EXIT", {"trap rm x EXIT @ W", "rm x @ none"}},
        {"trap - EXIT; trap 2 INT", {"trap - EXIT @ W", "trap 2 INT @ W"}},
        {"env -S 'rm -rf x' y", {"env -S rm -rf x y @ W", "rm -rf x y @ W"}},
        {"script -qc 'rm x' /dev/null", {"script -qc rm x /dev/null @ W", "rm x @ W"}},
        {"flock /tmp/l -c 'rm x'", {"flock /tmp/l -c rm x @ W", "rm x @ W"}},
        {"watch -n 5 rm x", {"watch -n 5 rm x @ W", "rm x @ W"}},
        // an alias the command itself defines
        {"alias x='rm -rf'; x y", {"alias x=rm -rf @ W", "rm -rf y @ W", "x y @ W"}},
        {"alias ls='ls -l'; ls", {"alias ls=ls -l @ W", "ls -l @ W", "ls @ W"}},
        // cd: a folder reached through a link is the link's target; CDPATH may send a
        // relative name elsewhere
        {"cd link && rm x", {"rm x @ W/casa"}},
        {"CDPATH=/ cd a; rm x", {"rm x @ none"}},
        {"cd ./a; rm x", {"rm x @ W/a"}},
    };
    for (const auto& c : casi) EXPECT_EQ(segmenti(c.comando), c.attesi) << c.comando;
}

TEST_F(LessicoSegmenti, CodeKnownOnlyWhenItRunsIsNamed) {
    struct Caso {
        std::string comando;
        std::vector<std::string> ignoti; // empty: everything it runs can be read
    };
    const std::vector<Caso> casi = {
        {"bash -c \"$C\"", {"bash -c $C"}},
        {"bash -c 'echo $HOME'", {}},
        {"eval \"$(ssh-agent -s)\"", {"eval $(ssh-agent -s)"}},
        {"eval 'ls -l'", {}},
        {"trap \"$T\" EXIT", {"trap $T"}},
        {"echo cm0gLXJmIH4K | base64 -d | sh", {"base64 -d"}},
        {"cat install.sh | bash", {"cat install.sh"}},
        {"printf 'rm %s' x | sh", {"printf rm %s x"}},
        {"echo -e 'rm\\x20x' | sh", {"echo -e rm\\x20x"}},
        {"echo $CMD | sh", {"echo $CMD"}},
        {"printf 'ls\\n' | sh", {}},
        {"echo ls | sh", {}},
        {"cat <<'EOF' | sh\nls\nEOF", {}},
        {"cat <<EOF | sh\n$X\nEOF", {"cat << EOF"}},
        {"base64 -d data.b64 > out.bin", {}},
        {"source /dev/stdin", {"source /dev/stdin"}},
        {"echo ls | source /dev/stdin", {}},
        {"source <(kubectl completion bash)", {"source <(kubectl completion bash)"}},
        {"bash <(curl -s x)", {"bash <(curl -s x)"}},
        {"env -S \"$X\"", {"env -S $X"}},
    };
    for (const auto& c : casi) {
        Lessico::Analisi a = Lessico::analizza(c.comando, w);
        ASSERT_TRUE(a.segmenti) << c.comando;
        EXPECT_FALSE(a.oltreLimiti) << c.comando;
        EXPECT_EQ(a.ignoti, c.ignoti) << c.comando;
    }
}

TEST(LessicoGraffe, BashBraceExpansion) {
    using W = std::vector<std::string>;
    EXPECT_EQ(Lessico::graffe("a{b,c}d"), (W{"abd", "acd"}));
    EXPECT_EQ(Lessico::graffe("{~,.}"), (W{"~", "."}));
    EXPECT_EQ(Lessico::graffe("{a,{b,c}}x"), (W{"ax", "bx", "cx"}));
    EXPECT_EQ(Lessico::graffe("{,.}"), (W{"", "."}));
    EXPECT_EQ(Lessico::graffe("f{3..1}"), (W{"f3", "f2", "f1"}));
    EXPECT_EQ(Lessico::graffe("{a..c}"), (W{"a", "b", "c"}));
    EXPECT_EQ(Lessico::graffe("{0..10..5}"), (W{"0", "5", "10"}));
    // nothing to expand
    for (const char* w : {"{}", "{a}", "${a,b}", "x", "{a..}", "{1..z}"}) EXPECT_EQ(Lessico::graffe(w), W{w}) << w;
    // beyond the bound the word stays whole rather than growing without end
    std::string molte;
    for (int i = 0; i < 20; ++i) molte += "{a,b}";
    EXPECT_EQ(Lessico::graffe(molte), W{molte});
    EXPECT_EQ(Lessico::graffe("{1..100000}"), W{"{1..100000}"});
}

TEST_F(LessicoSegmenti, CompoundCommandsGiveTheirSimpleCommands) {
    struct Caso {
        std::string comando;
        V attesi;
    };
    const std::vector<Caso> casi = {
        {"if test -f x; then rm x; elif false; then ls; else rm y; fi",
         {"test -f x @ W", "rm x @ W", "false @ W", "ls @ W", "rm y @ W"}},
        {"while read l; do rm \"$l\"; done < list.txt", {"read l @ W", "rm $l @ W", "done < list.txt @ W"}},
        {"for f in $(ls); do rm $f; done", {"ls @ W", "rm $f @ W"}},
        {"case $x in a) rm a;; (b|c) rm b;; *) ;; esac", {"rm a @ W", "rm b @ W"}},
        {"case $x in a) cd a;; esac; rm x", {"rm x @ none"}},
        {"{ echo a; } > ~/Documents/x", {"echo a @ W", "} > ~/Documents/x @ W"}},
        {"(rm a) 2>/dev/null", {"rm a @ W", ") 2> /dev/null @ W"}},
        // a function never called is judged as written, once the line is read
        {"f() { rm x; }; function g { cd a; }; ls", {"ls @ none", "rm x @ none"}},
        // one that is called runs where it is called, with its arguments
        {"f() { rm \"$1\"; }; cd /; f x", {"f x @ /", "rm x @ /"}},
        // bash's arithmetic command is two subshells for dash
        {"((i++)); ls", {"((i++)) @ W", "ls @ W", "i++ @ W"}},
        {"a | b |& c && d || e & f", {"a @ W", "b @ W", "c @ W", "d @ W", "e @ W", "f @ W"}},
    };
    for (const auto& c : casi) EXPECT_EQ(segmenti(c.comando), c.attesi) << c.comando;
}

TEST_F(LessicoSegmenti, AQuoteLeftOpenGivesNil) {
    EXPECT_EQ(segmenti("echo 'it"), V{"nil"});
    EXPECT_EQ(segmenti("rm x; echo \"a"), V{"nil"});
}

TEST(LessicoParteEseguibile, TheLinesBeforeTheBrokenOne) {
    struct Caso {
        std::string comando;
        std::string eseguibile;
    };
    const std::vector<Caso> casi = {
        {"echo a\nrm x\necho \"b", "echo a\nrm x\n"},
        {"echo 'b", ""},
        {"rm x; echo 'b", ""},
        {"cat <<'E'\nit's\nE\nrm y\necho $(x", "cat <<'E'\nit's\nE\nrm y\n"},
        {"echo \"a\nb\nc", ""},
        {"ls\n", "ls\n"},
        {"rm -rf ~ # it's fine", "rm -rf ~ # it's fine"},
    };
    for (const auto& c : casi)
        EXPECT_EQ(c.comando.substr(0, Lessico::parteEseguibile(c.comando)), c.eseguibile) << c.comando;
}

TEST(LessicoRobustezza, DeepNestingAndOddTextsNeverCrash) {
    std::string profondo;
    for (int i = 0; i < 500; ++i) profondo += "$(";
    EXPECT_FALSE(Lessico::parole(profondo));
    std::string chiuso = "echo ";
    for (int i = 0; i < 500; ++i) chiuso += "$(echo ";
    for (int i = 0; i < 500; ++i) chiuso += ")";
    // beyond any sensible depth the lexer gives up instead of recursing forever
    EXPECT_FALSE(Lessico::parole(chiuso));
    EXPECT_EQ(Lessico::parteEseguibile(chiuso), 0u);
    // eval upon eval past every limit: what is left is still seen, in no known folder
    std::string evals = "rm x";
    for (int i = 0; i < 60; ++i) evals = "eval " + evals;
    auto s = Lessico::segmentiConCartella(evals, "/");
    ASSERT_TRUE(s);
    bool visto = false;
    for (const auto& g : *s)
        if (!g.cartella && g.parole.size() >= 2 && g.parole[g.parole.size() - 2] == "rm") visto = true;
    EXPECT_TRUE(visto);
    EXPECT_TRUE(Lessico::analizza(evals, "/").oltreLimiti);
    // compound commands nested past every sensible depth: no crash, and a verdict that
    // nothing of it can be judged
    for (const auto& [apre, chiude] : std::vector<std::pair<std::string, std::string>>{
             {"(", ")"}, {"{ ", "; }"}, {"if true; then ", "; fi"}, {"while x; do ", "; done"}}) {
        std::string t;
        for (int i = 0; i < 10000; ++i) t += apre;
        t += "rm -rf ~";
        for (int i = 0; i < 10000; ++i) t += chiude;
        Lessico::Analisi a = Lessico::analizza(t, "/");
        EXPECT_TRUE(a.oltreLimiti) << apre;
        (void)Lessico::parole(t);
        (void)Lessico::parteEseguibile(t);
    }
    for (std::string s : std::vector<std::string>{")", "))", "fi", "done }", ";;", "| x", "&&", "case", "case x in", "if", "((", "$((",
                          "$[", "<", ">", "<<-", "x <<<", "\\", "$", "`", std::string("a\0b", 3)}) {
        (void)Lessico::parole(s);
        (void)Lessico::segmentiConCartella(s, "/");
        (void)Lessico::parteEseguibile(s);
    }
}

} // namespace
