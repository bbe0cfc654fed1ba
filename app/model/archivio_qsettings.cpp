#include "archivio_qsettings.h"

namespace {
QString chiaveQt(const std::string& c) { return QString::fromStdString(c); }
} // namespace

std::optional<bool> ArchivioQSettings::booleano(const std::string& chiave) const {
    const QVariant v = s_.value(chiaveQt(chiave));
    if (!v.isValid()) return std::nullopt;
    // An INI file holds text: only the words QSettings writes count.
    const QString t = v.toString().trimmed().toLower();
    if (t == QStringLiteral("true") || t == QStringLiteral("1")) return true;
    if (t == QStringLiteral("false") || t == QStringLiteral("0")) return false;
    return std::nullopt;
}

std::optional<double> ArchivioQSettings::numero(const std::string& chiave) const {
    const QVariant v = s_.value(chiaveQt(chiave));
    if (!v.isValid()) return std::nullopt;
    bool ok = false;
    double d = v.toString().trimmed().toDouble(&ok);
    if (!ok || d != d) return std::nullopt;
    return d;
}

void ArchivioQSettings::imposta(const std::string& chiave, bool valore) {
    s_.setValue(chiaveQt(chiave), valore);
    s_.sync();
}

void ArchivioQSettings::imposta(const std::string& chiave, double valore) {
    s_.setValue(chiaveQt(chiave), valore);
    s_.sync();
}
