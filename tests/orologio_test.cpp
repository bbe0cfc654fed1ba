// Time stamps in local time with their offset.
#include <gtest/gtest.h>
#include <ctime>

#include "orologio.h"
#include "supporto.h"

using Prova::Ambiente;
using Prova::CartellaTemporanea;

TEST(Orologio, FormeIso) {
    Ambiente utc("TZ", "UTC");
    // Changing TZ is not enough by itself: localtime_r need not look at the variable again, so
    // tzset loads the new zone before any stamp is made.
    tzset();
    std::string con = Orologio::iso();
    EXPECT_EQ(con.back(), 'Z');
    EXPECT_EQ(con.size(), std::string("2026-12-17T04:48:04.123Z").size());
    EXPECT_EQ(con[19], '.');
    std::string senza = Orologio::iso(false);
    EXPECT_EQ(senza.size(), std::string("2026-12-17T04:48:04Z").size());
    {
        Ambiente roma("TZ", "Europe/Rome");
        tzset();
        auto t = std::chrono::system_clock::from_time_t(1765929600); // 2025-12-17T00:00:00Z
        // Rome is one hour ahead of UTC in December, so midnight UTC reads as 01:00 with the
        // offset +01:00.
        EXPECT_EQ(Orologio::iso(t, false), "2025-12-17T01:00:00+01:00");
        EXPECT_EQ(Orologio::formato("yyyy-MM-dd'T'HH:mm:ss", t), "2025-12-17T01:00:00");
        EXPECT_EQ(Orologio::formato("yyyyMMdd-HHmmss-", t), "20251217-010000-");
        Orologio::Istante letto;
        ASSERT_TRUE(Orologio::leggiIso("2025-12-17T01:00:00.250+01:00", letto));
        EXPECT_EQ(std::chrono::duration_cast<std::chrono::milliseconds>(letto - t).count(), 250);
        EXPECT_FALSE(Orologio::leggiIso("ieri", letto));
    }
    // The inner scope has closed by now, so the zone is loaded again from what TZ holds at this
    // point.
    tzset();
}
