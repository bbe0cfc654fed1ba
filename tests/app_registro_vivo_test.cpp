// The live log model running for real: its timer on the Qt event loop over a day file that
// another process appends to, and the built app's tray label following it on a real desktop
// while the real hook logs an action.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <filesystem>

#include "giorni.h"
#include "registrazione.h"
#include "registro_qt.h"
#include "scrivania.h"
#include "supporto.h"

namespace {

std::string rigaAgente(const std::string& comando) {
    return R"({"ts":")" + Orologio::iso() + R"(","fonte":"agente","agente":"claude","strumento":"Bash","comando":")" +
           comando + R"(","cwd":"/p/app","esito":"ok"})" + "\n";
}

} // namespace

TEST(RegistroVivo, RigheAggiunteDaAltriPubblicateAlBattito) {
    int argc = 1;
    char nome[] = "prova";
    char* argv[] = {nome, nullptr};
    QCoreApplication app(argc, argv);
    Prova::CartellaTemporanea t;
    Prova::Ambiente amb{{{"SENTORA_DATI", t / "dati"}, {"SENTORA_CASA", t / "casa"}}};
    const std::string cartella = t / "registro";
    std::filesystem::create_directories(cartella);
    const std::string file = cartella + "/" + giornoDi(std::chrono::system_clock::now()) + ".jsonl";
    Prova::scriviFile(file, rigaAgente("ls"));

    Registro::Ambiente a;
    a.cartella = cartella;
    a.regole = Regole::da(Json::parse(R"({"attenzione":[{"regex":"\\brm\\b","descrizione":"rm"}]})"));
    a.agentiCollegati = [] { return std::vector<std::string>{}; };
    Registro registro(std::move(a));
    std::vector<Evento> arrivati;
    registro.suNuoviEventi = [&](const std::vector<Evento>& v) { arrivati.insert(arrivati.end(), v.begin(), v.end()); };
    RegistroQt qt(registro);
    QSignalSpy eventi(&qt, &RegistroQt::eventiCambiati);
    QSignalSpy nuovi(&qt, &RegistroQt::daGuardareNuoviCambiato);
    qt.avvia();
    ASSERT_TRUE(QTest::qWaitFor([&] { return registro.avviato(); }, 5000)); // the first pass, in slices
    EXPECT_EQ(registro.eventi().size(), 1u);
    ASSERT_EQ(nuovi.count(), 1);
    EXPECT_EQ(nuovi.takeFirst().at(0).toLongLong(), 0);
    eventi.clear();

    // A writer appends a risky action in two pieces, a pass apart.
    const std::string riga = rigaAgente("rm -rf build");
    ASSERT_TRUE(Registrazione::aggiungi(file, riga.substr(0, 30)));
    QTest::qWait(2300);
    EXPECT_EQ(registro.posizione(), std::filesystem::file_size(file)); // a pass read the half line...
    EXPECT_TRUE(nuovi.isEmpty());                                      // ...and it is nothing yet
    EXPECT_EQ(registro.eventi().size(), 1u);
    ASSERT_TRUE(Registrazione::aggiungi(file, riga.substr(30)));
    ASSERT_TRUE(nuovi.wait(3000));
    EXPECT_EQ(nuovi.last().at(0).toLongLong(), 1);
    EXPECT_GE(eventi.count(), 1);
    ASSERT_EQ(registro.eventi().size(), 2u);
    ASSERT_EQ(arrivati.size(), 1u);
    EXPECT_EQ(arrivati[0].comando, "rm -rf build");
    EXPECT_EQ(arrivati[0].attenzione, std::vector<std::string>{"rm"});
}

TEST(RegistroVivo, EtichettaDelVassoioSegueIlRegistroDellApp) {
    Prova::Scrivania scrivania;
    Prova::BundleDiProva bundle{scrivania.cartella()};
    Prova::EventiApp eventi{scrivania.cartella() + "/eventi.jsonl"};
    const std::string dati = scrivania.cartella() + "/dati";
    const std::string casa = scrivania.cartella() + "/casa";
    Prova::scriviFile(casa + "/.config/it.vandrel.sentora.ini", "[General]\nconfigurazioneCompletata=true\naggiornamentiDomandaFatta=true\n");
    // Already in today's file before the app starts: one action to look at.
    const std::string giorno = dati + "/registro/" + giornoDi(std::chrono::system_clock::now()) + ".jsonl";
    Prova::scriviFile(giorno, rigaAgente("sudo ls"));

    auto env = scrivania.ambiente();
    env["SENTORA_DATI"] = dati;
    env["SENTORA_CASA"] = casa;
    env["SENTORA_LINGUA"] = "it";
    env["SENTORA_PROVA_EVENTI"] = eventi.file();
    Prova::Processo app(bundle.app(), {}, env, scrivania.cartella() + "/app.out");
    auto conta = [&](long long n) {
        return [n](const nlohmann::json& j) { return j["evento"] == "etichetta" && j["daGuardare"] == n; };
    };
    auto uno = eventi.attendi(conta(1), 20000);
    ASSERT_TRUE(uno) << Prova::leggi(scrivania.cartella() + "/app.out");
    ASSERT_TRUE(eventi.attendi("vassoio", 20000));
    // The icon shows before the log model starts its first pass (which would hold the
    // exchanges with the tray that embed it).
    {
        const auto tutti = eventi.tutti();
        auto primo = [&](const char* nome) {
            return std::find_if(tutti.begin(), tutti.end(), [&](const nlohmann::json& j) { return j.value("evento", "") == nome; });
        };
        ASSERT_NE(primo("registroAvviato"), tutti.end());
        EXPECT_LT(primo("vassoio") - tutti.begin(), primo("registroAvviato") - tutti.begin());
    }

    // The real hook logs an agent's rm: within a pass the label counts two.
    auto e = Prova::esegui(bundle.hook(), {"registra", "claude"},
                           R"({"hook_event_name":"PostToolUse","tool_name":"Bash","tool_input":{"command":"rm -rf build"},"cwd":")" +
                               casa + R"(/Projects/app","session_id":"s"})",
                           {{"SENTORA_DATI", dati}, {"SENTORA_CASA", casa}});
    ASSERT_EQ(e.stato, 0);
    ASSERT_EQ(Prova::righe(giorno).size(), 2u);
    auto due = eventi.attendi(conta(2), 5000);
    ASSERT_TRUE(due);
    EXPECT_NE(std::string((*due)["testo"]).find("2"), std::string::npos);

    // The shield in the tray turned orange (nothing else on this screen is).
    const std::string png = scrivania.cartella() + "/vassoio.png";
    auto arancione = [&] {
        if (!scrivania.schermata(png)) return 0;
        const QImage img(QString::fromStdString(png));
        int n = 0;
        for (int y = 0; y < std::min(img.height(), 64); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QColor p = img.pixelColor(x, y);
                n += std::abs(p.red() - 0xFF) < 40 && std::abs(p.green() - 0x95) < 40 && p.blue() < 40;
            }
        return n;
    };
    EXPECT_TRUE(Prova::attendiFinche([&] { return arancione() > 20; }, 10000));
}
