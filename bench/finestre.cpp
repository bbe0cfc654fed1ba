// The app's windows at the sizes the issue names, in one process on the offscreen platform:
//   rete        the safety-net window over a store of 10,000 cards: the reading (what the
//               worker runs), the whole load as the window sees it, and one keystroke's filter
//               with the list redrawn
// Usage: sentora-bench-finestre rete [cards]
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListView>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "copia_rete.h"
#include "json_file.h"
#include "percorsi.h"
#include "percorsi_app.h"
#include "rete_sicurezza.h"
#include "rete_view.h"
#include "stato_rete.h"

namespace {

double ms(const QElapsedTimer& t) { return static_cast<double>(t.nsecsElapsed()) / 1e6; }

double mediana(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// A store of `quante` cards spread over 7 days, one to three copies each, as the hook writes them.
void riempiRete(const std::string& rete, const std::string& progetti, int quante) {
    std::mt19937 caso(7);
    const char* nomi[] = {"main.cpp", "README.md", "package.json", "index.ts", "Cargo.toml", "app.py", "style.css"};
    const char* cartelle[] = {"app/src", "app", "sito/pagine", "api/src/handlers", "docs"};
    const char* operazioni[] = {"modifica", "cancellazione", "spostamento", "sovrascrittura"};
    for (int i = 0; i < quante; ++i) {
        const int giorno = i % 7;
        char giornoTesto[16], cartella[32];
        std::snprintf(giornoTesto, sizeof giornoTesto, "2026-12-%02d", 10 + giorno);
        const int secondi = i / 7;
        std::snprintf(cartella, sizeof cartella, "%02d%02d%02d-%06x", secondi / 3600 % 24, secondi / 60 % 60, secondi % 60,
                      static_cast<unsigned>(caso() & 0xffffff));
        const std::string id = std::string(giornoTesto) + "/" + cartella;
        Json copie = Json::array();
        const int n = 1 + static_cast<int>(caso() % 3);
        for (int k = 0; k < n; ++k) {
            std::string originale = progetti + "/" + cartelle[caso() % 5] + "/" + std::to_string(i) + "-" + nomi[caso() % 7];
            copie.push_back({{"originale", originale}, {"copia", "copia" + originale}, {"tipo", "file"},
                             {"operazione", operazioni[caso() % 4]}, {"file", 1}, {"byte", 2048}});
        }
        char ts[40];
        std::snprintf(ts, sizeof ts, "%sT%02d:%02d:%02d+01:00", giornoTesto, secondi / 3600 % 24, secondi / 60 % 60, secondi % 60);
        Json scheda = {{"id", id}, {"ts", ts}, {"agente", "claude"}, {"byte", 2048 * n}, {"copie", copie},
                       {"strumento", "Bash"}, {"comando", "rm -rf build"}, {"saltati", Json::array()}};
        std::filesystem::create_directories(rete + "/" + id);
        std::ofstream(rete + "/" + id + "/scheda.json") << scheda.dump(2);
    }
}

int rete(int argc, char** argv, int quante) {
    char modello[] = "/tmp/sentora-bench-finestre-XXXXXX";
    if (!mkdtemp(modello)) return 1;
    const std::string casa = modello;
    ::setenv("SENTORA_CASA", casa.c_str(), 1);
    ::unsetenv("SENTORA_DATI");
    ::unsetenv("SENTORA_RETE");
    ::unsetenv("SENTORA_CARTELLA_PROGETTI");
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    riempiRete(Percorsi::rete(), casa + "/Projects", quante);
    QApplication app(argc, argv);

    std::vector<double> letture;
    std::size_t righe = 0;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer t;
        t.start();
        LetturaRete r = leggiRete();
        letture.push_back(ms(t));
        righe = r.copie.size();
    }

    std::vector<double> soloSchede, soloRighe;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer t;
        t.start();
        std::vector<Json> schede = ReteSicurezza::schede();
        soloSchede.push_back(ms(t));
        t.restart();
        LetturaRete r = leggiRete(schede, Percorsi::rete());
        soloRighe.push_back(ms(t));
    }

    StatoRete stato(QStringLiteral("/bin/false"));
    ReteView vista(stato);
    vista.resize(860, 560);
    vista.show();
    std::vector<double> carichi;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer t;
        t.start();
        stato.carica();
        if (!QTest::qWaitFor([&] { return !stato.caricando(); }, 20000)) return 1;
        carichi.push_back(ms(t));
    }
    // The longest the main thread is held while a reading lands: the list replaced and redrawn.
    std::vector<double> applica;
    for (int i = 0; i < 5; ++i) {
        stato.carica();
        while (stato.caricando()) {
            QElapsedTimer t;
            t.start();
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            QApplication::processEvents();
            double d = ms(t);
            if (!stato.caricando()) applica.push_back(d);
        }
    }

    const char* tasti[] = {"m", "ma", "mai", "main", "main.", "app/src", "zzz", ""};
    std::vector<double> filtri;
    for (int giro = 0; giro < 5; ++giro)
        for (const char* t : tasti) {
            QElapsedTimer c;
            c.start();
            vista.campoCerca()->setText(QString::fromUtf8(t));
            vista.lista()->viewport()->repaint();
            filtri.push_back(ms(c));
        }
    std::printf("rete: %d cards, %zu rows, %.0f MB declared\n", quante, righe, stato.spazio() / 1e6);
    std::printf("rete: reading the store (worker)        median %7.1f ms   (target <= 500 ms)\n", mediana(letture));
    std::printf("rete:   of which the core's card reader median %7.1f ms, rows and texts %.1f ms\n", mediana(soloSchede),
                mediana(soloRighe));
    std::printf("rete: load as the window sees it        median %7.1f ms\n", mediana(carichi));
    std::printf("rete: main thread while a reading lands median %7.1f ms\n", mediana(applica));
    std::printf("rete: one keystroke's filter + redraw   median %7.2f ms, max %.2f ms   (target <= 20 ms)\n",
                mediana(filtri), *std::max_element(filtri.begin(), filtri.end()));
    std::filesystem::remove_all(casa);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    std::string cosa = argc > 1 ? argv[1] : "rete";
    if (cosa == "rete") return rete(argc, argv, argc > 2 ? std::atoi(argv[2]) : 10000);
    std::fprintf(stderr, "uso: sentora-bench-finestre rete [schede]\n");
    return 2;
}
