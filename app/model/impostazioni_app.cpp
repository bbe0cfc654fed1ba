/*
 * Opens the settings store on first use and hands out the same object afterwards, either the
 * user's INI file or a temporary copy of it. Once the copy exists it takes precedence for the rest
 * of the process. The two readers take values out as text, because an INI file keeps no types, and
 * report what they cannot interpret as a default or as nothing.
 */
#include "impostazioni_app.h"

#include <cmath>
#include <memory>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "identita.h"

namespace Impostazioni {
namespace {
std::unique_ptr<QSettings> condivise;
QSettings* provvisorie = nullptr;
}

QString cartellaConfigurazione() {
    const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg)) return QDir::cleanPath(xdg);
    return QDir::cleanPath(QDir::homePath() + "/.config");
}

QString fileDi(const QString& dominio) { return cartellaConfigurazione() + "/" + dominio + ".ini"; }

QSettings& shared() {
    if (provvisorie) return *provvisorie;
    if (!condivise)
        condivise = std::make_unique<QSettings>(fileDi(QString::fromUtf8(Identita::idApp)),
                                                QSettings::IniFormat);
    return *condivise;
}

// Destroys the store, so references obtained earlier from shared() dangle. A temporary copy, once
// in use, stays in force.
void dimenticaPerProve() { condivise.reset(); }

bool usaCopiaProvvisoria() {
    if (provvisorie) return true;
    // Made at the first call, so it is removed before any older static goes.
    static QTemporaryDir cartella;
    if (!cartella.isValid()) return false;
    const QString originale = fileDi(QString::fromUtf8(Identita::idApp));
    const QString copia = cartella.filePath(QStringLiteral("impostazioni.ini"));
    // A user without a settings file is no failure: the copy then starts empty.
    if (QFile::exists(originale) && !QFile::copy(originale, copia)) return false;
    // QFile::copy carries the permissions over, so a read-only original would otherwise give a
    // copy that cannot be written.
    if (QFile::exists(copia)) QFile::setPermissions(copia, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Never destroyed: a last sync while the process ends would bring the removed folder back.
    provvisorie = new QSettings(copia, QSettings::IniFormat);
    return true;
}

bool leggiBool(const QSettings& s, const QString& chiave, bool predefinito) {
    const QVariant v = s.value(chiave);
    if (!v.isValid()) return predefinito;
    // A value set in this process can still be a real boolean; one read back from the file is
    // text.
    if (v.typeId() == QMetaType::Bool) return v.toBool();
    const QString t = v.toString().trimmed().toLower();
    if (t == "true" || t == "1") return true;
    if (t == "false" || t == "0") return false;
    return predefinito;
}

std::optional<double> leggiNumero(const QSettings& s, const QString& chiave) {
    const QVariant v = s.value(chiave);
    if (!v.isValid()) return std::nullopt;
    bool ok = false;
    const double d = v.toString().trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(d)) return std::nullopt;
    return d;
}

} // namespace Impostazioni
