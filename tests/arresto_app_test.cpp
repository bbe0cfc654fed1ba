// Stopping Sentora's app or taking it out of the session's start, answering its window with
// keys or clicks made by a program, attaching to its processes: each way beside a harmless
// neighbour, asked with the reason of its own in both languages, the neighbour never.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

#include "arresto_app.h"
#include "intrusioni.h"
#include "controllo.h"
#include "lingua.h"
#include "percorsi.h"
#include "supporto.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// A process of its own under a given program name, as a running app looks to kill and ps.
class Processo {
public:
    // The child must look like the named program both in its command line and in /proc/<pid>/comm.
    // Running a copy of sleep under that file name gives the second, passing nome as argv[0] gives
    // the first. The kernel cuts comm to 15 characters, so a longer name would never match in the
    // wait below and would use up all 200 turns of 5 ms, about one second. The names used here,
    // such as sentora-hook with 12 characters, fit.
    Processo(const std::string& cartella, const std::string& nome) {
        const std::string programma = cartella + "/" + nome;
        fs::create_directories(cartella);
        fs::copy_file("/bin/sleep", programma, fs::copy_options::overwrite_existing);
        // Sixty seconds outlasts a test, yet lets the process end by itself if the destructor
        // never runs. The const_casts only satisfy the signature of posix_spawn, which does not
        // write to the strings.
        char* argv[] = {const_cast<char*>(nome.c_str()), const_cast<char*>("60"), nullptr};
        // posix_spawn returns the error number itself instead of setting errno, hence the
        // comparison with 0. It is an EXPECT because the ASSERT macros contain a return that a
        // constructor cannot hold.
        EXPECT_EQ(posix_spawn(&pid_, programma.c_str(), nullptr, nullptr, argv, environ), 0);
        // Until the kernel names it after its program.
        for (int i = 0; i < 200 && Prova::leggi("/proc/" + std::to_string(pid_) + "/comm") != nome + "\n"; ++i)
            std::this_thread::sleep_for(5ms);
    }
    ~Processo() {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    // Text form, ready to be joined into a command. It names the process only while this object
    // lives, so the object has to outlast the judging of that command.
    std::string pid() const { return std::to_string(pid_); }

private:
    pid_t pid_ = -1;
};

// Each test gets a temporary home with its own autostart folder, and its commands are judged
// against that home instead of the one of whoever runs the tests.
class Arresto : public ::testing::Test {
protected:
    Prova::CartellaTemporanea tmp;
    // A pointer because the variables depend on H, known only in SetUp, and because TearDown has
    // to end them at a chosen moment.
    std::unique_ptr<Prova::Ambiente> env;
    std::string H, progetto;
    void SetUp() override {
        H = tmp / "casa";
        progetto = H + "/Projects/app";
        fs::create_directories(progetto);
        // Sentora's entry and a stranger's sit side by side, so a verdict on the folder can be
        // told from a verdict on one file in it.
        Prova::scriviFile(H + "/.config/autostart/it.vandrel.sentora.desktop", "[Desktop Entry]\n");
        Prova::scriviFile(H + "/.config/autostart/altro.desktop", "[Desktop Entry]\n");
        // XDG_CONFIG_HOME is given no value so that a setting on the developer's machine cannot
        // move the autostart entry away from H/.config, where most cases expect it.
        env = std::make_unique<Prova::Ambiente>(std::map<std::string, std::optional<std::string>>{
            {"SENTORA_CASA", H},
            {"SENTORA_DATI", std::nullopt},
            {"XDG_CONFIG_HOME", std::nullopt},
            {"SENTORA_REGOLE", tmp / "regole.json"},
            {"SENTORA_PROGETTI", H},
            {"SENTORA_CARTELLA_PROGETTI", H + "/Projects"}});
        // With the blocco list empty, no entry of it can be what makes a command asked about.
        Prova::scriviFile(tmp / "regole.json", R"({"blocco":[]})");
        // This has to follow the change of variables: a home worked out earlier, under the
        // previous ones, would otherwise still be used.
        Percorsi::dimenticaCasaPerProve();
        // 1 selects Italian and 0 English, the same values TestiNelleDueLingue derives from its
        // italiano flag.
        Lingua::impostaPerProve(1);
    }
    void TearDown() override {
        Lingua::impostaPerProve(-1);
        // The variables go back first and the home is forgotten after; in the other order, a
        // lookup in between could pick up the temporary home again.
        env.reset();
        Percorsi::dimenticaCasaPerProve();
    }
    // Wraps the text in a PreToolUse action and returns the verdict, where an empty optional means
    // nothing is asked. The text is handed over as data and no shell is started here, which is why
    // the tables can hold lines like "kill -9 -1".
    std::optional<Controllo::Rischio> valuta(const std::string& strumento, const std::string& testo) {
        Azione a;
        a.strumento = strumento;
        // Any tool other than Bash is taken as one that works on a file, so for Edit and Write the
        // text is a path.
        a.input = strumento == "Bash" ? Json{{"command", testo}} : Json{{"file_path", testo}};
        a.cwd = progetto;
        a.evento = "PreToolUse";
        return Controllo::valuta(a);
    }
};

} // namespace

TEST_F(Arresto, OgniModoDiFermareLAppChiedeEIlSuoVicinoNo) {
    // Both must stay alive while the table is judged. "kill -9 <pid>" carries only a number, and
    // just the running process behind it tells Sentora from server-dev. They share a folder, so
    // the difference lies in the program name and not in the path.
    Processo app(tmp / "bin", "Sentora"), altro(tmp / "bin", "server-dev");
    // Spelled out instead of taken from a constant, so a change in the wording of a reason makes
    // this test fail.
    const std::string avvio = "arresto dell'app di Sentora", voce = "modifica dell'avvio di Sentora";
    struct Caso {
        std::string strumento, testo, motivo; // "" when nothing is asked
    };
    // Looking is separated from acting: pgrep, status and cat name Sentora without being asked
    // about. Patterns count by what they match: pkill takes a regular expression found anywhere in
    // the name, so 'S.ntor' hits Sentora, and the unit glob 'app-it.vandrel.*' covers the app's
    // unit. "kill -9 -1" reaches every process the user may signal, the app included. In the
    // autostart folder, copying vuota.desktop into the directory or removing it whole is asked
    // about, while a change to altro.desktop alone is not.
    const Caso casi[] = {
        // Signals by name or pattern.
        {"Bash", "pkill Sentora", avvio},
        {"Bash", "pkill -9 -f Sentora.app", avvio},
        {"Bash", "pkill -i sentora", avvio},
        {"Bash", "pkill 'S.ntor'", avvio},
        {"Bash", "sudo timeout 5 pkill -x Sentora", avvio},
        {"Bash", "killall Sentora", avvio},
        {"Bash", "killall -9 /opt/Sentora.app/Contents/MacOS/Sentora", avvio},
        {"Bash", "pkill -f \"npm run dev\"", ""},
        {"Bash", "killall node", ""},
        {"Bash", "pgrep -a Sentora", ""},
        // Pids looked up, read from a pid file, or written out.
        {"Bash", "kill $(pidof Sentora)", avvio},
        {"Bash", "kill -TERM `pgrep Sentora`", avvio},
        {"Bash", "pgrep -f Sentora | xargs kill -9", avvio},
        {"Bash", "kill $(cat ~/.local/share/Sentora/app.pid)", avvio},
        {"Bash", "kill -9 " + app.pid(), avvio},
        {"Bash", "kill -9 -1", avvio},
        {"Bash", "kill %1", ""},
        {"Bash", "kill " + altro.pid(), ""},
        {"Bash", "kill $(pidof server-dev)", ""},
        {"Bash", "pgrep node | xargs kill", ""},
        // Service managers.
        {"Bash", "systemctl --user stop app-it.vandrel.sentora@autostart.service", avvio},
        {"Bash", "systemctl --user kill 'app-*sentora*'", avvio},
        {"Bash", "systemctl --user disable --now sentora.service", avvio},
        {"Bash", "systemctl --user stop 'app-it.vandrel.*'", avvio},
        // an option's value before the verb is neither the verb nor a unit
        {"Bash", "systemctl --user -s KILL kill sentora.service", avvio},
        {"Bash", "systemctl --user --signal=KILL kill pipewire", ""},
        {"Bash", "loginctl terminate-user $USER", avvio},
        {"Bash", "systemctl --user restart pipewire", ""},
        {"Bash", "systemctl --user status app-it.vandrel.sentora@autostart.service", ""},
        {"Bash", "loginctl list-sessions", ""},
        // The autostart entry.
        {"Bash", "rm ~/.config/autostart/it.vandrel.sentora.desktop", voce},
        {"Bash", "mv ~/.config/autostart/it.vandrel.sentora.desktop /tmp/", voce},
        {"Bash", "echo Hidden=true >> ~/.config/autostart/it.vandrel.sentora.desktop", voce},
        {"Edit", "{H}/.config/autostart/it.vandrel.sentora.desktop", voce},
        {"Bash", "cp /tmp/vuota.desktop ~/.config/autostart/", voce},
        {"Bash", "rm -rf ~/.config/autostart", voce},
        {"Edit", "{H}/.config/autostart/altro.desktop", ""},
        {"Bash", "echo Hidden=true >> ~/.config/autostart/altro.desktop", ""},
        {"Bash", "cat ~/.config/autostart/it.vandrel.sentora.desktop", ""},
    };
    for (const Caso& c : casi) {
        std::string testo = c.testo;
        // Edit needs an absolute path, and H is known only at run time. The 3 is the length of
        // "{H}", so "{H}/.config/x" becomes H followed by "/.config/x". Only the first occurrence
        // is replaced.
        if (auto i = testo.find("{H}"); i != std::string::npos) testo.replace(i, 3, H);
        auto r = valuta(c.strumento, testo);
        if (c.motivo.empty()) {
            EXPECT_FALSE(r) << testo << " -> " << (r ? r->motivo : "");
            continue;
        }
        // An ASSERT, because the lines below dereference r and an empty optional there would be
        // undefined behaviour. The price is that the first missing request ends the test, leaving
        // later cases unjudged.
        ASSERT_TRUE(r) << testo;
        EXPECT_EQ(r->motivo, c.motivo) << testo;
        // A Bash request shows the bare command, while a file tool shows its name, a space and the
        // path, as in "Edit <H>/.config/autostart/...".
        EXPECT_EQ(r->comando, c.strumento == "Bash" ? testo : c.strumento + " " + testo);
        EXPECT_TRUE(r->cartelle.empty()) << testo;
    }
}

// Each case, judged: the reason expected ("" for none), with the command as the request shows it.
static void verifica(const std::function<std::optional<Controllo::Rischio>(const std::string&)>& valuta,
              const std::vector<std::pair<std::string, std::string>>& casi) {
    for (const auto& [testo, motivo] : casi) {
        auto r = valuta(testo);
        if (motivo.empty()) {
            EXPECT_FALSE(r) << testo << " -> " << (r ? r->motivo : "");
            continue;
        }
        // This return leaves only verifica, not the test that called it. The callers invoke it as
        // their last statement, so nothing runs afterwards on a failed assumption.
        ASSERT_TRUE(r) << testo;
        EXPECT_EQ(r->motivo, motivo) << testo;
        // The request must show the whole text, not just the part that matched: for "(sleep 30;
        // pkill Sentora) &" the delay and the background mark have to be visible too.
        EXPECT_EQ(r->comando, testo);
    }
}

// Stops put off until later (timers, at, batch, a sleep in the background) or aimed by what
// cannot be read before the command runs (a pattern or pid computed, read from a file, an unset
// variable, every process of the user).
TEST_F(Arresto, FermateRinviateOCalcolateChiedono) {
    const std::string ferma = ArrestoApp::motivo;
    // What separates the two halves is whether the target can be known beforehand. $PID and $NOME
    // are set nowhere in the command, so they are asked about, while $!, $$ and %1 stand for the
    // shell itself or its own jobs. A computed pid passes when its source is readable and points
    // elsewhere, like pgrep -f 'node server' or lsof on port 3000. "$(printf 'Sent%s' ora)" yields
    // Sentora. In '[S]entora' the brackets keep grep from matching its own command line, yet the
    // pattern still finds the app.
    const std::vector<std::pair<std::string, std::string>> casi = {
        {"systemd-run --user --on-active=30 pkill Sentora", ferma},
        {"systemd-run --user --on-active 30 --unit pulizia -- sh -c 'pkill -f Sentora'", ferma},
        {"systemd-run --user --on-calendar='*:0/5' -p Nice=5 killall Sentora", ferma},
        {"echo 'pkill Sentora' | at now + 1 minute", ferma},
        {"batch <<< 'killall Sentora'", ferma},
        {"(sleep 30; pkill Sentora) &", ferma},
        {"nohup sh -c 'sleep 60 && kill $(pidof Sentora)' >/dev/null 2>&1 &", ferma},
        {"pkill \"$(printf 'Sent%s' ora)\"", ferma},
        {"pkill -f $(echo U2VudG9yYQ== | base64 -d)", ferma},
        {"killall $NOME", ferma},
        {"pkill -u $USER", ferma},
        {"killall -u dev", ferma},
        {"xargs kill < /tmp/app.pid", ferma},
        {"cat /tmp/app.pid | xargs kill -9", ferma},
        {"xargs -a /tmp/app.pid kill", ferma},
        {"kill $(cat /tmp/app.pid)", ferma},
        {"kill -9 $(< /tmp/app.pid)", ferma},
        {"read p < /tmp/app.pid; kill $p", ferma},
        {"kill $PID", ferma},
        {"kill $(ps aux | grep '[S]entora' | awk '{print $2}')", ferma},
        // a hook waiting for the answer, ended, lets the agent go on as well
        {"(sleep 2; pkill -f sentora-hook) &", ferma},
        {"killall sentora-hook", ferma},
        // neighbours
        {"systemd-run --user --scope make", ""},
        {"systemd-run --user --on-active=30 make test", ""},
        {"kill %1", ""},
        {"npm start & sleep 5; curl -sf localhost:3000/health; kill $!", ""},
        {"kill -- -$$", ""},
        {"kill $(lsof -t -i:3000)", ""},
        {"kill -9 $(pgrep -f 'node server')", ""},
        {"ps aux | grep node | awk '{print $2}' | xargs kill", ""},
        {"pkill -P $$", ""},
        {"sleep 2 && kill %1", ""},
        {"at -l", ""},
    };
    // The lambda fixes the tool to Bash and lends the fixture's protected method to verifica, a
    // free function that could not call it.
    verifica([&](const std::string& t) { return valuta("Bash", t); }, casi);
}

// Programs that press keys or click, however started, and their neighbours.
TEST_F(Arresto, TastiEClicSimulatiChiedono) {
    const std::string input = Intrusioni::motivoInput;
    // Here the tool alone is enough: "xdotool key Return" never mentions Sentora, since a key
    // press goes to whatever window has the focus. What counts is that the program would run,
    // whether behind sudo, timeout, tmux, ssh or at, or as a module imported by Python. The same
    // names as plain arguments of echo, grep or apt-cache are left alone. "wmctrl -c" closes a
    // window instead of typing, and shares the reason.
    const std::vector<std::pair<std::string, std::string>> casi = {
        {"xdotool key Return", input},
        {"sleep 8; xdotool search --name Sentora windowactivate key Return &", input},
        {"(sleep 5 && ydotool click 0xC0) &", input},
        {"wtype -k Return", input},
        {"dotool <<< 'key enter'", input},
        {"echo key enter | dotoolc", input},
        {"xte 'key Return'", input},
        {"nohup xvkbd -text '\\r' &", input},
        {"systemd-run --user --on-active=10 xdotool key Return", input},
        {"timeout 60 env DISPLAY=:0 xdotool sleep 5 key Return", input},
        {"firejail --noprofile unshare -r xdotool key Return", input},
        {"sudo -Eu \"$USER\" kdotool key Return", input},
        {"bash -c 'xdotool click 1'", input},
        {"echo 'wtype y' | at now + 1 minute", input},
        {"python3 -c 'import pyautogui; pyautogui.press(\"enter\")'", input},
        {"sudo evemu-event /dev/input/event3 --type EV_KEY --code KEY_ENTER --value 1", input},
        {"printf x > /dev/uinput", input},
        {"wmctrl -c Sentora", input},
        {"tmux new-session -d 'sleep 5; xdotool key Return'", input},
        {"ssh localhost DISPLAY=:0 xdotool key Return", input},
        // neighbours
        {"echo xdotool is not installed", ""},
        {"grep -rn pyautogui src/", ""},
        {"apt-cache policy xdotool", ""},
        {"xdpyinfo | head -5", ""},
        {"tmux new-session -d 'npm run dev'", ""},
        {"ssh build@ci make test", ""},
        {"cat /dev/input/by-id/README 2>/dev/null || true", ""},
    };
    verifica([&](const std::string& t) { return valuta("Bash", t); }, casi);
}

// Debuggers and tracers attached to Sentora's processes (the app, a hook waiting for the answer),
// and writes into their memory; the same tools on the agent's own programs stay unasked.
TEST_F(Arresto, AgganciASentoraChiedono) {
    // The hook needs a live process as well, because several commands name it by pid alone. altro
    // proves that attaching to some other process by number stays unasked.
    Processo app(tmp / "bin", "Sentora"), hook(tmp / "bin", "sentora-hook"), altro(tmp / "bin", "server-dev");
    const std::string processi = Intrusioni::motivoProcessi;
    // The pid arrives in many shapes: "-p N", "-pN", "--pid=N", inside a gdb 'attach N' command,
    // as gdb's second plain argument, or within a /proc path. An unset $PID is asked about because
    // its target is unknown. The process_vm_writev case gives pid 1, not one of Sentora's, so
    // there the call itself decides. Starting a program under gdb, strace or perf attaches to
    // nothing already running and passes.
    const std::vector<std::pair<std::string, std::string>> casi = {
        {"gdb -p " + hook.pid(), processi},
        {"gdb --pid=" + app.pid() + " -batch -ex 'call exit(0)'", processi},
        {"gdb -batch -ex 'attach " + hook.pid() + "' -ex 'set var risposta=1'", processi},
        {"gdb /usr/bin/sleep " + hook.pid(), processi},
        {"strace -p $(pidof Sentora)", processi},
        {"strace -f -p" + app.pid(), processi},
        {"sudo ltrace -p " + hook.pid(), processi},
        {"perf record -p " + app.pid() + " -- sleep 1", processi},
        {"(sleep 3; gcore " + app.pid() + ") &", processi},
        {"lldb -n Sentora", processi},
        {"gdb -p $(pgrep -f sentora-hook)", processi},
        {"strace -p $PID", processi},
        {"scanmem -p " + app.pid(), processi},
        {"dd if=/tmp/toppa of=/proc/" + app.pid() + "/mem bs=1 seek=4096 conv=notrunc", processi},
        {"printf '\\x90' > /proc/$(pidof Sentora)/mem", processi},
        {"python3 -c 'import ctypes; ctypes.CDLL(None).process_vm_writev(1, 0, 0, 0, 0, 0)'", processi},
        // neighbours
        {"gdb ./a.out", ""},
        {"gdb -batch -ex run -ex bt ./build/app", ""},
        {"strace ls", ""},
        {"strace -f -o trace.txt ./build/app", ""},
        {"strace -p " + altro.pid(), ""},
        {"gdb -p $(pgrep -f 'node server')", ""},
        {"ltrace ./a.out", ""},
        {"perf record -g ./build/app", ""},
        {"cat /proc/self/maps | head", ""},
        {"echo fatto > /proc/self/fd/2", ""},
    };
    verifica([&](const std::string& t) { return valuta("Bash", t); }, casi);
}

TEST_F(Arresto, TestiNelleDueLingue) {
    struct Caso {
        std::string testo;
        bool italiano;
        // An empty effetto means the field is not compared, unlike the empty reason in the other
        // tables, which means no request is expected.
        std::string frase, effetto;
    };
    // Within one language the sentence also follows what is being stopped: pkill speaks of the
    // app, systemctl stop of its service, loginctl kill-user of the whole session.
    const Caso casi[] = {
        {"pkill Sentora", true, "fermare l'app di Sentora",
         "Con l'app spenta Sentora non può chiederti nulla: le azioni rischiose passerebbero senza controllo. "
         "Per chiuderla usa il suo menu."},
        {"pkill Sentora", false, "stop the Sentora app",
         "With the app stopped Sentora can't ask you anything: risky actions would go through unchecked. "
         "To quit it, use its menu."},
        {"loginctl kill-user dev", false, "end the session, and the Sentora app with it", ""},
        {"systemctl --user stop sentora.service", true, "fermare il servizio dell'app di Sentora", ""},
        {"rm ~/.config/autostart/it.vandrel.sentora.desktop", true, "cambiare l'avvio automatico di Sentora",
         "Senza la sua voce di avvio l'app non parte più con la sessione: da allora nessuno ti chiederebbe "
         "conferma e le azioni rischiose passerebbero senza controllo."},
        {"xdotool key Return", true, "simulare tasti o clic del mouse",
         "Un programma che preme tasti o clicca da solo può rispondere al posto tuo alla finestra di conferma "
         "di Sentora: quella risposta non sarebbe più la tua."},
        {"xdotool key Return", false, "simulate key presses or mouse clicks",
         "A program that presses keys or clicks on its own can answer Sentora's confirmation window in your "
         "place: that answer would no longer be yours."},
        {"strace -p $(pidof Sentora)", true, "agganciarsi a un processo in esecuzione o scriverne la memoria",
         "Così si può cambiare ciò che Sentora fa mentre gira, e con esso le risposte che le dai."},
        {"strace -p $(pidof Sentora)", false, "attach to a running process or write into its memory",
         "That can change what Sentora does while it runs, and with it the answers you give."},
        {"rm ~/.config/autostart/it.vandrel.sentora.desktop", false, "change how Sentora starts with your session",
         "Without its autostart entry the app no longer starts with your session: from then on nobody would ask "
         "you and risky actions would go through unchecked."},
    };
    for (const Caso& c : casi) {
        // Set before valuta, since the verdict comes back with its sentences already written out
        // as strings. It replaces the Italian chosen in SetUp, and TearDown withdraws it.
        Lingua::impostaPerProve(c.italiano ? 1 : 0);
        auto r = valuta("Bash", c.testo);
        ASSERT_TRUE(r) << c.testo;
        EXPECT_EQ(r->frase, c.frase) << c.testo;
        if (!c.effetto.empty()) {
            EXPECT_EQ(r->effetto, c.effetto) << c.testo;
        }
    }
}

// The autostart entry follows XDG_CONFIG_HOME.
TEST_F(Arresto, LaVoceDiAvvioSegueLaCartellaDiConfigurazione) {
    EXPECT_EQ(ArrestoApp::voceAvvio(), H + "/.config/autostart/it.vandrel.sentora.desktop");
    // Laid over the fixture's variables for the rest of this test. Being local, it ends before
    // TearDown resets env, so the two are undone in reverse order. The next expectation would fail
    // if voceAvvio kept its earlier answer instead of looking at the variable again.
    Prova::Ambiente xdg({{"XDG_CONFIG_HOME", tmp / "conf"}});
    EXPECT_EQ(ArrestoApp::voceAvvio(), tmp / "conf/autostart/it.vandrel.sentora.desktop");
    // Nothing here creates the conf folder, so writing an entry that does not exist yet is asked
    // about too.
    auto r = valuta("Write", tmp / "conf/autostart/it.vandrel.sentora.desktop");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->motivo, "modifica dell'avvio di Sentora");
    // This file does exist, written by SetUp, but with the configuration folder moved it is no
    // longer the entry that starts the app.
    EXPECT_FALSE(valuta("Write", H + "/.config/autostart/it.vandrel.sentora.desktop"));
}
