/*
 * Turns an agent's row into the label's words and colour, keeping a copy of the row so that a
 * palette change can work out the colour again.
 */
#include "etichetta_agente.h"

#include <QEvent>

#include "stile.h"

EtichettaAgente::EtichettaAgente(const RigaAgente& riga, QWidget* genitore) : Etichetta(QString(), QColor(), genitore) {
    imposta(riga);
}

QColor EtichettaAgente::tinta(Configurazione::Tinta tinta, const QPalette& tavolozza) {
    switch (tinta) {
    case Configurazione::Tinta::accento:
    case Configurazione::Tinta::arancione: return Stile::colore();
    case Configurazione::Tinta::verde: return Stile::verde(tavolozza);
    case Configurazione::Tinta::secondaria: break;
    }
    return Stile::secondario(tavolozza);
}

void EtichettaAgente::imposta(const RigaAgente& riga) {
    riga_ = riga;
    // The label takes the marking-mode look in both kinds of list; the immediate flag matters just
    // to the switch and advice, which ElencoAgenti handles.
    const auto a = Configurazione::aspetto(riga, false);
    Etichetta::imposta(QString::fromStdString(a.etichetta), tinta(a.tintaEtichetta, palette()));
}

void EtichettaAgente::changeEvent(QEvent* e) {
    // Green and secondary follow the palette: light and dark differ.
    if (e->type() == QEvent::PaletteChange) imposta(riga_);
    Etichetta::changeEvent(e);
}
