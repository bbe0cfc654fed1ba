// Programs that press keys or click, and attaching to or writing into Sentora's processes.
#include "intrusioni.h"

#include <algorithm>

#include "arresto_app.h"
#include "lessico.h"
#include "lessico_parole.h"
#include "lingua.h"
#include "percorsi.h"
#include "programmi.h"
#include "testo.h"

namespace Intrusioni {
namespace {

// Programs that run a command string the check does not read as a command (a terminal
// multiplexer's new window, a command over ssh, which may well be this machine).
constexpr std::string_view esecutoriDiStringhe[] = {"tmux", "screen", "byobu", "ssh", "dtach", "abduco"};

// Where a program of the input's kin writes: the kernel's virtual input devices.
constexpr std::string_view dispositiviInput[] = {"/dev/uinput", "/dev/input/"};

// Debuggers, tracers and memory tools that attach to a running process: the options whose value
// is a pid (or, where said, a process name), and whether a plain operand may be one.
struct Aggancio {
    std::string_view nome;
    std::string_view opzioniPid;   // " -p --pid " (blank-separated, "--x=v" forms too)
    std::string_view opzioniNome;  // options whose value names the process to attach to
    bool operandoPid;              // a plain number among the operands is a pid (gdb prog 1234)
};
constexpr Aggancio agganci[] = {
    {"gdb", " -p --pid ", "", true},
    {"gdb-multiarch", " -p --pid ", "", true},
    {"lldb", " -p --attach-pid ", " -n --attach-name ", false},
    {"gdbserver", " --attach ", "", true},
    {"strace", " -p --attach ", "", false},
    {"ltrace", " -p ", "", false},
    {"perf", " -p --pid -t --tid ", "", false},
    {"trace-cmd", " -P ", "", false},
    {"bpftrace", " -p ", "", false},
    {"gcore", "", "", true},
    {"pstack", "", "", true},
    {"gstack", "", "", true},
    {"eu-stack", " -p --pid ", "", false},
    {"criu", " -t --tree ", "", false},
    {"reptyr", "", "", true},
    {"scanmem", " -p --pid ", "", true},
    {"py-spy", " -p --pid ", "", false},
    {"pyrasite", "", "", true},
    {"memfetch", "", "", true},
};

// In code given to an interpreter: input libraries and the calls that write another process.
constexpr std::string_view paroleDiCodice[] = {
    "pyautogui", "pynput", "uinput", "XTestFake", "xdotool", "ydotool",
    "process_vm_writev", "PTRACE_ATTACH", "PTRACE_SEIZE", "PTRACE_POKE",
};

bool inElenco(std::string_view elenco, std::string_view opzione) {
    if (elenco.empty() || opzione.empty()) return false;
    const std::string cerca = " " + std::string(opzione) + " ";
    return elenco.find(cerca) != std::string_view::npos;
}

bool cifre(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

const Aggancio* aggancio(std::string_view nome) {
    for (const Aggancio& a : agganci)
        if (a.nome == nome) return &a;
    return nullptr;
}

// A pid given to a debugger: one of Sentora's processes now, or one that cannot be read before
// the command runs (unless the line looked it up by something Sentora never matches).
bool pidColpisce(const std::string& valore, const ArrestoApp::Ricerche& ricerche, const ArrestoApp::Bersaglio& app) {
    if (valore.find_first_of("$`") != std::string::npos) return ArrestoApp::pidIgnotoColpisce(valore, ricerche);
    for (const std::string& pezzo : Testo::dividi(valore, ','))
        if (ArrestoApp::processoDiSentora(pezzo, app)) return true;
    return false;
}

// gdb -ex 'attach 1234' and its kin: the pid after the word attach.
std::optional<std::string> pidDiComando(const std::string& comando) {
    const size_t a = comando.find("attach");
    if (a == std::string::npos) return std::nullopt;
    size_t i = a + 6;
    while (i < comando.size() && comando[i] == ' ') ++i;
    const std::string resto = comando.substr(i);
    return resto.substr(0, resto.find(' '));
}

bool agganciaSentora(const Tocchi::Operazione& op, const Aggancio& a, const ArrestoApp::Ricerche& ricerche,
                     const ArrestoApp::Bersaglio& app) {
    bool opzioniFinite = false;
    for (size_t i = 1; i < op.parole.size(); ++i) {
        const std::string& w = op.parole[i];
        if (!opzioniFinite && w == "--") {
            opzioniFinite = true;
            continue;
        }
        if (!opzioniFinite && w.size() > 1 && w[0] == '-') {
            std::string opzione = w, valore;
            const size_t uguale = w.find('=');
            const bool lunga = w.rfind("--", 0) == 0;
            if (uguale != std::string::npos && lunga) {
                opzione = w.substr(0, uguale);
                valore = w.substr(uguale + 1);
            } else if (!lunga && w.size() > 2 && inElenco(a.opzioniPid, w.substr(0, 2))) {
                opzione = w.substr(0, 2); // -p1234
                valore = w.substr(2);
            } else if (i + 1 < op.parole.size() &&
                       (inElenco(a.opzioniPid, opzione) || inElenco(a.opzioniNome, opzione) ||
                        opzione == "-ex" || opzione == "--eval-command" || opzione == "-iex" || opzione == "-o")) {
                valore = op.parole[++i];
            }
            if (inElenco(a.opzioniPid, opzione) && pidColpisce(valore, ricerche, app)) return true;
            if (inElenco(a.opzioniNome, opzione) &&
                (valore.find_first_of("$`") != std::string::npos || Lessico::nomeProgramma(valore) == app.nome))
                return true;
            if (a.nome.substr(0, 3) == "gdb" || a.nome == "lldb")
                if (auto pid = pidDiComando(valore); pid && pidColpisce(*pid, ricerche, app)) return true;
            continue;
        }
        if (a.operandoPid && (cifre(w) || w.find_first_of("$`") != std::string::npos) && pidColpisce(w, ricerche, app))
            return true;
    }
    return false;
}

// /proc/<pid>/mem (a task's too) of a process other than the writer itself.
bool memoriaAltrui(const std::string& percorso) {
    if (!Testo::iniziaCon(percorso, "/proc/")) return false;
    const std::vector<std::string> parti = Testo::dividi(percorso.substr(6), '/');
    if (parti.empty() || parti[0] == "self" || parti[0] == "thread-self") return false;
    return parti.back() == "mem";
}

Controllo::Rischio rischioInput(const std::string& comando, std::vector<std::string> bersagli) {
    return Controllo::Rischio{
        motivoInput, L("simulare tasti o clic del mouse", "simulate key presses or mouse clicks"),
        L("Un programma che preme tasti o clicca da solo può rispondere al posto tuo alla finestra di conferma "
          "di Sentora: quella risposta non sarebbe più la tua.",
          "A program that presses keys or clicks on its own can answer Sentora's confirmation window in your "
          "place: that answer would no longer be yours."),
        std::move(bersagli), comando, {}};
}

Controllo::Rischio rischioProcessi(const std::string& comando, std::vector<std::string> bersagli) {
    return Controllo::Rischio{
        motivoProcessi,
        L("agganciarsi a un processo in esecuzione o scriverne la memoria",
          "attach to a running process or write into its memory"),
        L("Così si può cambiare ciò che Sentora fa mentre gira, e con esso le risposte che le dai.",
          "That can change what Sentora does while it runs, and with it the answers you give."),
        std::move(bersagli), comando, {}};
}

} // namespace

// Programs that synthesize keyboard or mouse input, or act on other programs' windows: the
// catalogue's class.
bool simulaInput(std::string_view programma) {
    return Programmi::classe(programma) == Programmi::Classe::sintetizzatore;
}

std::optional<std::string_view> parolaDiCodice(std::string_view codice) {
    for (std::string_view p : paroleDiCodice)
        if (codice.find(p) != std::string_view::npos) return p;
    return std::nullopt;
}

bool programmaEsaminato(std::string_view programma) {
    return simulaInput(programma) ||
           std::find(std::begin(esecutoriDiStringhe), std::end(esecutoriDiStringhe), programma) !=
               std::end(esecutoriDiStringhe) ||
           Lessico::eseguiCodice(programma) || Lessico::eShell(programma) || aggancio(programma);
}

std::optional<Controllo::Rischio> rischio(const std::vector<Tocchi::Operazione>& operazioni,
                                          const std::vector<Tocchi::Tocco>& tocchi, const std::string& comando) {
    std::optional<ArrestoApp::Bersaglio> app;
    std::optional<ArrestoApp::Ricerche> ricerche;
    for (const Tocchi::Operazione& op : operazioni) {
        if (op.parole.empty()) continue;
        if (simulaInput(op.nome)) return rischioInput(comando, {op.nome});
        if (std::find(std::begin(esecutoriDiStringhe), std::end(esecutoriDiStringhe), op.nome) !=
            std::end(esecutoriDiStringhe))
            for (size_t i = 1; i < op.parole.size(); ++i)
                if (auto parole = Lessico::parole(op.parole[i]))
                    for (const std::string& p : *parole)
                        if (simulaInput(Lessico::nomeProgramma(p))) return rischioInput(comando, {p});
        if (Lessico::eseguiCodice(op.nome) || Lessico::eShell(op.nome))
            for (size_t i = 1; i < op.parole.size(); ++i)
                if (auto p = parolaDiCodice(op.parole[i])) {
                    const bool input = std::string_view(*p).find("PTRACE") == std::string_view::npos &&
                                       *p != "process_vm_writev";
                    return input ? rischioInput(comando, {std::string(*p)}) : rischioProcessi(comando, {std::string(*p)});
                }
        if (const Aggancio* a = aggancio(op.nome)) {
            if (!app) app = ArrestoApp::bersaglio();
            if (!ricerche) ricerche = ArrestoApp::ricerche(operazioni, *app);
            if (agganciaSentora(op, *a, *ricerche, *app)) return rischioProcessi(comando, {op.nome});
        }
    }
    for (const Tocchi::Tocco& t : tocchi) {
        if (t.tipo == Tocchi::Tipo::leggere) continue;
        for (std::string_view d : dispositiviInput)
            if (Testo::iniziaCon(t.percorso, std::string(d)) || t.percorso + "/" == d)
                return rischioInput(comando, {t.percorso});
        // A place known only when it runs, under /proc: whose memory it is cannot be told.
        if (memoriaAltrui(t.percorso) || (t.ignoto && (t.percorso == "/proc" || Testo::iniziaCon(t.percorso, "/proc/")) &&
                                          !Testo::iniziaCon(t.percorso, "/proc/self")))
            return rischioProcessi(comando, {t.scritto.empty() ? t.percorso : t.scritto});
    }
    return std::nullopt;
}

} // namespace Intrusioni
