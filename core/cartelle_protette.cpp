// Catalogue, settings file and 10-minute permissions of the protected folders.
#include "cartelle_protette.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <sys/stat.h>
#include "canale_app.h"
#include "cartelle_utente.h"
#include "json_file.h"
#include "lingua.h"
#include "percorsi.h"
#include "registrazione.h"

bool CartellaProtetta::password() const { return id == CartelleProtette::idPassword; }

size_t std::hash<CartellaProtetta>::operator()(const CartellaProtetta& c) const noexcept {
    std::hash<std::string> h;
    size_t r = h(c.id);
    auto mescola = [&r](size_t v) { r ^= v + 0x9e3779b97f4a7c15ULL + (r << 6) + (r >> 2); };
    mescola(h(c.nome));
    for (const std::string& p : c.percorsi) mescola(h(p));
    mescola(c.aggiunta ? 1 : 2);
    mescola(c.accesa ? 3 : 4);
    return r;
}

namespace CartelleProtette {
namespace {

// What identifies one version of a file. Every write goes through a new file and a
// rename, so a change shows as a new inode even within one tick of the clock; the
// times to the nanosecond and the size catch the rest.
struct Firma {
    std::string percorso;
    bool presente = false;
    dev_t dispositivo = 0;
    ino_t inode = 0;
    off_t dimensione = 0;
    long mSec = 0, mNsec = 0, cSec = 0, cNsec = 0;
    bool operator==(const Firma&) const = default;
};

Firma firmaDi(const std::string& percorso) {
    Firma f;
    f.percorso = percorso;
    struct stat st;
    if (::stat(percorso.c_str(), &st) != 0) return f;
    f.presente = true;
    f.dispositivo = st.st_dev;
    f.inode = st.st_ino;
    f.dimensione = st.st_size;
    f.mSec = static_cast<long>(st.st_mtim.tv_sec);
    f.mNsec = st.st_mtim.tv_nsec;
    f.cSec = static_cast<long>(st.st_ctim.tv_sec);
    f.cNsec = st.st_ctim.tv_nsec;
    return f;
}

double secondiDa(Orologio::Istante t) {
    using namespace std::chrono;
    return duration_cast<duration<double>>(t.time_since_epoch()).count();
}

Orologio::Istante istanteDa(double secondi) {
    using namespace std::chrono;
    // Beyond a few centuries the duration would overflow; such a "dal" lies in the future.
    constexpr double limite = 1e11;
    if (std::isnan(secondi) || secondi >= limite) return Orologio::Istante::max();
    if (secondi <= -limite) return Orologio::Istante::min();
    return Orologio::Istante(duration_cast<system_clock::duration>(duration<double>(secondi)));
}

std::vector<std::string> testiDi(const Json& oggetto, const char* chiave) {
    std::vector<std::string> r;
    auto it = oggetto.find(chiave);
    if (it == oggetto.end() || !it->is_array()) return r;
    for (const Json& v : *it) {
        if (!v.is_string()) return {};
        r.push_back(v.get<std::string>());
    }
    return r;
}

// Every cache here is per thread: the app reads a past day's log (and its reasons) on a worker
// while the main thread reads today's, and a reference handed out by one thread's cache must not
// be replaced under it by the other.
//
// The catalogue is asked for on every check and every logged action: keep the parsed
// user-dirs file until it changes.
const std::pair<Firma, CartelleUtente::Cartelle>& cartelleUtente(const std::string& casa) {
    thread_local std::optional<std::pair<Firma, CartelleUtente::Cartelle>> cache;
    std::string percorso = CartelleUtente::file(casa);
    Firma f = firmaDi(percorso);
    if (!cache || !(cache->first == f)) cache.emplace(f, CartelleUtente::leggi(casa, percorso));
    return *cache;
}

void aggiungiSeNuovo(std::vector<std::string>& percorsi, const std::optional<std::string>& p) {
    if (p && std::find(percorsi.begin(), percorsi.end(), *p) == percorsi.end()) percorsi.push_back(*p);
}

std::vector<CartellaProtetta> pronteDa(const std::string& h, const CartelleUtente::Cartelle& u) {
    auto cartella = [](const char* id, const std::string& nome, std::vector<std::string> percorsi,
                       const std::optional<std::string>& xdg) {
        aggiungiSeNuovo(percorsi, xdg);
        return CartellaProtetta{id, nome, std::move(percorsi), false, true};
    };
    std::vector<CartellaProtetta> r;
    r.reserve(6);
    r.push_back(cartella("documenti", L("Documenti", "Documents"), {h + "/Documents"}, u.documenti));
    r.push_back(cartella("scrivania", L("Scrivania", "Desktop"), {h + "/Desktop"}, u.scrivania));
    r.push_back(cartella("download", L("Download", "Downloads"), {h + "/Downloads"}, u.download));
    r.push_back(cartella("immagini", L("Immagini e Foto", "Pictures and Photos"), {h + "/Pictures"},
                         u.immagini));
    // The id stays "icloud" in the settings file; on Linux the row stands for the synced cloud
    // folders, and the macOS one stays protected, unshown.
    r.push_back(cartella("icloud", L("Cartelle nel cloud", "Cloud folders"),
                         {h + "/Dropbox", h + "/Nextcloud", h + "/OneDrive",
                          h + "/Library/Mobile Documents/com~apple~CloudDocs"},
                         std::nullopt));
    r.push_back(cartella("password", L("Password e chiavi", "Passwords and keys"),
                         {h + "/Library/Keychains", h + "/.ssh", h + "/.gnupg", h + "/.aws",
                          h + "/.local/share/keyrings", h + "/.password-store"},
                         std::nullopt));
    return r;
}

// ---- Settings cache -------------------------------------------------------------------

std::optional<std::pair<Firma, Impostazioni>>& cacheImpostazioni() {
    thread_local std::optional<std::pair<Firma, Impostazioni>> cache;
    return cache;
}

Orologio::Istante dalDelFile(const std::string& percorso) {
    auto v = JSONFile::leggi(percorso);
    if (!v || !v->is_object()) return Orologio::Istante::max();
    auto it = v->find("dal");
    if (it == v->end() || !it->is_number()) return Orologio::Istante::max();
    return istanteDa(it->get<double>());
}

} // namespace

std::string file() { return Percorsi::dati() + "/cartelle-protette.json"; }
std::string filePermessi() { return Percorsi::dati() + "/permessi-temporanei.json"; }

std::vector<CartellaProtetta> pronte() { return pronteDa(Percorsi::casa(), cartelleUtente(Percorsi::casa()).second); }

static const std::pair<Firma, Impostazioni>& impostazioniInCache() {
    std::string percorso = file();
    auto& cache = cacheImpostazioni();
    // Within one pass of the app (many logged actions) the file is looked at once.
    thread_local unsigned long vistaNellaPassata = 0;
    const unsigned long passata = Percorsi::Passata::inCorso();
    if (passata && vistaNellaPassata == passata && cache && cache->first.percorso == percorso) return *cache;
    vistaNellaPassata = passata;
    Firma f = firmaDi(percorso);
    if (cache && cache->first == f) return *cache;
    Impostazioni imp;
    if (f.presente) {
        if (auto v = JSONFile::leggi(percorso); v && v->is_object()) {
            for (std::string& s : testiDi(*v, "spente")) imp.spente.insert(std::move(s));
            imp.aggiunte = testiDi(*v, "aggiunte");
        }
    }
    cache.emplace(std::move(f), std::move(imp));
    return *cache;
}

Impostazioni impostazioni() { return impostazioniInCache().second; }

void salva(const std::set<std::string>& spente, const std::vector<std::string>& aggiunte) {
    Percorsi::assicura(Percorsi::dati());
    std::string percorso = file();
    double dal = secondiDa(std::chrono::system_clock::now());
    if (auto v = JSONFile::leggi(percorso); v && v->is_object()) {
        auto it = v->find("dal");
        if (it != v->end() && it->is_number()) dal = it->get<double>();
    }
    Json oggetto = Json::object();
    oggetto["spente"] = Json::array();
    for (const std::string& s : spente) oggetto["spente"].push_back(s);
    oggetto["aggiunte"] = Json::array();
    for (const std::string& a : aggiunte) oggetto["aggiunte"].push_back(a);
    oggetto["dal"] = dal;
    JSONFile::scrivi(oggetto, percorso, true);
    cacheImpostazioni().reset();
}

const std::vector<CartellaProtetta>& elencoInCache() {
    // Built again only when the settings file or the user-dirs file changed.
    struct Voce {
        Firma impostazioni, utente;
        std::vector<CartellaProtetta> cartelle;
    };
    thread_local std::optional<Voce> cache;
    thread_local std::chrono::steady_clock::time_point utenteVisto;
    const std::string h = Percorsi::casa();
    const auto& [firmaImp, imp] = impostazioniInCache();
    // The user folders change about never: on this path (every check, every logged
    // action the app reads) their file is looked at once a second, or when the settings
    // changed. The settings themselves are looked at on every call.
    auto adesso = std::chrono::steady_clock::now();
    if (cache && cache->impostazioni == firmaImp && adesso - utenteVisto < std::chrono::seconds(1))
        return cache->cartelle;
    utenteVisto = adesso;
    const auto& [firmaUtente, utente] = cartelleUtente(h);
    if (cache && cache->impostazioni == firmaImp && cache->utente == firmaUtente) return cache->cartelle;

    std::vector<CartellaProtetta> r = pronteDa(h, utente);
    for (CartellaProtetta& c : r) c.accesa = !imp.spente.count(c.id);
    std::set<std::string> viste;
    for (const std::string& p : imp.aggiunte) {
        // A relative entry (only a hand-edited file has one) would mean a different folder
        // in every process, each taking it against its own current folder.
        if (p.empty() || p[0] != '/') continue;
        std::string n = Percorsi::normale(p);
        if (!viste.insert(n).second) continue;
        r.push_back(CartellaProtetta{n, Percorsi::ultimo(n), {n}, true, !imp.spente.count(n)});
    }
    cache = Voce{firmaImp, firmaUtente, std::move(r)};
    return cache->cartelle;
}

std::vector<CartellaProtetta> elenco() { return elencoInCache(); }

void accendi(const std::string& id, bool on) {
    Impostazioni imp = impostazioni();
    if (on) imp.spente.erase(id);
    else imp.spente.insert(id);
    salva(imp.spente, imp.aggiunte);
}

bool aggiungi(const std::string& percorso) {
    // An empty or relative path would be taken against whatever folder the process runs
    // in: refuse it rather than protect a folder nobody chose.
    if (percorso.empty() || percorso[0] != '/') return false;
    Impostazioni imp = impostazioni();
    std::string n = Percorsi::normale(percorso);
    for (const std::string& a : imp.aggiunte)
        if (a == n) return false;
    for (const CartellaProtetta& c : pronte())
        for (const std::string& p : c.percorsi)
            if (p == n) return false;
    imp.aggiunte.push_back(n);
    imp.spente.erase(n);
    salva(imp.spente, imp.aggiunte);
    return true;
}

void togli(const std::string& id) {
    Impostazioni imp = impostazioni();
    // Compared the way aggiungi stores and elenco lists them, so the id that elenco gave
    // removes the entry even when the file holds it in another spelling.
    bool assoluto = !id.empty() && id[0] == '/';
    std::string n = assoluto ? Percorsi::normale(id) : id;
    auto uguale = [&](const std::string& voce) {
        if (voce == id) return true;
        return assoluto && !voce.empty() && voce[0] == '/' && Percorsi::normale(voce) == n;
    };
    imp.aggiunte.erase(std::remove_if(imp.aggiunte.begin(), imp.aggiunte.end(), uguale), imp.aggiunte.end());
    for (auto it = imp.spente.begin(); it != imp.spente.end();) {
        if (uguale(*it)) it = imp.spente.erase(it);
        else ++it;
    }
    salva(imp.spente, imp.aggiunte);
}

void assicuraInizio() {
    if (JSONFile::leggi(file())) return;
    salva({}, {});
}

Orologio::Istante dal() { return dalDelFile(file()); }

Orologio::Istante dalInCache() {
    // Keyed on the file too, so a process that moves to another data folder reads again.
    thread_local std::optional<std::pair<std::string, Orologio::Istante>> letto;
    std::string percorso = file();
    if (letto && letto->first == percorso && letto->second != Orologio::Istante::max()) return letto->second;
    Orologio::Istante d = dalDelFile(percorso);
    letto.emplace(percorso, d);
    return d;
}

bool fileSegreto(std::string_view percorso) {
    // Written out rather than as a pattern: compiling one case-insensitive Unicode pattern
    // cost a harmless check a sixth of its work. ASCII letters compare without case.
    if (!percorso.empty() && percorso.back() == '\n') percorso.remove_suffix(1); // "name\n" still reads as name
    size_t barra = percorso.rfind('/');
    std::string n(barra == std::string_view::npos ? percorso : percorso.substr(barra + 1));
    for (char& c : n)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    std::string_view v(n);
    auto finisce = [&](std::string_view f) { return v.size() >= f.size() && v.substr(v.size() - f.size()) == f; };
    auto inizia = [&](std::string_view f) { return v.substr(0, f.size()) == f; };
    auto tra = [&](std::initializer_list<std::string_view> l) { return std::find(l.begin(), l.end(), v) != l.end(); };

    if (v == ".env") return true;
    // ".env.<anything>" except the shared templates, which hold no secret
    if (inizia(".env.")) {
        std::string_view resto = v.substr(5);
        return !(resto == "example" || resto == "sample" || resto == "template" || resto == "dist" || resto == "tpl");
    }
    if (tra({".netrc", ".pgpass", ".npmrc", ".pypirc", "id_rsa", "id_ed25519", "id_ecdsa", "id_dsa", "credentials",
             "credentials.json", "auth.json", "sftp-config.json", "secret.json", "secrets.json", "secret.yml",
             "secrets.yml", "secret.yaml", "secrets.yaml", "secret.toml", "secrets.toml"}))
        return true;
    for (std::string_view e : {".pem", ".p12", ".pfx", ".keychain", ".keychain-db"})
        if (finisce(e)) return true;
    if (finisce(".key"))
        for (std::string_view t : {"private", "server", "tls", "ssl"})
            if (v.size() >= t.size() + 4 && inizia(t)) return true;
    return false;
}

std::map<std::string, double> permessiNelFile(Orologio::Istante adesso) {
    std::map<std::string, double> r;
    auto v = JSONFile::leggi(filePermessi());
    if (!v || !v->is_object()) return r;
    double ora = secondiDa(adesso);
    for (auto it = v->begin(); it != v->end(); ++it) {
        if (!it.value().is_number()) return {};
        double scadenza = it.value().get<double>();
        if (scadenza > ora) r[it.key()] = scadenza;
    }
    return r;
}

namespace {

// Float noise only: the hook writes the expiry after it asked, so it never lies further.
constexpr double margineOrizzonte = 1;

bool chiediAllApp(const std::string& cartella, double scadenza, std::string& perche) {
    auto esito = CanaleApp::chiedi(CanaleApp::domandaPermesso(cartella, scadenza, CanaleApp::nonce()));
    perche = CanaleApp::descrizione(esito);
    return esito == CanaleApp::Esito::confermata;
}

VerificaPermesso& verificaInUso() {
    static VerificaPermesso v = chiediAllApp;
    return v;
}

// One hook run asks the same questions several times (risk, running permission, rest of a
// command): each entry is asked about, and noted, once.
std::map<std::pair<std::string, double>, bool>& verificati() {
    static std::map<std::pair<std::string, double>, bool> m;
    return m;
}

} // namespace

void impostaVerificaPermessi(VerificaPermesso verifica) {
    verificaInUso() = verifica ? std::move(verifica) : VerificaPermesso(chiediAllApp);
    verificati().clear();
}

std::map<std::string, double> permessi(Orologio::Istante adesso) {
    std::map<std::string, double> r = permessiNelFile(adesso);
    const double ora = secondiDa(adesso);
    for (auto it = r.begin(); it != r.end();) {
        const auto chiave = std::make_pair(it->first, it->second);
        auto noto = verificati().find(chiave);
        bool vale;
        if (noto != verificati().end()) {
            vale = noto->second;
        } else {
            std::string perche;
            if (it->second > ora + maxPermessoSecondi + margineOrizzonte) {
                vale = false;
                perche = "scade oltre i 10 minuti";
            } else {
                vale = verificaInUso()(it->first, it->second, perche);
            }
            if (!vale)
                Registrazione::annotaErrore("permessi: permesso per " + it->first + " ignorato (" + perche + ")");
            verificati().emplace(chiave, vale);
        }
        it = vale ? std::next(it) : r.erase(it);
    }
    return r;
}

void concediFino(const std::vector<std::string>& ids, double scadenza, Orologio::Istante adesso) {
    // Entries that could never count are not carried over.
    std::map<std::string, double> p;
    for (const auto& [id, s] : permessiNelFile(adesso))
        if (s <= secondiDa(adesso) + maxPermessoSecondi + margineOrizzonte) p[id] = s;
    for (const std::string& id : ids) p[id] = scadenza;
    Json oggetto = Json::object();
    for (const auto& [id, s] : p) oggetto[id] = s;
    Percorsi::assicura(Percorsi::dati());
    JSONFile::scrivi(oggetto, filePermessi(), false);
}

void concedi(const std::vector<std::string>& ids, double minuti, Orologio::Istante adesso) {
    concediFino(ids, secondiDa(adesso) + minuti * 60, adesso);
}

std::optional<Gesto> gestoDa(int valore) {
    if (valore < 0 || valore > 2) return std::nullopt;
    return static_cast<Gesto>(valore);
}

void concedi(const std::vector<std::string>& ids, double minuti) {
    concedi(ids, minuti, std::chrono::system_clock::now());
}

} // namespace CartelleProtette
