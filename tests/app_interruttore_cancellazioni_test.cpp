// The switch of the deletion notices: it shows the stored choice (missing or garbage is on),
// writes the new one at once, and its explanation is never cut.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QTest>

#include "cancellazioni_desktop.h"
#include "impostazioni_app.h"
#include "interruttore_cancellazioni.h"
#include "lingua.h"
#include "stile.h"
#include "per_nome.h"
#include "supporto.h"

namespace {

QApplication& applicazione() {
    static int argc = 1;
    static char nome[] = "app_interruttore_cancellazioni_test";
    static char* argv[] = {nome, nullptr};
    // Never destroyed: at exit Qt's own statics may already be gone.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

class Interruttore : public ::testing::Test {
protected:
    Prova::CartellaTemporanea tmp;
    std::unique_ptr<Prova::Ambiente> env;
    std::string ini;
    void SetUp() override {
        applicazione();
        env = std::make_unique<Prova::Ambiente>("XDG_CONFIG_HOME", tmp / "config");
        ini = tmp / "config/it.vandrel.sentora.ini";
        Impostazioni::dimenticaPerProve();
        Lingua::impostaPerProve(1);
    }
    void TearDown() override {
        Lingua::impostaPerProve(-1);
        Impostazioni::dimenticaPerProve();
        env.reset();
    }
};

TEST_F(Interruttore, ShowsTheStoredChoiceAndWritesItAtOnce) {
    struct Caso {
        const char* file;
        bool acceso;
    } casi[] = {{nullptr, true}, {"avvisoCancellazioni=false", false}, {"avvisoCancellazioni=true", true},
                {"avvisoCancellazioni=boh", true}, {"avvisoCancellazioni=", true}};
    for (const auto& c : casi) {
        Impostazioni::dimenticaPerProve();
        std::remove(ini.c_str());
        if (c.file) Prova::scriviFile(ini, std::string("[General]\n") + c.file + "\n");
        InterruttoreCancellazioni w;
        EXPECT_EQ(w.acceso(), c.acceso) << (c.file ? c.file : "-");
        EXPECT_EQ(CancellazioniDesktop::acceso(), c.acceso) << (c.file ? c.file : "-");
    }
    InterruttoreCancellazioni w;
    perNome<QAbstractButton>(w, "interruttoreCancellazioni")->click(); // on -> off
    EXPECT_NE(Prova::leggi(ini).find("avvisoCancellazioni=false"), std::string::npos) << Prova::leggi(ini);
    EXPECT_FALSE(CancellazioniDesktop::acceso());
    perNome<QAbstractButton>(w, "interruttoreCancellazioni")->click();
    EXPECT_NE(Prova::leggi(ini).find("avvisoCancellazioni=true"), std::string::npos) << Prova::leggi(ini);
}

TEST_F(Interruttore, TextsAndTheWholeExplanation) {
    InterruttoreCancellazioni w;
    QLabel* spiegazione = perNome<QLabel>(w, "spiegazioneCancellazioni");
    EXPECT_EQ(perNome<QLabel>(w, "etichettaCancellazioni")->text(), "Avvisami quando un'AI cancella file nel progetto");
    EXPECT_EQ(perNome<QAbstractButton>(w, "interruttoreCancellazioni")->accessibleName(),
              perNome<QLabel>(w, "etichettaCancellazioni")->text());
    EXPECT_EQ(spiegazione->text(), "La notifica ha il pulsante «Ripristina»: rimette i file dov'erano, dalla copia "
                                "della Rete di sicurezza.");
    EXPECT_EQ(spiegazione->textFormat(), Qt::PlainText);
    // Narrow: the explanation takes more lines, and the widget asks for their height.
    w.resize(220, w.heightForWidth(220) > 0 ? w.heightForWidth(220) : w.sizeHint().height());
    w.show();
    QApplication::processEvents();
    const int riga = spiegazione->fontMetrics().lineSpacing();
    EXPECT_GE(spiegazione->height(), 2 * riga); // wrapped, not cut to one line
    EXPECT_GE(spiegazione->height(), spiegazione->heightForWidth(spiegazione->width()));
    if (const char* d = std::getenv("SENTORA_PROVA_SCHERMATE")) w.grab().save(QString::fromUtf8(d) + "/interruttore.png");
    Lingua::impostaPerProve(0);
    InterruttoreCancellazioni en;
    EXPECT_EQ(perNome<QLabel>(en, "etichettaCancellazioni")->text(), "Notify me when an AI deletes files in a project");
}

} // namespace

namespace {

// The explanation reads on a dark palette too: the secondary text colour of the palette it is
// made in, never a role that stays dark on dark.
TEST_F(Interruttore, LaSpiegazioneSiLeggeSulloScuro) {
    QPalette scura;
    scura.setColor(QPalette::Window, QColor(0x1e, 0x1e, 0x1e));
    scura.setColor(QPalette::WindowText, QColor(0xf0, 0xf0, 0xf0));
    scura.setColor(QPalette::PlaceholderText, QColor(0x30, 0x30, 0x30));
    QWidget genitore;
    genitore.setPalette(scura);
    auto* w = new InterruttoreCancellazioni(&genitore);
    const QColor testo = perNome<QLabel>(*w, "spiegazioneCancellazioni")->palette().color(QPalette::WindowText);
    EXPECT_EQ(testo, Stile::secondario(scura));
    EXPECT_GT(testo.lightness() - scura.color(QPalette::Window).lightness(), 80) << testo.name().toStdString();
}

} // namespace
