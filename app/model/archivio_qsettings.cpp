/*
 * Passes typed reads and writes on to a QSettings object that it refers to but does not own.
 */
#include "archivio_qsettings.h"

#include "impostazioni_app.h"

namespace {
QString chiaveQt(const std::string& c) { return QString::fromStdString(c); }
} // namespace

std::optional<bool> ArchivioQSettings::booleano(const std::string& chiave) const {
    // Anything but a real boolean word reads as absent, like a missing key.
    const bool comeVero = Impostazioni::leggiBool(s_, chiaveQt(chiave), true);
    // Reading with both defaults exposes a missing value: the answers differ only when the default
    // shows through.
    const bool comeFalso = Impostazioni::leggiBool(s_, chiaveQt(chiave), false);
    if (comeVero != comeFalso) return std::nullopt;
    return comeVero;
}

std::optional<double> ArchivioQSettings::numero(const std::string& chiave) const {
    return Impostazioni::leggiNumero(s_, chiaveQt(chiave));
}

void ArchivioQSettings::imposta(const std::string& chiave, bool valore) {
    s_.setValue(chiaveQt(chiave), valore);
    // Writes the change out at once, without waiting for the event loop.
    s_.sync();
}

void ArchivioQSettings::imposta(const std::string& chiave, double valore) {
    s_.setValue(chiaveQt(chiave), valore);
    s_.sync();
}
