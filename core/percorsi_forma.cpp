// The path operations that read no environment: shared by the core, the observer and
// the app through the base library.
#include "percorsi.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <glob.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Percorsi {

std::string cartellaCorrente() {
    char buffer[PATH_MAX];
    if (getcwd(buffer, sizeof buffer)) return buffer;
    return "/";
}

namespace {

// What a name on disk is, as reale() found it.
struct Nome {
    enum Tipo { manca, cartella, altro, collegamento } tipo = manca;
    std::string bersaglio;
};
thread_local bool ricordo = false;
thread_local std::unordered_map<std::string, Nome> nomi;

const Nome& nome(const std::string& p) {
    auto it = nomi.find(p);
    if (it != nomi.end()) return it->second;
    Nome n;
    struct stat st;
    if (::lstat(p.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            n.tipo = Nome::cartella;
        } else if (S_ISLNK(st.st_mode)) {
            char b[PATH_MAX];
            ssize_t k = ::readlink(p.c_str(), b, sizeof b);
            if (k > 0 && static_cast<size_t>(k) < sizeof b) {
                n.tipo = Nome::collegamento;
                n.bersaglio.assign(b, static_cast<size_t>(k));
            }
        } else {
            n.tipo = Nome::altro;
        }
    }
    if (nomi.size() > 4096) nomi.clear();
    return nomi.emplace(p, std::move(n)).first->second;
}

// realpath() through the names already seen: the same answer, fewer questions to the disk.
std::string realeRicordato(const std::string& percorso) {
    if (percorso.empty()) return std::string();
    std::string inizio = percorso[0] == '/' ? percorso : cartellaCorrente() + "/" + percorso;
    std::vector<std::string> resto; // still to walk, the next at the back
    auto metti = [&resto](std::string_view p) {
        std::vector<std::string> parti;
        for (size_t i = 0; i < p.size();) {
            size_t j = std::min(p.find('/', i), p.size());
            if (j > i) parti.emplace_back(p.substr(i, j - i));
            i = j + 1;
        }
        resto.insert(resto.end(), std::make_move_iterator(parti.rbegin()), std::make_move_iterator(parti.rend()));
    };
    metti(inizio);
    // a final "/" asks for a folder
    bool cartellaChiesta = inizio.size() > 1 && inizio.back() == '/';
    std::string fatto; // "" for "/"
    Nome::Tipo ultimo = Nome::cartella;
    int salti = 0;
    while (!resto.empty()) {
        std::string parte = std::move(resto.back());
        resto.pop_back();
        if (parte == ".") continue;
        if (parte == "..") {
            size_t barra = fatto.rfind('/');
            fatto = barra == std::string::npos ? std::string() : fatto.substr(0, barra);
            ultimo = Nome::cartella;
            continue;
        }
        std::string prossimo = fatto + "/" + parte;
        const Nome& n = nome(prossimo);
        if (n.tipo == Nome::manca) return std::string();
        if (n.tipo == Nome::collegamento) {
            if (++salti > 40) return std::string();
            if (n.bersaglio[0] == '/') fatto.clear();
            metti(n.bersaglio);
            continue;
        }
        // only a folder has names below it
        if (n.tipo == Nome::altro && !resto.empty()) return std::string();
        ultimo = n.tipo;
        fatto = std::move(prossimo);
    }
    if (cartellaChiesta && ultimo != Nome::cartella) return std::string();
    return fatto.empty() ? std::string("/") : fatto;
}

} // namespace

void ricordaNomi(bool acceso) {
    ricordo = acceso;
    nomi.clear();
}

bool ricordaNomi() { return ricordo; }

namespace {
thread_local int passateAperte = 0;
thread_local unsigned long passataAttuale = 0, ultimaPassata = 0;
thread_local bool ricordoPrima = false;
} // namespace

Passata::Passata() {
    if (passateAperte++ > 0) return;
    passataAttuale = ++ultimaPassata;
    ricordoPrima = ricordo;
    if (!ricordo) ricordaNomi(true);
}

Passata::~Passata() {
    if (--passateAperte > 0) return;
    passataAttuale = 0;
    if (!ricordoPrima) ricordaNomi(false);
}

unsigned long Passata::inCorso() { return passataAttuale; }

std::string reale(const std::string& percorso) {
    if (ricordo) return realeRicordato(percorso);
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
    // Most paths come in normal form already: absolute, no empty, "." or ".." part, no slash
    // at the end. Those are their own answer.
    if (percorso.size() > 1 && percorso[0] == '/' && percorso.back() != '/') {
        bool giaNormale = true;
        for (size_t i = percorso.find('/'); giaNormale && i != std::string::npos; i = percorso.find('/', i + 1)) {
            const std::string_view resto = std::string_view(percorso).substr(i + 1);
            giaNormale = !resto.empty() && resto[0] != '/' &&
                         !(resto[0] == '.' && (resto.size() == 1 || resto[1] == '/' ||
                                               (resto[1] == '.' && (resto.size() == 2 || resto[2] == '/'))));
        }
        if (giaNormale) return percorso;
    }
    std::string unito;
    if (percorso.empty() || percorso[0] != '/') unito = cartellaCorrente() + "/" + percorso;
    const std::string& p = unito.empty() ? percorso : unito;
    // One pass, the result built in place: empty names and "." dropped, ".." taking back the
    // name before it (a check normalises many paths, and each allocation costs).
    std::string r;
    r.reserve(p.size());
    for (size_t da = 0; da <= p.size();) {
        size_t a = p.find('/', da);
        if (a == std::string::npos) a = p.size();
        std::string_view parte(p.data() + da, a - da);
        da = a + 1;
        if (parte.empty() || parte == ".") continue;
        if (parte == "..") {
            if (!r.empty()) r.resize(r.rfind('/'));
            continue;
        }
        r += '/';
        r += parte;
    }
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
    // Equal, or the folder then a slash: compared in place, no text made.
    return p.size() >= cartella.size() && p.compare(0, cartella.size(), cartella) == 0 &&
           (p.size() == cartella.size() || p[cartella.size()] == '/');
}

} // namespace Percorsi
