#pragma once
// The status label of one agent row: "protetto", "da aggiornare"... in its colour.
#include "configurazione.h"
#include "etichetta.h"

class EtichettaAgente : public Etichetta {
    Q_OBJECT
public:
    explicit EtichettaAgente(const RigaAgente& riga, QWidget* genitore = nullptr);
    void imposta(const RigaAgente& riga);
    // The colour of a tint on this widget's palette.
    static QColor tinta(Configurazione::Tinta tinta, const QPalette& tavolozza);

protected:
    void changeEvent(QEvent* e) override;

private:
    RigaAgente riga_;
};
