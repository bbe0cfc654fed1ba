// Compiled into every test program: before anything else runs, the home and the XDG folders
// point into a fresh temporary folder, so a test that sets no home of its own still never reads
// the account's settings (a language saved there, say) nor writes into its home. A test that
// needs a home of its own (Prova::Casa, a desktop, an at-risk home) sets it on top as before.
// The account's home and cache stay known under SENTORA_PROVA_HOME_VERA and
// SENTORA_PROVA_CACHE_VERA for the two places meant to outlive a run: the folder outside the
// temporary ones that an at-risk home may need, and the cache of the installed agents.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include <unistd.h>

#include "supporto.h"

namespace {

constexpr const char* kSegno = "SENTORA_PROVA_CASA_PROCESSO";

class CasaDiProcesso {
public:
    CasaDiProcesso() {
        // A test program started by a test program (a death test runs itself again) keeps the
        // home it was given: the first one made it and removes it.
        if (const char* c = std::getenv(kSegno); c && *c && std::filesystem::is_directory(c)) return;
        try {
            cartella_ = std::make_unique<Prova::CartellaTemporanea>();
        } catch (const std::exception& e) {
            // Without a folder of its own no test may run on the account's home.
            std::fprintf(stderr, "sentora tests: no throw-away home: %s\n", e.what());
            std::_Exit(1);
        }
        autore_ = ::getpid();
        if (const char* h = std::getenv("HOME"); h && *h) ::setenv("SENTORA_PROVA_HOME_VERA", h, 0);
        if (const char* c = std::getenv("XDG_CACHE_HOME"); c && *c) ::setenv("SENTORA_PROVA_CACHE_VERA", c, 0);
        const std::string casa = *cartella_ / "casa";
        std::error_code ec;
        for (const char* sotto : {"/.config", "/.local/share", "/.cache", "/.local/state"})
            std::filesystem::create_directories(casa + sotto, ec);
        ::setenv(kSegno, cartella_->percorso().c_str(), 1);
        ::setenv("HOME", casa.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (casa + "/.config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (casa + "/.local/share").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (casa + "/.cache").c_str(), 1);
        ::setenv("XDG_STATE_HOME", (casa + "/.local/state").c_str(), 1);
    }

    ~CasaDiProcesso() {
        // Only the process that made it removes it: a forked child that exits leaves it in place.
        if (cartella_ && ::getpid() != autore_) (void)cartella_.release();
    }

    CasaDiProcesso(const CasaDiProcesso&) = delete;
    CasaDiProcesso& operator=(const CasaDiProcesso&) = delete;

private:
    std::unique_ptr<Prova::CartellaTemporanea> cartella_;
    pid_t autore_ = 0;
};

// First among the program's own objects, so none of them sees the account's home.
__attribute__((init_priority(101))) CasaDiProcesso casaDiProcesso;

} // namespace
