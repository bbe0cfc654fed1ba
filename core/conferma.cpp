// The hook's side of the confirmation exchange: the heartbeat test, the request file,
// the polling for the app's answer and the archive.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "cartelle_protette.h"
#include "file.h"
#include "controllo.h"
#include "percorsi.h"
#include "protocollo_conferma.h"
#include "registrazione.h"

namespace Controllo {

namespace {

double secondiDa1970(Orologio::Istante t) {
    return std::chrono::duration<double>(t.time_since_epoch()).count();
}


// Moves a file of the exchange into the archive, replacing an entry of that name.
void archivia(const std::string& percorso) {
    if (!Percorsi::esiste(percorso)) return;
    std::string dove = Percorsi::archivioRichieste() + "/" + Percorsi::ultimo(percorso);
    std::rename(percorso.c_str(), dove.c_str());
}

// The requests folder as the hook may use it: a folder of our own, reached without a link.
std::optional<Impedimento> cartellaInutilizzabile(const std::string& cartella) {
    struct stat st {};
    if (::lstat(cartella.c_str(), &st) != 0) {
        const std::string e = std::strerror(errno);
        return Impedimento{"la cartella delle richieste non si può creare (" + e + ")",
                           "the requests folder cannot be made (" + e + ")"};
    }
    if (S_ISLNK(st.st_mode) || !S_ISDIR(st.st_mode))
        return Impedimento{"al posto della cartella delle richieste c'è altro", "something else stands where the requests folder should be"};
    if (st.st_uid != ::getuid())
        return Impedimento{"la cartella delle richieste non è tua", "the requests folder is not yours"};
    return std::nullopt;
}

} // namespace

double durataInUso() {
    const char* v = std::getenv("SENTORA_PROVA_ATTESA_HOOK");
    if (!v || !*v) return attesa;
    char* fine = nullptr;
    const double d = std::strtod(v, &fine);
    // Only shorter: a longer wait would outlast the agents' own limit.
    if (fine == v || *fine != '\0' || !std::isfinite(d) || d <= 0 || d >= attesa) return attesa;
    return d;
}

bool battitoVivo(Orologio::Istante adesso) {
    struct stat st;
    if (stat(Percorsi::appViva().c_str(), &st) != 0) return false;
    auto modificato = Orologio::Istante(std::chrono::duration_cast<Orologio::Istante::duration>(
        std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
    double eta = std::chrono::duration<double>(adesso - modificato).count();
    // A heartbeat far in the future is a clock set back or a planted file: it proves nothing
    // by itself, and the app's own answer decides.
    return eta >= -appVivaAnticipo && eta < appVivaEntro;
}

bool appViva(const Domanda& chiedi) {
    if (battitoVivo(std::chrono::system_clock::now())) return true;
    // The heartbeat may lie either way (anyone can touch it, a busy or frozen clock may age it):
    // an app that answers on its socket runs, whatever its file says.
    const Json domanda = CanaleApp::domandaVivo(CanaleApp::nonce());
    return CanaleApp::rispostaDellApp(chiedi ? chiedi(domanda) : CanaleApp::chiedi(domanda));
}

std::string nuovoId(Orologio::Istante quando) {
    return Orologio::formato("yyyyMMdd-HHmmss-", quando) + File::esadecimaleCasuale(8);
}

ProtocolloConferma::Richiesta richiesta(const std::string& id, const std::string& agente, const std::string& cwd,
                                       const Rischio& rischio, double scadenza) {
    ProtocolloConferma::Richiesta r;
    r.id = id;
    r.agente = agente;
    std::string radice = Controllo::radice(cwd);
    r.progetto = radice == "/" ? "/" : Percorsi::ultimo(radice);
    r.cwd = cwd;
    r.comando = Registrazione::tronca(rischio.comando, Registrazione::maxComando).value_or("");
    r.motivo = rischio.motivo;
    r.frase = rischio.frase;
    r.effetto = rischio.effetto;
    for (size_t i = 0; i < rischio.bersagli.size() && i < 10; ++i) r.bersagli.push_back(rischio.bersagli[i]);
    r.scadenza = scadenza;
    r.cartelle = rischio.cartelle;
    return r;
}

std::optional<std::string> chiediAllApp(const std::string& agente, const std::string& cwd,
                                        const Rischio& rischio, const Tempi& tempi, double* scadenzaPermesso,
                                        Impedimento* impedimento) {
    Percorsi::assicura(Percorsi::archivioRichieste());
    if (auto no = cartellaInutilizzabile(Percorsi::richieste())) {
        if (impedimento) *impedimento = *no;
        return std::nullopt;
    }
    auto adesso = std::chrono::system_clock::now();
    std::string id = nuovoId(adesso);
    std::string fileRichiesta = ProtocolloConferma::fileRichiesta(Percorsi::richieste(), id);
    std::string fileRisposta = ProtocolloConferma::fileRisposta(Percorsi::richieste(), id);
    double scadenza = secondiDa1970(adesso) + tempi.durata;

    if (!ProtocolloConferma::scriviRichiesta(Percorsi::richieste(), richiesta(id, agente, cwd, rischio, scadenza))) {
        const std::string e = std::strerror(errno);
        if (impedimento)
            *impedimento = Impedimento{"la richiesta non si può scrivere (" + e + ")",
                                       "the request cannot be written (" + e + ")"};
        return std::nullopt;
    }

    // The wait runs on the monotonic clock: a wall-clock jump must never keep the hook
    // past the agent's own time limit, nor cut the user's minute short.
    auto limite = std::chrono::steady_clock::now() +
                  std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                      std::chrono::duration<double>(tempi.durata + tempi.margine));
    std::string esito = ProtocolloConferma::testo(ProtocolloConferma::Risposta::scaduta);
    while (std::chrono::steady_clock::now() < limite) {
        if (auto parola = ProtocolloConferma::leggiRisposta(fileRisposta)) {
            esito = *parola;
            break;
        }
        auto resta = limite - std::chrono::steady_clock::now();
        if (resta <= std::chrono::steady_clock::duration::zero()) break;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(tempi.passo, resta));
    }

    archivia(fileRichiesta);
    archivia(fileRisposta);

    // Anyone can write the answer file; only the app can confirm it wrote this word for this
    // request. The ten minutes are fixed here, so the app agrees to the very expiry written.
    const auto risposta = ProtocolloConferma::risposta(esito);
    if (risposta == ProtocolloConferma::Risposta::consenti || risposta == ProtocolloConferma::Risposta::consenti10) {
        std::optional<double> scadenza;
        if (risposta == ProtocolloConferma::Risposta::consenti10)
            scadenza = secondiDa1970(std::chrono::system_clock::now()) + CartelleProtette::maxPermessoSecondi;
        const Json domanda = CanaleApp::domandaRisposta(id, esito, CanaleApp::nonce(), scadenza);
        const CanaleApp::Esito e = tempi.chiedi ? tempi.chiedi(domanda) : CanaleApp::chiedi(domanda);
        if (e != CanaleApp::Esito::confermata) {
            Registrazione::annotaErrore("conferma " + agente + ": risposta \"" + esito + "\" alla richiesta " + id +
                                        " non confermata (" + CanaleApp::descrizione(e) + "): bloccata");
            return std::string(nonConfermata);
        }
        if (scadenza && scadenzaPermesso) *scadenzaPermesso = *scadenza;
    }
    return esito;
}

} // namespace Controllo
