// The keeper's decisions after its app ended: quit, no desktop and a stop asked of the keeper end
// it with the app's status; a crash or a kill starts the app again, sooner after a long run,
// later and later when it keeps crashing at once, and says so in one diary line.
#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <string>
#include <sys/wait.h>

#include "guardiano.h"

namespace {

// waitpid's status of a child that exited with `codice` or was ended by `segnale`.
int uscito(int codice) { return (codice & 0xff) << 8; }
int segnalato(int segnale) { return segnale & 0x7f; }

TEST(Guardiano, DecideDallaFineDellApp) {
    struct Caso {
        const char* nome;
        int stato;
        long long vissutoMs;
        bool fermato;
        int attesaPrecedente;
        std::optional<int> esci;
        int attesa;
        std::string diario;
    };
    for (const Caso& c : {
             Caso{"uscita", uscito(0), 5000, false, 0, 0, 0, ""},
             Caso{"niente desktop", uscito(1), 300, false, 4000, 1, 0, ""},
             Caso{"SIGTERM passato", segnalato(SIGTERM), 500, true, 0, 128 + SIGTERM, 0, ""},
             Caso{"stato dopo lo stop", uscito(3), 500, true, 0, 3, 0, ""},
             Caso{"crash", segnalato(SIGSEGV), 12000, false, 0, std::nullopt, 1000,
                  "arresto anomalo dell'app (per il segnale SIGSEGV, dopo 12 s): riavvio tra 1 s"},
             Caso{"crash di nuovo presto", segnalato(SIGABRT), 2500, false, 1000, std::nullopt, 2000,
                  "arresto anomalo dell'app (per il segnale SIGABRT, dopo 2 s): riavvio tra 2 s"},
             Caso{"al massimo un minuto", segnalato(SIGSEGV), 100, false, 40000, std::nullopt, 60000,
                  "arresto anomalo dell'app (per il segnale SIGSEGV, dopo 0 s): riavvio tra 60 s"},
             Caso{"dopo una lunga vita di nuovo presto", segnalato(SIGBUS), 3600000, false, 60000, std::nullopt, 1000,
                  "arresto anomalo dell'app (per il segnale SIGBUS, dopo 3600 s): riavvio tra 1 s"},
             Caso{"ucciso da un altro", segnalato(SIGKILL), 70000, false, 0, std::nullopt, 1000,
                  "arresto anomalo dell'app (per il segnale SIGKILL, dopo 70 s): riavvio tra 1 s"},
             // Asked by the app (another language): at once, and the next crash waits from the start.
             Caso{"riavvio chiesto", uscito(Guardiano::statoRiavvio), 500, false, 8000, std::nullopt, 0,
                  "riavvio chiesto dall'app"},
             Caso{"riavvio chiesto dopo lo stop", uscito(Guardiano::statoRiavvio), 500, true, 0, Guardiano::statoRiavvio, 0, ""},
             Caso{"stato strano", uscito(3), 70000, false, 0, std::nullopt, 1000,
                  "arresto anomalo dell'app (con lo stato 3, dopo 70 s): riavvio tra 1 s"},
             Caso{"segnale senza nome", segnalato(40), 70000, false, 0, std::nullopt, 1000,
                  "arresto anomalo dell'app (per il segnale 40, dopo 70 s): riavvio tra 1 s"},
         }) {
        const Guardiano::Decisione d = Guardiano::decidi(c.stato, c.vissutoMs, c.fermato, c.attesaPrecedente);
        EXPECT_EQ(d.esci, c.esci) << c.nome;
        if (!c.esci) {
            EXPECT_EQ(d.attesaMs, c.attesa) << c.nome;
        }
        EXPECT_EQ(d.diario, c.diario) << c.nome;
    }
}

} // namespace
