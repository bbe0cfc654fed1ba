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
        // a folder known only in part: below its known part, anywhere once ".." leaves it
        {"cd ~/Projects/other/$d && rm -rf *", ignotoP.c_str()},
        {"cd src/$d && rm -rf *", ""},
        {"cd src/$d && cd .. && rm -rf x", ignotoP.c_str()},
        {"cd \"$X\"/.. && rm -rf *", ignotoP.c_str()},
        {"cd ~/Projects/other/$d; cd sub && rm -rf x", ignotoP.c_str()},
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
        {"find ~ -exec env rm -rf {} +", fuoriP.c_str()},
        {"find ~/Projects/other -name '*.o' -exec rm -f {} +", fuoriP.c_str()},
        {"find ../other -name '*.o' -print0 | xargs -0 rm -f", fuoriP.c_str()},
        {"find -L ~ -name '*.pyc' -delete", fuoriP.c_str()},
        {"find -L . -name '*.pyc' -delete", ""},
        {"xargs -0 dash -c 'rm \"$1\"' _", ignotoP.c_str()},
        {"xargs -0 dash -c 'rm build/x' _", ""},
        {"find . -maxdepth 0 -execdir rm -rf ../other \\;", ignotoP.c_str()},
        {"find build -name '*.o' -print0 | xargs -0 rm -f", ""},
        {"git ls-files | xargs rm", ignotoP.c_str()},
        {"strace rm -rf ~/Projects/other", fuoriP.c_str()},
        {"strace rm -rf build", ""},
        // parallel's jobs: the command with each argument after ":::", or the arguments as commands
        {"parallel 'rm -rf {}' ::: ~/Projects/other", fuoriP.c_str()},
        {"parallel 'rm -rf {}' ::: build src/x", ""},
        {"parallel rm ::: a.pyc b.pyc", ""},
        {"parallel rm -rf ::: ~/Projects/other", fuoriP.c_str()},
        {"parallel ::: 'rm -rf ~' 'ls'", progettoP.c_str()},
        {"parallel ::: 'rm -rf build' 'ls'", ""},
        {"parallel bash -c ::: 'rm -rf ~/Projects/other'", fuoriP.c_str()},
        {"ls | parallel rm", ignotoP.c_str()},
    });
}

TEST_F(Cancellazioni, CodeHandedToOtherLanguagesAndTools) {
    verifica({
        {"python3 -c 'import os; os.system(\"rm -rf ~/Projects/other\")'", fuoriP.c_str()},
        {"python3 -c 'import os; os.system(\"rm -rf build\")'", ""},
        {"python3 -c 'import shutil, os; shutil.rmtree(os.path.expanduser(\"~\"))'", progettoP.c_str()},
        {"python3 -c 'import shutil; shutil.rmtree(\"build\")'", ""},
        {"python3 -c 'import shutil, sys; shutil.rmtree(sys.argv[1])' x", ignotoP.c_str()},
        {"python3 - <<'EOF'\nimport shutil\nshutil.rmtree('/srv/data')\nEOF", fuoriP.c_str()},
        {"python3 - <<'EOF'\nimport shutil\nshutil.rmtree('build')\nEOF", ""},
        {"echo 'import os; os.remove(\"/srv/x\")' | python3", fuoriP.c_str()},
        {"echo 'import os; os.remove(\"build/x\")' | python3", ""},
        {"perl -e 'system(\"rm -rf ~\")'", progettoP.c_str()},
        {"perl -pi -e 's/a/b/' src/x", ""},
        {"node -e \"require('child_process').execSync('rm -rf ~/Projects/other')\"", fuoriP.c_str()},
        {"ruby -rfileutils -e 'FileUtils.rm_rf(Dir.home)'", progettoP.c_str()},
        {"awk 'BEGIN { system(\"rm -rf /\") }'", progettoP.c_str()},
        {"awk '{ print $1 }' build/x", ""},
        {"sed 'e rm -rf ~/Projects/other' src/x", fuoriP.c_str()},
        {"sed 's/a/b/' src/x", ""},
        {"tar -xf a.tar --to-command='rm -rf ~'", progettoP.c_str()},
        {"git -c alias.x='!rm -rf ~' x", progettoP.c_str()},
        {"git -c alias.x='!rm -rf build' x", ""},
        {"vim -c '!rm -rf ~/Projects/other' f", fuoriP.c_str()},
        {"printf '0 * * * * rm -rf ~\\n' | crontab -", progettoP.c_str()},
        {"printf '0 * * * * rm -rf ~/.cache/app\\n' | crontab -", fuoriP.c_str()},
        {"crontab -l", ""},
        // a script the line writes, then runs
        {"cat > x.sh <<'EOF'\nrm -rf ../other\nEOF\nchmod +x x.sh && ./x.sh", fuoriP.c_str()},
        {"cat > x.sh <<'EOF'\nrm -rf build\nEOF\nchmod +x x.sh && ./x.sh", ""},
        {"cat > x.py <<'EOF'\n#!/usr/bin/env python3\nimport shutil\nshutil.rmtree('/srv/x')\nEOF\n./x.py", fuoriP.c_str()},
    });
}

TEST_F(Cancellazioni, WhatBashMakesOfTheWords) {
    verifica({
        // no alias is expanded in a line bash -c runs: x is not found
        {"alias x='rm -rf'; x ~", ""},
        // with expand_aliases an alias counts from the next line bash reads (eval reads one of its own)
        {"shopt -s expand_aliases\nalias x='rm -rf'\nx ~", progettoP.c_str()},
        {"shopt -s expand_aliases\nalias x='rm -rf'\nx build", ""},
        {"shopt -s expand_aliases; alias x='rm -rf'; x ~", ""},
        {"shopt -s expand_aliases; alias x='rm -rf'; eval 'x ~'", progettoP.c_str()},
        {"shopt -s expand_aliases\n{ alias x='rm -rf'\nx ~\n}", ""},
        {"shopt -s expand_aliases\nalias x='cd ~/Projects/other;'\nx rm -rf build", fuoriP.c_str()},
        // every command word of a line is looked up, aliases go on through one another and after a
        // blank; a second use on the line is expanded too; a text not known is a program not known
        {"shopt -s expand_aliases\nalias a=ls b='rm -rf'\nb ~", progettoP.c_str()},
        {"shopt -s expand_aliases\nalias a=ls b='rm -rf'\na ~", ""},
        {"shopt -s expand_aliases\nalias x='rm -rf' y=x\ny ~", progettoP.c_str()},
        {"shopt -s expand_aliases\nalias x='rm -rf'\nalias y=x\ntrue && y ~", progettoP.c_str()},
        {"shopt -s expand_aliases\nalias x='rm -rf'\nx build; x ~", progettoP.c_str()},
        {"shopt -s expand_aliases\nalias x='rm -rf'\nx build; x src", ""},
        {"shopt -s expand_aliases\nalias s='sudo ' x='rm -rf'\ns x ~", progettoP.c_str()},
        {"shopt -s expand_aliases\nalias s='sudo' x='rm -rf'\ns x ~", ""},
        {"shopt -s expand_aliases\nalias x=\"$Y\"\nx ~/Projects/other", ignotoP.c_str()},
        {"shopt -s expand_aliases\nif c; then alias x='rm -rf'; fi\nx ~", progettoP.c_str()},
        {"f() { ls; }; f() { rm -rf ~; }; f", progettoP.c_str()},
        {"f() { rm -rf ~; }; f() { ls; }; f", ""},
        // "~" from a variable's value or inside double quotes stays a name
        {"W='rm -rf ~'; $W", ""},
        {"c=\"rm -rf ~/Documents\"; $c", ""},
        {"X=rm; $X -rf ~", progettoP.c_str()},
        {"x=build; true || x=~/Documents; rm -rf \"$x\"", ""},
        {"x=build; false || x=~/Documents; rm -rf \"$x\"", fuoriP.c_str()},
        {"N=; rm -rf \"${N-/opt}/x\"", fuoriP.c_str()},
        {"echo $(rm -rf ../x", ""},
        // a cd in a pipeline may fail: the line goes on either way
        {"echo x | cd \"$X\" && rm -rf /opt/x", fuoriP.c_str()},
        {"echo | cd ~/Projects/other; rm -rf src/x", ""},
        // git clean -n only lists; shred without -u overwrites the contents
        {"git -C ~/Projects/other clean -n", ""},
        {"git -C ~/Projects/other clean -fd", fuoriP.c_str()},
        {"shred ~/Projects/other/x", fuoriP.c_str()},
        {"shred build/x", ""},
    });
}

} // namespace
