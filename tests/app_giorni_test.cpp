// One line of a day file into an event, project names, whole days, the list of days, and the
// rules file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>

#include "cartelle_protette.h"
#include "giorni.h"
#include "lingua.h"
#include "percorsi.h"
#include "percorsi_app.h"
#include "registrazione.h"
#include "supporto.h"

namespace {

// The places are fixed at their first use: one throw-away home and data folder for the program.
struct Luoghi {
    // Everything sits below this one folder, so no test touches the real home or data folder.
    Prova::CartellaTemporanea radice;
    std::string casa, dati, progetti, fuori;
    Luoghi() {
        casa = radice / "casa";
        dati = radice / "dati";
        progetti = casa + "/src/progetti";
        // Outside the projects folder but inside the home, whose walk up for a repository stops
        // there: a repository above the temporary folder never changes a project's name.
        fuori = casa + "/fuori";
        // The log folder exists from the start, though the Giorni test removes and rebuilds it to
        // see what an absent one gives.
        std::filesystem::create_directories(dati + "/registro");
        std::filesystem::create_directories(progetti);
        // An empty .git folder is enough for the walk up to take repo as a repository root, while
        // sciolto has none and stands for a plain folder.
        std::filesystem::create_directories(fuori + "/repo/.git");
        std::filesystem::create_directories(fuori + "/repo/sub/dir");
        std::filesystem::create_directories(fuori + "/sciolto");
        ::setenv("SENTORA_CASA", casa.c_str(), 1);
        ::setenv("SENTORA_DATI", dati.c_str(), 1);
        ::setenv("SENTORA_CARTELLA_PROGETTI", progetti.c_str(), 1);
        ::unsetenv("SENTORA_REGOLE");
        ::unsetenv("SENTORA_PROGETTI");
        // These two calls come after the variables are set: a place fixed by an earlier use would
        // otherwise stay in force, and the tests would read and write elsewhere.
        PercorsiApp::dimenticaPerProve();
        Percorsi::dimenticaCasaPerProve();
    }
};
// The object is made at the first call and held by a pointer that is not deleted, so its paths
// stay valid for every test and for code that runs at exit.
Luoghi& luoghi() {
    static Luoghi* l = new Luoghi();
    return *l;
}
// Initialising this constant runs luoghi() before main, so the environment is in place before the
// first test starts, whichever test is chosen. The comma throws the reference away and keeps true.
const bool pronto = (luoghi(), true);

// Goes through the same Regole::da as a rules file, so a test can state its rules inline. In the
// raw strings a double backslash is JSON's escape: the pattern itself gets a single one.
Regole regole(const std::string& json) { return Regole::da(Json::parse(json)); }

// Reads the whole log again at each call. Tests that judge it empty the file first, so what it
// holds can only come from the step under test.
std::string diario() { return Prova::leggi(luoghi().dati + "/app.log"); }

} // namespace

TEST(LeggiRiga, OgniFormaDiRiga) {
    const auto& L_ = luoghi();
    // One temporary pattern and one attention rule serve the whole table; rows that expect
    // "cancella" do so because one of their texts holds "rm -rf".
    const Regole r = regole(R"({"temporanei":"\\.swp$","attenzione":[{"regex":"rm -rf","descrizione":"cancella"}]})");
    const std::string p = L_.progetti;
    struct Caso {
        const char* nome;
        std::string riga;
        // Whether the line makes an event at all; when false, nothing else of the row is looked
        // at.
        bool evento;
        // Left empty by rows that only check whether an event comes out; the loop tests it before
        // the call, since calling an empty std::function throws.
        std::function<void(const Evento&)> controlla = {};
    };
    // Lines are refused for an unusable time, a missing path or a temporary path, but a field of
    // the wrong kind merely counts as absent. A rule met by several texts gives its reason once:
    // in "rules see every path" two paths and the command all match, and a single "cancella" is
    // expected.
    const Caso casi[] = {
        {"not JSON", "ciao", false},
        {"not an object", "[1]", false},
        {"ts not a text", R"({"ts":5,"fonte":"agente"})", false},
        {"ts unreadable", R"({"ts":"ieri","fonte":"agente"})", false},
        {"ts without offset", R"({"ts":"2026-01-02T10:00:00.000","fonte":"agente"})", false},
        {"ts with fraction and offset", R"({"ts":"2026-01-02T10:00:00.250+01:00","fonte":"agente","agente":"claude"})", true,
         [](const Evento& e) {
             // Compares instants, not texts: 10:00:00.250 at +01:00 is 09:00:00.250 UTC, and the
             // milliseconds must survive.
             Orologio::Istante t;
             ASSERT_TRUE(Orologio::leggiIso("2026-01-02T09:00:00.250Z", t));
             EXPECT_EQ(e.data, t);
         }},
        {"ts without fraction", R"({"ts":"2026-01-02T10:00:00Z","fonte":"agente"})", true,
         [](const Evento& e) {
             // An agent line with nothing to name its agent or project still makes an event, with
             // "?" in both places and "?" as the only member of the project set.
             EXPECT_EQ(e.agente, "?");
             EXPECT_EQ(e.progetto, "?");
             EXPECT_EQ(e.progetti, std::set<std::string>{"?"});
             EXPECT_FALSE(e.azione);
         }},
        {"file as a text gives no files", R"({"ts":"2026-01-02T10:00:00Z","fonte":"agente","agente":"codex","file":"/x","comando":3})", true,
         [](const Evento& e) {
             // A text where a list is due and a number where a text is due are both dropped, and
             // the rest of the line is kept.
             EXPECT_TRUE(e.file.empty());
             EXPECT_FALSE(e.comando);
             EXPECT_EQ(e.agente, "codex");
         }},
        {"projects from the command, first in order",
         R"({"ts":"2026-01-02T10:00:00Z","fonte":"agente","agente":"claude","comando":"cp ~/Projects/web/a ~/Projects/api/b","cwd":"/tmp"})", true,
         [](const Evento& e) {
             // The command names web before api, but the set is sorted, so its first member is
             // api. The working folder /tmp adds nothing once the command has named projects.
             EXPECT_EQ(e.progetto, "api");
             EXPECT_EQ(e.progetti, (std::set<std::string>{"api", "web"}));
         }},
        {"project of the first file",
         R"({"ts":"2026-01-02T10:00:00Z","fonte":"agente","agente":"claude","strumento":"Edit","esito":"ok","comando":"rm -rf ~/Projects/web","file":[")" + p + R"(/app/a.rs",")" + p + R"(/lib/b.rs"],"cwd":"/tmp","sessione":"s","evento":"PostToolUse"})", true,
         [p](const Evento& e) {
             // The first file decides the main project, ahead of the command and the working
             // folder. The set still gathers both: app and lib from the files, web from the
             // command.
             EXPECT_EQ(e.progetto, "app");
             EXPECT_EQ(e.progetti, (std::set<std::string>{"app", "lib", "web"}));
             EXPECT_EQ(e.strumento, "Edit");
             EXPECT_EQ(e.esito, "ok");
             EXPECT_EQ(e.cwd, "/tmp");
             EXPECT_EQ(e.file.size(), 2u);
             EXPECT_EQ(e.attenzione, std::vector<std::string>{"cancella"});
         }},
        {"project of the working folder", R"({"ts":"2026-01-02T10:00:00Z","fonte":"agente","cwd":")" + p + R"(/app/src"})", true,
         [](const Evento& e) { EXPECT_EQ(e.progetto, "app"); }},
        {"rules see every path", R"({"ts":"2026-01-02T10:00:00Z","fonte":"agente","file":["/a/rm -rf","/b/rm -rf"],"comando":"rm -rf x"})", true,
         [](const Evento& e) { EXPECT_EQ(e.attenzione, std::vector<std::string>{"cancella"}); }},
        {"no fonte and no percorso", R"({"ts":"2026-01-02T10:00:00Z","agente":"claude"})", false},
        {"file line without percorso", R"({"ts":"2026-01-02T10:00:00Z","fonte":"file","azione":"creato"})", false},
        {"percorso not a text", R"({"ts":"2026-01-02T10:00:00Z","fonte":"file","percorso":1})", false},
        {"temporary file dropped", R"({"ts":"2026-01-02T10:00:00Z","fonte":"file","azione":"creato","percorso":"/p/.a.swp"})", false},
        {"an agent naming a temporary file stays", R"({"ts":"2026-01-02T10:00:00Z","fonte":"agente","file":["/p/.a.swp"]})", true},
        {"rinominato-in is a write", R"({"ts":"2026-01-02T10:00:00Z","fonte":"file","azione":"rinominato-in","percorso":")" + p + R"(/app/x","cartella":false})", true,
         [](const Evento& e) {
             // The recorded action is normalised here, so later steps see "scritto" for a rename
             // into place. File lines carry no agent, no project set and no reasons; their one
             // project comes from the path.
             EXPECT_EQ(e.azione, "scritto");
             EXPECT_EQ(e.progetto, "app");
             EXPECT_FALSE(e.agente);
             EXPECT_TRUE(e.progetti.empty());
             EXPECT_TRUE(e.attenzione.empty());
         }},
        {"no azione", R"({"ts":"2026-01-02T10:00:00Z","fonte":"file","percorso":"/x"})", true,
         [](const Evento& e) { EXPECT_EQ(e.azione, "?"); }},
        {"another fonte is a file line", R"({"ts":"2026-01-02T10:00:00Z","fonte":"altro","azione":"eliminato","percorso":"/x","agente":"claude"})", true,
         [](const Evento& e) {
             // Only "agente" makes an agent line. With any other source that has a path, the agent
             // written in the line is ignored.
             EXPECT_FALSE(e.agente);
             EXPECT_EQ(e.azione, "eliminato");
         }},
        {"replaced bytes reach the reader", "{\"ts\":\"2026-01-02T10:00:00Z\",\"fonte\":\"agente\",\"comando\":\"echo \xEF\xBF\xBD\"}", true,
         [](const Evento& e) { EXPECT_EQ(e.comando, "echo \xEF\xBF\xBD"); }},
    };
    // A failed ASSERT leaves the whole test, so the rows after it go unchecked; the trace names
    // the row that stopped it.
    for (const auto& c : casi) {
        SCOPED_TRACE(c.nome);
        // The id is the caller's and must come back untouched, here 42 for every row.
        auto e = leggiRiga(c.riga, 42, r);
        ASSERT_EQ(e.has_value(), c.evento);
        if (!e) continue;
        EXPECT_EQ(e->id, 42);
        // A single line knows nothing of its neighbours: attribution, certainty, replacement and
        // folding start at their neutral values, with a count of one, and are settled when the
        // whole day is put together.
        EXPECT_FALSE(e->attribuito);
        EXPECT_FALSE(e->certo || e->consentitaPrima || e->sostituito);
        EXPECT_EQ(e->quanti, 1);
        if (c.controlla) c.controlla(*e);
    }
}

TEST(LeggiRiga, MotiviDelleCartelleProtetteDopoQuelliDelleRegole) {
    const auto& L_ = luoghi();
    std::filesystem::create_directories(L_.casa + "/.ssh");
    // Called before the line is stamped, and the stamp is set five seconds ahead, so the event
    // falls after this moment.
    CartelleProtette::assicuraInizio();
    const Regole r = regole(R"({"attenzione":[{"regex":"id_rsa","descrizione":"chiave"}]})");
    const std::string riga = R"({"ts":")" + Orologio::iso(std::chrono::system_clock::now() + std::chrono::seconds(5), true) +
                             R"(","fonte":"agente","agente":"claude","strumento":"Read","file":[")" + L_.casa +
                             R"(/.ssh/id_rsa"],"cwd":")" + L_.progetti + R"(/app"})";
    auto e = leggiRiga(riga, 0, r);
    ASSERT_TRUE(e);
    // The rule set holds one rule, so the second reason can only come from the protected folder.
    // Its wording is left unchecked; what matters is that the rule's own reason stays first.
    ASSERT_EQ(e->attenzione.size(), 2u);
    EXPECT_EQ(e->attenzione[0], "chiave");
}

TEST(Progetto, DentroEFuoriDallaCartellaProgetti) {
    const auto& L_ = luoghi();
    const std::string p = L_.progetti, f = L_.fuori;
    struct Caso {
        std::optional<std::string> percorso;
        // Tells whether the path is itself a folder. Outside the projects folder this decides
        // where the search starts: at the path, or at its parent for a file.
        bool cartella;
        std::string atteso;
    };
    // Dots are resolved before the name is taken, so app/../web/./x belongs to web. The projects
    // folder itself has no project name and gives its own path, without the trailing slash. No
    // path and an empty path both give "?", while "/" and a relative path come back as they are.
    const Caso casi[] = {
        {p + "/app/src/x.txt", false, "app"},
        {p + "/app", true, "app"},
        {p + "/app/../web/./x", false, "web"},
        {p, false, p},
        {p + "/", true, p},
        {std::nullopt, false, "?"},
        {"", false, "?"},
        {"/", false, "/"},
        {"relativo/x", false, "relativo/x"},
        // Outside: the folder's repository root, or the folder itself without one.
        {f + "/repo/sub/dir/a.txt", false, f + "/repo"},
        {f + "/repo/sub/dir", true, f + "/repo"},
        {f + "/sciolto/a.txt", false, f + "/sciolto"},
        {f + "/sciolto", true, f + "/sciolto"},
    };
    for (const auto& c : casi) EXPECT_EQ(progetto(c.percorso, c.cartella), c.atteso) << c.percorso.value_or("(none)");
}

TEST(Progetto, ProgettiNelTesto) {
    const auto& L_ = luoghi();
    struct Caso {
        std::string testo;
        std::set<std::string> atteso;
    };
    // The home may be written as ~, $HOME, ${HOME}, a /Users path or the real path, and a name
    // ends at a slash, space, quote, semicolon, bracket or ampersand. The row expecting nothing
    // holds the near misses: lower-case projects, no home in front, no name after the slash, and a
    // sibling folder whose name merely begins like the projects folder.
    const Caso casi[] = {
        {"cd ~/Projects/web && ls $HOME/Projects/api", {"web", "api"}},
        {"cat ${HOME}/Projects/uno/x \"/Users/anna/Projects/due\"", {"uno", "due"}},
        {"ls " + L_.casa + "/Projects/tre;ls '" + L_.progetti + "/quattro/x'", {"tre", "quattro"}},
        {"(cd ~/Projects/cinque)|wc&&ls ~/Projects/sei&", {"cinque", "sei"}},
        {"ls ~/projects/x /Projects/y ~/Projects/ " + L_.progetti + "x/z", {}},
        {"", {}},
    };
    for (const auto& c : casi) EXPECT_EQ(progettiNelTesto(c.testo), c.atteso) << c.testo;
}

TEST(Regole, FileBuoniECattivi) {
    const auto& L_ = luoghi();
    Prova::scriviFile(L_.dati + "/app.log", "");
    struct Caso {
        const char* nome;
        const char* json;
        // 15 is the window used when the file gives none or gives one that is not a number.
        double finestra;
        // Both lists are needed because the languages fall back differently: a rule without
        // English text shows the Italian one in English, but a rule with English text alone gives
        // no reason in Italian.
        std::vector<std::string> it, en; // descriptions matching "rm -rf /x.tmp"
        bool temporanei;
        const char* diario;              // a word the diary line holds, or nothing
    };
    // Patterns ignore case, as "RM -RF" finds "rm -rf". Damage has two sizes: a value of the wrong
    // kind inside any rule, or a list that is not a list, drops all the rules, while a pattern
    // that does not compile, or a rule lacking its pattern or description, drops that rule alone.
    const Caso casi[] = {
        {"good", R"({"finestra_secondi":30,"temporanei":"\\.tmp$","attenzione":[{"regex":"RM -RF","descrizione":"cancella","descrizione_en":"deletes"},{"regex":"x","descrizione":"ics"}]})",
         30, {"cancella", "ics"}, {"deletes", "ics"}, true, nullptr},
        {"window as text", R"({"finestra_secondi":"30"})", 15, {}, {}, false, nullptr},
        {"window with fraction", R"({"finestra_secondi":2.5})", 2.5, {}, {}, false, nullptr},
        {"one number drops every rule", R"({"attenzione":[{"regex":"rm","descrizione":"a"},{"regex":"x","descrizione":"b","livello":1}]})",
         15, {}, {}, false, "attenzione"},
        {"not a list", R"({"attenzione":{"regex":"rm"}})", 15, {}, {}, false, "attenzione"},
        {"bad pattern skipped alone", R"({"attenzione":[{"regex":"(","descrizione":"rotta"},{"regex":"rm","descrizione":"a"}]})",
         15, {"a"}, {"a"}, false, "rotta"},
        {"no description or no regex skipped", R"({"attenzione":[{"regex":"rm"},{"descrizione":"b"},{"regex":"rm","descrizione_en":"only en"}]})",
         15, {}, {"only en"}, false, nullptr},
        {"bad temporary pattern", R"({"temporanei":"("})", 15, {}, {}, false, "temporanei"},
        {"temporary not a text", R"({"temporanei":5})", 15, {}, {}, false, nullptr},
        {"not an object", R"([1,2])", 15, {}, {}, false, nullptr},
    };
    for (const auto& c : casi) {
        SCOPED_TRACE(c.nome);
        // The language is set before the rules are built, and the log is emptied on each pass, so
        // a message from the Italian pass cannot satisfy the English one.
        for (int it : {1, 0}) {
            Lingua::impostaPerProve(it);
            Prova::scriviFile(L_.dati + "/app.log", "");
            Regole r = Regole::da(Json::parse(c.json));
            EXPECT_EQ(r.finestra, c.finestra);
            // Only the second text can match, so this also shows that every text is searched, not
            // just the first.
            EXPECT_EQ(r.motivi({"ls", "rm -rf /x.tmp"}), it ? c.it : c.en);
            EXPECT_EQ(r.temporaneo("/x.tmp"), c.temporanei);
            // The same pattern must refuse a longer ending, which holds only if its end anchor is
            // respected.
            EXPECT_FALSE(r.temporaneo("/x.tmpl"));
            if (c.diario) EXPECT_NE(diario().find(c.diario), std::string::npos) << diario();
            else EXPECT_EQ(diario(), "");
        }
    }
    Lingua::impostaPerProve(-1);
    // Patterns from the file run with limits: a catastrophic one gives up instead of hanging.
    Regole lenta = Regole::da(Json::parse(R"({"attenzione":[{"regex":"(a+)+$","descrizione":"lenta"}]})"));
    // Forty letters followed by "!" can be split among the nested groups in about 2^39 ways before
    // failing. Giving up counts as no match, so the rule yields no reason and the reader goes on.
    EXPECT_TRUE(lenta.motivi({std::string(40, 'a') + "!"}).empty());
}

TEST(Regole, CaricaDalFile) {
    const auto& L_ = luoghi();
    Prova::scriviFile(L_.dati + "/app.log", "");
    {
        // The variable holds for this block only; the checks on the bundle's own rules come after
        // it and read their file by its path.
        Prova::Ambiente amb("SENTORA_REGOLE", L_.radice / "regole.json");
        Prova::scriviFile(L_.radice / "regole.json", R"({"finestra_secondi":7,"attenzione":[{"regex":"sudo","descrizione":"root"}]})");
        Regole r = Regole::carica();
        EXPECT_EQ(r.finestra, 7);
        EXPECT_EQ(r.motivi({"sudo ls"}), std::vector<std::string>{"root"});
        Prova::scriviFile(L_.radice / "regole.json", "{rotto");
        // The broken file must not leave the earlier rules in force: the window goes from 7 back
        // to 15, the list is empty, and the log names the file.
        r = Regole::carica();
        EXPECT_EQ(r.finestra, 15);
        EXPECT_TRUE(r.attenzione.empty());
        EXPECT_NE(diario().find("regole.json"), std::string::npos);
    }
    // The bundle's own rules file is read as any other and is sound.
    Prova::scriviFile(L_.dati + "/app.log", "");
    // The log was emptied just before and is checked at the end, so any pattern of the shipped
    // file that is refused fails the test.
    Regole proprie = Regole::da(JSONFile::leggi(std::string(SENTORA_SOURCE_DIR) + "/resources/regole.json"));
    EXPECT_FALSE(proprie.attenzione.empty());
    EXPECT_TRUE(proprie.temporaneo("/p/.a.swp"));
    // A restore's own temporary file, whatever its random end, is its plumbing, never a row.
    EXPECT_TRUE(proprie.temporaneo("/p/file.txt.sentora-ripristino-c58f51"));
    EXPECT_TRUE(proprie.temporaneo("/p/file.txt.sentora-ripristino"));
    // The ending is matched narrowly: a user's file whose name goes on after the restore mark with
    // something else must stay visible.
    EXPECT_FALSE(proprie.temporaneo("/p/file.txt.sentora-ripristino-note.md"));
    EXPECT_EQ(diario(), "");
}

TEST(Giorni, DisponibiliECaricati) {
    const auto& L_ = luoghi();
    const std::string reg = L_.dati + "/registro";
    std::filesystem::remove_all(reg);
    EXPECT_TRUE(giorniDisponibili().empty()); // no folder at all
    std::filesystem::create_directories(reg);
    for (const char* n : {"2025-01-02.jsonl", "2025-01-10.jsonl", "note.txt", "vecchio.jsonl", ".jsonl"})
        Prova::scriviFile(reg + "/" + n, "");
    // Keys come in descending text order, which puts the newest date first and "vecchio" above the
    // digits. A file with another ending, or with nothing before .jsonl, is left out.
    EXPECT_EQ(giorniDisponibili(), (std::vector<std::string>{"vecchio", "2025-01-10", "2025-01-02"}));

    const std::string p = L_.progetti;
    // Empty lines take no id; a line that makes no event uses its id up; one invalid byte does
    // not empty the day; equal times keep the file's order.
    Prova::scriviFile(reg + "/2025-01-10.jsonl",
                      "{\"ts\":\"2025-01-10T10:00:05.000Z\",\"fonte\":\"file\",\"azione\":\"eliminato\",\"percorso\":\"" + p + "/app/a\"}\n"
                      "\n"
                      "rotta\n"
                      "{\"ts\":\"2025-01-10T10:00:00.000Z\",\"fonte\":\"agente\",\"agente\":\"claude\",\"comando\":\"rm a\xFF\",\"cwd\":\"" + p + "/app\"}\n"
                      "\r\n"
                      "{\"ts\":\"2025-01-10T10:00:05.000Z\",\"fonte\":\"file\",\"azione\":\"creato\",\"percorso\":\"" + p + "/app/a\"}\n"
                      "{\"ts\":\"2025-01-10T10:00:09.000Z\",\"fonte\":\"file\",\"azione\":\"eliminato\",\"percorso\":\"" + p + "/app/b\"}\n");
    // The non-empty lines take ids 0 to 4, with id 1 spent on "rotta". Sorting by time then moves
    // the agent's line, id 2, to the front; ids 0 and 3 share 10:00:05 and keep their order, and
    // id 4 closes the day.
    auto giorno = caricaGiorno("2025-01-10", Regole{});
    ASSERT_EQ(giorno.size(), 4u);
    EXPECT_EQ(giorno[0].id, 2);
    // The invalid byte became U+FFFD before parsing, so the command survives with a visible mark
    // in its place.
    EXPECT_EQ(giorno[0].comando, "rm a\xEF\xBF\xBD");
    EXPECT_EQ(giorno[1].id, 0);
    EXPECT_TRUE(giorno[1].sostituito); // re-created at the same moment
    // The deletion comes five seconds after the agent's command in the same project, and is
    // credited to that agent even though the file was replaced.
    EXPECT_EQ(giorno[1].attribuito, "claude");
    EXPECT_EQ(giorno[2].id, 3);
    EXPECT_EQ(giorno[3].id, 4);
    EXPECT_EQ(giorno[3].attribuito, "claude");
    // Being close in time and project is enough to name an agent, but not to call it certain: the
    // command never names b.
    EXPECT_FALSE(giorno[3].certo);
    EXPECT_TRUE(giorno[3].eliminazione());

    // An empty day file and an absent one look the same to the caller: no events, no failure.
    EXPECT_TRUE(caricaGiorno("2025-01-02", Regole{}).empty());
    EXPECT_TRUE(caricaGiorno("2031-01-01", Regole{}).empty());
    // A real file with a valid line stands just above the log folder, so following the key out of
    // it would return one event and fail the check below.
    Prova::scriviFile(L_.dati + "/segreto.jsonl", "{\"ts\":\"2025-01-10T10:00:05.000Z\",\"fonte\":\"file\",\"percorso\":\"/x\"}\n");
    EXPECT_TRUE(caricaGiorno("../segreto", Regole{}).empty()); // a key never leaves the log folder
    EXPECT_TRUE(caricaGiorno("..", Regole{}).empty());
}

TEST(Giorni, GiornoDiNelFusoLocale) {
    Prova::Ambiente fuso("TZ", "America/New_York");
    // The C library keeps the zone it last read, so a changed TZ counts only after this call.
    tzset();
    Orologio::Istante t;
    ASSERT_TRUE(Orologio::leggiIso("2026-03-01T03:30:00Z", t));
    // New York is five hours behind UTC on this date: 03:30 UTC is still 22:30 on 28 February,
    // while 05:30 UTC is 00:30 on 1 March. The day key follows the local date, not the one in the
    // stamp.
    EXPECT_EQ(giornoDi(t), "2026-02-28");
    ASSERT_TRUE(Orologio::leggiIso("2026-03-01T05:30:00Z", t));
    EXPECT_EQ(giornoDi(t), "2026-03-01");
    ::unsetenv("TZ");
    tzset();
}

// The writers' stamp is read by a short path; it must agree with the core's reader on every
// form, and leave to it whatever it does not know.
TEST(LeggiRiga, OrariComeIlLettoreDelCore) {
    // Besides usual stamps the list has impossible dates (29 February 2026, beside the real one of
    // 2024), hours and minutes out of range, missing or badly written offsets, and trailing text.
    // None has a fixed expected result: the core's reader decides.
    const char* stampe[] = {
        "2026-05-04T10:00:00.123+02:00", "2026-05-04T10:00:00.123-03:30", "2026-05-04T10:00:00.000Z",
        "2026-05-04T10:00:00Z",          "2026-05-04T23:59:59+14:00",     "2024-02-29T12:00:00.5Z",
        "2024-02-29T12:00:00.999z",      "2026-01-01T00:00:00.000+00:00", "1999-12-31T23:59:59.999-12:00",
        "2026-02-29T12:00:00Z",          "2026-02-30T12:00:00Z",          "2026-13-01T12:00:00Z",
        "2026-05-04T24:00:00Z",          "2026-05-04T10:60:00Z",          "2026-05-04T10:00:00",
        "2026-05-04T10:00:00.123",       "2026-05-04 10:00:00Z",          "2026-05-04T10:00:00.123+0200",
        "2026-5-04T10:00:00Z",           "2026-05-04T10:00:00.123+02:00x", "",
    };
    for (const char* s : stampe) {
        std::optional<Orologio::Istante> atteso = Orologio::leggiInternet(s, true);
        if (!atteso) atteso = Orologio::leggiInternet(s, false);
        auto e = leggiRiga(std::string(R"({"ts":")") + s + R"(","fonte":"file","percorso":"/x"})", 0, Regole{});
        // Agreement is needed on refusals too: a stamp accepted by one reader alone would make a
        // line appear or vanish.
        ASSERT_EQ(e.has_value(), atteso.has_value()) << s;
        if (!e) continue;
        EXPECT_EQ(e->data, *atteso) << s;
    }
}

// The day files' lines are read by simdjson, and by the general parser when simdjson does not
// take one: both give the same fields for every line, recorded or made up, well formed or not.
TEST(LeggiRiga, LettoreVeloceComeQuelloGenerale) {
    // Hand-picked trouble: repeated keys whose values differ in kind, lists with a stray member,
    // numbers too large for a double, a lone surrogate, text after the closing brace, 2000 nested
    // lists and an empty line.
    std::vector<std::string> righe = {
        R"({"ts":"2026-05-04T10:00:00.000+02:00","fonte":"agente","agente":"claude","strumento":"Bash","comando":"ls","cwd":"/p","esito":"ok"})",
        R"({"ts":"2026-05-04T10:00:00Z","fonte":"file","azione":"rinominato-in","percorso":"/p/a","cartella":false})",
        R"({"ts":"x","ts":"2026-05-04T10:00:00Z","agente":1,"agente":"codex","file":["/a","/b"],"file":"/c"})",
        R"({"file":["/a",1],"comando":{"x":["y"]},"cwd":[],"esito":null,"azione":true})",
        R"({"file":[["/a"]],"percorso":"\u00e8\ud83d\ude00\n\"","strumento":"\u0000"})",
        R"({"ts":1e400,"n":100000000000000000000000,"m":-0,"f":1.5e-7})",
        R"([1,2])", R"("testo")", R"(42)", R"(null)", R"({})", R"({"a":})", R"({"a":1}x)", R"({"a":"\ud800"})",
        std::string(2000, '[') + std::string(2000, ']'), "{\"ts\":\"" + std::string(5000, 'a') + "\"}", "",
        "{\"percorso\":\"\xef\xbf\xbd\"}", R"( {"ts" : "2026-05-04T10:00:00Z" } )",
    };
    // The seed is fixed and the engine's sequence is set by the standard. Taking remainders
    // instead of using a distribution, whose results differ between libraries, keeps the lines the
    // same everywhere.
    std::mt19937 g(9);
    const char* pezzi[] = {"{", "}", "[", "]", ",", ":", "\"ts\"", "\"file\"", "\"fonte\"", "\"agente\"", "\"a\"",
                           "1", "-2.5e3", "true", "null", "\"2026-05-04T10:00:00Z\"", " ", "\"\\u00e8\"", "\"x"};
    // Up to 11 random pieces, closed only half the time: these lines are mostly malformed and try
    // the point where simdjson hands over to the general parser.
    for (int i = 0; i < 3000; ++i) {
        std::string r = "{";
        const int n = static_cast<int>(g() % 12);
        for (int k = 0; k < n; ++k) r += pezzi[g() % (sizeof pezzi / sizeof *pezzi)];
        if (g() % 2) r += "}";
        righe.push_back(r);
    }
    // Well formed lines of every key with values of every kind.
    const char* chiavi[] = {"ts", "fonte", "agente", "strumento", "comando", "cwd", "esito", "azione", "percorso", "file", "altro"};
    const char* valori[] = {"\"t\"", "1", "null", "[\"/a\",\"/b\"]", "[\"/a\",2]", "{\"k\":\"v\"}", "[]", "false", "\"\""};
    for (int i = 0; i < 2000; ++i) {
        std::string r = "{";
        const int n = static_cast<int>(g() % 8);
        // The remainders 11 and 9 are the lengths of the two lists above and must change with
        // them. Keys are drawn with repetition, so the readers must also agree on which of two
        // equal keys counts.
        for (int k = 0; k < n; ++k)
            r += std::string(k ? "," : "") + "\"" + chiavi[g() % 11] + "\":" + valori[g() % 9];
        righe.push_back(r + "}");
    }
    int oggetti = 0;
    for (const auto& r : righe) {
        const auto veloce = campiRiga(r, LettoreRiga::veloce);
        const auto generale = campiRiga(r, LettoreRiga::generale);
        // Two refusals compare equal as well, so this line alone would pass even if neither reader
        // took anything.
        ASSERT_EQ(veloce, generale) << r;
        oggetti += generale && generale->oggetto;
    }
    // Guards against an empty comparison: the 2000 lines of the last loop are all valid objects,
    // and the hand-picked ones carry the count past that number.
    EXPECT_GT(oggetti, 2000);
}
