/*
 * Turns the rules file into a Regole value and matches texts against it. carica() finds and parses
 * the file and hands the content to da(), which takes each key on its own, so a bad value under
 * one key leaves the others in force and its own field at the default. The patterns are compiled
 * here once; motivi() and temporaneo() only run them.
 */
#include "regole.h"

#include "lingua.h"
#include "percorsi.h"
#include "percorsi_app.h"

namespace {

// The attention list as the file gives it, or nothing when any value anywhere is not a text
// (or the key has another shape): then no attention rule counts at all.
std::optional<std::vector<std::pair<Espressione, std::string>>> attenzioneDa(const Json& lista, bool& scartata) {
    std::vector<std::pair<Espressione, std::string>> r;
    scartata = false;
    if (!lista.is_array()) {
        scartata = true;
        return std::nullopt;
    }
    // The whole list is checked before anything is compiled, and keys the app does not use count
    // too: one entry with a number under some other key drops every rule.
    for (const auto& voce : lista) {
        if (!voce.is_object()) {
            scartata = true;
            return std::nullopt;
        }
        for (const auto& [k, v] : voce.items())
            if (!v.is_string()) {
                scartata = true;
                return std::nullopt;
            }
    }
    const bool italiano = Lingua::italiano();
    for (const auto& voce : lista) {
        if (!voce.contains("regex")) continue;
        std::optional<std::string> descrizione;
        // Outside Italian the English text wins and "descrizione" is the fallback. In Italian
        // "descrizione_en" is not looked at, so a rule that has only that one is skipped without a
        // diary line.
        if (!italiano && voce.contains("descrizione_en")) descrizione = voce["descrizione_en"].get<std::string>();
        else if (voce.contains("descrizione")) descrizione = voce["descrizione"].get<std::string>();
        if (!descrizione) continue;
        const std::string modello = voce["regex"].get<std::string>();
        auto e = Espressione::compila(modello, {.maiuscoleMinuscole = true, .limitata = true, .jit = true});
        if (!e) {
            annota("regole: regola \"" + *descrizione + "\" ignorata, l'espressione non è valida");
            // An invalid pattern costs only its own rule, unlike a value of the wrong type.
            continue;
        }
        r.emplace_back(std::move(*e), *descrizione);
    }
    return r;
}

} // namespace

Regole Regole::da(const std::optional<Json>& contenuto) {
    Regole r;
    if (!contenuto || !contenuto->is_object()) return r;
    const Json& j = *contenuto;
    if (j.contains("attenzione")) {
        bool scartata = false;
        if (auto a = attenzioneDa(j["attenzione"], scartata)) r.attenzione = std::move(*a);
        if (scartata) annota("regole: elenco \"attenzione\" ignorato, contiene un valore che non è un testo");
    }
    if (auto t = j.find("temporanei"); t != j.end() && t->is_string()) {
        // A pattern that does not compile leaves this empty, and temporaneo() then answers false
        // for every path.
        r.temporanei = Espressione::compila(t->get<std::string>(), {.limitata = true, .jit = true});
        if (!r.temporanei) annota("regole: \"temporanei\" ignorato, l'espressione non è valida");
    }
    if (auto f = j.find("finestra_secondi"); f != j.end() && f->is_number()) r.finestra = f->get<double>();
    return r;
}

Regole Regole::carica() {
    auto file = Percorsi::fileRegole();
    if (!file) return Regole{};
    auto contenuto = JSONFile::leggi(*file);
    if (!contenuto || !contenuto->is_object()) {
        annota("regole: " + *file + " non è un oggetto JSON leggibile, uso le regole predefinite");
        return Regole{};
    }
    return da(contenuto);
}

std::vector<std::string> Regole::motivi(const std::vector<std::string>& testi) const {
    // Text by text, every rule still unmatched: a text is made ready for the rules that ignore
    // case once, not once per rule. The descriptions come out in rule order all the same.
    std::vector<char> trovata(attenzione.size(), 0);
    size_t quante = 0;
    for (const auto& t : testi) {
        // Counting the matched rules ends the search early once all have matched. With two rules,
        // a first text matching the second and a second text matching the first, both flags are
        // set and the descriptions still come out first rule first.
        for (size_t i = 0; i < attenzione.size() && quante < attenzione.size(); ++i) {
            if (trovata[i] || !attenzione[i].first.trovaIn(t)) continue;
            trovata[i] = 1;
            ++quante;
        }
    }
    std::vector<std::string> r;
    for (size_t i = 0; i < attenzione.size(); ++i)
        if (trovata[i]) r.push_back(attenzione[i].second);
    return r;
}

bool Regole::temporaneo(const std::string& percorso) const { return temporanei && temporanei->trovaIn(percorso); }
