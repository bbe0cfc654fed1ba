/*
 * Keeps one row of widgets per agent in step with the setup model. Each time the model signals a
 * change, ridisegna() goes through its rows, has crea() build those still missing, updates the
 * others in place and then puts the layout in the model's order. A click travels the other way: it
 * goes to the model, and the row shows the outcome at the next redraw. The focus is looked after
 * too, since a switch may be disabled while it holds it.
 */
#include "elenco_agenti.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "etichetta_agente.h"
#include "interruttore_disegnato.h"
#include "stato_configurazione.h"
#include "stile.h"

ElencoAgenti::ElencoAgenti(StatoConfigurazione& c, bool modificaImmediata, QWidget* genitore)
    : QWidget(genitore), c_(c), immediata_(modificaImmediata), colonna_(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("elencoAgenti"));
    colonna_->setContentsMargins(0, 0, 0, 0);
    colonna_->setSpacing(10);
    colonna_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    connect(&c_, &StatoConfigurazione::cambiato, this, &ElencoAgenti::ridisegna);
    ridisegna();
}

// Builds the widgets of a row without any agent data; ridisegna() fills them in right afterwards.
// Must be called just for an id not yet in righe_, or the old row's widgets would stay in the
// layout with nothing pointing to them.
ElencoAgenti::Riga& ElencoAgenti::crea(const std::string& id) {
    Riga r;
    r.contenitore = new QWidget(this);
    r.contenitore->setObjectName(QString::fromStdString("riga-" + id));
    auto* fila = new QHBoxLayout(r.contenitore);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->setSpacing(12);
    fila->setAlignment(Qt::AlignTop);
    r.interruttore = interruttore(QString(), r.contenitore);
    r.interruttore->setObjectName(QString::fromStdString("interruttore-" + id));
    fila->addWidget(r.interruttore, 0, Qt::AlignTop);

    auto* testi = new QVBoxLayout;
    testi->setSpacing(3);
    testi->setContentsMargins(0, 0, 0, 0);
    auto* intestazione = new QHBoxLayout;
    intestazione->setSpacing(8);
    r.nome = new QLabel(r.contenitore);
    r.nome->setObjectName(QStringLiteral("nome"));
    r.nome->setTextFormat(Qt::PlainText);
    r.nome->setFont(Stile::intestazione());
    intestazione->addWidget(r.nome, 0, Qt::AlignVCenter);
    r.etichetta = new EtichettaAgente(RigaAgente{}, r.contenitore);
    r.etichetta->setObjectName(QStringLiteral("etichetta"));
    intestazione->addWidget(r.etichetta, 0, Qt::AlignVCenter);
    intestazione->addStretch(1);
    testi->addLayout(intestazione);
    r.consiglio = new QLabel(r.contenitore);
    r.consiglio->setObjectName(QStringLiteral("consiglio"));
    r.consiglio->setTextFormat(Qt::PlainText);
    r.consiglio->setWordWrap(true);
    r.consiglio->setFont(Stile::corpo());
    testi->addWidget(r.consiglio);
    fila->addLayout(testi, 1);

    // The id is captured by value because the connection outlives this call. The mode is checked
    // at the click: immediate mode links or unlinks, marking mode just records the choice.
    connect(r.interruttore, &QAbstractButton::clicked, this, [this, id](bool acceso) {
        if (immediata_)
            c_.collega(QString::fromStdString(id), acceso);
        else
            c_.segna(id, acceso);
    });
    colonna_->addWidget(r.contenitore);
    // The map stores a copy of the pointers, and references to std::map elements stay valid when
    // other rows are added.
    return righe_[id] = r;
}

void ElencoAgenti::ridisegna() {
    std::map<std::string, bool> viste;
    for (const RigaAgente& riga : c_.righe()) {
        const std::string& id = riga.agente.id;
        viste[id] = true;
        auto it = righe_.find(id);
        Riga& r = it == righe_.end() ? crea(id) : it->second;
        const auto a = Configurazione::aspetto(riga, immediata_);
        r.nome->setText(QString::fromStdString(riga.agente.nome));
        r.interruttore->setAccessibleName(QString::fromStdString(riga.agente.nome));
        r.etichetta->imposta(riga);
        {
            // Keeps the switch from announcing a state that comes from the model as if it were a
            // new change.
            QSignalBlocker zitto(r.interruttore);
            r.interruttore->setChecked(a.interruttoreAcceso);
        }
        // A disabled switch loses the focus, and Qt would hand it to the next control down the
        // window, scrolling the settings there: the list holds it meanwhile and gives it back.
        const bool attivo = a.interruttoreAttivo && !c_.lavoroInCorso();
        if (!attivo && r.interruttore->hasFocus()) {
            tornaA_ = id;
            tornaDaTastiera_ = Stile::fuocoDaTastiera(r.interruttore);
            setFocus(Qt::OtherFocusReason);
        }
        r.interruttore->setEnabled(attivo);
        // Once the switch can be used again it gets the focus back, but only if the list still
        // holds it: a user who has moved to another control meanwhile is left there. The memory is
        // cleared in both cases.
        if (attivo && tornaA_ == id) {
            if (hasFocus()) r.interruttore->setFocus(tornaDaTastiera_ ? Qt::TabFocusReason : Qt::MouseFocusReason);
            tornaA_.clear();
        }
        r.consiglio->setVisible(a.consiglio.has_value());
        if (a.consiglio) {
            r.consiglio->setText(QString::fromStdString(*a.consiglio));
            Stile::coloraTesto(r.consiglio, EtichettaAgente::tinta(a.tintaConsiglio, palette()));
        }
        r.contenitore->show();
    }
    // The model's order; agents no longer listed are hidden, never deleted under a running signal.
    int posto = 0;
    // With a, b, c in the layout and b, a, c in the model, b is found at 1 instead of 0 and moved
    // to the front; a and c are then already in place. Rows no longer listed end up after the
    // others.
    for (const RigaAgente& riga : c_.righe()) {
        QWidget* w = righe_[riga.agente.id].contenitore;
        if (colonna_->indexOf(w) != posto) {
            colonna_->removeWidget(w);
            colonna_->insertWidget(posto, w);
        }
        ++posto;
    }
    for (auto& [id, r] : righe_)
        if (!viste.count(id)) r.contenitore->hide();
}
