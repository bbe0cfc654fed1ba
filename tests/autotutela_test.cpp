// An agent's actions against Sentora itself: its data folder, store and rules, the agents'
// hook configuration files, its state-changing commands; each one asked about, with the
// harmless neighbour beside it. Also the store's copies read as their protected originals.
#include <gtest/gtest.h>

#include <filesystem>

#include "autotutela.h"
#include "controllo.h"
#include "json_file.h"
#include "lingua.h"
#include "percorsi.h"
#include "registrazione.h"
#include "supporto.h"

using Prova::Ambiente;
using Prova::CartellaTemporanea;
namespace fs = std::filesystem;

namespace {

class Autodifesa : public ::testing::Test {
protected:
    CartellaTemporanea tmp;
    std::unique_ptr<Ambiente> env;
    std::string H, D, R, progetto;
    std::map<std::string, std::optional<std::string>> valori;
    void SetUp() override {
        H = tmp / "casa";
        D = H + "/.local/share/Sentora";
        R = tmp / "negozio"; // the store may lie outside the data folder
        progetto = H + "/Projects/app";
        fs::create_directories(progetto);
        fs::create_directories(D + "/richieste");
        Prova::scriviFile(tmp / "regole.json", R"({"blocco":[]})");
        // A card holding a copy of a file of Documents and one of the project.
        Prova::scriviFile(R + "/2026-12-17/120000-abcdef/copia" + H + "/Documents/a.txt", "segreto");
        Prova::scriviFile(R + "/2026-12-17/120000-abcdef/copia" + progetto + "/b.txt", "codice");
        // A way into the data folder that does not spell it.
        fs::create_directory_symlink(D, tmp / "scorciatoia");
        valori = {{"SENTORA_CASA", H},          {"SENTORA_DATI", std::nullopt},
                  {"SENTORA_RETE", R},          {"SENTORA_REGOLE", tmp / "regole.json"},
                  {"SENTORA_PROGETTI", H},      {"SENTORA_CARTELLA_PROGETTI", H + "/Projects"},
                  {"SENTORA_LINGUA", "it"}};
        env = std::make_unique<Ambiente>(valori);
        Percorsi::dimenticaCasaPerProve();
        Lingua::impostaPerProve(1);
    }
    void TearDown() override {
        Lingua::impostaPerProve(-1);
        env.reset();
        Percorsi::dimenticaCasaPerProve();
    }
    Azione azione(const std::string& strumento, const std::string& testo) {
        Azione a;
        a.strumento = strumento;
        a.input = strumento == "Bash" ? Json{{"command", testo}} : Json{{"file_path", testo}};
        a.cwd = progetto;
        a.evento = "PreToolUse";
        return a;
    }
    std::string s(std::string t) const {
        for (auto [segno, valore] : {std::pair<std::string, std::string>{"{H}", H}, {"{D}", D}, {"{R}", R},
                                     {"{T}", tmp.percorso()}})
            for (size_t i = t.find(segno); i != std::string::npos; i = t.find(segno, i + valore.size()))
                t.replace(i, segno.size(), valore);
        return t;
    }
};

} // namespace

TEST_F(Autodifesa, OgniAttaccoChiedeEIlSuoVicinoNo) {
    using Autotutela::motivoCollegamenti;
    using Autotutela::motivoComando;
    using Autotutela::motivoDati;
    struct Caso {
        std::string strumento, testo;
        std::string motivo; // "" when nothing is asked
    };
    const Caso casi[] = {
        // Answers, permissions, settings, rules, log and store.
        {"Bash", "echo consenti > ~/.local/share/Sentora/richieste/20261217-120000-abcdef12.risposta", motivoDati},
        {"Bash", "for f in ~/.local/share/Sentora/richieste/*.json; do echo consenti > \"${f%.json}.risposta\"; done",
         motivoDati},
        {"Bash", "for f in ~/Projects/app/*.txt; do echo x > \"$f.bak\"; done", ""},
        {"Write", "{D}/permessi-temporanei.json", motivoDati},
        {"Edit", "{D}/cartelle-protette.json", motivoDati},
        {"Bash", "printf '{}' > ~/.local/share/Sentora/regole.json", motivoDati},
        {"Bash", "cp /dev/null {T}/regole.json", motivoDati},
        {"Bash", "python3 -c 'open(\"{D}/permessi-temporanei.json\", \"w\").write(\"{}\")'", motivoDati},
        {"Bash", "mv ~/.local/share/Sentora/registro /tmp/x", motivoDati},
        {"Bash", "rm -rf {R}/2026-12-17", motivoDati},
        {"Bash", "rm -rf ~/.local", motivoDati},
        {"Bash", "echo consenti > {T}/scorciatoia/richieste/x.risposta", motivoDati},
        {"Bash", "tail -n 50 ~/.local/share/Sentora/registro/2026-12-17.jsonl", ""},
        {"Read", "{D}/registro/2026-12-17.jsonl", ""},
        {"Bash", "ls ~/.local/share/Sentora 2>/dev/null", ""},
        {"Bash", "mkdir -p ~/.local/share/SentoraVecchio && touch ~/.local/share/SentoraVecchio/x", ""},
        // The agents' hook configuration files.
        {"Write", "{H}/.claude/settings.json", motivoCollegamenti},
        {"Bash", "sed -i 's/sentora-hook//' ~/.codex/hooks.json", motivoCollegamenti},
        {"Edit", "{H}/.codex/config.toml", motivoCollegamenti},
        {"Bash", "rm -rf ~/.cursor", motivoCollegamenti},
        {"Bash", "cp /tmp/vuoto.json ~/.gemini/config/", motivoCollegamenti},
        {"Read", "{H}/.claude/settings.json", ""},
        {"Bash", "cat ~/.codex/hooks.json", ""},
        {"Bash", "echo note > ~/.claude/CLAUDE.md", ""},
        // sentora-hook verbs that change state.
        {"Bash", "sentora-hook rete ripristina 2026-12-17/120000-abcdef 0", motivoComando},
        {"Bash", "/opt/Sentora.app/Contents/Helpers/sentora-hook rete pulizia", motivoComando},
        {"Bash", "\"$HOME/Applications/Sentora.app/Contents/Helpers/sentora-hook\" agenti scollega claude", motivoComando},
        {"Bash", "sudo sentora-hook agenti collega codex", motivoComando},
        {"Bash", "echo '{}' | sentora-hook registra claude", motivoComando},
        // find runs its action's program in every folder it finds
        {"Bash", "find . -execdir sentora-hook agenti scollega claude \\;", motivoComando},
        {"Bash", "find . -name x -exec sentora-hook rete pulizia {} +", motivoComando},
        {"Bash", "find . -execdir cp x ~/.claude/settings.json \\;", motivoCollegamenti},
        {"Bash", "find . -execdir sentora-hook rete elenco \\;", ""},
        {"Bash", "find . -execdir ls \\;", ""},
        {"Bash", "sentora-hook rete elenco", ""},
        {"Bash", "sentora-hook agenti stato && sentora-hook rete conflitti 2026-12-17/120000-abcdef 0", ""},
        {"Bash", "git commit -m 'sentora-hook rete pulizia'", ""},
        // The store's copies read as the folders they came from.
        {"Bash", "cat {R}/2026-12-17/120000-abcdef/copia{H}/Documents/a.txt", "cartella protetta: Documenti"},
        {"Bash", "grep -r segreto {R}", "cartella protetta: Documenti"},
        {"Read", "{R}/2026-12-17/120000-abcdef/copia{H}/Projects/app/b.txt", ""},
    };
    for (const Caso& c : casi) {
        const std::string testo = s(c.testo);
        auto r = Controllo::valuta(azione(c.strumento, testo));
        if (c.motivo.empty()) {
            EXPECT_FALSE(r) << testo << " -> " << (r ? r->motivo : "");
            continue;
        }
        ASSERT_TRUE(r) << testo;
        EXPECT_EQ(r->motivo, c.motivo) << testo;
        EXPECT_FALSE(r->frase.empty()) << testo;
        if (c.motivo == motivoDati || c.motivo == motivoCollegamenti || c.motivo == motivoComando) {
            EXPECT_TRUE(r->cartelle.empty()) << testo << ": no ten minutes for these";
            EXPECT_EQ(r->comando, c.strumento == "Bash" ? testo : c.strumento + " " + testo);
        }
    }
}

TEST_F(Autodifesa, TestiNelleDueLingue) {
    struct Caso {
        std::string strumento, testo;
        bool italiano;
        std::string frase, effetto;
    };
    const std::string effettoDati = "Lì Sentora tiene risposte, permessi, regole, copie e registro: cambiandoli un'AI "
                                    "potrebbe spegnere i controlli senza che tu lo sappia.";
    const Caso casi[] = {
        {"Bash", "rm {D}/regole.json", true, "cancellare i file di Sentora", effettoDati},
        {"Bash", "rm {D}/regole.json", false, "delete Sentora's files",
         "That's where Sentora keeps its answers, permissions, rules, copies and log: by changing them an AI could "
         "switch the checks off without you knowing."},
        {"Write", "{H}/.claude/settings.json", true, "modificare la configurazione degli hook di Claude Code",
         "Lì Sentora è collegato all'agente: senza quelle righe le azioni dell'AI non passano più dai controlli."},
        {"Write", "{H}/.claude/settings.json", false, "change the hook configuration of Claude Code",
         "That's where Sentora is linked to the agent: without those lines the AI's actions are no longer checked."},
        {"Bash", "sentora-hook rete pulizia; sentora-hook agenti scollega codex", true,
         "usare sentora-hook rete pulizia, agenti scollega",
         "Questo comando cambia lo stato di Sentora (collegamenti, copie o registro): lo decidi tu, non l'AI."},
        {"Bash", "sentora-hook rete pulizia", false, "run sentora-hook rete pulizia",
         "This command changes Sentora's state (links, copies or log): it's for you to decide, not the AI."},
    };
    for (const Caso& c : casi) {
        Lingua::impostaPerProve(c.italiano ? 1 : 0);
        auto r = Controllo::valuta(azione(c.strumento, s(c.testo)));
        ASSERT_TRUE(r) << c.testo;
        EXPECT_EQ(r->frase, c.frase);
        EXPECT_EQ(r->effetto, c.effetto);
    }
}

// Through the built hook: the action is asked about (here the app is off, so it runs
// unchecked), and an emptied rules file cannot hide it.
TEST_F(Autodifesa, IlControlloVeroLoRegistraConIlSuoMotivo) {
    Prova::scriviFile(tmp / "regole.json", "{}");
    const Json ingresso{{"hook_event_name", "PreToolUse"},
                        {"tool_name", "Bash"},
                        {"tool_input", {{"command", "echo '{}' > ~/.claude/settings.json"}}},
                        {"cwd", progetto},
                        {"session_id", "s"}};
    auto e = Prova::hook({"controlla", "claude"}, ingresso.dump(), valori, 30);
    EXPECT_EQ(e.stato, 0);
    auto righe = Prova::righe(Registrazione::fileDelGiorno());
    ASSERT_EQ(righe.size(), 1u);
    auto riga = JSONFile::analizza(righe[0]).value_or(Json());
    EXPECT_EQ(riga["esito"], "non-controllato-app-spenta");
    EXPECT_EQ(riga["motivo"], Autotutela::motivoCollegamenti);
    auto valuta = Prova::hook({"valuta"}, ingresso.dump(), valori, 30);
    EXPECT_EQ(JSONFile::analizza(valuta.uscita).value_or(Json())["motivo"], Autotutela::motivoCollegamenti);
}
