// The setup model's logic over a fake core: the agents' rows and the Codex approval rule,
// applying choices, the diary line, how the agent list draws each row, and the uninstall's plan.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <unistd.h>

#include "configurazione.h"
#include "disinstallazione.h"
#include "lingua.h"
#include "percorsi.h"
#include "supporto.h"

namespace fs = std::filesystem;
using namespace std::chrono;
using T = Agenti::ErroreConfigurazione::Tipo;

namespace {

// The path is built from the id alone: "codex" gives /casa/.codex/hooks.json. The expected error
// texts below quote these paths in full, so a change to this pattern breaks them. Without `passo`
// the agent has no manual step, and `passoManuale` stays empty.
AgenteSupportato agente(const std::string& id, const std::string& nome, std::optional<std::string> passo = {}) {
    AgenteSupportato a;
    a.id = id;
    a.nome = nome;
    a.file = "/casa/." + id + "/hooks.json";
    a.passoManuale = std::move(passo);
    return a;
}

// A core whose answers the test sets and whose calls it records.
class NucleoFinto : public NucleoAgenti {
public:
    // The order matters: the tests read rows by position, with Codex at index 1 and Antigravity at
    // index 3, and expect calls and errors in this same order.
    std::vector<AgenteSupportato> agenti = {agente("claude", "Claude Code"), agente("codex", "Codex", "approva"),
                                            agente("cursor", "Grok Build (ex Cursor)", "riapri"),
                                            agente("antigravity", "Antigravity", "riapri")};
    // State and presence are set apart from each other, so a test can have an agent that is linked
    // but no longer present. An id missing from this map counts as `nonInstallato`.
    std::map<std::string, StatoAgente> stati;
    std::set<std::string> presenti;
    std::map<std::string, T> errori; // failing link or unlink
    std::optional<Orologio::Istante> ultima;
    std::vector<std::string> daApprovare;
    // Counts the calls to `codexDaApprovare`, so a test can tell a rule that decided without
    // reading Codex's configuration from one that read it and got the same answer.
    int lettureConfig = 0;
    std::vector<std::string> chiamate; // "collega <id> <program>", "scollega <id>"

    std::vector<AgenteSupportato> tutti() override { return agenti; }
    StatoAgente stato(const AgenteSupportato& a, const std::string&) override {
        auto it = stati.find(a.id);
        return it == stati.end() ? StatoAgente::nonInstallato : it->second;
    }
    bool presente(const AgenteSupportato& a) override { return presenti.count(a.id) > 0; }
    // The call is recorded before the error is looked up, so an attempt that fails still shows in
    // `chiamate`. `scollega` does the same.
    std::optional<Agenti::ErroreConfigurazione> collega(const AgenteSupportato& a, const std::string& p) override {
        chiamate.push_back("collega " + a.id + " " + p);
        return errore(a);
    }
    std::optional<Agenti::ErroreConfigurazione> scollega(const AgenteSupportato& a) override {
        chiamate.push_back("scollega " + a.id);
        return errore(a);
    }
    // The agent's id is ignored: whoever asks gets the same instant, Claude Code as well as Codex.
    std::optional<Orologio::Istante> ultimaAzione(const std::string&) override { return ultima; }
    std::vector<std::string> codexDaApprovare() override {
        ++lettureConfig;
        return daApprovare;
    }

private:
    // One entry in `errori` makes both the link and the unlink of that agent fail. The error
    // carries the agent's own file, which is how the message comes to name it.
    std::optional<Agenti::ErroreConfigurazione> errore(const AgenteSupportato& a) {
        auto it = errori.find(a.id);
        if (it == errori.end()) return std::nullopt;
        return Agenti::ErroreConfigurazione{it->second, a.file};
    }
};

// The cast is needed because a floating-point duration does not convert by itself to the clock's
// integer ticks. Fractions survive it, so 999.5 stays before 1000.
Orologio::Istante secondi(double s) {
    return Orologio::Istante(duration_cast<system_clock::duration>(duration<double>(s)));
}

// The language is shared by the whole process, so each test starts from 0, English, the language
// of most expected texts here; 1 is Italian. Tests may change it freely, since TearDown then
// passes -1, which is neither.
class Configurazione_ : public ::testing::Test {
protected:
    void SetUp() override { Lingua::impostaPerProve(0); }
    void TearDown() override { Lingua::impostaPerProve(-1); }
    NucleoFinto n;
    const std::string programma = "/opt/Sentora.app/Contents/Helpers/sentora-hook";
};

} // namespace

TEST_F(Configurazione_, CodexWaitsForApprovalOnlyWhileItShould) {
    struct Caso {
        const char* nome;
        StatoAgente stato;
        double collegatoIl;
        std::optional<double> ultima;
        std::vector<std::string> daApprovare;
        bool attesa;
        int lettureConfig;
    };
    // Codex waits only if it is linked and has a link time other than 0. Then an action missing or
    // older than the link is enough: 999.5 against 1000 waits with no configuration read. An
    // action at 1000 or later causes one read, and the entries still to approve decide: none ends
    // the wait, "PostToolUse" keeps it.
    const std::vector<Caso> casi = {
        {"linked, stamped, nothing logged", StatoAgente::collegato, 1000, {}, {"PreToolUse"}, true, 0},
        {"last action before the link", StatoAgente::collegato, 1000, 999.5, {}, true, 0},
        {"later action, all approved", StatoAgente::collegato, 1000, 1000, {}, false, 1},
        {"later action, entries unapproved", StatoAgente::collegato, 1000, 2000, {"PostToolUse"}, true, 1},
        {"never stamped", StatoAgente::collegato, 0, {}, {"PreToolUse"}, false, 0},
        {"outdated link", StatoAgente::daAggiornare, 1000, {}, {"PreToolUse"}, false, 0},
        {"not linked", StatoAgente::nonCollegato, 1000, {}, {"PreToolUse"}, false, 0},
    };
    for (const auto& c : casi) {
        // The cases share one fake, so everything the rule reads is set again for each, and the
        // read counter goes back to zero. Claude Code is present and linked with the same last
        // action, so its row would wait too if the rule were not limited to Codex.
        n.presenti = {"codex", "claude"};
        n.stati = {{"codex", c.stato}, {"claude", StatoAgente::collegato}};
        n.ultima = c.ultima ? std::optional(secondi(*c.ultima)) : std::nullopt;
        n.daApprovare = c.daApprovare;
        n.lettureConfig = 0;
        auto r = Configurazione::righe(n, programma, c.collegatoIl);
        ASSERT_EQ(r.size(), 4u);
        EXPECT_EQ(r[1].agente.id, "codex");
        EXPECT_EQ(r[1].inAttesaDiApprovazione, c.attesa) << c.nome;
        EXPECT_EQ(n.lettureConfig, c.lettureConfig) << c.nome;
        EXPECT_FALSE(r[0].inAttesaDiApprovazione) << "only Codex ever waits";
    }
}

TEST_F(Configurazione_, RowsChooseEveryPresentAgent) {
    // Codex is in neither list, and Antigravity is linked but absent. A new row's `scelto`
    // therefore has to follow presence: choosing by link state would turn Antigravity on and leave
    // Claude Code, present but not linked, off.
    n.presenti = {"claude", "cursor"};
    n.stati = {{"claude", StatoAgente::nonCollegato}, {"cursor", StatoAgente::collegato},
               {"antigravity", StatoAgente::collegato}};
    auto r = Configurazione::righe(n, programma, 0);
    std::vector<bool> scelti, presenti;
    for (const auto& x : r) {
        scelti.push_back(x.scelto);
        presenti.push_back(x.presente);
    }
    EXPECT_EQ(scelti, (std::vector<bool>{true, false, true, false}));
    EXPECT_EQ(presenti, scelti);
    EXPECT_EQ(r[3].stato, StatoAgente::collegato) << "the core's state is kept even for an absent agent";
}

TEST_F(Configurazione_, ApplyingChoices) {
    const auto adesso = secondi(5000);
    n.stati = {{"claude", StatoAgente::nonCollegato}, {"codex", StatoAgente::nonCollegato},
               {"cursor", StatoAgente::nonCollegato}, {"antigravity", StatoAgente::collegato}};
    n.presenti = {"claude", "codex", "cursor", "antigravity"};
    // The rows are a snapshot: what the test changes in the fake after this line reaches `applica`
    // only if it asks the core again, as it does for presence.
    auto righe = Configurazione::righe(n, programma, 0);
    righe[2].scelto = false; // present, not linked, switched off: left alone
    righe[3].scelto = false; // linked, switched off: unlinked
    n.presenti.erase("claude"); // gone since the refresh: skipped, yet in the diary line
    auto e = Configurazione::applica(righe, n, programma, adesso);
    // Four rows give two calls. Claude Code is chosen but gone, Codex is chosen and gets linked,
    // Cursor is off and had no link to remove, Antigravity is off and linked, so it is unlinked.
    EXPECT_EQ(n.chiamate, (std::vector<std::string>{"collega codex " + programma, "scollega antigravity"}));
    EXPECT_TRUE(e.errori.empty());
    ASSERT_TRUE(e.codexCollegatoIl);
    // The link time is in seconds since the epoch, the same unit that `righe` takes as its last
    // argument, where 0 stands for no time stored.
    EXPECT_DOUBLE_EQ(*e.codexCollegatoIl, 5000);
    // The diary line is made from the rows' choices and does not ask the core, so it names what
    // was chosen, not what was actually linked. It uses ids, not display names.
    EXPECT_EQ(Configurazione::lineaDiario(righe), "configurazione: agenti collegati [\"claude\", \"codex\"]");

    // Codex linked already: re-linking keeps the stored time; from an outdated link it is stamped.
    for (auto [stato, stampato] : {std::pair{StatoAgente::collegato, false}, {StatoAgente::daAggiornare, true}}) {
        n.stati["codex"] = stato;
        // The rows must be built again after each change of state, because each row carries the
        // state it was built with.
        auto r = Configurazione::righe(n, programma, 0);
        EXPECT_EQ(Configurazione::applica(r, n, programma, adesso).codexCollegatoIl.has_value(), stampato);
    }
    // A failed link stamps nothing; two failures come in row order.
    n.stati["codex"] = StatoAgente::nonCollegato;
    n.presenti = {"claude", "codex"};
    // The two agents get different errors to show that each kind has its own sentence, prefixed
    // with the agent's name. Both links are still attempted: the first failure does not stop the
    // second.
    n.errori = {{"codex", T::illeggibile}, {"claude", T::scrittura}};
    auto r = Configurazione::righe(n, programma, 0);
    e = Configurazione::applica(r, n, programma, adesso);
    EXPECT_FALSE(e.codexCollegatoIl);
    EXPECT_EQ(e.errori, (std::vector<std::string>{
                            "Claude Code: I couldn't write /casa/.claude/hooks.json: nothing has changed.",
                            "Codex: The file /casa/.codex/hooks.json can't be read: I didn't touch it."}));
}

TEST_F(Configurazione_, DiaryLineAndTheSwitchesOfTheSettingsList) {
    std::vector<RigaAgente> righe(3);
    const char* ids[] = {"claude", "codex", "cursor"};
    // A row built by hand starts with `scelto` false, which is why the first diary line has an
    // empty list.
    for (int i = 0; i < 3; ++i) righe[i].agente = agente(ids[i], ids[i]);
    EXPECT_EQ(Configurazione::lineaDiario(righe), "configurazione: agenti collegati []");
    righe[1].scelto = true;
    EXPECT_EQ(Configurazione::lineaDiario(righe), "configurazione: agenti collegati [\"codex\"]");
    for (auto& r : righe) r.scelto = true;
    EXPECT_EQ(Configurazione::lineaDiario(righe),
              "configurazione: agenti collegati [\"claude\", \"codex\", \"cursor\"]");

    // After one switch of the settings list, the others show their link, not their presence.
    for (auto& r : righe) r.presente = true;
    righe[0].stato = StatoAgente::nonCollegato;
    righe[1].stato = StatoAgente::collegato;
    righe[2].stato = StatoAgente::daAggiornare;
    righe[0].scelto = false;
    // Claude Code, the one just switched, keeps its own choice, off. The others take theirs from
    // the link: Codex is linked and turns on, Cursor is outdated and turns off although its
    // `scelto` was true. Only "codex" is left.
    EXPECT_EQ(Configurazione::lineaDiario(Configurazione::comeMostrate(righe, "claude")),
              "configurazione: agenti collegati [\"codex\"]");
}

TEST_F(Configurazione_, HowTheAgentListDrawsEachRow) {
    using Ti = Configurazione::Tinta;
    struct Caso {
        const char* nome;
        std::string id;
        bool presente;
        StatoAgente stato;
        bool attesa;
        const char *etichettaIt, *etichettaEn;
        Ti tinta;
        const char *consiglioIt, *consiglioEn; // nullptr: no advice line
        Ti tintaConsiglio;
    };
    // Manual steps are shown word for word in both languages, so plain markers are enough to tell
    // them from the advice that `aspetto` writes itself.
    const std::string approva = "approva", riapri = "riapri";
    // The cases also fix which condition wins. Absence comes before everything, so a linked but
    // absent agent reads "not installed"; waiting for approval comes before "protected"; an
    // outdated link replaces the label and brings its own advice. A present agent that is not
    // linked gets no advice.
    const std::vector<Caso> casi = {
        {"absent, though its file still holds our entries", "cursor", false, StatoAgente::collegato, false,
         "non installato", "not installed", Ti::secondaria, "Non è installato su questo computer.",
         "It isn't installed on this computer.", Ti::secondaria},
        {"Codex waiting", "codex", true, StatoAgente::collegato, true, "da approvare in Codex", "to approve in Codex",
         Ti::accento, "approva", "approva", Ti::arancione},
        {"Codex not waiting", "codex", true, StatoAgente::collegato, false, "protetto", "protected", Ti::verde,
         nullptr, nullptr, Ti::secondaria},
        {"linked Grok Build", "cursor", true, StatoAgente::collegato, false, "protetto", "protected", Ti::verde,
         "riapri", "riapri", Ti::secondaria},
        {"outdated link", "claude", true, StatoAgente::daAggiornare, false, "da aggiornare", "needs updating",
         Ti::accento, "Il collegamento è di una versione precedente: riaccendi l'interruttore.",
         "The link comes from a previous version: switch it on again.", Ti::arancione},
        {"present, not linked", "claude", true, StatoAgente::nonCollegato, false, "non protetto", "not protected",
         Ti::secondaria, nullptr, nullptr, Ti::secondaria},
    };
    for (int italiano : {1, 0}) {
        Lingua::impostaPerProve(italiano);
        for (const auto& c : casi) {
            RigaAgente r;
            r.agente = agente(c.id, c.id, c.id == "codex" ? std::optional(approva)
                                          : c.id == "claude" ? std::nullopt
                                                             : std::optional(riapri));
            r.presente = c.presente;
            r.scelto = c.presente;
            r.stato = c.stato;
            r.inAttesaDiApprovazione = c.attesa;
            // The second argument chooses the list: true for the settings window, false for the
            // wizard. Labels are checked on the settings form only; advice and switch are checked
            // on both, because they differ.
            auto a = Configurazione::aspetto(r, true);
            EXPECT_EQ(a.etichetta, italiano ? c.etichettaIt : c.etichettaEn) << c.nome;
            EXPECT_EQ(a.tintaEtichetta, c.tinta) << c.nome;
            if (c.consiglioIt) {
                ASSERT_TRUE(a.consiglio) << c.nome;
                EXPECT_EQ(*a.consiglio, italiano ? c.consiglioIt : c.consiglioEn) << c.nome;
                EXPECT_EQ(a.tintaConsiglio, c.tintaConsiglio) << c.nome;
            } else {
                EXPECT_FALSE(a.consiglio) << c.nome;
            }
            // The switch can be used only when the agent is present, whatever its link state.
            EXPECT_EQ(a.interruttoreAttivo, c.presente) << c.nome;
            // Settings list: the switch shows the link; the wizard's shows the choice.
            EXPECT_EQ(a.interruttoreAcceso, c.presente && c.stato == StatoAgente::collegato) << c.nome;
            // The wizard's Codex panel says the approval for a chosen Codex: its row does not repeat it.
            EXPECT_EQ(Configurazione::aspetto(r, false).consiglio.has_value(),
                      c.consiglioIt != nullptr && !(c.attesa && c.presente))
                << c.nome;
            // With the choice removed, the wizard's switch must be off in every case, even for
            // agents that are linked, since there it shows the choice and not the link.
            r.scelto = false;
            EXPECT_FALSE(Configurazione::aspetto(r, false).interruttoreAcceso) << c.nome;
        }
    }
    // The wizard names its own button for an outdated link.
    RigaAgente r;
    r.agente = agente("claude", "Claude Code");
    // One row, two answers: it is chosen, so the wizard's switch is on, but an outdated link does
    // not count as linked, so the settings switch is off.
    r.presente = r.scelto = true;
    r.stato = StatoAgente::daAggiornare;
    Lingua::impostaPerProve(1);
    EXPECT_EQ(*Configurazione::aspetto(r, false).consiglio,
              "Il collegamento è di una versione precedente: lascia acceso l'interruttore e premi «Proteggi le AI "
              "scelte».");
    EXPECT_TRUE(Configurazione::aspetto(r, false).interruttoreAcceso);
    EXPECT_FALSE(Configurazione::aspetto(r, true).interruttoreAcceso) << "switching it on links it again";
}

TEST_F(Configurazione_, NotificationSettingsCommandByDesktop) {
    using V = std::vector<std::string>;
    // The desktop name may be a list separated by colons. "gnome-flashback:Unity" has no entry
    // equal to "GNOME", so comparing whole entries with that word alone would miss it. An unknown
    // or empty desktop gives no command, and callers must handle that.
    const std::vector<std::pair<std::string, std::optional<V>>> casi = {
        {"GNOME", V{"gnome-control-center", "notifications"}},
        {"ubuntu:GNOME", V{"gnome-control-center", "notifications"}},
        {"KDE", V{"systemsettings", "kcm_notifications"}},
        {"XFCE", std::nullopt},
        {"", std::nullopt},
        {"gnome-flashback:Unity", V{"gnome-control-center", "notifications"}},
    };
    for (const auto& [desktop, atteso] : casi) EXPECT_EQ(Configurazione::comandoImpostazioniNotifiche(desktop), atteso) << desktop;
}

TEST_F(Configurazione_, LoginItemMessageNamesTheLinuxPlaces) {
    Lingua::impostaPerProve(1);
    // The reason is put in the middle of the message, between a colon and a full stop, so it must
    // come without a full stop of its own.
    EXPECT_EQ(Configurazione::erroreAvvio("questa copia non è nella cartella Applicazioni"),
              "Non sono riuscito a cambiare l'avvio automatico: questa copia non è nella cartella Applicazioni. "
              "Controlla che Sentora sia in /opt o in ~/Applications.");
    Lingua::impostaPerProve(0);
    EXPECT_EQ(Configurazione::erroreAvvio("x"),
              "I couldn't change the automatic start: x. Check that Sentora is in /opt or ~/Applications.");
}

// ---------------------------------------------------------------- uninstall plan

namespace {

// Records the steps of an uninstall in `passi`, in the order they are asked for, and changes
// nothing on disk. Unlinking is passed on to the fake core, so a failure set in `nucleo.errori`
// reaches the plan as a real one would.
class AmbienteFinto : public AmbienteDisinstallazione {
public:
    NucleoFinto nucleo;
    std::vector<std::string> passi;
    // Paths that `cestina` refuses, compared as exact strings: a trailing slash would make a
    // different path.
    std::set<std::string> nonSpostabili;
    std::string dati, casaFinta, bundleFinto, programmaFinto;

    std::vector<AgenteSupportato> agenti() override { return nucleo.tutti(); }
    std::optional<Agenti::ErroreConfigurazione> scollega(const AgenteSupportato& a) override {
        passi.push_back("scollega " + a.id);
        return nucleo.scollega(a);
    }
    void togliAvvioAutomatico() override { passi.push_back("avvio"); }
    void togliVoceMenu() override { passi.push_back("menu"); }
    void togliCartellaVuota(const std::string& c) override { passi.push_back("togli se vuota " + c); }
    void segnaConfigurazioneDaRifare() override { passi.push_back("completata=false"); }
    void annota(const std::string& r) override { passi.push_back("diario " + r); }
    void fermaTutto() override { passi.push_back("ferma"); }
    // The step is recorded whether or not it succeeds, so "cestina" in `passi` means the move was
    // tried. A path the plan refuses by itself never gets here and leaves no entry.
    bool cestina(const std::string& p) override {
        passi.push_back("cestina " + p);
        return !nonSpostabili.count(p);
    }
    std::string cartellaDati() override { return dati; }
    std::string bundle() override { return bundleFinto; }
    std::string programma() override { return programmaFinto; }
    std::string casa() override { return casaFinta; }
};

} // namespace

class Disinstallazione_ : public ::testing::Test {
protected:
    // The files are real because the plan looks at the disk, for instance to tell whether the
    // running program is the one in the bundle. The paths are set before the files are written,
    // since each one is built on the previous.
    void SetUp() override {
        Lingua::impostaPerProve(0);
        a.casaFinta = cartella / "casa";
        a.dati = a.casaFinta + "/.local/share/Sentora";
        a.bundleFinto = cartella / "opt/Sentora.app";
        a.programmaFinto = a.bundleFinto + "/Contents/MacOS/Sentora";
        Prova::scriviFile(a.dati + "/app.log", "x\n");
        Prova::scriviFile(a.programmaFinto, "#!/bin/sh\n");
    }
    void TearDown() override { Lingua::impostaPerProve(-1); }
    Prova::CartellaTemporanea cartella;
    AmbienteFinto a;
};

TEST_F(Disinstallazione_, CancelChangesNothing) {
    auto r = Disinstallazione::esegui(Disinstallazione::Scelta::annulla, a);
    EXPECT_FALSE(r.eseguita);
    EXPECT_TRUE(a.passi.empty());
}

TEST_F(Disinstallazione_, StepsAndResultForEachAnswer) {
    // The order is part of the contract. The diary line comes before the data folder can move, so
    // it ends up in the log that is trashed, and everything is stopped before anything is trashed,
    // so that no running part writes the folder back.
    const std::vector<std::string> comuni = {"scollega claude", "scollega codex", "scollega cursor",
                                             "scollega antigravity", "avvio", "menu", "completata=false",
                                             "diario disinstallazione: agenti scollegati", "ferma"};
    auto r = Disinstallazione::esegui(Disinstallazione::Scelta::tieniDati, a);
    auto attesi = comuni;
    attesi.push_back("cestina " + a.bundleFinto);
    EXPECT_EQ(a.passi, attesi);
    EXPECT_EQ(r.avviso.titolo, "Sentora has been uninstalled.");
    // The kept data are named where they really are.
    EXPECT_EQ(r.avviso.testo, "The app is in the Trash. The log and the copies are still on this computer, in " +
                                  a.dati + ".");
    EXPECT_TRUE(r.daMostrare.empty());

    // The fake keeps adding to `passi`, so it is emptied between runs. A second run is possible
    // because the first only recorded its moves and the files are still there.
    a.passi.clear();
    r = Disinstallazione::esegui(Disinstallazione::Scelta::cestinaDati, a);
    attesi = comuni;
    // The data go before the bundle, and the lists of what could not be moved keep that order.
    attesi.push_back("cestina " + a.dati);
    attesi.push_back("cestina " + a.bundleFinto);
    EXPECT_EQ(a.passi, attesi);
    EXPECT_EQ(r.avviso.titolo, "Sentora has been uninstalled.");
    EXPECT_EQ(r.avviso.testo, "The app, the log and the copies are in the Trash. If you change your mind you can "
                              "put them back from there, until you empty the Trash.");
}

// A copy in ~/Applications leaves no empty folder behind; one in /opt leaves /opt alone, and a
// copy that could not go leaves its folder.
TEST_F(Disinstallazione_, LaCartellaApplicationsVuotaVaVia) {
    a.bundleFinto = a.casaFinta + "/Applications/Sentora.app";
    // The program has to move along with the bundle: left at its old path, it would be outside the
    // new bundle, and the plan would refuse to trash it.
    a.programmaFinto = a.bundleFinto + "/Contents/MacOS/Sentora";
    Prova::scriviFile(a.programmaFinto, "#!/bin/sh\n");
    Disinstallazione::esegui(Disinstallazione::Scelta::tieniDati, a);
    ASSERT_GE(a.passi.size(), 2u);
    EXPECT_EQ(a.passi[a.passi.size() - 2], "cestina " + a.bundleFinto);
    // This step must be last, because the folder can be empty only once the bundle has left it.
    EXPECT_EQ(a.passi.back(), "togli se vuota " + a.casaFinta + "/Applications");

    a.passi.clear();
    a.nonSpostabili = {a.bundleFinto};
    Disinstallazione::esegui(Disinstallazione::Scelta::tieniDati, a);
    // `rfind` from position 0 is a prefix test, so this counts the step for any folder, not just
    // Applications.
    EXPECT_EQ(std::count_if(a.passi.begin(), a.passi.end(), [](const std::string& p) { return p.rfind("togli se vuota", 0) == 0; }), 0);
}

TEST_F(Disinstallazione_, WhatCouldNotMoveIsListedAndShown) {
    a.nonSpostabili = {a.dati, a.bundleFinto};
    auto r = Disinstallazione::esegui(Disinstallazione::Scelta::cestinaDati, a);
    EXPECT_EQ(r.avviso.titolo, "Sentora is disconnected from the AIs.");
    // The text shows paths in readable form, while `daMostrare` keeps them whole, as the file
    // manager needs them.
    EXPECT_EQ(r.avviso.testo, "I couldn't move this to the Trash:\n" + Percorsi::leggibile(a.dati) + "\n" +
                                  Percorsi::leggibile(a.bundleFinto) +
                                  "\n\nPlease drag it to the Trash yourself: I'll open the folder for you.");
    EXPECT_EQ(r.daMostrare, (std::vector<std::string>{a.dati, a.bundleFinto}));

    // A bundle that is not the running program's is never trashed.
    a.passi.clear();
    // Cleared so that the Trash would accept the bundle: what keeps it in place is the plan's own
    // check on the program. The bundle is still listed, just like one that could not be moved.
    a.nonSpostabili.clear();
    a.programmaFinto = cartella / "altro";
    Prova::scriviFile(a.programmaFinto, "#!/bin/sh\n");
    r = Disinstallazione::esegui(Disinstallazione::Scelta::tieniDati, a);
    EXPECT_EQ(r.daMostrare, std::vector<std::string>{a.bundleFinto});
    EXPECT_EQ(std::count(a.passi.begin(), a.passi.end(), "cestina " + a.bundleFinto), 0);
}

TEST_F(Disinstallazione_, AnUnlinkFailureIsNeverReportedAsUninstalled) {
    a.nucleo.errori = {{"codex", T::illeggibile}};
    auto r = Disinstallazione::esegui(Disinstallazione::Scelta::tieniDati, a);
    EXPECT_EQ(std::count(a.passi.begin(), a.passi.end(), "scollega antigravity"), 1) << "the loop goes on";
    EXPECT_EQ(r.avviso.titolo, "Sentora isn't disconnected from every AI.");
    // Only the beginning is compared; the sentence about the data that were kept follows it. The
    // app is trashed even after a failed unlink, and the title is what tells the user that an
    // agent is still connected.
    EXPECT_EQ(r.avviso.testo.rfind("I couldn't disconnect:\nCodex: The file /casa/.codex/hooks.json can't be read: "
                                   "I didn't touch it.\n\nThe app is in the Trash.",
                                   0),
              0u)
        << r.avviso.testo;
}

TEST_F(Disinstallazione_, OnlySentorasOwnDataFolderGoesToTheTrash) {
    const std::string casa = a.casaFinta;
    Prova::scriviFile(cartella / "estranea/x.txt", "x");
    // Gives the home an entry named like the data folder's own log folder, so the home must be
    // refused for being the home and not for lacking Sentora's files.
    Prova::scriviFile(casa + "/registro/2030-01-01.jsonl", "");
    struct Caso {
        std::string dati;
        bool si;
    };
    // The refused paths are the root, the home with and without a trailing slash, the folder that
    // contains the home, a folder with someone else's file, one that does not exist, and a
    // relative path.
    const std::vector<Caso> casi = {
        {a.dati, true},         {"/", false},       {casa, false},           {casa + "/", false},
        {cartella.percorso(), false}, {cartella / "estranea", false}, {cartella / "manca", false}, {"relativa", false},
    };
    for (const auto& c : casi) EXPECT_EQ(Disinstallazione::datiCestinabili(c.dati, casa), c.si) << c.dati;

    // A home data folder is refused and listed, never handed to the Trash.
    a.dati = casa;
    auto r = Disinstallazione::esegui(Disinstallazione::Scelta::cestinaDati, a);
    EXPECT_EQ(std::count(a.passi.begin(), a.passi.end(), "cestina " + casa), 0);
    EXPECT_EQ(r.daMostrare.front(), casa);
}

TEST_F(Disinstallazione_, TheBundleIsTheOneHoldingTheRunningProgram) {
    EXPECT_TRUE(Disinstallazione::bundleCestinabile(a.bundleFinto, a.programmaFinto));
    // A hard link is the same file.
    const std::string gemello = cartella / "gemello";
    ASSERT_EQ(::link(a.programmaFinto.c_str(), gemello.c_str()), 0);
    EXPECT_TRUE(Disinstallazione::bundleCestinabile(a.bundleFinto, gemello));
    // The copy has the same bytes as the program but is another file, so it is refused where the
    // hard link was accepted: the check is on the file's identity, not on its contents.
    Prova::scriviFile(cartella / "copia", "#!/bin/sh\n");
    EXPECT_FALSE(Disinstallazione::bundleCestinabile(a.bundleFinto, cartella / "copia"));
    // This folder does contain the running program, one level further up, so holding the program
    // is not enough. An empty program path, next, matches no bundle.
    EXPECT_FALSE(Disinstallazione::bundleCestinabile(cartella / "opt", a.programmaFinto)) << "not a bundle";
    EXPECT_FALSE(Disinstallazione::bundleCestinabile(a.bundleFinto, ""));
}
