#pragma once
// The protected folders as the settings show them: a fresh copy of the core's list after every
// change, which always goes through the core's own operations. GUI thread only.
#include <QFileDialog>
#include <QObject>
#include <QPointer>

#include <string>
#include <vector>

#include "cartelle_protette.h"

class QWidget;

class StatoCartelle : public QObject {
    Q_OBJECT
public:
    explicit StatoCartelle(QObject* genitore = nullptr);
    // The app's instance, made on first use.
    static StatoCartelle& shared();

    const std::vector<CartellaProtetta>& elenco() const { return elenco_; }

    void aggiorna();
    void accendi(const std::string& id, bool accesa);
    void togli(const std::string& id);
    // The folder chooser, window-modal on `finestra`; a chosen folder is added.
    void scegli(QWidget* finestra);
    // What the chooser does with a folder once chosen.
    void aggiungi(const std::string& percorso);
    // The chooser while it is open (tests answer it).
    QFileDialog* pannello() const { return pannello_; }

signals:
    void cambiato();

private:
    std::vector<CartellaProtetta> elenco_;
    QPointer<QFileDialog> pannello_;
};
