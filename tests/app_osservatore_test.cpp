// The observer's control: restart after an exit, back-off for an observer that cannot start,
// stop for good at quit. Stub observers are shell scripts; the periods are shortened.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTest>
#include <QTimer>

#include "osservatore.h"
#include "percorsi_app.h"
#include "scrivania.h"
#include "supporto.h"

namespace fs = std::filesystem;
using ms = std::chrono::milliseconds;

namespace {

// Processes are watched by the application's event loop: it exists before the first one starts.
QCoreApplication& app() {
    static int argc = 1;
    static char nome[] = "prova";
    static char* argv[] = {nome, nullptr};
    static QCoreApplication a(argc, argv);
    return a;
}

void gira(int millisecondi) {
    QEventLoop ciclo;
    QTimer::singleShot(millisecondi, &ciclo, &QEventLoop::quit);
    ciclo.exec();
}

TEST(RitmoOsservatore, RaddoppiaFinoAlTettoEUnaRigaPerGuasto) {
    RitmoOsservatore r(ms(5000), ms(300000), ms(10000));
    struct Passo {
        long long vissuto;       // ms the observer ran; -1 = it has now run long enough
        long long attesa;        // the wait chosen
        bool riga;               // a diary line
    };
    const std::vector<Passo> passi = {
        {100, 5000, true}, {50, 10000, false}, {0, 20000, false}, {10, 40000, false}, {10, 80000, false},
        {10, 160000, false}, {10, 300000, false}, {10, 300000, false},
        {-1, 0, true},                         // it recovered: one line
        {20000, 5000, false},                  // a long run that ends: the plain 5 s
        {200, 5000, true}, {200, 10000, false},  // a new failure starts from 5 s again
        {-1, 0, true}, {-1, 0, false},
    };
    for (size_t i = 0; i < passi.size(); ++i) {
        const Passo& p = passi[i];
        if (p.vissuto < 0) {
            EXPECT_EQ(r.sopravvissuto(), p.riga) << "step " << i;
            EXPECT_FALSE(r.inGuasto());
            continue;
        }
        auto s = r.finito(ms(p.vissuto));
        EXPECT_EQ(s.attesa.count(), p.attesa) << "step " << i;
        EXPECT_EQ(s.annotaGuasto, p.riga) << "step " << i;
        EXPECT_EQ(r.inGuasto(), p.vissuto < 10000) << "step " << i;
    }
}

struct Banco {
    Prova::CartellaTemporanea t;
    Prova::Ambiente env{"SENTORA_DATI", t.percorso()};
    std::string programma = t / "sentora-osserva";
    std::string avvii = t / "avvii";

    Banco() {
        app();
        PercorsiApp::dimenticaPerProve();
    }
    ~Banco() { PercorsiApp::dimenticaPerProve(); }
    void stub(const std::string& corpo) {
        const std::string tmp = programma + ".nuovo";
        Prova::scriviFile(tmp, "#!/bin/sh\necho $$ >> '" + avvii + "'\n" + corpo + "\n");
        fs::permissions(tmp, fs::perms::owner_all, fs::perm_options::replace);
        fs::rename(tmp, programma);
    }
    std::vector<std::string> diario() const {
        std::vector<std::string> r;
        for (const auto& riga : Prova::righe(t / "app.log")) r.push_back(riga.substr(21));
        return r;
    }
    size_t quantiAvvii() const { return Prova::righe(avvii).size(); }
};

TEST(Osservatore, UscitaSubitoRallentaEPoiRiprende) {
    Banco b;
    b.stub("exit 1");
    Osservatore o(QString::fromStdString(b.programma), RitmoOsservatore(ms(100), ms(400), ms(300)));
    o.avvia();
    // Starts at about 0, 0.1, 0.3, 0.7, 1.1, 1.5 s: far fewer than one every 0.1 s.
    gira(1700);
    const size_t avvii = b.quantiAvvii();
    EXPECT_GE(avvii, 4u);
    EXPECT_LE(avvii, 7u);
    EXPECT_EQ(b.diario(), (std::vector<std::string>{
                              "osservatore avviato",
                              "osservatore terminato subito (stato 1): nuovi tentativi a intervalli crescenti, "
                              "fino a uno ogni 400 ms"}));
    // The observer can watch again: the next start lasts, one line says so.
    b.stub("exec sleep 100");
    gira(1200);
    EXPECT_TRUE(o.inEsecuzione());
    auto d = b.diario();
    ASSERT_EQ(d.size(), 3u);
    EXPECT_EQ(d[2], "osservatore di nuovo attivo");
    o.ferma();
    EXPECT_FALSE(o.inEsecuzione());
}

// How long an observer lived is read on the app's clock: an exit after the clock has moved past
// the minimal life is no failure, whatever the real time it took.
TEST(Osservatore, VitaMisurataSullOrologioDellApp) {
    Banco b;
    b.stub("exit 1");
    OrologioFinto orologio;
    Osservatore o(QString::fromStdString(b.programma), RitmoOsservatore(ms(100), ms(400), ms(300)), nullptr,
                  &orologio);
    o.avvia();
    orologio.avanza(ms(500));
    ASSERT_TRUE(QTest::qWaitFor([&] { return b.quantiAvvii() >= 2; }, 5000));
    // The second run ends at once on the clock, which has not moved since: a failure.
    ASSERT_TRUE(QTest::qWaitFor([&] { return b.diario().size() >= 3; }, 5000));
    o.ferma();
    const auto d = b.diario();
    EXPECT_EQ(d[0], "osservatore avviato");
    EXPECT_EQ(d[1], "osservatore avviato");
    EXPECT_EQ(d[2].rfind("osservatore terminato subito (stato 1)", 0), 0u) << d[2];
}

TEST(Osservatore, RiavviatoDopoUnaFineEFermatoPerSempre) {
    Banco b;
    b.stub("exec sleep 100");
    Osservatore o(QString::fromStdString(b.programma), RitmoOsservatore(ms(200), ms(1000), ms(300)));
    o.avvia();
    ASSERT_TRUE(o.inEsecuzione());
    const qint64 primo = o.pid();
    // A second start while it runs: nothing, not even a line.
    o.avvia();
    EXPECT_EQ(o.pid(), primo);
    EXPECT_TRUE(Prova::attendiFinche([&] { return b.quantiAvvii() == 1; }, 2000));
    gira(400);
    // Killed from outside after a normal run: a new one about 200 ms later, logged as a start.
    kill(static_cast<pid_t>(primo), SIGKILL);
    gira(100);
    EXPECT_FALSE(o.inEsecuzione());
    gira(400);
    ASSERT_TRUE(o.inEsecuzione());
    EXPECT_NE(o.pid(), primo);
    EXPECT_EQ(b.diario(), (std::vector<std::string>{"osservatore avviato", "osservatore avviato"}));

    // Stopped within the wait after an exit: no restart.
    gira(400);
    const qint64 secondo = o.pid();
    kill(static_cast<pid_t>(secondo), SIGKILL);
    gira(50);
    o.ferma();
    EXPECT_TRUE(o.inUscita());
    gira(500);
    EXPECT_FALSE(o.inEsecuzione());
    EXPECT_EQ(b.quantiAvvii(), 2u);

    // Stopped while running: SIGTERM, gone, no restart and no failure line.
    const size_t righe = b.diario().size();
    Osservatore altro(QString::fromStdString(b.programma), RitmoOsservatore(ms(100), ms(100), ms(300)));
    altro.avvia();
    const pid_t p = static_cast<pid_t>(altro.pid());
    altro.ferma();
    EXPECT_FALSE(Prova::processoVivo(p));
    gira(300);
    EXPECT_FALSE(altro.inEsecuzione());
    EXPECT_EQ(b.diario().size(), righe + 1);
}

TEST(Osservatore, ProgrammaAssenteONonEseguibile) {
    Banco b;
    {
        Osservatore o(QString::fromStdString(b.t / "manca"), RitmoOsservatore());
        o.avvia();
        EXPECT_FALSE(o.inEsecuzione());
        o.ferma();
        EXPECT_TRUE(o.inUscita());
    }
    b.stub("exec sleep 100");
    fs::permissions(b.programma, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
    Osservatore o(QString::fromStdString(b.programma), RitmoOsservatore());
    o.avvia();
    EXPECT_FALSE(o.inEsecuzione());
    EXPECT_FALSE(fs::exists(b.t / "app.log"));
}

} // namespace
