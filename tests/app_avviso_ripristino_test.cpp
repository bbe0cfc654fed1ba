// A deletion by an agent, from the real hook to the file back on disk: the hook's check of an rm
// in a throw-away home saves the file, the deletion notice goes to the stand-in notification
// service with its Restore action, and the service invoking it puts the file back through the
// hook's own restore, logs it and posts the result.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <climits>
#include <memory>

#include "avviso_cancellazioni.h"
#include "bus_prova.h"
#include "cancellazioni_desktop.h"
#include "lingua.h"
#include "notifiche.h"
#include "percorsi.h"
#include "percorsi_app.h"
#include "ripristino_processo.h"
#include "schede_rete.h"

namespace {

QApplication& applicazione() {
    static int argc = 1;
    static char nome[] = "app_avviso_ripristino_test";
    static char* argv[] = {nome, nullptr};
    // Never destroyed: at exit Qt's own statics may already be gone.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

class DallHookAlFile : public ::testing::Test {
protected:
    Prova::CartellaTemporanea tmp;
    std::string base, casa, dati, progetto;
    std::map<std::string, std::optional<std::string>> valori;
    std::unique_ptr<Prova::Ambiente> env;
    std::unique_ptr<Prova::BusPrivato> bus;
    std::unique_ptr<Notifiche> notifiche;
    std::unique_ptr<SchedeRete> fonte;
    std::unique_ptr<AvvisoCancellazioni> avvisi;

    void SetUp() override {
        applicazione();
        char b[PATH_MAX];
        base = ::realpath(tmp.percorso().c_str(), b) ? std::string(b) : tmp.percorso();
        casa = base + "/casa";
        dati = casa + "/.local/share/Sentora";
        progetto = casa + "/Projects/app";
        Percorsi::assicura(progetto);
        Percorsi::assicura(dati);
        valori = {{"SENTORA_CASA", casa},          {"SENTORA_DATI", std::nullopt},
                  {"SENTORA_RETE", std::nullopt},  {"SENTORA_PROGETTI", std::nullopt},
                  {"SENTORA_CARTELLA_PROGETTI", std::nullopt}, {"SENTORA_LINGUA", "it"},
                  {"XDG_CONFIG_HOME", base + "/config"}, {"HOME", casa}};
        env = std::make_unique<Prova::Ambiente>(valori);
        Percorsi::dimenticaCasaPerProve();
        PercorsiApp::dimenticaPerProve();
        Lingua::impostaPerProve(1);
        RipristinoProcesso::impostaProgramma(SENTORA_HOOK_PATH);
        bus = std::make_unique<Prova::BusPrivato>();
        bus->avviaNotifiche();
        auto c = QDBusConnection::connectToBus(QString::fromStdString(bus->indirizzo()),
                                               QString::fromStdString("e2e-" + base));
        notifiche = std::make_unique<Notifiche>(c);
        fonte = std::make_unique<SchedeRete>();
        avvisi = std::make_unique<AvvisoCancellazioni>(CancellazioniDesktop::servizi(*notifiche, *fonte));
        CancellazioniDesktop::collega(*notifiche, *avvisi);
        avvisi->avvia();
    }
    void TearDown() override {
        for (QWidget* w : QApplication::topLevelWidgets()) delete qobject_cast<QMessageBox*>(w);
        avvisi.reset();
        notifiche.reset();
        bus.reset();
        Lingua::impostaPerProve(-1);
        env.reset();
        Percorsi::dimenticaCasaPerProve();
        PercorsiApp::dimenticaPerProve();
    }

    Json ingresso(const std::string& evento, const std::string& comando) {
        Json j = {{"session_id", "s"}, {"hook_event_name", evento}, {"tool_name", "Bash"},
                  {"tool_input", {{"command", comando}}}, {"cwd", progetto}, {"tool_use_id", "t1"}};
        if (evento == "PostToolUse") j["tool_response"] = {{"stdout", ""}, {"stderr", ""}, {"interrupted", false}};
        return j;
    }
    // The agent deletes a file the way agents do: the hook's check, the command, the hook's log.
    void cancella(const std::string& nome) {
        const std::string comando = "rm " + nome;
        auto e = Prova::hook({"controlla", "claude"}, ingresso("PreToolUse", comando).dump(), valori);
        ASSERT_EQ(e.stato, 0) << e.errori;
        ASSERT_EQ(::unlink((progetto + "/" + nome).c_str()), 0);
        e = Prova::hook({"registra", "claude"}, ingresso("PostToolUse", comando).dump(), valori);
        ASSERT_EQ(e.stato, 0) << e.errori;
    }
    // Checks as the 2 s timer would until the service holds `quante` notifications.
    bool aspettaNotifiche(size_t quante, int ms = 8000) {
        return QTest::qWaitFor(
            [&] {
                avvisi->controlla();
                return bus->notifiche().size() >= quante;
            },
            ms);
    }
    std::vector<std::string> diario() {
        std::vector<std::string> r;
        for (const auto& riga : Prova::righe(dati + "/app.log")) r.push_back(riga.substr(riga.find(' ') + 1));
        return r;
    }
    bool nelDiario(const std::string& riga) {
        return QTest::qWaitFor(
            [&] {
                const auto d = diario();
                return std::count(d.begin(), d.end(), riga) > 0;
            },
            10000);
    }
    std::string idScheda() {
        auto id = fonte->idRecenti(std::chrono::system_clock::now());
        return id.empty() ? std::string() : id.back();
    }
    QMessageBox* domanda() {
        QMessageBox* trovata = nullptr;
        (void)QTest::qWaitFor(
            [&] {
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (auto* m = qobject_cast<QMessageBox*>(w); m && m->isVisible()) trovata = m;
                return trovata != nullptr;
            },
            20000);
        return trovata;
    }
    static void premi(QMessageBox* m, const QString& testo) {
        for (QAbstractButton* b : m->buttons())
            if (b->text() == testo) return QTest::mouseClick(b, Qt::LeftButton);
        ADD_FAILURE() << "no button " << testo.toStdString();
    }
};

TEST_F(DallHookAlFile, RestoreFromTheNoticePutsTheFileBack) {
    Prova::scriviFile(progetto + "/dati.txt", "contenuto prezioso");
    cancella("dati.txt");
    const std::string id = idScheda();
    ASSERT_FALSE(id.empty()) << "the hook kept no copy";
    ASSERT_TRUE(aspettaNotifiche(1));
    auto v = bus->notifiche();
    EXPECT_EQ(v[0]["titolo"], "Cancellazione in app");
    EXPECT_EQ(v[0]["corpo"], "Claude Code ha cancellato il file dati.txt. Copia salvata.");
    EXPECT_EQ(v[0]["azioni"], Json::array({"default", "", "ripristina", "Ripristina"}));
    EXPECT_TRUE(nelDiario("avviso cancellazione " + id + ": consegnato al sistema"));
    EXPECT_TRUE(avvisi->giaAvvisato(progetto + "/dati.txt"));

    bus->invoca(v[0]["id"].get<unsigned>(), "ripristina");
    ASSERT_TRUE(aspettaNotifiche(2, 15000));
    EXPECT_EQ(Prova::leggi(progetto + "/dati.txt"), "contenuto prezioso");
    v = bus->notifiche();
    EXPECT_EQ(v[1]["titolo"], "Ripristinato");
    EXPECT_EQ(v[1]["corpo"], "Rimesso al suo posto: dati.txt.");
    EXPECT_EQ(v[1]["suggerimenti"]["suppress-sound"], true);
    EXPECT_TRUE(nelDiario("rete: ripristino dalla notifica " + id + " [0] → ok"));
    // The restore's own line in today's day file.
    bool riga = false;
    for (const auto& r : Prova::righe(dati + "/registro/" + Orologio::formato("yyyy-MM-dd") + ".jsonl")) {
        auto j = JSONFile::analizza(r);
        riga = riga || (j && (*j)["evento"] == "Ripristino" && (*j)["comando"] == "ripristino di " + id);
    }
    EXPECT_TRUE(riga);
    EXPECT_EQ(QApplication::topLevelWidgets().size(), 0) << "the Restore action opens no window";
}

// A file of the same name came back meanwhile: the question comes first, window-modal, "don't
// replace" by default; declining changes nothing, replacing keeps the current version first.
TEST_F(DallHookAlFile, FilesInTheWayAreAskedAbout) {
    Prova::scriviFile(progetto + "/conti.txt", "versione salvata");
    cancella("conti.txt");
    const std::string id = idScheda();
    ASSERT_TRUE(aspettaNotifiche(1));
    const unsigned nid = bus->notifiche()[0]["id"].get<unsigned>();
    // The app has the id once the server's answer is in (a user cannot click sooner).
    ASSERT_TRUE(QTest::qWaitFor([&] { return notifiche->aperte() == 1; }, 5000));
    Prova::scriviFile(progetto + "/conti.txt", "versione nuova");

    // The notice stays open in servers that do not close it on an action: press it twice.
    bus->invoca(nid, "ripristina");
    QMessageBox* m = domanda();
    ASSERT_NE(m, nullptr) << Prova::leggi(dati + "/app.log") << Prova::leggi(bus->registro());
    EXPECT_EQ(m->windowModality(), Qt::WindowModal);
    EXPECT_EQ(m->text(), "Al suo posto c'è già un file con lo stesso nome");
    EXPECT_EQ(m->textFormat(), Qt::PlainText);
    ASSERT_NE(m->defaultButton(), nullptr);
    EXPECT_EQ(m->defaultButton()->text(), "Non sostituire");
    premi(m, "Non sostituire");
    EXPECT_TRUE(nelDiario("rete: ripristino " + id + " annullato (file con lo stesso nome)"));
    EXPECT_EQ(Prova::leggi(progetto + "/conti.txt"), "versione nuova");

    // Asked again (the fake closed it, so post a copy of it through the same card).
    AvvisoCancellazione a{"t", "b", {0}, {progetto + "/conti.txt"}};
    notifiche->inviaCancellazione(a, id);
    ASSERT_TRUE(QTest::qWaitFor([&] { return notifiche->aperte() == 1; }, 5000));
    bus->invoca(bus->notifiche().back()["id"].get<unsigned>(), "ripristina");
    m = domanda();
    ASSERT_NE(m, nullptr) << Prova::leggi(dati + "/app.log") << Prova::leggi(bus->registro());
    premi(m, "Sostituisci");
    EXPECT_TRUE(nelDiario("rete: ripristino dalla notifica " + id + " [0] → ok"));
    EXPECT_EQ(Prova::leggi(progetto + "/conti.txt"), "versione salvata");
    // The version that was in the way went into a card of Sentora's own first.
    bool salvata = false;
    for (const auto& s : ReteSicurezza::schede()) salvata = salvata || s["agente"] == "sentora";
    EXPECT_TRUE(salvata);
}

} // namespace
