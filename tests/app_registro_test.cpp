// The live model of today's log, driven by a clock moved by hand over a real day file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>

#include "agenti.h"
#include "correlazione.h"
#include "giorni.h"
#include "percorsi_app.h"
#include "registro.h"
#include "supporto.h"

namespace {

using namespace std::chrono;

const bool inUtc = [] {
    ::setenv("TZ", "UTC", 1);
    tzset();
    return true;
}();

Orologio::Istante ora(const char* iso) {
    Orologio::Istante t;
    EXPECT_TRUE(Orologio::leggiIso(iso, t)) << iso;
    return t;
}

std::string ts(Orologio::Istante t) { return Orologio::iso(t, true); }

std::string agente(Orologio::Istante t, const std::string& comando, const std::string& progetto = "/p/app") {
    return R"({"ts":")" + ts(t) + R"(","fonte":"agente","agente":"claude","strumento":"Bash","comando":")" + comando +
           R"(","cwd":")" + progetto + R"(","esito":"ok"})" + "\n";
}
std::string file(Orologio::Istante t, const std::string& azione, const std::string& percorso) {
    return R"({"ts":")" + ts(t) + R"(","fonte":"file","azione":")" + azione + R"(","percorso":")" + percorso +
           R"(","cartella":false})" + "\n";
}

class RegistroTest : public ::testing::Test {
protected:
    Prova::CartellaTemporanea cartella;
    Prova::Ambiente ambiente{{{"SENTORA_DATI", cartella / "dati"}, {"SENTORA_CASA", cartella / "casa"}}};
    OrologioFinto orologio{ora("2026-05-04T10:00:00.000Z")};
    std::optional<double> visti;
    std::vector<double> scritti;
    std::vector<std::vector<Evento>> chiamate;
    std::vector<unsigned> cambi;
    int stati = 0;
    std::unique_ptr<Registro> r;

    void SetUp() override {
        PercorsiApp::dimenticaPerProve();
        std::filesystem::create_directories(cartella / "registro");
    }
    void TearDown() override { PercorsiApp::dimenticaPerProve(); }

    Registro& crea(std::optional<Regole> regole = Regole{}) {
        Registro::Ambiente a;
        a.orologio = &orologio;
        a.cartella = cartella / "registro";
        a.regole = std::move(regole);
        a.leggiVisti = [this] { return visti; };
        a.scriviVisti = [this](double s) { scritti.push_back(s); };
        a.agentiCollegati = [this] {
            ++stati;
            return std::vector<std::string>{"claude"};
        };
        r = std::make_unique<Registro>(std::move(a));
        r->suNuoviEventi = [this](const std::vector<Evento>& v) { chiamate.push_back(v); };
        r->suCambio = [this](unsigned c) { cambi.push_back(c); };
        return *r;
    }
    std::string giorno(const std::string& chiave) { return cartella / ("registro/" + chiave + ".jsonl"); }
    void scrivi(const std::string& testo, const std::string& chiave = "2026-05-04") {
        ASSERT_TRUE(Registrazione::aggiungi(giorno(chiave), testo));
    }
    void dopo(double secondi) {
        orologio.avanza(duration_cast<milliseconds>(duration<double>(secondi)));
        r->battito();
    }
    static std::vector<long long> ids(const std::vector<Evento>& v) {
        std::vector<long long> r;
        for (const auto& e : v) r.push_back(e.id);
        return r;
    }
};

} // namespace

TEST_F(RegistroTest, PrimoPassaggioSenzaRichiamiEIdUnoPerRigaNonVuota) {
    const auto t = orologio.adesso();
    scrivi(agente(t - seconds(30), "ls") + "\n\n" + "rotta\n" + file(t - seconds(40), "creato", "/p/app/a") +
           file(t - seconds(29), "eliminato", "/p/app/b"));
    auto& reg = crea();
    EXPECT_FALSE(reg.avviato());
    reg.avvia();
    EXPECT_TRUE(reg.avviato());
    EXPECT_TRUE(chiamate.empty()); // what was logged before the start is never called back
    EXPECT_EQ(ids(reg.eventi()), (std::vector<long long>{2, 0, 3}));
    EXPECT_EQ(reg.eventi()[2].attribuito, "claude"); // everything correlated on the first pass
    EXPECT_EQ(reg.giorno(), "2026-05-04");
    EXPECT_EQ(reg.agentiCollegati(), std::vector<std::string>{"claude"});
    EXPECT_EQ(reg.azioniAgenti(), 1);
    EXPECT_EQ(reg.eliminati(), 1);
    EXPECT_EQ(reg.daGuardare().size(), 1u);
    EXPECT_TRUE(reg.eliminazioniInAttesa().empty());
    reg.avvia(); // once only
    EXPECT_EQ(reg.eventi().size(), 3u);
    ASSERT_FALSE(cambi.empty());
    EXPECT_TRUE(cambi.front() & Registro::cambioEventi);
}

TEST_F(RegistroTest, RigaSpezzataLettaUnaVoltaNelPassaggioDelSuoACapo) {
    auto& reg = crea();
    reg.avvia(); // today's file does not exist yet
    EXPECT_TRUE(reg.eventi().empty());
    const std::string riga = agente(orologio.adesso(), "make");
    scrivi(riga.substr(0, 40));
    dopo(2);
    EXPECT_TRUE(reg.eventi().empty());
    EXPECT_TRUE(chiamate.empty());
    scrivi(riga.substr(40) + "\n" + agente(orologio.adesso(), "ls").substr(0, 10));
    dopo(2);
    ASSERT_EQ(reg.eventi().size(), 1u);
    EXPECT_EQ(reg.eventi()[0].comando, "make");
    EXPECT_EQ(reg.eventi()[0].id, 0);
    ASSERT_EQ(chiamate.size(), 1u);
    EXPECT_EQ(ids(chiamate[0]), std::vector<long long>{0});
    // Nothing new: the callback still hears once per pass with new lines only.
    dopo(2);
    EXPECT_EQ(chiamate.size(), 1u);
    // A pass whose only line makes no event calls nobody.
    scrivi("rotta\n");
    dopo(2);
    EXPECT_EQ(chiamate.size(), 1u);
    EXPECT_EQ(reg.posizione(), std::filesystem::file_size(giorno("2026-05-04")));
}

TEST_F(RegistroTest, BattitoOgniDueSecondiEStatoOgniTrenta) {
    auto& reg = crea();
    reg.avvia();
    EXPECT_EQ(stati, 1);
    scrivi(agente(orologio.adesso(), "ls"));
    dopo(1);
    EXPECT_TRUE(reg.eventi().empty()); // 1 s: no pass yet
    dopo(1);
    EXPECT_EQ(reg.eventi().size(), 1u);
    for (int i = 0; i < 13; ++i) dopo(2);
    EXPECT_EQ(stati, 1);
    dopo(2); // 30 s since the first status
    EXPECT_EQ(stati, 2);
    // A callback that spins the loop (a dialog) and fires the timer again is not re-entered.
    int dentro = 0;
    reg.suNuoviEventi = [&](const std::vector<Evento>&) {
        ++dentro;
        orologio.avanza(seconds(3));
        reg.battito();
        reg.aggiorna();
    };
    scrivi(agente(orologio.adesso(), "a") );
    dopo(2);
    EXPECT_EQ(dentro, 1);
    EXPECT_EQ(reg.eventi().size(), 2u);
}

TEST_F(RegistroTest, EliminazioniTrattenuteSeiSecondiERilasciateSeNonSostituite) {
    auto& reg = crea();
    reg.avvia();
    const auto t = orologio.adesso();
    scrivi(agente(t, "rm a b") + file(t, "eliminato", "/p/app/a") + file(t, "eliminato", "/p/app/b"));
    dopo(2);
    ASSERT_EQ(chiamate.size(), 1u);
    EXPECT_EQ(ids(chiamate[0]), std::vector<long long>{0}); // the deletions are held
    EXPECT_EQ(reg.eliminazioniInAttesa(), (std::vector<long long>{1, 2}));
    scrivi(file(t + seconds(5), "creato", "/p/app/b")); // b was only replaced
    dopo(2);
    ASSERT_EQ(chiamate.size(), 2u);
    ASSERT_EQ(chiamate[1].size(), 1u);
    EXPECT_EQ(chiamate[1][0].azione, "creato");
    EXPECT_EQ(reg.eliminazioniInAttesa(), (std::vector<long long>{1, 2}));
    dopo(1.9); // t + 5.9 s: the timer fired a little early, still held
    EXPECT_EQ(chiamate.size(), 2u);
    EXPECT_EQ(reg.eliminazioniInAttesa(), (std::vector<long long>{1, 2}));
    dopo(2); // t + 7.9 s
    ASSERT_EQ(chiamate.size(), 3u);
    ASSERT_EQ(chiamate[2].size(), 1u);
    EXPECT_EQ(chiamate[2][0].percorso, "/p/app/a");
    EXPECT_EQ(chiamate[2][0].attribuito, "claude");
    EXPECT_TRUE(reg.eliminazioniInAttesa().empty());
    dopo(10);
    EXPECT_EQ(chiamate.size(), 3u);

    // Read when already 6 s old: passed on in the same pass, in a second call.
    scrivi(file(orologio.adesso() - seconds(7), "eliminato", "/p/app/c"));
    dopo(2);
    ASSERT_EQ(chiamate.size(), 5u);
    EXPECT_TRUE(chiamate[3].empty());
    ASSERT_EQ(chiamate[4].size(), 1u);
    EXPECT_EQ(chiamate[4][0].percorso, "/p/app/c");
}

TEST_F(RegistroTest, RigaTardivaFuoriDallaFinestraNonCorrelata) {
    auto& reg = crea();
    reg.avvia();
    const auto t = orologio.adesso();
    scrivi(agente(t - seconds(90), "rm x"));
    dopo(2);
    // Logged 92 s after it happened: the action is there, but nothing is linked to it any more.
    scrivi(file(t - seconds(88), "creato", "/p/app/x") + file(t + seconds(1), "creato", "/p/app/y") +
           agente(t + seconds(1), "touch y"));
    dopo(2);
    ASSERT_EQ(reg.eventi().size(), 4u);
    EXPECT_EQ(reg.eventi()[1].percorso, "/p/app/x");
    EXPECT_FALSE(reg.eventi()[1].attribuito);
    EXPECT_EQ(reg.eventi()[2].percorso, "/p/app/y");
    EXPECT_EQ(reg.eventi()[2].attribuito, "claude");
}

TEST_F(RegistroTest, MezzanotteLeggeIlVecchioFileFinoInFondoPoiRicomincia) {
    orologio = OrologioFinto(ora("2026-05-04T23:59:50.000Z"));
    auto& reg = crea();
    scrivi(agente(orologio.adesso() - seconds(5), "prima"));
    reg.avvia();
    ASSERT_EQ(reg.eventi().size(), 1u);
    const auto t = orologio.adesso();
    scrivi(agente(t + seconds(9), "rischio alle 23:59:59") + file(t + seconds(8), "eliminato", "/p/app/tardi"));
    scrivi(agente(t + seconds(11), "nuovo giorno"), "2026-05-05");
    cambi.clear();
    dopo(12); // 00:00:02
    EXPECT_EQ(reg.giorno(), "2026-05-05");
    ASSERT_EQ(reg.eventi().size(), 1u);
    EXPECT_EQ(reg.eventi()[0].comando, "nuovo giorno");
    EXPECT_EQ(reg.eventi()[0].id, 3); // ids keep counting
    ASSERT_EQ(chiamate.size(), 2u);
    ASSERT_EQ(chiamate[0].size(), 1u);
    EXPECT_EQ(chiamate[0][0].comando, "rischio alle 23:59:59");
    EXPECT_EQ(chiamate[1][0].comando, "nuovo giorno");
    bool giornoCambiato = false;
    for (unsigned c : cambi) giornoCambiato |= (c & Registro::cambioGiorno) != 0;
    EXPECT_TRUE(giornoCambiato);
    // Yesterday's deletion, still held, is judged after midnight too.
    EXPECT_EQ(reg.eliminazioniInAttesa(), std::vector<long long>{2});
    dopo(2); // 00:00:04, 6 s after it
    ASSERT_EQ(chiamate.size(), 3u);
    ASSERT_EQ(chiamate[2].size(), 1u);
    EXPECT_EQ(chiamate[2][0].percorso, "/p/app/tardi");
    EXPECT_EQ(reg.giorniVisibili(), (std::vector<std::string>{"2026-05-05", "2026-05-04"}));
}

TEST_F(RegistroTest, EliminazioneDiIeriSostituitaOggiNonArriva) {
    orologio = OrologioFinto(ora("2026-05-04T23:59:58.000Z"));
    auto& reg = crea();
    reg.avvia();
    scrivi(file(orologio.adesso(), "eliminato", "/p/app/x"));
    dopo(2); // 00:00:00: read from yesterday's file, then the page turns
    scrivi(file(orologio.adesso() + seconds(2), "creato", "/p/app/x"), "2026-05-05");
    dopo(2);
    dopo(2);
    dopo(2);
    bool scritto = false;
    for (const auto& c : chiamate)
        for (const auto& e : c) {
            EXPECT_FALSE(e.eliminazione()) << ts(e.data);
            scritto |= e.azione == "creato";
        }
    EXPECT_TRUE(scritto);
    EXPECT_TRUE(reg.eliminazioniInAttesa().empty());
}

TEST_F(RegistroTest, FileRiscrittoRilettoDaCapoSenzaRichiami) {
    auto& reg = crea();
    const auto t = orologio.adesso();
    scrivi(agente(t, "uno") + agente(t, "due") + agente(t, "tre"));
    reg.avvia();
    ASSERT_EQ(reg.eventi().size(), 3u);
    Prova::scriviFile(giorno("2026-05-04"), agente(t, "nuovo"));
    dopo(2);
    ASSERT_EQ(reg.eventi().size(), 1u);
    EXPECT_EQ(reg.eventi()[0].comando, "nuovo");
    EXPECT_EQ(reg.eventi()[0].id, 3);
    EXPECT_TRUE(chiamate.empty());
    scrivi(agente(t, "dopo"));
    dopo(2);
    ASSERT_EQ(chiamate.size(), 1u);
    EXPECT_EQ(chiamate[0][0].comando, "dopo");
}

TEST_F(RegistroTest, VistiSilenzioEDerivati) {
    auto& reg = crea();
    // Nothing stored: the start of today, stored at once.
    EXPECT_EQ(reg.vistiFino(), ora("2026-05-04T00:00:00Z"));
    ASSERT_EQ(scritti.size(), 1u);
    EXPECT_EQ(scritti[0], duration<double>(ora("2026-05-04T00:00:00Z").time_since_epoch()).count());
    const auto t = orologio.adesso();
    std::string righe;
    for (int i = 0; i < 8; ++i) righe += agente(t - seconds(100 - i), "c" + std::to_string(i));
    righe += R"({"ts":")" + ts(t - seconds(50)) + R"(","fonte":"agente","agente":"claude","comando":"x","esito":"ok"})" + "\n";
    scrivi(righe);
    Regole regole = Regole::da(Json::parse(R"({"attenzione":[{"regex":"^x$","descrizione":"x"}]})"));
    auto& reg2 = crea(regole);
    reg2.avvia();
    EXPECT_EQ(reg2.daGuardareNuovi(), 1);
    EXPECT_EQ(reg2.daGuardareNuoviLista().size(), 1u);
    auto ultime = reg2.ultimeAzioni();
    ASSERT_EQ(ultime.size(), 6u);
    EXPECT_EQ(ultime.front().comando, "c3");
    EXPECT_EQ(ultime.back().comando, "x");
    reg2.segnaComeVisti();
    EXPECT_EQ(reg2.daGuardareNuovi(), 0);
    EXPECT_EQ(scritti.back(), duration<double>(t.time_since_epoch()).count());
    EXPECT_TRUE(cambi.back() & Registro::cambioVisti);

    EXPECT_FALSE(reg2.silenziato());
    reg2.silenzia(1);
    EXPECT_TRUE(reg2.silenziato());
    orologio.avanza(seconds(3599));
    EXPECT_TRUE(reg2.silenziato());
    orologio.avanza(seconds(1));
    EXPECT_FALSE(reg2.silenziato()); // strictly after now
    reg2.silenzia(1);
    reg2.impostaSilenziatoFino(std::nullopt);
    EXPECT_FALSE(reg2.silenziato());
    reg2.impostaNotificheBloccate(true);
    EXPECT_TRUE(reg2.notificheBloccate());
    EXPECT_TRUE(cambi.back() & Registro::cambioNotifiche);

    // A stored mark is kept; one in the future (clock set back) is brought to now.
    visti = duration<double>((orologio.adesso() - hours(1)).time_since_epoch()).count();
    scritti.clear();
    EXPECT_EQ(crea().vistiFino(), orologio.adesso() - hours(1));
    EXPECT_TRUE(scritti.empty());
    visti = duration<double>((orologio.adesso() + hours(5)).time_since_epoch()).count();
    EXPECT_EQ(crea().vistiFino(), orologio.adesso());
    for (double cattivo : {0.0, -5.0}) {
        visti = cattivo;
        EXPECT_EQ(crea().vistiFino(), ora("2026-05-04T00:00:00Z"));
    }
}

TEST_F(RegistroTest, GiorniVisibiliSenzaFile) {
    std::filesystem::remove_all(cartella / "registro");
    EXPECT_EQ(crea().giorniVisibili(), std::vector<std::string>{"2026-05-04"});
    std::filesystem::create_directories(cartella / "registro");
    scrivi("", "2026-05-01");
    scrivi("", "2026-05-04");
    EXPECT_EQ(crea().giorniVisibili(), (std::vector<std::string>{"2026-05-04", "2026-05-01"}));
}

// The derived members are kept up to date piecewise; whatever arrives, late lines included,
// they must equal what a fresh look at the whole list gives.
TEST_F(RegistroTest, DerivatiComeRicalcolatiDaCapo) {
    Regole regole = Regole::da(Json::parse(R"({"attenzione":[{"regex":"rm","descrizione":"rm"}]})"));
    auto& reg = crea(regole);
    reg.avvia();
    std::mt19937 g(4);
    const char* comandi[] = {"ls", "rm x", "make"};
    const char* azioni[] = {"eliminato", "creato", "modificato"};
    for (int passo = 0; passo < 120; ++passo) {
        std::string righe;
        const int quante = static_cast<int>(g() % 6);
        for (int i = 0; i < quante; ++i) {
            // Mostly now, sometimes logged late (up to two minutes back).
            const auto t = orologio.adesso() - milliseconds(g() % 4 == 0 ? g() % 120000 : g() % 3000);
            const std::string percorso = "/p/app/f" + std::to_string(g() % 5);
            if (g() % 3 == 0) righe += agente(t, comandi[g() % 3]);
            else righe += file(t, azioni[g() % 3], percorso);
        }
        scrivi(righe);
        if (passo == 60) reg.segnaComeVisti();
        dopo(2);

        int agenti = 0, eliminati = 0;
        std::vector<Evento> guardare;
        for (const auto& e : reg.eventi()) {
            agenti += e.eAgente();
            eliminati += e.eliminazione();
            if (e.daGuardare()) guardare.push_back(e);
        }
        const auto piegati = raggruppaEliminazioni(guardare);
        int nuovi = 0;
        for (const auto& e : piegati) nuovi += e.data > reg.vistiFino();
        ASSERT_EQ(reg.azioniAgenti(), agenti) << passo;
        ASSERT_EQ(reg.eliminati(), eliminati) << passo;
        ASSERT_EQ(reg.daGuardare(), piegati) << passo;
        ASSERT_EQ(reg.quantiDaGuardare(), static_cast<int>(piegati.size())) << passo;
        ASSERT_EQ(reg.daGuardareNuovi(), nuovi) << passo;
        ASSERT_EQ(reg.daGuardareNuoviLista().size(), static_cast<size_t>(nuovi)) << passo;
        ASSERT_TRUE(std::is_sorted(reg.eventi().begin(), reg.eventi().end(),
                                   [](const Evento& a, const Evento& b) { return a.data < b.data; }));
    }
    EXPECT_GT(reg.eventi().size(), 200u);
    EXPECT_GT(reg.daGuardare().size(), 10u);
}

// The tray's badge (daGuardareNuovi) and the popover's list (daGuardareNuoviLista) come from
// one folding rule: they agree on grouped deletions, groups split by the window, replaced
// deletions, two agents in one project and a "seen" mark inside a group; read at once by the
// first pass and line by line as they are logged.
TEST_F(RegistroTest, ContoDelVassoioUgualeAllaListaDelMenu) {
    struct Riga {
        double secondi;
        std::string chi; // an agent's action when not empty, else a file event
        std::string azione, percorso;
    };
    struct Caso {
        const char* nome;
        std::vector<Riga> righe;
        double vistiDopo; // the "seen" mark, seconds after the first line
        int voci;         // entries of the popover's list
        std::vector<int> quanti;
    };
    auto rm = [](double s, const char* chi = "claude") { return Riga{s, chi, "", ""}; };
    auto f = [](double s, const char* azione, const char* percorso) { return Riga{s, "", azione, percorso}; };
    const std::vector<Caso> casi = {
        {"raggruppate", {rm(0), f(0, "eliminato", "/p/app/a"), rm(25), f(30, "eliminato", "/p/app/b"), rm(50),
                         f(59, "eliminato", "/p/app/c")}, -1, 1, {3}},
        {"spezzate dalla finestra", {rm(0), f(0, "eliminato", "/p/app/a"), rm(25), f(30, "eliminato", "/p/app/b"),
                                     rm(55), f(59, "eliminato", "/p/app/c"), f(61, "eliminato", "/p/app/d")}, -1, 2, {3, 1}},
        {"sostituite", {rm(0), f(0, "eliminato", "/p/app/a"), f(0, "eliminato", "/p/app/b"), f(5, "creato", "/p/app/a"),
                        f(5.1, "modificato", "/p/app/b")}, -1, 1, {1}},
        {"due agenti", {rm(0), f(1, "eliminato", "/p/app/a"), rm(30, "codex"), f(31, "eliminato", "/p/app/b")}, -1, 2,
         {1, 1}},
        {"visto a meta' gruppo", {rm(0), f(0, "eliminato", "/p/app/a"), rm(15), f(20, "eliminato", "/p/app/b"), rm(70),
                                  f(70, "eliminato", "/p/app/c")}, 10, 1, {1}},
    };
    auto testo = [](const Riga& r, Orologio::Istante t) {
        if (r.chi.empty()) return file(t, r.azione, r.percorso);
        return R"({"ts":")" + ts(t) + R"(","fonte":"agente","agente":")" + r.chi +
               R"(","strumento":"Bash","comando":"rm -f x","cwd":"/p/app","esito":"ok"})" + "\n";
    };
    auto istante = [](Orologio::Istante t0, double s) { return t0 + duration_cast<milliseconds>(duration<double>(s)); };
    auto controlla = [](const Registro& reg, const Caso& c, const char* come) {
        SCOPED_TRACE(std::string(c.nome) + ", " + come);
        const auto lista = reg.daGuardareNuoviLista();
        EXPECT_EQ(reg.daGuardareNuovi(), c.voci);
        EXPECT_EQ(lista.size(), static_cast<size_t>(c.voci));
        std::vector<int> quanti;
        for (auto it = lista.rbegin(); it != lista.rend(); ++it) quanti.push_back(it->quanti);
        EXPECT_EQ(quanti, c.quanti);
    };
    for (const Caso& c : casi) {
        // Read at once: the whole case logged two minutes ago.
        std::filesystem::remove_all(cartella / "registro");
        std::filesystem::create_directories(cartella / "registro");
        const auto t0 = orologio.adesso() - seconds(120);
        std::string tutto;
        for (const Riga& r : c.righe) tutto += testo(r, istante(t0, r.secondi));
        scrivi(tutto);
        visti = c.vistiDopo >= 0 ? std::optional<double>(duration<double>(istante(t0, c.vistiDopo).time_since_epoch()).count())
                                 : std::nullopt;
        crea().avvia();
        controlla(*r, c, "primo passaggio");

        // Logged while the app runs, each line at its time, a pass every 2 s.
        std::filesystem::remove_all(cartella / "registro");
        std::filesystem::create_directories(cartella / "registro");
        const auto t1 = orologio.adesso();
        visti = std::nullopt;
        auto& reg = crea();
        reg.avvia();
        size_t prossima = 0;
        for (double s = 0; s <= 90; s += 0.5) {
            if (s > 0) orologio.avanza(milliseconds(500));
            if (s == c.vistiDopo) reg.segnaComeVisti();
            while (prossima < c.righe.size() && c.righe[prossima].secondi <= s) {
                scrivi(testo(c.righe[prossima], istante(t1, c.righe[prossima].secondi)));
                ++prossima;
            }
            reg.battito();
        }
        controlla(reg, c, "riga per riga");
    }
}

// The first pass in slices (as few lines per slice as it takes) gives what the whole pass gives:
// the same events, marks, folds and counts, and afterwards the same held and released deletions;
// a file rewritten between two slices is read again from its start, ids counting on; a day
// that ends during the slices turns the page at the next pass.
TEST_F(RegistroTest, PrimoPassaggioAPezziComeInUnaVolta) {
    Regole regole = Regole::da(Json::parse(R"({"attenzione":[{"regex":"rm","descrizione":"rm"}]})"));
    std::mt19937 g(11);
    const char* comandi[] = {"ls", "rm x", "make"};
    const char* azioni[] = {"eliminato", "creato", "modificato", "rinominato-in"};
    auto giornata = [&](Orologio::Istante fine, int righe) {
        std::string t;
        for (int i = 0; i < righe; ++i) {
            // In order mostly, sometimes logged late.
            const auto q = fine - milliseconds((righe - i) * 700 + (g() % 5 == 0 ? g() % 90000 : 0));
            const std::string percorso = "/p/app/f" + std::to_string(g() % 7);
            if (g() % 3 == 0) t += agente(q, comandi[g() % 3]);
            else t += file(q, azioni[g() % 4], percorso);
            if (g() % 40 == 0) t += "\n{rotta\n";
        }
        return t;
    };
    struct Modello {
        std::unique_ptr<Registro> r;
        std::vector<std::vector<Evento>> chiamate;
    };
    auto nuovo = [&] {
        Modello m;
        Registro::Ambiente a;
        a.orologio = &orologio;
        a.cartella = cartella / "registro";
        a.regole = regole;
        a.agentiCollegati = [] { return std::vector<std::string>{}; };
        m.r = std::make_unique<Registro>(std::move(a));
        return m;
    };
    auto uguali = [](const Registro& a, const Registro& b, const char* quando) {
        SCOPED_TRACE(quando);
        EXPECT_EQ(a.eventi(), b.eventi());
        EXPECT_EQ(a.daGuardare(), b.daGuardare());
        EXPECT_EQ(a.daGuardareNuovi(), b.daGuardareNuovi());
        EXPECT_EQ(a.eliminati(), b.eliminati());
        EXPECT_EQ(a.azioniAgenti(), b.azioniAgenti());
        EXPECT_EQ(a.posizione(), b.posizione());
        EXPECT_EQ(a.eliminazioniInAttesa(), b.eliminazioniInAttesa());
    };

    scrivi(giornata(orologio.adesso(), 400) + agente(orologio.adesso(), "a meta'").substr(0, 30));
    Modello intero = nuovo(), aPezzi = nuovo();
    intero.r->avvia();
    int pezzi = 0;
    while (!aPezzi.r->avviaUnPezzo(milliseconds(0))) {
        ++pezzi;
        ASSERT_TRUE(aPezzi.r->eventi().empty()); // nothing shows before the end
    }
    EXPECT_GT(pezzi, 10);
    EXPECT_TRUE(aPezzi.r->avviato());
    uguali(*intero.r, *aPezzi.r, "dopo il primo passaggio");
    EXPECT_GT(intero.r->daGuardare().size(), 5u);

    // Then both live the same: deletions held, replaced or released.
    for (Modello* m : {&intero, &aPezzi})
        m->r->suNuoviEventi = [m](const std::vector<Evento>& v) { m->chiamate.push_back(v); };
    for (int passo = 0; passo < 20; ++passo) {
        std::string righe = passo == 0 ? "\n" : ""; // the half line's end
        for (int i = 0; i < 4; ++i) {
            const auto q = orologio.adesso() - milliseconds(g() % 3000);
            righe += g() % 3 == 0 ? agente(q, comandi[g() % 3]) : file(q, azioni[g() % 4], "/p/app/f" + std::to_string(g() % 7));
        }
        scrivi(righe);
        orologio.avanza(seconds(2));
        intero.r->battito();
        aPezzi.r->battito();
    }
    uguali(*intero.r, *aPezzi.r, "dopo venti passaggi");
    EXPECT_EQ(intero.chiamate, aPezzi.chiamate);
    size_t eliminazioni = 0;
    for (const auto& c : intero.chiamate)
        for (const auto& e : c) eliminazioni += e.eliminazione();
    EXPECT_GT(eliminazioni, 0u);

    // Rewritten between two slices: read again from its start; the ids go on from the old lines.
    std::filesystem::remove_all(cartella / "registro");
    std::filesystem::create_directories(cartella / "registro");
    scrivi(giornata(orologio.adesso(), 300));
    Modello riscritto = nuovo();
    for (int i = 0; i < 3; ++i) ASSERT_FALSE(riscritto.r->avviaUnPezzo(milliseconds(0)));
    Prova::scriviFile(giorno("2026-05-04"), giornata(orologio.adesso(), 200));
    while (!riscritto.r->avviaUnPezzo(milliseconds(0))) {
    }
    Modello fresco = nuovo();
    fresco.r->avvia();
    ASSERT_EQ(riscritto.r->eventi().size(), fresco.r->eventi().size());
    ASSERT_FALSE(fresco.r->eventi().empty());
    const long long scarto = riscritto.r->eventi()[0].id - fresco.r->eventi()[0].id;
    EXPECT_GT(scarto, 0);
    auto senzaId = [](std::vector<Evento> v, long long scarto) {
        for (auto& e : v) e.id -= scarto;
        return v;
    };
    EXPECT_EQ(senzaId(riscritto.r->eventi(), scarto), fresco.r->eventi());

    // Started in slices just before midnight, finished after it: the next pass turns the page.
    orologio = OrologioFinto(ora("2026-05-04T23:59:59.000Z"));
    scrivi(agente(orologio.adesso(), "ultimo di ieri"));
    Modello mezzanotte = nuovo();
    ASSERT_FALSE(mezzanotte.r->avviaUnPezzo(milliseconds(0)));
    orologio.avanza(seconds(2));
    scrivi(agente(orologio.adesso(), "primo di oggi"), "2026-05-05");
    while (!mezzanotte.r->avviaUnPezzo(milliseconds(0))) {
    }
    EXPECT_EQ(mezzanotte.r->giorno(), "2026-05-04");
    orologio.avanza(seconds(2));
    mezzanotte.r->battito();
    EXPECT_EQ(mezzanotte.r->giorno(), "2026-05-05");
    ASSERT_EQ(mezzanotte.r->eventi().size(), 1u);
    EXPECT_EQ(mezzanotte.r->eventi()[0].comando, "primo di oggi");
}

// An agent's last action: today's from the live model, kept at each pass (a late line never
// lowers it); otherwise yesterday's file, read again only when that file changed; the same
// answer as the core's search of those files.
TEST_F(RegistroTest, UltimaAzioneDalModelloVivoPoiDaIeri) {
    const auto t = orologio.adesso();
    auto codex = [](Orologio::Istante q) {
        return R"({"ts":")" + ts(q) + R"(","fonte":"agente","agente":"codex","strumento":"Bash"})" + "\n";
    };
    scrivi(agente(t - hours(1), "oggi"));
    scrivi(codex(t - hours(20)), "2026-05-03");
    auto& reg = crea();
    reg.avvia();
    EXPECT_EQ(reg.ultimaAzione("claude"), t - hours(1));
    EXPECT_EQ(reg.ultimaAzione("codex"), t - hours(20));
    EXPECT_EQ(reg.ultimaAzione("codex"), Agenti::ultimaAzioneNelFile("codex", giorno("2026-05-03")));
    EXPECT_FALSE(reg.ultimaAzione("cursor"));

    scrivi(agente(t + seconds(1), "dopo") + agente(t - hours(3), "tardi"));
    dopo(2);
    EXPECT_EQ(reg.ultimaAzione("claude"), t + seconds(1));

    scrivi(codex(t - hours(19)), "2026-05-03"); // a late writer of yesterday's file
    EXPECT_EQ(reg.ultimaAzione("codex"), t - hours(19));
    scrivi(codex(t + seconds(2)));
    dopo(2);
    EXPECT_EQ(reg.ultimaAzione("codex"), t + seconds(2));
    EXPECT_EQ(reg.ultimaAzione("codex"), Agenti::ultimaAzioneNelFile("codex", giorno("2026-05-04")));
}

// One rm is one thing to look at: the command's row (it names what went), not also a row for the
// files it deleted. Deletions near another agent's rm, or without an rm row to look at, still count.
TEST_F(RegistroTest, UnRmEUnaSolaVoceDaGuardare) {
    const auto regole = Regole::da(Json::parse(
        R"({"attenzione":[{"regex":"\\brm\\b","descrizione":"cancellazione con rm","descrizione_en":"deletion with rm"}]})"));
    const auto t = orologio.adesso() - seconds(120);
    // The files go first; the command's line is logged once it ends.
    scrivi(file(t, "eliminato", "/p/app/src/a") + file(t, "eliminato", "/p/app/src/b") +
           agente(t + seconds(1), "rm -rf src") +
           // Later, far from any rm: a deletion attributed to an agent that ran only ls.
           agente(t + seconds(60), "ls") + file(t + seconds(61), "eliminato", "/p/app/c"));
    visti = std::chrono::duration<double>((t - seconds(1)).time_since_epoch()).count();
    auto& reg = crea(regole);
    reg.avvia();
    const auto& guardare = reg.daGuardare();
    ASSERT_EQ(guardare.size(), 2u);
    EXPECT_EQ(guardare[0].comando, "rm -rf src");
    EXPECT_EQ(guardare[1].percorso, "/p/app/c");
    EXPECT_EQ(reg.quantiDaGuardare(), 2);
    EXPECT_EQ(reg.daGuardareNuovi(), 2);
    EXPECT_EQ(reg.eliminati(), 3); // the deletions themselves are all counted as such
}
