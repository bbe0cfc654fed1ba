// Paths, JSON files, time stamps, language and the project root.
#include <gtest/gtest.h>
#include <csignal>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "json_file.h"
#include "lingua.h"
#include "orologio.h"
#include "percorsi.h"
#include "rischio.h"
#include "supporto.h"
#include "testo.h"

using Prova::Ambiente;
using Prova::CartellaTemporanea;

TEST(Lingua, SceltaDaAmbiente) {
    // Fields follow the argument order of sceltaItaliano, which is also the order of precedence;
    // nullptr stands for a variable that isn't set. In the first row "it-CH" wins over an English
    // LANG, while in the row with "C" the choice falls through to LANG.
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

// L returns its first text under 1 and its second under 0. The closing -1 replaces the forced
// English, so later tests in this process don't inherit it.
TEST(Lingua, LSceglieLaCoppia) {
    Lingua::impostaPerProve(1);
    EXPECT_EQ(L("ciao", "hello"), "ciao");
    EXPECT_EQ(Lingua::locale(), "it_IT");
    Lingua::impostaPerProve(0);
    EXPECT_EQ(L("ciao", "hello"), "hello");
    EXPECT_EQ(Lingua::codice(), "en");
    Lingua::impostaPerProve(-1);
}

// The home is remembered after its first use, so it is forgotten before each test, to let that
// test's SENTORA_CASA count, and again afterwards, so that no later test sees a temporary folder
// that is gone.
class PercorsiProva : public ::testing::Test {
protected:
    CartellaTemporanea tmp;
    void SetUp() override { Percorsi::dimenticaCasaPerProve(); }
    void TearDown() override { Percorsi::dimenticaCasaPerProve(); }
};

TEST_F(PercorsiProva, PosizioniEOverride) {
    // The defaults expected below hold only if the other four variables are absent, whatever the
    // shell running the tests has set.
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
    // With SENTORA_PROGETTI absent the protected root is the whole home, not the projects folder.
    EXPECT_EQ(Percorsi::radiceProtetta(), c);

    // Every other location follows its variable at each call; an empty one is absent.
    Ambiente altri({{"SENTORA_DATI", "/d"}, {"SENTORA_RETE", "/r"}, {"SENTORA_CARTELLA_PROGETTI", ""},
                    {"SENTORA_PROGETTI", "/prot"}});
    EXPECT_EQ(Percorsi::registro(), "/d/registro");
    EXPECT_EQ(Percorsi::rete(), "/r");
    EXPECT_EQ(Percorsi::cartellaProgetti(), c + "/Projects");
    EXPECT_EQ(Percorsi::radiceProtetta(), "/prot");
    // The home stays fixed for the process.
    Ambiente altraCasa("SENTORA_CASA", "/altrove");
    EXPECT_EQ(Percorsi::casa(), c);
}

// The projects folder is shown as "~/Projects" wherever it really is. Matching goes by whole path
// components, so "/tmp/px" is not taken for something in "/tmp/p", and the home itself stays
// written out while what lies below it is shortened.
TEST_F(PercorsiProva, Leggibile) {
    Ambiente env({{"SENTORA_CASA", "/Users/u"}, {"SENTORA_CARTELLA_PROGETTI", "/tmp/p"}});
    const std::pair<std::string, std::string> casi[] = {
        {"/tmp/p", "~/Projects"},       {"/tmp/p/app/x", "~/Projects/app/x"}, {"/tmp/px", "/tmp/px"},
        {"/Users/u/a", "~/a"},          {"/Users/u", "/Users/u"},             {"/etc/hosts", "/etc/hosts"},
    };
    for (const auto& [dentro, fuori] : casi) EXPECT_EQ(Percorsi::leggibile(dentro), fuori) << dentro;
}

TEST_F(PercorsiProva, NormaleEAssoluto) {
    // Set to a folder other than the real home, so the "~" case below can tell the two apart.
    Ambiente env("SENTORA_CASA", "/altrove");
    // The second argument is the base for relative paths: "a/../b" becomes "/p/a/../b" and then
    // "/p/b". An absolute path ignores it.
    EXPECT_EQ(Percorsi::assoluto("a/../b", "/p"), "/p/b");
    EXPECT_EQ(Percorsi::assoluto("/x/./y", "/p"), "/x/y");
    EXPECT_EQ(Percorsi::assoluto("x//y/", "/p"), "/p/x/y");
    EXPECT_EQ(Percorsi::assoluto("~/doc", "/p"), Percorsi::casaReale() + "/doc"); // the real home
    // A ".." at the root has nowhere to go and is dropped.
    EXPECT_EQ(Percorsi::normale("/../a"), "/a");
    EXPECT_EQ(Percorsi::normale("/"), "/");
    EXPECT_EQ(Percorsi::genitore("/a/b"), "/a");
    EXPECT_EQ(Percorsi::genitore("/a"), "/");
    EXPECT_TRUE(Percorsi::dentro("/a/b", "/a"));
    // A plain prefix comparison would accept this one; the match must end at a separator.
    EXPECT_FALSE(Percorsi::dentro("/ab", "/a"));
}

TEST_F(PercorsiProva, AssicuraCreaCartellePrivate) {
    std::string p = tmp / "a/b/c";
    Percorsi::assicura(p);
    // The missing parents must be as private as the last folder, so all three levels are checked.
    for (std::string q : {tmp / "a", tmp / "a/b", p}) {
        struct stat st;
        // ASSERT, because st holds nothing usable when stat fails.
        ASSERT_EQ(stat(q.c_str(), &st), 0) << q;
        // The mask drops the file type bits and leaves the permissions.
        EXPECT_EQ(st.st_mode & 0777, 0700u) << q;
    }
    Percorsi::assicura(""); // ignored
    Prova::scriviFile(tmp / "file", "x");
    Percorsi::assicura(tmp / "file/sotto"); // a file in the way: ignored, no crash
}

TEST_F(PercorsiProva, EsisteEFileRegole) {
    symlink((tmp / "nessuno").c_str(), (tmp / "rotto").c_str());
    // The link itself counts as existing even though its target doesn't.
    EXPECT_TRUE(Percorsi::esiste(tmp / "rotto"));
    EXPECT_FALSE(Percorsi::esiste(tmp / "nessuno"));

    Ambiente env({{"SENTORA_DATI", tmp / "dati"}, {"SENTORA_REGOLE", tmp / "rotto"}});
    // A dangling SENTORA_REGOLE is passed over; the data folder's copy wins next.
    Prova::scriviFile(tmp / "dati/regole.json", "{}");
    EXPECT_EQ(Percorsi::fileRegole(), tmp / "dati/regole.json");
    Prova::scriviFile(tmp / "mie.json", "{}");
    // Now the variable names a real file, and it wins over the copy in the data folder that was
    // chosen a moment ago.
    Ambiente mie("SENTORA_REGOLE", tmp / "mie.json");
    EXPECT_EQ(Percorsi::fileRegole(), tmp / "mie.json");
}

TEST(JSONFile, LeggiScriviTesto) {
    CartellaTemporanea tmp;
    EXPECT_FALSE(JSONFile::leggi(tmp / "manca"));
    Prova::scriviFile(tmp / "vuoto", "");
    EXPECT_FALSE(JSONFile::leggi(tmp / "vuoto"));
    Prova::scriviFile(tmp / "ciao", "ciao");
    EXPECT_FALSE(JSONFile::leggi(tmp / "ciao"));
    // Valid JSON, yet refused: a bare number at the top level counts as no content, just like a
    // missing, empty or malformed file.
    Prova::scriviFile(tmp / "num", "42");
    EXPECT_FALSE(JSONFile::leggi(tmp / "num"));

    // The writing side refuses bare values too, and leaves no file behind.
    EXPECT_FALSE(JSONFile::testo(Json(3)));
    EXPECT_FALSE(JSONFile::scrivi(Json("x"), tmp / "x.json"));
    EXPECT_FALSE(Percorsi::esiste(tmp / "x.json"));

    // Keys are given out of order and with slashes in a value, to show that the output sorts the
    // former and doesn't escape the latter.
    Json v = {{"b", "/a/b"}, {"a", 1}};
    EXPECT_EQ(*JSONFile::testo(v), R"({"a":1,"b":"/a/b"})");
    ASSERT_TRUE(JSONFile::scrivi(v, tmp / "v.json"));
    std::string scritto = Prova::leggi(tmp / "v.json");
    EXPECT_EQ(scritto.back(), '\n');
    // Together with the check above: exactly one newline ends the file.
    EXPECT_NE(scritto[scritto.size() - 2], '\n');
    EXPECT_NE(scritto.find("\"/a/b\""), std::string::npos);
    EXPECT_LT(scritto.find("\"a\""), scritto.find("\"b\"")); // keys sorted
    EXPECT_EQ(*JSONFile::leggi(tmp / "v.json"), v);
    struct stat st;
    stat((tmp / "v.json").c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(JSONFile, ScritturaFallitaNonToccaIlFile) {
    CartellaTemporanea tmp;
    ASSERT_TRUE(JSONFile::scrivi(Json{{"buono", true}}, tmp / "f.json"));
    // A target that is a folder cannot be renamed onto: false, temp file gone, nothing changed.
    Percorsi::assicura(tmp / "cartella.json");
    EXPECT_FALSE(JSONFile::scrivi(Json{{"x", 1}}, tmp / "cartella.json"));
    // A short write (the file-size limit stands in for a full disk) never replaces the good file.
    {
        // Going over the file-size limit raises SIGXFSZ, which ends the process by default;
        // ignored, the write fails with an error that scrivi can report.
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit prima;
        getrlimit(RLIMIT_FSIZE, &prima);
        struct rlimit piccolo = prima;
        // Only the soft limit is lowered. The hard one stays, so the old value can be put back
        // without privileges.
        piccolo.rlim_cur = 8;
        setrlimit(RLIMIT_FSIZE, &piccolo);
        bool scritto = JSONFile::scrivi(Json{{"lungo", std::string(1000, 'x')}}, tmp / "f.json");
        // Restored before any check, so that a failure report written to a file isn't cut by the
        // 8-byte limit.
        setrlimit(RLIMIT_FSIZE, &prima);
        EXPECT_FALSE(scritto);
    }
    // Counts temporary files left by either of the two failed writes.
    int residui = 0;
    for (auto& e : std::filesystem::directory_iterator(tmp.percorso()))
        if (e.path().filename().string().find(".sentora-tmp-") != std::string::npos) ++residui;
    EXPECT_EQ(residui, 0);
    EXPECT_EQ(*JSONFile::leggi(tmp / "f.json"), (Json{{"buono", true}}));
}

TEST(JSONFile, Utf8NonValidoSostituito) {
    // The byte 0xFF can't occur in UTF-8; it comes back as U+FFFD, the three bytes EF BF BD, and
    // the rest of the path is kept.
    auto v = JSONFile::analizza(std::string("{\"file_path\":\"/a/b\xff.txt\"}"));
    ASSERT_TRUE(v);
    EXPECT_EQ((*v)["file_path"], "/a/b\xEF\xBF\xBD.txt");
    // 0xC3 opens a two-byte sequence that the string ends without completing.
    Json rotto = {{"x", std::string("a\xC3")}};
    EXPECT_TRUE(JSONFile::testo(rotto)); // replaced, never thrown
}

TEST(Orologio, FormeIso) {
    Ambiente utc("TZ", "UTC");
    // Makes the C library take up the new TZ; it is called again after each change of zone below.
    tzset();
    std::string con = Orologio::iso();
    EXPECT_EQ(con.back(), 'Z');
    // The current time can't be known in advance, so only the length and fixed positions are
    // compared. The date and time to the second take 19 characters, which puts the dot at index
    // 19.
    EXPECT_EQ(con.size(), std::string("2026-12-17T04:48:04.123Z").size());
    EXPECT_EQ(con[19], '.');
    std::string senza = Orologio::iso(false);
    EXPECT_EQ(senza.size(), std::string("2026-12-17T04:48:04Z").size());
    {
        Ambiente roma("TZ", "Europe/Rome");
        tzset();
        // Midnight UTC is 01:00 in Rome in December, hence the +01:00 in the expected texts.
        auto t = std::chrono::system_clock::from_time_t(1765929600); // 2025-12-17T00:00:00Z
        EXPECT_EQ(Orologio::iso(t, false), "2025-12-17T01:00:00+01:00");
        // The quotes mark T as literal text and don't appear in the result.
        EXPECT_EQ(Orologio::formato("yyyy-MM-dd'T'HH:mm:ss", t), "2025-12-17T01:00:00");
        EXPECT_EQ(Orologio::formato("yyyyMMdd-HHmmss-", t), "20251217-010000-");
        Orologio::Istante letto;
        ASSERT_TRUE(Orologio::leggiIso("2025-12-17T01:00:00.250+01:00", letto));
        // The stamp read is the same instant as t plus its 250 milliseconds, so both the offset
        // and the fraction must have been applied.
        EXPECT_EQ(std::chrono::duration_cast<std::chrono::milliseconds>(letto - t).count(), 250);
        EXPECT_FALSE(Orologio::leggiIso("ieri", letto));
    }
    tzset();
}

// Counts what a reader sees as one character, not bytes or code points: the flag is two code
// points in eight bytes and counts 1.
TEST(Testo, CaratteriPercepiti) {
    EXPECT_EQ(Testo::contaCaratteri("abc"), 3u);
    EXPECT_EQ(Testo::contaCaratteri("e\xCC\x81"), 1u);                 // e + combining acute
    EXPECT_EQ(Testo::contaCaratteri("\xF0\x9F\x87\xAE\xF0\x9F\x87\xB9"), 1u); // a flag
    EXPECT_EQ(Testo::contaCaratteri("\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB"), 1u); // ZWJ sequence
    // Two characters here are four bytes, since the accent stays with its "e" instead of being cut
    // off.
    EXPECT_EQ(Testo::primiCaratteri("ae\xCC\x81z", 2), "ae\xCC\x81");
    // The literal is split because "b" is a hex digit and would otherwise be read as part of the
    // \xff escape.
    EXPECT_EQ(Testo::utf8Valido("a\xff" "b"), "a\xEF\xBF\xBD" "b");
    EXPECT_EQ(Testo::rifila("  \n x y \t\n"), "x y");
}

TEST(Radice, ProgettoDellaCartella) {
    CartellaTemporanea tmp;
    // This test has no fixture, so it forgets the home itself, before anything can look it up.
    Percorsi::dimenticaCasaPerProve();
    Ambiente env({{"SENTORA_CASA", tmp / "casa"}, {"SENTORA_CARTELLA_PROGETTI", tmp / "casa/Projects"}});
    std::string casa = tmp / "casa";
    // No .git in here: directly under the projects folder, position alone makes "app" the project.
    Percorsi::assicura(casa + "/Projects/app/src/lib");
    Percorsi::assicura(casa + "/altro/repo/sub");
    Percorsi::assicura(casa + "/altro/worktree/sub");
    // A repository at the home itself, there to show that the search upwards from "sciolto/a"
    // doesn't settle on it.
    Percorsi::assicura(casa + "/.git");
    Percorsi::assicura(casa + "/altro/repo/.git");
    Prova::scriviFile(casa + "/altro/worktree/.git", "gitdir: /x");
    Percorsi::assicura(casa + "/sciolto/a");

    EXPECT_EQ(Controllo::radice(casa + "/Projects/app/src/lib"), casa + "/Projects/app");
    EXPECT_EQ(Controllo::radice(casa + "/altro/repo/sub"), casa + "/altro/repo");
    EXPECT_EQ(Controllo::radice(casa + "/altro/worktree/sub"), casa + "/altro/worktree"); // a .git file
    EXPECT_EQ(Controllo::radice(casa + "/sciolto/a"), casa + "/sciolto/a"); // the home's .git is never taken
    // The home and the projects folder belong to no project, so each is returned as it is.
    EXPECT_EQ(Controllo::radice(casa), casa);
    EXPECT_EQ(Controllo::radice(casa + "/Projects"), casa + "/Projects");
    Controllo::Rischio r{"m", "f", "e", {}, "c"};
    EXPECT_TRUE(r.cartelle.empty());
    Percorsi::dimenticaCasaPerProve();
}
