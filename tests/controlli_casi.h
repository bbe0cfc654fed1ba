#pragma once
// The check's table judged case by case in the sandbox home of the differential tables ({H}
// home, {D} Sentora's data folder, {W} the project): each case names the table's rule that
// answers, or none, and the reason and targets it must give.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "controlli.h"
#include "differenziale_sandbox.h"

namespace Differenziale {

struct Caso {
    std::string comando;   // a Bash command, or "<Tool> <path>" for a file tool
    const char* regola;    // the table's rule that answers; nullptr: nothing asked
    std::string motivo = "";  // the reason, when it is not the rule's only one
    std::vector<std::string> bersagli = {}; // targets expected among the risk's (placeholders kept)
};

class Controlli_ : public ::testing::Test {
protected:
    Sandbox s;

    Azione azione(const std::string& comando) const {
        Azione a;
        a.cwd = s.cartella("project");
        a.evento = "PreToolUse";
        for (const char* strumento : {"Read ", "Write ", "Edit ", "MultiEdit ", "apply_patch "})
            if (comando.rfind(strumento, 0) == 0) {
                a.strumento = std::string(strumento, std::string_view(strumento).size() - 1);
                const std::string resto = s.comando(comando.substr(a.strumento.size() + 1));
                // a JSON object is the tool's whole input; anything else its one path
                a.input = resto.rfind('{', 0) == 0 ? Json::parse(resto) : Json{{"file_path", resto}};
                return a;
            }
        a.strumento = "Bash";
        a.input = Json{{"command", s.comando(comando)}};
        return a;
    }

    void verifica(const std::vector<Caso>& casi) {
        for (const Caso& c : casi) {
            SCOPED_TRACE(c.comando);
            const Controlli::Lettura l = Controlli::leggi(azione(c.comando), std::chrono::system_clock::now());
            const Controlli::Giudizio g = Controlli::giudica(l.effetti, l.contesto);
            if (!c.regola) {
                EXPECT_FALSE(g.rischio) << "asked by " << g.voce->nome << ": " << g.rischio->motivo << "\n"
                                        << Effetti::descrivi(l.effetti);
                continue;
            }
            if (!g.rischio) {
                ADD_FAILURE() << "not asked; effects:\n" << Effetti::descrivi(l.effetti);
                continue;
            }
            EXPECT_STREQ(g.voce->nome, c.regola) << g.rischio->motivo;
            if (!c.motivo.empty()) {
                EXPECT_EQ(g.rischio->motivo, c.motivo);
            } else if (g.voce->motivi.size() == 1) {
                EXPECT_EQ(g.rischio->motivo, g.voce->motivi[0]);
            }
            for (const std::string& b : c.bersagli) {
                bool trovato = false;
                for (const std::string& x : g.rischio->bersagli) trovato = trovato || s.registrato(x) == b;
                EXPECT_TRUE(trovato) << "target " << b << " missing";
            }
            // The request shows the action as the agent gave it.
            EXPECT_EQ(g.rischio->comando.empty(), false);
        }
    }
};

} // namespace Differenziale
