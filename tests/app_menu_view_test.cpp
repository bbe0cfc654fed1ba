// The popover offscreen over a real day file: the header with and without linked agents, the
// counters, the list it shows (to look at or the latest actions), the silence, and every button
// reaching its opener.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QTest>

#include <filesystem>

#include "contatore.h"
#include "etichetta_barra.h"
#include "giorni.h"
#include "lingua.h"
#include "menu_view.h"
#include "per_nome.h"
#include "percorsi_app.h"
#include "registrazione.h"
#include "registro.h"
#include "supporto.h"

namespace {

// The one QApplication of the test program, built on the first call and handed back by every later
// one. Its argc and argv are static because Qt keeps referring to them for as long as the
// application object exists.
QApplication& applicazione() {
    static int argc = 1;
    static char nome[] = "app_menu_view_test";
    static char* argv[] = {nome, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// One action as a JSON line of the day file, ending in a newline so that several can be joined and
// written at once. The agent and the command go in as they are, without JSON escaping, so neither
// may hold a quote or a backslash.
std::string riga(Orologio::Istante t, const std::string& agente, const std::string& comando) {
    return R"({"ts":")" + Orologio::iso(t, true) + R"(","fonte":"agente","agente":")" + agente +
           R"(","strumento":"Bash","comando":")" + comando + R"(","cwd":"/p/app","esito":"ok"})" + "\n";
}

// The texts a user could read in the widget: labels that are hidden or empty are left out, so a
// missing entry can mean a label that exists but does not show.
QStringList testi(const QWidget& w) {
    QCoreApplication::processEvents(); // widgets added to a shown layout show on the next turn
    QStringList r;
    // isVisibleTo asks whether the label would show once `w` does, so the result does not depend
    // on `w` itself being on screen.
    for (QLabel* l : w.findChildren<QLabel*>())
        if (l->isVisibleTo(&w) && !l->text().isEmpty()) r << l->text();
    return r;
}

// Gives each test its own data folder, a Registro reading from it and openers that only note their
// name. The tests change `collegati`, `inAttesa` and the day file, then look at what a MenuView
// built on that Registro shows.
class MenuViewTest : public ::testing::Test {
protected:
    // Declared before `ambiente`, whose values are built from this folder's path; members are
    // initialised in the order they are declared.
    Prova::CartellaTemporanea cartella;
    Prova::Ambiente ambiente{{{"SENTORA_DATI", cartella / "dati"}, {"SENTORA_CASA", cartella / "casa"},
                              {"SENTORA_PROVA_SCHERMO", "800"}}};
    // Read through callbacks that hold `this`, so a Registro sees the values of the moment it
    // asks. They stand before `registro` so that they are destroyed after it.
    std::vector<std::string> collegati, inAttesa;
    std::unique_ptr<Registro> registro;
    std::vector<std::string> aperti;
    // The test's own present: the lines are dated back from it and it picks the day file. A test
    // moves it forward by hand when it needs a later action.
    Orologio::Istante adesso = std::chrono::system_clock::now();

    void SetUp() override {
        // A QWidget cannot be made before the QApplication exists, so this comes first.
        applicazione();
        Lingua::impostaPerProve(1);
        PercorsiApp::dimenticaPerProve();
        std::filesystem::create_directories(cartella / "dati/registro");
    }
    void TearDown() override {
        PercorsiApp::dimenticaPerProve();
        Lingua::impostaPerProve(-1);
    }
    // Builds a Registro over the test's folder and starts it. Calling it again destroys the
    // previous one, so a MenuView made on that one must already be gone; the reference returned is
    // good only until then.
    Registro& crea() {
        Registro::Ambiente a;
        a.cartella = cartella / "dati/registro";
        // A single rule, so the tests know which commands are to be looked at: "git push origin
        // r0" matches, while "ls" and "git status" do not. The backslashes are doubled for JSON,
        // not for C++: in this raw string `\\b` reaches the regex as `\b`.
        a.regole = Regole::da(Json::parse(
            R"({"attenzione":[{"regex":"\\bgit\\s+push\\b","descrizione":"push su git","descrizione_en":"git push"}]})"));
        a.agentiCollegati = [this] { return collegati; };
        a.agentiInAttesa = [this](const std::vector<std::string>&) { return inAttesa; };
        // The stored mark is a constant and writing it does nothing, so what a test marks as seen
        // is not kept outside the Registro object and cannot leak into the next test.
        a.leggiVisti = [] { return std::optional<double>(1.0); };
        a.scriviVisti = [](double) {};
        registro = std::make_unique<Registro>(std::move(a));
        registro->avvia();
        return *registro;
    }
    // Openers that open nothing: each appends its name to `aperti`, so a test can check which were
    // called and in what order. The history one notes its flag too, as a different name.
    MenuView::Aperture aperture() {
        MenuView::Aperture a;
        a.impostazioni = [this] { aperti.push_back("impostazioni"); };
        a.cronologia = [this](bool solo) { aperti.push_back(solo ? "cronologia da guardare" : "cronologia"); };
        a.rete = [this] { aperti.push_back("rete"); };
        a.guida = [this] { aperti.push_back("guida"); };
        a.controllaAggiornamenti = [this] { aperti.push_back("aggiornamenti"); };
        a.esci = [this] { aperti.push_back("esci"); };
        return a;
    }
    // Appends to the file of the day of `adesso`, whatever times the lines carry. A failed
    // assertion here leaves this helper only; the test goes on.
    void scrivi(const std::string& testo) {
        ASSERT_TRUE(Registrazione::aggiungi(cartella / ("dati/registro/" + giornoDi(adesso) + ".jsonl"), testo));
    }
    // A button of the popover by its name, while it shows.
    static QAbstractButton* pulsante(MenuView& m, const char* nome) {
        // Null both when there is no such button and when it is hidden, so the tests can use it to
        // ask whether a button is offered.
        auto* b = m.findChild<QAbstractButton*>(QString::fromLatin1(nome));
        return b && b->isVisibleTo(&m) ? b : nullptr;
    }
    // A press the way a user makes it, through mouse events. The assertion returns from this
    // helper before a null button is used, but does not stop the test that called it.
    void clic(MenuView& m, const char* nome) {
        QAbstractButton* b = pulsante(m, nome);
        ASSERT_TRUE(b) << nome;
        // Three pixels from the right edge, at half height: a row that answered only over its text
        // would fail here.
        QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(b->width() - 3, b->height() / 2));
    }
};

TEST_F(MenuViewTest, SenzaAgentiEOgniPulsanteApreLaSuaFinestra) {
    MenuView m(crea(), aperture());
    m.show();
    QStringList t = testi(m);
    EXPECT_TRUE(t.contains("Nessuna AI protetta"));
    EXPECT_TRUE(t.contains("Ancora nessuna oggi"));
    EXPECT_TRUE(t.contains("Ultime azioni delle AI"));
    EXPECT_FALSE(pulsante(m, "apriDaGuardare"));

    // "scegli" leads to the settings as well, which is why "impostazioni" stands twice in the
    // seven expected names, first and fourth.
    for (const char* b : {"scegli", "cronologia", "rete", "impostazioni", "guida", "aggiornamenti", "esci"}) clic(m, b);
    EXPECT_EQ(aperti, (std::vector<std::string>{"impostazioni", "cronologia", "rete", "impostazioni", "guida",
                                                "aggiornamenti", "esci"}));

    // Mute and unmute share one row; the label of the silence shows only while it lasts.
    EXPECT_EQ(pulsante(m, "silenzio")->text(), "Silenzia gli avvisi per un'ora");
    // Nothing is refreshed by hand after the click: the button has to update the panel itself.
    clic(m, "silenzio");
    EXPECT_TRUE(registro->silenziato());
    EXPECT_EQ(pulsante(m, "silenzio")->text(), "Riattiva gli avvisi");
    EXPECT_TRUE(testi(m).filter("Avvisi silenziati fino alle ").size() == 1) << testi(m).join("|").toStdString();
    clic(m, "silenzio");
    EXPECT_FALSE(registro->silenziato());
    EXPECT_EQ(pulsante(m, "silenzio")->text(), "Silenzia gli avvisi per un'ora");
    EXPECT_TRUE(testi(m).filter("Avvisi silenziati").isEmpty());
}

// An agent linked but skipped by itself until the user approves Sentora's entries there is never
// called protected: the panel names it apart, in both languages.
TEST_F(MenuViewTest, UnAgenteDaApprovareNonERiportatoComeProtetto) {
    // `riga` is the whole text of one label, line break included, since it is compared with
    // complete label texts.
    struct Caso {
        int italiano;
        std::vector<std::string> collegati, inAttesa;
        QString titolo, riga;
        bool scegli;
    } casi[] = {
        {1, {"claude", "codex"}, {"codex"}, "Sentora attivo", "Protegge: Claude Code\nNon ancora: Codex, da approvare in Codex", false},
        {0, {"claude", "codex"}, {"codex"}, "Sentora is active", "Protecting: Claude Code\nNot yet: Codex, to approve in Codex", false},
        {1, {"codex"}, {"codex"}, "Nessuna AI protetta", "Non ancora: Codex, da approvare in Codex", true},
        {0, {"codex"}, {"codex"}, "No AI protected", "Not yet: Codex, to approve in Codex", true},
        {0, {"claude", "codex"}, {}, "Sentora is active", "Protecting: Claude Code, Codex", false},
    };
    for (const Caso& c : casi) {
        Lingua::impostaPerProve(c.italiano);
        // Set before the Registro and the panel are made, so the very first drawing already shows
        // this case.
        collegati = c.collegati;
        inAttesa = c.inAttesa;
        MenuView m(crea(), aperture());
        m.show();
        const QStringList t = testi(m);
        EXPECT_TRUE(t.contains(c.titolo)) << t.join("|").toStdString();
        EXPECT_TRUE(t.contains(c.riga)) << t.join("|").toStdString();
        // No label may list both agents as protected while one of them is waiting; the last case,
        // with nobody waiting, is exempt because there that text is the right one.
        EXPECT_TRUE(t.filter(c.italiano ? "Protegge: Claude Code, Codex" : "Protecting: Claude Code, Codex").isEmpty() ||
                    c.inAttesa.empty());
        // The invitation to choose shows when no agent is really protected: with only Codex linked
        // and still to approve it is there, with Claude Code working beside it it is not.
        EXPECT_EQ(pulsante(m, "scegli") != nullptr, c.scegli) << c.riga.toStdString();
        EXPECT_TRUE(pulsantiSenzaAria(m).isEmpty()) << pulsantiSenzaAria(m).join(", ").toStdString();
    }
}

TEST_F(MenuViewTest, DaGuardareEPoiViste) {
    collegati = {"claude", "codex"};
    std::string righe;
    // Nine pushes, from 60 to 52 seconds ago, all matching the rule. With the "ls" below they make
    // 10 actions, 9 of them to look at; "… e altre 1" then means that eight are listed and one is
    // left over.
    for (int i = 0; i < 9; ++i) righe += riga(adesso - std::chrono::seconds(60 - i), "codex", "git push origin r" + std::to_string(i));
    righe += riga(adesso - std::chrono::seconds(10), "claude", "ls");
    scrivi(righe);
    MenuView m(crea(), aperture());
    m.show();
    QStringList t = testi(m);
    EXPECT_TRUE(t.contains("Sentora attivo"));
    EXPECT_TRUE(t.contains("Protegge: Claude Code, Codex"));
    EXPECT_FALSE(pulsante(m, "scegli"));
    EXPECT_TRUE(t.contains("Da guardare"));
    EXPECT_TRUE(t.contains("… e altre 1"));
    // Taken once and used to the end, so a refresh must change the values of these same tiles and
    // not replace them. The first counts all the actions, the second those to look at.
    auto contatori = m.findChildren<Contatore*>();
    ASSERT_EQ(contatori.size(), 3);
    EXPECT_EQ(contatori[0]->valore(), 10);
    EXPECT_EQ(contatori[1]->valore(), 9);
    EXPECT_TRUE(contatori[1]->evidenzia());
    EXPECT_TRUE(pulsantiSenzaAria(m).isEmpty()) << pulsantiSenzaAria(m).join(", ").toStdString();

    clic(m, "apriDaGuardare");
    EXPECT_EQ(aperti, std::vector<std::string>{"cronologia da guardare"});
    clic(m, "viste");
    t = testi(m);
    // Fails only if both texts are still there: one of them alone may stay.
    EXPECT_FALSE(t.contains("Da guardare") && t.contains("… e altre 1"));
    EXPECT_TRUE(t.contains("Ultime azioni delle AI"));
    EXPECT_FALSE(pulsante(m, "apriDaGuardare"));
    // Seen: nothing is left to look at, and the tile says so.
    EXPECT_EQ(contatori[1]->valore(), 0);
    EXPECT_FALSE(contatori[1]->evidenzia());
    // A new one counts again.
    adesso = std::chrono::system_clock::now() + std::chrono::seconds(1);
    scrivi(riga(adesso, "codex", "git push origin dopo"));
    // The order matters: first the Registro reads the new line, then the panel redraws from the
    // Registro.
    registro->aggiorna();
    m.aggiorna();
    EXPECT_EQ(contatori[1]->valore(), 1);
    EXPECT_TRUE(contatori[1]->evidenzia());

    // Notifications that cannot be shown: the notice stands above the list.
    registro->impostaNotificheBloccate(true);
    m.aggiorna();
    EXPECT_TRUE(testi(m).contains("Le notifiche non arrivano: il desktop non ha un servizio di notifiche attivo"));
    // The fixed parts are measured and the scrolling part's limit follows them.
    EXPECT_GT(m.fisse(), 0);
}

// A refresh that finds the list as it shows keeps its rows; any change of what they show (a new
// action, the mute, the language) makes them again.
TEST_F(MenuViewTest, LeRigheRestanoSeNonCambiano) {
    scrivi(riga(adesso - std::chrono::seconds(30), "claude", "ls -la"));
    MenuView m(crea(), aperture());
    m.show();
    // The rows now in the panel, held as QPointer: one turns null when its widget is deleted,
    // which is how the test tells a kept row from a remade one without touching freed memory.
    auto righe = [&] {
        QCoreApplication::processEvents();
        std::vector<QPointer<QWidget>> r;
        // The list's rows are the widgets that carry an action's tooltip.
        for (QWidget* w : m.findChildren<QWidget*>())
            if (w->toolTip().startsWith(QStringLiteral("<qt>"))) r.emplace_back(w);
        return r;
    };
    auto suggerimenti = [&] {
        QStringList r;
        for (const auto& w : righe()) r << w->toolTip();
        return r;
    };
    const auto prima = righe();
    ASSERT_EQ(prima.size(), 1u);
    m.aggiorna();
    m.aggiorna();
    ASSERT_EQ(righe().size(), 1u);
    EXPECT_EQ(righe()[0].data(), prima[0].data()) << "the same row, kept";

    scrivi(riga(adesso - std::chrono::seconds(5), "codex", "git status"));
    registro->aggiorna();
    m.aggiorna();
    // Checked as soon as the refresh returns, so the old row must already be deleted by then, not
    // just hidden.
    EXPECT_TRUE(prima[0].isNull()) << "made again";
    ASSERT_EQ(righe().size(), 2u);
    EXPECT_TRUE(suggerimenti().join("|").contains("git status"));

    const auto seconde = righe();
    // The actions are the same two as before; the mute alone has to be enough to remake the rows.
    registro->silenzia(1);
    m.aggiorna();
    EXPECT_TRUE(seconde[0].isNull());
    EXPECT_EQ(testi(m).filter("Avvisi silenziati fino alle ").size(), 1);

    // The same panel changes language on a refresh, without being built again.
    Lingua::impostaPerProve(0);
    m.aggiorna();
    EXPECT_TRUE(testi(m).contains("Latest AI actions"));
    EXPECT_EQ(testi(m).filter("Alerts muted until ").size(), 1) << testi(m).join("|").toStdString();
}

// The popup under the icon follows its content down as well as up: the muted line comes and
// goes, and the window with it.
TEST_F(MenuViewTest, IlPopupSiRestringeConIlContenuto) {
    collegati = {"claude"};
    scrivi(riga(adesso - std::chrono::seconds(20), "claude", "ls"));
    EtichettaBarra e(60000);
    auto* m = new MenuView(crea(), aperture());
    e.impostaContenuto(m);
    QWidget* p = e.popup();
    ASSERT_TRUE(p);
    p->show();
    // Several turns, because handling a layout or resize event can post further ones, and the
    // heights are settled only when those are done too.
    auto giri = [] {
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    };
    giri();
    EXPECT_EQ(p->height(), m->height());
    clic(*m, "silenzio");
    giri();
    // The height with the muted line showing, the one the popup must come back down from.
    const int alto = p->height();
    EXPECT_EQ(alto, m->height());
    clic(*m, "silenzio");
    giri();
    // Strictly lower: without this, a panel and a popup that both stayed tall would still pass the
    // equality below.
    EXPECT_LT(m->height(), alto);
    EXPECT_EQ(p->height(), m->height());
}

} // namespace
