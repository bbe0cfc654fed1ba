/*
 * Builds the help texts for approving the hook entries in Codex, each in the process language
 * through L() and with no state kept between calls. The texts quote one another and the agent
 * list, so a change of wording in one place has to be carried to the others.
 */
#include "avviso_codex.h"

#include "lingua.h"

namespace AvvisoCodex {

std::string testo(const std::string& nome) {
    return L("Codex va approvato una volta: in un terminale avvia codex, scrivi /hooks e approva le voci di " + nome +
                 ". Va rifatto solo se il collegamento cambia.",
             "Codex needs your approval once: in a terminal start codex, type /hooks and approve " + nome +
                 "'s entries. You only do it again if the link changes.");
}

std::string titolo() { return L("Codex: un passo in più", "Codex: one more step"); }

std::string nota() {
    // The label quoted at the end is the one Configurazione::aspetto() gives a waiting Codex; the
    // two must stay the same words.
    return L("Le voci di Sentora sono due: «Sentora · controllo delle azioni rischiose» e «Sentora · registro delle "
             "azioni». Finché non le approvi, Codex le salta senza dirlo e lavora senza Sentora, e accanto a Codex "
             "resta l'etichetta arancione «da approvare in Codex».",
             "Sentora has two entries: \u201CSentora · risky action check\u201D and \u201CSentora · action log\u201D. "
             "Until you approve them, Codex skips them without a word and works without Sentora, and the orange "
             "label \u201Cto approve in Codex\u201D stays next to Codex.");
}

std::string percorso() { return L("terminale › codex › /hooks", "terminal › codex › /hooks"); }

std::string stato() { return L("approvate", "approved"); }

std::string etichettaVoce() {
    // This repeats percorso() and stato() around the entry's name as one literal, so it must
    // change with them.
    return L("terminale › codex › /hooks · Sentora · approvate", "terminal › codex › /hooks · Sentora · approved");
}

} // namespace AvvisoCodex
