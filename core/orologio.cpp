/*
 * Turns instants into text and back. Both writers, iso() and formato(), pass the instant through
 * locale() for local calendar fields and milliseconds, then print those. The other way, leggiIso()
 * does the parse and leggiInternet() tests the text more strictly before handing it over. The
 * process's time zone decides what is printed and how a text without an offset is read.
 */
#include "orologio.h"

#include <cstdio>
#include <ctime>

namespace Orologio {
namespace {

struct Parti {
    struct tm t{};
    int millesimi = 0;
};

Parti locale(Istante quando) {
    using namespace std::chrono;
    Parti p;
    auto ms = duration_cast<milliseconds>(quando.time_since_epoch()).count();
    time_t secondi = static_cast<time_t>(ms / 1000);
    p.millesimi = static_cast<int>(ms % 1000);
    // Division truncates towards zero, so instants before 1970 leave a negative remainder: -1 ms
    // splits into 0 s and -1, corrected to second -1 and 999 ms.
    if (p.millesimi < 0) { p.millesimi += 1000; --secondi; }
    localtime_r(&secondi, &p.t);
    return p;
}

std::string dueCifre(int n) {
    char b[8];
    std::snprintf(b, sizeof b, "%02d", n);
    return b;
}

} // namespace

std::string iso(bool frazioni) { return iso(std::chrono::system_clock::now(), frazioni); }

std::string iso(Istante quando, bool frazioni) {
    Parti p = locale(quando);
    char b[64];
    std::snprintf(b, sizeof b, "%04d-%02d-%02dT%02d:%02d:%02d", p.t.tm_year + 1900, p.t.tm_mon + 1,
                  p.t.tm_mday, p.t.tm_hour, p.t.tm_min, p.t.tm_sec);
    std::string r = b;
    if (frazioni) {
        std::snprintf(b, sizeof b, ".%03d", p.millesimi);
        r += b;
    }
    long scarto = p.t.tm_gmtoff;
    if (scarto == 0) return r + "Z";
    char segno = scarto < 0 ? '-' : '+';
    // With the sign taken off, both halves divide as positive numbers: -12600 s gives '-', 3 and
    // 30, so "-03:30".
    if (scarto < 0) scarto = -scarto;
    return r + segno + dueCifre(static_cast<int>(scarto / 3600)) + ":" + dueCifre(static_cast<int>(scarto % 3600 / 60));
}

std::string formato(const std::string& modello, Istante quando) {
    Parti p = locale(quando);
    std::string r;
    for (size_t i = 0; i < modello.size();) {
        char c = modello[i];
        if (c == '\'') {
            // Two quotes in a row give one quote. An unclosed quote takes the rest of the pattern
            // as literal text.
            size_t fine = modello.find('\'', i + 1);
            if (fine == i + 1) { r += '\''; i += 2; continue; }
            if (fine == std::string::npos) fine = modello.size();
            r += modello.substr(i + 1, fine - i - 1);
            i = fine + 1;
            continue;
        }
        // The length of a run of one letter picks the width: in March "MM" gives 03 and "M" gives
        // 3.
        size_t n = 1;
        while (i + n < modello.size() && modello[i + n] == c) ++n;
        char b[16];
        switch (c) {
        case 'y':
            if (n == 2) std::snprintf(b, sizeof b, "%02d", (p.t.tm_year + 1900) % 100);
            else std::snprintf(b, sizeof b, "%04d", p.t.tm_year + 1900);
            r += b;
            break;
        case 'M': std::snprintf(b, sizeof b, n >= 2 ? "%02d" : "%d", p.t.tm_mon + 1); r += b; break;
        case 'd': std::snprintf(b, sizeof b, n >= 2 ? "%02d" : "%d", p.t.tm_mday); r += b; break;
        case 'H': std::snprintf(b, sizeof b, n >= 2 ? "%02d" : "%d", p.t.tm_hour); r += b; break;
        case 'm': std::snprintf(b, sizeof b, n >= 2 ? "%02d" : "%d", p.t.tm_min); r += b; break;
        case 's': std::snprintf(b, sizeof b, n >= 2 ? "%02d" : "%d", p.t.tm_sec); r += b; break;
        // Cut from the left, not rounded: 45 ms is "045", so "SS" gives "04".
        case 'S': std::snprintf(b, sizeof b, "%03d", p.millesimi); r += std::string(b).substr(0, n); break;
        default: r.append(n, c); break;
        }
        i += n;
    }
    return r;
}

bool leggiIso(const std::string& testo, Istante& risultato) {
    int a, mese, g, h, mi, s;
    int letti = 0;
    // The count from %n refuses short fields such as "2026-1-05T10:00:00", which consumes 18
    // characters.
    if (std::sscanf(testo.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &a, &mese, &g, &h, &mi, &s, &letti) != 6 || letti != 19)
        return false;
    size_t i = 19;
    long millesimi = 0;
    if (i < testo.size() && (testo[i] == '.' || testo[i] == ',')) {
        ++i;
        int cifre = 0;
        while (i < testo.size() && testo[i] >= '0' && testo[i] <= '9') {
            // Digits past the third are dropped and short fractions scaled up below: ".123456"
            // becomes 123, ".5" becomes 500.
            if (cifre < 3) millesimi = millesimi * 10 + (testo[i] - '0');
            ++cifre;
            ++i;
        }
        if (cifre == 0) return false;
        for (int k = cifre; k < 3; ++k) millesimi *= 10;
    }
    struct tm t{};
    t.tm_year = a - 1900;
    t.tm_mon = mese - 1;
    t.tm_mday = g;
    t.tm_hour = h;
    t.tm_min = mi;
    t.tm_sec = s;
    time_t base;
    if (i == testo.size()) {
        // Lets mktime() work out whether summer time applies on that date; the 0 from the
        // initialiser would claim it does not.
        t.tm_isdst = -1;
        base = mktime(&t); // no offset: local time
    } else {
        long scarto = 0;
        if (testo[i] == 'Z' || testo[i] == 'z') {
            if (i + 1 != testo.size()) return false;
        } else if (testo[i] == '+' || testo[i] == '-') {
            int oh, om;
            if (testo.size() != i + 6 || std::sscanf(testo.c_str() + i + 1, "%2d:%2d", &oh, &om) != 2) return false;
            scarto = (oh * 3600L + om * 60L) * (testo[i] == '-' ? -1 : 1);
        } else {
            return false;
        }
        // timegm() reads the fields as UTC, so the offset comes off: 10:00 at +01:00 is 09:00 UTC.
        base = timegm(&t) - scarto;
    }
    risultato = std::chrono::system_clock::from_time_t(base) + std::chrono::milliseconds(millesimi);
    return true;
}

std::optional<Istante> leggiInternet(const std::string& ts, bool frazioni) {
    if (ts.size() < 20) return std::nullopt;
    if (frazioni && ts[19] != '.') return std::nullopt;
    char ultimo = ts.back();
    // Bare local times, which leggiIso() accepts, stop here. The 25 is 19 characters of date and
    // time plus six for "+01:00".
    bool conScarto = ultimo == 'Z' || ultimo == 'z' ||
                     (ts.size() >= 25 && (ts[ts.size() - 6] == '+' || ts[ts.size() - 6] == '-'));
    if (!conScarto) return std::nullopt;
    Istante r;
    if (!leggiIso(ts, r)) return std::nullopt;
    return r;
}

} // namespace Orologio
