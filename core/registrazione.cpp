#include "registrazione.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <set>
#include <unistd.h>

#include "espressione.h"
#include "file.h"
#include "orologio.h"
#include "percorsi.h"
#include "testo.h"

namespace Registrazione {
namespace {

const Espressione& chiaveComando() {
    static const Espressione e =
        *Espressione::compila("^(command|cmd|commandline|command_line)$", {.maiuscoleMinuscole = true});
    return e;
}

const Espressione& chiaveFile() {
    static const Espressione e = *Espressione::compila("(path|file)", {.maiuscoleMinuscole = true});
    return e;
}

const Espressione& patch() {
    static const Espressione e =
        *Espressione::compila("^\\*\\*\\* (Add|Update|Delete) File: (.+)$", {.multiriga = true});
    return e;
}

struct RegolaSegreto {
    std::optional<Espressione> espressione;
    std::string sostituzione;
};

const std::vector<RegolaSegreto>& segreti() {
    static const std::vector<RegolaSegreto> regole = [] {
        const std::pair<const char*, const char*> testi[] = {
            {R"((?i)(\b(?:bearer|basic|token)\s+)[A-Za-z0-9._~+/=-]{8,})", "$1•••"},
            {R"((?i)((?:pass(?:word|wd)?|pwd|secret|token|api[_-]?key|access[_-]?key|private[_-]?key)[A-Za-z0-9_-]*\s*[=:]\s*["']?)[^\s"'&;|]{4,})",
             "$1•••"},
            {R"((?i)(--(?:pass(?:word)?|token|secret|api-?key|auth-token)\s+["']?)[^\s"'&;|]{4,})", "$1•••"},
            {R"((://[^/\s:@]+:)[^@\s/]+@)", "$1•••@"},
            {R"(\b(?:sk-(?:ant-)?[A-Za-z0-9_-]{16,}|gh[pousr]_[A-Za-z0-9]{20,}|xox[bapr]-[A-Za-z0-9-]{10,}|AKIA[0-9A-Z]{16}|AIza[0-9A-Za-z_-]{30,}))",
             "•••"},
            {R"((\b(?:mysql|mysqldump|mysqladmin|mariadb)\b[^|;&\n]*?\s-p)[^\s-][^\s]{2,})", "$1•••"},
        };
        std::vector<RegolaSegreto> r;
        for (const auto& [modello, sostituzione] : testi) {
            auto e = Espressione::compila(modello);
            if (e) r.push_back({std::move(e), sostituzione});
        }
        return r;
    }();
    return regole;
}

std::string cartellaCorrente() {
    char b[4096];
    return getcwd(b, sizeof b) ? std::string(b) : std::string("/");
}

std::optional<std::string> testoDi(const Json& o, const char* chiave) { return JSONFile::testoDi(o, chiave); }

// Antigravity names its tools and argument keys its own way.
const std::vector<std::pair<std::string, std::string>>& strumentiAntigravity() {
    static const std::vector<std::pair<std::string, std::string>> tabella = {
        {"run_command", "Bash"},        {"write_to_file", "Write"},
        {"replace_file_content", "Edit"}, {"multi_replace_file_content", "MultiEdit"},
        {"view_file", "Read"},          {"read_file", "Read"},
        {"edit_file", "Edit"},          {"write_file", "Write"},
    };
    return tabella;
}

Azione normalizzaAntigravity(const Json& ingresso, Azione a) {
    const Json& chiamata = ingresso["toolCall"];
    std::string nome = testoDi(chiamata, "name").value_or("");
    a.strumento = nome;
    for (const auto& [suo, nostro] : strumentiAntigravity())
        if (suo == nome) a.strumento = nostro;
    Json args = chiamata.contains("args") && chiamata["args"].is_object() ? chiamata["args"] : Json::object();
    a.input = Json::object();
    if (auto c = testoDi(args, "CommandLine"); c && !c->empty()) a.input["command"] = *c;
    for (const char* chiave : {"TargetFile", "AbsolutePath", "Path"}) {
        if (auto p = testoDi(args, chiave)) {
            if (!p->empty()) a.input["file_path"] = *p;
            break;
        }
    }
    if (auto c = testoDi(args, "Cwd")) a.cwd = *c;
    else if (auto c2 = testoDi(ingresso, "cwd")) a.cwd = *c2;
    else if (ingresso.contains("workspacePaths") && ingresso["workspacePaths"].is_array() &&
             !ingresso["workspacePaths"].empty() && ingresso["workspacePaths"][0].is_string())
        a.cwd = ingresso["workspacePaths"][0].get<std::string>();
    a.sessione = testoDi(ingresso, "conversationId");
    a.errore = ingresso.contains("error") ? testoErrore(ingresso["error"]) : std::nullopt;
    return a;
}

} // namespace

std::optional<std::string> testoErrore(const Json& v) {
    std::string t;
    if (v.is_null()) return std::nullopt;
    if (v.is_string()) t = v.get<std::string>();
    else if (v.is_boolean()) {
        if (!v.get<bool>()) return std::nullopt; // "error": false reports no error
        t = "true";
    } else if ((v.is_array() || v.is_object()) && v.empty()) {
        return std::nullopt;
    } else {
        t = v.dump(-1, ' ', false, Json::error_handler_t::replace);
    }
    if (t.empty()) return std::nullopt;
    return t;
}

Azione normalizza(const Json& ingresso) {
    Azione a;
    if (!ingresso.is_object()) return a;
    a.daCursor = ingresso.contains("cursor_version");
    if (auto e = testoDi(ingresso, "hook_event_name")) a.evento = *e;
    else if (auto e2 = testoDi(ingresso, "hookEventName")) a.evento = *e2;

    if (ingresso.contains("toolCall") && ingresso["toolCall"].is_object()) return normalizzaAntigravity(ingresso, a);

    std::string nome = testoDi(ingresso, "tool_name").value_or(testoDi(ingresso, "toolName").value_or(""));

    std::optional<Json> argomenti;
    if (ingresso.contains("tool_input")) argomenti = ingresso["tool_input"];
    if (argomenti && argomenti->is_string()) {
        std::string t = argomenti->get<std::string>();
        if (auto analizzato = JSONFile::analizza(t)) argomenti = *analizzato;
        else if (a.daCursor && nome != "Shell") argomenti = Json::object();
        else argomenti = Json{{"command", t}};
    } else if (!argomenti) {
        if (auto c = testoDi(ingresso, "command")) argomenti = Json{{"command", *c}};
    }
    a.input = argomenti && argomenti->is_object() ? *argomenti : Json::object();
    if (auto f = testoDi(ingresso, "file_path"); f && !a.input.contains("file_path")) a.input["file_path"] = *f;

    if (a.daCursor && nome == "Shell") {
        a.strumento = "Bash";
    } else if (nome.empty()) {
        if (a.evento == "afterShellExecution") a.strumento = "Shell";
        else if (a.evento == "afterFileEdit") a.strumento = "Edit";
        else if (a.evento == "afterMCPExecution") a.strumento = "MCP";
        else a.strumento = a.evento.empty() ? "?" : a.evento;
    } else {
        a.strumento = nome;
    }
    if (auto server = testoDi(ingresso, "mcp_server_name")) a.strumento = "mcp:" + *server + ":" + a.strumento;

    if (auto c = testoDi(ingresso, "cwd"); c && !c->empty()) a.cwd = *c;
    else if (ingresso.contains("workspace_roots") && ingresso["workspace_roots"].is_array() &&
             !ingresso["workspace_roots"].empty() && ingresso["workspace_roots"][0].is_string())
        a.cwd = ingresso["workspace_roots"][0].get<std::string>();
    a.sessione = testoDi(ingresso, "session_id");
    if (!a.sessione) a.sessione = testoDi(ingresso, "conversation_id");
    if (ingresso.contains("error")) a.errore = testoErrore(ingresso["error"]);
    else if (ingresso.contains("error_message")) a.errore = testoErrore(ingresso["error_message"]);
    return a;
}

bool strumentoPatch(const std::string& strumento) {
    return Testo::minuscolo(strumento).find("patch") != std::string::npos;
}

Estratto estrai(const Json& input, bool riassumiPatch) {
    Estratto r;
    if (!input.is_object()) return r;
    for (auto it = input.begin(); it != input.end(); ++it) {
        const std::string& chiave = it.key();
        const Json& valore = it.value();
        if (chiaveComando().trovaIn(chiave)) {
            if (valore.is_string()) {
                r.comando = valore.get<std::string>();
            } else if (valore.is_array() && std::all_of(valore.begin(), valore.end(), [](const Json& x) { return x.is_string(); })) {
                std::vector<std::string> parole;
                for (const Json& x : valore) parole.push_back(x.get<std::string>());
                r.comando = Testo::unisci(parole, " ");
            }
        } else if (chiaveFile().trovaIn(chiave) && valore.is_string()) {
            std::string p = valore.get<std::string>();
            if (Testo::contaCaratteri(p) <= 999) r.file.push_back(p);
        } else if ((chiave == "paths" || chiave == "files") && valore.is_array()) {
            for (const Json& x : valore)
                if (x.is_string()) r.file.push_back(x.get<std::string>());
        }
    }
    if (r.comando) {
        std::vector<std::string> voci;
        for (const auto& c : patch().tutte(*r.comando)) {
            std::string verbo = c.gruppi[1].value_or("");
            std::string percorso = c.gruppi[2].value_or("");
            size_t a = percorso.find_first_not_of(" \t\r"), b = percorso.find_last_not_of(" \t\r");
            percorso = a == std::string::npos ? "" : percorso.substr(a, b - a + 1);
            r.file.push_back(percorso);
            voci.push_back(Testo::minuscolo(verbo) + " " + percorso);
        }
        if (riassumiPatch && Testo::iniziaCon(Testo::rifila(*r.comando), "*** Begin Patch"))
            r.comando = "apply_patch (" + Testo::unisci(voci, ", ") + ")";
    }
    return r;
}

std::string oscura(const std::string& testo) {
    std::string t = testo;
    for (const auto& regola : segreti()) t = regola.espressione->sostituisci(t, regola.sostituzione);
    return t;
}

std::optional<std::string> tronca(const std::optional<std::string>& testo, size_t n) {
    if (!testo) return std::nullopt;
    std::string t = Testo::rifila(Testo::utf8Valido(*testo));
    if (t.empty()) return std::nullopt;
    t = oscura(t);
    if (Testo::contaCaratteri(t) <= n) return t;
    return Testo::primiCaratteri(t, n) + "…";
}

Json record(const std::string& agente, const Azione& azione) {
    Estratto e = estrai(azione.input, strumentoPatch(azione.strumento));
    std::string cwd;
    if (azione.cwd && !azione.cwd->empty()) cwd = *azione.cwd;
    else if (!e.file.empty() && !e.file[0].empty() && e.file[0][0] == '/') cwd = Percorsi::genitore(e.file[0]);
    else cwd = cartellaCorrente();

    std::set<std::string> unici;
    for (const std::string& f : e.file) unici.insert(Percorsi::assoluto(f, cwd));
    std::vector<std::string> file(unici.begin(), unici.end());
    if (file.size() > 20) file.resize(20);

    bool errore = azione.errore.has_value() || azione.evento == "PostToolUseFailure";
    Json riga = {
        {"ts", Orologio::iso()}, {"fonte", "agente"}, {"agente", agente},
        {"strumento", azione.strumento}, {"cwd", cwd}, {"esito", errore ? "errore" : "ok"},
    };
    if (!azione.evento.empty()) riga["evento"] = azione.evento;
    if (auto c = tronca(e.comando, maxComando)) riga["comando"] = *c;
    if (!file.empty()) riga["file"] = file;
    if (azione.sessione) riga["sessione"] = *azione.sessione;
    if (azione.errore) {
        for (const std::string& linea : Testo::dividi(*azione.errore, '\n')) {
            if (linea.empty()) continue;
            if (auto t = tronca(linea, maxErrore)) riga["errore"] = *t;
            break;
        }
    }
    return riga;
}

std::string fileDelGiorno() { return Percorsi::registro() + "/" + Orologio::formato("yyyy-MM-dd") + ".jsonl"; }

bool aggiungi(const std::string& percorso, const std::string& riga) {
    int fd = ::open(percorso.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0) return false;
    bool ok = File::scriviTutto(fd, riga);
    ::close(fd);
    return ok;
}

void scrivi(const Json& riga) {
    Percorsi::assicura(Percorsi::registro());
    auto t = JSONFile::testo(riga);
    if (!t) return;
    aggiungi(fileDelGiorno(), *t + "\n");
}

void annotaErrore(const std::string& messaggio) {
    Percorsi::assicura(Percorsi::dati());
    aggiungi(Percorsi::erroriHook(),
             Orologio::formato("yyyy-MM-dd'T'HH:mm:ss") + " " + Testo::utf8Valido(messaggio) + "\n");
}

std::optional<std::string> esegui(const std::string& agente, const std::string& ingresso) {
    try {
        auto valore = JSONFile::analizza(ingresso);
        if (valore && valore->is_object()) {
            if (agente == "cursor" || !valore->contains("cursor_version"))
                scrivi(record(agente, normalizza(*valore)));
        } else if (!ingresso.empty()) {
            annotaErrore("registra " + agente + ": dati non leggibili");
        }
    } catch (const std::exception& e) {
        annotaErrore("registra " + agente + ": errore interno: " + e.what());
    } catch (...) {
        annotaErrore("registra " + agente + ": errore interno");
    }
    if (agente == "antigravity") return std::string("{}");
    return std::nullopt;
}

} // namespace Registrazione
