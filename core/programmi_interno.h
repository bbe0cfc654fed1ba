#pragma once
// Between the catalogue's entries and its parser: the table and the effect functions
// the entries name.
#include <array>
#include <cstddef>
#include <span>

#include "programmi.h"

namespace Programmi::Interno {

// Every entry, in the order of names.
std::span<const Voce> voci();

// The option table of a program whose options are all single letters read by getopt: the
// letters of `lettere` take a value (the rest of the word or the next one); any other letter
// is read as a flag.
template <std::size_t N>
constexpr std::array<Opzione, N - 1> lettereConValore(const char (&lettere)[N]) {
    std::array<Opzione, N - 1> r{};
    for (std::size_t i = 0; i + 1 < N; ++i) r[i] = Opzione{{}, lettere[i], Valore::richiesto};
    return r;
}

void effettoFind(const Letto& letto, Usi& usi);
void effettoGit(const Letto& letto, Usi& usi);
void effettoRsync(const Letto& letto, Usi& usi);
void effettoDd(const Letto& letto, Usi& usi);
void effettoGrep(const Letto& letto, Usi& usi);
void effettoTar(const Letto& letto, Usi& usi);
void effettoTruncate(const Letto& letto, Usi& usi);
void effettoTee(const Letto& letto, Usi& usi);
void effettoWget(const Letto& letto, Usi& usi);
void effettoCurl(const Letto& letto, Usi& usi);
void effettoChmod(const Letto& letto, Usi& usi);
void effettoChown(const Letto& letto, Usi& usi);
void effettoRename(const Letto& letto, Usi& usi);
void effettoXargs(const Letto& letto, Usi& usi);
// Shell code run elsewhere or later (core/programmi_altrove.cpp).
void effettoSsh(const Letto& letto, Usi& usi);
void effettoTmux(const Letto& letto, Usi& usi);
void effettoScreen(const Letto& letto, Usi& usi);
void effettoSessione(const Letto& letto, Usi& usi);
void effettoGdb(const Letto& letto, Usi& usi);
void effettoAt(const Letto& letto, Usi& usi);

} // namespace Programmi::Interno
