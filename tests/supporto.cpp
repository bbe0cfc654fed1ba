/*
 * Runs programs under test as child processes and gives tests throw-away folders, file helpers and
 * temporary environment settings. esegui starts from the environment of the calling process, so
 * variables set through Ambiente or Casa reach the children; HOME is the exception, replaced
 * unless the caller's map sets it. The environment is shared by the whole process, so overlapping
 * Ambiente and Casa objects must be destroyed in reverse order of creation.
 */
#include "supporto.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "lingua.h"
#include "percorsi.h"

extern char** environ;

namespace Prova {

// Stretches a wait by a factor read once, on the first call; later changes to the variable have no
// effect. With a factor of 2.5, 200 becomes 500. Zero and negative values pass through unscaled.
int attesa(int ms) {
    static const double lentezza = [] {
        const char* v = std::getenv("SENTORA_PROVA_LENTEZZA");
        char* fine = nullptr;
        // When the variable is unset or empty, fine stays null and the check below yields 1.0.
        // Trailing text such as "2x" is rejected too, and a factor above 100 falls back to 1.0
        // rather than being capped.
        const double x = v && *v ? std::strtod(v, &fine) : 1.0;
        // A value that is not a number, or not above 1, leaves the waits as written.
        return fine && *fine == '\0' && x > 1.0 && x <= 100.0 ? x : 1.0;
    }();
    if (ms <= 0) return ms;
    const double r = ms * lentezza;
    // Converting a double beyond the int range is undefined, so the result saturates.
    return r >= INT_MAX ? INT_MAX : static_cast<int>(r);
}

CartellaTemporanea::CartellaTemporanea() {
    const char* base = std::getenv("TMPDIR");
    std::string modello = std::string(base && *base ? base : "/tmp") + "/sentora-prova-XXXXXX";
    // mkdtemp overwrites the X characters in place, so it needs a writable, terminated buffer.
    std::vector<char> b(modello.begin(), modello.end());
    b.push_back('\0');
    if (!mkdtemp(b.data())) throw std::runtime_error("mkdtemp failed");
    percorso_ = b.data();
}

// Takes the first base where a folder can be created and whose resolved path lies outside the
// temporary prefixes; rejected folders are removed again.
CartellaTemporanea::CartellaTemporanea(FuoriDaTmp) {
    static const char* const temporanee[] = {"/tmp/", "/private/tmp/", "/var/folders/", "/private/var/folders/",
                                             "/var/tmp/"};
    std::vector<std::string> basi = {"/var/lib", "/srv", "/dev/shm", std::filesystem::current_path().string()};
    // The account's home: every test program runs on a throw-away one under /tmp.
    for (const char* nome : {"SENTORA_PROVA_HOME_VERA", "HOME"})
        if (const char* h = std::getenv(nome); h && *h) basi.push_back(h);
    for (const auto& base : basi) {
        std::string modello = base + "/sentora-prova-XXXXXX";
        if (!mkdtemp(modello.data())) continue;
        char b[PATH_MAX];
        // Links are resolved before the prefix test, so a base that merely links into /tmp is
        // still recognised as temporary.
        std::string vero = ::realpath(modello.c_str(), b) ? std::string(b) + "/" : modello + "/";
        bool temporanea = false;
        for (const char* t : temporanee) temporanea = temporanea || vero.rfind(t, 0) == 0;
        if (!temporanea) {
            percorso_ = vero.substr(0, vero.size() - 1);
            return;
        }
        ::rmdir(modello.c_str());
    }
    throw std::runtime_error("no writable folder outside the temporary folders");
}

CartellaTemporanea::~CartellaTemporanea() {
    std::error_code ec;
    // Make everything removable first (tests may drop permissions).
    for (auto it = std::filesystem::recursive_directory_iterator(
             percorso_, std::filesystem::directory_options::skip_permission_denied, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // The rights are added before the iterator advances, because advancing is what opens the
        // folder. Links are skipped since changing permissions would follow them to their target.
        if (it->is_directory(ec) && !it->is_symlink(ec))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
    }
    // The walk visits only the contents, so the top folder needs its own call.
    std::filesystem::permissions(percorso_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(percorso_, ec);
}

// Returns the exit code, or 128 plus the signal number: a child killed at the deadline by SIGKILL
// (9) gives 137. A failed execve gives 127. There is no PATH search, so programma must be a usable
// path.
Esito esegui(const std::string& programma, const std::vector<std::string>& argomenti, const std::string& ingresso,
             const std::map<std::string, std::optional<std::string>>& ambiente, int secondiMassimi) {
    std::map<std::string, std::string> env;
    for (char** e = environ; e && *e; ++e) {
        std::string v(*e);
        size_t u = v.find('=');
        if (u != std::string::npos) env[v.substr(0, u)] = v.substr(u + 1);
    }
    // One folder serves every call until the test program exits, so files a child leaves in its
    // home are visible to later children.
    static CartellaTemporanea casaFinta; // never the real home
    env["HOME"] = casaFinta.percorso();
    // Applied last so the caller can override even HOME; an empty optional removes the variable.
    for (const auto& [k, v] : ambiente) {
        if (v) env[k] = *v;
        else env.erase(k);
    }
    std::vector<std::string> righeEnv;
    for (const auto& [k, v] : env) righeEnv.push_back(k + "=" + v);
    // These pointers refer into righeEnv, prog and copia, which must be complete before the
    // pointers are taken and stay unchanged until execve.
    std::vector<char*> envp, argv;
    for (auto& r : righeEnv) envp.push_back(r.data());
    envp.push_back(nullptr);
    std::string prog = programma;
    argv.push_back(prog.data());
    std::vector<std::string> copia = argomenti;
    for (auto& a : copia) argv.push_back(a.data());
    argv.push_back(nullptr);

    int in[2], out[2], err[2];
    // dup2 clears close-on-exec on its copies, so the child keeps just 0, 1 and 2. If it inherited
    // the write end of its own input, it would never see end of file.
    if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC)) throw std::runtime_error("pipe");
    pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        execve(prog.c_str(), argv.data(), envp.data());
        // A plain exit would run static destructors in the forked copy and delete the parent's
        // shared home folder.
        _exit(127);
    }
    // While the parent holds these write ends, its reads can never reach end of file.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    // Writing to a child that has stopped reading must return an error instead of ending the test
    // program. The setting stays in force after the call.
    signal(SIGPIPE, SIG_IGN);
    Esito esito;
    size_t scritto = 0;
    if (ingresso.empty()) { close(in[1]); in[1] = -1; }
    fcntl(out[0], F_SETFL, O_NONBLOCK);
    fcntl(err[0], F_SETFL, O_NONBLOCK);
    // A blocking write of a large input could deadlock with a child that is itself blocked on a
    // full output pipe.
    if (in[1] >= 0) fcntl(in[1], F_SETFL, O_NONBLOCK);
    struct timespec inizio;
    clock_gettime(CLOCK_MONOTONIC, &inizio);
    bool outAperto = true, errAperto = true;
    while (outAperto || errAperto) {
        struct timespec ora;
        clock_gettime(CLOCK_MONOTONIC, &ora);
        // Compares whole seconds: a limit of 10 with a factor of 2.5 becomes 25, and the kill
        // comes once the difference reaches 26.
        if (ora.tv_sec - inizio.tv_sec > attesa(secondiMassimi * 1000) / 1000) {
            kill(pid, SIGKILL);
            break;
        }
        struct pollfd fds[3];
        int n = 0;
        int iOut = -1, iErr = -1, iIn = -1;
        if (outAperto) { fds[n] = {out[0], POLLIN, 0}; iOut = n++; }
        if (errAperto) { fds[n] = {err[0], POLLIN, 0}; iErr = n++; }
        if (in[1] >= 0) { fds[n] = {in[1], POLLOUT, 0}; iIn = n++; }
        // The 200 ms limit brings the loop back to the deadline check even when the child is
        // silent.
        if (poll(fds, static_cast<nfds_t>(n), 200) < 0 && errno != EINTR) break;
        char b[65536];
        auto leggiDa = [&](int idx, int fd, std::string& dest, bool& aperto) {
            // A hangup still leads to a read, as buffered data may remain; only end of file or a
            // real error closes the stream.
            if (idx < 0 || !(fds[idx].revents & (POLLIN | POLLHUP | POLLERR))) return;
            ssize_t k = read(fd, b, sizeof b);
            if (k > 0) dest.append(b, static_cast<size_t>(k));
            else if (k == 0 || (errno != EAGAIN && errno != EINTR)) aperto = false;
        };
        leggiDa(iOut, out[0], esito.uscita, outAperto);
        leggiDa(iErr, err[0], esito.errori, errAperto);
        if (iIn >= 0 && (fds[iIn].revents & (POLLOUT | POLLERR | POLLHUP))) {
            ssize_t k = write(in[1], ingresso.data() + scritto, ingresso.size() - scritto);
            if (k > 0) scritto += static_cast<size_t>(k);
            // After an error such as a closed reader, the rest of the input is dropped so the pipe
            // gets closed below.
            if (k < 0 && errno != EAGAIN) scritto = ingresso.size();
            if (scritto >= ingresso.size()) { close(in[1]); in[1] = -1; }
        }
    }
    if (in[1] >= 0) close(in[1]);
    close(out[0]);
    close(err[0]);
    int stato = 0;
    waitpid(pid, &stato, 0);
    esito.stato = WIFEXITED(stato) ? WEXITSTATUS(stato) : 128 + WTERMSIG(stato);
    return esito;
}

Esito hook(const std::vector<std::string>& argomenti, const std::string& ingresso,
           const std::map<std::string, std::optional<std::string>>& ambiente, int secondiMassimi) {
    return esegui(SENTORA_HOOK_PATH, argomenti, ingresso, ambiente, secondiMassimi);
}

// Compares each process's exe link with programma as exact text, so pass an absolute path without
// links. Processes whose link cannot be read are skipped.
std::vector<int> processiDi(const std::string& programma) {
    std::vector<int> r;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string nome = e.path().filename().string();
        if (nome.find_first_not_of("0123456789") != std::string::npos) continue;
        std::error_code ec2;
        const std::filesystem::path exe = std::filesystem::read_symlink(e.path() / "exe", ec2);
        if (!ec2 && exe == programma) r.push_back(std::stoi(nome));
    }
    return r;
}

// A file that cannot be opened gives the same result as an empty one.
std::string leggi(const std::string& percorso) {
    std::ifstream f(percorso, std::ios::binary);
    if (!f) return {};
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

void scriviFile(const std::string& percorso, const std::string& testo) {
    std::filesystem::create_directories(std::filesystem::path(percorso).parent_path());
    std::ofstream f(percorso, std::ios::binary | std::ios::trunc);
    f << testo;
}

// A final newline adds no extra entry: "a\nb\n" gives two lines, while "a\n\nb" gives three.
std::vector<std::string> righe(const std::string& percorso) {
    std::vector<std::string> r;
    std::istringstream s(leggi(percorso));
    std::string riga;
    while (std::getline(s, riga)) r.push_back(riga);
    return r;
}

std::string fixture(const std::string& nome) { return leggi(std::string(SENTORA_FIXTURES_DIR) + "/" + nome); }

Ambiente::Ambiente(const std::map<std::string, std::optional<std::string>>& valori) {
    for (const auto& [k, v] : valori) {
        const char* attuale = std::getenv(k.c_str());
        // The old value is saved before the change; nullopt records that the variable was unset,
        // so the destructor removes it again.
        prima_[k] = attuale ? std::optional<std::string>(attuale) : std::nullopt;
        if (v) setenv(k.c_str(), v->c_str(), 1);
        else unsetenv(k.c_str());
    }
}

Ambiente::~Ambiente() {
    for (const auto& [k, v] : prima_) {
        if (v) setenv(k.c_str(), v->c_str(), 1);
        else unsetenv(k.c_str());
    }
}

Casa::Casa(bool italiano, const std::map<std::string, std::optional<std::string>>& altri) {
    char b[PATH_MAX];
    // The restore refuses links on the way, so the home must be free of them.
    base_ = ::realpath(cartella_.percorso().c_str(), b) ? std::string(b) : cartella_.percorso();
    casa_ = base_ + "/casa";
    dati_ = casa_ + "/.local/share/Sentora";
    std::filesystem::create_directories(casa_);
    variabili_ = {
        {"SENTORA_CASA", casa_},
        {"HOME", casa_},
        {"XDG_CONFIG_HOME", casa_ + "/.config"},
        {"XDG_DATA_HOME", casa_ + "/.local/share"},
        {"XDG_CACHE_HOME", std::nullopt},
        {"SENTORA_DATI", std::nullopt},
        {"SENTORA_RETE", std::nullopt},
        {"SENTORA_PROGETTI", std::nullopt},
        {"SENTORA_CARTELLA_PROGETTI", std::nullopt},
        {"SENTORA_RETE_MAX", std::nullopt},
        {"SENTORA_REGOLE", std::nullopt},
        {"SENTORA_LINGUA", std::string(italiano ? "it" : "en")},
        // The update check never leaves the machine in a test (a closed loopback port).
        {"SENTORA_PROVA_FEED", std::string("http://127.0.0.1:1/nessun-feed.xml")},
        {"VANDREL_PROVA_AGGIORNAMENTO", std::nullopt},
    };
    // Applied over the defaults, so a test can replace any of them or unset one with nullopt.
    for (const auto& [nome, valore] : altri) variabili_[nome] = valore;
    // Built here rather than as an initialised member because the values depend on the folder path
    // computed above.
    ambiente_.emplace(variabili_);
    Percorsi::dimenticaCasaPerProve();
    Lingua::impostaPerProve(italiano ? 1 : 0);
}

Casa::~Casa() {
    Lingua::impostaPerProve(-1);
    // Reset explicitly because members are destroyed only after this body, and the variables must
    // be restored before the call below.
    ambiente_.reset();
    Percorsi::dimenticaCasaPerProve();
}

} // namespace Prova
