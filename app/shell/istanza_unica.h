#pragma once
// One app per user and data folder. The first instance holds a lock file in the data folder and
// listens on a local socket beside it; a later launch finds the lock taken, asks the first one to
// show itself through the socket and ends. A lock left by a crashed instance is taken over (the
// lock file names its process, which no longer runs).
#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;

class IstanzaUnica : public QObject {
    Q_OBJECT
public:
    explicit IstanzaUnica(const QString& cartellaDati, QObject* parent = nullptr);
    ~IstanzaUnica() override;

    // True when this process is the one instance (the data folder is created if missing, as
    // every other writer of it does); then it listens for later launches.
    bool prendi();
    // From a later launch: asks the running instance to show itself. False when none answered
    // within the time given.
    bool chiediAlPrimo(int millisecondi = 3000) const;

    QString fileBlocco() const;
    QString nomeSocket() const;

signals:
    void mostraRichiesto();

private:
    QString cartella_;
    std::unique_ptr<QLockFile> blocco_;
    QLocalServer* server_ = nullptr;
};
