#pragma once
// Time stamps: RFC 3339 with the local offset, and fixed-pattern local stamps for
// file and folder names.
#include <chrono>
#include <optional>
#include <string>

namespace Orologio {

using Istante = std::chrono::system_clock::time_point;

// Now in RFC 3339, local offset ("+01:00", "Z" for zero), with three fractional
// digits when `frazioni` (log records) and none otherwise (safety-net cards).
std::string iso(bool frazioni = true);
std::string iso(Istante quando, bool frazioni);

// A Unicode date pattern rendered in local time with the POSIX locale. Supported
// fields: yyyy, yy, MM, dd, HH, mm, ss, SSS, and 'quoted' literal text.
std::string formato(const std::string& modello, Istante quando = std::chrono::system_clock::now());

// Parses an RFC 3339 / ISO 8601 time ("2026-12-17T10:00:00+01:00", with or without
// fraction, "Z" accepted); nothing when it does not parse.
bool leggiIso(const std::string& testo, Istante& risultato);

// An internet time that carries its offset ("Z" or "+01:00"); with `frazioni`, only one
// with a fraction of a second too. Nothing for any other text.
std::optional<Istante> leggiInternet(const std::string& testo, bool frazioni = false);

} // namespace Orologio
