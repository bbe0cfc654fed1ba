#pragma once
// The app's one settings store: a QSettings INI file named by the app id under the user's
// configuration folder ($XDG_CONFIG_HOME, else ~/.config), keys named as the rest of the app
// names them. Every component reads and writes through shared(), on the main thread.
//
// An INI file keeps only text, so a value written by hand or by an older build can be anything:
// the readers below fall back to the key's default instead of trusting a conversion.
#include <optional>

#include <QSettings>
#include <QString>

namespace Impostazioni {

// The user's configuration folder: XDG_CONFIG_HOME when it is an absolute path, else
// $HOME/.config (SENTORA_CASA is not consulted: the settings belong to the desktop session).
QString cartellaConfigurazione();
// The INI file of a settings domain: <configuration folder>/<dominio>.ini.
QString fileDi(const QString& dominio);

// The shared settings of this app (domain Identita::idApp), created on first use.
QSettings& shared();
// Tests only: the next shared() opens the file again from the current environment.
void dimenticaPerProve();

// From now on shared() is a copy of the user's settings in a private temporary folder that goes
// when the process ends: whatever is stored meanwhile never reaches the user's file (the
// showcase). False, and nothing changed, when the folder or the copy cannot be made.
bool usaCopiaProvvisoria();

// "true"/"false", "1"/"0" and real booleans; anything else (missing, garbage) gives `predefinito`.
bool leggiBool(const QSettings& s, const QString& chiave, bool predefinito = false);
// A finite number, or nothing (missing, not a number, NaN, infinity).
std::optional<double> leggiNumero(const QSettings& s, const QString& chiave);

} // namespace Impostazioni
