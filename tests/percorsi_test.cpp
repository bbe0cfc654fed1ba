// Places with their overrides, and the path forms shared by the core, the observer and the app.
#include <gtest/gtest.h>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "file.h"
#include "percorsi.h"
#include "tocchi.h"
#include "supporto.h"

using Prova::Ambiente;
using Prova::CartellaTemporanea;

// Each test gets its own temporary folder and starts with no remembered home. Percorsi keeps the
// first home it works out, so a test has to set SENTORA_CASA before its first call that needs the
// home; a value set later is not seen.
class PercorsiProva : public ::testing::Test {
protected:
    CartellaTemporanea tmp;
    void SetUp() override { Percorsi::dimenticaCasaPerProve(); }
    // The remembered home belongs to the process, not to the fixture. Left in place, this test's
    // home would still answer in whichever test runs next.
    void TearDown() override { Percorsi::dimenticaCasaPerProve(); }
};

TEST_F(PercorsiProva, PosizioniEOverride) {
    // The nullopt entries stand for absent variables. Without them, values set on the developer's
    // machine would replace the defaults expected below, which all derive from the home.
    Ambiente env({{"SENTORA_CASA", tmp.percorso()}, {"SENTORA_DATI", std::nullopt}, {"SENTORA_RETE", std::nullopt},
                  {"SENTORA_CARTELLA_PROGETTI", std::nullopt}, {"SENTORA_PROGETTI", std::nullopt}});
    const std::string c = tmp.percorso();
    EXPECT_EQ(Percorsi::casa(), c);
    EXPECT_EQ(Percorsi::dati(), c + "/.local/share/Sentora");
    EXPECT_EQ(Percorsi::registro(), c + "/.local/share/Sentora/registro");
    EXPECT_EQ(Percorsi::archivioRichieste(), c + "/.local/share/Sentora/richieste/archivio");
    EXPECT_EQ(Percorsi::appViva(), c + "/.local/share/Sentora/app-vivo");
    EXPECT_EQ(Percorsi::rete(), c + "/.local/share/Sentora/rete");
    EXPECT_EQ(Percorsi::erroriHook(), c + "/.local/share/Sentora/errori-hook.log");
    EXPECT_EQ(Percorsi::strutturaCursor(), c + "/.local/share/Sentora/struttura-cursor.log");
    EXPECT_EQ(Percorsi::backupConfigurazioni(), c + "/.local/share/Sentora/backup-configurazioni");
    EXPECT_EQ(Percorsi::cartellaProgetti(), c + "/Projects");
    EXPECT_EQ(Percorsi::radiceProtetta(), c);

    // Every other location follows its variable at each call; an empty one is absent.
    Ambiente altri({{"SENTORA_DATI", "/d"}, {"SENTORA_RETE", "/r"}, {"SENTORA_CARTELLA_PROGETTI", ""},
                    {"SENTORA_PROGETTI", "/prot"}});
    EXPECT_EQ(Percorsi::registro(), "/d/registro");
    // The network folder's own variable wins over the data folder: the answer is "/r", not
    // "/d/rete". The register has no such variable here and follows SENTORA_DATI.
    EXPECT_EQ(Percorsi::rete(), "/r");
    EXPECT_EQ(Percorsi::cartellaProgetti(), c + "/Projects");
    EXPECT_EQ(Percorsi::radiceProtetta(), "/prot");
    // The home stays fixed for the process.
    Ambiente altraCasa("SENTORA_CASA", "/altrove");
    EXPECT_EQ(Percorsi::casa(), c);
}

TEST_F(PercorsiProva, Leggibile) {
    // The projects folder lies outside the home on purpose, so "~/Projects" can come only from the
    // rule for projects and not from shortening the home.
    Ambiente env({{"SENTORA_CASA", "/Users/u"}, {"SENTORA_CARTELLA_PROGETTI", "/tmp/p"}});
    // A prefix counts only up to a whole name: "/tmp/p/app/x" loses "/tmp/p" and gains
    // "~/Projects", while "/tmp/px" and "/Users/uu" merely begin with the same letters and come
    // back unchanged.
    const std::pair<std::string, std::string> casi[] = {
        {"/tmp/p", "~/Projects"},       {"/tmp/p/app/x", "~/Projects/app/x"}, {"/tmp/px", "/tmp/px"},
        {"/Users/u/a", "~/a"},          {"/Users/u", "~"},                    {"/Users/uu", "/Users/uu"},             {"/etc/hosts", "/etc/hosts"},
    };
    for (const auto& [dentro, fuori] : casi) EXPECT_EQ(Percorsi::leggibile(dentro), fuori) << dentro;
}

TEST_F(PercorsiProva, NormaleEAssoluto) {
    // The override differs from the real home so that the tilde case below can tell them apart:
    // "~/doc" must not become "/altrove/doc".
    Ambiente env("SENTORA_CASA", "/altrove");
    EXPECT_EQ(Percorsi::assoluto("a/../b", "/p"), "/p/b");
    EXPECT_EQ(Percorsi::assoluto("/x/./y", "/p"), "/x/y");
    EXPECT_EQ(Percorsi::assoluto("x//y/", "/p"), "/p/x/y");
    EXPECT_EQ(Percorsi::assoluto("~/doc", "/p"), Percorsi::casaReale() + "/doc"); // the real home
    // A ".." at the root is dropped, so "/a/b/../../.." with one step too many still ends at "/".
    // Names that merely begin with dots, such as "..b" and ".c", are ordinary names and stay.
    for (const auto& [dentro, fuori] : std::vector<std::pair<std::string, std::string>>{
             {"/../a", "/a"}, {"/", "/"}, {"//", "/"}, {"/a/b/../../..", "/"}, {"//a//b/", "/a/b"},
             {"/a/./b/.", "/a/b"}, {"/a/b/c/../../d", "/a/d"}, {"/a/..b/.c", "/a/..b/.c"}, {"/..", "/"}})
        EXPECT_EQ(Percorsi::normale(dentro), fuori) << dentro;
    EXPECT_EQ(Percorsi::genitore("/a/b"), "/a");
    EXPECT_EQ(Percorsi::genitore("/a"), "/");
    EXPECT_TRUE(Percorsi::dentro("/a/b", "/a"));
    EXPECT_FALSE(Percorsi::dentro("/ab", "/a"));
}

TEST(PercorsiTilde, OneExpansionTheHomeNamedByTheCaller) {
    struct Caso {
        std::string parola, casa, tilde;
        // Empty when the word names a user that the system does not know; the plain expansion
        // returns such a word unchanged instead.
        std::optional<std::string> utenti; // what a shell makes of it, users' homes included
    };
    // The two expansions differ only in the rows that name a user. The "~root" rows also need a
    // system where root's home is "/root", as is usual on Linux.
    const Caso casi[] = {
        {"~", "/h", "/h", "/h"},
        {"~/a/b", "/h", "/h/a/b", "/h/a/b"},
        {"~/a", "/", "/a", "/a"},              // a home of "/" never gives "//a"
        {"~", "/", "/", "/"},
        {"~root/x", "/h", "~root/x", "/root/x"}, // another user: only as the shell expands it
        {"~root", "/h", "~root", "/root"},
        {"~utente-che-non-esiste-qui/x", "/h", "~utente-che-non-esiste-qui/x", std::nullopt},
        {"~+/x", "/h", "~+/x", "~+/x"},          // the shell's folders, no home
        {"~-", "/h", "~-", "~-"},
        {"a/~/b", "/h", "a/~/b", "a/~/b"},
        {"", "/h", "", ""},
    };
    for (const Caso& c : casi) {
        EXPECT_EQ(Percorsi::espandiTilde(c.parola, c.casa), c.tilde) << c.parola;
        EXPECT_EQ(Percorsi::espandiTildeUtenti(c.parola, c.casa), c.utenti) << c.parola;
    }
}

TEST_F(PercorsiProva, AssicuraCreaCartellePrivate) {
    std::string p = tmp / "a/b/c";
    Percorsi::assicura(p);
    // The folders created on the way must be as private as the last one. The mask 0777 drops the
    // file type bits that st_mode also carries.
    for (std::string q : {tmp / "a", tmp / "a/b", p}) {
        struct stat st;
        ASSERT_EQ(stat(q.c_str(), &st), 0) << q;
        EXPECT_EQ(st.st_mode & 0777, 0700u) << q;
    }
    Percorsi::assicura(""); // ignored
    Prova::scriviFile(tmp / "file", "x");
    Percorsi::assicura(tmp / "file/sotto"); // a file in the way: ignored, no crash
}

TEST_F(PercorsiProva, EsisteEFileRegole) {
    symlink((tmp / "nessuno").c_str(), (tmp / "rotto").c_str());
    // The link itself counts, even though its target is absent; a check that followed it would
    // answer false here.
    EXPECT_TRUE(Percorsi::esiste(tmp / "rotto"));
    EXPECT_FALSE(Percorsi::esiste(tmp / "nessuno"));

    Ambiente env({{"SENTORA_DATI", tmp / "dati"}, {"SENTORA_REGOLE", tmp / "rotto"}});
    // A dangling SENTORA_REGOLE is passed over; the data folder's copy wins next.
    Prova::scriviFile(tmp / "dati/regole.json", "{}");
    // Choosing the rules file is stricter than esiste(), which accepts this same dangling link:
    // the target has to be there for the variable to win.
    EXPECT_EQ(Percorsi::fileRegole(), tmp / "dati/regole.json");
    Prova::scriviFile(tmp / "mie.json", "{}");
    Ambiente mie("SENTORA_REGOLE", tmp / "mie.json");
    EXPECT_EQ(Percorsi::fileRegole(), tmp / "mie.json");
}

TEST_F(PercorsiProva, RealeEJolly) {
    const std::string t = tmp.percorso();
    Prova::scriviFile(t + "/d/b.txt", "b");
    Prova::scriviFile(t + "/d/a.txt", "a");
    Prova::scriviFile(t + "/d/c.log", "c");
    ASSERT_EQ(::symlink((t + "/d").c_str(), (t + "/l").c_str()), 0);
    // The temporary folder's own path may pass through a link, so the resolved results are
    // compared with this form and not with t.
    const std::string vera = Percorsi::reale(t + "/d");
    ASSERT_FALSE(vera.empty());
    EXPECT_EQ(Percorsi::reale(t + "/l/../l/a.txt"), vera + "/a.txt");
    EXPECT_EQ(Percorsi::reale(t + "/manca"), "");
    // The matches come back sorted, although b.txt was written first, and keep the path as the
    // caller wrote it, with no links resolved.
    EXPECT_EQ(Percorsi::espandi(t + "/d/*.txt"), (std::vector<std::string>{t + "/d/a.txt", t + "/d/b.txt"}));
    // A pattern without matches gives an empty list, unlike a shell that hands the pattern back.
    EXPECT_TRUE(Percorsi::espandi(t + "/d/*.md").empty());
    EXPECT_EQ(Percorsi::espandi(t + "/d/c.log"), std::vector<std::string>{t + "/d/c.log"});

    EXPECT_EQ(File::nomiOrdinati(t + "/d"), (std::vector<std::string>{"a.txt", "b.txt", "c.log"}));
    // Starting from -1 shows that the call writes the error. Later the variable still holds ENOENT
    // when the empty folder is read, so success must reset it to 0.
    int errore = -1;
    EXPECT_TRUE(File::nomiOrdinati(t + "/d/a.txt", &errore).empty());
    EXPECT_EQ(errore, ENOTDIR);
    EXPECT_TRUE(File::nomi(t + "/manca", &errore).empty());
    EXPECT_EQ(errore, ENOENT);
    Percorsi::assicura(t + "/vuota");
    EXPECT_TRUE(File::nomi(t + "/vuota", &errore).empty());
    EXPECT_EQ(errore, 0) << "an empty folder is no error";
}

TEST_F(PercorsiProva, CartellaCorrente) {
    char prima[4096];
    ASSERT_TRUE(::getcwd(prima, sizeof prima));
    const std::string qui = Percorsi::reale(tmp.percorso());
    ASSERT_EQ(::chdir(qui.c_str()), 0);
    // These checks are EXPECT and not ASSERT because the working folder is shared by the whole
    // process: a failure must still reach the chdir back below.
    EXPECT_EQ(Percorsi::cartellaCorrente(), qui);
    EXPECT_EQ(Percorsi::normale("x/../y"), qui + "/y");
    ASSERT_EQ(::chdir(prima), 0);
}

// Within one check, reale() asks the disk about each name once; its answers stay those of
// realpath(): links (absolute, relative, chained), "..", missing names, a file taken as a
// folder, a final "/", loops.
TEST_F(PercorsiProva, RealeRicordatoComeRealpath) {
    namespace fs = std::filesystem;
    const std::string t = tmp.percorso();
    fs::create_directories(t + "/a/b");
    Prova::scriviFile(t + "/a/f", "x");
    fs::create_directory_symlink(t + "/a", t + "/l");
    // A relative target starts from the folder that holds the link, so this one means a/a/f, which
    // does not exist, while rel2 reaches a/f.
    fs::create_symlink("../a/f", t + "/a/b/rel");
    fs::create_symlink("../f", t + "/a/b/rel2");
    fs::create_symlink(t + "/l/b", t + "/catena");
    fs::create_symlink(t + "/y", t + "/x");
    fs::create_symlink(t + "/x", t + "/y");
    fs::create_symlink(t + "/manca", t + "/rotto");
    // The ".." applies after the link is followed: "catena/../f" goes to a/b, up to a, then to
    // a/f. Cancelling the names as text would look for f beside catena, where there is none.
    const std::vector<std::string> casi = {
        t + "/a", t + "/l", t + "/l/", t + "/l/f", t + "/l/b/..", t + "/catena/rel", t + "/catena/rel2", t + "/catena/../f",
        t + "/a/f/", t + "/a/f/g", t + "/manca", t + "/a/manca", t + "/x", t + "/rotto", t + "/./a//b/",
        "/", t + "/l/b/../../l/f"};
    auto realpath = [](const std::string& p) {
        char b[PATH_MAX];
        return ::realpath(p.c_str(), b) ? std::string(b) : std::string();
    };
    Percorsi::ricordaNomi(true);
    for (int giro = 0; giro < 2; ++giro) // the second time from what was kept
        for (const std::string& p : casi) EXPECT_EQ(Percorsi::reale(p), realpath(p)) << p;
    // The memory is a switch for the whole process. Left on, it could give later tests answers
    // about names that have changed since.
    Percorsi::ricordaNomi(false);
    EXPECT_FALSE(Percorsi::ricordaNomi());
}

// The check's own walk of a path (links of the disk and of the command, "..", /proc/self/cwd):
// where the whole path exists it lands where realpath() does; past a missing name the rest
// is taken as written.
TEST_F(PercorsiProva, RisolviComeIlKernel) {
    namespace fs = std::filesystem;
    char b[PATH_MAX];
    ASSERT_TRUE(::realpath(tmp.percorso().c_str(), b));
    // The expected values are written out by hand, so the base must already be free of links.
    const std::string t = b;
    fs::create_directories(t + "/a/b");
    Prova::scriviFile(t + "/a/f", "x");
    fs::create_directory_symlink(t + "/a", t + "/l");
    fs::create_symlink("../f", t + "/a/b/rel");
    fs::create_symlink(t + "/l/b", t + "/catena");
    fs::create_symlink(t + "/y", t + "/x");
    fs::create_symlink(t + "/x", t + "/y");
    fs::create_symlink(t + "/manca", t + "/rotto");
    // For "l/manca/../f", l leads to a, the missing name is taken as written and ".." cancels it,
    // giving a/f where realpath() would fail. A dangling link yields its target's path. Only the
    // loop and the relative path give no answer.
    const std::vector<std::pair<std::string, std::optional<std::string>>> casi = {
        {t + "/a", t + "/a"},
        {t + "/l", t + "/a"},
        {t + "/l/f", t + "/a/f"},
        {t + "/l/b/..", t + "/a"},
        {t + "/catena/rel", t + "/a/f"},
        {t + "/catena/../f", t + "/a/f"},
        {t + "/./a//b/", t + "/a/b"},
        {t + "/l/b/../../l/f", t + "/a/f"},
        {"/", "/"},
        {"/..", "/"},
        {t + "/rotto", t + "/manca"},
        {t + "/l/manca/z", t + "/a/manca/z"},
        {t + "/l/manca/../f", t + "/a/f"},
        {t + "/x", std::nullopt},
        {"/proc/self/cwd/f", t + "/a/f"},
        {t + "/virtuale/f", t + "/a/f"},
        {"relativo", std::nullopt},
    };
    // This link exists only in the map, not on disk. Its target is itself a disk link, so
    // "virtuale/f" passes through both kinds before reaching a/f.
    const std::map<std::string, std::string> link = {{t + "/virtuale", t + "/l"}};
    Percorsi::ricordaNomi(true);
    for (int giro = 0; giro < 2; ++giro) // the second time from what was kept
        for (const auto& [p, atteso] : casi) EXPECT_EQ(Tocchi::risolvi(p, t + "/l", link), atteso) << p;
    Percorsi::ricordaNomi(false);
    // The same answers are required with the memory off, so keeping names may save disk calls but
    // never change a result.
    for (const auto& [p, atteso] : casi) EXPECT_EQ(Tocchi::risolvi(p, t + "/l", link), atteso) << p;
}
