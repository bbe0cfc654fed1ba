#pragma once
// The history window's filters and the rules that turn a day's events into rows: which events
// pass, in which order, the colour of a row and the texts around the list. The facts of each
// event that the filter needs are worked out once, when the event arrives, so that a pass over
// a day of 100,000 events is a few comparisons per event and never runs while painting.
#include <QObject>
#include <QString>

#include <functional>
#include <string>
#include <vector>

#include "evento.h"
#include "orologio_app.h"

class Registro;

// The agent choices, in order, below "tutti" (every agent).
inline constexpr const char* agentiCronologia[] = {"claude", "codex", "cursor", "gemini", "antigravity"};
inline constexpr const char* tuttiGliAgenti = "tutti";

// What the filter reads of one event.
struct VoceFiltro {
    long long id = -1;      // the event's id, to notice a list that changed under us
    bool daGuardare = false;
    bool eAgente = false;
    std::string chiAgente;  // `agente`, else `attribuito`, else empty
    std::string testoRicerca; // lower(dettaglio + " " + progetto + " " + chi), UTF-8
};

struct CriteriCronologia {
    bool soloDaGuardare = false;
    std::string agente = tuttiGliAgenti;
    bool mostraFile = true;
    QString cerca;          // as typed: not trimmed
};

// The text the search looks in, lower-cased the Unicode way whatever the locale.
std::string testoRicercaEvento(const std::string& dettaglio, const std::string& progetto, const std::string& chi);
// Unicode lower case of UTF-8 text, independent of the locale; plain ASCII text (nearly every
// command and path) is lowered in place without leaving UTF-8.
std::string minuscolo(std::string testo);

VoceFiltro voceDi(const Evento& e);

bool passa(const VoceFiltro& v, const CriteriCronologia& c, const std::string& cercaMinuscolo);
// Positions in `voci` (oldest first) that pass, newest first.
std::vector<int> filtraCronologia(const std::vector<VoceFiltro>& voci, const CriteriCronologia& c);

// A row's background, the first rule that applies.
enum class TintaRiga { nessuna, grigia, arancione, rossa };
TintaRiga tintaRiga(bool giaDecisa, bool conMotivi, bool eliminazione, const std::string& esito);

// The second line under a row's detail: "<decision>: <reasons>" in the secondary colour, or
// "Da guardare: <reasons>" in orange, or nothing.
struct SecondaRiga {
    std::string testo;
    bool arancione = false;
};
SecondaRiga secondaRiga(const std::string* decisione, const std::vector<std::string>& attenzione);

std::string piedeCronologia(std::size_t eventi);
std::string nomeSceltaAgente(const std::string& valore); // "Tutti"/"All" or the agent's name

// The filters of one opening of the history window and the rows they keep. The rows of today
// follow the live log model: each of its publications is folded in from the first event that
// changed (new lines, late lines sorted in, the last minute correlated again), so a refresh
// costs what changed, not the whole day. A past day is read on a worker; a reading overtaken by
// another choice is dropped. When the day ends under a history that showed it, the finished day
// is read whole and stays on screen instead of an empty list.
class FiltriCronologia : public QObject {
    Q_OBJECT
public:
    // What the filters read of the live log.
    struct Fonte {
        std::function<std::string()> giorno;                        // today's key as the log model keeps it
        std::function<const std::vector<Evento>&()> eventi;         // today's events, oldest first
        std::function<std::vector<Evento>(const std::string&)> carica; // a whole past day; runs on a worker
    };
    // The live model's day and list, and its day reader with a copy of its rules.
    static Fonte fonteDi(Registro& registro);

    FiltriCronologia(bool soloDaGuardare, Fonte fonte, const OrologioApp& orologio = OrologioApp::reale(),
                     QObject* genitore = nullptr);

    bool soloDaGuardare() const { return criteri_.soloDaGuardare; }
    const std::string& giorno() const { return giorno_; }
    const std::string& agente() const { return criteri_.agente; }
    bool mostraFile() const { return criteri_.mostraFile; }
    const QString& cerca() const { return criteri_.cerca; }
    const std::vector<Evento>& passati() const { return passati_; }
    bool caricando() const { return attesa_ != 0; }

    void impostaSoloDaGuardare(bool v);
    // Runs the day step: today follows the live list, any other day is read whole.
    void impostaGiorno(const std::string& giorno);
    void impostaAgente(const std::string& agente);
    void impostaMostraFile(bool v);
    void impostaCerca(const QString& cerca);

    // The live log published (new events, a new day).
    void registroCambiato();

    // The rows, newest first.
    std::size_t righe() const { return righe_.size(); }
    const Evento& evento(std::size_t riga) const;

signals:
    void cambiato();      // a filter changed
    void righeCambiate(); // the rows changed

private:
    bool suOggi() const;
    const std::vector<Evento>& sorgente() const;
    // Voices and rows again from position `da` of the source.
    void rifai(std::size_t da);
    void rifiltra();
    void caricaPassato(const std::string& giorno);

    Fonte fonte_;
    const OrologioApp& orologio_;
    CriteriCronologia criteri_;
    std::string giorno_;
    std::string oggiVisto_;
    std::vector<Evento> passati_;
    std::vector<VoceFiltro> voci_;  // one per event of the source
    std::vector<int> righe_;        // positions that pass, oldest first
    unsigned long generazione_ = 0, attesa_ = 0;
};
