// The platform the app starts on, chosen before Qt could abort: a Wayland session tries Wayland
// first and XWayland after it, a platform the user names is the only one tried, and when nothing
// can start the built app says why in one line of its own and exits 1 (never Qt's abort).
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "lingua.h"
#include "piattaforma.h"
#include "scrivania.h"
#include "supporto.h"

namespace {

using Piattaforma::Ambiente;
using Piattaforma::Sonde;

// Plugins present, and which displays answer.
Sonde sonde(std::set<std::string> moduli, bool wayland, bool x) {
    Sonde s;
    // The set is captured by value: the parameter is gone when this function returns, while the
    // probe is called later.
    s.modulo = [moduli](const std::string& k) { return moduli.count(k) > 0; };
    s.wayland = [wayland] { return wayland; };
    s.x = [x] { return x; };
    return s;
}

const std::set<std::string> tutti = {"wayland", "xcb", "offscreen"};

} // namespace

// A table of environments and probe answers. Each row expects either a platform with an empty
// reason or a reason with an empty platform, never both.
TEST(Piattaforma, SceltaDaAmbienteEDisplay) {
    Lingua::impostaPerProve(0);
    struct Caso {
        const char* nome;
        Ambiente a;
        Sonde s;
        std::string piattaforma, motivo;
    };
    // The four strings of an Ambiente are the forced platform, the Wayland display, the session
    // type and the X display. In the "forced list" row "wayland;xcb" meets a silent Wayland
    // display and an X one that answers: the first entry fails, the second starts, and the result
    // is "xcb" with no reason, since a failure on the way to a success is not reported.
    const Caso casi[] = {
        {"X11 session", {std::nullopt, std::nullopt, "x11", ":0"}, sonde(tutti, true, true), "xcb", ""},
        {"Wayland session: native first", {std::nullopt, "wayland-1", "wayland", ":0"}, sonde(tutti, true, true),
         "wayland", ""},
        {"WAYLAND_DISPLAY alone makes a Wayland session", {std::nullopt, "wayland-1", std::nullopt, std::nullopt},
         sonde(tutti, true, false), "wayland", ""},
        {"XDG_SESSION_TYPE alone makes one too (the default socket)", {std::nullopt, std::nullopt, "wayland", std::nullopt},
         sonde(tutti, true, false), "wayland", ""},
        {"no Wayland plugin: XWayland", {std::nullopt, "wayland-1", "wayland", ":0"}, sonde({"xcb"}, true, true),
         "xcb", ""},
        {"Wayland display gone: XWayland", {std::nullopt, "wayland-1", "wayland", ":0"}, sonde(tutti, false, true),
         "xcb", ""},
        {"forced Wayland without its plugin", {"wayland", "wayland-1", "wayland", ":0"}, sonde({"xcb"}, true, true), "",
         "Qt's platform plugin \"wayland\" is not installed (Debian: qt6-wayland)"},
        {"forced list: the first that starts", {"wayland;xcb", "wayland-1", std::nullopt, ":0"},
         sonde(tutti, false, true), "xcb", ""},
        {"forced with Qt's options", {"wayland:nodecorations", "wayland-1", std::nullopt, std::nullopt},
         sonde(tutti, true, false), "wayland:nodecorations", ""},
        {"offscreen needs no display", {"offscreen", std::nullopt, std::nullopt, std::nullopt},
         sonde(tutti, false, false), "offscreen", ""},
        {"no display at all", {std::nullopt, std::nullopt, std::nullopt, std::nullopt}, sonde(tutti, false, false), "",
         "no display (neither WAYLAND_DISPLAY nor DISPLAY is set)"},
        {"empty variables count as unset", {"", "", "", ""}, sonde(tutti, true, true), "",
         "no display (neither WAYLAND_DISPLAY nor DISPLAY is set)"},
        {"X display that does not answer", {std::nullopt, std::nullopt, std::nullopt, ":7"}, sonde(tutti, true, false),
         "", "the X display \":7\" does not answer"},
        {"every way fails: every reason", {std::nullopt, "w-9", "wayland", std::nullopt}, sonde(tutti, false, false), "",
         "the Wayland display \"w-9\" does not answer; DISPLAY is not set"},
        {"unknown platform", {"nessuna", std::nullopt, std::nullopt, ":0"}, sonde(tutti, true, true), "",
         "Qt's platform plugin \"nessuna\" is not installed"},
    };
    for (const auto& c : casi) {
        // Environment and probes are both passed in, so a row can describe a machine without the
        // test running on one like it.
        const auto r = Piattaforma::scegli(c.a, c.s);
        EXPECT_EQ(r.piattaforma, c.piattaforma) << c.nome;
        EXPECT_EQ(r.motivo, c.motivo) << c.nome;
    }
    // The session type is compared without regard to case: "Wayland" counts too.
    EXPECT_TRUE(Piattaforma::sessioneWayland({std::nullopt, std::nullopt, "Wayland", ":0"}));
    // A forced platform does not make the session a Wayland one, and an empty Wayland display
    // counts as unset.
    EXPECT_FALSE(Piattaforma::sessioneWayland({"wayland", "", "x11", ":0"}));

    // The language is set before both calls, because scegli already words the reason in it and
    // messaggio puts the opening of the sentence before that reason.
    Lingua::impostaPerProve(1);
    EXPECT_EQ(Piattaforma::messaggio(Piattaforma::scegli({"wayland", "w", std::nullopt, std::nullopt},
                                                         sonde({"xcb"}, true, true)).motivo),
              "Sentora ha bisogno di una sessione desktop: manca il modulo di Qt per la piattaforma «wayland» "
              "(su Debian: qt6-wayland)");
    // The setting outlives the test, so it is put back for those that follow.
    Lingua::impostaPerProve(-1);
}

TEST(Piattaforma, ArgomentoPlatformTolto) {
    // The option and its value both leave the list, and the arguments around them keep their
    // order.
    std::vector<std::string> a = {"Sentora", "-platform", "wayland", "--altro"};
    EXPECT_EQ(Piattaforma::togliArgomento(a), "wayland");
    EXPECT_EQ(a, (std::vector<std::string>{"Sentora", "--altro"}));
    // An option with no value after it yields nothing and stays in the list, which keeps its two
    // entries.
    std::vector<std::string> b = {"Sentora", "-platform"};
    EXPECT_EQ(Piattaforma::togliArgomento(b), std::nullopt);
    EXPECT_EQ(b.size(), 2u);
}

// The built app with no usable display: its own line on standard error, exit 1, nothing else.
TEST(Piattaforma, AppSenzaSessioneDesktopDiceUnaRigaEdEsceConUno) {
    Prova::CartellaTemporanea tmp;
    // A plain Wayland display name is looked up as a socket inside XDG_RUNTIME_DIR. This folder
    // exists and is empty, so "sentora-nessuno" cannot be found there.
    std::filesystem::create_directories(tmp / "xdg");
    // No X server listens on this display number here.
    ASSERT_FALSE(std::filesystem::exists("/tmp/.X11-unix/X4999"));
    struct Caso {
        Prova::Variabili env;
        std::vector<std::string> argomenti;
        std::string riga;
    };
    // With the platform forced to wayland, the line gives the Wayland reason alone. With a Wayland
    // session and an X display, both are tried and both reasons appear, in that order. In the last
    // row DISPLAY is set, yet the argument names the one platform to try, so the missing plugin is
    // the whole reason.
    const Caso casi[] = {
        {{}, {}, "Sentora needs a desktop session: no display (neither WAYLAND_DISPLAY nor DISPLAY is set)"},
        {{{"SENTORA_LINGUA", "it"}}, {},
         "Sentora ha bisogno di una sessione desktop: nessuno schermo (né WAYLAND_DISPLAY né DISPLAY sono impostati)"},
        {{{"WAYLAND_DISPLAY", "sentora-nessuno"}, {"QT_QPA_PLATFORM", "wayland"}}, {},
         "Sentora needs a desktop session: the Wayland display \"sentora-nessuno\" does not answer"},
        {{{"WAYLAND_DISPLAY", "sentora-nessuno"}, {"XDG_SESSION_TYPE", "wayland"}, {"DISPLAY", ":4999"}}, {},
         "Sentora needs a desktop session: the Wayland display \"sentora-nessuno\" does not answer; "
         "the X display \":4999\" does not answer"},
        {{{"QT_QPA_PLATFORM", "sentora-nessuna"}}, {},
         "Sentora needs a desktop session: Qt's platform plugin \"sentora-nessuna\" is not installed"},
        {{{"DISPLAY", ":0"}}, {"-platform", "sentora-nessuna"},
         "Sentora needs a desktop session: Qt's platform plugin \"sentora-nessuna\" is not installed"},
    };
    for (const auto& c : casi) {
        // The base clears the display variables of the session the tests run in; otherwise the
        // first row could find a working display. Language and folders are fixed too, so the text
        // is English unless a row says otherwise.
        Prova::Variabili env = {{"DISPLAY", std::nullopt},         {"WAYLAND_DISPLAY", std::nullopt},
                                {"WAYLAND_SOCKET", std::nullopt},  {"QT_QPA_PLATFORM", std::nullopt},
                                {"XDG_SESSION_TYPE", std::nullopt}, {"SENTORA_VETRINA", std::nullopt},
                                {"SENTORA_LINGUA", "en"},           {"XDG_RUNTIME_DIR", tmp / "xdg"},
                                {"SENTORA_DATI", tmp / "dati"},     {"SENTORA_CASA", tmp / "casa"},
                                {"HOME", tmp / "casa"}};
        // Assignment lets the row win over the base: SENTORA_LINGUA "it" replaces "en" in the
        // second row, where an insert would have kept "en".
        for (const auto& [k, v] : c.env) env[k] = v;
        const Prova::Esito e = Prova::esegui(SENTORA_APP_PATH, c.argomenti, "", env, 30);
        // An abort would end the process by a signal rather than with status 1.
        EXPECT_EQ(e.stato, 1) << c.riga;
        // Compared whole, so one extra warning from Qt on standard error fails the test.
        EXPECT_EQ(e.errori, c.riga + "\n");
        EXPECT_EQ(e.uscita, "");
        // Nothing of the app ran: not even its data folder was made.
        EXPECT_FALSE(std::filesystem::exists(tmp / "dati")) << c.riga;
    }
}
