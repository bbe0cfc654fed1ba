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

// The tmux commands read here, each with the letters of its options that take a value; what
// each runs: a shell command, keys to type, or a condition and the tmux commands it picks from.
enum class Corre : unsigned char { comando, tasti, condizione };
struct ComandoTmux {
    std::string_view nome, alias;
    Corre cosa;
};
constexpr ComandoTmux comandiLetti[] = {
    {"new-session", "new", Corre::comando},       {"new-window", "neww", Corre::comando},
    {"split-window", "splitw", Corre::comando},   {"respawn-pane", "respawnp", Corre::comando},
    {"respawn-window", "respawnw", Corre::comando}, {"run-shell", "run", Corre::comando},
    {"display-popup", "popup", Corre::comando},   {"pipe-pane", "pipep", Corre::comando},
    {"send-keys", "send", Corre::tasti},          {"if-shell", "if", Corre::condizione},
};
constexpr auto tmuxNuovaSessione = lettereConValore("cefFnstxy");
constexpr auto tmuxNuovaFinestra = lettereConValore("ceFnt");
constexpr auto tmuxDividi = lettereConValore("celpFt");
constexpr auto tmuxRiavvia = lettereConValore("cet");
constexpr auto tmuxEsegui = lettereConValore("cdt");
constexpr auto tmuxRiquadro = lettereConValore("bcdehsStTwxy");
constexpr auto tmuxBersaglio = lettereConValore("t");
constexpr auto tmuxTasti = lettereConValore("Nt");
// Options first: the first operand ends them (the words of the command it runs).
constexpr Specifica sNuovaSessione{tmuxNuovaSessione, {}, false, false};
constexpr Specifica sNuovaFinestra{tmuxNuovaFinestra, {}, false, false};
constexpr Specifica sDividi{tmuxDividi, {}, false, false};
constexpr Specifica sRiavvia{tmuxRiavvia, {}, false, false};
constexpr Specifica sEsegui{tmuxEsegui, {}, false, false};
constexpr Specifica sRiquadro{tmuxRiquadro, {}, false, false};
constexpr Specifica sBersaglio{tmuxBersaglio, {}, false, false};
constexpr Specifica sTasti{tmuxTasti, {}, false, false};
constexpr Sottocomando sottocomandiTmux[] = {
    {"new-session", Classe::altrove, &sNuovaSessione}, {"new", Classe::altrove, &sNuovaSessione},
    {"new-window", Classe::altrove, &sNuovaFinestra},  {"neww", Classe::altrove, &sNuovaFinestra},
    {"split-window", Classe::altrove, &sDividi},       {"splitw", Classe::altrove, &sDividi},
    {"respawn-pane", Classe::altrove, &sRiavvia},      {"respawnp", Classe::altrove, &sRiavvia},
    {"respawn-window", Classe::altrove, &sRiavvia},    {"respawnw", Classe::altrove, &sRiavvia},
    {"run-shell", Classe::altrove, &sEsegui},          {"run", Classe::altrove, &sEsegui},
    {"display-popup", Classe::altrove, &sRiquadro},    {"popup", Classe::altrove, &sRiquadro},
    {"pipe-pane", Classe::altrove, &sBersaglio},       {"pipep", Classe::altrove, &sBersaglio},
    {"send-keys", Classe::altrove, &sTasti},           {"send", Classe::altrove, &sTasti},
    {"if-shell", Classe::altrove, &sBersaglio},        {"if", Classe::altrove, &sBersaglio},
};
// One tmux command, its name first, read by the catalogue's parser as a program whose
// subcommands are the commands above.
constexpr Specifica sComandoTmux{{}, sottocomandiTmux, false, false};
constexpr Voce comandoTmuxLetto{"tmux", Classe::altrove, &sComandoTmux};

// screen's own "screen" command (-X screen ...): the window it opens runs its operands.
constexpr auto screenFinestra = lettereConValore("ahMnstT");
constexpr Specifica sScreenFinestra{screenFinestra, {}, false, false};
constexpr Voce finestraScreen{"screen", Classe::altrove, &sScreenFinestra};

void comandoTmux(std::span<const std::string> c, Usi& u, int profondita) {
    if (c.empty() || profondita > 4) return;
    const Letto l = leggi(comandoTmuxLetto, c);
    if (l.sottocomandi.empty() || l.indiciSottocomandi[0] != 0 || l.operandi.empty()) return;
    const std::string& nome = l.sottocomandi[0];
    const auto f = std::find_if(std::begin(comandiLetti), std::end(comandiLetti),
                                [&](const ComandoTmux& x) { return nome == x.nome || nome == x.alias; });
    if (f == std::end(comandiLetti)) return;
    const std::vector<std::string>& resto = l.operandi;
    switch (f->cosa) {
    // one word is a shell command; more are a program and its arguments, run as they are
    case Corre::comando: u.codici.push_back(resto.size() == 1 ? resto[0] : argv(resto)); break;
    case Corre::tasti: u.codici.push_back(tasti(resto, l.ha("-l"))); break;
    case Corre::condizione: {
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
    // tmux's own -c runs a shell command; its operands are tmux commands.
    for (const OpzioneLetta& o : l.opzioni)
        if (o.nome == "-c" && o.valore) u.codici.push_back(*o.valore);
    comandiTmux(l.operandi, u, 0);
}

void effettoScreen(const Letto& l, Usi& u) {
    // Listing and wiping sessions runs nothing (words the letters of the options cannot tell).
    for (const OpzioneLetta& o : l.opzioni) {
        const std::string& w = l.parola(o.indice);
        if (w == "-ls" || w == "-list" || w == "-wipe") return;
    }
    if (l.operandi.empty()) return;
    if (l.ha("-X") || l.ha("-Q")) {
        // The operands are one screen command sent to a running session.
        const std::vector<std::string>& c = l.operandi;
        if (c[0] == "stuff") {
            u.codici.push_back(testoDiScreen(unite(std::span(c).subspan(1))));
        } else if (c[0] == "exec" && c.size() > 1) {
            // an optional pattern of the new program's descriptors comes first
            const bool schema = c[1].find_first_not_of(".|!:") == std::string::npos;
            const auto programma = std::span(c).subspan(schema ? 2 : 1);
            if (!programma.empty()) u.codici.push_back(argv(programma));
        } else if (c[0] == "screen") {
            const Letto finestra = leggi(finestraScreen, std::span(c).subspan(1));
            if (!finestra.operandi.empty()) u.codici.push_back(argv(finestra.operandi));
        }
        return;
    }
    // Reattaching or detaching runs nothing new; -m (with or without -d) starts the program.
    const bool nuova = l.ha("-m") || !(l.ha("-r") || l.ha("-R") || l.ha("-x") || l.ha("-d") || l.ha("-D"));
    if (nuova) u.codici.push_back(argv(l.operandi));
}

void effettoSessione(const Letto& l, Usi& u) {
    // dtach -c|-A|-n|-N SOCKET [options] command..., abduco -c|-n|-A NAME [command...]: the mode
    // comes first; attaching (-a) and pushing (-p) run nothing.
    if (l.opzioni.empty() || l.argomenti.empty() || l.opzioni[0].indice != l.scarto || l.argomenti[0].size() != 2 ||
        !tra("cAnN", l.argomenti[0][1]) || !l.opzioni[0].valore)
        return;
    if (!l.operandi.empty()) u.codici.push_back(argv(l.operandi));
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
