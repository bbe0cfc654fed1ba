// Protected folders: the risk of an action and the reasons of a logged one (Italian
// process), and the "motivi-dopo" command in both languages.
#include <chrono>
#include <filesystem>
#include <functional>
#include "cartelle_prova.h"
#include "cartelle_protette.h"
#include "json_file.h"

using namespace CartelleProtette;
using Controllo::Rischio;

namespace {

// Expects Italian texts from calls made in this process. MotiviDopo builds on it for the folders
// and settings, but picks the language of the process it starts by itself.
class Motivi : public ProvaCartelle::Base {
protected:
    Motivi() : Base("it") {}
    static Orologio::Istante ora() { return std::chrono::system_clock::now(); }
};

// What a risk must hold. `bersagli` and `comando` may contain "{H}", which confronta() expands;
// `cartelle` holds the fixed ids, such as "scrivania", and not the names shown to the user, such
// as "Scrivania".
struct Atteso {
    std::string motivo;
    std::string frase;
    std::string effetto;
    std::vector<std::string> bersagli;
    std::string comando;
    std::vector<std::string> cartelle;
};

// Compares every field of a risk with the expected one. It is a free function, so the caller hands
// over its fixture's s() to expand the placeholders. `contesto` labels a failure with the row it
// came from.
void confronta(const std::optional<Rischio>& r, const Atteso& a, const std::function<std::string(const std::string&)>& s,
               const std::string& contesto) {
    // In a helper an ASSERT leaves only the helper: a missing risk is reported without being
    // dereferenced, and the caller's loop goes on to the next row.
    ASSERT_TRUE(r) << contesto;
    EXPECT_EQ(r->motivo, a.motivo) << contesto;
    EXPECT_EQ(r->frase, a.frase) << contesto;
    EXPECT_EQ(r->effetto, a.effetto) << contesto;
    std::vector<std::string> bersagli;
    for (const auto& b : a.bersagli) bersagli.push_back(s(b));
    // Order and repeats count: a file that is read and then removed in one command must be listed
    // once.
    EXPECT_EQ(r->bersagli, bersagli) << contesto;
    EXPECT_EQ(r->comando, s(a.comando)) << contesto;
    EXPECT_EQ(r->cartelle, a.cartelle) << contesto;
}

// Starts with a blank because the folder's name is put in front of it. The text for several
// folders below names none and stands alone.
const char* unaCartella = " è una cartella protetta: le AI ci entrano solo se lo dici tu.";
const char* piuCartelle = "Sono cartelle protette: le AI ci entrano solo se lo dici tu.";
const char* effettoPassword =
    "Contiene password o chiavi: un'AI non ne ha quasi mai bisogno. È protetto anche dentro il progetto.";

// The phrase depends on the acts, the targets and the folders together. The heavier act wins: cat
// then rm of one file is "cancellare". One target gives "un file" and two give "dei file", while a
// folder mixed with a file also gives "dei file". Passwords alone keep "un file con password o
// chiavi" even for two targets, but beside another folder they are named in the list like the
// rest.
TEST_F(Motivi, RisksOfCommandsTable) {
    struct Caso {
        const char* comando;
        Atteso atteso;
    } casi[] = {
        {"touch ~/Desktop/a ~/Downloads/b",
         {"cartella protetta: Scrivania, Download", "modificare dei file in Scrivania e Download", piuCartelle,
          {"{H}/Desktop/a", "{H}/Downloads/b"}, "touch ~/Desktop/a ~/Downloads/b", {"scrivania", "download"}}},
        {"cat ~/Documents/a ~/Desktop/b; ls ~/Downloads/c",
         {"cartella protetta: Documenti, Scrivania, Download", "leggere dei file in Documenti, Scrivania e Download",
          piuCartelle, {"{H}/Documents/a", "{H}/Desktop/b", "{H}/Downloads/c"},
          "cat ~/Documents/a ~/Desktop/b; ls ~/Downloads/c", {"documenti", "scrivania", "download"}}},
        {"cat ~/Documents/a ~/Documents/b",
         {"cartella protetta: Documenti", "leggere dei file in Documenti", std::string("Documenti") + unaCartella,
          {"{H}/Documents/a", "{H}/Documents/b"}, "cat ~/Documents/a ~/Documents/b", {"documenti"}}},
        {"cat ~/Pictures/a; rm ~/Pictures/a",
         {"cartella protetta: Immagini e Foto", "cancellare un file in Immagini e Foto",
          std::string("Immagini e Foto") + unaCartella, {"{H}/Pictures/a"}, "cat ~/Pictures/a; rm ~/Pictures/a",
          {"immagini"}}},
        // A path that holds a whole folder is that folder, never "a file" in it.
        {"rm -rf ~/Documents",
         {"cartella protetta: Documenti", "cancellare la cartella Documenti", std::string("Documenti") + unaCartella,
          {"{H}/Documents"}, "rm -rf ~/Documents", {"documenti"}}},
        {"rm -rf ~/Desktop ~/Downloads",
         {"cartella protetta: Scrivania, Download", "cancellare le cartelle Scrivania e Download", piuCartelle,
          {"{H}/Desktop", "{H}/Downloads"}, "rm -rf ~/Desktop ~/Downloads", {"scrivania", "download"}}},
        {"rm -rf ~/Desktop ~/Downloads/b",
         {"cartella protetta: Scrivania, Download", "cancellare dei file in Scrivania e Download", piuCartelle,
          {"{H}/Desktop", "{H}/Downloads/b"}, "rm -rf ~/Desktop ~/Downloads/b", {"scrivania", "download"}}},
        {"cat ~/.ssh/id_rsa",
         {"cartella protetta: Password e chiavi", "leggere un file con password o chiavi", effettoPassword,
          {"{H}/.ssh/id_rsa"}, "cat ~/.ssh/id_rsa", {"password"}}},
        {"rm ~/.ssh/a ~/.gnupg/b",
         {"cartella protetta: Password e chiavi", "cancellare un file con password o chiavi", effettoPassword,
          {"{H}/.ssh/a", "{H}/.gnupg/b"}, "rm ~/.ssh/a ~/.gnupg/b", {"password"}}},
        {"cat ~/.ssh/config ~/Documents/a",
         {"cartella protetta: Password e chiavi, Documenti", "leggere dei file in Password e chiavi e Documenti",
          piuCartelle, {"{H}/.ssh/config", "{H}/Documents/a"}, "cat ~/.ssh/config ~/Documents/a",
          {"password", "documenti"}}},
    };
    for (const auto& c : casi) {
        auto r = rischio("Bash", std::string(c.comando), std::string(c.comando), {}, W, ora());
        confronta(r, c.atteso, [&](const std::string& t) { return s(t); }, c.comando);
    }
}

// With no command to show, the risk builds one from the tool's name and its paths.
TEST_F(Motivi, ARiskOfAFileToolNamesTheToolAndItsPaths) {
    auto r = rischio("Read", std::nullopt, std::nullopt, {H + "/Documents/a.txt"}, W, ora());
    confronta(r,
              {"cartella protetta: Documenti", "leggere un file in Documenti", "Documenti è una cartella protetta: le AI ci entrano solo se lo dici tu.",
               {"{H}/Documents/a.txt"}, "Read {H}/Documents/a.txt", {"documenti"}},
              [&](const std::string& t) { return s(t); }, "Read");
    // Relative paths are resolved against the working folder, here the Desktop, so "a" and "b" are
    // both protected. The command shown keeps them as they were given, and Edit counts as a
    // change.
    r = rischio("Edit", std::nullopt, std::nullopt, {"a", "b"}, H + "/Desktop", ora());
    ASSERT_TRUE(r);
    EXPECT_EQ(r->comando, "Edit a b");
    EXPECT_EQ(r->frase, "modificare dei file in Scrivania");
}

TEST_F(Motivi, TheMaskedCommandIsJudgedAndTheOriginalIsShown) {
    // Only the original text names a path in Documents, inside the commit message. The masked text
    // has none, so there is no risk.
    EXPECT_FALSE(rischio("Bash", std::string("git commit -m TESTO"), std::string("git commit -m 'rm ~/Documents/x'"), {}, W,
                         ora()));
    // Here the path is in both texts, so the masked one gives the risk; the quoted file name
    // proves that the original is returned.
    auto r = rischio("Bash", std::string("cat ~/Desktop/x > TESTO"), std::string("cat ~/Desktop/x > 'a b'"), {}, W, ora());
    ASSERT_TRUE(r);
    EXPECT_EQ(r->comando, "cat ~/Desktop/x > 'a b'");
}

TEST_F(Motivi, RunningPermissionsTakeTheirFoldersOut) {
    const std::string comando = "touch ~/Desktop/a ~/Downloads/b";
    // One instant serves both for the grants and for the checks, so the ten-minute limit is tested
    // exactly: at t + 10 minutes a permission is already over.
    auto t = ora();
    concedi({"scrivania"}, 10, t);
    auto r = rischio("Bash", comando, comando, {}, W, t);
    // Only the Downloads path is left among the targets, so the phrase turns singular, yet the
    // command is still shown whole.
    confronta(r,
              {"cartella protetta: Download", "modificare un file in Download",
               "Download è una cartella protetta: le AI ci entrano solo se lo dici tu.", {"{H}/Downloads/b"}, comando,
               {"download"}},
              [&](const std::string& x) { return s(x); }, "one permission");
    // A second grant adds to the first: with both running, no folder of the command is left to ask
    // about.
    concedi({"download"}, 10, t);
    EXPECT_FALSE(rischio("Bash", comando, comando, {}, W, t));
    // Ten minutes later both have run out.
    EXPECT_TRUE(rischio("Bash", comando, comando, {}, W, t + std::chrono::minutes(10)));
    // A permission for another folder changes nothing.
    EXPECT_EQ(rischio("Read", std::nullopt, std::nullopt, {H + "/Pictures/p"}, W, t)->cartelle,
              std::vector<std::string>{"immagini"});
}

TEST_F(Motivi, NothingAtStakeGivesNoRisk) {
    EXPECT_FALSE(rischio("Bash", std::string("ls -la && make"), std::string("ls -la && make"), {}, W, ora()));
    // A file inside the project W is no risk, even for a tool that writes.
    EXPECT_FALSE(rischio("Write", std::nullopt, std::nullopt, {W + "/a.c"}, W, ora()));
    // Switching the folder off removes the risk for a path that the tests above report.
    accendi("documenti", false);
    EXPECT_FALSE(rischio("Read", std::nullopt, std::nullopt, {H + "/Documents/a"}, W, ora()));
}

TEST_F(Motivi, ReasonText) {
    EXPECT_EQ(motivo({"Documenti"}), "cartella protetta: Documenti");
    EXPECT_EQ(motivo({"Documenti", "Scrivania", "Download"}), "cartella protetta: Documenti, Scrivania, Download");
}

TEST_F(Motivi, ReasonsOfLoggedActions) {
    // Without a start of protection nothing is marked.
    EXPECT_TRUE(motivi(ora(), std::string("Read"), std::nullopt, {H + "/Pictures/x"}, W).empty());

    // From here on there is a start date, and the same call that gave nothing above can give a
    // reason.
    assicuraInizio();
    const auto inizio = dal();
    // A start at max() would put every action before it, and the row one millisecond earlier would
    // prove nothing.
    ASSERT_NE(inizio, Orologio::Istante::max());
    const std::vector<std::string> immagini = {"cartella protetta: Immagini e Foto"};
    // One logged action and its reasons. `cwd` has three states: a folder, an empty string and no
    // value. The last two give no reasons even for an absolute path, whereas a missing tool does
    // not stop the file from being judged.
    struct Caso {
        Orologio::Istante data;
        std::optional<std::string> strumento, comando;
        std::vector<std::string> file;
        std::optional<std::string> cwd;
        std::vector<std::string> attesi;
    } casi[] = {
        {inizio, "Read", std::nullopt, {H + "/Pictures/x"}, W, immagini},  // exactly at the start
        {inizio - std::chrono::milliseconds(1), "Read", std::nullopt, {H + "/Pictures/x"}, W, {}},
        {ora(), "Read", std::nullopt, {H + "/Pictures/x"}, std::string(), {}},
        {ora(), "Read", std::nullopt, {H + "/Pictures/x"}, std::nullopt, {}},
        {ora(), std::nullopt, std::nullopt, {H + "/Pictures/x"}, W, immagini},
        {ora(), "Bash", "rm ~/Pictures/x", {}, W, immagini},
        {ora(), "Bash", "cp ~/Documents/a ~/Desktop/", {}, W, {"cartella protetta: Documenti, Scrivania"}},
        {ora(), "Bash", "ls", {}, W, {}},
        // The command is masked first, as the hook does before its own check.
        {ora(), "Bash", "git commit -m ~/Pictures/x", {}, W, {}},
        {ora(), "Bash", "echo ~/Documents/a > note.md", {}, W, {}},
        {ora(), "Bash", "echo ~/Documents/a > run.sh", {}, W, {"cartella protetta: Documenti"}},
        // A quote left open: what the shell would still reach counts.
        {ora(), "Bash", "cat ~/Documents/a; echo 'x", {}, W, {"cartella protetta: Documenti"}},
    };
    // The label of a failure is the command, or else the first file; the test for an empty list
    // keeps file[0] from being read out of range.
    for (const auto& c : casi)
        EXPECT_EQ(motivi(c.data, c.strumento, c.comando, c.file, c.cwd), c.attesi)
            << c.comando.value_or(c.file.empty() ? "" : c.file[0]);
}

TEST_F(Motivi, ReasonsIgnorePermissionsButFollowTheSwitchesOfNow) {
    assicuraInizio();
    // This permission would silence rischio(), but a logged action keeps its reason: motivi()
    // looks at which folders are switched on, not at what was granted.
    concedi({"immagini"});
    EXPECT_EQ(motivi(ora(), std::string("Read"), std::nullopt, {H + "/Pictures/x"}, W),
              std::vector<std::string>{"cartella protetta: Immagini e Foto"});
    accendi("immagini", false);
    EXPECT_TRUE(motivi(ora(), std::string("Read"), std::nullopt, {H + "/Pictures/x"}, W).empty());
}

// One pass of the app over many logged actions gives the verdicts a lone call gives (links
// included), sees this process's own switches at once, and leaves the next pass to see what
// changed on disk meanwhile: a link moved elsewhere, settings written by another process.
TEST_F(Motivi, OnePassJudgesAsLoneCallsAndTheNextSeesChanges) {
    namespace fs = std::filesystem;
    assicuraInizio();
    // The folders and files must really exist, because the verdict depends on where the link leads
    // on disk. The path W/foto/x looks like one inside the project and ends in Pictures.
    fs::create_directories(H + "/Pictures");
    fs::create_directories(H + "/Music");
    Prova::scriviFile(H + "/Pictures/x", "x");
    Prova::scriviFile(H + "/Music/x", "x");
    fs::create_directory_symlink(H + "/Pictures", W + "/foto");
    struct Caso {
        std::optional<std::string> strumento, comando;
        std::vector<std::string> file;
    } casi[] = {
        {"Read", std::nullopt, {W + "/foto/x"}},
        {"Bash", "cat foto/x", {}},
        {"Bash", "rm " + W + "/foto/../foto/x", {}},
        {"Bash", "cp ~/Documents/a ~/Desktop/", {}},
        {"Read", std::nullopt, {H + "/Music/x"}},
        {"Bash", "ls", {}},
    };
    // Judges the whole table in order and returns one list of reasons for each row, so that two
    // runs can be compared at once.
    auto tutti = [&] {
        std::vector<std::vector<std::string>> r;
        for (const auto& c : casi) r.push_back(motivi(ora(), c.strumento, c.comando, c.file, W));
        return r;
    };
    // Taken while no Passata exists, so these are the verdicts of lone calls that the pass must
    // match.
    const auto soli = tutti();
    // These three checks pin the baseline down: without them, the comparison below would also hold
    // if every list were empty.
    EXPECT_EQ(soli[0], std::vector<std::string>{"cartella protetta: Immagini e Foto"});
    EXPECT_EQ(soli[1], soli[0]);
    EXPECT_TRUE(soli[4].empty());
    // The path asked about stays the same throughout; what changes is the link's destination or
    // the switch of its folder.
    auto foto = [&] { return motivi(ora(), std::string("Read"), std::nullopt, {W + "/foto/x"}, W); };
    {
        // The pass lasts as long as this object, so the braces decide where it ends and what is
        // judged after it.
        Percorsi::Passata passata;
        for (int giro = 0; giro < 2; ++giro) EXPECT_EQ(tutti(), soli) << giro; // the second from what was kept
        accendi("immagini", false);
        EXPECT_TRUE(foto().empty());
        accendi("immagini", true);
        EXPECT_EQ(foto(), soli[0]);
        // Changed on disk in the middle of the pass: the next pass sees it.
        fs::remove(W + "/foto");
        // The link now leads to Music, which is not protected. Nothing is asked before the brace
        // closes, since what a running pass answers after a change on disk is not fixed here.
        fs::create_directory_symlink(H + "/Music", W + "/foto");
    }
    EXPECT_TRUE(foto().empty());
    // Removes the link itself and not the folder it leads to, so Pictures and its file are still
    // there for the new link.
    fs::remove(W + "/foto");
    fs::create_directory_symlink(H + "/Pictures", W + "/foto");
    {
        Percorsi::Passata passata;
        // Asked before the settings change, so that this pass has already used the old ones when
        // the file is replaced.
        EXPECT_EQ(foto(), soli[0]);
        // Written straight to the settings file, without accendi(), to act as another process
        // would: this process gets no notice that "immagini" is now off.
        Json imp = Json::object();
        imp["spente"] = Json::array({"immagini"});
        imp["aggiunte"] = Json::array();
        imp["dal"] = 0.0;
        JSONFile::scrivi(imp, file(), true);
    }
    EXPECT_TRUE(foto().empty());
    // Both passes ended with their blocks, so the count is back to zero and names are no longer
    // remembered. A pass left open would let later calls answer from old data.
    EXPECT_EQ(Percorsi::Passata::inCorso(), 0u);
    EXPECT_FALSE(Percorsi::ricordaNomi());
}

// ---- The command line ------------------------------------------------------------------

class MotiviDopo : public Motivi {
protected:
    // Runs the command in a process of its own, pointed at this test's home and data through the
    // environment. The language comes from SENTORA_LINGUA, so one Italian fixture can check both
    // languages.
    Prova::Esito esegui(const std::string& ingresso, const char* lingua) {
        return Prova::hook({"motivi-dopo"}, ingresso,
                           {{"SENTORA_CASA", H}, {"SENTORA_DATI", D()}, {"SENTORA_LINGUA", std::string(lingua)}});
    }
};

TEST_F(MotiviDopo, PrintsTheReasonsInTheLanguageOfTheProcess) {
    // Leaves the start of protection in the settings, where the hook process finds it through
    // SENTORA_DATI.
    assicuraInizio();
    // Has both a file and a command: all the folders end up in a single reason, those of the file
    // first and then those of the command, in the order of its paths.
    Json ingresso = {{"strumento", "Bash"},
                     {"comando", "cp ~/Documents/a ~/Desktop/"},
                     {"file", Json::array({H + "/Pictures/p"})},
                     {"cwd", W}};
    struct Caso {
        const char* lingua;
        const char* uscita;
    } casi[] = {
        {"it", R"({"motivi":["cartella protetta: Immagini e Foto, Documenti, Scrivania"]})"},
        {"en", R"({"motivi":["protected folder: Pictures and Photos, Documents, Desktop"]})"},
        {"it-CH", R"({"motivi":["cartella protetta: Immagini e Foto, Documenti, Scrivania"]})"},
    };
    // The output is compared as text, so the form of the JSON counts too. A regional tag such as
    // "it-CH" gives the Italian texts, and nothing may appear among the errors.
    for (const auto& c : casi) {
        Prova::Esito e = esegui(ingresso.dump(), c.lingua);
        EXPECT_EQ(e.stato, 0) << c.lingua;
        EXPECT_EQ(e.uscita, c.uscita) << c.lingua;
        EXPECT_EQ(e.errori, "") << c.lingua;
    }
}

TEST_F(MotiviDopo, OddInputGivesAnEmptyListAndStatusZero) {
    assicuraInizio();
    // A field of the wrong type is ignored without spoiling the others. A "file" that is a plain
    // string counts as no file, so the list is empty; a numeric "strumento" is dropped but its
    // file is still judged; a null "file" leaves the command to be judged.
    struct Caso {
        std::string ingresso;
        const char* uscita;
    } casi[] = {
        {"", R"({"motivi":[]})"},
        {"non json", R"({"motivi":[]})"},
        {"[1,2]", R"({"motivi":[]})"},
        {R"({"strumento":"Read","file":")" + H + R"(/Documents/a"})", R"({"motivi":[]})"},  // no cwd
        {R"({"strumento":"Read","file":")" + H + R"(/Documents/a","cwd":")" + W + R"("})", R"({"motivi":[]})"},
        {R"({"strumento":3,"file":[")" + H + R"(/Documents/a"],"cwd":")" + W + R"("})",
         R"({"motivi":["cartella protetta: Documenti"]})"},
        {R"({"comando":"rm ~/Downloads/x","cwd":")" + W + R"(","file":null})", R"({"motivi":["cartella protetta: Download"]})"},
    };
    // The status stays zero even for text that is not JSON: whoever runs the command gets a list
    // it can read, at worst an empty one.
    for (const auto& c : casi) {
        Prova::Esito e = esegui(c.ingresso, "it");
        EXPECT_EQ(e.stato, 0) << c.ingresso;
        EXPECT_EQ(e.uscita, c.uscita) << c.ingresso;
    }
}

TEST_F(MotiviDopo, NothingBeforeTheAppHasWrittenTheSettings) {
    // assicuraInizio() is left out on purpose: with a start date, this file in Documents would
    // give a reason.
    Json ingresso = {{"strumento", "Read"}, {"file", Json::array({H + "/Documents/a"})}, {"cwd", W}};
    Prova::Esito e = esegui(ingresso.dump(), "it");
    EXPECT_EQ(e.stato, 0);
    EXPECT_EQ(e.uscita, R"({"motivi":[]})");
    EXPECT_FALSE(Percorsi::esiste(file())) << "the hook never creates the settings";
}

} // namespace
