#include "avviso_codex.h"

#include "lingua.h"

namespace AvvisoCodex {

std::string testo(const std::string& nome) {
    return L("Codex va approvato una volta: nell'app ChatGPT apri Codex › Impostazioni › Hook e approva le voci di " +
                 nome + ": il loro interruttore deve essere acceso. Va rifatto solo se il collegamento cambia.",
             "Codex needs your approval once: in the ChatGPT app open Codex › Settings › Hooks and approve " + nome +
                 "'s entries: their switch must be on. You only do it again if the link changes.");
}

std::string titolo() { return L("Codex: un passo in più", "Codex: one more step"); }

std::string nota() {
    return L("Le voci di Sentora sono due: «Sentora · controllo delle azioni rischiose» e «Sentora · registro delle "
             "azioni». Finché non le approvi, Codex lavora senza Sentora e accanto a Codex resta l'etichetta "
             "arancione «da approvare in Codex».",
             "Sentora has two entries: «Sentora · risky action check» and «Sentora · action log». Until you approve "
             "them, Codex works without Sentora and the orange label \u201Cto approve in Codex\u201D stays next to Codex.");
}

std::string percorso() { return L("Codex › Impostazioni › Hook", "Codex › Settings › Hooks"); }

std::string etichettaVoce() {
    return L("Codex › Impostazioni › Hook · Sentora · acceso", "Codex › Settings › Hooks · Sentora · on");
}

} // namespace AvvisoCodex
