// The safety net's store: one card folder per save, the index of copied files, limits.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <functional>

#include "file.h"
#include "percorsi.h"
#include "registrazione.h"
#include "rete_interno.h"
#include "rete_sicurezza.h"
#include "testo.h"
#include "tocchi.h"

namespace ReteSicurezza {

using namespace Interno;

std::int64_t maxTotale() {
    auto v = Percorsi::variabile("SENTORA_RETE_MAX");
    if (!v) return maxTotaleNormale;
    return Testo::intero(*v).value_or(maxTotaleNormale);
}

std::string indice() { return Percorsi::rete() + "/indice.json"; }
std::string segnoPulizia() { return Percorsi::rete() + "/.ultima-pulizia"; }

bool formaId(const std::string& id) {
    return id.size() == 24 && formaGiorno(id.substr(0, 10)) && id[10] == '/' && formaCartellaScheda(id.substr(11));
}

namespace {

double secondi(const struct timespec& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

struct Misura {
    std::int64_t byte = 0;
    std::int64_t file = 0;
    bool tempo = false; // the save's time ran out while measuring
    bool troppo() const { return byte > maxOperazione || file > maxFile; }
    bool oltre() const { return tempo || troppo(); }
};

using Monotono = std::chrono::steady_clock;

// Names never copied inside a folder: tool folders, password-or-key files, links.
bool fuori(const std::string& nome) { return nomeEscluso(nome) || nomeSegreto(nome); }

struct Salvataggio {
    const std::string& agente;
    const Limiti& limiti;
    Monotono::time_point scadenza;
    std::string rete;
    std::string base; // "yyyy-MM-dd/HHmmss-"
    std::optional<std::string> id;
    std::string cartella;
    Json copie = Json::array();
    Json saltati = Json::array();
    std::int64_t totale = 0;
    std::int64_t libero = -2; // -2 not yet measured, -1 unknown
    std::vector<std::string> nuovi;   // copied into this card
    std::vector<std::string> tenuti;  // unchanged, held by an earlier card
    Json collegamenti = Json::array(); // the links of the folder being copied
    // A copied folder that holds forbidden places (~/.local holds the data folder, say)
    // is copied without them.
    Luoghi luoghi;

    Salvataggio(const std::string& a, const Limiti& l, std::string r, std::string b)
        : agente(a), limiti(l), scadenza(Monotono::now() + l.tempo), rete(std::move(r)), base(std::move(b)) {}

    bool vietata(const std::string& p) const { return luoghi.cartellaEsclusa(p); }

    // Counts what a folder copy would hold, stopping at the first limit passed.
    void misura(const std::string& cartella, Misura& m) const {
        for (const std::string& nome : File::nomiOrdinati(cartella)) {
            if (m.oltre()) return;
            if (Monotono::now() >= scadenza) {
                m.tempo = true;
                return;
            }
            if (fuori(nome)) continue;
            std::string p = cartella + "/" + nome;
            struct stat st;
            if (::lstat(p.c_str(), &st) != 0) {
                m.file += 1;
                continue;
            }
            if (S_ISDIR(st.st_mode)) {
                if (!vietata(p)) misura(p, m);
            } else if (S_ISREG(st.st_mode) && !luoghi.fileEscluso(p)) {
                m.byte += st.st_size;
                m.file += 1;
            }
        }
    }

    bool scaduto() const { return Monotono::now() >= scadenza; }

    void salta(const std::string& percorso, const std::string& motivo) {
        saltati.push_back({{"originale", percorso}, {"motivo", motivo}});
    }
    void nota(int errore) {
        Registrazione::annotaErrore("rete " + agente + ": copia non riuscita per un file (" + nomeErrore(errore) + ")");
    }
    void fallita(const std::string& percorso, int errore) {
        salta(percorso, "copia non riuscita");
        nota(errore);
    }

    // Space is checked against what stays free, so a save never fills the disk.
    bool cabe(std::int64_t byte) {
        if (libero == -2) {
            Percorsi::assicura(rete);
            libero = spazioLibero(rete);
        }
        if (libero < 0) return true;
        if (libero - byte < limiti.liberoMinimo) return false;
        libero -= byte;
        return true;
    }

    // The card folder is created exclusively, so concurrent saves never share one.
    bool riserva() {
        if (id) return true;
        Percorsi::assicura(rete);
        std::string giorno = rete + "/" + base.substr(0, 10);
        for (int tentativo = 0; tentativo < 64; ++tentativo) {
            if (::mkdir(giorno.c_str(), 0700) != 0 && errno != EEXIST) return false;
            std::string candidato = base + suffissoCasuale();
            std::string c = rete + "/" + candidato;
            if (::mkdir(c.c_str(), 0700) == 0) {
                id = candidato;
                cartella = c;
                return true;
            }
            if (errno != EEXIST && errno != ENOENT) return false;
        }
        return false;
    }

    std::string destinazione(const std::string& percorso) const { return cartella + "/copia" + percorso; }

    void aggiungiCopia(const std::string& percorso, const std::string& tipo, const std::string& parola,
                       std::int64_t byte, std::int64_t file) {
        copie.push_back({{"originale", percorso},
                         {"copia", "copia" + percorso},
                         {"tipo", tipo},
                         {"operazione", parola},
                         {"byte", byte},
                         {"file", file}});
        totale += byte;
        nuovi.push_back(percorso);
    }

    // Copies the inside of a folder; one file that fails is listed and the rest goes on.
    // False only when time ran out (the folder is then dropped whole by the caller).
    bool copiaDentro(const std::string& da, const std::string& a, Misura& fatto, int& errore, bool cima) {
        if (::mkdir(a.c_str(), 0777) != 0 && errno != EEXIST) {
            if (cima) errore = errno;
            else fallita(da, errno);
            return true;
        }
        int illeggibile = 0;
        std::vector<std::string> nomi = File::nomiOrdinati(da, &illeggibile);
        if (illeggibile) {
            if (cima) errore = illeggibile;
            else fallita(da, illeggibile);
            return true;
        }
        for (const std::string& nome : nomi) {
            if (fuori(nome)) continue;
            std::string sorgente = da + "/" + nome, meta = a + "/" + nome;
            struct stat st;
            if (::lstat(sorgente.c_str(), &st) != 0) {
                fallita(sorgente, errno);
                continue;
            }
            // A link is kept as its text in the card, never followed: the copy itself holds
            // only folders and files, and the restore makes the link again. A text the card
            // cannot hold as it is (not UTF-8) is listed as not copied.
            if (S_ISLNK(st.st_mode)) {
                if (auto verso = File::destinazioneCollegamento(sorgente); verso && Testo::utf8Valido(*verso) == *verso)
                    collegamenti.push_back({{"percorso", sorgente}, {"destinazione", *verso}});
                else
                    salta(sorgente, "collegamento simbolico non copiato");
                continue;
            }
            if (luoghi.fileEscluso(sorgente)) continue;
            if (S_ISDIR(st.st_mode)) {
                if (vietata(sorgente)) continue;
                int dentro = 0;
                if (!copiaDentro(sorgente, meta, fatto, dentro, false)) return false;
                continue;
            }
            if (!S_ISREG(st.st_mode)) {
                salta(sorgente, "file speciale non copiato");
                continue;
            }
            if (scaduto()) return false;
            if (int e = copiaFile(sorgente, meta); e != 0) {
                fallita(sorgente, e);
                continue;
            }
            fatto.byte += st.st_size;
            fatto.file += 1;
        }
        return true;
    }

    void cartellaIntera(const std::string& percorso, const std::string& parola) {
        Misura m;
        misura(percorso, m);
        if (m.tempo) return salta(percorso, "tempo esaurito per la copia");
        if (m.troppo()) return salta(percorso, "cartella troppo grande per la copia");
        if (!cabe(m.byte)) return salta(percorso, "spazio su disco insufficiente per la copia");
        if (!riserva()) return fallita(percorso, errno ? errno : EACCES);
        std::string meta = destinazione(percorso);
        creaSotto(cartella, "copia" + Percorsi::genitore(percorso));
        Misura fatto;
        int errore = 0;
        size_t saltatiPrima = saltati.size();
        collegamenti = Json::array();
        bool finita = copiaDentro(percorso, meta, fatto, errore, true);
        if (!finita || errore != 0) {
            collegamenti = Json::array();
            rimuoviTutto(meta);
            // The folder is listed whole instead of file by file.
            saltati.erase(saltati.begin() + static_cast<std::ptrdiff_t>(saltatiPrima), saltati.end());
            if (!finita) return salta(percorso, "tempo esaurito per la copia");
            return fallita(percorso, errore);
        }
        aggiungiCopia(percorso, "cartella", parola, fatto.byte, fatto.file);
        if (!collegamenti.empty()) copie.back()["collegamenti"] = std::move(collegamenti);
        collegamenti = Json::array();
    }

    // An unchanged file already held by an earlier card: that card's copy, when sound.
    std::optional<std::string> copiaTenuta(const Json& indice, const std::string& percorso, double mtime,
                                           std::int64_t size) const {
        auto it = indice.find(percorso);
        if (it == indice.end() || !it->is_array() || it->size() != 3) return std::nullopt;
        const Json& v = *it;
        if (!v[0].is_number() || v[0].get<double>() != mtime) return std::nullopt;
        if (!v[1].is_number() || v[1].get<double>() != static_cast<double>(size)) return std::nullopt;
        if (!v[2].is_string()) return std::nullopt;
        std::string altro = v[2].get<std::string>();
        // Only an id of the id form may name a folder of the store.
        if (!formaId(altro)) return std::nullopt;
        struct stat st;
        std::string c = rete + "/" + altro;
        if (::lstat(c.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
        return altro;
    }

    void file(const std::string& percorso, const struct stat& st, const std::string& parola, Json& indice,
              bool& indiceCambiato) {
        std::int64_t size = st.st_size;
        if (size > maxOperazione) return salta(percorso, "file troppo grande per la copia");
        double mtime = secondi(st.st_mtim);
        if (auto altro = copiaTenuta(indice, percorso, mtime, size)) {
            // A deletion or a move must show as a card of its own, or it could be neither
            // noticed nor undone: link the earlier copy instead of copying again.
            if (parola != "cancellazione" && parola != "spostamento") {
                tenuti.push_back(percorso);
                return;
            }
            std::string prima = rete + "/" + *altro + "/copia" + percorso;
            struct stat sp;
            if (::lstat(prima.c_str(), &sp) == 0 && S_ISREG(sp.st_mode) && sp.st_size == size && riserva()) {
                std::string meta = destinazione(percorso);
                creaSotto(cartella, "copia" + Percorsi::genitore(percorso));
                if (::link(prima.c_str(), meta.c_str()) == 0) {
                    aggiungiCopia(percorso, "file", parola, size, 1);
                    indice[percorso] = Json::array({mtime, size, *id});
                    indiceCambiato = true;
                    return;
                }
            }
        }
        if (scaduto()) return salta(percorso, "tempo esaurito per la copia");
        if (!cabe(size)) return salta(percorso, "spazio su disco insufficiente per la copia");
        if (!riserva()) return fallita(percorso, errno ? errno : EACCES);
        std::string meta = destinazione(percorso);
        creaSotto(cartella, "copia" + Percorsi::genitore(percorso));
        if (int e = copiaFile(percorso, meta); e != 0) return fallita(percorso, e);
        aggiungiCopia(percorso, "file", parola, size, 1);
        indice[percorso] = Json::array({mtime, size, *id});
        indiceCambiato = true;
    }
};

std::optional<std::string> comandoDellaScheda(const Azione& azione, const std::optional<std::string>& dato) {
    std::optional<std::string> testo = dato;
    if (!testo && azione.input.is_object()) {
        auto c = azione.input.find("command");
        if (c != azione.input.end() && c->is_string()) {
            std::string t = c->get<std::string>();
            testo = Registrazione::strumentoPatch(azione.strumento) && Testo::iniziaCon(Testo::rifila(t), "*** Begin Patch")
                        ? std::string("apply_patch")
                        : t;
        }
    }
    return Registrazione::tronca(testo, Registrazione::maxComando);
}

} // namespace

std::vector<std::string> Interno::cartelleVietate() {
    std::vector<std::string> r;
    for (const std::string& p : {Percorsi::rete(), Percorsi::dati()}) {
        r.push_back(Percorsi::normale(p));
        if (std::string v = Percorsi::reale(p); !v.empty()) r.push_back(std::move(v));
    }
    return r;
}

EsitoSalvataggio Interno::salvaBersagli(const std::string& agente, const Azione& azione,
                                        const std::vector<Bersaglio>& lista,
                                        const std::optional<std::string>& strumento,
                                        const std::optional<std::string>& comando, const Limiti& limiti) {
    EsitoSalvataggio esito;
    try {
        if (lista.empty()) return esito;
        Salvataggio s(agente, limiti, Percorsi::rete(), Orologio::formato("yyyy-MM-dd/HHmmss-"));
        Json indiceJ = leggiIndice();
        bool indiceCambiato = false;

        for (const auto& [percorso, parola] : lista) {
            struct stat st;
            if (::lstat(percorso.c_str(), &st) != 0) {
                s.fallita(percorso, errno);
                continue;
            }
            if (s.scaduto()) {
                s.salta(percorso, "tempo esaurito per la copia");
                continue;
            }
            if (S_ISDIR(st.st_mode)) s.cartellaIntera(percorso, parola);
            else if (S_ISREG(st.st_mode)) s.file(percorso, st, parola, indiceJ, indiceCambiato);
            else s.salta(percorso, "file speciale non copiato"); // FIFOs, sockets, devices: never opened
        }

        esito.salvati = s.tenuti;
        if (s.copie.empty() && s.saltati.empty()) {
            if (s.id) ::rmdir(s.cartella.c_str());
            return esito;
        }
        auto perdiTutto = [&] {
            for (const Json& x : s.saltati) esito.saltati.push_back(x.value("originale", std::string()));
            for (const std::string& p : s.nuovi) esito.saltati.push_back(p);
        };
        if (!s.riserva()) {
            perdiTutto();
            return esito;
        }
        sigillaCopie(s.cartella, *s.id, s.copie);
        Json scheda = {{"id", *s.id},        {"ts", Orologio::iso(false)}, {"agente", agente},
                       {"strumento", strumento ? *strumento : azione.strumento},
                       {"copie", s.copie},   {"saltati", s.saltati},       {"byte", s.totale}};
        if (auto c = comandoDellaScheda(azione, comando)) scheda["comando"] = *c;
        if (azione.cwd) scheda["cwd"] = *azione.cwd;
        if (!JSONFile::scrivi(scheda, s.cartella + "/scheda.json", true)) {
            // A card nobody can read would hold copies nobody can restore or clean up.
            rimuoviTutto(s.cartella);
            perdiTutto();
            return esito;
        }
        if (indiceCambiato) scriviIndice(indiceJ);
        esito.id = s.id;
        for (const std::string& p : s.nuovi) esito.salvati.push_back(p);
        for (const Json& x : s.saltati) esito.saltati.push_back(x.value("originale", std::string()));
    } catch (...) {
        // Never let the save stop the agent.
    }
    return esito;
}

EsitoSalvataggio salvaConEsito(const std::string& agente, const Azione& azione,
                               const std::optional<std::string>& strumento,
                               const std::optional<std::string>& comando,
                               const std::optional<std::string>& operazione, const Limiti& limiti) {
    // Working out the targets walks the disk for every pattern of the command (3,000 globs are
    // minutes of listing): it has half the save's time, the copies what is left, and a pattern
    // the time leaves unread gives no target, as one past its bound of entries.
    const auto inizio = Monotono::now();
    std::vector<Bersaglio> lista;
    {
        Tocchi::Budget budget(limiti.tempo / 2);
        lista = bersagli(azione);
    }
    if (operazione)
        for (Bersaglio& b : lista) b.second = *operazione;
    Limiti resto = limiti;
    resto.tempo = std::max(std::chrono::milliseconds(0),
                           limiti.tempo - std::chrono::duration_cast<std::chrono::milliseconds>(Monotono::now() - inizio));
    return salvaBersagli(agente, azione, lista, strumento, comando, resto);
}

std::optional<std::string> salva(const std::string& agente, const Azione& azione,
                                 const std::optional<std::string>& strumento,
                                 const std::optional<std::string>& comando,
                                 const std::optional<std::string>& operazione) {
    return salvaConEsito(agente, azione, strumento, comando, operazione).id;
}

void metti(const std::string& agente, const Azione& azione) { salva(agente, azione); }

std::vector<Json> schede() {
    std::vector<Json> r;
    try {
        std::vector<SchedaLetta> lette = schedeLette();
        std::stable_sort(lette.begin(), lette.end(),
                         [](const SchedaLetta& a, const SchedaLetta& b) { return a.id > b.id; });
        for (SchedaLetta& l : lette) r.push_back(std::move(l.scheda));
    } catch (...) {
    }
    return r;
}

std::vector<TestoScheda> testiSchede() {
    std::vector<TestoScheda> r;
    try {
        for (auto& [id, testo] : testiLetti(Percorsi::rete())) r.push_back({std::move(id), std::move(testo)});
        std::stable_sort(r.begin(), r.end(), [](const TestoScheda& a, const TestoScheda& b) { return a.id > b.id; });
    } catch (...) {
    }
    return r;
}

std::vector<std::string> idSchede() {
    std::vector<std::string> r;
    try {
        r = idLetti(Percorsi::rete());
        std::sort(r.begin(), r.end(), std::greater<>());
    } catch (...) {
    }
    return r;
}

std::optional<std::string> testoScheda(const std::string& rete, const std::string& id) {
    try {
        // Only an id of the store's own form names a card: nothing else is ever opened.
        const size_t barra = id.find('/');
        if (barra == std::string::npos || !formaGiorno(id.substr(0, barra)) || !formaCartellaScheda(id.substr(barra + 1)))
            return std::nullopt;
        auto t = Interno::testoScheda(rete + "/" + id + "/scheda.json");
        if (t && !t->empty()) return t;
    } catch (...) {
    }
    return std::nullopt;
}

} // namespace ReteSicurezza
