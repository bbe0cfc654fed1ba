#include "percorsi.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

extern char** environ;

namespace Percorsi {
namespace {

std::string casaAccount() {
    struct passwd pw;
    struct passwd* esito = nullptr;
    char buffer[4096];
    if (getpwuid_r(getuid(), &pw, buffer, sizeof buffer, &esito) == 0 && esito && esito->pw_dir &&
        *esito->pw_dir)
        return esito->pw_dir;
    if (const char* h = std::getenv("HOME"); h && *h) return h;
    return "/";
}

std::string eseguibile() {
    char buffer[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return {};
    return std::string(buffer, static_cast<size_t>(n));
}

} // namespace

std::optional<std::string> variabile(const char* nome) {
    const char* v = std::getenv(nome);
    if (!v || !*v) return std::nullopt;
    return std::string(v);
}

std::map<std::string, std::string> ambiente() {
    std::map<std::string, std::string> r;
    for (char** e = environ; e && *e; ++e) {
        std::string voce(*e);
        size_t uguale = voce.find('=');
        if (uguale == std::string::npos) continue;
        r.emplace(voce.substr(0, uguale), voce.substr(uguale + 1));
    }
    return r;
}

namespace {
std::optional<std::string> casaFissata;
}

std::string casa() {
    if (!casaFissata) {
        if (auto v = variabile("SENTORA_CASA")) casaFissata = normale(*v);
        else casaFissata = casaAccount();
    }
    return *casaFissata;
}

void dimenticaCasaPerProve() { casaFissata.reset(); }

std::string casaReale() {
    static const std::string valore = casaAccount();
    return valore;
}

std::string dati() {
    if (auto v = variabile("SENTORA_DATI")) return *v;
    return casa() + "/.local/share/Sentora";
}

std::string registro() { return dati() + "/registro"; }
std::string erroriHook() { return dati() + "/errori-hook.log"; }
std::string richieste() { return dati() + "/richieste"; }
std::string archivioRichieste() { return dati() + "/richieste/archivio"; }
std::string appViva() { return dati() + "/app-vivo"; }
std::string rete() {
    if (auto v = variabile("SENTORA_RETE")) return *v;
    return dati() + "/rete";
}
std::string backupConfigurazioni() { return dati() + "/backup-configurazioni"; }
std::string regolePersonali() { return dati() + "/regole.json"; }
std::string strutturaCursor() { return dati() + "/struttura-cursor.log"; }
std::string cartellaProgetti() {
    if (auto v = variabile("SENTORA_CARTELLA_PROGETTI")) return *v;
    return casa() + "/Projects";
}
std::string radiceProtetta() {
    if (auto v = variabile("SENTORA_PROGETTI")) return *v;
    return casa();
}

std::vector<std::string> cartelleRisorse() {
    std::vector<std::string> r;
    std::string exe = eseguibile();
    if (!exe.empty()) r.push_back(normale(genitore(exe) + "/../Resources"));
    return r;
}

std::optional<std::string> fileRegole() {
    struct stat st;
    // stat (not lstat): a link to nowhere is no rules file.
    auto c_e = [&](const std::string& p) { return !p.empty() && ::stat(p.c_str(), &st) == 0; };
    if (auto v = variabile("SENTORA_REGOLE"); v && c_e(*v)) return *v;
    if (std::string p = regolePersonali(); c_e(p)) return p;
    for (const std::string& cartella : cartelleRisorse())
        if (std::string p = cartella + "/regole.json"; c_e(p)) return p;
    return std::nullopt;
}

std::string leggibile(const std::string& p) {
    if (auto progetti = variabile("SENTORA_CARTELLA_PROGETTI")) {
        if (p == *progetti || p.rfind(*progetti + "/", 0) == 0) {
            std::string r = "~/Projects";
            r.append(p, progetti->size(), std::string::npos);
            return r;
        }
    }
    std::string c = casa();
    if (p.rfind(c + "/", 0) == 0) {
        std::string r = "~";
        r.append(p, c.size(), std::string::npos);
        return r;
    }
    return p;
}

std::string assoluto(const std::string& percorso, const std::string& base) {
    std::string p = percorso;
    if (p == "~" || p.rfind("~/", 0) == 0) p = casaReale().append(p, 1, std::string::npos);
    if (p.empty() || p[0] != '/') p = base + "/" + p;
    return normale(p);
}

} // namespace Percorsi
