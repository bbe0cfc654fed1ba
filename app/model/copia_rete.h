#pragma once
// One copy the safety net keeps, as the safety-net window lists it, and the reading of the
// whole store into rows. The cards come from the core's reader, so a card's id is always the
// folder it was read from; nothing a card says can point a row at another card or at a file
// outside its own folder.
#include <QDateTime>
#include <QString>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json_file.h"
#include "orologio.h"

// The store folder, taken once at first use and fixed for the run.
const std::string& cartellaRete();

struct CopiaRete {
    std::string id;         // scheda + "#" + indice
    std::string scheda;     // the card id "yyyy-MM-dd/HHmmss-xxxxxx"
    long long indice = 0;   // position in the card's "copie", skipped entries counted
    Orologio::Istante data; // the card's time, when it has a readable one
    bool datata = false;    // false: dated the distant past, listed after every dated card
    std::string agente;     // "?" when the card names none
    std::string originale;  // absolute path of the original
    std::string copia;      // card folder + "/" + the entry's "copia", as written
    std::string tipo;       // "file" or "cartella"
    std::string operazione;
    long long quantiFile = 1;
    std::string cartellaScheda; // the card's own folder

    std::string nome() const;        // last component of the original
    std::string cartella() const;    // its folder, below the projects folder when inside it
    std::string spiegazione() const; // what this version is, in the process language
    // The stored copy when its path stays inside the card's folder; nothing otherwise, so a
    // hand-made "copia" of "../../x" can never be revealed.
    std::optional<std::string> copiaSicura() const;
};

struct LetturaRete {
    std::vector<CopiaRete> copie;  // newest first; same instant: reading order
    std::int64_t spazio = 0;       // sum of the cards' declared bytes, saturating
    std::vector<QString> testiRicerca; // lower-cased "nome cartella" of each row, for the search
};

// Rows and space of the given cards (as the core's reader returns them) of a store folder.
LetturaRete leggiRete(const std::vector<Json>& schede, const std::string& rete);
// The same over the store as it is now (the core's reader). Safe off the main thread once the
// home folder was fixed on the main thread.
LetturaRete leggiRete();

// The search's own lower case: Unicode, independent of the locale.
QString minuscoloRicerca(const QString& testo);
// The positions in `testi` (lower-cased search texts) that contain the search text, in order;
// every position for an empty search. The search text is not trimmed.
std::vector<int> filtraRete(const std::vector<QString>& testi, const QString& cerca);

// Texts of the window.
QString rigaContatore(std::size_t copie, std::int64_t spazio, std::int64_t massimo);
QString spazioLeggibile(std::int64_t byte);            // decimal units, in the app language
QDateTime dataDi(const CopiaRete& c);                  // local time; year 1 when undated
QString dataRiga(const QDateTime& data);               // abbreviated date + short time, app language: the
                                                       // rows, the restore question and its result alike
QString dettaglioRiga(const CopiaRete& c);             // date · agent · explanation [· N file]
QString domandaRipristino(const CopiaRete& c, const QString& ora);
QString spiegazioneRipristino();
// The done restore; `salvata` when the version it replaced was saved first (never promised otherwise).
QString esitoRiuscito(const CopiaRete& c, const QString& ora, bool salvata);
QString esitoFallito(const std::optional<std::string>& errore);
// Where a copy is, for a desktop where no file manager can select it: "La copia è in ~/…".
QString testoDoveStaLaCopia(const std::string& copia);
std::string rigaDiario(const CopiaRete& c, bool ok, const std::optional<std::string>& errore);
QString testoVuoto(bool storeVuoto);

// The restore's answer as the hook prints it: {"ok":…, "errore":…}. Anything else is a failure
// with no error text.
struct RispostaRipristino {
    bool ok = false;
    std::optional<std::string> errore;
    std::vector<std::string> saltati; // what the save had left out of the restored folder
    std::optional<std::string> salvataggio; // the card of what was in the way, saved first
};
RispostaRipristino leggiRisposta(const std::string& uscita);
// The sentence added to a done restore that left things out (the links of a folder, a
// file too big when it was saved): their names, so an "ok" never hides them. Empty
// when nothing was left out.
QString esitoSaltati(const std::vector<std::string>& saltati);
