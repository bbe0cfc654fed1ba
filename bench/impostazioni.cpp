// The settings window in one process on the offscreen platform, over a temporary home with four
// agents linked and an applications folder of 200 entries (other programs' bundles, each with its
// Info.plist, the maker's Brandolo last by name): one rescan of the maker's tools (every
// Info.plist read) beside the folder's listing alone, and one opening of the window already built
// (the setup model's refresh, the tools' rescan, layout and paint) beside the first build and
// showing. Prints the median and the slowest of each.
// Usage: sentora-bench-impostazioni [runs]
#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "agenti.h"
#include "aggiornamenti.h"
#include "app_delegate.h"
#include "altri_tool.h"
#include "file.h"
#include "impostazioni_view.h"
#include "orologio.h"
#include "percorsi.h"
#include "sezione_altri_tool.h"
#include "stato_configurazione.h"

namespace fs = std::filesystem;

namespace {

// Measures a settings window and the scan behind it against a disposable directory tree, so the
// figures depend on generated data and not on the user's own files. main builds the tree, points
// the environment at it, and only then creates the Qt application and the program's objects.
// misura turns a callable into a median and a maximum in milliseconds, and stampa prints them
// beside a target or as a reference. The stages share state: the plist texts read by one
// measurement feed the next, and the view built once is hidden and shown again by the last.
struct Misura {
    double mediana, massimo;
};

// `prepara` runs before each timed call of `f`, outside the time.
Misura misura(int volte, const std::function<void()>& f, const std::function<void()>& prepara = [] {}) {
    std::vector<double> ms;
    // The preparation also precedes the warm-up, so the untimed call starts from the same state as
    // the timed ones.
    prepara();
    f(); // warm-up
    for (int i = 0; i < volte; ++i) {
        prepara();
        auto a = std::chrono::steady_clock::now();
        f();
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - a).count());
    }
    std::sort(ms.begin(), ms.end());
    // With an even count this takes the upper of the two middle values: 50 runs give index 25, the
    // 26th smallest. The vector must not be empty, so callers pass at least 1 as volte.
    return {ms[ms.size() / 2], ms.back()};
}

// An obiettivo of 0 marks a figure with no target. A target is only printed beside the result;
// exceeding it changes neither the flow nor the exit code.
void stampa(const char* cosa, Misura m, double obiettivo) {
    if (obiettivo > 0)
        std::printf("%-66s median %7.3f ms  max %7.3f ms  (target <= %.0f ms)\n", cosa, m.mediana, m.massimo, obiettivo);
    else
        std::printf("%-66s median %7.3f ms  max %7.3f ms  (reference)\n", cosa, m.mediana, m.massimo);
}

// Builds a small but complete property list. The number varies the executable name and the
// version, so 7 gives Programma7 and 2.7.1, while the identifier comes from the caller.
std::string info(const std::string& identificatore, int i) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
           "\t<key>CFBundleDevelopmentRegion</key>\n\t<string>en</string>\n"
           "\t<key>CFBundleExecutable</key>\n\t<string>Programma" + std::to_string(i) + "</string>\n"
           "\t<key>CFBundleIconFile</key>\n\t<string>icona</string>\n"
           "\t<key>CFBundleIdentifier</key>\n\t<string>" + identificatore + "</string>\n"
           "\t<key>CFBundleShortVersionString</key>\n\t<string>2." + std::to_string(i) + ".1</string>\n"
           "\t<key>LSMinimumSystemVersion</key>\n\t<string>12.0</string>\n"
           "\t<key>CFBundleDocumentTypes</key>\n\t<array><dict><key>CFBundleTypeName</key><string>Documento</string>"
           "</dict></array>\n</dict>\n</plist>\n";
}

} // namespace

int main(int argc, char** argv) {
    // Text that is not a number becomes 0 through atoi and is then raised to 1, which keeps the
    // median's index valid.
    const int volte = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
    char modello[] = "/tmp/sentora-bench-impostazioni-XXXXXX";
    const std::string radice = mkdtemp(modello);
    const std::string casa = radice + "/casa", dati = radice + "/dati", applicazioni = radice + "/applicazioni";
    for (const char* d : {"/.claude", "/.codex", "/.cursor", "/.gemini"}) fs::create_directories(casa + d);
    fs::create_directories(radice + "/sistema");
    fs::create_directories(dati + "/registro");
    // 199 other programs and Brandolo last by name: the rescan reads all 200 Info.plist files.
    for (int i = 0; i < 199; ++i) {
        char nome[32];
        // Zero padding makes name order match numeric order, from 000 to 198, and Zeta.app sorts
        // after them all.
        std::snprintf(nome, sizeof nome, "Programma %03d.app", i);
        fs::create_directories(applicazioni + "/" + nome + "/Contents");
        std::ofstream(applicazioni + "/" + nome + "/Contents/Info.plist") << info("com.esempio.programma" + std::to_string(i), i);
    }
    fs::create_directories(applicazioni + "/Zeta.app/Contents");
    // The identifier, not the folder name, marks this bundle as Brandolo: the folder is called
    // Zeta.app.
    std::ofstream(applicazioni + "/Zeta.app/Contents/Info.plist") << info("it.vandrel.brandolo", 999);
    // The environment is set before any of the program's own classes are used, so paths derived
    // from these variables lead into the temporary tree.
    setenv("HOME", casa.c_str(), 1);
    setenv("SENTORA_CASA", casa.c_str(), 1);
    setenv("SENTORA_DATI", dati.c_str(), 1);
    setenv("SENTORA_SISTEMA", (radice + "/sistema").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (casa + "/.config").c_str(), 1);
    setenv("XDG_DATA_HOME", (casa + "/.local/share").c_str(), 1);
    setenv("VANDREL_APPLICAZIONI", applicazioni.c_str(), 1);
    setenv("SENTORA_LINGUA", "it", 1);
    // Qt picks its platform plugin while QApplication is constructed, so this must come before it.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);

    const std::string programma = radice + "/Sentora.app/Contents/Helpers/sentora-hook";
    StatoConfigurazione::Servizi s;
    s.programma = programma;
    // This probe drops its callback without calling it, so no notification state ever arrives
    // during the measurements.
    s.sondaNotifiche = [](std::function<void(StatoNotifiche)>) {}; // asynchronous in the app
    StatoConfigurazione c(s);
    for (const auto& a : Agenti::tutti()) Agenti::collega(a, programma);
    c.segnaCodexCollegato();
    {
        // A day of 2,000 agent lines, Codex's among them.
        std::ofstream f(Percorsi::registro() + "/" + Orologio::formato("yyyy-MM-dd") + ".jsonl");
        const std::string ts = Orologio::iso(true);
        for (int i = 0; i < 2000; ++i)
            f << "{\"ts\":\"" << ts << "\",\"fonte\":\"agente\",\"agente\":\"" << (i % 2 ? "claude" : "codex")
              << "\",\"strumento\":\"Bash\",\"cwd\":\"/home/u/Projects/app\",\"esito\":\"ok\",\"comando\":\"ls " << i
              << "\"}\n";
    }
    std::printf("temporary home %s, 4 agents linked, %zu entries in the applications folder, %d runs\n",
                radice.c_str(), File::nomi(applicazioni).size(), volte);

    stampa("listing the applications folder alone", misura(volte, [&] { File::nomiOrdinati(applicazioni); }), 0);
    const std::vector<std::string> nomi = File::nomiOrdinati(applicazioni);
    std::vector<std::string> testi;
    // Clearing inside the timed call leaves exactly one set of texts after the last run, which the
    // parsing measurement below relies on. The vector keeps its capacity, so after the warm-up it
    // no longer has to grow.
    stampa("the 200 Info.plist files read, not parsed", misura(volte, [&] {
               testi.clear();
               for (const auto& n : nomi)
                   testi.push_back(*File::leggiRegolare(applicazioni + "/" + n + "/Contents/Info.plist", AltriTool::massimoPlist));
           }),
           0);
    // Works on the texts left in memory by the previous measurement, so no file is opened here and
    // the two costs can be compared separately.
    stampa("the 200 Info.plist texts parsed, not read", misura(volte, [&] {
               for (const auto& t : testi) AltriTool::leggiPlist(t);
           }),
           0);
    stampa("tools rescan: AltriTool::trovati() over the 200 entries", misura(volte, [&] { AltriTool::trovati(); }), 5);
    stampa("StatoConfigurazione::aggiorna() alone", misura(volte, [&] { c.aggiorna(); }), 0);

    AppDelegate delegato;
    std::unique_ptr<ImpostazioniView> v;
    // The clock starts before construction and stops after the pending events are handled, so
    // building, resizing and showing are all in this single figure.
    const auto prima = std::chrono::steady_clock::now();
    v = std::make_unique<ImpostazioniView>(c, Aggiornamenti::shared(), delegato.serviziImpostazioni());
    v->resize(640, 600);
    v->show();
    QApplication::processEvents();
    std::printf("%-66s %7.3f ms  (once)\n", "first build and showing of the settings view",
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - prima).count());
    // Confirms that the scan reached the last bundle. A miss only prints a warning, and the
    // measurements continue.
    if (v->findChild<SezioneAltriTool*>(QStringLiteral("altriTool"))->appTool().count("brandolo") != 1) std::printf("warning: Brandolo not found\n");
    stampa("opening the settings window again (refresh + rescan + paint)",
           misura(
               volte,
               [&] {
                   v->show();
                   // repaint paints at once, whereas update would only schedule it, so the
                   // painting falls inside the timed call.
                   v->repaint();
                   QApplication::processEvents();
               },
               [&] {
                   // Hiding first makes the next show a real transition, since showing a visible
                   // widget does nothing. Its events are drained here to keep them out of the
                   // time.
                   v->hide();
                   QApplication::processEvents();
               }),
           20);
    // The view goes before the state and the delegate it was built from, and before its files are
    // deleted. The error code keeps a failed removal from throwing.
    v.reset();
    std::error_code ec;
    fs::remove_all(radice, ec);
    return 0;
}
