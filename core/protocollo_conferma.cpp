/*
 * Exchanges confirmation requests and their answers through small files in a shared folder, one
 * pair per id. A request travels from Richiesta::json to disk through scriviRichiesta, and comes
 * back through leggiRichiesta, which passes the size-limited bytes to the JSON parser and then to
 * Richiesta::da. An answer is a single plain word, written by scriviRisposta and read by
 * leggiRisposta. Both readers go through leggiPiccolo, and what it reports decides whether an
 * answer counts as not there yet or as a block.
 */
#include "protocollo_conferma.h"

#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "file.h"
#include "testo.h"

namespace ProtocolloConferma {

namespace {

struct Parola {
    Risposta risposta;
    const char* testo;
};
// Serves both directions, enum to word and word to enum, so a Risposta missing here is written as
// "blocca" and its word is not recognised when read.
constexpr Parola parole[] = {
    {Risposta::blocca, "blocca"},
    {Risposta::consenti, "consenti"},
    {Risposta::consenti10, "consenti-10"},
    {Risposta::scaduta, "scaduta"},
};

std::optional<std::string> testoIn(const Json& o, const char* chiave) {
    auto it = o.find(chiave);
    if (it == o.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// All or nothing: one element that is not a string empties the whole list, so ["a", 3] gives {}
// rather than a partial {"a"}.
std::vector<std::string> elenco(const Json& o, const char* chiave) {
    auto it = o.find(chiave);
    if (it == o.end() || !it->is_array()) return {};
    std::vector<std::string> v;
    for (const Json& x : *it) {
        if (!x.is_string()) return {};
        v.push_back(x.get<std::string>());
    }
    return v;
}

} // namespace

const char* testo(Risposta risposta) {
    for (const Parola& p : parole)
        if (p.risposta == risposta) return p.testo;
    return "blocca";
}

// The match is exact, including case: "consenti-10" gives consenti10, while "Consenti" gives
// nullopt.
std::optional<Risposta> risposta(std::string_view parola) {
    for (const Parola& p : parole)
        if (parola == p.testo) return p.risposta;
    return std::nullopt;
}

std::string cartellaRichieste(const std::string& cartellaDati) { return cartellaDati + "/" + nomeCartella; }
std::string archivioRichieste(const std::string& cartellaDati) {
    return cartellaRichieste(cartellaDati) + "/" + nomeArchivio;
}
std::string fileVivo(const std::string& cartellaDati) { return cartellaDati + "/" + nomeFileVivo; }

std::string fileRichiesta(const std::string& cartella, const std::string& id) {
    return cartella + "/" + id + std::string(estensioneRichiesta);
}
std::string fileRisposta(const std::string& cartella, const std::string& id) {
    return cartella + "/" + id + std::string(estensioneRisposta);
}

// Inverse of fileRichiesta for a bare file name: "abc" plus the request extension gives "abc". The
// length check keeps the subtraction from wrapping around; a name that is only the extension gives
// an empty id, not nullopt.
std::optional<std::string> idDi(std::string_view nome) {
    if (nome.size() < estensioneRichiesta.size() ||
        nome.substr(nome.size() - estensioneRichiesta.size()) != estensioneRichiesta)
        return std::nullopt;
    return std::string(nome.substr(0, nome.size() - estensioneRichiesta.size()));
}

Json Richiesta::json() const {
    return Json{
        {"id", id},
        {"agente", agente},
        {"progetto", progetto},
        {"cwd", cwd},
        {"comando", comando},
        {"motivo", motivo},
        {"frase", frase},
        {"effetto", effetto},
        {"bersagli", bersagli},
        {"scadenza", scadenza},
        {"cartelle", cartelle},
    };
}

// Only a finite numeric scadenza is mandatory; other missing or mistyped fields get defaults. The
// id comes from the caller, and the one stored in the JSON is ignored.
std::optional<Richiesta> Richiesta::da(const std::string& id, const Json& o) {
    if (!o.is_object()) return std::nullopt;
    auto s = o.find("scadenza");
    if (s == o.end() || !s->is_number()) return std::nullopt;
    const double scadenza = s->get<double>();
    if (!std::isfinite(scadenza)) return std::nullopt;
    Richiesta r;
    r.id = id;
    r.agente = testoIn(o, "agente").value_or("?");
    r.progetto = testoIn(o, "progetto").value_or("?");
    r.cwd = testoIn(o, "cwd").value_or("");
    r.comando = testoIn(o, "comando").value_or("");
    r.motivo = testoIn(o, "motivo").value_or("");
    // Falls back to motivo, so motivo must be filled in first.
    r.frase = testoIn(o, "frase").value_or(r.motivo);
    r.effetto = testoIn(o, "effetto").value_or("");
    r.bersagli = elenco(o, "bersagli");
    r.scadenza = scadenza;
    r.cartelle = elenco(o, "cartelle");
    return r;
}

FilePiccolo leggiPiccolo(const std::string& percorso, size_t massimo) {
    using Esito = FilePiccolo::Esito;
    // O_NOFOLLOW makes a symbolic link in the last path component fail with ELOOP, reported as
    // rifiutato rather than assente. O_NONBLOCK keeps the open from hanging on a FIFO that has no
    // writer.
    const int fd = ::open(percorso.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return {errno == ELOOP ? Esito::rifiutato : Esito::assente, {}};
    struct stat st {};
    // Checks the open descriptor, not the path, so the file examined is the one read even if the
    // name is replaced meanwhile.
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return {};
    }
    if (!S_ISREG(st.st_mode) || st.st_size < 0 || static_cast<unsigned long long>(st.st_size) > massimo) {
        ::close(fd);
        return {Esito::rifiutato, {}};
    }
    FilePiccolo f;
    // The extra byte reveals growth after the size check: with massimo 10, a file now 15 bytes
    // long fills all 11, and 11 > 10 refuses it instead of returning truncated data.
    f.dati.resize(massimo + 1);
    size_t letti = 0;
    while (letti < f.dati.size()) {
        const ssize_t n = ::read(fd, f.dati.data() + letti, f.dati.size() - letti);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return {};
        }
        if (n == 0) break;
        letti += static_cast<size_t>(n);
    }
    ::close(fd);
    if (letti > massimo) return {Esito::rifiutato, {}}; // grew while we read it
    f.dati.resize(letti);
    f.esito = Esito::letto;
    return f;
}

bool scriviRichiesta(const std::string& cartella, const Richiesta& richiesta) {
    return JSONFile::scrivi(richiesta.json(), fileRichiesta(cartella, richiesta.id), false);
}

std::optional<Richiesta> leggiRichiesta(const std::string& percorso, const std::string& id) {
    const FilePiccolo f = leggiPiccolo(percorso, maxRichiesta);
    if (f.esito != FilePiccolo::Esito::letto) return std::nullopt;
    const std::optional<Json> json = JSONFile::analizza(f.dati);
    if (!json) return std::nullopt;
    return Richiesta::da(id, *json);
}

bool scriviRisposta(const std::string& cartella, const std::string& id, Risposta risposta) {
    return scriviRisposta(cartella, id, std::string(testo(risposta)));
}

// Writes the word as given, without checking it against parole.
bool scriviRisposta(const std::string& cartella, const std::string& id, const std::string& parola) {
    return File::scriviAtomico(fileRisposta(cartella, id), parola);
}

// nullopt means no answer could be found, whereas a refused or blank file counts as "blocca". Any
// other word is returned trimmed but unchecked, so callers still need risposta() to recognise it.
std::optional<std::string> leggiRisposta(const std::string& percorso) {
    const FilePiccolo f = leggiPiccolo(percorso, maxRisposta);
    switch (f.esito) {
    case FilePiccolo::Esito::assente:
        return std::nullopt;
    case FilePiccolo::Esito::rifiutato:
        return std::string(testo(Risposta::blocca));
    case FilePiccolo::Esito::letto:
        break;
    }
    std::string parola = Testo::rifila(Testo::utf8Valido(f.dati));
    if (parola.empty()) return std::string(testo(Risposta::blocca));
    return parola;
}

} // namespace ProtocolloConferma
