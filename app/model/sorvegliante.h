#pragma once
// The app's side of the confirmation exchange with the hook: the heartbeat that tells the hook
// the app is running, the search for request files, the queue, the countdown and the answers.
//
// Everything runs on the main thread from one 0.5 s timer that never stops (Qt timers keep
// firing inside nested event loops, so a window-modal dialog never silences the heartbeat).
// Countdowns and "every 2 s" run on the monotonic clock; the wall clock only dates the
// heartbeat's content and turns a request's deadline into time left at intake.
//
// The app never deletes, moves or rewrites request files: each is taken once per run (its id
// goes into `gestite` before it is read) and the hook archives it with its answer.
#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>
#include <cstdint>
#include <ctime>
#include <sys/types.h>
#include <deque>
#include <optional>
#include <string>
#include <unordered_set>

#include "conferme.h"
#include "orologio_app.h"
#include "richiesta.h"

// What the watcher needs of the confirmation window. The window reads the rest (request,
// seconds left, disclosure) from the watcher and follows its signals.
class VistaConferma {
public:
    virtual ~VistaConferma() = default;
    // Build the window on first use, centre it, raise and activate it (and, where windows
    // cannot take focus, post a notice that raises it).
    virtual void mostra() = 0;
    virtual void nascondi() = 0;
    virtual void suona() = 0;
};

class Sorvegliante : public QObject {
    Q_OBJECT
public:
    // `attesaMassima`: the longest countdown; a deadline further than 2 s past it is clamped.
    // `passo`: the tick's interval (tests stretch it to see what the folder watch does alone).
    Sorvegliante(OrologioApp& orologio, std::string cartellaDati, double attesaMassima = 60,
                 QObject* genitore = nullptr,
                 std::chrono::milliseconds passo = std::chrono::milliseconds(500));
    ~Sorvegliante() override;

    // The app's one watcher, with the confirmation window as its view (defined beside that
    // window, in the widgets library).
    static Sorvegliante& shared();

    void impostaVista(VistaConferma* vista) { vista_ = vista; }

    // Creates the requests folder (0700), starts the timer, watches the folder (a new request
    // goes on screen at once) and runs one tick at once. Later calls do nothing.
    void avvia();
    // Stops the heartbeat and the search (the uninstall, before the data folder goes away: a
    // later tick would bring the folder back).
    void ferma() { timer_.stop(); }
    // One tick: heartbeat when due, search, next request, countdown.
    void giro();
    // Takes the new request files into the queue.
    void cercaRichieste();
    // Puts a request on screen.
    void mostra(Richiesta r);
    // Answers the request on screen (the app writes "consenti", "consenti-10" or "blocca");
    // no-op when none is shown. The next queued request is shown within the same call.
    void rispondi(ProtocolloConferma::Risposta risposta);
    // Makes a test request (never on disk) and shows or queues it.
    void mostraProva();

    const std::optional<Richiesta>& corrente() const { return corrente_; }
    // Counts the requests put on screen: the window rebuilds its content when it changes.
    std::uint64_t turno() const { return turno_; }
    std::int64_t restanti() const { return restanti_; }
    bool mostraComando() const { return mostraComando_; }
    void impostaMostraComando(bool aperto);
    const std::optional<ProtocolloConferma::Risposta>& ultimaProva() const { return ultimaProva_; }
    size_t inCoda() const { return coda_.size(); }
    bool avviato() const { return timer_.isActive(); }

    // What the app answered, for the hook's questions on the app's socket.
    Conferme& conferme() { return conferme_; }
    // Seconds since 1970 on this watcher's clock.
    double secondiMuro() const;

    const std::string& cartellaRichieste() const { return cartellaRichieste_; }
    const std::string& fileVivo() const { return fileVivo_; }

    // The heartbeat's content for an instant: the shortest text of the double of seconds since
    // 1970 that reads back exactly, always with a '.' and no line break.
    static std::string testoBattito(double secondi);

signals:
    // A new request on screen or none, the disclosure, the last test answer.
    void cambiato();
    // Only the countdown moved (the window changes one label).
    void restantiCambiati(qint64 restanti);

private:
    void battito();
    void aggiornaRestanti();
    void prendi(Richiesta& r, double resta);
    bool cartellaInvariata();
    void osservaCartella();
    void cercaEMostra();

    OrologioApp& orologio_;
    std::string cartellaRichieste_;
    std::string fileVivo_;
    double attesaMassima_;
    VistaConferma* vista_ = nullptr;
    QTimer timer_;
    QFileSystemWatcher* osservatore_ = nullptr;
    bool inGiro_ = false;

    std::optional<Richiesta> corrente_;
    std::uint64_t turno_ = 0;
    std::int64_t restanti_ = 60;
    bool mostraComando_ = false;
    std::deque<Richiesta> coda_;
    std::unordered_set<std::string> gestite_;
    bool elencoFidato_ = false;
    struct timespec modificaElenco_ {};
    ino_t inodeElenco_ = 0;
    std::optional<OrologioApp::Monotono> ultimoBattito_;
    std::optional<ProtocolloConferma::Risposta> ultimaProva_;
    Conferme conferme_;
};
