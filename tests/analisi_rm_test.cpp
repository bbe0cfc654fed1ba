// The analysis of rm commands: which deletions need the user, with which reason,
// sentence and targets.
#include <gtest/gtest.h>

#include "controlli.h"
#include "controllo.h"
#include "lingua.h"
#include "percorsi.h"
#include "supporto.h"

using Prova::Ambiente;

namespace {

// A made-up home /w with its projects folder: nothing here touches the disk, and no
// path lies in a temporary folder (which would never be a risk).
class AnalisiRm : public ::testing::Test {
protected:
    // Held by pointer so that SetUp can build it and TearDown can end it at a chosen moment,
    // before the home is forgotten again.
    std::unique_ptr<Ambiente> env;
    // The working folder handed to Controlli::valuta in nearly every test. Relative targets
    // resolve against it, so ../x becomes /w/Projects/x, and its last component, app, is the
    // project name that the expected sentences quote.
    const std::string progetto = "/w/Projects/app";
    void SetUp() override {
        // Must come before the home is forgotten, so that the next lookup sees /w. The tables
        // expect both ~ and $HOME to come out as /w, although SENTORA_CASA is the variable set
        // here.
        env = std::make_unique<Ambiente>(std::map<std::string, std::optional<std::string>>{
            {"SENTORA_CASA", "/w"}, {"SENTORA_CARTELLA_PROGETTI", "/w/Projects"}});
        Percorsi::dimenticaCasaPerProve();
        // 1 selects Italian, the language of most expected sentences; 0 selects English. Fixing it
        // here keeps the results independent of the machine's language.
        Lingua::impostaPerProve(1);
    }
    // GoogleTest runs this even when an ASSERT has left the test early, so tests may switch the
    // language and not put it back. The environment goes first and the home is forgotten last,
    // otherwise /w could reach a later test.
    void TearDown() override {
        Lingua::impostaPerProve(-1);
        env.reset();
        Percorsi::dimenticaCasaPerProve();
    }
};

// Expected when no target can be worked out. One target known to lie outside outranks it: "rm ../x
// $DIR" expects the outside reason and names just /w/Projects/x.
const std::string nonVerificabile = "cancellazione con percorso non verificabile";
// Targets with this reason are listed as absolute paths, without those inside the project and
// without repeats: "rm a ../x ../y ../x" gives /w/Projects/x and /w/Projects/y.
const std::string fuori = "cancellazione fuori dal progetto";
// Also covers folders above the project, such as / or ~/Projects. "rm -rf *" run in the project
// counts as deleting the project folder itself.
const std::string intero = "cancellazione dell'intero progetto";

struct Caso {
    std::string comando;
    std::string motivo; // "" for no risk
    // Compared in order, and ignored when motivo is empty. A target that can't be resolved appears
    // as its text in the command, with an ellipsis replacing the inner part of an expansion:
    // "${NESSUNA:-$HOME}/x" is shown as "${NESSUNA…}/x".
    std::vector<std::string> bersagli;
};

} // namespace

// Each row is judged from the project folder, but a cd in the line moves the base for what
// follows. In "(cd /opt; rm x); rm y" the first target is /opt/x, and y is back inside the project
// because the parentheses end the cd. After "cd $X" a relative target becomes unknown, while an
// absolute one such as /opt/x can still be judged.
TEST_F(AnalisiRm, TabellaDeiComandi) {
    // A variable the line never sets is unknown, so its default can't be relied on; "unset N"
    // first makes ${N:-$HOME} certain to be /w. Substitutions are unknown too, except $(pwd):
    // "X=$(pwd)/.." followed by "$X"/x gives /w/Projects/app/../x, that is /w/Projects/x. With ln
    // -s /opt src, cd src leads to /opt, so ../build is /build.
    const Caso casi[] = {
        // inside the project
        {"rm -rf build", "", {}},
        {"rm src/*.o", "", {}},
        {"rm -rf", "", {}},
        {"rm -- -x", "", {}},
        {"rm -f -- -x --", "", {}},
        // outside
        {"rm -rf ../other", fuori, {"/w/Projects/other"}},
        {"rm a ../x ../y ../x", fuori, {"/w/Projects/x", "/w/Projects/y"}},
        {"rm -f -- ../-x --", fuori, {"/w/Projects/-x"}},
        {"rm -rf ~/other", fuori, {"/w/other"}},
        {"rm -rf /tmpfoo", fuori, {"/tmpfoo"}},
        {"git rm ../x", fuori, {"/w/Projects/x"}},
        {"sudo rm ../x", fuori, {"/w/Projects/x"}},
        {"/bin/rm ../x", fuori, {"/w/Projects/x"}},
        {"rm a; rm ../b", fuori, {"/w/Projects/b"}},
        {"(cd /opt; rm x); rm y", fuori, {"/opt/x"}},
        {"cd $X && rm -rf /opt/x", fuori, {"/opt/x"}},
        {"echo $(rm -f ../x)", fuori, {"/w/Projects/x"}},
        {"bash -c 'rm -rf ../x'", fuori, {"/w/Projects/x"}},
        // variables the line or the environment tells
        {"rm -rf \"$HOME\"/x", fuori, {"/w/x"}},
        {"rm -rf \"$HOME/Projects/app/dist\"", "", {}},
        {"p=~/x; rm -rf \"$p\"", fuori, {"/w/x"}},
        {"d=build; rm -rf \"$d\"", "", {}},
        // a value from a substitution replaces the known one: the variable is unknown again
        {"d=build; d=$(dirname \"$f\"); rm -rf \"$d\"", nonVerificabile, {"\"$d\""}},
        {"rm -rf \"${NESSUNA:-$HOME}/x\"", nonVerificabile, {"\"${NESSUNA\u2026}/x\""}},
        {"unset N; rm -rf \"${N:-$HOME}/x\"", fuori, {"/w/x"}},
        {"unset N; rm -rf \"${N-/opt}/x\"", fuori, {"/opt/x"}},
        {"N=; rm -rf \"${N-/opt}/x\"", fuori, {"/x"}},
        // set but empty: ":-" takes the word, "-" keeps the empty value
        {"N=; rm -rf ~/${N:-Notes}", fuori, {"/w/Notes"}},
        {"N=; rm -rf /w/Projects/app/${N:-build}", "", {}},
        {"N=; rm -rf /w/Projects/app/${N-build}", intero, {"/w/Projects/app"}},
        {"N=x; rm -rf /w/Projects/app/${N-build}", "", {}},
        {"rm -rf \"${N:=/opt}\"/x && rm -rf \"$N/y\"", nonVerificabile, {"\"${N\u2026}\"/x"}},
        {"unset N; rm -rf \"${N:=/opt}/x\" && rm \"$N/y\"", fuori, {"/opt/x", "/opt/y"}},
        {"unset N; echo \"${N:=/opt}\" && rm \"$N/y\"", fuori, {"/opt/y"}},
        // padding that bash reads as the same command
        {"timeout 5 rm -rf ../x", fuori, {"/w/Projects/x"}},
        {"timeout -s KILL 5 rm -rf ../x", fuori, {"/w/Projects/x"}},
        {"nice -n 1 rm ../x", fuori, {"/w/Projects/x"}},
        {"sudo -u root rm ../x", fuori, {"/w/Projects/x"}},
        {"env -u A B=1 rm ../x", fuori, {"/w/Projects/x"}},
        {"2>/dev/null rm ../x", fuori, {"/w/Projects/x"}},
        {"r''m ../x", fuori, {"/w/Projects/x"}},
        {"rm \\\n ../x", fuori, {"/w/Projects/x"}},
        {"strace -f rm ../x", fuori, {"/w/Projects/x"}},
        // git rm deletes in the work tree, unless --cached
        {"git rm -r --cached .", "", {}},
        {"git rm -r .", intero, {"/w/Projects/app"}},
        {"git -C . rm ../x", fuori, {"/w/Projects/x"}},
        // the whole project, or a folder holding it
        {"rm -rf *", intero, {"/w/Projects/app"}},
        {"rm -rf .", intero, {"/w/Projects/app"}},
        {"rm -rf ~", intero, {"/w"}},
        {"rm -rf /", intero, {"/"}},
        {"rm -rf ~/Projects", intero, {"/w/Projects"}},
        // targets nobody can work out
        {"rm ../x $DIR", fuori, {"/w/Projects/x"}},
        {"X=$(pwd) && rm -rf \"$X\"/x", "", {}},
        {"X=$(pwd)/.. && rm -rf \"$X\"/x", fuori, {"/w/Projects/x"}},
        {"rm `cat list`", nonVerificabile, {"$(\u2026)"}},
        {"cd $X && rm -rf build", nonVerificabile, {"build"}},
        {"cd - && rm x", nonVerificabile, {"x"}},
        // a folder the line enters is followed as written, a link the line makes included
        {"cd src && rm -rf ../build", "", {}},
        {"ln -s /opt src && cd src && rm -rf ../build", fuori, {"/build"}},
        {"cd src/lib && rm ../../../x", fuori, {"/w/Projects/x"}},
        {"git ls-files | xargs rm -f", nonVerificabile, {"xargs rm -f"}},
        {"parallel rm ::: a b", "", {}},
        {"parallel rm ::: a ../b", fuori, {"/w/Projects/b"}},
        {"ls | parallel rm", nonVerificabile, {"parallel rm"}},
        // what find picks below a starting point inside the project
        {"find build -name '*.o' -print0 | xargs -0 rm -f", "", {}},
        {"find ../other -name '*.o' -print0 | xargs -0 rm -f", fuori, {"/w/Projects/other"}},
        {"find -L build -print0 | xargs -0 rm -f", nonVerificabile, {"xargs rm -f"}},
        // find deletes below its starting points
        {"find . -name '*.o' -exec rm {} \\;", "", {}},
        {"find /tmp -execdir rm -f {} +", "", {}},
        {"find src build -name '*.o' -delete", "", {}},
        {"find ../other -name '*.o' -exec rm {} \\;", fuori, {"/w/Projects/other"}},
        {"find -L ~ -name '*.pyc' -delete", fuori, {"/w"}},
        {"find . -name '*.o' -exec sh -c 'rm \"$1\"' _ {} \\;", nonVerificabile, {"\"$1\""}},
        {"find ~ -name '*.o'", "", {}},
        // temporary folders are never a risk
        {"rm -rf /tmp/build", "", {}},
        {"rm -rf /tmp", "", {}},
        {"rm -rf /private/var/folders/ab/x", "", {}},
        {"rm -rf /var/tmp/cache", "", {}},
        {"cd /tmp && rm -rf x", "", {}},
        // other programs that delete are judged on what they remove
        {"rmdir ../x", fuori, {"/w/Projects/x"}},
        {"unlink ../x", fuori, {"/w/Projects/x"}},
        {"unlink x", "", {}},
        {"git -C ../other clean -fdx", fuori, {"/w/Projects/other"}},
        {"git --work-tree=/srv/site clean -f", fuori, {"/srv/site"}},
        {"git -C ../other clean -n", "", {}},
        {"git clean -fdx", "", {}},
        {"rsync -a --delete src/ ../other/", fuori, {"/w/Projects/other"}},
        {"rsync -a src/ ../other/", "", {}},
        {"shred -u ../x", fuori, {"/w/Projects/x"}},
        // overwritten in place: lost as surely as deleted
        {"shred ../x", fuori, {"/w/Projects/x"}},
        {"shred build/x", "", {}},
        {"echo rm", "", {}},
    };
    // The EXPECT checks let the loop go on, so one run can report several wrong rows; the command
    // in each message tells which row failed.
    for (const Caso& c : casi) {
        auto r = Controlli::valuta(c.comando, progetto);
        if (c.motivo.empty()) {
            EXPECT_FALSE(r) << c.comando << " -> " << (r ? r->motivo : "");
            // A row without risk has an empty result, so the checks below, which dereference r,
            // must not run.
            continue;
        }
        // ASSERT rather than EXPECT because the next lines dereference r. A missing risk therefore
        // ends the test and the later rows are not tried.
        ASSERT_TRUE(r) << c.comando;
        EXPECT_EQ(r->motivo, c.motivo) << c.comando;
        EXPECT_EQ(r->bersagli, c.bersagli) << c.comando;
        // The result carries the whole line as given, not just the part that deletes: for "echo
        // $(rm -f ../x)" it includes the echo.
        EXPECT_EQ(r->comando, c.comando) << c.comando;
        // These deletions report their paths through bersagli alone; cartelle stays empty even
        // when the target is a folder.
        EXPECT_TRUE(r->cartelle.empty()) << c.comando;
    }
}

TEST_F(AnalisiRm, FrasiEdEffetti) {
    // An empty effetto means that the row leaves the effect unchecked, not that the effect should
    // be empty.
    struct Frasi { std::string comando, frase, effetto; };
    // The noun follows the target: /etc is named as a folder, a path that doesn't exist as a file,
    // and two targets as a count. These rows therefore need a machine that has /etc. The last two
    // share the sentence and differ in the effect, which says whether the path or the change of
    // folder is unknown.
    const Frasi casi[] = {
        {"rm /etc", "cancellare una cartella fuori dal progetto app",
         "Sta lavorando su app ma vuole cancellare altrove. A volte è giusto (file di configurazione, altri "
         "progetti), a volte è un errore. Le cancellazioni non passano dal cestino."},
        {"rm /etc/sentora-manca-di-sicuro", "cancellare un file fuori dal progetto app", ""},
        {"rm ../a ../b", "cancellare 2 file fuori dal progetto app", ""},
        {"rm -rf *", "cancellare l'intero progetto app o una cartella che lo contiene",
         "Andrebbe perso tutto il progetto, senza cestino."},
        {"rm $X", "cancellare qualcosa in un percorso che non si può verificare",
         "Il percorso dipende da una variabile: non si sa cosa verrebbe cancellato. Le cancellazioni non "
         "passano dal cestino."},
        {"cd $X; rm y", "cancellare qualcosa in un percorso che non si può verificare",
         "Il comando cambia cartella in un modo che non si può calcolare: non si sa cosa verrebbe "
         "cancellato. Le cancellazioni non passano dal cestino."},
    };
    for (const Frasi& c : casi) {
        auto r = Controlli::valuta(c.comando, progetto);
        ASSERT_TRUE(r) << c.comando;
        EXPECT_EQ(r->frase, c.frase) << c.comando;
        if (!c.effetto.empty()) {
            EXPECT_EQ(r->effetto, c.effetto) << c.comando;
        }
    }

    // The same command as in the Italian table, now in English: the sentence and the effect change
    // with the language, the reason does not.
    Lingua::impostaPerProve(0);
    auto r = Controlli::valuta("rm ../a ../b", progetto);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->motivo, fuori) << "the reason tag stays Italian";
    EXPECT_EQ(r->frase, "delete 2 files outside the project app");
    EXPECT_EQ(r->effetto, "It's working on app but wants to delete something elsewhere. Sometimes that's right "
                          "(configuration files, other projects), sometimes it's a mistake. Deletions don't go "
                          "to the Trash.");
    r = Controlli::valuta("rm -rf /", progetto);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->frase, "delete the whole project app or a folder that contains it");
    r = Controlli::valuta("rm /etc", progetto);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->frase, "delete a folder outside the project app");
}

// Passing /w as the working folder makes home and project the same path. Being below the working
// folder is then not enough to count as inside: notes resolves to /w/notes and is still reported.
TEST_F(AnalisiRm, LaCasaComeCartellaDiLavoro) {
    // The home is its own root: only rm -rf ~ is the whole project, anything else in it
    // lies outside.
    auto r = Controlli::valuta("rm -rf ~", "/w");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->motivo, intero);
    r = Controlli::valuta("rm -rf notes", "/w");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->motivo, fuori);
    EXPECT_EQ(r->bersagli, std::vector<std::string>{"/w/notes"});
    // The project name is again the last component of the working folder, here w. The target is
    // called a file in spite of -rf, because the command's options don't decide the noun.
    EXPECT_EQ(r->frase, "cancellare un file fuori dal progetto w");
    // The exception for temporary folders also holds when the home is the project.
    EXPECT_FALSE(Controlli::valuta("rm -rf /tmp/x", "/w"));
}

// The line is cut at the break: whole lines before the open quote are judged as usual, so ../x
// keeps its exact target and reason.
TEST_F(AnalisiRm, VirgoletteNonChiuse) {
    // The shell still runs the whole lines before the broken one.
    auto r = Controlli::valuta("rm -rf ../x\necho 'oops", progetto);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->motivo, fuori);
    EXPECT_EQ(r->bersagli, std::vector<std::string>{"/w/Projects/x"});

    // An rm in the broken part cannot be judged.
    struct Caso { std::string comando; bool rischio; std::vector<std::string> bersagli; };
    // What counts is whether rm appears in the broken part. "echo 'rm" is a risk even though rm is
    // only quoted text, while "git commit -m 'fix" is not. In the last row the rm stands in a
    // whole line and stays inside the project, so the open quote after it adds no risk.
    const Caso casi[] = {
        // nothing of the broken part can be named as a target
        {"ls\nrm -rf 'build", true, {}},
        {"rm -rf \"../x y", true, {}},
        {"echo ok\necho 'x\nrm -f a; ls", true, {}},
        {"echo 'rm", true, {}},
        // a substitution left open is a syntax error: bash runs nothing of that line
        {"echo $(rm -rf ../x", false, {}},
        {"echo `rm -rf ../x", true, {}},
        {"git commit -m 'fix", false, {}},
        {"rm -rf build\necho \"done", false, {}},
    };
    for (const Caso& c : casi) {
        auto r = Controlli::valuta(c.comando, progetto);
        // Comparing has_value checks both directions, a missed risk and a false one, and makes it
        // certain that r holds a value once the next line has passed.
        ASSERT_EQ(r.has_value(), c.rischio) << c.comando;
        if (!r) continue;
        EXPECT_EQ(r->motivo, nonVerificabile) << c.comando;
        EXPECT_EQ(r->bersagli, c.bersagli) << c.comando;
        EXPECT_EQ(r->effetto, "Il comando ha delle virgolette non chiuse: non si sa su quali percorsi agirebbe. "
                              "Le cancellazioni non passano dal cestino.");
    }
}

// One reason and one sentence cover every target that can't be known; the effect alone tells the
// causes apart: another command picking the files, an open quote, a variable, or an unknown
// folder.
TEST_F(AnalisiRm, BersagliCheNessunoPuoConoscere) {
    // italiano goes straight to Lingua::impostaPerProve and also picks the expected sentence, so
    // it must be 1 or 0.
    struct Caso { int italiano; std::string comando, effetto; };
    const Caso casi[] = {
        {1, "ls | xargs rm",
         "I file da cancellare li sceglie un altro comando (xargs, parallel, find) mentre gira: non si sa cosa "
         "verrebbe cancellato. Le cancellazioni non passano dal cestino."},
        {0, "ls | xargs rm",
         "The files to delete are picked by another command (xargs, parallel, find) while it runs: there's no way "
         "to know what would be deleted. Deletions don't go to the Trash."},
        {0, "rm 'x", "The command has an unclosed quote: there's no way to know which paths it would act on. "
                     "Deletions don't go to the Trash."},
        {0, "rm $X", "The path depends on a variable: there's no way to know what would be deleted. Deletions don't "
                     "go to the Trash."},
        {0, "cd $X; rm y", "The command changes folder in a way that can't be worked out: there's no way to know what "
                           "would be deleted. Deletions don't go to the Trash."},
    };
    for (const Caso& c : casi) {
        // Set for each row, before the command is judged, because the table mixes languages and
        // the texts are made in the one then in force.
        Lingua::impostaPerProve(c.italiano);
        auto r = Controlli::valuta(c.comando, progetto);
        ASSERT_TRUE(r) << c.comando;
        EXPECT_EQ(r->motivo, nonVerificabile);
        EXPECT_EQ(r->frase, c.italiano ? "cancellare qualcosa in un percorso che non si può verificare"
                                       : "delete something in a path that can't be checked");
        EXPECT_EQ(r->effetto, c.effetto) << c.comando;
    }
}
