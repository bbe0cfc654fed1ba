// Linking and unlinking the agents: our hook entries written into their configuration
// files (links followed, so a dotfile manager's link stays a link), with a backup of
// every file before it changes.
#include "agenti.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

#include "agenti_interno.h"
#include "file.h"
#include "lingua.h"
#include "percorsi.h"
#include "registrazione.h"
#include "testo.h"

namespace Agenti {

using namespace Interno;

namespace {

// Where a write to this path must land: a configuration kept as a symbolic link (a
// dotfile manager's) is followed to its target, so the link stays a link.
std::string destinazione(const std::string& file) {
    std::string p = file;
    for (int salti = 0; salti < 40; ++salti) {
        struct stat st;
        if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
        std::string bersaglio(static_cast<size_t>(PATH_MAX), '\0');
        ssize_t n = ::readlink(p.c_str(), bersaglio.data(), bersaglio.size());
        if (n <= 0) return p;
        bersaglio.resize(static_cast<size_t>(n));
        p = bersaglio[0] == '/' ? bersaglio : Percorsi::genitore(p) + "/" + bersaglio;
    }
    return p;
}

// mkdir -p with the default permissions; true when a folder stands there at the end.
bool creaCartelle(const std::string& cartella) {
    struct stat st;
    if (::stat(cartella.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    if (cartella.empty() || cartella == "/") return false;
    std::string sopra = Percorsi::genitore(cartella);
    if (sopra != cartella && !creaCartelle(sopra)) return false;
    if (::mkdir(cartella.c_str(), 0777) != 0 && errno != EEXIST) return false;
    return ::stat(cartella.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string nomeBackup(const std::string& file) {
    std::string s = file;
    std::string casaSlash = Percorsi::casa() + "/";
    for (size_t p; !casaSlash.empty() && (p = s.find(casaSlash)) != std::string::npos;)
        s.erase(p, casaSlash.size());
    std::string r;
    for (char c : s) {
        if (c == '/') r += "__";
        else r += c;
    }
    return r;
}

// The backups hold the agents' settings, which may carry tokens: keep them private.
void cartellaPrivata(const std::string& cartella) {
    Percorsi::assicura(cartella);
    struct stat st;
    if (::lstat(cartella.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
        (st.st_mode & 0777) != 0700)
        ::chmod(cartella.c_str(), 0700);
}

// Backups of one second share a folder; a file backed up again within that second gets
// the same name followed by ".2", ".3"...: every backup is kept, none is overwritten.
std::string nomeNumerato(const std::string& nome, int numero) {
    return numero == 1 ? nome : nome + "." + std::to_string(numero);
}

void copiaDiSicurezza(const std::string& file, const std::string& contenuto) {
    std::string radice = Percorsi::backupConfigurazioni();
    cartellaPrivata(radice);
    std::string cartella = radice + "/" + Orologio::formato("yyyyMMdd-HHmmss");
    cartellaPrivata(cartella);
    const std::string nome = nomeBackup(file);
    for (int numero = 1; numero <= 1000; ++numero) {
        std::string dest = cartella + "/" + nomeNumerato(nome, numero);
        // O_EXCL: a name already taken is left alone and the next number is tried.
        int fd = ::open(dest.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return;
        }
        bool ok = File::scriviTutto(fd, contenuto);
        ::close(fd);
        if (!ok) ::unlink(dest.c_str());
        return;
    }
}

// The backup that stands for "there was no file": linking created it, so unlinking removes it.
// A NUL byte never starts a configuration an agent reads, so no real file can look like it.
const std::string nessunFile = std::string(1, '\0') + "sentora: nessun file prima del collegamento\n";

// Writes the configuration in place of the old one, keeping the old file's permissions (the
// atomic write makes a private new file).
bool scriviConservandoModo(const std::string& dest, const std::string& testo) {
    struct stat st;
    const bool cera = ::stat(dest.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    if (!File::scriviAtomico(dest, testo)) return false;
    if (cera) ::chmod(dest.c_str(), st.st_mode & 07777);
    return true;
}

// The number of a backup of `nome` ("nome" 1, "nome.2" 2...), nothing for another file.
std::optional<int> numeroBackup(const std::string& file, const std::string& nome) {
    if (file == nome) return 1;
    if (!Testo::iniziaCon(file, nome + ".")) return std::nullopt;
    std::string resto = file.substr(nome.size() + 1);
    if (resto.empty() || resto.size() > 4 || resto[0] == '0') return std::nullopt;
    for (char c : resto)
        if (c < '0' || c > '9') return std::nullopt;
    int n = std::stoi(resto);
    return n >= 2 ? std::optional<int>(n) : std::nullopt;
}

// The newest backup of this file that holds nothing of ours: the file as it was just
// before our entries went in.
std::optional<std::string> ultimoPrimaDeiNostri(const std::string& file) {
    std::string radice = Percorsi::backupConfigurazioni();
    std::vector<std::string> cartelle;
    for (std::string& n : File::nomi(radice))
        if (n.size() == 15 && n[8] == '-') cartelle.push_back(std::move(n));
    std::sort(cartelle.rbegin(), cartelle.rend());
    std::string nome = nomeBackup(file);
    for (const auto& c : cartelle) {
        // Within one second, the highest number is the newest.
        std::vector<std::pair<int, std::string>> copie;
        for (std::string& n : File::nomi(radice + "/" + c))
            if (auto numero = numeroBackup(n, nome)) copie.emplace_back(*numero, std::move(n));
        std::sort(copie.rbegin(), copie.rend());
        for (const auto& [numero, n] : copie) {
            std::string testo;
            std::string p = radice + "/" + c + "/" + n;
            struct stat st;
            if (::lstat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
            if (leggiTutto(p, testo) != Esito::ok) continue;
            if (testo.find("sentora-hook") != std::string::npos ||
                testo.find("sentora-blocco") != std::string::npos)
                continue;
            return testo;
        }
    }
    return std::nullopt;
}

void togliNostre(Json& conf, const AgenteSupportato& agente) {
    if (agente.stile == StileConfigurazione::antigravity) {
        for (auto it = conf.begin(); it != conf.end();) {
            if (Testo::iniziaCon(it.key(), "sentora-") || nostra(it.value())) it = conf.erase(it);
            else ++it;
        }
        return;
    }
    auto h = conf.find("hooks");
    if (h == conf.end() || !h->is_object()) return;
    Json& hooks = *h;
    for (auto ev = hooks.begin(); ev != hooks.end();) {
        if (!ev->is_array()) {
            ++ev;
            continue;
        }
        Json resto = Json::array();
        for (const auto& el : *ev)
            if (!nostra(el)) resto.push_back(el);
        if (resto.size() == ev->size()) {
            ++ev;
        } else if (resto.empty()) {
            ev = hooks.erase(ev);
        } else {
            *ev = std::move(resto);
            ++ev;
        }
    }
    if (hooks.empty()) conf.erase("hooks");
}

void aggiungiVoci(Json& conf, const Json& voci) {
    for (auto chiave = voci.begin(); chiave != voci.end(); ++chiave) {
        Json livello = conf.contains(chiave.key()) && conf[chiave.key()].is_object()
                           ? conf[chiave.key()]
                           : Json::object();
        for (auto ev = chiave->begin(); ev != chiave->end(); ++ev) {
            Json arr = livello.contains(ev.key()) && livello[ev.key()].is_array() ? livello[ev.key()]
                                                                                 : Json::array();
            for (const auto& el : *ev) arr.push_back(el);
            livello[ev.key()] = std::move(arr);
        }
        conf[chiave.key()] = std::move(livello);
    }
}

// The language that Codex's current entries of ours speak, if any: relinking keeps it,
// so the entries come out byte for byte the same and Codex's approval still holds.
std::optional<bool> linguaCodex(const Json& conf) {
    auto h = conf.find("hooks");
    if (h == conf.end() || !h->is_object()) return std::nullopt;
    std::vector<std::string> testi;
    for (const auto& ev : *h) {
        if (!ev.is_array()) continue;
        for (const auto& el : ev)
            if (nostra(el)) testiDi(el, testi);
    }
    for (const auto& t : testi) {
        if (t == logIt || t == chkIt) return true;
        if (t == logEn || t == chkEn) return false;
    }
    return std::nullopt;
}

} // namespace

// ==================================================================== linking

std::string ErroreConfigurazione::descrizione() const {
    switch (tipo) {
    case Tipo::illeggibile:
        return L("Il file " + file + " non è leggibile: non l'ho toccato.",
                 "The file " + file + " can't be read: I didn't touch it.");
    case Tipo::scrittura:
        return L("Non sono riuscito a scrivere " + file + ": non è cambiato nulla.",
                 "I couldn't write " + file + ": nothing has changed.");
    case Tipo::cartella:
        return L("Non sono riuscito a creare la cartella di " + file + ": non è cambiato nulla.",
                 "I couldn't create the folder of " + file + ": nothing has changed.");
    case Tipo::programma:
        return L("Il percorso del programma di Sentora contiene caratteri che non si possono scrivere in modo "
                 "sicuro: non ho toccato " + file + ".",
                 "The path of Sentora's program holds characters that can't be written safely: I didn't touch " +
                     file + ".");
    }
    return file;
}

std::optional<ErroreConfigurazione> collega(const AgenteSupportato& agente, const std::string& programma) {
    using T = ErroreConfigurazione::Tipo;
    // A line break in the path would split the agent's command line, and bytes that are
    // not UTF-8 would come out of the JSON file changed: neither can be written safely.
    if (programma.empty() || haControllo(programma) || !Testo::eUtf8Valido(programma))
        return ErroreConfigurazione{T::programma, agente.file};
    Lettura l = leggi(agente.file);
    if (l.illeggibile) return ErroreConfigurazione{T::illeggibile, agente.file};
    copiaDiSicurezza(agente.file, l.esiste ? l.testo : nessunFile);

    Json conf = l.configurazione;
    bool italiano = Lingua::italiano();
    if (agente.id == "codex") italiano = linguaCodex(conf).value_or(italiano);
    togliNostre(conf, agente);
    aggiungiVoci(conf, voci(agente, programma, italiano));
    if (agente.stile == StileConfigurazione::cursor && !conf.contains("version")) conf["version"] = 1;

    std::string dest = destinazione(agente.file);
    if (!creaCartelle(Percorsi::genitore(dest))) return ErroreConfigurazione{T::cartella, agente.file};
    const auto testo = JSONFile::testo(conf, true);
    if (!testo || !scriviConservandoModo(dest, *testo + "\n")) return ErroreConfigurazione{T::scrittura, agente.file};
    return std::nullopt;
}

std::optional<ErroreConfigurazione> scollega(const AgenteSupportato& agente) {
    using T = ErroreConfigurazione::Tipo;
    if (!Percorsi::esiste(agente.file)) return std::nullopt;
    Lettura l = leggi(agente.file);
    if (l.illeggibile) return ErroreConfigurazione{T::illeggibile, agente.file};
    if (!l.esiste) return std::nullopt; // a link that points nowhere: nothing to unlink

    Json conf = l.configurazione;
    auto prima = JSONFile::testo(conf, true);
    togliNostre(conf, agente);
    auto dopo = JSONFile::testo(conf, true);
    if (prima == dopo) return std::nullopt;

    // When nothing but our entries changed since the file was last linked, give back the
    // very bytes it held before (the user's own order, blank lines, no "version" we added).
    std::optional<std::string> originale;
    if (nostra(l.configurazione)) {
        if (auto b = ultimoPrimaDeiNostri(agente.file)) {
            std::string pulito = Testo::utf8Valido(*b);
            std::optional<Json> v = *b == nessunFile || Testo::rifila(pulito).empty()
                                        ? std::optional<Json>(Json::object())
                                        : JSONFile::analizza(*b);
            if (v && v->is_object()) {
                Json atteso = *v;
                togliNostre(atteso, agente);
                aggiungiVoci(atteso, voci(agente, "/sentora-hook", Lingua::italiano()));
                if (agente.stile == StileConfigurazione::cursor && !atteso.contains("version")) atteso["version"] = 1;
                togliNostre(atteso, agente);
                if (atteso == conf) originale = *b;
            }
        }
    }

    copiaDiSicurezza(agente.file, l.testo);
    std::string dest = destinazione(agente.file);
    // A file that linking created goes again: the agent finds its folder as it was.
    if (originale == nessunFile) {
        if (::unlink(dest.c_str()) != 0 && errno != ENOENT) return ErroreConfigurazione{T::scrittura, agente.file};
        return std::nullopt;
    }
    std::optional<std::string> testo = originale;
    if (!testo)
        if (auto t = JSONFile::testo(conf, true)) testo = *t + "\n";
    if (!testo || !scriviConservandoModo(dest, *testo)) return ErroreConfigurazione{T::scrittura, agente.file};
    return std::nullopt;
}

} // namespace Agenti
