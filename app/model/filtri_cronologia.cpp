#include "filtri_cronologia.h"

#include "lingua.h"
#include "percorsi_app.h"

QString testoRicercaEvento(const std::string& dettaglio, const std::string& progetto, const std::string& chi) {
    return QString::fromStdString(dettaglio + " " + progetto + " " + chi).toLower();
}

bool passa(const VoceFiltro& v, const CriteriCronologia& c, const QString& cercaMinuscolo) {
    if (c.soloDaGuardare && !v.daGuardare) return false;
    if (!c.mostraFile && !v.eAgente) return false;
    if (c.agente != tuttiGliAgenti && (v.chiAgente.empty() || v.chiAgente != c.agente)) return false;
    if (!cercaMinuscolo.isEmpty() && !v.testoRicerca.contains(cercaMinuscolo)) return false;
    return true;
}

std::vector<int> filtraCronologia(const std::vector<VoceFiltro>& voci, const CriteriCronologia& c) {
    std::vector<int> r;
    const QString ago = c.cerca.toLower();
    for (int i = static_cast<int>(voci.size()) - 1; i >= 0; --i)
        if (passa(voci[static_cast<std::size_t>(i)], c, ago)) r.push_back(i);
    return r;
}

TintaRiga tintaRiga(bool giaDecisa, bool conMotivi, bool eliminazione, const std::string& esito) {
    if (giaDecisa) return TintaRiga::grigia;
    if (conMotivi) return TintaRiga::arancione;
    if (eliminazione) return TintaRiga::rossa;
    if (esito == "errore") return TintaRiga::grigia;
    return TintaRiga::nessuna;
}

namespace {
std::string unisci(const std::vector<std::string>& v) {
    std::string r;
    for (std::size_t i = 0; i < v.size(); ++i) r += (i ? ", " : "") + v[i];
    return r;
}
} // namespace

SecondaRiga secondaRiga(const std::string* decisione, const std::vector<std::string>& attenzione) {
    if (decisione) return {*decisione + ": " + unisci(attenzione), false};
    if (!attenzione.empty()) return {L("Da guardare: ", "To look at: ") + unisci(attenzione), true};
    return {};
}

std::string piedeCronologia(std::size_t eventi) {
    return std::to_string(eventi) +
           L(" eventi · «(probabile)» indica un'attribuzione per vicinanza di tempo · le azioni già decise nella "
             "finestra di blocco sono in grigio",
             " events · \u201C(probable)\u201D means attributed by closeness in time · actions already decided in the "
             "confirmation window are greyed out");
}

std::string nomeSceltaAgente(const std::string& valore) {
    if (valore == tuttiGliAgenti) return L("Tutti", "All");
    return nomeAgente(valore);
}
