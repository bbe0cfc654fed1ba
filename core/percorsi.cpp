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

std::string cartellaCorrente() {
    char buffer[PATH_MAX];
    if (getcwd(buffer, sizeof buffer)) return buffer;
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

void assicura(const std::string& cartella) {
    if (cartella.empty()) return;
    std::string p = cartella;
    // Walk down from the root so every missing parent gets 0700 too.
    size_t da = 1;
    while (true) {
        size_t barra = p.find('/', da);
        std::string parte = p.substr(0, barra);
        if (!parte.empty() && ::mkdir(parte.c_str(), 0700) != 0 && errno != EEXIST) return;
        if (barra == std::string::npos) break;
        da = barra + 1;
    }
}

std::string normale(const std::string& percorso) {
    std::string p = percorso;
    if (p.empty() || p[0] != '/') p = cartellaCorrente() + "/" + p;
    std::vector<std::string> parti;
    for (const std::string& parte : [&] {
             std::vector<std::string> v;
             size_t da = 0;
             while (da <= p.size()) {
                 size_t a = p.find('/', da);
                 if (a == std::string::npos) a = p.size();
                 v.push_back(p.substr(da, a - da));
                 da = a + 1;
             }
             return v;
         }()) {
        if (parte.empty() || parte == ".") continue;
        if (parte == "..") {
            if (!parti.empty()) parti.pop_back();
            continue;
        }
        parti.push_back(parte);
    }
    std::string r;
    for (const std::string& parte : parti) r += "/" + parte;
    return r.empty() ? "/" : r;
}

std::string assoluto(const std::string& percorso, const std::string& base) {
    std::string p = percorso;
    if (p == "~" || p.rfind("~/", 0) == 0) p = casaReale().append(p, 1, std::string::npos);
    if (p.empty() || p[0] != '/') p = base + "/" + p;
    return normale(p);
}

bool esiste(const std::string& percorso) {
    struct stat st;
    return !percorso.empty() && ::lstat(percorso.c_str(), &st) == 0;
}

std::string genitore(const std::string& p) {
    size_t barra = p.find_last_of('/');
    if (barra == std::string::npos) return ".";
    if (barra == 0) return "/";
    return p.substr(0, barra);
}

std::string ultimo(const std::string& p) {
    size_t barra = p.find_last_of('/');
    return barra == std::string::npos ? p : p.substr(barra + 1);
}

bool dentro(const std::string& p, const std::string& cartella) {
    if (cartella == "/") return !p.empty() && p[0] == '/';
    return p == cartella || p.rfind(cartella + "/", 0) == 0;
}

} // namespace Percorsi
