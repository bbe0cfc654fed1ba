#pragma once
// Carries the user's settings over once from the app's older identifier, "local.sentora.app", to
// the current one, before anything reads the settings; and has the login item registered once
// more under the new identity at the next launch with setup complete.
#include <QSettings>
#include <QString>

#include "avvio.h"

namespace Migrazione {

inline constexpr const char* vecchioIdentificativo = "local.sentora.app";

// Copies every key of the old settings file that the new settings do not hold; sets the
// re-registration flag when the old file exists and the done flag in every case. Runs only under
// the current identifier, once.
void recuperaImpostazioniVecchie(QSettings& nuove, const QString& fileVecchio, const QString& identificativo);
void recuperaImpostazioniVecchie();

// One attempt, flag cleared first: true only when it registered the login item now.
bool riattivaAvvioAutomatico(QSettings& s, const Avvio::Luogo& l);
bool riattivaAvvioAutomatico();

} // namespace Migrazione
