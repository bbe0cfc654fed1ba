#pragma once
// The safety net's seal: a keyed digest (HMAC-SHA-256) that only Sentora's own saves can
// write, so a restore can tell a card it made from one written into the store by any other
// program. The key is 32 random bytes in the data folder, made at the first save that
// needs it; without it nothing is sealed and nothing sealed is trusted.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace Sigillo {

using Digest = std::array<std::uint8_t, 32>;

// SHA-256 of a text.
Digest sha256(const std::string& testo);
// SHA-256 of a regular file's bytes, read without following a link; nothing when it
// cannot be read whole.
std::optional<Digest> sha256File(const std::string& percorso);
// HMAC-SHA-256 of `messaggio` under `chiave`.
Digest hmac(const std::string& chiave, const std::string& messaggio);
// Lower-case hexadecimal.
std::string esadecimale(const Digest& d);

// The key file: the data folder + "/.chiave-rete".
std::string fileChiave();
// The key: read from its file (a regular file of ours, not a link, exactly 32 bytes, no
// one else may read it); made first when `crea` and there is none. Nothing when it cannot
// be had.
std::optional<std::string> chiave(bool crea);

// The seal of a message under the key, in hexadecimal: nothing without a key.
std::optional<std::string> sigilla(const std::string& messaggio, bool crea);
// Whether `sigillo` is the seal of the message under the key (compared in constant time).
bool valido(const std::string& messaggio, const std::string& sigillo);

} // namespace Sigillo
