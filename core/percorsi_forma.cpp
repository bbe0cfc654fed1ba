// The path operations that read no environment: shared by the core, the observer and
// the app through the base library.
#include "percorsi.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <glob.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Percorsi {

std::string cartellaCorrente() {
    char buffer[PATH_MAX];
    if (getcwd(buffer, sizeof buffer)) return buffer;
    return "/";
}

std::string reale(const std::string& percorso) {
    char b[PATH_MAX];
    return ::realpath(percorso.c_str(), b) ? std::string(b) : std::string();
}

std::vector<std::string> espandi(const std::string& modello) {
    std::vector<std::string> r;
    glob_t g{};
    if (::glob(modello.c_str(), 0, nullptr, &g) == 0)
        for (size_t i = 0; i < g.gl_pathc; ++i) r.emplace_back(g.gl_pathv[i]);
    ::globfree(&g);
    return r;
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

std::string espandiTilde(const std::string& parola, const std::string& casa) {
    if (parola == "~") return casa;
    if (parola.size() < 2 || parola[0] != '~' || parola[1] != '/') return parola;
    std::string r = casa == "/" ? std::string() : casa;
    r.append(parola, 1, std::string::npos);
    return r;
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
