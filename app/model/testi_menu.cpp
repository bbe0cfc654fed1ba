/*
 * Supplies the popover's texts in Italian or English and the height its scrolling part may take.
 * The functions keep no state and work from their arguments and the current language. Agent ids
 * become display names here, while reasons, details and project names are passed through as given.
 */
#include "testi_menu.h"

#include <QLocale>

#include <algorithm>
#include <limits>

#include "lingua.h"
#include "testo.h"
#include "percorsi_app.h"

namespace TestiMenu {


double limite(double altezzaUtile, double fisse, bool vetrina, bool schermoDiProva) {
    if (vetrina && !schermoDiProva) return std::numeric_limits<double>::infinity();
    // A fisse of zero or less counts as not yet measured. With 900 usable, fixed parts of 300
    // leave 900 - 422 = 478, and unmeasured ones leave 358.
    const double riserva = fisse > 0 ? fisse + 122 : 542;
    return std::max(altezzaUtile - riserva, 80.0);
}

std::optional<std::string> altre(std::size_t quante) {
    // The early return also keeps the unsigned subtraction from wrapping; 11 actions give "… and 3
    // more".
    if (quante <= righeDaGuardare) return std::nullopt;
    const std::string n = std::to_string(quante - righeDaGuardare);
    return L("… e altre " + n, "… and " + n + " more");
}

std::string titolo(bool protetti) {
    return protetti ? L("Sentora attivo", "Sentora is active") : L("Nessuna AI protetta", "No AI protected");
}

std::string protegge(const std::vector<std::string>& protetti, const std::vector<std::string>& inAttesa) {
    auto nomi = [](const std::vector<std::string>& ids) {
        std::vector<std::string> n;
        for (const std::string& id : ids) n.push_back(nomeAgente(id));
        return Testo::unisci(n, ", ");
    };
    std::string t;
    if (!protetti.empty()) t = L("Protegge: ", "Protecting: ") + nomi(protetti);
    // Linked but skipped by the agent until approved there: named apart, never as protected.
    for (const std::string& id : inAttesa) {
        // The line break goes in only after existing text, so with no protecting agent the first
        // waiting one starts the string without a blank line.
        if (!t.empty()) t += "\n";
        t += L("Non ancora: " + nomeAgente(id) + ", da approvare in " + nomeAgente(id),
               "Not yet: " + nomeAgente(id) + ", to approve in " + nomeAgente(id));
    }
    return t;
}

// Given reasons win over the count. Any count below 2, zero included, takes the singular.
std::string perche(const std::vector<std::string>& attenzione, int quanti) {
    if (!attenzione.empty()) return Testo::unisci(attenzione, ", ");
    return quanti < 2 ? L("file eliminato", "file deleted") : L("file eliminati", "files deleted");
}

std::string suggerimentoDaGuardare(const std::string& progetto, const std::string& dettaglioBreve) {
    return "In " + progetto + "\n" + dettaglioBreve;
}

// Reasons replace the detail rather than being added to it.
std::string suggerimentoUltima(const std::vector<std::string>& attenzione, const std::string& dettaglio) {
    return attenzione.empty() ? dettaglio : Testo::unisci(attenzione, ", ");
}

std::string notificheBloccate() {
    return L("Le notifiche non arrivano: il desktop non ha un servizio di notifiche attivo",
             "Notifications can't be shown: the desktop has no notification service running");
}

// Five past midnight reads "00:05" in Italian and "12:05 AM" in English; the fixed en_US locale
// keeps the AM/PM marker in English.
std::string oraBreve(const QTime& ora) {
    // The text's language decides, not the process locale: "15:04" and "3:04 PM".
    return (Lingua::italiano() ? ora.toString(QStringLiteral("HH:mm"))
                               : QLocale(QStringLiteral("en_US")).toString(ora, QStringLiteral("h:mm AP")))
        .toStdString();
}

// Takes the time as finished text, so its format must already suit the language, as oraBreve()
// makes it.
std::string silenziatiFino(const std::string& ora) { return L("Avvisi silenziati fino alle ", "Alerts muted until ") + ora; }

} // namespace TestiMenu
