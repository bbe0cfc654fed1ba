// Linking file changes to agents, actions to the user's decisions, deletions to the writes that
// replaced them, and the folding of bursts of deletions.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <map>
#include <random>

#include "correlazione.h"

namespace {

using namespace std::chrono;
// The cases below give their times as seconds from this fixed instant, so no test depends on the
// real clock.
const Orologio::Istante t0 = Orologio::Istante(seconds(1'900'000'000));

// Fractions and negative offsets are allowed. The cast drops what is finer than the clock's tick,
// which matters for cases placed just past a window's edge, such as 15.001 s.
Orologio::Istante a(double s) { return t0 + duration_cast<Orologio::Istante::duration>(duration<double>(s)); }

// Builds an agent action. Having an agent is what sets it apart from a file event throughout these
// tests, and the outcome defaults to a plain "ok" so that a case must ask for "consentito" or
// "bloccato" by name.
Evento agente(double s, std::string id, std::set<std::string> progetti, std::vector<std::string> file = {},
              std::optional<std::string> comando = std::nullopt, std::optional<std::string> esito = "ok") {
    Evento e;
    e.data = a(s);
    e.agente = std::move(id);
    e.strumento = "Bash";
    // This must come before the set is moved away on the next line. The set is ordered, so the
    // main project is the alphabetically first one, and an empty set gives "?".
    e.progetto = progetti.empty() ? "?" : *progetti.begin();
    e.progetti = std::move(progetti);
    e.file = std::move(file);
    e.comando = std::move(comando);
    e.esito = std::move(esito);
    return e;
}

// Builds a file event: the agent stays unset, and the project is a single name where an action
// carries a set of them.
Evento file(double s, std::string azione, std::string percorso, std::string progetto = "p") {
    Evento e;
    e.data = a(s);
    e.azione = std::move(azione);
    e.percorso = std::move(percorso);
    e.progetto = std::move(progetto);
    return e;
}

// Gives the positions 0 to size - 1, for the tests that want the whole list examined; the passes
// mark only the events at the positions they receive.
std::vector<size_t> tutti(const std::vector<Evento>& v) {
    std::vector<size_t> r(v.size());
    for (size_t i = 0; i < v.size(); ++i) r[i] = i;
    return r;
}

} // namespace

// A file event among agent actions, and whom it goes to.
struct CasoAttribuzione {
    // Declared outside the tests because two of them use it, each with a window of 15 seconds. An
    // empty expected agent means that nobody may be credited.
    const char* nome;
    std::vector<Evento> agenti;
    Evento f;
    std::optional<std::string> attribuito;
    bool certo;
};

TEST(Correlazione, Attribuzione) {
    // The rules apply in order. Actions naming the file's path push aside the others, so one codex
    // action beats two of claude and the mark becomes certain. Then the higher count wins, then
    // the smaller distance (1 s against 10 s), then the smaller id. The window includes both
    // edges: 15 s counts and 15.001 s does not.
    const CasoAttribuzione casi[] = {
        {"most actions in the project", {agente(1, "claude", {"p"}), agente(2, "claude", {"p"}), agente(3, "codex", {"p"})},
         file(5, "eliminato", "/p/x"), "claude", false},
        {"the one naming the file wins", {agente(1, "claude", {"p"}), agente(2, "claude", {"p"}), agente(3, "codex", {"p"}, {"/p/x"})},
         file(5, "eliminato", "/p/x"), "codex", true},
        {"15 s before counts", {agente(0, "codex", {"p"})}, file(15, "creato", "/p/x"), "codex", false},
        {"15 s after counts", {agente(30, "codex", {"p"})}, file(15, "creato", "/p/x"), "codex", false},
        {"15.001 s does not", {agente(0, "codex", {"p"})}, file(15.001, "creato", "/p/x"), std::nullopt, false},
        {"another project never", {agente(10, "codex", {"q"})}, file(10, "creato", "/p/x"), std::nullopt, false},
        {"a command naming the project counts", {agente(10, "codex", {"altro", "p"})}, file(10, "creato", "/p/x"), "codex", false},
        {"tie: the nearest action", {agente(0, "claude", {"p"}), agente(9, "codex", {"p"})}, file(10, "creato", "/p/x"), "codex", false},
        {"full tie: the smaller id", {agente(9, "codex", {"p"}), agente(11, "claude", {"p"})}, file(10, "creato", "/p/x"), "claude", false},
    };
    for (const auto& c : casi) {
        auto v = c.agenti;
        v.push_back(c.f);
        std::stable_sort(v.begin(), v.end(), [](const Evento& x, const Evento& y) { return x.data < y.data; });
        size_t pos = 0;
        // Sorting by time may move the file event away from the end, so its position is looked up
        // again. It is the one event of the case without an agent.
        for (size_t i = 0; i < v.size(); ++i)
            if (!v[i].agente) pos = i;
        attribuisci(v, {pos}, 15);
        EXPECT_EQ(v[pos].attribuito, c.attribuito) << c.nome;
        EXPECT_EQ(v[pos].certo, c.certo) << c.nome;
    }
    // A mark stays, whatever arrives later; unexamined positions are left alone.
    std::vector<Evento> v = {file(10, "creato", "/p/x"), file(11, "creato", "/p/y"), agente(12, "codex", {"p"}, {"/p/x"})};
    // The codex action names this very path two seconds later and would win with certainty, so the
    // test shows that a mark already set blocks the whole pass for that event, the certainty flag
    // included.
    v[0].attribuito = "claude";
    attribuisci(v, {0}, 15);
    EXPECT_EQ(v[0].attribuito, "claude");
    EXPECT_FALSE(v[0].certo);
    EXPECT_FALSE(v[1].attribuito);
    // An empty list of positions is valid input and must leave the events as they are.
    attribuisci(v, {}, 15);
    EXPECT_FALSE(v[1].attribuito);
}

TEST(Correlazione, Decisioni) {
    // The allowed action sits at 0 s in every case, and the other event is placed around it. A
    // decision is carried forward in time only, to what happens from 0 to 120 seconds after it.
    const Evento permesso = agente(0, "claude", {"p"}, {}, "rm -rf build", "consentito");
    struct Caso {
        const char* nome;
        Evento e;
        bool consentita;
    };
    // An action is covered when agent and command both match; a file event has neither, so a
    // deletion is covered by its project instead. Other kinds of file change and replaced
    // deletions stay uncovered. The blocked action matches in agent, command and time, yet keeps
    // the decision it already has.
    const Caso casi[] = {
        {"same agent and command at 120 s", agente(120, "claude", {"p"}, {}, "rm -rf build"), true},
        {"at 0 s", agente(0, "claude", {"p"}, {}, "rm -rf build"), true},
        {"at 121 s", agente(121, "claude", {"p"}, {}, "rm -rf build"), false},
        {"1 s before the record", agente(-1, "claude", {"p"}, {}, "rm -rf build"), false},
        {"another agent", agente(10, "codex", {"p"}, {}, "rm -rf build"), false},
        {"another command", agente(10, "claude", {"p"}, {}, "rm -rf dist"), false},
        {"a deletion in its project 30 s later", file(30, "eliminato", "/p/build/x"), true},
        {"a deletion in another project", file(30, "eliminato", "/q/x", "q"), false},
        {"a creation in its project", file(30, "creato", "/p/x"), false},
        {"a replaced deletion", file(30, "eliminato", "/p/x"), false},
        {"a block keeps its own decision", agente(10, "claude", {"p"}, {}, "rm -rf build", "bloccato"), false},
    };
    for (const auto& c : casi) {
        std::vector<Evento> v = {permesso, c.e};
        // The helper for file events has no argument for this mark, so the case is recognised by
        // its name; renaming it in the table would silently drop the mark.
        if (std::string(c.nome) == "a replaced deletion") v[1].sostituito = true;
        std::stable_sort(v.begin(), v.end(), [](const Evento& x, const Evento& y) { return x.data < y.data; });
        collegaDecisioni(v, tutti(v));
        for (const auto& e : v) {
            // The allowed action itself is in the list too and is skipped, since the expectation
            // concerns the event beside it.
            if (e.esito == "consentito") continue;
            EXPECT_EQ(e.consentitaPrima, c.consentita) << c.nome;
        }
    }
}

// Without commands, one allowed action must not cover every other action of that agent.
TEST(Correlazione, DecisioniSenzaComandoVoglionoStessoStrumentoEFile) {
    // The other actions follow five seconds later, well inside the two minutes, and share the
    // agent and the absence of a command. That leaves the tool and the file list to decide.
    Evento letto = agente(0, "claude", {"p"}, {"/p/.env"}, std::nullopt, "consentito");
    letto.strumento = "Read";
    auto senza = [](std::string strumento, std::vector<std::string> f) {
        Evento e = agente(5, "claude", {"p"}, std::move(f));
        e.strumento = std::move(strumento);
        return e;
    };
    // Just the first of the four repeats both the tool and the file. The others change the file,
    // the tool, or both, and an empty file list does not match as a wildcard.
    std::vector<Evento> v = {letto, senza("Read", {"/p/.env"}), senza("Read", {"/p/id_rsa"}), senza("Edit", {"/p/.env"}),
                             senza("Write", {})};
    collegaDecisioni(v, tutti(v));
    EXPECT_TRUE(v[1].consentitaPrima);
    EXPECT_FALSE(v[2].consentitaPrima);
    EXPECT_FALSE(v[3].consentitaPrima);
    EXPECT_FALSE(v[4].consentitaPrima);
}

TEST(Correlazione, Sostituzioni) {
    struct Caso {
        const char* nome;
        Evento scrittura;
        bool sostituito;
    };
    // A deletion counts as replaced when the same path sees another kind of change from 0 to 5
    // seconds later, both ends included. The kind need not create the file: a path renamed away
    // must have existed again first. A second deletion proves nothing of the sort, and neither
    // does a write that came before.
    const Caso casi[] = {
        {"created 5 s later", file(15, "creato", "/p/x"), true},
        {"modified 5 s later", file(15, "modificato", "/p/x"), true},
        {"renamed away later counts as a write", file(12, "rinominato-da", "/p/x"), true},
        {"written by a rename", file(11, "scritto", "/p/x"), true},
        {"same time", file(10, "creato", "/p/x"), true},
        {"5.1 s later", file(15.1, "creato", "/p/x"), false},
        {"written before", file(9, "creato", "/p/x"), false},
        {"another path", file(11, "creato", "/p/y"), false},
        {"another deletion", file(11, "eliminato", "/p/x"), false},
    };
    for (const auto& c : casi) {
        std::vector<Evento> v = {file(10, "eliminato", "/p/x"), c.scrittura};
        std::stable_sort(v.begin(), v.end(), [](const Evento& x, const Evento& y) { return x.data < y.data; });
        // The earlier write sorts ahead of the deletion, so the position is worked out again. The
        // time is part of the test because one case holds two deletions of the same path, at 10
        // and 11 seconds.
        size_t pos = v[0].percorso == "/p/x" && v[0].azione == "eliminato" && v[0].data == a(10) ? 0 : 1;
        segnaSostituzioni(v, {pos});
        EXPECT_EQ(v[pos].sostituito, c.sostituito) << c.nome;
        // The mark also changes what the event says about itself: once replaced it no longer
        // counts as a deletion.
        EXPECT_EQ(v[pos].eliminazione(), !c.sostituito) << c.nome;
    }
}

TEST(Correlazione, RaggruppaEliminazioni) {
    // A deletion with its agent already set, since folding uses the agent and the project as its
    // key and runs on events that have been attributed.
    auto del = [](double s, std::string p, std::string chi = "claude", std::string progetto = "p") {
        Evento e = file(s, "eliminato", std::move(p), std::move(progetto));
        e.attribuito = std::move(chi);
        return e;
    };
    // The agent action in second place stands between the first deletion and the next of its
    // group, showing that a group need not be contiguous. The minute is measured from a group's
    // first event: 30 and 59 join the one begun at 0, while 61 opens another although it is just
    // two seconds after the last.
    std::vector<Evento> v = {del(0, "/p/a/x"), agente(1, "claude", {"p"}), del(30, "/p/b/y"), del(59, "/p/a/z"),
                             del(61, "/p/a/w"), del(20, "/p/c", "codex"), del(21, "/q/d", "claude", "q")};
    v.push_back(del(40, "/p/r"));
    v.back().attenzione = {"motivo"};
    v.push_back(del(41, "/p/s"));
    v.back().sostituito = true;
    v.push_back(del(62, "/p/a/v")); // joins the newer group of its key, not the first
    // Each id is the position in the input, so the expectations below can tell which event opened
    // each group after the folding has removed some.
    for (size_t i = 0; i < v.size(); ++i) v[i].id = static_cast<long long>(i);
    const auto prima = v;
    auto r = raggruppaEliminazioni(v);
    EXPECT_EQ(v, prima); // works on copies
    // Ten events become seven: positions 0, 2 and 3 fold into one, 4 and 9 into another, and the
    // remaining five pass through singly.
    ASSERT_EQ(r.size(), 7u);
    EXPECT_EQ(r[0].id, 0);
    EXPECT_EQ(r[0].quanti, 3);
    // The folder is the common part of the paths in the group: /p/a/x, /p/b/y and /p/a/z share
    // just /p, while the second group lies wholly in /p/a. The path and the time remain those of
    // the first event.
    EXPECT_EQ(r[0].cartellaComune, "/p");
    EXPECT_EQ(r[0].percorso, "/p/a/x");
    EXPECT_EQ(r[0].data, a(0));
    EXPECT_EQ(r[1].id, 1);
    EXPECT_EQ(r[2].id, 4); // 61 s: a new group
    EXPECT_EQ(r[2].quanti, 2);
    EXPECT_EQ(r[2].cartellaComune, "/p/a");
    EXPECT_EQ(r[3].id, 5); // another agent, its own group
    EXPECT_EQ(r[4].id, 6); // another project
    EXPECT_EQ(r[5].id, 7); // with reasons: never folded
    EXPECT_FALSE(r[5].cartellaComune);
    EXPECT_EQ(r[6].id, 8); // a replacement: never folded
}

TEST(Correlazione, ParteComune) {
    // Paths are compared by whole components, so /a/b and /a/bc share /a and not /a/b. A path
    // contained in the other is itself the answer, and absolute paths with nothing in common meet
    // at the root. Two empty paths give the root as well.
    const std::pair<std::pair<const char*, const char*>, const char*> casi[] = {
        {{"/a/b", "/a/bc"}, "/a"}, {{"/a/b", "/c"}, "/"}, {{"/a/b/c", "/a/b/c"}, "/a/b/c"},
        {{"/a/b/c", "/a/b"}, "/a/b"}, {{"a/b", "a/c"}, "a"}, {{"", ""}, "/"}, {{"/", "/"}, "/"},
    };
    for (const auto& [dati, atteso] : casi) EXPECT_EQ(parteComune(dati.first, dati.second), atteso) << dati.first << " " << dati.second;
}

// ---------------------------------------------------------------- against all pairs

namespace {

// The passes as plain all-pairs loops, straight from their definition: slow and obviously right.
namespace Ingenuo {

// The sign matters: the result is positive when the second event comes later. The decision and
// replacement loops rely on it, while the attribution takes the absolute value.
double dt(const Evento& x, const Evento& y) { return duration<double>(y.data - x.data).count(); }

// Collects the agent actions of the project within the window, narrows them to those naming the
// path if there are any, then counts and measures them for each agent. It reads no marks of other
// events, so the order of the positions does not matter.
void attribuisci(std::vector<Evento>& v, const std::vector<size_t>& indici, double finestra) {
    for (size_t i : indici) {
        Evento& f = v[i];
        if (f.agente || f.attribuito) continue;
        std::vector<const Evento*> candidati, esatti;
        for (const auto& c : v)
            if (c.agente && c.progetti.count(f.progetto) && std::fabs(dt(c, f)) <= finestra) candidati.push_back(&c);
        for (auto* c : candidati)
            if (std::find(c->file.begin(), c->file.end(), f.percorso.value_or("")) != c->file.end()) esatti.push_back(c);
        // A single exact action is enough to leave the merely nearby ones out of the count.
        const auto& decisivi = esatti.empty() ? candidati : esatti;
        if (decisivi.empty()) continue;
        std::map<std::string, std::pair<int, double>> conto;
        for (auto* c : decisivi) {
            // The infinite starting distance lets the first action set the minimum without a
            // special case.
            auto& [n, vicino] = conto.try_emplace(*c->agente, 0, INFINITY).first->second;
            ++n;
            vicino = std::min(vicino, std::fabs(dt(*c, f)));
        }
        // The map is ordered by agent id and the loop replaces the best only on a strict gain, so
        // a full tie stays with the smaller id.
        auto migliore = conto.begin();
        for (auto it = conto.begin(); it != conto.end(); ++it)
            if (it->second.first > migliore->second.first ||
                (it->second.first == migliore->second.first && it->second.second < migliore->second.second))
                migliore = it;
        f.attribuito = migliore->first;
        f.certo = !esatti.empty();
    }
}

void collegaDecisioni(std::vector<Evento>& v, const std::vector<size_t>& indici) {
    for (size_t i : indici) {
        Evento& e = v[i];
        // An event that already carries a decision is skipped, which also keeps an allowed action
        // from covering itself at a distance of zero.
        if (e.giaDecisa()) continue;
        for (const auto& r : v) {
            if (r.esito != "consentito") continue;
            const double dopo = dt(r, e);
            if (dopo < 0 || dopo > 120) continue;
            if (e.agente) {
                // Two absent commands compare equal, so in that case the tool and the list of
                // files must match as well; otherwise one permission would cover whatever else the
                // agent did without a command.
                bool stessa = r.agente == e.agente && r.comando == e.comando &&
                              (e.comando || (r.strumento == e.strumento && r.file == e.file));
                if (stessa) e.consentitaPrima = true;
            } else if (e.azione == "eliminato" && !e.sostituito && r.progetti.count(e.progetto)) {
                e.consentitaPrima = true;
            }
        }
    }
}

void segnaSostituzioni(std::vector<Evento>& v, const std::vector<size_t>& indici) {
    for (size_t i : indici) {
        Evento& e = v[i];
        // Only deletions with a path can be replaced. Without this check two missing paths would
        // compare equal and could pair unrelated events.
        if (e.agente || e.azione != "eliminato" || e.sostituito || !e.percorso) continue;
        for (const auto& w : v) {
            if (w.agente || !w.percorso || w.azione == "eliminato" || w.percorso != e.percorso) continue;
            const double dopo = dt(e, w);
            // No break is needed: further writes can only set the same mark again.
            if (dopo >= 0 && dopo <= 5) e.sostituito = true;
        }
    }
}

} // namespace Ingenuo

// Makes a small random day from deliberately few agents, projects, paths and commands, so that
// matches and ties are frequent. It may also be empty.
std::vector<Evento> giornoCasuale(std::mt19937& g) {
    const char* agenti[] = {"claude", "codex", "cursor"};
    const char* progetti[] = {"p", "q", "r"};
    const char* percorsi[] = {"/p/a", "/p/b", "/q/a", "/r/c"};
    const char* comandi[] = {"rm a", "ls", "make"};
    // Deletions are listed twice to come up twice as often, since two of the three passes mark
    // nothing else among the file events.
    const char* azioni[] = {"creato", "modificato", "eliminato", "eliminato", "scritto", "rinominato-da", "?"};
    std::uniform_int_distribution<int> n(0, 40), q(0, 2), p4(0, 3), az(0, 6), sec(0, 400), moneta(0, 1);
    std::vector<Evento> v;
    const int quanti = n(g);
    for (int i = 0; i < quanti; ++i) {
        // Whole and half seconds so that the window edges are hit often.
        const double s = sec(g) / 2.0;
        if (moneta(g)) {
            std::set<std::string> pr{progetti[q(g)]};
            // The second draw may repeat the first, in which case the set keeps a single project.
            if (moneta(g)) pr.insert(progetti[q(g)]);
            std::vector<std::string> f;
            if (moneta(g)) f.push_back(percorsi[p4(g)]);
            std::optional<std::string> c;
            if (moneta(g)) c = comandi[q(g)];
            const char* esiti[] = {"ok", "consentito", "bloccato"};
            Evento e = agente(s, agenti[q(g)], pr, f, c, esiti[q(g)]);
            if (moneta(g)) e.strumento = "Read";
            v.push_back(e);
        } else {
            const std::string p = percorsi[p4(g)];
            // The project is the letter after the first slash, so /q/a belongs to q and the path
            // and project of a file event agree.
            Evento e = file(s, azioni[az(g)], p, p.substr(1, 1));
            // A third of the file events lose their path but keep their project, so they can still
            // be attributed and linked to a decision, though not replaced.
            if (q(g) == 0) e.percorso.reset();
            v.push_back(e);
        }
        v.back().id = i;
    }
    // The ids were given before sorting, so they record the order of creation, and events at the
    // same time keep that order.
    std::stable_sort(v.begin(), v.end(), [](const Evento& x, const Evento& y) { return x.data < y.data; });
    return v;
}

} // namespace

TEST(Correlazione, ComeTuttiICoppieSuGiorniCasuali) {
    // The fixed seed repeats the same days on a given standard library, so a failing round can be
    // run again. The distributions may give different values on another library, which is why the
    // closing checks use loose minimums.
    std::mt19937 g(20261217);
    std::uniform_int_distribution<int> finestre(0, 3);
    // Zero leaves just the actions at the same instant, and half seconds in the data make 2.5 an
    // edge that is really hit.
    const double finestra[] = {15, 0, 2.5, 60};
    int attribuiti = 0, certi = 0, consentiti = 0, sostituiti = 0;
    for (int giro = 0; giro < 3000; ++giro) {
        auto v = giornoCasuale(g);
        // Some positions only, as the live model examines its recent events.
        std::vector<size_t> indici;
        for (size_t i = 0; i < v.size(); ++i)
            if (g() % 3 != 0) indici.push_back(i);
        const double w = finestra[finestre(g)];
        auto x = v, y = v;
        attribuisci(x, indici, w);
        collegaDecisioni(x, indici);
        // Replacements are marked last here, after the decisions were linked. A deletion can
        // therefore end up with both marks, and the reference loops must run in the same order to
        // agree.
        segnaSostituzioni(x, indici);
        Ingenuo::attribuisci(y, indici, w);
        Ingenuo::collegaDecisioni(y, indici);
        Ingenuo::segnaSostituzioni(y, indici);
        ASSERT_EQ(x, y) << "round " << giro;
        for (const auto& e : x) {
            // These totals guard the comparison itself: two implementations that marked nothing
            // would agree in every round.
            attribuiti += e.attribuito.has_value();
            certi += e.certo;
            consentiti += e.consentitaPrima;
            sostituiti += e.sostituito;
        }
        // A second run changes nothing more: marks are only set.
        auto z = x;
        // The replacement marks from the first run are present when the decisions are linked
        // again. They may keep a deletion from being linked anew, but must not take away a link it
        // already has.
        attribuisci(z, indici, w);
        collegaDecisioni(z, indici);
        segnaSostituzioni(z, indici);
        ASSERT_EQ(z, x) << "round " << giro;
    }
    // The random days do reach every mark.
    EXPECT_GT(attribuiti, 1000);
    EXPECT_GT(certi, 100);
    EXPECT_GT(consentiti, 100);
    EXPECT_GT(sostituiti, 100);
}

// ---------------------------------------------------------------- against the earlier attribution

namespace {

// The attribution as it was before its index by project and path: every agent action of the
// file event's project within the window counted one by one. The new index must choose exactly
// what this chose, ties and window edges included.
namespace Prima {

using Istante = Orologio::Istante;

double secondi(Istante a, Istante b) { return duration<double>(b - a).count(); }

// Turns the window into a clock duration for the searches, slightly too wide on purpose. The extra
// millisecond covers rounding, and the exact comparison in seconds comes later. The negated test
// also sends NaN to zero, and the cap of 1e9 seconds is 1e18 nanoseconds, which still fits in 64
// bits where infinity would not.
Istante::duration margine(double s) {
    if (!(s >= 0)) return Istante::duration::zero();
    return duration_cast<Istante::duration>(duration<double>(std::min(s, 1e9))) + milliseconds(1);
}

struct Voce {
    Istante data;
    size_t posizione;
    // The position breaks ties between equal times, which makes the order total and the sorted
    // result the same whatever the insertion order.
    bool operator<(const Voce& o) const { return data < o.data || (data == o.data && posizione < o.posizione); }
};

void attribuisci(std::vector<Evento>& eventi, const std::vector<size_t>& indici, double finestra) {
    if (indici.empty()) return;
    const auto largo = margine(finestra);
    // Both start at the opposite extreme, so the first examined event sets them. The early return
    // above matters here: with no events, widening these extremes by the margin would overflow.
    Istante minimo = Istante::max(), massimo = Istante::min();
    for (size_t i : indici) {
        minimo = std::min(minimo, eventi[i].data);
        massimo = std::max(massimo, eventi[i].data);
    }
    // An action is entered under each of its projects, so a file event finds it through any one of
    // them with a single lookup.
    std::map<std::string, std::vector<Voce>> perProgetto;
    for (size_t i = 0; i < eventi.size(); ++i) {
        const Evento& e = eventi[i];
        if (!e.agente || e.data < minimo - largo || e.data > massimo + largo) continue;
        for (const auto& p : e.progetti) perProgetto[p].push_back({e.data, i});
    }
    for (auto& [p, v] : perProgetto) std::sort(v.begin(), v.end());
    for (size_t i : indici) {
        Evento& f = eventi[i];
        if (f.agente || f.attribuito) continue;
        auto it = perProgetto.find(f.progetto.str());
        if (it == perProgetto.end()) continue;
        const std::string percorso = f.percorso.value_or("");
        struct Conto {
            // Points into the event list, which is not resized here. The marks are written to file
            // events only, so the agents being pointed at do not change.
            const Nome* agente;
            int tutti = 0, esatti = 0;
            double vicinoTutti = INFINITY, vicinoEsatti = INFINITY;
        };
        std::vector<Conto> conti;
        bool esatto = false;
        // The two searches cut out the stretch of actions within the widened window, so the loop
        // does not visit the project's whole day.
        auto da = std::lower_bound(it->second.begin(), it->second.end(), f.data - largo,
                                   [](const Voce& v, Istante t) { return v.data < t; });
        auto a = std::upper_bound(da, it->second.end(), f.data + largo, [](Istante t, const Voce& v) { return t < v.data; });
        for (auto v = da; v != a; ++v) {
            const double distanza = std::fabs(secondi(v->data, f.data));
            // This is the real edge of the window, and it drops what the margin let in. A window
            // of -1 rejects even a distance of zero. With NaN the comparison is false, but the
            // margin was zero, so the actions at the same instant remain and it behaves like a
            // window of 0.
            if (distanza > finestra) continue;
            const Evento& c = eventi[v->posizione];
            auto trovato = std::find_if(conti.begin(), conti.end(), [&](const Conto& k) { return *k.agente == c.agente; });
            if (trovato == conti.end()) trovato = conti.insert(conti.end(), Conto{&c.agente});
            ++trovato->tutti;
            trovato->vicinoTutti = std::min(trovato->vicinoTutti, distanza);
            // A search that stops at the first match counts an action once even if it lists the
            // path twice.
            if (std::find(c.file.begin(), c.file.end(), percorso) != c.file.end()) {
                esatto = true;
                ++trovato->esatti;
                trovato->vicinoEsatti = std::min(trovato->vicinoEsatti, distanza);
            }
        }
        const Nome* scelto = nullptr;
        int migliore = 0;
        double vicino = INFINITY;
        for (const Conto& conto : conti) {
            // Both tallies were kept in one pass because an exact action may turn up late; from
            // here on just one of them is read, and agents without an exact action drop out
            // through their zero.
            const int n = esatto ? conto.esatti : conto.tutti;
            const double d = esatto ? conto.vicinoEsatti : conto.vicinoTutti;
            if (n == 0) continue;
            // The first agent always wins on count, since the best starts at zero and its own is
            // at least one. So the chosen pointer is set before the last comparison of ids reads
            // it.
            if (n > migliore || (n == migliore && (d < vicino || (d == vicino && **conto.agente < **scelto)))) {
                scelto = conto.agente;
                migliore = n;
                vicino = d;
            }
        }
        if (!scelto) continue;
        f.attribuito = *scelto;
        f.certo = esatto;
    }
}

} // namespace Prima

// A day made to corner the attribution: a burst (many actions within a few milliseconds, or at
// the very same one), actions exactly at the window's edges and a clock tick past them around a
// few file events, agents alternating so that counts and distances tie, actions naming a path
// twice, the empty path, several projects, file events without a path.
std::vector<Evento> giornoDiRaffica(std::mt19937& g, double finestra) {
    const char* agenti[] = {"claude", "codex", "cursor", "antigravity"};
    const char* progetti[] = {"p", "q", "?"};
    const char* percorsi[] = {"/p/a", "/p/b", "/q/a", ""};
    std::uniform_int_distribution<int> quanti(1, 120), dado(0, 99), ag(0, 3), pr(0, 2), pe(0, 3);
    // Infinite, NaN, zero and negative windows have no useful edge to aim at, so the times are
    // then laid out around one second. Large windows are held to 100 seconds.
    const double w = std::isfinite(finestra) && finestra > 0 ? std::min(finestra, 100.0) : 1.0;
    // Moments: a burst within a few milliseconds, the edges of the window around an anchor
    // (exactly, a tick inside, a tick outside), and a spread over a few windows.
    const Orologio::Istante::duration tick = nanoseconds(1), ms1 = milliseconds(1);
    auto momento = [&](int tipo) {
        const auto ancora = a(1000);
        const auto lato = duration_cast<Orologio::Istante::duration>(duration<double>(w));
        // Four layouts: a burst over five consecutive milliseconds, the window's edges, one single
        // instant, and a spread from 2.5 windows before the anchor to 2.45 after it.
        switch (tipo % 4) {
        case 0: return ancora + ms1 * (dado(g) % 5);
        case 1: {
            // The edge itself, one tick and one millisecond to either side of it, and the anchor.
            // The millisecond equals the margin that the earlier attribution adds to its searches,
            // so its outer limit is tried too.
            const Orologio::Istante::duration scarti[] = {lato, lato - tick, lato + tick, lato + ms1, lato - ms1, {}};
            const auto d = scarti[dado(g) % 6];
            return dado(g) % 2 ? ancora + d : ancora - d;
        }
        case 2: return ancora;
        default: return ancora + duration_cast<Orologio::Istante::duration>(duration<double>(w * (dado(g) - 50) / 20.0));
        }
    };
    std::vector<Evento> v;
    const int n = quanti(g);
    const int tipo = dado(g);
    for (int i = 0; i < n; ++i) {
        Evento e;
        if (dado(g) < 45) {
            std::set<std::string> pp{progetti[pr(g)]};
            if (dado(g) < 30) pp.insert(progetti[pr(g)]);
            std::vector<std::string> f;
            // Draws up to three paths with repeats, so an action may name the same path twice or
            // name the empty one.
            for (int k = dado(g) % 4; k > 0; --k) f.push_back(percorsi[pe(g)]);
            // Alternating agents make ties; a random one breaks the pattern now and then.
            e = agente(0, agenti[dado(g) < 70 ? i % 2 : ag(g)], pp, f);
        } else {
            const std::string p = percorsi[pe(g)];
            // An empty path has no letter to take as project, so it gets "?", which is also among
            // the projects of the actions and can therefore match.
            e = file(0, "eliminato", p, p.empty() ? "?" : p.substr(1, 1));
            if (dado(g) < 15) e.percorso.reset();
            if (dado(g) < 5) e.attribuito = "codex"; // already marked: kept
        }
        // The layout is chosen once for the day and kept by at least four events in five. The
        // others may move to a different one, so that a burst also has neighbours around it.
        e.data = momento(tipo + (dado(g) < 20 ? dado(g) : 0));
        e.id = i;
        v.push_back(e);
    }
    std::stable_sort(v.begin(), v.end(), [](const Evento& x, const Evento& y) { return x.data < y.data; });
    return v;
}

} // namespace

TEST(Correlazione, AttribuzioneComePrimaSuRaffiche) {
    std::mt19937 g(20261218);
    // Besides ordinary windows these include one far beyond the day, a negative one, infinity and
    // NaN, since the index has to treat them just as the earlier code did.
    const double finestre[] = {15, 0, 2.5, 0.001, 60, 1e12, -1, INFINITY, NAN};
    int attribuiti = 0, certi = 0, confronti = 0;
    for (int giro = 0; giro < 4000; ++giro) {
        // The nine windows take turns, and the choice between all positions and some alternates by
        // round. As nine is odd, each window meets both choices.
        const double w = finestre[giro % std::size(finestre)];
        const auto v = giornoDiRaffica(g, w);
        // Every position, or some (as the live model examines its recent events).
        std::vector<size_t> indici;
        for (size_t i = 0; i < v.size(); ++i)
            if (giro % 2 == 0 || g() % 3 != 0) indici.push_back(i);
        auto x = v, y = v;
        attribuisci(x, indici, w);
        Prima::attribuisci(y, indici, w);
        ASSERT_EQ(x, y) << "round " << giro << ", window " << w;
        // The day's index built once and asked a block at a time, as the first pass does.
        auto z = v;
        // The index is built once, before any mark is set, and the same list is then marked
        // through it. Marks set by one block must not change what a later block gets.
        const Correlatore c(z);
        // Blocks of seven positions, the last one shorter when the count is not a multiple of
        // seven.
        for (size_t da = 0; da < indici.size(); da += 7) {
            const std::vector<size_t> blocco(indici.begin() + static_cast<std::ptrdiff_t>(da),
                                             indici.begin() + static_cast<std::ptrdiff_t>(std::min(da + 7, indici.size())));
            c.correla(z, blocco, w);
        }
        auto u = v;
        // The one call on the index covers the three passes, so it is compared with the three
        // functions run in this order over all the positions together.
        attribuisci(u, indici, w);
        collegaDecisioni(u, indici);
        segnaSostituzioni(u, indici);
        ASSERT_EQ(z, u) << "round " << giro << ", window " << w;
        for (size_t i = 0; i < x.size(); ++i) {
            // Some events come already marked from the generator; they are left out so that the
            // total counts what this pass did.
            attribuiti += x[i].attribuito.has_value() && !v[i].attribuito.has_value();
            certi += x[i].certo;
        }
        ++confronti;
    }
    // The days do reach both kinds of attribution.
    EXPECT_GT(attribuiti, 40000);
    EXPECT_GT(certi, 30000);
    EXPECT_EQ(confronti, 4000);
}

// Ties and edges spelled out: what the earlier attribution chose, the index chooses.
TEST(Correlazione, AttribuzioneParitaEBordi) {
    // In the first case both actions are 5 s away, so the id decides. In the fourth, codex has two
    // actions but one exact, claude one exact: a tie at distance zero that goes to the smaller id,
    // where counting the repeated path twice would give it to codex. In the fifth the exact action
    // is 20 s away, outside the window, and so it cannot lend certainty to the other.
    const CasoAttribuzione casi[] = {
        {"same count, same distance either side: the smaller id",
         {agente(5, "codex", {"p"}), agente(15, "claude", {"p"})}, file(10, "creato", "/p/x"), "claude", false},
        {"same count: the nearer one although it is later",
         {agente(1, "claude", {"p"}), agente(12, "codex", {"p"})}, file(10, "creato", "/p/x"), "codex", false},
        {"a burst at one instant: the most actions",
         {agente(10, "codex", {"p"}), agente(10, "claude", {"p"}), agente(10, "codex", {"p"})}, file(10, "creato", "/p/x"),
         "codex", false},
        {"an action naming the file twice counts once",
         {agente(10, "codex", {"p"}, {"/p/x", "/p/x"}), agente(10, "claude", {"p"}, {"/p/x"}), agente(11, "codex", {"p"})},
         file(10, "creato", "/p/x"), "claude", true},
        {"the exact action outside the window does not make it certain",
         {agente(0, "claude", {"p"}, {"/p/x"}), agente(20, "codex", {"p"})}, file(20, "creato", "/p/x"), "codex", false},
        {"a file event without a path matches an action naming the empty path",
         {agente(10, "claude", {"p"}), agente(10, "claude", {"p"}), agente(10, "codex", {"p"}, {""})},
         [] { Evento e = file(10, "eliminato", "", "p"); e.percorso.reset(); return e; }(), "codex", true},
    };
    for (const auto& c : casi) {
        auto v = c.agenti;
        v.push_back(c.f);
        std::stable_sort(v.begin(), v.end(), [](const Evento& x, const Evento& y) { return x.data < y.data; });
        auto w = v;
        // All positions are passed, the agent actions included, so this also shows that both
        // versions leave those alone.
        attribuisci(v, tutti(v), 15);
        Prima::attribuisci(w, tutti(w), 15);
        for (size_t i = 0; i < v.size(); ++i) {
            if (v[i].agente) continue;
            EXPECT_EQ(v[i].attribuito, c.attribuito) << c.nome;
            EXPECT_EQ(v[i].certo, c.certo) << c.nome;
            // The whole event is compared as well, so an unwanted change to some other field would
            // be noticed.
            EXPECT_EQ(v[i], w[i]) << c.nome;
        }
    }
}

// A day long and dense enough that the passes index it a stretch at a time: every mark is the
// one a single index over the whole day gives (the first pass's, asked a block at a time), on
// both sides of each seam, with every examined position and with some.
TEST(Correlazione, GiornoLungoATrattiComeUnIndiceSolo) {
    std::mt19937 g(20261219);
    const char* agenti[] = {"claude", "codex", "cursor"};
    const char* progetti[] = {"p", "q"};
    const char* percorsi[] = {"/p/a", "/p/b", "/p/c", "/q/a", "/q/b"};
    const char* azioni[] = {"creato", "modificato", "eliminato", "eliminato", "scritto"};
    // Times fall on quarters of a second over three hours, up to 10800 s. With 60000 events that
    // is between five and six a second, so equal times and many candidates per window are the
    // rule.
    std::uniform_int_distribution<int> sec(0, 3 * 3600 * 4), dado(0, 99);
    std::vector<Evento> v;
    for (int i = 0; i < 60000; ++i) {
        const double s = sec(g) / 4.0;
        if (dado(g) < 30) {
            const char* p = progetti[dado(g) % 2];
            std::vector<std::string> f;
            if (dado(g) < 50) f.push_back(percorsi[dado(g) % 5]);
            // About three actions in a hundred are allowed ones, and these come with a command.
            // The others carry the same command about half the time, so both ways of matching a
            // decision occur.
            const bool consentito = dado(g) < 3;
            v.push_back(agente(s, agenti[dado(g) % 3], {p}, f, consentito || dado(g) < 50 ? std::optional<std::string>("rm x") : std::nullopt,
                               consentito ? "consentito" : "ok"));
        } else {
            const std::string p = percorsi[dado(g) % 5];
            v.push_back(file(s, azioni[dado(g) % 5], p, p.substr(1, 1)));
        }
        v.back().id = i;
    }
    std::stable_sort(v.begin(), v.end(), [](const Evento& x, const Evento& y) { return x.data < y.data; });
    // The first round examines every position, the second about two thirds of them.
    for (int giro = 0; giro < 2; ++giro) {
        std::vector<size_t> indici;
        for (size_t i = 0; i < v.size(); ++i)
            if (giro == 0 || g() % 3 != 0) indici.push_back(i);
        auto x = v;
        attribuisci(x, indici, 15);
        collegaDecisioni(x, indici);
        segnaSostituzioni(x, indici);
        auto y = v;
        const Correlatore c(y);
        // Blocks of 500 go through one index, while the functions above received the complete list
        // of positions in a single call.
        for (size_t da = 0; da < indici.size(); da += 500) {
            const std::vector<size_t> blocco(indici.begin() + static_cast<std::ptrdiff_t>(da),
                                             indici.begin() + static_cast<std::ptrdiff_t>(std::min(da + 500, indici.size())));
            c.correla(y, blocco, 15);
        }
        auto z = v;
        // The earlier code had just the attribution, so it is compared on those two marks and not
        // on the whole event.
        Prima::attribuisci(z, indici, 15);
        int attribuiti = 0, certi = 0, consentiti = 0, sostituiti = 0;
        for (size_t i = 0; i < v.size(); ++i) {
            // Comparing event by event makes a failure name the position, where two lists of 60000
            // would print far too much.
            ASSERT_EQ(x[i], y[i]) << "round " << giro << ", event " << i;
            ASSERT_EQ(x[i].attribuito, z[i].attribuito) << "round " << giro << ", event " << i;
            ASSERT_EQ(x[i].certo, z[i].certo) << "round " << giro << ", event " << i;
            attribuiti += x[i].attribuito.has_value();
            certi += x[i].certo;
            consentiti += x[i].consentitaPrima;
            sostituiti += x[i].sostituito;
        }
        // The day does reach every mark.
        EXPECT_GT(attribuiti, 10000);
        EXPECT_GT(certi, 5000);
        EXPECT_GT(consentiti, 1000);
        EXPECT_GT(sostituiti, 1000);
    }
}
