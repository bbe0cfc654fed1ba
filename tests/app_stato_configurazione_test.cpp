// The setup model as the windows use it: published values, messages, diary lines and user
// settings over a fake core; then over the real core in a temporary home, linking agents and
// uninstalling (agents' files back as before, the data folder in the Trash).
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QRegularExpression>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <map>

#include "cartelle_protette.h"
#include "cestino.h"
#include "identita.h"
#include "lingua.h"
#include "orologio_app.h"
#include "percorsi.h"
#include "percorsi_app.h"
#include "stato_configurazione.h"
#include "configurazione_finta.h"
#include "supporto.h"

namespace fs = std::filesystem;
using T = Agenti::ErroreConfigurazione::Tipo;

namespace {

// One temporary home for the whole process: the app's places are fixed at first use.
struct Casa {
    // Must stay the first member: the four paths below are initialised from it, in declaration
    // order.
    Prova::CartellaTemporanea cartella;
    std::string casa = cartella / "casa";
    std::string dati = cartella / "casa/.local/share/Sentora";
    std::string config = cartella / "casa/.config";
    std::string datiXdg = cartella / "casa/.local/share";
    Casa() {
        // Only the home is created here. The data folder is made again by each fixture's SetUp,
        // because the last test of the model moves it to the Trash.
        fs::create_directories(casa);
        setenv("HOME", casa.c_str(), 1);
        setenv("SENTORA_CASA", casa.c_str(), 1);
        setenv("SENTORA_DATI", dati.c_str(), 1);
        setenv("SENTORA_SISTEMA", (cartella / "sistema").c_str(), 1);
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        setenv("XDG_DATA_HOME", datiXdg.c_str(), 1);
        // The messages expected below are the English ones, so the language can't be left to the
        // machine running the tests.
        setenv("SENTORA_LINGUA", "en", 1);
        unsetenv("XDG_CURRENT_DESKTOP");
    }
};

// Built at the first call, which main makes before creating the QApplication, so the variables are
// set before Qt or the app can read them. Being a static, it is destroyed after main's local
// QApplication.
Casa& casa() {
    static Casa c;
    return c;
}

// Points to main's local QApplication. app() dereferences it unchecked, so it may be called only
// from code that runs inside main after the assignment, as the tests do.
QApplication* applicazione = nullptr;
QApplication& app() { return *applicazione; }

// The file path is only text for the error messages: the fake core never opens it.
AgenteSupportato agente(const std::string& id, const std::string& nome) {
    AgenteSupportato a;
    a.id = id;
    a.nome = nome;
    a.file = "/casa/." + id + "/hooks.json";
    return a;
}

// An in-memory core: tests set `stati` and `errori`, then read `chiamate` to see what the model
// asked for. Linking and unlinking rewrite `stati`, so the model's next refresh sees the effect as
// it would with real files.
class NucleoFinto : public NucleoAgenti {
public:
    // The tests index righe() by this order: 0 is claude, 1 is codex, 2 is cursor.
    std::vector<AgenteSupportato> agenti = {agente("claude", "Claude Code"), agente("codex", "Codex"),
                                            agente("cursor", "Grok Build (ex Cursor)")};
    // An id that is not in the map counts as not installed.
    std::map<std::string, StatoAgente> stati;
    // An id listed here makes both linking and unlinking fail with that error, until the entry is
    // removed.
    std::map<std::string, T> errori;
    // Attempts in call order, failed ones included.
    std::vector<std::string> chiamate;
    std::vector<AgenteSupportato> tutti() override { return agenti; }
    StatoAgente stato(const AgenteSupportato& a, const std::string&) override {
        auto it = stati.find(a.id);
        return it == stati.end() ? StatoAgente::nonInstallato : it->second;
    }
    bool presente(const AgenteSupportato& a) override { return stato(a, "") != StatoAgente::nonInstallato; }
    std::optional<Agenti::ErroreConfigurazione> collega(const AgenteSupportato& a, const std::string&) override {
        // Recorded before the error check, so a refused call is visible too. On error the function
        // returns before touching `stati`, and the agent keeps its earlier state.
        chiamate.push_back("collega " + a.id);
        if (auto it = errori.find(a.id); it != errori.end()) return Agenti::ErroreConfigurazione{it->second, a.file};
        stati[a.id] = StatoAgente::collegato;
        return std::nullopt;
    }
    std::optional<Agenti::ErroreConfigurazione> scollega(const AgenteSupportato& a) override {
        chiamate.push_back("scollega " + a.id);
        if (auto it = errori.find(a.id); it != errori.end()) return Agenti::ErroreConfigurazione{it->second, a.file};
        stati[a.id] = StatoAgente::nonCollegato;
        return std::nullopt;
    }
    std::optional<Orologio::Istante> ultimaAzione(const std::string&) override { return std::nullopt; }
    std::vector<std::string> codexDaApprovare() override { return {}; }
};

// Diary lines without their time stamp, so they can be compared whole. A line with no space stays
// as it is: find gives npos, adding 1 wraps to 0, and substr(0) keeps everything.
std::vector<std::string> righeDiario() {
    auto r = Prova::righe(PercorsiApp::cartellaDati() + "/app.log");
    for (auto& l : r) l = l.substr(l.find(' ') + 1); // the stamp
    return r;
}

// Each test gets new fakes, while the home folder is shared by the whole process. `s` holds
// pointers to the fixture's members, so a model built from it must not outlive the test body.
class StatoConfigurazioneTest : public ::testing::Test {
protected:
    void SetUp() override {
        app();
        fs::create_directories(casa().dati);
        // The diary is in the shared home: without this, a test would also read the lines of the
        // one before.
        fs::remove(casa().dati + "/app.log");
        s.nucleo = &nucleo;
        s.impostazioni = &archivio;
        s.orologio = &orologio;
        s.avvio = &avvio;
        s.programma = "/opt/Sentora.app/Contents/Helpers/sentora-hook";
        // The probe doesn't answer by itself: it parks the callback, and the test calls it when it
        // wants the answer to arrive.
        s.sondaNotifiche = [this](std::function<void(StatoNotifiche)> r) { inAttesa.push_back(std::move(r)); };
        // Counts finished refreshes; the tests use it to tell whether an operation ended with one.
        s.dopoAggiorna = [this] { ++aggiornamentiRegistro; };
        s.comandoNotifiche = std::vector<std::string>{};
    }
    NucleoFinto nucleo;
    ArchivioFinto archivio;
    // A fixed start, so the Codex link time can be compared with an exact number.
    OrologioFinto orologio{Orologio::Istante(std::chrono::seconds(2'000'000'000))};
    AvvioFinto avvio;
    StatoConfigurazione::Servizi s;
    std::vector<std::function<void(StatoNotifiche)>> inAttesa;
    int aggiornamentiRegistro = 0;
};

} // namespace

TEST_F(StatoConfigurazioneTest, ApplyingChoicesPublishesErrorsDiaryAndCodexTime) {
    StatoConfigurazione c(s);
    EXPECT_TRUE(c.righe().empty()) << "creating it reads nothing";
    // Set after the constructor: these states reach righe() only through aggiorna().
    nucleo.stati = {{"claude", StatoAgente::nonCollegato}, {"codex", StatoAgente::nonCollegato},
                    {"cursor", StatoAgente::nonCollegato}};
    // The first and last agents fail and Codex, between them, succeeds: one failure must not stop
    // the agents that follow.
    nucleo.errori = {{"claude", T::illeggibile}, {"cursor", T::scrittura}};
    c.aggiorna();
    EXPECT_EQ(aggiornamentiRegistro, 1);
    std::vector<bool> occupato;
    // Notes the busy flag at each signal, because the work is over by the time applicaScelte()
    // returns and the flag can't be caught from outside.
    QObject::connect(&c, &StatoConfigurazione::cambiato, [&] { occupato.push_back(c.lavoroInCorso()); });
    c.applicaScelte();
    EXPECT_EQ(occupato.front(), true);
    EXPECT_FALSE(c.lavoroInCorso());
    ASSERT_TRUE(c.messaggio());
    // One line for each agent that failed, in list order and with its name in front. Codex, which
    // was linked, isn't mentioned.
    EXPECT_EQ(*c.messaggio(), "Claude Code: The file /casa/.claude/hooks.json can't be read: I didn't touch it.\n"
                              "Grok Build (ex Cursor): I couldn't write /casa/.cursor/hooks.json: nothing has changed.");
    EXPECT_DOUBLE_EQ(archivio.numeri.at("codexCollegatoIl"), 2'000'000'000);
    EXPECT_EQ(c.righe()[1].stato, StatoAgente::collegato) << "ends with a refresh";
    // One refresh from aggiorna() above and one from the end of applicaScelte().
    EXPECT_EQ(aggiornamentiRegistro, 2);

    nucleo.errori.clear();
    // The clock now reads 2'000'000'060, so a link time written again by the second run would
    // differ from the first.
    orologio.avanza(std::chrono::seconds(60));
    c.applicaScelte();
    EXPECT_FALSE(c.messaggio()) << "a clean run clears the message";
    EXPECT_DOUBLE_EQ(archivio.numeri.at("codexCollegatoIl"), 2'000'000'000) << "Codex was already linked";
    // The diary records the choices, not the outcome: the first line names claude and cursor
    // although both failed in that run.
    EXPECT_EQ(righeDiario(), (std::vector<std::string>{
                                 "configurazione: agenti collegati [\"claude\", \"codex\", \"cursor\"]",
                                 "configurazione: agenti collegati [\"claude\", \"codex\", \"cursor\"]"}));
}

TEST_F(StatoConfigurazioneTest, OneSwitchChangesThatAgentOnly) {
    StatoConfigurazione c(s);
    nucleo.stati = {{"claude", StatoAgente::collegato}, {"codex", StatoAgente::nonCollegato},
                    {"cursor", StatoAgente::daAggiornare}};
    c.aggiorna();
    // No agent has this id: the core must not be called at all.
    c.collega("gemini", true);
    EXPECT_TRUE(nucleo.chiamate.empty());
    EXPECT_TRUE(righeDiario().empty()) << "an unknown id writes nothing";

    c.collega("claude", false);
    EXPECT_EQ(nucleo.chiamate, std::vector<std::string>{"scollega claude"}) << "no other agent is linked again";
    EXPECT_EQ(c.righe()[0].stato, StatoAgente::nonCollegato);
    c.collega("cursor", true);
    EXPECT_EQ(nucleo.chiamate, (std::vector<std::string>{"scollega claude", "collega cursor"}));
    // The first list is empty even though cursor was at daAggiornare: that state alone doesn't put
    // an agent in the line. After the second switch only cursor is there.
    EXPECT_EQ(righeDiario(), (std::vector<std::string>{"configurazione: agenti collegati []",
                                                        "configurazione: agenti collegati [\"cursor\"]"}));
}

TEST_F(StatoConfigurazioneTest, NotificationStateArrivesLaterAndTheShowcaseReadsAllowed) {
    for (bool vetrina : {false, true}) {
        s.vetrina = vetrina;
        // Drops the callback of the previous round, which belongs to a model already destroyed,
        // and lets the size check below count this round alone.
        inAttesa.clear();
        StatoConfigurazione c(s);
        c.aggiorna();
        // Until the probe answers, the state is undetermined, in the showcase as well.
        EXPECT_EQ(c.notifiche(), StatoNotifiche::nonDeterminato);
        ASSERT_EQ(inAttesa.size(), 1u);
        inAttesa[0](StatoNotifiche::negato);
        // The same refusal is given in both rounds; the showcase turns it into allowed.
        EXPECT_EQ(c.notifiche(), vetrina ? StatoNotifiche::autorizzato : StatoNotifiche::negato);
    }
    // Asking runs a refresh once the service answered.
    s.vetrina = false;
    inAttesa.clear();
    aggiornamentiRegistro = 0;
    StatoConfigurazione c(s);
    c.chiediNotifiche();
    EXPECT_EQ(aggiornamentiRegistro, 0);
    // The first answer closes the request and starts a refresh, which probes again. That second
    // probe is the callback at index 1, answered below.
    inAttesa[0](StatoNotifiche::autorizzato);
    EXPECT_EQ(aggiornamentiRegistro, 1);
    inAttesa[1](StatoNotifiche::autorizzato);
    EXPECT_EQ(c.notifiche(), StatoNotifiche::autorizzato);
    EXPECT_FALSE(c.puoAprireImpostazioniNotifiche());
}

TEST_F(StatoConfigurazioneTest, LoginItemFailureLeavesTheRealStateAndAMessage) {
    StatoConfigurazione c(s);
    // The fake login item refuses with this reason, which must appear word for word in the
    // message.
    avvio.rifiuto = "this copy isn't in /opt or ~/Applications";
    c.impostaAvvioAutomatico(true);
    // Read back after the refusal: the switch shows what is in force, not what was asked.
    EXPECT_FALSE(c.avvioAutomatico());
    ASSERT_TRUE(c.messaggio());
    EXPECT_EQ(*c.messaggio(), "I couldn't change the automatic start: this copy isn't in /opt or ~/Applications. "
                              "Check that Sentora is in /opt or ~/Applications.");
    avvio.rifiuto.reset();
    c.impostaAvvioAutomatico(true);
    EXPECT_TRUE(c.avvioAutomatico());
    EXPECT_FALSE(c.messaggio());
}

TEST_F(StatoConfigurazioneTest, CompletedSetupAndCodexTimeAreUserSettings) {
    StatoConfigurazione c(s);
    EXPECT_FALSE(c.completata());
    c.impostaCompletata(true);
    EXPECT_TRUE(archivio.booleani.at("configurazioneCompletata"));
    EXPECT_TRUE(c.completata());
    // Stamps the current time without linking anything: this test never sets an agent's state.
    c.segnaCodexCollegato();
    EXPECT_DOUBLE_EQ(archivio.numeri.at("codexCollegatoIl"), 2'000'000'000);
}

// ---------------------------------------------------------------- the real core in a temporary home

namespace {

// Answers the window-modal alert with that name: the button with that text, or the default one.
void rispondi(const char* nomeFinestra, const std::string& testo = "") {
    QMessageBox* box = nullptr;
    // disinstalla() returns before the user has answered, so the box is looked for while events
    // run: up to 200 rounds with a 10 ms wait, about two seconds.
    for (int i = 0; i < 200 && !box; ++i) {
        QCoreApplication::processEvents();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == nomeFinestra && w->isVisible()) box = qobject_cast<QMessageBox*>(w);
        if (!box) QTest::qWait(10);
    }
    // A failed ASSERT leaves only this function; the calling test goes on with its own checks.
    ASSERT_TRUE(box) << nomeFinestra;
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    // Every word of the text (a path is one) fits on a line of the box: none is cut.
    if (auto* l = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")); l && l->isVisible()) {
        for (const QString& parola : l->text().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
            EXPECT_LE(l->fontMetrics().horizontalAdvance(parola), l->width()) << parola.toStdString();
    }
    // Starts from the default button. If no button has the requested text, the default is still
    // selected and the text check below stops before the click, so a wrong choice is never
    // pressed.
    QAbstractButton* scelto = box->defaultButton();
    for (auto* p : box->buttons())
        if (!testo.empty() && p->text().toStdString() == testo) scelto = p;
    ASSERT_TRUE(scelto);
    if (!testo.empty()) {
        ASSERT_EQ(scelto->text().toStdString(), testo);
    }
    scelto->click();
    QCoreApplication::processEvents();
}

} // namespace

TEST(StatoConfigurazioneReale, LinkThenUninstallInATemporaryHome) {
    app();
    Casa& k = casa();
    Lingua::impostaPerProve(0);
    // These two folders are what makes Claude Code and Codex present; the third agent has none and
    // must come out as absent.
    fs::create_directories(k.casa + "/.claude");
    fs::create_directories(k.casa + "/.codex");
    const std::string settings = k.casa + "/.claude/settings.json";
    // A setting of the user's own, compared byte for byte after the uninstall.
    const std::string primaClaude = "{\"permissions\":{\"allow\":[\"Bash(ls)\"]}}\n";
    Prova::scriviFile(settings, primaClaude);
    fs::create_directories(k.dati + "/registro");
    CartelleProtette::assicuraInizio();

    // The autostart entry as the login item writes it, and the record of the user's choice.
    const std::string voce = k.config + "/autostart/" + Identita::idApp + ".desktop";
    Prova::scriviFile(voce, "[Desktop Entry]\nType=Application\nExec=\"/opt/Sentora.app/Contents/MacOS/Sentora\"\n");
    {
        // The inner scope matters: QSettings writes its file when destroyed, so the record is on
        // disk before the model is created.
        QSettings ini(QString::fromStdString(k.config + "/" + Identita::idApp + ".ini"), QSettings::IniFormat);
        ini.setValue("avvioImpostato", true);
    }
    std::vector<std::string> mostrati;
    bool uscito = false;
    int fermato = 0;
    // Core, settings, clock and login item are not replaced here, so the model works with the real
    // ones on the temporary home.
    StatoConfigurazione::Servizi s;
    s.programma = k.cartella / "Sentora.app/Contents/Helpers/sentora-hook";
    s.sondaNotifiche = [](std::function<void(StatoNotifiche)> r) { r(StatoNotifiche::negato); };
    s.fermaTutto = [&] { ++fermato; };
    // Has to call `poi`, or whatever waits for it would not continue. The paths are kept to check
    // that nothing was shown.
    s.mostraNelFileManager = [&](const std::vector<std::string>& p, std::function<void()> poi) {
        mostrati = p;
        poi();
    };
    s.esciDallApp = [&] { uscito = true; };
    StatoConfigurazione c(s);
    c.aggiorna();
    ASSERT_EQ(c.righe().size(), 4u);
    EXPECT_TRUE(c.righe()[0].scelto);
    EXPECT_TRUE(c.righe()[1].scelto);
    EXPECT_FALSE(c.righe()[2].presente);
    c.applicaScelte();
    EXPECT_FALSE(c.messaggio());
    EXPECT_EQ(c.righe()[0].stato, StatoAgente::collegato);
    EXPECT_EQ(c.righe()[1].stato, StatoAgente::collegato);
    EXPECT_TRUE(c.righe()[1].inAttesaDiApprovazione) << "freshly linked Codex waits";
    EXPECT_NE(Prova::leggi(settings).find("sentora-hook"), std::string::npos);
    EXPECT_FALSE(fs::is_empty(Percorsi::backupConfigurazioni()));
    // The settings file holds the Codex link time.
    QSettings ini(QString::fromStdString(k.config + "/" + Identita::idApp + ".ini"), QSettings::IniFormat);
    EXPECT_GT(ini.value("codexCollegatoIl").toDouble(), 1e9);

    // Cancel changes nothing.
    QWidget finestra;
    finestra.show();
    c.disinstalla(&finestra);
    rispondi("domandaDisinstalla", "Cancel");
    // Leaves time for anything Cancel might have started by mistake to show up.
    QTest::qWait(20);
    EXPECT_EQ(c.righe()[0].stato, StatoAgente::collegato);
    EXPECT_FALSE(uscito);

    // Uninstall and trash the data too.
    c.impostaCompletata(true);
    // Two boxes follow each other: the question, then the outcome, closed with its default button.
    c.disinstalla(&finestra);
    rispondi("domandaDisinstalla", "Uninstall and trash the data too");
    rispondi("esitoDisinstalla");
    EXPECT_TRUE(uscito);
    // Once only: the cancelled attempt stopped nothing.
    EXPECT_EQ(fermato, 1);
    EXPECT_TRUE(mostrati.empty());
    EXPECT_EQ(Prova::leggi(settings), primaClaude) << "the agent's file is as before linking";
    EXPECT_FALSE(fs::exists(voce)) << "the autostart entry is gone";
    ini.sync();
    // Compared as text because toBool() would also give false for a missing key; here the value
    // must have been written.
    EXPECT_EQ(ini.value("configurazioneCompletata").toString(), "false");
    // The login item was on and is gone with the uninstall: a later install registers it again.
    EXPECT_EQ(ini.value("avvioImpostato").toString(), "false");
    EXPECT_FALSE(fs::exists(k.dati));
    const std::string cestino = k.datiXdg + "/Trash";
    EXPECT_TRUE(fs::exists(cestino + "/files/Sentora/registro"));
    const std::string info = Prova::leggi(cestino + "/info/Sentora.trashinfo");
    EXPECT_NE(info.find("Path=" + k.dati), std::string::npos) << info;
    // The diary line was written before the folder moved, so it is found in the Trash copy.
    EXPECT_NE(Prova::leggi(cestino + "/files/Sentora/app.log").find("disinstallazione: agenti scollegati"),
              std::string::npos);
    Lingua::impostaPerProve(-1);
}

TEST(Cestino, MakesTheDataHomeFirstAndChecksWhereTheItemWent) {
    app();
    Prova::CartellaTemporanea t;
    // This data home doesn't exist yet: sposta() has to create it together with the Trash inside.
    Prova::Ambiente amb("XDG_DATA_HOME", t / "nuova/share");
    Prova::scriviFile(t / "cosa/file.txt", "x");
    ASSERT_TRUE(Cestino::sposta(t / "cosa"));
    EXPECT_TRUE(fs::exists(t / "nuova/share/Trash/files/cosa/file.txt"));
    EXPECT_TRUE(fs::exists(t / "nuova/share/Trash/info/cosa.trashinfo"));
    EXPECT_FALSE(fs::exists(t / "cosa"));
    // A missing item and a relative path are both refused with false.
    EXPECT_FALSE(Cestino::sposta(t / "manca"));
    EXPECT_FALSE(Cestino::sposta("relativo"));
}

// The application lives for the whole run and goes before the statics it uses.
int main(int argc, char** argv) {
    // Before QApplication, so that Qt starts with the temporary home already in the environment.
    casa();
    // The final 0 keeps a platform already chosen by whoever runs the tests.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication a(argc, argv);
    applicazione = &a;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
