/*
 * Fetches the update feed over the network and turns every way it can go wrong into one error kind
 * plus a detail string. leggi checks the address, starts a deadline and the request;
 * leggiDisponibile gathers the body under a size limit, and finito judges the completed reply.
 * Each path ends either in letto with the whole body or in fallisci, which emits fallito; chiuso_
 * is set first, so only one outcome is reported. perDiario and perUtente then word an error for
 * the log and for the user.
 */
#include "lettore_feed.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include "lingua.h"

// rete is kept by reference, so the manager must outlive this object. None of the methods here
// clears chiuso_ or corpo_, so one object serves one read.
LettoreFeed::LettoreFeed(QNetworkAccessManager& rete, Limiti limiti, QObject* genitore)
    : QObject(genitore), rete_(rete), limiti_(limiti) {}

void LettoreFeed::leggi(const QUrl& indirizzo, bool prova) {
    // Kept because redirects arrive later and are judged by the same test-or-not rule as the first
    // address.
    prova_ = prova;
    const bool https = indirizzo.isValid() && indirizzo.scheme() == QLatin1String("https");
    // Both conditions count: without prova, even an address that indirizzoDiProva accepts is
    // refused unless it is https.
    const bool diProva = prova && ControlloAggiornamenti::indirizzoDiProva(indirizzo.toString().toUtf8().constData());
    if (!https && !diProva) {
        // Deferred to the event loop, so fallito never fires inside leggi and the caller sees the
        // same asynchronous order as with a network error. No timer or reply exists yet on this
        // path, which is why fallisci tests both pointers.
        QTimer::singleShot(0, this, [this, indirizzo] { fallisci(Errore::indirizzo, indirizzo.toString()); });
        return;
    }
    QNetworkRequest r(indirizzo);
    // Every redirect is looked at before it is followed: never to plain http from https, never
    // away from loopback for the test address.
    r.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    r.setMaximumRedirectsAllowed(5);
    // The feed must come fresh from the server, so the cache is neither read nor written, and
    // cookies in the answer stay out of the manager's jar.
    r.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    r.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    r.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    r.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Sentora"));

    // One deadline for the whole exchange, redirects included. It is not restarted when data
    // arrives, so a server that trickles bytes is cut off too.
    tempo_ = new QTimer(this);
    tempo_->setSingleShot(true);
    connect(tempo_, &QTimer::timeout, this, [this] { fallisci(Errore::tempo, QString()); });
    tempo_->start(limiti_.millisecondi);

    risposta_ = rete_.get(r);
    // The manager does not delete finished replies by itself; as a child, the reply goes away with
    // this object.
    risposta_->setParent(this);
    risposta_->setReadBufferSize(0);
    connect(risposta_, &QNetworkReply::redirected, this, [this](const QUrl& destinazione) {
        if (!risposta_ || chiuso_) return;
        // Under the user-verified policy Qt holds the redirect until redirectAllowed is emitted; a
        // refused target ends the read instead.
        if (ControlloAggiornamenti::redirezioneAccettata(destinazione, prova_))
            emit risposta_->redirectAllowed();
        else
            fallisci(Errore::redirezione, destinazione.toString());
    });
    connect(risposta_, &QNetworkReply::metaDataChanged, this, [this] {
        if (!risposta_ || chiuso_) return;
        bool ok = false;
        const qint64 n = risposta_->header(QNetworkRequest::ContentLengthHeader).toLongLong(&ok);
        // An early exit on the declared length, before the body is read. A missing or unreadable
        // header leaves ok false, and the count in leggiDisponibile decides.
        if (ok && n > limiti_.byte) fallisci(Errore::troppoGrande, QString::number(n));
    });
    connect(risposta_, &QNetworkReply::readyRead, this, &LettoreFeed::leggiDisponibile);
    connect(risposta_, &QNetworkReply::finished, this, &LettoreFeed::finito);
}

void LettoreFeed::leggiDisponibile() {
    if (!risposta_ || chiuso_) return;
    const int stato = risposta_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // The bodies of redirects are not the feed: they are neither kept nor counted.
    if (stato >= 300 && stato < 400) {
        risposta_->readAll();
        return;
    }
    // Never more than one byte over the limit is held.
    corpo_ += risposta_->read(limiti_.byte + 1 - corpo_.size());
    if (corpo_.size() > limiti_.byte) fallisci(Errore::troppoGrande, QString::number(corpo_.size()));
}

void LettoreFeed::finito() {
    if (!risposta_ || chiuso_) return;
    // Takes what is still buffered before judging the reply. This can itself exceed the limit and
    // call fallisci, hence the second look at chiuso_.
    leggiDisponibile();
    if (chiuso_) return;
    const int stato = risposta_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A redirect that ends here was not followed (one Qt itself will not take, such as to another
    // scheme, or one too many).
    if (stato >= 300 && stato < 400) {
        QUrl verso = risposta_->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
        // A Location value may be relative, so it is resolved against the reply's own address
        // before being reported.
        if (verso.isEmpty()) verso = QUrl(QString::fromUtf8(risposta_->rawHeader("Location")));
        fallisci(Errore::redirezione, risposta_->url().resolved(verso).toString());
        return;
    }
    if (risposta_->error() != QNetworkReply::NoError) {
        // Qt's content, protocol and server errors lie in this range: a 404 gives
        // ContentNotFoundError and is reported as http with "404". Host not found lies below it
        // and goes to rete, as does any error without a status.
        const bool http = risposta_->error() >= QNetworkReply::ContentAccessDenied &&
                          risposta_->error() <= QNetworkReply::UnknownServerError && stato > 0;
        if (http)
            fallisci(Errore::http, QString::number(stato));
        else {
            // Stored before fallisci, which emits at once, so the code is already set when a slot
            // runs.
            codiceRete_ = risposta_->error();
            fallisci(Errore::rete, risposta_->errorString());
        }
        return;
    }
    // Success codes other than 200, such as 204, raise no Qt error but carry no usable feed.
    if (stato != 200) {
        fallisci(Errore::http, QString::number(stato));
        return;
    }
    chiuso_ = true;
    tempo_->stop();
    emit letto(corpo_);
}

// The single exit for failures; later calls are ignored, so the first error wins.
void LettoreFeed::fallisci(Errore e, const QString& dettaglio) {
    if (chiuso_) return;
    chiuso_ = true;
    if (tempo_) tempo_->stop();
    if (risposta_) {
        // Must precede abort, which emits finished and would otherwise call back into this object.
        risposta_->disconnect(this);
        risposta_->abort();
    }
    emit fallito(e, dettaglio);
}

// The detail passes through ControlloAggiornamenti::perDiario before it enters a log line. The
// time and size are fixed words, not read from limiti_.
std::string LettoreFeed::perDiario(Errore e, const QString& dettaglio) {
    const std::string d = ControlloAggiornamenti::perDiario(dettaglio.toStdString());
    switch (e) {
    case Errore::indirizzo: return "indirizzo rifiutato: \"" + d + "\"";
    case Errore::tempo: return "nessuna risposta completa entro 15 s";
    case Errore::troppoGrande: return "risposta oltre 256 KiB";
    case Errore::redirezione: return "redirezione rifiutata verso \"" + d + "\"";
    case Errore::http: return "il server ha risposto HTTP " + d;
    case Errore::rete: return "rete: " + d;
    }
    // Reached only by a value outside the listed cases; the switch has no default, so compilers
    // can warn about an unhandled new one.
    return d;
}

namespace {

// Returns a fragment without a final stop, since perUtente puts it between its own opening and a
// full stop. Codes not listed get the generic text.
std::string motivoRete(int codice) {
    switch (codice) {
    case QNetworkReply::HostNotFoundError:
        return L("il nome del server non si trova (la rete è collegata?)", "the server's name can't be found (is the network connected?)");
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
        return L("il server ha chiuso la connessione", "the server closed the connection");
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:
        return L("il server non ha risposto", "the server did not answer");
    case QNetworkReply::SslHandshakeFailedError:
        return L("la connessione sicura non è riuscita", "the secure connection failed");
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::BackgroundRequestNotAllowedError:
        return L("la rete non è disponibile", "the network is not available");
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
        return L("il proxy non lascia passare la richiesta", "the proxy doesn't let the request through");
    default: return L("errore di rete", "network error");
    }
}

} // namespace

// dettaglio is shown only for http, where it is the status number ("404" ends the sentence as
// "error 404."), and codiceRete matters only for rete. Refused addresses are left out of the
// user's text and appear only in perDiario.
QString LettoreFeed::perUtente(Errore e, const QString& dettaglio, int codiceRete) {
    switch (e) {
    case Errore::indirizzo:
        return QString::fromStdString(L("L'indirizzo degli aggiornamenti non è sicuro.", "The update address is not secure."));
    case Errore::tempo:
        return QString::fromStdString(L("Il server degli aggiornamenti non ha risposto in tempo.",
                                        "The update server did not answer in time."));
    case Errore::troppoGrande:
        return QString::fromStdString(L("Il server degli aggiornamenti ha mandato una risposta troppo grande.",
                                        "The update server sent an answer that is too large."));
    case Errore::redirezione:
        return QString::fromStdString(L("Il server degli aggiornamenti ha rimandato a un indirizzo non sicuro.",
                                        "The update server redirected to an address that is not secure."));
    case Errore::http:
        return QString::fromStdString(L("Il server degli aggiornamenti ha risposto con l'errore ",
                                        "The update server answered with error ")) +
               dettaglio + QStringLiteral(".");
    case Errore::rete:
        return QString::fromStdString(L("Non riesco a raggiungere il server degli aggiornamenti: ",
                                        "Can't reach the update server: ") +
                                      motivoRete(codiceRete) + ".");
    }
    return dettaglio;
}
