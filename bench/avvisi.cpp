// The deletion notices' 2 s check in-process, over a store of 1,000 cards (half yesterday, half
// today) and a day file of 20,000 agent lines: the idle check (no new card), the first check
// after a new card appears (every card parsed once), and the checks while new cards wait for
// their agent's next line (cards kept, lines read on from where they stopped, 10 new lines
// between two checks), five cards in turn. Medians in milliseconds.
// Usage: sentora-bench-avvisi [RUNS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "avviso_cancellazioni.h"
#include "json_file.h"
#include "orologio.h"
#include "percorsi.h"
#include "registrazione.h"
#include "schede_rete.h"

namespace {

using Cronometro = std::chrono::steady_clock;
namespace fs = std::filesystem;

double mediana(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void scrivi(const std::string& p, const std::string& t, bool aggiungi = false) {
    fs::create_directories(fs::path(p).parent_path());
    std::ofstream f(p, aggiungi ? std::ios::app : std::ios::trunc);
    f << t;
}

std::string scheda(const std::string& id, const std::string& progetto, int n) {
    Json copie = Json::array();
    for (int c = 0; c < 1 + n % 3; ++c)
        copie.push_back({{"originale", progetto + "/src/file" + std::to_string(n) + "_" + std::to_string(c) + ".ts"},
                         {"copia", "copia" + progetto + "/src/file" + std::to_string(n) + ".ts"},
                         {"tipo", "file"},
                         {"operazione", n % 4 == 0 ? "cancellazione" : "modifica"},
                         {"byte", 1234},
                         {"file", 1}});
    Json s = {{"id", id},           {"ts", Orologio::iso(false)},      {"agente", n % 2 ? "claude" : "codex"},
              {"strumento", "Bash"}, {"comando", "rm src/file" + std::to_string(n) + ".ts"},
              {"cwd", progetto},    {"copie", copie}};
    return s.dump(2);
}

std::string riga(int n, const std::string& progetto, Orologio::Istante quando) {
    Json j = {{"ts", Orologio::iso(quando, true)}, {"fonte", "agente"}, {"agente", n % 2 ? "claude" : "codex"},
              {"evento", "PostToolUse"}, {"strumento", "Bash"}, {"comando", "npm test -- --grep case" + std::to_string(n)},
              {"cwd", progetto}, {"file", Json::array({progetto + "/src/a.ts"})}, {"esito", "ok"}};
    return j.dump() + "\n";
}

} // namespace

int main(int argc, char** argv) {
    const int giri = argc > 1 ? std::max(5, std::atoi(argv[1])) : 200;
    char modello[] = "/tmp/sentora-bench-avvisi-XXXXXX";
    const std::string base = mkdtemp(modello);
    setenv("SENTORA_DATI", (base + "/dati").c_str(), 1);
    setenv("SENTORA_CASA", (base + "/casa").c_str(), 1);
    const std::string progetto = base + "/casa/Projects/app";
    fs::create_directories(progetto + "/src");

    const auto adesso = std::chrono::system_clock::now();
    const std::string giorni[] = {Registrazione::chiaveGiorno(Registrazione::giornoPrima(adesso)),
                                  Registrazione::chiaveGiorno(adesso)};
    for (int n = 0; n < 1000; ++n) {
        char nome[32];
        std::snprintf(nome, sizeof nome, "%02d%02d%02d-%06x", n / 60 % 24, n % 60, n % 60, n);
        const std::string id = giorni[n % 2] + "/" + nome;
        scrivi(Percorsi::rete() + "/" + id + "/scheda.json", scheda(id, progetto, n));
    }
    // The day so far: one line a second up to now.
    std::string righe;
    for (int n = 0; n < 20000; ++n) righe += riga(n, progetto, adesso - std::chrono::seconds(20000 - n));
    const std::string giornaliero = Registrazione::fileDelGiorno(adesso);
    scrivi(giornaliero, righe);

    OrologioFinto orologio(adesso);
    SchedeRete fonte;
    int inviate = 0;
    AvvisoCancellazioni::Servizi s;
    s.orologio = &orologio;
    s.fonte = &fonte;
    s.invia = [&](const AvvisoCancellazione&, const std::string&) { ++inviate; };
    s.annota = [](const std::string&) {};
    AvvisoCancellazioni avvisi(std::move(s));
    avvisi.avvia();

    auto misura = [&](auto&& passo) {
        auto t0 = Cronometro::now();
        passo();
        return std::chrono::duration<double, std::milli>(Cronometro::now() - t0).count();
    };

    std::vector<double> inattivo;
    for (int i = 0; i < giri; ++i) {
        orologio.avanza(std::chrono::seconds(2));
        inattivo.push_back(misura([&] { avvisi.controlla(); }));
    }

    // New cards whose command the agent has not logged yet: each waits up to 10 s, while the
    // agents go on logging other commands (10 lines between two checks).
    std::vector<double> primi, inAttesa;
    int scritte = 20000;
    for (int giro = 0; giro < 5; ++giro) {
        char nome[48]; // room for any int the format could be given
        std::snprintf(nome, sizeof nome, "2359%02d-fffff%d", giro, giro);
        const std::string nuova = giorni[1] + "/" + nome;
        scrivi(Percorsi::rete() + "/" + nuova + "/scheda.json", scheda(nuova, progetto, 4));
        orologio.avanza(std::chrono::seconds(2));
        avvisi.controlla(); // listed here
        orologio.avanza(std::chrono::seconds(2));
        primi.push_back(misura([&] { avvisi.controlla(); }));
        while (avvisi.inAttesa() == 1) {
            std::string nuove;
            for (int k = 0; k < 10; ++k) nuove += riga(scritte++, progetto, orologio.adesso());
            scrivi(giornaliero, nuove, true);
            orologio.avanza(std::chrono::milliseconds(200));
            inAttesa.push_back(misura([&] { avvisi.controlla(); }));
        }
    }
    const double primo = primi.empty() ? 0 : primi[0];

    std::printf("idle check (1,000 cards listed, none new): median %.3f ms over %zu checks (target <= 1 ms)\n",
                mediana(inattivo), inattivo.size());
    std::printf("first decision check of the first new card (1,000 cards parsed, 20,000 lines read once): %.1f ms\n",
                primo);
    std::printf("first decision check of a later new card: median %.3f ms\n",
                mediana(std::vector<double>(primi.begin() + 1, primi.end())));
    std::printf("check while a card waits (+10 lines each): median %.3f ms, max %.3f ms over %zu checks (target <= 20 ms)\n",
                mediana(inAttesa), inAttesa.empty() ? 0 : *std::max_element(inAttesa.begin(), inAttesa.end()),
                inAttesa.size());
    std::printf("cards held: %zu, card still pending: %zu, notices: %d\n", fonte.inMemoria(), avvisi.inAttesa(), inviate);
    fs::remove_all(base);
    return 0;
}
