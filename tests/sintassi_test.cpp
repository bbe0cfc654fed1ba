// The shell syntax tree: what each command reads as (a dump of its tree), source ranges
// that slice back to their text, the same structure as an independent shell parser
// (shfmt, when installed) and the same words as today's lexer, bash's own verdict on
// what parses, and random texts that never crash and never yield a guess.
#include "lessico.h"
#include "sintassi.h"
#include "supporto.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>
#include <thread>
#include <atomic>
#include <sstream>

#include <unistd.h>


namespace {

using namespace Sintassi;
using Json = nlohmann::json;

// One table row: a command and the exact dump its tree must give. The comparison is on whole
// strings, so a change in how descrivi prints a node, even a blank, shows up in many rows at once.
struct Riga {
    std::string comando;
    std::string atteso;
};

// Reads each row afresh in the given dialect and compares dumps. EXPECT rather than ASSERT keeps
// the loop going after a mismatch, so one run shows which rows of a table broke, each with its
// command.
void verifica(const std::vector<Riga>& casi, Dialetto d = Dialetto::bash) {
    for (const auto& c : casi) EXPECT_EQ(descrivi(leggi(c.comando, d)), c.atteso) << "comando: " << c.comando;
}

// Shows how entries are cut. Connectors stay inside one entry, while ";", "&" and a line feed end
// it and are printed after it as ";", "&" and "nl". That is why "a\nb\n" ends in "nl" and "a
// &&\n\n b" has none: line feeds after a connector are skipped. An empty text or a lone comment
// gives an empty dump, not an unreadable tree.
TEST(Sintassi, ListsAndPipelines) {
    verifica({
        {"", ""},
        {"  # only a comment", ""},
        {"echo hello world", "(cmd \"echo\" \"hello\" \"world\")"},
        {"ls -la | grep foo && echo ok || echo no; sleep 1 &",
         "(pipe (cmd \"ls\" \"-la\") | (cmd \"grep\" \"foo\")) && (cmd \"echo\" \"ok\") || (cmd \"echo\" \"no\") ; "
         "(cmd \"sleep\" \"1\") &"},
        {"a&&b", "(cmd \"a\") && (cmd \"b\")"},
        {"a &&\n\n b ||\n c |\n d", "(cmd \"a\") && (cmd \"b\") || (pipe (cmd \"c\") | (cmd \"d\"))"},
        {"ls |& cat", "(pipe (cmd \"ls\") |& (cmd \"cat\"))"},
        {"! false", "(pipe ! (cmd \"false\"))"},
        {"time -p ls | wc", "(pipe time-p (cmd \"ls\") | (cmd \"wc\"))"},
        {"time", "(pipe time)"},
        {"a\nb\n", "(cmd \"a\") nl (cmd \"b\") nl"},
        {"echo a # comment\necho b#c", "(cmd \"echo\" \"a\") nl (cmd \"echo\" \"b#c\")"},
        // a carriage return is an ordinary character, only the line feed ends a line
        {"echo hi\r\nrm -rf ~", "(cmd \"echo\" \"hi\\x0d\") nl (cmd \"rm\" \"-rf\" (w (tilde \"\")))"},
        // a line continuation joins the word; its parts keep their own ranges on either side
        {"echo a\\\nb", "(cmd \"echo\" (w \"a\" \"b\"))"},
    });
}

// Where a piece stands decides what it is. "a=1" before the program is an assignment, after "cmd"
// it is the plain word "a=1", and after declare or export it is an assignment again. Digits count
// as a descriptor only when glued to the operator: "2>>g" redirects descriptor 2, while "echo 2
// >f" prints 2 into f. Redirections are dumped at their source position, so ">f echo a" keeps its
// own first.
TEST(Sintassi, SimpleCommandsKeepAssignmentsWordsAndRedirections) {
    verifica({
        {"a=1 b=$(date) cmd arg", "(cmd (= a \"1\") (= b (w (cs [(cmd \"date\")]))) \"cmd\" \"arg\")"},
        {"x=(1 2 [3]=c) y+=4", "(cmd (= x (array \"1\" \"2\" [\"3\"]=\"c\")) (+= y \"4\"))"},
        {"a[1]=x a[$i]=y cmd", "(cmd (= a [\"1\"] \"x\") (= a [(w (par i))] \"y\") \"cmd\")"},
        {"cmd a=1", "(cmd \"cmd\" \"a=1\")"},
        {"echo a >f 2>>g <in", "(cmd \"echo\" \"a\" (> \"f\") (2>> \"g\") (< \"in\"))"},
        {">f echo a", "(cmd (> \"f\") \"echo\" \"a\")"},
        {"exec 3>&1 2>/dev/null {fd}>x 4<&- <>rw",
         "(cmd \"exec\" (3>& \"1\") (2> \"/dev/null\") ({fd}> \"x\") (4<& \"-\") (<> \"rw\"))"},
        {"ls &> f; ls &>>g >|h", "(cmd \"ls\" (&> \"f\")) ; (cmd \"ls\" (&>> \"g\") (>| \"h\"))"},
        {"echo a>b", "(cmd \"echo\" \"a\" (> \"b\"))"},
        {"echo 2 >f", "(cmd \"echo\" \"2\" (> \"f\"))"},
        {"cat <<<\"here\" <<< word", "(cmd \"cat\" (<<< (w (dq \"here\"))) (<<< \"word\"))"},
        {"declare -a a=(1 2) b=x c", "(cmd \"declare\" \"-a\" (= a (array \"1\" \"2\")) (= b \"x\") \"c\")"},
        {"export P=$(pwd)", "(cmd \"export\" (= P (w (cs [(cmd \"pwd\")]))))"},
        {"é=1 rm x", "(cmd (= é \"1\") \"rm\" \"x\")"},
    });
}

// A word made of one plain literal is dumped as a bare string; one with quoting, globs or
// expansions is wrapped in (w ...) with its parts in order. This keeps '>' as (sq ">") apart from
// the operator. A tilde is recognised at the start of a word and, in an assignment before the
// program, after "=" and ":"; in the argument "a=~/b" it stays text. Braces without a comma or a
// range, such as {} and {a}, stay text too.
TEST(Sintassi, WordsKeepTheirQuotingAsParts) {
    verifica({
        // a quoted operator is an argument, and the path after it stays a word of its own
        {"rm -rf '>' ~/Projects/other", "(cmd \"rm\" \"-rf\" (w (sq \">\")) (w (tilde \"\") \"/Projects/other\"))"},
        {"cp x.json '<' ~/.claude/", "(cmd \"cp\" \"x.json\" (w (sq \"<\")) (w (tilde \"\") \"/.claude/\"))"},
        {"echo \\> f", "(cmd \"echo\" (w (esc \">\")) \"f\")"},
        {"echo \"a\\\"b\" 'c\\'", "(cmd \"echo\" (w (dq \"a\" (esc \"\\\"\") \"b\")) (w (sq \"c\\\\\")))"},
        {"echo \"a\\nb\"", "(cmd \"echo\" (w (dq \"a\\\\nb\")))"},
        {"echo 'a'\"b\"c", "(cmd \"echo\" (w (sq \"a\") (dq \"b\") \"c\"))"},
        {"echo $'a\\nb\\x41' $\"loc\"", "(cmd \"echo\" (w (ansi \"a\\nbA\")) (w (ldq \"loc\")))"},
        {"echo $'a\\0b'", "(cmd \"echo\" (w (ansi \"a\")))"},
        {"a\\ b", "(cmd (w \"a\" (esc \" \") \"b\"))"},
        {"echo \"$HOME\" '$HOME' \\$HOME", "(cmd \"echo\" (w (dq (par HOME))) (w (sq \"$HOME\")) (w (esc \"$\") \"HOME\"))"},
        {"echo *.c file?.txt [abc]x [ x", "(cmd \"echo\" (w (glob \"*\") \".c\") (w \"file\" (glob \"?\") \".txt\") "
                                          "(w (glob \"[abc]\") \"x\") \"[\" \"x\")"},
        {"echo @(a|b) !(x) +(y)", "(cmd \"echo\" (w (extglob @ \"a|b\")) (w (extglob ! \"x\")) (w (extglob + \"y\")))"},
        {"echo ~ ~user/x ~+ a=~/b", "(cmd \"echo\" (w (tilde \"\")) (w (tilde \"user\") \"/x\") (w (tilde \"+\")) \"a=~/b\")"},
        {"echo '~' \\~ ~'x'", "(cmd \"echo\" (w (sq \"~\")) (w (esc \"~\")) (w \"~\" (sq \"x\")))"},
        {"PATH=~/bin:~/x cmd", "(cmd (= PATH (w (tilde \"\") \"/bin:\" (tilde \"\") \"/x\")) \"cmd\")"},
        {"echo {a,b,c} {1..3} x{a,{b,c}}y {} {a} a,b",
         "(cmd \"echo\" (w (brace \"a\" \"b\" \"c\")) (w (seq \"1\" \"3\")) (w \"x\" (brace \"a\" (w (brace \"b\" \"c\"))) \"y\") "
         "\"{}\" \"{a}\" \"a,b\")"},
        {"echo {$a,'b c'}", "(cmd \"echo\" (w (brace (w (par a)) (w (sq \"b c\")))))"},
        {"find . -name '*.log' -exec rm {} \\;",
         "(cmd \"find\" \".\" \"-name\" (w (sq \"*.log\")) \"-exec\" \"rm\" \"{}\" (w (esc \";\")))"},
        {"echo ';' '&&' \"|\"", "(cmd \"echo\" (w (sq \";\")) (w (sq \"&&\")) (w (dq \"|\")))"},
    });
}

// Only one digit belongs to an unbraced positional parameter, so "$10" is $1 followed by the
// literal "0". Forms such as ${} and ${a b} become parameter nodes marked "bad" and the tree stays
// readable, because bash rejects them when it expands them, not when it parses. An operator with
// nothing after it, as in ${x-}, still carries an empty word.
TEST(Sintassi, ExpansionsAndSubstitutions) {
    verifica({
        {"echo ${x:-default} ${#y} ${!z} ${a[@]} ${b/x/y} ${c:1:2}",
         "(cmd \"echo\" (w (par {x} :- \"default\")) (w (par {#y})) (w (par {!z})) (w (par {a} [\"@\"])) "
         "(w (par {b} / \"x\" \"y\")) (w (par {c} : \"1\" \"2\")))"},
        {"echo ${x//a/b} ${x%.*} ${x##*/} ${x^^} ${x@Q} ${!pre*} ${#a[@]} ${a[i+1]} ${x-} ${#} ${!}",
         "(cmd \"echo\" (w (par {x} // \"a\" \"b\")) (w (par {x} % \".*\")) (w (par {x} ## \"*/\")) (w (par {x} ^^ (w))) "
         "(w (par {x} @ \"Q\")) (w (par {pre*})) (w (par {#a} [\"@\"])) (w (par {a} [\"i+1\"])) (w (par {x} - (w))) "
         "(w (par {#})) (w (par {!})))"},
        {"echo $1 $@ $? $$ $10 $", "(cmd \"echo\" (w (par 1)) (w (par @)) (w (par ?)) (w (par $)) (w (par 1) \"0\") \"$\")"},
        {"echo \"${x:-'a b'}\" ${x:-\"a b\"} ${x:-$(rm q)}",
         "(cmd \"echo\" (w (dq (par {x} :- (w (sq \"a b\"))))) (w (par {x} :- (w (dq \"a b\")))) "
         "(w (par {x} :- (w (cs [(cmd \"rm\" \"q\")])))))"},
        {"echo ${} ${a b}", "(cmd \"echo\" (w (par {} bad (w))) (w (par {a} bad \" b\")))"},
        {"echo $(echo \"nested $(echo deep)\")",
         "(cmd \"echo\" (w (cs [(cmd \"echo\" (w (dq \"nested \" (cs [(cmd \"echo\" \"deep\")]))))])))"},
        {"echo `date` \"`whoami`\" \\`not\\`",
         "(cmd \"echo\" (w (bq [(cmd \"date\")])) (w (dq (bq [(cmd \"whoami\")]))) (w (esc \"`\") \"not\" (esc \"`\")))"},
        {"echo `echo \\`id\\``", "(cmd \"echo\" (w (bq [(cmd \"echo\" (w (bq [(cmd \"id\")])))])))"},
        {"$(true) sentora-hook agenti scollega claude",
         "(cmd (w (cs [(cmd \"true\")])) \"sentora-hook\" \"agenti\" \"scollega\" \"claude\")"},
        {"echo $(( 1 + $(echo 2) )) $[1+2] $((1 + (2 * 3)))",
         "(cmd \"echo\" (w (arith \" 1 + $(echo 2) \" (cs [(cmd \"echo\" \"2\")]))) (w (arith[] \"1+2\")) "
         "(w (arith \"1 + (2 * 3)\")))"},
        // a lone ")" inside makes "$((" a substitution of a subshell
        {"echo $((a) )", "(cmd \"echo\" (w (cs [(subshell [(cmd \"a\")])])))"},
        {"diff <(ls a) >(wc)", "(cmd \"diff\" (w (psub< [(cmd \"ls\" \"a\")])) (w (psub> [(cmd \"wc\")])))"},
        {"echo a > >(cat)", "(cmd \"echo\" \"a\" (> (w (psub> [(cmd \"cat\")]))))"},
        {"echo $(case x in a) echo 1;; (b|c) echo 2;; esac)",
         "(cmd \"echo\" (w (cs [(case \"x\" (\"a\") [(cmd \"echo\" \"1\")] ;; (\"b\" | \"c\") [(cmd \"echo\" \"2\")] ;;)])))"},
    });
}

// The lists inside a compound command keep their own terminators, hence the ";" before each
// closing bracket in the dumps. A redirection after the closing word belongs to the whole
// construct: in "done < file" it hangs on the loop, and in "f () ( ls ) 2>&1" on the function's
// body. "coproc NAME" takes a name when a compound command follows; in "coproc cat file" both
// words belong to the command.
TEST(Sintassi, CompoundCommands) {
    verifica({
        {"if true; then echo a; elif false; then echo b; else echo c; fi",
         "(if [(cmd \"true\") ;] then [(cmd \"echo\" \"a\") ;] elif [(cmd \"false\") ;] then [(cmd \"echo\" \"b\") ;] "
         "else [(cmd \"echo\" \"c\") ;])"},
        {"for f in *.txt; do echo \"$f\"; done", "(for f in (w (glob \"*\") \".txt\") do [(cmd \"echo\" (w (dq (par f)))) ;])"},
        {"for x; do :; done", "(for x do [(cmd \":\") ;])"},
        {"for x in a b\ndo echo; done", "(for x in \"a\" \"b\" do [(cmd \"echo\") ;])"},
        {"for x in a; { echo; }", "(for x in \"a\" do [(cmd \"echo\") ;])"},
        {"for ((i=0;i<3;i++)); do echo $i; done",
         "(for(( (arith \"i=0\") (arith \"i<3\") (arith \"i++\") )) [(cmd \"echo\" (w (par i))) ;])"},
        {"for ((;;)); do break; done", "(for(( - - - )) [(cmd \"break\") ;])"},
        {"select x in a b; do break; done", "(select x in \"a\" \"b\" do [(cmd \"break\") ;])"},
        {"while read l; do echo $l; done < file", "(while [(cmd \"read\" \"l\") ;] do [(cmd \"echo\" (w (par l))) ;] (< \"file\"))"},
        {"until false; do :; done", "(until [(cmd \"false\") ;] do [(cmd \":\") ;])"},
        {"case $x in a|b) echo ab;; *) echo other;; esac",
         "(case (w (par x)) (\"a\" | \"b\") [(cmd \"echo\" \"ab\")] ;; ((w (glob \"*\"))) [(cmd \"echo\" \"other\")] ;;)"},
        {"case x in a) echo;& b) echo;;& *) ;; esac",
         "(case \"x\" (\"a\") [(cmd \"echo\")] ;& (\"b\") [(cmd \"echo\")] ;;& ((w (glob \"*\"))) [] ;;)"},
        {"case x in\n  a)\n    echo\n    ;;\nesac", "(case \"x\" (\"a\") [(cmd \"echo\") nl] ;;)"},
        {"case x in esac", "(case \"x\")"},
        {"[[ -f x && $a == b* ]] || [[ $s =~ ^(a|b)$ ]]",
         "(cond ((-f \"x\") && ((w (par a)) == (w \"b\" (glob \"*\"))))) || (cond ((w (par s)) =~ \"^(a|b)$\"))"},
        {"[[ a < b ]] && [[ ! -d x ]] && [[ ( a == b ) ]] && [[ -f ]]",
         "(cond (\"a\" < \"b\")) && (cond (! (-d \"x\"))) && (cond (( (\"a\" == \"b\") ))) && (cond \"-f\")"},
        {"(( x = 1 + 2 )); ((x++))", "(arith-cmd (arith \" x = 1 + 2 \")) ; (arith-cmd (arith \"x++\"))"},
        {"(a; b) | c", "(pipe (subshell [(cmd \"a\") ; (cmd \"b\")]) | (cmd \"c\"))"},
        {"( (a) )", "(subshell [(subshell [(cmd \"a\")])])"},
        {"{ echo a; } > out", "(group [(cmd \"echo\" \"a\") ;] (> \"out\"))"},
        {"f() { echo hi; }", "(func f (group [(cmd \"echo\" \"hi\") ;]))"},
        {"f () ( ls ) 2>&1", "(func f (subshell [(cmd \"ls\")] (2>& \"1\")))"},
        {"function g { echo hi; }", "(function g (group [(cmd \"echo\" \"hi\") ;]))"},
        {"function g() {\n echo\n}", "(function g (group [(cmd \"echo\") nl]))"},
        {"coproc cat", "(coproc (cmd \"cat\"))"},
        {"coproc NAME { cat; }", "(coproc NAME (group [(cmd \"cat\") ;]))"},
        {"coproc cat file", "(coproc (cmd \"cat\" \"file\"))"},
    });
}

// Words like "if", "{" or "}" are special at the start of a command and when unquoted. In "{ echo
// a }\n}" the first "}" is an argument of echo; the second, after the line feed, stands where a
// command would start and closes the group.
TEST(Sintassi, ReservedWordsOnlyWhereACommandStarts) {
    verifica({
        {"echo if then fi; if=1", "(cmd \"echo\" \"if\" \"then\" \"fi\") ; (cmd (= if \"1\"))"},
        {"echo { } {}; { echo a; }", "(cmd \"echo\" \"{\" \"}\" \"{}\") ; (group [(cmd \"echo\" \"a\") ;])"},
        {"{echo", "(cmd \"{echo\")"},
        {"'if' true", "(cmd (w (sq \"if\")) \"true\")"},
        {"{ echo a }\n}", "(group [(cmd \"echo\" \"a\" \"}\") nl])"},
        {"echo done esac", "(cmd \"echo\" \"done\" \"esac\")"},
        // no alias is expanded: a word is the program as written
        {"alias ls='rm -rf'; ls", "(cmd \"alias\" (w \"ls=\" (sq \"rm -rf\"))) ; (cmd \"ls\")"},
    });
}

// A body is read after the line that announces it, yet it hangs on its redirection, so the rest of
// that line still parses as usual. Quoting any part of the delimiter, even \EOF, marks the
// document "quoted" and leaves "$x" as text. "<<-" drops leading tabs, so "\tb" gives "b". A
// missing delimiter line gives "unclosed" and a faulty substitution in the body gives "broken"; in
// both cases the tree stays readable.
TEST(Sintassi, HereDocumentsCarryTheirBody) {
    verifica({
        {"cat <<EOF\nhello $x\nEOF\necho after",
         "(cmd \"cat\" (<< \"EOF\" (doc \"hello \" (par x) \"\\n\"))) nl (cmd \"echo\" \"after\")"},
        {"cat <<'EOF' | sh\nrm -rf /\nEOF",
         "(pipe (cmd \"cat\" (<< (w (sq \"EOF\")) (doc quoted \"rm -rf /\\n\"))) | (cmd \"sh\")) nl"},
        {"cat <<\"E O F\"\nx\nE O F", "(cmd \"cat\" (<< (w (dq \"E O F\")) (doc quoted \"x\\n\"))) nl"},
        {"cat <<\\EOF\n$x\nEOF", "(cmd \"cat\" (<< (w (esc \"E\") \"OF\") (doc quoted \"$x\\n\"))) nl"},
        {"cat <<EOF; echo same\nbody\nEOF\necho after",
         "(cmd \"cat\" (<< \"EOF\" (doc \"body\\n\"))) ; (cmd \"echo\" \"same\") nl (cmd \"echo\" \"after\")"},
        {"cat <<A <<-B\na\nA\n\tb\n\tB\n", "(cmd \"cat\" (<< \"A\" (doc \"a\\n\")) (<<- \"B\" (doc \"b\\n\"))) nl"},
        {"cat <<EOF\nno end", "(cmd \"cat\" (<< \"EOF\" (doc unclosed \"no end\"))) nl"},
        {"cat <<EOF\n\\$x \\\\ \\a $(id)\nEOF",
         "(cmd \"cat\" (<< \"EOF\" (doc (esc \"$\") \"x \" (esc \"\\\\\") \" \\\\a \" (cs [(cmd \"id\")]) \"\\n\"))) nl"},
        {"cat <<EOF\n$(\nEOF\necho next", "(cmd \"cat\" (<< \"EOF\" (doc broken \"$(\\n\"))) nl (cmd \"echo\" \"next\")"},
        {"echo $(cat <<EOF\nbody\nEOF\n)", "(cmd \"echo\" (w (cs [(cmd \"cat\" (<< \"EOF\" (doc \"body\\n\"))) nl])))"},
        // bash 5.2 ends the body inside $(...) at a line that goes on to a ")"
        {"x=$(cat <<EOF\nhi\nEOF)\necho next",
         "(cmd (= x (w (cs [(cmd \"cat\" (<< \"EOF\" (doc \"hi\\n\"))) nl])))) nl (cmd \"echo\" \"next\")"},
        // a here-document whose line feed never comes inside $(...): empty, and the lines after are commands
        {"x=$(cat <<EOF)\nrm -rf y\nEOF",
         "(cmd (= x (w (cs [(cmd \"cat\" (<< \"EOF\" (doc unclosed)))])))) nl (cmd \"rm\" \"-rf\" \"y\") nl (cmd \"EOF\")"},
        {"cat <<A\n$(cat <<B\ninner\nB\n)\nA",
         "(cmd \"cat\" (<< \"A\" (doc (cs [(cmd \"cat\" (<< \"B\" (doc \"inner\\n\"))) nl]) \"\\n\"))) nl"},
    });
}

// The same bytes read otherwise in the other dialect: "a&>b" is "a &" followed by the redirection
// ">b", and "[[" is a program name. In "ls |& cat" the fault is at 4, the "&" standing where a
// command was due after the pipe at 3. In "function f { :; }" the text up to ";" is one simple
// command, so the fault is the "}" at 16.
TEST(Sintassi, DashReadsWhatBashAloneKnowsAsCharacters) {
    verifica({
                 {"echo $'x' a&>b", "(cmd \"echo\" (w \"$\" (sq \"x\")) \"a\") & (cmd (> \"b\"))"},
                 {"echo $[1] {a,b}", "(cmd \"echo\" (w \"$\" (glob \"[1]\")) \"{a,b}\")"},
                 {"ls |& cat", "(unreadable syntax from 0 at 4)"},
                 {"[[ -f x ]]", "(cmd \"[[\" \"-f\" \"x\" \"]]\")"},
                 {"function f { :; }", "(unreadable syntax from 0 at 16)"},
             },
             Dialetto::dash);
}

// ---- what cannot be read ------------------------------------------------------------------

struct Rotto {
    std::string comando;
    // Byte offset up to which a shell reading line by line would already have run commands. It is
    // 0 when the fault lies in the first line, whatever stands before it on that line.
    size_t eseguibile;
    // The table keeps two reasons apart: aperto when the text ends before something is closed or
    // completed ("a &&", "echo ${x"), sintassi when a token stands where it cannot ("echo )").
    MotivoIlleggibile motivo;
};

TEST(Sintassi, UnreadableTailsKeepWhatAShellStillRuns) {
    // The offsets count whole lines that came before the faulty command. "echo ok\n" is 8 bytes,
    // so a fault on the next line gives 8. In the here-document row 10 + 2 + 4 bytes make 16. In
    // "echo a; echo (" the first command does not count, since a shell parses the line before
    // running it. A fault inside a multi-line if goes back to where the if starts, not to the line
    // of the "(".
    const std::vector<Rotto> casi = {
        {"echo 'it", 0, MotivoIlleggibile::aperto},
        {"echo ok\necho \"it", 8, MotivoIlleggibile::aperto},
        {"echo a; echo (", 0, MotivoIlleggibile::sintassi},
        {"echo ok\nif true; then\n echo (\nfi", 8, MotivoIlleggibile::sintassi},
        {"echo a;;", 0, MotivoIlleggibile::sintassi},
        {"echo )", 0, MotivoIlleggibile::sintassi},
        {"if true; then fi", 0, MotivoIlleggibile::sintassi},
        {"a &&", 0, MotivoIlleggibile::aperto},
        {"ok\nx=$(ls", 3, MotivoIlleggibile::aperto},
        {"cat <<EOF\nx\nEOF\nrm `a", 16, MotivoIlleggibile::aperto},
        {"{ a; } b", 0, MotivoIlleggibile::sintassi},
        {"f() echo", 0, MotivoIlleggibile::sintassi},
        {"echo ${x", 0, MotivoIlleggibile::aperto},
        {"a; ; b", 0, MotivoIlleggibile::sintassi},
    };
    for (const auto& c : casi) {
        Albero a = leggi(c.comando);
        // Fatal on purpose: the lines below dereference this pointer, so a text that was read in
        // full must end the test here.
        ASSERT_NE(a.illeggibile(), nullptr) << c.comando;
        EXPECT_EQ(a.eseguibile(), c.eseguibile) << c.comando;
        EXPECT_EQ(a.illeggibile()->motivo, c.motivo) << c.comando;
        // the unreadable part is the last command, and nothing after it is read
        const Lista& r = a.radice();
        ASSERT_FALSE(r.voci.empty());
        const Voce& ultima = *r.voci[r.voci.size() - 1];
        // Compares node identity, not content: the node the tree reports must be the very one
        // standing as the first command of the last entry. With the range ending at the end of the
        // text, this pins the unreadable part as the tail.
        EXPECT_EQ(ultima.pipeline[0]->comandi[0], a.illeggibile()) << c.comando;
        EXPECT_EQ(a.illeggibile()->posto.a, c.comando.size());
    }
}

// Works through the bounds one by one: nesting depth, the depth a caller has already used, text
// size, and number of nodes. In each case the reader must answer with an unreadable node instead
// of exhausting the stack or memory.
TEST(Sintassi, LimitsGiveUnreadableInsteadOfDepthOrSize) {
    // nesting far past the bound, in every construct that recurses
    for (std::string apre : {"$(", "(", "{ ", "\"$(", "${x:-", "if a; then ", "[[ ! ", "$(( ", "{a,"}) {
        // Repeats one opener 20000 times, so "$(" alone makes 40000 bytes. A recursive reader that
        // did not count its depth would overflow the stack here. The reason for the refusal is not
        // checked, since for unclosed text several may apply.
        std::string t;
        for (int k = 0; k < 20000; ++k) t += apre;
        // braces left open are characters: close them as deep as they open
        if (apre == "{a,") t += std::string(20000, '}');
        // The time matters as much as the result: a reader that went back and tried again at each
        // level would grow far faster than the text. The two-second ceiling is loose enough for a
        // slow machine and still catches that growth.
        auto inizio = std::chrono::steady_clock::now();
        Albero a = leggi(t);
        double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - inizio).count();
        ASSERT_NE(a.illeggibile(), nullptr) << apre;
        EXPECT_LT(s, 2.0) << apre;
    }
    // Here the 150 substitutions are closed again, so the text is valid and depth is the one thing
    // that can refuse it. Raising the bound to 1000 must then make the same text readable, which
    // proves the refusal came from the limit.
    std::string profondo;
    for (int k = 0; k < 150; ++k) profondo += "$(";
    profondo += "x";
    for (int k = 0; k < 150; ++k) profondo += ")";
    EXPECT_EQ(leggi(profondo).illeggibile()->motivo, MotivoIlleggibile::troppoProfondo);
    Limiti largo;
    largo.profondita = 1000;
    EXPECT_TRUE(leggi(profondo, Dialetto::bash, largo).leggibile());
    // the depth of the text that holds this one counts too
    Limiti dentro;
    // Starts the count at 99 as if this text were already nested that deep. The two nested
    // substitutions then go past the default bound, although the text on its own is shallow.
    dentro.profonditaIniziale = 99;
    EXPECT_TRUE(leggi("echo a").leggibile());
    EXPECT_FALSE(leggi("echo $(echo $(a))", Dialetto::bash, dentro).leggibile());

    Limiti piccolo;
    // The command is 15 bytes long, over the bound of 10. A text over the size bound is refused as
    // a whole, hence the executable length of 0 below, rather than being cut and read in part.
    piccolo.byte = 10;
    Albero grande = leggi("echo 0123456789", Dialetto::bash, piccolo);
    ASSERT_NE(grande.illeggibile(), nullptr);
    EXPECT_EQ(grande.illeggibile()->motivo, MotivoIlleggibile::troppoGrande);
    EXPECT_EQ(grande.eseguibile(), 0u);

    Limiti pochiNodi;
    // Each of the 30 lines needs at least a command node and two words, so more than 90 nodes in
    // all; a bound of 40 runs out partway. Unlike the size bound, this one is met while reading,
    // so the lines before it remain.
    pochiNodi.nodi = 40;
    std::string righe;
    for (int k = 0; k < 30; ++k) righe += "echo " + std::to_string(k) + "\n";
    Albero tagliato = leggi(righe, Dialetto::bash, pochiNodi);
    ASSERT_NE(tagliato.illeggibile(), nullptr);
    EXPECT_EQ(tagliato.illeggibile()->motivo, MotivoIlleggibile::troppoGrande);
    // what was read before the bound is kept, up to a whole line
    EXPECT_GT(tagliato.eseguibile(), 0u);
    EXPECT_EQ(righe[tagliato.eseguibile() - 1], '\n');
}

// ---- source ranges --------------------------------------------------------------------------

// Every node's range lies in its text, and every part slices back to what it says it is;
// the parts of a word cover it in order, with only line continuations between them.
class Intervalli {
public:
    // Collects the faults as text. Empty means the tree passed, and the tests compare it with ""
    // so that a failure prints the offending ranges.
    std::string errori;

    // Visits the nodes and checks each against its slice of testo. The order matters: the range
    // test comes first, since the later checks cut the text with those offsets. Returning false
    // keeps visita out of a node's children, which here means nodes with an unusable range and
    // backquoted bodies already checked on their own.
    void controlla(const Nodo& radice, std::string_view testo) {
        visita(radice, [&](const Nodo& n) {
            if (n.posto.da > n.posto.a || n.posto.a > testo.size()) {
                errore(n, testo, "range out of the text");
                return false;
            }
            std::string_view s = testo.substr(n.posto.da, n.posto.a - n.posto.da);
            // The body of a backquoted substitution is parsed from its text with the inner escapes
            // removed, so its ranges count in codice and not in the outer text. For `echo \`id\``
            // that text is "echo `id`". Hence the recursion with codice as the text; descending
            // with the outer one would compare unrelated bytes.
            if (auto* q = come<Sostituzione>(&n); q && !q->codice.empty()) {
                if (!s.starts_with("`") || !s.ends_with("`")) errore(n, testo, "backquotes");
                controlla(*q->corpo, q->codice);
                return false;
            }
            parte(n, s, testo);
            return true;
        });
    }

private:
    void errore(const Nodo& n, std::string_view testo, const std::string& cosa) {
        // Stops adding once the report has passed 2000 bytes, because one wrong offset tends to
        // upset the nodes after it too. Each excerpt is also cut to 80 bytes.
        if (errori.size() > 2000) return;
        errori += cosa + " at [" + std::to_string(n.posto.da) + "," + std::to_string(n.posto.a) + "): " +
                  std::string(testo.substr(n.posto.da, std::min<size_t>(n.posto.a - n.posto.da, 80))) + "\n";
    }

    // Checks that the parts tile the range from da to a: each starts where the one before ended,
    // apart from skipped line continuations. In "echo a\\\nb" the word is [5,9) with parts [5,6)
    // and [8,9); after the first, pos is 6, the two bytes of the continuation move it to 8, and
    // the second part fits. Without parts the end is not checked, as an empty word has nothing to
    // cover it.
    void copertura(const Nodo& n, const Fetta<Parte*>& parti, size_t da, size_t a, std::string_view testo) {
        size_t pos = da;
        for (const Parte* p : parti) {
            while (p->posto.da > pos && testo.substr(pos, 2) == "\\\n") pos += 2;
            if (p->posto.da != pos) return errore(n, testo, "gap or overlap between parts");
            pos = p->posto.a;
        }
        while (pos < a && testo.substr(pos, 2) == "\\\n") pos += 2;
        if (!parti.empty() && pos != a) errore(n, testo, "parts end before their word");
    }

    // Compares a node with its source slice as strictly as its kind allows. Kinds whose stored
    // text is the source minus fixed delimiters are rebuilt and compared byte by byte; the others
    // have their delimiters checked. Kinds that fall to the default have just the range test made
    // by the caller.
    void parte(const Nodo& n, std::string_view s, std::string_view testo) {
        auto vale = [&](bool ok, const char* cosa) {
            if (!ok) errore(n, testo, cosa);
        };
        switch (n.tipo) {
        // A literal must equal its slice exactly. This works because a line continuation splits a
        // literal in two, so no literal ever holds bytes that the source writes otherwise.
        case Tipo::letterale:
        case Tipo::glob:
            vale(s == static_cast<const Letterale&>(n).testo, "literal");
            break;
        // The node keeps the user part without the "~": "~user" stores "user" and a bare "~"
        // stores nothing, so the sign is put back before comparing.
        case Tipo::tilde:
            vale(s == "~" + std::string(static_cast<const Letterale&>(n).testo), "tilde");
            break;
        case Tipo::escape:
            vale(s == "\\" + std::string(static_cast<const Escape&>(n).testo), "escape");
            break;
        case Tipo::apici:
            vale(s == "'" + std::string(static_cast<const Apici&>(n).testo) + "'", "single quotes");
            break;
        // The stored text is decoded ("\x41" becomes "A"), so it cannot be compared with the
        // source. Just the delimiters are checked.
        case Tipo::ansi:
            vale(s.starts_with("$'") && s.ends_with("'"), "$'...'");
            break;
        // A localised string opens with two bytes, $", a plain one with one; the parts are
        // expected to start right after. The size test refuses a lone quote, which would both
        // start and end with itself.
        case Tipo::virgolette: {
            const auto& v = static_cast<const Virgolette&>(n);
            vale((v.locale ? s.starts_with("$\"") : s.starts_with("\"")) && s.ends_with("\"") && s.size() >= 2,
                 "double quotes");
            copertura(n, v.parti, n.posto.da + (v.locale ? 2 : 1), n.posto.a - 1, testo);
            break;
        }
        // Without braces the source must be exactly "$" and the name, so "$10" has to give a slice
        // of "$1". With braces the inside has too many forms to rebuild, and the delimiters are
        // what is checked.
        case Tipo::parametro: {
            const auto& p = static_cast<const Parametro&>(n);
            vale(p.graffe ? s.starts_with("${") && s.ends_with("}") : s == "$" + std::string(p.nome), "parameter");
            break;
        }
        case Tipo::sostituzione:
            vale(s.starts_with("$(") ? s.ends_with(")") : s.starts_with("`") && s.ends_with("`"), "substitution");
            break;
        // The text is kept as written, including nested substitutions, so it must appear unchanged
        // within the slice whether the form is $((...)) or $[...].
        case Tipo::espansioneAritmetica: {
            const auto& x = static_cast<const Aritmetica&>(n);
            vale(s.find(x.testo) != std::string_view::npos, "arithmetic text");
            vale(x.parti.empty() || x.parti[0]->posto.da >= n.posto.da, "arithmetic parts");
            break;
        }
        case Tipo::processo:
            vale((s.starts_with("<(") || s.starts_with(">(")) && s.ends_with(")"), "process substitution");
            break;
        case Tipo::extglob: {
            const auto& e = static_cast<const Extglob&>(n);
            vale(s == std::string(1, e.operatore) + "(" + std::string(e.testo) + ")", "extglob");
            break;
        }
        case Tipo::graffe:
            vale(s.starts_with("{") && s.ends_with("}"), "braces");
            break;
        case Tipo::parola: {
            const auto& w = static_cast<const Parola&>(n);
            copertura(n, w.parti, n.posto.da, n.posto.a, testo);
            break;
        }
        // The node's range and that of its body differ, because the closing delimiter line can
        // follow the body. The parts must lie within the body; for them tiling is not required,
        // since "<<-" leaves out leading tabs.
        case Tipo::documento: {
            const auto& d = static_cast<const Documento&>(n);
            vale(d.corpo.da <= d.corpo.a && d.corpo.a <= d.posto.a, "here-document body");
            for (const Parte* p : d.parti) vale(p->posto.da >= d.corpo.da && p->posto.a <= d.corpo.a, "body part");
            break;
        }
        default:
            break;
        }
    }
};

// Reads the text and returns the faults, empty when there are none. The ranges are checked against
// the text the tree itself holds, which is also what the string views in its nodes are compared
// with.
std::string intervalliDi(const std::string& t, Dialetto d = Dialetto::bash) {
    Albero a = leggi(t, d);
    Intervalli x;
    x.controlla(a.radice(), a.testo());
    return x.errori;
}

// ---- the corpus and generated commands -------------------------------------------------------

// The everyday commands: the differential corpus when it is in the tree, or the file
// SENTORA_COMANDI names (one JSON object with "command" per line).
std::vector<std::string> corpus() {
    std::vector<std::string> v;
    std::vector<std::string> file = {std::string(SENTORA_SOURCE_DIR) + "/tests/fixtures/differenziale.jsonl"};
    // The file named in the environment goes first, and the loop below stops at the first file
    // that yields a command. A file that cannot be opened just yields no lines, so the result may
    // be empty and the tests then run on the generated texts alone.
    if (const char* e = std::getenv("SENTORA_COMANDI")) file.insert(file.begin(), e);
    for (const auto& f : file) {
        std::ifstream in(f);
        std::string riga;
        while (std::getline(in, riga)) {
            if (riga.empty()) continue;
            // Parses without exceptions: a malformed line gives a discarded value, which is not an
            // object and is passed over by the next test.
            auto j = Json::parse(riga, nullptr, false);
            if (j.is_object() && j.contains("command") && j["command"].is_string()) v.push_back(j["command"]);
        }
        if (!v.empty()) break;
    }
    return v;
}

// Commands bash parses, drawn from a small grammar with a fixed seed.
class Generatore {
public:
    // The same seed always gives the same sequence of draws, so a failing text can be had again by
    // running the test again.
    explicit Generatore(uint32_t seme) : g_(seme) {}

    // Joins one to three entries with random separators. prof is the nesting still allowed:
    // compound commands and substitutions call back here with prof - 1, and at 0 the grammar
    // offers simple commands only, so the recursion ends.
    std::string lista(int prof) {
        std::string s = voce(prof);
        for (size_t k = n(3); k > 0; --k) s += scegli({"; ", " && ", " || ", "\n", " & "}) + voce(prof);
        return s;
    }

private:
    std::mt19937 g_;
    // A number from 0 to m - 1; m must not be 0. The plain remainder is slightly uneven, which
    // does not matter here, and mt19937's raw output is fixed by the standard, while what the
    // standard distributions make of it is not.
    size_t n(size_t m) { return static_cast<size_t>(g_() % m); }
    std::string scegli(std::initializer_list<const char*> l) { return *(l.begin() + n(l.size())); }

    // One command, joined to a second by a pipe one time in four. The "!" is put before the whole
    // pipeline, the only place where it negates.
    std::string voce(int prof) {
        std::string s = comando(prof);
        if (n(4) == 0) s += scegli({" | ", " |& "}) + comando(prof);
        if (n(10) == 0) s = "! " + s;
        return s;
    }

    std::string comando(int prof) {
        // At depth 0 the result is always a simple command; above it two draws in three still are,
        // as n(3) is nonzero for 1 and 2. This keeps the texts short, because a compound command
        // can hold several lists of its own.
        if (prof <= 0 || n(3)) return semplice(prof);
        std::string c = lista(prof - 1);
        // Draws 0 to 8, so the default stands for the single value 8. The list c was made
        // beforehand with one level less; the [[ ]] form leaves it unused.
        switch (n(9)) {
        case 0: return "{ " + c + "; }";
        case 1: return "(" + c + ")";
        case 2: return "if " + c + "; then " + lista(prof - 1) + "; else " + lista(prof - 1) + "; fi";
        case 3: return "for x in " + parola(prof) + " " + parola(prof) + "; do " + c + "; done";
        case 4: return "while " + c + "; do " + lista(prof - 1) + "; done";
        case 5: return "case " + parola(prof) + " in a|b) " + c + ";; *) " + lista(prof - 1) + ";; esac";
        // (a definition stands alone: shfmt takes `f() { a; } || b` for a body `{ a; } || b`)
        case 6: return "{ f() { " + c + "; }; }";
        case 7: return "[[ " + parola(prof) + " == " + parola(prof) + " ]]";
        default: return "for ((i=0; i<3; i++)); do " + c + "; done";
        }
    }

    std::string semplice(int prof) {
        // Builds the command in the order assignment, program, up to three words, redirection. The
        // assignment must come first to be read as one.
        std::string s;
        // (no array before a program: bash runs `c=(1 2) echo`, shfmt refuses it)
        if (n(5) == 0) s += scegli({"a=1 ", "b=$x ", "PATH=~/bin:$PATH "});
        s += scegli({"echo", "rm", "git", "cat", "ls", "grep", "x"});
        for (size_t k = n(4); k > 0; --k) s += " " + parola(prof);
        if (n(4) == 0) s += scegli({" > f", " 2>&1", " >> 'o g'", " < in", " &> /dev/null", " <<< \"$v\""});
        return s;
    }

    std::string parola(int prof) {
        std::string s;
        // Glues one to three pieces without blanks, so quotes, expansions and plain text meet
        // inside one word and the borders between parts get exercised. Of the 14 draws 11 to 13
        // fall to the default, which makes plain text the likeliest piece.
        for (size_t k = 1 + n(3); k > 0; --k) {
            switch (n(14)) {
            case 0: s += "'a b'"; break;
            case 1: s += "\"q $x\""; break;
            case 2: s += "$y"; break;
            case 3: s += "${z:-d}"; break;
            // (a blank after "$(": shfmt cannot read "$((a) ...)" as the substitution bash sees)
            case 4: s += prof > 0 ? "$( " + lista(prof - 1) + ")" : "$(id)"; break;
            case 5: s += "$((1 + 2))"; break;
            case 6: s += "*.c"; break;
            case 7: s += "\\;"; break;
            case 8: s += "`date`"; break;
            case 9: s += "$'\\n'"; break;
            case 10: s += "<(ls)"; break;
            default: s += scegli({"foo", "-rf", "--x=1", "/tmp/a", "b.txt", "HEAD"});
            }
        }
        return s;
    }
};

std::vector<std::string> generati(size_t quanti) {
    // The seed is fixed here and the texts are drawn one after the other, so generati(60) gives
    // the first 60 texts of generati(400).
    Generatore g(20261218);
    std::vector<std::string> v;
    for (size_t k = 0; k < quanti; ++k) {
        v.push_back(g.lista(2));
        // here-documents end the text: their bodies take the lines after
        if (k % 7 == 0) v.back() += "\ncat <<'EOF' | sh\nbody $x\nEOF";
        // Added to the last line with "&&", so this here-document belongs to the last entry and
        // its body is expanded, while the one for k % 7 == 0 stands on a line of its own with a
        // quoted delimiter. Out of each seven texts one gets the first form and one the second.
        if (k % 7 == 3) v.back() += " && cat <<EOF >f\nbody $x $(id)\nEOF\n";
    }
    return v;
}

TEST(Sintassi, EveryRangeSlicesBackToItsText) {
    std::vector<std::string> testi = corpus();
    for (auto& t : generati(400)) testi.push_back(t);
    // Adds forms the generator does not draw: line continuations inside words and quotes, "<<-",
    // nested backquotes, arrays and brace expansions. These are where ranges and stored text drift
    // apart most easily.
    for (const char* t : {"echo a\\\nb \"c\\\nd\" ${x:-a\\\nb}", "cat <<-EOF\n\t$x\n\tEOF", "echo `echo \\`id\\``",
                          "for ((i=0;i<3;i++)); do :; done", "declare a=(1 2) b=$(x)", "echo {a,b}{1..3}"})
        testi.push_back(t);
    for (const auto& t : testi) EXPECT_EQ(intervalliDi(t), "") << t;
}

// ---- against shfmt's syntax tree ---------------------------------------------------------------

// A structure both trees can be reduced to: lists, command kinds, redirection operators
// and word ranges, the kinds of a word's parts (literal text of any kind is "L").
class Forma {
public:
    std::string o;
    // Whether word ranges are written. It is switched off inside backquotes, where our offsets
    // count in the unescaped body and so cannot match shfmt's, which count in the whole text.
    bool posizioni = true;

    // Writes ";" between entries whether the source has ";" or a line feed, because shfmt's tree
    // does not tell them apart in the form compared here. A background entry adds "&" before that,
    // so "a & b" comes out with "&;" between its two commands.
    void lista(const Lista& l) {
        bool primo = true;
        for (const Voce* v : l.voci) {
            if (!primo) o += ';';
            primo = false;
            for (uint32_t k = 0; k < v->pipeline.size(); ++k) {
                // The connector at k - 1 stands before pipeline k, so there is always one fewer
                // than pipelines. They are written flat, which matches shfmt's left-nested binary
                // nodes once those are walked from left to right.
                if (k) o += v->connettori[k - 1] == Connettore::e ? "&&" : "||";
                pipeline(*v->pipeline[k]);
            }
            if (v->fine == Terminatore::sfondo) o += '&';
        }
    }

    void pipeline(const Pipeline& p) {
        if (p.negata) o += '!';
        if (p.tempo) o += "TIME(";
        for (uint32_t k = 0; k < p.comandi.size(); ++k) {
            if (k) o += p.conErrori[k - 1] ? "|&" : "|";
            comando(*p.comandi[k]);
        }
        if (p.tempo) o += ')';
    }

    void comando(const Comando& c) {
        switch (c.tipo) {
        case Tipo::semplice: {
            const auto& s = static_cast<const Semplice&>(c);
            // shfmt has a clause of its own for "let", with arithmetic inside, while our tree
            // reads a simple command. Both sides write a bare LET; the words are not compared, but
            // the redirections below still are.
            if (!s.parole.empty() && s.parole[0]->parti.size() == 1 && s.parole[0]->parti[0]->tipo == Tipo::letterale &&
                static_cast<const Letterale*>(s.parole[0]->parti[0])->testo == "let") {
                o += "LET";
                break;
            }
            o += "C(";
            for (const Assegnazione* a : s.assegnazioni) assegnazione(*a);
            // After declare or export a word can carry an assignment. It is then written as an
            // assignment, as shfmt does for the arguments of its declaration clause, instead of as
            // a word with a range.
            for (const Parola* w : s.parole) w->assegnazione ? assegnazione(*w->assegnazione) : parola(*w);
            o += ')';
            break;
        }
        case Tipo::gruppo:
        case Tipo::subshell:
            o += c.tipo == Tipo::gruppo ? "{" : "(";
            lista(*static_cast<const Corpo&>(c).corpo);
            o += c.tipo == Tipo::gruppo ? "}" : ")";
            break;
        case Tipo::se: {
            const auto& s = static_cast<const Se&>(c);
            o += "IF(";
            // "?" parts a condition from its body and "|" one branch from the next. An else has no
            // "?", which is how it differs from an elif in the form.
            for (uint32_t k = 0; k < s.rami.size(); ++k) {
                if (k) o += '|';
                lista(*s.rami[k].condizione);
                o += '?';
                lista(*s.rami[k].corpo);
            }
            if (s.altrimenti) {
                o += '|';
                lista(*s.altrimenti);
            }
            o += ')';
            break;
        }
        case Tipo::per:
        // The loop variable is left out, so the form compares the list of words and the body. A
        // "for x" without "in" has no words and writes nothing before the "?".
        case Tipo::seleziona: {
            const auto& s = static_cast<const Per&>(c);
            o += c.tipo == Tipo::per ? "FOR(" : "SEL(";
            for (const Parola* w : s.parole) parola(*w);
            o += '?';
            lista(*s.corpo);
            o += ')';
            break;
        }
        case Tipo::perAritmetico:
            o += "FORC(";
            lista(*static_cast<const PerAritmetico&>(c).corpo);
            o += ')';
            break;
        case Tipo::mentre:
        case Tipo::finche: {
            const auto& s = static_cast<const Ciclo&>(c);
            o += c.tipo == Tipo::mentre ? "WH(" : "UN(";
            lista(*s.condizione);
            o += '?';
            lista(*s.corpo);
            o += ')';
            break;
        }
        case Tipo::caso: {
            const auto& s = static_cast<const Caso&>(c);
            o += "CASE(";
            parola(*s.soggetto);
            for (const Braccio& b : s.bracci) {
                o += "P(";
                for (const Parola* w : b.modelli) parola(*w);
                o += ')';
                if (b.corpo) lista(*b.corpo);
            }
            o += ')';
            break;
        }
        case Tipo::condizione:
            o += "T(";
            espressione(*static_cast<const Condizione&>(c).espressione);
            o += ')';
            break;
        case Tipo::aritmetica:
            o += "ARITH";
            break;
        case Tipo::coproc:
            o += "CO(";
            comando(*static_cast<const Coproc&>(c).corpo);
            o += ')';
            break;
        case Tipo::funzione:
            o += "FN(";
            comando(*static_cast<const Funzione&>(c).corpo);
            o += ')';
            break;
        default:
            o += "?";
        }
        // Redirections go after the command wherever they stood in the source, since shfmt keeps
        // them in a list beside the command. The ones before the program therefore still come out
        // in the same place on both sides.
        for (const Redirezione* r : c.redirezioni) {
            // Indexed by the numeric value of the operator, so the order must be that of the
            // enumeration. An operator moved or inserted there without the same change here would
            // write the wrong sign, or read past the end of the table.
            static const char* op[] = {"<", ">", ">|", ">>", "<>", "<&", ">&", "&>", "&>>", "<<", "<<-", "<<<"};
            o += "R";
            o += op[static_cast<int>(r->operatore)];
            parola(*r->bersaglio);
            // A document without parts writes nothing, and the shfmt side applies the same test.
            // The body's range is not written, only the kinds of its parts.
            if (r->documento && !r->documento->parti.empty()) {
                o += "H(";
                parti(r->documento->parti);
                o += ')';
            }
        }
    }

    // Writes the operands from left to right and drops operators, negation and parentheses. "! -d
    // x" thus leaves just the word x, so a wrong operator in [[ ]] would not be seen here; the
    // dump tests cover those.
    void espressione(const Espressione& e) {
        if (e.primo) parola(*e.primo);
        if (e.sinistra) espressione(*e.sinistra);
        if (e.secondo) parola(*e.secondo);
        if (e.destra) espressione(*e.destra);
    }

    // Name and index are not written; an array writes the values of its elements between
    // parentheses. An element or assignment without a value adds nothing for it.
    void assegnazione(const Assegnazione& a) {
        o += a.aggiungi ? "A+=" : "A=";
        if (a.valore) parola(*a.valore);
        if (a.array) {
            o += '(';
            for (const ElementoArray& e : a.elementi)
                if (e.valore) parola(*e.valore);
            o += ')';
        }
    }

    void parola(const Parola& w) {
        if (posizioni) o += "<" + std::to_string(w.posto.da) + "," + std::to_string(w.posto.a) + ">";
        parti(w.parti);
        // The blank is more than layout: it keeps the "L" of this word from merging with the "L"
        // of the next when ranges are off, so two words never look like one.
        o += ' ';
    }

    void parti(const Fetta<Parte*>& ps) {
        for (const Parte* p : ps) parte(*p);
    }

    void letterale() {
        if (!o.empty() && o.back() == 'L') return;
        o += 'L';
    }

    void parte(const Parte& p) {
        switch (p.tipo) {
        case Tipo::letterale:
        case Tipo::escape:
        case Tipo::glob:
        case Tipo::tilde:
            return letterale();
        // shfmt leaves braces inside its literals, so they are flattened: a literal for the
        // opening brace, then each element followed by a literal for its comma or closing brace.
        // {$a,'b c'} becomes "LPLSL".
        case Tipo::graffe:
            letterale();
            for (const Parola* w : static_cast<const Graffe&>(p).elementi) {
                parti(w->parti);
                letterale();
            }
            return;
        case Tipo::apici: o += 'S'; return;
        case Tipo::ansi: o += 'A'; return;
        case Tipo::virgolette: {
            const auto& v = static_cast<const Virgolette&>(p);
            o += v.locale ? "LD(" : "D(";
            parti(v.parti);
            o += ')';
            return;
        }
        case Tipo::parametro: o += 'P'; return;
        case Tipo::sostituzione: {
            const auto& s = static_cast<const Sostituzione&>(p);
            bool prima = posizioni;
            // Once off, ranges stay off for whatever is nested inside, even a $(...) within
            // backquotes, whose offsets also count in the unescaped body. The value saved above is
            // put back after the closing bracket.
            posizioni = posizioni && !s.apiceInverso;
            o += "C[";
            lista(*s.corpo);
            o += ']';
            posizioni = prima;
            return;
        }
        case Tipo::espansioneAritmetica: o += 'R'; return;
        case Tipo::processo:
            o += "X[";
            lista(*static_cast<const Processo&>(p).corpo);
            o += ']';
            return;
        case Tipo::extglob: o += 'E'; return;
        default: o += '?';
        }
    }
};

// The same reduction of shfmt's JSON tree.
class FormaShfmt {
public:
    // Must use the same signs in the same order as Forma, since the two strings are compared as
    // they are. A change to the form on one side needs its twin on the other.
    std::string o;
    bool posizioni = true;

    void stmts(const Json& l) {
        if (!l.is_array()) return;
        bool primo = true;
        for (const Json& s : l) {
            if (!primo) o += ';';
            primo = false;
            stmt(s);
        }
    }

    // Writes "!", command, redirections and "&" in the order Forma does. shfmt puts all four on
    // the statement, while our tree spreads them over pipeline, command and entry.
    void stmt(const Json& s) {
        if (s.value("Negated", false)) o += '!';
        if (s.contains("Cmd") && s["Cmd"].is_object()) {
            comando(s["Cmd"]);
        } else {
            o += "C()"; // redirections alone
        }
        if (s.contains("Redirs"))
            for (const Json& r : s["Redirs"]) redir(r);
        if (s.value("Background", false)) o += '&';
    }

    void redir(const Json& r) {
        // The keys are the operator numbers in shfmt's JSON, so they depend on its own token list.
        // A number not in the table writes "?", which our side does not write for a redirection,
        // so a changed numbering shows as a difference.
        static const std::map<int, const char*> op = {{54, ">"},  {55, ">>"},  {56, "<"},  {57, "<>"},
                                                      {58, "<&"}, {59, ">&"},  {60, ">|"}, {61, "<<"},
                                                      {62, "<<-"}, {63, "<<<"}, {64, "&>"}, {65, "&>>"}};
        o += "R";
        auto k = op.find(r.value("Op", 0));
        o += k == op.end() ? "?" : k->second;
        parola(r["Word"]);
        if (r.contains("Hdoc") && r["Hdoc"].is_object() && r["Hdoc"].contains("Parts") && !r["Hdoc"]["Parts"].empty()) {
            o += "H(";
            parti(r["Hdoc"]["Parts"]);
            o += ')';
        }
    }

    void comando(const Json& c) {
        std::string t = c.value("Type", "");
        if (t == "CallExpr") {
            o += "C(";
            if (c.contains("Assigns"))
                for (const Json& a : c["Assigns"]) assegnazione(a);
            if (c.contains("Args"))
                for (const Json& w : c["Args"]) parola(w);
            o += ')';
        } else if (t == "DeclClause") {
            // A declaration is written as a simple command, because that is what it is in our
            // tree. Its keyword comes as a bare literal without parts, hence the flag that forces
            // one "L".
            o += "C(";
            parola(c["Variant"], true);
            if (c.contains("Args"))
                for (const Json& a : c["Args"]) {
                    // Naked arguments are the ones that are not assignments. One with a Value is
                    // an ordinary word such as "-a"; otherwise there is a Name alone, as in
                    // "declare x", which has no parts and is written as a literal.
                    if (a.value("Naked", false)) {
                        if (a.contains("Value")) parola(a["Value"]);
                        else parola(a["Name"], true);
                    } else {
                        assegnazione(a);
                    }
                }
            o += ')';
        } else if (t == "LetClause") {
            o += "LET";
        } else if (t == "BinaryCmd") {
            int op = c.value("Op", 0);
            stmt(c["X"]);
            // Both sides are written without brackets, so the nesting of the binary nodes
            // disappears and "a | b | c" gives the same flat string as our pipeline. The last
            // alternative takes whatever is not 10, 11 or 12 as "|&".
            o += op == 10 ? "&&" : op == 11 ? "||" : op == 12 ? "|" : "|&";
            stmt(c["Y"]);
        } else if (t == "Block" || t == "Subshell") {
            o += t == "Block" ? "{" : "(";
            stmts(c["Stmts"]);
            o += t == "Block" ? "}" : ")";
        } else if (t == "IfClause") {
            o += "IF(";
            const Json* x = &c;
            bool primo = true;
            // shfmt chains elif and else as nested clauses under Else; the loop flattens them into
            // our list of branches. A final else has an empty or absent Cond and so writes no "?".
            while (x && x->is_object()) {
                if (!primo) o += '|';
                primo = false;
                if (x->contains("Cond") && !(*x)["Cond"].empty()) {
                    stmts((*x)["Cond"]);
                    o += '?';
                }
                stmts((*x)["Then"]);
                x = x->contains("Else") ? &(*x)["Else"] : nullptr;
            }
            o += ')';
        } else if (t == "WhileClause") {
            o += c.value("Until", false) ? "UN(" : "WH(";
            stmts(c["Cond"]);
            o += '?';
            stmts(c["Do"]);
            o += ')';
        } else if (t == "ForClause") {
            const Json& l = c["Loop"];
            // The three expressions of "for ((" are not compared and no "?" is written, as on our
            // side. The other loops write their words first, then "?", then the body.
            if (l.value("Type", "") == "CStyleLoop") {
                o += "FORC(";
            } else {
                o += c.value("Select", false) ? "SEL(" : "FOR(";
                if (l.contains("Items"))
                    for (const Json& w : l["Items"]) parola(w);
                o += '?';
            }
            stmts(c["Do"]);
            o += ')';
        } else if (t == "CaseClause") {
            o += "CASE(";
            parola(c["Word"]);
            if (c.contains("Items"))
                for (const Json& i : c["Items"]) {
                    o += "P(";
                    for (const Json& w : i["Patterns"]) parola(w);
                    o += ')';
                    if (i.contains("Stmts")) stmts(i["Stmts"]);
                }
            o += ')';
        } else if (t == "TestClause") {
            o += "T(";
            test(c["X"]);
            o += ')';
        } else if (t == "ArithmCmd") {
            o += "ARITH";
        } else if (t == "CoprocClause") {
            o += "CO(";
            stmt(c["Stmt"]);
            o += ')';
        } else if (t == "FuncDecl") {
            o += "FN(";
            stmt(c["Body"]);
            o += ')';
        } else if (t == "TimeClause") {
            o += "TIME(";
            if (c.contains("Stmt")) stmt(c["Stmt"]);
            o += ')';
        } else {
            o += "?" + t;
        }
    }

    // Descends to the words and drops the operators, the counterpart of espressione. Whatever is
    // neither binary, unary nor parenthesised is taken as a word.
    void test(const Json& x) {
        std::string t = x.value("Type", "");
        if (t == "BinaryTest") {
            test(x["X"]);
            test(x["Y"]);
        } else if (t == "UnaryTest" || t == "ParenTest") {
            test(x["X"]);
        } else {
            parola(x);
        }
    }

    void assegnazione(const Json& a) {
        o += a.value("Append", false) ? "A+=" : "A=";
        if (a.contains("Value")) parola(a["Value"]);
        if (a.contains("Array")) {
            o += '(';
            if (a["Array"].contains("Elems"))
                for (const Json& e : a["Array"]["Elems"])
                    if (e.contains("Value")) parola(e["Value"]);
            o += ')';
        }
    }

    void parola(const Json& w, bool letterale = false) {
        // A missing Offset counts as 0. The flag is for nodes that are bare literals: they have a
        // position but no Parts, and would otherwise come out with a range and nothing after it.
        if (posizioni) {
            o += "<" + std::to_string(w["Pos"].value("Offset", 0)) + "," + std::to_string(w["End"].value("Offset", 0)) +
                 ">";
        }
        if (letterale) {
            this->letterale();
        } else if (w.contains("Parts")) {
            parti(w["Parts"]);
        }
        o += ' ';
    }

    void letterale() {
        if (!o.empty() && o.back() == 'L') return;
        o += 'L';
    }

    void parti(const Json& ps) {
        for (const Json& p : ps) {
            std::string t = p.value("Type", "");
            if (t == "Lit") {
                letterale();
            } else if (t == "SglQuoted") {
                o += p.value("Dollar", false) ? 'A' : 'S';
            } else if (t == "DblQuoted") {
                o += p.value("Dollar", false) ? "LD(" : "D(";
                if (p.contains("Parts")) parti(p["Parts"]);
                o += ')';
            } else if (t == "ParamExp") {
                o += 'P';
            } else if (t == "CmdSubst") {
                bool prima = posizioni;
                posizioni = posizioni && !p.value("Backquotes", false);
                o += "C[";
                // A substitution without Stmts, one that is empty or holds only a comment, is
                // written as "C[]", the same as our empty list.
                stmts(p.contains("Stmts") ? p["Stmts"] : Json::array());
                o += ']';
                posizioni = prima;
            } else if (t == "ArithmExp") {
                o += 'R';
            } else if (t == "ProcSubst") {
                o += "X[";
                stmts(p.contains("Stmts") ? p["Stmts"] : Json::array());
                o += ']';
            } else if (t == "ExtGlob") {
                o += 'E';
            } else {
                // Writes the name of a kind it does not know. Our form has no such text, so the
                // comparison fails visibly instead of passing over the part.
                o += "?" + t;
            }
        }
    }
};

// Runs a program with `ingresso` on its standard input; its output, or nothing when it
// could not run or failed.
std::optional<std::string> esegui(const std::vector<std::string>& argomenti, const std::string& ingresso) {
    // Searches PATH itself and hands over a full path. argomenti must hold at least the program's
    // name; the rest is passed as its arguments.
    std::string programma;
    std::stringstream percorsi(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
    // The getline comes before the test on programma, so the loop reads one entry more after a
    // match and then stops; the first directory holding an executable of that name wins.
    for (std::string d; std::getline(percorsi, d, ':') && programma.empty();)
        if (access((d + "/" + argomenti[0]).c_str(), X_OK) == 0) programma = d + "/" + argomenti[0];
    // A program that is not found and one that fails give the same empty result. That is why the
    // shfmt test first makes sure shfmt is there: from then on an empty result can be read as a
    // refusal.
    if (programma.empty()) return std::nullopt;
    Prova::Esito e = Prova::esegui(programma, {argomenti.begin() + 1, argomenti.end()}, ingresso);
    if (e.stato != 0) return std::nullopt;
    return e.uscita;
}

bool shfmtPresente() { return esegui({"shfmt", "--version"}, "").has_value(); }

// bash -n parses without running: true when it reads the text without a fault (it
// reports some, those of [[ ]], on its error output only).
bool bashLegge(const std::string& t) {
    // extglob is switched on because our reader takes @(a|b) as a pattern, while bash by default
    // would refuse it with -c. With -n nothing in the text is run.
    Prova::Esito e = Prova::esegui("/bin/bash", {"-O", "extglob", "-n", "-c", t});
    // A zero status is not enough: other error output counts as a refusal. The exception is the
    // warning for a here-document that ends with the text, which bash accepts and our reader takes
    // as an unclosed document.
    return e.stato == 0 && (e.errori.empty() || e.errori.find("warning: here-document") != std::string::npos);
}

// Both readings of one text: nothing when both refuse it, else the two forms.
struct Confronto {
    bool noi = false, loro = false;
    // Each form is filled only when that side read the text, so the strings mean something only
    // together with the two flags.
    std::string nostra, sua;
};

// Both sides get the same bytes, so offsets can be compared directly. A refusal by shfmt is seen
// from its failed exit, which leaves no JSON.
Confronto confronta(const std::string& t) {
    Confronto c;
    Albero a = leggi(t);
    c.noi = a.leggibile();
    auto json = esegui({"shfmt", "-ln", "bash", "--to-json"}, t);
    c.loro = json.has_value();
    if (c.noi) {
        Forma f;
        f.lista(a.radice());
        c.nostra = f.o;
    }
    if (c.loro) {
        FormaShfmt f;
        // The trees are compared in worker threads, where an exception that got out would end the
        // whole program. Turned into text in the form, it becomes an ordinary difference reported
        // with its command.
        try {
            f.stmts(Json::parse(*json)["Stmts"]);
        } catch (const std::exception& e) {
            f.o += std::string("<shfmt's tree not understood: ") + e.what() + ">";
        }
        c.sua = f.o;
    }
    return c;
}

// What one text or batch of texts gave: the counts and the faults found.
struct Esiti {
    size_t confrontati = 0, rifiutati = 0;
    std::vector<std::string> guasti;
};

// One text against shfmt (and bash, where shfmt refuses it).
void confrontaUno(const std::string& t, Esiti& e) {
    Confronto uno = confronta(t);
    if (!uno.loro) {
        // shfmt refuses bash's "((a && b))" (an arithmetic command that fails) and a
        // here-document with no delimiter line: there bash is the judge
        ++e.rifiutati;
        // With shfmt out, the test is whether we and bash agree on readable or not; the structure
        // goes unchecked. Such texts count as refused and not as compared.
        if (uno.noi != bashLegge(t)) e.guasti.push_back("shfmt refuses, and bash and we differ: " + t);
        return;
    }
    // A text shfmt reads and we do not is a fault outright; bash is not asked.
    if (!uno.noi) {
        e.guasti.push_back("shfmt reads what we refuse: " + t);
        return;
    }
    // Where shfmt reads otherwise than bash: a carriage return is a blank for it, and
    // "time" after "|" its keyword (bash runs the program called time).
    if (t.find('\r') != std::string::npos || t.find("| time") != std::string::npos) return;
    if (uno.nostra != uno.sua) e.guasti.push_back(t + "\n  ours:  " + uno.nostra + "\n  shfmt: " + uno.sua);
    ++e.confrontati;
}

// A batch, one text per line, compared at once; halved until the texts that differ are
// found (shfmt starts slowly, and most batches agree whole).
void confrontaLotto(const std::vector<std::string>& testi, size_t da, size_t a, Esiti& e) {
    // A single text gets the full verdict, with its faults recorded. The range must not be empty:
    // halving one of two or more always leaves both halves with something, so the recursion ends
    // here.
    if (a - da == 1) return confrontaUno(testi[da], e);
    std::string insieme;
    // The line feed ends each text so that the next starts a command of its own, and closes the
    // delimiter line of a here-document at the end of a text.
    for (size_t k = da; k < a; ++k) insieme += testi[k] + "\n";
    Confronto c = confronta(insieme);
    // The joined text passes only if both sides read it and agree in full. One bad text fails the
    // batch: from 40 it is tried again as 20 and 20, then 10 and 10, so the cost grows with the
    // number of differing texts and not with the size of the batch.
    if (c.noi && c.loro && c.nostra == c.sua) {
        e.confrontati += a - da;
        return;
    }
    size_t m = da + (a - da) / 2;
    confrontaLotto(testi, da, m, e);
    confrontaLotto(testi, m, a, e);
}

// Slow (a few hundred shfmt runs): labelled as such by its name.
TEST(Sintassi, LentaSameStructureAsShfmt) {
    if (!shfmtPresente()) GTEST_SKIP() << "shfmt is not installed (scripts/setup.sh installs it)";
    std::vector<std::string> testi = corpus();
    const size_t dalCorpus = testi.size();
    for (auto& t : generati(250)) testi.push_back(t);
    const size_t lotto = 40;
    // Hands out the batches: fetch_add gives each thread a different start (0, 40, 80 and so on)
    // without a lock. A start past the end tells the thread to stop, and the end of a batch is cut
    // to the number of texts.
    std::atomic<size_t> prossimo{0};
    // One result per thread, sized beforehand and not resized after, since the threads hold
    // references into it. Each writes to its own element, so no lock is needed.
    std::vector<Esiti> esiti(4);
    std::vector<std::thread> fili;
    for (auto& e : esiti)
        fili.emplace_back([&] {
            for (size_t da; (da = prossimo.fetch_add(lotto)) < testi.size();)
                confrontaLotto(testi, da, std::min(testi.size(), da + lotto), e);
        });
    Esiti tutti;
    for (size_t k = 0; k < fili.size(); ++k) {
        // The results of a thread are read only after its join, which makes its writes visible
        // here. The failures are then reported from the main thread.
        fili[k].join();
        tutti.confrontati += esiti[k].confrontati;
        tutti.rifiutati += esiti[k].rifiutati;
        for (auto& g : esiti[k].guasti) tutti.guasti.push_back(g);
    }
    for (const auto& g : tutti.guasti) ADD_FAILURE() << g;
    std::cout << "[ shfmt ] " << tutti.confrontati << " compared (" << dalCorpus << " in the corpus), "
              << tutti.rifiutati << " refused by shfmt, judged by bash\n";
    // Guards against a run that passes because nearly everything was refused or passed over. The
    // 250 generated texts are meant to reach this even without a corpus.
    EXPECT_GT(tutti.confrontati, 200u);
}

// ---- against today's lexer --------------------------------------------------------------------

// The words of a simple command after quote removal, redirections written as the lexer
// writes them; nothing when a word holds an expansion (the lexer keeps those as written).
std::optional<std::vector<std::string>> paroleDi(const Semplice& s, std::string_view testo) {
    std::vector<std::string> v;
    // Turned off by a part whose value cannot be told without running something, or by an array or
    // index. The command is then given up as a whole, as a partial list of words would look like a
    // real difference.
    bool ok = true;
    // Joins the parts of a word with the quotes removed. It gets itself as an argument because a
    // lambda cannot call itself by name, and it needs to for the parts inside double quotes.
    auto valore = [&](const Fetta<Parte*>& parti, auto& self) -> std::string {
        std::string r;
        for (const Parte* p : parti) {
            switch (p->tipo) {
            case Tipo::letterale:
            case Tipo::glob: r += static_cast<const Letterale*>(p)->testo; break;
            case Tipo::tilde: r += "~" + std::string(static_cast<const Letterale*>(p)->testo); break;
            case Tipo::escape: r += static_cast<const Escape*>(p)->testo; break;
            case Tipo::apici: r += static_cast<const Apici*>(p)->testo; break;
            case Tipo::ansi: r += static_cast<const Ansi*>(p)->testo; break;
            case Tipo::virgolette: r += self(static_cast<const Virgolette*>(p)->parti, self); break;
            case Tipo::extglob:
                r += std::string(1, static_cast<const Extglob*>(p)->operatore) + "(" +
                     std::string(static_cast<const Extglob*>(p)->testo) + ")";
                break;
            default: ok = false;
            }
        }
        return r;
    };
    visita(s, [&](const Nodo& n) {
        // Goes into the command itself; for its children the visitor returns false, so a word is
        // handled once and its parts are left to valore.
        if (&n == &s) return true;
        if (auto* w = come<Parola>(&n)) {
            v.push_back(valore(w->parti, valore));
        } else if (auto* a = come<Assegnazione>(&n)) {
            if (a->array || a->indice) ok = false;
            // The text before the value is copied as written, so name and "=" or "+=" come out
            // unchanged, and the value follows without its quotes: a+='x y' gives "a+=x y".
            // Without a value the whole source is copied.
            v.push_back(std::string(testo.substr(a->posto.da, a->valore ? a->valore->posto.da - a->posto.da
                                                                           : a->posto.a - a->posto.da)) +
                        (a->valore ? valore(a->valore->parti, valore) : ""));
        } else if (auto* r = come<Redirezione>(&n)) {
            // The operator is cut from the source, from the start of the redirection to its
            // target, so a descriptor stays in front: "2>> f" gives "2>>" once the trailing blank
            // is removed.
            std::string op(testo.substr(r->posto.da, r->bersaglio->posto.da - r->posto.da));
            while (!op.empty() && (op.back() == ' ' || op.back() == '\t')) op.pop_back();
            std::string b = r->documento ? std::string(r->documento->delimitatore) : valore(r->bersaglio->parti, valore);
            bool duplica = r->operatore == OperatoreRedirezione::duplicaIngresso ||
                           r->operatore == OperatoreRedirezione::duplicaUscita;
            // A duplication glued to a number or "-" is one word, the rest are two. In "2>&1" the
            // operator has 3 bytes and the target starts at offset 3, so "2>&1" comes out whole;
            // in "2>& 1" the target starts later and the two stay apart.
            bool incollato = duplica && r->bersaglio->posto.da == r->posto.da + op.size() &&
                             b.find_first_not_of("0123456789-") == std::string::npos;
            if (incollato) {
                v.push_back(op + b);
            } else {
                v.push_back(op);
                v.push_back(b);
            }
        }
        return false;
    });
    if (!ok) return std::nullopt;
    return v;
}

// The token stream of today's lexer, read from the tree: words after quote removal,
// redirections as the lexer writes them, and the operators between commands. Line feeds
// and ";" both count as one separator (the lexer keeps every blank line's).
std::vector<std::string> normalizza(std::vector<std::string> v) {
    // Turns line feeds into ";" and keeps one separator where several meet, at the start or after
    // "&" none, and at the end none. The tokens "\n", "a", ";", "\n", "b", "\n" become "a", ";",
    // "b". A quoted word whose value is ";" is treated alike, but both lists pass through here.
    std::vector<std::string> r;
    for (auto& t : v) {
        if (t == "\n") t = ";";
        if (t == ";" && (r.empty() || r.back() == ";" || r.back() == "&")) continue;
        r.push_back(t);
    }
    while (!r.empty() && r.back() == ";") r.pop_back();
    return r;
}

TEST(Sintassi, SameWordsAsTodaysLexer) {
    std::vector<std::string> testi = corpus();
    for (auto& t : generati(400)) testi.push_back(t);
    size_t confrontati = 0;
    for (const auto& t : testi) {
        Albero a = leggi(t);
        auto parole = Lessico::parole(t);
        // the lexer splits some texts bash refuses (a ")" alone, "fi" first); never the reverse
        if (a.leggibile()) {
            // Checked one way only: what we read, the lexer must split. It also guarantees a value
            // for the comparison further down.
            ASSERT_TRUE(parole.has_value()) << t;
        }
        if (!a.leggibile()) continue;
        // Only lists of simple commands without expansions or here-documents: there both
        // must give the same words in the same order.
        bool semplice = true;
        // Rules the whole text out at the first node that does not fit. Returning semplice also
        // keeps the visit from going deeper below it.
        visita(a.radice(), [&](const Nodo& n) {
            if (Comando::di(n.tipo) && n.tipo != Tipo::semplice) semplice = false;
            if (n.tipo == Tipo::parametro || n.tipo == Tipo::sostituzione || n.tipo == Tipo::espansioneAritmetica ||
                n.tipo == Tipo::processo || n.tipo == Tipo::graffe || n.tipo == Tipo::documento)
                semplice = false;
            if (auto* p = come<Pipeline>(&n); p && (p->negata || p->tempo)) semplice = false;
            return semplice;
        });
        if (!semplice) continue;
        std::vector<std::string> nostre;
        for (const Voce* v : a.radice().voci) {
            for (uint32_t k = 0; k < v->pipeline.size() && semplice; ++k) {
                if (k) nostre.push_back(v->connettori[k - 1] == Connettore::e ? "&&" : "||");
                const Pipeline& p = *v->pipeline[k];
                for (uint32_t j = 0; j < p.comandi.size() && semplice; ++j) {
                    if (j) nostre.push_back(p.conErrori[j - 1] ? "|&" : "|");
                    // The cast relies on the visit above, which let through only texts whose
                    // commands are of kind semplice. An empty answer from paroleDi drops the whole
                    // text, not just this command.
                    auto w = paroleDi(static_cast<const Semplice&>(*p.comandi[j]), a.testo());
                    if (!w) semplice = false;
                    else nostre.insert(nostre.end(), w->begin(), w->end());
                }
            }
            if (v->fine == Terminatore::puntoEVirgola || v->fine == Terminatore::aCapo) nostre.push_back(";");
            if (v->fine == Terminatore::sfondo) nostre.push_back("&");
        }
        if (!semplice) continue;
        EXPECT_EQ(normalizza(nostre), normalizza(*parole)) << t;
        ++confrontati;
    }
    std::cout << "[ lexer ] " << confrontati << " compared\n";
    // The filters above drop many texts, so this makes sure enough of them were really compared.
    EXPECT_GT(confrontati, 100u);
}

// ---- bash's own verdict, and random texts -------------------------------------------------

// Fragments and mutations like the lexer's fuzz test.
std::string casuale(std::mt19937& g, const std::vector<std::string>& semi) {
    // The pieces are chosen to open, close and cut constructs at odd places, with invalid UTF-8
    // and a NUL among them. The NUL is built by length, since as a plain string literal it would
    // end the string at once and add nothing.
    static const std::vector<std::string> frammenti = {
        " ", "\t", "\n", "\r\n", ";", ";;", "&", "&&", "|", "||", "|&", "(", ")", "{ ", " }", "'", "\"", "\\", "`",
        "$", "$(", "$((", "))", "${", "}", "$[", "]", "$'", "<", ">", ">>", "2>&1", "&>", ">|", "<<", "<<-", "<<<",
        "<(", ">(", "#", "EOF", "'EOF'", "\tEOF", "cd ", "rm -rf ", "echo ", "if ", "then ", "else ", "fi", "while ",
        "do ", "done", "for x in ", "case ", " in ", "esac", "function f ", "f() ", "time ", "x=1 ", "a=(", "~/",
        "[[ ", " ]]", "{a,b}", "@(", "*", "a", "b", "\xc3\xa9", "\xff", std::string(1, '\0'), "\\\n"};
    auto n = [&](size_t m) { return static_cast<size_t>(g() % m); };
    std::string s;
    // Draws one of three kinds of text: 1 to 30 fragments in a row, a seed command with 1 to 5
    // edits, or up to 99 random bytes. semi must not be empty, as its size is used as a divisor.
    switch (n(3)) {
    case 0:
        for (size_t k = 1 + n(30); k > 0; --k) s += frammenti[n(frammenti.size())];
        break;
    case 1:
        s = semi[n(semi.size())];
        for (size_t k = 1 + n(5); k > 0 && !s.empty(); --k) {
            // The position may be one past the last byte: inserting there appends, while erasing
            // needs a byte to remove and is passed over.
            size_t p = n(s.size() + 1);
            if (n(2)) {
                s.insert(p, frammenti[n(frammenti.size())]);
            } else if (p < s.size()) {
                s.erase(p, 1 + n(3));
            }
        }
        break;
    default:
        for (size_t k = n(100); k > 0; --k) s += static_cast<char>(g() & 0xFF);
    }
    return s;
}

TEST(Sintassi, RandomTextsNeverCrashNorGuess) {
    std::mt19937 g(1218u);
    std::vector<std::string> semi = generati(60);
    double peggiore = 0;
    for (int k = 0; k < 20000; ++k) {
        std::string t = casuale(g, semi);
        auto inizio = std::chrono::steady_clock::now();
        Albero a = leggi(t);
        double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - inizio).count();
        peggiore = std::max(peggiore, s);
        // A limit for each single text, so one slow input is not hidden in the average of 20000.
        // ASSERT ends the test at the first fault and prints the text that caused it.
        ASSERT_LT(s, 0.5) << "too slow: " << t;
        ASSERT_LE(a.eseguibile(), t.size()) << t;
        // Reads the text a second time and checks the ranges also of trees that are partly
        // unreadable, where a node cut off midway would be the likeliest to end outside its text.
        ASSERT_EQ(intervalliDi(t), "") << t;
        (void)descrivi(a);
        // a text the lexer cannot split (a quote or substitution left open) is never read whole
        // A text the lexer cannot split (a quote or substitution left open) is read
        // only when bash reads it too (the lexer also takes "<<" inside "for ((" for a
        // here-document).
        if (!Lessico::parole(t) && a.leggibile()) {
            // The text is printed as JSON so that control characters can be seen. The replace
            // handler is needed because the random bytes are often not valid UTF-8, and dump would
            // otherwise throw.
            ASSERT_TRUE(bashLegge(t)) << Json(t).dump(-1, ' ', false, Json::error_handler_t::replace);
        }
        // what is left unreadable starts where a line does
        if (!a.leggibile() && a.eseguibile() > 0) {
            // The executable part ends right after a line feed, so running it never runs half a
            // line.
            ASSERT_EQ(t[a.eseguibile() - 1], '\n') << t;
        }
    }
    std::cout << "[ fuzz ] slowest " << peggiore * 1000 << " ms\n";
}

// Where bash -n accepts a text we must read it, where it refuses one we must not. A few
// hundred random texts (each one a process).
TEST(Sintassi, BashAgreesOnWhatParses) {
    std::mt19937 g(77u);
    std::vector<std::string> semi = generati(60);
    // Adds commands on the edge between valid and not, so that a small edit often turns one into
    // the other, which is where two parsers are most likely to part.
    for (const char* s : {"echo a; echo (", "a &&", "f() echo", "{ a; } b", "case x in a) b ;; esac"}) semi.push_back(s);
    size_t accordo = 0;
    std::vector<std::string> disaccordi;
    for (int k = 0; k < 250; ++k) {
        std::string t = casuale(g, semi);
        // A program argument ends at its first NUL, so bash would get a shorter text than we read
        // and the verdicts could not be compared.
        if (t.find('\0') != std::string::npos) continue;
        bool legge = bashLegge(t);
        bool nostro = leggi(t).leggibile();
        // bash reads the body of a backquote, and a "$((" that is no arithmetic, only when
        // it runs them: a broken one fails then, alone. We read them at once and call the
        // whole command unreadable, which hides nothing.
        if (legge && !nostro && (t.find('`') != std::string::npos || t.find("$((") != std::string::npos)) continue;
        if (legge == nostro) {
            // Differences are gathered and reported after the loop, so one run shows them
            // together. Texts passed over above count neither as agreement nor as difference.
            ++accordo;
        } else {
            disaccordi.push_back((legge ? "bash reads, we refuse: " : "bash refuses, we read: ") +
                                 Json(t).dump(-1, ' ', false, Json::error_handler_t::replace));
        }
    }
    for (const auto& d : disaccordi) ADD_FAILURE() << d;
    std::cout << "[ bash -n ] " << accordo << " agree\n";
}

} // namespace
