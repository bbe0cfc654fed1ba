/*
 * Decides which Qt platform name the app can start on, or explains why none can. The environment
 * is gathered into an Ambiente, scegli walks the candidate names through the checks of a Sonde,
 * and messaggio wraps the resulting reasons into the printed line. A name removed by
 * togliArgomento has an effect on the choice only if the caller stores it in qpa before calling
 * scegli. The real checks run when scegli calls them, not when sondeReali builds them, and a
 * candidate that passes ends the search.
 */
#include "piattaforma.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QPluginLoader>
#include <QStringList>

#include <cstdlib>
#include <dlfcn.h>

#include "lingua.h"

namespace Piattaforma {

namespace {

// Keeps an unset variable (nullopt) apart from one set to an empty string. The text is copied
// because getenv's buffer can change with later changes to the environment.
std::optional<std::string> variabile(const char* nome) {
    const char* v = std::getenv(nome);
    if (!v) return std::nullopt;
    return std::string(v);
}

// An empty variable counts as unset here, so DISPLAY="" means no X display.
bool piena(const std::optional<std::string>& v) { return v && !v->empty(); }

// Empty pieces are dropped: "wayland;;xcb" gives two names, and ";" gives none.
std::vector<std::string> dividi(const std::string& s, char sep) {
    std::vector<std::string> r;
    size_t inizio = 0;
    // With "xcb;" the start ends up equal to the size; substr accepts that position and yields an
    // empty piece, which is dropped.
    while (inizio <= s.size()) {
        const size_t fine = s.find(sep, inizio);
        std::string pezzo = s.substr(inizio, fine == std::string::npos ? std::string::npos : fine - inizio);
        if (!pezzo.empty()) r.push_back(std::move(pezzo));
        if (fine == std::string::npos) break;
        inizio = fine + 1;
    }
    return r;
}

// Converts ASCII letters only, so the result does not depend on the locale.
std::string minuscolo(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

std::string virgolette(const std::string& s) { return L("«" + s + "»", "\"" + s + "\""); }

// Why the plugin named `chiave` cannot be used, or "" when it can.
std::string senzaModulo(const std::string& chiave, const Sonde& s) {
    if (s.modulo(chiave)) return "";
    std::string motivo = L("manca il modulo di Qt per la piattaforma ", "Qt's platform plugin ") + virgolette(chiave);
    // A prefix test, so keys such as "wayland-egl" get the same package hint.
    if (chiave.rfind("wayland", 0) == 0)
        motivo += L(" (su Debian: qt6-wayland)", " is not installed (Debian: qt6-wayland)");
    else
        motivo += L("", " is not installed");
    return motivo;
}

} // namespace

Ambiente ambienteDelProcesso() {
    Ambiente a;
    a.qpa = variabile("QT_QPA_PLATFORM");
    a.waylandDisplay = variabile("WAYLAND_DISPLAY");
    a.tipoSessione = variabile("XDG_SESSION_TYPE");
    a.display = variabile("DISPLAY");
    return a;
}

bool sessioneWayland(const Ambiente& a) {
    // Either sign is enough: a non-empty WAYLAND_DISPLAY counts even when the session type says
    // otherwise.
    return piena(a.waylandDisplay) || (a.tipoSessione && minuscolo(*a.tipoSessione) == "wayland");
}

bool sessioneWayland() { return sessioneWayland(ambienteDelProcesso()); }

Scelta scegli(const Ambiente& a, const Sonde& s) {
    std::vector<std::string> candidate;
    // A named platform replaces the session's list entirely. With qpa "wayland" in a Wayland
    // session, xcb is not tried as a fallback.
    if (piena(a.qpa))
        candidate = dividi(*a.qpa, ';');
    else if (sessioneWayland(a))
        candidate = {"wayland", "xcb"};
    else
        candidate = {"xcb"};
    // A qpa of ";" is not empty yet splits into nothing. Without this the loop would not run and
    // the failure would carry no reason.
    if (candidate.empty()) candidate = {"xcb"};

    // Nothing to show windows on, and nobody asked for a platform that needs no display.
    if (!piena(a.qpa) && !piena(a.display) && !sessioneWayland(a))
        return {"", L("nessuno schermo (né WAYLAND_DISPLAY né DISPLAY sono impostati)",
                      "no display (neither WAYLAND_DISPLAY nor DISPLAY is set)")};

    std::vector<std::string> motivi;
    for (const std::string& c : candidate) {
        // "name:option:option": Qt's own form; the options are Qt's business.
        const std::string chiave = minuscolo(c.substr(0, c.find(':')));
        // An empty reason means the candidate is still good. The display checks below run only in
        // that case, so a missing plugin is reported alone and no connection is attempted for it.
        std::string motivo = senzaModulo(chiave, s);
        if (motivo.empty() && chiave.rfind("wayland", 0) == 0 && !s.wayland()) {
            // Used for the message only: "wayland-0" is the name libwayland falls back to when
            // WAYLAND_DISPLAY is unset.
            const std::string nome = piena(a.waylandDisplay) ? *a.waylandDisplay : "wayland-0";
            motivo = L("il display Wayland " + virgolette(nome) + " non risponde",
                       "the Wayland display " + virgolette(nome) + " does not answer");
        }
        // Keys other than xcb and the wayland ones, such as offscreen, need nothing beyond their
        // plugin.
        if (motivo.empty() && chiave == "xcb") {
            if (!piena(a.display))
                motivo = L("DISPLAY non è impostato", "DISPLAY is not set");
            else if (!s.x())
                motivo = L("il display X " + virgolette(*a.display) + " non risponde",
                           "the X display " + virgolette(*a.display) + " does not answer");
        }
        // Returns the candidate as written, options included, not the lowercased key used for the
        // checks.
        if (motivo.empty()) return {c, ""};
        motivi.push_back(std::move(motivo));
    }
    // Reasons are joined in the order tried, for example: the Wayland display "wayland-1" does not
    // answer; DISPLAY is not set.
    std::string tutti;
    for (const auto& m : motivi) tutti += (tutti.empty() ? "" : "; ") + m;
    return {"", tutti};
}

std::string messaggio(const std::string& motivo) {
    return L("Sentora ha bisogno di una sessione desktop: ", "Sentora needs a desktop session: ") + motivo;
}

// Starts after the program name at index 0. Every complete pair is removed and the last one wins:
// app -platform xcb -platform offscreen leaves app and returns offscreen. A final "-platform" with
// no value stays in the list.
std::optional<std::string> togliArgomento(std::vector<std::string>& argomenti) {
    std::optional<std::string> nome;
    for (size_t i = 1; i < argomenti.size();) {
        if ((argomenti[i] == "-platform" || argomenti[i] == "--platform") && i + 1 < argomenti.size()) {
            nome = argomenti[i + 1];
            // The index is not advanced, because the argument after the pair has moved into its
            // place.
            argomenti.erase(argomenti.begin() + static_cast<long>(i), argomenti.begin() + static_cast<long>(i) + 2);
        } else {
            ++i;
        }
    }
    return nome;
}

Sonde sondeReali() {
    Sonde s;
    s.modulo = [](const std::string& chiave) {
        // Where Qt looks: QT_QPA_PLATFORM_PLUGIN_PATH, then "platforms" below each library path.
        // The plugins' metadata is read from the files; no plugin is loaded.
        QStringList cartelle;
        if (const QString p = qEnvironmentVariable("QT_QPA_PLATFORM_PLUGIN_PATH"); !p.isEmpty()) cartelle << p;
        for (const QString& p : QCoreApplication::libraryPaths()) cartelle << p + QStringLiteral("/platforms");
        const QString cercata = QString::fromStdString(chiave);
        auto offre = [&cercata](const QString& file) {
            const QJsonObject m = QPluginLoader(file).metaData();
            // Turns away plugins of other kinds and files that are not plugins, whose metadata is
            // empty. Only the start is compared, so a version at the end of the identifier does
            // not matter.
            if (!m.value(QStringLiteral("IID")).toString().startsWith(
                    QStringLiteral("org.qt-project.Qt.QPA.QPlatformIntegrationFactoryInterface")))
                return false;
            const QJsonArray chiavi = m.value(QStringLiteral("MetaData")).toObject().value(QStringLiteral("Keys")).toArray();
            for (const auto& k : chiavi)
                if (k.toString().compare(cercata, Qt::CaseInsensitive) == 0) return true;
            return false;
        };
        // The plugin under its usual name first (libqxcb.so for xcb): one file read at launch
        // instead of every plugin's, which Qt reads again itself a moment later.
        for (const QString& c : cartelle)
            if (const QString f = c + QStringLiteral("/libq") + cercata.toLower() + QStringLiteral(".so");
                QFileInfo::exists(f) && offre(f))
                return true;
        // A key may be served by a file with another name, so every file's metadata is searched
        // before answering no.
        for (const QString& c : cartelle) {
            const QDir d(c);
            for (const QString& f : d.entryList(QDir::Files))
                if (offre(d.absoluteFilePath(f))) return true;
        }
        return false;
    };
    s.wayland = [] {
        // A socket handed over by the compositor can be used once only: it is Qt's to take.
        if (std::getenv("WAYLAND_SOCKET")) return true;
        // The library the Wayland plugin itself is linked with; without it the plugin cannot load.
        void* lib = dlopen("libwayland-client.so.0", RTLD_NOW | RTLD_LOCAL);
        // The library is opened at run time, so a system without it gets a negative answer here.
        if (!lib) return false;
        using Connetti = void* (*)(const char*);
        using Chiudi = void (*)(void*);
        auto connetti = reinterpret_cast<Connetti>(dlsym(lib, "wl_display_connect"));
        auto chiudi = reinterpret_cast<Chiudi>(dlsym(lib, "wl_display_disconnect"));
        bool ok = false;
        if (connetti && chiudi)
            if (void* d = connetti(nullptr)) {
                ok = true;
                // The connection was only a test. It is closed before dlclose, while the library's
                // code is still held.
                chiudi(d);
            }
        dlclose(lib);
        return ok;
    };
    s.x = [] {
        void* lib = dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
        if (!lib) return false;
        using Connetti = void* (*)(const char*, int*);
        using Errore = int (*)(void*);
        using Chiudi = void (*)(void*);
        auto connetti = reinterpret_cast<Connetti>(dlsym(lib, "xcb_connect"));
        auto errore = reinterpret_cast<Errore>(dlsym(lib, "xcb_connection_has_error"));
        auto chiudi = reinterpret_cast<Chiudi>(dlsym(lib, "xcb_disconnect"));
        bool ok = false;
        if (connetti && errore && chiudi) {
            // Always a connection object, in an error state when the server refused or is absent.
            void* c = connetti(nullptr, nullptr);
            // A non-null pointer does not prove a connection; only an error code of 0 does.
            ok = c && errore(c) == 0;
            // Connections in an error state must be released through xcb_disconnect too.
            if (c) chiudi(c);
        }
        dlclose(lib);
        return ok;
    };
    return s;
}

} // namespace Piattaforma
