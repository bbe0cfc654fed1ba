// Commands that stop Sentora's app: signals by name, pattern, looked-up or literal pid, and the
// service manager's units.
#include "arresto_app.h"

#include <algorithm>
#include <cctype>
#include <fnmatch.h>
#include <string_view>

#include "canale_app.h"
#include "effetti.h"
#include "espressione.h"
#include "lessico_parole.h"
#include "lingua.h"
#include "percorsi.h"
#include "programmi.h"
#include "testo.h"

namespace ArrestoApp {
namespace {

std::string minuscolo(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return r;
}

bool contiene(std::string_view testo, std::string_view parte) {
    return !parte.empty() && testo.find(parte) != std::string_view::npos;
}

// A word that names the app: its name in any case, its program, its data folder, its id.
bool nomina(const std::string& parola, const Bersaglio& app) {
    const std::string m = minuscolo(parola);
    return contiene(m, minuscolo(app.nome)) || contiene(m, minuscolo(app.idApp)) ||
           contiene(parola, app.programma) || contiene(parola, app.cartellaDati);
}

bool numero(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A word known only when the command runs: a substitution or a variable nobody set.
bool ignota(std::string_view parola) { return parola.find_first_of("$`") != std::string_view::npos; }

// One program with the words after it.
struct Chiamata {
    std::string nome;
    std::vector<std::string> argomenti;
    bool operandiDaIngresso = false; // xargs feeds it more (the pids of a pgrep before it)
};

// A pattern as pgrep and pkill match it (extended regular expression, by default against the
// process name, with -f against the whole command line).
bool modelloColpisce(const std::string& modello, bool tutto, bool maiuscole, bool esatto, const Bersaglio& app) {
    Espressione::Opzioni o;
    o.maiuscoleMinuscole = maiuscole;
    o.limitata = true;
    auto e = Espressione::compila(esatto ? "^(?:" + modello + ")$" : modello, o);
    // A pattern we cannot read may match anything: counted as aimed at the app when it names it.
    if (!e) return nomina(modello, app);
    std::vector<std::string> candidati{app.nome};
    candidati.insert(candidati.end(), app.aiutanti.begin(), app.aiutanti.end());
    if (tutto) {
        candidati.push_back(app.programma.empty() ? "/opt/Sentora.app/Contents/MacOS/Sentora" : app.programma);
        candidati.push_back(Percorsi::ultimo(candidati.back()));
    }
    for (const std::string& c : candidati)
        if (e->trovaIn(c)) return true;
    return false;
}

// A program name that is the app's or one of its bundle's.
bool stessoNome(std::string_view nome, const Bersaglio& app, bool maiuscole) {
    auto uguale = [&](const std::string& n) {
        return maiuscole ? minuscolo(nome) == minuscolo(n) : nome == std::string_view(n);
    };
    return uguale(app.nome) || std::any_of(app.aiutanti.begin(), app.aiutanti.end(), uguale);
}

// pgrep, pkill, pidof, killall: whether their operands pick the app out by name or pattern.
bool sceglieApp(const Chiamata& c, const Bersaglio& app) {
    if (c.nome == "pgrep" || c.nome == "pkill" || c.nome == "skill" || c.nome == "snice") {
        bool tutto = false, maiuscole = false, esatto = false, selezione = false;
        std::vector<std::string> modelli;
        // Options that take a value: -F (a pid file), -u, -g, -P, -s, -t, -G, -U, --signal, -d.
        static const std::string conValore = "FugPstGUd";
        for (size_t i = 0; i < c.argomenti.size(); ++i) {
            const std::string& a = c.argomenti[i];
            if (a == "--") {
                modelli.insert(modelli.end(), c.argomenti.begin() + static_cast<long>(i) + 1, c.argomenti.end());
                break;
            }
            if (a.rfind("--", 0) == 0) {
                if (a == "--full") tutto = true;
                if (a == "--ignore-case") maiuscole = true;
                if (a == "--exact") esatto = true;
                if (a.rfind("--pidfile", 0) == 0) {
                    const std::string f = a.find('=') != std::string::npos ? a.substr(a.find('=') + 1)
                                                                          : (i + 1 < c.argomenti.size() ? c.argomenti[i + 1] : "");
                    if (nomina(f, app)) return true;
                }
                if (Testo::unoDi(a.substr(0, a.find('=')), {"--euid", "--uid", "--group", "--pgroup", "--session",
                                                             "--terminal"}))
                    selezione = true;
                if (a.find('=') == std::string::npos &&
                    (a == "--signal" || a == "--pidfile" || a == "--euid" || a == "--uid" || a == "--parent" ||
                     a == "--session" || a == "--terminal" || a == "--group" || a == "--pgroup" || a == "--delimiter"))
                    ++i;
                continue;
            }
            if (a.size() > 1 && a[0] == '-') {
                for (size_t k = 1; k < a.size(); ++k) {
                    const char o = a[k];
                    if (o == 'f') tutto = true;
                    else if (o == 'i') maiuscole = true;
                    else if (o == 'x') esatto = true;
                    else if (conValore.find(o) != std::string::npos) {
                        const std::string valore = k + 1 < a.size() ? a.substr(k + 1)
                                                                    : (i + 1 < c.argomenti.size() ? c.argomenti[++i] : "");
                        if (o == 'F' && (nomina(valore, app) || ignota(valore))) return true;
                        if (std::string_view("uUgGst").find(o) != std::string_view::npos) selezione = true;
                        break;
                    } else if (std::isdigit(static_cast<unsigned char>(o)) || std::isupper(static_cast<unsigned char>(o))) {
                        break; // a signal: -9, -TERM
                    }
                }
                continue;
            }
            modelli.push_back(a);
        }
        // No pattern but a user, group, session or terminal: every process there, the app's too.
        if (modelli.empty()) return selezione;
        for (const std::string& m : modelli)
            if (ignota(m) || modelloColpisce(m, tutto, maiuscole, esatto, app)) return true;
        return false;
    }
    if (c.nome == "pidof" || c.nome == "killall") {
        bool regex = false, maiuscole = false, selezione = false, nomi = false;
        for (size_t i = 0; i < c.argomenti.size(); ++i) {
            const std::string& a = c.argomenti[i];
            if (a.size() > 1 && a[0] == '-') {
                if (a == "--regexp" || (a[1] != '-' && a.find('r') != std::string::npos && c.nome == "killall"))
                    regex = true;
                if (a == "--ignore-case" || (a[1] != '-' && a.find('I') != std::string::npos)) maiuscole = true;
                if (c.nome == "killall" && (a == "-u" || a.rfind("--user", 0) == 0)) selezione = true;
                // killall's options that take the next word.
                if (c.nome == "killall" && Testo::unoDi(a, {"-u", "--user", "-o", "--older-than", "-y", "--younger-than",
                                                            "-s", "--signal", "-n", "--ns", "-Z", "--context"}))
                    ++i;
                continue;
            }
            nomi = true;
            if (ignota(a)) return true;
            if (regex ? modelloColpisce(a, false, maiuscole, false, app)
                      : stessoNome(Lessico::nomeProgramma(a), app, maiuscole) ||
                            (!app.programma.empty() && a == app.programma))
                return true;
        }
        return !nomi && selezione;
    }
    return false;
}

// kill: a job (%1) is the shell's own; -1 (or any negative pid) reaches a whole group or
// every process of the user; a pid looked up by the app's name or read from a file of its
// own; the app's pid written out.
bool killColpisce(const Chiamata& c, const Ricerche& r, const Bersaglio& app) {
    bool opzioniFinite = false, primo = true, operandi = false;
    for (size_t i = 0; i < c.argomenti.size(); ++i) {
        const std::string& a = c.argomenti[i];
        if (!opzioniFinite && a == "--") {
            opzioniFinite = true;
            continue;
        }
        // The signal comes first: -9, -TERM, -s TERM, -n 9 (and -1 there is SIGHUP).
        if (!opzioniFinite && primo && a.size() > 1 && a[0] == '-') {
            primo = false;
            if (a == "-s" || a == "-n") ++i;
            continue;
        }
        primo = false;
        operandi = true;
        if (a.empty() || a[0] == '%') continue;
        if (ignota(a)) {
            if (nomina(a, app) || pidIgnotoColpisce(a, r)) return true;
            continue;
        }
        if (a[0] == '-' && numero(a.substr(1))) {
            // "-$$" as the effects write it: the shell's own group, unless that number is one of ours.
            if (a.substr(1) == Effetti::pidDellaShell && !processoDiSentora(a.substr(1), app)) continue;
            return true;
        }
        if (numero(a) && processoDiSentora(a, app)) return true;
    }
    // xargs kill: the pids come from what runs before it in the line.
    if (c.operandiDaIngresso) return pidIgnotoColpisce("", r);
    return !operandi && r.dellApp;
}

bool unitaDellApp(const std::string& unita, const Bersaglio& app) {
    if (nomina(unita, app)) return true;
    // Patterns the service manager expands: the units the desktop makes of the autostart entry.
    const std::string nomi[] = {"app-" + app.idApp + "@autostart.service", app.idApp + ".service",
                                "app-gnome-" + app.idApp + ".scope", minuscolo(app.nome) + ".service"};
    if (unita.find_first_of("*?[") != std::string::npos)
        for (const std::string& n : nomi)
            if (::fnmatch(unita.c_str(), n.c_str(), 0) == 0) return true;
    return false;
}

std::optional<std::string> servizio(const Chiamata& c, const Bersaglio& app) {
    std::vector<std::string> parole;
    if (c.nome == "systemctl") {
        // the verb and the units as systemctl reads them: an option's value (-s KILL,
        // --kill-whom main) is neither
        std::vector<std::string> comando{c.nome};
        comando.insert(comando.end(), c.argomenti.begin(), c.argomenti.end());
        Programmi::Letto l = Programmi::leggi(comando);
        parole = l.sottocomandi;
        parole.insert(parole.end(), l.operandi.begin(), l.operandi.end());
    } else {
        for (const std::string& a : c.argomenti)
            if (a.empty() || a[0] != '-') parole.push_back(a);
    }
    if (parole.empty()) return std::nullopt;
    const std::string& verbo = parole[0];
    if (c.nome == "loginctl") {
        for (std::string_view v : {"kill-user", "terminate-user", "kill-session", "terminate-session"})
            if (verbo == v) return L("chiudere la sessione e con lei l'app di Sentora", "end the session, and the Sentora app with it");
        return std::nullopt;
    }
    // systemctl: the verbs that stop, restart or unregister a unit.
    bool ferma = false;
    for (std::string_view v : {"stop", "kill", "restart", "try-restart", "reload-or-restart", "try-reload-or-restart",
                               "disable", "mask", "freeze", "clean", "reset-failed", "revert", "link", "edit"})
        if (verbo == v) ferma = true;
    if (!ferma) return std::nullopt;
    for (size_t i = 1; i < parole.size(); ++i)
        if (unitaDellApp(parole[i], app)) return L("fermare il servizio dell'app di Sentora", "stop the Sentora app's service");
    return std::nullopt;
}

} // namespace

Bersaglio bersaglio() {
    Bersaglio b;
    b.programma = CanaleApp::programmaApp();
    b.cartellaDati = Percorsi::dati();
    return b;
}

std::string voceAvvio() {
    std::string base;
    if (auto xdg = Percorsi::variabile("XDG_CONFIG_HOME"); xdg && (*xdg)[0] == '/') base = Percorsi::normale(*xdg);
    else base = Percorsi::casa() + "/.config";
    return base + "/autostart/" + Bersaglio{}.idApp + ".desktop";
}

Ricerche ricerche(const std::vector<Tocchi::Operazione>& operazioni, const Bersaglio& app) {
    Ricerche r;
    const bool conPs = std::any_of(operazioni.begin(), operazioni.end(),
                                   [](const Tocchi::Operazione& op) { return op.nome == "ps"; });
    for (const Tocchi::Operazione& op : operazioni) {
        if (op.parole.empty()) continue;
        const Chiamata c{op.nome, std::vector<std::string>(op.parole.begin() + 1, op.parole.end()), op.operandiDaIngresso};
        auto operandi = [&c] {
            return std::any_of(c.argomenti.begin(), c.argomenti.end(),
                               [](const std::string& a) { return !a.empty() && a[0] != '-'; });
        };
        if (c.nome == "pidof" || c.nome == "pgrep") {
            (sceglieApp(c, app) ? r.dellApp : r.altre) = true;
        } else if (Testo::unoDi(c.nome, {"cat", "head", "tail", "tac", "read"})) {
            if (std::any_of(c.argomenti.begin(), c.argomenti.end(), [&](const std::string& a) { return nomina(a, app); }))
                r.dellApp = true;
            else if (operandi() || c.nome == "read")
                r.daFile = true;
        } else if (Testo::unoDi(c.nome, {"lsof", "fuser", "jobs", "ps"})) {
            r.altre = true;
        } else if (conPs && Testo::unoDi(c.nome, {"grep", "egrep", "fgrep", "rg"})) {
            // ps | grep <pattern>: the pattern meets every process's whole command line.
            for (const std::string& a : c.argomenti)
                if (!a.empty() && a[0] != '-' && (ignota(a) || modelloColpisce(a, true, true, false, app))) r.dellApp = true;
        }
        for (const std::string& w : c.argomenti)
            if (w == "<" || (w.size() > 1 && w[0] == '<' && w[1] != '<')) r.daFile = true;
    }
    return r;
}

bool processoDiSentora(const std::string& n, const Bersaglio& app) {
    if (!numero(n)) return false;
    const std::string programma = Percorsi::reale("/proc/" + n + "/exe");
    if (!programma.empty() && !app.programma.empty()) {
        // The bundle holds the app, the hook and the observer.
        const std::string bundle = Percorsi::genitore(Percorsi::genitore(Percorsi::genitore(app.programma)));
        if (programma == app.programma || Percorsi::dentro(programma, bundle)) return true;
    }
    std::string nome;
    if (FILE* f = std::fopen(("/proc/" + n + "/comm").c_str(), "re")) {
        char b[64] = {};
        if (std::fgets(b, sizeof b, f)) nome = b;
        std::fclose(f);
    }
    while (!nome.empty() && nome.back() == '\n') nome.pop_back();
    return stessoNome(nome, app, false);
}

bool pidIgnotoColpisce(const std::string& parola, const Ricerche& r) {
    // The shell's own: its last background job, itself (its group with "-$$").
    std::string resto = parola;
    for (const char* proprio : {"${!}", "${$}", "$!", "$$"})
        for (size_t i; (i = resto.find(proprio)) != std::string::npos;) resto.erase(i, std::string_view(proprio).size());
    if (!parola.empty() && !ignota(resto)) return false;
    if (r.dellApp || r.daFile) return true;
    return !r.altre;
}

std::optional<std::string> comeFerma(const std::vector<Tocchi::Operazione>& operazioni, const Bersaglio& app) {
    std::vector<Chiamata> chiamate;
    // Only these programs are looked at below: the others are not copied.
    for (const Tocchi::Operazione& op : operazioni)
        if (!op.parole.empty() && Testo::unoDi(op.nome, {"pkill", "killall", "skill", "kill", "systemctl", "loginctl"}))
            chiamate.push_back({op.nome, std::vector<std::string>(op.parole.begin() + 1, op.parole.end()),
                                op.operandiDaIngresso});
    if (chiamate.empty()) return std::nullopt;
    const Ricerche r = ricerche(operazioni, app);

    const std::string fermare = L("fermare l'app di Sentora", "stop the Sentora app");
    for (const Chiamata& c : chiamate) {
        if (c.nome == "pkill" || c.nome == "killall" || c.nome == "skill") {
            if (sceglieApp(c, app)) return fermare;
            // killall with no name but a user: every process of that user.
            continue;
        }
        if (c.nome == "kill") {
            if (killColpisce(c, r, app)) return fermare;
            continue;
        }
        if (c.nome == "systemctl" || c.nome == "loginctl")
            if (auto f = servizio(c, app)) return f;
    }
    return std::nullopt;
}

Controllo::Rischio rischio(const std::string& frase, const std::string& comando,
                           const std::vector<std::string>& bersagli) {
    return Controllo::Rischio{
        motivo, frase,
        L("Con l'app spenta Sentora non può chiederti nulla: le azioni rischiose passerebbero senza controllo. "
          "Per chiuderla usa il suo menu.",
          "With the app stopped Sentora can't ask you anything: risky actions would go through unchecked. "
          "To quit it, use its menu."),
        bersagli, comando, {}};
}

Controllo::Rischio rischioAvvio(const std::string& comando, const std::vector<std::string>& bersagli) {
    return Controllo::Rischio{
        "modifica dell'avvio di Sentora",
        L("cambiare l'avvio automatico di Sentora", "change how Sentora starts with your session"),
        L("Senza la sua voce di avvio l'app non parte più con la sessione: da allora nessuno ti chiederebbe "
          "conferma e le azioni rischiose passerebbero senza controllo.",
          "Without its autostart entry the app no longer starts with your session: from then on nobody would ask "
          "you and risky actions would go through unchecked."),
        bersagli, comando, {}};
}

} // namespace ArrestoApp
