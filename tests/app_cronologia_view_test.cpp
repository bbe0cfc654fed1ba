// The history window offscreen over a real day file: fresh filters at every opening, the
// agent choices, the rows and footer, a past day chosen in the picker, and the live log's new
// lines arriving.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QTest>

#include <filesystem>

#include "cronologia_view.h"
#include "filtri_cronologia.h"
#include "giorni.h"
#include "lingua.h"
#include "per_nome.h"
#include "percorsi_app.h"
#include "registrazione.h"
#include "registro.h"
#include "supporto.h"

namespace {

// Built on the first call and handed back by every later one, since a process may hold only one
// QApplication. It is never deleted, and argc and argv are static because Qt keeps referring to
// them for as long as the application lives.
QApplication& applicazione() {
    static int argc = 1;
    static char nome[] = "app_cronologia_view_test";
    static char* argv[] = {nome, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Builds one line of a day file, closed by the newline that separates it from the next. The
// arguments are pasted in without JSON escaping, so callers must pass text free of quotes and
// backslashes.
std::string riga(Orologio::Istante t, const std::string& agente, const std::string& comando) {
    return R"({"ts":")" + Orologio::iso(t, true) + R"(","fonte":"agente","agente":")" + agente +
           R"(","strumento":"Bash","comando":")" + comando + R"(","cwd":"/p/app","esito":"ok"})" + "\n";
}

// Member order matters: ambiente is initialised from cartella, and destruction runs backwards, so
// registro goes before the variables are restored and the folder goes last.
class CronologiaViewTest : public ::testing::Test {
protected:
    Prova::CartellaTemporanea cartella;
    Prova::Ambiente ambiente{{{"SENTORA_DATI", cartella / "dati"}, {"SENTORA_CASA", cartella / "casa"}}};
    std::unique_ptr<Registro> registro;
    std::string oggi, ieri;
    // Read once, so that the day names and the event times of a test all come from the same
    // instant.
    Orologio::Istante adesso = std::chrono::system_clock::now();

    void SetUp() override {
        applicazione();
        Lingua::impostaPerProve(1);
        // By now ambiente has already set the two variables, so paths looked up from here on
        // belong to this test's folder. TearDown repeats the call so that they don't reach the
        // next test.
        PercorsiApp::dimenticaPerProve();
        std::filesystem::create_directories(cartella / "dati/registro");
        oggi = giornoDi(adesso);
        ieri = giornoDi(adesso - std::chrono::hours(24));
        Registro::Ambiente a;
        a.cartella = cartella / "dati/registro";
        // The doubled backslashes are JSON escapes inside a raw string: the regex is
        // \bgit\s+push\b, which matches "git push origin main" but not "git status".
        a.regole = Regole::da(Json::parse(
            R"({"attenzione":[{"regex":"\\bgit\\s+push\\b","descrizione":"push su git","descrizione_en":"git push"}]})"));
        // Only claude counts as connected, yet the agent choice is expected below to offer all the
        // agents.
        a.agentiCollegati = [] { return std::vector<std::string>{"claude"}; };
        registro = std::make_unique<Registro>(std::move(a));
    }
    void TearDown() override {
        PercorsiApp::dimenticaPerProve();
        Lingua::impostaPerProve(-1);
    }
    // Adds to the day file named by chiave, so a second call for the same day extends it. A failed
    // ASSERT leaves only this helper, not the test that called it.
    void scrivi(const std::string& chiave, const std::string& testo) {
        ASSERT_TRUE(Registrazione::aggiungi(cartella / ("dati/registro/" + chiave + ".jsonl"), testo));
    }
};

TEST_F(CronologiaViewTest, FiltriNuoviAOgniAperturaERigheDelGiorno) {
    scrivi(oggi, riga(adesso - std::chrono::seconds(30), "claude", "git status") +
                     riga(adesso - std::chrono::seconds(20), "codex", "git push origin main"));
    scrivi(ieri, riga(adesso - std::chrono::hours(24), "codex", "ls ieri"));
    registro->avvia();

    auto daGuardare = std::make_unique<CronologiaView>(true, *registro);
    EXPECT_TRUE(perNome<QCheckBox>(*daGuardare, "soloDaGuardare")->isChecked());
    // Of today's two events only the push matches the attention rule, so one row is left.
    EXPECT_EQ(perNome<QListView>(*daGuardare, "lista")->model()->rowCount(), 1);
    perNome<QLineEdit>(*daGuardare, "cerca")->setText("push");
    // Index 2 is Codex, after "Tutti" and "Claude Code". This window stays alive with its changed
    // filters while the next one is built.
    perNome<QComboBox>(*daGuardare, "agente")->setCurrentIndex(2);

    // Opened again from the history button: every filter starts afresh.
    CronologiaView v(false, *registro);
    auto* giorno = perNome<QComboBox>(v, "giorno");
    auto* agente = perNome<QComboBox>(v, "agente");
    auto* soloDaGuardare = perNome<QCheckBox>(v, "soloDaGuardare");
    auto* mostraFile = perNome<QCheckBox>(v, "mostraFile");
    auto* campoCerca = perNome<QLineEdit>(v, "cerca");
    auto* lista = perNome<QListView>(v, "lista");
    auto* piede = perNome<QLabel>(v, "piede");
    v.resize(980, 600);
    v.show();
    EXPECT_FALSE(soloDaGuardare->isChecked());
    EXPECT_TRUE(mostraFile->isChecked());
    EXPECT_TRUE(campoCerca->text().isEmpty());
    // The data is a fixed key, whereas the item text follows the language.
    EXPECT_EQ(agente->currentData().toString(), "tutti");
    QStringList agenti;
    for (int i = 0; i < agente->count(); ++i) agenti << agente->itemText(i);
    EXPECT_EQ(agenti, (QStringList{"Tutti", "Claude Code", "Codex", "Grok Build (ex Cursor)", "Gemini CLI", "Antigravity"}));
    EXPECT_EQ(giorno->currentText().toStdString(), oggi);
    EXPECT_EQ(giorno->count(), 2);

    // The model keeps Qt's contract through every change below (a breach ends the program).
    QAbstractItemModelTester contratto(lista->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Fatal on mismatch, because the next check reads row 0.
    ASSERT_EQ(lista->model()->rowCount(), 2);
    EXPECT_TRUE(lista->model()->index(0, 0).data().toString().contains("git push")); // newest first
    EXPECT_TRUE(piede->text().startsWith("2 eventi · «(probabile)»"));

    // The search waits for a pause in the typing, then filters.
    QTest::keyClicks(campoCerca, "STATUS");
    // Still two rows straight after the typing, which shows that filtering is delayed. The
    // capitals also check that case is ignored, as the row kept is "git status".
    EXPECT_EQ(lista->model()->rowCount(), 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return lista->model()->rowCount() == 1; }, 2000));
    campoCerca->clear();
    ASSERT_TRUE(QTest::qWaitFor([&] { return lista->model()->rowCount() == 2; }, 2000));

    // New lines of the live log show after its next pass.
    scrivi(oggi, riga(adesso - std::chrono::seconds(5), "claude", "make test"));
    // The log has to take in the new line before the view is told, or the view would find nothing
    // new.
    registro->aggiorna();
    v.registroCambiato();
    EXPECT_EQ(lista->model()->rowCount(), 3);
    EXPECT_TRUE(piede->text().startsWith("3 eventi"));

    // A day file that appears while the window is open joins the day list at the next pass,
    // the day shown staying the same.
    scrivi("2020-01-01", riga(adesso - std::chrono::hours(24 * 400), "codex", "ls antico"));
    registro->aggiorna();
    v.registroCambiato();
    EXPECT_EQ(giorno->count(), 3);
    // The day comes from the file name, not from the event, whose time is 400 days ago. Last place
    // out of three shows the newest-first order.
    EXPECT_EQ(giorno->itemText(2).toStdString(), "2020-01-01");
    EXPECT_EQ(giorno->currentText().toStdString(), oggi);
    EXPECT_EQ(lista->model()->rowCount(), 3);

    // A past day: read on a worker, then shown.
    giorno->setCurrentIndex(giorno->findText(QString::fromStdString(ieri)));
    // qWaitFor keeps the event loop running, so the worker's result can reach the window.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !v.filtri().caricando(); }, 5000));
    ASSERT_EQ(lista->model()->rowCount(), 1);
    EXPECT_TRUE(lista->model()->index(0, 0).data().toString().contains("ls ieri"));
    // Yesterday holds only a codex event, so this choice leaves no rows and the "vuota" label
    // takes the list's place. Unlike the search, it applies without a pause.
    agente->setCurrentIndex(agente->findText("Gemini CLI"));
    EXPECT_TRUE(perNome<QLabel>(v, "vuota")->isVisibleTo(&v));
    EXPECT_FALSE(lista->isVisibleTo(&v));
    EXPECT_TRUE(piede->text().startsWith("0 eventi"));
}

} // namespace

#include "riga_evento.h"

namespace {

// The colour of a row from the event as the log model gives it.
TEST(RigaEventoColore, DallEvento) {
    auto agente = [](std::optional<std::string> esito, std::vector<std::string> motivi, bool consentitaPrima = false) {
        Evento e;
        e.agente = "claude";
        e.strumento = "Bash";
        e.esito = std::move(esito);
        e.attenzione = std::move(motivi);
        e.consentitaPrima = consentitaPrima;
        return e;
    };
    // The two deletions differ only in sostituito: false gives red, true gives no tint.
    auto cancellazione = [](bool sostituito) {
        Evento e;
        e.azione = "eliminato";
        e.percorso = "/p/app/x.c";
        e.sostituito = sostituito;
        return e;
    };
    // The pairs show what decides the tint. With the app off, a reason turns the row orange and no
    // reason leaves it plain; an allowed event with the same reason is only grey.
    struct Caso {
        const char* nome;
        Evento e;
        TintaRiga tinta;
    } casi[] = {
        {"allowed with reasons", agente("consentito", {"push su git"}), TintaRiga::grigia},
        {"allowed just before", agente("ok", {"push su git"}, true), TintaRiga::grigia},
        {"blocked without an answer", agente("bloccato-senza-risposta", {}), TintaRiga::grigia},
        {"app off, with reasons", agente("non-controllato-app-spenta", {"push su git"}), TintaRiga::arancione},
        {"app off, no reasons", agente("non-controllato-app-spenta", {}), TintaRiga::nessuna},
        {"error", agente("errore", {}), TintaRiga::grigia},
        {"plain", agente("ok", {}), TintaRiga::nessuna},
        {"deletion", cancellazione(false), TintaRiga::rossa},
        {"an editor's save", cancellazione(true), TintaRiga::nessuna},
    };
    // EXPECT lets the loop go on after a mismatch, and the case name tells which one failed.
    for (const Caso& c : casi) EXPECT_EQ(RigaEvento::tinta(c.e), c.tinta) << c.nome;
}

} // namespace
