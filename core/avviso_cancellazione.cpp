#include "avviso_cancellazione.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "agenti.h"
#include "registrazione.h"
#include "file.h"
#include "lingua.h"
#include "percorsi.h"
#include "rete_sicurezza.h"
#include "rischio.h"
#include "testo.h"

namespace ReteSicurezza {
namespace {

bool eTesto(const Json& o, const char* chiave) {
    auto it = o.find(chiave);
    return it != o.end() && it->is_string();
}

std::optional<std::string> testoDi(const Json& o, const char* chiave) {
    if (!o.is_object()) return std::nullopt;
    return JSONFile::testoDi(o, chiave);
}

Orologio::Istante passatoRemoto() { return Orologio::Istante::min(); }


enum class Tipo { nulla, cartella, altro };

// What stands at a path, links not followed: a link is "altro", never a folder.
Tipo tipoDi(const std::string& percorso) {
    struct stat st;
    if (::lstat(percorso.c_str(), &st) != 0) return Tipo::nulla;
    return S_ISDIR(st.st_mode) ? Tipo::cartella : Tipo::altro;
}

// Every folder from `da` (excluded) down to `a` (included) is a real folder.
bool cartelleVere(const std::string& da, const std::string& a) {
    if (a == da) return true;
    if (!Percorsi::dentro(a, da)) return false;
    std::string resto = a.substr(da.size() + 1);
    std::string corrente = da;
    for (const auto& pezzo : Testo::dividi(resto, '/')) {
        if (pezzo.empty()) return false;
        corrente += "/" + pezzo;
        if (tipoDi(corrente) != Tipo::cartella) return false;
    }
    return true;
}

std::string reale(const std::string& p) {
    char b[PATH_MAX];
    return ::realpath(p.c_str(), b) ? std::string(b) : std::string();
}

// A link that the system itself placed (/home -> /var/home on some distributions): owned
// by root in a folder owned by root, pointing to a folder. The restore goes through
// those and through no other.
bool collegamentoDiSistema(const std::string& p, const struct stat& st) {
    if (st.st_uid != 0 || ::getuid() == 0) return false;
    struct stat sg, meta;
    return ::lstat(Percorsi::genitore(p).c_str(), &sg) == 0 && sg.st_uid == 0 && ::stat(p.c_str(), &meta) == 0 &&
           S_ISDIR(meta.st_mode);
}

// The folders above an original path are real folders (or a system link), or are not
// there yet. Anything else and the restore refuses, so nothing would be overwritten.
bool stradaPulita(const std::string& originale) {
    std::string corrente;
    auto pezzi = Testo::dividi(originale.substr(1), '/');
    for (size_t i = 0; i + 1 < pezzi.size(); ++i) {
        corrente += "/" + pezzi[i];
        struct stat st;
        if (::lstat(corrente.c_str(), &st) != 0) return true;
        if (S_ISLNK(st.st_mode) ? !collegamentoDiSistema(corrente, st) : !S_ISDIR(st.st_mode)) return false;
    }
    return true;
}

bool percorsoNormale(const std::string& p) {
    return p.size() >= 2 && p[0] == '/' && p.find('\0') == std::string::npos && Percorsi::normale(p) == p;
}

// A copied folder holds only folders and regular files; anything else means the card
// was tampered with, and the restore refuses it.
bool copiaPulita(const std::string& copia) {
    DIR* d = ::opendir(copia.c_str());
    if (!d) return false;
    std::vector<std::string> nomi;
    while (dirent* e = ::readdir(d)) {
        std::string n = e->d_name;
        if (n != "." && n != "..") nomi.push_back(std::move(n));
    }
    ::closedir(d);
    for (const auto& n : nomi) {
        struct stat st;
        std::string c = copia + "/" + n;
        if (::lstat(c.c_str(), &st) != 0) return false;
        if (S_ISDIR(st.st_mode) ? !copiaPulita(c) : !S_ISREG(st.st_mode)) return false;
    }
    return true;
}

void cammina(const std::string& copia, const std::string& originale, std::vector<std::string>& r) {
    std::vector<std::string> nomi;
    if (DIR* d = ::opendir(copia.c_str())) {
        while (dirent* e = ::readdir(d)) {
            std::string n = e->d_name;
            if (n != "." && n != "..") nomi.push_back(std::move(n));
        }
        ::closedir(d);
    }
    std::sort(nomi.begin(), nomi.end());
    for (const auto& n : nomi) {
        std::string c = copia + "/" + n;
        std::string o = originale + "/" + n;
        Tipo qui = tipoDi(o);
        if (qui == Tipo::nulla) continue;
        if (tipoDi(c) == Tipo::cartella) {
            // A file or a link where the copy has a folder is in the way as a whole.
            if (qui == Tipo::cartella) cammina(c, o, r);
            else r.push_back(o);
        } else {
            r.push_back(o);
        }
    }
}


} // namespace

std::optional<Orologio::Istante> data(const std::optional<std::string>& testo) {
    if (!testo) return std::nullopt;
    return Orologio::leggiInternet(*testo);
}

std::optional<AvvisoCancellazione> avvisoCancellazione(const Json& scheda) {
    if (!scheda.is_object()) return std::nullopt;
    auto agente = testoDi(scheda, "agente");
    if (!agente || *agente == "sentora") return std::nullopt;
    auto copie = scheda.find("copie");
    if (copie == scheda.end() || !copie->is_array()) return std::nullopt;
    for (const auto& c : *copie)
        if (!c.is_object()) return std::nullopt;

    AvvisoCancellazione a;
    bool cartella = false;
    long long totale = 0;
    for (size_t i = 0; i < copie->size(); ++i) {
        const Json& c = (*copie)[i];
        auto op = testoDi(c, "operazione");
        auto orig = testoDi(c, "originale");
        if (!op || *op != "cancellazione" || !orig || Percorsi::esiste(*orig)) continue;
        a.numeri.push_back(static_cast<long long>(i));
        a.originali.push_back(*orig);
        if (testoDi(c, "tipo") == std::optional<std::string>("cartella")) cartella = true;
        auto f = c.find("file");
        if (f != c.end() && f->is_number()) {
            double v = f->get<double>();
            totale += std::isfinite(v) ? static_cast<long long>(std::clamp(v, -1e15, 1e15)) : 1;
        } else {
            totale += 1;
        }
    }
    if (a.numeri.empty()) return std::nullopt;

    std::string nome = *agente;
    for (const auto& ag : Agenti::tutti())
        if (ag.id == *agente) nome = ag.nome;

    const std::string primo = Percorsi::ultimo(a.originali[0]);
    const std::string t = std::to_string(totale);
    if (a.numeri.size() == 1 && cartella) {
        a.testo = L(nome + " ha cancellato la cartella " + primo + " (" + t + " file). Copia salvata.",
                    nome + " deleted the " + primo + " folder (" + t + " " + (totale == 1 ? "file" : "files") +
                        "). Copy saved.");
    } else if (a.numeri.size() == 1) {
        a.testo = L(nome + " ha cancellato il file " + primo + ". Copia salvata.",
                    nome + " deleted the file " + primo + ". Copy saved.");
    } else {
        std::string m = primo + ", " + Percorsi::ultimo(a.originali[1]);
        if (a.numeri.size() >= 3) m += "…";
        a.testo = L(nome + " ha cancellato " + t + " file (" + m + "). Copia salvata.",
                    nome + " deleted " + t + " files (" + m + "). Copy saved.");
    }

    std::string cartellaProgetto = testoDi(scheda, "cwd").value_or(Percorsi::genitore(a.originali[0]));
    std::string progetto = Percorsi::ultimo(Controllo::radice(cartellaProgetto));
    a.titolo = L("Cancellazione in " + progetto, "Deleted in " + progetto);
    return a;
}

SceltaAvviso scelta(const Json& scheda, const AvvisoCancellazione& avviso, const std::vector<Json>& altre,
                    const std::vector<Json>& righe, double eta) {
    const std::optional<std::string> a = testoDi(scheda, "agente");
    const Orologio::Istante q = data(testoDi(scheda, "ts")).value_or(passatoRemoto());

    std::vector<const Json*> dopo;
    for (const auto& r : righe) {
        if (testoDi(r, "agente") != a) continue;
        if (data(testoDi(r, "ts")).value_or(passatoRemoto()) < q) continue;
        dopo.push_back(&r);
    }

    // 1. The agent logged the very command of the card: it ran, so the files went with it.
    if (auto cmd = testoDi(scheda, "comando")) {
        for (const Json* r : dopo)
            if (testoDi(*r, "comando") == cmd) return SceltaAvviso::avvisa;
    }

    // 2. A later card deletes the same place again: that card's notice speaks for both.
    const std::string id = testoDi(scheda, "id").value_or("");
    for (const auto& altra : altre) {
        if (testoDi(altra, "id").value_or("") <= id) continue;
        if (testoDi(altra, "agente") == std::optional<std::string>("sentora")) continue;
        auto copie = altra.is_object() ? altra.find("copie") : altra.end();
        if (!altra.is_object() || copie == altra.end() || !copie->is_array()) continue;
        for (const auto& c : *copie) {
            if (testoDi(c, "operazione") != std::optional<std::string>("cancellazione")) continue;
            auto y = testoDi(c, "originale");
            if (!y) continue;
            for (const auto& x : avviso.originali) {
                if (x == *y || Testo::iniziaCon(x, *y + "/") || Testo::iniziaCon(*y, x + "/"))
                    return SceltaAvviso::scarta;
            }
        }
    }

    // 3. Too early to tell whether the command went through.
    if (eta < attesaEsito) return SceltaAvviso::aspetta;
    // 4. The agent went on without logging this command: it failed or never ran.
    if (scheda.is_object() && scheda.contains("comando") && !dopo.empty()) return SceltaAvviso::scarta;
    return SceltaAvviso::avvisa;
}

std::string nomeScelta(SceltaAvviso s) {
    switch (s) {
    case SceltaAvviso::avvisa: return "avvisa";
    case SceltaAvviso::aspetta: return "aspetta";
    case SceltaAvviso::scarta: return "scarta";
    }
    return "aspetta";
}

std::vector<Json> righeDopo() { return righeDopo(std::chrono::system_clock::now()); }

std::vector<Json> righeDopo(Orologio::Istante adesso) {
    std::vector<Json> r;
    const std::string ieri = Registrazione::chiaveGiorno(Registrazione::giornoPrima(adesso));
    const std::string oggi = Registrazione::chiaveGiorno(adesso);
    for (const auto& g : {ieri, oggi}) {
        // The observer's file events can run to tens of thousands a day; an agent line always
        // holds the quoted word, so the rest are never parsed.
        Registrazione::righeDelFile(
            Registrazione::fileDelGiorno(g),
            [&](std::string_view riga) {
                auto j = JSONFile::analizza(std::string(riga));
                if (!j || !j->is_object()) return true;
                if (testoDi(*j, "fonte") != std::optional<std::string>("agente")) return true;
                if (testoDi(*j, "evento") == std::optional<std::string>("PreToolUse")) return true;
                r.push_back(std::move(*j));
                return true;
            },
            "\"agente\"");
    }
    return r;
}

std::vector<std::string> conflitti(const std::string& id, long long numero) {
    std::vector<std::string> r;
    const std::string rete = Percorsi::normale(Percorsi::rete());
    const std::string cartella = Percorsi::normale(Percorsi::rete() + "/" + id);
    if (!Testo::iniziaCon(cartella, rete + "/") || !formaId(id)) return r;
    if (!cartelleVere(rete, cartella)) return r;
    const std::string fileScheda = cartella + "/scheda.json";
    struct stat st;
    if (::lstat(fileScheda.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return r;

    auto scheda = JSONFile::leggi(fileScheda);
    if (!scheda || !scheda->is_object()) return r;
    auto copie = scheda->find("copie");
    if (copie == scheda->end() || !copie->is_array()) return r;
    for (const auto& c : *copie)
        if (!c.is_object()) return r;
    if (numero < 0 || static_cast<unsigned long long>(numero) >= copie->size()) return r;
    const Json& c = (*copie)[static_cast<size_t>(numero)];
    if (!eTesto(c, "originale") || !eTesto(c, "copia")) return r;
    const std::string originale = c["originale"].get<std::string>();
    const std::string relativa = c["copia"].get<std::string>();
    const bool diCartella = testoDi(c, "tipo") == std::optional<std::string>("cartella");

    // The card is trusted for nothing: the copy must lie where the store puts it, hold
    // only folders and files, and the original must be a plain absolute path outside the
    // data folder and the store.
    if (!percorsoNormale(originale) || relativa != "copia" + originale) return r;
    const std::string copia = cartella + "/" + relativa;
    if (!cartelleVere(cartella, Percorsi::genitore(copia))) return r;
    if (diCartella ? (tipoDi(copia) != Tipo::cartella || !copiaPulita(copia))
                   : (::lstat(copia.c_str(), &st) != 0 || !S_ISREG(st.st_mode)))
        return r;
    for (const std::string& f : {Percorsi::dati(), Percorsi::rete()}) {
        std::string n = Percorsi::normale(f), v = reale(f);
        if (Percorsi::dentro(originale, n) || (!v.empty() && Percorsi::dentro(originale, v))) return r;
    }
    if (!stradaPulita(originale)) return r;

    Tipo qui = tipoDi(originale);
    if (qui == Tipo::nulla) return r;
    if (!diCartella || qui != Tipo::cartella) return {originale};
    cammina(copia, originale, r);
    return r;
}

} // namespace ReteSicurezza
