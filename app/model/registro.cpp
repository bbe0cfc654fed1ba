#include "registro.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <malloc.h>
#include <set>

#include "agenti.h"
#include "avvisi.h"
#include "configurazione.h"
#include "correlazione.h"
#include "giorni.h"
#include "impostazioni_app.h"
#include "percorsi.h"
#include "percorsi_app.h"

namespace {

using namespace std::chrono;

Orologio::Istante inizioDelGiorno(Orologio::Istante quando) {
    time_t t = system_clock::to_time_t(quando);
    struct tm p{};
    localtime_r(&t, &p);
    p.tm_hour = 0;
    p.tm_min = 0;
    p.tm_sec = 0;
    p.tm_isdst = -1;
    return system_clock::from_time_t(mktime(&p));
}

double secondiDal1970(Orologio::Istante t) { return duration<double>(t.time_since_epoch()).count(); }

Orologio::Istante daSecondi(double s) {
    return Orologio::Istante(duration_cast<Orologio::Istante::duration>(duration<double>(s)));
}

std::vector<std::string> agentiCollegatiOra() {
    std::vector<std::string> r;
    for (const auto& a : Agenti::tutti())
        if (Agenti::stato(a, PercorsiApp::programmaHook()) == StatoAgente::collegato) r.push_back(a.id);
    return r;
}

// A deletion the agent made with an rm command that is itself a row to look at: one act, shown
// once, as the command's row (it names what went). The command is the attributed agent's, of the
// deletion's project, within the attribution window either side (the command's line is logged
// after the files went).
bool nellaRigaDelComando(const std::vector<Evento>& eventi, size_t i, double finestra) {
    const Evento& d = eventi[i];
    if (!d.eliminazione() || !d.attribuito || !d.attenzione.empty()) return false;
    const auto largo = duration_cast<Orologio::Istante::duration>(duration<double>(finestra));
    auto da = std::lower_bound(eventi.begin(), eventi.end(), d.data - largo,
                               [](const Evento& e, Orologio::Istante t) { return e.data < t; });
    for (auto it = da; it != eventi.end() && it->data <= d.data + largo; ++it) {
        const Evento& c = *it;
        if (!c.agente || *c.agente != *d.attribuito || !c.daGuardare() || !c.progetti.contains(d.progetto)) continue;
        for (const auto& m : c.attenzione)
            if (m == Avvisi::motivoRmIt || m == Avvisi::motivoRmEn) return true;
    }
    return false;
}

std::vector<std::string> agentiInAttesaOra(const std::vector<std::string>& collegati) {
    std::vector<std::string> r;
    // Only Codex waits for an approval; the settings are read only when it is linked.
    if (std::find(collegati.begin(), collegati.end(), "codex") == collegati.end()) return r;
    const double collegatoIl =
        Impostazioni::leggiNumero(Impostazioni::shared(), QString::fromLatin1(Configurazione::chiaveCodex)).value_or(0);
    if (Configurazione::inAttesa(NucleoAgenti::reale(), "codex", StatoAgente::collegato, collegatoIl)) r.push_back("codex");
    return r;
}

} // namespace

Registro::Registro() : Registro(Ambiente{}) {}

Registro::Registro(Ambiente a)
    : orologio_(a.orologio ? a.orologio : &OrologioApp::reale()),
      cartella_(a.cartella.empty() ? PercorsiApp::cartellaRegistro() : a.cartella),
      regole_(a.regole ? std::move(*a.regole) : Regole::carica()), scriviVisti_(std::move(a.scriviVisti)),
      statoAgenti_(a.agentiCollegati ? std::move(a.agentiCollegati) : agentiCollegatiOra),
      attesaAgenti_(a.agentiInAttesa ? std::move(a.agentiInAttesa) : agentiInAttesaOra) {
    const auto ora = adesso();
    giorno_ = giornoDi(ora);
    lettore_.cambia(fileDi(giorno_));
    std::optional<double> visti;
    if (a.leggiVisti) visti = a.leggiVisti();
    if (visti && std::isfinite(*visti) && *visti > 0) {
        // A clock set back since must not hide every item until it catches up.
        vistiFino_ = std::min(daSecondi(*visti), ora);
    } else {
        vistiFino_ = inizioDelGiorno(ora);
        if (scriviVisti_) scriviVisti_(secondiDal1970(vistiFino_));
    }
}

namespace {
std::atomic<Registro*> condiviso{nullptr};
}

Registro* Registro::sharedSeFatto() { return condiviso.load(); }

Registro& Registro::shared() {
    static Registro r([] {
        // The mark lives in the app's settings, written at once.
        Ambiente a;
        a.leggiVisti = [] { return Impostazioni::leggiNumero(Impostazioni::shared(), QStringLiteral("vistiFino")); };
        a.scriviVisti = [](double s) {
            Impostazioni::shared().setValue(QStringLiteral("vistiFino"), s);
            Impostazioni::shared().sync();
        };
        return a;
    }());
    condiviso.store(&r);
    return r;
}

std::string Registro::fileDi(const std::string& chiave) const {
    return Registrazione::fileDelGiornoIn(cartella_, chiave);
}

struct Registro::PrimoPasso {
    std::vector<Evento> eventi;
    MemoriaLettura memoria;
    bool letto = false;
    std::unique_ptr<Correlatore> correlatore; // the candidates of the whole day, indexed once
    size_t correlati = 0; // positions of `eventi` correlated so far
};

Registro::~Registro() = default;

void Registro::avvia() {
    while (!avviaUnPezzo(std::chrono::milliseconds::max())) {
    }
}

bool Registro::avviaUnPezzo(std::chrono::milliseconds tempo) {
    if (avviato_) return true;
    const auto inizio = steady_clock::now();
    auto finito = [&] { return tempo != milliseconds::max() && steady_clock::now() - inizio >= tempo; };
    if (!primo_) {
        primo_ = std::make_unique<PrimoPasso>();
        ultimoPasso_ = orologio_->monotono();
        const std::string oggi = giornoDi(adesso());
        if (oggi != giorno_) {
            giorno_ = oggi;
            lettore_.cambia(fileDi(oggi));
            cambiati_ |= cambioGiorno;
        }
        // Room for the lines waiting in the file (about 190 bytes each), so a busy day does not
        // move every event several times.
        std::error_code ec;
        const auto dimensione = std::filesystem::file_size(lettore_.percorso(), ec);
        if (!ec && dimensione > lettore_.posizione())
            primo_->eventi.reserve(static_cast<size_t>(std::min<uintmax_t>((dimensione - lettore_.posizione()) / 150, 2000000)));
    }
    PrimoPasso& p = *primo_;
    if (!p.letto) {
        const size_t prima = p.eventi.size();
        unsigned righe = 0;
        // One slice reads many actions: the disk and the settings as they are at its start.
        Percorsi::Passata passata;
        const auto esito = lettore_.leggiAPezzi([&](std::string_view riga) {
            if (auto e = leggiRiga(riga, prossimoId_, regole_, &p.memoria)) p.eventi.push_back(std::move(*e));
            ++prossimoId_;
            // The clock is asked every few lines: a line takes microseconds.
            return ++righe % 32 != 0 || !finito();
        });
        // Rewritten or replaced meanwhile: what was read of the old one goes, ids keep counting.
        if (esito.daCapo) p.eventi.erase(p.eventi.begin(), p.eventi.begin() + static_cast<std::ptrdiff_t>(prima));
        if (esito.fermato) return false;
        p.letto = true;
        ordinaPerTempo(p.eventi);
        if (finito()) return false;
    }
    // The three passes over every event, a block of positions at a time: an event's marks
    // depend only on its own and on the unmarked fields of its candidates, so blocks in order
    // mark exactly what one call over every position would. The candidates are indexed once
    // for all blocks: a burst's neighbours would otherwise be indexed again for every block.
    constexpr size_t blocco = 4096;
    if (!p.correlatore && p.correlati < p.eventi.size()) {
        p.correlatore = std::make_unique<Correlatore>(p.eventi);
        if (finito()) return false;
    }
    while (p.correlati < p.eventi.size()) {
        const size_t fine = std::min(p.correlati + blocco, p.eventi.size());
        std::vector<size_t> indici(fine - p.correlati);
        for (size_t i = 0; i < indici.size(); ++i) indici[i] = p.correlati + i;
        p.correlatore->correla(p.eventi, indici, regole_.finestra);
        p.correlati = fine;
        if (finito()) return false;
    }
    eventi_ = std::move(p.eventi);
    primo_.reset();
    // What the reading used and left (the lines' pieces, the actions it remembered) goes back
    // to the system rather than staying in the heap for the life of the app.
    ::malloc_trim(0);
    sporcoDa_ = 0;
    cambiati_ |= cambioEventi;
    pubblica();
    rilasciaEliminazioni();
    aggiornaStato();
    avviato_ = true;
    return true;
}

void Registro::battito() {
    if (!avviato_ || inCorso_) return;
    const auto m = orologio_->monotono();
    // A timer may fire a little early: 100 ms short of the period still counts as the period.
    const auto anticipo = milliseconds(100);
    if (!ultimoPasso_ || m - *ultimoPasso_ >= intervallo - anticipo) aggiorna();
    if (!ultimoStato_ || m - *ultimoStato_ >= intervalloStato - anticipo) aggiornaStato();
}

void Registro::aggiorna() {
    if (inCorso_) return;
    if (primo_) {
        // A first pass in slices is under way: this pass is its end.
        while (!avviaUnPezzo(milliseconds::max())) {
        }
        return;
    }
    inCorso_ = true;
    struct Uscita {
        bool& b;
        ~Uscita() { b = false; }
    } uscita{inCorso_};
    ultimoPasso_ = orologio_->monotono();

    const std::string oggi = giornoDi(adesso());
    if (oggi != giorno_) {
        // What was appended to the old day's file since the last pass is news as well (a
        // risky action at 23:59:59): read it to its end before turning the page.
        leggiNuovo();
        giorno_ = oggi;
        eventi_.clear();
        sporcoDa_ = 0;
        lettore_.cambia(fileDi(oggi));
        cambiati_ |= cambioGiorno | cambioEventi;
        pubblica();
    }
    leggiNuovo();
    rilasciaEliminazioni();
    pubblica();
}

bool Registro::leggiNuovo() {
    std::vector<Evento> nuovi;
    {
        // Room for the lines waiting in the file (about 190 bytes each), so a first pass over a
        // busy day does not move every event several times.
        std::error_code ec;
        const auto dimensione = std::filesystem::file_size(lettore_.percorso(), ec);
        if (!ec && dimensione > lettore_.posizione())
            nuovi.reserve(static_cast<size_t>(std::min<uintmax_t>((dimensione - lettore_.posizione()) / 150, 2000000)));
    }
    const long long primoId = prossimoId_;
    MemoriaLettura memoria;
    Percorsi::Passata passata;
    const auto esito = lettore_.leggi([&](std::string_view riga) {
        if (auto e = leggiRiga(riga, prossimoId_, regole_, &memoria)) nuovi.push_back(std::move(*e));
        ++prossimoId_;
        return true;
    });
    if (!esito.aperto) return false;
    bool primaLettura = !avviato_;
    if (esito.daCapo) {
        // Rewritten or replaced by someone: read again like a first pass, ids keep counting.
        eventi_.clear();
        sporcoDa_ = 0;
        cambiati_ |= cambioEventi;
        primaLettura = true;
    }
    if (nuovi.empty()) return true;

    ordinaPerTempo(nuovi);
    const Orologio::Istante tNuovo = nuovi.front().data;
    auto prima = [](const Evento& a, const Evento& b) { return a.data < b.data; };
    if (eventi_.empty()) {
        eventi_ = std::move(nuovi); // no second copy of a whole day
    } else {
        const auto vecchi = static_cast<std::ptrdiff_t>(eventi_.size());
        const bool inCoda = !prima(nuovi.front(), eventi_.back());
        eventi_.insert(eventi_.end(), std::make_move_iterator(nuovi.begin()), std::make_move_iterator(nuovi.end()));
        // Lines logged late land before newer ones; equal times keep the file's order.
        if (!inCoda) std::inplace_merge(eventi_.begin(), eventi_.begin() + vecchi, eventi_.end(), prima);
    }

    size_t da = 0;
    if (!primaLettura) {
        const auto limite = adesso() - finestraViva;
        da = static_cast<size_t>(std::upper_bound(eventi_.begin(), eventi_.end(), limite,
                                                  [](Orologio::Istante t, const Evento& e) { return t < e.data; }) -
                                 eventi_.begin());
    }
    // What this pass can change: the new events, wherever they landed, and the window.
    const size_t primoNuovo = static_cast<size_t>(
        std::lower_bound(eventi_.begin(), eventi_.end(), tNuovo, [](const Evento& e, Orologio::Istante t) { return e.data < t; }) -
        eventi_.begin());
    sporcoDa_ = std::min({sporcoDa_, primoNuovo, da});
    std::vector<size_t> indici;
    indici.reserve(eventi_.size() - da);
    for (size_t i = da; i < eventi_.size(); ++i) indici.push_back(i);
    correla(eventi_, indici, regole_);
    cambiati_ |= cambioEventi;
    pubblica();

    if (primaLettura) return true;
    std::vector<Evento> altri;
    for (const Evento& e : eventi_) {
        if (e.id < primoId) continue;
        if (e.eliminazione()) eliminazioniInAttesa_.push_back({e.id, e});
        else altri.push_back(e);
    }
    if (suNuoviEventi) suNuoviEventi(altri);
    return true;
}

void Registro::rilasciaEliminazioni() {
    if (eliminazioniInAttesa_.empty()) return;
    const auto ora = adesso();
    std::vector<Evento> via;
    std::vector<Trattenuta> restano;
    for (auto& t : eliminazioniInAttesa_) {
        // The list is in time order and the event keeps its time: look only among its equals.
        auto it = std::lower_bound(eventi_.begin(), eventi_.end(), t.copia.data,
                                   [](const Evento& e, Orologio::Istante q) { return e.data < q; });
        while (it != eventi_.end() && it->data == t.copia.data && it->id != t.id) ++it;
        if (it != eventi_.end() && it->id == t.id) {
            t.copia = *it;
        } else if (!t.copia.sostituito) {
            // Its day is over: the new day's writes can still show it was a replacement.
            for (const Evento& w : eventi_) {
                if (sostituisce(w, t.copia)) {
                    t.copia.sostituito = true;
                    break;
                }
            }
        }
        if (ora - t.copia.data < attesaEliminazioni) {
            restano.push_back(std::move(t));
            continue;
        }
        if (t.copia.eliminazione()) via.push_back(std::move(t.copia));
    }
    eliminazioniInAttesa_ = std::move(restano);
    if (!via.empty() && suNuoviEventi) suNuoviEventi(via);
}

void Registro::aggiornaStato() {
    ultimoStato_ = orologio_->monotono();
    agentiCollegati_ = statoAgenti_();
    agentiInAttesa_ = attesaAgenti_(agentiCollegati_);
    cambiati_ |= cambioAgenti; // assigned every time, changed or not
    pubblica();
}

std::vector<std::string> Registro::agentiProtetti() const {
    std::vector<std::string> r;
    for (const std::string& id : agentiCollegati_)
        if (std::find(agentiInAttesa_.begin(), agentiInAttesa_.end(), id) == agentiInAttesa_.end()) r.push_back(id);
    return r;
}

void Registro::segnaComeVisti() {
    vistiFino_ = adesso();
    nuovi_ = contaNuovi();
    if (scriviVisti_) scriviVisti_(secondiDal1970(vistiFino_));
    cambiati_ |= cambioVisti;
    pubblica();
}

void Registro::silenzia(double ore) {
    if (!std::isfinite(ore) || ore <= 0) return;
    ore = std::min(ore, 24.0 * 365 * 10);
    silenziatoFino_ = adesso() + duration_cast<Orologio::Istante::duration>(duration<double>(ore * 3600));
    cambiati_ |= cambioSilenzio;
    pubblica();
}

void Registro::impostaSilenziatoFino(std::optional<Orologio::Istante> fino) {
    silenziatoFino_ = fino;
    cambiati_ |= cambioSilenzio;
    pubblica();
}

void Registro::impostaNotificheBloccate(bool bloccate) {
    notificheBloccate_ = bloccate;
    cambiati_ |= cambioNotifiche;
    pubblica();
}

std::vector<std::string> Registro::giorniVisibili() const {
    std::set<std::string> giorni{giorno_};
    for (auto& g : giorniDisponibili(cartella_)) giorni.insert(std::move(g));
    return {giorni.rbegin(), giorni.rend()};
}

std::vector<Evento> Registro::daGuardareNuoviLista() const {
    std::vector<Evento> r;
    const auto& guardare = daGuardare();
    for (auto it = guardare.rbegin(); it != guardare.rend(); ++it)
        if (it->data > vistiFino_) r.push_back(*it);
    return r;
}

std::vector<Evento> Registro::ultimeAzioni() const {
    std::vector<Evento> r;
    for (auto it = eventi_.rbegin(); it != eventi_.rend() && r.size() < 6; ++it)
        if (it->eAgente()) r.push_back(*it);
    std::reverse(r.begin(), r.end());
    return r;
}

std::optional<Orologio::Istante> Registro::ultimaAzione(const std::string& id) {
    if (!avviato_) return Agenti::ultimaAzione(id, adesso());
    if (auto it = ultime_.find(id); it != ultime_.end()) return it->second;
    const std::string file = fileDi(giornoDi(Registrazione::giornoPrima(adesso())));
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return std::nullopt;
    const bool uguale = file == ieri_.file && st.st_dev == ieri_.stato.st_dev && st.st_ino == ieri_.stato.st_ino &&
                        st.st_size == ieri_.stato.st_size && st.st_mtim.tv_sec == ieri_.stato.st_mtim.tv_sec &&
                        st.st_mtim.tv_nsec == ieri_.stato.st_mtim.tv_nsec;
    if (!uguale) ieri_ = {file, st, {}};
    auto it = ieri_.ultime.find(id);
    if (it == ieri_.ultime.end()) it = ieri_.ultime.emplace(id, Agenti::ultimaAzioneNelFile(id, file)).first;
    return it->second;
}

bool Registro::silenziato() const { return silenziatoFino_ && *silenziatoFino_ > adesso(); }

std::vector<long long> Registro::eliminazioniInAttesa() const {
    std::vector<long long> r;
    for (const auto& t : eliminazioniInAttesa_) r.push_back(t.id);
    return r;
}

void Registro::ricalcola() {
    // Only the part of the day that can have changed is looked at again: at the end of a busy
    // day a pass touches the last minute, not a hundred thousand events.
    const size_t da = std::min({sporcoDa_, eventi_.size(), segni_.size()});
    // Events are only added while the day lasts: the newest action of each agent is a maximum
    // that the changed part can only raise.
    if (da == 0) ultime_.clear();
    for (size_t i = da; i < eventi_.size(); ++i) {
        const Evento& e = eventi_[i];
        if (!e.agente) continue;
        auto it = ultime_.find(*e.agente);
        if (it == ultime_.end()) ultime_.emplace(*e.agente, e.data);
        else if (it->second < e.data) it->second = e.data;
    }
    size_t tenuti = 0;
    for (size_t i = 0; i < da; ++i) tenuti += (segni_[i] & 4) != 0;
    segni_.resize(da);
    guardare_.resize(tenuti);
    for (size_t i = da; i < eventi_.size(); ++i) {
        const Evento& e = eventi_[i];
        const bool guardare = e.daGuardare() && !nellaRigaDelComando(eventi_, i, regole_.finestra);
        segni_.push_back(static_cast<unsigned char>((e.eAgente() ? 1 : 0) | (e.eliminazione() ? 2 : 0) | (guardare ? 4 : 0)));
        if (guardare) guardare_.push_back(i);
    }
    azioniAgenti_ = 0;
    eliminati_ = 0;
    for (unsigned char s : segni_) {
        azioniAgenti_ += s & 1;
        eliminati_ += (s >> 1) & 1;
    }
    sporcoDa_ = eventi_.size();
    piegati_.reset();
    nuovi_ = contaNuovi();
}

const std::vector<Evento>& Registro::daGuardare() const {
    if (!piegati_) piegati_ = comeEventi(eventi_, piegaEliminazioni(eventi_, guardare_));
    return *piegati_;
}

int Registro::contaNuovi() {
    // The popover's list counted without building it: an entry shows from its first event.
    PiegaEliminazioni piega;
    int n = 0;
    for (size_t i : guardare_) {
        const Evento& e = eventi_[i];
        if (piega.aggiungi(e).nuova && e.data > vistiFino_) ++n;
    }
    voci_ = static_cast<int>(piega.voci());
    return n;
}

void Registro::pubblica() {
    if (!cambiati_) return;
    const unsigned c = cambiati_;
    cambiati_ = 0;
    if (c & cambioEventi) ricalcola();
    if (suCambio) suCambio(c);
}
