/*
 * Works out where the hook and the app keep their files, and walks the disk for glob patterns
 * under a limit. The data locations are built on dati(), which without its override rests on
 * casa(). The walk is governed by state kept per thread: fissaScadenza() sets a deadline and
 * switches on the memory of names, corrispondenze() gives up and raises a flag once the time is
 * past, and scadenzaRaggiunta() reports that flag until the next fissaScadenza().
 */
#include "corrispondenze.h"
#include "percorsi.h"
#include "protocollo_conferma.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <dirent.h>
#include <fnmatch.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

extern char** environ;

namespace Percorsi {
namespace {

// The home field of the first line of /etc/passwd whose name (or uid) matches. Read
// directly: the hook is linked statically, where the C library's lookups through the
// name-service modules are not available.
std::optional<std::string> voceCasa(const std::string* nome, const uid_t* uid) {
    FILE* f = std::fopen("/etc/passwd", "re");
    if (!f) return std::nullopt;
    std::optional<std::string> trovata;
    char riga[4096];
    while (!trovata && std::fgets(riga, sizeof riga, f)) {
        // name:password:uid:gid:gecos:home:shell
        std::string_view r(riga);
        while (!r.empty() && (r.back() == '\n' || r.back() == '\r')) r.remove_suffix(1);
        // The fields are views into `riga`, which the next fgets() overwrites, so the home is
        // copied out as a string once the line matches.
        std::string_view campi[7];
        size_t n = 0;
        for (size_t da = 0; n < 7;) {
            size_t k = r.find(':', da);
            campi[n++] = r.substr(da, k == std::string_view::npos ? std::string_view::npos : k - da);
            if (k == std::string_view::npos) break;
            da = k + 1;
        }
        if (n < 6 || campi[5].empty()) continue;
        bool giusta = false;
        if (nome) giusta = campi[0] == *nome;
        if (uid) giusta = campi[2] == std::to_string(*uid);
        if (giusta) trovata = std::string(campi[5]);
    }
    std::fclose(f);
    return trovata;
}

std::string casaAccount() {
    uid_t io = getuid();
    // The account's entry wins over HOME, so a changed HOME does not move the home of a listed
    // user; "/" is the last resort.
    if (auto c = voceCasa(nullptr, &io)) return *c;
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
        // Splits at the first "=", so "A=b=c" gives A the value "b=c"; emplace() keeps the first
        // of two entries with the same name.
        r.emplace(voce.substr(0, uguale), voce.substr(uguale + 1));
    }
    return r;
}

namespace {
std::optional<std::string> casaFissata;
}

std::string casa() {
    if (!casaFissata) {
        // An override is normalised, while the account's home is taken as listed. Later changes of
        // SENTORA_CASA have no effect until dimenticaCasaPerProve().
        if (auto v = variabile("SENTORA_CASA")) casaFissata = normale(*v);
        else casaFissata = casaAccount();
    }
    return *casaFissata;
}

namespace {
thread_local std::optional<std::chrono::steady_clock::time_point> scadenzaDisco;
thread_local bool scadenzaDiscoRaggiunta = false;
} // namespace

// A new deadline clears the flag of the previous one. Passing none lifts the limit and forgets the
// remembered names.
void fissaScadenza(std::optional<std::chrono::steady_clock::time_point> scadenza) {
    scadenzaDisco = scadenza;
    scadenzaDiscoRaggiunta = false;
    // one check: the disk it looks at stays as it was
    ricordaNomi(scadenza.has_value());
}

bool oltreScadenza() { return scadenzaDisco && std::chrono::steady_clock::now() > *scadenzaDisco; }
bool scadenzaRaggiunta() { return scadenzaDiscoRaggiunta; }
void segnaScadenzaRaggiunta() { scadenzaDiscoRaggiunta = true; }

std::vector<std::string> corrispondenze(const std::string& modello, size_t massimoVoci, bool& completo,
                                        const std::function<bool(const std::string&)>& utile, bool conPunto) {
    completo = true;
    if (oltreScadenza()) {
        segnaScadenzaRaggiunta();
        completo = false;
        return {};
    }
    auto jolly = [](const std::string& t) { return t.find_first_of("*?[") != std::string::npos; };
    std::vector<std::string> fronte = {"/"};
    size_t letti = 0;
    size_t da = 0;
    while (da <= modello.size() && !fronte.empty()) {
        size_t k = modello.find('/', da);
        std::string parte = modello.substr(da, k == std::string::npos ? std::string::npos : k - da);
        da = k == std::string::npos ? modello.size() + 1 : k + 1;
        if (parte.empty() || parte == ".") continue;
        std::vector<std::string> prossimo;
        for (const std::string& f : fronte) {
            std::string base = f == "/" ? "" : f;
            if (!jolly(parte)) {
                // ".." is resolved on the text, so after a link it gives the folder holding the
                // link, not the parent of its target. `utile` sees intermediate paths too:
                // refusing a folder drops what lies below, so it must accept the ancestors of
                // wanted paths.
                std::string p = parte == ".." ? genitore(f) : base + "/" + parte;
                if (!utile || utile(p)) prossimo.push_back(p);
                continue;
            }
            DIR* d = ::opendir(f.c_str());
            // Not a folder, or not readable: this branch ends and `completo` stays true.
            if (!d) continue;
            while (dirent* e = ::readdir(d)) {
                // Counted across all folders of the walk, including ".", ".." and names that do
                // not match.
                if (++letti > massimoVoci) {
                    completo = false;
                    break;
                }
                // the clock is read once every 256 entries: a walk costs no clock per entry
                if ((letti & 255) == 0 && oltreScadenza()) {
                    segnaScadenzaRaggiunta();
                    completo = false;
                    break;
                }
                std::string nome = e->d_name;
                if (nome == "." || nome == "..") continue;
                // Without `conPunto` a leading dot must be written in the pattern, as in a shell;
                // with it "*" also matches ".git".
                if (::fnmatch(parte.c_str(), nome.c_str(), conPunto ? 0 : FNM_PERIOD) != 0) continue;
                std::string p = base + "/" + nome;
                if (!utile || utile(p)) prossimo.push_back(p);
            }
            ::closedir(d);
            if (!completo) return {};
        }
        fronte = std::move(prossimo);
    }
    std::vector<std::string> r;
    struct stat st;
    // Parts without wildcards were appended untested, so existence is checked here; a dangling
    // link counts. readdir() promises no order, hence the sort.
    for (const std::string& p : fronte)
        if (::lstat(p.c_str(), &st) == 0) r.push_back(p);
    std::sort(r.begin(), r.end());
    return r;
}

std::optional<std::string> casaDi(const std::string& utente) {
    if (utente.empty()) return casa();
    return voceCasa(&utente, nullptr);
}

std::optional<std::string> espandiTildeUtenti(const std::string& parola, const std::string& casa) {
    if (parola.empty() || parola[0] != '~') return parola;
    size_t barra = parola.find('/');
    std::string utente = parola.substr(1, barra == std::string::npos ? std::string::npos : barra - 1);
    if (utente.empty()) return espandiTilde(parola, casa);
    if (utente == "+" || utente == "-") return parola;
    auto suaCasa = voceCasa(&utente, nullptr);
    if (!suaCasa) return std::nullopt;
    if (barra != std::string::npos) suaCasa->append(parola, barra, std::string::npos);
    return suaCasa;
}

void dimenticaCasaPerProve() { casaFissata.reset(); }

std::string casaReale() {
    // Ignores SENTORA_CASA and is worked out once, so dimenticaCasaPerProve() does not touch it.
    static const std::string valore = casaAccount();
    return valore;
}

std::string dati() {
    if (auto v = variabile("SENTORA_DATI")) return *v;
    return casa() + "/.local/share/Sentora";
}

std::string registro() { return dati() + "/registro"; }
std::string erroriHook() { return dati() + "/errori-hook.log"; }
std::string richieste() { return ProtocolloConferma::cartellaRichieste(dati()); }
std::string archivioRichieste() { return ProtocolloConferma::archivioRichieste(dati()); }
std::string appViva() { return ProtocolloConferma::fileVivo(dati()); }
std::string rete() {
    if (auto v = variabile("SENTORA_RETE")) return *v;
    return dati() + "/rete";
}
std::string backupConfigurazioni() { return dati() + "/backup-configurazioni"; }
std::string regolePersonali() { return dati() + "/regole.json"; }
std::string regoleCompilate() { return dati() + "/regole-compilate.bin"; }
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
    // For "/opt/x/bin/app" this gives "/opt/x/Resources".
    if (!exe.empty()) r.push_back(normale(genitore(exe) + "/../Resources"));
    return r;
}

std::optional<std::string> fileRegole() {
    struct stat st;
    // stat (not lstat): a link to nowhere is no rules file.
    auto c_e = [&](const std::string& p) { return !p.empty() && ::stat(p.c_str(), &st) == 0; };
    // An override naming a file that is not there falls through to the next place instead of
    // failing.
    if (auto v = variabile("SENTORA_REGOLE"); v && c_e(*v)) return *v;
    if (std::string p = regolePersonali(); c_e(p)) return p;
    for (const std::string& cartella : cartelleRisorse())
        if (std::string p = cartella + "/regole.json"; c_e(p)) return p;
    return std::nullopt;
}

std::string leggibile(const std::string& p) {
    if (auto progetti = variabile("SENTORA_CARTELLA_PROGETTI")) {
        // Tested before the home, since the projects folder may lie inside it. With the variable
        // at "/srv/p", "/srv/p/a" shows as "~/Projects/a"; the added slash keeps "/srv/pq" out.
        if (p == *progetti || p.rfind(*progetti + "/", 0) == 0) {
            std::string r = "~/Projects";
            r.append(p, progetti->size(), std::string::npos);
            return r;
        }
    }
    std::string c = casa();
    // The home itself is "~" too: the window names the folder a protected one lies in, and
    // that is often the home.
    if (p == c) return "~";
    // With a home of "/" the prefix is "//", so normalised paths below it are shown whole.
    if (p.rfind(c + "/", 0) == 0) {
        std::string r = "~";
        r.append(p, c.size(), std::string::npos);
        return r;
    }
    return p;
}

std::string assoluto(const std::string& percorso, const std::string& base) {
    // An empty path ends up as `base` itself; "~name" is not expanded and counts as a relative
    // name.
    std::string p = espandiTilde(percorso, casaReale());
    if (p.empty() || p[0] != '/') p = base + "/" + p;
    return normale(p);
}

} // namespace Percorsi
