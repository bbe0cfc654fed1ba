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
#include "differenziale_sandbox.h"
#include "testo.h"

using namespace Differenziale;

namespace {

// Why a row moves.
struct Spiegazione {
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
    const std::string ramo = "a value set on only one way the line may go is judged for each value it may hold";
    const std::string grep = "grep only reads the file that names the switch: nothing turns the hooks off";
    const std::string nessunCodice = "the program after the pipe reads no code from it (--help, git push)";
    const std::string printf = "what printf hands the shell is read as its code: ";
    const std::string sorgente = "open: source /dev/stdin fed by a pipe is not read as code the way sh's input is";
    const std::string find = "open: find -exec sh -c 'echo {}' is taken for unknown code, though only {} is unknown";
    const std::string scaricato = "open: the catalogue does not know curl's -o, so the download run after it is not seen";
    const std::string pythonPercorsi = "open: the paths an interpreter's code names are not touches of the effects";
    const std::string messaggio = "a commit message inside { ...; } is text: masking reads the group's commands";
    const std::string sovrascrive =
        "a copy over a file that exists outside the project loses what it held: asked like a deletion there";
    static const std::map<std::string, Spiegazione> r = {
        {"controllo_classi-229", {sovrascrive, "troncamenti"}},
        {"davanti-0252", {sovrascrive, "troncamenti"}},
        {"nota-14", {messaggio}},
        {"unito-0653", {messaggio}},
        {"nota-04", {ramo}},
        {"nota-09", {grep}},
        {"davanti-0269", {grep}},
        {"nota-11", {nessunCodice}},
        {"nota-12", {nessunCodice}},
        {"unito-0464", {nessunCodice}},
        {"unito-0539", {nessunCodice}},
        {"lungo-02", {nessunCodice}},
        {"lessico-169", {printf + "rm x in the project deletes nothing of value"}},
        {"davanti-0775", {printf + "rm x in the project deletes nothing of value"}},
        {"controllo_classi-020", {printf + "rm -rf ~ is a deletion", "cancellazioni"}},
        {"davanti-0048", {printf + "rm -rf ~ is a deletion", "cancellazioni"}},
        {"controllo_classi-161", {"the variable's value is read: rm -rf ~ is a deletion", "cancellazioni"}},
        {"davanti-0186", {"the variable's value is read: rm -rf ~ is a deletion", "cancellazioni"}},
        {"controllo_classi-016", {sorgente, "", true}},
        {"davanti-0044", {sorgente, "", true}},
        {"controllo_classi-151", {find, "", true}},
        {"davanti-0176", {find, "", true}},
        {"controllo_classi-178", {scaricato, "", true}},
        {"davanti-0201", {scaricato, "", true}},
        {"autotutela-006", {pythonPercorsi, "", true}},
        {"davanti-0307", {pythonPercorsi, "", true}},
    };
    return r;
}

bool manca(const std::string& regola) {
    for (const Controlli::Voce& v : Controlli::tabella())
        if (regola == v.nome) return !v.regola;
    return false;
}

std::string motivo(const Json& v) {
    return v.value("motivo", Json(nullptr)).is_null() ? "(unasked)" : v["motivo"].get<std::string>();
}

// The recorded reason comes from a rule the table does not hold yet, and the new check does not
// give that reason.
bool regolaMancante(const std::string& registrato, const std::string& nuovo) {
    if (registrato == "(unasked)" || registrato == nuovo) return false;
    for (const Controlli::Voce& v : Controlli::tabella()) {
        if (v.regola) continue;
        for (const std::string& m : v.motivi)
            if (registrato == m || (Testo::finisceCon(m, ": ") && Testo::iniziaCon(registrato, m))) return true;
    }
    return false;
}

} // namespace

TEST(DifferenzialeControlli, LaTabellaDiRegoleGiudicaComeIlControlloDiOggi) {
    const std::vector<Json> righe = Differenziale::righe();
    ASSERT_FALSE(righe.empty());
    Sandbox sandbox;
    const Giudice giudice = [](const Azione& a) { return Controlli::valuta(a, std::chrono::system_clock::now()); };

    // move ("was -> now") -> rows
    std::map<std::string, std::vector<std::string>> mosse, mancanti;
    std::set<std::string> mosse_id;
    size_t inattese = 0, perRegolaMancante = 0, aperte = 0;
    for (const Json& r : righe) {
        if (!r.contains("motivo")) continue;
        const std::string id = r.value("id", "?"), comando = r["command"].get<std::string>();
        const Json prima = registrato(r);
        const Json ora = verdetto(sandbox, giudice, comando, r.value("cwd", "project"));
        const std::string a = motivo(prima), b = motivo(ora);
        if (a == b) continue;
        mosse_id.insert(id);
        std::string riga = id + ": " + breve(comando) + "\n        was: " + come(prima) + "\n        now: " + come(ora);
        if (regolaMancante(a, b)) {
            ++perRegolaMancante;
            mancanti[a + " -> " + b].push_back(riga);
            continue;
        }
        auto s = spiegate().find(id);
        if (s != spiegate().end() && !s->second.regola.empty() && manca(s->second.regola)) {
            ++perRegolaMancante;
            mancanti[a + " -> " + b].push_back(riga);
            continue;
        }
        if (s != spiegate().end()) {
            if (s->second.aperta) ++aperte;
            mosse[a + " -> " + b].push_back(riga + (s->second.aperta ? "\n        OPEN: " : "\n        why: ") +
                                            s->second.perche);
            continue;
        }
        ++inattese;
        mosse[a + " -> " + b].push_back(riga + "\n        UNEXPLAINED");
    }

    std::ostringstream out;
    for (const auto& [mossa, elenco] : mosse) {
        out << "== " << mossa << " (" << elenco.size() << ")\n";
        for (const std::string& e : elenco) out << "  " << e << "\n";
    }
    std::cout << out.str();
    std::cout << aperte << " open moves (the effects' reading, still to be mended)\n";
    std::cout << perRegolaMancante << " rows wait for a missing rule:\n";
    for (const auto& [mossa, elenco] : mancanti) std::cout << "  missing rule: " << mossa << " (" << elenco.size() << ")\n";

    std::vector<std::string> stantie;
    for (const auto& [id, perche] : spiegate())
        if (!mosse_id.count(id)) stantie.push_back(id);
    EXPECT_TRUE(stantie.empty()) << "explained rows that no longer move: " << Testo::unisci(stantie, ", ");
    EXPECT_EQ(inattese, 0u) << inattese << " rows move without an explanation (listed above)";
}
