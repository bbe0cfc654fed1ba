// The setup model on a busy day, in one process over a temporary home: the refresh of the
// agents' rows with a 100,000-line day in the action log (no Codex line at all, and one Codex
// line at the very start, so the whole day is read and Codex's configuration too), applying the
// wizard's choices over four present agents, and one switch of a protected folder (the atomic
// write and the re-read). Prints the median and the slowest of each.
// Usage: sentora-bench-configurazione [runs]
#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "agenti.h"
#include "file.h"
#include "impronta.h"
#include "registrazione.h"
#include "registro.h"
#include "orologio.h"
#include "percorsi.h"
#include "stato_cartelle.h"
#include "stato_configurazione.h"

namespace fs = std::filesystem;

namespace {

struct Misura {
    double mediana, massimo;
    double cpuMassimo; // the slowest run's own CPU time: what the wall time holds beyond it is waiting
                       // for a CPU (a loaded machine) or for the disk
};

double cpuMs() {
    struct timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

Misura misura(int volte, const std::function<void()>& f) {
    std::vector<std::pair<double, double>> ms; // wall, CPU
    f(); // warm-up
    for (int i = 0; i < volte; ++i) {
        const double c = cpuMs();
        auto a = std::chrono::steady_clock::now();
        f();
        ms.emplace_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - a).count(), cpuMs() - c);
    }
    std::sort(ms.begin(), ms.end());
    double cpu = 0;
    for (const auto& m : ms) cpu = std::max(cpu, m.second);
    return {ms[ms.size() / 2].first, ms.back().first, cpu};
}

void stampa(const char* cosa, Misura m, double obiettivo) {
    std::printf("%-72s median %7.3f ms  max %7.3f ms (CPU max %6.3f ms)  (target <= %.0f ms)\n", cosa, m.mediana, m.massimo,
                m.cpuMassimo, obiettivo);
}

// A day of 100,000 agent lines of about 190 bytes, none of Codex's unless `codexAllInizio`.
void scriviGiornata(const std::string& file, bool codexAllInizio) {
    std::ofstream f(file, std::ios::trunc);
    const std::string ts = Orologio::iso(true);
    if (codexAllInizio)
        f << "{\"ts\":\"" << ts << "\",\"fonte\":\"agente\",\"agente\":\"codex\",\"strumento\":\"Bash\"}\n";
    for (int i = 0; i < 100000; ++i)
        f << "{\"ts\":\"" << ts << "\",\"fonte\":\"agente\",\"agente\":\"claude\",\"strumento\":\"Bash\",\"cwd\":"
          << "\"/home/u/Projects/app\",\"esito\":\"ok\",\"comando\":\"ls -la src/modulo-" << i
          << " && git status --short\"}\n";
}

} // namespace

int main(int argc, char** argv) {
    const int volte = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
    char modello[] = "/tmp/sentora-bench-configurazione-XXXXXX";
    const std::string radice = mkdtemp(modello);
    const std::string casa = radice + "/casa", dati = radice + "/dati";
    for (const char* d : {"/.claude", "/.codex", "/.cursor", "/.gemini"}) fs::create_directories(casa + d);
    fs::create_directories(radice + "/sistema");
    fs::create_directories(dati + "/registro");
    setenv("HOME", casa.c_str(), 1);
    setenv("SENTORA_CASA", casa.c_str(), 1);
    setenv("SENTORA_DATI", dati.c_str(), 1);
    setenv("SENTORA_SISTEMA", (radice + "/sistema").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (casa + "/.config").c_str(), 1);
    setenv("SENTORA_LINGUA", "it", 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);

    const std::string programma = radice + "/Sentora.app/Contents/Helpers/sentora-hook";
    StatoConfigurazione::Servizi s;
    s.programma = programma;
    s.sondaNotifiche = [](std::function<void(StatoNotifiche)>) {}; // asynchronous in the app
    StatoConfigurazione c(s);
    for (const auto& a : Agenti::tutti()) Agenti::collega(a, programma);
    c.segnaCodexCollegato();

    const std::string oggi = Percorsi::registro() + "/" + Orologio::formato("yyyy-MM-dd") + ".jsonl";
    std::printf("temporary home %s, 4 agents linked, %d runs\n", radice.c_str(), volte);
    scriviGiornata(oggi, false);
    std::printf("day file: %.1f MB\n", fs::file_size(oggi) / 1e6);
    // The app's live model holds today's events from its start on: the last actions come from it.
    Registro::shared().avvia();
    // The agents' files as they are most of the day: untouched for a while, so the link states
    // are answered from what was read last (Impronta).
    std::this_thread::sleep_for(Impronta::margine() + std::chrono::milliseconds(500));
    c.aggiorna(); // what was read while the files were still fresh is read once more here
    const unsigned long lettePrima = Agenti::lettureDelloStato();
    stampa("aggiorna(): 100,000-line day without a Codex line", misura(volte, [&] { c.aggiorna(); }), 1);
    std::printf("  (agents' files read again in those runs: %lu times)\n", Agenti::lettureDelloStato() - lettePrima);
    stampa("  of which the live model's last action of Codex", misura(volte, [&] { Registro::shared().ultimaAzione("codex"); }), 1);
    stampa("  beside Agenti::ultimaAzione(\"codex\") (whole day read backwards)",
           misura(volte, [&] { Agenti::ultimaAzione("codex"); }), 10);
    stampa("  of which the four agents' state and presence",
           misura(volte, [&] {
               for (const auto& a : Agenti::tutti()) {
                   Agenti::stato(a, programma);
                   a.presente();
               }
           }),
           10);
    scriviGiornata(oggi, true);
    stampa("  beside Agenti::ultimaAzione(\"codex\") with Codex's one line first of 100,000",
           misura(volte, [&] { Agenti::ultimaAzione("codex"); }), 10);
    // The live model reads what is appended: Codex acts once more, the last line of the day.
    Registrazione::aggiungi(oggi, "{\"ts\":\"" + Orologio::iso(true) +
                                      "\",\"fonte\":\"agente\",\"agente\":\"codex\",\"strumento\":\"Bash\"}\n");
    Registro::shared().aggiorna();
    std::this_thread::sleep_for(Impronta::margine() + std::chrono::milliseconds(500));
    stampa("aggiorna(): Codex acted today, its config read too", misura(volte, [&] { c.aggiorna(); }), 1);
    // Right after the agents' files were written (each rewritten with its own bytes): for a few
    // seconds every refresh reads them again.
    for (const auto& a : Agenti::tutti())
        if (auto t = File::leggiRegolare(a.file)) File::scriviAtomico(a.file, *t);
    stampa("aggiorna(): the agents' files written just before (read every time)", misura(volte, [&] { c.aggiorna(); }), 1);
    c.aggiorna();
    stampa("applicaScelte(): four present agents linked again, with the refresh",
           misura(volte, [&] { c.applicaScelte(); }), 50);

    StatoCartelle cartelle;
    bool acceso = false;
    stampa("StatoCartelle::accendi(): the folder list written and read again", misura(volte, [&] {
               cartelle.accendi("documenti", acceso);
               acceso = !acceso;
           }),
           5);
    std::error_code ec;
    fs::remove_all(radice, ec);
    return 0;
}
