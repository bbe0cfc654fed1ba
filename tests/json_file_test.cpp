// JSON files: reading, atomic writing, and text that is not valid UTF-8.
#include <gtest/gtest.h>
#include <csignal>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "json_file.h"
#include "percorsi.h"
#include "supporto.h"

using Prova::Ambiente;
using Prova::CartellaTemporanea;

TEST(JSONFile, LeggiScriviTesto) {
    CartellaTemporanea tmp;
    EXPECT_FALSE(JSONFile::leggi(tmp / "manca"));
    Prova::scriviFile(tmp / "vuoto", "");
    EXPECT_FALSE(JSONFile::leggi(tmp / "vuoto"));
    Prova::scriviFile(tmp / "ciao", "ciao");
    EXPECT_FALSE(JSONFile::leggi(tmp / "ciao"));
    Prova::scriviFile(tmp / "num", "42");
    EXPECT_FALSE(JSONFile::leggi(tmp / "num"));

    EXPECT_FALSE(JSONFile::testo(Json(3)));
    EXPECT_FALSE(JSONFile::scrivi(Json("x"), tmp / "x.json"));
    EXPECT_FALSE(Percorsi::esiste(tmp / "x.json"));

    Json v = {{"b", "/a/b"}, {"a", 1}};
    EXPECT_EQ(*JSONFile::testo(v), R"({"a":1,"b":"/a/b"})");
    ASSERT_TRUE(JSONFile::scrivi(v, tmp / "v.json"));
    std::string scritto = Prova::leggi(tmp / "v.json");
    EXPECT_EQ(scritto.back(), '\n');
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
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit prima;
        getrlimit(RLIMIT_FSIZE, &prima);
        struct rlimit piccolo = prima;
        piccolo.rlim_cur = 8;
        setrlimit(RLIMIT_FSIZE, &piccolo);
        bool scritto = JSONFile::scrivi(Json{{"lungo", std::string(1000, 'x')}}, tmp / "f.json");
        setrlimit(RLIMIT_FSIZE, &prima);
        EXPECT_FALSE(scritto);
    }
    int residui = 0;
    for (auto& e : std::filesystem::directory_iterator(tmp.percorso()))
        if (e.path().filename().string().find(".sentora-tmp-") != std::string::npos) ++residui;
    EXPECT_EQ(residui, 0);
    EXPECT_EQ(*JSONFile::leggi(tmp / "f.json"), (Json{{"buono", true}}));
}

TEST(JSONFile, Utf8NonValidoSostituito) {
    auto v = JSONFile::analizza(std::string("{\"file_path\":\"/a/b\xff.txt\"}"));
    ASSERT_TRUE(v);
    EXPECT_EQ((*v)["file_path"], "/a/b\xEF\xBF\xBD.txt");
    Json rotto = {{"x", std::string("a\xC3")}};
    EXPECT_TRUE(JSONFile::testo(rotto)); // replaced, never thrown
}
