// Where each agent stands: its link state, Claude Code's versions, and the entries that
// Codex still has to approve.
#include "agenti.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

#include "agenti_interno.h"
#include "file.h"
#include "lingua.h"
#include "percorsi.h"
#include "registrazione.h"
#include "testo.h"

namespace Agenti {

using namespace Interno;

namespace {

const std::map<std::string, std::string>& nomiInAltraLingua() {
    static const std::map<std::string, std::string> m = {
        {logIt, logEn}, {logEn, logIt}, {chkIt, chkEn}, {chkEn, chkIt}};
    return m;
}

// The JSON-escaped form of a text, without its surrounding quotes.
std::string scappato(const std::string& s) {
    std::string d = Json(s).dump(-1, ' ', false, Json::error_handler_t::replace);
    return d.size() >= 2 ? d.substr(1, d.size() - 2) : d;
}

} // namespace

// ==================================================================== Claude Code versions

std::optional<std::vector<long long>> numeri(const std::string& testo) {
    std::vector<long long> r;
    for (const auto& pezzo : Testo::dividi(testo, '.')) {
        if (pezzo.empty()) continue;
        auto v = Testo::intero(pezzo);
        if (!v) return std::nullopt;
        r.push_back(*v);
    }
    if (r.size() < 3) return std::nullopt;
    return r;
}

bool almeno(const std::vector<long long>& a, const std::vector<long long>& b) {
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (a[i] != b[i]) return a[i] > b[i];
    return a.size() >= b.size();
}

std::vector<std::string> versioniClaude() {
    const std::string h = casa();
    const std::string s = sistema();
    std::vector<std::string> r;

    // 1. The native installer's link ~/.local/bin/claude -> .../versions/<version>.
    {
        std::string link = h + "/.local/bin/claude";
        std::string bersaglio(static_cast<size_t>(PATH_MAX), '\0');
        ssize_t n = ::readlink(link.c_str(), bersaglio.data(), bersaglio.size());
        if (n > 0) {
            bersaglio.resize(static_cast<size_t>(n));
            while (bersaglio.size() > 1 && bersaglio.back() == '/') bersaglio.pop_back();
            std::string ultimo = Percorsi::ultimo(bersaglio);
            if (numeri(ultimo)) r.push_back(ultimo);
        }
    }
    // 2. The native installer's version folder: only the newest counts.
    {
        std::string cartella = h + "/.local/share/claude/versions";
        std::optional<std::string> migliore;
        std::optional<std::vector<long long>> numeriMigliore;
        for (const auto& n : File::nomiOrdinati(cartella)) {
            auto v = numeri(n);
            if (!v) continue;
            if (!numeriMigliore || (almeno(*v, *numeriMigliore) && *v != *numeriMigliore)) {
                migliore = n;
                numeriMigliore = v;
            }
        }
        if (migliore) r.push_back(*migliore);
    }
    // 3. npm global installs.
    for (const std::string& modello : {s + "/usr/lib/node_modules", s + "/usr/local/lib/node_modules",
                                      h + "/.npm-global/lib/node_modules",
                                      h + "/.nvm/versions/node/*/lib/node_modules"}) {
        for (const auto& cartella : espandi(modello)) {
            auto j = JSONFile::leggi(cartella + "/@anthropic-ai/claude-code/package.json");
            if (!j || !j->is_object()) continue;
            auto v = JSONFile::testoDi(*j, "version");
            if (v && numeri(*v)) r.push_back(*v);
        }
    }
    return r;
}

bool claudeConosceSkill() {
    bool qualcuna = false;
    for (const auto& v : versioniClaude()) {
        auto n = numeri(v);
        if (!n) continue;
        qualcuna = true;
        if (!almeno(*n, versioneSkill())) return false;
    }
    return qualcuna;
}

// ==================================================================== link state

std::string nomeStato(StatoAgente s) {
    switch (s) {
    case StatoAgente::nonInstallato: return "nonInstallato";
    case StatoAgente::nonCollegato: return "nonCollegato";
    case StatoAgente::collegato: return "collegato";
    case StatoAgente::daAggiornare: return "daAggiornare";
    }
    return "nonInstallato";
}

StatoAgente stato(const AgenteSupportato& agente, const std::string& programma) {
    Lettura l = leggi(agente.file);
    if (l.illeggibile) return agente.presente() ? StatoAgente::daAggiornare : StatoAgente::nonInstallato;
    auto t = JSONFile::testo(l.configurazione);
    if (!t) return StatoAgente::nonCollegato;
    if (!Testo::contiene(*t, "sentora-hook") && !Testo::contiene(*t, "sentora-blocco"))
        return agente.presente() ? StatoAgente::nonCollegato : StatoAgente::nonInstallato;

    std::string u;
    u.reserve(t->size());
    for (size_t i = 0; i < t->size(); ++i) {
        if ((*t)[i] == '\\' && i + 1 < t->size() && (*t)[i + 1] == '"') continue;
        u += (*t)[i];
    }
    // The plain-text test misses a program path that itself holds a backslash or a quote;
    // the escaped form of the command finds those as JSON wrote them.
    auto trova = [&](const std::string& cmd) { return Testo::contiene(u, cmd) || Testo::contiene(*t, scappato(cmd)); };
    if (!trova(comando(programma, "registra", agente.id)) || !trova(comando(programma, "controlla", agente.id)))
        return StatoAgente::daAggiornare;

    if (agente.id == "claude") {
        bool skill = false;
        const Json& c = l.configurazione;
        auto h = c.find("hooks");
        if (h != c.end() && h->is_object()) {
            auto s = h->find(eventoSkill);
            if (s != h->end() && s->is_array())
                for (const auto& el : *s)
                    if (nostra(el)) skill = true;
        }
        if (skill != claudeConosceSkill()) return StatoAgente::daAggiornare;
    }

    std::vector<std::string> testi;
    testiDi(voci(agente, programma), testi);
    for (const auto& testo : testi) {
        auto gemello = nomiInAltraLingua().find(testo);
        bool trovato = Testo::contiene(u, testo) ||
                       (gemello != nomiInAltraLingua().end() && Testo::contiene(u, gemello->second));
        if (!trovato) return StatoAgente::daAggiornare;
    }
    return StatoAgente::collegato;
}

// ==================================================================== Codex approvals

std::vector<std::string> codexDaApprovare() {
    return codexDaApprovare(casa() + "/.codex/hooks.json", casa() + "/.codex/config.toml");
}

std::vector<std::string> codexDaApprovare(const std::string& fileHooks, const std::string& fileConfig) {
    std::vector<std::string> r;
    auto j = JSONFile::leggi(fileHooks);
    if (!j || !j->is_object()) return r;
    auto h = j->find("hooks");
    if (h == j->end() || !h->is_object()) return r;
    std::string config;
    if (leggiTutto(fileConfig, config) != Esito::ok) config.clear();
    config = Testo::utf8Valido(config);

    auto serpente = [](const std::string& e) {
        std::string s;
        for (size_t i = 0; i < e.size(); ++i) {
            unsigned char c = static_cast<unsigned char>(e[i]);
            if (c >= 'A' && c <= 'Z') {
                if (i > 0) s += '_';
                s += static_cast<char>(c - 'A' + 'a');
            } else {
                s += e[i];
            }
        }
        return s;
    };

    for (auto ev = h->begin(); ev != h->end(); ++ev) {
        if (!ev->is_array()) continue;
        for (size_t g = 0; g < ev->size(); ++g) {
            const Json& el = (*ev)[g];
            if (!el.is_object()) continue;
            auto voci = el.find("hooks");
            if (voci == el.end() || !voci->is_array()) continue;
            for (size_t n = 0; n < voci->size(); ++n) {
                if (!nostra((*voci)[n])) continue;
                std::string intestazione = "[hooks.state.\"" + fileHooks + ":" + serpente(ev.key()) + ":" +
                                           std::to_string(g) + ":" + std::to_string(n) + "\"]";
                bool approvata = false;
                size_t p = config.find(intestazione);
                if (p != std::string::npos) {
                    size_t inizio = p + intestazione.size();
                    size_t fine = config.find("\n[", inizio);
                    std::string corpo = config.substr(inizio, fine == std::string::npos ? std::string::npos
                                                                                        : fine - inizio);
                    approvata = Testo::contiene(corpo, "trusted_hash");
                }
                if (!approvata) r.push_back(ev.key());
            }
        }
    }
    std::sort(r.begin(), r.end());
    return r;
}

} // namespace Agenti
