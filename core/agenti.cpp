#include "agenti.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

#include "file.h"
#include "lingua.h"
#include "percorsi.h"
#include "registrazione.h"
#include "testo.h"

namespace Agenti {
namespace {

// ---------------------------------------------------------------- small file helpers

bool esisteQualcosa(const std::string& percorso) {
    if (percorso.find('*') == std::string::npos) return Percorsi::esiste(percorso);
    return !Percorsi::espandi(percorso).empty();
}

// The paths matching a pattern, sorted; the path itself when it holds no "*".
std::vector<std::string> espandi(const std::string& modello) {
    if (modello.find('*') == std::string::npos) return {modello};
    return Percorsi::espandi(modello);
}

enum class Esito { ok, assente, errore };

// The whole content of a file (links followed). `assente` only when nothing is there.
Esito leggiTutto(const std::string& percorso, std::string& testo) {
    int errore = 0;
    auto letto = File::leggiRegolare(percorso, &errore);
    testo = letto.value_or(std::string());
    if (letto) return Esito::ok;
    // ENOTDIR: a file stands where a folder on the way should be, so nothing is here.
    return (errore == ENOENT || errore == ENOTDIR) ? Esito::assente : Esito::errore;
}


// Where a write to this path must land: a configuration kept as a symbolic link (a
// dotfile manager's) is followed to its target, so the link stays a link.
std::string destinazione(const std::string& file) {
    std::string p = file;
    for (int salti = 0; salti < 40; ++salti) {
        struct stat st;
        if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
        std::string bersaglio(static_cast<size_t>(PATH_MAX), '\0');
        ssize_t n = ::readlink(p.c_str(), bersaglio.data(), bersaglio.size());
        if (n <= 0) return p;
        bersaglio.resize(static_cast<size_t>(n));
        p = bersaglio[0] == '/' ? bersaglio : Percorsi::genitore(p) + "/" + bersaglio;
    }
    return p;
}

// mkdir -p with the default permissions; true when a folder stands there at the end.
bool creaCartelle(const std::string& cartella) {
    struct stat st;
    if (::stat(cartella.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    if (cartella.empty() || cartella == "/") return false;
    std::string sopra = Percorsi::genitore(cartella);
    if (sopra != cartella && !creaCartelle(sopra)) return false;
    if (::mkdir(cartella.c_str(), 0777) != 0 && errno != EEXIST) return false;
    return ::stat(cartella.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// ---------------------------------------------------------------- the table

std::string quotaSingola(const std::string& s) {
    std::string r = "'";
    for (char c : s) {
        if (c == '\'') r += "'\\''";
        else r += c;
    }
    return r + "'";
}

bool haControllo(const std::string& s) {
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7F) return true;
    return false;
}

// Either language's Codex status texts.
const char* const logIt = "Sentora · registro delle azioni";
const char* const logEn = "Sentora · action log";
const char* const chkIt = "Sentora · controllo delle azioni rischiose";
const char* const chkEn = "Sentora · risky action check";

Json gruppo(const std::string& matcher, Json voce) {
    return Json{{"matcher", matcher}, {"hooks", Json::array({std::move(voce)})}};
}

Json voce(const std::string& cmd, int timeout) {
    return Json{{"type", "command"}, {"command", cmd}, {"timeout", timeout}};
}

// ---------------------------------------------------------------- reading and backups

struct Lettura {
    bool illeggibile = false;
    bool esiste = false;
    Json configurazione = Json::object();
    std::string testo; // the bytes as read
};

Lettura leggi(const std::string& file) {
    Lettura l;
    Esito e = leggiTutto(file, l.testo);
    if (e == Esito::assente) {
        // A dangling link reads as a missing file; it is still "there" for the backup.
        return l;
    }
    l.esiste = true;
    if (e == Esito::errore) {
        l.illeggibile = true;
        return l;
    }
    std::string pulito = Testo::utf8Valido(l.testo);
    if (Testo::rifila(pulito).empty()) return l;
    auto v = JSONFile::analizza(l.testo);
    if (!v || !v->is_object()) {
        l.illeggibile = true;
        return l;
    }
    l.configurazione = std::move(*v);
    return l;
}

std::string nomeBackup(const std::string& file) {
    std::string s = file;
    std::string casaSlash = Percorsi::casa() + "/";
    for (size_t p; !casaSlash.empty() && (p = s.find(casaSlash)) != std::string::npos;)
        s.erase(p, casaSlash.size());
    std::string r;
    for (char c : s) {
        if (c == '/') r += "__";
        else r += c;
    }
    return r;
}

// The backups hold the agents' settings, which may carry tokens: keep them private.
void cartellaPrivata(const std::string& cartella) {
    Percorsi::assicura(cartella);
    struct stat st;
    if (::lstat(cartella.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
        (st.st_mode & 0777) != 0700)
        ::chmod(cartella.c_str(), 0700);
}

void copiaDiSicurezza(const std::string& file, const std::string& contenuto) {
    std::string radice = Percorsi::backupConfigurazioni();
    cartellaPrivata(radice);
    std::string cartella = radice + "/" + Orologio::formato("yyyyMMdd-HHmmss");
    cartellaPrivata(cartella);
    std::string dest = cartella + "/" + nomeBackup(file);
    // O_EXCL: a second backup of the same file within the same second keeps the first.
    int fd = ::open(dest.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return;
    bool ok = File::scriviTutto(fd, contenuto);
    ::close(fd);
    if (!ok) ::unlink(dest.c_str());
}

// The newest backup of this file that holds nothing of ours: the file as it was just
// before our entries went in.
std::optional<std::string> ultimoPrimaDeiNostri(const std::string& file) {
    std::string radice = Percorsi::backupConfigurazioni();
    std::vector<std::string> cartelle;
    for (std::string& n : File::nomi(radice))
        if (n.size() == 15 && n[8] == '-') cartelle.push_back(std::move(n));
    std::sort(cartelle.rbegin(), cartelle.rend());
    std::string nome = nomeBackup(file);
    for (const auto& c : cartelle) {
        std::string testo;
        std::string p = radice + "/" + c + "/" + nome;
        struct stat st;
        if (::lstat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (leggiTutto(p, testo) != Esito::ok) continue;
        if (testo.find("sentora-hook") != std::string::npos ||
            testo.find("sentora-blocco") != std::string::npos)
            continue;
        return testo;
    }
    return std::nullopt;
}

void togliNostre(Json& conf, const AgenteSupportato& agente) {
    if (agente.stile == StileConfigurazione::antigravity) {
        for (auto it = conf.begin(); it != conf.end();) {
            if (Testo::iniziaCon(it.key(), "sentora-") || nostra(it.value())) it = conf.erase(it);
            else ++it;
        }
        return;
    }
    auto h = conf.find("hooks");
    if (h == conf.end() || !h->is_object()) return;
    Json& hooks = *h;
    for (auto ev = hooks.begin(); ev != hooks.end();) {
        if (!ev->is_array()) {
            ++ev;
            continue;
        }
        Json resto = Json::array();
        for (const auto& el : *ev)
            if (!nostra(el)) resto.push_back(el);
        if (resto.size() == ev->size()) {
            ++ev;
        } else if (resto.empty()) {
            ev = hooks.erase(ev);
        } else {
            *ev = std::move(resto);
            ++ev;
        }
    }
    if (hooks.empty()) conf.erase("hooks");
}

void aggiungiVoci(Json& conf, const Json& voci) {
    for (auto chiave = voci.begin(); chiave != voci.end(); ++chiave) {
        Json livello = conf.contains(chiave.key()) && conf[chiave.key()].is_object()
                           ? conf[chiave.key()]
                           : Json::object();
        for (auto ev = chiave->begin(); ev != chiave->end(); ++ev) {
            Json arr = livello.contains(ev.key()) && livello[ev.key()].is_array() ? livello[ev.key()]
                                                                                 : Json::array();
            for (const auto& el : *ev) arr.push_back(el);
            livello[ev.key()] = std::move(arr);
        }
        conf[chiave.key()] = std::move(livello);
    }
}

void testiDi(const Json& v, std::vector<std::string>& r) {
    if (v.is_object()) {
        for (auto it = v.begin(); it != v.end(); ++it) {
            if (it.key() == "statusMessage") {
                if (it->is_string()) r.push_back(it->get<std::string>());
            } else {
                testiDi(*it, r);
            }
        }
    } else if (v.is_array()) {
        for (const auto& e : v) testiDi(e, r);
    }
}

const std::map<std::string, std::string>& nomiInAltraLingua() {
    static const std::map<std::string, std::string> m = {
        {logIt, logEn}, {logEn, logIt}, {chkIt, chkEn}, {chkEn, chkIt}};
    return m;
}

// The language that Codex's current entries of ours speak, if any: relinking keeps it,
// so the entries come out byte for byte the same and Codex's approval still holds.
std::optional<bool> linguaCodex(const Json& conf) {
    auto h = conf.find("hooks");
    if (h == conf.end() || !h->is_object()) return std::nullopt;
    std::vector<std::string> testi;
    for (const auto& ev : *h) {
        if (!ev.is_array()) continue;
        for (const auto& el : ev)
            if (nostra(el)) testiDi(el, testi);
    }
    for (const auto& t : testi) {
        if (t == logIt || t == chkIt) return true;
        if (t == logEn || t == chkEn) return false;
    }
    return std::nullopt;
}

// The JSON-escaped form of a text, without its surrounding quotes.
std::string scappato(const std::string& s) {
    std::string d = Json(s).dump(-1, ' ', false, Json::error_handler_t::replace);
    return d.size() >= 2 ? d.substr(1, d.size() - 2) : d;
}


} // namespace

// ==================================================================== the table

std::vector<long long> versioneSkill() { return {2, 1, 332}; }

std::string casa() { return Percorsi::casa(); }

std::string sistema() { return Percorsi::variabile("SENTORA_SISTEMA").value_or(""); }

std::vector<AgenteSupportato> tutti() {
    const std::string h = casa();
    const std::string s = sistema();
    // The places where each agent installs on Linux: its own folder in the home, the
    // per-user and system bin folders, the npm global folders, the desktop packages.
    const std::vector<std::string> npm = {s + "/usr/lib/node_modules", s + "/usr/local/lib/node_modules",
                                          h + "/.npm-global/lib/node_modules",
                                          h + "/.nvm/versions/node/*/lib/node_modules"};
    auto bin = [&](const std::string& cli) {
        return std::vector<std::string>{h + "/.local/bin/" + cli, s + "/usr/local/bin/" + cli,
                                        s + "/usr/bin/" + cli};
    };
    auto unisci = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    auto pacchetto = [&](const std::string& nome) {
        std::vector<std::string> r;
        for (const auto& n : npm) r.push_back(n + "/" + nome);
        return r;
    };

    std::vector<AgenteSupportato> r;
    r.push_back({"claude", "Claude Code", h + "/.claude/settings.json", StileConfigurazione::gruppi,
                 unisci(unisci(unisci({h + "/.claude"}, bin("claude")), pacchetto("@anthropic-ai/claude-code")),
                        {h + "/.local/share/claude"}),
                 std::nullopt});
    r.push_back({"codex", "Codex", h + "/.codex/hooks.json", StileConfigurazione::gruppi,
                 unisci(unisci({h + "/.codex"}, bin("codex")), pacchetto("@openai/codex")),
                 L("Codex va approvato una volta: nell'app ChatGPT apri Codex › Impostazioni › Hook e "
                   "approva le voci di Sentora: il loro interruttore deve essere acceso. Va rifatto solo "
                   "se il collegamento cambia.",
                   "Codex needs your approval once: in the ChatGPT app open Codex › Settings › Hooks and "
                   "approve Sentora's entries: their switch must be on. You only do it again if the link "
                   "changes.")});
    r.push_back({"cursor", "Grok Build (ex Cursor)", h + "/.cursor/hooks.json", StileConfigurazione::cursor,
                 unisci(unisci(unisci({h + "/.cursor"}, bin("cursor-agent")), bin("cursor")),
                        {s + "/usr/share/cursor", s + "/opt/Cursor", s + "/opt/cursor"}),
                 L("Se Grok Build (ex Cursor) è aperto, chiudilo e riaprilo: legge i collegamenti all'avvio.",
                   "If Grok Build (ex Cursor) is open, quit and reopen it: it reads its links at startup.")});
    r.push_back({"antigravity", "Antigravity", h + "/.gemini/config/hooks.json", StileConfigurazione::antigravity,
                 unisci(unisci(unisci({h + "/.gemini"}, bin("agy")), bin("antigravity")),
                        {s + "/usr/share/antigravity", s + "/opt/Antigravity", s + "/opt/antigravity"}),
                 L("Se Antigravity è aperto, chiudilo e riaprilo. Per controllare, scrivi /hooks: devono "
                   "comparire «sentora-registro» e «sentora-blocco».",
                   "If Antigravity is open, quit and reopen it. To check, type /hooks: “sentora-registro” "
                   "and “sentora-blocco” must appear.")});
    return r;
}

bool presenteIn(const std::vector<std::string>& indizi) {
    for (const auto& p : indizi)
        if (esisteQualcosa(p)) return true;
    return false;
}

std::optional<AgenteSupportato> agente(const std::string& id) {
    for (auto& a : tutti())
        if (a.id == id) return a;
    return std::nullopt;
}

std::string quotaProgramma(const std::string& programma) {
    // Inside double quotes the shell still expands $ and `, and \ escapes; ! may start a
    // history expansion in an interactive bash. Any of them: single quotes instead.
    if (programma.find_first_of("$`\\\"!") == std::string::npos && !haControllo(programma))
        return "\"" + programma + "\"";
    return quotaSingola(programma);
}

std::string comando(const std::string& programma, const std::string& azione, const std::string& id) {
    // When the program cannot run, the agent still gets its neutral answer. Grok Build
    // reads the allow form from any of its entries, so its logging entry falls back to
    // it too (the logging run itself prints nothing).
    auto neutra = Registrazione::rispostaNeutra(id, id == "cursor" ? std::string("controlla") : azione);
    std::string coda = neutra ? " 2>/dev/null || echo " + quotaSingola(*neutra) : " 2>/dev/null || true";
    return quotaProgramma(programma) + " " + azione + " " + id + coda;
}

Json voci(const AgenteSupportato& agente, const std::string& programma) {
    return voci(agente, programma, Lingua::italiano());
}

Json voci(const AgenteSupportato& agente, const std::string& programma, bool italiano) {
    const std::string reg = comando(programma, "registra", agente.id);
    const std::string chk = comando(programma, "controlla", agente.id);
    Json r = Json::object();
    if (agente.id == "claude") {
        Json log = voce(reg, 10);
        log["async"] = true;
        Json hooks = Json::object();
        hooks["PostToolUse"] = Json::array({gruppo("*", log)});
        hooks["PostToolUseFailure"] = Json::array({gruppo("*", log)});
        hooks["PreToolUse"] =
            Json::array({gruppo("Bash|Read|Edit|Write|MultiEdit|NotebookEdit|Grep|Glob", voce(chk, 90))});
        if (claudeConosceSkill()) hooks[eventoSkill] = Json::array({gruppo("Bash", voce(chk, 90))});
        r["hooks"] = std::move(hooks);
    } else if (agente.id == "codex") {
        Json log = voce(reg, 10);
        log["statusMessage"] = italiano ? logIt : logEn;
        Json c = voce(chk, 90);
        c["statusMessage"] = italiano ? chkIt : chkEn;
        r["hooks"] = Json{{"PostToolUse", Json::array({gruppo("*", log)})},
                          {"PreToolUse", Json::array({gruppo("Bash|apply_patch", c)})}};
    } else if (agente.id == "cursor") {
        r["hooks"] = Json{
            {"postToolUse", Json::array({Json{{"command", reg}, {"matcher", "*"}, {"timeout", 10}}})},
            {"preToolUse", Json::array({Json{{"command", chk}, {"matcher", "*"}, {"timeout", 90}}})}};
    } else if (agente.id == "antigravity") {
        r["sentora-registro"] = Json{{"PostToolUse", Json::array({gruppo("*", voce(reg, 10))})}};
        r["sentora-blocco"] = Json{
            {"PreToolUse",
             Json::array({gruppo("run_command|write_to_file|replace_file_content|multi_replace_file_content|"
                                 "view_file|read_file|edit_file|write_file",
                                 voce(chk, 90))})}};
    }
    return r;
}

bool nostra(const Json& valore) {
    auto t = JSONFile::testo(valore);
    return t && (Testo::contiene(*t, "sentora-hook") || Testo::contiene(*t, "sentora-blocco"));
}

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

// ==================================================================== linking

std::string ErroreConfigurazione::descrizione() const {
    switch (tipo) {
    case Tipo::illeggibile:
        return L("Il file " + file + " non è leggibile: non l'ho toccato.",
                 "The file " + file + " can't be read: I didn't touch it.");
    case Tipo::scrittura:
        return L("Non sono riuscito a scrivere " + file + ": non è cambiato nulla.",
                 "I couldn't write " + file + ": nothing has changed.");
    case Tipo::cartella:
        return L("Non sono riuscito a creare la cartella di " + file + ": non è cambiato nulla.",
                 "I couldn't create the folder of " + file + ": nothing has changed.");
    case Tipo::programma:
        return L("Il percorso del programma di Sentora contiene caratteri che non si possono scrivere in modo "
                 "sicuro: non ho toccato " + file + ".",
                 "The path of Sentora's program holds characters that can't be written safely: I didn't touch " +
                     file + ".");
    }
    return file;
}

std::optional<ErroreConfigurazione> collega(const AgenteSupportato& agente, const std::string& programma) {
    using T = ErroreConfigurazione::Tipo;
    // A line break in the path would split the agent's command line, and bytes that are
    // not UTF-8 would come out of the JSON file changed: neither can be written safely.
    if (programma.empty() || haControllo(programma) || !Testo::eUtf8Valido(programma))
        return ErroreConfigurazione{T::programma, agente.file};
    Lettura l = leggi(agente.file);
    if (l.illeggibile) return ErroreConfigurazione{T::illeggibile, agente.file};
    if (l.esiste) copiaDiSicurezza(agente.file, l.testo);

    Json conf = l.configurazione;
    bool italiano = Lingua::italiano();
    if (agente.id == "codex") italiano = linguaCodex(conf).value_or(italiano);
    togliNostre(conf, agente);
    aggiungiVoci(conf, voci(agente, programma, italiano));
    if (agente.stile == StileConfigurazione::cursor && !conf.contains("version")) conf["version"] = 1;

    std::string dest = destinazione(agente.file);
    if (!creaCartelle(Percorsi::genitore(dest))) return ErroreConfigurazione{T::cartella, agente.file};
    if (!JSONFile::scrivi(conf, dest, true)) return ErroreConfigurazione{T::scrittura, agente.file};
    return std::nullopt;
}

std::optional<ErroreConfigurazione> scollega(const AgenteSupportato& agente) {
    using T = ErroreConfigurazione::Tipo;
    if (!Percorsi::esiste(agente.file)) return std::nullopt;
    Lettura l = leggi(agente.file);
    if (l.illeggibile) return ErroreConfigurazione{T::illeggibile, agente.file};
    if (!l.esiste) return std::nullopt; // a link that points nowhere: nothing to unlink

    Json conf = l.configurazione;
    auto prima = JSONFile::testo(conf, true);
    togliNostre(conf, agente);
    auto dopo = JSONFile::testo(conf, true);
    if (prima == dopo) return std::nullopt;

    // When nothing but our entries changed since the file was last linked, give back the
    // very bytes it held before (the user's own order, blank lines, no "version" we added).
    std::optional<std::string> originale;
    if (nostra(l.configurazione)) {
        if (auto b = ultimoPrimaDeiNostri(agente.file)) {
            std::string pulito = Testo::utf8Valido(*b);
            std::optional<Json> v = Testo::rifila(pulito).empty() ? std::optional<Json>(Json::object())
                                                                  : JSONFile::analizza(*b);
            if (v && v->is_object()) {
                Json atteso = *v;
                togliNostre(atteso, agente);
                aggiungiVoci(atteso, voci(agente, "/sentora-hook", Lingua::italiano()));
                if (agente.stile == StileConfigurazione::cursor && !atteso.contains("version")) atteso["version"] = 1;
                togliNostre(atteso, agente);
                if (atteso == conf) originale = *b;
            }
        }
    }

    copiaDiSicurezza(agente.file, l.testo);
    std::string dest = destinazione(agente.file);
    bool ok = originale ? File::scriviAtomico(dest, *originale) : JSONFile::scrivi(conf, dest, true);
    if (!ok) return ErroreConfigurazione{T::scrittura, agente.file};
    return std::nullopt;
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

// ==================================================================== last action

std::optional<Orologio::Istante> ultimaAzione(const std::string& id) {
    return ultimaAzione(id, std::chrono::system_clock::now());
}

std::optional<Orologio::Istante> ultimaAzione(const std::string& id, Orologio::Istante adesso) {
    const std::string stretto = "\"agente\":\"" + id + "\"";
    const std::string largo = "\"agente\": \"" + id + "\"";
    const std::string indizio = "\"" + id + "\"";
    for (auto giorno : {adesso, Registrazione::giornoPrima(adesso)}) {
        std::optional<Orologio::Istante> trovato;
        Registrazione::righeDelFileAllIndietro(
            Registrazione::fileDelGiorno(giorno),
            [&](std::string_view r) {
                if (r.find(stretto) == std::string_view::npos && r.find(largo) == std::string_view::npos) return true;
                auto j = JSONFile::analizza(std::string(r));
                if (!j || !j->is_object()) return true;
                auto ts = JSONFile::testoDi(*j, "ts");
                if (!ts) return true;
                trovato = Orologio::leggiInternet(*ts, true);
                return !trovato;
            },
            indizio);
        if (trovato) return trovato;
    }
    return std::nullopt;
}

} // namespace Agenti

bool AgenteSupportato::presente() const { return Agenti::presenteIn(indizi); }
