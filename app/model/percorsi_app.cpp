/*
 * Works out the app's paths once and hands them out, appends lines to the diary in the data
 * folder, and turns agent ids into display names. The first accessor called fills all five paths
 * under a lock, and annota finds its log through the same cache.
 */
#include "percorsi_app.h"

#include <chrono>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

#include "file.h"
#include "identita.h"
#include "percorsi.h"

namespace PercorsiApp {
namespace {

struct Globali {
    std::string dati, registro, progetti, hook, osservatore;
};

std::mutex blocco;
std::optional<Globali> globali;

const Globali& leggi() {
    std::lock_guard<std::mutex> g(blocco);
    if (!globali) {
        // Filled aside first, so an exception halfway leaves `globali` empty and the next call
        // tries again.
        Globali v;
        v.dati = Percorsi::dati();
        v.registro = v.dati + "/registro";
        v.progetti = Percorsi::cartellaProgetti();
        v.hook = Identita::programmaHook();
        v.osservatore = Identita::programmaOsservatore();
        globali = std::move(v);
    }
    // The reference outlives the lock and holds until dimenticaPerProve empties the cache.
    return *globali;
}

} // namespace

const std::string& cartellaDati() { return leggi().dati; }
const std::string& cartellaRegistro() { return leggi().registro; }
const std::string& cartellaProgetti() { return leggi().progetti; }
const std::string& programmaHook() { return leggi().hook; }
const std::string& programmaOsservatore() { return leggi().osservatore; }

void dimenticaPerProve() {
    std::lock_guard<std::mutex> g(blocco);
    globali.reset();
}

} // namespace PercorsiApp

void annota(const std::string& testo) {
    // The stamp is in UTC, so it is built from gmtime rather than the local formatter.
    std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm tm{};
    gmtime_r(&t, &tm);
    char stampo[32];
    std::strftime(stampo, sizeof stampo, "%Y-%m-%dT%H:%M:%SZ", &tm);
    // One line per call whatever the text holds: request texts come from the agents.
    std::string pulito = testo;
    // A line break becomes a space, while UTF-8 bytes from 0x80 up stay: without the cast a signed
    // char would make them negative and blank them too.
    for (char& c : pulito)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
    const std::string linea = std::string(stampo) + " " + pulito + "\n";
    const std::string file = PercorsiApp::cartellaDati() + "/app.log";
    // O_APPEND puts each write at the file's end, even with several writers; a failed open drops
    // the line silently.
    int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return;
    File::scriviTutto(fd, linea);
    ::close(fd);
}

std::string nomeAgente(const std::optional<std::string>& agente) {
    if (!agente) return "—";
    static const std::pair<const char*, const char*> nomi[] = {
        {"claude", "Claude Code"}, {"codex", "Codex"}, {"cursor", "Grok Build (ex Cursor)"},
        {"gemini", "Gemini CLI"},  {"antigravity", "Antigravity"}, {"sentora", "Sentora"}};
    for (const auto& [id, nome] : nomi)
        if (*agente == id) return nome;
    // An id missing from the table is shown as it is.
    return *agente;
}
