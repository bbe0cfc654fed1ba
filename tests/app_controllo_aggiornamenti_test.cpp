// The update check's decisions without display or network: versions, the feed, the release page,
// the test-only address and delay, and the daily schedule.
#include <gtest/gtest.h>

#include "controllo_aggiornamenti.h"

namespace {

namespace CA = ControlloAggiornamenti;
using std::chrono::hours;
using std::chrono::milliseconds;
using std::chrono::minutes;

// A part is digits and nothing else, so signs, blanks, letters, exponents and empty parts make the
// whole text invalid, not just the part they sit in. Both limits are pinned from either side:
// eight parts pass and nine fail, 999999999 passes and 1000000000 fails. Leading zeros are allowed
// and vanish in the number, so 007.1 gives 7 and 1.
TEST(ControlloAggiornamenti, VersioniSoloNumeriConPunti) {
    struct Caso {
        const char* testo;
        std::optional<std::vector<long>> attesa;
    };
    using V = std::vector<long>;
    // The last entry is written with Arabic-Indic digits. A digit test that follows Unicode or the
    // locale would let it through, so the parser has to accept ASCII digits alone.
    for (const Caso& c : {Caso{"1", V{1}}, Caso{"2.10.3", V{2, 10, 3}}, Caso{"0.1.0", V{0, 1, 0}},
                          Caso{"007.1", V{7, 1}}, Caso{"1.2.3.4.5.6.7.8", V{1, 2, 3, 4, 5, 6, 7, 8}},
                          Caso{"999999999", V{999999999}},
                          Caso{"", std::nullopt}, Caso{"1.", std::nullopt}, Caso{".1", std::nullopt},
                          Caso{"1..2", std::nullopt}, Caso{"1.2a", std::nullopt}, Caso{"v1.2", std::nullopt},
                          Caso{"1.2-beta", std::nullopt}, Caso{" 1.2", std::nullopt}, Caso{"1.2 ", std::nullopt},
                          Caso{"+1", std::nullopt}, Caso{"-1", std::nullopt}, Caso{"1,2", std::nullopt},
                          Caso{"1e3", std::nullopt}, Caso{"1000000000", std::nullopt},
                          Caso{"1.2.3.4.5.6.7.8.9", std::nullopt}, Caso{"١.٢", std::nullopt}})
        EXPECT_EQ(CA::versione(c.testo), c.attesa) << "\"" << c.testo << "\"";
}

// Parts are compared as numbers from the left, and a missing part counts as zero. So 1.10 is above
// 1.9 because 10 > 9, where a text comparison would say the opposite, and 1.2 equals 1.2.0.0.
TEST(ControlloAggiornamenti, ConfrontoPerParti) {
    struct Caso {
        const char *a, *b;
        int atteso;
    };
    for (const Caso& c : {Caso{"1.2", "1.2", 0}, Caso{"1.2", "1.2.0", 0}, Caso{"1.2.0.0", "1.2", 0},
                          Caso{"1.10", "1.9", 1}, Caso{"1.9", "1.10", -1}, Caso{"2", "1.99.99", 1},
                          Caso{"0.1.0", "0.1.1", -1}, Caso{"1.2.1", "1.2", 1}, Caso{"010", "9", 1}}) {
        // The optionals are dereferenced without a check, so a row added to this table must hold
        // two valid versions; an empty optional here would be undefined behaviour instead of a
        // failed expectation.
        EXPECT_EQ(CA::confronta(*CA::versione(c.a), *CA::versione(c.b)), c.atteso) << c.a << " vs " << c.b;
        // The swapped call must give the exact opposite, which catches a comparison that pads just
        // one of its two sides. The result is also held to -1, 0 and 1, not merely to its sign.
        EXPECT_EQ(CA::confronta(*CA::versione(c.b), *CA::versione(c.a)), -c.atteso) << c.b << " vs " << c.a;
    }
}

// A page is accepted when its scheme is https and its host equals the feed's. The two expectations
// on the feed come first because the table below is written for that host and would mean nothing
// with another one.
TEST(ControlloAggiornamenti, PaginaSoloHttpsSulloStessoHost) {
    const QUrl feed = CA::indirizzoFeed();
    EXPECT_EQ(feed.scheme(), "https");
    EXPECT_EQ(feed.host(), "aggiornamenti.vandrel.it");
    struct Caso {
        const char* pagina;
        bool accettata;
    };
    // The host is compared whole and without regard to case, while the port plays no part, so 8443
    // passes. In the address with the @ sign the text before it is user information and the real
    // host is esempio.net; a check on how the string begins would accept it. Relative and empty
    // addresses have neither scheme nor host and fail.
    for (const Caso& c : {Caso{"https://aggiornamenti.vandrel.it/sentora/1.3", true},
                          Caso{"https://AGGIORNAMENTI.vandrel.it/sentora/1.3", true},
                          Caso{"https://aggiornamenti.vandrel.it:8443/x", true},
                          Caso{"http://aggiornamenti.vandrel.it/sentora/1.3", false},
                          Caso{"https://vandrel.it/sentora/1.3", false},
                          Caso{"https://aggiornamenti.vandrel.it.esempio.net/x", false},
                          Caso{"https://aggiornamenti.vandrel.it@esempio.net/x", false},
                          Caso{"file:///etc/passwd", false}, Caso{"javascript:alert(1)", false},
                          Caso{"/sentora/1.3", false}, Caso{"", false},
                          Caso{"ftp://aggiornamenti.vandrel.it/x", false}}) {
        // The strict mode keeps QUrl from repairing a malformed address while it parses, so the
        // table judges the text as written.
        EXPECT_EQ(CA::paginaAccettata(QUrl(QString::fromUtf8(c.pagina), QUrl::StrictMode), feed), c.accettata)
            << c.pagina;
    }
    // The test feed's host is the loopback address: its page must be https on it too.
    const QUrl prova(QStringLiteral("http://127.0.0.1:4567/feed.xml"));
    // The feed's own scheme is not what the page is measured against: this feed is plain http, yet
    // its page passes with https and fails with http, even on the same host and port.
    EXPECT_TRUE(CA::paginaAccettata(QUrl(QStringLiteral("https://127.0.0.1:4567/9.1")), prova));
    EXPECT_FALSE(CA::paginaAccettata(QUrl(QStringLiteral("http://127.0.0.1:4567/9.1")), prova));
}

TEST(ControlloAggiornamenti, IndirizzoDiProvaSoloSu127001) {
    struct Caso {
        const char* valore;
        bool accettato;
    };
    for (const Caso& c : {Caso{"http://127.0.0.1:8080/feed.xml", true}, Caso{"https://127.0.0.1/feed.xml", true},
                          Caso{"http://127.0.0.1/", true},
                          Caso{"http://localhost:8080/feed.xml", false}, Caso{"http://127.0.0.2/feed.xml", false},
                          Caso{"http://[::1]/feed.xml", false}, Caso{"http://0.0.0.0/feed.xml", false},
                          Caso{"http://127.0.0.1.esempio.net/feed.xml", false},
                          Caso{"http://127.0.0.1@esempio.net/feed.xml", false},
                          Caso{"https://aggiornamenti.vandrel.it/sentora/appcast.xml", false},
                          Caso{"https://esempio.net/feed.xml", false}, Caso{"file:///tmp/feed.xml", false},
                          Caso{"ftp://127.0.0.1/feed.xml", false}, Caso{"127.0.0.1/feed.xml", false},
                          Caso{"", false}}) {
        const auto u = CA::indirizzoDiProva(c.valore);
        EXPECT_EQ(u.has_value(), c.accettato) << c.valore;
        // A refused value gives an empty optional, so the host can be read only after this check.
        if (u) {
            EXPECT_EQ(u->host(), "127.0.0.1");
        }
    }
    EXPECT_FALSE(CA::indirizzoDiProva(nullptr));
}

TEST(ControlloAggiornamenti, RedirezioniMaiVersoMenoSicuro) {
    struct Caso {
        const char* destinazione;
        bool prova, accettata;
    };
    for (const Caso& c : {Caso{"https://altro.vandrel.it/feed.xml", false, true},
                          Caso{"http://aggiornamenti.vandrel.it/feed.xml", false, false},
                          Caso{"http://127.0.0.1/feed.xml", false, false},
                          Caso{"http://127.0.0.1:9/feed.xml", true, true},
                          Caso{"http://esempio.net/feed.xml", true, false},
                          Caso{"http://localhost/feed.xml", true, false},
                          Caso{"https://esempio.net/feed.xml", true, true},
                          Caso{"file:///etc/passwd", true, false}, Caso{"ftp://127.0.0.1/x", true, false}})
        EXPECT_EQ(CA::redirezioneAccettata(QUrl(QString::fromUtf8(c.destinazione)), c.prova), c.accettata)
            << c.destinazione << " prova=" << c.prova;
}

TEST(ControlloAggiornamenti, SecondiDiProvaSoloFinitiSopraZero) {
    struct Caso {
        const char* valore;
        std::optional<double> attesi;
    };
    // Large finite values are cut to one day: 999999 becomes 86400, and so does 1e300. Values
    // outside a double's range are refused instead, 1e400 because it overflows and 1e-400 because
    // it underflows, so neither turns into a cap or a zero delay. Hexadecimal and blanks around
    // the number are refused, although strtod alone would read 0x10 as 16 and skip a leading
    // blank.
    for (const Caso& c : {Caso{"5", 5.0}, Caso{"0.5", 0.5}, Caso{"1e1", 10.0}, Caso{"+2", 2.0},
                          Caso{"999999", 86400.0}, Caso{"1e300", 86400.0},
                          Caso{"0", std::nullopt}, Caso{"-3", std::nullopt}, Caso{"parola", std::nullopt},
                          Caso{"", std::nullopt}, Caso{"inf", std::nullopt}, Caso{"nan", std::nullopt},
                          Caso{"1e400", std::nullopt}, Caso{"0x10", std::nullopt}, Caso{" 5", std::nullopt},
                          Caso{"5 ", std::nullopt}, Caso{"5s", std::nullopt}, Caso{"1e-400", std::nullopt}})
        EXPECT_EQ(CA::secondiDiProva(c.valore), c.attesi) << "\"" << c.valore << "\"";
    EXPECT_EQ(CA::secondiDiProva(nullptr), std::nullopt);
}

// The result has three meanings: no value when the check is switched off, zero when it is due now,
// and otherwise the time left until 24 hours after the last one.
TEST(ControlloAggiornamenti, UnaVoltaAlGiorno) {
    // The present is a fixed instant passed in as an argument, so the expected waits are exact and
    // do not depend on when the test runs.
    const Orologio::Istante ora = std::chrono::system_clock::from_time_t(1800000000);
    struct Caso {
        const char* nome;
        bool acceso;
        std::optional<Orologio::Istante> ultimo;
        std::optional<milliseconds> attesa;
    };
    // Switched off wins over everything, with or without an earlier check. At 23 hours one hour is
    // left, and at exactly 24 the check is due. A last check 30 hours in the future means the
    // clock was moved back; plain subtraction would wait 24 + 30 = 54 hours, so it counts as due
    // at once.
    for (const Caso& c : {Caso{"spento", false, std::nullopt, std::nullopt},
                          Caso{"spento, mai fatto", false, ora - hours(48), std::nullopt},
                          Caso{"mai controllato", true, std::nullopt, milliseconds(0)},
                          Caso{"23 ore fa", true, ora - hours(23), milliseconds(hours(1))},
                          Caso{"un minuto fa", true, ora - minutes(1), milliseconds(hours(24) - minutes(1))},
                          Caso{"24 ore fa", true, ora - hours(24), milliseconds(0)},
                          Caso{"una settimana fa", true, ora - hours(24 * 7), milliseconds(0)},
                          Caso{"orologio spostato indietro", true, ora + hours(30), milliseconds(0)}})
        EXPECT_EQ(CA::attesa(c.acceso, c.ultimo, ora), c.attesa) << c.nome;
}

// A feed with the given items, each (version, display version, link); nullptr leaves it out.
QByteArray feed(std::initializer_list<std::array<const char*, 3>> voci) {
    // The root must declare the vandrel prefix, because the version elements below use it and a
    // parser that handles namespaces rejects an undeclared prefix.
    QByteArray x = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                   "<rss version=\"2.0\" xmlns:vandrel=\"https://vandrel.it/ns/aggiornamenti\">\n"
                   "<channel><title>Sentora</title><link>https://vandrel.it/</link>\n";
    for (const auto& v : voci) {
        x += "<item><title>Sentora</title>";
        // A null pointer omits the element, while an empty string would still write an empty one.
        // The text goes in without escaping, so a value holding & or < would break the XML and
        // test something else.
        if (v[0]) x += QByteArray("<vandrel:versione>") + v[0] + "</vandrel:versione>";
        if (v[1]) x += QByteArray("<vandrel:versioneMostrata>") + v[1] + "</vandrel:versioneMostrata>";
        if (v[2]) x += QByteArray("<link>") + v[2] + "</link>";
        // The item carries an enclosure with a download address on the right host in every case. A
        // result that took its page from there instead of from the link would show up in the cases
        // without an acceptable link.
        x += "<enclosure url=\"https://aggiornamenti.vandrel.it/sentora.tar.gz\" length=\"1\"/></item>\n";
    }
    return x + "</channel></rss>\n";
}

TEST(ControlloAggiornamenti, IlFeedOffreSoloLaVersionePiuNuova) {
    using Tipo = CA::Esito::Tipo;
    const QUrl f = CA::indirizzoFeed();
    const char* pagina13 = "https://aggiornamenti.vandrel.it/sentora/1.3";
    struct Caso {
        const char* nome;
        QByteArray xml;
        Tipo tipo;
        std::string versione, mostrata, pagina;
        std::vector<std::string> diario;
    };
    // An invalid item is reported and skipped without hiding a good one beside it. When the
    // highest version lacks an acceptable page it is still named in the result, but the kind is no
    // update and the page stays empty. An overlong display version falls back to the plain
    // version. The truncated feed keeps 120 bytes, which end right after the channel's opening
    // tag, so its elements are never closed.
    const std::vector<Caso> casi = {
        {"più nuova", feed({{"1.3.0", "1.3", pagina13}}), Tipo::disponibile, "1.3.0", "1.3", pagina13, {}},
        {"senza versione mostrata", feed({{"1.3", nullptr, pagina13}}), Tipo::disponibile, "1.3", "1.3", pagina13, {}},
        {"la più alta tra molte, in qualunque ordine",
         feed({{"1.1", nullptr, "https://aggiornamenti.vandrel.it/1.1"}, {"1.10", nullptr, "https://aggiornamenti.vandrel.it/1.10"},
               {"1.9", nullptr, "https://aggiornamenti.vandrel.it/1.9"}}),
         Tipo::disponibile, "1.10", "1.10", "https://aggiornamenti.vandrel.it/1.10", {}},
        {"uguale", feed({{"1.2", nullptr, pagina13}}), Tipo::nessuna, "1.2", "1.2", "", {}},
        {"uguale con uno zero in più", feed({{"1.2.0", nullptr, pagina13}}), Tipo::nessuna, "1.2.0", "1.2.0", "", {}},
        {"più vecchia", feed({{"1.1.9", nullptr, pagina13}}), Tipo::nessuna, "1.1.9", "1.1.9", "", {}},
        {"nessuna voce", feed({}), Tipo::nessuna, "", "", "", {}},
        {"versione non valida: nessun aggiornamento", feed({{"2.0-beta", nullptr, pagina13}}), Tipo::nessuna, "", "", "",
         {"aggiornamenti: versione non valida nel feed: \"2.0-beta\""}},
        {"versione mancante", feed({{nullptr, "2.0", pagina13}}), Tipo::nessuna, "", "", "",
         {"aggiornamenti: versione non valida nel feed: \"\""}},
        {"una voce non valida accanto a una buona",
         feed({{"9.9.9x", nullptr, pagina13}, {"1.3", nullptr, pagina13}}), Tipo::disponibile, "1.3", "1.3", pagina13,
         {"aggiornamenti: versione non valida nel feed: \"9.9.9x\""}},
        {"pagina in http", feed({{"1.3", nullptr, "http://aggiornamenti.vandrel.it/sentora/1.3"}}), Tipo::nessuna, "1.3",
         "1.3", "", {"aggiornamenti: versione 1.3 senza una pagina accettabile: \"http://aggiornamenti.vandrel.it/sentora/1.3\""}},
        {"pagina su un altro host", feed({{"1.3", nullptr, "https://esempio.net/sentora"}}), Tipo::nessuna, "1.3", "1.3", "",
         {"aggiornamenti: versione 1.3 senza una pagina accettabile: \"https://esempio.net/sentora\""}},
        {"pagina mancante", feed({{"1.3", nullptr, nullptr}}), Tipo::nessuna, "1.3", "1.3", "",
         {"aggiornamenti: versione 1.3 senza una pagina accettabile: \"\""}},
        {"versione mostrata troppo lunga", feed({{"1.3", "una versione mostrata molto ma molto più lunga del giusto", pagina13}}),
         Tipo::disponibile, "1.3", "1.3", pagina13, {}},
        {"non è XML", "ciao", Tipo::illeggibile, "", "", "", {}},
        {"XML troncato", feed({{"1.3", nullptr, pagina13}}).left(120), Tipo::illeggibile, "", "", "", {}},
        {"radice diversa", "<feed><item/></feed>", Tipo::illeggibile, "", "", "", {}},
        {"con DTD ed entità",
         "<?xml version=\"1.0\"?><!DOCTYPE rss [<!ENTITY a \"aaaaaaaaaa\">]><rss><channel><item>&a;</item></channel></rss>",
         Tipo::illeggibile, "", "", "", {"aggiornamenti: feed illeggibile: dichiarazione di tipo non ammessa"}},
    };
    for (const Caso& c : casi) {
        // The installed version is 1.2 for the whole table, which is why 1.2 and 1.2.0 count as
        // equal to it and 1.1.9 as older.
        const CA::Esito e = CA::leggi(c.xml, "1.2", f);
        EXPECT_EQ(e.tipo, c.tipo) << c.nome;
        if (c.tipo == Tipo::illeggibile) {
            ASSERT_FALSE(e.diario.empty()) << c.nome;
            // Searching backwards from position 0 can match only at the start, so this tests for a
            // prefix. What follows it may be the parser's own wording, so the full line is
            // compared only where the table gives one.
            EXPECT_EQ(e.diario[0].rfind("aggiornamenti: feed illeggibile: ", 0), 0u) << c.nome;
            if (!c.diario.empty()) {
                EXPECT_EQ(e.diario, c.diario) << c.nome;
            }
            // An unreadable feed has no version or page worth comparing, so the remaining
            // expectations are skipped.
            continue;
        }
        EXPECT_EQ(e.versione, c.versione) << c.nome;
        EXPECT_EQ(e.versioneMostrata, c.mostrata) << c.nome;
        EXPECT_EQ(e.pagina.toString().toStdString(), c.pagina) << c.nome;
        EXPECT_EQ(e.diario, c.diario) << c.nome;
    }
}

TEST(ControlloAggiornamenti, TestiDelFeedNelDiarioSuUnaRigaCorta) {
    // A hostile version string can neither break the diary's line nor make it long.
    const std::string lungo(500, 'x');
    // The temporary string behind c_str() lives until the end of this full expression, and the
    // feed has copied its bytes by then. The version is 503 characters with a line break in second
    // place, so it is invalid and ends up quoted in the diary.
    const CA::Esito e = CA::leggi(feed({{("1\n2" + lungo).c_str(), nullptr, nullptr}}), "1.2", CA::indirizzoFeed());
    ASSERT_EQ(e.diario.size(), 1u);
    EXPECT_EQ(e.diario[0].find('\n'), std::string::npos);
    // The quoted text is cut at 120 bytes, and the fixed words around it still leave the line
    // below 200.
    EXPECT_LT(e.diario[0].size(), 200u);
    // Cut at 120 bytes, never inside a character.
    EXPECT_EQ(CA::perDiario(std::string(118, 'a') + "é"), std::string(118, 'a') + "é");
    // The é takes two bytes in UTF-8. After 118 letters it ends exactly at byte 120 and stays;
    // after 119 it would end at 121, so it is dropped whole and an ellipsis marks the cut. The
    // ellipsis comes on top of the limit.
    EXPECT_EQ(CA::perDiario(std::string(119, 'a') + "é"), std::string(119, 'a') + "…");
    // Our own version unreadable: no update, said in the diary.
    const CA::Esito n = CA::leggi(feed({{"9", nullptr, "https://aggiornamenti.vandrel.it/9"}}), "", CA::indirizzoFeed());
    // Without a readable version of our own there is nothing to compare with, so even version 9
    // with a good page is not offered, and the diary holds that single reason.
    EXPECT_EQ(n.tipo, CA::Esito::Tipo::nessuna);
    EXPECT_EQ(n.diario, (std::vector<std::string>{"aggiornamenti: versione di Sentora non valida: \"\""}));
}

} // namespace
