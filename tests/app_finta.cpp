// A stand-in for the tray app in the hook's road tests: the app's own request watcher and
// its own confirmation socket, with a view that answers every request with the word given as
// the first argument (none: it never answers). Copied into a test bundle as
// Contents/MacOS/Sentora beside a copy of the hook, it is the app that hook trusts.
// With "--mai-conferma" it listens on the socket but confirms nothing: an app that knows of
// no answer at all.
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <cstring>
#include <unistd.h>

#include "canale_app.h"
#include "canale_conferme.h"
#include "conferme.h"
#include "orologio_app.h"
#include "percorsi_app.h"
#include "sorvegliante.h"

namespace {

class VistaCheRisponde : public VistaConferma {
public:
    VistaCheRisponde(Sorvegliante& s, std::string parola) : s_(s), parola_(std::move(parola)) {}
    void mostra() override {
        if (parola_.empty()) return;
        QTimer::singleShot(0, [this] {
            // The app writes only its own words; any other word is written as a planted file would be.
            if (auto risposta = ProtocolloConferma::risposta(parola_)) {
                s_.rispondi(*risposta);
            } else if (s_.corrente()) {
                ProtocolloConferma::scriviRisposta(s_.cartellaRichieste(), s_.corrente()->id, parola_);
            }
        });
    }
    void nascondi() override {}
    void suona() override {}

private:
    Sorvegliante& s_;
    std::string parola_;
};

int uscita[2];

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::string parola = argc > 1 ? argv[1] : "";
    const bool maiConferma = argc > 2 && std::strcmp(argv[2], "--mai-conferma") == 0;

    // SIGTERM ends the event loop, so the socket file goes with the process.
    if (::pipe(uscita) != 0) return 1;
    std::signal(SIGTERM, [](int) { [[maybe_unused]] auto n = ::write(uscita[1], "x", 1); });
    QSocketNotifier fine(uscita[0], QSocketNotifier::Read);
    QObject::connect(&fine, &QSocketNotifier::activated, &app, &QCoreApplication::quit);

    Sorvegliante s(OrologioApp::reale(), PercorsiApp::cartellaDati(), 60);
    VistaCheRisponde vista(s, parola);
    s.impostaVista(&vista);
    Conferme nessuna;
    CanaleConferme canale(maiConferma ? nessuna : s.conferme(), PercorsiApp::cartellaDati(),
                          [&s] { return s.secondiMuro(); });
    if (!canale.avvia()) return 1;
    s.avvia();
    return app.exec();
}
