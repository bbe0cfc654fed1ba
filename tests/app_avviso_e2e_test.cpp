// The built app on a headless desktop, as a user has it: an agent deletes a file through the real
// hook, the app posts the deletion notice, and the notice's Restore puts the file back. Once with
// the project's stand-in notification service (which also plays a click on the notice itself:
// the safety-net window opens), once with a real notification daemon (dunst) whose bubble is
// clicked with the pointer.
#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <cstdlib>
#include <filesystem>

#include "scrivania.h"
#include "supporto.h"

namespace {

using Json = nlohmann::json;

class AppAvviso : public ::testing::Test {
protected:
    std::unique_ptr<Prova::Scrivania> s;
    std::unique_ptr<Prova::BundleDiProva> b;
    std::unique_ptr<Prova::EventiApp> eventi;
    std::unique_ptr<Prova::Processo> app;
    Prova::Variabili env;
    std::string casa, dati, progetto;

    void avvia(Prova::OpzioniScrivania o) {
        s = std::make_unique<Prova::Scrivania>(o);
        b = std::make_unique<Prova::BundleDiProva>(s->cartella());
        char r[PATH_MAX];
        const std::string base = ::realpath(s->cartella().c_str(), r) ? std::string(r) : s->cartella();
        casa = base + "/casa";
        dati = base + "/dati";
        progetto = casa + "/Projects/app";
        Prova::scriviFile(progetto + "/.keep", "");
        env = s->ambiente();
        env["SENTORA_DATI"] = dati;
        env["SENTORA_CASA"] = casa;
        env["SENTORA_LINGUA"] = "it";
        env["SENTORA_PROVA_ATTESA_VASSOIO"] = "60000";
        eventi = std::make_unique<Prova::EventiApp>(base + "/eventi.jsonl");
        env["SENTORA_PROVA_EVENTI"] = eventi->file();
        Prova::scriviFile(env["XDG_CONFIG_HOME"].value_or(casa + "/.config") + "/it.vandrel.sentora.ini",
                          "[General]\nconfigurazioneCompletata=true\naggiornamentiDomandaFatta=true\n");
        app = std::make_unique<Prova::Processo>(b->app(), std::vector<std::string>{}, env, base + "/app.out");
        // The launch task has run once the observer (started after the deletion notices) is up.
        ASSERT_TRUE(Prova::attendiFinche([&] { return !b->pidOsservatore().empty(); }, 15000))
            << Prova::leggi(dati + "/app.log");
    }
    void TearDown() override {
        if (app) {
            app->segnala(SIGTERM);
            EXPECT_EQ(app->attendi(5000), std::optional<int>(0));
        }
    }

    Json ingresso(const std::string& evento, const std::string& comando) {
        Json j = {{"session_id", "s"}, {"hook_event_name", evento}, {"tool_name", "Bash"},
                  {"tool_input", {{"command", comando}}}, {"cwd", progetto}, {"tool_use_id", "t1"}};
        if (evento == "PostToolUse") j["tool_response"] = {{"stdout", ""}, {"stderr", ""}, {"interrupted", false}};
        return j;
    }
    // Claude deletes the file: the bundle's hook checks the command (the safety net copies the
    // file), the command runs, the hook logs it.
    void cancella(const std::string& nome) {
        const std::string comando = "rm " + nome;
        auto e = Prova::esegui(b->hook(), {"controlla", "claude"}, ingresso("PreToolUse", comando).dump(), env);
        ASSERT_EQ(e.stato, 0) << e.errori;
        ASSERT_EQ(std::remove((progetto + "/" + nome).c_str()), 0);
        e = Prova::esegui(b->hook(), {"registra", "claude"}, ingresso("PostToolUse", comando).dump(), env);
        ASSERT_EQ(e.stato, 0) << e.errori;
    }
    bool nelDiario(const std::string& riga, int ms = 15000) {
        return Prova::attendiFinche(
            [&] {
                for (const auto& r : Prova::righe(dati + "/app.log"))
                    if (r.size() > 21 && r.substr(21) == riga) return true;
                return false;
            },
            ms);
    }
    // The newest card of the store (the hook lists newest first).
    std::string ultimaScheda() {
        auto e = Prova::esegui(b->hook(), {"rete", "elenco"}, "", env);
        auto j = Json::parse(e.uscita.substr(0, e.uscita.find('\n')), nullptr, false);
        return j.is_object() && j.contains("id") ? j["id"].get<std::string>() : std::string();
    }
};

TEST_F(AppAvviso, RestoreFromTheNoticeWithTheStandInService) {
    Prova::OpzioniScrivania o;
    o.vassoio = false;
    o.argomentiFinte = {"--capacita", "actions,body,body-markup"};
    ASSERT_NO_FATAL_FAILURE(avvia(o));
    Prova::scriviFile(progetto + "/note.txt", "appunti");
    ASSERT_NO_FATAL_FAILURE(cancella("note.txt"));
    const std::string id = ultimaScheda();
    ASSERT_FALSE(id.empty());

    auto avviso = [&] {
        for (const auto& n : s->notifiche())
            if (n.value("metodo", "") == "Notify" && n.value("titolo", "") == "Cancellazione in app") return n;
        return Json();
    };
    ASSERT_TRUE(Prova::attendiFinche([&] { return !avviso().is_null(); }, 20000)) << Prova::leggi(dati + "/app.log");
    const Json n = avviso();
    EXPECT_EQ(n["corpo"], "Claude Code ha cancellato il file note.txt. Copia salvata.");
    EXPECT_EQ(n["azioni"], (Json{"default", "", "ripristina", "Ripristina"}));
    EXPECT_EQ(n["suggerimenti"]["desktop-entry"], "it.vandrel.sentora");
    EXPECT_TRUE(nelDiario("avviso cancellazione " + id + ": consegnato al sistema"));

    ASSERT_TRUE(s->invocaAzione(n["id"].get<unsigned>(), "ripristina"));
    ASSERT_TRUE(Prova::attendiFinche([&] { return Prova::leggi(progetto + "/note.txt") == "appunti"; }, 15000))
        << Prova::leggi(dati + "/app.log");
    EXPECT_TRUE(nelDiario("rete: ripristino dalla notifica " + id + " [0] → ok"));
    ASSERT_TRUE(Prova::attendiFinche(
        [&] {
            for (const auto& x : s->notifiche())
                // Not every call carries a title (CloseNotification): read what is there.
                if (x.value("titolo", "") == "Ripristinato" && x.value("corpo", "") == "Rimesso al suo posto: note.txt.")
                    return true;
            return false;
        },
        10000));
    EXPECT_FALSE(eventi->attendi("mostrata", 500, "rete")) << "Restore only restores";

    // A click on a second notice itself opens the safety-net window.
    Prova::scriviFile(progetto + "/bozza.txt", "testo");
    ASSERT_NO_FATAL_FAILURE(cancella("bozza.txt"));
    Json seconda;
    ASSERT_TRUE(Prova::attendiFinche(
        [&] {
            for (const auto& x : s->notifiche())
                if (x.value("metodo", "") == "Notify" && x.value("corpo", "") == "Claude Code ha cancellato il file bozza.txt. Copia salvata.")
                    seconda = x;
            return !seconda.is_null();
        },
        20000));
    ASSERT_TRUE(nelDiario("avviso cancellazione " + ultimaScheda() + ": consegnato al sistema"));
    ASSERT_TRUE(s->invocaAzione(seconda["id"].get<unsigned>(), "default"));
    EXPECT_TRUE(eventi->attendi("mostrata", 10000, "rete"));
    EXPECT_FALSE(std::filesystem::exists(progetto + "/bozza.txt"));
}

TEST_F(AppAvviso, RestoreClickedOnARealNotificationDaemon) {
    Prova::OpzioniScrivania o;
    o.vassoio = false;
    o.notifiche = Prova::OpzioniScrivania::Notifiche::dunst;
    // dunst's middle click invokes the notice's action named by this rule: Restore.
    o.aggiuntaDunst = "[sentora_ripristina]\n    appname = \"Sentora\"\n    action_name = \"ripristina\"\n";
    ASSERT_NO_FATAL_FAILURE(avvia(o));
    Prova::scriviFile(progetto + "/dati.csv", "1,2,3");
    ASSERT_NO_FATAL_FAILURE(cancella("dati.csv"));
    const std::string id = ultimaScheda();
    ASSERT_TRUE(nelDiario("avviso cancellazione " + id + ": consegnato al sistema", 20000)) << Prova::leggi(dati + "/app.log");

    std::string finestra;
    ASSERT_TRUE(Prova::attendiFinche(
        [&] {
            auto e = s->esegui("xdotool", {"search", "--onlyvisible", "--classname", "dunst"});
            finestra = e.uscita.substr(0, e.uscita.find('\n'));
            return !finestra.empty();
        },
        10000));
    s->schermata(s->cartella() + "/avviso.png");
    ASSERT_TRUE(s->clicNellaFinestra(std::stoull(finestra), 20, 10, 2)) << "the bubble never settled under the pointer";
    ASSERT_TRUE(Prova::attendiFinche([&] { return Prova::leggi(progetto + "/dati.csv") == "1,2,3"; }, 15000))
        << Prova::leggi(dati + "/app.log");
    EXPECT_TRUE(nelDiario("rete: ripristino dalla notifica " + id + " [0] → ok"));
}

} // namespace
