// Putting safety-net copies back. The store is a folder any program of the user can
// write to, so a card is a claim to check, not an order: every path it names is
// verified before the first byte is written, and each folder again as it is written into.
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <set>

#include "file.h"
#include "lessico.h"
#include "lingua.h"
#include "luoghi_delicati.h"
#include "percorsi.h"
#include "registrazione.h"
#include "rete_interno.h"
#include "rete_sicurezza.h"
#include "sigillo.h"
#include "testo.h"

namespace ReteSicurezza {

using namespace Interno;

namespace {

// A link placed by the system itself (/home -> /var/home on some distributions): owned
// by root in a folder owned by root and leading to a folder, which no program of the
// user could have planted. The restore goes through those and through no other.
bool collegamentoDiSistema(const std::string& p, const struct stat& st) {
    if (st.st_uid != 0 || ::getuid() == 0) return false;
    struct stat sg, meta;
    return ::lstat(Percorsi::genitore(p).c_str(), &sg) == 0 && sg.st_uid == 0 && ::stat(p.c_str(), &meta) == 0 &&
           S_ISDIR(meta.st_mode);
}

// Checks the folders from "/" down to `cartella`, before anything is written: each
// existing one must be a folder and no link a program of the user could have planted.
// Returns 0 or an errno; `dove` tells the component at fault. (The writes check again,
// through Cartelle, as they go.)
int strada(const std::string& cartella, std::set<std::string>& sicure, std::string& dove) {
    if (sicure.count(cartella)) return 0;
    std::string p;
    for (const std::string& parte : Testo::dividi(cartella, '/')) {
        if (parte.empty()) continue;
        p += "/" + parte;
        if (sicure.count(p)) continue;
        dove = p;
        struct stat st;
        if (::lstat(p.c_str(), &st) != 0) return 0; // nothing below a missing folder can be a link yet
        if (S_ISLNK(st.st_mode)) {
            if (!collegamentoDiSistema(p, st)) return ELOOP;
        } else if (!S_ISDIR(st.st_mode)) {
            return ENOTDIR;
        }
        sicure.insert(p);
    }
    return 0;
}

// Walks a copied folder; anything but folders and regular files means the card was
// tampered with (copies never hold links or special files).
bool pianifica(const std::string& copia, const std::string& destino, std::vector<Passo>& passi) {
    passi.push_back({true, "", destino});
    struct stat st;
    if (::lstat(copia.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    std::vector<std::string> nomi = File::nomi(copia);
    std::sort(nomi.begin(), nomi.end());
    for (const std::string& n : nomi) {
        std::string c = copia + "/" + n, a = destino + "/" + n;
        if (::lstat(c.c_str(), &st) != 0) return false;
        if (S_ISDIR(st.st_mode)) {
            if (!pianifica(c, a, passi)) return false;
        } else if (S_ISREG(st.st_mode)) {
            passi.push_back({false, c, a});
        } else {
            return false;
        }
    }
    return true;
}

bool percorsoNormale(const std::string& p) {
    return p.size() >= 2 && p[0] == '/' && p.find('\0') == std::string::npos && Percorsi::normale(p) == p;
}

// The copy of one card entry, checked: nothing when the entry must be refused; `luogo`
// names the place when the refusal is the place's (the save never copies from there).
std::optional<Voce> verifica(const std::string& cartellaScheda, const std::string& originale,
                             const std::string& copia, bool cartella, const Luoghi& luoghi, std::string& luogo,
                             bool controllaLuoghi = true) {
    if (!percorsoNormale(originale) || copia != "copia" + originale) return std::nullopt;
    // Every step from the card folder to the copy must be a real folder: no link out.
    std::string p = cartellaScheda;
    std::vector<std::string> parti = Testo::dividi(copia, '/');
    for (size_t i = 0; i < parti.size(); ++i) {
        if (parti[i].empty()) continue;
        p += "/" + parti[i];
        struct stat st;
        if (::lstat(p.c_str(), &st) != 0) return std::nullopt;
        bool ultima = i + 1 == parti.size();
        if (!ultima && !S_ISDIR(st.st_mode)) return std::nullopt;
        if (ultima && (cartella ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode))) return std::nullopt;
    }
    Voce v{originale, p, cartella, {}};
    if (cartella) {
        if (!pianifica(p, originale, v.passi)) return std::nullopt;
    } else {
        v.passi.push_back({false, p, originale});
    }
    // A card may put back only what a save could have taken: anything else was planted.
    if (controllaLuoghi)
        for (const Passo& passo : v.passi)
            if (!luoghi.copiabile(passo.destino)) {
                luogo = passo.destino;
                return std::nullopt;
            }
    return v;
}

PausaPerProve& pausa() {
    static PausaPerProve p;
    return p;
}

void fermata(const std::string& fase, const std::string& percorso) {
    if (pausa()) pausa()(fase, percorso);
}

// The folders a restore writes into, each opened from its parent's descriptor with
// O_NOFOLLOW: the folder checked is the folder written into, whatever is renamed or
// swapped for a link on the way meanwhile. Only a link of the system is gone through.
class Cartelle {
public:
    Cartelle() = default;
    Cartelle(const Cartelle&) = delete;
    Cartelle& operator=(const Cartelle&) = delete;
    ~Cartelle() {
        for (auto& [percorso, fd] : aperte_) ::close(fd);
    }

    // The descriptor of `cartella`, made with its missing parents when `crea`. Returns 0
    // or an errno (ELOOP for a link, ENOTDIR for a file on the way); `dove` tells where.
    int apri(const std::string& cartella, bool crea, int& fd, std::string& dove) {
        if (auto it = aperte_.find(cartella); it != aperte_.end()) {
            fd = it->second;
            return 0;
        }
        dove = cartella;
        int nuovo = -1;
        if (cartella == "/") {
            nuovo = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (nuovo < 0) return errno;
        } else {
            int sopra = -1;
            if (int e = apri(Percorsi::genitore(cartella), crea, sopra, dove); e != 0) return e;
            dove = cartella;
            std::string nome = Percorsi::ultimo(cartella);
            if (int e = figlia(sopra, nome, crea, nuovo); e != 0) return e;
        }
        aperte_[cartella] = nuovo;
        fd = nuovo;
        return 0;
    }

private:
    static int figlia(int sopra, const std::string& nome, bool crea, int& fd) {
        const int modo = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
        fd = ::openat(sopra, nome.c_str(), modo);
        if (fd >= 0) return 0;
        int e = errno;
        if (e == ENOENT && crea) {
            if (::mkdirat(sopra, nome.c_str(), 0777) != 0 && errno != EEXIST) return errno;
            fd = ::openat(sopra, nome.c_str(), modo);
            if (fd >= 0) return 0;
            e = errno;
        }
        if (e != ELOOP && e != ENOTDIR) return e;
        struct stat st, sg;
        if (::fstatat(sopra, nome.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
        if (!S_ISLNK(st.st_mode)) return ENOTDIR;
        // A link of the system (/home -> /var/home): root's, in a folder of root's.
        if (st.st_uid != 0 || ::getuid() == 0 || ::fstat(sopra, &sg) != 0 || sg.st_uid != 0) return ELOOP;
        fd = ::openat(sopra, nome.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        return fd >= 0 ? 0 : errno;
    }

    std::map<std::string, int> aperte_;
};

// Puts `destino` back through a temporary sibling of a fresh name, made by `crea` and renamed
// inside its folder's descriptor: neither a thing planted beside it nor a link at its place or on
// its way is ever written through (a link there is replaced, never followed; a folder is
// refused). `crea` answers 0, EEXIST for a name already taken, or another errno.
template <typename Crea>
int rimettiCon(const std::string& destino, Cartelle& cartelle, std::string& dove, Crea crea) {
    int cartella = -1;
    if (int e = cartelle.apri(Percorsi::genitore(destino), true, cartella, dove); e != 0) return e;
    fermata("scrittura", destino);
    const std::string nome = Percorsi::ultimo(destino);
    for (int tentativo = 0; tentativo < 16; ++tentativo) {
        std::string temporaneo = nome + ".sentora-ripristino-" + suffissoCasuale();
        int e = crea(cartella, temporaneo);
        if (e == EEXIST) continue;
        if (e != 0) return e;
        if (::renameat(cartella, temporaneo.c_str(), cartella, nome.c_str()) != 0) {
            e = errno;
            ::unlinkat(cartella, temporaneo.c_str(), 0);
            return e;
        }
        return 0;
    }
    return EEXIST;
}

int rimetti(const std::string& copia, const std::string& destino, Cartelle& cartelle, std::string& dove) {
    return rimettiCon(destino, cartelle, dove, [&](int cartella, const std::string& temporaneo) {
        return copiaFile(copia, cartella, temporaneo);
    });
}

int rimettiCollegamento(const std::string& destino, const std::string& testo, Cartelle& cartelle, std::string& dove) {
    return rimettiCon(destino, cartelle, dove, [&](int cartella, const std::string& temporaneo) {
        return ::symlinkat(testo.c_str(), cartella, temporaneo.c_str()) == 0 ? 0 : errno;
    });
}

// Where a link's text leads, read as the system would from the link's folder, without
// looking at the disk.
std::string dovePorta(const std::string& collegamento, const std::string& testo) {
    return Percorsi::normale(testo[0] == '/' ? testo : Percorsi::genitore(collegamento) + "/" + testo);
}

// The links a folder copy records, checked: each strictly inside the folder, where nothing
// of the copy lies at or below it (else the card was tampered with), at a place the save
// copies from. Appended to the copy's steps, after every folder and file, so no file is
// ever written through a link the restore made.
bool aggiungiCollegamenti(const Json& voce, Voce& v, const Luoghi& luoghi, std::string& luogo) {
    auto it = voce.find("collegamenti");
    if (it == voce.end()) return true;
    if (!it->is_array() || !v.cartella) return false;
    std::vector<Passo> nuovi;
    for (const Json& c : *it) {
        auto percorso = JSONFile::testoDi(c, "percorso");
        auto testo = JSONFile::testoDi(c, "destinazione");
        if (!percorso || !testo || testo->empty() || testo->find('\0') != std::string::npos) return false;
        if (!percorsoNormale(*percorso) || *percorso == v.originale || !Percorsi::dentro(*percorso, v.originale))
            return false;
        for (const Passo& p : v.passi)
            if (Percorsi::dentro(p.destino, *percorso)) return false;
        for (const Passo& p : nuovi)
            if (Percorsi::dentro(p.destino, *percorso) || Percorsi::dentro(*percorso, p.destino)) return false;
        if (!luoghi.copiabile(*percorso)) {
            luogo = *percorso;
            return false;
        }
        nuovi.push_back({false, "", *percorso, *testo});
    }
    v.passi.insert(v.passi.end(), nuovi.begin(), nuovi.end());
    return true;
}

// Whether a step puts something where it would act later, steer an agent or hand out keys:
// the place itself, or for a link the place its text leads to.
bool passoDelicato(const Passo& p) {
    return LuoghiDelicati::delicato(p.destino) ||
           (p.collegamento && LuoghiDelicati::delicato(dovePorta(p.destino, *p.collegamento)));
}

// What the seal of one copy covers: the card, the original, and every delicate step with the
// bytes and permissions of its file or the text of its link. Empty when no step is delicate;
// nothing when a file of the copy cannot be read.
std::optional<std::string> testoDelSigillo(const std::string& id, const Voce& v, std::string* primo = nullptr) {
    Json passi = Json::array();
    for (const Passo& p : v.passi) {
        if (!passoDelicato(p)) continue;
        if (primo && primo->empty()) *primo = p.destino;
        if (p.cartella) {
            passi.push_back({"cartella", p.destino});
        } else if (p.collegamento) {
            passi.push_back({"collegamento", p.destino, *p.collegamento});
        } else {
            struct stat st;
            auto d = Sigillo::sha256File(p.copia);
            if (!d || ::lstat(p.copia.c_str(), &st) != 0) return std::nullopt;
            passi.push_back({"file", p.destino, Sigillo::esadecimale(*d), static_cast<int>(st.st_mode & 0777)});
        }
    }
    if (passi.empty()) return std::string();
    return Json::array({"sentora-rete-1", id, v.originale, v.cartella ? "cartella" : "file", passi}).dump();
}

// A copy that would put something in a delicate place comes back only under the seal of a
// save of ours; any other program could have written it into the store.
bool sigillata(const std::string& id, const Json& voce, const Voce& v, std::string& luogo) {
    std::string primo;
    auto testo = testoDelSigillo(id, v, &primo);
    if (testo && testo->empty()) return true;
    auto sigillo = JSONFile::testoDi(voce, "sigillo");
    if (testo && sigillo && Sigillo::valido(*testo, *sigillo)) return true;
    luogo = primo.empty() ? v.originale : primo;
    return false;
}

EsitoRipristino nonTrovata() {
    EsitoRipristino r;
    r.errore = L("copia non trovata", "copy not found");
    return r;
}

std::string nonRiuscito(const std::string& dettaglio) {
    return L("ripristino non riuscito: ", "restore failed: ") + dettaglio;
}

std::string collegamento(const std::string& dove) {
    return nonRiuscito(L("un collegamento simbolico è sulla strada: ", "a symbolic link is on the way: ") + dove);
}

std::string nonSigillata(const std::string& dove) {
    return nonRiuscito(L("questa copia non è stata fatta dalla rete di sicurezza e non può tornare in questo posto: ",
                         "this copy was not made by the safety net and cannot go back to this place: ") +
                       dove);
}

std::string luogoRifiutato(const std::string& dove) {
    return nonRiuscito(L("la rete di sicurezza non rimette nulla in questo posto: ",
                         "the safety net puts nothing back in this place: ") +
                       dove);
}

} // namespace

void Interno::impostaPausaPerProve(PausaPerProve p) { pausa() = std::move(p); }

std::optional<Piano> Interno::pianoDiRipristino(const std::string& id, std::optional<long long> numero,
                                                std::string* luogo, bool* senzaSigillo) {
    // Only an id of the id form names a folder of the store.
    if (!formaId(id)) return std::nullopt;
    std::string rete = Percorsi::normale(Percorsi::rete());
    std::string giorno = rete + "/" + id.substr(0, 10), cartella = rete + "/" + id;
    struct stat st;
    for (const std::string& p : {giorno, cartella})
        if (::lstat(p.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
    std::string file = cartella + "/scheda.json";
    if (::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    auto scheda = JSONFile::leggi(file);
    if (!scheda || !scheda->is_object()) return std::nullopt;
    auto copie = scheda->find("copie");
    if (copie == scheda->end() || !copie->is_array()) return std::nullopt;
    for (const Json& c : *copie)
        if (!c.is_object()) return std::nullopt;

    std::vector<Json> scelte;
    if (numero) {
        if (*numero < 0 || static_cast<unsigned long long>(*numero) >= copie->size()) return std::nullopt;
        scelte.push_back((*copie)[static_cast<size_t>(*numero)]);
    } else {
        scelte.assign(copie->begin(), copie->end());
    }

    Piano piano;
    piano.cartella = cartella;
    const Luoghi luoghi;
    for (const Json& c : scelte) {
        auto originale = JSONFile::testoDi(c, "originale");
        if (originale) piano.originali.push_back(*originale);
        auto copia = JSONFile::testoDi(c, "copia");
        if (!originale || !copia) continue;
        std::string dove;
        auto v = verifica(cartella, *originale, *copia, JSONFile::testoDi(c, "tipo") == "cartella", luoghi, dove);
        if (v && !aggiungiCollegamenti(c, *v, luoghi, dove)) v.reset();
        if (!v) {
            if (luogo) *luogo = dove;
            return std::nullopt;
        }
        if (!sigillata(id, c, *v, dove)) {
            if (luogo) *luogo = dove;
            if (senzaSigillo) *senzaSigillo = true;
            return std::nullopt;
        }
        piano.voci.push_back(std::move(*v));
    }
    // What the save left out of the selected copies (every copy: of the whole card).
    if (auto saltati = scheda->find("saltati"); saltati != scheda->end() && saltati->is_array())
        for (const Json& x : *saltati) {
            auto o = x.is_object() ? JSONFile::testoDi(x, "originale") : std::nullopt;
            if (!o) continue;
            bool nostro = !numero || std::any_of(piano.voci.begin(), piano.voci.end(), [&](const Voce& v) {
                return v.cartella && Percorsi::dentro(*o, v.originale);
            });
            if (nostro) piano.saltati.push_back(*o);
        }
    return piano;
}

void Interno::sigillaCopie(const std::string& cartella, const std::string& id, Json& copie) {
    const Luoghi luoghi;
    for (Json& c : copie) {
        auto originale = JSONFile::testoDi(c, "originale");
        auto copia = JSONFile::testoDi(c, "copia");
        if (!originale || !copia) continue;
        std::string dove;
        // the save has just taken these copies from places it copies: only their shape is read
        auto v = verifica(cartella, *originale, *copia, JSONFile::testoDi(c, "tipo") == "cartella", luoghi, dove, false);
        if (!v || !aggiungiCollegamenti(c, *v, luoghi, dove)) continue;
        auto testo = testoDelSigillo(id, *v);
        if (!testo || testo->empty()) continue;
        if (auto s = Sigillo::sigilla(*testo, true)) c["sigillo"] = *s;
    }
}

std::vector<std::string> conflitti(const std::string& id, long long numero) {
    std::vector<std::string> r;
    try {
        auto piano = pianoDiRipristino(id, numero);
        if (!piano || piano->voci.empty()) return r;
        const Voce& v = piano->voci.front();
        // A link on the way to the original: the restore refuses it, so nothing is overwritten.
        std::set<std::string> sicure;
        std::string dove;
        if (strada(Percorsi::genitore(v.originale), sicure, dove) != 0) return r;
        // The plan's places that hold something now. Whatever stands where the copy has a
        // folder, other than a real folder (a file, a link), is in the way as a whole, and
        // what lies behind it is not looked at.
        std::optional<std::string> intero;
        for (const Passo& p : v.passi) {
            if (intero && Percorsi::dentro(p.destino, *intero)) continue;
            struct stat st;
            if (::lstat(p.destino.c_str(), &st) != 0) continue;
            if (p.cartella && S_ISDIR(st.st_mode)) continue;
            r.push_back(p.destino);
            if (p.cartella) intero = p.destino;
        }
    } catch (...) {
        r.clear();
    }
    return r;
}

EsitoRipristino ripristina(const std::string& id, std::optional<long long> numero) {
    EsitoRipristino r;
    try {
        // 1. The card and the selection, checked whole before anything is written.
        std::string luogo;
        bool senzaSigillo = false;
        auto piano = pianoDiRipristino(id, numero, &luogo, &senzaSigillo);
        if (!piano) {
            if (luogo.empty()) return nonTrovata();
            r.errore = senzaSigillo ? nonSigillata(luogo) : luogoRifiutato(luogo);
            return r;
        }
        const std::vector<std::string>& originali = piano->originali;
        const std::vector<Voce>& voci = piano->voci;

        // 2. No link a program of the user could have planted on the way.
        struct stat st;
        std::set<std::string> sicure;
        for (const Voce& v : voci)
            for (const Passo& p : v.passi) {
                std::string dove;
                const std::string& su = p.cartella ? p.destino : Percorsi::genitore(p.destino);
                int e = strada(p.cartella ? Percorsi::genitore(su) : su, sicure, dove);
                if (e == 0 && p.cartella) {
                    // The folder itself is on the way to its files.
                    if (::lstat(su.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
                        e = ELOOP;
                        dove = su;
                    }
                }
                if (e == ELOOP) {
                    r.errore = collegamento(dove);
                    return r;
                }
            }

        // 3. The versions in the way are saved first, as a card of our own.
        std::vector<Bersaglio> lista;
        std::vector<std::string> esistenti;
        for (const std::string& o : originali)
            if (Percorsi::esiste(o)) {
                esistenti.push_back(o);
                if (daProteggere(o) &&
                    std::none_of(lista.begin(), lista.end(), [&](const Bersaglio& b) { return b.first == o; }))
                    lista.emplace_back(o, "prima del ripristino");
            }
        if (!esistenti.empty()) {
            Azione azione;
            azione.strumento = "Ripristino";
            std::vector<std::string> citati;
            for (const std::string& o : esistenti) citati.push_back(Lessico::apici(o));
            azione.input = Json{{"command", "rm " + Testo::unisci(citati, " ")}};
            azione.cwd = Percorsi::genitore(esistenti.front());
            EsitoSalvataggio es = salvaBersagli("sentora", azione, lista, "prima del ripristino",
                                                "versione attuale salvata prima del ripristino di " + id, Limiti{});
            r.salvataggio = es.id;
            // Never overwrite a version that exists now and could not be kept: one that was
            // to be saved is covered by a kept target and by no skipped path.
            auto sotto = [](const std::string& p, const std::vector<std::string>& cartelle) {
                return std::any_of(cartelle.begin(), cartelle.end(),
                                   [&](const std::string& c) { return !c.empty() && Percorsi::dentro(p, c); });
            };
            std::vector<std::string> daSalvare;
            for (const Bersaglio& b : lista) daSalvare.push_back(b.first);
            for (const Voce& v : voci)
                for (const Passo& p : v.passi) {
                    if (p.cartella || !Percorsi::esiste(p.destino) || !sotto(p.destino, daSalvare)) continue;
                    if (sotto(p.destino, es.saltati) || !sotto(p.destino, es.salvati)) {
                        r.errore = nonRiuscito(L("la versione attuale non si è potuta salvare: ",
                                                 "the current version could not be saved first: ") +
                                               p.destino);
                        return r;
                    }
                }
        }

        fermata("salvato", r.salvataggio.value_or(""));

        // 4. Put back, entry by entry; the first failure ends the restore. The way is
        // checked again as it is written: the save above may have taken long.
        Cartelle cartelle;
        for (const Voce& v : voci) {
            for (const Passo& p : v.passi) {
                int e = 0, fd = -1;
                std::string dove;
                if (p.cartella) e = cartelle.apri(p.destino, true, fd, dove);
                else if (p.collegamento) e = rimettiCollegamento(p.destino, *p.collegamento, cartelle, dove);
                else e = rimetti(p.copia, p.destino, cartelle, dove);
                if (e != 0) {
                    r.ok = false;
                    r.errore = e == ELOOP ? collegamento(dove) : nonRiuscito(descrizioneErrore(e));
                    return r;
                }
                if (p.collegamento) {
                    r.collegamenti.push_back(p.destino);
                    if (!Percorsi::dentro(dovePorta(p.destino, *p.collegamento), v.originale))
                        r.collegamentiFuori.push_back(p.destino);
                }
            }
            r.ripristinati.push_back(v.originale);
        }
        r.saltati = piano->saltati;

        std::vector<std::string> primi(r.ripristinati.begin(),
                                       r.ripristinati.begin() + std::min<size_t>(20, r.ripristinati.size()));
        Registrazione::scrivi(Json{{"ts", Orologio::iso(true)},
                                   {"fonte", "agente"},
                                   {"agente", "sentora"},
                                   {"evento", "Ripristino"},
                                   {"strumento", "Rete di sicurezza"},
                                   {"comando", "ripristino di " + id},
                                   {"file", primi},
                                   {"esito", "ok"}});
        r.ok = true;
        r.errore.reset();
    } catch (...) {
        r.ok = false;
        if (!r.errore) r.errore = nonRiuscito(L("errore interno", "internal error"));
    }
    return r;
}

} // namespace ReteSicurezza
