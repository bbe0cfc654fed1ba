/*
 * Brings up a headless sway desktop in the constructor, in a fixed order: folder and user, session
 * bus, sway, then the optional focus holder, waybar tray and fake notification service. Each
 * program must show that it works before the next one starts; a failed wait stops everything and
 * throws with the logs. The other methods mostly run short command-line tools through esegui,
 * under the same user and environment as the desktop. ambiente() is computed anew at each call
 * from bus_, wayland_ and display_, so its result depends on how far the constructor has got.
 */
#include "scrivania_wayland.h"

#include <filesystem>
#include <pwd.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace Prova {
namespace {

// The system user the desktop runs as when the tests run as root (sway refuses root).
const char* utenteScrivania = "sentora-prova-wl";

// lchown changes a symbolic link itself and not its target, and the walk does not enter linked
// folders, so nothing outside `percorso` changes owner through a link. An error while listing ends
// the walk quietly; a failed change of owner throws.
void daiA(const std::string& percorso, unsigned uid, unsigned gid) {
    std::error_code ec;
    if (::lchown(percorso.c_str(), uid, gid) != 0)
        throw std::runtime_error("cannot give " + percorso + " to the desktop's user");
    if (!fs::is_directory(fs::symlink_status(percorso, ec))) return;
    for (auto it = fs::recursive_directory_iterator(percorso, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (::lchown(it->path().c_str(), uid, gid) != 0)
            throw std::runtime_error("cannot give " + it->path().string() + " to the desktop's user");
}

// Flattens sway's layout tree into a list, parent before children. Outputs, workspaces and
// grouping containers add no entry of their own but are still searched.
void raccogli(const nlohmann::json& n, std::vector<nlohmann::json>& fuori) {
    const std::string tipo = n.value("type", "");
    // A container that only groups others can have the type "con" too, so an app_id or X
    // properties are what mark a real window.
    const bool conApp = n.contains("app_id") && !n["app_id"].is_null();
    const bool conX = n.contains("window_properties") && n["window_properties"].is_object();
    const bool finestra = (tipo == "con" || tipo == "floating_con") && (conApp || conX);
    if (finestra) {
        std::string appId;
        // An Xwayland window has no app_id, so its X class goes under the same key: a null app_id
        // with class "XTerm" is listed as "XTerm", and callers compare one field for both kinds.
        if (n.contains("app_id") && n["app_id"].is_string()) appId = n["app_id"];
        else if (n.contains("window_properties")) appId = n["window_properties"].value("class", "");
        fuori.push_back({{"app_id", appId},
                         {"name", n.value("name", "")},
                         {"focused", n.value("focused", false)},
                         {"visible", n.value("visible", false)},
                         {"urgent", n.value("urgent", false)},
                         {"pid", n.value("pid", 0)},
                         {"shell", n.value("shell", "")}});
    }
    for (const char* figli : {"nodes", "floating_nodes"})
        if (n.contains(figli))
            for (const auto& f : n[figli]) raccogli(f, fuori);
}

} // namespace

ScrivaniaWayland::ScrivaniaWayland(OpzioniWayland opzioni) : opzioni_(std::move(opzioni)) {
    const std::string c = cartella();
    // A Unix socket path on Linux holds 107 characters plus the final null. The 20 leave room for
    // the names added later: "/xdg/sway-ipc.sock" takes 18, so a folder of 87 characters still
    // fits and one of 88 is refused here, not by some program later.
    if (c.size() + 20 > 107) throw std::runtime_error("desktop folder too long for a socket path: " + c);
    if (::geteuid() == 0) {
        if (!getpwnam(utenteScrivania))
            // Tests running at once may both create it: only its existence afterwards counts.
            esegui("/usr/sbin/useradd", {"--system", "--user-group", "--no-create-home", "--home-dir", "/nonexistent",
                                         "--shell", "/usr/sbin/nologin", utenteScrivania},
                   "", Variabili{});
        const passwd* p = getpwnam(utenteScrivania);
        if (!p) throw std::runtime_error(std::string("cannot create the user ") + utenteScrivania);
        uid_ = p->pw_uid;
        gid_ = p->pw_gid;
        // Set only after useradd has run, because from here on comeUtente puts setpriv in front of
        // every command and the new user could not create accounts.
        cambiaUtente_ = true;
    } else {
        uid_ = ::getuid();
        gid_ = ::getgid();
    }

    for (const char* d : {"/log", "/xdg", "/casa/.config", "/casa/.local/share", "/casa/.cache", "/servizi-vuoti",
                          "/strumenti"})
        fs::create_directories(c + d);
    // XDG_RUNTIME_DIR has to be accessible to its owner alone, whatever the umask gave it.
    fs::permissions(c + "/xdg", fs::perms::owner_all, fs::perm_options::replace);
    // The desktop's own tools, where its user can surely run them (the checkout may lie in a
    // folder only root can enter).
    fs::copy_file(std::string(SENTORA_SOURCE_DIR) + "/tests/scrivania/notifiche_finte.py", c + "/strumenti/notifiche_finte.py");
    const std::string gettone = SENTORA_GETTONE_WAYLAND;
    // A build without the token helper still gets a desktop; only one that asks for tokens
    // (opzioni_.gettoni) fails, further down.
    if (!gettone.empty() && fs::exists(gettone)) fs::copy_file(gettone, c + "/strumenti/gettone");
    // Comes after the folders and copies, since it reaches only what exists now. Files the test
    // writes later stay the test's own unless handed over separately, as waybar's two are.
    consegna(c);
    bus_ = "unix:path=" + c + "/bus";

    auto errore = [this, c](const std::string& cosa) {
        std::string log;
        for (const auto& e : fs::directory_iterator(c + "/log"))
            log += "--- " + e.path().filename().string() + "\n" + leggi(e.path().string());
        // The logs are read before this. A constructor that throws gets no destructor call, so the
        // programs must be stopped here to go newest first.
        ferma();
        throw std::runtime_error("wayland desktop: " + cosa + "\n" + log);
    };
    // Waits for `pronto`, giving up early when the program just started has ended.
    auto attendi = [this](const std::function<bool()>& pronto, int ms) {
        // Takes the newest entry, so each wait must come after the avvia it belongs to. If that
        // program ends, polling stops without using up `ms` and the result is false, even when
        // `pronto` held.
        Processo* ultimo = processi_.back().get();
        return attendiFinche([&] { return pronto() || !ultimo->vivo(); }, ms) && ultimo->vivo();
    };

    // A bus with no service directories: only what this desktop starts exists on it.
    scriviFile(c + "/bus.conf", "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN\"\n"
                                " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                "<busconfig>\n  <type>session</type>\n  <keep_umask/>\n"
                                "  <listen>" + bus_ + "</listen>\n"
                                "  <auth>EXTERNAL</auth>\n"
                                "  <policy context=\"default\">\n"
                                "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                                "    <allow eavesdrop=\"true\"/>\n    <allow own=\"*\"/>\n  </policy>\n"
                                "</busconfig>\n");
    // --nofork keeps the daemon in the process held here; had it gone to the background, vivo()
    // would see it as ended and ferma() could not stop it.
    processi_.push_back(avvia("dbus-daemon", {"--config-file=" + c + "/bus.conf", "--nofork", "--nopidfile"},
                              ambiente(), c + "/log/dbus.log"));
    if (!attendi([this] {
            return esegui("dbus-send", {"--session", "--print-reply", "--dest=org.freedesktop.DBus",
                                        "/org/freedesktop/DBus", "org.freedesktop.DBus.Peer.Ping"})
                       .stato == 0;
        }, 15000))
        errore("the bus did not answer");

    // sway: its config's last line tells the Wayland socket and Xwayland's display once it ran.
    std::string conf = "output HEADLESS-1 resolution " + opzioni_.schermo + " position 0 0\n"
                       "default_border normal\n"
                       "focus_on_window_activation " + opzioni_.attivazione + "\n";
    // "force" starts Xwayland together with sway. The default waits for a first X client.
    conf += opzioni_.xwayland ? "xwayland force\n" : "xwayland disable\n";
    if (opzioni_.xwayland && ::geteuid() == 0 && !fs::exists("/tmp/.X11-unix")) {
        // Xwayland runs as the desktop's user and cannot make the X sockets' shared folder,
        // which on a fresh machine no X server has made yet.
        fs::create_directories("/tmp/.X11-unix");
        // Mode 1777 is set explicitly because the umask trims what create_directories makes. The
        // sticky bit keeps users from removing each other's sockets.
        fs::permissions("/tmp/.X11-unix", fs::perms::all | fs::perms::sticky_bit, fs::perm_options::replace);
    }
    if (opzioni_.fuoco == OpzioniWayland::Fuoco::impedisci) conf += "no_focus [shell=\".*\"]\n";
    // Both lines go to a temporary name that is then renamed, so whoever sees sway-pronto sees it
    // whole. Line one is the Wayland socket, line two the X display, empty without Xwayland.
    conf += "exec sh -c 'printf \"%s\\n%s\\n\" \"$WAYLAND_DISPLAY\" \"${DISPLAY:-}\" > " + c +
            "/sway-pronto.tmp && mv " + c + "/sway-pronto.tmp " + c + "/sway-pronto'\n";
    scriviFile(c + "/sway.conf", conf);
    Variabili envSway = ambiente();
    envSway["WAYLAND_DISPLAY"] = std::nullopt;
    envSway["DISPLAY"] = std::nullopt;
    // No screen, input device or GPU is needed: one virtual output, drawn in software. Its name,
    // HEADLESS-1, is the one the config sets the resolution for.
    envSway["WLR_BACKENDS"] = "headless";
    envSway["WLR_LIBINPUT_NO_DEVICES"] = "1";
    envSway["WLR_RENDERER"] = "pixman";
    envSway["WLR_HEADLESS_OUTPUTS"] = "1";
    processi_.push_back(avvia("sway", {"-c", c + "/sway.conf"}, envSway, c + "/log/sway.log"));
    if (!attendi([c] { return fs::exists(c + "/sway-pronto"); }, 20000)) errore("sway did not start");
    const auto righeSway = righe(c + "/sway-pronto");
    // From here on ambiente() passes the new displays on, which swaymsg, xprop and the programs
    // below depend on.
    wayland_ = righeSway.empty() ? "" : righeSway[0];
    display_ = righeSway.size() > 1 ? righeSway[1] : "";
    if (wayland_.empty()) errore("sway named no Wayland socket");
    if (!attendi([this] { return esegui("swaymsg", {"-t", "get_version"}).stato == 0; }, 15000))
        errore("sway's IPC did not answer");
    if (opzioni_.xwayland) {
        if (display_.empty()) errore("sway started no Xwayland");
        // The text is checked because xprop can print that the property is missing. A window id
        // appears only once sway's X window manager has set it.
        if (!attendi([this] { return esegui("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"}).uscita.find("window id") !=
                                     std::string::npos; },
                     20000))
            errore("Xwayland did not answer");
    }

    if (opzioni_.fuoco == OpzioniWayland::Fuoco::impedisci) {
        // sway focuses the first window of an empty workspace whatever no_focus says: the user's
        // other window comes first and keeps the focus.
        processi_.push_back(avvia("stdbuf", {"-oL", "weston-eventdemo"}, ambiente(), c + "/log/segnaposto.log"));
        // No other window has been opened yet, so any focused one is the holder's.
        if (!attendi([this] {
                for (const auto& f : finestre())
                    if (f["focused"] == true) return true;
                return false;
            }, 15000))
            errore("the focus holder's window did not take the focus");
    }

    if (opzioni_.vassoio) {
        scriviFile(c + "/waybar.json", "{ \"layer\": \"top\", \"position\": \"top\", \"height\": 30,\n"
                                       "  \"modules-left\": [], \"modules-center\": [], \"modules-right\": [\"tray\"],\n"
                                       "  \"tray\": { \"icon-size\": 22, \"spacing\": 6 } }\n");
        scriviFile(c + "/waybar.css", "* { font-family: sans-serif; font-size: 13px; }\n"
                                      "window#waybar { background: #202830; }\n");
        consegna(c + "/waybar.json");
        consegna(c + "/waybar.css");
        processi_.push_back(avvia("waybar", {"-c", c + "/waybar.json", "-s", c + "/waybar.css"}, ambiente(),
                                  c + "/log/waybar.log"));
        // A watcher on the bus is not enough: an app may look for a registered host before it
        // shows a tray icon. Until the watcher exists dbus-send prints no "boolean true", and the
        // wait goes on.
        if (!attendi([this] {
                return esegui("dbus-send", {"--session", "--print-reply", "--dest=org.kde.StatusNotifierWatcher",
                                            "/StatusNotifierWatcher", "org.freedesktop.DBus.Properties.Get",
                                            "string:org.kde.StatusNotifierWatcher",
                                            "string:IsStatusNotifierHostRegistered"})
                           .uscita.find("boolean true") != std::string::npos;
            }, 20000))
            errore("waybar registered no tray host");
    }

    if (opzioni_.notifiche) {
        std::vector<std::string> a = {c + "/strumenti/notifiche_finte.py", "--log", fileNotifiche()};
        if (opzioni_.gettoni) {
            if (!fs::exists(c + "/strumenti/gettone"))
                errore("no activation-token helper was built (wayland-client, wayland-protocols and wayland-scanner: "
                       "scripts/setup.sh installs them)");
            a.insert(a.end(), {"--gettone", c + "/strumenti/gettone"});
        }
        processi_.push_back(avvia("/usr/bin/python3", a, ambiente(), c + "/log/notifiche.log"));
        // Asks the bus about the name and not the service itself, so no entry reaches the
        // notification log. The call succeeds with "false" too, hence the look at the text and not
        // at the exit status.
        if (!attendi([this] {
                return esegui("dbus-send", {"--session", "--print-reply", "--dest=org.freedesktop.DBus",
                                            "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
                                            "string:org.freedesktop.Notifications"})
                           .uscita.find("boolean true") != std::string::npos;
            }, 15000))
            errore("no notification service appeared on the bus");
    }
}

ScrivaniaWayland::~ScrivaniaWayland() {
    // Stopped before the folder is copied, so that the kept logs include the programs' last lines.
    ferma();
    tieniSeRichiesto(cartella());
}

// Each pop destroys one Processo, which ends its program, so clients go before sway and sway
// before the bus. A second call finds the list empty and does nothing.
void ScrivaniaWayland::ferma() {
    while (!processi_.empty()) processi_.pop_back();
}

Variabili ScrivaniaWayland::ambiente() const {
    const std::string c = cartella();
    Variabili v;
    v["XDG_RUNTIME_DIR"] = c + "/xdg";
    // An absent key would let the test's own value through; nullopt removes the variable, so
    // before sway is up no program can reach an outer session's display.
    if (!wayland_.empty()) v["WAYLAND_DISPLAY"] = wayland_;
    else v["WAYLAND_DISPLAY"] = std::nullopt;
    if (!display_.empty()) v["DISPLAY"] = display_;
    else v["DISPLAY"] = std::nullopt;
    v["DBUS_SESSION_BUS_ADDRESS"] = bus_;
    // Used by both sides: sway creates its IPC socket at this path when nothing is there yet, and
    // swaymsg connects to it.
    v["SWAYSOCK"] = c + "/xdg/sway-ipc.sock";
    v["XDG_SESSION_TYPE"] = "wayland";
    v["QT_QPA_PLATFORM"] = "wayland";
    v["NO_AT_BRIDGE"] = "1";
    v["HOME"] = c + "/casa";
    v["XDG_CONFIG_HOME"] = c + "/casa/.config";
    v["XDG_DATA_HOME"] = c + "/casa/.local/share";
    v["XDG_CACHE_HOME"] = c + "/casa/.cache";
    // An empty folder in place of the system-wide configuration, so the machine's own settings do
    // not change a test.
    v["XDG_CONFIG_DIRS"] = c + "/servizi-vuoti";
    v["SENTORA_PROVA_FEED"] = "http://127.0.0.1:1/nessun-feed.xml";
    for (const char* via : {"VANDREL_PROVA_AGGIORNAMENTO", "XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP",
                            "DESKTOP_SESSION", "QT_QPA_PLATFORMTHEME", "SESSION_MANAGER", "SENTORA_PROVA_EVENTI",
                            "XDG_ACTIVATION_TOKEN", "WAYLAND_SOCKET", "XAUTHORITY"})
        v[via] = std::nullopt;
    return v;
}

// Returns the whole command line with the executable first. For user 998, "sway -c f" becomes
// setpriv --reuid=998 ... -- sway -c f, where "--" keeps setpriv from reading sway's options as
// its own.
std::vector<std::string> ScrivaniaWayland::comeUtente(const std::string& programma,
                                                      const std::vector<std::string>& argomenti) const {
    std::vector<std::string> r;
    if (cambiaUtente_)
        // The parent-death signal is lost when the user changes: setpriv sets it again, so the
        // desktop still ends with a test that dies.
        r = {"/usr/bin/setpriv", "--reuid=" + std::to_string(uid_), "--regid=" + std::to_string(gid_),
             "--clear-groups", "--pdeathsig=TERM", "--"};
    r.push_back(programma);
    r.insert(r.end(), argomenti.begin(), argomenti.end());
    return r;
}

// The caller owns the result, and dropping it stops the program; the constructor keeps each one in
// processi_ for that reason.
std::unique_ptr<Processo> ScrivaniaWayland::avvia(const std::string& programma, const std::vector<std::string>& argomenti,
                                                  const Variabili& env, const std::string& log) const {
    auto a = comeUtente(programma, argomenti);
    const std::string primo = a.front();
    a.erase(a.begin());
    return std::make_unique<Processo>(primo, a, env, log);
}

Esito ScrivaniaWayland::esegui(const std::string& programma, const std::vector<std::string>& argomenti,
                               const std::string& ingresso, const std::optional<Variabili>& env,
                               int secondiMassimi) const {
    auto a = comeUtente(programma, argomenti);
    std::string primo = a.front();
    a.erase(a.begin());
    // Bare names are looked up in these folders, first match first, and stay as they are when none
    // has them. With a change of user the first word is setpriv's full path, so this is skipped
    // and setpriv finds the tool itself.
    if (primo.find('/') == std::string::npos)
        for (const char* c : {"/usr/bin/", "/bin/", "/usr/sbin/", "/usr/local/bin/"})
            if (access((std::string(c) + primo).c_str(), X_OK) == 0) {
                primo = std::string(c) + primo;
                break;
            }
    // No `env` means the desktop's environment. An empty map is not the same: it adds nothing to
    // the test's own, as for useradd above.
    return Prova::esegui(primo, a, ingresso, env ? *env : ambiente(), secondiMassimi);
}

void ScrivaniaWayland::consegna(const std::string& percorso) const { daiA(percorso, uid_, gid_); }

void ScrivaniaWayland::tasti(const std::vector<std::string>& tasti) const {
    // Each call is a new virtual keyboard: its keymap must reach the focused client before the
    // first key, or that key is lost (wtype's own pause, before any key).
    std::vector<std::string> a = {"-s", "100"};
    // "ctrl+shift+t" becomes -M ctrl -M shift -k t -m shift -m ctrl: modifiers pressed in order,
    // then the key, then released in reverse. All entries share one wtype call, so the initial
    // pause is paid once.
    for (const std::string& t : tasti) {
        std::vector<std::string> parti;
        size_t inizio = 0, piu;
        while ((piu = t.find('+', inizio)) != std::string::npos) {
            parti.push_back(t.substr(inizio, piu - inizio));
            inizio = piu + 1;
        }
        const std::string tasto = t.substr(inizio);
        for (const auto& m : parti) a.insert(a.end(), {"-M", m});
        a.insert(a.end(), {"-k", tasto});
        for (auto m = parti.rbegin(); m != parti.rend(); ++m) a.insert(a.end(), {"-m", *m});
    }
    esegui("wtype", a);
}

std::vector<nlohmann::json> ScrivaniaWayland::finestre() const {
    std::vector<nlohmann::json> r;
    const Esito e = esegui("swaymsg", {"-t", "get_tree", "-r"});
    // Parsing without exceptions turns a failed swaymsg or cut-off output into an empty list, so
    // code that polls simply tries again.
    const auto albero = nlohmann::json::parse(e.uscita, nullptr, false);
    if (!albero.is_discarded()) raccogli(albero, r);
    return r;
}

std::optional<nlohmann::json> ScrivaniaWayland::finestra(const std::string& nome) const {
    // The title must match exactly; with several equal ones the first in tree order wins.
    for (auto& f : finestre())
        if (f["name"] == nome) return f;
    return std::nullopt;
}

bool ScrivaniaWayland::attiva(const std::string& criteri) const {
    // `criteri` is what goes inside sway's brackets, for example app_id="x". The "--" ends
    // swaymsg's own options.
    return esegui("swaymsg", {"--", "[" + criteri + "] focus"}).stato == 0;
}

bool ScrivaniaWayland::schermata(const std::string& png) const {
    // grim writes to its output and the test saves the file, so `png` may lie where the desktop's
    // user cannot write.
    const Esito e = esegui("grim", {"-t", "png", "-"});
    if (e.stato != 0 || e.uscita.empty()) return false;
    scriviFile(png, e.uscita);
    return true;
}

std::vector<int> ScrivaniaWayland::tastiDelSegnaposto() const {
    // weston-eventdemo: "key key: 1, unicode: 65293, state: pressed, modifiers: 0x0"
    std::vector<int> r;
    for (const auto& riga : righe(cartella() + "/log/segnaposto.log")) {
        const auto u = riga.find("unicode: ");
        // Releases are left out, so a key pressed and let go counts once.
        if (riga.rfind("key ", 0) != 0 || u == std::string::npos || riga.find("state: pressed") == std::string::npos)
            continue;
        // "unicode: " is 9 characters long, so reading starts at the digits and stops at the
        // comma: the line above gives 65293.
        r.push_back(std::atoi(riga.c_str() + u + 9));
    }
    return r;
}

// The service's log has one JSON object per line like the app's test channel, so the same reader
// serves both.
std::vector<nlohmann::json> ScrivaniaWayland::notifiche() const { return EventiApp(fileNotifiche()).tutti(); }

bool ScrivaniaWayland::invocaAzione(unsigned id, const std::string& chiave) const {
    // True says only that dbus-send succeeded; what the app does in answer has to be waited for
    // separately.
    return esegui("dbus-send", chiamataNotificheFinte("InvocaAzione", {"uint32:" + std::to_string(id), "string:" + chiave}))
               .stato == 0;
}

} // namespace Prova
