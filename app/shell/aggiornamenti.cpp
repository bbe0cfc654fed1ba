/*
 * Runs the update check on the GUI thread as a loop around one timer: pianifica works out whether
 * a background check is due, controlla starts a feed read, and the reader's signals end in esito
 * or fallimento, which write the diary, update the state and set the timer again. The flag
 * `richiesto` travels with each read and separates the two kinds of check: a background one drives
 * the schedule and the version found, the user's own one fills the check's window. Each kind has
 * its own in-progress flag, so one of each may run together but not two of the same. avvia comes
 * first, because it makes the network manager and the timer that the rest relies on.
 */
#include "aggiornamenti.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "identita.h"
#include "impostazioni_app.h"
#include "lingua.h"
#include "orologio_app.h"
#include "percorsi_app.h"
#include "spia_finestre.h"

#ifndef SENTORA_VERSIONE
#define SENTORA_VERSIONE ""
#endif

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// After a failed check the next try waits an hour rather than a day: the user may just have been
// offline.
constexpr int riprovaMs = 60 * 60 * 1000;
// The schedule looks again at least every hour, so that a suspended machine or a clock moved
// forward does not push the daily check back by a day.
constexpr long long massimaAttesaMs = 60 * 60 * 1000;

void porta(QWidget* w) {
    w->show();
    w->raise();
    w->activateWindow();
}

} // namespace

// The application object must exist at the first call: it becomes the parent and deletes this
// object with its other children, so the reference must not be used after that.
Aggiornamenti& Aggiornamenti::shared() {
    static Aggiornamenti* a = new Aggiornamenti(Servizi{}, qApp);
    return *a;
}

// The environment is read once, here: the address and diProva_ are set together and stay the same
// for the object's life, and both go to the reader at each check.
Aggiornamenti::Aggiornamenti(Servizi servizi, QObject* genitore)
    : QObject(genitore), servizi_(std::move(servizi)) {
    if (auto prova = ControlloAggiornamenti::indirizzoDiProva(std::getenv("SENTORA_PROVA_FEED"))) {
        indirizzo_ = *prova;
        diProva_ = true;
    } else {
        indirizzo_ = ControlloAggiornamenti::indirizzoFeed();
    }
}

OrologioApp& Aggiornamenti::orologio() const {
    return servizi_.orologio ? *servizi_.orologio : OrologioApp::reale();
}

std::string Aggiornamenti::versioneAttuale() const {
    return servizi_.versioneAttuale.empty() ? std::string(SENTORA_VERSIONE) : servizi_.versioneAttuale;
}

// The network manager and the timer are made before pianifica runs, since pianifica may start a
// check at once.
void Aggiornamenti::avvia(bool configurazioneFatta) {
    if (avviato_) return;
    avviato_ = true;
    rete_ = new QNetworkAccessManager(this);
    // No cache on disk, no cookies kept: each check asks the same plain question.
    rete_->setCookieJar(nullptr);
    prossimo_ = new QTimer(this);
    prossimo_->setSingleShot(true);
    // The timer leads back to pianifica and not straight to a check, so each time it fires the
    // switch, the last check and the clock are read afresh.
    connect(prossimo_, &QTimer::timeout, this, &Aggiornamenti::pianifica);
    pianifica();

    // The test check does not look at the automatic switch. Its delay is given in seconds and
    // rounded to milliseconds: 1.5 becomes 1500. If a background check is already running then, it
    // adds none.
    if (auto s = ControlloAggiornamenti::secondiDiProva(std::getenv("VANDREL_PROVA_AGGIORNAMENTO")))
        QTimer::singleShot(static_cast<int>(std::lround(*s * 1000)), this, [this] { controllaInSottofondo(); });

    if (configurazioneFatta && !Impostazioni::leggiBool(Impostazioni::shared(), QString::fromLatin1(chiaveDomanda)))
        QTimer::singleShot(servizi_.ritardoDomandaMs, this, &Aggiornamenti::chiediPermesso);
}

bool Aggiornamenti::controlloAutomatico() const {
    return Impostazioni::leggiBool(Impostazioni::shared(), QString::fromLatin1(chiaveAutomatico));
}

// The settings are written before pianifica, which reads them back. Before avvia only the choice
// is stored, and avvia's own pianifica picks it up. Turning the check off does not interrupt one
// already running: its outcome is still handled.
void Aggiornamenti::impostaControlloAutomatico(bool acceso) {
    QSettings& s = Impostazioni::shared();
    s.setValue(QString::fromLatin1(chiaveAutomatico), acceso);
    s.setValue(QString::fromLatin1(chiaveDomanda), true);
    s.sync();
    annota(std::string("aggiornamenti automatici: ") + (acceso ? "accesi" : "spenti"));
    if (avviato_) pianifica();
    emit cambiato();
}

void Aggiornamenti::chiediPermesso() {
    // Answered meanwhile (the settings' switch): nothing to ask.
    if (domanda_ || Impostazioni::leggiBool(Impostazioni::shared(), QString::fromLatin1(chiaveDomanda))) return;
    const std::string host = Identita::hostAggiornamenti;
    auto* m = new QMessageBox;
    m->setAttribute(Qt::WA_DeleteOnClose);
    // Never application-modal: the confirmation window must stay answerable behind it.
    m->setWindowModality(Qt::NonModal);
    m->setWindowTitle(QStringLiteral("Sentora"));
    m->setIcon(QMessageBox::Question);
    // Plain text keeps Qt from guessing that a string is rich text and interpreting markup in it.
    m->setTextFormat(Qt::PlainText);
    m->setText(q(L("Vuoi che Sentora controlli gli aggiornamenti?", "Should Sentora check for updates?")));
    m->setInformativeText(q(L("Una volta al giorno Sentora guarda su " + host +
                                  " se c'è una versione nuova e, se c'è, te la propone: decidi tu se installarla. "
                                  "Non invia dati personali né statistiche. Puoi cambiare idea quando vuoi da "
                                  "Impostazioni › Aggiornamenti.",
                              "Once a day Sentora checks " + host +
                                  " for a new version and, if there is one, offers it to you: you decide whether "
                                  "to install it. It sends no personal data or statistics. You can change your "
                                  "mind anytime in Settings › Updates.")));
    // Both as actions, so that every desktop's button order keeps "yes" first.
    QPushButton* si = m->addButton(q(L("Sì, controlla", "Yes, check")), QMessageBox::ActionRole);
    QPushButton* no = m->addButton(q(L("No, grazie", "No, thanks")), QMessageBox::ActionRole);
    m->setDefaultButton(si);
    // Closing the window counts as the second button.
    m->setEscapeButton(no);
    // Only a press of `si` turns the check on; another button reported here turns it off. Either
    // way the question is stored as answered.
    connect(m, &QMessageBox::buttonClicked, this, [this, si](QAbstractButton* b) {
        impostaControlloAutomatico(b == si);
    });
    domanda_ = m;
    SpiaFinestre::segui(m, QStringLiteral("domanda-aggiornamenti"));
    porta(m);
}

// Can be called at any moment: it drops the old deadline and works out a new one from the stored
// state. Before avvia there is no timer and it does nothing.
void Aggiornamenti::pianifica() {
    if (!prossimo_) return;
    prossimo_->stop();
    std::optional<Orologio::Istante> ultimo;
    // The last check is stored as seconds since the epoch in a floating-point number, as esito
    // writes it. Without a stored value `ultimo` stays empty.
    if (auto s = Impostazioni::leggiNumero(Impostazioni::shared(), QString::fromLatin1(chiaveUltimo)))
        ultimo = Orologio::Istante(std::chrono::duration_cast<Orologio::Istante::duration>(
            std::chrono::duration<double>(*s)));
    const auto attesa = ControlloAggiornamenti::attesa(controlloAutomatico(), ultimo, orologio().adesso());
    // With no wait to respect the timer stays stopped, until something calls pianifica again, such
    // as the switch being turned on.
    if (!attesa) return;
    // Nothing is scheduled here when a check is due now: esito or fallimento sets the timer when
    // it ends.
    if (attesa->count() == 0) {
        controllaInSottofondo();
        return;
    }
    // With 5 hours left the timer is set to 3,600,000 ms, and the next pass finds about 4 hours
    // left. The cap also keeps the value within an int.
    prossimo_->start(static_cast<int>(std::min<long long>(attesa->count(), massimaAttesaMs)));
}

// The flag is cleared by esito or fallimento, whichever ends the check.
void Aggiornamenti::controllaInSottofondo() {
    if (inSottofondo_) return;
    inSottofondo_ = true;
    controlla(false);
}

void Aggiornamenti::controlla(bool richiesto) {
    if (richiesto) richiestoInCorso_ = true;
    // Each check has its own reader, and the lambdas carry `richiesto`, so answers can't be mixed
    // up when a background check and the user's overlap.
    auto* lettore = new LettoreFeed(*rete_, servizi_.limiti, this);
    connect(lettore, &LettoreFeed::letto, this, [this, lettore, richiesto](const QByteArray& corpo) {
        lettore->deleteLater();
        esito(richiesto, ControlloAggiornamenti::leggi(corpo, versioneAttuale(), indirizzo_));
    });
    connect(lettore, &LettoreFeed::fallito, this,
            [this, lettore, richiesto](LettoreFeed::Errore e, const QString& dettaglio) {
                // deleteLater, since the reader is still emitting this signal; it also keeps the
                // reader alive for the codiceRete call just below.
                lettore->deleteLater();
                fallimento(richiesto, LettoreFeed::perDiario(e, dettaglio),
                           LettoreFeed::perUtente(e, dettaglio, lettore->codiceRete()));
            });
    // Started only after both signals are connected, so that no outcome can be missed.
    lettore->leggi(indirizzo_, diProva_);
}

void Aggiornamenti::esito(bool richiesto, const ControlloAggiornamenti::Esito& e) {
    if (richiesto) richiestoInCorso_ = false;
    for (const std::string& riga : e.diario) annota(riga);
    using Tipo = ControlloAggiornamenti::Esito::Tipo;
    // An unreadable answer counts as a failed check: fallimento clears the flags and emits
    // controlloFinito, hence the return, which keeps the signal from going out twice.
    if (e.tipo == Tipo::illeggibile) {
        fallimento(richiesto, "feed illeggibile",
                   q(L("La risposta del server degli aggiornamenti non è leggibile.",
                       "The update server's answer can't be read.")));
        return;
    }
    const QString versione = q(e.versioneMostrata);
    if (e.tipo == Tipo::disponibile)
        annota("aggiornamenti: versione " + e.versione + " disponibile");
    else
        annota("aggiornamenti: nessuna versione nuova");
    if (!richiesto) {
        inSottofondo_ = false;
        // Only a background check that got a readable answer moves the date; the user's own check
        // leaves the daily schedule alone. The date must be written before pianifica runs, or the
        // old one could make the check due again at once.
        Impostazioni::shared().setValue(
            QString::fromLatin1(chiaveUltimo),
            std::chrono::duration<double>(orologio().adesso().time_since_epoch()).count());
        Impostazioni::shared().sync();
        // When nothing new is found, a version found earlier stays on offer.
        if (e.tipo == Tipo::disponibile) impostaDisponibile(versione, e.pagina);
        pianifica();
    } else if (finestra_) {
        // If the user closed the window meanwhile, the outcome goes only to the diary and the dot
        // stays as it was.
        if (e.tipo == Tipo::disponibile) {
            // The window is the user's attention to it: the dot and the row have done their work.
            impostaDisponibile(std::nullopt, QUrl());
            // The sentence is joined around the number because the languages place it differently:
            // for 1.2, "È disponibile la versione 1.2" and "Version 1.2 is available". The Italian
            // has no second part.
            mostraFinestra(q(L("È disponibile la versione ", "Version ")) + versione +
                               q(L("", " is available")),
                           q(L("Hai la versione " + versioneAttuale() +
                                   ". La pagina della versione nuova spiega come installarla.",
                               "You have version " + versioneAttuale() +
                                   ". The new version's page explains how to install it.")),
                           e.pagina);
        } else {
            mostraFinestra(q(L("Sentora è aggiornato", "Sentora is up to date")),
                           q(L("Hai la versione " + versioneAttuale() + ", la più recente.",
                               "You have version " + versioneAttuale() + ", the latest one.")),
                           QUrl());
        }
    }
    emit controlloFinito(richiesto);
}

void Aggiornamenti::fallimento(bool richiesto, const std::string& diario, const QString& perUtente) {
    if (richiesto) richiestoInCorso_ = false;
    annota("aggiornamenti: controllo non riuscito: " + diario);
    if (!richiesto) {
        // A failed background check leaves what was found before; it tries again in an hour.
        inSottofondo_ = false;
        // The timer is set directly, not through pianifica: a failure leaves the last check's date
        // unchanged, so pianifica could find the check still due and repeat it without a pause.
        if (prossimo_ && controlloAutomatico()) prossimo_->start(riprovaMs);
    } else if (finestra_) {
        mostraFinestra(q(L("Non sono riuscito a controllare gli aggiornamenti", "Couldn't check for updates")),
                       perUtente, QUrl(), true);
    }
    emit controlloFinito(richiesto);
}

void Aggiornamenti::impostaDisponibile(std::optional<QString> v, QUrl pagina) {
    // The page is replaced even when the version is the same, while the signal goes out only when
    // the version changes. Clearing what is already clear is therefore silent.
    paginaDisponibile_ = std::move(pagina);
    if (v == versioneDisponibile_) return;
    versioneDisponibile_ = std::move(v);
    emit versioneDisponibileCambiata();
}

void Aggiornamenti::apriPaginaDisponibile() {
    // Copied first, because the next call empties paginaDisponibile_. The dot and the row go even
    // if the page is then refused.
    const QUrl pagina = paginaDisponibile_;
    impostaDisponibile(std::nullopt, QUrl());
    // Opened only as it was accepted: https on the feed's host.
    if (!ControlloAggiornamenti::paginaAccettata(pagina, indirizzo_)) return;
    annota("aggiornamenti: aperta la pagina " + ControlloAggiornamenti::perDiario(pagina.toString().toStdString()));
    if (servizi_.apriPagina)
        servizi_.apriPagina(pagina);
    else
        QDesktopServices::openUrl(pagina);
}

QImage Aggiornamenti::iconaConPuntino(const QImage& immagine, const QColor& colore) {
    // The conversion gives the copy an alpha channel, without which the ring could not be made
    // transparent, and leaves the caller's image untouched.
    QImage img = immagine.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const double lato = img.width();
    // At 22 pixels wide the dot is 7.48 across and starts at x = 14.52; at 14 pixels 0.34 would
    // give 4.76, so the minimum of 5 applies.
    const double d = std::max(0.34 * lato, 5.0);
    const QRectF cerchio(lato - d, 0, d, d);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // Clear mode erases whatever the brush covers, so the brush's colour doesn't matter. The hole
    // is 1.2 pixels wider than the dot on each side, and what falls beyond the image's edges is
    // cut off.
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    p.setBrush(Qt::black);
    p.drawEllipse(cerchio.adjusted(-1.2, -1.2, 1.2, 1.2));
    // Normal painting has to be restored, or the dot would be erased as well.
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.setBrush(colore);
    p.drawEllipse(cerchio);
    // The painter must let go of the image before it is returned.
    p.end();
    return img;
}

void Aggiornamenti::controllaOra() {
    // Before avvia there is no network manager for controlla to use, so the app's active window,
    // if there is one, is just brought forward.
    if (!avviato_) {
        if (QWidget* w = QApplication::activeWindow()) porta(w);
        return;
    }
    mostraFinestra(q(L("Cerco una versione nuova di Sentora…", "Looking for a new version of Sentora…")),
                   q(L("Sentora si collega solo a ", "Sentora only connects to ")) + indirizzo_.host() +
                       QStringLiteral("."),
                   QUrl());
    // One check at a time, even when its window was closed meanwhile and the user asks again:
    // the running one will fill the new window.
    if (!richiestoInCorso_) controlla(true);
}

void Aggiornamenti::mostraFinestra(const QString& testo, const QString& dettaglio, const QUrl& pagina, bool fallito) {
    // A message box settles which button Escape and its window's close control press when it is
    // first shown, and keeps that pointer for as long as it lives: a button removed later would
    // leave it pointing at a deleted widget, and Escape would crash the app. So a box's buttons
    // never change; when the outcome needs other buttons, a new box takes the old one's place.
    const bool conPagina = pagina.isValid();
    QPoint dove;
    bool spostata = false;
    // A search box has no page button: if a new version turns up it is replaced, while "up to
    // date" or a failure only changes its text and icon.
    if (finestra_ && finestra_->property("conPagina").toBool() != conPagina) {
        QMessageBox* vecchia = finestra_;
        dove = vecchia->pos();
        // Only a box still on screen hands its position to the next one, so that the change looks
        // like one window.
        spostata = vecchia->isVisible();
        finestra_ = nullptr;
        vecchia->hide();
        // Hiding does not trigger WA_DeleteOnClose, so the old box has to be deleted explicitly.
        vecchia->deleteLater();
    }
    if (!finestra_) {
        auto* m = new QMessageBox;
        m->setAttribute(Qt::WA_DeleteOnClose);
        m->setWindowModality(Qt::NonModal);
        m->setWindowTitle(QStringLiteral("Sentora"));
        m->setIcon(QMessageBox::Information);
        m->setTextFormat(Qt::PlainText);
        m->setProperty("conPagina", conPagina);
        if (conPagina) {
            QPushButton* apri = m->addButton(q(L("Apri la pagina della versione", "Open the release page")),
                                             QMessageBox::ActionRole);
            apri->setObjectName(QStringLiteral("apriPagina"));
            m->setDefaultButton(apri);
            // The page is read from the box when the button is pressed, not captured here, because
            // a reused box may have been given another page since. Going through
            // paginaDisponibile_ gives it the same check and clearing as the popover's row.
            connect(apri, &QPushButton::clicked, this, [this, m] {
                paginaDisponibile_ = m->property("pagina").toUrl();
                apriPaginaDisponibile();
            });
        }
        QPushButton* chiudi = m->addButton(q(L("Chiudi", "Close")), QMessageBox::ActionRole);
        chiudi->setObjectName(QStringLiteral("chiudi"));
        // Enter opens the page when there is one, and otherwise closes the box.
        if (!conPagina) m->setDefaultButton(chiudi);
        m->setEscapeButton(chiudi);
        if (spostata) m->move(dove);
        finestra_ = m;
        SpiaFinestre::segui(m, QStringLiteral("controllo-aggiornamenti"));
    }
    QMessageBox* m = finestra_;
    // Set on every call, because a reused box keeps its last icon: a new search after a failure
    // must lose the warning.
    m->setIcon(fallito ? QMessageBox::Warning : QMessageBox::Information);
    m->setProperty("pagina", pagina);
    m->setText(testo);
    m->setInformativeText(dettaglio);
    porta(m);
}
