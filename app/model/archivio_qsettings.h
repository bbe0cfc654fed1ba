#pragma once
// The user settings of the setup model kept in a QSettings file (the app's one INI file).
#include <QSettings>

#include "configurazione.h"

class ArchivioQSettings : public ArchivioImpostazioni {
public:
    explicit ArchivioQSettings(QSettings& s) : s_(s) {}
    std::optional<bool> booleano(const std::string& chiave) const override;
    std::optional<double> numero(const std::string& chiave) const override;
    void imposta(const std::string& chiave, bool valore) override;
    void imposta(const std::string& chiave, double valore) override;

private:
    QSettings& s_;
};
