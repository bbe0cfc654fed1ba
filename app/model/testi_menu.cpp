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
    const double riserva = fisse > 0 ? fisse + 122 : 542;
    return std::max(altezzaUtile - riserva, 80.0);
}

std::optional<std::string> altre(std::size_t quante) {
    if (quante <= righeDaGuardare) return std::nullopt;
    const std::string n = std::to_string(quante - righeDaGuardare);
    return L("… e altre " + n, "… and " + n + " more");
}

std::string titolo(bool protetti) {
    return protetti ? L("Sentora attivo", "Sentora is active") : L("Nessuna AI protetta", "No AI protected");
}

std::string protegge(const std::vector<std::string>& agentiCollegati) {
    std::vector<std::string> nomi;
    for (const std::string& id : agentiCollegati) nomi.push_back(nomeAgente(id));
    return L("Protegge: ", "Protecting: ") + Testo::unisci(nomi, ", ");
}

std::string perche(const std::vector<std::string>& attenzione, int quanti) {
    if (!attenzione.empty()) return Testo::unisci(attenzione, ", ");
    return quanti < 2 ? L("file eliminato", "file deleted") : L("file eliminati", "files deleted");
}

std::string suggerimentoDaGuardare(const std::string& progetto, const std::string& dettaglioBreve) {
    return "In " + progetto + "\n" + dettaglioBreve;
}

std::string suggerimentoUltima(const std::vector<std::string>& attenzione, const std::string& dettaglio) {
    return attenzione.empty() ? dettaglio : Testo::unisci(attenzione, ", ");
}

std::string notificheBloccate() {
    return L("Le notifiche non arrivano: il desktop non ha un servizio di notifiche attivo",
             "Notifications can't be shown: the desktop has no notification service running");
}

std::string oraBreve(const QTime& ora) {
    // The text's language decides, not the process locale: "15:04" and "3:04 PM".
    return (Lingua::italiano() ? ora.toString(QStringLiteral("HH:mm"))
                               : QLocale(QStringLiteral("en_US")).toString(ora, QStringLiteral("h:mm AP")))
        .toStdString();
}

std::string silenziatiFino(const std::string& ora) { return L("Avvisi silenziati fino alle ", "Alerts muted until ") + ora; }

} // namespace TestiMenu
