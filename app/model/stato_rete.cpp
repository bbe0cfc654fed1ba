/*
 * Keeps the last reading of the store, the positions its search keeps and the course of one
 * restore, and announces each change by signal. carica() reads on a pool thread and applica()
 * swaps the result in on this object's thread, then filters it again. A restore passes from
 * ripristina() to the user's answer, to a child process and to fine(), which ends by reading the
 * store again.
 */
#include "stato_rete.h"

#include <QFuture>
#include <QPromise>
#include <QPointer>
#include <QThreadPool>

#include "percorsi.h"
#include "percorsi_app.h"

StatoRete::StatoRete(QString programma, Lettore lettore, QObject* genitore)
    : QObject(genitore), programma_(std::move(programma)), lettore_(std::move(lettore)) {
    if (!lettore_) lettore_ = [] { return leggiRete(); };
    // The home folder is fixed lazily and not safely from two threads: fix it here.
    (void)Percorsi::casa();
    (void)PercorsiApp::cartellaProgetti();
    (void)cartellaRete();
}

StatoRete::StatoRete() : StatoRete(QString::fromStdString(PercorsiApp::programmaHook())) {}

StatoRete::~StatoRete() {
    // Disconnecting comes first: waitForFinished() can emit finished, and its handler would call
    // fine() on an object being destroyed. The wait for the killed child is capped at one second.
    if (processo_) {
        processo_->disconnect(this);
        processo_->kill();
        processo_->waitForFinished(1000);
    }
}

void StatoRete::impostaMessaggio(std::optional<QString> m, bool errore) {
    messaggio_ = std::move(m);
    // Without a message the error flag stays false, whatever the caller passed.
    errore_ = messaggio_ && errore;
    emit cambiato();
}

void StatoRete::impostaCerca(const QString& testo) {
    if (testo == cerca_) return;
    cerca_ = testo;
    rifiltra();
    emit cambiato();
}

void StatoRete::rifiltra() {
    filtrate_ = filtraRete(lettura_.testiRicerca, cerca_);
    emit filtrateCambiate();
}

void StatoRete::carica() {
    // Numbers start at 1, so 0 can mean that no reading is awaited. If readings 1 and 2 overlap,
    // generazioneAttesa_ is 2: result 1 is dropped whenever it lands and result 2 is applied.
    const unsigned long generazione = ++generazione_;
    generazioneAttesa_ = generazione;
    // The reading travels by pointer: a future hands its result on by copy, and copying
    // 20,000 rows would hold the main thread.
    using Risultato = std::shared_ptr<LetturaRete>;
    auto promessa = std::make_shared<QPromise<Risultato>>();
    QFuture<Risultato> futuro = promessa->future();
    futuro.then(this, [this, generazione](Risultato lettura) { applica(std::move(*lettura), generazione); });
    promessa->start();
    // The worker holds the promise and its own copy of the reader, not this object, so it can
    // outlive the window's state.
    QThreadPool::globalInstance()->start([promessa, lettore = lettore_] {
        promessa->addResult(std::make_shared<LetturaRete>(lettore()));
        promessa->finish();
    });
    emit cambiato();
}

void StatoRete::applica(LetturaRete lettura, unsigned long generazione) {
    // A reading overtaken by a newer one would show an older store: drop it.
    if (generazione != generazioneAttesa_) return;
    generazioneAttesa_ = 0;
    // Freeing the old list's thousands of strings is left to a worker too.
    auto vecchia = std::make_shared<LetturaRete>(std::move(lettura_));
    QThreadPool::globalInstance()->start([v = std::move(vecchia)]() mutable { v.reset(); });
    lettura_ = std::move(lettura);
    letto_ = true;
    emit copieCambiate();
    rifiltra();
    emit cambiato();
}

void StatoRete::ripristina(const CopiaRete& copia) {
    // chiedendo_ covers the time the question is open and processo_ the time the child runs, so
    // two restores never overlap. With no confirmation callback set, nothing is restored.
    if (processo_ || chiedendo_ || !conferma_) return;
    const QString ora = dataRiga(dataDi(copia));
    chiedendo_ = true;
    emit cambiato();
    QPointer<StatoRete> io(this);
    conferma_(copia, domandaRipristino(copia, ora), spiegazioneRipristino(), [io, copia, ora](bool si) {
        if (!io) return;
        io->chiedendo_ = false;
        if (si) io->avviaRipristino(copia, ora);
        emit io->cambiato();
    });
}

void StatoRete::avviaRipristino(const CopiaRete& copia, const QString& ora) {
    processo_ = new QProcess(this);
    processo_->setProgram(programma_);
    processo_->setArguments({QStringLiteral("rete"), QStringLiteral("ripristina"), QString::fromStdString(copia.scheda),
                             QString::number(copia.indice)});
    processo_->setStandardInputFile(QProcess::nullDevice());
    processo_->setProcessChannelMode(QProcess::SeparateChannels);
    QProcess* p = processo_;
    connect(p, &QProcess::finished, this, [this, p, copia, ora](int, QProcess::ExitStatus stato) {
        RispostaRipristino r;
        // After a crash the output is not parsed and r keeps its defaults. The exit code is
        // ignored: the outcome comes from the answer on standard output.
        if (stato == QProcess::NormalExit) r = leggiRisposta(p->readAllStandardOutput().toStdString());
        processo_ = nullptr;
        p->deleteLater();
        fine(copia, ora, r);
    });
    connect(p, &QProcess::errorOccurred, this, [this, p, copia, ora](QProcess::ProcessError e) {
        // A child that never started emits no finished, so it ends here. Other errors, such as a
        // crash, are followed by finished, and handling them here too would run fine() twice.
        if (e != QProcess::FailedToStart) return;
        processo_ = nullptr;
        p->deleteLater();
        fine(copia, ora, RispostaRipristino{});
    });
    emit cambiato();
    p->start();
}

void StatoRete::fine(const CopiaRete& copia, const QString& ora, const RispostaRipristino& r) {
    annota(rigaDiario(copia, r.ok, r.errore));
    messaggio_ = r.ok ? esitoRiuscito(copia, ora, r.salvataggio.has_value()) : esitoFallito(r.errore);
    if (r.ok && !r.saltati.empty()) *messaggio_ += QStringLiteral(" ") + esitoSaltati(r.saltati);
    errore_ = !r.ok;
    emit ripristinoFinito(r.ok);
    // Also announces the new message, since carica() emits cambiato.
    carica();
}
