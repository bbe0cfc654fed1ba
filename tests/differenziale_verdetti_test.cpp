// The differential table of the command check: every command of tests/fixtures/differenziale.jsonl
// (the everyday agent commands, the commands of the core tests' tables, and commands joined from
// them, some of thousands of characters) judged in a sandbox home and compared with the verdict
// recorded for it: the reason ("motivo", null when nothing is asked), the targets and the
// protected folders. Every difference is listed, not only the first.
//
// To record today's verdicts (after a change that means to move them, say why in the commit):
//     SENTORA_RIGENERA=1 build/tests/differenziale_verdetti_test
// rewrites the fixture in the source tree and lists what moved. The commands come from
// scripts/corpus-differenziale.py: run again, it adds the commands the tests gained since (rows
// without a verdict until recorded) and leaves the recorded rows as they are.
//
// The sandbox and the placeholders of the commands: tests/differenziale_sandbox.h.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <sstream>

#include "controllo.h"
#include "differenziale_sandbox.h"

using namespace Differenziale;

TEST(DifferenzialeVerdetti, OgniComandoHaIlVerdettoRegistrato) {
    std::vector<Json> righe = Differenziale::righe();
    ASSERT_FALSE(righe.empty());
    const bool rigenera = Percorsi::variabile("SENTORA_RIGENERA").value_or("") == "1";

    Sandbox sandbox;
    const Differenziale::Giudice giudice = [](const Azione& a) { return Controllo::valuta(a); };
    std::ostringstream differenze, nuovo;
    size_t diverse = 0, senzaVerdetto = 0;
    std::map<std::string, size_t> perMotivo;
    std::vector<std::pair<double, std::string>> tempi;
    const auto inizio = std::chrono::steady_clock::now();
    for (Json& r : righe) {
        const std::string id = r.value("id", "?"), comando = r["command"].get<std::string>();
        const auto t0 = std::chrono::steady_clock::now();
        Json oggi = verdetto(sandbox, giudice, comando, r.value("cwd", "project"));
        tempi.emplace_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count(), id);
        ++perMotivo[oggi["motivo"].is_null() ? "(unasked)" : oggi["motivo"].get<std::string>()];

        if (!r.contains("motivo")) {
            ++senzaVerdetto;
        } else {
            Json prima = Differenziale::registrato(r);
            if (prima != oggi) {
                ++diverse;
                differenze << "  " << id << ": " << breve(comando) << "\n      was: " << come(prima)
                           << "\n      now: " << come(oggi) << "\n";
            }
        }
        Json fuori{{"id", id}, {"command", comando}, {"cwd", r.value("cwd", "project")}};
        for (auto it = oggi.begin(); it != oggi.end(); ++it) fuori[it.key()] = it.value();
        nuovo << fuori.dump() << "\n";
    }
    const double totale = std::chrono::duration<double>(std::chrono::steady_clock::now() - inizio).count();

    std::sort(tempi.rbegin(), tempi.rend());
    std::ostringstream sommario;
    sommario << righe.size() << " commands in " << totale << " s; slowest:";
    for (size_t i = 0; i < std::min<size_t>(3, tempi.size()); ++i)
        sommario << " " << tempi[i].second << " (" << tempi[i].first << " ms)";
    sommario << "\n";
    for (const auto& [motivo, n] : perMotivo) sommario << "  " << n << "  " << motivo << "\n";
    std::cout << sommario.str();

    if (rigenera) {
        std::ofstream f(fileCorpus, std::ios::trunc);
        f << nuovo.str();
        ASSERT_TRUE(f.good()) << "cannot write " << fileCorpus;
        std::cout << "recorded today's verdicts in " << fileCorpus << "; " << senzaVerdetto << " new, " << diverse
                  << " moved:\n"
                  << differenze.str();
        return;
    }
    EXPECT_EQ(senzaVerdetto, 0u) << "rows without a recorded verdict: run with SENTORA_RIGENERA=1";
    EXPECT_EQ(diverse, 0u) << diverse << " verdicts differ from the recorded ones (id: command, was, now):\n"
                           << differenze.str();
}
