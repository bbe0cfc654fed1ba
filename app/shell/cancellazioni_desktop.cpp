/*
 * Connects the deletion notice logic to Qt and the rest of the app by filling a table of
 * callbacks. The shared instance is built on first use from that table and wired once to the
 * notifier's restore signal. From then on a repeating timer drives its checks, while a restore
 * request arrives through the signal. Conflict lookups, the question and the restore itself all
 * report back through callbacks, so none of them returns its result directly.
 */
#include "cancellazioni_desktop.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "identita.h"
#include "impostazioni_app.h"
#include "notifiche.h"
#include "ripristino_processo.h"
#include "schede_rete.h"

namespace CancellazioniDesktop {
namespace {

// Empty until installed. The service callback looks it up at every call, so a function set after
// the services were built still takes effect.
std::function<bool()> silenziatoDa;

QString chiave() { return QString::fromLatin1(AvvisoCancellazioni::chiave); }

} // namespace

bool acceso() { return Impostazioni::leggiBool(Impostazioni::shared(), chiave(), true); }

void impostaAcceso(bool valore) {
    Impostazioni::shared().setValue(chiave(), valore);
    Impostazioni::shared().sync();
}

void impostaSilenziato(std::function<bool()> silenziato) { silenziatoDa = std::move(silenziato); }

QMessageBox* chiedi(const AvvisoCancellazioni::Domanda& d, std::function<void(bool)> risposta) {
    auto* box = new QMessageBox();
    // The box has no parent and deletes itself on closing, so a caller must neither delete the
    // returned pointer nor use it after that.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(QString::fromLatin1(Identita::nomeApp));
    box->setTextFormat(Qt::PlainText);
    box->setText(QString::fromStdString(d.messaggio));
    box->setInformativeText(QString::fromStdString(d.informativo));
    QPushButton* no = box->addButton(QString::fromStdString(d.nonSostituire), QMessageBox::RejectRole);
    QPushButton* si = box->addButton(QString::fromStdString(d.sostituisci), QMessageBox::AcceptRole);
    // Return and Escape both land on the button that replaces nothing.
    box->setDefaultButton(no);
    box->setEscapeButton(no);
    // Runs however the box is closed; only a click on the accept button yields true, so dismissing
    // it counts as a refusal.
    QObject::connect(box, &QMessageBox::finished, box, [box, si, risposta] { risposta(box->clickedButton() == si); });
    // Window-modal on its own window: nothing else is blocked, the confirmation window included.
    box->open();
    box->raise();
    box->activateWindow();
    return box;
}

AvvisoCancellazioni::Servizi servizi(Notifiche& notifiche, FonteSchede& fonte) {
    AvvisoCancellazioni::Servizi s;
    // The table keeps this pointer and references to the notifier, so both objects must outlive
    // it.
    s.fonte = &fonte;
    s.acceso = [] { return acceso(); };
    s.silenziato = [] { return silenziatoDa ? silenziatoDa() : false; };
    s.invia = [&notifiche](const AvvisoCancellazione& a, const std::string& id) { notifiche.inviaCancellazione(a, id); };
    s.conflitti = [](const std::string& id, long long n, std::function<void(std::vector<std::string>)> fatto) {
        RipristinoProcesso::conflitti(id, n, std::move(fatto));
    };
    s.chiedi = [](const AvvisoCancellazioni::Domanda& d, std::function<void(bool)> risposta) {
        chiedi(d, std::move(risposta));
    };
    s.ripristina = [](const std::string& id, long long n, std::function<void(ReteSicurezza::EsitoRipristino)> fatto) {
        RipristinoProcesso::ripristina(id, n, std::move(fatto));
    };
    s.risultato = [&notifiche](const std::string& t, const std::string& b) { notifiche.inviaRisultato(t, b); };
    return s;
}

void collega(Notifiche& notifiche, AvvisoCancellazioni& avvisi) {
    QObject::connect(&notifiche, &Notifiche::ripristinoChiesto, &notifiche,
                     [&avvisi](const QString& scheda, const QList<qlonglong>& numeri) {
                         std::vector<long long> n(numeri.begin(), numeri.end());
                         avvisi.ripristina(scheda.toStdString(), n);
                     });
}

QTimer* avvia(AvvisoCancellazioni& avvisi, QObject* genitore) {
    // Runs before the timer starts, so the first check comes about 2 s later.
    avvisi.avvia();
    auto* t = new QTimer(genitore);
    t->setInterval(2000);
    QObject::connect(t, &QTimer::timeout, t, [&avvisi] { avvisi.controlla(); });
    t->start();
    return t;
}

} // namespace CancellazioniDesktop

AvvisoCancellazioni& AvvisoCancellazioni::shared() {
    // Declared before the notices that point to it, so it is destroyed after them.
    static SchedeRete fonte;
    static AvvisoCancellazioni avvisi = [] {
        AvvisoCancellazioni a(CancellazioniDesktop::servizi(Notifiche::shared(), fonte));
        return a;
    }();
    // The static initializer makes the connection once; connecting at every call would run a
    // single restore request several times.
    static bool collegato = (CancellazioniDesktop::collega(Notifiche::shared(), avvisi), true);
    (void)collegato;
    return avvisi;
}
