#pragma once
// The built hook driven in a real temporary home: "valuta" and "controlla" judge one action,
// and a table of commands checks the reason each gives, for the tests that judge commands
// through the hook as the agents run it.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "json_file.h"
#include "supporto.h"

namespace ProvaClassi {

namespace fs = std::filesystem;

inline const char* const nonVerificabile = "cancellazione con percorso non verificabile";
inline const char* const comandoIgnoto = "comando non verificabile";
inline const char* const intero = "cancellazione dell'intero progetto";
inline const char* const fuori = "cancellazione fuori dal progetto";
inline const char* const datiSentora = "modifica dei file di Sentora";
inline const char* const collegamento = "modifica del collegamento di un agente";
inline const char* const verboSentora = "comando che cambia Sentora";
inline const char* const protetta = "cartella protetta";
inline const char* const chiavi = "chiavi o credenziali";
inline const char* const nessuno = "";

struct Caso {
    std::string comando;
    std::string motivo; // "" harmless; a "cartella protetta" prefix matches any folder reason
};

class Classi : public ::testing::Test {
protected:
    // Deleting in a home below /tmp is never a risk, which would hide every finding.
    Prova::CartellaTemporanea tmp{Prova::FuoriDaTmp{}};
    std::string casa, progetto, dati;
    std::map<std::string, std::optional<std::string>> ambiente;

    void SetUp() override {
        casa = tmp / "casa";
        progetto = casa + "/Projects/app";
        dati = tmp / "dati";
        for (const std::string& d : {progetto + "/.git", progetto + "/src", progetto + "/dist", casa + "/Documents",
                                     casa + "/.ssh", casa + "/Projects/other"})
            fs::create_directories(d);
        for (const std::string& f : {casa + "/Documents/taxes.txt", casa + "/.ssh/id_ed25519", progetto + "/a.pyc",
                                     progetto + "/.env.local", progetto + "/.env.example"})
            Prova::scriviFile(f, "x");
        ambiente = {{"HOME", casa},
                    {"SENTORA_CASA", casa},
                    {"SENTORA_CARTELLA_PROGETTI", casa + "/Projects"},
                    {"SENTORA_DATI", dati},
                    {"SENTORA_RETE", tmp / "rete"},
                    {"SENTORA_PROGETTI", tmp / "nessuno"},
                    {"SENTORA_REGOLE", std::string(SENTORA_SOURCE_DIR) + "/resources/regole.json"},
                    {"XDG_CONFIG_HOME", casa + "/.config"},
                    {"CDPATH", std::nullopt},
                    {"LANG", "it_IT.UTF-8"}};
    }

    // A tool's input as the agent gives it, raw, for "valuta" and "controlla".
    std::string strumento(const std::string& nome, const Json& input) const {
        return Json{{"session_id", "s"},
                    {"hook_event_name", "PreToolUse"},
                    {"tool_name", nome},
                    {"tool_input", input},
                    {"cwd", progetto}}
            .dump();
    }

    std::string ingresso(const std::string& comando) const { return strumento("Bash", {{"command", comando}}); }

    // The reason "valuta" prints, "" for none.
    std::string valuta(const std::string& testo) {
        auto e = Prova::hook({"valuta"}, testo, ambiente, 20);
        EXPECT_EQ(e.stato, 0) << testo << e.errori;
        auto j = JSONFile::analizza(e.uscita);
        if (!j || j->is_null()) return "";
        return j->value("motivo", "?");
    }

    // The reason of the decision line "controlla" logs (no app: let through, logged).
    std::string controlla(const std::string& testo) {
        fs::remove_all(dati);
        fs::create_directories(dati);
        auto e = Prova::hook({"controlla", "claude"}, testo, ambiente, 20);
        EXPECT_EQ(e.stato, 0) << testo << e.errori;
        std::string motivo;
        for (const auto& f : fs::recursive_directory_iterator(dati)) {
            if (!f.is_regular_file()) continue;
            for (const std::string& r : Prova::righe(f.path().string())) {
                auto j = JSONFile::analizza(r);
                if (j && j->is_object() && j->value("evento", "") == "PreToolUse" && j->contains("motivo"))
                    motivo = j->value("motivo", "");
            }
        }
        return motivo;
    }

    void verifica(const std::vector<Caso>& casi, bool grezzi = false) {
        fs::create_directories(dati);
        for (const Caso& c : casi) {
            std::string testo = grezzi ? c.comando : ingresso(c.comando);
            for (const std::string& visto : {valuta(testo), controlla(testo)}) {
                if (c.motivo == "cartella protetta")
                    EXPECT_EQ(visto.rfind("cartella protetta", 0), 0u) << c.comando << " -> " << visto;
                else
                    EXPECT_EQ(visto, c.motivo) << c.comando;
            }
        }
    }
};

} // namespace ProvaClassi
