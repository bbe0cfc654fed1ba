/*
 * Turns the JSON an agent's hook receives into one line of a day file, and reads those day files
 * back. On the writing side esegui parses the input, normalizza brings the different agents'
 * shapes to one Azione, and record builds the line, taking command and files from estrai and
 * passing texts through tronca, which masks secrets; scrivi then appends it. On the reading side
 * lines reach a visitor through consegna, either forwards, backwards from the end, or through
 * LettoreRighe, which remembers between calls how far it got. The line feed is what joins both
 * sides: it closes a record when written and delimits it when read.
 */
#include "registrazione.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "espressione.h"
#include "file.h"
#include "lessico.h"
#include "orologio.h"
#include "percorsi.h"
#include "testo.h"

namespace Registrazione {
namespace {

} // namespace

// Keys are compared by hand: compiling two patterns for them cost every check more than
// all the rest of the reading of its input. ASCII letters compare without case.
bool chiaveComando(const std::string& chiave) {
    std::string k = Testo::minuscolo(chiave);
    if (!k.empty() && k.back() == '\n') k.pop_back(); // a key "command\n" still names the command
    return k == "command" || k == "cmd" || k == "commandline" || k == "command_line";
}

namespace {

// The words "path" and "file" count anywhere in the key, so "file_path", "TargetFile" and
// "notebook_path" all pass without being listed.
bool chiaveFile(const std::string& chiave) {
    std::string k = Testo::minuscolo(chiave);
    if (k.find("path") != std::string::npos || k.find("file") != std::string::npos) return true;
    // the other names tools give the places they act on (a move's source and destination)
    static constexpr std::string_view altri[] = {"source", "destination", "target", "directory", "folder",
                                                 "dir",    "src",         "dst",    "dest"};
    // These must be the whole key: matched as a part, "dir" would also take a key such as
    // "redirect".
    return std::find(std::begin(altri), std::end(altri), k) != std::end(altri);
}

// A tool's key naming the place it takes a file away from (move_file's "source").
bool chiaveOrigine(const std::string& chiave) {
    // "from" is accepted here but not by chiaveFile, which is why estrai tests both functions
    // before it takes a value as a file.
    const std::string k = Testo::minuscolo(chiave);
    return k == "source" || k == "src" || k == "from" || k == "old_path" || k == "oldpath" || k == "source_path";
}

// Group 1 is the verb and group 2 the rest of the header line, which estrai trims. The multiline
// option lets ^ and $ match at each line, so one pass over the whole patch finds all its headers.
// The expression is compiled once, at the first call.
const Espressione& patch() {
    static const Espressione e =
        // The patch tool trims each line, so a header may come after blanks; a moved
        // file's new place is a file the patch writes too.
        *Espressione::compila("^[ \\t]*\\*\\*\\* (Add|Update|Delete|Move)(?: File| to): (.+)$", {.multiriga = true});
    return e;
}

struct RegolaSegreto {
    std::optional<Espressione> espressione;
    std::string sostituzione;
};

// Each rule keeps what leads up to the secret as $1 and replaces the value: "password=hunter2"
// becomes "password=•••". The minimum lengths keep ordinary words readable: in "basic usage" the
// second word has 5 characters, under the 8 the first rule wants. A rule for a token with a
// recognisable form of its own has no $1 and replaces all of it.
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
            // A pattern that does not compile is left out, so each stored rule has an expression;
            // oscura relies on this when it dereferences without a check.
            auto e = Espressione::compila(modello);
            if (e) r.push_back({std::move(e), sostituzione});
        }
        return r;
    }();
    return regole;
}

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

// Expects "toolCall" to be an object, which normalizza checks before calling, and an `a` that
// already carries the event name. The input is built anew with at most "command" and "file_path",
// the keys estrai knows, so the tool's other arguments do not go further.
Azione normalizzaAntigravity(const Json& ingresso, Azione a) {
    const Json& chiamata = ingresso["toolCall"];
    std::string nome = JSONFile::testoDi(chiamata, "name").value_or("");
    a.strumento = nome;
    // A tool missing from the table keeps its own name.
    for (const auto& [suo, nostro] : strumentiAntigravity())
        if (suo == nome) a.strumento = nostro;
    Json args = chiamata.contains("args") && chiamata["args"].is_object() ? chiamata["args"] : Json::object();
    a.input = Json::object();
    if (auto c = JSONFile::testoDi(args, "CommandLine"); c && !c->empty()) a.input["command"] = *c;
    // The first key that gives a text ends the search, even when that text is empty: with an empty
    // "TargetFile" and a filled "Path", no file_path is set.
    for (const char* chiave : {"TargetFile", "AbsolutePath", "Path"}) {
        if (auto p = JSONFile::testoDi(args, chiave)) {
            if (!p->empty()) a.input["file_path"] = *p;
            break;
        }
    }
    // An empty "Cwd" is accepted here and stops the search for another one; record later treats an
    // empty folder as none and works one out itself.
    if (auto c = JSONFile::testoDi(args, "Cwd")) a.cwd = *c;
    else if (auto c2 = JSONFile::testoDi(ingresso, "cwd")) a.cwd = *c2;
    else if (ingresso.contains("workspacePaths") && ingresso["workspacePaths"].is_array() &&
             !ingresso["workspacePaths"].empty() && ingresso["workspacePaths"][0].is_string())
        a.cwd = ingresso["workspacePaths"][0].get<std::string>();
    a.sessione = JSONFile::testoDi(ingresso, "conversationId");
    a.errore = ingresso.contains("error") ? testoErrore(ingresso["error"]) : std::nullopt;
    return a;
}

} // namespace

// Decides whether an error field reports an error at all. Null, false, an empty text and an empty
// list or object give nothing; any other value gives its text, so the number 0 yields "0" and
// {"code":1} yields its compact JSON.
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
        // With the replace handler, invalid UTF-8 inside the value becomes a replacement
        // character; the default handler would throw.
        t = v.dump(-1, ' ', false, Json::error_handler_t::replace);
    }
    if (t.empty()) return std::nullopt;
    return t;
}

// Anything but an object gives an Azione left at its defaults. The order matters: the event name
// is read before the Antigravity branch, which passes `a` on with it, and again stands in for the
// tool's name further down when the input has none.
Azione normalizza(const Json& ingresso) {
    Azione a;
    if (!ingresso.is_object()) return a;
    a.daCursor = ingresso.contains("cursor_version");
    if (auto e = JSONFile::testoDi(ingresso, "hook_event_name")) a.evento = *e;
    else if (auto e2 = JSONFile::testoDi(ingresso, "hookEventName")) a.evento = *e2;

    // A "toolCall" object marks the Antigravity shape, whose keys differ from the ones read below,
    // so it leaves here.
    if (ingresso.contains("toolCall") && ingresso["toolCall"].is_object()) return normalizzaAntigravity(ingresso, a);

    std::string nome = JSONFile::testoDi(ingresso, "tool_name").value_or(JSONFile::testoDi(ingresso, "toolName").value_or(""));

    std::optional<Json> argomenti;
    if (ingresso.contains("tool_input")) argomenti = ingresso["tool_input"];
    // The arguments may come as text. Text that parses as JSON is replaced by its value; any other
    // text is taken as the command itself, so "ls -la" becomes {"command":"ls -la"}. For a Cursor
    // tool other than Shell, unparsed text is no command and leaves the arguments empty.
    if (argomenti && argomenti->is_string()) {
        std::string t = argomenti->get<std::string>();
        if (auto analizzato = JSONFile::analizzaIngresso(t)) argomenti = *analizzato;
        else if (a.daCursor && nome != "Shell") argomenti = Json::object();
        else argomenti = Json{{"command", t}};
    } else if (!argomenti) {
        if (auto c = JSONFile::testoDi(ingresso, "command")) argomenti = Json{{"command", *c}};
    }
    // From here on the input is an object: arguments that are a list, a number or null end up as
    // an empty one.
    a.input = argomenti && argomenti->is_object() ? *argomenti : Json::object();
    // A top-level file_path only fills a gap; the one among the tool's own arguments wins.
    if (auto f = JSONFile::testoDi(ingresso, "file_path"); f && !a.input.contains("file_path")) a.input["file_path"] = *f;

    if (a.daCursor && nome == "Shell") {
        a.strumento = "Bash";
    } else if (nome.empty()) {
        // Without a tool name the event supplies one, and "?" stands in when there is no event
        // either.
        if (a.evento == "afterShellExecution") a.strumento = "Shell";
        else if (a.evento == "afterFileEdit") a.strumento = "Edit";
        else if (a.evento == "afterMCPExecution") a.strumento = "MCP";
        else a.strumento = a.evento.empty() ? "?" : a.evento;
    } else {
        a.strumento = nome;
    }
    // Runs after the name is settled because it wraps it: server "db" and tool "query" give
    // "mcp:db:query", and with no tool name on afterMCPExecution "mcp:db:MCP".
    if (auto server = JSONFile::testoDi(ingresso, "mcp_server_name")) a.strumento = "mcp:" + *server + ":" + a.strumento;

    if (auto c = JSONFile::testoDi(ingresso, "cwd"); c && !c->empty()) a.cwd = *c;
    else if (ingresso.contains("workspace_roots") && ingresso["workspace_roots"].is_array() &&
             !ingresso["workspace_roots"].empty() && ingresso["workspace_roots"][0].is_string())
        a.cwd = ingresso["workspace_roots"][0].get<std::string>();
    a.sessione = JSONFile::testoDi(ingresso, "session_id");
    if (!a.sessione) a.sessione = JSONFile::testoDi(ingresso, "conversation_id");
    // The presence of "error" decides, not its value: when the key is there, "error_message" is
    // not looked at.
    if (ingresso.contains("error")) a.errore = testoErrore(ingresso["error"]);
    else if (ingresso.contains("error_message")) a.errore = testoErrore(ingresso["error_message"]);
    return a;
}

// Decides only whether record asks estrai to shorten the command; estrai looks for patch headers
// whatever the tool.
bool strumentoPatch(const std::string& strumento) {
    return Testo::minuscolo(strumento).find("patch") != std::string::npos;
}

// Sorts the arguments of any tool by the names of their keys. If several keys name a command, the
// last one visited stays. A source path goes into both `file` (or `lunghi`) and `spostati`, since
// the action touches it and also takes it away.
Estratto estrai(const Json& input, bool riassumiPatch) {
    Estratto r;
    if (!input.is_object()) return r;
    for (auto it = input.begin(); it != input.end(); ++it) {
        const std::string& chiave = it.key();
        const Json& valore = it.value();
        if (chiaveComando(chiave)) {
            if (valore.is_string()) {
                r.comando = valore.get<std::string>();
            } else if (valore.is_array() && std::all_of(valore.begin(), valore.end(), [](const Json& x) { return x.is_string(); })) {
                std::vector<std::string> parole;
                for (const Json& x : valore) parole.push_back(x.get<std::string>());
                r.comando = Lessico::comeComando(parole);
            }
        } else if ((chiaveFile(chiave) || chiaveOrigine(chiave)) && valore.is_string()) {
            std::string p = valore.get<std::string>();
            // A path of 1000 characters or more goes to `lunghi` instead, so record, which reads
            // only `file`, does not write it down.
            if (Testo::contaCaratteri(p) <= 999) r.file.push_back(p);
            else r.lunghi.push_back(p);
            if (chiaveOrigine(chiave)) r.spostati.push_back(p);
        } else if ((chiave == "paths" || chiave == "files") && valore.is_array()) {
            for (const Json& x : valore)
                if (x.is_string()) r.file.push_back(x.get<std::string>());
        }
    }
    // Every header of a patch holds "*** ": without one there is nothing to look for.
    if (r.comando && r.comando->find("*** ") != std::string::npos) {
        std::vector<std::string> voci;
        std::string aggiornato; // the file the last "Update File" names: a "Move to" takes it away
        // For "*** Update File: a.txt" followed by "*** Move to: b.txt", `file` gets both paths,
        // `spostati` gets a.txt, and `voci` holds "update a.txt" and "move b.txt".
        for (const auto& c : patch().tutte(*r.comando)) {
            std::string verbo = c.gruppi[1].value_or("");
            std::string percorso = c.gruppi[2].value_or("");
            size_t a = percorso.find_first_not_of(" \t\r"), b = percorso.find_last_not_of(" \t\r");
            // A header followed by nothing but blanks gives an empty path.
            percorso = a == std::string::npos ? "" : percorso.substr(a, b - a + 1);
            if (verbo == "Delete") r.cancellati.push_back(percorso);
            // Must come before the next line resets `aggiornato`. Any header other than Update
            // clears it, so a move takes away only the file of the Update header just before it.
            if (verbo == "Move" && !aggiornato.empty()) r.spostati.push_back(aggiornato);
            aggiornato = verbo == "Update" ? percorso : std::string();
            r.file.push_back(percorso);
            voci.push_back(Testo::minuscolo(verbo) + " " + percorso);
        }
        // Only a command that is itself a patch is replaced, here by "apply_patch (update a.txt,
        // move b.txt)", which keeps the file contents out of the diary. A shell command that
        // merely contains a patch keeps its text. The replacement waits until the loop has
        // finished reading the command.
        if (riassumiPatch && Testo::iniziaCon(Testo::rifila(*r.comando), "*** Begin Patch"))
            r.comando = "apply_patch (" + Testo::unisci(voci, ", ") + ")";
    }
    return r;
}

// The rules run in the order of the table, each on the result of the one before.
std::string oscura(const std::string& testo) {
    std::string t = testo;
    for (const auto& regola : segreti()) t = regola.espressione->sostituisci(t, regola.sostituzione);
    return t;
}

// Gives nothing for a missing or blank text, so callers can leave the key out. A shortened text
// holds n characters plus the ellipsis.
std::optional<std::string> tronca(const std::optional<std::string>& testo, size_t n) {
    if (!testo) return std::nullopt;
    std::string t = Testo::rifila(Testo::utf8Valido(*testo));
    if (t.empty()) return std::nullopt;
    // Masking comes before cutting. With n = 10, "password=hunter2" cut first would be
    // "password=h", whose single character is too short for the rule and would stay; masked first,
    // it is cut inside the dots.
    t = oscura(t);
    if (Testo::contaCaratteri(t) <= n) return t;
    return Testo::primiCaratteri(t, n) + "…";
}

// Builds the diary line. Keys with nothing to say (event, command, files, session, error text) are
// left out rather than written empty.
Json record(const std::string& agente, const Azione& azione) {
    Estratto e = estrai(azione.input, strumentoPatch(azione.strumento));
    std::string cwd;
    if (azione.cwd && !azione.cwd->empty()) cwd = *azione.cwd;
    else if (!e.file.empty() && !e.file[0].empty() && e.file[0][0] == '/') cwd = Percorsi::genitore(e.file[0]);
    else cwd = Percorsi::cartellaCorrente();

    std::set<std::string> unici;
    // Resolving before inserting makes "a.txt" and "/w/a.txt" one entry when cwd is "/w". The set
    // also sorts, so the 20 kept below are the first in path order, not in the order the tool
    // named them.
    for (const std::string& f : e.file) unici.insert(Percorsi::assoluto(f, cwd));
    std::vector<std::string> file(unici.begin(), unici.end());
    if (file.size() > 20) file.resize(20);

    // A failure event counts even without an error text; the line then has "esito" set to "errore"
    // but no "errore" key.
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
        // Only the first line that is not empty is kept. The break stands outside the test, so a
        // first line of blanks alone ends the search with no text.
        for (const std::string& linea : Testo::dividi(*azione.errore, '\n')) {
            if (linea.empty()) continue;
            if (auto t = tronca(linea, maxErrore)) riga["errore"] = *t;
            break;
        }
    }
    return riga;
}


bool aggiungi(const std::string& percorso, const std::string& riga) {
    // O_APPEND puts each write at the file's current end, so hooks running at the same time do not
    // overwrite each other. O_NONBLOCK makes the open fail on a FIFO without a reader instead of
    // waiting. A new file is readable and writable by its owner only.
    int fd = ::open(percorso.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0) return false;
    bool ok = File::scriviTutto(fd, riga);
    ::close(fd);
    return ok;
}

// The folder is made first, since the open creates the file but not its parents. A record that
// cannot be turned into text is dropped, and a failed append is not reported to the caller.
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

// Only two pairs of agent and verb have a reply. esegui asks with "registra", so from there
// Antigravity gets an empty object and the others nothing.
std::optional<std::string> rispostaNeutra(const std::string& agente, const std::string& verbo) {
    if (agente == "cursor" && verbo == "controlla") return std::string("{\"permission\":\"allow\"}");
    if (agente == "antigravity" && verbo == "registra") return std::string("{}");
    return std::nullopt;
}

std::string erroreInterno(const std::string& verbo, const std::string& agente) {
    return verbo + " " + agente + ": errore interno";
}

// No failure in parsing or recording changes the reply: an exception becomes a note in the error
// file and the same neutral answer is returned.
std::optional<std::string> esegui(const std::string& agente, const std::string& ingresso) {
    try {
        auto valore = JSONFile::analizzaIngresso(ingresso);
        if (valore && valore->is_object()) {
            // Input carrying "cursor_version" is recorded only when the hook was called for
            // "cursor"; under another agent's name it is passed over without an error note.
            if (agente == "cursor" || !valore->contains("cursor_version"))
                scrivi(record(agente, normalizza(*valore)));
        } else if (!ingresso.empty()) {
            // Covers both text that does not parse and valid JSON that is no object; empty input
            // is ignored silently.
            annotaErrore("registra " + agente + ": dati non leggibili");
        }
    } catch (const std::exception& e) {
        annotaErrore(erroreInterno("registra", agente) + ": " + e.what());
    } catch (...) {
        annotaErrore(erroreInterno("registra", agente));
    }
    return rispostaNeutra(agente, "registra");
}

} // namespace Registrazione

// ================================================================ the day files

namespace Registrazione {
namespace {

// In UTF-8 each byte of a non-ASCII character has its top bit set, so masking with 0x80 in all
// eight bytes finds one. A line of 45 bytes takes one step of 32, one of 8 and five single bytes.
bool soloAscii(std::string_view s) {
    // Every line passes here: eight bytes at a time, four words per step.
    constexpr uint64_t alti = 0x8080808080808080ULL;
    const char* p = s.data();
    const size_t n = s.size();
    size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        uint64_t w[4];
        // memcpy, since the line may start at any address and a direct read as uint64_t would need
        // alignment.
        std::memcpy(w, p + i, sizeof w);
        if ((w[0] | w[1] | w[2] | w[3]) & alti) return false;
    }
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, p + i, sizeof w);
        if (w & alti) return false;
    }
    for (; i < n; ++i)
        if (static_cast<unsigned char>(p[i]) >= 0x80) return false;
    return true;
}

// One raw line (without its line feed) as readers see it.
bool consegna(std::string_view riga, const VisitaRiga& visita) {
    // Drops the carriage return of a CRLF line end. A line left empty is not shown to the visitor
    // but counts as "go on".
    if (!riga.empty() && riga.back() == '\r') riga.remove_suffix(1);
    if (riga.empty()) return true;
    if (soloAscii(riga)) return visita(riga);
    std::string grezza(riga);
    if (Testo::eUtf8Valido(grezza)) return visita(riga);
    // The repaired text lives only until the visitor returns, so a visitor that keeps a line must
    // copy it.
    std::string valida = Testo::utf8Valido(grezza);
    return visita(valida);
}

constexpr size_t bloccoLettura = 256 * 1024;

// pread may return fewer bytes than asked, so this goes on until the range is full. End of file
// counts as failure: the file has become shorter than when its size was taken.
bool leggiEsatto(int fd, char* dove, size_t quanti, off_t da) {
    while (quanti > 0) {
        ssize_t n = ::pread(fd, dove, quanti, da);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        dove += n;
        quanti -= static_cast<size_t>(n);
        da += n;
    }
    return true;
}

// The lines of buf[a, b) (each ending in a line feed) holding `indizio`, newest first.
bool indietroNelBlocco(std::string_view buf, size_t a, size_t b, std::string_view indizio, const VisitaRiga& visita) {
    if (indizio.empty()) {
        size_t fine = b; // one past the line feed of the current line
        // With "x\ny\n", `fine` starts at 4: the line feed before index 3 is at 1, so "y" goes out
        // first; `fine` becomes 2 and "x" follows. When no line feed is found before it, the line
        // starts at `a`.
        while (fine > a) {
            size_t lf = fine - 1;
            size_t inizio = a;
            if (lf > a) {
                const void* p = ::memrchr(buf.data() + a, '\n', lf - a);
                if (p) inizio = static_cast<size_t>(static_cast<const char*>(p) - buf.data()) + 1;
            }
            if (!consegna(buf.substr(inizio, lf - inizio), visita)) return false;
            fine = inizio;
        }
        return true;
    }
    // The search runs forwards, so the lines found are collected and then delivered from the last
    // to the first.
    std::vector<std::pair<size_t, size_t>> trovate;
    size_t da = a;
    while (da < b) {
        const void* p = ::memmem(buf.data() + da, b - da, indizio.data(), indizio.size());
        if (!p) break;
        size_t h = static_cast<size_t>(static_cast<const char*>(p) - buf.data());
        const void* l = ::memrchr(buf.data() + a, '\n', h - a);
        size_t inizio = l ? static_cast<size_t>(static_cast<const char*>(l) - buf.data()) + 1 : a;
        const void* f = std::memchr(buf.data() + h, '\n', b - h);
        size_t fine = static_cast<size_t>(static_cast<const char*>(f) - buf.data()); // b ends in a line feed
        trovate.emplace_back(inizio, fine);
        // Going on after the line's end delivers a line once even if it holds the hint several
        // times.
        da = fine + 1;
    }
    for (auto it = trovate.rbegin(); it != trovate.rend(); ++it)
        if (!consegna(buf.substr(it->first, it->second - it->first), visita)) return false;
    return true;
}

} // namespace

std::string fileDelGiorno() { return fileDelGiorno(std::chrono::system_clock::now()); }
std::string fileDelGiorno(Orologio::Istante giorno) { return fileDelGiorno(chiaveGiorno(giorno)); }
std::string fileDelGiorno(const std::string& chiave) { return fileDelGiornoIn(Percorsi::registro(), chiave); }

// Returns how many bytes are used up, the line that made the visitor stop included. For "a\nb\nc"
// it delivers a and b and returns 4, leaving "c" to be completed; with `ancheUltima` it delivers
// "c" too and returns 5. LettoreRighe erases exactly this count from its buffer.
size_t perOgniRiga(std::string_view testo, const VisitaRiga& visita, bool ancheUltima) {
    size_t da = 0;
    while (da < testo.size()) {
        const void* p = std::memchr(testo.data() + da, '\n', testo.size() - da);
        if (!p) {
            if (!ancheUltima) break;
            consegna(testo.substr(da), visita);
            return testo.size();
        }
        size_t lf = static_cast<size_t>(static_cast<const char*>(p) - testo.data());
        bool avanti = consegna(testo.substr(da, lf - da), visita);
        da = lf + 1;
        if (!avanti) break;
    }
    return da;
}

// The hint is searched in the raw bytes and only lines holding it are cut out and delivered, which
// spares the rest. It may occur anywhere in the line, so a visitor wanting a certain field must
// still check it.
void righeDelFile(const std::string& percorso, const VisitaRiga& visita, std::string_view indizio) {
    auto testo = File::leggiRegolare(percorso);
    if (!testo) return;
    std::string_view t = *testo;
    if (indizio.empty()) {
        perOgniRiga(t, visita, true);
        return;
    }
    size_t da = 0; // start of the part not looked at yet, always a line's start
    while (da < t.size()) {
        const void* p = ::memmem(t.data() + da, t.size() - da, indizio.data(), indizio.size());
        if (!p) return;
        size_t h = static_cast<size_t>(static_cast<const char*>(p) - t.data());
        const void* l = h > da ? ::memrchr(t.data() + da, '\n', h - da) : nullptr;
        size_t inizio = l ? static_cast<size_t>(static_cast<const char*>(l) - t.data()) + 1 : da;
        const void* f = std::memchr(t.data() + h, '\n', t.size() - h);
        // A last line without its line feed is delivered as well; `da` then passes the end and the
        // loop stops.
        size_t fine = f ? static_cast<size_t>(static_cast<const char*>(f) - t.data()) : t.size();
        if (!consegna(t.substr(inizio, fine - inizio), visita)) return;
        da = fine + 1;
    }
}

// Reads blocks from the end towards the start, so a visitor that stops early spares reading the
// older part. The size is taken once: lines appended meanwhile are not seen.
void righeDelFileAllIndietro(const std::string& percorso, const VisitaRiga& visita, std::string_view indizio) {
    int fd = ::open(percorso.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return;
    }
    off_t inizio = st.st_size;
    std::string riporto; // the start of the region already read, up to its first line start
    bool primo = true;
    while (inizio > 0) {
        size_t quanti = static_cast<size_t>(std::min<off_t>(inizio, static_cast<off_t>(bloccoLettura)));
        inizio -= static_cast<off_t>(quanti);
        std::string buf(quanti, '\0');
        if (!leggiEsatto(fd, buf.data(), quanti, inizio)) break;
        // The carried piece is the end of a line that starts in this earlier block. With 4-byte
        // blocks, "aa\nbbbb\n" first gives "bbb\n", which is only carried; joined to "aa\nb" it
        // makes both lines whole.
        buf += riporto;
        if (primo && !buf.empty() && buf.back() != '\n') buf += '\n'; // the last line, unfinished
        primo = false;
        size_t b = buf.size();
        size_t a = 0;
        // Unless the block begins the file, its first line may have started earlier: it is left
        // out of [a, b) and carried to the next round.
        if (inizio > 0) {
            const void* p = std::memchr(buf.data(), '\n', b);
            if (!p) { riporto = buf.substr(0, b); continue; }
            a = static_cast<size_t>(static_cast<const char*>(p) - buf.data()) + 1;
        }
        if (!indietroNelBlocco(buf, a, b, indizio, visita)) break;
        riporto = buf.substr(0, a);
        // A "line" longer than any record is no line of ours: drop it rather than grow.
        if (riporto.size() > LettoreRighe::maxAvanzo) riporto.clear();
    }
    ::close(fd);
}

// Lines that are not JSON objects are skipped, and the others come back in file order; the visitor
// always goes on, so the whole day is read.
std::vector<Json> righe(Orologio::Istante giorno) {
    std::vector<Json> r;
    righeDelFile(fileDelGiorno(giorno), [&](std::string_view riga) {
        auto j = JSONFile::analizza(std::string(riga));
        if (j && j->is_object()) r.push_back(std::move(*j));
        return true;
    });
    return r;
}

// Forgetting the old file's identity matters as much as the position: otherwise the next reading
// would compare the new file with the old one and could report a restart.
void LettoreRighe::cambia(std::string percorso) {
    percorso_ = std::move(percorso);
    posizione_ = 0;
    conosciuto_ = false;
    scarta_ = false;
    inAttesa_ = false;
    avanzo_.clear();
}

LettoreRighe::Esito LettoreRighe::leggi(const VisitaRiga& visita) { return leggi(visita, false); }

LettoreRighe::Esito LettoreRighe::leggiAPezzi(const VisitaRiga& visita) { return leggi(visita, true); }

// `posizione_` is how far the file has been read, `avanzo_` what was read but not yet used up: the
// start of an unfinished line or, after a stop, whole lines too. A file that cannot be opened
// leaves both untouched, so a later call can go on from there.
LettoreRighe::Esito LettoreRighe::leggi(const VisitaRiga& visita, bool aPezzi) {
    Esito e;
    int fd = ::open(percorso_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return e;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return e;
    }
    e.aperto = true;
    uint64_t dimensione = static_cast<uint64_t>(st.st_size);
    // Another device or inode means the file was replaced, a size under the position that it was
    // cut: at 500 bytes read, a file of 300 starts over. `daCapo` tells the caller that the lines
    // come from the beginning again.
    if (conosciuto_ && (st.st_dev != dispositivo_ || st.st_ino != inode_ || dimensione < posizione_)) {
        posizione_ = 0;
        avanzo_.clear();
        scarta_ = false;
        inAttesa_ = false;
        e.daCapo = true;
    }
    conosciuto_ = true;
    dispositivo_ = st.st_dev;
    inode_ = st.st_ino;
    // A full reading ignores the visitor's return value; only a reading in slices lets it stop.
    const VisitaRiga tutte = [&](std::string_view r) { visita(r); return true; };
    const VisitaRiga fin = [&](std::string_view r) {
        if (!visita(r)) e.fermato = true;
        return !e.fermato;
    };
    const VisitaRiga& consegnaA = aPezzi ? fin : tutte;
    // The lines a stopped call left come first.
    if (inAttesa_) {
        // These lines are already past `posizione_`, so if the file has not grown the loop below
        // would not run and they would stay undelivered.
        inAttesa_ = false;
        avanzo_.erase(0, perOgniRiga(avanzo_, consegnaA));
        if (e.fermato) {
            inAttesa_ = true;
            ::close(fd);
            return e;
        }
    }
    // Bounded memory for a day of any size; in slices a smaller piece, so what a stopped call
    // leaves is moved little at each slice.
    const size_t pezzo = aPezzi ? (1 << 20) : (8 << 20);
    // The bound is the size seen at opening, so the call ends even while a writer keeps appending.
    while (posizione_ < dimensione) {
        size_t quanti = static_cast<size_t>(std::min<uint64_t>(dimensione - posizione_, pezzo));
        size_t prima = avanzo_.size();
        // The new bytes go right behind the unfinished line, which completes it without a separate
        // join; a failed read takes the added room back.
        avanzo_.resize(prima + quanti);
        ssize_t n;
        do n = ::pread(fd, avanzo_.data() + prima, quanti, static_cast<off_t>(posizione_));
        while (n < 0 && errno == EINTR);
        if (n <= 0) { avanzo_.resize(prima); break; }
        avanzo_.resize(prima + static_cast<size_t>(n));
        posizione_ += static_cast<uint64_t>(n);
        e.byte += static_cast<uint64_t>(n);
        std::string_view dati = avanzo_;
        size_t saltati = 0;
        // The tail of a line given up as too long is skipped up to its line feed. If this piece
        // has none, all of it belongs to that line.
        if (scarta_) {
            size_t lf = dati.find('\n');
            if (lf == std::string_view::npos) { avanzo_.clear(); continue; }
            saltati = lf + 1;
            scarta_ = false;
        }
        // The skipped bytes count as used together with the delivered lines, so one erase removes
        // both and leaves what comes next at the front.
        size_t usati = saltati + perOgniRiga(dati.substr(saltati), consegnaA);
        avanzo_.erase(0, usati);
        if (e.fermato) {
            // The position already covers the whole piece, so the rest of it exists only in
            // `avanzo_`; the flag makes the next call start with it.
            inAttesa_ = true;
            break;
        }
        // Whole lines are gone by now, so what remains is a single unfinished line. Past the bound
        // it is dropped, and `scarta_` makes the next pieces skip its remainder instead of taking
        // it for a new line.
        if (avanzo_.size() > maxAvanzo) {
            avanzo_.clear();
            scarta_ = true;
        }
    }
    ::close(fd);
    // A long reading leaves a buffer of megabytes behind a part of a line: a reader that stays
    // (the app's, all day) gives that room back.
    if (!inAttesa_ && avanzo_.capacity() > (64 << 10) && avanzo_.size() < (16 << 10)) avanzo_.shrink_to_fit();
    return e;
}

} // namespace Registrazione
