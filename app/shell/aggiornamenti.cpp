#include "aggiornamenti.h"

#include <QApplication>
#include <QWidget>

#include "impostazioni_app.h"
#include "percorsi_app.h"

Aggiornamenti& Aggiornamenti::shared() {
    static Aggiornamenti* a = new Aggiornamenti(qApp);
    return *a;
}

bool Aggiornamenti::controlloAutomatico() const {
    return Impostazioni::leggiBool(Impostazioni::shared(), QString::fromLatin1(chiaveAutomatico));
}

void Aggiornamenti::impostaControlloAutomatico(bool acceso) {
    QSettings& s = Impostazioni::shared();
    s.setValue(QString::fromLatin1(chiaveAutomatico), acceso);
    s.setValue(QString::fromLatin1(chiaveDomanda), true);
    s.sync();
    annota(std::string("aggiornamenti automatici: ") + (acceso ? "accesi" : "spenti"));
    emit cambiato();
}

void Aggiornamenti::controllaOra() {
    if (QWidget* w = QApplication::activeWindow()) {
        w->raise();
        w->activateWindow();
    }
}
