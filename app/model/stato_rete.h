#pragma once
// The safety-net window's state: every copy of the store, the space the cards declare, the
// outcome of the last restore and the search text. The store is read on a worker thread and
// a restore runs as the bundle's own "sentora-hook rete ripristina" child process, so neither
// a large store nor a 200 MiB copy ever holds the main thread (the heartbeat lives there).
#include <QObject>
#include <QProcess>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "copia_rete.h"

class StatoRete : public QObject {
    Q_OBJECT
public:
    // Asks the user whether to restore; answers through the callback (later is fine).
    using Conferma = std::function<void(const CopiaRete& copia, const QString& domanda, const QString& spiegazione,
                                        std::function<void(bool)> risposta)>;
    using Lettore = std::function<LetturaRete()>;

    // `programma` is the hook that restores; `lettore` reads the store (the core's reader by
    // default) and runs off the main thread.
    explicit StatoRete(QString programma, Lettore lettore = {}, QObject* genitore = nullptr);
    StatoRete();
    ~StatoRete() override;

    const std::vector<CopiaRete>& copie() const { return lettura_.copie; }
    std::int64_t spazio() const { return lettura_.spazio; }
    const std::optional<QString>& messaggio() const { return messaggio_; }
    bool messaggioErrore() const { return errore_; }
    const QString& cerca() const { return cerca_; }
    // Positions in copie() that the search keeps, in order.
    const std::vector<int>& filtrate() const { return filtrate_; }
    bool caricando() const { return generazioneAttesa_ != 0; }
    bool ripristinando() const { return processo_ != nullptr; }
    // True once a first reading arrived (before it, the window says nothing about emptiness).
    bool letto() const { return letto_; }

    // A message under the list; `errore` draws it red.
    void impostaMessaggio(std::optional<QString> m, bool errore = false);
    void impostaCerca(const QString& testo);
    void impostaConferma(Conferma c) { conferma_ = std::move(c); }

    // Reads the store afresh; a reading started earlier and still running is dropped.
    void carica();
    // Asks, then restores this one copy of its card; does nothing while a restore runs.
    void ripristina(const CopiaRete& copia);

signals:
    void cambiato();         // any of the above changed
    void copieCambiate();    // a new reading replaced the list
    void filtrateCambiate(); // the rows the search keeps changed
    void ripristinoFinito(bool ok);

private:
    void applica(LetturaRete lettura, unsigned long generazione);
    void avviaRipristino(const CopiaRete& copia, const QString& ora);
    void fine(const CopiaRete& copia, const QString& ora, const RispostaRipristino& r);
    void rifiltra();

    QString programma_;
    Lettore lettore_;
    Conferma conferma_;
    LetturaRete lettura_;
    std::vector<int> filtrate_;
    std::optional<QString> messaggio_;
    bool errore_ = false;
    QString cerca_;
    bool letto_ = false;
    unsigned long generazione_ = 0;
    unsigned long generazioneAttesa_ = 0;
    bool chiedendo_ = false;
    QProcess* processo_ = nullptr;
};
