/*
 * Builds a private X11 desktop for tests and drives programs on it from outside. The Scrivania
 * constructor starts the X server, then the bus, then the optional window manager, tray and
 * notification service, and waits for each to answer, because later programs need the display and
 * bus address read from earlier ones. Clicks, keys and queries then go through short-lived tools
 * or short X connections to that display. EventiApp reads JSON lines from a file, and the control
 * positions found there can be turned into clicks. Processo and Scrivania stop their children when
 * destroyed.
 */
#include "scrivania.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sys/prctl.h>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace Prova {
namespace {

using Orologio = std::chrono::steady_clock;

// Lays the given variables over the test process's own environment. A value replaces the inherited
// one, while an empty optional removes the name, so the child sees no variable at all rather than
// an empty one.
std::map<std::string, std::string> ambienteCompleto(const Variabili& sopra) {
    std::map<std::string, std::string> env;
    for (char** e = environ; e && *e; ++e) {
        std::string v(*e);
        size_t u = v.find('=');
        // Splits at the first equals sign only: "A=b=c" gives the name "A" and the value "b=c".
        if (u != std::string::npos) env[v.substr(0, u)] = v.substr(u + 1);
    }
    for (const auto& [k, v] : sopra) {
        if (v) env[k] = *v;
        else env.erase(k);
    }
    return env;
}

// Starts a program with the given environment; fdFiglio (when >= 0) gets `fdNostro` in the child;
// output and errors go to `log`. The child dies with the test (SIGTERM when the test process
// ends, a crash included), so a failed run leaves no X server, bus or app behind.
pid_t lancia(const std::string& programma, const std::vector<std::string>& argomenti,
             const std::map<std::string, std::string>& env, const std::string& log, int fdNostro = -1,
             int fdFiglio = -1) {
    // envp and argv will hold raw pointers into righe and a. Both vectors must be full before the
    // first pointer is taken, since growing them could move the strings, and must live until
    // execve.
    std::vector<std::string> righe;
    for (const auto& [k, v] : env) righe.push_back(k + "=" + v);
    std::vector<char*> envp, argv;
    for (auto& r : righe) envp.push_back(r.data());
    envp.push_back(nullptr);
    std::vector<std::string> a;
    a.push_back(programma);
    a.insert(a.end(), argomenti.begin(), argomenti.end());
    for (auto& x : a) argv.push_back(x.data());
    argv.push_back(nullptr);
    // Everything the child needs is prepared here: between fork and exec it only makes system
    // calls (the test process may have threads).
    std::string eseguibile = programma;
    // execve does not search PATH, so a bare name is tried in three fixed folders and the first
    // executable match wins. A name found in none of them goes to execve unchanged.
    if (programma.find('/') == std::string::npos)
        for (const char* c : {"/usr/bin/", "/bin/", "/usr/local/bin/"})
            if (access((std::string(c) + programma).c_str(), X_OK) == 0) {
                eseguibile = std::string(c) + programma;
                break;
            }
    // Close-on-exec keeps these two descriptors out of the new program. The copies dup2 makes on
    // 0, 1 and 2 do not inherit that flag, so they stay open.
    const int uscita = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    const int nulla = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (uscita < 0 || nulla < 0) throw std::runtime_error("cannot open " + log);
    const pid_t genitore = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // The parent-death signal covers only a parent that ends after prctl. If the test died
        // between fork and that call, the child already has another parent, and this comparison
        // ends it.
        if (getppid() != genitore) _exit(127);
        // In a process group of its own, the child does not receive the Ctrl+C typed at the test's
        // terminal.
        setpgid(0, 0);
        // The signal mask and ignored signals survive execve. Without this reset, a test that
        // blocks or ignores SIGTERM would start programs that do the same, and fermaPid would have
        // to wait and then kill them.
        sigset_t vuoto;
        sigemptyset(&vuoto);
        sigprocmask(SIG_SETMASK, &vuoto, nullptr);
        for (int s = 1; s < NSIG; ++s) signal(s, SIG_DFL);
        dup2(nulla, 0);
        dup2(uscita, 1);
        dup2(uscita, 2);
        if (fdNostro >= 0 && fdFiglio >= 0) {
            // dup2 does nothing when both numbers are equal and would leave close-on-exec set, so
            // the flag is cleared by hand. This happens, for example, when the pipe's write end is
            // already 3 and Xvfb is told to use 3.
            if (fdNostro == fdFiglio)
                fcntl(fdFiglio, F_SETFD, 0);
            else
                dup2(fdNostro, fdFiglio);
        }
        execve(eseguibile.c_str(), argv.data(), envp.data());
        // Reached only when execve fails. _exit skips the exit handlers and buffered output copied
        // from the test process, which must run only there.
        _exit(127);
    }
    ::close(uscita);
    ::close(nulla);
    if (pid < 0) throw std::runtime_error("cannot start " + programma + ": " + std::strerror(errno));
    return pid;
}

// Reads one line from `fd` within `ms`; "" on timeout or end.
std::string leggiRiga(int fd, int ms) {
    std::string riga;
    const auto fine = Orologio::now() + std::chrono::milliseconds(Prova::attesa(ms));
    while (Orologio::now() < fine) {
        pollfd p{fd, POLLIN, 0};
        const int resto = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(fine - Orologio::now()).count());
        // At least 1 ms is asked for, because a remainder rounded down to 0 would spin and a
        // negative one would wait without end. A timeout and an interrupted call both return to
        // the deadline check.
        if (poll(&p, 1, std::max(1, resto)) <= 0) continue;
        char c;
        // One byte at a time, so nothing after the newline is taken from the pipe.
        ssize_t n = read(fd, &c, 1);
        if (n <= 0) break;
        if (c == '\n') return riga;
        riga += c;
    }
    return riga;
}

void fermaPid(pid_t pid) {
    // kill gives 0 and negative numbers a wider meaning, such as the caller's whole process group,
    // so they must not get through.
    if (pid <= 0) return;
    // Reaps a child that has already ended, so no signal is sent for it.
    if (waitpid(pid, nullptr, WNOHANG) == pid) return;
    kill(pid, SIGTERM);
    // Sixty checks 50 ms apart leave about 3 seconds for an orderly exit. After that SIGKILL is
    // sent, and the blocking waitpid collects the child so that no zombie remains.
    for (int i = 0; i < 60; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// Asks the X server something with a short-lived connection.
template <typename F>
bool conX(const std::string& display, F domanda) {
    Display* d = XOpenDisplay(display.c_str());
    // A display that cannot be opened gives the same answer as a question answered no, so callers
    // that poll just try again.
    if (!d) return false;
    const bool r = domanda(d);
    XCloseDisplay(d);
    return r;
}

// A window manager that follows the EWMH standard sets this property on the root window. Reading a
// missing property still returns Success, with no items, so the data and the count are checked as
// well.
bool gestoreFinestrePronto(const std::string& display) {
    return conX(display, [](Display* d) {
        Atom a = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
        Atom tipo;
        int formato;
        unsigned long n, resto;
        unsigned char* dati = nullptr;
        bool ok = XGetWindowProperty(d, DefaultRootWindow(d), a, 0, 1, False, XA_WINDOW, &tipo, &formato, &n,
                                     &resto, &dati) == Success &&
                  dati && n == 1;
        if (dati) XFree(dati);
        return ok;
    });
}

// By the system tray protocol, the running tray owns this selection for screen 0. No owner means
// that icons have nowhere to dock yet.
bool vassoioPronto(const std::string& display) {
    return conX(display, [](Display* d) {
        return XGetSelectionOwner(d, XInternAtom(d, "_NET_SYSTEM_TRAY_S0", False)) != None;
    });
}

} // namespace

// The condition is tested before the clock, so it runs at least once even with no time left, and
// once more after the last sleep. It is called every 50 ms or so and must bear being repeated.
bool attendiFinche(const std::function<bool()>& cond, int ms) {
    const auto fine = Orologio::now() + std::chrono::milliseconds(Prova::attesa(ms));
    while (true) {
        if (cond()) return true;
        if (Orologio::now() >= fine) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// Signal 0 also succeeds on a zombie, so the state letter in /proc decides. The program name
// stands in parentheses and may contain some itself, hence the search from the end: in "41 (a) b)
// Z 1" the last one is followed, two characters on, by Z. A line that cannot be read that far
// counts as alive.
bool processoVivo(pid_t pid) {
    if (pid <= 0 || kill(pid, 0) != 0) return false;
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string riga;
    std::getline(f, riga);
    const auto chiusa = riga.rfind(')');
    return chiusa == std::string::npos || riga.size() < chiusa + 3 || riga[chiusa + 2] != 'Z';
}

// --- Processo ------------------------------------------------------------------------------------

Processo::Processo(const std::string& programma, const std::vector<std::string>& argomenti,
                   const Variabili& ambiente, const std::string& log) {
    // Returns as soon as the fork has succeeded. A program that cannot be executed shows up later,
    // as status 127 from attendi.
    pid_ = lancia(programma, argomenti, ambienteCompleto(ambiente), log);
}

Processo::~Processo() {
    // Once stato_ is set the child has been reaped and the system may give its pid to another
    // process, so it must not be signalled. The same rule guards segnala.
    if (!stato_) fermaPid(pid_);
}

// Not a plain query: a child that has ended is reaped inside attendi, which keeps its status for
// later calls.
bool Processo::vivo() { return !attendi(0).has_value(); }

void Processo::segnala(int segnale) {
    if (!stato_) kill(pid_, segnale);
}

std::optional<int> Processo::attendi(int ms) {
    if (stato_) return stato_;
    const auto fine = Orologio::now() + std::chrono::milliseconds(Prova::attesa(ms));
    while (true) {
        int s = 0;
        if (waitpid(pid_, &s, WNOHANG) == pid_) {
            // A normal exit gives its own code, and death by signal gives 128 plus the signal
            // number, as shells do: SIGTERM, 15, becomes 143. The result is stored because waitpid
            // reports an ended child only once.
            stato_ = WIFEXITED(s) ? WEXITSTATUS(s) : 128 + WTERMSIG(s);
            return stato_;
        }
        if (Orologio::now() >= fine) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// --- Scrivania -----------------------------------------------------------------------------------

void Scrivania::avvia(const std::string& nome, const std::vector<std::string>& comando, int fdPronto,
                      int* letturaPronto) {
    // The first element is the program itself, so comando must not be empty.
    std::vector<std::string> argomenti(comando.begin() + 1, comando.end());
    // With letturaPronto set, the child gets the write end under the number fdPronto and announces
    // itself there. The read end passes to the caller, who must close it.
    int p[2] = {-1, -1};
    if (letturaPronto && pipe2(p, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    // ambiente() is evaluated at each start, so a program gets the display and bus address known
    // by then.
    pid_t pid = lancia(comando[0], argomenti, ambienteCompleto(ambiente()), cartella() + "/log/" + nome + ".log",
                       letturaPronto ? p[1] : -1, fdPronto);
    if (letturaPronto) {
        // While this copy of the write end stayed open, a child that died would cause no end of
        // file, and leggiRiga would wait out its full time.
        close(p[1]);
        *letturaPronto = p[0];
    }
    // The order of this list is the order of starting, which ferma relies on.
    processi_.emplace_back(nome, pid);
}

Scrivania::Scrivania(OpzioniScrivania opzioni) : opzioni_(std::move(opzioni)) {
    // Must exist before the first avvia, since lancia opens the log file without making its
    // folder.
    fs::create_directories(cartella() + "/log");
    fs::create_directories(cartella() + "/xdg");
    // The runtime folder must be open to its owner alone, so the permissions the umask left for
    // others are replaced.
    fs::permissions(cartella() + "/xdg", fs::perms::owner_all, fs::perm_options::replace);
    for (const char* c : {"/casa/.config", "/casa/.local/share", "/casa/.cache", "/servizi-vuoti"})
        fs::create_directories(cartella() + c);
    // Puts every log into the exception's text, then stops what is running. The catch below calls
    // ferma again, which by then finds an empty list.
    auto errore = [this](const std::string& cosa) {
        std::string log;
        for (const auto& e : fs::directory_iterator(cartella() + "/log"))
            log += "--- " + e.path().filename().string() + "\n" + leggi(e.path().string());
        ferma();
        throw std::runtime_error("desktop: " + cosa + "\n" + log);
    };
    try {
        // The X server, on a display it chooses.
        int fd = -1;
        // Xvfb picks a free display and writes its number to descriptor 3, so desktops running
        // side by side do not collide. Without -noreset the server would reset whenever its last
        // client left, and conX connects and leaves all the time.
        avvia("xvfb", {"Xvfb", "-displayfd", "3", "-screen", "0", opzioni_.schermo, "-nolisten", "tcp", "-noreset"},
              3, &fd);
        const std::string numero = leggiRiga(fd, 15000);
        close(fd);
        if (numero.empty()) errore("Xvfb gave no display");
        // A reply of "99" becomes the display name ":99".
        display_ = ":" + numero;

        // A bus with no service directories: only what this desktop starts exists on it.
        const std::string conf = cartella() + "/bus.conf";
        // The socket lies in the test's folder, and Linux limits a socket path to 108 bytes, so a
        // very long folder name would keep the bus from starting.
        scriviFile(conf, "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN\"\n"
                         " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                         "<busconfig>\n  <type>session</type>\n  <keep_umask/>\n"
                         "  <listen>unix:path=" + cartella() + "/bus</listen>\n"
                         "  <auth>EXTERNAL</auth>\n"
                         "  <policy context=\"default\">\n"
                         "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                         "    <allow eavesdrop=\"true\"/>\n    <allow own=\"*\"/>\n  </policy>\n"
                         "</busconfig>\n");
        // The address line is also the sign that the bus is listening. With --nofork the started
        // process remains the bus itself, so the recorded pid is the one to stop.
        avvia("dbus", {"dbus-daemon", "--config-file=" + conf, "--nofork", "--nopidfile", "--print-address=4"}, 4,
              &fd);
        bus_ = leggiRiga(fd, 15000);
        close(fd);
        if (bus_.empty()) errore("dbus-daemon gave no address");

        if (opzioni_.gestoreFinestre) {
            // The system's own openbox settings (clicks on the desktop take the focus, as users
            // know them): XDG_CONFIG_DIRS points elsewhere to keep autostart entries out.
            std::vector<std::string> c = {"openbox", "--sm-disable"};
            if (fs::exists("/etc/xdg/openbox/rc.xml")) c.insert(c.end(), {"--config-file", "/etc/xdg/openbox/rc.xml"});
            avvia("openbox", c);
            if (!attendiFinche([this] { return gestoreFinestrePronto(display_); }, 15000))
                errore("openbox did not become the window manager");
        }
        if (opzioni_.vassoio) {
            avvia("trayer", {"trayer", "--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "240",
                             "--heighttype", "pixel", "--height", "32", "--SetDockType", "true",
                             "--SetPartialStrut", "true", "--transparent", "false"});
            if (!attendiFinche([this] { return vassoioPronto(display_); }, 15000))
                errore("trayer did not take the tray selection");
        }
        switch (opzioni_.notifiche) {
        case OpzioniScrivania::Notifiche::finte: {
            std::vector<std::string> c = {"/usr/bin/python3", std::string(SENTORA_SOURCE_DIR) +
                                                                  "/tests/scrivania/notifiche_finte.py",
                                          "--log", fileNotifiche()};
            c.insert(c.end(), opzioni_.argomentiFinte.begin(), opzioni_.argomentiFinte.end());
            avvia("notifiche", c);
            break;
        }
        case OpzioniScrivania::Notifiche::dunst: {
            const std::string conf = cartella() + "/dunstrc";
            // The system's settings are copied into the test's folder, followed by the lines the
            // test adds, so the installed file stays untouched.
            std::string testo = leggi("/etc/xdg/dunst/dunstrc");
            scriviFile(conf, testo + "\n" + opzioni_.aggiuntaDunst + "\n");
            avvia("dunst", {"dunst", "-config", conf});
            break;
        }
        case OpzioniScrivania::Notifiche::nessuna: break;
        }
        if (opzioni_.notifiche != OpzioniScrivania::Notifiche::nessuna) {
            // The question goes to the bus itself and not to the notification service, so asking
            // repeatedly leaves no trace among the recorded notifications.
            auto servizio = [this] {
                Esito e = esegui("dbus-send", {"--session", "--print-reply", "--dest=org.freedesktop.DBus",
                                               "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
                                               "string:org.freedesktop.Notifications"});
                return e.uscita.find("boolean true") != std::string::npos;
            };
            if (!attendiFinche(servizio, 15000)) errore("no notification service appeared on the bus");
        }
    } catch (const std::runtime_error&) {
        // The destructor does not run for an object whose constructor throws, so the programs
        // already started have to be stopped here.
        ferma();
        throw;
    }
}

void Scrivania::ferma() {
    // Last started, first stopped: clients go before the bus and the X server they are connected
    // to. Clearing the list makes a second call do nothing.
    for (auto it = processi_.rbegin(); it != processi_.rend(); ++it) fermaPid(it->second);
    processi_.clear();
}

void tieniSeRichiesto(const std::string& cartella) {
    // The variable's presence is enough, even with an empty value.
    if (!std::getenv("SENTORA_PROVA_TIENI")) return;
    const std::string copia = cartella + ".tenuta";
    // With an error code, a failed copy does not throw, which matters because ~Scrivania calls
    // this.
    std::error_code ec;
    fs::copy(cartella, copia, fs::copy_options::recursive, ec);
    std::fprintf(stderr, "desktop state kept in %s\n", copia.c_str());
}

Scrivania::~Scrivania() {
    // The programs stop before the copy, so their logs and files no longer change while they are
    // being copied.
    ferma();
    tieniSeRichiesto(cartella());
}

Variabili Scrivania::ambiente() const {
    Variabili v;
    // Both are empty until the constructor has read them: Xvfb starts with neither set here,
    // dbus-daemon with the display only.
    if (!display_.empty()) v["DISPLAY"] = display_;
    if (!bus_.empty()) v["DBUS_SESSION_BUS_ADDRESS"] = bus_;
    v["XDG_RUNTIME_DIR"] = cartella() + "/xdg";
    v["QT_QPA_PLATFORM"] = "xcb";
    v["NO_AT_BRIDGE"] = "1";
    v["XDG_SESSION_TYPE"] = "x11";
    v["HOME"] = cartella() + "/casa";
    v["XDG_CONFIG_HOME"] = cartella() + "/casa/.config";
    v["XDG_DATA_HOME"] = cartella() + "/casa/.local/share";
    v["XDG_CACHE_HOME"] = cartella() + "/casa/.cache";
    // Keeps openbox's autostart and the system's entries out of the test.
    v["XDG_CONFIG_DIRS"] = cartella() + "/servizi-vuoti";
    // The update check never leaves the machine in a test: the feed is a closed loopback port
    // unless the test serves one.
    v["SENTORA_PROVA_FEED"] = "http://127.0.0.1:1/nessun-feed.xml";
    v["VANDREL_PROVA_AGGIORNAMENTO"] = std::nullopt;
    // Removed rather than emptied. Inherited from a developer's session, WAYLAND_DISPLAY for one
    // could draw a program to the real desktop instead of this one.
    for (const char* via : {"WAYLAND_DISPLAY", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "QT_QPA_PLATFORMTHEME",
                            "SESSION_MANAGER", "SENTORA_PROVA_EVENTI"})
        v[via] = std::nullopt;
    return v;
}

Esito Scrivania::esegui(const std::string& programma, const std::vector<std::string>& argomenti) const {
    std::string p = programma;
    // The same lookup as in lancia: a name with a slash is used as it is, and one found nowhere is
    // passed on unchanged.
    if (p.find('/') == std::string::npos)
        for (const char* c : {"/usr/bin/", "/bin/", "/usr/local/bin/"})
            if (access((std::string(c) + programma).c_str(), X_OK) == 0) {
                p = std::string(c) + programma;
                break;
            }
    return Prova::esegui(p, argomenti, "", ambiente(), 30);
}

// The coordinates count from the corner of the screen, and whatever lies there gets the click. One
// xdotool run moves, pauses 50 ms and clicks; its result is not reported.
void Scrivania::clic(int x, int y, int tasto) const {
    // No --sync: it waits for a motion event, and there is none when the pointer is already there.
    esegui("xdotool", {"mousemove", std::to_string(x), std::to_string(y), "sleep", "0.05", "click",
                       std::to_string(tasto)});
}

namespace {

// Equality compares all five fields, so a window that moved, changed size or became hidden between
// two reads counts as different.
struct Posto {
    bool visibile = false;
    int x = 0, y = 0, w = 0, h = 0;
    bool operator==(const Posto&) const = default;
};

// Ignores the errors of a window that went away between two questions.
class SenzaErroriX {
public:
    // Xlib's default handler ends the whole process on an error such as BadWindow. The handler
    // belongs to the process and not to one connection, so it is replaced only briefly and the
    // previous one put back.
    SenzaErroriX() : vecchio_(XSetErrorHandler([](Display*, XErrorEvent*) { return 0; })) {}
    ~SenzaErroriX() { XSetErrorHandler(vecchio_); }

private:
    int (*vecchio_)(Display*, XErrorEvent*);
};

// The window's place on the screen and size, as the X server has them now.
Posto postoDi(Display* d, Window w) {
    SenzaErroriX zitto;
    Posto p;
    XWindowAttributes a;
    Window figlio = None;
    // The attributes give a position relative to the parent, often a frame added by the window
    // manager, so the corner is translated to the root: content at (1, 20) in a frame at (300,
    // 200) gives (301, 220). On failure the default Posto is returned, which is not visible.
    if (!XGetWindowAttributes(d, w, &a) ||
        !XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &p.x, &p.y, &figlio))
        return {};
    // Viewable means that the window and all its ancestors are mapped; a mapped window in a hidden
    // parent does not count.
    p.visibile = a.map_state == IsViewable;
    p.w = a.width;
    p.h = a.height;
    return p;
}

// True when the pointer is over `w` at (rx, ry) and `w` is on the way from the root down to the
// deepest window under it: nothing else covers that spot.
bool puntatoreSu(Display* d, Window w, int rx, int ry) {
    SenzaErroriX zitto;
    Window radice = None, figlio = None;
    int x = 0, y = 0, wx = 0, wy = 0;
    unsigned maschera = 0;
    // The position relative to the window must match exactly. A window that moved after the
    // pointer was placed fails here.
    if (!XQueryPointer(d, w, &radice, &figlio, &x, &y, &wx, &wy, &maschera) || wx != rx || wy != ry) return false;
    // Each query names the child of qui that holds the pointer, so the walk follows what is on
    // top: root, frame, then the window. If another window covers the spot, the walk enters that
    // one and ends without meeting the target. Sixteen levels bound it.
    Window qui = DefaultRootWindow(d);
    for (int profondita = 0; profondita < 16; ++profondita) {
        if (!XQueryPointer(d, qui, &radice, &figlio, &x, &y, &wx, &wy, &maschera)) return false;
        if (figlio == None) return false;
        if (figlio == w) return true;
        qui = figlio;
    }
    return false;
}

} // namespace

// Clicks at most once, when the window has held still and the pointer is seen over it; returns
// false when the time runs out. True means that the click was sent, not that the app reacted to
// it.
bool Scrivania::clicNellaFinestra(unsigned long long id, int rx, int ry, int tasto, int w, int h, int ms) const {
    const Window finestra = static_cast<Window>(id);
    const auto fine = Orologio::now() + std::chrono::milliseconds(Prova::attesa(ms));
    Posto prima;
    bool letto = false;  // prima holds the previous read
    std::string visto = "nothing";
    while (Orologio::now() < fine) {
        // Stays at its default, not visible, if the display cannot be opened, so that round cannot
        // lead to a click.
        Posto ora;
        conX(display_, [&](Display* d) {
            ora = postoDi(d, finestra);
            return true;
        });
        // Two reads in a row must agree, which rules out a window still being placed. A negative w
        // or h accepts any size. The point must lie inside: in a window 200 wide, rx may be 0 to
        // 199.
        const bool fermo = letto && prima == ora && ora.visibile && (w < 0 || ora.w == w) && (h < 0 || ora.h == h) &&
                           rx >= 0 && ry >= 0 && rx < ora.w && ry < ora.h;
        prima = ora;
        letto = true;
        if (fermo) {
            // Moving and clicking are separate steps, so that the pointer can be checked between
            // them. A window that shifted or got covered meanwhile then leads to a new attempt
            // instead of a click elsewhere.
            esegui("xdotool", {"mousemove", "--window", std::to_string(id), std::to_string(rx), std::to_string(ry)});
            bool sopra = false;
            conX(display_, [&](Display* d) {
                sopra = puntatoreSu(d, finestra, rx, ry);
                return true;
            });
            if (sopra) {
                esegui("xdotool", {"click", std::to_string(tasto)});
                return true;
            }
            // Forgets the earlier read, so two fresh ones must agree before the next attempt.
            letto = false;
        }
        std::ostringstream o;
        o << (ora.visibile ? "viewable " : "not viewable ") << ora.w << "x" << ora.h << "+" << ora.x << "+" << ora.y
          << (fermo ? ", the pointer not over it at " : ", click at ") << rx << "," << ry;
        visto = o.str();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::fprintf(stderr, "window %llu never settled under the pointer; last seen: %s\n", id, visto.c_str());
    return false;
}

// The keys go to whichever window has the focus, so the caller must have settled that first.
void Scrivania::tasti(const std::string& sequenza) const { esegui("xdotool", {"key", sequenza}); }

bool Scrivania::schermata(const std::string& png) const {
    return esegui("import", {"-window", "root", png}).stato == 0;
}

bool Scrivania::visibile(unsigned long long idFinestra) const {
    return conX(display_, [idFinestra](Display* d) {
        XWindowAttributes a;
        int (*vecchio)(Display*, XErrorEvent*) = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        const bool ok = XGetWindowAttributes(d, static_cast<Window>(idFinestra), &a) && a.map_state == IsViewable;
        // Waits until the server has handled everything sent, so an error still on its way meets
        // the ignoring handler and not the restored one.
        XSync(d, False);
        XSetErrorHandler(vecchio);
        return ok;
    });
}

unsigned long long Scrivania::fuoco() const {
    unsigned long long id = 0;
    conX(display_, [&id](Display* d) {
        Window w = None;
        int stato = 0;
        XGetInputFocus(d, &w, &stato);
        // None and PointerRoot are special values and not windows. Both become 0, which is also
        // the answer when the display cannot be opened.
        id = w == None || w == PointerRoot ? 0 : static_cast<unsigned long long>(w);
        return true;
    });
    return id;
}

std::vector<nlohmann::json> Scrivania::notifiche() const {
    std::vector<nlohmann::json> r;
    for (const auto& riga : righe(fileNotifiche()))
        // A line the fake service is still writing reads as nothing yet, not as a call.
        if (auto n = nlohmann::json::parse(riga, nullptr, false); n.is_object()) r.push_back(std::move(n));
    return r;
}

// Arguments must come in dbus-send's type:value form, such as "uint32:7". The interface is the
// fake service's own, so these calls fail with dunst. Asking for the reply makes the tool wait, so
// its exit status tells whether the call succeeded.
std::vector<std::string> chiamataNotificheFinte(const std::string& metodo, const std::vector<std::string>& argomenti) {
    std::vector<std::string> a = {"--session", "--print-reply", "--dest=org.freedesktop.Notifications",
                                  "/org/freedesktop/Notifications", "it.vandrel.sentora.ProvaNotifiche." + metodo};
    a.insert(a.end(), argomenti.begin(), argomenti.end());
    return a;
}

bool Scrivania::invocaAzione(unsigned id, const std::string& chiave) const {
    return esegui("dbus-send", chiamataNotificheFinte("InvocaAzione", {"uint32:" + std::to_string(id), "string:" + chiave}))
               .stato == 0;
}

bool Scrivania::chiudiNotifica(unsigned id, unsigned motivo) const {
    return esegui("dbus-send",
                  chiamataNotificheFinte("Chiudi", {"uint32:" + std::to_string(id), "uint32:" + std::to_string(motivo)}))
               .stato == 0;
}

// Works on its own copy of env and keeps the app's folders under base, so two apps given different
// bases do not share data.
Variabili variabiliApp(Variabili env, const std::string& base, const std::string& eventi) {
    const std::string casa = base + "/casa";
    env["SENTORA_DATI"] = base + "/dati";
    env["SENTORA_CASA"] = casa;
    env["SENTORA_CARTELLA_PROGETTI"] = casa + "/Projects";
    env["SENTORA_PROGETTI"] = casa;
    env["SENTORA_RETE"] = base + "/rete";
    env["SENTORA_LINGUA"] = "it";
    env["SENTORA_VETRINA"] = std::nullopt;
    // ambiente() removes this variable, so only programs started with the result of this function
    // have it, not the desktop's helpers.
    env["SENTORA_PROVA_EVENTI"] = eventi;
    return env;
}

// --- EventiApp ------------------------------------------------------------------------------------

std::vector<nlohmann::json> EventiApp::tutti() const {
    std::vector<nlohmann::json> r;
    for (const auto& riga : righe(file_)) {
        if (riga.empty()) continue;
        // Parsing without exceptions turns a half-written last line into a discarded value. It is
        // skipped now and picked up whole by a later read.
        auto j = nlohmann::json::parse(riga, nullptr, false);
        if (!j.is_discarded()) r.push_back(std::move(j));
    }
    return r;
}

// Returns the earliest match at index dopo or later. A caller that takes tutti().size() before an
// action and passes it here sees only events added since, provided the file only grows.
std::optional<nlohmann::json> EventiApp::attendi(const std::function<bool(const nlohmann::json&)>& cond, int ms,
                                                 size_t dopo) const {
    std::optional<nlohmann::json> trovato;
    attendiFinche(
        [&] {
            // The whole file is read again at each attempt, because new lines may have arrived.
            auto ev = tutti();
            for (size_t i = dopo; i < ev.size(); ++i)
                if (cond(ev[i])) {
                    trovato = ev[i];
                    return true;
                }
            return false;
        },
        ms);
    return trovato;
}

std::optional<nlohmann::json> EventiApp::attendi(const std::string& evento, int ms, const std::string& finestra,
                                                 size_t dopo) const {
    return attendi(
        [&](const nlohmann::json& j) {
            // An empty finestra accepts the event from whatever window it came.
            return j.value("evento", "") == evento && (finestra.empty() || j.value("finestra", "") == finestra);
        },
        ms, dopo);
}

namespace {

bool tieneControllo(const nlohmann::json& e, const std::string& finestra, const std::string& voce) {
    if (e.value("evento", "") != "controlli" || e.value("finestra", "") != finestra) return false;
    // The event is const, so looking up a missing key cannot add it: a "controlli" event must
    // carry "voci". A control matches by its exact text or its exact name.
    for (const auto& v : e["voci"])
        if (v.value("testo", "") == voce || v.value("nome", "") == voce) return true;
    return false;
}

} // namespace

std::optional<nlohmann::json> EventiApp::controlliCon(const std::string& finestra, const std::string& voce,
                                                      size_t dopo, int ms) const {
    return attendi([&](const nlohmann::json& e) { return tieneControllo(e, finestra, voce); }, ms, dopo);
}

// Prefers the newest list of controls over the first that matches, because positions in an older
// one may be stale once the window has been laid out again.
std::optional<nlohmann::json> EventiApp::ultimiControlliCon(const std::string& finestra, const std::string& voce,
                                                            size_t dopo, int ms) const {
    if (!controlliCon(finestra, voce, dopo, ms)) return std::nullopt;
    // A condition that is never true makes this a plain pause, leaving time for further lists to
    // be written.
    attendiFinche([] { return false; }, 300);
    std::optional<nlohmann::json> ultimo;
    const auto ev = tutti();
    for (size_t i = dopo; i < ev.size(); ++i)
        if (ev[i].value("evento", "") == "controlli" && ev[i].value("finestra", "") == finestra) ultimo = ev[i];
    // The newest list may have lost the control that an earlier one had; then there is nothing to
    // click.
    if (!ultimo || !tieneControllo(*ultimo, finestra, voce)) return std::nullopt;
    return ultimo;
}

bool Scrivania::clicSulControllo(const nlohmann::json& controlli, const std::string& voce) const {
    const unsigned long long id = controlli.value("id", 0ULL);
    // The first match is clicked at its centre: with rx 10, w 80, ry 20 and h 24, the point is
    // (50, 32). Without a match, no click is tried.
    for (const auto& v : controlli.value("voci", nlohmann::json::array()))
        if (v.value("testo", "") == voce || v.value("nome", "") == voce)
            return clicNellaFinestra(id, v.value("rx", 0) + v.value("w", 0) / 2, v.value("ry", 0) + v.value("h", 0) / 2);
    return false;
}

// --- BundleDiProva ---------------------------------------------------------------------------------

BundleDiProva::BundleDiProva(const std::string& cartellaPadre, const std::string& nome)
    : percorso_(cartellaPadre + "/" + nome) {
    const std::string origine = SENTORA_BUNDLE_PATH;
    fs::create_directories(percorso_ + "/Contents/MacOS");
    fs::create_directories(percorso_ + "/Contents/Helpers");
    // copy_file keeps the permissions, so the copy can be executed. It throws if the target
    // exists, so each bundle needs a path not used before.
    fs::copy_file(origine + "/Contents/MacOS/Sentora", app());
    fs::copy_file(origine + "/Contents/Helpers/sentora-hook", hook());
    if (fs::exists(origine + "/Contents/Info.plist"))
        fs::copy_file(origine + "/Contents/Info.plist", percorso_ + "/Contents/Info.plist");
    if (fs::exists(origine + "/Contents/Resources"))
        fs::copy(origine + "/Contents/Resources", percorso_ + "/Contents/Resources", fs::copy_options::recursive);
    std::string q = filePid();
    // The shell records its pid and then exec replaces it with sleep under that same pid, so the
    // number in the file is the one to signal later.
    scriviFile(osservatore(), "#!/bin/sh\necho $$ >> '" + q + "'\nexec sleep 100000\n");
    // A newly written file is not executable, and the script has to be started as a program.
    fs::permissions(osservatore(), fs::perms::owner_all, fs::perm_options::replace);
}

BundleDiProva::~BundleDiProva() {
    // The file keeps the pids of watchers that have ended too, so each one is checked before being
    // signalled.
    for (pid_t p : pidOsservatore())
        if (processoVivo(p)) kill(p, SIGTERM);
}

// The script appends a line at each start, so a watcher started three times gives three pids,
// oldest first.
std::vector<pid_t> BundleDiProva::pidOsservatore() const {
    std::vector<pid_t> r;
    for (const auto& riga : righe(filePid()))
        if (!riga.empty()) r.push_back(static_cast<pid_t>(std::stol(riga)));
    return r;
}

} // namespace Prova
