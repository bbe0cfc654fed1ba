#include "sorvegliante.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <dirent.h>
#include <ctime>
#include <sys/stat.h>

#include "file.h"
#include "lingua.h"
#include "percorsi.h"
#include "percorsi_app.h"

namespace {
constexpr auto intervalloBattito = std::chrono::seconds(2);
constexpr double tolleranzaScadenza = 2;  // the hook's clock and ours may differ a little
} // namespace

Sorvegliante::Sorvegliante(OrologioApp& orologio, std::string cartellaDati, double attesaMassima,
                           QObject* genitore, std::chrono::milliseconds passo)
    : QObject(genitore),
      orologio_(orologio),
      cartellaRichieste_(ProtocolloConferma::cartellaRichieste(cartellaDati)),
      fileVivo_(ProtocolloConferma::fileVivo(cartellaDati)),
      attesaMassima_(attesaMassima) {
    timer_.setInterval(passo);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &Sorvegliante::giro);
}

Sorvegliante::~Sorvegliante() = default;

std::string Sorvegliante::testoBattito(double secondi) {
    char buf[64];
    auto [fine, errore] = std::to_chars(buf, buf + sizeof buf, secondi);
    if (errore != std::errc()) return "0.0";
    std::string t(buf, fine);
    if (t.find_first_of(".eEn") == std::string::npos) t += ".0";
    return t;
}

double Sorvegliante::secondiMuro() const {
    return std::chrono::duration<double>(orologio_.adesso().time_since_epoch()).count();
}

void Sorvegliante::avvia() {
    if (timer_.isActive()) return;
    Percorsi::assicura(cartellaRichieste_);
    // The timer alone would put a request on screen up to half a second after the hook wrote it;
    // a change of the folder looks at once. The timer stays the rule: it beats the heartbeat and
    // counts down, and it still finds requests when the folder cannot be watched.
    osservatore_ = new QFileSystemWatcher(this);
    connect(osservatore_, &QFileSystemWatcher::directoryChanged, this, [this] {
        if (!inGiro_) cercaEMostra();
    });
    timer_.start();
    giro();
}

void Sorvegliante::osservaCartella() {
    if (osservatore_ && osservatore_->directories().isEmpty())
        osservatore_->addPath(QString::fromStdString(cartellaRichieste_));
}

void Sorvegliante::cercaEMostra() {
    inGiro_ = true;
    cercaRichieste();
    if (!corrente_ && !coda_.empty()) {
        Richiesta r = std::move(coda_.front());
        coda_.pop_front();
        mostra(std::move(r));
    }
    inGiro_ = false;
}

void Sorvegliante::battito() {
    const auto adesso = orologio_.monotono();
    if (ultimoBattito_ && adesso - *ultimoBattito_ < intervalloBattito) return;
    File::scriviAtomico(fileVivo_, testoBattito(secondiMuro()));
    // Set even when the write failed: the next attempt is one interval later.
    ultimoBattito_ = adesso;
}

void Sorvegliante::giro() {
    if (inGiro_) return;
    inGiro_ = true;
    battito();
    osservaCartella();
    cercaRichieste();
    if (!corrente_ && !coda_.empty()) {
        Richiesta r = std::move(coda_.front());
        coda_.pop_front();
        mostra(std::move(r));
    }
    // A request whose deadline passed while it waited is shown and blocked in this same tick,
    // and so is the next one, until one with time left is on screen.
    while (corrente_) {
        aggiornaRestanti();
        if (restanti_ != 0) break;
        rispondi(ProtocolloConferma::Risposta::blocca);
    }
    inGiro_ = false;
}

void Sorvegliante::prendi(Richiesta& r, double resta) {
    // A deadline far past what the hook ever writes would keep the window up for ever.
    if (resta > attesaMassima_ + tolleranzaScadenza) resta = attesaMassima_;
    resta = std::clamp(resta, 0.0, attesaMassima_);
    r.termine = orologio_.monotono() +
                std::chrono::duration_cast<OrologioApp::Monotono::duration>(std::chrono::duration<double>(resta));
}

bool Sorvegliante::cartellaInvariata() {
    // Answers the hook gave up on are never cleaned, so the folder may hold thousands of names:
    // list it only when it changed. Every entry created or renamed into it moves its modification
    // time, stamped by the kernel's coarse clock; the cached listing is trusted only when it was
    // taken at a coarse time later than that stamp, so a change in the same clock tick as the
    // listing is never missed.
    struct timespec ora {};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &ora);
    struct stat st {};
    if (::stat(cartellaRichieste_.c_str(), &st) != 0) {
        elencoFidato_ = false;
        return false;
    }
    const auto uguali = [](const timespec& a, const timespec& b) {
        return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
    };
    if (elencoFidato_ && uguali(st.st_mtim, modificaElenco_) && st.st_ino == inodeElenco_) return true;
    modificaElenco_ = st.st_mtim;
    inodeElenco_ = st.st_ino;
    elencoFidato_ = ora.tv_sec > st.st_mtim.tv_sec ||
                    (ora.tv_sec == st.st_mtim.tv_sec && ora.tv_nsec > st.st_mtim.tv_nsec);
    return false;
}

void Sorvegliante::cercaRichieste() {
    if (cartellaInvariata()) return;
    // Only the request ids are copied out of the listing: the answers are the bulk of the folder.
    std::vector<std::string> ids;
    DIR* d = ::opendir(cartellaRichieste_.c_str());
    if (!d) return;
    while (const dirent* e = ::readdir(d))
        if (std::optional<std::string> id = ProtocolloConferma::idDi(e->d_name)) ids.push_back(std::move(*id));
    ::closedir(d);
    std::sort(ids.begin(), ids.end());
    for (const std::string& id : ids) {
        if (!gestite_.insert(id).second) continue;
        std::optional<ProtocolloConferma::Richiesta> letta =
            ProtocolloConferma::leggiRichiesta(ProtocolloConferma::fileRichiesta(cartellaRichieste_, id), id);
        if (!letta) continue;
        Richiesta r(std::move(*letta));
        const double resta = r.scadenza - secondiMuro();
        if (!(resta > 0)) continue;
        prendi(r, resta);
        coda_.push_back(std::move(r));
    }
}

void Sorvegliante::aggiornaRestanti() {
    if (!corrente_) return;
    const double secondi =
        std::chrono::duration<double>(corrente_->termine - orologio_.monotono()).count();
    const std::int64_t nuovi = secondi <= 0 ? 0 : static_cast<std::int64_t>(std::ceil(secondi));
    if (nuovi == restanti_) return;
    restanti_ = nuovi;
    emit restantiCambiati(restanti_);
}

void Sorvegliante::mostra(Richiesta r) {
    mostraComando_ = false;
    corrente_ = std::move(r);
    ++turno_;
    const double secondi =
        std::chrono::duration<double>(corrente_->termine - orologio_.monotono()).count();
    restanti_ = secondi <= 0 ? 0 : static_cast<std::int64_t>(std::ceil(secondi));
    emit cambiato();
    emit restantiCambiati(restanti_);
    if (vista_) {
        vista_->mostra();
        vista_->suona();
    }
}

void Sorvegliante::rispondi(ProtocolloConferma::Risposta risposta) {
    if (!corrente_) return;
    std::string suffisso;
    if (corrente_->prova) {
        ultimaProva_ = risposta;
        suffisso = " (prova)";
    } else {
        // Remembered first: the hook asks the moment it reads the file.
        conferme_.ricorda(corrente_->id, risposta, corrente_->cartelle, secondiMuro());
        ProtocolloConferma::scriviRisposta(cartellaRichieste_, corrente_->id, risposta);
    }
    annota("blocco: " + corrente_->agente + " " + corrente_->motivo + " → " + ProtocolloConferma::testo(risposta) +
           suffisso);
    corrente_.reset();
    emit cambiato();
    if (vista_) vista_->nascondi();
    if (!coda_.empty()) {
        Richiesta r = std::move(coda_.front());
        coda_.pop_front();
        mostra(std::move(r));
    }
}

void Sorvegliante::mostraProva() {
    Richiesta r;
    r.id = "prova-" + File::esadecimaleCasuale(6);
    r.agente = "claude";
    // A request as the check would make it for an everyday slip: an agent at work on a website
    // cleaning up a folder beside its project.
    const std::string progetto = L("sito-web", "website"), vicina = L("vecchio-sito", "old-website");
    r.progetto = progetto;
    r.comando = "rm -rf ../" + vicina;
    r.motivo = "cancellazione fuori dal progetto";
    r.frase = L("cancellare una cartella fuori dal progetto " + progetto, "delete a folder outside the project " + progetto);
    r.effetto = L("Questa è solo una prova: nessuna AI sta facendo nulla e nessun file verrà toccato. Nella "
                  "realtà qui leggeresti perché Sentora ti chiede conferma.",
                  "This is only a test: no AI is doing anything and no file will be touched. In real use, "
                  "this is where you would read why Sentora is asking you to confirm.");
    r.bersagli = {PercorsiApp::cartellaProgetti() + "/" + vicina};
    r.scadenza = secondiMuro() + attesaMassima_;
    r.prova = true;
    prendi(r, attesaMassima_);
    ultimaProva_.reset();
    emit cambiato();
    if (!corrente_) {
        mostra(std::move(r));
    } else {
        coda_.push_back(std::move(r));
    }
}

void Sorvegliante::impostaMostraComando(bool aperto) {
    if (aperto == mostraComando_) return;
    mostraComando_ = aperto;
    emit cambiato();
}
