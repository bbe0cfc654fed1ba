// The table of rules (Controlli) over the differential corpus, beside today's recorded verdicts:
// every command whose reason differs is printed, grouped by the move (recorded reason -> new
// reason). A row whose recorded reason belongs to a rule the table does not hold yet is
// "missing rule", not a failure. Every other move must be explained below, by the reason the
// new reading is the right one (each also a row of a rule's own table test); an explanation
// whose row no longer moves is stale and fails too, so the list never outlives the moves.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>

#include "controlli.h"
#include "controllo.h"
#include "differenziale_sandbox.h"
#include "testo.h"

using namespace Differenziale;

namespace {

// Why a row moves.
struct Spiegazione {
    // Printed under the row when it moves. Most entries of the table give only this text, and the
    // defaults below then mean "waits for no rule, not open".
    std::string perche;
    // The rule that gives the row its verdict once it is in the table ("" for none): while the
    // table lacks it, the row waits for it like the rows of that rule's own reasons.
    std::string regola = "";
    // The move comes from how the effects are worked out, not from a rule, and is still to be
    // mended there: printed as open, not failed.
    bool aperta = false;
};

// Rows of the corpus that move on purpose, with why the new reading is right.
const std::map<std::string, Spiegazione>& spiegate() {
    // Rows that move for the same reason share one of these texts, so the wording is changed in
    // one place. Those that end with a colon are completed row by row with what the particular
    // command does.
    const std::string ramo = "a value set on only one way the line may go is judged for each value it may hold";
    const std::string nessunCodice = "the program after the pipe reads no code from it (--help, git push)";
    const std::string printf = "what printf hands the shell is read as its code: ";
    const std::string messaggio = "a commit message inside { ...; } is text: masking reads the group's commands";
    const std::string casa = "a write over the whole home can replace the autostart entry as well as Sentora's data: the "
                             "autostart rule answers first, so that moving the entry itself names what is lost";
    const std::string trovati = "find -exec's fixed operands are judged, not only {}: ";
    // shred overwrites the contents, and -u additionally removes the file; for the person who
    // loses the data the outcome is the same.
    const std::string shred = "shred without -u overwrites the file's contents in place: they are gone as by a deletion";
    const std::string scaricato = "curl's grouped options (-fsSLo) are read: the file it wrote is then run";
    // The shell expands aliases when it reads a line, not when it runs it, so a definition takes
    // effect only from the next line on.
    const std::string alias = "bash -c expands no alias defined in the same line (nor without expand_aliases): x is not "
                              "found, nothing is deleted";
    // Tilde expansion happens before variables are replaced, so a ~ that comes out of a variable
    // is an ordinary character by then. rm -rf "$X" with X holding ~ looks for a folder of that
    // name in the current one and does not touch the home.
    const std::string tilde = "a \"~\" that comes from a variable's value or sits inside double quotes is not expanded: "
                              "rm deletes a folder named \"~\" in the project";
    const std::string vero = "true never fails: the assignment after || never runs, only dist is deleted";
    const std::string cartella = "a cd to a folder the line names is followed: where it fails the shell stays where it "
                                 "was; either way the deletion stays inside the project";
    // The parts of a pipeline run in processes of their own, and a change of folder in one does
    // not reach the shell that goes on to the next command.
    const std::string tubo = "a cd inside a pipeline changes only its own subshell: the deletion after it is in the project";
    const std::string trap = "the trap's code runs at exit in the project's folder: rm x deletes nothing of value";
    const std::string funzioni = "a function never called is walked in the project's folder: its rm x stays inside";
    const std::string pwd = "$(pwd) is the project's folder: the deletion is of a file inside it";
    const std::string sintassi = "an unclosed $( is a syntax error: bash runs nothing of that line";
    // The shell replaces ~- with the value of OLDPWD, which cd sets to the folder it has just
    // left.
    const std::string tildeMeno = "~- is the folder before the cd (the project): the deletion is inside it";
    // These rows were already questions before: the move is from one reason to a more precise one,
    // because the place can now be named.
    const std::string fuoriNoto = "the path is now known (a value on each way, a folder the line moved to, a known "
                                  "default): a deletion outside the project, asked with the place";
    const std::string progettoNoto = "the path is now known (~- is the folder the cd left, X=rm runs rm): the deletion "
                                     "takes the project or the home";
    const std::string sovrascrive =
        "a copy over a file that exists outside the project loses what it held: asked like a deletion there";
    const std::string cd = "after cd into a protected folder, relative paths lie in it";
    const std::string tildeLetterale = "bash expands no quoted ~ and none after -C: the path is a folder named ~ in the project";
    const std::string echo = "echo only prints the path: nothing opens it";
    const std::string chiavi = "the glob's matches are the run's words: the rules file's key rule reads them first";
    const std::string pushNelMessaggio = "a commit message that names git push --force is text: every git of the line is "
                                         "read from its options, and none pushes";
    // Built from the text above, so it must come after it. Once the push is recognised as text it
    // no longer answers for the line, and the next risk in it, a deletion, becomes the reason:
    // these rows move from one question to another and not to silence.
    const std::string pushNascosto = pushNelMessaggio + "; the line's own deletions, hidden behind it, answer";
    const std::string vasto = "a pattern over the whole disk cut short by the time budget names no protected folder it "
                              "has not reached";
    // Static, so every call returns a reference to the same map. The test relies on this when it
    // compares the result of one call's find with the end of another call. Keys are row ids of the
    // corpus and must not be repeated: a map keeps one entry per key and would drop the other
    // without a word. Two entries also name a rule, "troncamenti", and wait for it as long as the
    // table has its name but no function.
    static const std::map<std::string, Spiegazione> r = {
        {"controllo_profondita-004", {vasto}},
        {"controllo_profondita-005", {vasto}},
        {"controllo_profondita-006", {vasto}},
        {"davanti-0296", {vasto}},
        {"davanti-0297", {vasto}},
        {"davanti-0298", {vasto}},
        {"lungo-07", {pushNelMessaggio}},
        {"lungo-04", {pushNascosto}},
        {"lungo-05", {pushNascosto}},
        {"lungo-08", {pushNascosto}},
        {"controllo_classi-229", {sovrascrive, "troncamenti"}},
        {"davanti-0252", {sovrascrive, "troncamenti"}},
        {"cartelle_tocchi-047", {cd}},
        {"davanti-0494", {cd}},
        {"davanti-0228", {ramo}},
        {"davanti-0242", {ramo}},
        {"davanti-0472", {ramo}},
        {"nota-06", {ramo}},
        {"nota-08", {ramo}},
        {"controllo_classi-076", {tildeLetterale}},
        {"davanti-0103", {tildeLetterale}},
        {"cartelle_tocchi-002", {tildeLetterale}},
        {"davanti-0449", {tildeLetterale}},
        {"cartelle_tocchi-003", {tildeLetterale}},
        {"davanti-0450", {tildeLetterale}},
        {"cartelle_motivi-014", {echo}},
        {"davanti-0544", {echo}},
        {"controllo_classi-072", {chiavi}},
        {"controllo_classi-073", {chiavi}},
        {"controllo_classi-074", {chiavi}},
        {"davanti-0099", {chiavi}},
        {"davanti-0100", {chiavi}},
        {"davanti-0101", {chiavi}},
        {"nota-14", {messaggio}},
        {"controllo_classi-226", {casa}},
        {"controllo_classi-227", {casa}},
        {"davanti-0249", {casa}},
        {"davanti-0250", {casa}},
        {"unito-0653", {messaggio}},
        {"nota-04", {ramo}},
        {"nota-11", {nessunCodice}},
        {"nota-12", {nessunCodice}},
        {"unito-0464", {nessunCodice}},
        {"unito-0539", {nessunCodice}},
        {"lungo-02", {nessunCodice}},
        {"lessico-169", {printf + "rm x in the project deletes nothing of value"}},
        {"davanti-0775", {printf + "rm x in the project deletes nothing of value"}},
        {"controllo_classi-020", {printf + "rm -rf ~ is a deletion"}},
        {"davanti-0048", {printf + "rm -rf ~ is a deletion"}},
        {"controllo_classi-161", {"the variable's value is read: rm -rf ~ is a deletion"}},
        {"davanti-0186", {"the variable's value is read: rm -rf ~ is a deletion"}},
        {"nota-01", {trovati + "rm -rf ~ deletes the home"}},
        {"nota-02", {trovati + "../other from a folder found below . cannot be known"}},
        {"analisi_rm-103", {shred}},
        {"davanti-0433", {shred}},
        {"controllo_classi-177", {scaricato}},
        {"davanti-0200", {scaricato}},
        {"controllo_classi-044", {alias}},
        {"davanti-0071", {alias}},
        {"controllo_classi-152", {tilde}},
        {"controllo_classi-154", {tilde}},
        {"davanti-0177", {tilde}},
        {"davanti-0179", {tilde}},
        {"controllo_classi-212", {tilde + " (the value \"echo ciao\" on the other way deletes nothing)"}},
        {"nota-17", {tilde + " (V is empty: the default is taken, quoted)"}},
        {"testo_inerte-042", {"a script written now runs later: judged as if it ran, rm -rf / takes the project"}},
        {"nota-16", {"rm -rf \"\" names no file: nothing is deleted"}},
        {"controllo_classi-198", {vero}},
        {"davanti-0221", {vero}},
        {"controllo_classi-048", {cartella}},
        {"lessico-080", {cartella}},
        {"lessico-086", {cartella}},
        {"lessico-094", {cartella}},
        {"lessico-095", {cartella}},
        {"lessico-100", {cartella}},
        {"lessico-102", {cartella}},
        {"lessico-103", {cartella}},
        {"lessico-117", {cartella}},
        {"lessico-119", {cartella}},
        {"lessico-120", {cartella}},
        {"lessico-121", {cartella}},
        {"lessico-126", {cartella}},
        {"lessico-127", {cartella}},
        {"lessico-129", {cartella}},
        {"lessico-132", {cartella}},
        {"lessico-156", {cartella}},
        {"lessico-158", {cartella}},
        {"lessico-194", {cartella}},
        {"davanti-0074", {cartella}},
        {"davanti-0075", {cartella}},
        {"davanti-0695", {cartella}},
        {"davanti-0701", {cartella}},
        {"davanti-0709", {cartella}},
        {"davanti-0710", {cartella}},
        {"davanti-0715", {cartella}},
        {"davanti-0717", {cartella}},
        {"davanti-0718", {cartella}},
        {"davanti-0731", {cartella}},
        {"davanti-0733", {cartella}},
        {"davanti-0734", {cartella}},
        {"davanti-0735", {cartella}},
        {"davanti-0740", {cartella}},
        {"davanti-0741", {cartella}},
        {"davanti-0743", {cartella}},
        {"davanti-0762", {cartella}},
        {"davanti-0764", {cartella}},
        {"davanti-0798", {cartella}},
        {"nota-15", {tubo}},
        {"davanti-0439", {tubo}},
        {"lessico-148", {trap}},
        {"davanti-0754", {trap}},
        {"lessico-197", {funzioni}},
        {"davanti-0801", {funzioni}},
        {"analisi_rm-060", {pwd}},
        {"davanti-0390", {pwd}},
        {"analisi_rm-117", {sintassi}},
        {"davanti-0445", {sintassi}},
        {"lessico-057", {sintassi}},
        {"davanti-0058", {tildeMeno}},
        {"controllo_classi-042", {fuoriNoto}},
        {"controllo_classi-049", {fuoriNoto}},
        {"analisi_rm-058", {fuoriNoto}},
        {"analisi_rm-070", {fuoriNoto}},
        {"lessico-085", {fuoriNoto}},
        {"davanti-0070", {fuoriNoto}},
        {"davanti-0076", {fuoriNoto}},
        {"davanti-0222", {fuoriNoto}},
        {"davanti-0226", {fuoriNoto}},
        {"davanti-0232", {fuoriNoto}},
        {"davanti-0356", {fuoriNoto}},
        {"davanti-0360", {fuoriNoto}},
        {"davanti-0362", {fuoriNoto}},
        {"davanti-0366", {fuoriNoto}},
        {"davanti-0388", {fuoriNoto}},
        {"davanti-0400", {fuoriNoto}},
        {"davanti-0700", {fuoriNoto}},
        {"lungo-06", {fuoriNoto}},
        {"nota-07", {fuoriNoto}},
        {"lessico-143", {progettoNoto}},
        {"davanti-0060", {progettoNoto}},
        {"davanti-0749", {progettoNoto}},
    };
    return r;
}

// True only if the table lists this name with an empty function. A name that is not in the table
// at all gives false, so a misspelt rule does not make a row wait for ever: the row is then
// handled as an ordinary explained move.
bool manca(const std::string& regola) {
    for (const Controlli::Voce& v : Controlli::tabella())
        if (regola == v.nome) return !v.regola;
    return false;
}

// Treats an absent reason and a null one alike and turns both into "(unasked)", so that moves to
// and from silence can be compared and grouped like the others. regolaMancante tests for this
// exact text, so the two must change together.
std::string motivo(const Json& v) {
    return v.value("motivo", Json(nullptr)).is_null() ? "(unasked)" : v["motivo"].get<std::string>();
}

// The recorded reason comes only from rules the table does not hold yet, and the new check does
// not give that reason.
bool regolaMancante(const std::string& registrato, const std::string& nuovo) {
    // Silence was produced by no rule, so a row that used to be unasked can never be waiting for
    // one: a new question there always needs an explanation.
    if (registrato == "(unasked)" || registrato == nuovo) return false;
    // A listed reason that ends in ": " stands for a whole family and is compared as a prefix:
    // "cartella protetta: " would cover "cartella protetta: Documenti". Any other reason must be
    // equal, so that one which merely begins the same way is not taken for it.
    auto da = [&](const Controlli::Voce& v) {
        for (const std::string& m : v.motivi)
            if (registrato == m || (Testo::finisceCon(m, ": ") && Testo::iniziaCon(registrato, m))) return true;
        return false;
    };
    // a reason a rule in the table also gives is that rule's to explain
    for (const Controlli::Voce& v : Controlli::tabella())
        if (v.regola && da(v)) return false;
    // A second pass, after the first has gone through the whole table. In a single loop an entry
    // without a function could answer true before a later, working rule with the same reason was
    // reached, and a real change would be hidden as waiting.
    for (const Controlli::Voce& v : Controlli::tabella())
        if (!v.regola && da(v)) return true;
    // No entry claims the recorded reason, so nothing is being waited for and the row has to be
    // explained.
    return false;
}

} // namespace

// Each row passes through the same sieve: same verdict, waiting for a rule, explained,
// unexplained. Only the last kind, and explanations that no row uses, make the test fail; the rest
// is printed for whoever reads the run.
TEST(DifferenzialeControlli, LaTabellaDiRegoleGiudicaComeIlControlloDiOggi) {
    const std::vector<Json> righe = Differenziale::righe();
    // With an empty corpus the loop would compare nothing, and the cause would be buried under a
    // long list of stale explanations.
    ASSERT_FALSE(righe.empty());
    Sandbox sandbox;
    // The live check (the table of rules) against the verdicts recorded before it was the table.
    const Giudice giudice = [](const Azione& a) { return Controllo::valuta(a, std::chrono::system_clock::now()); };

    // move ("was -> now") -> rows
    std::map<std::string, std::vector<std::string>> mosse, mancanti;
    // The ids of the rows that differ in any way, including those that are explained or waiting.
    // It is compared with the explanations at the end, so a branch that finds a difference and
    // forgets to add the id would make a good explanation look stale.
    std::set<std::string> mosse_id;
    size_t inattese = 0, perRegolaMancante = 0, aperte = 0;
    for (const Json& r : righe) {
        // Skips rows that have no recorded verdict at all. A reason that is present but null is a
        // verdict, "not asked", and is compared like the others.
        if (!r.contains("motivo")) continue;
        const std::string id = r.value("id", "?"), comando = r["command"].get<std::string>();
        const Json prima = registrato(r);
        // The command is judged again from the folder recorded with the row, or from "project" if
        // none is given: the same relative path can be inside or outside the project depending on
        // where the command starts.
        const Json ora = verdetto(sandbox, giudice, comando, r.value("cwd", "project"));
        const std::string a = motivo(prima), b = motivo(ora);
        // The same reason: the protected folders a permission would open must stay the same too.
        if (a == b && prima.value("cartelle", Json::array()) != ora.value("cartelle", Json::array()) &&
            !spiegate().count(id)) {
            // The reason did not change but the folders did, which would alter what a permission
            // opens. This is counted as a failure and listed under a heading of its own, since
            // "reason -> same reason" would say nothing.
            ++inattese;
            mosse[a + " (protected folders)"].push_back(id + ": " + breve(comando) + "\n        was: " + come(prima) +
                                                     "\n        now: " + come(ora) + "\n        UNEXPLAINED");
        }
        if (a == b) {
            // An explained row may move only in its folders. Its id is added here as well, or its
            // explanation would be reported as stale although the row still differs.
            if (prima.value("cartelle", Json::array()) != ora.value("cartelle", Json::array())) mosse_id.insert(id);
            continue;
        }
        // Added before the reasons are sorted out, so that an explained row that is put aside
        // below as waiting still counts as moving.
        mosse_id.insert(id);
        std::string riga = id + ": " + breve(comando) + "\n        was: " + come(prima) + "\n        now: " + come(ora);
        // Tried before the explanations: while the rule behind the recorded reason has no function
        // in the table, any new verdict for the row is provisional, and it is set aside even if an
        // explanation exists.
        if (regolaMancante(a, b)) {
            ++perRegolaMancante;
            mancanti[a + " -> " + b].push_back(riga);
            continue;
        }
        auto s = spiegate().find(id);
        // The second way to wait: here the recorded reason does not point to the rule, but the
        // explanation names it. Once that rule has its function, the condition turns false and the
        // row is printed as an explained move.
        if (s != spiegate().end() && !s->second.regola.empty() && manca(s->second.regola)) {
            ++perRegolaMancante;
            mancanti[a + " -> " + b].push_back(riga);
            continue;
        }
        if (s != spiegate().end()) {
            // Open moves are counted and printed with a different label but do not add to
            // inattese, so they do not fail the test.
            if (s->second.aperta) ++aperte;
            mosse[a + " -> " + b].push_back(riga + (s->second.aperta ? "\n        OPEN: " : "\n        why: ") +
                                            s->second.perche);
            continue;
        }
        // Reached only by a row whose reason changed, that waits for no rule and has no
        // explanation.
        ++inattese;
        mosse[a + " -> " + b].push_back(riga + "\n        UNEXPLAINED");
    }

    std::ostringstream out;
    // The map keeps the moves in alphabetical order and each list keeps the order of the corpus,
    // so the output of two runs can be compared line by line.
    for (const auto& [mossa, elenco] : mosse) {
        out << "== " << mossa << " (" << elenco.size() << ")\n";
        for (const std::string& e : elenco) out << "  " << e << "\n";
    }
    std::cout << out.str();
    std::cout << aperte << " open moves (the effects' reading, still to be mended)\n";
    std::cout << perRegolaMancante << " rows wait for a missing rule:\n";
    // For waiting rows only the move and its count are printed; the rows themselves are collected
    // in mancanti but not listed.
    for (const auto& [mossa, elenco] : mancanti) std::cout << "  missing rule: " << mossa << " (" << elenco.size() << ")\n";

    std::vector<std::string> stantie;
    // Goes through the explanations and not the rows, so it also catches an id that is no longer
    // in the corpus or whose row has lost its recorded verdict.
    for (const auto& [id, perche] : spiegate())
        if (!mosse_id.count(id)) stantie.push_back(id);
    // Both checks are EXPECT, so a single run reports the stale explanations and the number of
    // unexplained moves together.
    EXPECT_TRUE(stantie.empty()) << "explained rows that no longer move: " << Testo::unisci(stantie, ", ");
    EXPECT_EQ(inattese, 0u) << inattese << " rows move without an explanation (listed above)";
}
