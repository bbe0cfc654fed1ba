#pragma once
// The evaluator's own parts, shared by its files only: the environment of one way the line
// may go, the words as expansion makes them, and the walker.
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "effetti.h"
#include "sintassi.h"

namespace Effetti::Interno {

using Cartella = std::optional<std::string>; // nothing: a folder the walk cannot know

// A shell variable. Indexed arrays keep their indexes, associative ones their keys.
struct Variabile {
    bool impostata = true;
    bool noto = true; // false: set to something the walk cannot know
    std::string valore; // a scalar's value
    bool array = false, associativo = false;
    std::map<long long, std::string> indici;
    std::map<std::string, std::string> chiavi;
    std::string riferimento; // a nameref's target ("" for none)
    bool esportata = false;
    bool intero = false; // declare -i: assignments are arithmetic
    bool operator==(const Variabile&) const = default;
    static Variabile ignota() {
        Variabile v;
        v.noto = false;
        return v;
    }
};

// How the last command ended, as far as the walk can tell.
enum class Esito : uint8_t { riuscito, fallito, qualsiasi };

// One way the line may go: what the shell holds at this point on it.
struct Ambiente {
    Cartella cartella, precedente;
    // While `cartella` is not known: the known folder it lies below (cd ~/Documents/"$d"), so
    // that what is reached from it is still placed; "" when it could be anywhere.
    std::string sottoIgnota;
    std::vector<Cartella> pila; // pushd's stack, the top last
    std::map<std::string, Variabile> variabili; // set or changed by the line
    std::map<std::string, const Sintassi::Funzione*> funzioni;
    std::vector<std::string> posizionali;
    bool posizionaliNoti = false; // the agent's shell gives none the walk knows of
    std::map<std::string, std::string> hash; // hash -p path name
    bool cdpath = false;   // CDPATH set by the line: a relative cd may go elsewhere
    bool noglob = false;   // set -f
    bool nullglob = false; // shopt -s nullglob
    bool dotglob = false;  // shopt -s dotglob: a pattern also matches names that start with "."
    bool espandiAlias = false; // shopt -s expand_aliases: bash -c leaves it off
    // The agent's shell may have turned expand_aliases on in what it read before the line:
    // until the line says, an alias is judged both expanded and not.
    bool aliasForse = true;
    std::map<std::string, std::string> alias; // alias NAME=text, as set so far ("\x01": not known)
    // The aliases as they stood when bash read the line being walked: one defined later on the
    // same line is not used by it ("\x01" value: differs between ways, not known).
    std::map<std::string, std::string> aliasDellaRiga;
    Esito esito = Esito::qualsiasi;
    // Names that `local` saved in each function frame being run, with what they held.
    std::vector<std::vector<std::pair<std::string, std::optional<Variabile>>>> locali;
    bool operator==(const Ambiente& o) const {
        return cartella == o.cartella && sottoIgnota == o.sottoIgnota && precedente == o.precedente && pila == o.pila && variabili == o.variabili &&
               funzioni == o.funzioni && posizionali == o.posizionali && posizionaliNoti == o.posizionaliNoti &&
               hash == o.hash && cdpath == o.cdpath && noglob == o.noglob && nullglob == o.nullglob && dotglob == o.dotglob &&
               locali == o.locali && espandiAlias == o.espandiAlias && aliasForse == o.aliasForse && alias == o.alias &&
               aliasDellaRiga == o.aliasDellaRiga;
    }
};

// One piece of an expanded word, with what bash may still do to it.
struct Pezzo {
    std::string testo;
    bool dividi = false; // from an unquoted expansion: split on IFS
    bool jolly = false;  // unquoted: glob characters in it are active
    bool noto = true;
    Ignoto::Causa causa = Ignoto::Causa::variabile; // why it is not known
};

// One word after expansion: its final text, or, when some part is not known, the text as
// written and the known text before the first unknown part.
struct Campo {
    std::string testo;
    bool noto = true;
    std::string prefisso;  // for an unknown word: the known text before the unknown part
    bool jolly = false;    // a pattern no file matched (or too many to list), left as written
    bool daGlob = false;   // one of the names a pattern matched
    std::string modello;   // for a match or an unmatched pattern: the pattern as expanded
    Ignoto::Causa causa = Ignoto::Causa::variabile; // for an unknown word: why
    bool barraFinale = false;
};

// The known folder every place a word reaches lies below, from the known text before its
// unknown part: up to that text's last "/", taken from `cartella`, or, when that folder is not
// known, from `sotto` (the folder it is known to lie below; a ".." leaves it). "" when the word
// could reach anywhere.
std::string radiceNota(const std::string& prefisso, const Cartella& cartella, const std::string& sotto);

// find's starting points (after its -H -P), absolute; "" for one not known.
std::vector<std::string> partenzeDiFind(const std::vector<Campo>& argv, size_t da, const Cartella& cartella);

// A word made of text only (literals, quotes, escapes, nothing to expand): its one field's
// text, whatever the environment; nothing for any other word.
std::optional<std::string> soloTesto(const Sintassi::Parola& w);

// A command that may be a plain printing one (echo, printf, pwd...): only such a command's
// output can be known. False when its name is plain text naming another program.
bool forseStampa(const Sintassi::Comando& c);

inline Campo campo(std::string testo) {
    Campo c;
    c.testo = std::move(testo);
    return c;
}

} // namespace Effetti::Interno
