// What an action touches (paths with a gesture) and which protected folders it hits.
#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <fnmatch.h>
#include <string_view>
#include <unordered_set>
#include <glob.h>
#include <map>
#include <mutex>
#include "cartelle_protette.h"
#include "lessico.h"
#include "corrispondenze.h"
#include "file.h"
#include "percorsi.h"
#include "rischio.h"
#include "testo.h"
#include "tocchi.h"

namespace CartelleProtette {
namespace {

// Tools whose file paths are read, or deleted; every other tool changes them.
constexpr std::array<std::string_view, 11> strumentiLettura = {
    "Read", "Grep", "Glob", "LS", "NotebookRead", "view_file", "read_file", "list_dir",
    "find_by_name", "grep_search", "codebase_search"};
constexpr std::array<std::string_view, 2> strumentiCancellazione = {"Delete", "delete_file"};
template <size_t N>
bool tra(const std::array<std::string_view, N>& insieme, std::string_view nome) {
    for (std::string_view v : insieme)
        if (v == nome) return true;
    return false;
}


Gesto piuForte(Gesto a, Gesto b) { return static_cast<int>(a) >= static_cast<int>(b) ? a : b; }

} // namespace


std::optional<std::string> espandi(const std::string& parola, const std::string& base) {
    std::string p = parola;
    if (Testo::iniziaCon(p, "${HOME}")) p = Percorsi::casa() + p.substr(7);
    if (Testo::iniziaCon(p, "$HOME")) p = Percorsi::casa() + p.substr(5);
    p = Percorsi::espandiTilde(p, Percorsi::casa());
    if (Testo::haUnoDi(p, "$`")) return std::nullopt;
    if (size_t glob = p.find_first_of("*?["); glob != std::string::npos) {
        std::string padre = Percorsi::genitore(p.substr(0, glob) + "x");
        p = padre.empty() ? "." : padre;
    }
    if (p.empty() || p[0] != '/') p = base + "/" + p;
    return Percorsi::normale(p);
}

namespace {

// Names that the key-file pattern knows, to test a glob's last component against.
const std::vector<std::string>& nomiSegretiDiProva() {
    static const std::vector<std::string> nomi = {
        ".env", ".env.local", ".env.production", ".netrc", ".pgpass", ".npmrc", ".pypirc", "id_rsa",
        "id_ed25519", "id_ecdsa", "id_dsa", "key.pem", "cert.p12", "cert.pfx", "login.keychain",
        "login.keychain-db", "private.key", "server.key", "tls.key", "ssl.key", "credentials",
        "credentials.json", "auth.json", "sftp-config.json", "secret.json", "secrets.json",
        "secrets.yaml", "secrets.yml", "secrets.toml"};
    return nomi;
}

bool jolly(std::string_view p) { return Testo::haUnoDi(p, "*?["); }

// The first `n` components of an absolute path ("/a/b/c", 2 -> "/a/b").
std::string primiComponenti(const std::string& p, size_t n) {
    size_t k = 0;
    for (size_t i = 1; i <= p.size(); ++i)
        if (i == p.size() || p[i] == '/') {
            if (++k == n) return p.substr(0, i);
        }
    return p;
}

size_t componenti(const std::string& p) { return static_cast<size_t>(std::count(p.begin(), p.end(), '/')); }

} // namespace

std::vector<std::string> espandiTutti(const std::string& parola, const std::string& base, size_t massimo) {
    auto cartella = espandi(parola, base);
    if (!cartella) return {};
    std::string p = parola;
    if (Testo::iniziaCon(p, "${HOME}")) p = Percorsi::casa() + p.substr(7);
    else if (Testo::iniziaCon(p, "$HOME")) p = Percorsi::casa() + p.substr(5);
    p = Percorsi::espandiTilde(p, Percorsi::casa());
    if (!jolly(p)) return {*cartella};
    if (p.empty() || p[0] != '/') p = base + "/" + p;
    std::string modello = Percorsi::normale(p);

    bool completo = true;
    std::vector<std::string> r = Percorsi::corrispondenze(modello, 20000, completo);
    if (r.size() > massimo) r.clear();
    if (!r.empty()) return r;
    // Nothing there yet: the folder it lists and what the pattern may reach.
    r.push_back(*cartella);
    std::vector<std::string> altri = raggiungibili(modello);
    r.insert(r.end(), std::make_move_iterator(altri.begin()), std::make_move_iterator(altri.end()));
    return r;
}

std::vector<std::string> raggiungibili(const std::string& modello) {
    std::vector<std::string> r;
    for (const CartellaProtetta& c : elencoInCache())
        for (const std::string& cp : c.percorsi) {
            size_t n = componenti(cp);
            if (n == 0 || componenti(modello) < n) continue;
            std::string testa = primiComponenti(modello, n);
            if (jolly(testa) && ::fnmatch(testa.c_str(), cp.c_str(), FNM_PATHNAME) == 0) r.push_back(cp);
        }
    std::string nome = Percorsi::ultimo(modello);
    if (jolly(nome) && ::fnmatch(nome.c_str(), "notes-2024.txt", FNM_PERIOD) != 0)
        for (const std::string& n : nomiSegretiDiProva())
            if (::fnmatch(nome.c_str(), n.c_str(), FNM_PERIOD) == 0) {
                r.push_back(Percorsi::genitore(modello) + "/" + n);
                break;
            }
    return r;
}

std::vector<Tocco> tocchiNelComando(const std::string& comando, const std::string& cwd) {
    std::vector<Tocco> r;
    // Written and resolved forms alike: a link is a way into a protected folder. A word
    // whose place cannot be known names no folder here; the rules that guard against
    // unknown writes judge those.
    for (const Tocchi::Tocco& t : Tocchi::tocchiDelComando(comando, cwd)) {
        if (t.ignoto) continue;
        // What a copy puts inside its destination matters only where the destination
        // itself lies outside every folder (cp -r x/Documents ~): inside one, the
        // destination already hits it.
        if (t.figlio) {
            const std::string cartella = Percorsi::genitore(t.percorso);
            bool coperta = false;
            for (const CartellaProtetta& c : elencoInCache())
                for (const std::string& p : c.percorsi) coperta = coperta || dentro(cartella, p);
            if (coperta) continue;
        }
        Gesto g = t.tipo == Tocchi::Tipo::cancellare ? Gesto::cancellare
                  : t.tipo == Tocchi::Tipo::scrivere ? Gesto::modificare
                                                     : Gesto::leggere;
        r.push_back(Tocco{t.percorso, g});
    }
    return r;
}

namespace {

std::vector<Tocco> calcolaTocchi(const std::string& strumento, const std::optional<std::string>& comando,
                                 const std::vector<std::string>& file, const std::string& cwd);

// The last touches, kept while a Lessico::Ricordo lives: one check asks for the same
// action's touches twice (Sentora's own files, then the protected folders).
struct UltimiTocchi {
    bool pieno = false;
    std::string strumento, cwd;
    std::optional<std::string> comando;
    std::vector<std::string> file;
    std::vector<Tocco> tocchi;
};
thread_local UltimiTocchi ultimi;

} // namespace

Gesto gestoDelloStrumento(const std::string& strumento) {
    return tra(strumentiLettura, strumento)         ? Gesto::leggere
           : tra(strumentiCancellazione, strumento) ? Gesto::cancellare
                                                    : Gesto::modificare;
}

std::vector<Tocco> tocchi(const std::string& strumento, const std::optional<std::string>& comando,
                          const std::vector<std::string>& file, const std::string& cwd) {
    if (!Lessico::Ricordo::attivo()) {
        ultimi.pieno = false;
        return calcolaTocchi(strumento, comando, file, cwd);
    }
    if (!ultimi.pieno || ultimi.strumento != strumento || ultimi.cwd != cwd || ultimi.comando != comando ||
        ultimi.file != file) {
        ultimi.tocchi = calcolaTocchi(strumento, comando, file, cwd);
        ultimi.strumento = strumento;
        ultimi.cwd = cwd;
        ultimi.comando = comando;
        ultimi.file = file;
        ultimi.pieno = true;
    }
    return ultimi.tocchi;
}

namespace {

std::vector<Tocco> calcolaTocchi(const std::string& strumento, const std::optional<std::string>& comando,
                                 const std::vector<std::string>& file, const std::string& cwd) {
    Gesto gesto = gestoDelloStrumento(strumento);
    std::vector<Tocco> r;
    for (const std::string& f : file) {
        const std::optional<std::string> grezzo = Tocchi::conPuntiPunti(f, cwd);
        for (std::string& p : espandiTutti(f, cwd)) {
            // a link inside the project may lead the tool into a protected folder
            std::optional<std::string> reale = Tocchi::risolvi(grezzo ? *grezzo : p, cwd);
            r.push_back(Tocco{p, gesto});
            if (reale && *reale != p) r.push_back(Tocco{std::move(*reale), gesto});
        }
    }
    if (comando && !comando->empty() && !Testo::iniziaCon(*comando, "apply_patch (")) {
        std::vector<Tocco> delComando = tocchiNelComando(*comando, cwd);
        r.insert(r.end(), std::make_move_iterator(delComando.begin()), std::make_move_iterator(delComando.end()));
    }
    return r;
}

} // namespace

namespace {

template <typename Cartelle, typename Cartella>
std::optional<std::string> libero(const std::string& cwd, const Cartelle& cartelle, Cartella&& diVoce) {
    std::string radice = Controllo::radice(cwd);
    if (radice == "/" || dentro(Percorsi::casa(), radice)) return std::nullopt;
    for (const auto& voce : cartelle) {
        const CartellaProtetta& c = diVoce(voce);
        if (c.id == idPassword) continue;
        for (const std::string& p : c.percorsi)
            if (dentro(p, radice)) return std::nullopt;
    }
    return radice;
}

bool nomeSegreto(const std::string& percorso) { return fileSegreto(percorso); }

bool inUnPercorso(const std::string& percorso, const CartellaProtetta& c) {
    for (const std::string& p : c.percorsi)
        if (dentro(percorso, p)) return true;
    return false;
}

// The store keeps each copy at <store>/<day>/<card>/copia/<original path>: reading a copy
// reads what the original held. A touch of a copy stands for its original; a touch of a
// folder above the copies (the store, a day, a card) for every protected folder that has
// copies below it.
std::vector<Tocco> tocchiDelleCopie(const std::vector<Tocco>& tutti, const std::vector<const CartellaProtetta*>& accese) {
    std::vector<Tocco> r;
    std::vector<std::string> negozi{Percorsi::normale(Percorsi::rete())};
    // The app asks this for every logged action: the store's real place is looked up once
    // per place named. The app reads a past day on a worker while the main thread reads
    // today's, so the memory is shared under a lock.
    static std::mutex chiave;
    static std::map<std::string, std::string> reali;
    std::string reale;
    {
        std::lock_guard<std::mutex> tenuta(chiave);
        auto noto = reali.find(negozi[0]);
        if (noto != reali.end()) reale = noto->second;
    }
    if (reale.empty()) {
        reale = Percorsi::reale(negozi[0]);
        std::lock_guard<std::mutex> tenuta(chiave);
        if (!reale.empty()) reali.emplace(negozi[0], reale); // a store not made yet is looked up again
    }
    if (!reale.empty() && reale != negozi[0]) negozi.push_back(reale);
    for (const Tocco& t : tutti)
        for (const std::string& negozio : negozi) {
            if (!dentro(t.percorso, negozio)) continue;
            std::vector<std::string> parti;
            for (std::string_view resto = std::string_view(t.percorso).substr(negozio.size()); !resto.empty();) {
                if (resto[0] == '/') {
                    resto.remove_prefix(1);
                    continue;
                }
                size_t fine = resto.find('/');
                parti.emplace_back(resto.substr(0, fine));
                resto = fine == std::string_view::npos ? std::string_view() : resto.substr(fine);
            }
            if (parti.size() > 3 && parti[2] == "copia") {
                std::string originale;
                for (size_t i = 3; i < parti.size(); ++i) originale += "/" + parti[i];
                r.push_back(Tocco{originale, t.gesto});
                break;
            }
            if (parti.size() == 3 && parti[2] != "copia") break;
            std::vector<std::string> schede;
            if (parti.size() >= 2) {
                schede.push_back(negozio + "/" + parti[0] + "/" + parti[1]);
            } else {
                std::vector<std::string> giorni;
                if (parti.size() == 1) giorni.push_back(parti[0]);
                else giorni = File::nomi(negozio);
                for (const std::string& g : giorni)
                    for (const std::string& c : File::nomi(negozio + "/" + g)) schede.push_back(negozio + "/" + g + "/" + c);
            }
            for (const std::string& scheda : schede)
                for (const CartellaProtetta* c : accese)
                    for (const std::string& p : c->percorsi)
                        if (Percorsi::esiste(scheda + "/copia" + p)) r.push_back(Tocco{p, t.gesto});
            break;
        }
    return r;
}

} // namespace

std::optional<std::string> progettoLibero(const std::string& cwd, const std::vector<CartellaProtetta>& cartelle) {
    return libero(cwd, cartelle, [](const CartellaProtetta& c) -> const CartellaProtetta& { return c; });
}

std::vector<Colpita> colpite(const std::string& strumento, const std::optional<std::string>& comando,
                             const std::vector<std::string>& file, const std::string& cwd) {
    for (const CartellaProtetta& c : elencoInCache())
        if (c.accesa) return colpiteDa(tocchi(strumento, comando, file, cwd), cwd);
    return {};
}

std::vector<Colpita> colpiteDa(std::vector<Tocco> tutti, const std::string& cwd) {
    std::vector<const CartellaProtetta*> accese;
    for (const CartellaProtetta& c : elencoInCache())
        if (c.accesa) accese.push_back(&c);
    if (accese.empty() || tutti.empty()) return {};
    std::vector<Tocco> copie = tocchiDelleCopie(tutti, accese);
    tutti.insert(tutti.end(), std::make_move_iterator(copie.begin()), std::make_move_iterator(copie.end()));

    // The free project needs a walk up the disk: worked out only once a touch lies in a
    // folder it could free.
    std::optional<std::optional<std::string>> progetto;
    auto liberoOra = [&]() -> const std::optional<std::string>& {
        if (!progetto)
            progetto = libero(cwd, accese, [](const CartellaProtetta* c) -> const CartellaProtetta& { return *c; });
        return *progetto;
    };

    std::vector<Colpita> r;
    std::vector<std::unordered_set<std::string>> visti; // one per entry of r: no quadratic merge
    for (const Tocco& t : tutti) {
        for (const CartellaProtetta* c : accese) {
            bool colpita;
            if (c->id == idPassword) {
                colpita = inUnPercorso(t.percorso, *c) || nomeSegreto(t.percorso);
            } else {
                colpita = inUnPercorso(t.percorso, *c);
                if (colpita && liberoOra() && dentro(t.percorso, *liberoOra())) colpita = false;
            }
            if (!colpita) continue;
            auto esistente = std::find_if(r.begin(), r.end(), [&](const Colpita& x) { return x.cartella.id == c->id; });
            if (esistente == r.end()) {
                r.push_back(Colpita{*c, t.gesto, {t.percorso}});
                visti.push_back({t.percorso});
            } else {
                esistente->gesto = piuForte(esistente->gesto, t.gesto);
                if (visti[static_cast<size_t>(esistente - r.begin())].insert(t.percorso).second)
                    esistente->percorsi.push_back(t.percorso);
            }
            break;
        }
    }
    return r;
}

} // namespace CartelleProtette
