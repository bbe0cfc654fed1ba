/*
 * Shows the notification permission as one of three alternative parts, built once in the
 * constructor and afterwards just shown or hidden. The state is read from the setup model, and
 * both buttons act on that same model, so nothing here remembers a result. The block does not
 * listen to the model itself: its owner has to call aggiorna() after a change, as the settings
 * view does in its own redraw.
 */
#include "blocco_notifiche.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "lingua.h"
#include "stato_configurazione.h"
#include "stile.h"

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

QLabel* testo(const std::string& t, const QColor& colore, QWidget* genitore) {
    auto* l = new QLabel(q(t), genitore);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    l->setFont(Stile::carattere(14));
    Stile::coloraTesto(l, colore);
    return l;
}

QPushButton* pulsante(const std::string& t, QWidget* genitore) {
    auto* b = new QPushButton(q(t), genitore);
    Stile::mostraFuoco(b);
    Stile::conAria(b);
    b->setAutoDefault(false);
    return b;
}

} // namespace

BloccoNotifiche::BloccoNotifiche(StatoConfigurazione& c, const Testi& testi, QWidget* genitore)
    : QWidget(genitore), c_(c) {
    auto* colonna = new QVBoxLayout(this);
    colonna->setContentsMargins(0, 0, 0, 0);
    colonna->setSpacing(0);

    // Allowed: a check mark beside the line, both green.
    si_ = new QWidget(this);
    si_->setObjectName(QStringLiteral("notificheSi"));
    {
        auto* r = new QHBoxLayout(si_);
        r->setContentsMargins(0, 0, 0, 0);
        r->setSpacing(6);
        const QColor verde = Stile::verde(palette());
        auto* icona = new QLabel(si_);
        icona->setPixmap(Simboli::immagine("checkmark.circle", verde, 16, si_->devicePixelRatioF()));
        icona->setAlignment(Qt::AlignTop);
        r->addWidget(icona, 0, Qt::AlignTop);
        r->addWidget(testo(testi.permesse, verde, si_), 1);
    }
    colonna->addWidget(si_);

    // Blocked: why, and the desktop's settings where it has them.
    no_ = new QWidget(this);
    no_->setObjectName(QStringLiteral("notificheNo"));
    {
        auto* b = new QVBoxLayout(no_);
        b->setContentsMargins(0, 0, 0, 0);
        b->setSpacing(8);
        b->addWidget(testo(testi.bloccate, Stile::colore(), no_));
        // Asked once, while building: where the model cannot open such settings this part holds
        // the explanation alone, and a later aggiorna() does not add the button.
        if (c_.puoAprireImpostazioniNotifiche()) {
            QPushButton* apri = pulsante(L("Apri le impostazioni delle notifiche", "Open notification settings"), no_);
            connect(apri, &QPushButton::clicked, &c_, &StatoConfigurazione::apriImpostazioniNotifiche);
            b->addWidget(apri, 0, Qt::AlignLeft);
        }
    }
    colonna->addWidget(no_);

    // Never asked. The button keeps its text as its name for the end-to-end tests' reports.
    chiedi_ = new QWidget(this);
    chiedi_->setObjectName(QStringLiteral("notificheChiedi"));
    {
        auto* r = new QHBoxLayout(chiedi_);
        r->setContentsMargins(0, 0, 0, 0);
        QPushButton* chiedi = pulsante(L("Permetti le notifiche", "Allow notifications"), chiedi_);
        // The click changes nothing in this widget: the parts switch when aggiorna() next reads
        // the model.
        connect(chiedi, &QPushButton::clicked, &c_, &StatoConfigurazione::chiediNotifiche);
        r->addWidget(chiedi, 0, Qt::AlignLeft);
    }
    colonna->addWidget(chiedi_);

    // Without this first call all three parts would appear together when the block is shown.
    aggiorna();
}

// Each part is compared with its own state, so at most one is visible: with negato, no_ shows
// while si_ and chiedi_ hide and give up their space in the column.
void BloccoNotifiche::aggiorna() {
    const StatoNotifiche n = c_.notifiche();
    si_->setVisible(n == StatoNotifiche::autorizzato);
    no_->setVisible(n == StatoNotifiche::negato);
    chiedi_->setVisible(n == StatoNotifiche::nonDeterminato);
}
