// Differential test of the shell lexer against the real shells. Generated commands run
// under bash and dash in a private folder tree, with a recorder in place of every
// program the generator names (this very test program, which records its arguments,
// folder and standard input when SENTORA_PROVA_REGISTRO is set, then exits). For every
// case:
//   - every recorded run (program, arguments, folder) is among our segments, with our
//     folder equal to the recorded one or "none";
//   - when the lexer gives up, every recorded run is among the segments of the part
//     that parteEseguibile() says a shell still runs;
//   - every non-empty standard input read by a recorded program is the body of one of
//     our here-documents or here-strings.
// Seeing more than the shell ran is allowed; a run that we did not see is a failure.
#include "lessico.h"
#include "lessico_lettore.h"
#include "percorsi.h"
#include "supporto.h"
#include "testo_inerte.h"
#include "tocchi.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <spawn.h>
#include <thread>

namespace {

// ---- the recorder ------------------------------------------------------------

// A dash script with builtins only (one process per run, the cheapest there is): one
// file per run in the folder SENTORA_PROVA_REGISTRO names, with "R", its path, its
// folder, the number of arguments and the arguments, each ended by a NUL byte, then
// what it read on standard input.
const char* const registratore =
    "#!/bin/dash\n"
    "{ printf 'R\\0%s\\0%s\\0%s\\0' \"$0\" \"$PWD\" \"$#\"; for a; do printf '%s\\0' \"$a\"; done;\n"
    "  while IFS= read -r l || [ -n \"$l\" ]; do printf '%s\\n' \"$l\"; l=; done; } > \"$SENTORA_PROVA_REGISTRO/$$\"\n";

const std::vector<std::string> programmi = {"rm", "ls", "cat", "touch", "cp", "mv", "grep",
                                            "git", "tee", "mkdir", "wc", "sort", "head", "make"};

// ---- running a shell ------------------------------------------------------------

// Runs `shell -c comando` in `cartella` with the given environment; waits until every
// process that holds its output (background jobs included) is gone, at most 5 s.
bool eseguiShell(const std::string& shell, const std::string& comando, const std::string& cartella,
                 const std::vector<std::string>& ambiente) {
    int out[2];
    if (pipe2(out, O_CLOEXEC)) return false;
    bool scaduto = false;
    // posix_spawn (vfork underneath): forking this many-threaded test process thousands
    // of times costs more than the shells themselves.
    posix_spawn_file_actions_t azioni;
    posix_spawn_file_actions_init(&azioni);
    posix_spawn_file_actions_addopen(&azioni, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&azioni, out[1], 1);
    posix_spawn_file_actions_adddup2(&azioni, out[1], 2);
    posix_spawn_file_actions_addchdir_np(&azioni, cartella.c_str());
    posix_spawnattr_t attributi;
    posix_spawnattr_init(&attributi);
    posix_spawnattr_setflags(&attributi, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributi, 0);
    std::vector<std::string> a = {shell, "-c", comando};
    std::vector<char*> argv, envp;
    for (auto& x : a) argv.push_back(x.data());
    argv.push_back(nullptr);
    std::vector<std::string> e = ambiente;
    for (auto& x : e) envp.push_back(x.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    int errore = posix_spawn(&pid, shell.c_str(), &azioni, &attributi, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&azioni);
    posix_spawnattr_destroy(&attributi);
    if (errore != 0) {
        close(out[0]);
        close(out[1]);
        return false;
    }
    close(out[1]);
    struct timespec inizio, ora;
    clock_gettime(CLOCK_MONOTONIC, &inizio);
    char b[4096];
    for (;;) {
        struct pollfd p{out[0], POLLIN, 0};
        int r = poll(&p, 1, 100);
        if (r > 0) {
            ssize_t k = read(out[0], b, sizeof b);
            if (k == 0 || (k < 0 && errno != EINTR && errno != EAGAIN)) break;
        }
        clock_gettime(CLOCK_MONOTONIC, &ora);
        if (ora.tv_sec - inizio.tv_sec > 20) {
            kill(-pid, SIGKILL);
            scaduto = true;
            break;
        }
    }
    close(out[0]);
    int stato;
    waitpid(pid, &stato, 0);
    return !scaduto;
}

// ---- the generator ---------------------------------------------------------------

class Generatore {
public:
    explicit Generatore(uint32_t seme) : g_(seme) {}

    std::string caso() { return lista(0, "\n"); }

private:
    std::mt19937 g_;
    int sotto_ = 0;
    int sostituzioni_ = 0; // command substitutions being generated

    int n(int max) { return static_cast<int>(g_() % static_cast<uint32_t>(max)); }
    bool p(int percento) { return n(100) < percento; }
    template <class T>
    const T& uno(const std::vector<T>& v) {
        return v[static_cast<size_t>(n(static_cast<int>(v.size())))];
    }

    std::string parola() {
        static const std::vector<std::string> semplici = {"a", "b", "x1", "file.txt", "a/c", "../b", "-rf", "-f",
                                                          "--", "~/x", "~", "z#z", "it", ".", "a=b", "{}", "%s",
                                                          // expanded by bash only
                                                          "{a,b}", "x{1..3}", "c{,.txt}", "'{a,b}'", "~+", "~+/a",
                                                          "~-", "~-/b"};
        switch (n(16)) {
        case 0: return "'a b'";
        case 1: return "\"c d\"";
        case 2: return "a\\ b";
        case 3: return "$'t\\tx'";
        case 4: return "\"it's\"";
        case 5: return "'say \"hi\"'";
        case 6: return "\"$(" + programma() + " q)\"";
        case 7: return "`" + programma() + " q`";
        case 8: return "$(" + programma() + ")";
        case 9: return "$'\\x72m'";
        case 10: return "''";
        case 11: return "\\'";
        default: return uno(semplici);
        }
    }

    std::string programma() { return uno(programmi); }

    std::string redirezione() {
        static const std::vector<std::string> r = {" > out.txt", " >> log.txt", " 2>&1", " 2>/dev/null", ">out2.txt",
                                                   " >| o3.txt", " &>o4.txt", " < in.txt", " <in.txt", " >&2",
                                                   " > ~/h.txt"};
        return uno(r);
    }

    std::string semplice() {
        std::string s;
        if (p(10)) s += "V=1 ";
        if (p(5)) s += "command ";
        s += programma();
        int k = n(4);
        for (int i = 0; i < k; ++i) s += " " + parola();
        if (p(25)) s += redirezione();
        if (p(5)) s += "a>stuck.txt";
        return s;
    }

    std::string cd() {
        static const std::vector<std::string> v = {"cd a", "cd b", "cd a/c", "cd ..", "cd -", "cd", "cd ~",
                                                   "cd nowhere", "cd /nonexistent", "cd \"a\"", "cd -P a",
                                                   "cd -- b", "builtin cd a", "pushd a", "popd", "cd a b",
                                                   "cd a >/dev/null", "cd a &>/dev/null", "cd $(" + programma() + ")"};
        return uno(v);
    }

    std::string corpo(bool conAttivi) {
        static const std::vector<std::string> righe = {"rm -rf x", "it's here", ")", "'", "\"", "EOFX", "# note",
                                                       "a|b;c&d", "(x)", "  indented", "\tTAB"};
        std::string s;
        int k = 1 + n(3);
        for (int i = 0; i < k; ++i) {
            std::string r = uno(righe);
            if (!conAttivi && r.find('\\') != std::string::npos) r = "plain";
            s += r + "\n";
        }
        return s;
    }

    std::string heredoc() {
        std::string h = documento();
        // Inside $( ), bash 5.2 drops the first ";" of the line after a here-document
        // ("echo a; echo b" runs "echo a echo b"), which dash and POSIX do not: a line of
        // its own after the body takes that damage harmlessly, as arguments of ":".
        if (sostituzioni_ > 0 && h.find("<<<") == std::string::npos) h += "\n:";
        return h;
    }

    std::string documento() {
        std::string prog = programma();
        switch (n(7)) {
        case 0: return prog + " <<EOF\n" + corpo(false) + "EOF";
        case 1: return prog + " <<'EOF'\n" + corpo(true) + "EOF";
        case 2: {
            std::string b = corpo(false), t;
            std::istringstream in(b);
            std::string r;
            while (std::getline(in, r)) t += "\t" + r + "\n";
            return prog + " <<-E\n" + t + "\tE";
        }
        case 3: return prog + " <<A; " + programma() + " <<\"B\"\n" + corpo(true) + "A\n" + corpo(true) + "B";
        case 4: return "sh <<'EOF'\n" + listaSemplice() + "\nEOF";
        case 5: return prog + " <<< " + uno(std::vector<std::string>{"'one two'", "x", "\"it's\""});
        default: return "bash <<< " + Lessico::apici(listaSemplice());
        }
    }

    std::string listaSemplice() {
        std::string s = semplice();
        if (p(50)) s += (p(50) ? "; " : " && ") + semplice();
        if (p(30)) s = cd() + "; " + s;
        return s;
    }

    std::string comando(int prof) {
        int scelta = n(prof > 2 ? 6 : 20);
        switch (scelta) {
        case 0: case 1: case 2: return semplice();
        case 3: case 4: return cd();
        case 5: return "echo " + parola() + (p(30) ? " > e.md" : "");
        case 6: return "(" + lista(prof + 1, "; ") + ")";
        case 7: return "{ " + lista(prof + 1, "; ") + "; }";
        case 8: {
            static const std::vector<std::string> cond = {"true", "false", "test -d a", "cd a", "cd nowhere",
                                                          "grep q"};
            std::string s = "if " + uno(cond) + "; then " + lista(prof + 1, "; ");
            if (p(50)) s += "; else " + lista(prof + 1, "; ");
            return s + "; fi";
        }
        case 9: return "for v in 1 2; do " + lista(prof + 1, "; ") + "; done";
        case 10: return "while false; do " + lista(prof + 1, "; ") + "; done";
        case 11: return "case " + uno(std::vector<std::string>{"a", "b", "$V"}) + " in a) " + lista(prof + 1, "; ") +
                        ";; b|c) " + lista(prof + 1, "; ") + ";; esac";
        case 12:
            return uno(std::vector<std::string>{"bash", "sh", "dash"}) +
                   uno(std::vector<std::string>{" -c ", " -c -- ", " -e -c ", " -c -e ", " -ec "}) +
                   Lessico::apici(lista(prof + 1, "; "));
        case 13: return "eval " + Lessico::apici(lista(prof + 1, "; "));
        // Inside eval text, the closers glued after a here-document ("EOF; done") leave
        // its body open: the shells reject the whole text and run none of it.
        case 14: case 15: return heredoc();
        case 16: return "echo " + Lessico::apici(semplice()) + " | sh";
        case 17: return programma() + " | " + (p(50) ? cd() : semplice());
        case 18:
            // trap's text runs when the shell leaves, from wherever it is by then
            if (p(50)) return "trap " + Lessico::apici(listaSemplice()) + uno(std::vector<std::string>{" EXIT", " -- EXIT"});
            return semplice() + " # it's a note";
        default: {
            ++sostituzioni_;
            std::string dentro = lista(prof + 1, "; ");
            --sostituzioni_;
            // "$((" is arithmetic; a substitution that starts with a subshell is written
            // "$( (" (the shells disagree on the glued form, bash reading it as a
            // substitution once the arithmetic fails; the lexer gives up there and the
            // check asks).
            if (!dentro.empty() && dentro[0] == '(') dentro = " " + dentro;
            return "x=$(" + dentro + ")";
        }
        }
    }

    std::string lista(int prof, const std::string& fineRiga) {
        std::string s = comando(prof);
        int k = n(prof == 0 ? 4 : 3);
        for (int i = 0; i < k; ++i) {
            static const std::vector<std::string> sep = {"; ", " && ", " || ", " | ", " & ", "\n", "\r\n", " \\\n  && "};
            std::string x = uno(sep);
            if (fineRiga != "\n" && (x == "\n" || x == "\r\n")) x = "; ";
            // a here-document must end its line before the next command
            if (s.find("<<") != std::string::npos && s.find("<<<") == std::string::npos && x != "\n") x = "\n";
            s += x + comando(prof);
        }
        if (prof == 0 && p(3)) s += "\necho \"never closed";
        if (prof == 0 && p(3)) s += "\necho 'never closed";
        return s;
    }
};

// ---- comparing -------------------------------------------------------------------

struct Corsa {
    std::string programma;
    std::vector<std::string> argomenti;
    std::string cartella;
    std::string ingresso;
};

bool redirezione(const std::string& w) {
    static const std::vector<std::string> op = {"<", ">", ">>", ">|", "<>", "<&", ">&", "&>", "&>>", "<<", "<<-", "<<<"};
    size_t k = 0;
    while (k < w.size() && std::isdigit(static_cast<unsigned char>(w[k]))) ++k;
    std::string resto = w.substr(k);
    return std::find(op.begin(), op.end(), resto) != op.end();
}

bool duplicazione(const std::string& w) {
    size_t k = 0;
    while (k < w.size() && std::isdigit(static_cast<unsigned char>(w[k]))) ++k;
    if (k + 2 > w.size() || (w[k] != '<' && w[k] != '>') || w[k + 1] != '&') return false;
    std::string t = w.substr(k + 2);
    return !t.empty() && (t == "-" || t.find_first_not_of("0123456789-") == std::string::npos);
}

bool assegnazione(const std::string& w) {
    size_t k = 0;
    while (k < w.size() && (std::isalnum(static_cast<unsigned char>(w[k])) || w[k] == '_')) ++k;
    return k > 0 && k < w.size() && w[k] == '=';
}

// The words of a segment as the program would get them: no assignments before the
// command, no redirections, no builtin/command in front, "~" expanded.
std::vector<std::string> comeArgomenti(const Lessico::Segmento& s, const std::string& casa) {
    std::vector<std::string> v;
    bool inizio = true;
    for (size_t i = 0; i < s.parole.size(); ++i) {
        const std::string& w = s.parole[i];
        if (duplicazione(w)) continue;
        if (redirezione(w)) {
            ++i;
            continue;
        }
        if (inizio && (assegnazione(w) || w == "command" || w == "builtin")) continue;
        inizio = false;
        if (w == "~")
            v.push_back(casa);
        else if (w.rfind("~/", 0) == 0)
            v.push_back(casa + w.substr(1));
        else
            v.push_back(w);
    }
    return v;
}

// A word that holds an expansion we do not perform matches any run of arguments.
bool corrisponde(const std::vector<std::string>& nostre, size_t i, const std::vector<std::string>& loro, size_t j) {
    if (i == nostre.size()) return j == loro.size();
    const std::string& w = nostre[i];
    if (w.find('$') != std::string::npos || w.find('`') != std::string::npos) {
        for (size_t k = j; k <= loro.size(); ++k)
            if (corrisponde(nostre, i + 1, loro, k)) return true;
        return false;
    }
    return j < loro.size() && w == loro[j] && corrisponde(nostre, i + 1, loro, j + 1);
}

bool visto(const Corsa& c, const std::vector<Lessico::Segmento>& segmenti, const std::string& casa) {
    std::vector<std::string> loro = {c.programma};
    loro.insert(loro.end(), c.argomenti.begin(), c.argomenti.end());
    for (const auto& s : segmenti) {
        if (s.cartella && *s.cartella != c.cartella) continue;
        if (corrisponde(comeArgomenti(s, casa), 0, loro, 0)) return true;
    }
    return false;
}

std::vector<Corsa> leggiRegistro(const std::string& cartella) {
    std::vector<Corsa> v;
    std::error_code ec;
    for (const auto& f : std::filesystem::directory_iterator(cartella, ec)) {
        std::string t = Prova::leggi(f.path().string());
        std::vector<std::string> campi;
        size_t i = 0;
        while (campi.size() < 4) {
            size_t e = t.find('\0', i);
            if (e == std::string::npos) break;
            campi.push_back(t.substr(i, e - i));
            i = e + 1;
        }
        if (campi.size() < 4 || campi[0] != "R") continue;
        Corsa c;
        c.programma = std::filesystem::path(campi[1]).filename().string();
        c.cartella = campi[2];
        int n = std::atoi(campi[3].c_str());
        for (int k = 0; k < n; ++k) {
            size_t e = t.find('\0', i);
            if (e == std::string::npos) break;
            c.argomenti.push_back(t.substr(i, e - i));
            i = e + 1;
        }
        c.ingresso = t.substr(i);
        v.push_back(std::move(c));
    }
    return v;
}

// Every here-document body and here-string of a text and of the texts it runs
// (substitutions, -c and eval strings, bodies fed to a shell).
void corpiDi(const std::string& testo, std::vector<std::string>& corpi, int prof = 0);

void corpiDi(const Lessico::Interno::Programma& p, std::vector<std::string>& corpi, int prof) {
    for (size_t k = 0; k < p.token.size(); ++k) {
        const auto& t = p.token[k];
        for (const auto& q : t.interni()) corpiDi(*q, corpi, prof + 1);
        if (t.documento()) {
            corpi.push_back(t.documento()->corpo);
            for (const auto& q : t.documento()->interni) corpiDi(*q, corpi, prof + 1);
            corpiDi(t.documento()->corpo, corpi, prof + 1);
        }
        const std::string& w = t.testo;
        if (t.redirezione && k + 1 < p.token.size() && w.size() >= 3 && w.compare(w.size() - 3, 3, "<<<") == 0) {
            corpi.push_back(p.token[k + 1].testo + "\n");
            corpiDi(p.token[k + 1].testo, corpi, prof + 1);
        }
        if (!t.operatore && t.interni().empty() && (w.find(' ') != std::string::npos || w.find('\n') != std::string::npos))
            corpiDi(w, corpi, prof + 1);
    }
}

void corpiDi(const std::string& testo, std::vector<std::string>& corpi, int prof) {
    if (prof > 6) return;
    // Each shell's own reading: "((" opens arithmetic in bash and two subshells in dash,
    // whose here-documents are then dash's alone.
    for (auto d : {Lessico::Interno::Dialetto::bash, Lessico::Interno::Dialetto::dash}) {
        auto r = Lessico::Interno::leggi(testo, d);
        if (!r.ok) r = Lessico::Interno::leggi(testo.substr(0, r.eseguibile), d);
        if (r.ok) corpiDi(r.programma, corpi, prof);
    }
}

std::string mostra(const std::vector<Lessico::Segmento>& s) {
    std::string r;
    for (const auto& g : s) {
        r += "    ";
        for (const auto& w : g.parole) r += "[" + w + "]";
        r += " @ " + (g.cartella ? *g.cartella : "none") + "\n";
    }
    return r;
}

std::string mostra(const Corsa& c) {
    std::string r = c.programma;
    for (const auto& a : c.argomenti) r += " [" + a + "]";
    return r + " @ " + c.cartella + (c.ingresso.empty() ? "" : " <<< " + nlohmann::json(c.ingresso).dump());
}

// A standard input is one of our bodies, or made of lines that echo wrote.
bool ingressoNoto(const std::string& ingresso, const std::vector<std::string>& corpi, const std::set<std::string>& righe) {
    if (std::find(corpi.begin(), corpi.end(), ingresso) != corpi.end()) return true;
    // a body that runs to the end of a text without a final line feed
    if (!ingresso.empty() && ingresso.back() == '\n' &&
        std::find(corpi.begin(), corpi.end(), ingresso.substr(0, ingresso.size() - 1)) != corpi.end())
        return true;
    if (righe.count("*")) return true;
    // an unquoted body is expanded first: what comes before its first expansion
    for (const std::string& c : corpi) {
        size_t k = c.find_first_of("$`\\");
        if (k != std::string::npos && k > 0 && ingresso.compare(0, k, c, 0, k) == 0) return true;
    }
    std::istringstream in(ingresso);
    std::string r;
    while (std::getline(in, r)) {
        if (righe.count(r)) continue;
        // what pushd and popd print: the folder stack
        std::istringstream parti(r);
        std::string p;
        bool cartelle = true;
        while (parti >> p) cartelle = cartelle && righe.count(p);
        if (!cartelle || r.empty()) return false;
    }
    return true;
}

TEST(ShellDifferenziale, WhatBashAndDashRunIsSeen) {
    const int casi = std::getenv("SENTORA_DIFF_CASI") ? std::atoi(std::getenv("SENTORA_DIFF_CASI")) : 2000;
    const uint32_t seme = std::getenv("SENTORA_DIFF_SEME") ? static_cast<uint32_t>(std::atoi(std::getenv("SENTORA_DIFF_SEME"))) : 20261217;
    Prova::CartellaTemporanea t;
    const std::string radice = Percorsi::normale(t.percorso());
    const std::string casa = radice + "/casa";
    const std::string bin = radice + "/bin";
    std::filesystem::create_directories(casa);
    std::filesystem::create_directories(bin);
    const std::string io = radice + "/registratore";
    {
        std::ofstream f(io);
        f << registratore;
    }
    std::filesystem::permissions(io, std::filesystem::perms::owner_all);
    for (const auto& p : programmi) std::filesystem::create_symlink(io, bin + "/" + p);
    // the shells the generated commands name run for real, so what they run is recorded
    std::filesystem::create_symlink("/bin/bash", bin + "/bash");
    std::filesystem::create_symlink("/bin/dash", bin + "/dash");
    std::filesystem::create_symlink("/bin/dash", bin + "/sh");
    Prova::Ambiente env("SENTORA_CASA", casa);
    Percorsi::dimenticaCasaPerProve();
    ASSERT_EQ(Percorsi::casa(), casa);

    const unsigned lavoratori = std::max(2u, std::min(8u, std::thread::hardware_concurrency()));
    std::atomic<int> prossimo{0}, contati{0}, arresi{0};
    std::mutex m;
    std::vector<std::string> errori;

    auto lavora = [&](unsigned id) {
        const std::string w = radice + "/w" + std::to_string(id);
        for (const char* d : {"a", "a/c", "b"}) std::filesystem::create_directories(w + "/" + d);
        { std::ofstream(w + "/in.txt") << "input\n"; }
        // One record folder per run: a straggler of a run that outlived its wait (a
        // loaded machine) writes into its own folder, never into the next run's.
        std::string registro;
        std::vector<std::string> ambiente;
        int corsa = 0;
        for (;;) {
            int i = prossimo++;
            if (i >= casi) return;
            Generatore g(seme + static_cast<uint32_t>(i) * 7919u);
            std::string comando = g.caso();

            auto segmenti = Lessico::segmentiConCartella(comando, w);
            std::vector<Lessico::Segmento> nostri;
            if (segmenti) {
                nostri = *segmenti;
            } else {
                ++arresi;
                auto prima = Lessico::segmentiConCartella(comando.substr(0, Lessico::parteEseguibile(comando)), w);
                if (prima) nostri = *prima;
            }
            std::vector<std::string> corpi = {"input\n"}; // in.txt, which "<" reads
            for (const char* d : {"", "/a", "/b", "/a/c", "/casa"}) corpi.push_back(w + d + "\n"); // what cd - prints
            corpi.push_back(casa + "\n");
            corpiDi(comando, corpi);
            // lines that echo, printf or cd - may have written into a pipe
            std::set<std::string> righe;
            for (const auto& g : nostri) {
                auto v = comeArgomenti(g, casa);
                if (v.empty() || (v[0] != "echo" && v[0] != "printf")) continue;
                std::string r;
                for (size_t k = 1; k < v.size(); ++k) r += (k > 1 ? " " : "") + v[k];
                righe.insert(r);
                // what an expansion prints cannot be known
                if (r.find('$') != std::string::npos || r.find('`') != std::string::npos) righe.insert("*");
            }
            for (const char* d : {"", "/a", "/b", "/a/c"}) righe.insert(w + d);
            righe.insert(casa);
            // masking keeps everything a shell runs: what is masked never hides a run
            std::string mascherato = TestoInerte::maschera(comando);
            std::vector<Lessico::Segmento> mascherati;
            if (auto sm = Lessico::segmentiConCartella(mascherato, w)) mascherati = *sm;

            for (const char* shell : {"/bin/bash", "/bin/dash"}) {
                registro = radice + "/registro" + std::to_string(id) + "-" + std::to_string(corsa++);
                ambiente = {"PATH=" + bin, "HOME=" + casa, "LANG=C", "SENTORA_PROVA_REGISTRO=" + registro};
                std::filesystem::create_directories(registro);
                if (!eseguiShell(shell, comando, w, ambiente)) {
                    std::lock_guard<std::mutex> l(m);
                    std::cout << "[ differential ] timeout: " << nlohmann::json(comando).dump() << "\n";
                }
                auto corse = leggiRegistro(registro);
                std::error_code ec;
                std::filesystem::remove_all(registro, ec); // a straggler may still hold it: left for the end
                contati += static_cast<int>(corse.size());
                for (const Corsa& c : corse) {
                    std::string motivo;
                    if (!visto(c, nostri, casa))
                        motivo = "run not seen";
                    else if (segmenti && mascherato != comando && !visto(c, mascherati, casa))
                        motivo = "run hidden by masking";
                    else if (!c.ingresso.empty() && !ingressoNoto(c.ingresso, corpi, righe))
                        motivo = "standard input is no body we found";
                    if (motivo.empty()) continue;
                    std::lock_guard<std::mutex> l(m);
                    errori.push_back("case " + std::to_string(i) + " (" + shell + "): " + motivo +
                                     "\n  command: " + nlohmann::json(comando).dump() + "\n  ran: " + mostra(c) +
                                     "\n  ours:\n" + mostra(nostri) + (mascherato != comando ? "  masked: " + nlohmann::json(mascherato).dump() + "\n" : ""));
                }
            }
        }
    };
    std::vector<std::thread> fili;
    for (unsigned k = 0; k < lavoratori; ++k) fili.emplace_back(lavora, k);
    for (auto& f : fili) f.join();

    // The generator must exercise the shells, not only our side.
    EXPECT_GT(contati.load(), casi);
    std::cout << "[ differential ] " << casi << " cases, " << contati.load() << " recorded runs, " << arresi.load()
              << " texts the lexer gave up on\n";
    for (size_t k = 0; k < errori.size() && k < 15; ++k) ADD_FAILURE() << errori[k];
    EXPECT_TRUE(errori.empty()) << errori.size() << " failures";
}

} // namespace

namespace {

// The words the touches model claims to know after expanding the line's variables, the
// agent's $HOME and $XDG_*, and passing wrappers over: what bash hands the program.
TEST(ShellDifferenziale, TheModelExpandsAsBashDoes) {
    Prova::CartellaTemporanea t;
    const std::string radice = Percorsi::normale(t.percorso());
    const std::string casa = radice + "/casa", bin = radice + "/bin", w = radice + "/w";
    for (const std::string& d : {casa, bin, w, casa + "/cfg"}) std::filesystem::create_directories(d);
    const std::string io = radice + "/registratore";
    {
        std::ofstream f(io);
        f << registratore;
    }
    std::filesystem::permissions(io, std::filesystem::perms::owner_all);
    std::filesystem::create_symlink(io, bin + "/rm");
    // the real wrappers, which then run the recorder
    for (const char* p : {"nice", "stdbuf", "env"}) std::filesystem::create_symlink(std::string("/usr/bin/") + p, bin + "/" + p);
    Prova::Ambiente env({{"SENTORA_CASA", casa}, {"XDG_CONFIG_HOME", casa + "/cfg"}, {"XDG_DATA_HOME", std::nullopt}});
    Percorsi::dimenticaCasaPerProve();

    const std::vector<std::string> prima = {"", "p=~/x; ", "p=$HOME/y; ", "export p=a/b; ", "unset p; ", "p=; ",
                                            "p=${XDG_CONFIG_HOME:-$HOME/.config}; ", "q=1; p=$q/z; ",
                                            "p=\"$HOME\"/s; q=${p}/t; "};
    const std::vector<std::string> parole = {"\"$p\"", "\"${p:-$HOME/d}\"", "\"${p-/opt}\"", "\"${p:=z}\"/w",
                                             "\"$HOME\"/.claude", "${XDG_CONFIG_HOME}/k",
                                             "\"${XDG_DATA_HOME:-$HOME/.local/share}\"/S", "~/a", "$HOME",
                                             "\"${HOME}\"x", "\"$q\"", "\"${XDG_DATA_HOME-none}\"",
                                             "\"${XDG_CONFIG_HOME:+set}\"", "\"$(echo x)\""};
    const std::vector<std::string> involucri = {"", "nice -n 1 ", "env -u Q A=1 ", "stdbuf -o0 ", "2>/dev/null ",
                                                "command "};
    std::mt19937 g(2512u);
    const std::string registro = radice + "/registro";
    int noti = 0;
    for (int i = 0; i < 300; ++i) {
        const std::string comando = prima[g() % prima.size()] + involucri[g() % involucri.size()] + "rm " +
                                    parole[g() % parole.size()] + " " + parole[g() % parole.size()];
        std::filesystem::remove_all(registro);
        std::filesystem::create_directories(registro);
        ASSERT_TRUE(eseguiShell("/bin/bash", comando, w,
                                {"PATH=" + bin, "HOME=" + casa, "XDG_CONFIG_HOME=" + casa + "/cfg",
                                 "SENTORA_PROVA_REGISTRO=" + registro}));
        auto corse = leggiRegistro(registro);
        ASSERT_EQ(corse.size(), 1u) << comando;
        const Tocchi::Modello& m = Tocchi::modello(comando, w);
        const Tocchi::Operazione* rm = nullptr;
        for (const auto& op : m.operazioni)
            if (op.nome == "rm") rm = &op;
        ASSERT_TRUE(rm) << comando;
        std::vector<std::string> nostre;
        for (size_t k = 1; k < rm->parole.size(); ++k) {
            const std::string& x = rm->parole[k];
            if (x == "2>" || (k > 1 && rm->parole[k - 1] == "2>")) continue;
            nostre.push_back(Percorsi::espandiTildeUtenti(x, casa).value_or(x));
        }
        ASSERT_EQ(nostre.size(), corse[0].argomenti.size()) << comando;
        for (size_t k = 0; k < nostre.size(); ++k) {
            // an unknown word is allowed; a word claimed known must be what bash gave
            if (nostre[k].find_first_of("$`") != std::string::npos) continue;
            ++noti;
            EXPECT_EQ(nostre[k], corse[0].argomenti[k]) << comando;
        }
    }
    EXPECT_GT(noti, 300) << "the model claims too little to be compared";
    Percorsi::dimenticaCasaPerProve();
}

} // namespace
