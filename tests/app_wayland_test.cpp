// The built app on a headless Wayland desktop (sway), answering the real sentora-hook, which waits
// on a risky rm. Where the compositor prevents focus stealing the confirmation window comes up
// without the keyboard, and the notification posted with it brings it the keyboard through the
// activation token its service sends; without a token the notification sends the user to the
// window. Where new windows take the focus, Return blocks at once. Under XWayland the
// notification is posted too. The tray icon (StatusNotifierItem), the popover and the window
// standing in for a missing tray run natively.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <future>
#include <list>

#include "json_file.h"
#include "scrivania_wayland.h"
#include "supporto.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const std::string titoloConferma = "Sentora — serve la tua conferma";
const std::string invito = "Per rispondere, fai clic sulla finestra di Sentora.";
const std::string motivo = "cancellazione fuori dal progetto";
const std::string corpo = "Claude Code vuole cancellare un file fuori dal progetto app";

class Wayland : public ::testing::Test {
protected:
    std::unique_ptr<Prova::ScrivaniaWayland> s;
    std::unique_ptr<Prova::BundleDiProva> bundle;
    std::unique_ptr<Prova::EventiApp> eventi;
    std::unique_ptr<Prova::Processo> app;
    Prova::Variabili env;
    std::string base, casa, dati;

    void avvia(const Prova::OpzioniWayland& o, const Prova::Variabili& altro = {}) {
        s = std::make_unique<Prova::ScrivaniaWayland>(o);
        base = s->cartella();
        bundle = std::make_unique<Prova::BundleDiProva>(base);
        casa = base + "/casa";
        dati = base + "/dati";
        fs::create_directories(casa + "/Projects/app");
        eventi = std::make_unique<Prova::EventiApp>(base + "/eventi.jsonl");
        env = Prova::variabiliApp(s->ambiente(), base, eventi->file());
        // No stand-in window unless the test asks for one: a new window would take the focus.
        env["SENTORA_PROVA_ATTESA_VASSOIO"] = "600000";
        for (const auto& [k, v] : altro) env[k] = v;
        Prova::scriviFile(casa + "/.config/it.vandrel.sentora.ini",
                          "[General]\nconfigurazioneCompletata=true\naggiornamentiDomandaFatta=true\n");
        s->consegna(base);
        app = s->avvia(bundle->app(), {}, env, base + "/app.out");
        ASSERT_TRUE(Prova::attendiFinche([&] { return fs::exists(dati + "/app-vivo"); }, 20000))
            << Prova::leggi(base + "/app.out");
    }
    void TearDown() override {
        // A test that failed half-way leaves a hook waiting for its minute: answer it as the app
        // would at the end of the countdown, so that a failure is reported at once.
        std::error_code ec;
        if (!dati.empty() && fs::exists(dati + "/richieste"))
            for (const auto& f : fs::directory_iterator(dati + "/richieste", ec))
                if (f.path().extension() == ".json") {
                    auto risposta = f.path();
                    risposta.replace_extension(".risposta");
                    if (!fs::exists(risposta)) Prova::scriviFile(risposta, "blocca");
                }
        hooks.clear();
        app.reset();
        bundle.reset();
        s.reset();
    }

    // The agent runs a risky rm: the hook asks the app and waits for the answer.
    std::list<std::future<Prova::Esito>> hooks;
    std::future<Prova::Esito>& rmRischioso(const std::string& idUso = "t1") {
        const nlohmann::json ingresso{{"session_id", "s1"},
                                      {"cwd", casa + "/Projects/app"},
                                      {"hook_event_name", "PreToolUse"},
                                      {"tool_name", "Bash"},
                                      {"tool_input", {{"command", "rm -rf /srv/sentora-prova/vecchi"}}},
                                      {"tool_use_id", idUso}};
        hooks.push_back(std::async(std::launch::async, [this, testo = ingresso.dump()] {
            return s->esegui(bundle->hook(), {"controlla", "claude"}, testo, env, 90);
        }));
        return hooks.back();
    }
    // What sway says of the confirmation window, once it is on screen.
    nlohmann::json finestraConferma() {
        std::optional<nlohmann::json> f;
        Prova::attendiFinche([&] { return (f = s->finestra(titoloConferma)).has_value(); }, 10000);
        if (!f) {
            ADD_FAILURE() << "sway lists no confirmation window";
            return {};
        }
        return *f;
    }
    bool conFuoco(const std::string& nome, int ms) {
        return Prova::attendiFinche(
            [&] {
                auto f = s->finestra(nome);
                return f && (*f)["focused"] == true;
            },
            ms);
    }
    // The Notify calls of the fake service, in order.
    std::vector<nlohmann::json> annunci() const {
        std::vector<nlohmann::json> r;
        for (const auto& n : s->notifiche())
            if (n.value("metodo", "") == "Notify") r.push_back(n);
        return r;
    }
    std::optional<nlohmann::json> annuncio(size_t quale, int ms = 10000) const {
        std::optional<nlohmann::json> r;
        Prova::attendiFinche(
            [&] {
                auto a = annunci();
                if (a.size() > quale) r = a[quale];
                return r.has_value();
            },
            ms);
        return r;
    }
    void bloccato(std::future<Prova::Esito>& hook) {
        ASSERT_EQ(hook.wait_for(20s), std::future_status::ready);
        const Prova::Esito e = hook.get();
        EXPECT_EQ(e.stato, 0) << e.errori;
        const auto no = JSONFile::analizza(e.uscita);
        ASSERT_TRUE(no) << e.uscita;
        EXPECT_EQ((*no)["hookSpecificOutput"]["permissionDecision"], "deny");
    }
    // The user picks the notification of a request, and the window stays without the keyboard:
    // the request is announced again with the line that sends the user to the window, who clicks
    // it; Return blocks. What sway said of the window before the click.
    nlohmann::json sceltaSenzaFuocoPoiClic() {
        auto& hook = rmRischioso();
        if (!eventi->attendi("richiesta", 15000)) {
            ADD_FAILURE() << "no request on screen\n" << Prova::leggi(base + "/app.out");
            return {};
        }
        EXPECT_EQ(finestraConferma()["focused"], false);
        const auto primo = annuncio(0);
        EXPECT_TRUE(primo);
        if (primo) {
            EXPECT_EQ((*primo)["corpo"], corpo) << "a 1.2 service is expected to send tokens";
        }

        EXPECT_TRUE(s->invocaAzione(0, "default"));
        const auto secondo = annuncio(1);
        EXPECT_TRUE(secondo) << "announced again";
        if (secondo) {
            EXPECT_EQ((*secondo)["corpo"], corpo + "\n" + invito);
        }
        const auto f = s->finestra(titoloConferma).value_or(nlohmann::json{});
        EXPECT_EQ(f["focused"], false);
        EXPECT_FALSE(eventi->attendi("attivata", 0, "conferma"));

        EXPECT_TRUE(s->attiva("title=\"conferma\""));
        EXPECT_TRUE(eventi->attendi("attivata", 10000, "conferma"));
        s->tasti({"Return"});
        bloccato(hook);
        return f;
    }
    std::vector<std::string> blocchiNelDiario() const {
        std::vector<std::string> r;
        for (const auto& riga : Prova::righe(dati + "/app.log"))
            if (riga.size() > 21 && riga.compare(21, 8, "blocco: ") == 0) r.push_back(riga.substr(21));
        return r;
    }
};

} // namespace

// GNOME and KDE keep the focus where the user is: the window comes up without it, Return still
// goes to the user's other window; picking the notification hands the window the token, and then
// Return blocks. The tray is missing here: the window standing in for it comes up too.
TEST_F(Wayland, SenzaFuocoLaNotificaPortaLaTastieraAllaFinestra) {
    Prova::OpzioniWayland o;
    o.fuoco = Prova::OpzioniWayland::Fuoco::impedisci;
    avvia(o, {{"SENTORA_PROVA_ATTESA_VASSOIO", "300"}});
    ASSERT_TRUE(eventi->attendi("mostrata", 15000, "sostituto")) << Prova::leggi(base + "/app.out");
    std::optional<nlohmann::json> sostituto;
    ASSERT_TRUE(Prova::attendiFinche([&] { return (sostituto = s->finestra("Sentora")).has_value(); }, 10000));
    EXPECT_EQ((*sostituto)["app_id"], "it.vandrel.sentora");
    EXPECT_EQ((*sostituto)["shell"], "xdg_shell");

    auto& hook = rmRischioso();
    ASSERT_TRUE(eventi->attendi("richiesta", 15000)) << Prova::leggi(base + "/app.out");
    const auto f = finestraConferma();
    EXPECT_EQ(f["app_id"], "it.vandrel.sentora");
    EXPECT_EQ(f["visible"], true);
    EXPECT_EQ(f["focused"], false);
    const auto n = annuncio(0);
    ASSERT_TRUE(n);
    EXPECT_EQ((*n)["titolo"], titoloConferma);
    EXPECT_EQ((*n)["corpo"], corpo) << "a 1.2 service sends tokens";
    EXPECT_EQ((*n)["azioni"], (nlohmann::json{"default", "Mostra"}));
    EXPECT_EQ((*n)["suggerimenti"]["desktop-entry"], "it.vandrel.sentora");

    // Return reaches the user's other window, not the request.
    s->tasti({"Return"});
    ASSERT_TRUE(Prova::attendiFinche([&] { return !s->tastiDelSegnaposto().empty(); }, 10000));
    EXPECT_EQ(s->tastiDelSegnaposto(), std::vector<int>{65293});
    EXPECT_EQ(hook.wait_for(0s), std::future_status::timeout);
    EXPECT_FALSE(eventi->attendi("attivata", 0, "conferma")) << "the window never takes itself for focused";
    EXPECT_TRUE(s->schermata(base + "/senza-fuoco.png"));
    EXPECT_EQ(s->finestra(titoloConferma).value_or(nlohmann::json{})["focused"], false);

    // The user picks the notification: its service sends the compositor's token first.
    ASSERT_TRUE(s->invocaAzione(0, "default"));
    ASSERT_TRUE(conFuoco(titoloConferma, 10000)) << Prova::leggi(base + "/app.out");
    ASSERT_TRUE(eventi->attendi("attivata", 10000, "conferma"));
    EXPECT_TRUE(s->schermata(base + "/conferma.png"));
    bool gettone = false;
    for (const auto& x : s->notifiche())
        if (x.value("metodo", "") == "ActivationToken") gettone = !x.value("gettone", "").empty();
    EXPECT_TRUE(gettone);
    s->tasti({"Return"});
    bloccato(hook);
    EXPECT_EQ(blocchiNelDiario(), std::vector<std::string>{"blocco: claude " + motivo + " → blocca"});
    EXPECT_EQ(s->tastiDelSegnaposto().size(), 1u) << "the second Return went to the request";
    // The token was used up: no program the app starts inherits it.
    EXPECT_EQ(Prova::leggi(base + "/app.out").find("XDG_ACTIVATION_TOKEN"), std::string::npos);
    EXPECT_TRUE(Prova::attendiFinche([&] { return !s->finestra(titoloConferma); }, 5000));
}

// A service that sends no token: picking the notification cannot focus the window, so the request
// is announced again with the line that sends the user to the window, and so is every later one.
// The user clicks the window and Return blocks.
TEST_F(Wayland, SenzaGettoneLaNotificaDiceDiFareClicSullaFinestra) {
    Prova::OpzioniWayland o;
    o.fuoco = Prova::OpzioniWayland::Fuoco::impedisci;
    o.gettoni = false;
    avvia(o);
    sceltaSenzaFuocoPoiClic();

    // The next request carries the line from the start; its window is again without the focus.
    auto& altro = rmRischioso("t2");
    const auto terzo = annuncio(2, 15000);
    ASSERT_TRUE(terzo);
    EXPECT_EQ((*terzo)["corpo"], corpo + "\n" + invito);
    ASSERT_TRUE(Prova::attendiFinche([&] { return s->finestra(titoloConferma).has_value(); }, 10000));
    EXPECT_EQ(s->finestra(titoloConferma).value_or(nlohmann::json{})["focused"], false);
    const size_t prima = eventi->tutti().size();
    ASSERT_TRUE(s->attiva("title=\"conferma\""));
    ASSERT_TRUE(conFuoco(titoloConferma, 10000));
    ASSERT_TRUE(eventi->attendi("attivata", 10000, "conferma", prima));
    s->tasti({"Return"});
    bloccato(altro);
}

// A token the compositor only turns into an urgency hint (sway's own default): the window stays
// without the keyboard, and a moment later the request is announced again with the line that
// sends the user to the window.
TEST_F(Wayland, GettoneSenzaFuocoLaNotificaDiceDiFareClic) {
    Prova::OpzioniWayland o;
    o.fuoco = Prova::OpzioniWayland::Fuoco::impedisci;
    o.attivazione = "urgent";
    avvia(o);
    const auto f = sceltaSenzaFuocoPoiClic();
    EXPECT_EQ(f["urgent"], true) << "the token did reach the compositor";
}

// Where new windows take the focus, Return blocks at once. The tray icon is a StatusNotifierItem
// of waybar's tray; activating it opens the popover as a window of its own, which Escape closes.
TEST_F(Wayland, ConIlFuocoInvioBloccaSubitoEIlVassoioApreIlPopover) {
    Prova::OpzioniWayland o;
    o.vassoio = true;
    avvia(o);
    std::string voce;
    ASSERT_TRUE(Prova::attendiFinche(
        [&] {
            const auto e = s->esegui("dbus-send", {"--session", "--print-reply=literal",
                                                   "--dest=org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                                                   "org.freedesktop.DBus.Properties.Get",
                                                   "string:org.kde.StatusNotifierWatcher",
                                                   "string:RegisteredStatusNotifierItems"});
            const auto inizio = e.uscita.find(":1.");
            if (inizio == std::string::npos) return false;
            voce = e.uscita.substr(inizio, e.uscita.find_first_of(" \n", inizio) - inizio);
            return voce.find('/') != std::string::npos;
        },
        15000))
        << Prova::leggi(base + "/app.out");
    const std::string servizio = voce.substr(0, voce.find('/')), oggetto = voce.substr(voce.find('/'));
    ASSERT_EQ(s->esegui("dbus-send", {"--session", "--print-reply", "--dest=" + servizio, oggetto,
                                      "org.kde.StatusNotifierItem.Activate", "int32:0", "int32:0"})
                  .stato,
              0);
    ASSERT_TRUE(eventi->attendi("mostrata", 10000, "popup"));
    ASSERT_TRUE(conFuoco("Sentora", 10000));
    EXPECT_EQ(s->finestra("Sentora").value_or(nlohmann::json{})["app_id"], "it.vandrel.sentora");
    ASSERT_TRUE(eventi->attendi("attivata", 10000, "popup"));
    EXPECT_TRUE(s->schermata(base + "/popover.png"));
    s->tasti({"Escape"});
    ASSERT_TRUE(eventi->attendi("nascosta", 10000, "popup"));
    EXPECT_TRUE(Prova::attendiFinche([&] { return !s->finestra("Sentora"); }, 5000));
    EXPECT_FALSE(eventi->attendi("mostrata", 0, "sostituto")) << "a tray is there";

    auto& hook = rmRischioso();
    ASSERT_TRUE(eventi->attendi("richiesta", 15000));
    ASSERT_TRUE(conFuoco(titoloConferma, 10000));
    ASSERT_TRUE(eventi->attendi("attivata", 10000, "conferma"));
    // The notification goes out all the same: the compositor decides, not the app.
    ASSERT_TRUE(annuncio(0));
    s->tasti({"Return"});
    bloccato(hook);
    EXPECT_EQ(blocchiNelDiario(), std::vector<std::string>{"blocco: claude " + motivo + " → blocca"});
}

// Qt through XWayland in a Wayland session: the notification is posted too, and tells the user
// to click the window (no token reaches an X11 window); Return blocks once the window has the focus.
TEST_F(Wayland, SottoXWaylandLaNotificaArrivaComunque) {
    Prova::OpzioniWayland o;
    o.xwayland = true;
    avvia(o, {{"QT_QPA_PLATFORM", "xcb"}});
    auto& hook = rmRischioso();
    ASSERT_TRUE(eventi->attendi("richiesta", 15000)) << Prova::leggi(base + "/app.out");
    EXPECT_EQ(finestraConferma()["shell"], "xwayland");
    const auto n = annuncio(0);
    ASSERT_TRUE(n) << "no notification under XWayland";
    EXPECT_EQ((*n)["titolo"], titoloConferma);
    EXPECT_EQ((*n)["corpo"], corpo + "\n" + invito);
    ASSERT_TRUE(conFuoco(titoloConferma, 10000));
    ASSERT_TRUE(eventi->attendi("attivata", 10000, "conferma"));
    s->tasti({"Return"});
    bloccato(hook);
}

// Without a tray, the window standing in for it never covers a request: it steps aside while the
// request is on screen, a second launch (the user looking for the panel) brings the request's
// window forward instead, and after the answer the stand-in is back; Escape closes it.
TEST_F(Wayland, IlSostitutoNonCopreLaConferma) {
    Prova::OpzioniWayland o;
    avvia(o, {{"SENTORA_PROVA_ATTESA_VASSOIO", "300"}});
    ASSERT_TRUE(eventi->attendi("mostrata", 15000, "sostituto")) << Prova::leggi(base + "/app.out");
    ASSERT_TRUE(Prova::attendiFinche([&] { return s->finestra("Sentora").has_value(); }, 10000));

    auto& hook = rmRischioso();
    ASSERT_TRUE(eventi->attendi("richiesta", 15000)) << Prova::leggi(base + "/app.out");
    ASSERT_TRUE(eventi->attendi("nascosta", 5000, "sostituto"));
    EXPECT_TRUE(Prova::attendiFinche([&] { return !s->finestra("Sentora"); }, 5000));
    ASSERT_TRUE(conFuoco(titoloConferma, 10000));

    const size_t prima = eventi->tutti().size();
    auto seconda = s->esegui(bundle->app(), {}, "", env, 20);
    EXPECT_EQ(seconda.stato, 0) << seconda.errori;
    EXPECT_FALSE(eventi->attendi("mostrata", 1000, "sostituto", prima));
    EXPECT_FALSE(s->finestra("Sentora").has_value());
    EXPECT_EQ(finestraConferma()["focused"], true);
    EXPECT_TRUE(s->schermata(base + "/conferma-senza-sostituto.png"));

    s->tasti({"Return"});
    bloccato(hook);
    ASSERT_TRUE(eventi->attendi("mostrata", 10000, "sostituto", prima)) << "the stand-in comes back";
    ASSERT_TRUE(Prova::attendiFinche([&] { return s->finestra("Sentora").has_value(); }, 10000));
    ASSERT_TRUE(conFuoco("Sentora", 10000));
    const size_t dopo = eventi->tutti().size();
    s->tasti({"Escape"});
    EXPECT_TRUE(eventi->attendi("nascosta", 10000, "sostituto", dopo));
    EXPECT_TRUE(Prova::attendiFinche([&] { return !s->finestra("Sentora"); }, 5000));
}
