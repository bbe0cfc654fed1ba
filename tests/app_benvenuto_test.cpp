// The welcome wizard: its navigation as a table without a display, then offscreen runs over a
// setup model with a fake core (no agent, an unreadable configuration, Codex, the test request,
// Start and an early close) and the settings window's sections.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <sys/stat.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "aggiornamenti.h"
#include "app_delegate.h"
#include "benvenuto_view.h"
#include "elenco_agenti.h"
#include "impostazioni_app.h"
#include "impostazioni_view.h"
#include "lingua.h"
#include "navigazione_benvenuto.h"
#include "orologio_app.h"
#include "passi_codex.h"
#include "per_nome.h"
#include "percorsi_app.h"
#include "pulsante_principale.h"
#include "sezione_aggiornamenti.h"
#include "sezione_finestra.h"
#include "sorvegliante.h"
#include "stato_configurazione.h"
#include "configurazione_finta.h"
#include "supporto.h"

namespace {

// The wizard's controls by object name.
QWidget* paginaDi(const QWidget& v) { return perNome<QWidget>(v, "pagina"); }
// Reads the step labels by their numbered names, using the vector's size as the next index:
// voce-0, voce-1 and so on until one is not found. The result is therefore in step order, and a
// gap in the numbering would end it early.
std::vector<QLabel*> vociDi(const QWidget& v) {
    std::vector<QLabel*> voci;
    while (auto* l = v.findChild<QLabel*>(QStringLiteral("voce-%1").arg(voci.size()))) voci.push_back(l);
    return voci;
}
// Gives null when the view has no Codex panel, so callers assert on it before asking whether it is
// visible.
PassiCodex* codexDi(const QWidget& v) { return v.findChild<PassiCodex*>(QStringLiteral("passiCodex")); }
// The lookup takes two steps because the inner name is generic: first the result box, then the
// label inside it.
QLabel* esitoDi(const QWidget& v) { return perNome<QLabel>(perNome<QWidget>(v, "esitoProva"), "testo"); }
// Several rows each hold a check box with the same object name, so the row's name has to narrow
// the search first.
QCheckBox* casellaIn(const QWidget& v, const char* riga) { return perNome<QCheckBox>(perNome<QWidget>(v, riga), "casella"); }

// The configuration path is derived from the id, so "codex" gives /casa/.codex/hooks.json. It is
// only a string here: the fake core copies it into its errors and opens nothing.
AgenteSupportato agente(const std::string& id, const std::string& nome) {
    AgenteSupportato a;
    a.id = id;
    a.nome = nome;
    a.file = "/casa/." + id + "/hooks.json";
    return a;
}

// A row for an agent that is present; the caller picks only whether it is chosen, which decides if
// its error holds the page.
RigaAgente riga(const std::string& id, const std::string& nome, bool scelto) {
    RigaAgente r;
    r.agente = agente(id, nome);
    r.scelto = scelto;
    r.presente = true;
    return r;
}

// An agent core kept in memory: linking and unlinking only move entries in a map, so the wizard
// can be driven through success and failure without touching any configuration on disk.
class NucleoFinto : public NucleoAgenti {
public:
    std::vector<AgenteSupportato> agenti = {agente("claude", "Claude Code"), agente("codex", "Codex"),
                                            agente("cursor", "Grok Build (ex Cursor)"), agente("antigravity", "Antigravity")};
    // An agent with no entry here counts as not installed, so a test lists just the agents it
    // wants on the machine; an empty map is a machine with none.
    std::map<std::string, StatoAgente> stati;
    std::set<std::string> illeggibili; // configurations that are not a JSON object
    // Each link or unlink is noted before the error check, so failed attempts are in here too and
    // an empty list proves that nothing was even tried.
    std::vector<std::string> chiamate;
    std::vector<AgenteSupportato> tutti() override { return agenti; }
    // The second argument is ignored: the state comes from the map alone, whatever hook program
    // the model passes.
    StatoAgente stato(const AgenteSupportato& a, const std::string&) override {
        auto it = stati.find(a.id);
        return it == stati.end() ? StatoAgente::nonInstallato : it->second;
    }
    // Derived from the state rather than stored, so presence and state cannot disagree.
    bool presente(const AgenteSupportato& a) override { return stato(a, "") != StatoAgente::nonInstallato; }
    // A helper of the fake, not part of the overridden interface: both linking and unlinking ask
    // it first, so an unreadable configuration fails in either direction.
    std::optional<Agenti::ErroreConfigurazione> errore(const AgenteSupportato& a) {
        if (!illeggibili.count(a.id)) return std::nullopt;
        Agenti::ErroreConfigurazione e;
        e.file = a.file;
        return e;
    }
    // On an error the stored state is left as it was, as a configuration that could not be written
    // would be; only success marks the agent as linked.
    std::optional<Agenti::ErroreConfigurazione> collega(const AgenteSupportato& a, const std::string&) override {
        chiamate.push_back("collega " + a.id);
        if (auto e = errore(a)) return e;
        stati[a.id] = StatoAgente::collegato;
        return std::nullopt;
    }
    // Same order as linking: note the call, fail without changing the state, otherwise leave the
    // agent installed but not linked.
    std::optional<Agenti::ErroreConfigurazione> scollega(const AgenteSupportato& a) override {
        chiamate.push_back("scollega " + a.id);
        if (auto e = errore(a)) return e;
        stati[a.id] = StatoAgente::nonCollegato;
        return std::nullopt;
    }
    std::optional<Orologio::Istante> ultimaAzione(const std::string&) override { return std::nullopt; }
    std::vector<std::string> codexDaApprovare() override { return {}; }
};

// Shows and plays nothing, so a test request stays pending until the test itself answers it
// through the Sorvegliante.
class VistaFinta : public VistaConferma {
public:
    void mostra() override {}
    void nascondi() override {}
    void suona() override {}
};

// The whole diary as one string, empty when the file does not exist yet. Earlier tests in the same
// process may have written to it, so tests compare before and after instead of expecting a fixed
// content.
std::string diario() {
    std::ifstream in(PercorsiApp::cartellaDati() + "/app.log");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Counts occurrences by restarting the search one character after each hit, so overlapping ones
// count too: "aa" is found twice in "aaa".
size_t conta(const std::string& testo, const std::string& parte) {
    size_t n = 0;
    for (size_t i = testo.find(parte); i != std::string::npos; i = testo.find(parte, i + 1)) ++n;
    return n;
}

// Wires a setup model's services to fakes that the test can alter while it runs. The services hold
// plain pointers to the fixture's members, so a model built from them must not outlive the
// fixture; the tests build theirs as locals.
class BenvenutoTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The expected texts are Italian unless a test switches. In these tests 1 selects Italian
        // and 0 English, and the teardown passes -1 so that the choice does not leak into the next
        // test.
        Lingua::impostaPerProve(1);
        s.nucleo = &nucleo;
        s.impostazioni = &archivio;
        s.avvio = &avvio;
        s.orologio = &orologio;
        s.programma = "/opt/Sentora.app/Contents/Helpers/sentora-hook";
        // The probe answers at once, inside the call, with the field's value at that moment. A
        // test changes statoNotifiche, makes the model ask again and can check the view on the
        // next line, with no event loop in between.
        s.sondaNotifiche = [this](std::function<void(StatoNotifiche)> risposta) { risposta(statoNotifiche); };
        s.comandoNotifiche = std::vector<std::string>{};
        // Set before any test can raise a request, so that no real confirmation window is
        // involved.
        sorvegliante.impostaVista(&vista);
    }
    void TearDown() override { Lingua::impostaPerProve(-1); }

    NucleoFinto nucleo;
    ArchivioFinto archivio;
    AvvioFinto avvio;
    OrologioFinto orologio;
    // Starting from "not asked yet" makes the views offer the button that asks for permission;
    // tests then move on to allowed or denied.
    StatoNotifiche statoNotifiche = StatoNotifiche::nonDeterminato;
    StatoConfigurazione::Servizi s;
    Prova::CartellaTemporanea dati;
    // Built from the clock and the temporary folder, so both must stay declared above it: members
    // are initialised in declaration order.
    Sorvegliante sorvegliante{orologio, dati.percorso()};
    VistaFinta vista;
};

} // namespace

// Checks the wizard's navigation as pure functions of the step number, without building a widget.
// Steps outside 0 to 5 behave as the last page: no way back, and the button starts the app.
TEST(NavigazioneBenvenuto, PaginaPerPagina) {
    struct Caso {
        int passo;
        bool indietro;
        NavigazioneBenvenuto::Azione azione;
        std::string it, en;
    };
    using A = NavigazioneBenvenuto::Azione;
    // Only step 1 applies the choices. Steps 1 to 4 allow going back, while the first and the last
    // do not. The rows for 9 and -1 pin the out-of-range behaviour on both sides.
    const std::vector<Caso> casi = {
        {0, false, A::avanti, "Avanti", "Next"},
        {1, true, A::applica, "Proteggi le AI scelte", "Protect the selected AIs"},
        {2, true, A::avanti, "Avanti", "Next"},
        {3, true, A::avanti, "Avanti", "Next"},
        {4, true, A::avanti, "Avanti", "Next"},
        {5, false, A::inizia, "Inizia", "Start"},
        {9, false, A::inizia, "Inizia", "Start"},
        {-1, false, A::inizia, "Inizia", "Start"},
    };
    for (const auto& c : casi) {
        EXPECT_EQ(NavigazioneBenvenuto::indietro(c.passo), c.indietro) << c.passo;
        EXPECT_EQ(NavigazioneBenvenuto::azione(c.passo), c.azione) << c.passo;
        // The label function takes no language argument and follows the current one, so each row
        // switches language before each of its two label checks.
        Lingua::impostaPerProve(1);
        EXPECT_EQ(NavigazioneBenvenuto::etichettaAvanti(c.passo), c.it) << c.passo;
        Lingua::impostaPerProve(0);
        EXPECT_EQ(NavigazioneBenvenuto::etichettaAvanti(c.passo), c.en) << c.passo;
    }
    Lingua::impostaPerProve(-1);
}

// Whether the page holds depends on matching each error's "name: " prefix to a row. An error holds
// the page when its row is chosen or when no row matches it; errors of rows left off are let
// through.
TEST(NavigazioneBenvenuto, DopoApplicaEdEsitoDellaProva) {
    const std::vector<RigaAgente> righe = {riga("claude", "Claude Code", true), riga("codex", "Codex", false)};
    struct Caso {
        std::vector<std::string> errori;
        bool prosegue;
    };
    // With Claude Code chosen and Codex off, "Codex: ..." alone passes, and adding "Claude Code:
    // ..." stops it. "Codex2: ..." must not be taken for Codex: it belongs to no row, so it holds
    // the page, as does an error with no name at all.
    const std::vector<Caso> casi = {
        {{}, true},
        {{"Codex: file illeggibile"}, true},                                 // left off: the user may move on
        {{"Claude Code: file illeggibile"}, false},                          // chosen: the page holds
        {{"Codex: file illeggibile", "Claude Code: non scritto"}, false},
        {{"Codex2: qualcosa"}, false},                                       // a name that only starts alike
        {{"errore senza nome"}, false},
    };
    for (const auto& c : casi)
        EXPECT_EQ(NavigazioneBenvenuto::prosegueDopoApplica(righe, c.errori), c.prosegue) << ::testing::PrintToString(c.errori);

    Lingua::impostaPerProve(1);
    EXPECT_EQ(NavigazioneBenvenuto::esitoProva(ProtocolloConferma::Risposta::consenti), "Hai premuto «Consenti»: nella realtà l'AI avrebbe proseguito.");
    // These three answers share the blocked text, an expired request and consenti10 included; only
    // consenti gives the other sentence.
    for (const auto parola : {ProtocolloConferma::Risposta::blocca, ProtocolloConferma::Risposta::scaduta,
                              ProtocolloConferma::Risposta::consenti10})
        EXPECT_EQ(NavigazioneBenvenuto::esitoProva(parola),
                  "Hai premuto «Blocca»: nella realtà l'AI si sarebbe fermata e ti avrebbe chiesto come procedere.");
    Lingua::impostaPerProve(0);
    EXPECT_EQ(NavigazioneBenvenuto::esitoProva(ProtocolloConferma::Risposta::consenti), "You pressed “Allow”: in real use the AI would have carried on.");
    // The index counts from zero and the label from one, so index 2 reads "3."; the false passed
    // to titoli asks for the English titles.
    EXPECT_EQ(NavigazioneBenvenuto::voce(NavigazioneBenvenuto::titoli(false), 2), "3. Folders");
    Lingua::impostaPerProve(-1);
}

// Runs the first two pages once per language and checks that the step bar, the back button and the
// main button all follow the model's step, forwards with Return and back with a click.
TEST_F(BenvenutoTest, BarraDeiPassiInDueLingueEInvioAvanza) {
    for (int italiano : {1, 0}) {
        Lingua::impostaPerProve(italiano);
        // The model and the view are built anew after the language is set, so nothing from the
        // previous round's texts can remain.
        StatoConfigurazione c(s);
        BenvenutoView v(c, sorvegliante, Aggiornamenti::shared(), {});
        v.resize(620, 680);
        // The visibility checks need the window shown: a child of a hidden window reports itself
        // as not visible, whatever its own setting.
        v.show();
        std::vector<std::string> voci;
        for (QLabel* l : vociDi(v)) voci.push_back(l->text().toStdString());
        const std::vector<std::string> attese =
            italiano ? std::vector<std::string>{"1. Benvenuto", "2. AI", "3. Cartelle", "4. Avvisi", "5. Prova", "6. Fatto"}
                     : std::vector<std::string>{"1. Welcome", "2. AIs", "3. Folders", "4. Alerts", "5. Test", "6. Done"};
        EXPECT_EQ(voci, attese);
        // The current step is marked by font weight alone in this check: demi-bold for it, normal
        // for the next one, and the two swap after the step forward.
        EXPECT_EQ(vociDi(v)[0]->font().weight(), QFont::DemiBold);
        EXPECT_EQ(vociDi(v)[1]->font().weight(), QFont::Normal);
        EXPECT_FALSE(perNome<QPushButton>(v, "indietro")->isVisible());
        EXPECT_EQ(perNome<PulsantePrincipale>(v, "avanti")->text().toStdString(), italiano ? "Avanti" : "Next");

        QApplication::setActiveWindow(&v);
        // The key goes to the view and not to the button, so this covers Return as a way to
        // advance wherever the focus is not on a control.
        QTest::keyClick(&v, Qt::Key_Return);
        EXPECT_EQ(c.passo(), 1);
        EXPECT_EQ(vociDi(v)[1]->font().weight(), QFont::DemiBold);
        EXPECT_EQ(vociDi(v)[0]->font().weight(), QFont::Normal);
        EXPECT_TRUE(perNome<QPushButton>(v, "indietro")->isVisible());
        EXPECT_TRUE(pulsantiSenzaAria(v).isEmpty()) << pulsantiSenzaAria(v).join(", ").toStdString();
        EXPECT_EQ(perNome<PulsantePrincipale>(v, "avanti")->text().toStdString(), italiano ? "Proteggi le AI scelte" : "Protect the selected AIs");
        perNome<QPushButton>(v, "indietro")->click();
        EXPECT_EQ(c.passo(), 0);
    }
}

// No agent has a state, so all of them count as not installed. Applying then has nothing to link:
// no call reaches the core, no message appears and the wizard still goes from step 1 to 2.
TEST_F(BenvenutoTest, SenzaAgentiSiProsegue) {
    StatoConfigurazione c(s);
    BenvenutoView v(c, sorvegliante, Aggiornamenti::shared(), {});
    v.show();
    c.impostaPasso(1);
    v.avanti();
    EXPECT_EQ(c.passo(), 2);
    EXPECT_FALSE(c.messaggio());
    EXPECT_TRUE(nucleo.chiamate.empty());
    EXPECT_FALSE(perNome<QLabel>(v, "messaggio")->isVisible());
}

TEST_F(BenvenutoTest, ConfigurazioneIlleggibileSpentaLasciaProseguire) {
    // Cursor was linked, then its configuration stopped being a JSON object.
    nucleo.stati = {{"claude", StatoAgente::nonCollegato}, {"cursor", StatoAgente::daAggiornare}};
    nucleo.illeggibili = {"cursor"};
    StatoConfigurazione c(s);
    BenvenutoView v(c, sorvegliante, Aggiornamenti::shared(), {});
    v.show();
    c.impostaPasso(1);
    // Lets the work queued by the page change run before the page is used.
    QApplication::processEvents();
    v.avanti(); // both chosen: Cursor fails and holds the page
    EXPECT_EQ(c.passo(), 1);
    ASSERT_TRUE(c.messaggio());
    EXPECT_TRUE(perNome<QLabel>(v, "messaggio")->isVisible());
    // The message starts each error with the agent's full display name and ": ", the same form
    // that decides whether the page holds, so the name must match the row's exactly, brackets
    // included.
    EXPECT_NE(perNome<QLabel>(v, "messaggio")->text().indexOf("Grok Build (ex Cursor): "), -1);

    // Switched off in the list, it fails to unlink as well; the wizard moves on and keeps the
    // red line on the next page.
    const ElencoAgenti* elenco = paginaDi(v)->findChild<ElencoAgenti*>();
    ASSERT_TRUE(elenco);
    // The switches are named after the agent's id, not the name shown, so a renamed product keeps
    // its switch.
    perNome<QAbstractButton>(elenco, "interruttore-cursor")->click();
    v.avanti();
    EXPECT_EQ(c.passo(), 2);
    // One agent's failure does not keep the other from being linked.
    EXPECT_EQ(nucleo.stati["claude"], StatoAgente::collegato);
    EXPECT_TRUE(perNome<QLabel>(v, "messaggio")->isVisible());
    EXPECT_NE(perNome<QLabel>(v, "messaggio")->text().indexOf("Grok Build (ex Cursor): "), -1);
}

// The Codex steps show only while Codex is both installed and switched on in the list; the panel
// exists in either case and is merely hidden.
TEST_F(BenvenutoTest, PannelloCodexSegueLInterruttore) {
    for (bool installato : {true, false}) {
        // The fake core belongs to the fixture and outlives the round, so the state left by the
        // installed case has to go before the other one.
        nucleo.stati.clear();
        if (installato) nucleo.stati["codex"] = StatoAgente::nonCollegato;
        StatoConfigurazione c(s);
        BenvenutoView v(c, sorvegliante, Aggiornamenti::shared(), {});
        v.resize(620, 680);
        v.show();
        c.impostaPasso(1);
        QApplication::processEvents();
        ASSERT_TRUE(codexDi(v));
        EXPECT_EQ(codexDi(v)->isVisible(), installato);
        // The switch is exercised only for an installed Codex.
        if (!installato) continue;
        const ElencoAgenti* elenco = paginaDi(v)->findChild<ElencoAgenti*>();
        // An installed agent starts out chosen, so the first click turns it off and hides the
        // panel, and the second brings it back.
        perNome<QAbstractButton>(elenco, "interruttore-codex")->click();
        EXPECT_FALSE(codexDi(v)->isVisible());
        perNome<QAbstractButton>(elenco, "interruttore-codex")->click();
        EXPECT_TRUE(codexDi(v)->isVisible());
    }
}

TEST_F(BenvenutoTest, AvvisiSeguonoIlModello) {
    StatoConfigurazione c(s);
    BenvenutoView v(c, sorvegliante, Aggiornamenti::shared(), {});
    v.show();
    c.impostaPasso(3);
    QApplication::processEvents();
    ASSERT_TRUE(casellaIn(v, "rigaAvvio"));
    // Looks for the first label or button with exactly this text and tells whether it is visible.
    // A text found nowhere also gives false, so a negative check passes for hidden and absent
    // alike.
    auto mostrato = [&](const char* testo) {
        for (QWidget* w : paginaDi(v)->findChildren<QWidget*>())
            if ((qobject_cast<QLabel*>(w) && qobject_cast<QLabel*>(w)->text() == testo) ||
                (qobject_cast<QPushButton*>(w) && qobject_cast<QPushButton*>(w)->text() == testo))
                return w->isVisible();
        return false;
    };
    EXPECT_TRUE(mostrato("Permetti le notifiche"));
    EXPECT_FALSE(mostrato("Notifiche permesse"));
    statoNotifiche = StatoNotifiche::autorizzato;
    // Asking goes through the fake probe, which answers at once with the value just set, so the
    // page has changed by the next line.
    c.chiediNotifiche();
    EXPECT_TRUE(mostrato("Notifiche permesse"));
    EXPECT_FALSE(mostrato("Permetti le notifiche"));
    statoNotifiche = StatoNotifiche::negato;
    // Here the state is read again without the user asking, as when the service's state changed
    // elsewhere.
    c.aggiorna();
    EXPECT_TRUE(mostrato("Le notifiche non arrivano: il desktop non ha un servizio di notifiche attivo."));

    // A refused login item springs back, its message in red.
    avvio.rifiuto = "fuori dalle applicazioni";
    casellaIn(v, "rigaAvvio")->click();
    EXPECT_FALSE(casellaIn(v, "rigaAvvio")->isChecked());
    EXPECT_TRUE(perNome<QLabel>(v, "messaggio")->isVisible());
    // With the refusal gone the same click goes through, which shows that the earlier one left the
    // box usable.
    avvio.rifiuto.reset();
    casellaIn(v, "rigaAvvio")->click();
    EXPECT_TRUE(casellaIn(v, "rigaAvvio")->isChecked());
    EXPECT_TRUE(avvio.acceso);
}

// Follows one test request from the button to the answer: the press opens a request in the
// Sorvegliante, the test answers it, and the page shows the outcome.
TEST_F(BenvenutoTest, ProvaMostraLEsitoDellaRisposta) {
    StatoConfigurazione c(s);
    BenvenutoView v(c, sorvegliante, Aggiornamenti::shared(), {});
    v.show();
    c.impostaPasso(4);
    QApplication::processEvents();
    ASSERT_TRUE(esitoDi(v));
    EXPECT_FALSE(esitoDi(v)->isVisible());
    // This button is found by its text, among those of the current page.
    QPushButton* mostra = nullptr;
    for (QPushButton* b : paginaDi(v)->findChildren<QPushButton*>())
        if (b->text() == "Mostra la finestra di prova") mostra = b;
    ASSERT_TRUE(mostra);
    mostra->click();
    // Stops here if no request is open, since the answer that follows needs one.
    ASSERT_TRUE(sorvegliante.corrente());
    sorvegliante.rispondi(ProtocolloConferma::Risposta::consenti);
    EXPECT_TRUE(esitoDi(v)->isVisible());
    EXPECT_EQ(esitoDi(v)->text(), "Hai premuto «Consenti»: nella realtà l'AI avrebbe proseguito.");
    // A second press clears the old outcome at once, so the page never shows the previous answer
    // beside a pending request.
    mostra->click();
    EXPECT_FALSE(esitoDi(v)->isVisible());
    sorvegliante.rispondi(ProtocolloConferma::Risposta::blocca);
    EXPECT_NE(esitoDi(v)->text().indexOf("«Blocca»"), -1);
    // The result stays while moving between pages.
    c.impostaPasso(3);
    c.impostaPasso(4);
    QApplication::processEvents();
    EXPECT_TRUE(esitoDi(v)->isVisible());
}

// The last page's choices go to two places: completion to the fake archive, the update question to
// the process-wide settings. The close callback comes after both.
TEST_F(BenvenutoTest, IniziaScriveLeSceltePoiChiude) {
    int chiusure = 0;
    StatoConfigurazione c(s);
    BenvenutoView v(c, sorvegliante, Aggiornamenti::shared(), [&] { ++chiusure; });
    v.show();
    c.impostaPasso(5);
    QApplication::processEvents();
    ASSERT_TRUE(casellaIn(v, "rigaAggiornamenti"));
    EXPECT_TRUE(casellaIn(v, "rigaAggiornamenti")->isChecked());
    // Checks that the box's accessible name tells the server the update check contacts.
    EXPECT_NE(casellaIn(v, "rigaAggiornamenti")->accessibleName().indexOf("aggiornamenti.vandrel.it"), -1);
    EXPECT_FALSE(perNome<QPushButton>(v, "indietro")->isVisible());
    casellaIn(v, "rigaAggiornamenti")->click();
    // The diary may already hold this line, so the test expects exactly one more than before.
    const size_t prima = conta(diario(), "aggiornamenti automatici: spenti");
    QApplication::setActiveWindow(&v);
    QTest::keyClick(&v, Qt::Key_Return);
    EXPECT_EQ(archivio.booleani["configurazioneCompletata"], true);
    QSettings& ini = Impostazioni::shared();
    EXPECT_EQ(ini.value(Aggiornamenti::chiaveDomanda).toString(), "true");
    EXPECT_FALSE(Aggiornamenti::shared().controlloAutomatico());
    EXPECT_EQ(conta(diario(), "aggiornamenti automatici: spenti"), prima + 1);
    EXPECT_EQ(chiusure, 0); // closed only once the choices are stored, outside the click
    // The close is queued by the click's handling, so it runs only when the event loop does, and
    // then exactly once.
    QApplication::processEvents();
    EXPECT_EQ(chiusure, 1);
}

TEST_F(BenvenutoTest, ChiusuraInAnticipoNonCompletaNulla) {
    QWidget finestra;
    StatoConfigurazione c(s);
    // Allocated on the heap because setParent hands the view to the window, which deletes its
    // children.
    auto* v = new BenvenutoView(c, sorvegliante, Aggiornamenti::shared(), [&] { finestra.close(); });
    v->setParent(&finestra);
    finestra.show();
    c.impostaPasso(3);
    // Closes from outside, as the title bar would, midway at step 3: neither the archive nor the
    // model may then report the setup as completed.
    finestra.close();
    QApplication::processEvents();
    EXPECT_FALSE(archivio.booleano("configurazioneCompletata"));
    EXPECT_FALSE(c.completata());
}

TEST_F(BenvenutoTest, ImpostazioniSezioniNotificheAvvioEAggiornamenti) {
    StatoConfigurazione c(s);
    AppDelegate app;
    ImpostazioniView v(c, Aggiornamenti::shared(), app.serviziImpostazioni());
    v.resize(640, 600);
    v.show();
    QApplication::processEvents();
    // Every text button keeps its text off its border (the update check's among them).
    EXPECT_TRUE(pulsantiSenzaAria(v).isEmpty()) << pulsantiSenzaAria(v).join(", ").toStdString();
    std::vector<std::string> titoli;
    for (SezioneFinestra* f : v.findChildren<SezioneFinestra*>()) titoli.push_back(f->etichettaTitolo()->text().toStdString());
    EXPECT_EQ(titoli, (std::vector<std::string>{"AI protette", "Cartelle protette", "Notifiche", "Gli altri tool",
                                                "Aggiornamenti", "Lingua", "Avvio",
                                                "Guida e procedura guidata", "Disinstallare"}));
    // The guide's three buttons start at the column's left edge, as every other section's content.
    const auto pulsanti = v.findChildren<SezioneFinestra*>()[7]->contenuto()->findChildren<QPushButton*>();
    // Index 7 is the guide section, counting from zero in the title list above, so adding or
    // moving a section means changing this index too.
    ASSERT_EQ(pulsanti.size(), 3);
    // Starts from the view's width and keeps the smallest x, so a result of 0 means that at least
    // one button touches the left edge of its container.
    int sinistra = v.width();
    for (QPushButton* p : pulsanti) sinistra = std::min(sinistra, p->x());
    EXPECT_EQ(sinistra, 0);

    // Not asked yet, then the service answers: allowed without reopening.
    auto parte = [&v](const char* nome) { return v.findChild<QWidget*>(nome); };
    // The notification section has one part for each state: not asked, allowed and denied. The
    // steps below move through them and check that the part left behind is hidden.
    EXPECT_TRUE(parte("notificheChiedi")->isVisible());
    EXPECT_FALSE(parte("notificheSi")->isVisible());
    statoNotifiche = StatoNotifiche::autorizzato;
    parte("notificheChiedi")->findChild<QPushButton*>()->click();
    EXPECT_TRUE(parte("notificheSi")->isVisible());
    EXPECT_FALSE(parte("notificheChiedi")->isVisible());
    statoNotifiche = StatoNotifiche::negato;
    c.aggiorna();
    EXPECT_TRUE(parte("notificheNo")->isVisible());
    EXPECT_FALSE(parte("notificheSi")->isVisible());

    // A refused login item: the switch stays off and the red message shows.
    avvio.rifiuto = "questa copia non è in Applicazioni";
    // Checked hidden first, so that the message seen after the click can only come from the
    // refusal.
    EXPECT_FALSE(perNome<QLabel>(v, "messaggio")->isVisible());
    perNome<QAbstractButton>(v, "interruttoreAvvio")->click();
    EXPECT_FALSE(perNome<QAbstractButton>(v, "interruttoreAvvio")->isChecked());
    EXPECT_TRUE(perNome<QLabel>(v, "messaggio")->isVisible());
    // Plain text keeps characters such as "<" in a message from being read as markup.
    EXPECT_EQ(perNome<QLabel>(v, "messaggio")->textFormat(), Qt::PlainText);

    // The update switch: off and on, two diary lines, the controller follows.
    const std::string prima = diario();
    QAbstractButton* agg = perNome<QAbstractButton>(v, "interruttoreAggiornamenti");
    // The update controller is shared by the whole process and an earlier test may have switched
    // it off, so the starting value is read and not assumed.
    const bool iniziale = agg->isChecked();
    agg->click();
    agg->click();
    EXPECT_EQ(Aggiornamenti::shared().controlloAutomatico(), iniziale);
    // The diary only grows at its end, so cutting at the earlier length leaves just the lines
    // written by the two clicks.
    const std::string dopo = diario().substr(prima.size());
    EXPECT_EQ(conta(dopo, "aggiornamenti automatici: "), 2u);

    // A choice made elsewhere (the wizard) is read again at the next showing.
    Aggiornamenti::shared().impostaControlloAutomatico(!iniziale);
    // The switch takes the stored value again when the view is shown, not when the value changes,
    // hence the hide and show on the same view.
    v.hide();
    v.show();
    EXPECT_EQ(agg->isChecked(), !iniziale);

    EXPECT_EQ(ImpostazioniView::testoPiede(""), "Sentora  · tutto resta su questo computer");
    EXPECT_TRUE(perNome<QLabel>(v, "piede")->text().startsWith("Sentora 0."));
}

// One language for everything: the list shows the current one, each named in itself; choosing
// the other one changes nothing until its own button, named in that language, hands it to the app
// (which stores it and starts again); back to the current one, the button goes.
TEST_F(BenvenutoTest, LaLinguaSceltaNelleImpostazioni) {
    for (int italiano : {1, 0}) {
        Lingua::impostaPerProve(italiano);
        StatoConfigurazione c(s);
        // Records each language handed to the app, true for Italian, so the test can tell both how
        // often and with what the callback was called.
        std::vector<bool> scelte;
        ImpostazioniView::Servizi servizi;
        servizi.cambiaLingua = [&scelte](bool it) { scelte.push_back(it); };
        ImpostazioniView v(c, Aggiornamenti::shared(), servizi);
        v.resize(640, 600);
        v.show();
        auto* lista = perNome<QComboBox>(v, "lingua");
        auto* applica = perNome<QPushButton>(v, "applicaLingua");
        ASSERT_TRUE(lista && applica);
        ASSERT_EQ(lista->count(), 2);
        EXPECT_EQ(lista->itemText(0), "Italiano");
        EXPECT_EQ(lista->itemText(1), "English");
        EXPECT_EQ(lista->currentIndex(), italiano ? 0 : 1);
        EXPECT_EQ(lista->accessibleName(), italiano ? "Lingua" : "Language");
        // Asks whether the button would show within the view, which unlike isVisible does not
        // depend on the window itself being on screen.
        EXPECT_FALSE(applica->isVisibleTo(&v));
        lista->setCurrentIndex(italiano ? 1 : 0);
        EXPECT_TRUE(scelte.empty()) << "the list alone changes nothing";
        ASSERT_TRUE(applica->isVisibleTo(&v));
        EXPECT_EQ(applica->text(), italiano ? "Restart Sentora in English" : "Riavvia Sentora in italiano");
        // The button must leave at least 28 pixels beyond its text: a label 180 pixels wide needs
        // a minimum width of 208.
        EXPECT_GE(applica->minimumWidth(), applica->fontMetrics().horizontalAdvance(applica->text()) + 28);
        applica->click();
        // Exactly one call, with the opposite of the current language: in the Italian round the
        // list goes to index 1 and the callback gets false.
        EXPECT_EQ(scelte, std::vector<bool>{!italiano});
        lista->setCurrentIndex(italiano ? 0 : 1);
        EXPECT_FALSE(applica->isVisibleTo(&v));
    }
    Lingua::impostaPerProve(1);
}

TEST_F(BenvenutoTest, AltezzaMinimaDelleImpostazioni) {
    // The minimum height gives way on a low screen: with the screen set to 500 it is 448, which
    // still fits, and with 1000 it is 520. The width stays at 600 in both.
    for (auto [schermo, attesa] : {std::pair{"500", 448}, std::pair{"1000", 520}}) {
        // Must be set before the view is built, since its minimum size is read right after
        // construction.
        Prova::Ambiente a("SENTORA_PROVA_SCHERMO", std::string(schermo));
        StatoConfigurazione c(s);
        ImpostazioniView v(c, Aggiornamenti::shared(), {});
        EXPECT_EQ(v.minimumHeight(), attesa) << schermo;
        EXPECT_EQ(v.minimumWidth(), 600);
    }
}

// Points every folder the app may use into a temporary home before anything reads the environment,
// so the tests neither see nor change the settings of whoever runs them.
int main(int argc, char** argv) {
    // The last argument 0 keeps a platform already chosen by the caller; the folders below use 1,
    // because there an inherited value must not win.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    Prova::CartellaTemporanea casa;
    setenv("HOME", casa.percorso().c_str(), 1);
    setenv("SENTORA_DATI", (casa / "dati").c_str(), 1);
    // Created by hand so the data folder exists from the first test on, readable by its owner
    // only.
    mkdir((casa / "dati").c_str(), 0700);
    setenv("SENTORA_CASA", casa.percorso().c_str(), 1);
    setenv("XDG_CONFIG_HOME", (casa / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (casa / "share").c_str(), 1);
    // Widgets need an application object, so it is created before any test runs and lives until
    // they have all ended.
    QApplication a(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
