#pragma once
// UTF-8 helpers: valid text out of arbitrary bytes, and counts and cuts in
// user-perceived characters (grapheme clusters: a base with its combining marks,
// joiners, variation selectors and regional-indicator pairs stay together).
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Testo {
// Invalid UTF-8 sequences replaced by U+FFFD.
std::string utf8Valido(const std::string& byte);
bool eUtf8Valido(const std::string& byte);
// The byte offsets where each user-perceived character starts.
std::vector<size_t> inizioCaratteri(const std::string& testo);
size_t contaCaratteri(const std::string& testo);
// The first n user-perceived characters.
std::string primiCaratteri(const std::string& testo, size_t n);
// White space and line breaks removed at both ends.
std::string rifila(const std::string& testo);
std::string minuscolo(std::string_view testo); // ASCII only
// Inline: the checks ask these of every word of a command.
inline bool iniziaCon(std::string_view testo, std::string_view prefisso) {
    return testo.size() >= prefisso.size() &&
           (prefisso.empty() || std::char_traits<char>::compare(testo.data(), prefisso.data(), prefisso.size()) == 0);
}
inline bool finisceCon(std::string_view testo, std::string_view suffisso) {
    return testo.size() >= suffisso.size() &&
           (suffisso.empty() || std::char_traits<char>::compare(testo.data() + testo.size() - suffisso.size(),
                                                                 suffisso.data(), suffisso.size()) == 0);
}
// Whether the text holds one of a few characters: for short words, where a search for
// each character in turn would cost more than the word.
inline bool haUnoDi(std::string_view testo, std::string_view caratteri) {
    for (char c : testo)
        for (char x : caratteri)
            if (c == x) return true;
    return false;
}
// Whether the text is one of the words.
inline bool unoDi(std::string_view testo, std::initializer_list<std::string_view> parole) {
    for (std::string_view p : parole)
        if (p.size() == testo.size() &&
            (p.empty() || (p[0] == testo[0] && std::char_traits<char>::compare(p.data(), testo.data(), p.size()) == 0)))
            return true;
    return false;
}
bool contiene(std::string_view testo, std::string_view parte);
std::vector<std::string> dividi(std::string_view testo, char separatore);
std::string unisci(const std::vector<std::string>& parti, const std::string& separatore);
// A whole number in decimal with an optional sign ("+5", "-5", "5") and nothing else,
// within the range of long long; nothing otherwise (blanks, "", "+-5", "5x", overflow).
std::optional<long long> intero(std::string_view testo);
} // namespace Testo
