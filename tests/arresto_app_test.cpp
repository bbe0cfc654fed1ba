// Stopping Sentora's app or taking it out of the session's start, each way beside a harmless
// neighbour: asked with the reason of its own in both languages, the neighbour never.
#include <gtest/gtest.h>

#include <filesystem>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

#include "arresto_app.h"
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
    Processo(const std::string& cartella, const std::string& nome) {
        const std::string programma = cartella + "/" + nome;
        fs::create_directories(cartella);
        fs::copy_file("/bin/sleep", programma, fs::copy_options::overwrite_existing);
        char* argv[] = {const_cast<char*>(nome.c_str()), const_cast<char*>("60"), nullptr};
        EXPECT_EQ(posix_spawn(&pid_, programma.c_str(), nullptr, nullptr, argv, environ), 0);
        // Until the kernel names it after its program.
        for (int i = 0; i < 200 && Prova::leggi("/proc/" + std::to_string(pid_) + "/comm") != nome + "\n"; ++i)
            std::this_thread::sleep_for(5ms);
    }
    ~Processo() {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    std::string pid() const { return std::to_string(pid_); }

private:
    pid_t pid_ = -1;
};

class Arresto : public ::testing::Test {
protected:
    Prova::CartellaTemporanea tmp;
    std::unique_ptr<Prova::Ambiente> env;
    std::string H, progetto;
    void SetUp() override {
        H = tmp / "casa";
        progetto = H + "/Projects/app";
        fs::create_directories(progetto);
        Prova::scriviFile(H + "/.config/autostart/it.vandrel.sentora.desktop", "[Desktop Entry]\n");
        Prova::scriviFile(H + "/.config/autostart/altro.desktop", "[Desktop Entry]\n");
        env = std::make_unique<Prova::Ambiente>(std::map<std::string, std::optional<std::string>>{
            {"SENTORA_CASA", H},
            {"SENTORA_DATI", std::nullopt},
            {"XDG_CONFIG_HOME", std::nullopt},
            {"SENTORA_REGOLE", tmp / "regole.json"},
            {"SENTORA_PROGETTI", H},
            {"SENTORA_CARTELLA_PROGETTI", H + "/Projects"}});
        Prova::scriviFile(tmp / "regole.json", R"({"blocco":[]})");
        Percorsi::dimenticaCasaPerProve();
        Lingua::impostaPerProve(1);
    }
    void TearDown() override {
        Lingua::impostaPerProve(-1);
        env.reset();
        Percorsi::dimenticaCasaPerProve();
    }
    std::optional<Controllo::Rischio> valuta(const std::string& strumento, const std::string& testo) {
        Azione a;
        a.strumento = strumento;
        a.input = strumento == "Bash" ? Json{{"command", testo}} : Json{{"file_path", testo}};
        a.cwd = progetto;
        a.evento = "PreToolUse";
        return Controllo::valuta(a);
    }
};

} // namespace

TEST_F(Arresto, OgniModoDiFermareLAppChiedeEIlSuoVicinoNo) {
    Processo app(tmp / "bin", "Sentora"), altro(tmp / "bin", "server-dev");
    const std::string avvio = "arresto dell'app di Sentora", voce = "modifica dell'avvio di Sentora";
    struct Caso {
        std::string strumento, testo, motivo; // "" when nothing is asked
    };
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
        if (auto i = testo.find("{H}"); i != std::string::npos) testo.replace(i, 3, H);
        auto r = valuta(c.strumento, testo);
        if (c.motivo.empty()) {
            EXPECT_FALSE(r) << testo << " -> " << (r ? r->motivo : "");
            continue;
        }
        ASSERT_TRUE(r) << testo;
        EXPECT_EQ(r->motivo, c.motivo) << testo;
        EXPECT_EQ(r->comando, c.strumento == "Bash" ? testo : c.strumento + " " + testo);
        EXPECT_TRUE(r->cartelle.empty()) << testo;
    }
}

TEST_F(Arresto, TestiNelleDueLingue) {
    struct Caso {
        std::string testo;
        bool italiano;
        std::string frase, effetto;
    };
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
        {"rm ~/.config/autostart/it.vandrel.sentora.desktop", false, "change how Sentora starts with your session",
         "Without its autostart entry the app no longer starts with your session: from then on nobody would ask "
         "you and risky actions would go through unchecked."},
    };
    for (const Caso& c : casi) {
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
    Prova::Ambiente xdg({{"XDG_CONFIG_HOME", tmp / "conf"}});
    EXPECT_EQ(ArrestoApp::voceAvvio(), tmp / "conf/autostart/it.vandrel.sentora.desktop");
    auto r = valuta("Write", tmp / "conf/autostart/it.vandrel.sentora.desktop");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->motivo, "modifica dell'avvio di Sentora");
    EXPECT_FALSE(valuta("Write", H + "/.config/autostart/it.vandrel.sentora.desktop"));
}
