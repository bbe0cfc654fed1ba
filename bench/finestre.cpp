// The app's windows at the sizes the issue names, in one process on the offscreen platform:
//   rete        the safety-net window over a store of 10,000 cards: the reading (what the
//               worker runs), the whole load as the window sees it, and one keystroke's filter
//               with the list redrawn
//   cronologia  the history over a day of 100,000 events: the fill of a new view (filters made,
//               every row judged, the list shown), one filter pass, and the 2 s refresh that
//               folds in 1,000 new lines
//   menu        the popover's refresh over that same day
// Usage: sentora-bench-finestre rete [cards] | cronologia [events] | menu [events]
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListView>
#include <QTest>

#include <simdjson.h>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "copia_rete.h"
#include "cronologia_view.h"
#include "filtri_cronologia.h"
#include "giorni.h"
#include "menu_view.h"
#include "registrazione.h"
#include "registro.h"
#include "json_file.h"
#include "percorsi.h"
#include "percorsi_app.h"
#include "rete_sicurezza.h"
#include "rete_view.h"
#include "stato_rete.h"

namespace {

// Taken from nanoseconds so that fractions of a millisecond survive; QElapsedTimer::elapsed()
// would give whole milliseconds only, too coarse for the short steps here.
double ms(const QElapsedTimer& t) { return static_cast<double>(t.nsecsElapsed()) / 1e6; }

// Takes its own copy because it sorts, so the caller's samples keep their order. With an even
// count it gives the upper of the two middle values, and with no samples 0.
double mediana(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// A store of `quante` cards spread over 7 days, one to three copies each, as the hook writes them.
void riempiRete(const std::string& rete, const std::string& progetti, int quante) {
    // A fixed seed, so that repeated runs measure a store of the same shape.
    std::mt19937 caso(7);
    const char* nomi[] = {"main.cpp", "README.md", "package.json", "index.ts", "Cargo.toml", "app.py", "style.css"};
    const char* cartelle[] = {"app/src", "app", "sito/pagine", "api/src/handlers", "docs"};
    const char* operazioni[] = {"modifica", "cancellazione", "spostamento", "sovrascrittura"};
    for (int i = 0; i < quante; ++i) {
        // Cards go round the seven days, and within a day each takes the next second. Card 9,999
        // has remainder 3 and quotient 1,428, so it lands on 2026-12-13 at 00:23:48. The folder
        // name and the card's timestamp both come from these two values and have to agree.
        const int giorno = i % 7;
        char giornoTesto[16], cartella[32];
        std::snprintf(giornoTesto, sizeof giornoTesto, "2026-12-%02d", 10 + giorno);
        const int secondi = i / 7;
        // The mask keeps 24 bits of the random number, so the suffix is exactly six hexadecimal
        // digits and the whole name has 13 characters.
        std::snprintf(cartella, sizeof cartella, "%02d%02d%02d-%06x", secondi / 3600 % 24, secondi / 60 % 60, secondi % 60,
                      static_cast<unsigned>(caso() & 0xffffff));
        const std::string id = std::string(giornoTesto) + "/" + cartella;
        Json copie = Json::array();
        const int n = 1 + static_cast<int>(caso() % 3);
        for (int k = 0; k < n; ++k) {
            std::string originale = progetti + "/" + cartelle[caso() % 5] + "/" + std::to_string(i) + "-" + nomi[caso() % 7];
            // The original is an absolute path, so putting "copia" before it gives a relative path
            // such as copia/tmp/... with the whole original path beneath it. Only the card is
            // written to disk: the copies it names are not created, and their sizes are just
            // declared.
            copie.push_back({{"originale", originale}, {"copia", "copia" + originale}, {"tipo", "file"},
                             {"operazione", operazioni[caso() % 4]}, {"file", 1}, {"byte", 2048}});
        }
        char ts[40];
        std::snprintf(ts, sizeof ts, "%sT%02d:%02d:%02d+01:00", giornoTesto, secondi / 3600 % 24, secondi / 60 % 60, secondi % 60);
        // The card's total is the sum of its copies: three copies of 2,048 bytes declare 6,144.
        Json scheda = {{"id", id}, {"ts", ts}, {"agente", "claude"}, {"byte", 2048 * n}, {"copie", copie},
                       {"strumento", "Bash"}, {"comando", "rm -rf build"}, {"saltati", Json::array()}};
        std::filesystem::create_directories(rete + "/" + id);
        // The stream is a temporary, closed at the end of this statement, so the card is complete
        // on disk before anything reads the store.
        std::ofstream(rete + "/" + id + "/scheda.json") << scheda.dump(2);
    }
}

// Measures the store from the bottom up: reading without a window, the bare yardstick, the core's
// separate steps, then loading and filtering through a real view. The environment is set before
// the store's path is asked for and before QApplication exists, because Qt chooses its platform
// plugin when the application is constructed.
int rete(int argc, char** argv, int quante) {
    // mkdtemp writes the name it chose over the X's, so this has to be a writable array and not a
    // pointer to a literal.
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
        // The time is taken while the result is still alive, so freeing the rows is not part of
        // the sample.
        letture.push_back(ms(t));
        righe = r.copie.size();
    }

    // The yardstick: the same card files listed, read and parsed by simdjson, nothing more, one
    // after the other.
    std::vector<double> nude, soloElenco;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer t;
        t.start();
        const std::string casaRete = Percorsi::rete();
        const std::vector<std::string> id = ReteSicurezza::idSchede();
        // The timer keeps running after this sample: the bare time below includes the listing, and
        // the listing's own figure is a part of it, not an addition.
        soloElenco.push_back(ms(t));
        // One parser serves all the cards of a round, so its buffers are reused. An element it
        // returns is valid only until the next parse, which is why each card is checked at once.
        simdjson::dom::parser parser;
        std::size_t oggetti = 0;
        for (const std::string& s : id) {
            auto testo = ReteSicurezza::testoScheda(casaRete, s);
            if (!testo) continue;
            simdjson::dom::element radice;
            // simdjson reads a little past the end of its input, so the text is copied into a
            // padded string first; that copy counts in the yardstick.
            if (parser.parse(simdjson::padded_string(*testo)).get(radice) == simdjson::SUCCESS && radice.is_object()) ++oggetti;
        }
        nude.push_back(ms(t));
        // Cards that could not be read or parsed make the yardstick look faster than it is, so a
        // short count is reported. The run goes on all the same.
        if (oggetti != static_cast<std::size_t>(quante)) std::printf("rete: only %zu cards parsed bare\n", oggetti);
    }

    std::vector<double> soloSchede, soloRighe, soloTesti;
    bool uguali = true;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer t;
        t.start();
        std::vector<Json> schede = ReteSicurezza::schede();
        soloSchede.push_back(ms(t));
        t.restart();
        // This overload starts from cards already parsed, so its time holds only what comes after
        // the general reader. Together with the sample before it, it covers the same ground by the
        // slower road.
        LetturaRete r = leggiRete(schede, Percorsi::rete());
        soloRighe.push_back(ms(t));
        t.restart();
        auto testi = ReteSicurezza::testiSchede();
        soloTesti.push_back(ms(t));
        // Checks that both roads agree on the number of rows and on the space. The extra reading
        // comes after the last sample, so it is not timed.
        uguali = uguali && r.copie.size() == righe && r.spazio == leggiRete().spazio;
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
        // The wait runs the event loop, without which the end of the load could not reach this
        // thread. It gives up after 20 seconds, and the run then ends with an error instead of
        // hanging.
        if (!QTest::qWaitFor([&] { return !stato.caricando(); }, 20000)) return 1;
        carichi.push_back(ms(t));
    }
    // The longest the main thread is held while a reading lands: the list replaced and redrawn.
    std::vector<double> applica;
    for (int i = 0; i < 5; ++i) {
        stato.carica();
        // Each turn of the event loop is timed by itself, and only the turn that ends the loading
        // is kept. The earlier turns merely wait for the worker and would pull the median towards
        // zero.
        while (stato.caricando()) {
            QElapsedTimer t;
            t.start();
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            QApplication::processEvents();
            double d = ms(t);
            if (!stato.caricando()) applica.push_back(d);
        }
    }

    // A word typed letter by letter, part of a path, a text that no generated file name contains,
    // and the field cleared. Ending on the empty text makes the next round's "m" a real change,
    // since QLineEdit signals nothing when the text stays the same.
    const char* tasti[] = {"m", "ma", "mai", "main", "main.", "app/src", "zzz", ""};
    std::vector<double> filtri;
    for (int giro = 0; giro < 5; ++giro)
        for (const char* t : tasti) {
            QElapsedTimer c;
            c.start();
            vista.campoCerca()->setText(QString::fromUtf8(t));
            // repaint() draws at once, inside the timed stretch; update() would only queue the
            // drawing for a later turn of the event loop.
            vista.lista()->viewport()->repaint();
            filtri.push_back(ms(c));
        }
    std::printf("rete: %d cards, %zu rows, %.0f MB declared\n", quante, righe, stato.spazio() / 1e6);
    std::printf("rete: reading the store (worker)        median %7.1f ms   (target <= 200 ms)\n", mediana(letture));
    std::printf("rete:   beside its yardstick: the card files listed, read and parsed bare, in turn %7.1f ms "
                "(listing the folders %.1f ms)\n",
                mediana(nude), mediana(soloElenco));
    std::printf("rete:   and the core's listing and reading of the card files in turn %.1f ms\n", mediana(soloTesti));
    std::printf("rete:   beside the core's general card reader median %7.1f ms, then rows and texts %.1f ms (same rows: %s)\n",
                mediana(soloSchede), mediana(soloRighe), uguali ? "yes" : "NO");
    std::printf("rete: load as the window sees it        median %7.1f ms\n", mediana(carichi));
    std::printf("rete: main thread while a reading lands median %7.1f ms\n", mediana(applica));
    std::printf("rete: one keystroke's filter + redraw   median %7.2f ms, max %.2f ms   (target <= 20 ms)\n",
                mediana(filtri), *std::max_element(filtri.begin(), filtri.end()));
    std::filesystem::remove_all(casa);
    return 0;
}

// A day of `quante` log lines: mostly agent actions of two agents in three projects, some of them
// to look at, and file events of the observer between them.
std::chrono::milliseconds passoGiornata{400};

// Lines are numbered from `da`, and both their time and their content follow from the number. A
// later call with `da` set to the lines already written therefore continues the day without a gap
// or an overlap, as long as passoGiornata has not changed in between.
std::string giornata(const std::string& progetti, Orologio::Istante inizio, int quante, int da = 0) {
    const char* comandi[] = {"git status --short", "npm test -- --watch=false", "ls -la src", "cat package.json",
                             "git push origin main", "rm -rf build/tmp", "cargo build --release", "pytest -q tests"};
    const char* agenti[] = {"claude", "codex"};
    const char* cartelle[] = {"app", "sito", "api"};
    std::string r;
    // About 220 bytes a line are set aside in advance, so the text is not moved again and again as
    // it grows.
    r.reserve(static_cast<std::size_t>(quante) * 220);
    for (int i = da; i < da + quante; ++i) {
        const auto t = inizio + passoGiornata * i;
        const std::string cwd = progetti + "/" + cartelle[i % 3];
        if (i % 5 == 4) {
            r += R"({"ts":")" + Orologio::iso(t, true) + R"(","fonte":"file","azione":")" + (i % 10 == 9 ? "eliminato" : "modificato") +
                 R"(","percorso":")" + cwd + "/src/f" + std::to_string(i % 300) + R"(.c","cartella":false})" + "\n";
        } else {
            // The JSON is put together by hand with no escaping, so commands and paths added here
            // must not contain quotes or backslashes. Agent and command both follow the parity of
            // the number: claude gets only the commands at even positions, such as the push, and
            // codex the odd ones, such as the rm.
            r += R"({"ts":")" + Orologio::iso(t, true) + R"(","fonte":"agente","agente":")" + agenti[i % 2] +
                 R"(","strumento":"Bash","comando":")" + comandi[i % 8] + R"(","cwd":")" + cwd + R"(","esito":"ok"})" + "\n";
        }
    }
    return r;
}

struct Giorno {
    std::string casa, cartella, chiave;
    Orologio::Istante inizio;
};

// Sets the environment, so it has to run before QApplication is made. It also sets passoGiornata
// for every later call of giornata(). If the temporary folder cannot be made, the process ends
// here.
Giorno preparaGiorno(int quante) {
    char modello[] = "/tmp/sentora-bench-finestre-XXXXXX";
    if (!mkdtemp(modello)) std::exit(1);
    Giorno g;
    g.casa = modello;
    ::setenv("SENTORA_CASA", g.casa.c_str(), 1);
    ::setenv("SENTORA_DATI", (g.casa + "/dati").c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    g.cartella = g.casa + "/dati/registro";
    std::filesystem::create_directories(g.cartella);
    const auto adesso = std::chrono::system_clock::now();
    g.chiave = giornoDi(adesso);
    // Every line, the ones appended later included, falls in today's past: as tightly spaced
    // as the hours since midnight ask.
    std::time_t ora = std::chrono::system_clock::to_time_t(adesso);
    std::tm tm{};
    localtime_r(&ora, &tm);
    tm.tm_hour = tm.tm_min = tm.tm_sec = 0;
    const auto mezzanotte = std::chrono::system_clock::from_time_t(std::mktime(&tm));
    const auto spazio = std::chrono::duration_cast<std::chrono::milliseconds>(adesso - mezzanotte - std::chrono::minutes(2));
    passoGiornata = std::clamp(spazio / (quante + 6000), std::chrono::milliseconds(1), std::chrono::milliseconds(400));
    g.inizio = adesso - std::chrono::minutes(1) - passoGiornata * (quante + 6000);
    std::ofstream(Registrazione::fileDelGiornoIn(g.cartella, g.chiave)) << giornata(g.casa + "/Projects", g.inizio, quante);
    return g;
}

std::unique_ptr<Registro> registroSu(const Giorno& g) {
    Registro::Ambiente a;
    a.cartella = g.cartella;
    a.agentiCollegati = [] { return std::vector<std::string>{"claude", "codex"}; };
    a.leggiVisti = [] { return std::optional<double>(1.0); };
    a.scriviVisti = [](double) {};
    auto r = std::make_unique<Registro>(std::move(a));
    r->avvia();
    return r;
}

int cronologia(int argc, char** argv, int quante) {
    Giorno g = preparaGiorno(quante);
    QApplication app(argc, argv);
    auto registro = registroSu(g);

    std::vector<double> riempimenti, filtriSoli, viste;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer t;
        t.start();
        // Building the filters is the whole of this sample; the timer is then restarted, so the
        // view below does not include it.
        FiltriCronologia f(false, FiltriCronologia::fonteDi(*registro));
        riempimenti.push_back(ms(t));
        t.restart();
        {
            CronologiaView v(false, *registro);
            v.resize(980, 620);
            v.show();
            // The events are handled inside the timed stretch, so that the view's pending layout
            // and painting count. The view is destroyed after its sample is taken, and each round
            // starts with a new one.
            QApplication::processEvents();
            viste.push_back(ms(t));
        }
    }
    FiltriCronologia f(false, FiltriCronologia::fonteDi(*registro));
    std::vector<double> passate;
    // Each search differs from the one before it, also from one round to the next, so no pass
    // repeats the text already set. The last one, PUSH, stays set during the agent passes and the
    // refreshes below.
    const char* ricerche[] = {"git", "status sito", "zzz", "", "PUSH"};
    for (int giro = 0; giro < 3; ++giro)
        for (const char* r : ricerche) {
            QElapsedTimer t;
            t.start();
            f.impostaCerca(QString::fromUtf8(r));
            passate.push_back(ms(t));
        }
    for (int giro = 0; giro < 3; ++giro) {
        QElapsedTimer t;
        t.start();
        f.impostaAgente(giro % 2 ? "tutti" : "claude");
        passate.push_back(ms(t));
    }
    // The third agent pass leaves claude selected, so all agents are put back before the
    // refreshes.
    f.impostaAgente("tutti");

    // The 2 s refresh: 1,000 new lines appended, the live model's pass, then the history's part.
    std::vector<double> aggiornamenti, passiRegistro;
    int scritte = quante;
    for (int giro = 0; giro < 5; ++giro) {
        // The lines are appended before the timer starts, so writing them is not measured.
        // `scritte` is the number of the next line, and moves on by the same 1,000.
        Registrazione::aggiungi(Registrazione::fileDelGiornoIn(g.cartella, g.chiave),
                                giornata(g.casa + "/Projects", g.inizio, 1000, scritte));
        scritte += 1000;
        QElapsedTimer t;
        t.start();
        // The model takes in the new lines first, and only then are the filters told of the
        // change, since they read from the model. The two steps are timed apart because the target
        // concerns the history's part alone.
        registro->aggiorna();
        passiRegistro.push_back(ms(t));
        t.restart();
        f.registroCambiato();
        aggiornamenti.push_back(ms(t));
    }
    std::printf("cronologia: %zu events in the day, %zu rows\n", registro->eventi().size(), f.righe());
    std::printf("cronologia: fill (filters made, every row judged)    median %7.1f ms   (target <= 100 ms)\n", mediana(riempimenti));
    std::printf("cronologia:   new view shown with its list           median %7.1f ms\n", mediana(viste));
    std::printf("cronologia: one filter pass (search, agent)          median %7.1f ms, max %.1f ms   (target <= 30 ms)\n",
                mediana(passate), *std::max_element(passate.begin(), passate.end()));
    std::printf("cronologia: refresh with 1,000 new lines (history)   median %7.2f ms, max %.2f ms   (target <= 5 ms)\n",
                mediana(aggiornamenti), *std::max_element(aggiornamenti.begin(), aggiornamenti.end()));
    std::printf("cronologia:   the live model's own pass beside it    median %7.1f ms\n", mediana(passiRegistro));
    std::filesystem::remove_all(g.casa);
    return 0;
}

// The first showing is handled before any timing, so the samples hold refreshes of a popover
// already laid out. Each series has 21 samples, an odd number, so its median is a true middle
// value.
int menu(int argc, char** argv, int quante) {
    Giorno g = preparaGiorno(quante);
    QApplication app(argc, argv);
    auto registro = registroSu(g);
    MenuView m(*registro, MenuView::Aperture{});
    m.show();
    QApplication::processEvents();
    std::vector<double> tempi;
    for (int i = 0; i < 21; ++i) {
        QElapsedTimer t;
        t.start();
        m.aggiorna();
        // Without this the layout and painting that a refresh leaves queued would fall outside its
        // sample.
        QApplication::processEvents();
        tempi.push_back(ms(t));
    }
    // The same with the list changed before each refresh (the mute switched on and off): its
    // rows are made again.
    std::vector<double> cambiate;
    for (int i = 0; i < 21; ++i) {
        // Even turns mute and odd turns lift the mute, so the state differs from the previous
        // refresh each time. The switch itself is made before the timer starts.
        if (i % 2) registro->impostaSilenziatoFino(std::nullopt);
        else registro->silenzia(1);
        QElapsedTimer t;
        t.start();
        m.aggiorna();
        QApplication::processEvents();
        cambiate.push_back(ms(t));
    }
    std::printf("menu: %zu events in the day, %zu to look at\n", registro->eventi().size(), registro->daGuardare().size());
    std::printf("menu: popover refresh (model read, list as it was, laid out)  median %6.2f ms, max %.2f ms   (target <= 5 ms)\n",
                mediana(tempi), *std::max_element(tempi.begin(), tempi.end()));
    std::printf("menu: popover refresh with its list changed (rows made again) median %6.2f ms, max %.2f ms\n",
                mediana(cambiate), *std::max_element(cambiate.begin(), cambiate.end()));
    std::filesystem::remove_all(g.casa);
    return 0;
}

} // namespace

// One part per process: each makes its own QApplication, and Qt allows only one at a time. With no
// arguments the safety net runs with 10,000 cards; an unknown name prints the usage and returns 2.
int main(int argc, char** argv) {
    std::string cosa = argc > 1 ? argv[1] : "rete";
    if (cosa == "rete") return rete(argc, argv, argc > 2 ? std::atoi(argv[2]) : 10000);
    if (cosa == "cronologia") return cronologia(argc, argv, argc > 2 ? std::atoi(argv[2]) : 100000);
    if (cosa == "menu") return menu(argc, argv, argc > 2 ? std::atoi(argv[2]) : 100000);
    std::fprintf(stderr, "uso: sentora-bench-finestre rete [schede] | cronologia [eventi] | menu [eventi]\n");
    return 2;
}
