// Code that cannot be read before it runs: nested deeper or longer than can be read, or text
// worked out only while the command runs (eval "$x", a download piped to a shell, an
// interpreter's computed command). It could delete or change anything.
#include "regole.h"

namespace Controlli::Regole {

std::optional<Rischio> codiceNonVerificabile(const Effetti::Effetti& e, const Contesto& c) {
    if (c.albero)
        if (const Sintassi::Illeggibile* i = c.albero->illeggibile())
            if (i->motivo == Sintassi::MotivoIlleggibile::troppoProfondo ||
                i->motivo == Sintassi::MotivoIlleggibile::troppoGrande) {
                Rischio r = Controllo::comandoTroppoComplicato();
                r.comando = c.testo;
                return r;
            }
    std::vector<std::string> ignoti;
    for (const Effetti::Ignoto& i : e.ignoti)
        if (i.causa == Effetti::Ignoto::Causa::codice) Autotutela::aggiungiUna(ignoti, i.scritto);
    if (ignoti.empty()) return std::nullopt;
    Rischio r = Controllo::codiceIgnoto(std::move(ignoti));
    r.comando = c.testo;
    return r;
}

} // namespace Controlli::Regole
