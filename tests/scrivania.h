#pragma once
// The headless desktop for end-to-end tests of the tray app: a real X server (Xvfb), a window
// manager (openbox), a tray host (trayer, XEmbed), a private D-Bus session bus whose config has
// NO service directories (nothing is activated behind the test's back) and a notification daemon
// (our fake, or dunst). Every step waits for a real readiness signal:
//   Xvfb          -displayfd (it picks a free display, so tests run in parallel)
//   dbus-daemon   --print-address
//   openbox       _NET_SUPPORTING_WM_CHECK on the root window
//   trayer        an owner of the _NET_SYSTEM_TRAY_S0 selection
//   notifications org.freedesktop.Notifications has an owner on the bus
// Everything is stopped, newest first, when the Scrivania goes; the state folder (logs, the fake
// daemon's log, screenshots) is removed with it unless SENTORA_PROVA_TIENI is set.
//
// Typical use in a GoogleTest:
//   Prova::Scrivania s;                         // throws std::runtime_error when a part fails
//   Prova::BundleDiProva b(s.cartella());       // the built bundle copied, observer stubbed
//   auto env = s.ambiente();                    // DISPLAY, the bus, a fresh HOME and XDG_*
//   env["SENTORA_DATI"] = ...; env["SENTORA_CASA"] = ...;
//   Prova::EventiApp eventi(s.cartella() + "/eventi.jsonl");
//   env["SENTORA_PROVA_EVENTI"] = eventi.file();
//   Prova::Processo app(b.app(), {}, env, s.cartella() + "/app.log");
//   eventi.attendi("vassoio", 10000);           // the tray has the icon; its place: the last
//                                                 // "vassoio" event (see below)
//   s.clic(x, y);                                 // xdotool on this display
//
// The app's test channel (SENTORA_PROVA_EVENTI=<file>): one JSON object per line,
//   {"evento":"vassoio","x","y","w","h"}       the tray icon's place once embedded, again at every
//                                              move within 10 s (a tray may place it twice under
//                                              load): click at the LAST one
//   {"evento":"mostrata","finestra":name,"titolo","id":<X window id>,"x","y","w","h"}
//   {"evento":"nascosta"|"attivata"|"disattivata","finestra":name,...}
//                                              names: "popup", "sostituto" (no tray), "menu",
//                                              "benvenuto", "impostazioni", "rete", "cronologia"
//   {"evento":"menu","finestra":"menu","id","voci":[{"testo","x","y","w","h"}]}
//                                              the context menu and its entries, screen coords
//   {"evento":"etichetta","daGuardare":n,"testo","aggiornamento":bool}
//                                              the label redrawn: its count, accessible text, dot
//   {"evento":"riga-aggiornamento","testo","x","y","w","h","pulsante":{"x","y","w","h"}}
//                                              the popover's update row on screen, its button
//   {"evento":"richiesta","id","finestra":<X id>,"w","h","conto","pulsanti":[{"nome","x","y","rx","ry","w","h"}]}
//                                              the confirmation window's request and its answers
//                                              (rx, ry inside the window of size w x h), again
//                                              whenever the window is resized: click at the LAST
// Test-only knobs of the app: SENTORA_PROVA_ATTESA_VASSOIO (ms before a window stands in for a
// missing tray), SENTORA_PROVA_RIPARAZIONE (seconds between link repairs), SENTORA_PROVA_SCHERMO,
// SENTORA_PROVA_FEED (the update feed, honoured only on 127.0.0.1; ambiente() points it at a
// closed port), VANDREL_PROVA_AGGIORNAMENTO (seconds to one background update check).
//
// The fake notification daemon (tests/scrivania/notifiche_finte.py) logs every Notify as a JSON
// line in fileNotifiche() and plays the user through invocaAzione / chiudiNotifica.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

#include <nlohmann/json.hpp>

#include "supporto.h"

namespace Prova {

using Variabili = std::map<std::string, std::optional<std::string>>;

// A program running in the background with the given environment (the test's own with
// `ambiente` on top; nullopt removes a variable), its output and errors in `log`.
class Processo {
public:
    Processo(const std::string& programma, const std::vector<std::string>& argomenti,
             const Variabili& ambiente, const std::string& log = "/dev/null");
    ~Processo(); // SIGTERM, then SIGKILL after 3 s
    Processo(const Processo&) = delete;
    Processo& operator=(const Processo&) = delete;

    pid_t pid() const { return pid_; }
    bool vivo();
    void segnala(int segnale);
    // The exit status (128 + signal for a signal) once it ended, or nothing after `ms`.
    std::optional<int> attendi(int ms);

private:
    pid_t pid_ = -1;
    std::optional<int> stato_;
};

// True when `pid` names a running process (not a zombie).
bool processoVivo(pid_t pid);

struct OpzioniScrivania {
    bool gestoreFinestre = true;                 // openbox
    bool vassoio = true;                         // trayer
    enum class Notifiche { finte, dunst, nessuna } notifiche = Notifiche::finte;
    std::string schermo = "1280x800x24";
    std::vector<std::string> argomentiFinte;     // extra arguments for the fake daemon
    std::string aggiuntaDunst;                   // appended to dunst's configuration (rules)
};

class Scrivania {
public:
    explicit Scrivania(OpzioniScrivania opzioni = {});
    ~Scrivania();
    Scrivania(const Scrivania&) = delete;
    Scrivania& operator=(const Scrivania&) = delete;

    const std::string& cartella() const { return cartella_.percorso(); }
    const std::string& display() const { return display_; }
    const std::string& bus() const { return bus_; }
    // DISPLAY, DBUS_SESSION_BUS_ADDRESS, XDG_RUNTIME_DIR, QT_QPA_PLATFORM=xcb, NO_AT_BRIDGE=1, a
    // fresh HOME with XDG_CONFIG_HOME/XDG_DATA_HOME/XDG_CACHE_HOME under cartella(), and the
    // desktop-choosing variables of the outer session removed, and the update feed pointed at a
    // closed loopback port (SENTORA_PROVA_FEED) so that no test reaches the maker's server.
    Variabili ambiente() const;
    // Runs a program on this desktop (xdotool, xprop, dbus-send...) and waits for it.
    Esito esegui(const std::string& programma, const std::vector<std::string>& argomenti) const;

    void clic(int x, int y, int tasto = 1) const;     // moves the pointer there and clicks
    // Clicks at (rx, ry) inside X window `id`, as a user who waits for the window to settle: once
    // it is viewable, in the same place and size on two reads 100 ms apart (of `w` x `h` when
    // given), and the pointer moved there is over that very window, nothing else on top. False
    // when that never happened within `ms`: no click then.
    bool clicNellaFinestra(unsigned long long id, int rx, int ry, int tasto = 1, int w = -1, int h = -1,
                           int ms = 10000) const;
    // Clicks the middle of the control whose text or name is `voce`, where the report of its
    // window's controls (a "controlli" event) puts it, inside that window. False when the report
    // has no such control or the window never settled.
    bool clicSulControllo(const nlohmann::json& controlli, const std::string& voce) const;
    void tasti(const std::string& sequenza) const;    // xdotool key, e.g. "Escape"
    bool schermata(const std::string& png) const;     // the whole screen
    // True when the X window is mapped and viewable.
    bool visibile(unsigned long long idFinestra) const;
    // The X window that has the keyboard focus (0 when none). A window the app has just shown
    // takes the focus a little later: wait for it before acting as a user who looked at it.
    unsigned long long fuoco() const;

    // The fake daemon's log: one JSON object per Notify call.
    std::string fileNotifiche() const { return cartella() + "/notifiche.jsonl"; }
    std::vector<nlohmann::json> notifiche() const;
    // The user clicks an action of notification `id` (0 = the newest): ActionInvoked then
    // NotificationClosed(id, 2) from the daemon's own connection.
    bool invocaAzione(unsigned id, const std::string& chiave) const;
    // The notification goes away: reason 1 expired, 2 dismissed by the user.
    bool chiudiNotifica(unsigned id, unsigned motivo = 2) const;

private:
    void avvia(const std::string& nome, const std::vector<std::string>& comando, int fdPronto = -1,
               int* letturaPronto = nullptr);
    void ferma();

    OpzioniScrivania opzioni_;
    CartellaTemporanea cartella_;
    std::string display_, bus_;
    std::vector<std::pair<std::string, pid_t>> processi_;
};

// The lines of the app's test channel.
class EventiApp {
public:
    explicit EventiApp(std::string file) : file_(std::move(file)) {}
    const std::string& file() const { return file_; }
    std::vector<nlohmann::json> tutti() const;
    // The first event after the `dopo` first ones that satisfies `cond`, waiting up to `ms`.
    std::optional<nlohmann::json> attendi(const std::function<bool(const nlohmann::json&)>& cond,
                                          int ms, size_t dopo = 0) const;
    // The first event named `evento` (and, when given, for the window `finestra`).
    std::optional<nlohmann::json> attendi(const std::string& evento, int ms,
                                          const std::string& finestra = "", size_t dopo = 0) const;
    // The first report of window `finestra`'s controls after the `dopo` first events that holds a
    // control whose text or name is `voce`, waiting up to `ms`.
    std::optional<nlohmann::json> controlliCon(const std::string& finestra, const std::string& voce, size_t dopo,
                                               int ms = 10000) const;
    // The newest report of window `finestra`'s controls after the `dopo` first events, once one
    // holds `voce` and a scroll on its way has settled (a scroll reports the controls again).
    std::optional<nlohmann::json> ultimiControlliCon(const std::string& finestra, const std::string& voce,
                                                     size_t dopo, int ms = 10000) const;

private:
    std::string file_;
};

// A copy of the built bundle (Contents/MacOS/Sentora, Contents/Helpers/sentora-hook,
// Contents/Info.plist, Contents/Resources) under `cartellaPadre`, whose observer is a stub
// script: it writes its pid to filePid() and sleeps until it is terminated. The real observer
// is never started by tests.
class BundleDiProva {
public:
    explicit BundleDiProva(const std::string& cartellaPadre, const std::string& nome = "Sentora.app");
    // Stops any stub the app left running (an app killed by the test never stops its observer).
    ~BundleDiProva();
    BundleDiProva(const BundleDiProva&) = delete;
    BundleDiProva& operator=(const BundleDiProva&) = delete;
    const std::string& percorso() const { return percorso_; }
    std::string app() const { return percorso_ + "/Contents/MacOS/Sentora"; }
    std::string hook() const { return percorso_ + "/Contents/Helpers/sentora-hook"; }
    std::string osservatore() const { return percorso_ + "/Contents/Helpers/sentora-osserva"; }
    // The stub appends its pid here at every start.
    std::string filePid() const { return percorso_ + ".osservatore-pid"; }
    std::vector<pid_t> pidOsservatore() const;

private:
    std::string percorso_;
};

// Waits up to `ms` for `cond`, polling every 50 ms.
bool attendiFinche(const std::function<bool()>& cond, int ms);

// The variables the built app runs with in an end-to-end test, on top of its desktop's: its data
// folder, home, projects and safety net below `base`, Italian, no showcase, and its test channel
// written to `eventi`.
Variabili variabiliApp(Variabili desktop, const std::string& base, const std::string& eventi);

// With SENTORA_PROVA_TIENI set, a copy of a desktop's folder (logs, screenshots, the app's
// events) is kept beside it as "<folder>.tenuta" for a look after the test.
void tieniSeRichiesto(const std::string& cartella);

// dbus-send's arguments that call `metodo` of the fake notification service's test interface.
std::vector<std::string> chiamataNotificheFinte(const std::string& metodo, const std::vector<std::string>& argomenti);

} // namespace Prova
