/*
 * Runs two one-time steps, each guarded by a flag kept in the settings themselves. The import
 * copies old keys, then raises the flag that the second step consumes when it tries to register
 * the login item. The overloads without parameters apply both to the app's real settings and
 * location.
 */
#include "migrazione.h"

#include <QFileInfo>

#include "identita.h"
#include "impostazioni_app.h"

namespace Migrazione {
namespace {
// Stored in users' files: changing this text would make the import run again.
const QString chiaveFatto = QStringLiteral("impostazioniRecuperateDa-local.sentora.app");
const QString chiaveRiattiva = QStringLiteral("riattivaAvvioAutomaticoDopoCambioNome");
} // namespace

void recuperaImpostazioniVecchie(QSettings& nuove, const QString& fileVecchio, const QString& identificativo) {
    if (identificativo.isEmpty() || identificativo != QString::fromUtf8(Identita::idApp)) return;
    if (Impostazioni::leggiBool(nuove, chiaveFatto)) return;
    if (QFileInfo(fileVecchio).isFile()) {
        QSettings vecchie(fileVecchio, QSettings::IniFormat);
        for (const QString& k : vecchie.allKeys())
            if (!nuove.contains(k)) nuove.setValue(k, vecchie.value(k));
        // Set after the copying, so a value of this key in the old file cannot prevail.
        nuove.setValue(chiaveRiattiva, true);
    }
    nuove.setValue(chiaveFatto, true);
    nuove.sync();
}

void recuperaImpostazioniVecchie() {
    recuperaImpostazioniVecchie(Impostazioni::shared(), Impostazioni::fileDi(QString::fromUtf8(vecchioIdentificativo)),
                                QString::fromUtf8(Identita::idApp));
}

bool riattivaAvvioAutomatico(QSettings& s, const Avvio::Luogo& l) {
    if (!Impostazioni::leggiBool(s, chiaveRiattiva)) return false;
    // Cleared and synced before the checks, so a failed attempt is not repeated at the next
    // launch.
    s.setValue(chiaveRiattiva, false);
    s.sync();
    if (!Avvio::inApplicazioni(l)) return false;
    if (Avvio::attivo(l)) return false;
    // registra returns a value on failure, so an empty result means registered.
    return !Avvio::registra(l).has_value();
}

bool riattivaAvvioAutomatico() { return riattivaAvvioAutomatico(Impostazioni::shared(), Avvio::luogoAttuale()); }

} // namespace Migrazione
