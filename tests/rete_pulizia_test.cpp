// The clean-up: the hourly marker, removal by age and by size, index pruning, and what it
// must never delete.
#include <ctime>

#include "rete_prova.h"

namespace {

using namespace std::chrono_literals;

// The products need 64 bits: 3 * GiB is 3221225472, past 2147483647, the largest 32-bit int.
constexpr std::int64_t GiB = 1073741824;

// Cards are planted by hand and most runs get their clock as an argument, so a test chooses both
// dates and sizes. The outcome is read from the returned counts, from what is left on disk and
// from the marker's modification time.
class Pulizia : public ReteProva {
protected:
    // Noon of a local date.
    Orologio::Istante mezzogiorno(int anno, int mese, int giorno) {
        // std::tm counts years from 1900 and months from zero: 15 March 2025 becomes tm_year 125
        // and tm_mon 2. With tm_isdst at -1 mktime works out daylight saving itself; a fixed value
        // could shift the result by an hour.
        std::tm t{};
        t.tm_year = anno - 1900;
        t.tm_mon = mese - 1;
        t.tm_mday = giorno;
        t.tm_hour = 12;
        t.tm_isdst = -1;
        return std::chrono::system_clock::from_time_t(std::mktime(&t));
    }
    // A card of a given size, its copies left out: only "byte" counts here.
    std::string carta(const std::string& id, std::int64_t byte, const std::string& testoId = "") {
        // testoId lets the id in the text differ from the folder's. The size is only claimed, so a
        // card of 3 GiB costs a few bytes of disk.
        Json s = {{"id", testoId.empty() ? id : testoId}, {"agente", "claude"}, {"byte", byte},
                  {"copie", Json::array()}, {"saltati", Json::array()}};
        Prova::scriviFile(rete + "/" + id + "/scheda.json", s.dump());
        return id;
    }
    Orologio::Istante dataSegno() {
        // Zeroed, so a failed stat does not turn leftover stack bytes into a date.
        struct stat st{};
        ::stat(ReteSicurezza::segnoPulizia().c_str(), &st);
        return std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
    }
};

TEST_F(Pulizia, SenzaStoreNienteDaFare) {
    auto r = ReteSicurezza::pulizia(false);
    EXPECT_EQ(r.eliminate, 0);
    EXPECT_EQ(r.byteRimasti, 0);
    EXPECT_FALSE(Percorsi::esiste(rete));
}

TEST_F(Pulizia, AlPiuUnaVoltaAllOra) {
    std::filesystem::create_directories(rete);
    auto adesso = mezzogiorno(2025, 3, 15);
    carta("2025-03-15/110000-aaaaaa", 10);
    auto r = ReteSicurezza::pulizia(false, adesso);
    EXPECT_EQ(r.byteRimasti, 10) << "a store without marker is cleaned";
    EXPECT_EQ(dataSegno(), adesso);

    r = ReteSicurezza::pulizia(false, adesso + 59min);
    EXPECT_EQ(r.eliminate, 0);
    // -1 tells a run that was not due from one that looked and found nothing, which answers 0.
    EXPECT_EQ(r.byteRimasti, -1);
    EXPECT_EQ(dataSegno(), adesso) << "a run that is not due changes nothing";

    // A forced run ignores the hour but still moves the marker, here to +59min. The next two calls
    // count from there: +60min is one minute later and is refused, +119min is exactly sixty
    // minutes later and runs.
    r = ReteSicurezza::pulizia(true, adesso + 59min);
    EXPECT_EQ(r.byteRimasti, 10);
    EXPECT_EQ(dataSegno(), adesso + 59min);
    EXPECT_EQ(ReteSicurezza::pulizia(false, adesso + 60min).byteRimasti, -1);
    EXPECT_EQ(ReteSicurezza::pulizia(false, adesso + 119min).byteRimasti, 10);

    // A marker dated in the future stops nothing.
    EXPECT_EQ(ReteSicurezza::pulizia(true, adesso + 10h).byteRimasti, 10);
    EXPECT_EQ(ReteSicurezza::pulizia(false, adesso + 3h).byteRimasti, 10);
}

TEST_F(Pulizia, PerEta) {
    // Age goes by the day in the folder's name, not by hours. On 15 March the 7th is eight days
    // back and goes; the 8th is seven back and stays, although its card is from midnight, over 7 x
    // 24 hours ago. What stays adds up to 2 + 4 = 6.
    carta("2025-03-07/235959-aaaaaa", 1);
    carta("2025-03-08/000000-bbbbbb", 2);
    carta("2025-03-15/080000-cccccc", 4);
    Prova::scriviFile(rete + "/2025-3-7/x", "x");
    Prova::scriviFile(rete + "/notes/x", "x");
    Prova::scriviFile(rete + "/2025-01-01", "a file, not a folder");
    // A day folder that is a link leads out of the store: it and its target stay.
    std::string fuori = base + "/fuori";
    Prova::scriviFile(fuori + "/000000-dddddd/scheda.json", "{}");
    ::symlink(fuori.c_str(), (rete + "/2025-03-01").c_str());

    auto r = ReteSicurezza::pulizia(true, mezzogiorno(2025, 3, 15));
    EXPECT_EQ(r.eliminate, 1);
    EXPECT_EQ(r.byteRimasti, 6);
    EXPECT_FALSE(Percorsi::esiste(rete + "/2025-03-07"));
    for (const char* resta : {"2025-03-08", "2025-03-15", "2025-3-7", "notes", "2025-01-01", "2025-03-01"})
        EXPECT_TRUE(Percorsi::esiste(rete + "/" + resta)) << resta;
    EXPECT_TRUE(Percorsi::esiste(fuori + "/000000-dddddd/scheda.json"));
}

TEST_F(Pulizia, PerGrandezza) {
    struct Caso {
        std::optional<std::string> massimo;
        int eliminate;
        std::int64_t rimasti;
    };
    // The cards hold 3 + 2 + 1 = 6 GiB and the oldest goes first. A limit of 5 GiB drops one and
    // leaves 3; 2 GiB, written with a plus sign, drops two and leaves 1. An unset or unreadable
    // limit ends like 5 GiB, while zero and negative ones empty the store.
    for (const Caso& c : std::vector<Caso>{{std::nullopt, 1, 3 * GiB},
                                           {"5368709120", 1, 3 * GiB},
                                           {"+2147483648", 2, 1 * GiB},
                                           {"abc", 1, 3 * GiB},
                                           {"0", 3, 0},
                                           {"-1", 3, 0}}) {
        std::filesystem::remove_all(rete);
        carta("2025-03-14/100000-aaaaaa", 3 * GiB);
        carta("2025-03-14/110000-bbbbbb", 2 * GiB);
        carta("2025-03-15/090000-cccccc", 1 * GiB);
        Prova::Ambiente cap("SENTORA_RETE_MAX", c.massimo);
        auto r = ReteSicurezza::pulizia(true, mezzogiorno(2025, 3, 15));
        EXPECT_EQ(r.eliminate, c.eliminate) << c.massimo.value_or("none");
        EXPECT_EQ(r.byteRimasti, c.rimasti) << c.massimo.value_or("none");
        EXPECT_EQ(cartelleSchede().size(), static_cast<size_t>(3 - c.eliminate));
        if (c.eliminate >= 1) {
            EXPECT_FALSE(Percorsi::esiste(rete + "/2025-03-14/100000-aaaaaa"));
        }
        EXPECT_TRUE(Percorsi::esiste(rete + "/2025-03-14")) << "the day folder waits for the age pass";
    }
}

TEST_F(Pulizia, SiTogliesoloLaCartellaDoveSiLesseLaScheda) {
    // The oldest card names a newer one in its text: the folder it was read from goes.
    carta("2025-03-15/090000-bbbbbb", 1);
    carta("2025-03-14/100000-aaaaaa", 5, "2025-03-15/090000-bbbbbb");
    Prova::Ambiente cap("SENTORA_RETE_MAX", std::string("2"));
    // The total is 6 against a limit of 2, so the oldest card (5) goes and 1 is left. Following
    // the id in its text would delete the newer folder instead.
    auto r = ReteSicurezza::pulizia(true, mezzogiorno(2025, 3, 15));
    EXPECT_EQ(r.eliminate, 1);
    EXPECT_EQ(r.byteRimasti, 1);
    EXPECT_FALSE(Percorsi::esiste(rete + "/2025-03-14/100000-aaaaaa"));
    EXPECT_TRUE(Percorsi::esiste(rete + "/2025-03-15/090000-bbbbbb"));
}

TEST_F(Pulizia, IndiceSenzaSchedePerse) {
    std::string a = file("a", "A"), b = file("b", "B");
    auto idA = ReteSicurezza::salva("claude", strumento("Edit", {{"file_path", a}}));
    ASSERT_TRUE(idA);
    // The index still lists file a, but its card is no longer in the store.
    std::filesystem::rename(rete + "/" + *idA, base + "/spostata");
    auto idB = ReteSicurezza::salva("claude", strumento("Edit", {{"file_path", b}}));
    ASSERT_TRUE(idB);
    auto indice = JSONFile::leggi(ReteSicurezza::indice());
    ASSERT_TRUE(indice);
    (*indice)["/strano"] = Json::array({1, 2, "../../x"});
    (*indice)["/corto"] = Json::array({1, 2});
    ASSERT_TRUE(JSONFile::scrivi(*indice, ReteSicurezza::indice(), false));

    ReteSicurezza::pulizia(true);
    indice = JSONFile::leggi(ReteSicurezza::indice());
    ASSERT_TRUE(indice);
    EXPECT_EQ(indice->size(), 1u);
    EXPECT_TRUE(indice->contains(b));
    // The file whose card is gone is copied again by the next save.
    auto di = ReteSicurezza::salva("claude", strumento("Edit", {{"file_path", a}}));
    ASSERT_TRUE(di);
    EXPECT_EQ(Prova::leggi(copia(*di, a)), "A");
}

} // namespace
