#include "istanza_unica.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

#include <unistd.h>

namespace {
const QByteArray comandoMostra = "mostra\n";
}

IstanzaUnica::IstanzaUnica(const QString& cartellaDati, QObject* parent)
    : QObject(parent), cartella_(cartellaDati) {}

IstanzaUnica::~IstanzaUnica() = default;

QString IstanzaUnica::fileBlocco() const { return cartella_ + "/app.lock"; }

QString IstanzaUnica::nomeSocket() const {
    // A socket path holds at most 107 bytes; a deep data folder gets a short name in /tmp
    // derived from it, so two data folders never share a socket.
    const QString vicino = cartella_ + "/app.sock";
    if (vicino.toUtf8().size() < 100) return vicino;
    const QByteArray impronta =
        QCryptographicHash::hash(cartella_.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return QDir::tempPath() + "/sentora-" + QString::number(::getuid()) + "-" + impronta + ".sock";
}

bool IstanzaUnica::prendi() {
    QDir().mkpath(cartella_);
    blocco_ = std::make_unique<QLockFile>(fileBlocco());
    blocco_->setStaleLockTime(0);
    if (!blocco_->tryLock(0)) {
        // A stale lock (its process is gone) is removed and taken.
        if (blocco_->error() == QLockFile::LockFailedError && blocco_->removeStaleLockFile())
            blocco_->tryLock(0);
        if (!blocco_->isLocked()) return false;
    }
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    // Holding the lock, any socket left behind is ours from an earlier run.
    QLocalServer::removeServer(nomeSocket());
    if (server_->listen(nomeSocket())) {
        connect(server_, &QLocalServer::newConnection, this, [this] {
            while (QLocalSocket* s = server_->nextPendingConnection()) {
                connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
                connect(s, &QLocalSocket::readyRead, this, [this, s] {
                    const QByteArray letto = s->readAll();
                    if (letto.startsWith(comandoMostra)) emit mostraRichiesto();
                    s->disconnectFromServer();
                });
            }
        });
    }
    return true;
}

bool IstanzaUnica::chiediAlPrimo(int millisecondi) const {
    // The first instance may still be starting: retry until it listens.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < millisecondi) {
        QLocalSocket s;
        s.connectToServer(nomeSocket());
        if (s.waitForConnected(500)) {
            s.write(comandoMostra);
            s.waitForBytesWritten(500);
            s.disconnectFromServer();
            return true;
        }
        QThread::msleep(100);
    }
    return false;
}
