// The showcase: its steps without a display (switches, order of the images, file names, whose
// request it may answer, the wait for it) and the built app run in showcase mode as a process in a
// temporary home, offscreen, answering the real hook.
#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>
#include <thread>

#include "lingua.h"
#include "scrivania.h"
#include "supporto.h"
#include "vetrina_passi.h"

namespace fs = std::filesystem;

namespace {

using Vetrina::Modo;

TEST(VetrinaPassi, InterruttoriDallAmbiente) {
    struct Caso {
        std::optional<std::string> vetrina, scuro, solo;
        bool richiesta, eScuro;
        std::optional<std::string> eSolo;
    };
    const Caso casi[] = {
        {std::nullopt, std::nullopt, std::nullopt, false, false, std::nullopt},
        {"", "1", "x", true, true, "x"},          // present though empty
        {"/o", "true", "", true, false, std::nullopt}, // only "1" is dark; an empty solo is none
        {"/o", "0", "tutte", true, false, "tutte"},
        {"/o", " 1", std::nullopt, true, false, std::nullopt},
    };
    for (const Caso& c : casi) {
        Prova::Ambiente a({{"SENTORA_VETRINA", c.vetrina}, {"SENTORA_VETRINA_SCURO", c.scuro}, {"SENTORA_VETRINA_SOLO", c.solo}});
        EXPECT_EQ(Vetrina::richiesta(), c.richiesta) << c.vetrina.value_or("(absent)");
        EXPECT_EQ(Vetrina::uscita(), c.vetrina.value_or(""));
        EXPECT_EQ(Vetrina::scuro(), c.eScuro) << c.scuro.value_or("(absent)");
        EXPECT_EQ(Vetrina::solo(), c.eSolo);
    }
}

TEST(VetrinaPassi, ImmaginiInOrdineNelleDueLingue) {
    struct Atteso {
        const char* radice;
        Modo modo;
        int larghezza, attesa;
        const char *it, *en;
    };
    const Atteso attese[] = {
        {"altri-tool", Modo::sezione, 660, 1000, "Gli altri tool", "Other tools"},
        {"codex", Modo::sezione, 560, 1000, "", ""},
        {"notifiche", Modo::sezione, 600, 1000, "Notifiche", "Notifications"},
        {"cartelle-protette", Modo::sezione, 640, 1000, "Cartelle protette", "Protected folders"},
        {"menu", Modo::menu, 460, 1000, "", ""},
        {"cronologia", Modo::perTitolo, 0, 1500, "Sentora — Cronologia", "Sentora — History"},
        {"rete", Modo::perTitolo, 0, 1500, "Sentora — Rete di sicurezza", "Sentora — Safety Net"},
        {"impostazioni", Modo::perTitolo, 0, 1500, "Sentora — Impostazioni", "Sentora — Settings"},
        {"benvenuto", Modo::perTitolo, 0, 1500, "Benvenuto in Sentora", "Welcome to Sentora"},
        {"installazione", Modo::perTitolo, 0, 1500, "Benvenuto in Sentora", "Welcome to Sentora"},
        {"conferma", Modo::conferma, 0, 1500, "Sentora — serve la tua conferma", "Sentora — your confirmation is needed"},
    };
    for (bool italiano : {true, false}) {
        Prova::Casa casa(italiano);
        for (bool solo : {false, true}) {
            const auto elenco = Vetrina::immagini(solo);
            ASSERT_EQ(elenco.size(), solo ? 4u : 11u);
            for (size_t i = 0; i < elenco.size(); ++i) {
                SCOPED_TRACE(elenco[i].radice);
                EXPECT_EQ(elenco[i].radice, attese[i].radice);
                EXPECT_EQ(elenco[i].modo, attese[i].modo);
                EXPECT_EQ(elenco[i].larghezza, attese[i].larghezza);
                EXPECT_EQ(elenco[i].attesaMs, attese[i].attesa);
                EXPECT_EQ(elenco[i].titolo, italiano ? attese[i].it : attese[i].en);
            }
        }
    }
}

TEST(VetrinaPassi, NomiDeiFileEGrigio) {
    struct Caso {
        const char *uscita, *radice;
        bool scuro;
        const char* file;
    };
    const Caso casi[] = {
        {"/tmp/o", "menu", false, "/tmp/o/menu.png"},
        {"/tmp/o/", "menu", true, "/tmp/o/menu-scuro.png"},
        {"", "cartelle-protette", false, "cartelle-protette.png"}, // the current folder
        {"", "conferma", true, "conferma-scuro.png"},
    };
    for (const Caso& c : casi) EXPECT_EQ(Vetrina::file(c.uscita, c.radice, c.scuro), c.file);
    EXPECT_EQ(Vetrina::grigio(true), 30);
    EXPECT_EQ(Vetrina::grigio(false), 236);
    EXPECT_EQ(Vetrina::rigaSalvato("/o/menu.png"), "vetrina: salvato /o/menu.png");
    EXPECT_EQ(Vetrina::rigaNonTrovata("Sentora — History"), "vetrina: finestra non trovata: Sentora — History");
}

// Only a request that was not there before the showcase's hook started, from "claude", in the
// hook input's folder, is the showcase's to answer.
TEST(VetrinaPassi, SoloLaPropriaRichiesta) {
    Prova::CartellaTemporanea t;
    Prova::scriviFile(t / "vecchia.json", "{}");
    Prova::scriviFile(t / "vecchia.risposta", "blocca");
    const auto prima = Vetrina::idPresenti(t.percorso());
    EXPECT_TRUE(prima.count("vecchia"));
    EXPECT_FALSE(prima.count("vecchia.risposta"));

    const auto i = Vetrina::impronta(R"({"cwd":"/home/dev/Projects/app","tool_input":{"command":"rm -rf ~/Documents"}})", prima);
    ASSERT_EQ(i.cwd, std::optional<std::string>("/home/dev/Projects/app"));
    struct Caso {
        const char* id;
        const char* agente;
        std::optional<std::string> cwd;
        bool nostra;
    };
    const Caso casi[] = {
        {"nuova", "claude", "/home/dev/Projects/app", true},
        {"vecchia", "claude", "/home/dev/Projects/app", false}, // there before the hook started
        {"nuova", "codex", "/home/dev/Projects/app", false},
        {"nuova", "claude", "/home/dev/Projects/altro", false},
        {"nuova", "claude", std::nullopt, false},
        {"", "claude", "/home/dev/Projects/app", false},
    };
    for (const Caso& c : casi) EXPECT_EQ(Vetrina::nostra(i, c.id, c.agente, c.cwd), c.nostra) << c.id << " " << c.agente;

    // An input without a folder (or not JSON) leaves the folder open.
    for (const char* ingresso : {R"({"tool_input":{}})", "non json", R"({"cwd":""})"}) {
        const auto j = Vetrina::impronta(ingresso, prima);
        EXPECT_FALSE(j.cwd) << ingresso;
        EXPECT_TRUE(Vetrina::nostra(j, "nuova", "claude", "/ovunque"));
        EXPECT_FALSE(Vetrina::nostra(j, "vecchia", "claude", "/ovunque"));
    }
    EXPECT_TRUE(Vetrina::idPresenti(t / "manca").empty());
}

// The agents' own data folder is refused however it is spelled; any other folder is fine.
TEST(VetrinaPassi, CartellaDeiDatiDelleAI) {
    Prova::CartellaTemporanea t;
    const std::string casa = t / "casa";
    fs::create_directories(casa + "/.local/share/Sentora");
    fs::create_directory_symlink(casa + "/.local/share", t / "collegamento");
    struct Caso {
        std::string dati;
        bool reale;
    };
    const Caso casi[] = {
        {casa + "/.local/share/Sentora", true},
        {casa + "/.local/share/Sentora/", true},
        {casa + "/./.local/share/../share/Sentora", true},
        {t / "collegamento/Sentora", true},
        {casa + "/.local/share/Sentora-prova", false},
        {t / "dati", false},
        {"", false},
    };
    for (const Caso& c : casi) EXPECT_EQ(Vetrina::datiDelleAI(c.dati, casa), c.reale) << c.dati;
    // A home that does not exist yet: the same rule on the spelled paths.
    EXPECT_TRUE(Vetrina::datiDelleAI(t / "nuova/.local/share/Sentora", t / "nuova"));
}

TEST(VetrinaPassi, QuarantaAtteseEPoiRinuncia) {
    using E = Vetrina::AttesaRichiesta::Esito;
    Vetrina::AttesaRichiesta a;
    int attese = 0;
    while (a.controlla(false) == E::ancora) ++attese;
    EXPECT_EQ(attese, 40); // 40 × 0.5 s, then one last look
    EXPECT_EQ(a.controlla(false), E::rinuncia);

    Vetrina::AttesaRichiesta b;
    for (int i = 0; i < 10; ++i) ASSERT_EQ(b.controlla(false), E::ancora);
    EXPECT_EQ(b.controlla(true), E::pronta);
    Vetrina::AttesaRichiesta c;
    for (int i = 0; i < 40; ++i) ASSERT_EQ(c.controlla(false), E::ancora);
    EXPECT_EQ(c.controlla(true), E::pronta); // at the last look it still counts
}

// ---- The built app in showcase mode ----

struct Vetrina_ {
    Prova::CartellaTemporanea t;
    std::string casa = t / "casa";
    std::string dati = t / "dati";
    std::string config = t / "casa/.config";
    std::string uscita = t / "immagini";
    Prova::BundleDiProva bundle{t.percorso()};

    Vetrina_() {
        fs::create_directories(config);
        fs::create_directories(t / "xdg");
        fs::permissions(t / "xdg", fs::perms::owner_all, fs::perm_options::replace);
    }
    Prova::Variabili ambiente(const Prova::Variabili& altro = {}) const {
        Prova::Variabili env = {{"HOME", casa},
                                {"SENTORA_CASA", casa},
                                {"SENTORA_SISTEMA", t / "sistema"},
                                {"SENTORA_DATI", dati},
                                {"XDG_CONFIG_HOME", config},
                                {"XDG_RUNTIME_DIR", t / "xdg"},
                                {"SENTORA_LINGUA", "it"},
                                // The app picks the offscreen platform by itself in this mode.
                                {"QT_QPA_PLATFORM", std::nullopt},
                                {"QT_SCALE_FACTOR", std::nullopt},
                                {"DISPLAY", std::nullopt},
                                {"WAYLAND_DISPLAY", std::nullopt},
                                {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (t / "nessun-bus")},
                                {"SENTORA_VETRINA", uscita},
                                {"SENTORA_VETRINA_SCURO", std::nullopt},
                                {"SENTORA_VETRINA_SOLO", std::nullopt},
                                {"SENTORA_VETRINA_RICHIESTA", std::nullopt},
                                {"SENTORA_PROVA_SCHERMO", std::nullopt}};
        for (const auto& [k, v] : altro) env[k] = v;
        return env;
    }
    Prova::Esito esegui(const Prova::Variabili& altro = {}) const {
        return Prova::esegui(bundle.app(), {}, "", ambiente(altro), 90);
    }
    // A risky Claude Code input: a command that deletes a protected folder, from a project.
    std::string richiestaRischiosa() const {
        const std::string f = t / "richiesta.json";
        Prova::scriviFile(f, R"({"session_id":"s","cwd":")" + casa + R"(/Projects/app","hook_event_name":"PreToolUse",)"
                             R"("tool_name":"Bash","tool_input":{"command":"rm -rf ~/Documents"},"tool_use_id":"t"})");
        return f;
    }
};

std::vector<std::string> righeUscita(const std::string& testo) {
    std::vector<std::string> r;
    size_t a = 0;
    for (size_t b; (b = testo.find('\n', a)) != std::string::npos; a = b + 1) r.push_back(testo.substr(a, b - a));
    return r;
}

std::vector<std::string> attese(const std::string& cartella, const std::vector<std::string>& radici, bool scuro) {
    std::vector<std::string> r;
    for (const auto& radice : radici) r.push_back(Vetrina::file(cartella, radice, scuro));
    return r;
}

std::vector<std::string> salvati(const Prova::Esito& e) {
    std::vector<std::string> r;
    for (const auto& riga : righeUscita(e.uscita)) {
        EXPECT_EQ(riga.rfind("vetrina: salvato ", 0), 0u) << riga;
        r.push_back(riga.substr(std::string("vetrina: salvato ").size()));
    }
    return r;
}

std::vector<std::string> fileNellaCartella(const std::string& cartella) {
    std::vector<std::string> r;
    std::error_code e;
    for (const auto& f : fs::directory_iterator(cartella, e)) r.push_back(f.path().string());
    std::sort(r.begin(), r.end());
    return r;
}

TEST(VetrinaApp, SenzaDatiEsceConDue) {
    Vetrina_ v;
    const auto e = v.esegui({{"SENTORA_DATI", std::nullopt}});
    EXPECT_EQ(e.stato, 2);
    EXPECT_EQ(e.errori.find("vetrina: manca SENTORA_DATI\n"), 0u) << e.errori;
    EXPECT_EQ(e.uscita, "");
    EXPECT_FALSE(fs::exists(v.uscita));
}

// Only the four sections, in order: light and dark, at the screen's scale; the grey shows where
// the window draws nothing (a corner), and nothing is left running or written to the settings.
TEST(VetrinaApp, SoloLeSezioni) {
    struct Caso {
        bool scuro;
        const char* scala;
        int grigio;
        int fattore;
    };
    const std::vector<std::string> radici = {"altri-tool", "codex", "notifiche", "cartelle-protette"};
    const int larghezze[] = {660, 560, 600, 640};
    for (const Caso& c : {Caso{true, nullptr, 30, 1}, Caso{false, "2", 236, 2}}) {
        SCOPED_TRACE(c.scuro ? "dark" : "light, scale 2");
        Vetrina_ v;
        const auto e = v.esegui({{"SENTORA_VETRINA_SOLO", "x"},
                                 {"SENTORA_VETRINA_SCURO", c.scuro ? "1" : "true"},
                                 {"QT_SCALE_FACTOR", c.scala ? std::optional<std::string>(c.scala) : std::nullopt}});
        EXPECT_EQ(e.stato, 0) << e.errori;
        const auto scritti = attese(v.uscita, radici, c.scuro);
        EXPECT_EQ(salvati(e), scritti);
        EXPECT_EQ(fileNellaCartella(v.uscita), [&] { auto s = scritti; std::sort(s.begin(), s.end()); return s; }());
        for (size_t i = 0; i < radici.size(); ++i) {
            QImage img(QString::fromStdString(Vetrina::file(v.uscita, radici[i], c.scuro)));
            ASSERT_FALSE(img.isNull()) << radici[i];
            EXPECT_EQ(img.width(), larghezze[i] * c.fattore) << radici[i];
            EXPECT_GT(img.height(), 40 * c.fattore) << radici[i];
            EXPECT_EQ(img.pixelColor(0, 0), QColor(c.grigio, c.grigio, c.grigio)) << radici[i];
            EXPECT_EQ(img.pixelColor(img.width() - 1, img.height() - 1), QColor(c.grigio, c.grigio, c.grigio)) << radici[i];
        }
        // No hook ran: nothing asked, nothing in the day's log; no settings file, no autostart entry.
        EXPECT_FALSE(fs::exists(v.dati + "/richieste/archivio"));
        EXPECT_FALSE(fs::exists(v.config + "/it.vandrel.sentora.ini"));
        EXPECT_FALSE(fs::exists(v.config + "/autostart"));
    }
}

// An output folder that cannot be made: every image is named as not written, none is reported
// as saved, and the run ends with 1 instead of a success.
TEST(VetrinaApp, ImmaginiNonScritteEsconoConUno) {
    Vetrina_ v;
    Prova::scriviFile(v.uscita, "un file, non una cartella");
    const auto e = v.esegui({{"SENTORA_VETRINA_SOLO", "x"}, {"SENTORA_VETRINA_SCURO", "1"}});
    EXPECT_EQ(e.stato, 1);
    EXPECT_EQ(e.uscita, "");
    for (const char* radice : {"altri-tool", "codex", "notifiche", "cartelle-protette"})
        EXPECT_NE(e.errori.find("vetrina: immagine non scritta: " + Vetrina::file(v.uscita, radice, true) + "\n"),
                  std::string::npos) << e.errori;
}

// An empty SENTORA_VETRINA still runs the showcase: bare names in the current folder.
TEST(VetrinaApp, UscitaVuotaScriveNellaCartellaCorrente) {
    Vetrina_ v;
    fs::create_directories(v.t / "qui");
    auto env = v.ambiente({{"SENTORA_VETRINA", ""}, {"SENTORA_VETRINA_SOLO", "1"}});
    const auto e = Prova::esegui("/bin/sh", {"-c", "cd \"$1\" && exec \"$2\"", "sh", v.t / "qui", v.bundle.app()}, "", env, 60);
    EXPECT_EQ(e.stato, 0) << e.errori;
    EXPECT_EQ(salvati(e), attese("", {"altri-tool", "codex", "notifiche", "cartelle-protette"}, false));
    EXPECT_TRUE(fs::exists(v.t / "qui/codex.png"));
    EXPECT_TRUE(fs::exists(v.t / "qui/cartelle-protette.png"));
}

// The whole run in English with a risky input: every image in order, the windows found by their
// English titles, the confirmation window of the request the real hook made, blocked: the hook
// logs "bloccato" and archives the request with its answer. The user's settings stay as they were.
TEST(VetrinaApp, TuttoConLaConfermaBloccata) {
    Vetrina_ v;
    const std::string ini = v.config + "/it.vandrel.sentora.ini";
    const std::string impostazioni = "[General]\nconfigurazioneCompletata=true\navvisoCancellazioni=false\n";
    Prova::scriviFile(ini, impostazioni);
    const auto e = v.esegui({{"SENTORA_LINGUA", "en"}, {"SENTORA_VETRINA_RICHIESTA", v.richiestaRischiosa()},
                             {"SENTORA_PROVA_SCHERMO", "900"}});
    EXPECT_EQ(e.stato, 0) << e.errori;
    EXPECT_EQ(e.errori.find("finestra non trovata"), std::string::npos) << e.errori;
    const auto scritti = attese(v.uscita, {"altri-tool", "codex", "notifiche", "cartelle-protette", "menu", "cronologia",
                                           "rete", "impostazioni", "benvenuto", "installazione", "conferma"}, false);
    EXPECT_EQ(salvati(e), scritti);
    QImage menu(QString::fromStdString(v.uscita + "/menu.png"));
    EXPECT_EQ(menu.width(), 460);
    QImage conferma(QString::fromStdString(v.uscita + "/conferma.png"));
    ASSERT_FALSE(conferma.isNull());
    EXPECT_EQ(conferma.width(), 560);
    EXPECT_EQ(conferma.pixelColor(0, 0), QColor(236, 236, 236));

    // The hook ends by itself once it reads the answer.
    const std::string archivio = v.dati + "/richieste/archivio";
    std::string id;
    ASSERT_TRUE(Prova::attendiFinche([&] {
        for (const auto& f : fileNellaCartella(archivio))
            if (f.size() > 9 && f.compare(f.size() - 9, 9, ".risposta") == 0) id = fs::path(f).stem().string();
        return !id.empty() && fs::exists(archivio + "/" + id + ".json");
    }, 10000));
    EXPECT_EQ(Prova::leggi(archivio + "/" + id + ".risposta"), "blocca");
    const std::string giorno = [&] {
        for (const auto& f : fileNellaCartella(v.dati + "/registro")) return Prova::leggi(f);
        return std::string();
    }();
    EXPECT_NE(giorno.find("\"esito\":\"bloccato\""), std::string::npos) << giorno;
    EXPECT_NE(Prova::leggi(v.dati + "/app.log").find("blocco: claude "), std::string::npos);
    EXPECT_TRUE(fileNellaCartella(v.dati + "/richieste").size() == 1u) // only the archive is left
        << ::testing::PrintToString(fileNellaCartella(v.dati + "/richieste"));
    EXPECT_EQ(Prova::leggi(ini), impostazioni);
    EXPECT_FALSE(fs::exists(v.config + "/autostart"));
}

// A request of somebody else on screen first (a real agent, when the showcase runs on a live data
// folder) is never answered: the showcase's own request waits behind it, the showcase gives up
// after its 40 looks without the confirmation image and ends as usual.
TEST(VetrinaApp, LentaRichiestaAltruiMaiRisposta) {
    Vetrina_ v;
    const std::string richieste = v.dati + "/richieste";
    const double scadenza = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count() + 55;
    Prova::scriviFile(richieste + "/20260101-000000-altrui.json",
                      R"({"id":"20260101-000000-altrui","agente":"claude","progetto":"app","cwd":")" + v.casa +
                          R"(/Projects/app","comando":"rm -rf ~/Documents","motivo":"cartella protetta: Documenti","frase":"x","effetto":"x","bersagli":[],"scadenza":)" +
                          std::to_string(scadenza) + R"(,"cartelle":["documenti"]})");
    fs::permissions(richieste, fs::perms::owner_all, fs::perm_options::replace);
    const auto e = v.esegui({{"SENTORA_VETRINA_RICHIESTA", v.richiestaRischiosa()}});
    EXPECT_EQ(e.stato, 0) << e.errori;
    const auto scritti = salvati(e);
    ASSERT_FALSE(scritti.empty());
    EXPECT_EQ(scritti.back(), v.uscita + "/installazione.png");
    EXPECT_FALSE(fs::exists(v.uscita + "/conferma.png"));
    EXPECT_FALSE(fs::exists(richieste + "/20260101-000000-altrui.risposta"));
    // Our hook's request is still waiting: answer it, so that the hook ends now.
    for (const auto& f : fileNellaCartella(richieste))
        if (f.size() > 5 && f.compare(f.size() - 5, 5, ".json") == 0 && f.find("altrui") == std::string::npos)
            Prova::scriviFile(f.substr(0, f.size() - 5) + ".risposta", "blocca");
    EXPECT_TRUE(Prova::attendiFinche([&] { return fileNellaCartella(richieste).size() == 2u; }, 10000))
        << ::testing::PrintToString(fileNellaCartella(richieste));
}

} // namespace
