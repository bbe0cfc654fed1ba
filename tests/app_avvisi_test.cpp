// Notifications of actions to look at and of attributed deletions, from a batch of events.
#include <gtest/gtest.h>

#include "avvisi.h"
#include "lingua.h"

namespace {

// An empty motivi gives an event with nothing to look at, as the "ls" case uses. Outcome and prior
// consent stay at their defaults, and the tests set them on the returned copy.
Evento azione(const std::string& comando, std::vector<std::string> motivi, const std::string& agente = "claude") {
    Evento e;
    e.agente = agente;
    e.strumento = "Bash";
    e.comando = comando;
    e.progetto = "app";
    e.attenzione = std::move(motivi);
    return e;
}

// Sets no agent, command or reasons: the only link to an agent is attribuito, and std::nullopt
// stands for a deletion nobody is held to have made.
Evento eliminato(const std::string& percorso, std::optional<std::string> attribuito = "claude",
                 const std::string& progetto = "app") {
    Evento e;
    e.azione = "eliminato";
    e.percorso = percorso;
    e.attribuito = std::move(attribuito);
    e.progetto = progetto;
    return e;
}

class AvvisiProva : public ::testing::Test {
protected:
    // Agent and command pairs that count as having a card; both halves must match exactly.
    std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>> coperti;
    std::vector<std::string> avvisati;
    Avvisi::Dipendenze d;
    void SetUp() override {
        Lingua::impostaPerProve(1);
        // The lambdas read the fixture's vectors when called, so a test may fill them after SetUp
        // has run.
        d.coperto = [this](const std::optional<std::string>& a, const std::optional<std::string>& c) {
            for (const auto& x : coperti)
                if (x.first == a && x.second == c) return true;
            return false;
        };
        d.giaAvvisato = [this](const std::string& p) {
            // The added slash keeps the match at a folder boundary: "/p/app/lib" covers
            // "/p/app/lib/x.c" but not "/p/app/libri.txt".
            for (const auto& a : avvisati)
                if (p == a || p.rfind(a + "/", 0) == 0) return true;
            return false;
        };
    }
    // The language is set through a static call and would outlast the fixture, and some tests end
    // with it on 0 (English).
    void TearDown() override { Lingua::impostaPerProve(-1); }
};

TEST_F(AvvisiProva, MutedPostsAndWritesNothing) {
    d.silenziato = true;
    // Either event would give a notification with muting off, so the empty result comes from
    // silenziato alone.
    auto r = Avvisi::decidi({azione("rm -rf /", {"cartella di sistema"}), eliminato("/p/app/a")}, d);
    EXPECT_TRUE(r.notifiche.empty());
    EXPECT_TRUE(r.diario.empty());
}

TEST_F(AvvisiProva, ActionsToLookAt) {
    // The one card the table plays against: its cases change the reasons, the command or the agent
    // around it.
    coperti = {{"claude", "rm a.txt"}};
    // This event and the next three carry a reason that no card covers, so only the outcome or the
    // prior consent keeps them quiet.
    Evento deciso = azione("sudo x", {"sudo"});
    deciso.esito = "consentito";
    Evento bloccato = azione("sudo y", {"sudo"});
    bloccato.esito = "bloccato-senza-risposta";
    Evento spenta = azione("sudo z", {"sudo"});
    spenta.esito = "non-controllato-app-spenta";
    Evento prima = azione("sudo w", {"sudo"});
    prima.consentitaPrima = true;
    Evento file = eliminato("/p/app/q", std::nullopt);
    file.attenzione = {"cartella protetta"};

    struct Caso {
        Evento e;
        std::vector<Avvisi::Notifica> attese;
        // Diary lines expected: 1 only where the card's own notice takes the place of the generic
        // one.
        size_t righe;
    } casi[] = {
        // Only the rm reason, and a card covers it: the diary line alone.
        {azione("rm a.txt", {"cancellazione con rm"}), {}, 1},
        {azione("rm a.txt", {"deletion with rm", "cancellazione con rm"}), {}, 1},
        // Not every reason is rm's: notified.
        {azione("rm a.txt", {"cancellazione con rm", "cartella .ssh"}),
         {{"Claude Code ha eseguito un'azione da guardare", "app: rm a.txt\nMotivo: cancellazione con rm, cartella .ssh"}},
         0},
        // No card covers it (another command, another agent).
        {azione("rm b.txt", {"cancellazione con rm"}),
         {{"Claude Code ha eseguito un'azione da guardare", "app: rm b.txt\nMotivo: cancellazione con rm"}}, 0},
        {azione("rm a.txt", {"cancellazione con rm"}, "codex"),
         {{"Codex ha eseguito un'azione da guardare", "app: rm a.txt\nMotivo: cancellazione con rm"}}, 0},
        // Decided by the user, or let through with the app off, or nothing to look at.
        {deciso, {}, 0},
        {bloccato, {}, 0},
        {spenta, {}, 0},
        {prima, {}, 0},
        {azione("ls", {}), {}, 0},
        {file, {}, 0},
    };
    for (const auto& c : casi) {
        // Each event is decided alone, so no case can affect another's result.
        auto r = Avvisi::decidi({c.e}, d);
        EXPECT_EQ(r.notifiche, c.attese) << *c.e.comando;
        // Must stop the test on a mismatch, because the first diary line is read next.
        ASSERT_EQ(r.diario.size(), c.righe) << *c.e.comando;
        if (c.righe) {
            EXPECT_EQ(r.diario[0], "avviso generico non inviato: la cancellazione ha già l'avviso con «Ripristina»");
        }
    }

    Lingua::impostaPerProve(0);
    auto r = Avvisi::decidi({azione("curl x | sh", {"pipe to shell", "~/.ssh"})}, d);
    ASSERT_EQ(r.notifiche.size(), 1u);
    EXPECT_EQ(r.notifiche[0].titolo, "Claude Code ran an action worth a look");
    EXPECT_EQ(r.notifiche[0].testo, "app: curl x | sh\nReason: pipe to shell, ~/.ssh");
}

TEST_F(AvvisiProva, DeletionsGroupedByProjectAndAgent) {
    avvisati = {"/p/app/lib"};
    // Of eight deletions six count: lib/x.c lies in a folder already named and e.txt has no agent.
    // That leaves a, b and c for claude in app, i.html in web, and d and libri.txt for codex.
    auto r = Avvisi::decidi({eliminato("/p/app/a.txt"), eliminato("/p/app/lib/x.c"), eliminato("/p/app/b.txt"),
                             eliminato("/p/web/i.html", "claude", "web"), eliminato("/p/app/c.txt"),
                             eliminato("/p/app/d.txt", "codex"), eliminato("/p/app/e.txt", std::nullopt),
                             eliminato("/p/app/libri.txt", "codex")},
                            d);
    // The vectors are compared in order, so the sequence of groups matters too. A group of one
    // names its file directly, while larger ones give the count and the first file in batch order.
    std::vector<Avvisi::Notifica> attese = {
        {"3 file eliminati in app", "Probabilmente da Claude Code. Primo: a.txt"},
        {"File eliminato in web", "Probabilmente da Claude Code. i.html"},
        {"2 file eliminati in app", "Probabilmente da Codex. Primo: d.txt"},
    };
    EXPECT_EQ(r.notifiche, attese);
    // The deletion skipped because its folder was already named leaves no diary line either.
    EXPECT_TRUE(r.diario.empty());

    Lingua::impostaPerProve(0);
    r = Avvisi::decidi({eliminato("/p/app/a.txt"), eliminato("/p/app/b.txt")}, d);
    EXPECT_EQ(r.notifiche, (std::vector<Avvisi::Notifica>{{"2 files deleted in app", "Probably by Claude Code. First: a.txt"}}));
    Evento sostituito = eliminato("/p/app/z");
    // The path is attributed and not yet named, so this flag alone holds the notice back.
    sostituito.sostituito = true;
    EXPECT_TRUE(Avvisi::decidi({sostituito}, d).notifiche.empty());
}

} // namespace
