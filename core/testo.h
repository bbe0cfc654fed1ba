#pragma once
// UTF-8 helpers: valid text out of arbitrary bytes, and counts and cuts in
// user-perceived characters (grapheme clusters: a base with its combining marks,
// joiners, variation selectors and regional-indicator pairs stay together).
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
bool iniziaCon(std::string_view testo, std::string_view prefisso);
bool finisceCon(std::string_view testo, std::string_view suffisso);
bool contiene(std::string_view testo, std::string_view parte);
std::vector<std::string> dividi(std::string_view testo, char separatore);
std::string unisci(const std::vector<std::string>& parti, const std::string& separatore);
// A whole number in decimal with an optional sign ("+5", "-5", "5") and nothing else,
// within the range of long long; nothing otherwise (blanks, "", "+-5", "5x", overflow).
std::optional<long long> intero(std::string_view testo);
} // namespace Testo
