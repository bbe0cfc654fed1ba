// The protected-folder caches seen from two threads: the app reads a past day's reasons on a
// worker while the main thread reads today's. Each thread's list stays whole while the settings
// change under both.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "cartelle_protette.h"
#include "cartelle_prova.h"

namespace {

TEST(CartelleDueThread, OgniThreadVedeUnElencoIntero) {
    Prova::Casa casa;
    const std::string h = casa.casa();
    ProvaCartelle::creaCartella(h + "/Projects/a");
    const std::size_t base = CartelleProtette::elencoInCache().size();

    std::atomic<bool> fine{false};
    std::atomic<long> letture{0}, storte{0};
    auto leggi = [&] {
        while (!fine) {
            // A reference into this thread's cache: read all of it while the other thread
            // replaces its own.
            const auto& elenco = CartelleProtette::elencoInCache();
            std::size_t aggiunte = 0;
            for (const CartellaProtetta& c : elenco) aggiunte += c.aggiunta ? 1 : 0;
            if (elenco.size() != base + aggiunte || elenco.size() < base) ++storte;
            ++letture;
        }
    };
    std::thread lavoratore(leggi);
    for (int i = 0; i < 600; ++i) {
        const std::string cartella = h + "/Projects/a/c" + std::to_string(i % 7);
        if (i % 2 == 0)
            CartelleProtette::aggiungi(cartella);
        else
            CartelleProtette::togli(Percorsi::normale(h + "/Projects/a/c" + std::to_string((i - 1) % 7)));
        const auto& mio = CartelleProtette::elencoInCache();
        EXPECT_GE(mio.size(), base);
    }
    fine = true;
    lavoratore.join();
    EXPECT_GT(letture.load(), 0);
    EXPECT_EQ(storte.load(), 0);
}

} // namespace
