#pragma once
// Perl-style regular expressions over UTF-8 text (PCRE2 with UTF and UCP, so \w and \b
// are Unicode-aware). Patterns that come from files run with match and depth limits,
// and an invalid UTF-8 subject never throws: it simply does not match.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class Espressione {
public:
    struct Opzioni {
        bool maiuscoleMinuscole = false; // case-insensitive
        bool multiriga = false;          // ^ and $ at every line
        bool limitata = false;           // match and depth limits (patterns read from files)
        // Compiled to machine code: worth its compile time for a pattern run over many thousand
        // texts (a day of the log), not for one run. Limits still hold; without JIT support
        // the pattern is interpreted as usual.
        bool jit = false;
        // A text that lacks every literal the pattern needs is refused before PCRE2 runs
        // (see letteraliRichiesti); off, every text goes to PCRE2.
        bool letterali = true;
    };
    struct Corrispondenza {
        size_t inizio = 0, fine = 0;           // byte offsets of the whole match
        std::vector<std::optional<std::string>> gruppi; // group 0 is the whole match
    };

    // Nothing when the pattern does not compile (the error text goes to `errore`).
    static std::optional<Espressione> compila(const std::string& modello, Opzioni opzioni,
                                              std::string* errore = nullptr);
    static std::optional<Espressione> compila(const std::string& modello) {
        return compila(modello, Opzioni{});
    }

    // Compiled patterns as bytes that a later process of the same build loads without
    // compiling: nothing when they cannot be encoded. `daByte` takes back exactly `quante`
    // patterns with the limits of `opzioni` (the other options are in the bytes). It trusts
    // the bytes, which only ever come from `inByte` of this build through a verified copy.
    static std::optional<std::string> inByte(const std::vector<const Espressione*>& tutte);
    static std::optional<std::vector<Espressione>> daByte(std::string_view byte, size_t quante, Opzioni opzioni);

    // What any match of the pattern must contain: each inner list holds texts one of which
    // occurs in the subject (lowercase for a case-insensitive pattern), and every list must
    // be met. Empty when nothing is known to be needed; nothing when the pattern uses what
    // this reading does not follow (inline options, \Q, \x...), which also means "no need
    // known". Sound by construction: it only ever leaves things out.
    static std::optional<std::vector<std::vector<std::string>>> letteraliRichiesti(const std::string& modello,
                                                                                  bool maiuscoleMinuscole);
    // The literals this pattern refuses texts by (empty: none), kept beside its bytes so a
    // pattern taken back with `daByte` refuses the same texts without reading them again;
    // `conLetterali` gives them back (they must come from `letterali` of the same pattern).
    const std::vector<std::vector<std::string>>& letterali() const;
    void conLetterali(std::vector<std::vector<std::string>> clausole);

    // Matches anywhere in the text.
    bool trovaIn(const std::string& testo) const;
    std::optional<Corrispondenza> prima(const std::string& testo, size_t da = 0) const;
    std::vector<Corrispondenza> tutte(const std::string& testo) const;
    // Every match replaced, left to right; "$1".."$9" in the template stand for groups.
    std::string sostituisci(const std::string& testo, const std::string& modello) const;

private:
    struct Stato;
    void limita(Opzioni opzioni);
    void filtra(const std::string& modello, Opzioni opzioni);
    bool puoCorrispondere(const std::string& testo) const;
    std::optional<Corrispondenza> primaDa(const std::string& testo, size_t da) const;
    std::shared_ptr<Stato> stato_;
};
