// The observer's batches: how a sequence of file events folds into action-log lines, with
// what exists now given by hand; and the day file a batch goes to.
#include <gtest/gtest.h>

#include <set>
#include <sys/stat.h>

#include "json_file.h"
#include "lotto.h"
#include "supporto.h"

using namespace Osserva;

namespace {

struct Evento {
    std::string percorso;
    uint32_t segni;
    Verso verso;
};

Evento crea(const std::string& p) { return {p, Segno::Creato, Verso::Arriva}; }
Evento cambia(const std::string& p) { return {p, Segno::Modificato, Verso::Resta}; }
Evento togli(const std::string& p) { return {p, Segno::Rimosso, Verso::Esce}; }
Evento via(const std::string& p) { return {p, Segno::Rinominato, Verso::Esce}; }
Evento arriva(const std::string& p) { return {p, Segno::Rinominato, Verso::Arriva}; }
Evento cartella(Evento e) {
    e.segni |= Segno::Cartella;
    return e;
}

// "azione percorso" per line, with "/" after a folder's path.
std::vector<std::string> lette(const std::vector<std::string>& righe) {
    std::vector<std::string> r;
    for (const std::string& riga : righe) {
        Json j = JSONFile::analizza(riga).value();
        EXPECT_EQ(j["ts"], "T");
        EXPECT_EQ(j["fonte"], "file");
        EXPECT_EQ(j.size(), 5u);
        r.push_back(j["azione"].get<std::string>() + " " + j["percorso"].get<std::string>() +
                    (j["cartella"].get<bool>() ? "/" : ""));
    }
    return r;
}

} // namespace

TEST(Lotto, SequenzeDiEventi) {
    struct Caso {
        std::string nome;
        std::vector<Evento> eventi;
        std::set<std::string> esistono; // what is there when the batch closes
        std::vector<std::string> attese;
    };
    const Caso casi[] = {
        {"created and written", {crea("/p/a"), cambia("/p/a")}, {"/p/a"}, {"creato /p/a"}},
        {"created and gone again", {crea("/p/a"), cambia("/p/a"), togli("/p/a")}, {}, {"eliminato /p/a"}},
        {"changed, then gone", {cambia("/p/a")}, {}, {}},
        {"a rename pair", {via("/p/a"), arriva("/p/b")}, {"/p/b"}, {"rinominato-da /p/a", "rinominato-in /p/b"}},
        // The earlier file left and a new one came: the deletion is not lost in the fold.
        {"deleted then made again",
         {cambia("/p/a"), togli("/p/a"), crea("/p/a"), cambia("/p/a")},
         {"/p/a"},
         {"eliminato /p/a", "creato /p/a"}},
        {"renamed away then another renamed in",
         {via("/p/a"), arriva("/p/a")},
         {"/p/a"},
         {"rinominato-da /p/a", "rinominato-in /p/a"}},
        {"one line per word and path", {cambia("/p/a"), cambia("/p/a"), cambia("/p/b")}, {"/p/a", "/p/b"},
         {"modificato /p/a", "modificato /p/b"}},
        // Of folders only removals count.
        {"folders", {cartella(crea("/p/d")), cartella(via("/p/e")), cartella(togli("/p/f"))}, {"/p/d"},
         {"eliminato /p/f/"}},
        {"a removal reported while the path exists again", {togli("/p/a")}, {"/p/a"}, {"eliminato /p/a"}},
    };
    for (const Caso& c : casi) {
        Lotto lotto;
        for (const Evento& e : c.eventi) lotto.aggiungi(e.percorso, e.segni, e.verso);
        auto esiste = [&](const std::string& p) { return c.esistono.count(p) > 0; };
        EXPECT_EQ(lette(lotto.righe("T", esiste)), c.attese) << c.nome;
        lotto.svuota();
        EXPECT_TRUE(lotto.vuoto());
        EXPECT_TRUE(lotto.righe("T", esiste).empty()) << c.nome;
    }
}

TEST(Lotto, NomiNonUtf8RestanoAlLoroPosto) {
    Lotto lotto;
    lotto.aggiungi("/p/\xff.txt", Segno::Creato, Verso::Arriva);
    auto righe = lotto.righe("T", [](const std::string&) { return true; });
    ASSERT_EQ(righe.size(), 1u);
    EXPECT_EQ(lette(righe), std::vector<std::string>{"creato /p/\xEF\xBF\xBD.txt"});
}

// The batch goes to the day file that the core's readers look for, the folder made again
// when it went missing, and every line whole.
TEST(Lotto, ScriveNelFileDelGiorno) {
    Prova::CartellaTemporanea t;
    const std::string registro = t / "dati/registro";
    struct tm mezzogiorno{};
    mezzogiorno.tm_year = 2030 - 1900;
    mezzogiorno.tm_mon = 0;
    mezzogiorno.tm_mday = 31;
    mezzogiorno.tm_hour = 12;
    mezzogiorno.tm_isdst = -1;
    const auto quando = std::chrono::system_clock::from_time_t(mktime(&mezzogiorno));
    ASSERT_TRUE(scrivi({"{\"a\":1}", "{\"b\":2}"}, registro, quando));
    ASSERT_TRUE(scrivi({"{\"c\":3}"}, registro, quando));
    EXPECT_TRUE(scrivi({}, t / "manca/del/tutto", quando)) << "nothing to write";
    EXPECT_EQ(Prova::leggi(registro + "/2030-01-31.jsonl"), "{\"a\":1}\n{\"b\":2}\n{\"c\":3}\n");
    struct stat st;
    ASSERT_EQ(::stat((registro + "/2030-01-31.jsonl").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_FALSE(scrivi({"{}"}, "/proc/nessuna-cartella", quando));
}
