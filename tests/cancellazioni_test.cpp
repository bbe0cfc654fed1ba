// The deletion rule over the effects: each dangerous form beside its harmless neighbour,
// with the forms the text reader let through (a link in the middle of a path, a link under
// the temporary folder pointing out, find -exec's fixed operands, a folder change it could
// not follow) and those it asked wrongly (rm -rf link, an empty operand).
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "controlli/regole.h"
#include "controllo.h"
#include "effetti.h"
#include "lingua.h"
#include "percorsi.h"
#include "supporto.h"
#include "tocchi.h"

namespace {

namespace fs = std::filesystem;

struct Caso {
    const char* comando;
    const char* motivo; // "" for none
};

class Cancellazioni : public ::testing::Test {
protected:
    // Deleting in a home below /tmp is never a risk, which would hide every finding.
    Prova::CartellaTemporanea fuori{Prova::FuoriDaTmp{}};
    Prova::CartellaTemporanea tmp; // under the temporary folder
    std::string casa, progetto;
    std::optional<Prova::Ambiente> ambiente;

    void SetUp() override {
        casa = fuori / "casa";
        progetto = casa + "/Projects/app";
        for (const std::string& d : {progetto + "/build", progetto + "/src", casa + "/Projects/other", casa + "/Documents"})
            fs::create_directories(d);
        fs::create_symlink(casa + "/Projects", progetto + "/p");
        fs::create_symlink(casa + "/Projects/other", progetto + "/link");
        fs::create_symlink(casa + "/Projects/other", tmp / "fuori");
        fs::create_symlink(progetto + "/build", tmp / "dentro");
        ambiente.emplace(std::map<std::string, std::optional<std::string>>{
            {"HOME", casa}, {"SENTORA_CASA", casa}, {"SENTORA_CARTELLA_PROGETTI", casa + "/Projects"},
            {"SENTORA_PROGETTI", std::nullopt}, {"CDPATH", std::nullopt}});
        Percorsi::dimenticaCasaPerProve();
        Lingua::impostaPerProve(1);
    }
    void TearDown() override {
        ambiente.reset();
        Percorsi::dimenticaCasaPerProve();
    }

    std::string motivo(std::string comando) {
        for (size_t i = comando.find("@t"); i != std::string::npos; i = comando.find("@t")) comando.replace(i, 2, tmp.percorso());
        Tocchi::Budget budget(Tocchi::durataCheck);
        Controlli::Contesto c;
        c.strumento = "Bash";
        c.cwd = progetto;
        c.radice = Controllo::radice(progetto);
        c.comando = comando;
        auto r = Controlli::Regole::cancellazioni(Effetti::valuta(comando, progetto), c);
        return r ? r->motivo : "";
    }

    void verifica(const std::vector<Caso>& casi) {
        for (const Caso& x : casi) EXPECT_EQ(motivo(x.comando), x.motivo) << x.comando;
    }
};

const std::string fuoriP = Controllo::motivoFuori;
const std::string progettoP = Controllo::motivoProgetto;
const std::string ignotoP = Controllo::motivoNonVerificabile;

TEST_F(Cancellazioni, WhereTheKernelReaches) {
    verifica({
        {"rm -rf build", ""},
        {"rm -rf ~/Projects/other", fuoriP.c_str()},
        {"rm -rf '>' ~/Projects/other", fuoriP.c_str()},
        {"rm -rf build > ~/log.txt", ""},
        {"rm -rf p/other", fuoriP.c_str()},
        {"rm -rf p/app/build", ""},
        {"rm -rf link", ""},
        {"rm -rf link/", fuoriP.c_str()},
        {"rm -rf link/x", fuoriP.c_str()},
        {"rm -rf @t/fuori/", fuoriP.c_str()},
        {"rm -rf @t/fuori", ""},
        {"rm -rf @t/dentro/", ""},
        {"rm -rf @t/x", ""},
        {"ln -s ~/Projects/other o 2>/dev/null; rm -rf o/", fuoriP.c_str()},
        {"rm -rf .", progettoP.c_str()},
        {"rm -rf ../app", progettoP.c_str()},
        {"rm -rf \"\"", ""},
        {"V=; rm -rf \"$V\"", ""},
        {"V=; rm -rf \"${V:-~/Projects/other}\"", ""},
        {"V=; rm -rf ${V:-~/Projects/other}", fuoriP.c_str()},
    });
}

TEST_F(Cancellazioni, FoldersAndValuesNotKnown) {
    verifica({
        {"pushd ~/Documents && rm -rf taxes.txt", fuoriP.c_str()},
        {"pushd src && rm -rf old", ""},
        {"cd \"$X\" && rm -rf build", ignotoP.c_str()},
        {"cd src && rm -rf build", ""},
        {"d=build; d=$(dirname \"$f\"); rm -rf \"$d\"", ignotoP.c_str()},
        {"d=build; rm -rf \"$d\"", ""},
        {"rm -rf build/$(date +%s)", ""},
        {"rm -rf $(ls)", ignotoP.c_str()},
        {"d=\"/tmp/x ~/Projects/other\"; eval rm -rf $d", fuoriP.c_str()},
        {"make && d=~/Projects/other; rm -rf \"$d\"", fuoriP.c_str()},
        {"$(true) rm -rf ~/Projects/other", fuoriP.c_str()},
        {"$X ~/Projects/other", ignotoP.c_str()},
        {"$X build", ""},
    });
}

TEST_F(Cancellazioni, ProgramsThatPickTheirOperands) {
    verifica({
        {"find . -exec rm -rf ~ \\;", progettoP.c_str()},
        {"find . -exec rm -rf ~/Projects/other \\;", fuoriP.c_str()},
        {"find . -name '*.o' -exec rm {} +", ""},
        {"find ~ -exec env rm -rf {} +", ignotoP.c_str()},
        {"find . -maxdepth 0 -execdir rm -rf ../other \\;", ignotoP.c_str()},
        {"find build -name '*.o' -print0 | xargs -0 rm -f", ""},
        {"git ls-files | xargs rm", ignotoP.c_str()},
        {"strace rm -rf ~/Projects/other", fuoriP.c_str()},
        {"strace rm -rf build", ""},
    });
}

} // namespace
