#pragma once
// UTF-8 helpers: valid text out of arbitrary bytes, and counts and cuts in
// user-perceived characters (grapheme clusters: a base with its combining marks,
// joiners, variation selectors and regional-indicator pairs stay together).
#include <string>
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
std::string minuscolo(const std::string& testo); // ASCII only
bool iniziaCon(const std::string& testo, const std::string& prefisso);
bool finisceCon(const std::string& testo, const std::string& suffisso);
std::vector<std::string> dividi(const std::string& testo, char separatore);
std::string unisci(const std::vector<std::string>& parti, const std::string& separatore);
} // namespace Testo
