// The agents Sentora links to: the table, each agent's hook entries and command lines,
// and the time of an agent's last logged action. Linking lives in
// agenti_collegamento.cpp, the link state, versions and Codex approvals in agenti_stato.cpp.
#include "agenti.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <iterator>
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

// On failure `testo` is emptied, so a caller never keeps text from an earlier read. The errno
// value decides between "not there" and "there but not readable", which linking treats very
// differently: the first lets it create the file, the second stops it.
Esito Interno::leggiTutto(const std::string& percorso, std::string& testo) {
    int errore = 0;
    auto letto = File::leggiRegolare(percorso, &errore);
    testo = letto.value_or(std::string());
    if (letto) return Esito::ok;
    // ENOTDIR: a file stands where a folder on the way should be, so nothing is here.
    return (errore == ENOENT || errore == ENOTDIR) ? Esito::assente : Esito::errore;
}

// Gives three kinds of answer. Missing: `esiste` stays false and linking may create the file.
// Broken: `esiste` and `illeggibile` are both true, and collega and scollega stop before writing.
// Blank or valid: only `esiste` is true. The raw bytes stay in `testo`, because the backup must
// hold exactly what was on disk.
Lettura Interno::leggi(const std::string& file) {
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
    // The cleaned copy serves the blank test only; the parser below gets the raw bytes. A blank
    // file counts as an empty configuration, not a broken one, so it can still be linked.
    std::string pulito = Testo::utf8Valido(l.testo);
    if (Testo::rifila(pulito).empty()) return l;
    auto v = JSONFile::analizza(l.testo);
    // Valid JSON that is not an object, such as a list, is refused too: our entries go in under
    // top-level keys.
    if (!v || !v->is_object()) {
        l.illeggibile = true;
        return l;
    }
    l.configurazione = std::move(*v);
    return l;
}

// The loop variable must be unsigned: where char is signed, the UTF-8 bytes of "è" (0xC3 0xA8)
// would be negative, pass the < 0x20 test and make an ordinary accented path look like control
// text.
bool Interno::haControllo(const std::string& s) {
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7F) return true;
    return false;
}

// Appends to `r` without clearing it, so linguaCodex can gather the texts of several entries in
// one list. The walk goes to any depth: in {"matcher": "*", "hooks": [{"statusMessage": "x"}]} it
// passes through the list and the entry, and adds "x".
void Interno::testiDi(const Json& v, std::vector<std::string>& r) {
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

// A path without "*" comes back as it is, whether or not it exists; the caller still has to check
// it.
std::vector<std::string> Interno::espandi(const std::string& modello) {
    if (modello.find('*') == std::string::npos) return {modello};
    return Percorsi::espandi(modello);
}

namespace {

bool esisteQualcosa(const std::string& percorso) {
    if (percorso.find('*') == std::string::npos) return Percorsi::esiste(percorso);
    return !Percorsi::espandi(percorso).empty();
}

// Nothing is special to the shell inside single quotes except the quote itself, so each one closes
// the text, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string quotaSingola(const std::string& s) {
    std::string r = "'";
    for (char c : s) {
        if (c == '\'') r += "'\\''";
        else r += c;
    }
    return r + "'";
}

// `voce` is taken by value, so the same logging entry can go into two groups, as Claude's does.
Json gruppo(const std::string& matcher, Json voce) {
    return Json{{"matcher", matcher}, {"hooks", Json::array({std::move(voce)})}};
}

Json voce(const std::string& cmd, int timeout) {
    return Json{{"type", "command"}, {"command", cmd}, {"timeout", timeout}};
}

} // namespace

// ==================================================================== the table

std::vector<long long> versioneSkill() { return {2, 1, 332}; }

std::string casa() { return Percorsi::casa(); }

std::string sistema() { return Percorsi::variabile("SENTORA_SISTEMA").value_or(""); }

std::vector<std::string> fileDelCollegamento(const AgenteSupportato& agente) {
    std::vector<std::string> r{agente.file};
    if (agente.id == "codex") r.push_back(casa() + "/.codex/config.toml");
    return r;
}

namespace {

// Each agent's id, display name, hook configuration file in the home and its style, in
// display order.
struct Identita {
    const char* id;
    const char* nome;
    // Starts with a slash because it is appended directly to the home folder.
    const char* file;
    StileConfigurazione stile;
};
// tutti() picks these rows by position, 0 to 3, to attach their clues and manual steps. Moving a
// row means moving its block there too; a new row shows up in soloCollegamenti() by itself but not
// in tutti().
constexpr Identita identita[] = {
    {"claude", "Claude Code", "/.claude/settings.json", StileConfigurazione::gruppi},
    {"codex", "Codex", "/.codex/hooks.json", StileConfigurazione::gruppi},
    {"cursor", "Grok Build (ex Cursor)", "/.cursor/hooks.json", StileConfigurazione::cursor},
    {"antigravity", "Antigravity", "/.gemini/config/hooks.json", StileConfigurazione::antigravity},
};

// The values follow the field order of AgenteSupportato; a field added in the middle of that
// struct shifts them.
AgenteSupportato senzaIndizi(const Identita& i, const std::string& h) {
    return {i.id, i.nome, h + i.file, i.stile, {}, std::nullopt};
}

} // namespace

// These entries have no clues, so presente() on them is false even when the agent is installed.
// Use tutti() to detect agents.
std::vector<AgenteSupportato> soloCollegamenti() {
    const std::string h = casa();
    std::vector<AgenteSupportato> r;
    r.reserve(std::size(identita));
    for (const Identita& i : identita) r.push_back(senzaIndizi(i, h));
    return r;
}

std::vector<AgenteSupportato> tutti() {
    const std::string h = casa();
    const std::string s = sistema();
    // The places where each agent installs on Linux: its own folder in the home, the
    // per-user and system bin folders, the npm global folders, the desktop packages.
    const std::vector<std::string> npm = {s + "/usr/lib/node_modules", s + "/usr/local/lib/node_modules",
                                          h + "/.npm-global/lib/node_modules",
                                          h + "/.nvm/versions/node/*/lib/node_modules"};
    // Only the system folders get the prefix `s`; the per-user one already follows the home
    // folder.
    auto bin = [&](const std::string& cli) {
        return std::vector<std::string>{h + "/.local/bin/" + cli, s + "/usr/local/bin/" + cli,
                                        s + "/usr/bin/" + cli};
    };
    // `a` is a copy that grows and is returned, which lets the calls below nest.
    auto unisci = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // Gives one path per npm folder. The nvm one keeps its "*" and is expanded only when
    // presenteIn looks for it.
    auto pacchetto = [&](const std::string& nome) {
        std::vector<std::string> r;
        for (const auto& n : npm) r.push_back(n + "/" + nome);
        return r;
    };

    std::vector<AgenteSupportato> r;
    r.reserve(std::size(identita));
    r.push_back(senzaIndizi(identita[0], h));
    r.back().indizi =
        unisci(unisci(unisci({h + "/.claude"}, bin("claude")), pacchetto("@anthropic-ai/claude-code")),
               {h + "/.local/share/claude"});
    r.push_back(senzaIndizi(identita[1], h));
    r.back().indizi = unisci(unisci({h + "/.codex"}, bin("codex")), pacchetto("@openai/codex"));
    // L picks the language now, so these texts stay in the language in force when the table was
    // built.
    r.back().passoManuale =
        L("Codex va approvato una volta: in un terminale avvia codex, scrivi /hooks e approva le voci di "
          "Sentora. Va rifatto solo se il collegamento cambia.",
          "Codex needs your approval once: in a terminal start codex, type /hooks and approve Sentora's "
          "entries. You only do it again if the link changes.");
    r.push_back(senzaIndizi(identita[2], h));
    r.back().indizi = unisci(unisci(unisci({h + "/.cursor"}, bin("cursor-agent")), bin("cursor")),
                             {s + "/usr/share/cursor", s + "/opt/Cursor", s + "/opt/cursor"});
    r.back().passoManuale =
        L("Se Grok Build (ex Cursor) è aperto, chiudilo e riaprilo: legge i collegamenti all'avvio.",
          "If Grok Build (ex Cursor) is open, quit and reopen it: it reads its links at startup.");
    r.push_back(senzaIndizi(identita[3], h));
    r.back().indizi = unisci(unisci(unisci({h + "/.gemini"}, bin("agy")), bin("antigravity")),
                             {s + "/usr/share/antigravity", s + "/opt/Antigravity", s + "/opt/antigravity"});
    // The two names quoted here are the top-level keys that voci() writes for Antigravity; change
    // them together.
    r.back().passoManuale =
        L("Se Antigravity è aperto, chiudilo e riaprilo. Per controllare, scrivi /hooks: devono "
          "comparire «sentora-registro» e «sentora-blocco».",
          "If Antigravity is open, quit and reopen it. To check, type /hooks: “sentora-registro” "
          "and “sentora-blocco” must appear.");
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
    // Reached also for control characters, though collega refuses such a path before it builds any
    // command.
    return quotaSingola(programma);
}

// For Claude's logging entry, if there is no neutral answer, the result is "/opt/sentora-hook"
// registra claude 2>/dev/null || true. The action and the id go in unquoted, so both must be plain
// words.
std::string comando(const std::string& programma, const std::string& azione, const std::string& id) {
    // When the program cannot run, the agent still gets its neutral answer. Grok Build
    // reads the allow form from any of its entries, so its logging entry falls back to
    // it too (the logging run itself prints nothing).
    auto neutra = Registrazione::rispostaNeutra(id, id == "cursor" ? std::string("controlla") : azione);
    // The part after || runs on any nonzero exit, so it covers a program that started and failed
    // as well as a missing one. Only the error output is dropped; standard output still reaches
    // the agent.
    std::string coda = neutra ? " 2>/dev/null || echo " + quotaSingola(*neutra) : " 2>/dev/null || true";
    return quotaProgramma(programma) + " " + azione + " " + id + coda;
}

Json voci(const AgenteSupportato& agente, const std::string& programma) {
    return voci(agente, programma, Lingua::italiano());
}

// The program path should contain "sentora-hook": in Claude's and Cursor's entries it is the only
// text by which nostra() can recognise them later, when relinking or unlinking takes them out.
Json voci(const AgenteSupportato& agente, const std::string& programma, bool italiano) {
    const std::string reg = comando(programma, "registra", agente.id);
    const std::string chk = comando(programma, "controlla", agente.id);
    Json r = Json::object();
    if (agente.id == "claude") {
        Json log = voce(reg, 10);
        // Logging runs in the background; the check entries below lack this flag because the agent
        // has to wait for their answer.
        log["async"] = true;
        Json hooks = Json::object();
        hooks["PostToolUse"] = Json::array({gruppo("*", log)});
        hooks["PostToolUseFailure"] = Json::array({gruppo("*", log)});
        hooks["PreToolUse"] =
            Json::array({gruppo("Bash|Read|Edit|Write|MultiEdit|NotebookEdit|Grep|Glob", voce(chk, 90))});
        // This depends on the Claude Code versions found at the time of the call, so the same
        // agent and program can give different entries after an update.
        if (claudeConosceSkill()) hooks[eventoSkill] = Json::array({gruppo("Bash", voce(chk, 90))});
        r["hooks"] = std::move(hooks);
    } else if (agente.id == "codex") {
        Json log = voce(reg, 10);
        // The status text is part of the entry. collega passes the language already in the file,
        // since a changed text would cost the user a new approval.
        log["statusMessage"] = italiano ? logIt : logEn;
        Json c = voce(chk, 90);
        c["statusMessage"] = italiano ? chkIt : chkEn;
        r["hooks"] = Json{{"PostToolUse", Json::array({gruppo("*", log)})},
                          {"PreToolUse", Json::array({gruppo("Bash|apply_patch", c)})}};
    } else if (agente.id == "cursor") {
        // Entries are flat here, with the matcher beside the command. The top-level "version" is
        // not one of our entries: collega adds it when it is missing.
        r["hooks"] = Json{
            {"postToolUse", Json::array({Json{{"command", reg}, {"matcher", "*"}, {"timeout", 10}}})},
            {"preToolUse", Json::array({Json{{"command", chk}, {"matcher", "*"}, {"timeout", 90}}})}};
    } else if (agente.id == "antigravity") {
        // togliNostre removes keys that start with "sentora-", so any set added here needs that
        // prefix.
        r["sentora-registro"] = Json{{"PostToolUse", Json::array({gruppo("*", voce(reg, 10))})}};
        r["sentora-blocco"] = Json{
            {"PreToolUse",
             Json::array({gruppo("run_command|write_to_file|replace_file_content|multi_replace_file_content|"
                                 "view_file|read_file|edit_file|write_file",
                                 voce(chk, 90))})}};
    }
    return r;
}

// The test covers the whole value passed in. togliNostre passes one element of an event at a time,
// so a matcher group is kept or removed as a unit; scollega passes the full configuration to ask
// whether anything of ours is in it.
bool nostra(const Json& valore) {
    auto t = JSONFile::testo(valore);
    return t && (Testo::contiene(*t, "sentora-hook") || Testo::contiene(*t, "sentora-blocco"));
}

// ==================================================================== last action

std::optional<Orologio::Istante> ultimaAzione(const std::string& id) {
    return ultimaAzione(id, std::chrono::system_clock::now());
}

std::optional<Orologio::Istante> ultimaAzione(const std::string& id, Orologio::Istante adesso) {
    // Today's file comes first, so the first hit is the newest. Just after midnight it may hold no
    // line for this agent, and yesterday's then answers; older actions are not looked for.
    for (auto giorno : {adesso, Registrazione::giornoPrima(adesso)})
        if (auto trovato = ultimaAzioneNelFile(id, Registrazione::fileDelGiorno(giorno))) return trovato;
    return std::nullopt;
}

// Reads from the end of the file, so the first usable line is the newest. The callback returns
// true to go on to an older line and false to stop.
std::optional<Orologio::Istante> ultimaAzioneNelFile(const std::string& id, const std::string& file) {
    const std::string stretto = "\"agente\":\"" + id + "\"";
    const std::string largo = "\"agente\": \"" + id + "\"";
    // This hint must be part of both spellings above: "codex" with its quotes occurs in
    // "agente":"codex" and in "agente": "codex".
    const std::string indizio = "\"" + id + "\"";
    std::optional<Orologio::Istante> trovato;
    Registrazione::righeDelFileAllIndietro(
        file,
        [&](std::string_view r) {
            // A plain text search first, so that only lines naming this agent are parsed as JSON.
            if (r.find(stretto) == std::string_view::npos && r.find(largo) == std::string_view::npos) return true;
            auto j = JSONFile::analizza(std::string(r));
            if (!j || !j->is_object()) return true;
            auto ts = JSONFile::testoDi(*j, "ts");
            if (!ts) return true;
            trovato = Orologio::leggiInternet(*ts, true);
            // A time that cannot be read leaves `trovato` empty, and the search goes on to an
            // older line instead of ending with nothing.
            return !trovato;
        },
        indizio);
    return trovato;
}

} // namespace Agenti

bool AgenteSupportato::presente() const { return Agenti::presenteIn(indizi); }
