/*
 * Works out what a file that runs later would execute, and where. A caller gets the kind of place
 * from luogo, hands it with the file's text to comandi for the command lines, and asks cartella
 * for the folder they would start in; sessioni and fuoriDalControllo sort the kinds into groups.
 * The parsers in the unnamed namespace each take one format apart, and a format that does not
 * parse gives an empty list. The variable search stands apart, since it runs on raw text whatever
 * the kind. The code keeps no state but one compiled pattern.
 */
#include "codice_differito.h"

#include <algorithm>
#include <optional>

#include "espressione.h"
#include "file.h"
#include "json_file.h"
#include "lessico.h"
#include "luoghi_delicati.h"
#include "percorsi.h"
#include "testo.h"

namespace CodiceDifferito {
namespace {

std::string primaRiga(const std::string& t) { return t.substr(0, t.find('\n')); }

// The interpreter a "#!" line names (through env and its options): its base name.
std::optional<std::string> interprete(const std::string& testo) {
    // A first line "#!/usr/bin/env -S FOO=1 python3 -u" gives "python3": after env, words that
    // start with "-" or hold "=" are skipped, and the next one is the program. Nothing comes back
    // when the words run out.
    if (!Testo::iniziaCon(testo, "#!")) return std::nullopt;
    std::vector<std::string> parole;
    for (const std::string& p : Testo::dividi(primaRiga(testo).substr(2), ' '))
        if (!p.empty() && p != "\t") parole.push_back(Testo::rifila(p));
    size_t i = 0;
    if (i < parole.size() && Percorsi::ultimo(parole[i]) == "env") {
        ++i;
        while (i < parole.size() && (Testo::iniziaCon(parole[i], "-") || parole[i].find('=') != std::string::npos)) ++i;
    }
    if (i >= parole.size()) return std::nullopt;
    return Percorsi::ultimo(parole[i]);
}

bool shell(const std::string& nome) {
    // busybox counts as a shell here, so comandi keeps the text of such a script whole instead of
    // looking for a code option.
    return Testo::unoDi(nome, {"sh", "bash", "dash", "zsh", "ksh", "mksh", "ash", "busybox", "fish"});
}

// How an interpreter takes its program as an argument.
std::optional<std::string> opzioneDiCodice(const std::string& nome) {
    // Matched by prefix so that names with a version, such as python3.11, are known too.
    if (Testo::iniziaCon(nome, "python")) return "-c";
    if (Testo::iniziaCon(nome, "node") || nome == "nodejs" || nome == "deno" || nome == "bun") return "-e";
    if (Testo::iniziaCon(nome, "perl") || Testo::iniziaCon(nome, "ruby")) return "-e";
    if (Testo::iniziaCon(nome, "php")) return "-r";
    return std::nullopt;
}

bool estensioneScript(const std::string& nome) {
    for (const char* e : {".sh", ".bash", ".zsh", ".ksh", ".command"})
        if (Testo::finisceCon(nome, e) && nome.size() > std::string(e).size()) return true;
    return false;
}

std::vector<std::string> righe(const std::string& t) { return Testo::dividi(t, '\n'); }

// The value after "Chiave=" on a line of an ini-like file (desktop entries, units).
std::optional<std::string> valore(const std::string& riga, const std::string& chiave) {
    std::string r = Testo::rifila(riga);
    if (!Testo::iniziaCon(r, chiave)) return std::nullopt;
    r = Testo::rifila(r.substr(chiave.size()));
    // The "=" must follow the key at once, blanks aside. That is what keeps "ExecStart" from
    // matching a line "ExecStartPre=/bin/x": after the key the rest is "Pre=/bin/x", which does
    // not begin with "=".
    if (r.empty() || r[0] != '=') return std::nullopt;
    return Testo::rifila(r.substr(1));
}

std::vector<std::string> esecuzioniDelDesktop(const std::string& testo) {
    std::vector<std::string> r;
    for (const std::string& riga : righe(testo))
        if (auto v = valore(riga, "Exec")) {
            // field codes (%f, %u...) stand for files handed at launch
            std::string c;
            // "view %f 100%%" becomes "view  100%": a code vanishes with its letter, a doubled
            // percent leaves one, and a lone percent at the very end is kept as it is.
            for (size_t i = 0; i < v->size(); ++i) {
                if ((*v)[i] == '%' && i + 1 < v->size()) {
                    if ((*v)[i + 1] == '%') c += '%';
                    ++i;
                    continue;
                }
                c += (*v)[i];
            }
            r.push_back(c);
        }
    return r;
}

std::vector<std::string> esecuzioniDellUnita(const std::string& testo) {
    std::vector<std::string> r;
    for (const std::string& riga : righe(testo))
        for (const char* k : {"ExecStart", "ExecStartPre", "ExecStartPost", "ExecStop", "ExecStopPost", "ExecReload",
                              "ExecCondition"})
            if (auto v = valore(riga, k)) {
                // the prefixes that change how it runs, not what
                size_t i = 0;
                while (i < v->size() && std::string("@-:+!|").find((*v)[i]) != std::string::npos) ++i;
                // "-/bin/true" gives "/bin/true". An empty value, or one made of prefixes alone,
                // adds no command.
                if (i < v->size()) r.push_back(v->substr(i));
            }
    return r;
}

std::vector<std::string> lavoriDiCron(const std::string& testo) {
    std::vector<std::string> r;
    for (const std::string& grezza : righe(testo)) {
        std::string riga = Testo::rifila(grezza);
        if (riga.empty() || riga[0] == '#') continue;
        // NAME=value lines set the jobs' variables
        size_t uguale = riga.find('='), spazio = riga.find_first_of(" \t");
        // Only an "=" before the first blank marks an assignment. "MAILTO=me" is skipped, while "0
        // 5 * * * A=1 run" has its first blank earlier and stays a job.
        if (uguale != std::string::npos && (spazio == std::string::npos || uguale < spazio)) continue;
        std::vector<std::string> campi;
        size_t i = 0;
        // A nickname such as "@daily" fills one time field, the usual form five. A line with too
        // few fields leaves an empty command, which is dropped below.
        const int tempi = riga[0] == '@' ? 1 : 5;
        for (int k = 0; k < tempi; ++k) {
            while (i < riga.size() && (riga[i] == ' ' || riga[i] == '\t')) ++i;
            while (i < riga.size() && riga[i] != ' ' && riga[i] != '\t') ++i;
        }
        std::string comando = Testo::rifila(riga.substr(std::min(i, riga.size())));
        // an unescaped % ends the command (what follows is its input)
        for (size_t k = 0; k < comando.size(); ++k) {
            // Steps over the escaped character, so "date +\%F" is not cut at its percent. The
            // backslash stays in the returned text.
            if (comando[k] == '\\') {
                ++k;
                continue;
            }
            if (comando[k] == '%') {
                comando = Testo::rifila(comando.substr(0, k));
                break;
            }
        }
        if (!comando.empty()) r.push_back(comando);
    }
    return r;
}

std::vector<std::string> scriptDelPacchetto(const std::string& testo) {
    std::vector<std::string> r;
    auto j = JSONFile::analizza(testo);
    if (!j || !j->is_object()) return r;
    auto s = j->find("scripts");
    if (s == j->end() || !s->is_object()) return r;
    for (auto it = s->begin(); it != s->end(); ++it)
        if (it->is_string()) r.push_back(it->get<std::string>());
    return r;
}

std::vector<std::string> ricetteDelMakefile(const std::string& testo) {
    std::vector<std::string> r;
    for (const std::string& riga : righe(testo)) {
        // Only lines led by a tab are taken as recipes, so rules and variable definitions drop out
        // here.
        if (riga.empty() || riga[0] != '\t') continue;
        std::string c = riga.substr(1);
        size_t i = 0;
        while (i < c.size() && (c[i] == '@' || c[i] == '-' || c[i] == '+' || c[i] == ' ' || c[i] == '\t')) ++i;
        c = c.substr(i);
        // make's own references ($(CC), ${X}, $@) are make's text: such a line is not known here
        bool diMake = false;
        // Builds the line as the shell would receive it: "@echo $$HOME" ends as "echo $HOME". One
        // single "$" drops the whole line, because a half-expanded command would be misread.
        std::string shell;
        for (size_t k = 0; k < c.size(); ++k) {
            if (c[k] != '$') {
                shell += c[k];
                continue;
            }
            if (k + 1 < c.size() && c[k + 1] == '$') {
                shell += '$';
                ++k;
                continue;
            }
            diMake = true;
            break;
        }
        if (!diMake && !Testo::rifila(shell).empty()) r.push_back(shell);
    }
    return r;
}

// The value of core.hooksPath in a git configuration file, as written; nothing when unset.
std::optional<std::string> hooksPathIn(const std::string& file) {
    auto t = File::leggiRegolare(file, 262144);
    if (!t) return std::nullopt;
    std::optional<std::string> r;
    bool core = false;
    for (const std::string& grezza : righe(*t)) {
        const std::string riga = Testo::rifila(grezza);
        if (riga.empty() || riga[0] == '#' || riga[0] == ';') continue;
        if (riga[0] == '[') {
            // When the "]" is missing, find gives npos and adding 1 wraps to 0, so the section
            // name is empty and the keys below it are ignored. A subsection header does not equal
            // "[core]" either.
            core = Testo::minuscolo(riga.substr(0, riga.find(']') + 1)) == "[core]";
            continue;
        }
        const size_t u = riga.find('=');
        if (!core || u == std::string::npos) continue;
        // Git ignores case in section and key names, hence the lowercase comparison on both.
        if (Testo::minuscolo(Testo::rifila(riga.substr(0, u))) != "hookspath") continue;
        std::string v = Testo::rifila(riga.substr(u + 1));
        if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
        r = v; // the last one wins
    }
    return r;
}

// Whether the file lies in the hooks folder that core.hooksPath names for its repository (the
// repository's own configuration, else the user's).
bool inHooksPath(const std::string& percorso) {
    // Climbs to the nearest folder holding .git, through at most 32 parents. cima stays empty when
    // none is found, and then only an absolute or home-based hooks path can match.
    std::string cima;
    std::string c = Percorsi::genitore(percorso);
    for (int i = 0; i < 32 && c.size() > 1; ++i, c = Percorsi::genitore(c))
        if (Percorsi::esiste(c + "/.git")) {
            cima = c;
            break;
        }
    std::optional<std::string> valore;
    if (!cima.empty()) valore = hooksPathIn(cima + "/.git/config");
    // Only an unset value moves on to the next file. One that is set but empty ends the search
    // and, below, means no hooks folder.
    if (!valore) {
        const std::string casa = Percorsi::casa();
        auto xdg = Percorsi::variabile("XDG_CONFIG_HOME");
        valore = hooksPathIn(casa + "/.gitconfig");
        if (!valore) valore = hooksPathIn((xdg && !xdg->empty() && (*xdg)[0] == '/' ? *xdg : casa + "/.config") + "/git/config");
    }
    if (!valore || valore->empty()) return false;
    std::string cartella = Percorsi::espandiTilde(*valore, Percorsi::casa());
    if (cartella[0] != '/') {
        if (cima.empty()) return false;
        // With ".hooks" set in /w/p, the folder becomes /w/p/.hooks, and /w/p/.hooks/pre-commit
        // lies in it. The folder's own path is not a hook, so it is ruled out.
        cartella = cima + "/" + cartella;
    }
    return Percorsi::dentro(percorso, Percorsi::normale(cartella)) && Percorsi::normale(cartella) != percorso;
}

} // namespace

// The kind of path decides first, then the file name, then the text, and the git configuration
// last. testo may be null, in which case the "#!" test is skipped.
Luogo luogo(const std::string& percorso, const std::string* testo) {
    using G = LuoghiDelicati::Genere;
    switch (LuoghiDelicati::genere(percorso)) {
    case G::avvioShell: return Luogo::avvioShell;
    case G::autostart: return Luogo::autostart;
    case G::unitaUtente: return Luogo::unita;
    case G::ambienteSessione: return Luogo::ambiente;
    case G::crontab: return Luogo::crontab;
    case G::gitHook: return Luogo::gitHook;
    case G::direnv: return Luogo::direnv;
    case G::programmiUtente: return Luogo::script;
    // These kinds have no place of their own here and go on to the name and text tests below.
    case G::impostazioniAgente:
    case G::chiavi:
    case G::nessuno: break;
    }
    const std::string nome = Percorsi::ultimo(percorso);
    if (nome == "package.json") return Luogo::pacchetto;
    if (nome == "Makefile" || nome == "makefile" || nome == "GNUmakefile" || Testo::finisceCon(nome, ".mk"))
        return Luogo::makefile;
    if (estensioneScript(nome)) return Luogo::script;
    if (testo && Testo::iniziaCon(*testo, "#!")) return Luogo::script;
    if (inHooksPath(percorso)) return Luogo::gitHook;
    return Luogo::nessuno;
}

bool fuoriDalControllo(Luogo l) {
    // Plain scripts, package files and makefiles are left out of this group.
    return sessioni(l) || l == Luogo::autostart || l == Luogo::unita || l == Luogo::crontab || l == Luogo::gitHook ||
           l == Luogo::direnv;
}

bool sessioni(Luogo l) { return l == Luogo::avvioShell || l == Luogo::ambiente; }

std::string cartella(const std::string& percorso, Luogo l) {
    switch (l) {
    case Luogo::avvioShell:
    case Luogo::autostart:
    case Luogo::unita:
    case Luogo::crontab:
    case Luogo::ambiente: return Percorsi::casa();
    case Luogo::gitHook: {
        // hooks run at the top of the work tree: the folder holding .git (or the hooks' folder's parent)
        for (std::string q = Percorsi::genitore(percorso); q.size() > 1; q = Percorsi::genitore(q)) {
            // For /w/p/.git/hooks/pre-commit the climb stops at /w/p/.git and gives /w/p.
            const std::string n = Percorsi::ultimo(q);
            if (n == ".git" || n == ".githooks" || n == ".husky") return Percorsi::genitore(q);
        }
        // Reached when the hooks folder has another name, as core.hooksPath allows.
        return cimaDelRepository(percorso);
    }
    default: return Percorsi::genitore(percorso);
    }
}

std::string cimaDelRepository(const std::string& percorso) {
    std::string c = Percorsi::genitore(percorso);
    for (int i = 0; i < 32 && c.size() > 1; ++i, c = Percorsi::genitore(c))
        if (Percorsi::esiste(c + "/.git")) return c;
    // Outside any repository the file's own folder stands in, so callers still get a folder to
    // work from.
    return Percorsi::genitore(percorso);
}

std::vector<std::string> comandi(Luogo l, const std::string& testo) {
    switch (l) {
    case Luogo::nessuno:
    // Session environment files yield no commands; variabiliImpostate is what finds the
    // assignments in a text.
    case Luogo::ambiente: return {};
    case Luogo::autostart: return esecuzioniDelDesktop(testo);
    case Luogo::unita: return esecuzioniDellUnita(testo);
    case Luogo::crontab: return lavoriDiCron(testo);
    case Luogo::pacchetto: return scriptDelPacchetto(testo);
    case Luogo::makefile: return ricetteDelMakefile(testo);
    case Luogo::script:
    case Luogo::avvioShell:
    case Luogo::gitHook:
    case Luogo::direnv: break;
    }
    // A text without "#!" is treated as shell and returned whole.
    if (auto i = interprete(testo); i && !shell(*i)) {
        if (auto o = opzioneDiCodice(*i)) {
            std::string corpo = testo.substr(std::min(testo.size(), testo.find('\n') == std::string::npos
                                                                         ? testo.size()
                                                                         : testo.find('\n') + 1));
            // A python3 script whose body is print(1) becomes python3 -c with that body quoted as
            // its argument, so it reads like a command typed inline. The "#!" line is left out,
            // and a text of one line has an empty body.
            return {*i + " " + *o + " " + Lessico::apici(corpo)};
        }
        // An interpreter with no known code option gives no command, since its text is not shell.
        return {};
    }
    return {testo};
}

bool variabileDiSentora(const std::string& nome) {
    // These names steer where files are looked up: inHooksPath, for one, follows XDG_CONFIG_HOME.
    // The pattern in variabiliImpostate spells out the same names, so a change here must be made
    // there too.
    return Testo::iniziaCon(nome, "SENTORA_") || nome == "XDG_DATA_HOME" || nome == "XDG_CONFIG_HOME" || nome == "HOME";
}

std::vector<std::string> variabiliImpostate(const std::string& testo) {
    // NAME= (export, env, environment.d, Environment=), NAME DEFAULT= (pam), setenv NAME (csh),
    // set -gx NAME (fish)
    static const std::optional<Espressione> e = Espressione::compila(
        R"((?:^|[\s;&|'"(`=])(SENTORA_[A-Za-z0-9_]*|XDG_DATA_HOME|XDG_CONFIG_HOME|HOME)(?:\s+(?:DEFAULT|OVERRIDE))?\s*=)"
        R"(|\bsetenv\s+(SENTORA_[A-Za-z0-9_]*|XDG_DATA_HOME|XDG_CONFIG_HOME|HOME)\b)"
        R"(|\bset\s+(?:-[a-zA-Z]+\s+)+(SENTORA_[A-Za-z0-9_]*|XDG_DATA_HOME|XDG_CONFIG_HOME|HOME)\b)",
        {.multiriga = true});
    std::vector<std::string> r;
    if (!e) return r;
    for (const auto& m : e->tutte(testo)) {
        // Each alternative of the pattern has its own group, so one is set per match and the
        // others are skipped. Names come out once, in order of first appearance.
        for (size_t g = 1; g < m.gruppi.size(); ++g)
            if (m.gruppi[g] && std::find(r.begin(), r.end(), *m.gruppi[g]) == r.end()) r.push_back(*m.gruppi[g]);
    }
    return r;
}

} // namespace CodiceDifferito
