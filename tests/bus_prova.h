#pragma once
// A private D-Bus session bus for app tests that need no X server, with the project's stand-in
// notification service (tests/scrivania/notifiche_finte.py) on it. The bus has no service files,
// so nothing is ever started by activation: a test without the stand-in really has no
// notification service. Notify calls come back as the stand-in logs them ("titolo", "corpo",
// "azioni", "suggerimenti", "app", "scadenza", "mittente").
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "json_file.h"
#include "supporto.h"

extern char** environ;

namespace Prova {

class BusPrivato {
public:
    BusPrivato() {
        const std::string config = cartella_ / "bus.conf";
        scriviFile(config, "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                           "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                           "<busconfig><type>session</type><listen>unix:path=" +
                               presa() + "</listen><auth>EXTERNAL</auth>"
                                         "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                                         "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
        bus_ = avvia({"dbus-daemon", "--nofork", "--nopidfile", "--config-file=" + config});
        aspettaFile(presa());
        indirizzo_ = "unix:path=" + presa();
    }
    ~BusPrivato() {
        fermaNotifiche();
        ferma(bus_);
    }
    BusPrivato(const BusPrivato&) = delete;
    BusPrivato& operator=(const BusPrivato&) = delete;

    const std::string& indirizzo() const { return indirizzo_; }
    std::string registro() const { return cartella_ / "notifiche.jsonl"; }

    // Starts the stand-in service; `opzioni` as its usage says (--capacita, --rifiuta). The
    // capabilities are "actions,body,body-markup" unless given.
    void avviaNotifiche(const std::vector<std::string>& opzioni = {}) {
        fermaNotifiche();
        const std::string pronto = cartella_ / ("pronto-" + std::to_string(++avvii_));
        std::vector<std::string> a = {"/usr/bin/python3",
                                      std::string(SENTORA_SOURCE_DIR) + "/tests/scrivania/notifiche_finte.py",
                                      "--log", registro(), "--pronto", pronto};
        bool capacita = false;
        for (const auto& o : opzioni) capacita = capacita || o == "--capacita";
        if (!capacita) a.insert(a.end(), {"--capacita", "actions,body,body-markup"});
        a.insert(a.end(), opzioni.begin(), opzioni.end());
        notifiche_ = avvia(a);
        aspettaFile(pronto);
        proprietario_ = leggi(pronto);
    }
    void fermaNotifiche() {
        ferma(notifiche_);
        notifiche_ = -1;
    }
    // The unique name of the stand-in's connection.
    const std::string& proprietario() const { return proprietario_; }

    // The Notify calls received so far, oldest first.
    std::vector<Json> notifiche() const {
        std::vector<Json> r;
        for (const auto& riga : righe(registro()))
            if (auto j = JSONFile::analizza(riga); j && (*j)["metodo"] == "Notify") r.push_back(*j);
        return r;
    }

    // Plays the user: the action `chiave` on notification `id`, as the service would send it.
    void invoca(unsigned id, const std::string& chiave) {
        comando("InvocaAzione", {"uint32:" + std::to_string(id), "string:" + chiave});
    }
    // The same signal from a connection that does not own the service.
    void impostore(unsigned id, const std::string& chiave) {
        comando("Impostore", {"uint32:" + std::to_string(id), "string:" + chiave});
    }
    void chiudi(unsigned id) { comando("Chiudi", {"uint32:" + std::to_string(id), "uint32:2"}); }

private:
    std::string presa() const { return cartella_ / "bus"; }

    void comando(const std::string& metodo, const std::vector<std::string>& argomenti) {
        std::vector<std::string> a = {"--bus=" + indirizzo_, "--print-reply", "--dest=org.freedesktop.Notifications",
                                      "/org/freedesktop/Notifications", "it.vandrel.sentora.ProvaNotifiche." + metodo};
        a.insert(a.end(), argomenti.begin(), argomenti.end());
        esegui("/usr/bin/dbus-send", a, "", {}, 10);
    }

    pid_t avvia(const std::vector<std::string>& argomenti) {
        std::vector<std::string> ambiente;
        for (char** e = environ; *e; ++e)
            if (std::string(*e).rfind("DBUS_SESSION_BUS_ADDRESS=", 0) != 0) ambiente.push_back(*e);
        if (!indirizzo_.empty()) ambiente.push_back("DBUS_SESSION_BUS_ADDRESS=" + indirizzo_);
        std::vector<char*> argv, envp;
        for (const auto& s : argomenti) argv.push_back(const_cast<char*>(s.c_str()));
        argv.push_back(nullptr);
        for (const auto& s : ambiente) envp.push_back(const_cast<char*>(s.c_str()));
        envp.push_back(nullptr);
        posix_spawn_file_actions_t azioni;
        posix_spawn_file_actions_init(&azioni);
        posix_spawn_file_actions_addopen(&azioni, 0, "/dev/null", O_RDONLY, 0);
        const std::string log = cartella_ / "servizi.log";
        posix_spawn_file_actions_addopen(&azioni, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        posix_spawn_file_actions_adddup2(&azioni, 1, 2);
        pid_t pid = -1;
        if (posix_spawnp(&pid, argv[0], &azioni, nullptr, argv.data(), envp.data()) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&azioni);
        return pid;
    }
    static void ferma(pid_t pid) {
        if (pid <= 0) return;
        ::kill(pid, SIGTERM);
        int stato;
        ::waitpid(pid, &stato, 0);
    }
    static void aspettaFile(const std::string& p) {
        struct stat st;
        for (int i = 0; i < 200 && ::stat(p.c_str(), &st) != 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }

    CartellaTemporanea cartella_;
    std::string indirizzo_, proprietario_;
    pid_t bus_ = -1, notifiche_ = -1;
    int avvii_ = 0;
};

} // namespace Prova
