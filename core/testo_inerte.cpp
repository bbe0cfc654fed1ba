// Masking of inert text. The words, separators and here-documents come from the same
// reader as the shell lexer, so the masking and the checks that follow it never
// disagree on where a word, a comment or a here-document body ends.
#include "testo_inerte.h"
#include "testo_inerte_interno.h"

#include "espressione.h"
#include "lessico.h"
#include "lessico_lettore.h"
#include "testo.h"

#include <algorithm>
#include <string_view>
#include <type_traits>
#include <unordered_set>
#include <cctype>

namespace TestoInerte {

using namespace Lessico::Interno;

namespace {

// Shell text is turned into words and here-documents, the stretches that only carry text are
// found, and each is swapped for the placeholder. maschera leads to calcolaMaschera, which cuts
// the words into runs at the separators; daTogliere returns byte ranges for each run, and
// mascheraSicura applies them and has sicuro read the result again. Failed readings, an open
// here-document, a dialect disagreement or a refusal by sicuro give back the command as written.
// The ranges are offsets into the original text, so they must all be collected before anything is
// replaced. A per-thread copy of the last result is shared by calls made while a Lessico::Ricordo
// is active.
std::string estensione(std::string_view nome) {
    size_t k = nome.find_last_of('.');
    // A dot in first place marks a hidden file, not an extension: ".bashrc" gives "", "a.tar.gz"
    // gives "gz".
    if (k == std::string_view::npos || k == 0) return std::string();
    return std::string(nome.substr(k + 1));
}

// Turns the reader's documents into plain values and decides which bodies are inert. A quoted
// delimiter makes the body literal; an unquoted one leaves it inert unless it holds "$(" or a
// backtick. A plain $NAME does not make it active.
std::vector<Heredoc> converti(const std::vector<std::shared_ptr<Documento>>& docs, const std::string& c) {
    std::vector<Heredoc> v;
    v.reserve(docs.size());
    for (const auto& d : docs) {
        Heredoc h;
        h.marcatore = d->marcatore;
        h.corpoDa = d->corpoDa;
        h.delimitatoreDa = d->delimitatoreDa;
        h.corpoA = d->corpoA;
        bool attivo = false;
        if (!d->quotato) {
            // Needs delimitatoreDa at or after corpoDa, or the subtraction wraps to a huge length.
            // Both callers check documentiChiusi first.
            std::string_view corpo(c.data() + d->corpoDa, d->delimitatoreDa - d->corpoDa);
            attivo = corpo.find("$(") != std::string_view::npos || corpo.find('`') != std::string_view::npos;
        }
        h.inerte = !attivo;
        v.push_back(h);
    }
    // messaggioSicuro takes the first document that fits its range, so the order by marker
    // position decides which one that is.
    std::stable_sort(v.begin(), v.end(),
                     [](const Heredoc& x, const Heredoc& y) { return x.marcatore < y.marcatore; });
    return v;
}

// The reading's tokens as words: from a reading that is spent their texts are moved out, from
// one that stays whole (const) they are copied.
template <class P>
std::vector<Parola> paroleDa(P& p) {
    std::vector<Parola> v;
    v.reserve(p.token.size());
    for (auto& t : p.token) {
        Parola w;
        if constexpr (std::is_const_v<P>) w.testo = t.testo;
        else w.testo = std::move(t.testo);
        w.da = t.da;
        w.a = t.a;
        w.separatore = t.operatore;
        w.redirezione = t.redirezione;
        v.push_back(std::move(w));
    }
    return v;
}
std::vector<Parola> paroleDi(Programma& p) { return paroleDa(p); }
// P is deduced as const Programma here, which picks the copying branch. calcolaMaschera needs it
// because its reading is held through a pointer to const and may be used again.
std::vector<Parola> paroleCopiate(const Programma& p) { return paroleDa(p); }

bool documentiChiusi(const Lettura& r) {
    for (const auto& d : r.documenti)
        if (!d->chiuso) return false;
    return true;
}

// A redirection word whose target is the next word, and what kind it is.
enum class Redir { nessuna, ingresso, uscita, documento };

// The order of the tests matters: "<<<" also contains "<<", so the here-string has to be ruled out
// before the here-document. For example "2>>" is uscita and "<" is ingresso.
Redir tipoRedirezione(const Parola& w) {
    if (!w.redirezione) return Redir::nessuna;
    const std::string& t = w.testo;
    if (Testo::contiene(t, "<<<")) return Redir::ingresso;
    if (Testo::contiene(t, "<<")) return Redir::documento;
    if (Testo::contiene(t, ">") || Testo::contiene(t, "<>")) return Redir::uscita;
    return Redir::ingresso;
}

bool duplicazione(const Parola& w) {
    // 2>&1, >&2, <&3, >&- : the target is a descriptor inside the word
    size_t k = w.testo.find('&');
    // Something must follow the "&": in "2>&1" k is 2 and the "1" at 3 completes the word, while a
    // bare ">&" takes its target from the next word. A leading "&", as in "&>", sends both streams
    // to a file and is no duplication.
    return w.redirezione && k != std::string::npos && k + 1 < w.testo.size() && w.testo[0] != '&';
}

// Compiled once, at the first call. If the pattern does not compile the result is null, and
// messaggioSicuro then accepts plain text alone.
const Espressione* formaMessaggio() {
    static const std::optional<Espressione> e =
        Espressione::compila("^\"?\\$\\(\\s*cat\\s+<<-?\\s*'[A-Za-z_][A-Za-z0-9_]*'\\s*\\n");
    return e ? &*e : nullptr;
}

// Looks for message options from word da on and adds the range of each value that messaggioSicuro
// accepts. The value is either the next word ("-m text", "--message text") or the rest of the same
// word ("--message=text").
void scansioneMessaggio(const std::vector<Parola>& w, size_t da, const std::vector<std::string>& lunghe,
                        const std::string& lettere, const std::string& c, const std::vector<Heredoc>& docs,
                        std::vector<Intervallo>& out) {
    size_t i = da;
    while (i < w.size()) {
        const std::string& t = w[i].testo;
        bool opzione = std::find(lunghe.begin(), lunghe.end(), t) != lunghe.end();
        if (!opzione && t.size() >= 2 && t[0] == '-' && !w[i].redirezione) {
            bool lettereSole = true;
            for (size_t k = 1; k < t.size(); ++k)
                lettereSole = lettereSole && std::isalpha(static_cast<unsigned char>(t[k]));
            // In a group of short options the last letter is the one that can take the next word:
            // with lettere "m", "-am" counts and "-ma" does not.
            opzione = lettereSole && lettere.find(t.back()) != std::string::npos;
        }
        if (opzione) {
            if (i + 1 < w.size() && !w[i + 1].redirezione &&
                messaggioSicuro(c, w[i + 1].da, w[i + 1].a, docs))
                out.push_back({w[i + 1].da, w[i + 1].a});
            // The value is stepped over even when it was not accepted, so a message that looks
            // like an option is not read as one.
            i += 2;
            continue;
        }
        for (const std::string& l : lunghe) {
            std::string prefisso = l + "=";
            // The raw command is compared as well as the unquoted word, because the offset below
            // counts raw bytes. In a word written "--message=x" with its quotes, the opening quote
            // would shift the value by one.
            if (t.rfind(prefisso, 0) == 0 && c.compare(w[i].da, prefisso.size(), prefisso) == 0) {
                size_t inizio = w[i].da + prefisso.size();
                if (inizio < w[i].a && messaggioSicuro(c, inizio, w[i].a, docs)) out.push_back({inizio, w[i].a});
                break;
            }
        }
        ++i;
    }
}

} // namespace

// Programs that can run something named or written in their arguments. sicuro looks for them at
// any position in the masked command, so adding a name here makes less text masked.
const std::set<std::string>& esecutori() {
    static const std::set<std::string> s{
        "sh", "bash", "zsh", "dash", "ksh", "fish", "csh", "tcsh", "eval", "source", ".", "exec",
        "xargs", "alias", "python", "python2", "python3", "perl", "ruby", "node", "deno", "bun", "npx",
        "php", "osascript", "chmod", "launchctl", "crontab", "at", "batch", "parallel", "watch", "env",
        "command", "builtin", "nohup", "sudo", "doas", "script", "expect", "awk", "gawk", "find", "make",
        "git-sh", "tmux", "screen", "open",
        // what Debian ships besides
        "rbash", "ash", "mksh", "busybox", "yash", "posh", "lksh", "lua", "tclsh", "wish", "pwsh",
        "Rscript", "mawk", "nawk", "systemctl", "systemd-run", "xdg-open", "run-parts", "su", "runuser",
        "setsid", "nice", "timeout", "stdbuf", "ionice", "chrt", "taskset", "unbuffer", "flock",
        "pkexec", "dbus-launch", "at-spi-bus-launcher", "nsenter", "unshare", "chroot", "fakeroot"};
    return s;
}

// Decides whether text written to this target may be masked. Devices pass first; a name with "$"
// or a backtick is not known before it runs, and the tree masking passes "$" for a target it
// cannot work out so that it is refused here. A name without an extension, such as "Makefile", is
// refused too.
bool bersaglioAccettabile(const std::string& t) {
    if (dispositivi().count(t)) return true;
    if (Testo::contiene(t, "$") || Testo::contiene(t, "`") || Testo::contiene(t, ".git/")) return false;
    return estensioniTesto().count(Testo::minuscolo(estensione(Lessico::nomeProgramma(t)))) > 0;
}

bool esecutore(const std::string& nome) {
    return esecutori().count(nome) || Lessico::eShell(nome) || Lessico::eseguiCodice(nome);
}

// Kept in lower case: the caller lowers the extension before looking it up, so "notes.MD" matches
// "md".
const std::set<std::string>& estensioniTesto() {
    static const std::set<std::string> s{"md", "markdown", "txt", "text", "log", "csv",
                                         "tsv", "rst", "adoc", "html", "htm"};
    return s;
}

const std::set<std::string>& dispositivi() {
    static const std::set<std::string> s{"/dev/null", "/dev/stdout", "/dev/stderr"};
    return s;
}

// An empty list means the command was read and has no here-document; nullopt means it could not be
// read or one of them is not closed.
std::optional<std::vector<Heredoc>> heredoc(const std::string& c) {
    Lettura r = leggi(c);
    if (!r.ok || !documentiChiusi(r)) return std::nullopt;
    return converti(r.documenti, c);
}

std::optional<std::vector<Parola>> paroleConPosizione(const std::string& c) {
    Lettura r = leggi(c);
    if (!r.ok) return std::nullopt;
    // The reading is local and ends here, so its texts can be moved out. Separators stay in the
    // list, flagged as such.
    return paroleDi(r.programma);
}

// Judges the raw bytes of [da, a). Substitution marks are refused even inside single quotes, where
// the shell would not run them, while a plain $NAME passes. An empty range counts as text, and an
// end past the command is cut back.
bool soloTesto(const std::string& c, size_t da, size_t a) {
    if (a > c.size()) a = c.size();
    if (da >= a) return true;
    std::string_view t(c.data() + da, a - da);
    if (t.find("$(") != std::string_view::npos || t.find('`') != std::string_view::npos ||
        t.find("<(") != std::string_view::npos || t.find(">(") != std::string_view::npos ||
        t.find("$'") != std::string_view::npos)
        return false;
    // An unquoted < or > would be a redirection, never text.
    char quota = 0;
    for (size_t i = 0; i < t.size(); ++i) {
        char ch = t[i];
        // Single quotes are tested before the backslash because a backslash is an ordinary
        // character inside them: in 'a\' the second quote closes the string.
        if (quota == '\'') {
            if (ch == '\'') quota = 0;
        } else if (ch == '\\') {
            // Steps over the escaped character, so \" does not change the quoting and \< is not
            // taken for a redirection.
            ++i;
        } else if (quota == '"') {
            if (ch == '"') quota = 0;
        } else if (ch == '\'' || ch == '"') {
            quota = ch;
        } else if (ch == '<' || ch == '>') {
            return false;
        }
    }
    return true;
}

// Accepts two shapes: plain text, or one "$(cat <<'NAME' ... )" whose body is inert. Unlike
// soloTesto it refuses an empty range, as there would be nothing to mask.
bool messaggioSicuro(const std::string& c, size_t da, size_t a, const std::vector<Heredoc>& docs) {
    if (a > c.size() || da >= a) return false;
    if (soloTesto(c, da, a)) return true;
    const Espressione* forma = formaMessaggio();
    if (!forma) return false;
    std::string testo = c.substr(da, a - da);
    auto m = forma->prima(testo);
    if (!m || m->inizio != 0) return false;
    const Heredoc* doc = nullptr;
    for (const Heredoc& h : docs) {
        if (h.marcatore > da && h.marcatore < a && h.inerte) {
            doc = &h;
            break;
        }
    }
    // The whole document, delimiter line included, has to end inside the word, or the text after
    // it could not be checked from corpoA.
    if (!doc || doc->corpoA > a) return false;
    std::string_view prima(c.data() + da, doc->marcatore - da);
    if (prima.find('`') != std::string_view::npos) return false;
    size_t primo = prima.find("$(");
    // One "$(" is the cat itself; a second one ahead of the marker would be a further command.
    if (primo == std::string_view::npos || prima.find("$(", primo + 1) != std::string_view::npos) return false;
    std::string dopo(c, doc->corpoA, a - doc->corpoA);
    size_t s = dopo.find_first_not_of(" \t\r\n");
    size_t e = dopo.find_last_not_of(" \t\r\n");
    std::string resto = s == std::string::npos ? std::string() : dopo.substr(s, e - s + 1);
    // After the document only the closing parenthesis may remain, with its double quote if there
    // is one. Anything else, such as "; ls)", would be another command inside the substitution.
    return resto == ")" || resto == ")\"";
}

// Finds the inert ranges of one run of words between separators. seguito is the separator that
// ends the run, or nullopt at the end of the command. Assignments ahead of the program are
// skipped; an empty result means nothing in the run may be masked.
std::vector<Intervallo> daTogliere(const std::vector<Parola>& w, const std::optional<std::string>& seguito,
                                   const std::string& c, const std::vector<Heredoc>& docs) {
    std::vector<Intervallo> out;
    size_t cmd = 0;
    while (cmd < w.size() && !w[cmd].redirezione && Lessico::assegnazione(w[cmd].testo)) ++cmd;
    if (cmd >= w.size() || w[cmd].redirezione) return out;
    const std::string_view nome = Lessico::nomeProgramma(w[cmd].testo);
    // Only these programs' words are ever masked.
    if (!Testo::unoDi(nome, {"echo", "printf", "cat", "tee", "git", "gh"})) return out;
    // Output that goes down a pipe may be run by the next program, so echo, printf, cat and tee
    // are then left as written.
    bool prosegue = seguito && (*seguito == "|" || *seguito == "|&");

    std::vector<size_t> argomenti;
    std::vector<std::string> bersagli;
    // Splits the words into arguments and output targets. For "echo hi > notes.md" argomenti holds
    // index 1 and bersagli holds "notes.md".
    for (size_t i = cmd + 1; i < w.size(); ++i) {
        Redir r = tipoRedirezione(w[i]);
        if (r == Redir::nessuna) {
            argomenti.push_back(i);
            continue;
        }
        // The descriptor is part of this word, so the next word is still an argument and must not
        // be skipped.
        if (duplicazione(w[i])) continue;
        if (i + 1 < w.size()) {
            if (r == Redir::uscita) bersagli.push_back(w[i + 1].testo);
            ++i; // the target, the delimiter or the here-string is no argument
        }
    }
    // With no target at all the answer is true: the text goes to the terminal.
    auto tuttiAccettabili = [&]() {
        for (const std::string& b : bersagli)
            if (!bersaglioAccettabile(b)) return false;
        return true;
    };

    if (nome == "echo" || nome == "printf") {
        if (prosegue || !tuttiAccettabili()) return out;
        // printf -v stores its text in a variable instead of printing it, and a later command
        // could use that variable.
        if (nome == "printf")
            for (size_t i : argomenti)
                if (w[i].testo == "-v") return out;
        if (argomenti.empty()) return out;
        // All arguments are checked before the first range is added, so one that is not plain text
        // leaves the whole command unmasked.
        for (size_t i : argomenti)
            if (!soloTesto(c, w[i].da, w[i].a)) return out;
        for (size_t i : argomenti) out.push_back({w[i].da, w[i].a});
        return out;
    }
    if (nome == "cat" || nome == "tee") {
        if (prosegue) return out;
        // The arguments of tee that are not options are files it writes, so they are judged like
        // redirection targets.
        if (nome == "tee")
            for (size_t i : argomenti)
                if (w[i].testo.empty() || w[i].testo[0] != '-') bersagli.push_back(w[i].testo);
        if (!tuttiAccettabili()) return out;
        size_t da = w.front().da, a = w.back().a;
        for (const Heredoc& h : docs) {
            // docs covers the whole command, so the marker position picks the documents that
            // belong to this run.
            if (!h.inerte || h.marcatore < da || h.marcatore >= a) continue;
            // The body goes, its delimiter line stays: without it a later reading
            // would take every line after the body for more body.
            if (h.delimitatoreDa > h.corpoDa + 1) out.push_back({h.corpoDa, h.delimitatoreDa - 1});
        }
        return out;
    }
    if (nome == "git") {
        // These options take the next word as their value, so two words are skipped: in "git -C
        // repo commit" the index goes from 1 to 3 and finds "commit" rather than "repo".
        static const std::vector<std::string> conValore{"-C", "-c", "--git-dir", "--work-tree", "--namespace"};
        size_t i = cmd + 1;
        while (i < w.size() && !w[i].testo.empty() && w[i].testo[0] == '-') {
            bool valore = std::find(conValore.begin(), conValore.end(), w[i].testo) != conValore.end();
            i += valore ? 2 : 1;
        }
        if (i >= w.size() || (w[i].testo != "commit" && w[i].testo != "tag")) return out;
        scansioneMessaggio(w, i + 1, {"--message"}, "m", c, docs, out);
        return out;
    }
    if (nome == "gh") {
        static const std::set<std::string> gruppi{"pr", "issue"};
        static const std::set<std::string> sotto{"create", "edit", "comment", "review", "close"};
        // Group and action must be the two words right after gh; an option placed between them
        // leaves the command unmasked.
        if (cmd + 2 >= w.size() || !gruppi.count(w[cmd + 1].testo) || !sotto.count(w[cmd + 2].testo)) return out;
        scansioneMessaggio(w, cmd + 3, {"--body", "--title"}, "bt", c, docs, out);
        return out;
    }
    return out;
}

// Replaces the ranges from left to right, sorting the caller's list in place. In "echo hi there"
// the ranges [5, 7) and [8, 13) give "echo TESTO TESTO". The tree masking ends here too, so both
// pass the same final test.
std::string mascheraSicura(const std::string& comando, std::vector<Intervallo>& intervalli) {
    if (intervalli.empty()) return comando;
    std::stable_sort(intervalli.begin(), intervalli.end(),
                     [](const Intervallo& x, const Intervallo& y) { return x.da < y.da; });
    std::string out;
    out.reserve(comando.size());
    size_t cursore = 0;
    for (const Intervallo& iv : intervalli) {
        // Drops a range that overlaps the one before it, runs past the text or is reversed.
        // Without this, iv.da - cursore could wrap below zero.
        if (iv.da < cursore || iv.a > comando.size() || iv.a < iv.da) continue;
        out.append(comando, cursore, iv.da - cursore);
        out += segnaposto;
        cursore = iv.a;
    }
    out.append(comando, cursore, std::string::npos);
    // All or nothing: when the masked form is refused, no single replacement is kept.
    return sicuro(out) ? out : comando;
}

// Tests the masked command in two steps: first for substrings anywhere in the text, then word by
// word, with stricter rules for the word in command position.
bool sicuro(const std::string& m) {
    static const char* const pericolosi[] = {"$(", "`", "<(", ">(", ".git/hooks", "LaunchAgents",
                                             "LaunchDaemons", "autostart", "systemd/user",
                                             ".config/systemd", "/etc/profile.d"};
    for (const char* p : pericolosi)
        if (Testo::contiene(m, p)) return false;
    // letta must live until the return: the token texts belong to it, and innocue holds views into
    // them.
    const std::shared_ptr<const Lettura> letta = leggiRicordando(m);
    const Lettura& lettura = *letta;
    if (!lettura.ok) return false;
    static const std::set<std::string> estensioniScript{"sh", "bash", "zsh", "command", "tool", "fish", "ksh", "csh"};
    static const std::set<std::string> avvio{".zshrc", ".bashrc", ".profile", ".zprofile", ".bash_profile",
                                             ".zshenv", ".zlogin", ".bash_login", ".xprofile",
                                             ".pam_environment", ".xsession", ".xsessionrc", ".xinitrc",
                                             ".kshrc", ".mkshrc", ".zlogout", ".bash_logout"};
    static const std::set<std::string> riservate{"!", "{", "}", "if", "then", "else", "elif", "fi",
                                                 "do", "done", "while", "until", "time"};
    const auto& sep = Lessico::separatori();
    // True while the next word may be a command name: at the start, after a separator, and after
    // words that do not use up that place.
    bool inizio = true;
    // A long command says the same words again and again: each is looked up once.
    std::unordered_set<std::string_view> innocue;
    for (const Token& t : lettura.programma.token) {
        const std::string& w = t.testo;
        // every separator is one or two characters long
        if (t.operatore || (w.size() <= 2 && sep.count(w))) {
            inizio = true;
            continue;
        }
        const bool nota = innocue.count(w) > 0;
        // A word already found harmless still has to pass the command position tests when it
        // stands there, since it may have been seen first as an argument.
        if (!inizio && nota) continue;
        std::string nome = Testo::minuscolo(Lessico::nomeProgramma(w));
        if (!nota) {
            // The word is also looked up as written because the list holds "Rscript", which a
            // lower-cased name cannot equal.
            if (esecutori().count(nome) || esecutori().count(w) || Lessico::eseguiCodice(nome)) return false;
            if (estensioniScript.count(estensione(nome))) return false;
            if (!nome.empty() && nome[0] == '.' && avvio.count(nome)) return false;
            innocue.insert(w);
        }
        if (inizio) {
            // the reserved words are five letters at most
            if (Lessico::assegnazione(w) || (w.size() <= 5 && riservate.count(w))) continue;
            bool operatore = !w.empty() && w.find_first_not_of("0123456789<>&|-") == std::string::npos;
            if (operatore) continue;
            // A command taken from a variable or given by a path is refused, so "/usr/bin/git
            // commit -m x" stays unmasked.
            if ((!w.empty() && w[0] == '$') || w.find('/') != std::string::npos) return false;
            if (Lessico::eShell(nome)) return false;
            inizio = false;
        }
    }
    return true;
}

namespace {

std::string calcolaMaschera(const std::string& comando);

// The last masking, kept while a Lessico::Ricordo lives: the check and the safety net of
// one action ask for the same command's masked form.
struct UltimaMaschera {
    // Tells an entry not yet filled from one stored for an empty command, whose texts are empty as
    // well.
    bool piena = false;
    std::string comando, mascherato;
};
thread_local UltimaMaschera ultima;

} // namespace

std::string maschera(const std::string& comando) {
    if (!Lessico::Ricordo::attivo()) return calcolaMaschera(comando);
    // The key is the full command text, so an entry left by an earlier Ricordo can match the same
    // command and no other.
    if (!ultima.piena || ultima.comando != comando) {
        ultima.mascherato = calcolaMaschera(comando);
        ultima.comando = comando;
        ultima.piena = true;
    }
    return ultima.mascherato;
}

namespace {

std::string calcolaMaschera(const std::string& comando) {
    // The reading a Lessico::Ricordo keeps: when nothing is masked, the analysis of the
    // command reads the very same text and takes it from there.
    const std::shared_ptr<const Lettura> letta = leggiRicordando(comando);
    const Lettura& r = *letta;
    if (!r.ok || !documentiChiusi(r)) return comando;
    // Where bash and dash may split the words differently, mask only when they agree.
    if (dialettiDivergono(comando)) {
        Lettura d = leggi(comando, Dialetto::dash);
        // The token counts must agree before the loop, which uses one index for both lists.
        if (!d.ok || d.programma.token.size() != r.programma.token.size()) return comando;
        for (size_t k = 0; k < d.programma.token.size(); ++k) {
            const Token& x = d.programma.token[k];
            const Token& y = r.programma.token[k];
            if (x.da != y.da || x.a != y.a || x.operatore != y.operatore || x.testo != y.testo) return comando;
        }
    }
    std::vector<Heredoc> docs = converti(r.documenti, comando);
    std::vector<Parola> parole = paroleCopiate(r.programma);

    std::vector<Intervallo> intervalli;
    // The words gathered since the last separator; daTogliere needs them as one run to tell the
    // program from its arguments.
    std::vector<Parola> corsa;
    // The words are moved out: the masking needs only their places afterwards.
    for (Parola& p : parole) {
        if (!p.separatore) {
            corsa.push_back(std::move(p));
            continue;
        }
        if (!corsa.empty()) {
            // The separator's own text is passed on so that daTogliere can see whether a pipe
            // follows.
            auto v = daTogliere(corsa, p.testo, comando, docs);
            intervalli.insert(intervalli.end(), v.begin(), v.end());
            corsa.clear();
        }
    }
    // The last run has no separator after it to trigger the call in the loop.
    if (!corsa.empty()) {
        auto v = daTogliere(corsa, std::nullopt, comando, docs);
        intervalli.insert(intervalli.end(), v.begin(), v.end());
    }
    return mascheraSicura(comando, intervalli);
}

} // namespace

} // namespace TestoInerte
