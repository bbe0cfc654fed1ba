// The built app as a process in a temporary home (offscreen, no session bus, a copied bundle with
// a stub observer): the diary of the launch, one instance, the quit by signal, the link repair.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

#include "scrivania.h"
#include "supporto.h"

namespace fs = std::filesystem;

namespace {

struct Casa {
    Prova::CartellaTemporanea t;
    std::string casa = t / "casa";
    std::string dati = t / "dati";
    std::string config = t / "casa/.config";
    Prova::EventiApp eventi{t / "eventi.jsonl"};

    Casa() {
        fs::create_directories(config);
        fs::create_directories(t / "xdg");
        fs::permissions(t / "xdg", fs::perms::owner_all, fs::perm_options::replace);
    }
    Prova::Variabili ambiente(const Prova::Variabili& altro = {}) const {
        Prova::Variabili env = {{"HOME", casa},
                                {"SENTORA_CASA", casa},
                                {"SENTORA_DATI", dati},
                                {"XDG_CONFIG_HOME", config},
                                {"XDG_RUNTIME_DIR", t / "xdg"},
                                {"SENTORA_LINGUA", "it"},
                                {"QT_QPA_PLATFORM", "offscreen"},
                                // A bus that is not there: no notification service, and no
                                // autolaunched session bus left behind.
                                {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (t / "nessun-bus")},
                                {"DISPLAY", std::nullopt},
                                {"SENTORA_VETRINA", std::nullopt},
                                {"SENTORA_PROVA_EVENTI", eventi.file()},
                                {"SENTORA_PROVA_ATTESA_VASSOIO", "60000"}};
        for (const auto& [k, v] : altro) env[k] = v;
        return env;
    }
    void impostazioni(const std::string& testo) const { Prova::scriviFile(config + "/it.vandrel.sentora.ini", testo); }
    // The diary without its time stamps.
    std::vector<std::string> diario() const {
        std::vector<std::string> r;
        for (const auto& riga : Prova::righe(dati + "/app.log"))
            if (riga.size() > 21) r.push_back(riga.substr(21));
        return r;
    }
    bool attendiDiario(size_t righe, int ms = 10000) const {
        return Prova::attendiFinche([&] { return diario().size() >= righe; }, ms);
    }
};

TEST(AppAvvio, DiarioInOrdineESigtermFermaLOsservatore) {
    for (int segnale : {SIGTERM, SIGINT}) {
        Casa c;
        c.impostazioni("[General]\nconfigurazioneCompletata=true\naggiornamentiDomandaFatta=true\n");
        Prova::BundleDiProva b(c.t.percorso());
        Prova::Processo app(b.app(), {}, c.ambiente(), c.t / "app.out");
        ASSERT_TRUE(c.attendiDiario(4)) << Prova::leggi(c.t / "app.out");
        EXPECT_EQ(c.diario(), (std::vector<std::string>{
                                  "avvio dell'app " + b.percorso(),
                                  "stato notifiche: autorizzazione=1",
                                  "osservatore avviato",
                                  "collegamenti non toccati: questa copia non è in Applicazioni",
                              }));
        // The protected-folder settings exist after the launch.
        EXPECT_TRUE(fs::exists(c.dati + "/cartelle-protette.json"));
        ASSERT_TRUE(Prova::attendiFinche([&] { return b.pidOsservatore().size() == 1; }, 5000));
        const pid_t osservatore = b.pidOsservatore()[0];
        EXPECT_TRUE(Prova::processoVivo(osservatore));

        app.segnala(segnale);
        EXPECT_EQ(app.attendi(5000), std::optional<int>(0)) << "signal " << segnale;
        EXPECT_TRUE(Prova::attendiFinche([&] { return !Prova::processoVivo(osservatore); }, 3000));
        EXPECT_EQ(c.diario().size(), 4u);
    }
}

// A first launch of a copy in ~/Applications: the wizard, the login item registered once, no
// link repair.
TEST(AppAvvio, PrimoAvvioApreIlBenvenutoSenzaRiparazione) {
    Casa c;
    fs::create_directories(c.casa + "/Applications");
    Prova::BundleDiProva b(c.casa + "/Applications");
    Prova::Processo app(b.app(), {}, c.ambiente(), c.t / "app.out");
    auto benvenuto = c.eventi.attendi("mostrata", 10000, "benvenuto");
    ASSERT_TRUE(benvenuto);
    EXPECT_EQ((*benvenuto)["titolo"], "Benvenuto in Sentora");
    ASSERT_TRUE(c.attendiDiario(3));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    for (const auto& riga : c.diario()) EXPECT_EQ(riga.find("collegament"), std::string::npos) << riga;
    const std::string voce = c.config + "/autostart/it.vandrel.sentora.desktop";
    ASSERT_TRUE(fs::exists(voce));
    EXPECT_NE(Prova::leggi(voce).find("Exec=\"" + b.app() + "\"\n"), std::string::npos) << Prova::leggi(voce);
    if (fs::exists("/usr/bin/desktop-file-validate")) {
        EXPECT_EQ(Prova::esegui("/usr/bin/desktop-file-validate", {voce}).stato, 0);
    }
    EXPECT_NE(Prova::leggi(c.config + "/it.vandrel.sentora.ini").find("avvioImpostato=true"), std::string::npos);
    app.segnala(SIGTERM);
    EXPECT_EQ(app.attendi(5000), std::optional<int>(0));
}

TEST(AppAvvio, UnaSolaIstanzaLaSecondaMostraLaPrima) {
    Casa c;
    c.impostazioni("[General]\nconfigurazioneCompletata=true\naggiornamentiDomandaFatta=true\n");
    Prova::BundleDiProva b(c.t.percorso());
    Prova::Processo prima(b.app(), {}, c.ambiente(), c.t / "prima.out");
    ASSERT_TRUE(c.attendiDiario(4));
    ASSERT_FALSE(c.eventi.attendi("mostrata", 200, "popup"));

    Prova::Processo seconda(b.app(), {}, c.ambiente(), c.t / "seconda.out");
    EXPECT_EQ(seconda.attendi(5000), std::optional<int>(0));
    // The first one shows itself; the second started nothing and wrote nothing.
    EXPECT_TRUE(c.eventi.attendi("mostrata", 5000, "popup"));
    EXPECT_EQ(c.diario().size(), 4u);
    EXPECT_EQ(b.pidOsservatore().size(), 1u);
    EXPECT_TRUE(prima.vivo());

    // A lock left by a process that is gone does not stop the next launch.
    prima.segnala(SIGKILL);
    ASSERT_TRUE(prima.attendi(3000));
    for (pid_t p : b.pidOsservatore()) kill(p, SIGTERM);
    Prova::Processo terza(b.app(), {}, c.ambiente(), c.t / "terza.out");
    EXPECT_TRUE(c.attendiDiario(8));
    EXPECT_TRUE(terza.vivo());
    terza.segnala(SIGTERM);
    EXPECT_EQ(terza.attendi(5000), std::optional<int>(0));
}

// The app that the lock names: the keeper's child, the process that runs the windows.
pid_t pidNelBlocco(const Casa& c) {
    const auto r = Prova::righe(c.dati + "/app.lock");
    return r.empty() || r[0].empty() ? -1 : static_cast<pid_t>(std::stol(r[0]));
}

// The app crashes: it is started again (one instance still), the diary says how it ended, and the
// launch's own lines follow. A kill by another program counts as a crash too; a SIGTERM to the
// program the user started still quits everything with status 0.
TEST(AppAvvio, DopoUnArrestoAnomaloRipartaDaSola) {
    Casa c;
    c.impostazioni("[General]\nconfigurazioneCompletata=true\naggiornamentiDomandaFatta=true\n");
    Prova::BundleDiProva b(c.t.percorso());
    Prova::Processo app(b.app(), {}, c.ambiente(), c.t / "app.out");
    ASSERT_TRUE(c.attendiDiario(4)) << Prova::leggi(c.t / "app.out");
    struct Caso {
        int segnale;
        const char* nome;
    };
    size_t righe = 4;
    for (const Caso& k : {Caso{SIGSEGV, "SIGSEGV"}, Caso{SIGKILL, "SIGKILL"}}) {
        pid_t prima = -1;
        ASSERT_TRUE(Prova::attendiFinche([&] { return (prima = pidNelBlocco(c)) > 0; }, 5000));
        ASSERT_NE(prima, app.pid());
        ASSERT_EQ(::kill(prima, k.segnale), 0);
        // The crash line, then the new launch's four lines.
        ASSERT_TRUE(c.attendiDiario(righe + 5, 15000)) << k.nome << "\n" << Prova::leggi(c.dati + "/app.log");
        const auto d = c.diario();
        EXPECT_EQ(d[righe].rfind(std::string("arresto anomalo dell'app (per il segnale ") + k.nome + ", dopo ", 0), 0u)
            << d[righe];
        EXPECT_NE(d[righe].find("): riavvio tra "), std::string::npos) << d[righe];
        EXPECT_EQ(d[righe + 1], "avvio dell'app " + b.percorso());
        righe += 5;
        pid_t dopo = -1;
        ASSERT_TRUE(Prova::attendiFinche([&] { return (dopo = pidNelBlocco(c)) > 0 && dopo != prima; }, 5000));
        EXPECT_TRUE(Prova::processoVivo(dopo));
        EXPECT_TRUE(app.vivo());
        // Still one instance: a second launch hands over to the restarted app and ends.
        Prova::Processo seconda(b.app(), {}, c.ambiente(), c.t / "seconda.out");
        EXPECT_EQ(seconda.attendi(5000), std::optional<int>(0));
    }
    const pid_t ultimo = pidNelBlocco(c);
    app.segnala(SIGTERM);
    EXPECT_EQ(app.attendi(5000), std::optional<int>(0));
    EXPECT_TRUE(Prova::attendiFinche([&] { return !Prova::processoVivo(ultimo); }, 3000));
    EXPECT_EQ(c.diario().size(), righe);
}

TEST(AppAvvio, SenzaVassoioUnaFinestraNeFaLeVeci) {
    Casa c;
    c.impostazioni("[General]\nconfigurazioneCompletata=true\naggiornamentiDomandaFatta=true\n");
    Prova::BundleDiProva b(c.t.percorso());
    Prova::Processo app(b.app(), {}, c.ambiente({{"SENTORA_PROVA_ATTESA_VASSOIO", "300"}}), c.t / "app.out");
    auto f = c.eventi.attendi("mostrata", 10000, "sostituto");
    ASSERT_TRUE(f);
    EXPECT_EQ((*f)["titolo"], "Sentora");
    app.segnala(SIGTERM);
    EXPECT_EQ(app.attendi(5000), std::optional<int>(0));
}

TEST(AppAvvio, VetrinaAncheVuotaNonAvviaNulla) {
    Casa c;
    Prova::BundleDiProva b(c.t.percorso());
    // An empty value writes the section images into the current folder.
    fs::create_directories(c.t / "qui");
    Prova::Processo app("/bin/sh", {"-c", "cd \"$1\" && exec \"$2\"", "sh", c.t / "qui", b.app()},
                        c.ambiente({{"SENTORA_VETRINA", ""}, {"SENTORA_VETRINA_SOLO", "1"}}), c.t / "app.out");
    ASSERT_TRUE(app.attendi(30000));
    EXPECT_FALSE(fs::exists(c.dati + "/app.log"));
    EXPECT_TRUE(b.pidOsservatore().empty());
}

// The repair re-links an agent whose entries point to another copy of the hook, records when
// Codex was linked, and leaves an installed agent the user never linked alone.
TEST(AppAvvio, RiparazioneDeiCollegamenti) {
    Casa c;
    c.impostazioni("[General]\nconfigurazioneCompletata=true\naggiornamentiDomandaFatta=true\n");
    fs::create_directories(c.casa + "/.codex");
    fs::create_directories(c.casa + "/.claude");
    // Linked by another copy (the build's own hook): "to update" for the installed copy.
    auto collega = Prova::hook({"agenti", "collega", "codex"}, "", {{"SENTORA_CASA", c.casa}, {"HOME", c.casa}});
    ASSERT_EQ(collega.stato, 0) << collega.errori;
    fs::create_directories(c.casa + "/Applications");
    Prova::BundleDiProva b(c.casa + "/Applications");
    Prova::Processo app(b.app(), {}, c.ambiente({{"SENTORA_PROVA_RIPARAZIONE", "0.5"}}), c.t / "app.out");
    ASSERT_TRUE(c.attendiDiario(4)) << Prova::leggi(c.t / "app.out");
    EXPECT_EQ(c.diario()[3], "collegamento aggiornato: codex");
    const std::string hooks = Prova::leggi(c.casa + "/.codex/hooks.json");
    EXPECT_NE(hooks.find(b.hook()), std::string::npos) << hooks;
    EXPECT_FALSE(fs::exists(c.casa + "/.claude/settings.json"));
    // The next ticks find nothing to do.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    app.segnala(SIGTERM);
    ASSERT_EQ(app.attendi(5000), std::optional<int>(0));
    size_t aggiornati = 0;
    for (const auto& r : c.diario()) aggiornati += r.rfind("collegamento", 0) == 0;
    EXPECT_EQ(aggiornati, 1u);
    EXPECT_FALSE(fs::exists(c.casa + "/.claude/settings.json"));
    const std::string ini = Prova::leggi(c.config + "/it.vandrel.sentora.ini");
    EXPECT_NE(ini.find("codexCollegatoIl="), std::string::npos) << ini;
    // An install from before the login item existed is not registered by itself.
    EXPECT_FALSE(fs::exists(c.config + "/autostart/it.vandrel.sentora.desktop"));
}

} // namespace
