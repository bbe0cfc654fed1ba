#pragma once
// The walker of the syntax tree: one object per evaluation, its methods spread over the
// evaluator's files (words, commands, touches).
#include <deque>
#include <map>
#include <set>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "codice_interpreti.h"
#include "effetti_interno.h"
#include "programmi.h"

namespace Effetti::Interno {

using Vie = std::vector<Ambiente>;

// What a simple command's redirections leave on each descriptor.
struct Descrittore {
    Ingresso::Da da = Ingresso::Da::ereditato;
    std::string testo; // the text for testo, the absolute path for file
    bool noto = true;
    // For a pipe from find: the folders what comes down it lies below (its starting points).
    std::vector<std::string> radici;
};

// A program run as the walk meets it: its words and what came with them.
struct Chiamata {
    std::vector<Campo> argv;
    std::vector<std::string> assegnazioni; // NAME=value for this run ("\x01" marks an unknown value)
    std::vector<std::string> involucri;
    const Sintassi::Fetta<Sintassi::Redirezione*>* redirezioni = nullptr;
    const Sintassi::Fetta<Sintassi::Parola*>* parole = nullptr; // as written, for declare's assignments
    Descrittore ingresso;
    int genitore = -1;
    bool operandiDaIngresso = false;
    std::vector<std::string> radiciOperandi; // where the operands handed at run time lie (none: anywhere)
    bool senzaFunzioni = false; // command, builtin, exec and wrappers look up no function
    bool fineShell = false;     // exec: nothing after it runs in this shell
};

class Valutatore {
public:
    explicit Valutatore(const std::string& cwd);

    // The whole tree in the agent's shell.
    void radice(const Sintassi::Albero& albero);

    Effetti risultato;

    // ---- the walk (effetti_comandi.cpp) ----
    void lista(const Sintassi::Lista* l, Vie& vie);
    // A command (an and-or list of the line's top) where bash expands an alias: its text with
    // each alias in place, read again and walked. False when no alias applies on any way.
    bool alias(const Sintassi::Voce& v, Vie& vie);
    // The text of `v` with the aliases `a` holds in place; nothing when none applies.
    std::optional<std::string> testoConAlias(const Sintassi::Voce& v, const Ambiente& a) const;
    void voce(const Sintassi::Voce& v, Vie& vie);
    void pipeline(const Sintassi::Pipeline& p, Vie& vie);
    void comando(const Sintassi::Comando& c, Vie& vie, const Descrittore& tubo);
    void semplice(const Sintassi::Semplice& s, Ambiente& a, Vie& uscite, const Descrittore& tubo);
    void condizione(const Sintassi::Espressione* e, Ambiente& a);
    void redirezioni(const Sintassi::Fetta<Sintassi::Redirezione*>& r, Ambiente& a, int run,
                     std::map<int, Descrittore>* fd);
    void esegui(Chiamata ch, Ambiente& a, Vie& uscite);
    int nuovaEsecuzione(const Chiamata& ch, const Ambiente& a, Come come, std::string nome, std::string percorso,
                        size_t da);
    // The file bash runs for a name looked up along PATH: the PATH given to this run, else the
    // line's, else the agent's; "" when none is found or the PATH is not known.
    std::string cercaNelPath(const std::string& nome, const Chiamata& ch, const Ambiente& a);
    void builtin(Chiamata& ch, size_t da, Ambiente& a, Vie& uscite, int run, std::map<int, Descrittore>& fd);
    void chiama(const Sintassi::Funzione& f, const Chiamata& ch, size_t da, Ambiente& a, Vie& uscite, int run);
    void shell(const Chiamata& ch, size_t da, Ambiente& a, int run, std::map<int, Descrittore>& fd);
    Ambiente ambienteFiglio(const Ambiente& a, const std::vector<std::string>& assegnazioni);
    // What a plain printing command prints (echo, printf, pwd, dirname, cat of a here-document).
    std::optional<std::string> stampa(const std::vector<Campo>& argv, const Ambiente& a, const Descrittore& ingresso);
    std::optional<std::string> uscitaComando(const Sintassi::Comando& c, Ambiente& a);
    // What a pipe carries from the runs recorded from `primo` on: find's starting points.
    std::vector<std::string> radiciDelTubo(size_t primo) const;
    Ambiente forseRipetuto(const Sintassi::Lista* corpo, Ambiente dentro, const Ambiente& prima);
    // Runs `vie` through `corpo` as a subshell: what it changes is dropped afterwards.
    void subshell(const Sintassi::Lista* corpo, Vie& vie);
    // Code handed over as text (bash -c, eval, source, a here-document fed to a shell):
    // read and walked in `vie`.
    void codice(const std::string& testo, Vie& vie, int genitoreRun);
    // The text a descriptor carries, when the line gives it whole: a here-document or
    // here-string, a pipe from a printing command, a file the line wrote with known text.
    std::optional<std::string> testoNoto(const Descrittore& d) const;
    // The known output of a list when it is a plain printing command (echo, printf, pwd...).
    std::optional<std::string> uscitaNota(const Sintassi::Lista* l, const Ambiente& a);

    // ---- words (effetti_parole.cpp) ----
    // The fields a word gives, as bash expands it (braces, tilde, parameters, substitutions,
    // arithmetic, splitting, globbing); `comeAssegnazione`: no splitting, no globbing.
    std::vector<Campo> campi(const Sintassi::Parola* w, Ambiente& a, bool comeAssegnazione = false);
    // The fields of a command's words, at most about maxArgomenti: a glob's names past the
    // bound stand as the pattern, reaching what it matches.
    std::vector<Campo> argomenti(const Sintassi::Fetta<Sintassi::Parola*>& parole, Ambiente& a);
    // The budget ran out: marked once for the whole check, and as an unknown of this run.
    bool oltreIlTempo(int run);
    // One word expanded without splitting or globbing (an assignment's value, a redirection's
    // target, a here-string): nothing when some part is not known.
    Campo uno(const Sintassi::Parola* w, Ambiente& a);
    std::vector<Pezzo> pezzi(const Sintassi::Parte* p, Ambiente& a, bool inVirgolette);
    std::vector<Pezzo> parametro(const Sintassi::Parametro& p, Ambiente& a, bool inVirgolette);
    std::optional<std::string> aritmetica(const Sintassi::Aritmetica& ar, Ambiente& a);
    std::optional<long long> valutaEspressione(const std::string& testo, Ambiente& a, int profondita);
    std::string scritto(const Sintassi::Parola* w) const;
    // A leading "~", "~user", "~+" or "~-" of a text replaced as bash does; false when the
    // home it names is not known.
    bool espandiTilde(std::string& testo, const Ambiente& a) const;
    std::string scritto(const Sintassi::Parte* p) const;

    // Variables, through namerefs; nothing when the walk cannot know the value.
    const Variabile* variabile(const std::string& nome, const Ambiente& a) const;
    Variabile* variabilePerScrivere(const std::string& nome, Ambiente& a);
    void imposta(const std::string& nome, Variabile v, Ambiente& a);
    void assegna(const Sintassi::Assegnazione& as, Ambiente& a, bool soloPerIlComando,
                 std::vector<std::string>* perIlComando);

    // ---- touches (effetti_tocchi.cpp) ----
    void tocca(const Campo& c, Tipo tipo, bool sotto, const Cartella& cartella, int run,
               const std::vector<std::string>& fonti = {});
    void ignoto(Ignoto::Causa causa, const std::string& scritto, std::string radice, Tipo tipo, int run);
    std::optional<std::string> kernel(const std::string& grezzo, bool seguiUltimo, const Cartella& cartella, int run);
    std::string assoluto(const std::string& p, const Cartella& base) const;
    // `programma`: the base name bash runs when it differs from the word (hash -p); `ingresso`:
    // its standard input, for a program that runs the code it carries (at, ssh).
    void effettiDelProgramma(const std::vector<Campo>& argv, size_t da, Ambiente& a, int run,
                             const std::string& programma = "", const Descrittore* ingresso = nullptr);
    // The shell code a program runs itself, later or in another place (Programmi::Usi).
    void codiceDelProgramma(const Programmi::Letto& l, const Programmi::Usi& u, const Ambiente& a,
                            const Cartella& cartella, int run, const Descrittore* ingresso);
    void linkFatti(const Programmi::Letto& l, const Cartella& cartella);

    // ---- code handed to other languages and tools (effetti_codice.cpp) ----
    // What the code a program is handed makes the system do (python -c, awk programs, a
    // script on its input, sed's e, git aliases...), walked as the line's own with `run` as
    // parent. True when the program's words were read here as well (an interpreter whose
    // code is no path), so the catalogue's reading of them is not wanted.
    bool codiceConsegnato(const Chiamata& ch, size_t da, Ambiente& a, int run, const Descrittore& ingresso,
                          const std::string& chi);
    // vim's ex commands from -S files and, in ex mode, from its input.
    void scriptDiVim(const Chiamata& ch, size_t da, Ambiente& a, int run, const Descrittore& ingresso,
                     const std::string& chi);
    // A script the line itself wrote with a known text, run: walked by the shell or scanned
    // in the language its first line names.
    void scriptScritto(const std::string& testo, const Chiamata& ch, size_t da, Ambiente& a, int run);
    // crontab installing a table: each job's command walked as code that runs later.
    void crontab(const Chiamata& ch, size_t da, Ambiente& a, int run, const Descrittore& ingresso);
    void effettiDelCodice(Interpreti::Effetti&& ef, const Ambiente& a, const std::vector<std::string>& assegnazioni,
                          int run);

    // ---- code written now that runs later (effetti_dopo.cpp) ----
    // After the walk: each write into a place whose text runs later, with its text when known.
    void riempiDopo();
    // ---- scripts a command runs, read from the disk (effetti_script.cpp) ----
    // After the walk: each script run that the line's own text did not feed, walked as its text.
    void leggiScript();

    Certezza certezza(const Vie& vie) const {
        return incerti_ == 0 && vie.size() <= 1 ? Certezza::certo : Certezza::forse;
    }
    Certezza certezzaOra() const { return incerti_ == 0 && vieOra_ <= 1 ? Certezza::certo : Certezza::forse; }

    // ---- state shared by every way ----
    std::string agente_;                       // the agent's folder
    std::map<std::string, std::string> link_;  // links the line made: name -> target, both absolute
    std::map<std::string, std::string> testi_; // files the line wrote with a known text
    std::map<std::string, std::string> processi_; // /dev/fd/N of a <(...) -> its known output
    std::deque<Sintassi::Albero> alberi_;      // readings of nested code (functions point into them)
    const Sintassi::Albero* alberoOra_ = nullptr; // the text whose top is being walked
    const Sintassi::Albero* rilettoAlias_ = nullptr; // the text an alias expansion made, being walked
    int incerti_ = 0;      // enclosing places that may not run
    size_t vieOra_ = 1;    // how many ways the command being walked is walked in
    int profondita_ = 0;   // nested code and calls
    int genitore_ = -1;    // the run whose code is being walked
    int fdProcesso_ = 63;
    // While a program runs in a folder not known but below a known one (find -execdir,
    // cd ~/Documents/"$d"): that one.
    std::string sottoCartellaIgnota_;
    // Sets sottoCartellaIgnota_ for one scope, and puts back what it held.
    struct CartellaIgnota {
        Valutatore& v;
        std::string prima;
        CartellaIgnota(Valutatore& v, std::string sotto) : v(v), prima(std::move(v.sottoCartellaIgnota_)) {
            v.sottoCartellaIgnota_ = std::move(sotto);
        }
        ~CartellaIgnota() { v.sottoCartellaIgnota_ = std::move(prima); }
        CartellaIgnota(const CartellaIgnota&) = delete;
        CartellaIgnota& operator=(const CartellaIgnota&) = delete;
    };
    std::set<const Sintassi::Funzione*> chiamate_; // functions called so far
    std::set<std::string> modelliVisti_; // "rm dir/*" patterns already counted as their folder
    bool oltre_ = false;   // the budget ran out: the rest is one unknown
    // A run's words as the catalogue reads them, and what they do: a long line runs the same
    // few commands again and again, each read once (up to maxLetture distinct ones).
    struct LetturaProgramma {
        std::vector<std::string> parole;
        Programmi::Letto letto; // its words are `parole`
        Programmi::Usi usi;
    };
    std::unordered_map<std::string, LetturaProgramma> letture_;
    // Lookups along PATH made so far: "<folder>\0<PATH>\0<name>" -> the file found.
    std::unordered_map<std::string, std::string> cercati_;
};

// Bounds of the walk.
inline constexpr size_t maxVie = 8;
inline constexpr int maxProfondita = 12;
inline constexpr size_t maxCampi = 4096;
inline constexpr size_t maxArgomenti = 65536; // the fields of one command, all words together
inline constexpr size_t maxTocchiGlob = 64;
inline constexpr size_t maxGiri = 16; // iterations of a for loop walked one by one
inline constexpr size_t maxLetture = 4096;

// parallel's jobs when its arguments follow ":::" in the line: each job's shell text (the
// command with the argument put in, quoted, for "{}" or after it; the argument itself
// without a command). Nothing when they come from its input or a file, or are not known.
std::optional<std::vector<std::string>> lavoriDiParallel(const std::vector<Campo>& argv, size_t da,
                                                         std::optional<size_t> programma);

// Merging ways that hold the same environment; past maxVie, what they disagree on is unknown.
void riduci(Vie& vie);
// One way holding what every way agrees on; the rest unknown.
Ambiente fondi(const Vie& vie);

} // namespace Effetti::Interno
