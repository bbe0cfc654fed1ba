/*
 * Lists the agents with their link state, applies the user's choices and words how each row looks.
 * righe() takes a snapshot in which scelto can be changed, applica() links or unlinks row by row,
 * and aspetto() derives labels, advice and switch from a row alone. The link time that applica()
 * reports for Codex is the kind of value inAttesa() compares with the last action to tell whether
 * approval is still missing.
 */
#include "configurazione.h"

#include <cctype>
#include <chrono>

#include "lingua.h"
#include "percorsi.h"
#include "registro.h"

std::optional<Orologio::Istante> NucleoAgenti::ultimaAzione(const std::string& id) {
    // Once the app's live model runs, today's events are in memory: no day file is searched.
    if (Registro* r = Registro::sharedSeFatto(); r && r->avviato()) return r->ultimaAzione(id);
    // Without a running live model the answer comes from the agents' own search.
    return Agenti::ultimaAzione(id);
}

NucleoAgenti& NucleoAgenti::reale() {
    static NucleoAgenti n;
    return n;
}

namespace Configurazione {

bool inAttesa(NucleoAgenti& nucleo, const std::string& id, StatoAgente stato, double collegatoIl) {
    // Only a linked Codex can be waiting. A link time of zero or less means that none is known,
    // and then nothing is reported as waiting.
    if (id != "codex" || stato != StatoAgente::collegato || !(collegatoIl > 0)) return false;
    auto ultima = nucleo.ultimaAzione(id);
    if (!ultima) return true;
    double secondi = std::chrono::duration<double>(ultima->time_since_epoch()).count();
    // An action from before the link proves nothing about the present entries: linked at 1000, an
    // action at 990 still means waiting. One at 1010 passes on to the next check, which asks
    // whether entries remain to be approved.
    if (secondi < collegatoIl) return true;
    return !nucleo.codexDaApprovare().empty();
}

std::vector<RigaAgente> righe(NucleoAgenti& nucleo, const std::string& programma, double collegatoIl) {
    std::vector<RigaAgente> r;
    for (auto& a : nucleo.tutti()) {
        RigaAgente riga;
        riga.stato = nucleo.stato(a, programma);
        riga.presente = nucleo.presente(a);
        // Each installed agent starts out chosen, linked or not.
        riga.scelto = riga.presente;
        riga.inAttesaDiApprovazione = inAttesa(nucleo, a.id, riga.stato, collegatoIl);
        // The agent is moved last because the lines above still read it.
        riga.agente = std::move(a);
        r.push_back(std::move(riga));
    }
    return r;
}

void applicaRiga(const RigaAgente& riga, NucleoAgenti& nucleo, const std::string& programma,
                 Orologio::Istante adesso, Esito& esito) {
    // Presence is asked again instead of trusting the row, so an agent removed since the list was
    // built is skipped without an error.
    if (!nucleo.presente(riga.agente)) return;
    std::optional<Agenti::ErroreConfigurazione> errore;
    if (riga.scelto) {
        errore = nucleo.collega(riga.agente, programma);
        // The time is noted only when Codex was not fully linked before. Renewing it for a Codex
        // already linked would place it after the last action, and inAttesa() would report it as
        // waiting again.
        if (!errore && riga.agente.id == "codex" && riga.stato != StatoAgente::collegato)
            esito.codexCollegatoIl = std::chrono::duration<double>(adesso.time_since_epoch()).count();
    } else if (riga.stato != StatoAgente::nonCollegato) {
        // A link that needs updating is removed too; only a row with no link has nothing to undo.
        errore = nucleo.scollega(riga.agente);
    }
    if (errore) {
        // The window shows the file with the home as ~, as every path it shows.
        errore->file = Percorsi::leggibile(errore->file);
        // errori and idErrati grow together, so the same index speaks of the same agent.
        esito.errori.push_back(riga.agente.nome + ": " + errore->descrizione());
        esito.idErrati.push_back(riga.agente.id);
    }
}

Esito applica(const std::vector<RigaAgente>& righe, NucleoAgenti& nucleo, const std::string& programma,
              Orologio::Istante adesso) {
    Esito esito;
    // A failure is collected and the remaining rows are still applied.
    for (const auto& r : righe) applicaRiga(r, nucleo, programma, adesso, esito);
    return esito;
}

std::string lineaDiario(const std::vector<RigaAgente>& righe) {
    std::string ids;
    // Chosen rows a and b give ["a", "b"]; with none chosen the brackets stay empty.
    for (const auto& r : righe) {
        if (!r.scelto) continue;
        if (!ids.empty()) ids += ", ";
        ids += "\"" + r.agente.id + "\"";
    }
    return "configurazione: agenti collegati [" + ids + "]";
}

std::vector<RigaAgente> comeMostrate(std::vector<RigaAgente> righe, const std::string& cambiata) {
    // The changed row keeps the user's choice. The others drop the initial choice made by righe()
    // and take the position that aspetto() shows for an immediate list: on only when installed and
    // linked.
    for (auto& r : righe)
        if (r.agente.id != cambiata) r.scelto = r.presente && r.stato == StatoAgente::collegato;
    return righe;
}

std::optional<std::vector<std::string>> comandoImpostazioniNotifiche(const std::string& desktop) {
    size_t da = 0;
    // The names are separated by colons and the first known one wins: "ubuntu:GNOME" skips UBUNTU
    // and matches GNOME. The bound includes the size, so an empty text or a final colon gives one
    // empty name that matches nothing, and the next start lies past the end.
    while (da <= desktop.size()) {
        size_t a = desktop.find(':', da);
        if (a == std::string::npos) a = desktop.size();
        std::string nome = desktop.substr(da, a - da);
        // toupper() is undefined for negative values, which a plain char can hold for bytes
        // outside ASCII.
        for (auto& c : nome) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (nome == "GNOME" || nome == "UNITY" || nome == "BUDGIE")
            return std::vector<std::string>{"gnome-control-center", "notifications"};
        if (nome == "KDE") return std::vector<std::string>{"systemsettings", "kcm_notifications"};
        da = a + 1;
    }
    return std::nullopt;
}

std::string erroreAvvio(const std::string& descrizione) {
    return L("Non sono riuscito a cambiare l'avvio automatico: " + descrizione +
                 ". Controlla che Sentora sia in /opt o in ~/Applications.",
             "I couldn't change the automatic start: " + descrizione +
                 ". Check that Sentora is in /opt or ~/Applications.");
}

Aspetto aspetto(const RigaAgente& riga, bool immediata) {
    Aspetto a;
    const bool codex = riga.agente.id == "codex";
    // The order of the cases matters: a waiting Codex is also linked, so it must be caught before
    // the linked case or it would be labelled as protected.
    if (!riga.presente) {
        a.etichetta = L("non installato", "not installed");
        a.tintaEtichetta = Tinta::secondaria;
    } else if (riga.inAttesaDiApprovazione) {
        a.etichetta = L("da approvare in Codex", "to approve in Codex");
        a.tintaEtichetta = Tinta::accento;
    } else if (riga.stato == StatoAgente::daAggiornare) {
        a.etichetta = L("da aggiornare", "needs updating");
        a.tintaEtichetta = Tinta::accento;
    } else if (riga.stato == StatoAgente::collegato) {
        a.etichetta = L("protetto", "protected");
        a.tintaEtichetta = Tinta::verde;
    } else {
        a.etichetta = L("non protetto", "not protected");
        a.tintaEtichetta = Tinta::secondaria;
    }

    if (!riga.presente) {
        a.consiglio = L("Non è installato su questo computer.", "It isn't installed on this computer.");
        a.tintaConsiglio = Tinta::secondaria;
    } else if (riga.inAttesaDiApprovazione && riga.agente.passoManuale) {
        // The wizard's page shows the Codex panel below its list for a chosen Codex: the same
        // advice twice would only push the panel down.
        if (immediata || !riga.scelto) a.consiglio = riga.agente.passoManuale;
        // The tint is set even where the advice was left out, so an orange tint does not imply a
        // text.
        a.tintaConsiglio = Tinta::arancione;
    } else if (riga.stato == StatoAgente::collegato && !codex && riga.agente.passoManuale) {
        // Codex is left out because its manual step is the approval: once that is no longer
        // awaited, a linked Codex shows no advice.
        a.consiglio = riga.agente.passoManuale;
        a.tintaConsiglio = Tinta::secondaria;
    } else if (riga.stato == StatoAgente::daAggiornare) {
        // Each list names the control that really links again.
        a.consiglio = immediata
                          ? L("Il collegamento è di una versione precedente: riaccendi l'interruttore.",
                              "The link comes from a previous version: switch it on again.")
                          : L("Il collegamento è di una versione precedente: lascia acceso l'interruttore e "
                              "premi «Proteggi le AI scelte».",
                              "The link comes from a previous version: leave the switch on and press "
                              "“Protect the selected AIs”.");
        a.tintaConsiglio = Tinta::arancione;
    }

    a.interruttoreAttivo = riga.presente;
    // An immediate list shows the real link, the other one the pending choice. For an installed
    // agent that needs updating the first is off, hence the advice to switch it on again, while
    // the second starts on, hence the advice to leave it on.
    a.interruttoreAcceso = immediata ? (riga.presente && riga.stato == StatoAgente::collegato) : riga.scelto;
    return a;
}

} // namespace Configurazione
