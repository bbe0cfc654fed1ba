/*
 * Turns a day's events into the rows of the history list. Each event is reduced to a VoceFiltro,
 * `passa` judges that against the criteria, and `righe_` keeps the passing positions. Today's
 * events are read in place from the live source and refreshed through registroCambiato, while a
 * past day is loaded by a pool thread into `passati_`. `voci_` and `righe_` hold positions in
 * whichever list is the source, so they must be rebuilt when that list changes.
 */
#include "filtri_cronologia.h"

#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <algorithm>
#include <memory>

#include "giorni.h"
#include "lingua.h"
#include "testo.h"
#include "percorsi_app.h"
#include "registro.h"

std::string minuscolo(std::string testo) {
    for (char& c : testo) {
        const auto u = static_cast<unsigned char>(c);
        // One non-ASCII byte hands the whole text to Qt; letters already lowered before it come
        // out the same.
        if (u >= 0x80) return QString::fromStdString(testo).toLower().toStdString();
        if (u >= 'A' && u <= 'Z') c = static_cast<char>(u + ('a' - 'A'));
    }
    return testo;
}

std::string testoRicercaEvento(const std::string& dettaglio, const std::string& progetto, const std::string& chi) {
    std::string t;
    t.reserve(dettaglio.size() + progetto.size() + chi.size() + 2);
    t.append(dettaglio).append(1, ' ').append(progetto).append(1, ' ').append(chi);
    return minuscolo(std::move(t));
}

VoceFiltro voceDi(const Evento& e) {
    VoceFiltro v;
    v.id = e.id;
    v.daGuardare = e.daGuardare();
    v.eAgente = e.eAgente();
    // An event with neither name stays empty and passes only under "tutti".
    v.chiAgente = e.agente ? *e.agente : e.attribuito ? *e.attribuito : std::string();
    v.testoRicerca = testoRicercaEvento(e.dettaglio(), e.progettoLeggibile(), e.chi());
    return v;
}

// `cercaMinuscolo` must already have gone through minuscolo: the text it is sought in is lower
// case, so a capital would never match.
bool passa(const VoceFiltro& v, const CriteriCronologia& c, const std::string& cercaMinuscolo) {
    if (c.soloDaGuardare && !v.daGuardare) return false;
    if (!c.mostraFile && !v.eAgente) return false;
    if (c.agente != tuttiGliAgenti && (v.chiAgente.empty() || v.chiAgente != c.agente)) return false;
    if (!cercaMinuscolo.empty() && v.testoRicerca.find(cercaMinuscolo) == std::string::npos) return false;
    return true;
}

std::vector<int> filtraCronologia(const std::vector<VoceFiltro>& voci, const CriteriCronologia& c) {
    std::vector<int> r;
    const std::string ago = minuscolo(c.cerca.toStdString());
    // A signed index lets an empty list start at -1 and skip the loop. With positions 0 and 2
    // passing out of three, the result is {2, 0}.
    for (int i = static_cast<int>(voci.size()) - 1; i >= 0; --i)
        if (passa(voci[static_cast<std::size_t>(i)], c, ago)) r.push_back(i);
    return r;
}

// The order decides: an undecided deletion with reasons is orange, not red, and once decided it is
// grey.
TintaRiga tintaRiga(bool giaDecisa, bool conMotivi, bool eliminazione, const std::string& esito) {
    if (giaDecisa) return TintaRiga::grigia;
    if (conMotivi) return TintaRiga::arancione;
    if (eliminazione) return TintaRiga::rossa;
    if (esito == "errore") return TintaRiga::grigia;
    return TintaRiga::nessuna;
}


SecondaRiga secondaRiga(const std::string* decisione, const std::vector<std::string>& attenzione) {
    if (decisione) return {*decisione + ": " + Testo::unisci(attenzione, ", "), false};
    if (!attenzione.empty()) return {L("Da guardare: ", "To look at: ") + Testo::unisci(attenzione, ", "), true};
    return {};
}

std::string piedeCronologia(std::size_t eventi) {
    return std::to_string(eventi) +
           L(" eventi · «(probabile)» indica un'attribuzione per vicinanza di tempo · le azioni già decise nella "
             "finestra di blocco sono in grigio",
             " events · \u201C(probable)\u201D means attributed by closeness in time · actions already decided in the "
             "confirmation window are greyed out");
}

std::string nomeSceltaAgente(const std::string& valore) {
    if (valore == tuttiGliAgenti) return L("Tutti", "All");
    return nomeAgente(valore);
}

// ---- FiltriCronologia ------------------------------------------------------------------

namespace {
// The live model correlates its last minute again at each pass: rows younger than this (before
// now, or before the newest event when the log runs ahead of the clock) are looked at again.
constexpr auto rilettura = std::chrono::seconds(65);

// What the worker hands back: the events with their voices already worked out, so the receiving
// thread only moves them and filters.
struct Letto {
    std::vector<Evento> eventi;
    std::vector<VoceFiltro> voci;
};
} // namespace

FiltriCronologia::Fonte FiltriCronologia::fonteDi(Registro& r) {
    Fonte f;
    f.giorno = [&r] { return r.giorno(); };
    // The written return type matters: without it the lambda would return a copy, and the
    // reference handed on would dangle. `r` must outlive the Fonte.
    f.eventi = [&r]() -> const std::vector<Evento>& { return r.eventi(); };
    f.carica = [regole = r.regole()](const std::string& giorno) { return caricaGiorno(giorno, regole); };
    return f;
}

FiltriCronologia::FiltriCronologia(bool soloDaGuardare, Fonte fonte, const OrologioApp& orologio, QObject* genitore)
    : QObject(genitore), fonte_(std::move(fonte)), orologio_(orologio) {
    criteri_.soloDaGuardare = soloDaGuardare;
    giorno_ = giornoDi(orologio.adesso());
    oggiVisto_ = fonte_.giorno();
    rifai(0);
}

bool FiltriCronologia::suOggi() const { return giorno_ == fonte_.giorno(); }

const std::vector<Evento>& FiltriCronologia::sorgente() const { return suOggi() ? fonte_.eventi() : passati_; }

const Evento& FiltriCronologia::evento(std::size_t riga) const {
    // `righe_` runs oldest first, so it is read from the end: with {0, 2, 5}, row 0 is position 5.
    // `riga` must be below righe().
    return sorgente()[static_cast<std::size_t>(righe_[righe_.size() - 1 - riga])];
}

void FiltriCronologia::impostaSoloDaGuardare(bool v) {
    if (v == criteri_.soloDaGuardare) return;
    criteri_.soloDaGuardare = v;
    rifiltra();
    emit cambiato();
}

void FiltriCronologia::impostaAgente(const std::string& a) {
    if (a == criteri_.agente) return;
    criteri_.agente = a;
    rifiltra();
    emit cambiato();
}

void FiltriCronologia::impostaMostraFile(bool v) {
    if (v == criteri_.mostraFile) return;
    criteri_.mostraFile = v;
    rifiltra();
    emit cambiato();
}

void FiltriCronologia::impostaCerca(const QString& c) {
    if (c == criteri_.cerca) return;
    criteri_.cerca = c;
    rifiltra();
    emit cambiato();
}

// Unlike the other setters it has no equality test, so choosing the same past day again reads it
// afresh.
void FiltriCronologia::impostaGiorno(const std::string& g) {
    giorno_ = g;
    if (suOggi()) {
        ++generazione_;
        // Readings are numbered from 1, so zero makes one still running drop its result.
        attesa_ = 0;
        std::vector<Evento>().swap(passati_);
        rifai(0);
    } else {
        caricaPassato(g);
    }
    emit cambiato();
}

void FiltriCronologia::caricaPassato(const std::string& g) {
    // The list is empty while the day is read, never the rows of the day before.
    std::vector<Evento>().swap(passati_);
    voci_.clear();
    righe_.clear();
    emit righeCambiate();
    const unsigned long generazione = ++generazione_;
    attesa_ = generazione;
    using Risultato = std::shared_ptr<Letto>;
    auto promessa = std::make_shared<QPromise<Risultato>>();
    // Runs in this object's thread, so the members need no lock.
    promessa->future().then(this, [this, generazione](Risultato l) {
        if (generazione != attesa_) return; // another day was chosen since
        attesa_ = 0;
        passati_ = std::move(l->eventi);
        voci_ = std::move(l->voci);
        // Uses the criteria as they are now, including filters changed during the reading.
        rifiltra();
    });
    promessa->start();
    // The task captures copies and never `this`, so it does not depend on this object staying
    // alive.
    QThreadPool::globalInstance()->start([promessa, carica = fonte_.carica, g] {
        auto l = std::make_shared<Letto>();
        l->eventi = carica(g);
        l->voci.reserve(l->eventi.size());
        for (const Evento& e : l->eventi) l->voci.push_back(voceDi(e));
        promessa->addResult(l);
        promessa->finish();
    });
}

void FiltriCronologia::registroCambiato() {
    const std::string oggi = fonte_.giorno();
    if (oggi != oggiVisto_) {
        const std::string finito = oggiVisto_;
        oggiVisto_ = oggi;
        // The day this history showed has just ended: keep showing it, now as a finished day.
        if (giorno_ == finito) {
            caricaPassato(finito);
            return;
        }
        // The history was already on the new day before the log model reached it, so its rows are
        // built from the start.
        if (suOggi()) {
            rifai(0);
            return;
        }
    }
    if (!suOggi()) return;
    const std::vector<Evento>& eventi = fonte_.eventi();
    std::size_t da = 0;
    const std::size_t comuni = std::min(voci_.size(), eventi.size());
    while (da < comuni && voci_[da].id == eventi[da].id) ++da;
    if (!eventi.empty()) {
        // The earlier of the two times counts: newest event 10:05:00 and clock 10:02:00 give
        // 10:00:55.
        const auto soglia = std::min(eventi.back().data, orologio_.adesso()) - rilettura;
        auto primo = std::lower_bound(eventi.begin(), eventi.end(), soglia,
                                      [](const Evento& e, Orologio::Istante t) { return e.data < t; });
        // Correlation can change an event's marks but not its id, so matching ids alone would keep
        // stale voices.
        da = std::min(da, static_cast<std::size_t>(primo - eventi.begin()));
    }
    rifai(da);
}

// Voices before `da` must still match the source. With ten voices, rows {1, 4, 8} and `da` 5, rows
// {1, 4} stay and positions from 5 on are judged again. The search in `righe_` relies on its
// ascending order.
void FiltriCronologia::rifai(std::size_t da) {
    const std::vector<Evento>& s = sorgente();
    // Without this limit, resize could add blank voices that match no event.
    da = std::min(da, voci_.size());
    voci_.resize(da);
    voci_.reserve(s.size());
    for (std::size_t i = da; i < s.size(); ++i) voci_.push_back(voceDi(s[i]));
    // Rows before `da` stand; the rest are judged again.
    righe_.erase(std::lower_bound(righe_.begin(), righe_.end(), static_cast<int>(da)), righe_.end());
    const std::string ago = minuscolo(criteri_.cerca.toStdString());
    for (std::size_t i = da; i < voci_.size(); ++i)
        if (passa(voci_[i], criteri_, ago)) righe_.push_back(static_cast<int>(i));
    emit righeCambiate();
}

// Judges the stored voices again without recomputing them, enough when only the criteria changed
// or `voci_` was just replaced.
void FiltriCronologia::rifiltra() {
    righe_.clear();
    const std::string ago = minuscolo(criteri_.cerca.toStdString());
    for (std::size_t i = 0; i < voci_.size(); ++i)
        if (passa(voci_[i], criteri_, ago)) righe_.push_back(static_cast<int>(i));
    emit righeCambiate();
}
