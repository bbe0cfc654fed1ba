// The app's log model over a busy day: 100,000 lines (about 19 MB) of which 20,000 are agent
// lines, spread over today up to a minute ago.
//   genera <home> [raffica]  writes the day into <home>/dati/registro/<today>.jsonl; with
//                  "raffica" the same lines within one minute (a burst: an install under the
//                  observer), ending a minute ago
//   crescita <home>  the three correlation passes over days made in memory (the same lines)
//                  of 100,000, 300,000 and 1,000,000 events over ten hours, and of 100,000 and
//                  300,000 within one minute: how the time grows with the day
//   metro <home>   the yardstick: reading the day's file, and parsing each of its lines with
//                  simdjson, nothing kept
//   primo <home>   the live model's first pass in this fresh process: wall time, peak memory
//   primo-a-pezzi <home>  the same in 20 ms slices, as the app runs it: the longest slice
//   passi <home>   passes without and with new lines, the correlation passes over every event,
//                  a whole-day load, and an agent's last action (beside the whole-file scan the
//                  agent links used before, in the same run)
// The home's rules file is the shipped one (SENTORA_REGOLE), protection started yesterday.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <simdjson.h>
#include <sys/resource.h>
#include <vector>

#include "agenti.h"
#include "correlazione.h"
#include "file.h"
#include "giorni.h"
#include "json_file.h"
#include "orologio.h"
#include "percorsi.h"
#include "percorsi_app.h"
#include "registrazione.h"
#include "registro.h"
#include "testo.h"

namespace {

using namespace std::chrono;
using Orologio::Istante;

double ms(steady_clock::duration d) { return duration<double, std::milli>(d).count(); }

template <class F>
double cronometra(F f) {
    auto a = steady_clock::now();
    f();
    return ms(steady_clock::now() - a);
}

double mediana(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

long piccoMiB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024;
}

void prepara(const std::string& casa) {
    setenv("SENTORA_CASA", casa.c_str(), 1);
    setenv("SENTORA_DATI", (casa + "/dati").c_str(), 1);
    setenv("SENTORA_LINGUA", "it", 1);
    unsetenv("SENTORA_CARTELLA_PROGETTI");
}

std::string oggi() { return Registrazione::chiaveGiorno(system_clock::now()); }
std::string fileOggi(const std::string& casa) { return casa + "/dati/registro/" + oggi() + ".jsonl"; }

struct Generatore {
    std::string casa;
    std::mt19937 g{17};
    const char* agenti[4] = {"claude", "codex", "cursor", "claude"};
    const char* comandi[8] = {
        "git status --short && git diff --stat",
        "npm test -- --watch=false 2>&1 | tail -40",
        "cd build && cmake --build . -j8 --target server",
        "rm -rf build/cache && mkdir -p build/cache",
        "rg -n \\\"TODO|FIXME\\\" src tests --glob '!*.min.js'",
        "python3 -m pytest -q tests/test_api.py::test_login",
        "curl -s https://example.com/api/v1/status | jq .",
        "ls -la src/ && cat package.json | head -20",
    };
    const char* azioni[5] = {"modificato", "creato", "eliminato", "modificato", "rinominato-in"};

    std::string progetto(int i) { return casa + "/Projects/progetto-" + std::to_string(i % 20); }
    std::string percorso(int i) {
        return progetto(i) + "/src/modulo-" + std::to_string(i % 37) + "/file-" + std::to_string(i % 211) + ".ts";
    }

    std::string riga(Istante t, int i, bool agente, const char* agenteId = nullptr) {
        const std::string ts = Orologio::iso(t, true);
        if (!agente)
            return "{\"ts\":\"" + ts + "\",\"fonte\":\"file\",\"azione\":\"" + azioni[i % 5] + "\",\"percorso\":\"" +
                   percorso(i) + "\",\"cartella\":false}\n";
        const std::string chi = agenteId ? agenteId : agenti[i % 4];
        std::string r = "{\"ts\":\"" + ts + "\",\"fonte\":\"agente\",\"agente\":\"" + chi + "\",\"strumento\":\"";
        if (i % 3 == 0) {
            r += "Edit\",\"cwd\":\"" + progetto(i) + "\",\"esito\":\"ok\",\"evento\":\"PostToolUse\",\"file\":[\"" +
                 percorso(i) + "\",\"" + percorso(i + 1) + "\"]";
        } else {
            r += "Bash\",\"cwd\":\"" + progetto(i) + "\",\"esito\":\"" + (i % 50 == 1 ? "consentito" : "ok") +
                 "\",\"evento\":\"PostToolUse\",\"comando\":\"" + comandi[i % 8] + "\"";
        }
        return r + ",\"sessione\":\"3f2a9c1e-7b4d-4e0a-9c55-" + std::to_string(100000000 + i % 7) + "\"}\n";
    }
};

int genera(const std::string& casa, bool raffica) {
    prepara(casa);
    std::filesystem::create_directories(casa + "/dati/registro");
    for (int p = 0; p < 20; ++p) std::filesystem::create_directories(casa + "/Projects/progetto-" + std::to_string(p) + "/.git");
    // Protection started yesterday, so every line is judged against the protected folders.
    const double ieri = duration<double>((system_clock::now() - hours(30)).time_since_epoch()).count();
    File::scriviAtomico(casa + "/dati/cartelle-protette.json",
                        "{\"dal\":" + std::to_string(ieri) + ",\"spente\":[],\"aggiunte\":[]}");
    Generatore g{casa};
    const auto adesso = system_clock::now() - seconds(60);
    const auto mezzanotte = system_clock::from_time_t([] {
        time_t t = time(nullptr);
        tm p{};
        localtime_r(&t, &p);
        p.tm_hour = p.tm_min = p.tm_sec = 0;
        p.tm_isdst = -1;
        return mktime(&p);
    }());
    const auto inizio = std::max(mezzanotte + seconds(1), adesso - (raffica ? duration_cast<system_clock::duration>(seconds(59)) : duration_cast<system_clock::duration>(hours(10))));
    const int righe = 100000;
    const auto passo = (adesso - inizio) / righe;
    std::string testo;
    testo.reserve(20 << 20);
    for (int i = 0; i < righe; ++i) {
        const Istante t = inizio + passo * i;
        const bool agente = i % 5 == 0;
        // One agent acts only at the start of the day: its last action is far from the end.
        testo += g.riga(t, i, agente, agente && i < 500 ? "antigravity" : nullptr);
    }
    File::scriviAtomico(fileOggi(casa), testo);
    std::printf("day %s: %d lines, %.1f MB, %d agent lines, %s\n", oggi().c_str(), righe, testo.size() / 1e6, righe / 5,
                raffica ? "all within one minute" : "over the day");
    return 0;
}

int primo(const std::string& casa, bool aPezzi) {
    prepara(casa);
    Registro::Ambiente a;
    a.agentiCollegati = [] { return std::vector<std::string>{}; };
    Registro r(std::move(a));
    const std::clock_t cpu0 = std::clock();
    double piu = 0;
    int pezzi = 0;
    // In slices as the app's main thread runs it (20 ms each), or at once.
    double t = cronometra([&] {
        if (!aPezzi) {
            r.avvia();
            return;
        }
        bool fatto = false;
        while (!fatto) {
            piu = std::max(piu, cronometra([&] { fatto = r.avviaUnPezzo(milliseconds(20)); }));
            ++pezzi;
        }
    });
    const double cpu = 1000.0 * static_cast<double>(std::clock() - cpu0) / CLOCKS_PER_SEC;
    std::printf("first pass%s: %8.1f ms wall, %8.1f ms CPU, peak %ld MiB  (%zu events, %zu bytes read, %d to look at)\n",
                aPezzi ? " in slices" : "", t, cpu, piccoMiB(), r.eventi().size(), static_cast<size_t>(r.posizione()),
                r.quantiDaGuardare());
    if (aPezzi) std::printf("  %d slices of 20 ms asked, the longest %.1f ms (main thread held at most that long; target <= 50 ms)\n", pezzi, piu);
    return 0;
}

// What no model can go below: the file read whole, then every line parsed (CPU time, median of 5).
int metro(const std::string& casa) {
    prepara(casa);
    std::vector<double> lettura, analisi;
    size_t righe = 0;
    for (int giro = 0; giro < 5; ++giro) {
        std::optional<std::string> testo;
        lettura.push_back(cronometra([&] { testo = File::leggiRegolare(fileOggi(casa)); }));
        if (!testo) return 1;
        simdjson::dom::parser parser;
        std::string copia;
        analisi.push_back(cronometra([&] {
            righe = 0;
            size_t da = 0;
            while (da < testo->size()) {
                size_t a = testo->find('\n', da);
                if (a == std::string::npos) a = testo->size();
                copia.assign(*testo, da, a - da);
                copia.reserve(copia.size() + simdjson::SIMDJSON_PADDING);
                simdjson::dom::element e;
                if (parser.parse(copia.data(), copia.size(), false).get(e) == simdjson::SUCCESS) ++righe;
                da = a + 1;
            }
        }));
    }
    std::printf("yardstick: reading the file %.1f ms, parsing its %zu lines with simdjson %.1f ms (medians of 5)\n",
                mediana(lettura), righe, mediana(analisi));
    return 0;
}

// The agent links' last action as it was before the day files had one reader: the whole of
// today's file read, repaired and split, scanned from the end.
std::optional<Istante> ultimaAzionePrima(const std::string& id) {
    const std::string stretto = "\"agente\":\"" + id + "\"";
    for (auto giorno : {system_clock::now(), Registrazione::giornoPrima(system_clock::now())}) {
        auto testo = File::leggiRegolare(Registrazione::fileDelGiorno(giorno));
        if (!testo) continue;
        std::string t = Testo::utf8Valido(*testo);
        auto righe = Testo::dividi(t, '\n');
        for (auto it = righe.rbegin(); it != righe.rend(); ++it) {
            if (it->find(stretto) == std::string::npos) continue;
            auto j = JSONFile::analizza(*it);
            if (!j || !j->is_object()) continue;
            if (auto ts = JSONFile::testoDi(*j, "ts"))
                if (auto q = Orologio::leggiInternet(*ts, true)) return q;
        }
    }
    return std::nullopt;
}

int passi(const std::string& casa) {
    prepara(casa);
    Registro::Ambiente a;
    a.agentiCollegati = [] { return std::vector<std::string>{}; };
    Registro r(std::move(a));
    r.avvia();
    const size_t eventi = r.eventi().size();

    std::vector<double> vuoti;
    for (int i = 0; i < 200; ++i) vuoti.push_back(cronometra([&] { r.aggiorna(); }));
    std::printf("pass, no new bytes:   %8.3f ms median of 200 (day of %zu events)\n", mediana(vuoti), eventi);

    Generatore g{casa};
    std::vector<double> cento;
    int n = 200000;
    for (int giro = 0; giro < 20; ++giro) {
        std::string blocco;
        const auto t = system_clock::now();
        for (int i = 0; i < 100; ++i, ++n) blocco += g.riga(t - milliseconds(100 - i), n, n % 5 == 0);
        Registrazione::aggiungi(fileOggi(casa), blocco);
        cento.push_back(cronometra([&] { r.aggiorna(); }));
    }
    std::printf("pass, 100 new lines:  %8.3f ms median of 20 (day of %zu events)\n", mediana(cento), r.eventi().size());

    // The correlation passes over every event of the day, on copies without marks.
    std::vector<Evento> base = r.eventi();
    for (auto& e : base) {
        e.attribuito.reset();
        e.certo = e.consentitaPrima = e.sostituito = false;
    }
    std::vector<size_t> tutti(base.size());
    for (size_t i = 0; i < tutti.size(); ++i) tutti[i] = i;
    std::vector<double> corr, piega, piegaIndici;
    for (int giro = 0; giro < 5; ++giro) {
        auto v = base;
        corr.push_back(cronometra([&] { correla(v, tutti, r.regole()); }));
        piega.push_back(cronometra([&] { auto f = raggruppaEliminazioni(v); (void)f.size(); }));
        piegaIndici.push_back(cronometra([&] { auto f = piegaEliminazioni(v, tutti); (void)f.size(); }));
    }
    std::printf("correlation, 3 passes:%8.1f ms median of 5 over %zu events (target <= 100 ms)\n", mediana(corr), base.size());
    std::printf("folding by position:  %8.1f ms (target <= 20 ms); into a list of copied events %.1f ms\n",
                mediana(piegaIndici), mediana(piega));

    std::vector<double> giorno;
    size_t caricati = 0;
    for (int giro = 0; giro < 3; ++giro)
        giorno.push_back(cronometra([&] { caricati = caricaGiorno(oggi(), r.regole()).size(); }));
    std::printf("whole day loaded:     %8.1f ms median of 3 (%zu events; target <= 300 ms)\n", mediana(giorno), caricati);

    const auto dimensione = std::filesystem::file_size(fileOggi(casa));
    for (const char* id : {"claude", "antigravity", "gemini"}) {
        std::vector<double> ora, prima, vivo;
        std::optional<Istante> x, y, z;
        for (int giro = 0; giro < 5; ++giro) {
            ora.push_back(cronometra([&] { x = Agenti::ultimaAzione(id); }));
            prima.push_back(cronometra([&] { y = ultimaAzionePrima(id); }));
            vivo.push_back(cronometra([&] { z = r.ultimaAzione(id); }));
        }
        std::printf("last action %-11s  live model %6.3f ms, core's backward search %7.2f ms (whole-file scan: %7.1f ms) "
                    "same answer: %s; day of %.1f MB\n",
                    id, mediana(vivo), mediana(ora), mediana(prima), x == y && y == z ? "yes" : "NO", dimensione / 1e6);
    }
    return 0;
}

// The correlation of days of growing size, made in memory from the same lines as the day
// file (parsed before the clock starts): over every position at once, as a past day is loaded;
// the thread's CPU time, least of several runs.
int crescita(const std::string& casa) {
    prepara(casa);
    Registro::Ambiente a;
    a.agentiCollegati = [] { return std::vector<std::string>{}; };
    Registro r(std::move(a));
    Generatore g{casa};
    MemoriaLettura memoria;
    const auto fine = system_clock::now() - seconds(60);
    auto giorno = [&](int righe, system_clock::duration durata) {
        std::vector<Evento> v;
        v.reserve(static_cast<size_t>(righe));
        const auto passo = durata / righe;
        for (int i = 0; i < righe; ++i) {
            const std::string riga = g.riga(fine - durata + passo * i, i, i % 5 == 0, nullptr);
            if (auto e = leggiRiga(std::string_view(riga).substr(0, riga.size() - 1), i, r.regole(), &memoria))
                v.push_back(std::move(*e));
        }
        ordinaPerTempo(v);
        return v;
    };
    auto misura = [&](int righe, system_clock::duration durata, int giri) {
        const std::vector<Evento> base = giorno(righe, durata);
        std::vector<size_t> tutti(base.size());
        for (size_t i = 0; i < tutti.size(); ++i) tutti[i] = i;
        // The thread's CPU time, the least of the runs: on a shared machine the wall time also
        // holds the waits for a CPU, and the least run is the one least disturbed.
        double t = INFINITY;
        for (int k = 0; k < giri; ++k) {
            auto v = base;
            timespec a{}, b{};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &a);
            correla(v, tutti, r.regole());
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &b);
            t = std::min(t, (b.tv_sec - a.tv_sec) * 1e3 + (b.tv_nsec - a.tv_nsec) / 1e6);
        }
        return t;
    };
    const auto dieciOre = duration_cast<system_clock::duration>(hours(10));
    const auto minuto = duration_cast<system_clock::duration>(seconds(59));
    double t100 = 0, t1000 = 0;
    for (int righe : {100000, 300000, 1000000}) {
        const double t = misura(righe, dieciOre, righe >= 1000000 ? 3 : 5);
        if (righe == 100000) t100 = t;
        if (righe == 1000000) t1000 = t;
        std::printf("correlation, day of %7d lines over 10 h:      %8.1f ms CPU (%.2f ms per 10,000 lines)\n", righe, t,
                    t / righe * 10000);
    }
    std::printf("  growth from 100,000 to 1,000,000 lines: exponent %.2f (1 = linear)\n", std::log10(t1000 / t100));
    for (int righe : {100000, 300000}) {
        const double t = misura(righe, minuto, 3);
        std::printf("correlation, day of %7d lines within 1 minute: %8.1f ms CPU (%.2f ms per 10,000 lines)\n", righe, t,
                    t / righe * 10000);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s genera|metro|primo|primo-a-pezzi|passi|crescita HOME [raffica]\n", argv[0]);
        return 2;
    }
    const std::string modo = argv[1], casa = argv[2];
    if (modo == "genera") return genera(casa, argc > 3 && std::string(argv[3]) == "raffica");
    if (modo == "crescita") return crescita(casa);
    if (modo == "metro") return metro(casa);
    if (modo == "primo") return primo(casa, false);
    if (modo == "primo-a-pezzi") return primo(casa, true);
    if (modo == "passi") return passi(casa);
    return 2;
}
