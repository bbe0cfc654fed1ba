#pragma once
// The headless Wayland desktop for end-to-end tests of the tray app: sway on its headless
// backend (one output, a seat whose keyboard is wtype's virtual one), optionally Xwayland, a
// private D-Bus session bus whose config has NO service directories, the fake notification
// service (able to send the compositor's activation token before an action, as a service of
// version 1.2 of the notification protocol does), and optionally waybar's tray (the
// StatusNotifierItem host and watcher). sway refuses to run as root: when the tests run as root,
// every program of this desktop (the app and the hook under test included) runs as a system user
// made for it on first use; otherwise as the caller. Every step waits for a real readiness signal:
//   dbus-daemon    the bus answers a Ping
//   sway           its config's last line (an exec) has run and its IPC answers
//   Xwayland       xprop finds the window manager's check window on the root
//   focus holder   sway reports a focused window (the "user's other window" of --prevent)
//   waybar         IsStatusNotifierHostRegistered is true
//   notifications  org.freedesktop.Notifications has an owner on the bus
// Everything is stopped, newest first, when the desktop goes; its folder with it unless
// SENTORA_PROVA_TIENI is set.
//
// Focus: with `fuoco = ruba` every new window takes the keyboard (sway's default); with
// `fuoco = impedisci` sway gives new windows no focus (GNOME and KDE prevent focus stealing the
// same way) and a holder window (weston-eventdemo, which logs the keys it gets) has it first.
// A valid activation token focuses the window it is used for, or only marks it urgent (`attivazione`).
//
// Typical use:
//   Prova::ScrivaniaWayland s({.fuoco = Prova::OpzioniWayland::Fuoco::impedisci});
//   Prova::BundleDiProva b(s.cartella()); s.consegna(s.cartella());
//   auto env = s.ambiente(); env["SENTORA_DATI"] = ...;
//   auto app = s.avvia(b.app(), {}, env, s.cartella() + "/app.out");
//   s.finestra("it.vandrel.sentora");   // what sway says of the app's window
//   s.tasti({"Return"});                // into the focused window
//   s.invocaAzione(0, "default");       // the user picks the newest notification
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "scrivania.h"
#include "supporto.h"

namespace Prova {

struct OpzioniWayland {
    enum class Fuoco { ruba, impedisci } fuoco = Fuoco::ruba;
    bool xwayland = false;   // Xwayland started with sway, DISPLAY in ambiente()
    bool vassoio = false;    // waybar with its tray only, started before any app
    bool notifiche = true;   // the fake notification service
    bool gettoni = true;     // ... which sends an activation token before each action
    // What a valid activation token does (sway's focus_on_window_activation): "focus" as GNOME
    // and KDE do, or "urgent" (sway's own default) that only marks the window urgent.
    std::string attivazione = "focus";
    std::string schermo = "1280x800";
};

class ScrivaniaWayland {
public:
    explicit ScrivaniaWayland(OpzioniWayland opzioni = {}); // throws std::runtime_error
    ~ScrivaniaWayland();
    ScrivaniaWayland(const ScrivaniaWayland&) = delete;
    ScrivaniaWayland& operator=(const ScrivaniaWayland&) = delete;

    const std::string& cartella() const { return cartella_.percorso(); }
    // WAYLAND_DISPLAY, XDG_RUNTIME_DIR, the bus, SWAYSOCK, XDG_SESSION_TYPE=wayland,
    // QT_QPA_PLATFORM=wayland, NO_AT_BRIDGE=1, a fresh HOME and XDG_CONFIG_HOME/XDG_DATA_HOME/
    // XDG_CACHE_HOME under cartella(), DISPLAY only with Xwayland, the outer session's
    // desktop-choosing variables removed, and the update feed pointed at a closed loopback port.
    Variabili ambiente() const;

    // The programs of this desktop run as its user. A program in the background, stopped when
    // the returned Processo goes (its pid is the program's own):
    std::unique_ptr<Processo> avvia(const std::string& programma, const std::vector<std::string>& argomenti,
                                    const Variabili& env, const std::string& log = "/dev/null") const;
    // ... and one waited for, with the desktop's variables unless `env` is given.
    Esito esegui(const std::string& programma, const std::vector<std::string>& argomenti,
                 const std::string& ingresso = "", const std::optional<Variabili>& env = std::nullopt,
                 int secondiMassimi = 30) const;
    // Gives a file or folder (and all below it) to the desktop's user, for the programs under test
    // to write into what the test prepared.
    void consegna(const std::string& percorso) const;

    // Keys into the focused window, one wtype call: "Return", "Escape", "ctrl+q".
    void tasti(const std::vector<std::string>& tasti) const;
    // One object per window, as sway sees it: "app_id" (X11: the class), "name", "focused",
    // "visible", "urgent", "pid", "shell" ("xdg_shell" or "xwayland").
    std::vector<nlohmann::json> finestre() const;
    // The window with this app id, or nothing.
    std::optional<nlohmann::json> finestra(const std::string& appId) const;
    // The window focused by sway, as a user's click on it does: criteria such as app_id="^x$".
    bool attiva(const std::string& criteri) const;
    bool schermata(const std::string& png) const;
    // The keys the focus holder got (its "unicode" numbers, presses only), with --impedisci.
    std::vector<int> tastiDelSegnaposto() const;

    // The fake notification service: its log, one JSON object per call (and per token it sent);
    // the user picking an action (id 0 = the newest).
    std::string fileNotifiche() const { return cartella() + "/notifiche.jsonl"; }
    std::vector<nlohmann::json> notifiche() const;
    bool invocaAzione(unsigned id, const std::string& chiave) const;

private:
    std::vector<std::string> comeUtente(const std::string& programma, const std::vector<std::string>& argomenti) const;
    void ferma();

    OpzioniWayland opzioni_;
    CartellaTemporanea cartella_;
    unsigned uid_ = 0, gid_ = 0;
    bool cambiaUtente_ = false;
    std::string wayland_, display_, bus_;
    std::vector<std::unique_ptr<Processo>> processi_;
};

} // namespace Prova
