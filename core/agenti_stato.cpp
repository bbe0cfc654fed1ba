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
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

#include "agenti_interno.h"
#include "file.h"
#include "impronta.h"
#include "lingua.h"
#include "percorsi.h"
#include "registrazione.h"
#include "testo.h"

namespace Agenti {

using namespace Interno;

namespace {

// Works out from files on disk how each agent stands: whether the Claude Code versions found are
// recent enough for the skill event, what link state an agent's configuration shows, and which
// hook entries lack a trust record in Codex's config. Each cached question takes a print of the
// files behind it and looks in one shared store guarded by a mutex. A remembered answer is reused
// only when its print was quiet and still matches. Otherwise a private worker reads the files with
// the lock released and the new answer replaces the old one. The link state can itself ask the
// Claude Code question, so the lock must not be held across that call.
const std::map<std::string, std::string>& nomiInAltraLingua() {
    // Both directions are listed, so a text written in either language finds its twin.
    static const std::map<std::string, std::string> m = {
        {logIt, logEn}, {logEn, logIt}, {chkIt, chkEn}, {chkEn, chkIt}};
    return m;
}

// The JSON-escaped form of a text, without its surrounding quotes.
std::string scappato(const std::string& s) {
    // The replace handler substitutes bytes that are not valid UTF-8; the default one would throw,
    // and a program path may hold any bytes. For example a"b is dumped as "a\"b" and comes back as
    // a\"b.
    std::string d = Json(s).dump(-1, ' ', false, Json::error_handler_t::replace);
    return d.size() >= 2 ? d.substr(1, d.size() - 2) : d;
}

} // namespace

// ==================================================================== Claude Code versions

std::optional<std::vector<long long>> numeri(const std::string& testo) {
    std::vector<long long> r;
    for (const auto& pezzo : Testo::dividi(testo, '.')) {
        // Empty pieces are skipped, so a doubled or trailing dot does not reject the text.
        if (pezzo.empty()) continue;
        auto v = Testo::intero(pezzo);
        if (!v) return std::nullopt;
        r.push_back(*v);
    }
    // "2.1" is refused and "2.1.0" accepted: the minimum of three numbers keeps short numeric
    // names from passing as versions.
    if (r.size() < 3) return std::nullopt;
    return r;
}

// Whether version a is equal to or newer than b. The first differing number decides: {2,1,10}
// beats {2,1,9}, which a comparison of the texts would get wrong.
bool almeno(const std::vector<long long>& a, const std::vector<long long>& b) {
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (a[i] != b[i]) return a[i] > b[i];
    // With the shared numbers equal, the longer list counts as newer: {2,1,0} reaches {2,1}, but
    // {2,1} does not reach {2,1,0}.
    return a.size() >= b.size();
}

// Gathers versions from three kinds of installation, without removing duplicates. An empty list
// means that no readable version was found.
std::vector<std::string> versioniClaude() {
    const std::string h = casa();
    const std::string s = sistema();
    std::vector<std::string> r;

    // 1. The native installer's link ~/.local/bin/claude -> .../versions/<version>.
    {
        std::string link = h + "/.local/bin/claude";
        std::string bersaglio(static_cast<size_t>(PATH_MAX), '\0');
        // readlink reads the link itself without following it, and returns -1 when the path is
        // missing or is not a link.
        ssize_t n = ::readlink(link.c_str(), bersaglio.data(), bersaglio.size());
        if (n > 0) {
            // readlink writes no terminator, so the length it returns must cut the buffer;
            // trailing slashes then go so that the last component is the version name.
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
            // almeno also accepts equality, so the second test makes this strictly newer and a tie
            // keeps the first name met.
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
        // Only the nvm pattern holds a "*" and can give several folders, one for each Node.js
        // version; the others come back as they are.
        for (const auto& cartella : espandi(modello)) {
            auto j = JSONFile::leggi(cartella + "/@anthropic-ai/claude-code/package.json");
            if (!j || !j->is_object()) continue;
            auto v = JSONFile::testoDi(*j, "version");
            if (v && numeri(*v)) r.push_back(*v);
        }
    }
    return r;
}

namespace {

// What the installations' test looks at, as it stands now: the native installer's link and
// version folder, and each npm package file (the nvm folder itself too, which gains a folder
// with each Node.js installed).
Impronta improntaInstallazioni() {
    const std::string h = casa();
    const std::string s = sistema();
    // These places must match the ones versioniClaude reads. One missing here could change while
    // the remembered answer still looked current.
    Impronta r;
    r.aggiungi(h + "/.local/bin/claude");
    r.aggiungi(h + "/.local/share/claude/versions");
    r.aggiungi(h + "/.nvm/versions/node");
    for (const std::string& modello : {s + "/usr/lib/node_modules", s + "/usr/local/lib/node_modules",
                                      h + "/.npm-global/lib/node_modules",
                                      h + "/.nvm/versions/node/*/lib/node_modules"})
        for (const auto& cartella : espandi(modello)) r.aggiungi(cartella + "/@anthropic-ai/claude-code/package.json");
    return r;
}

// True only when at least one version is found and every one reaches versioneSkill(). A single
// older installation is enough for false, since that one could be the copy in use.
bool claudeConosceSkillOra() {
    bool qualcuna = false;
    for (const auto& v : versioniClaude()) {
        auto n = numeri(v);
        if (!n) continue;
        qualcuna = true;
        if (!almeno(*n, versioneSkill())) return false;
    }
    return qualcuna;
}

// The last answers of the link-state questions, each with the print of what it was drawn from.
// The app asks them on every refresh of its menu and settings; the files they read change a few
// times a day.
struct Memoria {
    // Guards all the fields below. It is held for lookups and stores, not while files are read.
    std::mutex guardia;
    struct Skill {
        // Home and system root. There is a single slot, so an answer for another pair replaces
        // this one.
        std::string chiave;
        Impronta impronta;
        bool fidata = false; // the print was quiet when taken: see Impronta
        bool valore = false;
    };
    std::optional<Skill> skill;
    struct Stato {
        Impronta impronta;
        bool fidata = false;
        StatoAgente valore = StatoAgente::nonInstallato;
        // Whether the answer asked if the agent is installed, and what it heard.
        bool conPresenza = false;
        bool presenza = false;
        // The same pair for the skill question, which is asked only for the agent "claude" and
        // only once both commands have been found.
        bool conSkill = false;
        bool skill = false;
    };
    std::map<std::string, Stato> stati; // agent id, file and program -> last answer
    struct Approvazioni {
        Impronta impronta;
        bool fidata = false;
        std::vector<std::string> valore;
    };
    std::map<std::string, Approvazioni> approvazioni; // hooks file and config file -> last answer
    // Counts the fresh computations of link states and Codex approvals; the skill question does
    // not add to it.
    unsigned long letture = 0;
};

Memoria& memoria() {
    static Memoria m;
    return m;
}

std::chrono::system_clock::time_point adesso() { return std::chrono::system_clock::now(); }

} // namespace

bool claudeConosceSkill() {
    Memoria& m = memoria();
    // A path cannot contain a NUL, so with it as separator two different pairs cannot join into
    // the same key.
    const std::string chiave = casa() + '\0' + sistema();
    const auto quando = adesso();
    // The print comes before the reading. If a file changes in between, the stored print is the
    // older one and the next call sees a mismatch instead of trusting a mixed answer.
    Impronta impronta = improntaInstallazioni();
    {
        std::lock_guard<std::mutex> g(m.guardia);
        if (m.skill && m.skill->fidata && m.skill->chiave == chiave && m.skill->impronta == impronta)
            return m.skill->valore;
    }
    // Runs without the lock, so two threads may both compute the answer; the later store wins.
    const bool valore = claudeConosceSkillOra();
    // Must come before the print is moved into the store below.
    const bool fidata = impronta.stabile(quando);
    std::lock_guard<std::mutex> g(m.guardia);
    m.skill = Memoria::Skill{chiave, std::move(impronta), fidata, valore};
    return valore;
}

unsigned long lettureDelloStato() {
    std::lock_guard<std::mutex> g(memoria().guardia);
    return memoria().letture;
}

// ==================================================================== link state

std::string nomeStato(StatoAgente s) {
    switch (s) {
    case StatoAgente::nonInstallato: return "nonInstallato";
    case StatoAgente::nonCollegato: return "nonCollegato";
    case StatoAgente::collegato: return "collegato";
    case StatoAgente::daAggiornare: return "daAggiornare";
    }
    // Reached only by a value outside the enumeration.
    return "nonInstallato";
}

namespace {

// The state as the agent's file says it; `presente` and `skill` answer the two questions
// beyond that file.
template <class Presente, class Skill>
StatoAgente statoDa(const AgenteSupportato& agente, const std::string& programma, Presente presente, Skill skillNota) {
    Lettura l = leggi(agente.file);
    // An unreadable file says nothing about the link, so presence alone decides between needing an
    // update and not being installed.
    if (l.illeggibile) return presente() ? StatoAgente::daAggiornare : StatoAgente::nonInstallato;
    auto t = JSONFile::testo(l.configurazione);
    if (!t) return StatoAgente::nonCollegato;
    // Neither mark appears anywhere in the file, so nothing of ours is there and presence decides
    // again.
    if (!Testo::contiene(*t, "sentora-hook") && !Testo::contiene(*t, "sentora-blocco"))
        return presente() ? StatoAgente::nonCollegato : StatoAgente::nonInstallato;

    // The configuration text with the backslash dropped before each quote, so a command stored as
    // \"/opt/x\" can be found in its plain form "/opt/x".
    std::string u;
    u.reserve(t->size());
    for (size_t i = 0; i < t->size(); ++i) {
        if ((*t)[i] == '\\' && i + 1 < t->size() && (*t)[i + 1] == '"') continue;
        u += (*t)[i];
    }
    // The plain-text test misses a program path that itself holds a backslash or a quote;
    // the escaped form of the command finds those as JSON wrote them.
    auto trova = [&](const std::string& cmd) { return Testo::contiene(u, cmd) || Testo::contiene(*t, scappato(cmd)); };
    // Both the recording and the checking command must be there for this very program path; a link
    // to another path needs updating.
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
        // A mismatch counts both ways: our skill entry is missing though Claude Code knows the
        // event, or is present though some version found does not.
        if (skill != skillNota()) return StatoAgente::daAggiornare;
    }

    std::vector<std::string> testi;
    testiDi(voci(agente, programma), testi);
    for (const auto& testo : testi) {
        auto gemello = nomiInAltraLingua().find(testo);
        // Either language's text is accepted, so switching language does not by itself make a link
        // look outdated.
        bool trovato = Testo::contiene(u, testo) ||
                       (gemello != nomiInAltraLingua().end() && Testo::contiene(u, gemello->second));
        if (!trovato) return StatoAgente::daAggiornare;
    }
    return StatoAgente::collegato;
}

} // namespace

StatoAgente stato(const AgenteSupportato& agente, const std::string& programma) {
    Memoria& m = memoria();
    // The language is part of the key, so a switch does not reuse an answer worked out under the
    // other one.
    const std::string chiave = agente.id + '\0' + agente.file + '\0' + programma + '\0' + Lingua::codice();
    const auto quando = adesso();
    Impronta impronta;
    impronta.aggiungi(agente.file);
    {
        std::unique_lock<std::mutex> g(m.guardia);
        auto it = m.stati.find(chiave);
        if (it != m.stati.end() && it->second.fidata && it->second.impronta == impronta) {
            // Copied because another thread may overwrite the entry once the lock is released.
            const Memoria::Stato ricordo = it->second;
            // claudeConosceSkill takes this same mutex, which is not recursive: calling it with
            // the lock held would deadlock.
            g.unlock();
            // The same file: the answer stands while the questions beyond it answer the same.
            if ((!ricordo.conPresenza || agente.presente() == ricordo.presenza) &&
                (!ricordo.conSkill || claudeConosceSkill() == ricordo.skill))
                return ricordo.valore;
        }
    }
    Memoria::Stato nuovo;
    nuovo.fidata = impronta.stabile(quando);
    nuovo.impronta = std::move(impronta);
    // The two callbacks note which questions were really asked and what they heard. A later lookup
    // repeats only those, since the print covers the agent's file alone.
    nuovo.valore = statoDa(
        agente, programma,
        [&] {
            nuovo.conPresenza = true;
            nuovo.presenza = agente.presente();
            return nuovo.presenza;
        },
        [&] {
            nuovo.conSkill = true;
            nuovo.skill = claudeConosceSkill();
            return nuovo.skill;
        });
    std::lock_guard<std::mutex> g(m.guardia);
    ++m.letture;
    m.stati[chiave] = nuovo;
    return nuovo.valore;
}

// ==================================================================== Codex approvals

std::vector<std::string> codexDaApprovare() {
    return codexDaApprovare(casa() + "/.codex/hooks.json", casa() + "/.codex/config.toml");
}

namespace {

std::vector<std::string> codexDaApprovareOra(const std::string& fileHooks, const std::string& fileConfig) {
    std::vector<std::string> r;
    auto j = JSONFile::leggi(fileHooks);
    // A missing, unreadable or oddly shaped hooks file gives an empty list: there are no entries
    // to approve.
    if (!j || !j->is_object()) return r;
    auto h = j->find("hooks");
    if (h == j->end() || !h->is_object()) return r;
    std::string config;
    // Without a readable config no approval can be found, so every entry of ours is listed.
    if (leggiTutto(fileConfig, config) != Esito::ok) config.clear();
    config = Testo::utf8Valido(config);

    // Turns an event name into the form used in the config's headers: "PreToolUse" becomes
    // "pre_tool_use". The first letter gets no underscore before it.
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
                // The header holds the zero-based positions of the group and of the entry in it,
                // for example ...hooks.json:pre_tool_use:0:1. Other programs' entries count too,
                // so moving one changes the header looked for.
                std::string intestazione = "[hooks.state.\"" + fileHooks + ":" + serpente(ev.key()) + ":" +
                                           std::to_string(g) + ":" + std::to_string(n) + "\"]";
                bool approvata = false;
                size_t p = config.find(intestazione);
                if (p != std::string::npos) {
                    size_t inizio = p + intestazione.size();
                    // The section ends at the next line that starts with "[", or at the end of the
                    // text; without this limit another section's hash would count.
                    size_t fine = config.find("\n[", inizio);
                    std::string corpo = config.substr(inizio, fine == std::string::npos ? std::string::npos
                                                                                        : fine - inizio);
                    approvata = Testo::contiene(corpo, "trusted_hash");
                }
                // One name for each unapproved entry, so an event with two of them appears twice.
                if (!approvata) r.push_back(ev.key());
            }
        }
    }
    std::sort(r.begin(), r.end());
    return r;
}

} // namespace

std::vector<std::string> codexDaApprovare(const std::string& fileHooks, const std::string& fileConfig) {
    Memoria& m = memoria();
    const std::string chiave = fileHooks + '\0' + fileConfig;
    const auto quando = adesso();
    Impronta impronta;
    // Both files belong in the print: the entries come from the first and their approvals from the
    // second.
    impronta.aggiungi(fileHooks);
    impronta.aggiungi(fileConfig);
    {
        std::lock_guard<std::mutex> g(m.guardia);
        auto it = m.approvazioni.find(chiave);
        if (it != m.approvazioni.end() && it->second.fidata && it->second.impronta == impronta)
            return it->second.valore;
    }
    std::vector<std::string> valore = codexDaApprovareOra(fileHooks, fileConfig);
    const bool fidata = impronta.stabile(quando);
    std::lock_guard<std::mutex> g(m.guardia);
    ++m.letture;
    m.approvazioni[chiave] = {std::move(impronta), fidata, valore};
    return valore;
}

} // namespace Agenti
