#pragma once
// The update check's decisions, with no display and no network: which feed address to read, how
// versions compare, what a feed announces, which release page may be opened and when the daily
// check is due. The shell's Aggiornamenti fetches and shows; everything it decides comes from here.
//
// The feed is an RSS 2.0 document whose items each announce one release:
//   <rss version="2.0" xmlns:vandrel="https://vandrel.it/ns/aggiornamenti">
//     <channel>
//       <item>
//         <title>Sentora 1.3</title>
//         <vandrel:versione>1.3.0</vandrel:versione>           the version, compared
//         <vandrel:versioneMostrata>1.3</vandrel:versioneMostrata>   what the user reads (optional)
//         <link>https://aggiornamenti.vandrel.it/sentora/1.3</link>   the release page
//       </item>
//     </channel>
//   </rss>
// Nothing in the feed is ever downloaded or run: at most its release page is opened in the browser.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <QByteArray>
#include <QUrl>

#include "orologio.h"

namespace ControlloAggiornamenti {

// The feed the app reads, on the maker's update host (the host named in the consent question).
QUrl indirizzoFeed();
// The most the feed may weigh, and the most a check may take.
inline constexpr qint64 limiteByte = 256 * 1024;
inline constexpr int limiteMillisecondi = 15000;
// How often an automatic check runs while the switch is on.
inline constexpr std::chrono::hours intervallo{24};

// The test-only feed address (the value of SENTORA_PROVA_FEED): honoured only as http or https on
// 127.0.0.1, so that no setting of the environment can point the app at another server.
std::optional<QUrl> indirizzoDiProva(const char* valore);
// The seconds of VANDREL_PROVA_AGGIORNAMENTO after which one background check runs: only a
// finite number above zero counts, and it is held to one day.
std::optional<double> secondiDiProva(const char* valore);

// A version: one or more decimal numbers joined by single dots ("1", "2.10.3"). Anything else
// (letters, signs, blanks, empty parts, a part longer than 9 digits, more than 8 parts) is none.
std::optional<std::vector<long>> versione(const std::string& testo);
// Compares two valid versions part by part; missing parts count as 0 ("1.2" == "1.2.0").
int confronta(const std::vector<long>& a, const std::vector<long>& b);

// Whether a release page may be opened: https on the feed's own host.
bool paginaAccettata(const QUrl& pagina, const QUrl& feed);
// Whether a redirect met while reading the feed may be followed: to https always (never less
// safe than the feed), to http only while reading the test address and only on 127.0.0.1.
bool redirezioneAccettata(const QUrl& destinazione, bool indirizzoDiProva);

struct Esito {
    enum class Tipo { nessuna, disponibile, illeggibile } tipo = Tipo::nessuna;
    std::string versione;           // the newest version announced (as written), when valid
    std::string versioneMostrata;   // what the user reads: the display version, else the version
    QUrl pagina;                    // the accepted release page, for `disponibile`
    std::vector<std::string> diario; // lines for the app's diary (what was refused, and why)
};

// What the feed `xml`, read from `feed`, offers to a program at version `attuale`. The newest
// valid item counts; an item with a malformed version is skipped with a diary line; when the
// newest is newer but its release page is refused, no update is offered (diary line). A feed that
// is not well-formed RSS (or carries a DTD) is `illeggibile`.
Esito leggi(const QByteArray& xml, const std::string& attuale, const QUrl& feed);

// How long until the next automatic check: nothing while the switch is off; zero when it is due
// (never checked, a day has passed, or the last check lies in the future because the clock was
// set back).
std::optional<std::chrono::milliseconds> attesa(bool acceso, std::optional<Orologio::Istante> ultimo,
                                                Orologio::Istante adesso);

// A text from outside made fit for one diary line: control characters dropped, at most 120
// characters kept.
std::string perDiario(const std::string& testo);

} // namespace ControlloAggiornamenti
