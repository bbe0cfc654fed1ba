// The agent list offscreen: what each row shows, marking mode touching nothing but the choice,
// immediate mode changing one agent at once, rows kept in place across refreshes.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <map>
#include <optional>
#include <set>

#include "elenco_agenti.h"
#include "etichetta_agente.h"
#include "lingua.h"
#include "per_nome.h"
#include "stato_configurazione.h"
#include "stile.h"
#include "supporto.h"

namespace {

// One agent's row as the list names its parts.
struct RigaVista {
    // The pointers are borrowed: the widgets belong to the list's widget tree, so a RigaVista is
    // good only while that list lives.
    QAbstractButton* interruttore;
    QLabel* nome;
    EtichettaAgente* etichetta;
    QLabel* consiglio;
};
// Finds the row by its object name, so "codex" looks for "riga-codex", then its parts by name
// inside that row. An id without a row gives nullopt. Callers that use -> straight away rely on
// the row being there; a test that isn't sure must check the optional first.
std::optional<RigaVista> riga(const QWidget& elenco, const std::string& id) {
    auto* r = elenco.findChild<QWidget*>(QString::fromStdString("riga-" + id));
    if (!r) return std::nullopt;
    return RigaVista{perNome<QAbstractButton>(r, QString::fromStdString("interruttore-" + id)),
                     perNome<QLabel>(r, "nome"), perNome<EtichettaAgente>(r, "etichetta"),
                     perNome<QLabel>(r, "consiglio")};
}

// Builds an agent whose file path follows from its id: "codex" gives "/casa/.codex/hooks.json".
// Without the last argument the agent has no manual step.
AgenteSupportato agente(const std::string& id, const std::string& nome, std::optional<std::string> passo = {}) {
    AgenteSupportato a;
    a.id = id;
    a.nome = nome;
    a.file = "/casa/." + id + "/hooks.json";
    a.passoManuale = std::move(passo);
    return a;
}

// A core held in memory. Linking and unlinking change the same map that stato() reads, so a
// refresh after a switch sees the new state, and the log of calls shows what was asked of it.
class NucleoFinto : public NucleoAgenti {
public:
    // The order matters: the tests read c.righe()[0] as Claude and c.righe()[1] as Codex. Claude
    // is the one agent here without a manual step.
    std::vector<AgenteSupportato> agenti = {agente("claude", "Claude Code"), agente("codex", "Codex", "Approva in Codex."),
                                            agente("cursor", "Grok Build (ex Cursor)", "Chiudilo e riaprilo."),
                                            agente("antigravity", "Antigravity", "Chiudilo e riaprilo.")};
    // An id missing from this map counts as not installed, so a test lists just the agents it
    // wants present.
    std::map<std::string, StatoAgente> stati;
    // One time shared by every agent, since ultimaAzione() ignores which one is asked for. Empty
    // means nothing was logged.
    std::optional<Orologio::Istante> ultima;
    // Links and unlinks in the order they were asked for, failed links included, because collega()
    // logs before it looks at guasti.
    std::vector<std::string> chiamate;
    std::vector<AgenteSupportato> tutti() override { return agenti; }
    StatoAgente stato(const AgenteSupportato& a, const std::string&) override {
        auto it = stati.find(a.id);
        return it == stati.end() ? StatoAgente::nonInstallato : it->second;
    }
    // Derived from stato() so the two can't disagree: an agent that is installed but not linked is
    // still present.
    bool presente(const AgenteSupportato& a) override { return stato(a, "") != StatoAgente::nonInstallato; }
    std::set<std::string> guasti; // agents whose file can't be read
    std::optional<Agenti::ErroreConfigurazione> collega(const AgenteSupportato& a, const std::string&) override {
        chiamate.push_back("collega " + a.id);
        // A broken file returns the error with the agent's path and leaves its state as it was, so
        // a later refresh finds nothing changed.
        if (guasti.count(a.id)) return Agenti::ErroreConfigurazione{Agenti::ErroreConfigurazione::Tipo::illeggibile, a.file};
        stati[a.id] = StatoAgente::collegato;
        return std::nullopt;
    }
    // Unlinking succeeds even for an agent listed in guasti; only collega() looks there.
    std::optional<Agenti::ErroreConfigurazione> scollega(const AgenteSupportato& a) override {
        chiamate.push_back("scollega " + a.id);
        stati[a.id] = StatoAgente::nonCollegato;
        return std::nullopt;
    }
    std::optional<Orologio::Istante> ultimaAzione(const std::string&) override { return ultima; }
    std::vector<std::string> codexDaApprovare() override { return {}; }
};

// Settings in memory. Numbers are kept and read back; booleans are dropped when written and read
// as unset.
class ArchivioFinto : public ArchivioImpostazioni {
public:
    std::map<std::string, double> numeri;
    std::optional<bool> booleano(const std::string&) const override { return std::nullopt; }
    std::optional<double> numero(const std::string& c) const override {
        // A key that was not written gives nullopt, not 0, so "no link time" stays distinct from a
        // time of zero.
        auto it = numeri.find(c);
        return it == numeri.end() ? std::nullopt : std::optional(it->second);
    }
    void imposta(const std::string&, bool) override {}
    void imposta(const std::string& c, double v) override { numeri[c] = v; }
};

// Automatic start reads as off even after being set, so these tests leave the machine's own
// start-up settings alone.
class AvvioFinto : public AvvioAutomatico {
public:
    bool attivo() override { return false; }
    std::optional<std::string> imposta(bool) override { return std::nullopt; }
};

class ElencoAgentiTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The expected texts below are Italian, so the language is forced instead of being taken
        // from the machine.
        Lingua::impostaPerProve(1);
        // The services hold plain pointers to the fixture's members. Each test makes its
        // StatoConfigurazione as a local, so it is gone before the fakes it points to.
        s.nucleo = &nucleo;
        s.impostazioni = &archivio;
        s.avvio = &avvio;
        s.programma = "/opt/Sentora.app/Contents/Helpers/sentora-hook";
        // The probe drops its callback without calling it, so no notification state arrives in the
        // middle of a test.
        s.sondaNotifiche = [](std::function<void(StatoNotifiche)>) {};
        s.comandoNotifiche = std::vector<std::string>{};
    }
    // The forced language is shared by the whole process; without this it would carry over into
    // the next test.
    void TearDown() override { Lingua::impostaPerProve(-1); }
    NucleoFinto nucleo;
    ArchivioFinto archivio;
    AvvioFinto avvio;
    StatoConfigurazione::Servizi s;
};

} // namespace

TEST_F(ElencoAgentiTest, EachRowShowsItsStateAndAdvice) {
    nucleo.stati = {{"claude", StatoAgente::daAggiornare}, {"codex", StatoAgente::collegato},
                    {"cursor", StatoAgente::collegato}};
    // The link time is 100 and ultima is still empty. Further down an action at 200 comes after
    // it, and the row turns from waiting to protected.
    archivio.numeri["codexCollegatoIl"] = 100; // nothing logged since: Codex waits
    StatoConfigurazione c(s);
    c.aggiorna();
    // The second argument picks the mode: true acts on an agent at the click, false only marks the
    // choice.
    ElencoAgenti elenco(c, true);
    elenco.resize(560, 400);
    // isVisible() is false for any child of a window that isn't shown, so the advice checks need
    // the list on screen, even an offscreen one.
    elenco.show();
    // The green and the secondary colour are worked out from a palette, so the expected ones must
    // start from the list's own.
    const QPalette& tav = elenco.palette();
    struct Atteso {
        std::string id, etichetta;
        QColor colore;
        std::string consiglio; // "" = none
        QColor coloreConsiglio;
        bool attivo, acceso;
    };
    // An outdated link shows as off but can be switched, since turning it on again renews it.
    // Antigravity isn't in the state map, so it is not installed and its switch is disabled. Codex
    // waiting for approval still shows as on: the link exists.
    const std::vector<Atteso> attesi = {
        {"claude", "da aggiornare", Stile::colore(), "Il collegamento è di una versione precedente: riaccendi l'interruttore.",
         Stile::colore(), true, false},
        {"codex", "da approvare in Codex", Stile::colore(), "Approva in Codex.", Stile::colore(), true, true},
        {"cursor", "protetto", Stile::verde(tav), "Chiudilo e riaprilo.", Stile::secondario(tav), true, true},
        {"antigravity", "non installato", Stile::secondario(tav), "Non è installato su questo computer.",
         Stile::secondario(tav), false, false},
    };
    for (const auto& a : attesi) {
        const auto r = riga(elenco, a.id);
        // Stops the test here if the row is missing, before the optional is dereferenced below.
        ASSERT_TRUE(r) << a.id;
        EXPECT_EQ(r->etichetta->testo().toStdString(), a.etichetta) << a.id;
        EXPECT_EQ(r->etichetta->colore(), a.colore) << a.id;
        // These four rows all have advice; the hidden case is checked on Codex after the second
        // refresh.
        EXPECT_EQ(r->consiglio->isVisible(), !a.consiglio.empty()) << a.id;
        if (!a.consiglio.empty()) {
            EXPECT_EQ(r->consiglio->text().toStdString(), a.consiglio) << a.id;
            EXPECT_EQ(r->consiglio->palette().color(QPalette::WindowText), a.coloreConsiglio) << a.id;
            // Plain text keeps Qt from reading anything in the advice as markup.
            EXPECT_EQ(r->consiglio->textFormat(), Qt::PlainText);
        }
        EXPECT_EQ(r->interruttore->isEnabled(), a.attivo) << a.id;
        EXPECT_EQ(r->interruttore->isChecked(), a.acceso) << a.id;
        EXPECT_EQ(r->nome->font().weight(), QFont::DemiBold) << a.id;
    }
    EXPECT_EQ(riga(elenco, "claude")->nome->text(), "Claude Code");

    // Codex no longer waits once it logged an action after the link.
    nucleo.ultima = Orologio::Istante(std::chrono::seconds(200));
    const auto prima = riga(elenco, "codex");
    // Kept from before the refresh: the same address afterwards shows that the row was updated and
    // not built anew, which would lose focus and scroll position.
    QAbstractButton* interruttorePrima = prima->interruttore;
    c.aggiorna();
    EXPECT_EQ(riga(elenco, "codex")->interruttore, interruttorePrima) << "rows are updated in place";
    EXPECT_EQ(riga(elenco, "codex")->etichetta->testo(), "protetto");
    EXPECT_FALSE(riga(elenco, "codex")->consiglio->isVisible());
}

TEST_F(ElencoAgentiTest, MarkingModeChangesOnlyTheChoice) {
    nucleo.stati = {{"claude", StatoAgente::nonCollegato}, {"codex", StatoAgente::collegato}};
    StatoConfigurazione c(s);
    c.aggiorna();
    ElencoAgenti elenco(c, false);
    elenco.show();
    // Claude is present but not linked, and in this mode the switch shows the choice and not the
    // link, so it starts on.
    ASSERT_TRUE(riga(elenco, "claude")->interruttore->isChecked()) << "present agents are preselected";
    riga(elenco, "claude")->interruttore->click();
    EXPECT_FALSE(riga(elenco, "claude")->interruttore->isChecked());
    EXPECT_FALSE(c.righe()[0].scelto);
    EXPECT_TRUE(c.righe()[1].scelto);
    EXPECT_TRUE(nucleo.chiamate.empty()) << "no configuration is touched";
    // Applying honours the marks.
    c.applicaScelte();
    // Claude was unmarked, so it gets no call. Codex is linked again although it already was, and
    // the two agents that aren't installed are skipped.
    EXPECT_EQ(nucleo.chiamate, std::vector<std::string>{"collega codex"});
}

TEST_F(ElencoAgentiTest, ImmediateModeLinksOneAgentAndShowsTheLink) {
    nucleo.stati = {{"claude", StatoAgente::collegato}, {"codex", StatoAgente::nonCollegato},
                    {"cursor", StatoAgente::collegato}};
    StatoConfigurazione c(s);
    c.aggiorna();
    ElencoAgenti elenco(c, true);
    elenco.show();
    EXPECT_FALSE(riga(elenco, "codex")->interruttore->isChecked()) << "present but not linked shows off";
    // Claude is linked, so this click unlinks it at once, with no applicaScelte() needed.
    riga(elenco, "claude")->interruttore->click();
    EXPECT_EQ(nucleo.chiamate, std::vector<std::string>{"scollega claude"});
    EXPECT_FALSE(riga(elenco, "claude")->interruttore->isChecked()) << "stays off after the refresh";
    EXPECT_EQ(riga(elenco, "claude")->etichetta->testo(), "non protetto");
    riga(elenco, "codex")->interruttore->click();
    EXPECT_EQ(nucleo.chiamate, (std::vector<std::string>{"scollega claude", "collega codex"}));
    EXPECT_TRUE(riga(elenco, "codex")->interruttore->isChecked());
    // Nothing has been logged since the new link, so Codex goes to waiting for approval and not
    // straight to protected.
    EXPECT_EQ(riga(elenco, "codex")->etichetta->testo(), "da approvare in Codex");
}

TEST_F(ElencoAgentiTest, SwitchesWaitWhileChoicesAreApplied) {
    nucleo.stati = {{"claude", StatoAgente::nonCollegato}};
    StatoConfigurazione c(s);
    c.aggiorna();
    ElencoAgenti elenco(c, false);
    std::vector<bool> attiviDurante;
    // Connected after the list is built: Qt runs slots in the order they were connected, so
    // anything the list connected in its constructor has already run when the switch is read here.
    QObject::connect(&c, &StatoConfigurazione::cambiato, [&] {
        if (c.lavoroInCorso()) attiviDurante.push_back(riga(elenco, "claude")->interruttore->isEnabled());
    });
    c.applicaScelte();
    // Read right after the call without running the event loop, so the work must both start and
    // end inside applicaScelte(). An empty vector would mean no change was signalled while it was
    // under way.
    ASSERT_FALSE(attiviDurante.empty());
    EXPECT_FALSE(attiviDurante.front());
    EXPECT_TRUE(riga(elenco, "claude")->interruttore->isEnabled());
}

// In the settings, switching an agent keeps the list where it is: the switch is disabled while
// the link is written, and its focus must not run to the next control down the window.
TEST_F(ElencoAgentiTest, SwitchingKeepsTheFocusAndTheScroll) {
    nucleo.stati = {{"claude", StatoAgente::collegato}, {"codex", StatoAgente::nonCollegato}};
    StatoConfigurazione c(s);
    c.aggiorna();
    // Declared after c, so the window and the list inside it are destroyed first. The widgets made
    // with new below end up owned by it through their layouts and the scroll area.
    QWidget finestra;
    auto* area = new QScrollArea(&finestra);
    auto* contenuto = new QWidget;
    auto* l = new QVBoxLayout(contenuto);
    auto* elenco = new ElencoAgenti(c, true);
    l->addWidget(elenco);
    // With a window 300 high, this gap puts the far button well out of view: focus reaching it
    // would show as a scroll.
    l->addSpacing(2000);
    auto* lontano = new QPushButton(QStringLiteral("Disinstalla"));
    l->addWidget(lontano);
    area->setWidget(contenuto);
    area->setWidgetResizable(true);
    (new QVBoxLayout(&finestra))->addWidget(area);
    finestra.resize(500, 300);
    finestra.show();
    finestra.activateWindow();
    // A widget has the keyboard focus only in an active window, so the focus checks would mean
    // nothing before this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&finestra));
    QAbstractButton* codex = riga(*elenco, "codex")->interruttore;
    // Taken before the focus arrives, to compare with the picture taken after it.
    const QImage senza = codex->grab().toImage();
    // The keyboard reason matters: a style may draw the focus mark only when focus came by Tab.
    codex->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(codex->hasFocus());
    // The focus shows on the switch itself (the desktop's check box draws none without a text).
    const QImage con = codex->grab().toImage();
    ASSERT_EQ(con.size(), senza.size());
    // Counts the pixels whose grey changed by more than 60, lighter or darker. At least 40 must
    // differ, so a faint or tiny mark doesn't pass.
    int diverse = 0;
    for (int y = 0; y < con.height(); ++y)
        for (int x = 0; x < con.width(); ++x)
            if (qGray(con.pixel(x, y)) - qGray(senza.pixel(x, y)) > 60 || qGray(senza.pixel(x, y)) - qGray(con.pixel(x, y)) > 60)
                ++diverse;
    EXPECT_GE(diverse, 40);
    area->verticalScrollBar()->setValue(0);
    QTest::keyClick(codex, Qt::Key_Space);
    // Lets any posted layout, focus or scroll events run, so a late jump would be seen by the
    // checks below.
    QCoreApplication::processEvents();
    EXPECT_EQ(nucleo.chiamate, std::vector<std::string>{"collega codex"});
    EXPECT_EQ(area->verticalScrollBar()->value(), 0);
    EXPECT_TRUE(codex->hasFocus());
    EXPECT_FALSE(lontano->hasFocus());
}

// The red message stays while its cause does, and goes with it: the file mended (the agent's
// state changes), another page, the window opened again.
TEST_F(ElencoAgentiTest, TheRedMessageGoesWithItsCause) {
    nucleo.stati = {{"claude", StatoAgente::nonCollegato}, {"codex", StatoAgente::nonCollegato}};
    // Linking Claude fails from here on, while its state stays nonCollegato.
    nucleo.guasti = {"claude"};
    StatoConfigurazione c(s);
    c.aggiorna();
    c.collega(QStringLiteral("claude"), true);
    ASSERT_TRUE(c.messaggio());
    // rfind from position 0 can match only at the start, so this checks that the message begins
    // with the agent's name.
    EXPECT_EQ(c.messaggio()->rfind("Claude Code: ", 0), 0u);
    c.aggiorna();
    EXPECT_TRUE(c.messaggio()) << "nothing changed: the cause is still there";
    // The file mended (and the agent linked meanwhile): its state changes, and the message goes.
    nucleo.guasti.clear();
    // stato() doesn't look at guasti, so clearing that alone would not show; this change of state
    // is what the refresh notices.
    nucleo.stati["claude"] = StatoAgente::collegato; // mended and linked elsewhere
    c.aggiorna();
    EXPECT_FALSE(c.messaggio());

    nucleo.guasti = {"claude"};
    nucleo.stati["claude"] = StatoAgente::nonCollegato;
    // Takes in the return to nonCollegato before the new attempt, so the message below comes from
    // that attempt alone.
    c.aggiorna();
    c.collega(QStringLiteral("claude"), true);
    ASSERT_TRUE(c.messaggio());
    c.impostaPasso(c.passo() + 1);
    EXPECT_FALSE(c.messaggio()) << "a new page starts without the old message";

    // The file is still broken, so the same call brings the message back for the last way of
    // clearing it.
    c.collega(QStringLiteral("claude"), true);
    ASSERT_TRUE(c.messaggio());
    c.dimenticaMessaggio();
    EXPECT_FALSE(c.messaggio());
}

int main(int argc, char** argv) {
    // Qt reads the platform when QApplication is built, so this comes first. The final 0 keeps a
    // platform already chosen by whoever runs the tests; the variables below are overwritten.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Declared before the application, so the temporary folder outlives it. Home, data and
    // settings all point inside it, away from the user's own.
    Prova::CartellaTemporanea casa;
    setenv("HOME", casa.percorso().c_str(), 1);
    setenv("SENTORA_DATI", (casa / "dati").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (casa / "config").c_str(), 1);
    QApplication a(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
