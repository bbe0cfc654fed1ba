#pragma once
// The live model of today's action log. Each pass reads what was appended to today's day file
// since the last one (complete lines only), turns the lines into events, correlates the events
// of the last 60 s again and publishes the day's list once. New events go to a callback; a new
// deletion goes there only once it is 6 s old and still a deletion (a write of the same path
// within 5 s makes it a replacement). Beside the events: the linked agents (every 30 s), the
// mute, the user's notification refusal and the "seen up to" mark.
//
// No Qt here: time comes from an OrologioApp, the stored mark and the agents' state from the
// Ambiente, so tests drive the model by hand. The app's QObject (RegistroQt) calls battito()
// every 2 s and turns the changes into signals. Everything runs on the main thread.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "evento.h"
#include "orologio_app.h"
#include "registrazione.h"
#include "regole.h"

class Registro {
public:
    // What the model reads from outside.
    struct Ambiente {
        OrologioApp* orologio = nullptr;   // nothing: the real clock
        std::string cartella;              // the day files' folder; empty: PercorsiApp::cartellaRegistro()
        std::optional<Regole> regole;      // nothing: Regole::carica()
        // The "vistiFino" mark in the settings (seconds since 1970), read once and written on change.
        std::function<std::optional<double>()> leggiVisti;
        std::function<void(double)> scriviVisti;
        // The ids of the fully linked agents, in the agents' table order. Nothing: the core's
        // state of every agent against PercorsiApp::programmaHook().
        std::function<std::vector<std::string>()> agentiCollegati;
        // Which of those still wait for the user's approval in the agent itself (Codex skips
        // entries it has not approved), as the settings window says it. Nothing: the setup
        // model's rule with the stored link time.
        std::function<std::vector<std::string>(const std::vector<std::string>& collegati)> agentiInAttesa;
    };

    // What a publication changed (bits).
    enum Cambio : unsigned {
        cambioEventi = 1u << 0,
        cambioGiorno = 1u << 1,
        cambioAgenti = 1u << 2,
        cambioSilenzio = 1u << 3,
        cambioNotifiche = 1u << 4,
        cambioVisti = 1u << 5,
    };

    static constexpr std::chrono::milliseconds intervallo{2000};      // a pass
    static constexpr std::chrono::milliseconds intervalloStato{30000}; // the agents' state
    static constexpr std::chrono::milliseconds attesaEliminazioni{6000};
    static constexpr std::chrono::milliseconds finestraViva{60000};     // correlated again each pass

    Registro();
    explicit Registro(Ambiente ambiente);
    ~Registro();
    Registro(const Registro&) = delete;
    Registro& operator=(const Registro&) = delete;

    // The app's one model, made on first use with the real surroundings.
    static Registro& shared();
    // That model when it was made already; nothing otherwise (and nothing is made).
    static Registro* sharedSeFatto();

    // Newly read events (deletions held back, see above). Set before avvia().
    std::function<void(const std::vector<Evento>&)> suNuoviEventi;
    // Called once per publication with the Cambio bits of what changed.
    std::function<void(unsigned)> suCambio;

    // The first pass (whole file, everything correlated, no callback) and the first status.
    // Once per process; later calls do nothing.
    void avvia();
    // The same in slices of about `tempo` each, so the main thread is never held long by a
    // busy day: true once the model is started. The day's events appear all at once, read and
    // correlated, with the slice that ends the first pass; until then the model is as created.
    bool avviaUnPezzo(std::chrono::milliseconds tempo);
    bool avviato() const { return avviato_; }
    // Called by the timer: a pass when 2 s went by on the monotonic clock since the last one, the
    // status when 30 s did. Re-entry (a callback opening a dialog that spins the loop) is ignored.
    void battito();
    // One pass now.
    void aggiorna();
    // The linked agents now (also the settings model's refresh).
    void aggiornaStato();
    void segnaComeVisti();
    void silenzia(double ore);
    void impostaSilenziatoFino(std::optional<Orologio::Istante> fino);
    void impostaNotificheBloccate(bool bloccate);
    // Today's key with every day that has a file, newest first.
    std::vector<std::string> giorniVisibili() const;

    // Published state.
    const std::vector<Evento>& eventi() const { return eventi_; }
    const std::string& giorno() const { return giorno_; }
    const std::vector<std::string>& agentiCollegati() const { return agentiCollegati_; }
    const std::vector<std::string>& agentiInAttesa() const { return agentiInAttesa_; }
    // The linked agents that really guard: linked and not waiting for an approval.
    std::vector<std::string> agentiProtetti() const;
    std::optional<Orologio::Istante> silenziatoFino() const { return silenziatoFino_; }
    bool notificheBloccate() const { return notificheBloccate_; }
    Orologio::Istante vistiFino() const { return vistiFino_; }
    const Regole& regole() const { return regole_; }

    // Derived from the state above, kept up to date at each publication for the part of the
    // day that changed (the folded list is built when first read after a change).
    int azioniAgenti() const { return azioniAgenti_; }
    const std::vector<Evento>& daGuardare() const;
    // How many entries daGuardare() holds, without building it.
    int quantiDaGuardare() const { return voci_; }
    int daGuardareNuovi() const { return nuovi_; }
    std::vector<Evento> daGuardareNuoviLista() const;
    int eliminati() const { return eliminati_; }
    std::vector<Evento> ultimeAzioni() const;
    bool silenziato() const;
    // The time of an agent's newest action in today's events (kept at each publication), else
    // in yesterday's day file (read again only when that file changed). Before the start: the
    // core's search of both files.
    std::optional<Orologio::Istante> ultimaAzione(const std::string& id);

    // For tests and the bench: the byte offset read so far and the ids held back.
    uint64_t posizione() const { return lettore_.posizione(); }
    std::vector<long long> eliminazioniInAttesa() const;

private:
    struct PrimoPasso; // the first pass's work between slices

    struct Trattenuta {
        long long id;
        Evento copia; // as read: still judged after the day it belongs to has gone
    };

    Orologio::Istante adesso() const { return orologio_->adesso(); }
    std::string fileDi(const std::string& chiave) const;
    // Reads what was appended to the current file into the list, correlates, publishes, and
    // hands the new events on; false when the file could not be opened.
    bool leggiNuovo();
    void rilasciaEliminazioni();
    void ricalcola();
    int contaNuovi(); // also counts the entries of the folded list
    void pubblica();

    OrologioApp* orologio_;
    std::string cartella_;
    Regole regole_;
    std::function<void(double)> scriviVisti_;
    std::function<std::vector<std::string>()> statoAgenti_;
    std::function<std::vector<std::string>(const std::vector<std::string>&)> attesaAgenti_;

    std::vector<Evento> eventi_;
    std::string giorno_;
    std::vector<std::string> agentiCollegati_;
    std::vector<std::string> agentiInAttesa_;
    std::optional<Orologio::Istante> silenziatoFino_;
    bool notificheBloccate_ = false;
    Orologio::Istante vistiFino_{};

    Registrazione::LettoreRighe lettore_;
    std::unique_ptr<PrimoPasso> primo_;
    long long prossimoId_ = 0;
    std::vector<Trattenuta> eliminazioniInAttesa_;
    bool avviato_ = false;
    bool inCorso_ = false;
    std::optional<OrologioApp::Monotono> ultimoPasso_, ultimoStato_;
    unsigned cambiati_ = 0;

    // Everything before this position of eventi_ is as it was at the last publication.
    size_t sporcoDa_ = 0;
    std::vector<unsigned char> segni_;     // per event: 1 an agent's, 2 a deletion, 4 to look at
    std::vector<size_t> guardare_;         // positions of the events to look at, unfolded, in list order
    mutable std::optional<std::vector<Evento>> piegati_;
    std::map<std::string, Orologio::Istante, std::less<>> ultime_; // agent id -> its newest action today
    struct Ieri {
        std::string file;
        struct stat stato {};
        std::map<std::string, std::optional<Orologio::Istante>> ultime;
    } ieri_;
    int azioniAgenti_ = 0;
    int eliminati_ = 0;
    int nuovi_ = 0;
    int voci_ = 0;
};
