// The event's derived texts, in both languages.
#include <gtest/gtest.h>

#include <cstdlib>
#include <unordered_set>

#include "evento.h"
#include "lingua.h"
#include "percorsi.h"
#include "percorsi_app.h"

namespace {

// Runs while the program's statics are set up, before main and so before any test asks for a path.
// With a fixed home and projects folder, the ~ forms expected below are the same on every machine.
const int preparato = [] {
    ::setenv("SENTORA_CASA", "/Users/u", 1);
    ::setenv("SENTORA_CARTELLA_PROGETTI", "/Users/u/Projects", 1);
    ::setenv("SENTORA_DATI", "/nonexistent/sentora-test-data", 1);
    // The value is of no use in itself: it gives the constant an initialiser to run.
    return 0;
}();

// An agent's event with a tool and no outcome, the starting point for cases that then set esito or
// attenzione.
Evento agente(const std::string& id) {
    Evento e;
    e.agente = id;
    e.strumento = "Bash";
    return e;
}

// A file event: it has an action and a path but no agent, so who did it can come only from
// attribuito.
Evento file(const std::string& azione, const std::string& percorso) {
    Evento e;
    e.azione = azione;
    e.percorso = percorso;
    return e;
}

// The safety net's restore as the core logs it.
Evento ripristino() {
    Evento e;
    e.agente = "sentora";
    e.strumento = "Rete di sicurezza";
    // The command carries the store's card id, which the detail must replace with words of its
    // own.
    e.comando = "ripristino di 20261217-091330-claude-ab12";
    e.file = {"/Users/u/Projects/app/src/conti.js"};
    return e;
}

// Works on its own copy and returns it, so a table entry can be written as one expression and the
// event it starts from stays unchanged.
template <class F>
Evento con(Evento e, F f) {
    f(e);
    return e;
}

struct Lingue {
    std::string it, en;
};

// Takes the text to check as a pointer to a member, so chi, cosa, dettaglio and dettaglioBreve
// share it. The same event is asked in Italian and then in English, so a text remembered from the
// first call would fail the second. EXPECT lets a failure go on to the last line, which lifts the
// forced language.
void inEntrambe(const Evento& e, const Lingue& atteso, std::string (Evento::*membro)() const, const char* nome) {
    Lingua::impostaPerProve(1);
    EXPECT_EQ((e.*membro)(), atteso.it) << nome << " (it)";
    Lingua::impostaPerProve(0);
    EXPECT_EQ((e.*membro)(), atteso.en) << nome << " (en)";
    Lingua::impostaPerProve(-1);
}

} // namespace

TEST(Evento, Decisione) {
    struct Caso {
        const char* nome;
        Evento e;
        // Empty means that the event holds no decision by the user.
        std::optional<Lingue> atteso;
    };
    const Lingue consentita{"Consentita da te", "Allowed by you"};
    // An earlier consent wins even over "bloccato". The outcomes ok, errore and
    // non-controllato-app-spenta tell how the action went and not what the user chose, so they
    // give no text.
    const Caso casi[] = {
        {"allowed before wins over a block", con(agente("claude"), [](Evento& e) { e.consentitaPrima = true; e.esito = "bloccato"; }), consentita},
        {"allowed before without esito", con(file("eliminato", "/p/a"), [](Evento& e) { e.consentitaPrima = true; }), consentita},
        {"no esito", agente("claude"), std::nullopt},
        {"bloccato", con(agente("claude"), [](Evento& e) { e.esito = "bloccato"; }), Lingue{"Bloccata da te", "Blocked by you"}},
        {"no answer", con(agente("claude"), [](Evento& e) { e.esito = "bloccato-senza-risposta"; }),
         Lingue{"Bloccata (nessuna risposta in tempo)", "Blocked (no answer in time)"}},
        {"consentito", con(agente("claude"), [](Evento& e) { e.esito = "consentito"; }), consentita},
        {"ok", con(agente("claude"), [](Evento& e) { e.esito = "ok"; }), std::nullopt},
        {"errore", con(agente("claude"), [](Evento& e) { e.esito = "errore"; }), std::nullopt},
        {"app off", con(agente("claude"), [](Evento& e) { e.esito = "non-controllato-app-spenta"; }), std::nullopt},
    };
    for (const auto& c : casi) {
        // The number does two jobs: it forces the language and picks the expected text, 1 for
        // Italian and 0 for English.
        for (int it : {1, 0}) {
            Lingua::impostaPerProve(it);
            auto d = c.e.decisione();
            if (c.atteso) EXPECT_EQ(d, it ? c.atteso->it : c.atteso->en) << c.nome;
            else EXPECT_FALSE(d) << c.nome;
            // giaDecisa() must agree with decisione() in both languages: it is true exactly when
            // there is a text.
            EXPECT_EQ(c.e.giaDecisa(), c.atteso.has_value()) << c.nome;
        }
    }
    Lingua::impostaPerProve(-1);
}

TEST(Evento, DaGuardareEdEliminazione) {
    // Adds a reason to a copy of the event; the cases then differ in what was decided about it.
    auto motivo = [](Evento e) { e.attenzione = {"scrive una chiave"}; return e; };
    struct Caso {
        const char* nome;
        Evento e;
        bool eliminazione, daGuardare, eAgente;
    };
    // An agent's event needs a look when it has reasons and no decision: "ok" leaves it to be
    // looked at, "bloccato" or an earlier consent settles it. A file event needs one when it is a
    // deletion put down to an agent. A replaced file doesn't count as deleted, so that case drops
    // both flags. Attribution doesn't make it an agent's event: eAgente stays false.
    const Caso casi[] = {
        {"reasons and ok", con(motivo(agente("claude")), [](Evento& e) { e.esito = "ok"; }), false, true, true},
        {"reasons and blocked", con(motivo(agente("claude")), [](Evento& e) { e.esito = "bloccato"; }), false, false, true},
        {"reasons, allowed before", con(motivo(agente("claude")), [](Evento& e) { e.consentitaPrima = true; }), false, false, true},
        {"no reasons", agente("claude"), false, false, true},
        {"attributed deletion", con(file("eliminato", "/p/a"), [](Evento& e) { e.attribuito = "codex"; }), true, true, false},
        {"replaced deletion", con(file("eliminato", "/p/a"), [](Evento& e) { e.attribuito = "codex"; e.sostituito = true; }), false, false, false},
        {"deletion nobody made", file("eliminato", "/p/a"), true, false, false},
        {"attributed creation", con(file("creato", "/p/a"), [](Evento& e) { e.attribuito = "codex"; }), false, false, false},
    };
    for (const auto& c : casi) {
        EXPECT_EQ(c.e.eliminazione(), c.eliminazione) << c.nome;
        EXPECT_EQ(c.e.daGuardare(), c.daGuardare) << c.nome;
        EXPECT_EQ(c.e.eAgente(), c.eAgente) << c.nome;
    }
}

TEST(Evento, ChiECosa) {
    struct Caso {
        const char* nome;
        Evento e;
        Lingue chi, cosa;
    };
    // An attributed file event shows the agent's name with "(probabile)" until certo is set, and a
    // dash when there is nobody to name. An action outside the known ones becomes "file toccato",
    // so the column isn't left blank, while an agent without a tool does give an empty text. The
    // restore translates its tool name: "Rete di sicurezza" reads "Safety net" in English.
    const Caso casi[] = {
        {"agent shows its name", agente("claude"), {"Claude Code", "Claude Code"}, {"Bash", "Bash"}},
        {"an agent not known by name shows its id", agente("nuovo"), {"nuovo", "nuovo"}, {"Bash", "Bash"}},
        {"agent without tool", con(agente("?"), [](Evento& e) { e.strumento.reset(); }), {"?", "?"}, {"", ""}},
        {"probable", con(file("eliminato", "/p/a"), [](Evento& e) { e.attribuito = "codex"; }),
         {"Codex (probabile)", "Codex (probable)"}, {"file eliminato", "file deleted"}},
        {"certain", con(file("creato", "/p/a"), [](Evento& e) { e.attribuito = "codex"; e.certo = true; }),
         {"Codex", "Codex"}, {"file creato", "file created"}},
        {"nobody", file("scritto", "/p/a"), {"—", "—"}, {"file scritto", "file written"}},
        {"modified", file("modificato", "/p/a"), {"—", "—"}, {"file modificato", "file modified"}},
        {"renamed", file("rinominato-da", "/p/a"), {"—", "—"}, {"file rinominato", "file renamed"}},
        {"unknown action", file("?", "/p/a"), {"—", "—"}, {"file toccato", "file touched"}},
        {"the safety net's restore", ripristino(), {"Sentora", "Sentora"}, {"Rete di sicurezza", "Safety net"}},
    };
    for (const auto& c : casi) {
        inEntrambe(c.e, c.chi, &Evento::chi, c.nome);
        inEntrambe(c.e, c.cosa, &Evento::cosa, c.nome);
    }
}

TEST(Evento, DettaglioEDettaglioBreve) {
    // Paths remembered from earlier tests are dropped first, so the results rest on the folders
    // set at the top.
    PercorsiApp::dimenticaPerProve();
    Percorsi::dimenticaCasaPerProve();
    struct Caso {
        const char* nome;
        Evento e;
        std::string dettaglio;
        Lingue breve;
    };
    // Replaces both the command and the files. No command and an empty command are different
    // inputs: with nullopt the files are shown, with "" the tool is.
    auto conFile = [](Evento e, std::optional<std::string> comando, std::vector<std::string> f) {
        e.comando = std::move(comando);
        e.file = std::move(f);
        return e;
    };
    // An event standing for n files: it keeps the path of one of them, plus the count and the
    // folder they share.
    auto piegata = [](int n, std::string cartella) {
        Evento e = file("eliminato", "/Users/u/Projects/app/src/a.txt");
        e.quanti = n;
        e.cartellaComune = std::move(cartella);
        return e;
    };
    // A command that isn't empty wins over the files. The short form puts the name first and then
    // the folder, cut to start at the project: /Users/u/Projects/app/src gives "app/src". The
    // projects folder itself has no project to start from, so it stays "~/Projects". A count of 1
    // ignores the shared folder and reads as a plain file; with 3 the count replaces the name and
    // the shared folder is shown in full.
    const Caso casi[] = {
        {"command", conFile(agente("claude"), "ls -la", {"/x"}), "ls -la", {"ls -la", "ls -la"}},
        {"empty command shows the tool, not the files", conFile(agente("claude"), "", {"/Users/u/a"}), "Bash", {"Bash", "Bash"}},
        {"files in display form", conFile(agente("claude"), std::nullopt, {"/Users/u/Projects/app/a.rs", "/etc/hosts"}),
         "~/Projects/app/a.rs, /etc/hosts", {"~/Projects/app/a.rs, /etc/hosts", "~/Projects/app/a.rs, /etc/hosts"}},
        {"nothing at all", conFile(con(agente("claude"), [](Evento& e) { e.strumento.reset(); }), std::nullopt, {}), "", {"", ""}},
        {"file inside a project", file("creato", "/Users/u/Projects/app/src/a.txt"), "~/Projects/app/src/a.txt",
         {"a.txt — in app/src", "a.txt — in app/src"}},
        {"file in the projects folder itself", file("creato", "/Users/u/Projects/a.txt"), "~/Projects/a.txt",
         {"a.txt — in ~/Projects", "a.txt — in ~/Projects"}},
        {"file elsewhere", file("modificato", "/etc/hosts"), "/etc/hosts", {"hosts — in /etc", "hosts — in /etc"}},
        {"file event without a path", con(Evento{}, [](Evento& e) { e.azione = "?"; }), "", {"", ""}},
        {"folded one", piegata(1, "/Users/u/Projects/app/src"), "~/Projects/app/src/a.txt",
         {"a.txt — in app/src", "a.txt — in app/src"}},
        {"folded three", piegata(3, "/Users/u/Projects/app"), "~/Projects/app/src/a.txt",
         {"3 file — in ~/Projects/app", "3 files — in ~/Projects/app"}},
    };
    for (const auto& c : casi) {
        // Compared once, with no language forced, because the full details in this table hold no
        // translated words.
        EXPECT_EQ(c.e.dettaglio(), c.dettaglio) << c.nome;
        inEntrambe(c.e, c.breve, &Evento::dettaglioBreve, c.nome);
    }
    // The restore says what came back, where the user knows it, never the store's card id.
    inEntrambe(ripristino(), {"ripristinato ~/Projects/app/src/conti.js", "restored ~/Projects/app/src/conti.js"},
               &Evento::dettaglio, "restore");
    // With no files to name, the restore falls back to a general phrase; the card id must stay out
    // of this one too.
    inEntrambe(con(ripristino(), [](Evento& e) { e.file = {}; }),
               {"ripristino dalla Rete di sicurezza", "restore from the Safety Net"}, &Evento::dettaglio, "restore, no files");
}

// A project outside the projects folder is a folder path: shown with the home as ~, like
// every path a window shows.
TEST(Evento, ProgettoLeggibile) {
    Percorsi::dimenticaCasaPerProve();
    struct Caso {
        const char* progetto;
        // A bare name such as "app" passes through unchanged. The home itself becomes "~" with no
        // slash after it, and a path outside the home, such as /etc, stays whole.
        const char* atteso;
    } casi[] = {{"app", "app"}, {"/Users/u/Documents", "~/Documents"}, {"/Users/u", "~"}, {"/etc", "/etc"}, {"?", "?"}};
    for (const Caso& c : casi) {
        Evento e = agente("claude");
        e.progetto = c.progetto;
        EXPECT_EQ(e.progettoLeggibile(), c.atteso) << c.progetto;
    }
}

TEST(Evento, UguaglianzaEHashSuOgniCampo) {
    Evento a = agente("claude");
    a.id = 7;
    a.file = {"/a"};
    // Each variant changes one field of the base event, so a field left out of the comparison
    // makes its own variant equal to the base and fails.
    std::vector<Evento> varianti;
    varianti.push_back(con(a, [](Evento& e) { e.id = 8; }));
    // One millisecond is enough to make two events differ, so times must not be compared by whole
    // seconds.
    varianti.push_back(con(a, [](Evento& e) { e.data += std::chrono::milliseconds(1); }));
    varianti.push_back(con(a, [](Evento& e) { e.file.push_back("/b"); }));
    varianti.push_back(con(a, [](Evento& e) { e.progetti.insert("x"); }));
    varianti.push_back(con(a, [](Evento& e) { e.attribuito = "codex"; }));
    varianti.push_back(con(a, [](Evento& e) { e.certo = true; }));
    varianti.push_back(con(a, [](Evento& e) { e.quanti = 2; }));
    varianti.push_back(con(a, [](Evento& e) { e.cartellaComune = "/"; }));
    varianti.push_back(con(a, [](Evento& e) { e.sostituito = true; }));
    // An empty command differs from no command, in line with dettaglio(), which shows different
    // things for the two.
    varianti.push_back(con(a, [](Evento& e) { e.comando = ""; }));
    std::unordered_set<Evento> insieme{a};
    EXPECT_EQ(insieme.count(a), 1u);
    for (const auto& v : varianti) {
        EXPECT_NE(v, a);
        insieme.insert(v);
    }
    // Ten variants and the base make 11 entries, so the variants must differ from one another as
    // well. Two equal hashes alone would not lower the count, since the set goes on to compare the
    // events.
    EXPECT_EQ(insieme.size(), varianti.size() + 1);
    // A new event stands for one file, so it reads as a plain one until something folds others
    // into it.
    EXPECT_EQ(Evento{}.quanti, 1);
    // A missing agent gives the dash, a known id its full name, and an unknown id such as "prova"
    // comes back as it is.
    EXPECT_EQ(nomeAgente(std::nullopt), "—");
    EXPECT_EQ(nomeAgente("gemini"), "Gemini CLI");
    EXPECT_EQ(nomeAgente("prova"), "prova");
    EXPECT_EQ(nomeAgente("claude"), "Claude Code");
}
