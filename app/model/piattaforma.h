#pragma once
// Which of Qt's platforms the app starts on, decided before QApplication exists: Qt aborts the
// whole process (SIGABRT, its own generic message) when no platform it tries can start, so the
// app looks first and, when nothing can start, says in one line of its own why.
//
// The platforms tried, in order: those of QT_QPA_PLATFORM (or of a "-platform" argument) when
// the user names them; otherwise, in a Wayland session (WAYLAND_DISPLAY set, or
// XDG_SESSION_TYPE=wayland) the native Wayland platform first and X11 (XWayland) after it, and
// X11 alone elsewhere. A platform can start when Qt has its plugin and, for Wayland and X11,
// when the display answers.
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Piattaforma {

// What the choice reads from the process.
struct Ambiente {
    std::optional<std::string> qpa;            // QT_QPA_PLATFORM, or the "-platform" argument
    std::optional<std::string> waylandDisplay; // WAYLAND_DISPLAY
    std::optional<std::string> tipoSessione;   // XDG_SESSION_TYPE
    std::optional<std::string> display;        // DISPLAY
};

// The checks, behind a seam so that the choice is tested without displays.
struct Sonde {
    std::function<bool(const std::string& chiave)> modulo; // Qt has a platform plugin with this key
    std::function<bool()> wayland;                          // the Wayland display accepts a client
    std::function<bool()> x;                                // the X display accepts a client
};

struct Scelta {
    std::string piattaforma; // as Qt takes it ("wayland", "xcb", "offscreen:…"); empty on failure
    std::string motivo;      // why nothing can start, in the process language; empty on success
};

Ambiente ambienteDelProcesso();
Sonde sondeReali();

// True in a Wayland session, whatever platform Qt runs on there (natively or through XWayland).
bool sessioneWayland(const Ambiente& a);
bool sessioneWayland();

Scelta scegli(const Ambiente& a, const Sonde& s);

// The one line printed when nothing can start.
std::string messaggio(const std::string& motivo);

// Takes a "-platform NAME" pair out of the arguments: NAME, or nothing when there is none.
std::optional<std::string> togliArgomento(std::vector<std::string>& argomenti);

} // namespace Piattaforma
