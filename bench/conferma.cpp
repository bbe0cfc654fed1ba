// The request watcher's costs (bench/conferma.bench.sh): one tick with 100 and with 10,000
// names in the requests folder (answers the hook gave up on are never cleaned), unchanged or
// changed since the last tick (then it is listed again), a tick with a request on screen (only
// the countdown label changes), the first build of the confirmation window, and the time from
// the hook's rename of a request file to the window on screen with the real timer and folder
// watch. Runs offscreen; prints medians and maxima in milliseconds.
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "file.h"
#include "finestra_blocco.h"
#include "json_file.h"
#include "orologio_app.h"
#include "sorvegliante.h"
#include "stile.h"
#include "suono.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct Figure {
    double mediana, massimo;
};
Figure figure(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v.back()};
}

double adessoSecondi() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::string richiesta(double scadenza) {
    Json j{{"id", "x"}, {"agente", "claude"}, {"progetto", "app"}, {"cwd", "/home/u/Projects/app"},
           {"comando", "rm -rf /srv/vecchi"}, {"motivo", "cancellazione fuori dal progetto"},
           {"frase", "cancellare un file fuori dal progetto app"},
           {"effetto", "Sta lavorando su app ma vuole cancellare altrove."}, {"bersagli", {"/srv/vecchi"}},
           {"cartelle", Json::array()}, {"scadenza", scadenza}};
    return j.dump();
}

// Ticks of a watcher over a folder holding `nomi` stale names, the clock moving 0.5 s per tick
// as the timer does (so every fourth tick also writes the heartbeat).
Figure giri(const std::string& base, int nomi, bool cambia) {
    const std::string dati = base + "/giri-" + std::to_string(nomi) + (cambia ? "-cambia" : "");
    fs::create_directories(dati + "/richieste/archivio");
    for (int i = 0; i < nomi; ++i) {
        char nome[64];
        std::snprintf(nome, sizeof nome, "20261217-1000%02d-%08x.risposta", i % 60, i);
        File::scriviAtomico(dati + "/richieste/" + nome, "blocca");
    }
    OrologioFinto orologio;
    Sorvegliante s(orologio, dati);
    s.giro();
    std::vector<double> tempi;
    for (int i = 0; i < 400; ++i) {
        orologio.avanza(std::chrono::milliseconds(500));
        // One more late answer: the folder changed, the tick lists it all again.
        if (cambia) File::scriviAtomico(dati + "/richieste/tardiva-" + std::to_string(i) + ".risposta", "blocca");
        const auto t0 = Clock::now();
        s.giro();
        tempi.push_back(ms(Clock::now() - t0));
    }
    return figure(tempi);
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc > 1) Simboli::usaCartella(argv[1]);
    Suono::impostaPerProve([] {});
    const fs::path base = fs::temp_directory_path() / ("sentora-bench-conferma-" + std::to_string(getpid()));
    fs::create_directories(base);

    for (int nomi : {100, 10000}) {
        for (bool cambia : {false, true}) {
            const Figure f = giri(base, nomi, cambia);
            std::printf("tick, %5d names in richieste, %s: median %.3f ms, max %.3f ms\n", nomi,
                        cambia ? "folder changed  " : "folder unchanged", f.mediana, f.massimo);
        }
    }

    // The window: first build, then ticks with a request on screen, then rename-to-screen.
    const std::string dati = base / "finestra";
    fs::create_directories(dati + "/richieste");
    OrologioFinto finto;
    Sorvegliante manuale(finto, dati);
    FinestraBlocco* finestra = nullptr;
    {
        File::scriviAtomico(dati + "/richieste/a.json",
                            richiesta(std::chrono::duration<double>(finto.adesso().time_since_epoch()).count() + 60));
        const auto t0 = Clock::now();
        finestra = new FinestraBlocco(manuale);
        manuale.impostaVista(finestra);
        manuale.giro();
        app.processEvents();
        std::printf("first window build and show:      %.1f ms\n", ms(Clock::now() - t0));
        std::vector<double> tempi;
        for (int i = 0; i < 100; ++i) {
            finto.avanza(std::chrono::milliseconds(500));
            const auto t1 = Clock::now();
            manuale.giro();
            tempi.push_back(ms(Clock::now() - t1));
        }
        const Figure f = figure(tempi);
        std::printf("tick with a request on screen:    median %.3f ms, max %.3f ms\n", f.mediana, f.massimo);
        manuale.rispondi(ProtocolloConferma::Risposta::blocca);
        delete finestra;
    }

    // Rename to screen with the real clock, timer and folder watch, the rename at a random moment of
    // the tick.
    const std::string datiReali = base / "reale";
    Sorvegliante s(OrologioApp::reale(), datiReali);
    FinestraBlocco vista(s);
    s.impostaVista(&vista);
    s.avvia();
    std::mt19937 caso(42);
    std::vector<double> latenze;
    Clock::time_point rinominata;
    int n = 0;
    const int volte = 20;
    QObject::connect(&s, &Sorvegliante::cambiato, [&] {
        if (!s.corrente()) return;
        latenze.push_back(ms(Clock::now() - rinominata));
        QTimer::singleShot(0, [&] { s.rispondi(ProtocolloConferma::Risposta::blocca); });
    });
    std::function<void()> prossima = [&] {
        if (n == volte) {
            app.quit();
            return;
        }
        const std::string id = "2026121" + std::to_string(n / 10) + "-1000" + std::to_string(n % 10) + "-bench";
        ++n;
        const std::string tmp = datiReali + "/richieste/" + id + ".json.sentora-tmp-bench";
        File::scriviAtomico(tmp, richiesta(adessoSecondi() + 60));
        rinominata = Clock::now();
        std::rename(tmp.c_str(), (datiReali + "/richieste/" + id + ".json").c_str());
        QTimer::singleShot(600 + static_cast<int>(caso() % 500), prossima);
    };
    QTimer::singleShot(300, prossima);
    app.exec();
    const Figure f = figure(latenze);
    std::printf("rename to window on screen (%d):  median %.0f ms, max %.0f ms  (the hook polls every 250 ms)\n",
                static_cast<int>(latenze.size()), f.mediana, f.massimo);
    fs::remove_all(base);
    return 0;
}
