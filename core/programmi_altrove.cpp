// Programs that hand shell code to another place or to later: a terminal multiplexer's new
// window or the keys it types into one (tmux, screen, dtach, abduco), a command over ssh (which
// may well reach this machine), a debugger's shell commands, at's jobs. What they run is read
// as code, so every rule judges it as if the line ran it here and now.
#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lessico.h"
#include "programmi_interno.h"

namespace Programmi::Interno {
namespace {

std::string unite(std::span<const std::string> parole) {
    std::string r;
    for (const std::string& p : parole) r += (r.empty() ? "" : " ") + p;
    return r;
}

// Words a program runs as they are (execvp, no shell between): the shell text that runs the
// same words, each quoted where it needs it. `sh -c 'rm -rf ~'` stays three words.
std::string argv(std::span<const std::string> parole) {
    std::string r;
    for (const std::string& p : parole) {
        if (!r.empty()) r += ' ';
        const bool piana = !p.empty() && std::all_of(p.begin(), p.end(), [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) || std::string_view("_./=:,@%+-").find(c) != std::string_view::npos;
        });
        if (piana) {
            r += p;
            continue;
        }
        r += '\'';
        for (char c : p) {
            if (c == '\'') r += "'\\''";
            else r += c;
        }
        r += '\'';
    }
    return r;
}

bool tra(std::string_view lettere, char c) { return c != 0 && lettere.find(c) != std::string_view::npos; }

// Short options read by getopt: letters grouped after one "-", a letter of `conValore` taking
// the rest of the word or the next one. Returns the index of the first operand and the letters
// seen (their values in `valori`, in order). "--" ends them.
struct Corte {
    size_t operandi = 0;
    std::string lettere;
    std::vector<std::pair<char, std::string>> valori;
};
Corte corte(std::span<const std::string> a, size_t da, std::string_view conValore) {
    Corte r;
    size_t i = da;
    for (; i < a.size(); ++i) {
        const std::string& w = a[i];
        if (w == "--") {
            ++i;
            break;
        }
        if (w.size() < 2 || w[0] != '-') break;
        for (size_t k = 1; k < w.size(); ++k) {
            const char c = w[k];
            r.lettere += c;
            if (!tra(conValore, c)) continue;
            if (k + 1 < w.size()) r.valori.emplace_back(c, w.substr(k + 1));
            else if (i + 1 < a.size()) r.valori.emplace_back(c, a[++i]);
            break;
        }
    }
    r.operandi = i;
    return r;
}

// What tmux's send-keys types: key names that end a line become one, other names press
// nothing a shell would run, every other word is typed as it is.
std::string tasti(std::span<const std::string> parole, bool letterali) {
    static constexpr std::string_view aCapo[] = {"Enter", "C-m", "C-j", "KPEnter", "^M", "^J", "M-Enter"};
    std::string r;
    for (const std::string& p : parole) {
        if (!letterali && std::find(std::begin(aCapo), std::end(aCapo), p) != std::end(aCapo)) {
            r += '\n';
            continue;
        }
        const bool nome = !letterali && p.size() > 1 && p.find(' ') == std::string::npos &&
                          (p.rfind("C-", 0) == 0 || p.rfind("M-", 0) == 0 || p.rfind("S-", 0) == 0 ||
                           p == "Space" || p == "Tab" || p == "BSpace" || p == "Escape" || p == "Up" ||
                           p == "Down" || p == "Left" || p == "Right" || p == "Home" || p == "End" ||
                           p == "NPage" || p == "PPage" || p == "PageUp" || p == "PageDown" || p == "BTab" ||
                           p == "IC" || p == "DC" || (p[0] == 'F' && std::all_of(p.begin() + 1, p.end(), [](char d) { return std::isdigit(static_cast<unsigned char>(d)) != 0; })));
        if (nome) r += p == "Space" ? " " : "";
        else r += p;
    }
    return r;
}

// One tmux command (its name first) and what it runs: the shell command of a new session,
// window, pane or popup, of run-shell, if-shell and pipe-pane, and the keys send-keys types.
void comandoTmux(std::span<const std::string> c, Usi& u, int profondita);

void comandiTmux(std::span<const std::string> a, Usi& u, int profondita) {
    // Commands are parted by a ";" word ("\;" in the shell), or a word ending in one.
    std::vector<std::string> uno;
    auto chiudi = [&] {
        if (!uno.empty()) comandoTmux(uno, u, profondita);
        uno.clear();
    };
    for (const std::string& w : a) {
        if (w == ";") {
            chiudi();
            continue;
        }
        if (w.size() > 1 && w.back() == ';' && w[w.size() - 2] != '\\') {
            uno.push_back(w.substr(0, w.size() - 1));
            chiudi();
            continue;
        }
        uno.push_back(w);
    }
    chiudi();
}

void comandoTmux(std::span<const std::string> c, Usi& u, int profondita) {
    if (c.empty() || profondita > 4) return;
    struct Forma {
        std::string_view nome, alias, conValore;
        enum { comando, tasti, condizione } cosa;
    };
    static constexpr Forma forme[] = {
        {"new-session", "new", "cefFnstxy", Forma::comando},
        {"new-window", "neww", "ceFnt", Forma::comando},
        {"split-window", "splitw", "celpFt", Forma::comando},
        {"respawn-pane", "respawnp", "cet", Forma::comando},
        {"respawn-window", "respawnw", "cet", Forma::comando},
        {"run-shell", "run", "cdt", Forma::comando},
        {"display-popup", "popup", "bcdehsStTwxy", Forma::comando},
        {"pipe-pane", "pipep", "t", Forma::comando},
        {"send-keys", "send", "Nt", Forma::tasti},
        {"if-shell", "if", "t", Forma::condizione},
    };
    const Forma* f = nullptr;
    for (const Forma& x : forme)
        if (c[0] == x.nome || c[0] == x.alias) f = &x;
    if (!f) return;
    const Corte o = corte(c, 1, f->conValore);
    const auto resto = c.subspan(std::min(o.operandi, c.size()));
    if (resto.empty()) return;
    switch (f->cosa) {
    // one word is a shell command; more are a program and its arguments, run as they are
    case Forma::comando: u.codici.push_back(resto.size() == 1 ? resto[0] : argv(resto)); break;
    case Forma::tasti: u.codici.push_back(tasti(resto, tra(o.lettere, 'l'))); break;
    case Forma::condizione: {
        u.codici.push_back(resto[0]);
        // the tmux commands run on either outcome, written as one word each
        for (size_t k = 1; k < resto.size(); ++k) {
            if (auto parole = Lessico::parole(resto[k])) comandiTmux(*parole, u, profondita + 1);
            else u.codici.push_back("\x01" + resto[k]);
        }
        break;
    }
    }
}

// screen's typed text: the escapes it reads for a newline and a carriage return end a line.
std::string testoDiScreen(std::string t) {
    for (std::string_view e : {"\\n", "\\r", "^M", "^J", "\\012", "\\015"})
        for (size_t k = t.find(e); k != std::string::npos; k = t.find(e, k + 1)) t.replace(k, e.size(), "\n");
    return t;
}

} // namespace

void effettoSsh(const Letto& l, Usi& u) {
    // No command runs with -N, and -O, -Q, -G and -V only talk to ssh itself; -s names a subsystem.
    for (std::string_view o : {"-N", "-O", "-Q", "-G", "-V", "-s"})
        if (l.ha(o)) return;
    if (l.operandi.empty()) return;
    if (l.operandi.size() == 1) {
        u.codiceDaIngresso = true; // the remote shell reads its commands from the input
        return;
    }
    u.codici.push_back(unite(std::span(l.operandi).subspan(1)));
}

void effettoTmux(const Letto& l, Usi& u) {
    // tmux's own options first: -c runs a shell command, -f, -L, -S and -T take a value.
    const Corte o = corte(l.argomenti, 0, "cfLST");
    for (const auto& [lettera, valore] : o.valori)
        if (lettera == 'c') u.codici.push_back(valore);
    comandiTmux(l.argomenti.subspan(std::min(o.operandi, l.argomenti.size())), u, 0);
}

void effettoScreen(const Letto& l, Usi& u) {
    const auto a = l.argomenti;
    std::string lettere;
    size_t i = 0;
    std::optional<size_t> comando; // -X: the words after it are one screen command
    for (; i < a.size(); ++i) {
        const std::string& w = a[i];
        if (w.size() < 2 || w[0] != '-') break;
        if (w == "-ls" || w == "-list" || w == "-wipe") return;
        if (w == "-X" || w == "-Q") {
            comando = i + 1;
            break;
        }
        for (size_t k = 1; k < w.size(); ++k) {
            const char c = w[k];
            lettere += c;
            if (tra("cehpSTst", c)) {
                if (k + 1 == w.size()) ++i;
                break;
            }
        }
    }
    if (comando) {
        const auto c = a.subspan(std::min(*comando, a.size()));
        if (c.empty()) return;
        if (c[0] == "stuff") {
            u.codici.push_back(testoDiScreen(unite(c.subspan(1))));
        } else if (c[0] == "exec" && c.size() > 1) {
            // an optional pattern of the new program's descriptors comes first
            const bool schema = c[1].find_first_not_of(".|!:") == std::string::npos;
            const auto programma = c.subspan(schema ? 2 : 1);
            if (!programma.empty()) u.codici.push_back(argv(programma));
        } else if (c[0] == "screen") {
            const Corte o = corte(c, 1, "ahMnstT");
            if (o.operandi < c.size()) u.codici.push_back(argv(c.subspan(o.operandi)));
        }
        return;
    }
    // Reattaching or detaching runs nothing new; -m (with or without -d) starts the program.
    const bool nuova = tra(lettere, 'm') || !(tra(lettere, 'r') || tra(lettere, 'R') || tra(lettere, 'x') ||
                                             tra(lettere, 'd') || tra(lettere, 'D'));
    if (nuova && i < a.size()) u.codici.push_back(argv(a.subspan(i)));
}

void effettoSessione(const Letto& l, Usi& u) {
    // dtach -c|-A|-n|-N SOCKET [options] command..., abduco -c|-n|-A NAME [command...]:
    // attaching (-a) and pushing (-p) run nothing.
    const auto a = l.argomenti;
    if (a.size() < 3 || a[0].size() != 2 || a[0][0] != '-' || !tra("cAnN", a[0][1])) return;
    size_t i = 2;
    for (; i < a.size(); ++i) {
        const std::string& w = a[i];
        if (w == "--") {
            ++i;
            break;
        }
        if (w.size() < 2 || w[0] != '-') break;
        if ((w == "-e" || w == "-r") && i + 1 < a.size()) ++i;
    }
    if (i < a.size()) u.codici.push_back(argv(a.subspan(i)));
}

void effettoGdb(const Letto& l, Usi& u) {
    // gdb's commands given on its line (-ex, -iex and their long names): `shell CMD`, `!CMD`
    // and `pipe GDB-CMD | CMD` run CMD in a shell; `python` code and command files (-x) can do
    // anything, attaching to a process included: not read here.
    const auto a = l.argomenti;
    for (size_t i = 0; i < a.size(); ++i) {
        std::string w = a[i];
        while (w.rfind("--", 0) == 0) w.erase(0, 1);
        // A file of gdb commands is read when gdb runs: it may attach to any process.
        for (std::string_view o : {"-x", "-command", "-ix", "-init-command"}) {
            if (w == o && i + 1 < a.size()) u.codici.push_back("\x01gdb -x " + a[i + 1]);
            else if (w.rfind(std::string(o) + "=", 0) == 0) u.codici.push_back("\x01gdb -x " + w.substr(o.size() + 1));
        }
        std::string valore;
        bool preso = false;
        for (std::string_view o : {"-ex", "-eval-command", "-iex", "-init-eval-command"}) {
            if (w == o && i + 1 < a.size()) {
                valore = a[++i];
                preso = true;
            } else if (w.rfind(std::string(o) + "=", 0) == 0) {
                valore = w.substr(o.size() + 1);
                preso = true;
            }
            if (preso) break;
        }
        if (!preso) continue;
        const size_t s = valore.find_first_not_of(" \t");
        if (s == std::string::npos) continue;
        std::string_view v = std::string_view(valore).substr(s);
        auto parola = [&](std::string_view p) {
            return v.rfind(p, 0) == 0 && (v.size() == p.size() || v[p.size()] == ' ' || v[p.size()] == '\t');
        };
        if (v[0] == '!') u.codici.emplace_back(v.substr(1));
        else if (parola("shell")) u.codici.emplace_back(v.substr(5));
        else if (parola("pipe") || v[0] == '|') {
            const size_t barra = v.find('|', v[0] == '|' ? 1 : 0);
            if (barra != std::string_view::npos) u.codici.emplace_back(v.substr(barra + 1));
        } else if (parola("python") || parola("py") || parola("python-interactive") || parola("pi")) {
            u.codici.push_back("\x01" + std::string(v)); // code of another language: not read here
        }
    }
}

void effettoAt(const Letto& l, Usi& u) {
    // Listing, removing or showing jobs runs nothing.
    for (std::string_view o : {"-l", "-r", "-d", "-c", "-V"})
        if (l.ha(o)) return;
    if (const OpzioneLetta* f = l.opzione("-f"); f && f->valore) {
        u.fileDiCodice.push_back(*f->valore);
        return;
    }
    u.codiceDaIngresso = true;
}

} // namespace Programmi::Interno
