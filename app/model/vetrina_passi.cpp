/*
 * Holds the decisions of a run that saves window images, with no GUI call in it: environment
 * switches, the ordered image list, file names and log lines. For the confirmation image the order
 * of calls matters: idPresenti has to run before the hook child starts, its ids go into impronta,
 * and nostra then compares an incoming request with that snapshot. AttesaRichiesta is the one
 * piece here that keeps state between calls.
 */
#include "vetrina_passi.h"

#include <cstdlib>
#include <filesystem>

#include "json_file.h"
#include "lingua.h"
#include "protocollo_conferma.h"

namespace Vetrina {

bool richiesta() { return std::getenv("SENTORA_VETRINA") != nullptr; }

std::string uscita() {
    const char* v = std::getenv("SENTORA_VETRINA");
    return v ? v : "";
}

bool scuro() {
    const char* v = std::getenv("SENTORA_VETRINA_SCURO");
    return v && std::string(v) == "1";
}

std::optional<std::string> solo() {
    const char* v = std::getenv("SENTORA_VETRINA_SOLO");
    if (!v || !*v) return std::nullopt;
    return std::string(v);
}

std::vector<Immagine> immagini(bool soloSezioni) {
    std::vector<Immagine> r = {
        {"altri-tool", Modo::sezione, 660, 1000, L("Gli altri tool", "Other tools")},
        {"codex", Modo::sezione, 560, 1000, ""},
        {"notifiche", Modo::sezione, 600, 1000, L("Notifiche", "Notifications")},
        {"cartelle-protette", Modo::sezione, 640, 1000, L("Cartelle protette", "Protected folders")},
    };
    if (soloSezioni) return r;
    const std::string benvenuto = L("Benvenuto in Sentora", "Welcome to Sentora");
    r.push_back({"menu", Modo::menu, 460, 1000, ""});
    r.push_back({"cronologia", Modo::perTitolo, 0, 1500, L("Sentora — Cronologia", "Sentora — History")});
    r.push_back({"rete", Modo::perTitolo, 0, 1500, L("Sentora — Rete di sicurezza", "Sentora — Safety Net")});
    r.push_back({"impostazioni", Modo::perTitolo, 0, 1500, L("Sentora — Impostazioni", "Sentora — Settings")});
    r.push_back({"benvenuto", Modo::perTitolo, 0, 1500, benvenuto});
    // Shares its title with the entry before it, so only radice tells the two apart.
    r.push_back({"installazione", Modo::perTitolo, 0, 1500, benvenuto});
    r.push_back({"conferma", Modo::conferma, 0, 1500,
                 L("Sentora — serve la tua conferma", "Sentora — your confirmation is needed")});
    return r;
}

std::string file(const std::string& uscita, const std::string& radice, bool scuro) {
    std::string nome = radice + (scuro ? "-scuro" : "") + ".png";
    // Tested before back(), which is undefined on an empty string. With "out" or "out/", radice
    // "rete" and scuro set, the result is "out/rete-scuro.png" either way.
    if (uscita.empty()) return nome;
    return uscita.back() == '/' ? uscita + nome : uscita + "/" + nome;
}

int grigio(bool scuro) { return scuro ? 30 : 236; }

std::string rigaSalvato(const std::string& percorso) { return "vetrina: salvato " + percorso; }
std::string rigaNonTrovata(const std::string& titolo) { return "vetrina: finestra non trovata: " + titolo; }
std::string rigaNonScritta(const std::string& percorso) { return "vetrina: immagine non scritta: " + percorso; }

bool datiDelleAI(const std::string& dati, const std::string& casaReale) {
    namespace fs = std::filesystem;
    if (dati.empty() || casaReale.empty()) return false;
    std::error_code e1, e2;
    // weakly_canonical accepts a path whose tail does not exist, so a folder not created yet can
    // still be compared.
    const fs::path a = fs::weakly_canonical(fs::absolute(dati, e1), e1);
    const fs::path b = fs::weakly_canonical(fs::path(casaReale) / ".local/share/Sentora", e2);
    if (e1 || e2) return false;
    // A trailing slash leaves an empty last part: compare without it.
    auto senzaBarra = [](fs::path p) { return p.has_filename() ? p : p.parent_path(); };
    return senzaBarra(a) == senzaBarra(b);
}

std::set<std::string> idPresenti(const std::string& cartellaRichieste) {
    namespace fs = std::filesystem;
    std::set<std::string> r;
    std::error_code e;
    // The error_code forms end the loop instead of throwing: a missing folder gives an empty set.
    for (fs::directory_iterator i(cartellaRichieste, e), fine; !e && i != fine; i.increment(e)) {
        if (auto id = ProtocolloConferma::idDi(i->path().filename().string())) r.insert(std::move(*id));
    }
    return r;
}

Impronta impronta(const std::string& ingresso, std::set<std::string> idPrima) {
    Impronta i;
    i.idPrima = std::move(idPrima);
    // Text that does not parse, is not an object or has an empty "cwd" leaves cwd unset.
    if (auto dati = JSONFile::analizza(ingresso); dati && dati->is_object())
        if (auto cwd = JSONFile::testoDi(*dati, "cwd"); cwd && !cwd->empty()) i.cwd = *cwd;
    return i;
}

bool nostra(const Impronta& i, const std::string& id, const std::string& agente,
            const std::optional<std::string>& cwdRichiesta) {
    if (id.empty() || i.idPrima.count(id) || agente != "claude") return false;
    // With no known cwd, id and agent alone decide. With one, a request that carries none compares
    // unequal and is refused.
    return !i.cwd || cwdRichiesta == i.cwd;
}

AttesaRichiesta::Esito AttesaRichiesta::controlla(bool presente) {
    if (presente) return Esito::pronta;
    // Tested before the decrement: with attese 2, three absent looks give ancora, ancora,
    // rinuncia.
    if (restanti_ <= 0) return Esito::rinuncia;
    --restanti_;
    return Esito::ancora;
}

} // namespace Vetrina
