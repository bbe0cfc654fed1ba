// Robustness: the whole app on the headless desktop (real X server, window manager, tray, fake
// notification service), driven by random keys, clicks, wheel turns, resizes, language switches
// and closings over every window it opens (tests/scosse/scosse.cpp), from a fixed seed. It must
// not crash, print no sanitizer report, and its event loop must never stall for a second (the time
// its thread spent ready but kept off the processors by a loaded machine aside).
//
// The same test makes the long run of scripts/scosse.sh: SENTORA_SCOSSE_SECONDI and
// SENTORA_SCOSSE_SEME change the length and the seed, SENTORA_SCOSSE_PROGRAMMA runs another build
// of the driver (the one built with AddressSanitizer and UBSan), SENTORA_SCOSSE_RISULTATO copies the
// report there. Built with SENTORA_SANITIZE, the suite's own driver runs under the sanitizers.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include <nlohmann/json.hpp>

#include "scrivania.h"
#include "supporto.h"

namespace fs = std::filesystem;

namespace {

std::string variabile(const char* nome, const std::string& predefinito) {
    const char* v = std::getenv(nome);
    return v && *v ? std::string(v) : predefinito;
}

// The lines of a sanitizer's report, or of a crash, in the app's output.
std::vector<std::string> segnalazioni(const std::string& uscita) {
    std::vector<std::string> r;
    for (const auto& riga : Prova::righe(uscita))
        for (const char* segno : {"AddressSanitizer", "LeakSanitizer", "runtime error:", "SUMMARY: ", "Segmentation fault"})
            if (riga.find(segno) != std::string::npos) {
                r.push_back(riga);
                break;
            }
    return r;
}

// Where a process that should have ended is: every thread's stack, as the debugger sees it.
std::string dovE(pid_t pid, const std::string& cartella) {
    const std::string pile = cartella + "/pile.txt";
    const std::string comando = "timeout 60 gdb -q -batch -p " + std::to_string(pid) +
                                " -ex 'thread apply all bt 30' >" + pile + " 2>&1";
    if (std::system(comando.c_str()) != 0) return "(no stacks: " + Prova::leggi(pile) + ")";
    return Prova::leggi(pile);
}

TEST(Scosse, LentaOgniFinestraReggeTastiEClicACaso) {
    const int secondi = std::stoi(variabile("SENTORA_SCOSSE_SECONDI", "100"));
    const std::string seme = variabile("SENTORA_SCOSSE_SEME", "36");
    const std::string programma = variabile("SENTORA_SCOSSE_PROGRAMMA", SENTORA_SCOSSE_PATH);

    Prova::Scrivania s;
    Prova::BundleDiProva b(s.cartella());
    // The bundle's app is the driven one; the hook, the resources and the stubbed observer stay.
    fs::copy_file(programma, b.app(), fs::copy_options::overwrite_existing);
    const std::string base = s.cartella();
    Prova::EventiApp eventi(base + "/eventi.jsonl");
    auto env = Prova::variabiliApp(s.ambiente(), base, eventi.file());
    const std::string rapporto = base + "/rapporto.json";
    env["SENTORA_SCOSSE_SEME"] = seme;
    env["SENTORA_SCOSSE_SECONDI"] = std::to_string(secondi);
    env["SENTORA_SCOSSE_RAPPORTO"] = rapporto;
    env["SENTORA_PROVA_ATTESA"] = "20";
    // A report stops the run at once; leaks at exit belong to the libraries' caches, not to a run.
    env["ASAN_OPTIONS"] = "detect_leaks=0:abort_on_error=0:halt_on_error=1";
    env["UBSAN_OPTIONS"] = "halt_on_error=1:print_stacktrace=1";
    fs::create_directories(base + "/casa/Projects/scosse");
    // Setup complete, the question about update checks not yet answered: it comes up too.
    Prova::scriviFile(base + "/casa/.config/it.vandrel.sentora.ini", "[General]\nconfigurazioneCompletata=true\n");

    const std::string uscita = base + "/app.out";
    Prova::Processo app(b.app(), {}, env, uscita);
    // Sanitizers make the app several times slower: the limit is generous, the run's own length
    // is what counts.
    const auto fine = app.attendi((secondi + 120) * 1000);
    const auto rilevate = segnalazioni(uscita);
    EXPECT_TRUE(rilevate.empty()) << Prova::leggi(uscita);
    ASSERT_TRUE(fine) << "the app is still running after " << secondi + 120 << " s; where it is:\n"
                      << dovE(app.pid(), base) << "\nthe diary:\n" << Prova::leggi(base + "/dati/app.log")
                      << "\nits output:\n" << Prova::leggi(uscita);
    ASSERT_EQ(*fine, 0) << "ended with status " << *fine << "\n" << Prova::leggi(uscita);
    ASSERT_TRUE(fs::exists(rapporto)) << "ended before its report; the diary:\n" << Prova::leggi(base + "/dati/app.log");
    const auto r = nlohmann::json::parse(Prova::leggi(rapporto));
    std::cout << "scosse: " << r.dump() << std::endl;
    if (const char* copia = std::getenv("SENTORA_SCOSSE_RISULTATO"); copia && *copia)
        Prova::scriviFile(copia, r.dump() + "\n");

    EXPECT_LT(r["stallMassimoMs"].get<long long>(), 1000)
        << "worst stall after: " << r["stallPeggiore"] << "; with the waits for a CPU: " << r["stallMassimoLordoMs"];
    EXPECT_EQ(r["stallOltre1s"].get<long long>(), 0);
    // Every window was driven, not only opened.
    const auto viste = r["finestre"].get<std::vector<std::string>>();
    for (const char* f : {"conferma", "benvenuto", "impostazioni", "rete", "cronologia", "popover",
                          "aggiornamenti", "domandaDisinstalla"})
        EXPECT_NE(std::find(viste.begin(), viste.end(), f), viste.end()) << f << " never on screen: " << r.dump();
    EXPECT_GT(r["eventi"].get<long long>(), secondi * 10LL) << r.dump();
}

} // namespace
