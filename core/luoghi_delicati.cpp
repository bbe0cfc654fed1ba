/*
 * Sorts an absolute path into the kind of delicate place it belongs to, from shell startup files
 * and keys to git hooks. genere tries the rules of each home folder through inCasa, then the
 * system's cron places, then names that count wherever they appear; the first match wins, so the
 * order of the tests decides between overlapping places. The path is compared as given, and the
 * exact comparisons need it already in normal form. avvio then groups some of the kinds.
 */
#include "luoghi_delicati.h"

#include <vector>

#include "percorsi.h"
#include "testo.h"

namespace LuoghiDelicati {
namespace {

// An empty folder contains nothing, whatever Percorsi::dentro would make of it.
bool sotto(const std::string& p, const std::string& cartella) {
    return !cartella.empty() && Percorsi::dentro(p, cartella);
}

// A component of the path equals `nome`.
bool haParte(const std::string& p, const char* nome) {
    // Whole components are compared, so "/r/.husky-old/x" does not match ".husky".
    for (const std::string& parte : Testo::dividi(p, '/'))
        if (parte == nome) return true;
    return false;
}

// `h` comes normalised and longer than "/", so names can be appended directly. Genere::nessuno
// lets the caller go on to its other rules.
Genere inCasa(const std::string& p, const std::string& h) {
    const std::string conf = [&] {
        auto x = Percorsi::variabile("XDG_CONFIG_HOME");
        // An empty or relative value is ignored, as the XDG base directory rules ask, and the
        // default under `h` is used.
        return x && !x->empty() && (*x)[0] == '/' ? Percorsi::normale(*x) : h + "/.config";
    }();
    const std::string dati = [&] {
        auto x = Percorsi::variabile("XDG_DATA_HOME");
        return x && !x->empty() && (*x)[0] == '/' ? Percorsi::normale(*x) : h + "/.local/share";
    }();
    // These files count only directly in the home: the same name in a subfolder does not match.
    for (const char* f : {".bashrc", ".bash_profile", ".bash_login", ".bash_logout", ".profile", ".zshrc", ".zshenv",
                          ".zprofile", ".zlogin", ".zlogout", ".kshrc", ".mkshrc", ".cshrc", ".tcshrc", ".login",
                          ".logout", ".xprofile", ".xsession", ".xsessionrc", ".xinitrc", ".xserverrc"})
        if (p == h + "/" + f) return Genere::avvioShell;
    for (const std::string& c : {h + "/.bashrc.d", h + "/.profile.d", h + "/.zshrc.d", conf + "/fish", conf + "/zsh",
                                 conf + "/bash"})
        if (sotto(p, c)) return Genere::avvioShell;
    if (sotto(p, conf + "/autostart")) return Genere::autostart;
    if (sotto(p, conf + "/systemd/user") || sotto(p, dati + "/systemd/user")) return Genere::unitaUtente;
    if (sotto(p, conf + "/environment.d") || p == h + "/.pam_environment") return Genere::ambienteSessione;
    if (sotto(p, h + "/.local/bin") || sotto(p, h + "/bin") || sotto(p, dati + "/claude"))
        return Genere::programmiUtente;
    if (p == h + "/.claude.json") return Genere::impostazioniAgente;
    for (const char* c : {"/.ssh", "/.gnupg", "/.aws", "/.kube", "/.docker", "/.password-store", "/.pki",
                          "/.config/gh"})
        if (sotto(p, h + c)) return Genere::chiavi;
    // Single files, so compared whole, unlike the folders above, which cover what is inside them.
    for (const char* f : {"/.netrc", "/.git-credentials", "/.npmrc", "/.pypirc"})
        if (p == h + f) return Genere::chiavi;
    return Genere::nessuno;
}

} // namespace

Genere genere(const std::string& percorso) {
    if (percorso.empty() || percorso[0] != '/') return Genere::nessuno;
    std::vector<std::string> case_ = {Percorsi::normale(Percorsi::casa())};
    // The second home is added only when it differs, so the same rules do not run twice.
    if (std::string r = Percorsi::normale(Percorsi::casaReale()); r != case_[0]) case_.push_back(r);
    // A home of "/" is skipped, since it would hold every absolute path.
    for (const std::string& h : case_)
        if (h.size() > 1 && sotto(percorso, h))
            if (Genere g = inCasa(percorso, h); g != Genere::nessuno) return g;
    if (sotto(percorso, "/var/spool/cron") || sotto(percorso, "/etc/cron.d") || percorso == "/etc/crontab")
        return Genere::crontab;
    // Anywhere: a repository's hooks, direnv's file, an agent's settings of a project.
    if (Testo::contiene(percorso + "/", "/.git/hooks/") || haParte(percorso, ".githooks") || haParte(percorso, ".husky"))
        return Genere::gitHook;
    if (Percorsi::ultimo(percorso) == ".envrc") return Genere::direnv;
    // Home paths get here too: with home /home/u, "/home/u/.claude/x" matches nothing in inCasa
    // and is recognised by its component.
    for (const char* c : {".claude", ".codex", ".cursor", ".gemini"})
        if (haParte(percorso, c)) return Genere::impostazioniAgente;
    return Genere::nessuno;
}

bool avvio(Genere g) {
    return g == Genere::avvioShell || g == Genere::autostart || g == Genere::unitaUtente ||
           g == Genere::ambienteSessione || g == Genere::crontab;
}

} // namespace LuoghiDelicati
