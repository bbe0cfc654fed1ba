/*
 * Handles UTF-8 text by bytes, code points and perceived characters, next to small helpers that
 * trim, split, join and parse. One strict decoder underlies validation, repair and character
 * counting, so they agree on what is invalid: a bad byte counts as one character and is repaired
 * to one replacement mark. Counting and cutting both rest on one scan that finds where characters
 * start. No state survives between calls, so they may come in any order.
 */
#include "testo.h"

#include <charconv>

#include <cstdint>

namespace Testo {
namespace {

// Decodes one code point at i; returns its length, or 0 for an invalid sequence.
size_t decodifica(const std::string& s, size_t i, uint32_t& cp) {
    const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = b(i);
    if (c < 0x80) { cp = c; return 1; }
    size_t n;
    uint32_t minimo;
    // The lead byte gives the length and the top bits; minimo is the smallest value that really
    // needs that length. For C3 A9: 3, then 3 * 64 + 41 = 233, which is U+00E9.
    if ((c & 0xE0) == 0xC0) { n = 2; cp = c & 0x1F; minimo = 0x80; }
    else if ((c & 0xF0) == 0xE0) { n = 3; cp = c & 0x0F; minimo = 0x800; }
    else if ((c & 0xF8) == 0xF0) { n = 4; cp = c & 0x07; minimo = 0x10000; }
    else return 0;
    // A sequence cut off by the end of the string is invalid; this check also keeps the loop below
    // within bounds.
    if (i + n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    // Refuses overlong forms, such as C0 80 for zero, values past the Unicode limit, and
    // surrogates.
    if (cp < minimo || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

// Code points that never start a user-perceived character of their own.
bool siAttacca(uint32_t cp) {
    // A fixed selection of ranges, not the full Unicode tables: combining marks, variation
    // selectors, skin tones, tag characters and the zero-width joiner and non-joiner.
    return (cp >= 0x0300 && cp <= 0x036F) || (cp >= 0x1AB0 && cp <= 0x1AFF) ||
           (cp >= 0x1DC0 && cp <= 0x1DFF) || (cp >= 0x20D0 && cp <= 0x20FF) ||
           (cp >= 0xFE20 && cp <= 0xFE2F) || (cp >= 0xFE00 && cp <= 0xFE0F) ||
           (cp >= 0xE0100 && cp <= 0xE01EF) || (cp >= 0x1F3FB && cp <= 0x1F3FF) ||
           cp == 0x200D || cp == 0x200C || (cp >= 0xE0020 && cp <= 0xE007F) ||
           (cp >= 0x0483 && cp <= 0x0489) || (cp >= 0x0591 && cp <= 0x05BD) ||
           (cp >= 0x0610 && cp <= 0x061A) || (cp >= 0x064B && cp <= 0x065F) ||
           (cp >= 0x0900 && cp <= 0x0903) || (cp >= 0x093A && cp <= 0x094F) ||
           (cp >= 0x3099 && cp <= 0x309A);
}

// Regional indicators, which form a flag in pairs.
bool regionale(uint32_t cp) { return cp >= 0x1F1E6 && cp <= 0x1F1FF; }

} // namespace

bool eUtf8Valido(const std::string& s) {
    uint32_t cp;
    for (size_t i = 0; i < s.size();) {
        size_t n = decodifica(s, i, cp);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::string utf8Valido(const std::string& s) {
    if (eUtf8Valido(s)) return s;
    std::string r;
    r.reserve(s.size() + 8);
    uint32_t cp;
    for (size_t i = 0; i < s.size();) {
        size_t n = decodifica(s, i, cp);
        // Advances one byte only, so a valid character right after the bad byte is kept. A
        // truncated E2 82 gives two replacement marks.
        if (n == 0) { r += "\xEF\xBF\xBD"; ++i; continue; }
        r.append(s, i, n);
        i += n;
    }
    return r;
}

namespace {

// The byte offsets where characters (grapheme clusters) start, up to `massimo` of them.
std::vector<size_t> inizi(const std::string& s, size_t massimo);

} // namespace

std::vector<size_t> inizioCaratteri(const std::string& s) { return inizi(s, SIZE_MAX); }

namespace {

std::vector<size_t> inizi(const std::string& s, size_t massimo) {
    std::vector<size_t> r;
    uint32_t cp = 0, prec = 0;
    bool dopoZwj = false;
    // Length of the current run of regional indicators. In a run of four, the second and fourth
    // find an odd count and join, giving two flags instead of one long cluster.
    int regionaliDiFila = 0;
    for (size_t i = 0; i < s.size();) {
        size_t n = decodifica(s, i, cp);
        if (n == 0) { n = 1; cp = 0xFFFD; }
        bool nuovo = true;
        // The first code point always starts a character, even a combining mark with nothing
        // before it.
        if (!r.empty()) {
            if (prec == '\r' && cp == '\n') nuovo = false;
            else if (siAttacca(cp) && prec != '\n' && prec != '\r') nuovo = false;
            else if (dopoZwj && cp >= 0x2000) nuovo = false;
            else if (regionale(cp) && regionale(prec) && regionaliDiFila % 2 == 1) nuovo = false;
        }
        if (nuovo) {
            // each start depends only on what comes before it
            if (r.size() == massimo) break;
            r.push_back(i);
        }
        regionaliDiFila = regionale(cp) ? regionaliDiFila + 1 : 0;
        dopoZwj = cp == 0x200D;
        prec = cp;
        i += n;
    }
    return r;
}

} // namespace

size_t contaCaratteri(const std::string& s) {
    // Fast path: pure ASCII without CR LF pairs counts bytes.
    bool ascii = true;
    // A carriage return leaves the fast path because CR LF counts as one character.
    for (unsigned char c : s) if (c >= 0x80 || c == '\r') { ascii = false; break; }
    return ascii ? s.size() : inizioCaratteri(s).size();
}

std::string primiCaratteri(const std::string& s, size_t n) {
    // One start more than needed: start n is where the cut falls. For "abc" and n = 2 the starts
    // are 0, 1, 2, so the result is the first two bytes. With fewer starts the string is already
    // short enough.
    auto primi = inizi(s, n + 1);
    if (primi.size() <= n) return s;
    return s.substr(0, primi[n]);
}

std::string rifila(const std::string& s) {
    const char* spazi = " \t\n\r\v\f";
    size_t a = s.find_first_not_of(spazi);
    if (a == std::string::npos) return {};
    size_t b = s.find_last_not_of(spazi);
    // Unicode spaces at the ends (NBSP, line/paragraph separators) count too.
    std::string r = s.substr(a, b - a + 1);
    auto togli = [&](bool davanti) {
        static const char* larghi[] = {"\xC2\xA0", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xC2\x85", "\xE3\x80\x80"};
        bool tolto = true;
        // Repeats because wide and ASCII spaces can alternate; each round removes both kinds until
        // no wide one is left at that end.
        while (tolto && !r.empty()) {
            tolto = false;
            for (const char* l : larghi) {
                std::string p(l);
                if (davanti ? iniziaCon(r, p) : finisceCon(r, p)) {
                    r = davanti ? r.substr(p.size()) : r.substr(0, r.size() - p.size());
                    tolto = true;
                }
            }
            size_t x = r.find_first_not_of(spazi), y = r.find_last_not_of(spazi);
            if (x == std::string::npos) { r.clear(); break; }
            r = r.substr(x, y - x + 1);
        }
    };
    togli(true);
    togli(false);
    return r;
}

std::string minuscolo(std::string_view s) {
    std::string r(s);
    // Only ASCII letters change, so multi-byte characters stay intact and the locale has no
    // effect.
    for (char& c : r) if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return r;
}

bool contiene(std::string_view s, std::string_view parte) { return s.find(parte) != std::string_view::npos; }

// Gives one piece more than there are separators, keeping empty ones: "a,,b," yields "a", "", "b",
// "", and an empty input yields one empty piece.
std::vector<std::string> dividi(std::string_view s, char sep) {
    std::vector<std::string> parti;
    size_t da = 0;
    while (true) {
        size_t a = s.find(sep, da);
        parti.emplace_back(s.substr(da, a == std::string_view::npos ? std::string_view::npos : a - da));
        if (a == std::string_view::npos) break;
        da = a + 1;
    }
    return parti;
}

std::optional<long long> intero(std::string_view t) {
    size_t da = !t.empty() && t[0] == '+' ? 1 : 0;
    // from_chars takes no leading plus, so one is skipped by hand. This refuses "", "+" and "++5",
    // and also "+-5", which would otherwise read as -5.
    if (da == t.size() || t[da] == '+' || (da == 1 && t[1] == '-')) return std::nullopt;
    long long n = 0;
    auto [fine, errore] = std::from_chars(t.data() + da, t.data() + t.size(), n);
    // The whole text must be consumed: "12x" and values that overflow long long give no result.
    if (errore != std::errc() || fine != t.data() + t.size()) return std::nullopt;
    return n;
}

std::string unisci(const std::vector<std::string>& parti, const std::string& sep) {
    std::string r;
    for (size_t i = 0; i < parti.size(); ++i) {
        if (i) r += sep;
        r += parti[i];
    }
    return r;
}

} // namespace Testo
