/*
 * Builds the arguments for the hook's restore commands and turns its printed JSON into results.
 * esito() and fallito() produce the same type, so a hook that never ran and one that answered
 * badly reach the caller alike.
 */
#include "ripristino_hook.h"

#include "json_file.h"
#include "lingua.h"

namespace RipristinoHook {

std::vector<std::string> argomentiRipristino(const std::string& id, std::optional<long long> numero) {
    std::vector<std::string> a = {"rete", "ripristina", id};
    // Without a number the argument is left out altogether, not sent empty.
    if (numero) a.push_back(std::to_string(*numero));
    return a;
}

std::vector<std::string> argomentiConflitti(const std::string& id, long long numero) {
    return {"rete", "conflitti", id, std::to_string(numero)};
}

ReteSicurezza::EsitoRipristino fallito(const std::string& perche) {
    ReteSicurezza::EsitoRipristino e;
    e.ok = false;
    e.errore = L("ripristino non riuscito: ", "restore failed: ") + perche;
    return e;
}

ReteSicurezza::EsitoRipristino esito(const std::string& uscita) {
    auto j = JSONFile::analizza(uscita);
    // "ok" must be a real boolean: "true" as a text or 1 counts as no answer.
    if (!j || !j->is_object() || !j->contains("ok") || !(*j)["ok"].is_boolean())
        return fallito(L("risposta non valida del programma di ripristino", "the restore program gave no valid answer"));
    ReteSicurezza::EsitoRipristino e;
    e.ok = (*j)["ok"].get<bool>();
    auto r = j->find("ripristinati");
    if (r != j->end() && r->is_array())
        for (const auto& p : *r)
            if (p.is_string()) e.ripristinati.push_back(p.get<std::string>());
    if (auto s = j->find("saltati"); s != j->end() && s->is_array())
        for (const auto& p : *s)
            if (p.is_string()) e.saltati.push_back(p.get<std::string>());
    e.salvataggio = JSONFile::testoDi(*j, "salvataggio");
    e.errore = JSONFile::testoDi(*j, "errore");
    // These two lines keep a rule: a failure carries a text and a success none. {"ok":false} gets
    // the general message, while {"ok":true,"errore":"x"} loses its "x".
    if (!e.ok && !e.errore) e.errore = L("ripristino non riuscito", "restore failed");
    if (e.ok) e.errore.reset();
    return e;
}

std::vector<std::string> conflitti(const std::string& uscita) {
    std::vector<std::string> r;
    auto j = JSONFile::analizza(uscita);
    if (!j || !j->is_object()) return r;
    auto c = j->find("conflitti");
    // An unreadable answer and one without conflicts both end as an empty list.
    if (c == j->end() || !c->is_array()) return r;
    for (const auto& p : *c)
        if (p.is_string()) r.push_back(p.get<std::string>());
    return r;
}

} // namespace RipristinoHook
