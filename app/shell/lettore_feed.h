#pragma once
// Reads the update feed over the network, within its limits: https only (http only for the test
// address on 127.0.0.1), no redirect to anything less safe, at most 256 KiB, at most 15 s in all.
// One reader reads once; it reports exactly one of letto / fallito and then may be deleted.
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include "controllo_aggiornamenti.h"

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

// How much and how long a reading may take (tests shorten them).
struct LimitiFeed {
    qint64 byte = ControlloAggiornamenti::limiteByte;
    int millisecondi = ControlloAggiornamenti::limiteMillisecondi;
};

class LettoreFeed : public QObject {
    Q_OBJECT
public:
    enum class Errore { indirizzo, tempo, troppoGrande, redirezione, http, rete };
    using Limiti = LimitiFeed;

    LettoreFeed(QNetworkAccessManager& rete, Limiti limiti = {}, QObject* genitore = nullptr);

    // Starts reading `indirizzo`; `prova` says it is the test address (http allowed on 127.0.0.1).
    // A refused address is reported as fallito(indirizzo) from the event loop, never synchronously.
    void leggi(const QUrl& indirizzo, bool prova);

    // The diary's words for an error (Italian, fixed) and the user's (in the process language).
    // A network error reaches the user in our own words for `codiceRete` (a
    // QNetworkReply::NetworkError), never in Qt's English text, which only the diary keeps.
    static std::string perDiario(Errore e, const QString& dettaglio);
    static QString perUtente(Errore e, const QString& dettaglio, int codiceRete = 0);
    // The network error of a failed reading (QNetworkReply::NetworkError; 0 for any other failure).
    int codiceRete() const { return codiceRete_; }

signals:
    void letto(const QByteArray& corpo);
    void fallito(LettoreFeed::Errore errore, const QString& dettaglio);

private:
    void fallisci(Errore e, const QString& dettaglio);
    void leggiDisponibile();
    void finito();

    QNetworkAccessManager& rete_;
    Limiti limiti_;
    QPointer<QNetworkReply> risposta_;
    QTimer* tempo_ = nullptr;
    QByteArray corpo_;
    bool prova_ = false;
    bool chiuso_ = false;
    int codiceRete_ = 0;
};
