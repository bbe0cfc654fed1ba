// The compiled copy of the block rules: an edit of the rules file takes effect at the next
// check whatever its size and dates, a damaged or foreign copy is never used, and the
// copy serves the checks unchanged while the file stays the same.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "controllo.h"
#include "lingua.h"
#include "percorsi.h"
#include "regole_compilate.h"
#include "supporto.h"

namespace {

const char* regoleA = R"J({"blocco": [
  {"regex": "\\bwipefs\\b", "descrizione": "disco", "frase": "cancellare il disco", "frase_en": "wipe the disk",
   "effetto_en": "No way back."},
  {"regex": "(aperta", "descrizione": "rotta"},
  {"regex": "\\bdropdb\\b", "descrizione": "database", "effetto": 3}
]})J";
// Same length as regoleA, one pattern changed: an edit that keeps size and dates.
const char* regoleB = R"J({"blocco": [
  {"regex": "\\bmkswap\\b", "descrizione": "disco", "frase": "cancellare il disco", "frase_en": "wipe the disk",
   "effetto_en": "No way back."},
  {"regex": "(aperta", "descrizione": "rotta"},
  {"regex": "\\bdropdb\\b", "descrizione": "database", "effetto": 3}
]})J";

struct Stato {
    ino_t inode = 0;
    timespec data{};
};
Stato stato(const std::string& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return {st.st_ino, st.st_mtim};
}

class RegoleCompilateProva : public ::testing::Test {
protected:
    Prova::CartellaTemporanea tmp;
    std::string file = tmp / "regole.json";
    std::string copia = tmp / "dati/regole-compilate.bin";

    std::vector<std::string> descrizioni(const RegoleCompilate::Insieme& i) {
        std::vector<std::string> r;
        for (const auto& riga : i.righe) r.push_back(riga.descrizione);
        return r;
    }
};

} // namespace

TEST_F(RegoleCompilateProva, LaCopiaRendeLeStesseRegoleConITestiGrezzi) {
    Prova::scriviFile(file, regoleA);
    auto prima = RegoleCompilate::carica(file, copia);
    ASSERT_TRUE(prima);
    struct stat st {};
    ASSERT_EQ(::stat(copia.c_str(), &st), 0) << "the first load stores the copy";
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    Stato scritta = stato(copia);

    auto seconda = RegoleCompilate::carica(file, copia);
    ASSERT_TRUE(seconda);
    EXPECT_EQ(stato(copia).inode, scritta.inode) << "an unchanged file is served by the copy, not stored again";
    for (const auto* i : {&*prima, &*seconda}) {
        EXPECT_EQ(descrizioni(*i), (std::vector<std::string>{"disco", "database"}));
        ASSERT_EQ(i->scartate.size(), 1u);
        EXPECT_EQ(i->scartate[0].rfind("rotta: ", 0), 0u) << i->scartate[0];
        const auto& disco = i->righe[0];
        EXPECT_EQ(disco.frase, "cancellare il disco");
        EXPECT_EQ(disco.fraseEn, "wipe the disk");
        EXPECT_EQ(disco.effetto, std::nullopt);
        EXPECT_EQ(disco.effettoEn, "No way back.");
        EXPECT_EQ(i->righe[1].effetto, std::nullopt) << "a value that is not a text counts as missing";
        EXPECT_TRUE(disco.espressione.trovaIn("sudo WIPEFS -a /dev/sdb")) << "case-insensitive";
        EXPECT_FALSE(disco.espressione.trovaIn("wipefsx"));
        EXPECT_TRUE(i->righe[1].espressione.trovaIn("dropdb prod"));
        // The quick refusal by literals comes back with the copy, not only with a compile.
        EXPECT_EQ(disco.espressione.letterali(), (std::vector<std::vector<std::string>>{{"wipefs"}}));
    }
}

TEST_F(RegoleCompilateProva, UnaModificaValeAlControlloSuccessivo) {
    ASSERT_EQ(std::string(regoleA).size(), std::string(regoleB).size());
    Prova::scriviFile(file, regoleA);
    ASSERT_TRUE(RegoleCompilate::carica(file, copia));
    Stato originale = stato(file);

    // Rewritten in place with the same size, and its dates put back as they were.
    int fd = ::open(file.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, regoleB, std::string(regoleB).size(), 0), static_cast<ssize_t>(std::string(regoleB).size()));
    ::close(fd);
    timespec date[2] = {originale.data, originale.data};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), date, 0), 0);
    ASSERT_EQ(stato(file).inode, originale.inode);

    auto dopo = RegoleCompilate::carica(file, copia);
    ASSERT_TRUE(dopo);
    EXPECT_TRUE(dopo->righe[0].espressione.trovaIn("mkswap /dev/sdb"));
    EXPECT_FALSE(dopo->righe[0].espressione.trovaIn("wipefs -a /dev/sdb"));
    auto ancora = RegoleCompilate::carica(file, copia);
    ASSERT_TRUE(ancora);
    EXPECT_TRUE(ancora->righe[0].espressione.trovaIn("mkswap /dev/sdb")) << "the copy was stored again";

    // A file that is no longer JSON gives no rules, whatever the copy holds.
    Prova::scriviFile(file, "{\"blocco\": [");
    EXPECT_FALSE(RegoleCompilate::carica(file, copia));
    ::unlink(file.c_str());
    EXPECT_FALSE(RegoleCompilate::carica(file, copia));
}

TEST_F(RegoleCompilateProva, UnaCopiaGuastaOEstraneaNonSiUsaMai) {
    Prova::scriviFile(file, regoleA);
    auto insieme = RegoleCompilate::carica(file, copia);
    ASSERT_TRUE(insieme);
    uint64_t chiave = RegoleCompilate::impronta(Prova::leggi(file));
    auto byte = RegoleCompilate::scrivi(*insieme, chiave);
    ASSERT_TRUE(byte);
    ASSERT_TRUE(RegoleCompilate::leggi(*byte, chiave));
    EXPECT_FALSE(RegoleCompilate::leggi(*byte, chiave + 1)) << "another file's copy";

    // Every cut and every single changed byte is refused before any pattern is decoded.
    for (size_t n = 0; n < byte->size(); n += 7)
        EXPECT_FALSE(RegoleCompilate::leggi(byte->substr(0, n), chiave)) << "cut at " << n;
    for (size_t i = 0; i < byte->size(); ++i) {
        std::string guasto = *byte;
        guasto[i] = static_cast<char>(guasto[i] ^ 0x20);
        EXPECT_FALSE(RegoleCompilate::leggi(guasto, chiave)) << "byte " << i;
    }

    // On disk: rubbish, a copy others may write, a link to a good copy. Each time the file
    // is compiled again and a plain copy of ours replaces what was there.
    std::string buona = tmp / "buona.bin";
    Prova::scriviFile(buona, *byte);
    ::chmod(buona.c_str(), 0600);
    auto prepara = [&](int caso) {
        ::unlink(copia.c_str());
        if (caso == 0) Prova::scriviFile(copia, "rubbish");
        if (caso == 1) {
            Prova::scriviFile(copia, *byte);
            ::chmod(copia.c_str(), 0622);
        }
        if (caso == 2) {
            ASSERT_EQ(::symlink(buona.c_str(), copia.c_str()), 0);
        }
    };
    for (int caso = 0; caso < 3; ++caso) {
        prepara(caso);
        auto r = RegoleCompilate::carica(file, copia);
        ASSERT_TRUE(r) << caso;
        EXPECT_EQ(descrizioni(*r), (std::vector<std::string>{"disco", "database"})) << caso;
        struct stat st {};
        ASSERT_EQ(::lstat(copia.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode)) << caso;
        EXPECT_EQ(st.st_mode & 0777, 0600u) << caso;
    }

    // A copy that cannot be stored only costs the compile.
    EXPECT_TRUE(RegoleCompilate::carica(file, tmp / "regole.json/non-una-cartella/copia"));
}

TEST_F(RegoleCompilateProva, IlControlloSceglieLaLinguaDallaCopia) {
    Prova::scriviFile(file, regoleA);
    Prova::Ambiente env({{"SENTORA_REGOLE", file}, {"SENTORA_DATI", tmp / "dati"}});
    ASSERT_EQ(Percorsi::regoleCompilate(), copia);
    for (int volta = 0; volta < 2; ++volta) { // compiled, then from the copy
        Lingua::impostaPerProve(0);
        auto en = Controllo::regole();
        Lingua::impostaPerProve(1);
        auto it = Controllo::regole();
        Lingua::impostaPerProve(-1);
        ASSERT_EQ(en.size(), 2u);
        ASSERT_EQ(it.size(), 2u);
        EXPECT_EQ(en[0].frase, "wipe the disk");
        EXPECT_EQ(en[0].effetto, "No way back.");
        EXPECT_EQ(it[0].frase, "cancellare il disco");
        EXPECT_EQ(it[0].effetto, "");
        EXPECT_EQ(it[1].frase, "database");
        EXPECT_TRUE(Percorsi::esiste(copia));
    }
    // The row left out is noted at every check, from the copy too.
    std::string note = Prova::leggi(tmp / "dati/errori-hook.log");
    size_t volte = 0;
    for (size_t da = note.find("regola saltata (rotta"); da != std::string::npos;
         da = note.find("regola saltata (rotta", da + 1))
        ++volte;
    EXPECT_EQ(volte, 4u) << note;
}
