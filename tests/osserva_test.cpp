// The folder observer, run as the app runs it, on a temporary home: its settings
// file, its start line, and the exact file-event lines it appends to the action log.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sched.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "json_file.h"
#include "supporto.h"

namespace fs = std::filesystem;
using Prova::CartellaTemporanea;
using Orologio = std::chrono::steady_clock;

namespace {

const std::string programma = SENTORA_OSSERVA_PATH;
// An upper bound for polling and not a fixed pause: a wait ends as soon as its condition holds, so
// only a failing test spends the full time.
constexpr auto attesaMassima = std::chrono::seconds(5);
// Kept apart from the other statuses in play: 127 when the program cannot be started and 1 when
// the observer gives up, so a test can turn this one into a skip.
constexpr int saltaProva = 77; // the child could not set up its user namespace

std::string dati(const std::string& casa) { return casa + "/.local/share/Sentora"; }

// With neither limit set the child stays in the normal user namespace. Setting either one, even to
// 0, makes it enter a namespace of its own first.
struct Opzioni {
    std::optional<long> istanze;      // inotify instances allowed to the observer
    std::optional<long> osservazioni; // inotify watches allowed to the observer
    std::map<std::string, std::string> ambiente;
};

// There is no O_CREAT, so a missing file is a failure and not a new file. The text goes out in one
// write because the kernel takes an id map only as a single write; a short write counts as a
// failure.
bool scriviTesto(const char* percorso, const std::string& testo) {
    int fd = ::open(percorso, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = ::write(fd, testo.data(), testo.size()) == static_cast<ssize_t>(testo.size());
    ::close(fd);
    return ok;
}

// A running sentora-osserva with its standard error captured. Limits are set inside a
// user namespace of its own, so they bind the observer and nothing else on the machine.
class Osservatore {
public:
    // Returns as soon as the child is forked, before the observer is ready. Callers go on with
    // attendiAvvio, or with attendiUscita when the program is expected to stop by itself.
    explicit Osservatore(const std::string& casa, const Opzioni& opzioni = {}) {
        int tubo[2];
        if (::pipe2(tubo, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        // The format is inside id, outside id, count: for user 1000 it is "0 1000 1". The ids are
        // read before unshare, because inside a namespace that has no map yet getuid no longer
        // returns the real one.
        const std::string mappaUtente = "0 " + std::to_string(::getuid()) + " 1";
        const std::string mappaGruppo = "0 " + std::to_string(::getgid()) + " 1";
        const std::string istanze = opzioni.istanze ? std::to_string(*opzioni.istanze) : "";
        const std::string osservazioni =
            opzioni.osservazioni ? std::to_string(*opzioni.osservazioni) : "";
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(tubo[1], 2);
            int nulla = ::open("/dev/null", O_RDWR);
            ::dup2(nulla, 0);
            ::dup2(nulla, 1);
            // Set after the fork, so the overrides reach the observer without touching the
            // environment of the test process.
            for (const auto& [nome, valore] : opzioni.ambiente) ::setenv(nome.c_str(), valore.c_str(), 1);
            if (opzioni.istanze || opzioni.osservazioni) {
                // The order below matters: the namespace first, then the id maps, then the limits,
                // which apply to the namespace they are written from. A step that is refused ends
                // the child with saltaProva.
                if (::unshare(CLONE_NEWUSER) != 0) ::_exit(saltaProva);
                // An unprivileged process may write gid_map only after setgroups is denied. The
                // result is not checked here, since a refusal that matters makes the gid_map write
                // below fail.
                scriviTesto("/proc/self/setgroups", "deny");
                if (!scriviTesto("/proc/self/uid_map", mappaUtente) ||
                    !scriviTesto("/proc/self/gid_map", mappaGruppo))
                    ::_exit(saltaProva);
                // Written before execl, so the limit is already in force when the observer makes
                // its first inotify call.
                if (opzioni.istanze && !scriviTesto("/proc/sys/user/max_inotify_instances", istanze))
                    ::_exit(saltaProva);
                if (opzioni.osservazioni &&
                    !scriviTesto("/proc/sys/user/max_inotify_watches", osservazioni))
                    ::_exit(saltaProva);
            }
            ::execl(programma.c_str(), programma.c_str(), "--casa-di-prova", casa.c_str(), nullptr);
            ::_exit(127);
        }
        ::close(tubo[1]);
        // The parent keeps only the read end, made non-blocking so that errori() can be called
        // inside polling loops while the observer is silent.
        lettura_ = tubo[0];
        ::fcntl(lettura_, F_SETFL, O_NONBLOCK);
    }

    // A status in stato_ means attendiUscita has already reaped the child, and its pid must not be
    // signalled again. Otherwise SIGTERM is sent and the wait blocks until the process is gone, so
    // it no longer writes in the temporary home.
    ~Osservatore() {
        if (pid_ > 0 && !stato_) {
            ::kill(pid_, SIGTERM);
            int s;
            ::waitpid(pid_, &s, 0);
        }
        ::close(lettura_);
    }

    pid_t pid() const { return pid_; }

    // Drains what the pipe holds now and adds it to the text kept so far. The loop ends on -1 when
    // nothing is waiting and on 0 when the write end is closed. The reference returned is to the
    // growing buffer, so a later call changes what it shows.
    const std::string& errori() {
        char blocco[4096];
        ssize_t n;
        while ((n = ::read(lettura_, blocco, sizeof blocco)) > 0) errori_.append(blocco, n);
        return errori_;
    }

    // True once the start line is complete on standard error.
    bool attendiAvvio() {
        return attendi([&] {
            // This call refreshes errori_, which the next line then searches. The line feed is
            // looked for from "Osservo: " onwards, so one that ends an earlier warning does not
            // pass for the end of the start line.
            auto inizio = errori().find("Osservo: ");
            return inizio != std::string::npos && errori_.find('\n', inizio) != std::string::npos;
        });
    }

    // The exit status (or 128 + signal) once the program ended by itself.
    std::optional<int> attendiUscita() {
        attendi([&] {
            int s;
            // With WNOHANG the result is 0 while the child runs and its pid once it has ended, so
            // a running observer just leads to another round.
            if (::waitpid(pid_, &s, WNOHANG) != pid_) return false;
            // A normal exit keeps its code, while an end by signal is shifted as shells do:
            // SIGKILL, number 9, gives 137.
            stato_ = WIFEXITED(s) ? WEXITSTATUS(s) : 128 + WTERMSIG(s);
            return true;
        });
        // Reads once more after the exit, so that a message written just before the end is in
        // errori_ when the caller compares it. On a timeout stato_ stays empty.
        errori();
        return stato_;
    }

    bool vivo() {
        int s;
        return !stato_ && ::waitpid(pid_, &s, WNOHANG) == 0;
    }

    // Polls the condition every 25 ms up to the limit. The condition may run many times, so its
    // side effects have to bear repetition, as the new probe file of each round in sonda does.
    template <typename F>
    static bool attendi(F&& condizione, Orologio::duration limite = attesaMassima) {
        auto fine = Orologio::now() + limite;
        while (Orologio::now() < fine) {
            if (condizione()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        // One last look after the deadline, so that a condition that came true during the final
        // sleep, or on a loaded machine, still counts.
        return condizione();
    }

private:
    pid_t pid_ = -1;
    int lettura_ = -1;
    // Everything read from standard error since the start; errori() only adds to it, so tests can
    // compare the whole output.
    std::string errori_;
    // Filled by attendiUscita alone, when it collects the exit status.
    std::optional<int> stato_;
};

// Checks the shape and not the calendar: month 99 would pass. A length of 24 selects the form
// ending in Z; other lengths are compared with the 29 characters of the offset form and fail if
// they differ.
bool isoValida(const std::string& ts) {
    // 2025-01-31T14:05:09.123+01:00 or 2025-01-31T14:05:09.123Z
    const std::string forma = ts.size() == 24 ? "dddd-dd-ddTdd:dd:dd.dddZ" : "dddd-dd-ddTdd:dd:dd.ddd+dd:dd";
    if (ts.size() != forma.size()) return false;
    for (size_t i = 0; i < ts.size(); ++i) {
        // In the template "d" stands for a digit and "+" for either sign, since zones west of
        // Greenwich have a negative offset. Other characters must match exactly.
        if (forma[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(ts[i]))
                            : (forma[i] == '+' ? ts[i] != '+' && ts[i] != '-' : ts[i] != forma[i]))
            return false;
    }
    return true;
}

// Every complete line of the action log, day files in order. A line still being
// appended (no line feed yet) is left for the next look.
std::vector<std::string> righeRegistro(const std::string& casa) {
    std::vector<std::string> file;
    // With an error code a missing folder gives an empty range and no exception, so the log reads
    // as empty before it exists or after a test removes it.
    std::error_code ec;
    for (const auto& voce : fs::directory_iterator(dati(casa) + "/registro", ec))
        if (voce.path().extension() == ".jsonl") file.push_back(voce.path());
    // Day files are named by date, as in 2030-01-31.jsonl, so the order of the names is the order
    // of time.
    std::sort(file.begin(), file.end());
    std::vector<std::string> righe;
    for (const auto& f : file) {
        std::string testo = Prova::leggi(f);
        size_t inizio = 0, fine;
        // Only text closed by a line feed becomes a line: "a\nb" yields "a", and "b" waits for the
        // next reading.
        while ((fine = testo.find('\n', inizio)) != std::string::npos) {
            righe.push_back(testo.substr(inizio, fine - inizio));
            inizio = fine + 1;
        }
    }
    return righe;
}

// A line as "<azione> <percorso>", with " [cartella]" for a folder; anything that is
// not a well-formed file event shows as "NON VALIDA: " and the raw line.
std::string evento(const std::string& riga) {
    auto json = JSONFile::analizza(riga);
    // The order of the checks counts: being an object with five keys comes before the lookups by
    // name. Five keys in all means that an extra field makes the line invalid, just as a missing
    // one does.
    if (!json || !json->is_object() || json->size() != 5 || !(*json)["ts"].is_string() ||
        !isoValida((*json)["ts"].get<std::string>()) || (*json)["fonte"] != "file" ||
        !(*json)["azione"].is_string() || !(*json)["percorso"].is_string() ||
        !(*json)["cartella"].is_boolean())
        return "NON VALIDA: " + riga;
    // For example "eliminato /h/Code/vecchia [cartella]" for a folder and "eliminato
    // /h/Code/f.txt" for a file.
    return (*json)["azione"].get<std::string>() + " " + (*json)["percorso"].get<std::string>() +
           ((*json)["cartella"].get<bool>() ? " [cartella]" : "");
}

// Invalid lines stay in the result under their "NON VALIDA: " text, so they make an exact
// comparison fail instead of vanishing.
std::vector<std::string> eventi(const std::string& casa) {
    std::vector<std::string> risultato;
    for (const auto& r : righeRegistro(casa)) risultato.push_back(evento(r));
    return risultato;
}

// The events logged after the first `prima`, once `ultimo` is among them (or after
// the deadline), sorted: lines of one batch have no order worth testing.
std::vector<std::string> nuoviEventiFinoA(const std::string& casa, size_t prima, const std::string& ultimo) {
    std::vector<std::string> nuovi;
    // Each round reads the whole log again and drops the first `prima` events. At the deadline the
    // function returns what it has, so the caller's comparison shows which lines are missing.
    Osservatore::attendi([&] {
        auto tutti = eventi(casa);
        // The bound keeps the start within the list if the log has become shorter than it was when
        // `prima` was counted.
        nuovi.assign(tutti.begin() + std::min(prima, tutti.size()), tutti.end());
        return std::find(nuovi.begin(), nuovi.end(), ultimo) != nuovi.end();
    });
    std::sort(nuovi.begin(), nuovi.end());
    return nuovi;
}

// Puts expected lines in the same order as nuoviEventiFinoA, so tests can list them in the order
// of the actions. The copy leaves the caller's list alone.
std::vector<std::string> ordinati(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

void scrivi(const std::string& percorso, const std::string& testo = "x\n") {
    Prova::scriviFile(percorso, testo);
}

void scriviConfig(const std::string& casa, const std::string& testo) {
    Prova::scriviFile(dati(casa) + "/config.json", testo);
}

std::string configCon(const std::vector<std::string>& cartelle) {
    Json json;
    json["cartelle"] = cartelle;
    // A pattern with a slash on each side stands for a whole folder name: "/venv/" leaves
    // "/myvenv/" in the log, as the test on exclusions checks.
    json["escludi"] = {"/.git/", "/node_modules/", "/.venv/", "/venv/", "/__pycache__/", "/.build/",
                       "/DerivedData/", "/.DS_Store", "/.next/", "/.cache/", ".swp", "~"};
    return json.dump();
}

// Compared with the dump of what the observer writes, so the order of the entries matters as well
// as their text.
const std::string escludiPredefiniti =
    R"(["/.git/","/node_modules/","/.venv/","/venv/","/__pycache__/","/.build/","/DerivedData/","/.DS_Store","/.next/","/.cache/",".swp","~"])";

// A home with ~/Code watched and the observer started and ready.
struct CasaOsservata {
    // Declared first so that it is destroyed last: the observer stops before its home is deleted.
    // The paths below are also built from it, so they must follow it.
    CartellaTemporanea cartella;
    std::string casa = cartella.percorso();
    std::string code = casa + "/Code";
    std::optional<Osservatore> osservatore;
    // Numbers the sentinels so that each call of dopo makes a new file. A reused name would be
    // logged as modified, and the wait for "creato" would run to its deadline.
    int sentinelle = 0;

    // The order is part of the setup: folder, settings, then `prepara`, and only then the
    // observer. What `prepara` makes is already there at the start and gives no "creato" line.
    explicit CasaOsservata(const std::vector<std::string>& cartelle = {"~/Code"},
                           const std::function<void(const std::string&)>& prepara = {}) {
        fs::create_directories(code);
        scriviConfig(casa, configCon(cartelle));
        if (prepara) prepara(casa);
        osservatore.emplace(casa);
        // A fatal assertion cannot be used in a constructor because it returns a value-less
        // result, so the failure is recorded here and the test goes on.
        if (!osservatore->attendiAvvio()) ADD_FAILURE() << "no start line: " << osservatore->errori();
    }

    // Runs the changes, then creates a sentinel file, and returns the events logged in
    // between, sorted, sentinel included: once its line is there, every earlier event
    // has been handled.
    std::vector<std::string> dopo(const std::function<void()>& cambia) {
        // Counted before the changes, so that their lines fall after this point and the lines of
        // earlier calls stay out.
        size_t prima = eventi(casa).size();
        cambia();
        // The counter goes up first: the first call makes sentinella-1, and sentinella() then
        // names that same file until the next call of dopo.
        std::string sentinella = code + "/sentinella-" + std::to_string(++sentinelle);
        scrivi(sentinella);
        return nuoviEventiFinoA(casa, prima, "creato " + sentinella);
    }
    std::string sentinella() const { return "creato " + code + "/sentinella-" + std::to_string(sentinelle); }
};

// ---------------------------------------------------------------------------------
// Settings file

TEST(OsservaImpostazioni, PredefiniteSecondoLeCartelleCheEsistono) {
    struct Caso {
        std::vector<std::string> cartelle;  // folders made in the home beforehand
        std::string userDirs;               // ~/.config/user-dirs.dirs, when not empty
        std::string attese;                 // expected "cartelle" as JSON
        std::vector<std::string> osservate; // expected start line, relative to the home
    };
    // The second case makes src first but expects Projects first: the order is the program's own
    // and not that of creation. With none of the known folders the documents folder is used, and
    // an XDG value that is the home itself or lies outside it falls back to ~/Documents.
    const Caso casi[] = {
        {{"Code", "src"}, "", R"(["~/Code","~/src"])", {"Code", "src"}},
        {{"src", "Documents/GitHub", "Projects"}, "",
         R"(["~/Projects","~/Documents/GitHub","~/src"])", {"Projects", "Documents/GitHub", "src"}},
        {{}, "", R"(["~/Documents"])", {"Documents"}},
        {{}, "XDG_DOCUMENTS_DIR=\"$HOME/Documenti\"\n", R"(["~/Documenti"])", {"Documenti"}},
        {{}, "XDG_DOCUMENTS_DIR=\"$HOME/\"\n", R"(["~/Documents"])", {"Documents"}},
        // The same reading as the protected folders': comments, blanks around "=", ${HOME}.
        {{}, "# the desktop's file\nXDG_DOCUMENTS_DIR = \"${HOME}/Documenti\"\n", R"(["~/Documenti"])", {"Documenti"}},
        {{}, "XDG_DOCUMENTS_DIR=\"/altrove/Documenti\"\n", R"(["~/Documents"])", {"Documents"}},
    };
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.attese);
        CartellaTemporanea c;
        const std::string casa = c.percorso();
        for (const auto& f : caso.cartelle) fs::create_directories(casa + "/" + f);
        if (!caso.userDirs.empty()) scrivi(casa + "/.config/user-dirs.dirs", caso.userDirs);
        CartellaTemporanea altrove;
        // The app's overrides never move the observer: it writes below its own home.
        Opzioni opzioni;
        // Three different paths under a second temporary folder, so the checks at the end can tell
        // which variable was followed if one of them appears.
        opzioni.ambiente = {{"SENTORA_DATI", altrove / "dati"},
                            {"SENTORA_CASA", altrove / "casa"},
                            {"HOME", altrove / "home"}};
        Osservatore o(casa, opzioni);
        ASSERT_TRUE(o.attendiAvvio()) << o.errori();
        std::string riga = "Osservo: ";
        for (size_t i = 0; i < caso.osservate.size(); ++i)
            riga += (i ? ", " : "") + casa + "/" + caso.osservate[i];
        // The whole output is compared, so a warning would fail the test too. In the cases without
        // folders, the documents folder is named although the test never made it.
        EXPECT_EQ(o.errori(), riga + "\n");

        auto scritto = JSONFile::leggi(dati(casa) + "/config.json");
        ASSERT_TRUE(scritto.has_value());
        EXPECT_EQ((*scritto)["cartelle"].dump(), caso.attese);
        EXPECT_EQ((*scritto)["escludi"].dump(), escludiPredefiniti);
        // Two keys and no more: the defaults contain nothing besides the two lists checked above.
        EXPECT_EQ(scritto->size(), 2u);
        std::string testo = Prova::leggi(dati(casa) + "/config.json");
        EXPECT_LT(testo.find("\"cartelle\""), testo.find("\"escludi\""));
        EXPECT_NE(testo.find("\n  "), std::string::npos) << "pretty-printed";
        EXPECT_EQ(testo.find("\\/"), std::string::npos) << "slashes not escaped";

        struct stat st;
        ASSERT_EQ(::stat((dati(casa) + "/registro").c_str(), &st), 0);
        // The log names the user's files, so its folder must be open to the owner alone.
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        EXPECT_FALSE(fs::exists(altrove / "dati"));
        EXPECT_FALSE(fs::exists(altrove / "casa"));
        EXPECT_FALSE(fs::exists(altrove / "home"));
    }
}

TEST(OsservaImpostazioni, FileNonValidoMessoDaParteNonPerso) {
    const std::string casi[] = {
        R"({"cartelle": ["~/Mio"]})",                    // "escludi" missing
        R"({"cartelle": ["~/Mio"], "escludi": 5})",      // "escludi" of another type
        R"({"cartelle": ["~/Mio", 3], "escludi": []})",  // a list with a number in it
        R"(["~/Mio"])",                                  // not an object
        "{\"cartelle\": [\"~/Mio\"], ",                   // cut short
        "",                                              // empty
    };
    for (const auto& originale : casi) {
        SCOPED_TRACE(originale);
        CartellaTemporanea c;
        const std::string casa = c.percorso();
        // Code is made so that the defaults become ~/Code while each broken file names ~/Mio; the
        // start line then shows which of the two was used.
        fs::create_directories(casa + "/Code");
        scriviConfig(casa, originale);
        Osservatore o(casa);
        ASSERT_TRUE(o.attendiAvvio()) << o.errori();
        // A search and not an exact match, because the message about the file moved aside is also
        // in the output.
        EXPECT_NE(o.errori().find("Osservo: " + casa + "/Code\n"), std::string::npos) << o.errori();

        std::vector<std::string> messi;
        for (const auto& voce : fs::directory_iterator(dati(casa))) {
            std::string nome = voce.path().filename();
            // rfind with position 0 looks only at the start of the name, which makes it a prefix
            // test.
            if (nome.rfind("config-illeggibile-", 0) == 0) messi.push_back(voce.path());
        }
        ASSERT_EQ(messi.size(), 1u);
        // The user's text must survive byte for byte, even when it is cut short or empty.
        EXPECT_EQ(Prova::leggi(messi[0]), originale);
        EXPECT_NE(o.errori().find("Impostazioni non valide spostate in " + messi[0] + "\n"),
                  std::string::npos);
        // A valid settings file with the defaults has taken the place of the one set aside.
        auto scritto = JSONFile::leggi(dati(casa) + "/config.json");
        ASSERT_TRUE(scritto.has_value());
        EXPECT_EQ((*scritto)["cartelle"].dump(), R"(["~/Code"])");
    }
}

TEST(OsservaImpostazioni, FileValidoLettoESoloLetto) {
    CartellaTemporanea c;
    const std::string casa = c.percorso();
    fs::create_directories(casa + "/Code");
    // Covers the three forms a folder may take: below "~", absolute, and "~" alone. An empty
    // exclusion list is valid, and so is an unknown key.
    const std::string originale =
        R"({"cartelle": ["~/Mio", "/altrove/assoluta", "~"], "escludi": [], "altro": {"x": 1}})";
    scriviConfig(casa, originale);
    Osservatore o(casa);
    ASSERT_TRUE(o.attendiAvvio());
    EXPECT_EQ(o.errori(), "Osservo: " + casa + "/Mio, /altrove/assoluta, " + casa + "\n");
    // The unknown key and the original spacing are still there, which shows that a valid file is
    // not written again.
    EXPECT_EQ(Prova::leggi(dati(casa) + "/config.json"), originale);
}

TEST(OsservaImpostazioni, FileIlleggibileLasciatoStare) {
    CartellaTemporanea c;
    const std::string casa = c.percorso();
    fs::create_directories(casa + "/src");
    // A folder in the place of the file makes reading fail without depending on permissions, which
    // would not stop a test run by root.
    fs::create_directories(dati(casa) + "/config.json"); // cannot be read as a file
    Osservatore o(casa);
    ASSERT_TRUE(o.attendiAvvio());
    // The defaults are used for this run without a message, and what stands at the settings path
    // is neither moved nor replaced.
    EXPECT_EQ(o.errori(), "Osservo: " + casa + "/src\n");
    EXPECT_TRUE(fs::is_directory(dati(casa) + "/config.json"));
    EXPECT_TRUE(fs::is_empty(dati(casa) + "/config.json"));
}

// ---------------------------------------------------------------------------------
// File events

TEST(OsservaEventi, CreaModificaRinominaElimina) {
    // These files exist before the observer starts, so changing or removing them tests those
    // events without a "creato" of their own.
    CasaOsservata h({"~/Code"}, [](const std::string& casa) {
        const std::string code = casa + "/Code";
        scrivi(code + "/esistente.txt");
        scrivi(code + "/vecchio.txt");
        scrivi(code + "/rinomina.txt");
        scrivi(code + "/rifatto.txt");
        scrivi(code + "/cartella-vecchia/dentro.txt");
    });
    const std::string& c = h.code;
    auto nuovi = h.dopo([&] {
        scrivi(c + "/nuovo.txt", "contenuto\n");                 // created and written
        // Appending keeps the same file, so the result is a plain "modificato" with no removal or
        // creation beside it.
        std::ofstream(c + "/esistente.txt", std::ios::app) << "altro\n";
        fs::rename(c + "/rinomina.txt", c + "/rinominato.txt");
        fs::remove(c + "/vecchio.txt");
        fs::remove_all(c + "/cartella-vecchia");
        scrivi(c + "/effimero.txt");                              // created and gone
        fs::remove(c + "/effimero.txt");
        fs::remove(c + "/rifatto.txt");                           // gone, then a new one
        scrivi(c + "/rifatto.txt");
    });
    // The file created and removed at once leaves only its "eliminato", while the one removed and
    // made again leaves both lines. Removing a folder gives a line for it and one for the file
    // inside.
    EXPECT_EQ(nuovi, ordinati({
                         "creato " + c + "/nuovo.txt",
                         "modificato " + c + "/esistente.txt",
                         "rinominato-da " + c + "/rinomina.txt",
                         "rinominato-in " + c + "/rinominato.txt",
                         "eliminato " + c + "/vecchio.txt",
                         "eliminato " + c + "/cartella-vecchia/dentro.txt",
                         "eliminato " + c + "/cartella-vecchia [cartella]",
                         "eliminato " + c + "/effimero.txt",
                         "eliminato " + c + "/rifatto.txt",
                         "creato " + c + "/rifatto.txt",
                         h.sentinella(),
                     }));

    // One batch: one "ts" for all its lines; the day file is private to the user.
    auto righe = righeRegistro(h.casa);
    ASSERT_FALSE(righe.empty());
    auto primo = JSONFile::analizza(righe.front());
    // Holds because the changes and the sentinel follow each other closely enough to fall into a
    // single batch.
    for (const auto& r : righe) EXPECT_EQ((*JSONFile::analizza(r))["ts"], (*primo)["ts"]) << r;
    for (const auto& voce : fs::directory_iterator(dati(h.casa) + "/registro")) {
        struct stat st;
        ASSERT_EQ(::stat(voce.path().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
}

TEST(OsservaEventi, CartelleEdEsclusioniSenzaRighe) {
    CasaOsservata h({"~/Code"}, [](const std::string& casa) {
        // The excluded folders exist from the start, so later writes test both those already there
        // and those that appear while the observer runs, such as node_modules/nuovo.
        scrivi(casa + "/Code/.git/HEAD");
        scrivi(casa + "/Code/progetto/node_modules/pacchetto/index.js");
    });
    const std::string& c = h.code;
    auto nuovi = h.dopo([&] {
        fs::create_directories(c + "/vuota");                       // a folder created
        fs::rename(c + "/vuota", c + "/rinominata");                 // and renamed
        scrivi(c + "/.git/HEAD", "ref\n");
        scrivi(c + "/.git/objects/ab/cdef");
        scrivi(c + "/progetto/node_modules/pacchetto/index.js", "y\n");
        scrivi(c + "/progetto/node_modules/nuovo/a.js");
        scrivi(c + "/progetto/__pycache__/m.pyc");
        scrivi(c + "/progetto/.DS_Store");
        scrivi(c + "/progetto/.file.swp");
        scrivi(c + "/progetto/copia.txt~");
        scrivi(c + "/progetto/.venv/bin/python");
        scrivi(c + "/progetto/myvenv/tenuto.txt");                   // "/venv/" does not match
        scrivi(c + "/progetto/Node_Modules/tenuto.js");              // case-sensitive
    });
    // The sentinel is created last, so any line for an excluded path would already be in the list.
    // The two kept files show that names are matched whole and by case.
    EXPECT_EQ(nuovi, ordinati({
                         "creato " + c + "/progetto/myvenv/tenuto.txt",
                         "creato " + c + "/progetto/Node_Modules/tenuto.js",
                         h.sentinella(),
                     }));
}

TEST(OsservaEventi, CartellaCreataConContenuto) {
    CasaOsservata h;
    const std::string& c = h.code;
    auto nuovi = h.dopo([&] {
        // Stopped, the observer can only find these files by reading the new folders.
        ::kill(h.osservatore->pid(), SIGSTOP);
        scrivi(c + "/nuova/uno.txt");
        scrivi(c + "/nuova/a/b/due.txt");
        scrivi(c + "/nuova/a/node_modules/x.js");
        ::symlink("/", (c + "/nuova/a/radice").c_str());
        ::kill(h.osservatore->pid(), SIGCONT);
    });
    // The link to "/" counts as one created item. Following it would lead the reading of new
    // folders through the entire file system. The file under node_modules is excluded here as
    // well.
    EXPECT_EQ(nuovi, ordinati({
                         "creato " + c + "/nuova/uno.txt",
                         "creato " + c + "/nuova/a/b/due.txt",
                         "creato " + c + "/nuova/a/radice",
                         h.sentinella(),
                     }));
    // The folders found are watched from then on.
    nuovi = h.dopo([&] { scrivi(c + "/nuova/a/b/tre.txt"); });
    // A file two levels down shows that the watches reach the nested folders and not just the top
    // one.
    EXPECT_EQ(nuovi, ordinati({"creato " + c + "/nuova/a/b/tre.txt", h.sentinella()}));
}

TEST(OsservaEventi, SpostamentiDentroEFuoriDallAlbero) {
    CasaOsservata h({"~/Code"}, [](const std::string& casa) {
        scrivi(casa + "/Code/sposta.txt");
        scrivi(casa + "/Code/cartella/dentro.txt");
        scrivi(casa + "/Code/cartella/via.txt");
        scrivi(casa + "/Code/prima/sotto/file.txt");
        // Outside the watched root but inside the same temporary home, so that rename stays on one
        // file system.
        fs::create_directories(casa + "/fuori");
    });
    const std::string& c = h.code;
    const std::string fuori = h.casa + "/fuori";
    auto nuovi = h.dopo([&] {
        fs::rename(c + "/sposta.txt", fuori + "/sposta.txt");
        fs::rename(c + "/cartella", fuori + "/cartella");  // a folder moved out: no line
        fs::rename(c + "/prima", c + "/dopo");              // a folder renamed: no line
    });
    // A file that leaves the tree has only the "rinominato-da" half of the pair, since no matching
    // arrival is seen.
    EXPECT_EQ(nuovi, ordinati({"rinominato-da " + c + "/sposta.txt", h.sentinella()}));

    // What happens in the folder that left is none of ours; the renamed one is watched
    // under its new name.
    nuovi = h.dopo([&] {
        scrivi(fuori + "/cartella/dentro.txt", "cambiato\n");
        scrivi(fuori + "/cartella/nuovo.txt");
        fs::remove(fuori + "/cartella/via.txt");
        scrivi(c + "/dopo/sotto/file.txt", "cambiato\n");
    });
    // A watch follows the folder itself and not its path, so without dropping the watches of the
    // folder that left, its changes would still be logged under the old name.
    EXPECT_EQ(nuovi, ordinati({"modificato " + c + "/dopo/sotto/file.txt", h.sentinella()}));

    // A folder moved in from outside is watched too.
    nuovi = h.dopo([&] { fs::rename(fuori + "/cartella", c + "/tornata"); });
    // The arrival of a folder gives no line, and neither do the files it brings along.
    EXPECT_EQ(nuovi, ordinati({h.sentinella()}));
    nuovi = h.dopo([&] { scrivi(c + "/tornata/dentro.txt", "ancora\n"); });
    EXPECT_EQ(nuovi, ordinati({"modificato " + c + "/tornata/dentro.txt", h.sentinella()}));
}

// Creates probe files in the folder every 200 ms until one is logged; the event of
// the first one logged, or "" after the deadline.
std::string sonda(const std::string& casa, const std::string& cartella) {
    int n = 0;
    std::string trovato;
    Osservatore::attendi([&] {
        // Each round needs a new file: one made before the folder was watched may never be logged,
        // so waiting for that one alone could last for ever.
        scrivi(cartella + "/sonda-" + std::to_string(++n));
        // Eight looks 25 ms apart make up the 200 ms between one probe and the next.
        for (int i = 0; i < 8; ++i) {
            for (const auto& e : eventi(casa))
                if (e.find(cartella + "/sonda-") != std::string::npos) {
                    trovato = e;
                    return true;
                }
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        return false;
    }, std::chrono::seconds(8));
    return trovato;
}

TEST(OsservaEventi, RadiceEliminataPoiRicreataERadiceCheArrivaDopo) {
    CasaOsservata h({"~/Code", "~/Arriva"}, [](const std::string& casa) { scrivi(casa + "/Code/f.txt"); });
    const std::string& c = h.code;
    size_t prima = eventi(h.casa).size();
    // dopo cannot be used here, because its sentinel would be written in the very folder that must
    // stay deleted.
    fs::remove_all(c);
    // Waits for the line of the folder, which can be removed only after the file inside it.
    auto nuovi = nuoviEventiFinoA(h.casa, prima, "eliminato " + c + " [cartella]");
    EXPECT_EQ(nuovi, ordinati({"eliminato " + c + "/f.txt", "eliminato " + c + " [cartella]"}));

    fs::create_directories(c);
    // A position of 0 means that the event starts with "creato"; the empty string returned on a
    // timeout gives npos and fails.
    EXPECT_EQ(sonda(h.casa, c).rfind("creato " + c + "/sonda-", 0), 0u);

    // This root is in the settings but did not exist at the start, so the observer has to notice
    // it when it appears.
    fs::create_directories(h.casa + "/Arriva");
    EXPECT_EQ(sonda(h.casa, h.casa + "/Arriva").rfind("creato " + h.casa + "/Arriva/sonda-", 0), 0u);
    EXPECT_TRUE(h.osservatore->vivo());
}

TEST(OsservaEventi, CartellaDeiDatiMaiOsservata) {
    // The whole home is watched: the observer's own log writes live in it.
    CasaOsservata h({"~"});
    const std::string& c = h.code;
    auto nuovi = h.dopo([&] { scrivi(c + "/uno.txt"); });
    // If the log were watched, each batch written would be an event leading to another batch,
    // without end.
    EXPECT_EQ(nuovi, ordinati({"creato " + c + "/uno.txt", h.sentinella()}));
    nuovi = h.dopo([&] {
        scrivi(dati(h.casa) + "/altro.json");
        scrivi(dati(h.casa) + "/registro/finto.jsonl.tmp");
        scrivi(c + "/due.txt");
    });
    EXPECT_EQ(nuovi, ordinati({"creato " + c + "/due.txt", h.sentinella()}));
    // Looks at the whole log and not just at the latest lines, so that the writes made around the
    // start are covered too.
    for (const auto& e : eventi(h.casa)) EXPECT_EQ(e.find(dati(h.casa)), std::string::npos) << e;
}

TEST(OsservaEventi, CollegamentiSimboliciMaiSeguiti) {
    CasaOsservata h({"~/Code"}, [](const std::string& casa) {
        scrivi(casa + "/fuori/f.txt");
        fs::create_directory_symlink(casa + "/fuori", casa + "/Code/collegamento");
    });
    const std::string& c = h.code;
    auto nuovi = h.dopo([&] {
        // The write changes a file outside the tree, reached by a path that looks as if it were
        // inside. Nothing may be logged for it.
        scrivi(c + "/collegamento/f.txt", "attraverso il collegamento\n");
        scrivi(c + "/collegamento/nuovo.txt");
        fs::create_directory_symlink(h.casa + "/fuori", c + "/nuovo-collegamento");
    });
    // The link itself is an item of the tree; what lies behind it is not.
    EXPECT_EQ(nuovi, ordinati({"creato " + c + "/nuovo-collegamento", h.sentinella()}));
    nuovi = h.dopo([&] { scrivi(c + "/nuovo-collegamento/altro.txt"); });
    // A link made while the observer runs must not be followed either, even though its creation
    // was logged.
    EXPECT_EQ(nuovi, ordinati({h.sentinella()}));
}

TEST(OsservaEventi, RadiceCheECollegamentoSeguitaSoloLei) {
    // A root the settings name is watched even when it is a link (the user chose that
    // path); events keep the name the settings give it.
    CasaOsservata h({"~/Collegata"}, [](const std::string& casa) {
        fs::create_directories(casa + "/reale/sotto");
        fs::create_directories(casa + "/altrove");
        fs::create_directory_symlink(casa + "/reale", casa + "/Collegata");
        // A second link inside the linked root: the exception is for the root alone, so what lies
        // behind this one must stay out of the log.
        fs::create_directory_symlink(casa + "/altrove", casa + "/reale/verso-altrove");
    });
    const std::string radice = h.casa + "/Collegata";
    size_t prima = eventi(h.casa).size();
    // Written before the file that is waited for, so a line for it would probably be in the log by
    // the time the other one shows up.
    scrivi(h.casa + "/altrove/fuori.txt");
    scrivi(h.casa + "/reale/sotto/dentro.txt");
    // The change was made under "reale", yet the event carries the path through "Collegata". That
    // file takes the place of the sentinel, since Code is not watched here.
    EXPECT_EQ(nuoviEventiFinoA(h.casa, prima, "creato " + radice + "/sotto/dentro.txt"),
              std::vector<std::string>{"creato " + radice + "/sotto/dentro.txt"});
}

TEST(OsservaEventi, RegistroRimossoRicreato) {
    CasaOsservata h;
    // Removed while the observer runs. The log then counts as empty, so dopo starts from 0 events.
    fs::remove_all(dati(h.casa) + "/registro");
    auto nuovi = h.dopo([&] { scrivi(h.code + "/dopo.txt"); });
    EXPECT_EQ(nuovi, ordinati({"creato " + h.code + "/dopo.txt", h.sentinella()}));
    struct stat st;
    ASSERT_EQ(::stat((dati(h.casa) + "/registro").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(OsservaEventi, NomiNonUtf8ConCaratteriSostitutivi) {
    CasaOsservata h;
    const std::string& c = h.code;
    auto nuovi = h.dopo([&] {
        scrivi(c + "/rotto-\xff\xfe.txt");
        scrivi(c + "/buono-\xc3\xa8.txt");
    });
    // Each byte that is not valid UTF-8 becomes one U+FFFD, ef bf bd: the two bytes ff fe give two
    // of them. The valid pair c3 a8 stays as it is.
    EXPECT_EQ(nuovi, ordinati({
                         "creato " + c + "/rotto-\xef\xbf\xbd\xef\xbf\xbd.txt",
                         "creato " + c + "/buono-\xc3\xa8.txt",
                         h.sentinella(),
                     }));
}

// ---------------------------------------------------------------------------------
// Limits of the system

TEST(OsservaLimiti, SenzaInotifyEsceConUno) {
    CartellaTemporanea c;
    fs::create_directories(c / "Code");
    Opzioni opzioni;
    // With no instance allowed, creating the inotify descriptor fails, and the observer has
    // nothing to work with.
    opzioni.istanze = 0;
    Osservatore o(c.percorso(), opzioni);
    auto stato = o.attendiUscita();
    ASSERT_TRUE(stato.has_value());
    // Checked before the real status, so a machine without user namespaces skips the test instead
    // of failing it.
    if (*stato == saltaProva) GTEST_SKIP() << "user namespaces are not available here";
    EXPECT_EQ(*stato, 1);
    EXPECT_EQ(o.errori(), "Impossibile avviare l'osservazione\n");
}

TEST(OsservaLimiti, OsservazioniFiniteCoperturaParziale) {
    CartellaTemporanea c;
    const std::string casa = c.percorso();
    for (int i = 0; i < 10; ++i) fs::create_directories(casa + "/Code/sotto-" + std::to_string(i));
    scriviConfig(casa, configCon({"~/Code"}));
    Opzioni opzioni;
    // The root and its ten subfolders would need at least eleven watches, so three run out while
    // the tree is being covered.
    opzioni.osservazioni = 3;
    Osservatore o(casa, opzioni);
    Osservatore::attendi([&] { return !o.vivo() || o.errori().find("Osservo: ") != std::string::npos; });
    if (!o.vivo()) {
        auto stato = o.attendiUscita();
        if (stato == saltaProva) GTEST_SKIP() << "user namespaces are not available here";
        FAIL() << "exited with " << stato.value_or(-1) << ": " << o.errori();
    }
    ASSERT_TRUE(o.attendiAvvio());
    // The warning comes once, however many folders are left out, and before the start line: the
    // observer goes on with partial cover.
    EXPECT_EQ(o.errori(), "Limite delle osservazioni raggiunto: alcune cartelle restano scoperte "
                          "(fs.inotify.max_user_watches)\nOsservo: " + casa + "/Code\n");
    size_t prima = eventi(casa).size();
    // Written in the root itself, because the test does not assume which of the subfolders
    // received a watch.
    scrivi(casa + "/Code/coperto.txt");
    EXPECT_EQ(nuoviEventiFinoA(casa, prima, "creato " + casa + "/Code/coperto.txt"),
              std::vector<std::string>{"creato " + casa + "/Code/coperto.txt"});
    EXPECT_TRUE(o.vivo());
}

TEST(OsservaLimiti, CodaTraboccataOsservazioneRicostruita) {
    long massimo = 0;
    try {
        massimo = std::stol(Prova::leggi("/proc/sys/fs/inotify/max_queued_events"));
    } catch (...) {
    }
    // A limit that could not be read stays 0 and skips the test. A very high one skips it as well,
    // since the test makes more files than the queue can hold.
    if (massimo <= 0 || massimo > 200000) GTEST_SKIP() << "queue limit " << massimo;

    CasaOsservata h;
    const std::string molti = h.code + "/molti";
    fs::create_directories(molti);
    ASSERT_FALSE(sonda(h.casa, h.code).empty()); // the new folder is watched by now
    // Stopped, the observer cannot read; the kernel drops what does not fit.
    ::kill(h.osservatore->pid(), SIGSTOP);
    // Each new file queues at least one event, so 500 more than the limit must overflow: with a
    // limit of 16384 it makes 16884 files.
    for (long i = 0; i < massimo + 500; ++i) {
        int fd = ::open((molti + "/" + std::to_string(i)).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    ::kill(h.osservatore->pid(), SIGCONT);
    // Once resumed, the observer must report the loss and not pass over it, since the log no
    // longer holds every change.
    EXPECT_TRUE(Osservatore::attendi([&] {
        return h.osservatore->errori().find("Coda degli eventi piena: alcuni eventi sono andati persi, "
                                            "osservazione ricostruita\n") != std::string::npos;
    })) << h.osservatore->errori();
    EXPECT_TRUE(h.osservatore->vivo());
    // Rebuilt watches: a change deep in the tree is seen again.
    size_t prima = eventi(h.casa).size();
    scrivi(molti + "/dopo.txt");
    auto nuovi = nuoviEventiFinoA(h.casa, prima, "creato " + molti + "/dopo.txt");
    // Searches for the one event instead of comparing the list, because lines for the many files
    // made earlier may still be arriving.
    EXPECT_NE(std::find(nuovi.begin(), nuovi.end(), "creato " + molti + "/dopo.txt"), nuovi.end());
    for (const auto& e : nuovi) EXPECT_EQ(e.rfind("NON VALIDA", 0), std::string::npos) << e;
}

} // namespace
