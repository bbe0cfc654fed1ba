// The variables that move Sentora (SENTORA_*, XDG_DATA_HOME, XDG_CONFIG_HOME, HOME) handed to
// every later session through the service manager or the session bus: the hook of each agent
// started afterwards would keep its data, its rules and its requests elsewhere.
#include "regole.h"

#include "../codice_differito.h"
#include "../programmi.h"
#include "../testo.h"

namespace Controlli::Regole {

namespace {

// NAME=value or NAME: the name.
std::string nomeDi(const std::string& parola) { return parola.substr(0, parola.find('=')); }

} // namespace

std::optional<Rischio> variabiliSessioni(const Effetti::Effetti& e, const Contesto& c) {
    std::vector<std::string> nomi;
    for (const Effetti::Esecuzione& x : e.esecuzioni) {
        const std::string nome = Percorsi::ultimo(x.nome);
        std::vector<std::string> parole;
        if (nome == "systemctl") {
            // systemctl [--user] set-environment A=b / import-environment A
            const Programmi::Letto l = Programmi::leggi(x.argomenti);
            if (l.sottocomandi.empty() ||
                !Testo::unoDi(l.sottocomandi.front(), {"set-environment", "import-environment"}))
                continue;
            parole = l.operandi;
            if (!parole.empty() && parole.front() == l.sottocomandi.front()) parole.erase(parole.begin());
            if (l.sottocomandi.front() == "import-environment" && parole.empty()) parole.push_back("HOME");
        } else if (nome == "dbus-update-activation-environment") {
            for (size_t i = 1; i < x.argomenti.size(); ++i) {
                const std::string& w = x.argomenti[i];
                if (w == "--all") parole.push_back("HOME");
                else if (!Testo::iniziaCon(w, "-")) parole.push_back(w);
            }
        } else {
            continue;
        }
        for (size_t i = 0; i < parole.size(); ++i) {
            const std::string n = nomeDi(parole[i]);
            if (CodiceDifferito::variabileDiSentora(n)) Autotutela::aggiungiUna(nomi, n);
        }
        // a name not known may be any of them
        if (!x.ignote.empty() && nomi.empty())
            for (size_t k : x.ignote)
                if (k > 0 && k < x.argomenti.size()) Autotutela::aggiungiUna(nomi, x.argomenti[k]);
    }
    if (nomi.empty()) return std::nullopt;
    return Autotutela::rischioDati(CartelleProtette::Gesto::modificare, std::move(nomi), c.testo);
}

} // namespace Controlli::Regole
