/*
 * Holds a copy of the protected folders and passes each change to `CartelleProtette`, then reads
 * the list back instead of editing the copy. Listeners hear `cambiato` when the copy differs, and
 * after every switch. The folder chooser works without blocking and ends in `aggiungi`.
 */
#include "stato_cartelle.h"

#include <QApplication>
#include <QFileDialog>
#include <QWidget>

#include "lingua.h"
#include "percorsi.h"

StatoCartelle::StatoCartelle(QObject* genitore) : QObject(genitore), elenco_(CartelleProtette::elenco()) {}

StatoCartelle& StatoCartelle::shared() {
    // Owned by the application object, which must therefore exist before the first call.
    static StatoCartelle* unico = new StatoCartelle(qApp);
    return *unico;
}

void StatoCartelle::aggiorna() {
    auto nuovo = CartelleProtette::elenco();
    if (nuovo == elenco_) return;
    elenco_ = std::move(nuovo);
    emit cambiato();
}

void StatoCartelle::accendi(const std::string& id, bool accesa) {
    CartelleProtette::accendi(id, accesa);
    aggiorna();
    // A write that failed leaves the list as it was: the switch must still go back.
    emit cambiato();
}

void StatoCartelle::togli(const std::string& id) {
    CartelleProtette::togli(id);
    aggiorna();
}

void StatoCartelle::aggiungi(const std::string& percorso) {
    CartelleProtette::aggiungi(percorso);
    aggiorna();
}

void StatoCartelle::scegli(QWidget* finestra) {
    // The dialog deletes itself on close and the `QPointer` then turns null, so a second request
    // raises an open chooser and a later one builds a new one.
    if (pannello_) {
        pannello_->raise();
        pannello_->activateWindow();
        return;
    }
    auto* p = new QFileDialog(finestra);
    p->setObjectName(QStringLiteral("pannelloCartella"));
    p->setOption(QFileDialog::DontUseNativeDialog, true);
    p->setFileMode(QFileDialog::Directory);
    p->setOption(QFileDialog::ShowDirsOnly, true);
    p->setAcceptMode(QFileDialog::AcceptOpen);
    // The folders worth protecting are the user's: start there, not in the app's working folder.
    p->setDirectory(QString::fromStdString(Percorsi::casa()));
    p->setLabelText(QFileDialog::Accept, QString::fromStdString(L("Proteggi", "Protect")));
    p->setWindowTitle(QString::fromStdString(
        L("Scegli la cartella che le AI non devono toccare senza chiederti.",
          "Choose the folder that AIs must not touch without asking you.")));
    p->setWindowModality(Qt::WindowModal);
    p->setAttribute(Qt::WA_DeleteOnClose);
    connect(p, &QFileDialog::fileSelected, this, [this](const QString& cartella) {
        if (!cartella.isEmpty()) aggiungi(cartella.toStdString());
    });
    pannello_ = p;
    if (finestra) {
        finestra->raise();
        finestra->activateWindow();
    }
    // Returns at once; the choice arrives through `fileSelected`, and cancelling adds nothing.
    p->open();
}
