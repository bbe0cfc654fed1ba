// Lists, pipelines and commands: the grammar of the shell, read by recursive descent
// over the bytes of the text. Words are read in sintassi_parole.cpp. Every fault throws
// a Guasto, which leggi() turns into the Illeggibile tail of the top-level list.
#include "sintassi_lettore.h"

#include <string>

namespace Sintassi {

namespace {

// ASCII ranges written out, with the underscore, so the answer does not change with the locale.
bool lettera(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool cifra(char c) { return c >= '0' && c <= '9'; }
// A name of an assignment: letters, digits, underscores. A byte outside ASCII counts
// as a letter, so that a word a shell may take for an assignment is never taken for
// the program, which would hide the real one after it.
bool carattereNome(char c) { return lettera(c) || cifra(c) || static_cast<unsigned char>(c) >= 0x80; }

// The longest entry, "function", has 8 letters; the scan limit in riservata() depends on that.
constexpr std::string_view riservate[] = {"!",    "{",     "}",    "[[",     "]]",     "if",     "then",
                                          "else", "elif",  "fi",   "for",    "select", "while",  "until",
                                          "do",   "done",  "case", "esac",   "function", "coproc", "time",
                                          "in"};

// After one of these names semplice() goes on reading name=value as assignments, although they
// stand among the arguments.
bool dichiarazione(std::string_view t) {
    return t == "declare" || t == "typeset" || t == "local" || t == "export" || t == "readonly";
}

} // namespace

// ---- small readers ------------------------------------------------------------------

void Lettore::spazi() {
    // Skips blanks, line continuations and comments, but stops on a line feed, even the one that
    // ends a comment: here-document bodies begin there, and aCapo() has to see it.
    while (i_ < n_) {
        char c = s_[i_];
        if (bianco(c)) {
            ++i_;
        } else if (c == '\\' && eA(i_ + 1, '\n')) {
            i_ += 2;
        } else if (c == '#') {
            const void* e = std::memchr(s_.data() + i_, '\n', n_ - i_);
            i_ = e ? static_cast<size_t>(static_cast<const char*>(e) - s_.data()) : n_;
        } else {
            break;
        }
    }
}

bool Lettore::righe() {
    // Tells whether at least one line feed was passed. Each goes through aCapo(), so the bodies of
    // waiting here-documents are taken out before the next command is read.
    bool una = false;
    for (;;) {
        spazi();
        if (!eA(i_, '\n')) return una;
        aCapo();
        // The position after the line feed and any bodies behind it, which lista() uses as its
        // recovery point.
        dopoRiga_ = i_;
        una = true;
    }
}

std::string_view Lettore::riservata() const {
    // Only looks: i_ stays where it is, and the caller steps over the word itself. An empty view
    // means that an ordinary word stands here.
    size_t j = i_;
    // Nine bytes are enough, one more than the longest reserved word, so a longer word can match
    // none.
    while (j < n_ && j - i_ < 9) {
        char c = s_[j];
        if (meta(c) || (c == '\\' && eA(j + 1, '\n'))) break;
        // A quote, a digit or an expansion rules out a reserved word, so 'if' in quotes stays a
        // plain word.
        if (!(lettera(c) || c == '!' || c == '{' || c == '}' || c == '[' || c == ']')) return {};
        ++j;
    }
    // A line continuation right after the word is gone before bash reads it.
    size_t k = j;
    while (eA(k, '\\') && eA(k + 1, '\n')) k += 2;
    if (j == i_ || !delimita(k)) return {};
    std::string_view t = s_.substr(i_, j - i_);
    // asked at the start of every command: the first letter rules out most words at once
    for (std::string_view r : riservate)
        if (r.size() == t.size() && r[0] == t[0] && r == t) {
            // Outside bash these are plain words, and a command called "time" or "select" is then
            // read by semplice().
            if (!c_.bash && (t == "[[" || t == "]]" || t == "select" || t == "function" || t == "coproc" || t == "time"))
                return {};
            return t;
        }
    return {};
}

bool Lettore::chiusura() const {
    // Tells lista() where to stop without consuming anything. It accepts the closer of any
    // construct; the caller then checks that it is the right one, so "(a; }" stops here and faults
    // in gruppo().
    if (i_ >= n_) return true;
    char c = s_[i_];
    if (c == ')') return true;
    // A doubled ";" or bash's ";&" ends a case arm, while a single ";" only separates commands.
    if (c == ';' && (eA(i_ + 1, ';') || (c_.bash && eA(i_ + 1, '&')))) return true;
    std::string_view r = riservata();
    return r == "}" || r == "then" || r == "else" || r == "elif" || r == "fi" || r == "do" || r == "done" ||
           r == "esac";
}

void Lettore::atteso(std::string_view parolaRiservata) {
    // Steps over the one word the grammar allows here, or faults at the place where it should
    // stand.
    if (riservata() == parolaRiservata) {
        i_ += parolaRiservata.size();
        return;
    }
    guasto(i_);
}

// ---- lists ------------------------------------------------------------------------

Lista* Lettore::lista() {
    Profondita g(c_, i_);
    // The flag is taken and cleared at once, so lists nested in this one do not pass for the
    // top-level list and leave the recovery point alone.
    const bool cima = listaCima_;
    listaCima_ = false;
    auto* l = nuovo<Lista>(Tipo::lista, i_);
    // The pointer stack is shared by all nested readers. Each notes its height on entry and takes
    // off only what lies above that mark, so the order of metti() and prendi() matters.
    size_t segno = c_.puntatori.size();
    Voce* ultima = nullptr;
    // Notes where a fault may fall back to and how many entries are complete by then. Only line
    // feeds move it: "a; b )" is lost from its start, while "a", line feed, "b )" keeps the entry
    // for a.
    auto segnaControllo = [&](size_t pos) {
        if (!cima) return;
        controllo_ = pos;
        vociAlControllo_ = c_.puntatori.size() - segno;
    };
    for (;;) {
        if (righe()) {
            if (ultima && ultima->fine == Terminatore::nessuno) ultima->fine = Terminatore::aCapo;
            segnaControllo(dopoRiga_);
        }
        // Tested before the first command too, so a list can be empty; callers that need a command
        // check for that themselves.
        if (chiusura()) break;
        Voce* v = voce();
        metti(v);
        ultima = v;
        spazi();
        if (i_ >= n_) break;
        char c = s_[i_];
        // ";;" and ";&" are left unread for caso(), which needs to know which of them ended the
        // arm.
        if (c == ';' && !eA(i_ + 1, ';') && !(c_.bash && eA(i_ + 1, '&'))) {
            ++i_;
            v->fine = Terminatore::puntoEVirgola;
        } else if (c == '&' && !eA(i_ + 1, '&') && !(c_.bash && eA(i_ + 1, '>'))) {
            ++i_;
            v->fine = Terminatore::sfondo;
        } else if (c == '\n') {
            aCapo();
            v->fine = Terminatore::aCapo;
            // Set after aCapo(), so the entry's span takes in the line feed and the here-document
            // bodies that follow it.
            v->posto.a = static_cast<uint32_t>(i_);
            segnaControllo(i_);
            continue;
        } else {
            break;
        }
        v->posto.a = static_cast<uint32_t>(i_);
    }
    // At the top level nothing closes a list: what stopped it is a fault, thrown while
    // the and-or lists read so far are still on the stack for the Illeggibile's list.
    if (cima && i_ < n_) guasto(i_);
    // Gathers the entries above the mark, in the order they were written.
    l->voci = prendi<Voce>(segno);
    l->posto.a = static_cast<uint32_t>(i_);
    return l;
}

Voce* Lettore::voce() {
    // Reads pipelines joined by && and ||, kept flat from left to right since the two have equal
    // rank. Pipelines go on the pointer stack and connectors on the byte stack: "a && b || c"
    // gives three pipelines and the connectors e, o.
    auto* v = nuovo<Voce>(Tipo::voce, i_);
    size_t segno = c_.puntatori.size();
    size_t segnoByte = c_.byte.size();
    metti(pipeline());
    for (;;) {
        spazi();
        if (inizia("&&")) {
            c_.byte.push_back(static_cast<uint8_t>(Connettore::e));
        } else if (inizia("||")) {
            c_.byte.push_back(static_cast<uint8_t>(Connettore::o));
        } else {
            break;
        }
        i_ += 2;
        // The right-hand side may begin on a later line.
        righe();
        metti(pipeline());
    }
    v->pipeline = prendi<Pipeline>(segno);
    size_t k = c_.byte.size() - segnoByte;
    if (k) {
        // The connectors move to the arena because the byte stack is reused by the next reader.
        v->connettori.dati = static_cast<Connettore*>(c_.arena.riserva(k, 1));
        for (size_t j = 0; j < k; ++j) v->connettori.dati[j] = static_cast<Connettore>(c_.byte[segnoByte + j]);
        v->connettori.n = static_cast<uint32_t>(k);
    }
    // Cuts back to the mark, not to zero, because an enclosing pipeline may still have its own
    // bytes below.
    c_.byte.resize(segnoByte);
    v->posto.a = static_cast<uint32_t>(i_);
    return v;
}

Pipeline* Lettore::pipeline() {
    // Takes the prefixes "!" and "time" first, then commands joined by "|". For each command
    // conErrori holds one flag, which tells whether the pipe after it carries the error output
    // too.
    auto* p = nuovo<Pipeline>(Tipo::pipeline, i_);
    for (;;) {
        spazi();
        std::string_view w = riservata();
        if (w == "!") {
            // Each "!" flips the flag, so "! ! a" ends up not negated.
            p->negata = !p->negata;
            ++i_;
            continue;
        }
        // "time" is a prefix only once and before any "!". In "! time a" it falls through to
        // comando(), where semplice() reads it as the program.
        if (w == "time" && !p->tempo && !p->negata) {
            p->tempo = true;
            i_ += 4;
            spazi();
            // "-p" has to be a whole word; otherwise it is left in place as the start of the
            // command.
            if (inizia("-p") && delimita(i_ + 2)) {
                p->tempoPosix = true;
                i_ += 2;
            }
            continue;
        }
        break;
    }
    // "time" alone times nothing.
    if (p->tempo && (i_ >= n_ || s_[i_] == '\n' || s_[i_] == ';' || s_[i_] == '&' || chiusura())) {
        // This pipeline has no commands and no flags, so code that walks the tree must not count
        // on a first command.
        p->posto.a = static_cast<uint32_t>(i_);
        return p;
    }
    size_t segno = c_.puntatori.size();
    size_t segnoByte = c_.byte.size();
    metti(comando());
    for (;;) {
        spazi();
        // "||" is left for voce().
        if (!eA(i_, '|') || eA(i_ + 1, '|')) break;
        // The "|&" of bash sends the error output down the pipe as well; elsewhere the "&" is left
        // unread.
        bool errori = c_.bash && eA(i_ + 1, '&');
        i_ += errori ? 2 : 1;
        c_.byte.push_back(errori);
        // A command may follow its "|" on a later line.
        righe();
        metti(comando());
    }
    // The last command has no pipe after it and gets a false, which keeps both slices the same
    // length: "a |& b | c" gives true, false, false.
    c_.byte.push_back(0);
    p->comandi = prendi<Comando>(segno);
    size_t k = c_.byte.size() - segnoByte;
    p->conErrori.dati = static_cast<bool*>(c_.arena.riserva(k, 1));
    for (size_t j = 0; j < k; ++j) p->conErrori.dati[j] = c_.byte[segnoByte + j] != 0;
    p->conErrori.n = static_cast<uint32_t>(k);
    c_.byte.resize(segnoByte);
    p->posto.a = static_cast<uint32_t>(i_);
    return p;
}

// ---- commands -----------------------------------------------------------------------

Comando* Lettore::comando() {
    Profondita g(c_, i_);
    spazi();
    if (i_ >= n_) aperto(i_);
    size_t da = i_;
    Comando* x = nullptr;
    if (s_[i_] == '(') {
        // "((" may open arithmetic or two nested subshells. Arithmetic is tried first; a null
        // result means the text has to be read again as a subshell.
        if (c_.bash && eA(i_ + 1, '(') && !c_.nonAritmetica.count(da)) {
            size_t pendenti = pendenti_.size();
            Aritmetica* e = aritmetica(da, i_ + 2, ')', false);
            if (e) {
                auto* c = nuovo<ComandoAritmetico>(Tipo::aritmetica, da);
                c->espressione = e;
                x = c;
            } else {
                // Remembers the failed start, so a later pass over the same position goes straight
                // to the subshell. Without it, nested parentheses would repeat the attempt at each
                // level.
                c_.nonAritmetica.insert(da);
                i_ = da;
                // Here-documents queued during the failed attempt are dropped, since reading the
                // text again queues them anew.
                pendenti_.resize(pendenti);
            }
        }
        if (!x) x = gruppo(Tipo::subshell);
    } else {
        // The first word decides the reader. The compound forms that leave x set share the code
        // below for their trailing redirections; the branches that return have dealt with theirs.
        std::string_view w = riservata();
        if (w == "{") x = gruppo(Tipo::gruppo);
        else if (w == "if") x = se();
        else if (w == "for") x = per(Tipo::per);
        else if (w == "select") x = per(Tipo::seleziona);
        else if (w == "while") x = ciclo(Tipo::mentre);
        else if (w == "until") x = ciclo(Tipo::finche);
        else if (w == "case") x = caso();
        else if (w == "[[") x = condizione();
        else if (w == "coproc") return coproc();
        else if (w == "function") {
            i_ += 8;
            spazi();
            size_t nda = i_;
            while (i_ < n_ && !meta(s_[i_])) ++i_;
            // After "function" the name runs up to the next metacharacter, so "a-b" will do, but
            // an empty name faults.
            if (i_ == nda) guasto(i_);
            std::string_view nome = s_.substr(nda, i_ - nda);
            spazi();
            // The parentheses are optional after the keyword, but once opened they must close with
            // nothing but blanks between them.
            if (eA(i_, '(')) {
                ++i_;
                spazi();
                if (!eA(i_, ')')) guasto(i_);
                ++i_;
            }
            // Returning skips redirezioniDopo(): whatever follows the body has already been read
            // by the comando() call that read the body.
            return funzione(da, nome, true);
        } else if (w == "}" || w == "then" || w == "else" || w == "elif" || w == "fi" || w == "do" ||
                   w == "done" || w == "esac" || w == "]]" || w == "!") {
            // ("!" only opens a pipeline: "a | ! b" is a fault; "time" there is a program)
            guasto(i_);
        } else {
            return semplice();
        }
    }
    // Marks the end of the construct alone; redirezioniDopo() moves it on if redirections follow.
    x->posto.a = static_cast<uint32_t>(i_);
    redirezioniDopo(x);
    return x;
}

// The redirections written after a compound command.
void Lettore::redirezioniDopo(Comando* c) {
    size_t segno = c_.puntatori.size();
    for (;;) {
        spazi();
        if (i_ >= n_) break;
        char ch = s_[i_];
        // "<(" and ">(" open a process substitution, which cannot follow a compound command as a
        // redirection.
        if ((ch == '<' || ch == '>') && !eA(i_ + 1, '(')) {
            metti(redirezione(-1, {}, i_));
            continue;
        }
        if (c_.bash && ch == '&' && eA(i_ + 1, '>')) {
            metti(redirezione(-1, {}, i_));
            continue;
        }
        size_t j = i_;
        while (j < n_ && cifra(s_[j])) ++j;
        // The digits must touch the operator, as in "2>f". At most nine are accepted, so std::stoi
        // cannot overflow a 32-bit int.
        if (j > i_ && j - i_ < 10 && (eA(j, '<') || eA(j, '>')) && !eA(j + 1, '(')) {
            size_t da = i_;
            int32_t fd = std::stoi(std::string(s_.substr(i_, j - i_)));
            i_ = j;
            metti(redirezione(fd, {}, da));
            continue;
        }
        break;
    }
    c->redirezioni = prendi<Redirezione>(segno);
    if (!c->redirezioni.empty()) c->posto.a = static_cast<uint32_t>(i_);
}

// Past the "]" that closes the subscript whose "[" is at j (blanks and line feeds
// inside are characters of it); npos when none closes it.
size_t Lettore::fineIndice(size_t j) const {
    // Counts nested brackets from the opening one: for "a[b[1]]=x" the result is the position of
    // the "=". Escaped and quoted brackets do not count.
    int livello = 0;
    while (j < n_) {
        char c = s_[j];
        if (c == '[') {
            ++livello;
        } else if (c == ']') {
            if (--livello == 0) return j + 1;
        } else if (c == '\\') {
            ++j;
        } else if (c == '\'' || c == '"') {
            // An unclosed quote carries j to the end of the text or past it, which ends the loop
            // with npos.
            size_t k = j + 1;
            while (k < n_ && s_[k] != c) k += (c == '"' && s_[k] == '\\') ? 2 : 1;
            j = k;
        }
        ++j;
    }
    return std::string_view::npos;
}

// Where a command's name may stand, bash reads name[...] up to its "]" as one word,
// blanks included, to see whether an assignment follows: the "[" of such a word at
// i_, or npos.
size_t Lettore::nomeConIndice() const {
    // A plain look ahead, for bash alone. It does not check that the bracket closes; the caller
    // does that with fineIndice().
    size_t j = i_;
    if (!c_.bash || j >= n_ || !lettera(s_[j])) return std::string_view::npos;
    while (j < n_ && (lettera(s_[j]) || cifra(s_[j]))) ++j;
    return eA(j, '[') ? j : std::string_view::npos;
}

// name=, name+=, name[...]= at i_ (without reading it).
bool Lettore::assegnazioneAvanti() const {
    // Must agree with assegnazione(), which skips the same characters without testing them again.
    // A leading digit is refused, so "1a=2" stays a word.
    size_t j = i_;
    if (j >= n_ || !(lettera(s_[j]) || static_cast<unsigned char>(s_[j]) >= 0x80)) return false;
    while (j < n_ && carattereNome(s_[j])) ++j;
    if (eA(j, '[')) {
        // The subscript is skipped whole, so "a[x y]=1" is recognised in spite of its blank.
        j = fineIndice(j);
        if (j == std::string_view::npos) return false;
    }
    if (eA(j, '=')) return true;
    // Outside bash "a+=b" is an ordinary word.
    return c_.bash && eA(j, '+') && eA(j + 1, '=');
}

// name[...] where a command's name may stand, not followed by "=": one word whose
// subscript keeps its blanks (bash then looks for a program called so).
Parola* Lettore::parolaConIndice(size_t quadra) {
    // Joins up to four pieces into one word: the name with its "[", the subscript, the "]", and
    // any text glued on behind. The caller has made sure that the "]" exists.
    size_t da = i_;
    size_t segno = c_.puntatori.size();
    letterale(Tipo::letterale, da, quadra + 1);
    i_ = quadra + 1;
    // Leaves i_ on the closing "]", which the literal after the subscript then covers.
    Parola* dentro = operando("]", false);
    for (Parte* p : dentro->parti) metti(p);
    letterale(Tipo::letterale, i_, i_ + 1);
    ++i_;
    if (Parola* resto = parola(ContestoParola::normale))
        for (Parte* p : resto->parti) metti(p);
    // Neighbouring literals are merged, so that semplice() and others who look for a word of a
    // single literal part still find one.
    unisciLetterali(c_.puntatori, segno);
    auto* w = nuovo<Parola>(Tipo::parola, da);
    w->posto.a = static_cast<uint32_t>(i_);
    w->parti = prendi<Parte>(segno);
    return w;
}

Assegnazione* Lettore::assegnazione() {
    // Call only after assegnazioneAvanti() has said yes: the "]", the "+" and the "=" are stepped
    // over on its word.
    size_t da = i_;
    auto* x = nuovo<Assegnazione>(Tipo::assegnazione, da);
    while (i_ < n_ && carattereNome(s_[i_])) ++i_;
    x->nome = s_.substr(da, i_ - da);
    if (eA(i_, '[')) {
        ++i_;
        x->indice = operando("]", false);
        ++i_;
    }
    if (eA(i_, '+')) {
        x->aggiungi = true;
        ++i_;
    }
    ++i_; // =
    // Only a parenthesis that touches the "=" opens an array.
    if (c_.bash && eA(i_, '(')) {
        x->array = true;
        ++i_;
        size_t segno = c_.elementi.size();
        for (;;) {
            // Elements may be spread over lines, with comments between them.
            righe();
            if (i_ >= n_) aperto(da);
            if (s_[i_] == ')') {
                ++i_;
                break;
            }
            ElementoArray e;
            // "[k]=v" sets a key. If no "]=" follows the bracket, the reader goes back and takes
            // the same text as a plain word, such as the pattern [ab]*.
            if (s_[i_] == '[') {
                size_t salva = i_;
                ++i_;
                Parola* chiave = operando("]", false);
                if (eA(i_, ']') && eA(i_ + 1, '=')) {
                    e.chiave = chiave;
                    i_ += 2;
                    // "[k]=" followed by a delimiter is an element with a key and no value.
                    if (!delimita(i_)) e.valore = parola(ContestoParola::assegnazione);
                    c_.elementi.push_back(e);
                    continue;
                }
                i_ = salva;
            }
            e.valore = parola(ContestoParola::normale);
            if (!e.valore) guasto(i_);
            c_.elementi.push_back(e);
        }
        // The elements have a stack of their own with the same marking scheme, as an array can be
        // read inside another command's words.
        x->elementi = prendiDa(c_.elementi, segno);
    } else if (!delimita(i_)) {
        x->valore = parola(ContestoParola::assegnazione);
    }
    x->posto.a = static_cast<uint32_t>(i_);
    return x;
}

Comando* Lettore::semplice() {
    // Reads one command without a construct of its own, or finds out that it is a function
    // definition. It ends at a metacharacter that begins neither a redirection nor a process
    // substitution.
    size_t da = i_;
    auto* c = nuovo<Semplice>(Tipo::semplice, da);
    size_t segno = c_.puntatori.size();
    // Assignments, words and redirections are pushed together, tagged by their node
    // kind, and split apart at the end.
    bool dichiara = false;
    // The counts decide what a word may be: assignments and subscripted names are looked for only
    // before the first word, a function name only before anything else.
    size_t parole = 0, assegnazioni = 0;
    for (;;) {
        spazi();
        if (i_ >= n_) break;
        char ch = s_[i_];
        // In bash "<(" starts a word, so it is left for parola() further down.
        if ((ch == '<' || ch == '>') && !(c_.bash && eA(i_ + 1, '('))) {
            metti(redirezione(-1, {}, i_));
            continue;
        }
        if (ch == '&' && c_.bash && eA(i_ + 1, '>')) {
            metti(redirezione(-1, {}, i_));
            continue;
        }
        // A "<" or ">" that gets this far in bash can only open a process substitution, since
        // redirections were taken above.
        if (meta(ch) && !((ch == '<' || ch == '>') && c_.bash)) break;
        // In "a=1 cmd b=2" the first pair is an assignment and the second, coming after the
        // program, an ordinary argument.
        if (parole == 0 && assegnazioneAvanti()) {
            metti(assegnazione());
            ++assegnazioni;
            continue;
        }
        if (size_t q = parole == 0 ? nomeConIndice() : std::string_view::npos; q != std::string_view::npos) {
            // The fault is placed at the bracket that stays open.
            if (fineIndice(q) == std::string_view::npos) aperto(q);
            metti(parolaConIndice(q));
            ++parole;
            continue;
        }
        // An operand of export and the like is both an assignment and an argument. It becomes a
        // word that points to the assignment, so it keeps its place among the arguments.
        if (dichiara && assegnazioneAvanti()) {
            Assegnazione* as = assegnazione();
            auto* w = nuovo<Parola>(Tipo::parola, as->posto.da);
            w->posto.a = as->posto.a;
            w->assegnazione = as;
            size_t s = c_.puntatori.size();
            if (!as->array && as->valore) {
                // For "export A=$x" the parts are the literal "A=" and then the parts of the
                // value.
                letterale(Tipo::letterale, as->posto.da, as->valore->posto.da);
                for (Parte* p : as->valore->parti) metti(p);
            } else {
                // An array, or an assignment without a value, is kept as one literal with its
                // source text.
                letterale(Tipo::letterale, as->posto.da, as->posto.a);
            }
            w->parti = prendi<Parte>(s);
            metti(w);
            ++parole;
            continue;
        }
        size_t wda = i_;
        Parola* w = parola(ContestoParola::normale);
        if (!w) break;
        // A descriptor number or {name} written just before the operator.
        if ((eA(i_, '<') || eA(i_, '>')) && !eA(i_ + 1, '(') && w->parti.size() == 1 &&
            w->parti[0]->tipo == Tipo::letterale) {
            // In "2>f" the word "2" ends right at the operator and becomes the descriptor. In
            // "echo 2 >f" a blank comes between, and "2" stays an argument.
            std::string_view t = static_cast<Letterale*>(w->parti[0])->testo;
            bool cifre = !t.empty() && t.size() < 10;
            for (char d : t) cifre = cifre && cifra(d);
            // The form {name} needs at least one character between the braces and no digit in
            // front, so "{}" and "{1}" remain words.
            bool nome = c_.bash && t.size() > 2 && t.front() == '{' && t.back() == '}' && !cifra(t[1]);
            for (size_t k = 1; nome && k + 1 < t.size(); ++k) nome = lettera(t[k]) || cifra(t[k]);
            if (cifre || nome) {
                int32_t fd = cifre ? std::stoi(std::string(t)) : -1;
                metti(redirezione(fd, nome ? t.substr(1, t.size() - 2) : std::string_view{}, wda));
                continue;
            }
        }
        // name() body: a function definition.
        if (parole == 0 && assegnazioni == 0 && c_.puntatori.size() == segno) {
            size_t j = i_;
            while (j < n_ && bianco(s_[j])) ++j;
            if (eA(j, '(')) {
                size_t k = j + 1;
                while (k < n_ && bianco(s_[k])) ++k;
                if (eA(k, ')')) {
                    // A name with quotes or expansions in it, as in "$x ()", is a fault.
                    for (Parte* p : w->parti)
                        if (p->tipo != Tipo::letterale) guasto(wda);
                    i_ = k + 1;
                    return funzione(da, s_.substr(wda, w->posto.a - wda), false);
                }
            }
        }
        // Only the first word can switch this on, and only when written plainly: a quoted "export"
        // is not a single literal part.
        if (parole == 0 && w->parti.size() == 1 && w->parti[0]->tipo == Tipo::letterale)
            dichiara = dichiarazione(static_cast<Letterale*>(w->parti[0])->testo);
        metti(w);
        ++parole;
    }
    // Nothing was read at all, as after the "&&" in "a && ;".
    if (c_.puntatori.size() == segno) guasto(i_);
    // Split the run into its three kinds, each in the order written.
    size_t fine = c_.puntatori.size();
    for (Tipo t : {Tipo::assegnazione, Tipo::parola, Tipo::redirezione}) {
        // Each pass copies one kind above the run and takes it off again. The run itself stays in
        // place up to fine, so the next pass finds it whole.
        size_t s = c_.puntatori.size();
        for (size_t k = segno; k < fine; ++k)
            if (static_cast<Nodo*>(c_.puntatori[k])->tipo == t) metti(c_.puntatori[k]);
        if (t == Tipo::assegnazione) c->assegnazioni = prendi<Assegnazione>(s);
        if (t == Tipo::parola) c->parole = prendi<Parola>(s);
        if (t == Tipo::redirezione) c->redirezioni = prendi<Redirezione>(s);
    }
    // Drops the mixed run, which is now held by the three slices.
    c_.puntatori.resize(segno);
    c->posto.a = static_cast<uint32_t>(i_);
    return c;
}

Comando* Lettore::funzione(size_t da, std::string_view nome, bool parolaFunction) {
    // Called with i_ behind the name and its parentheses. The offset da is where the whole
    // definition starts, including the keyword if there was one.
    auto* f = nuovo<Funzione>(Tipo::funzione, da);
    f->nome = nome;
    f->parolaFunction = parolaFunction;
    // The body may begin on a later line.
    righe();
    f->corpo = comando();
    // The body of a function is a compound command.
    if (f->corpo->tipo == Tipo::semplice || f->corpo->tipo == Tipo::funzione) guasto(f->corpo->posto.da);
    f->posto.a = static_cast<uint32_t>(i_);
    return f;
}

Comando* Lettore::gruppo(Tipo tipo) {
    size_t da = i_;
    auto* c = nuovo<Corpo>(tipo, da);
    // Both "(" and "{" are one byte long.
    ++i_;
    c->corpo = lista();
    // "( )" and "{ }" hold no command, which the grammar does not allow.
    if (c->corpo->voci.empty()) guasto(i_);
    if (tipo == Tipo::subshell) {
        // lista() may have stopped at another construct's closer, so the right one is checked
        // here.
        if (!eA(i_, ')')) guasto(i_);
        ++i_;
    } else {
        atteso("}");
    }
    c->posto.a = static_cast<uint32_t>(i_);
    return c;
}

// A list that must hold a command (the parts of if, while and the like).
static Lista* piena(Lettore& l, Lista* x) {
    // The fault lies where the missing command should have been.
    if (x->voci.empty()) l.guasto(l.i_);
    return x;
}

Comando* Lettore::se() {
    auto* c = nuovo<Se>(Tipo::se, i_);
    i_ += 2;
    // Branches are gathered on a stack shared with nested ifs, which take theirs off before this
    // one pushes its own. "if a; then b; elif c; then d; else e; fi" gives two branches and an
    // altrimenti.
    size_t segno = c_.rami.size();
    for (;;) {
        Ramo r;
        r.condizione = piena(*this, lista());
        atteso("then");
        r.corpo = piena(*this, lista());
        c_.rami.push_back(r);
        std::string_view w = riservata();
        if (w == "elif") {
            i_ += 4;
            // After "elif" the loop reads a condition and a "then" again, just as it did after
            // "if".
            continue;
        }
        if (w == "else") {
            i_ += 4;
            c->altrimenti = piena(*this, lista());
        }
        atteso("fi");
        break;
    }
    c->rami = prendiDa(c_.rami, segno);
    return c;
}

// do ... done, or bash's { ... } after the header of for and select.
Lista* Lettore::corpoCiclo() {
    // The header of the loop may be followed by line feeds before its body.
    righe();
    if (c_.bash && riservata() == "{") {
        ++i_;
        Lista* l = piena(*this, lista());
        atteso("}");
        return l;
    }
    atteso("do");
    Lista* l = piena(*this, lista());
    atteso("done");
    return l;
}

Comando* Lettore::per(Tipo tipo) {
    size_t da = i_;
    // Steps over "for" or "select", by their lengths 3 and 6.
    i_ += tipo == Tipo::per ? 3 : 6;
    spazi();
    if (tipo == Tipo::per && c_.bash && inizia("((")) return perAritmetico(da);
    auto* c = nuovo<Per>(tipo, da);
    size_t nda = i_;
    while (i_ < n_ && (lettera(s_[i_]) || cifra(s_[i_]))) ++i_;
    // The name must begin with a letter or underscore and end at a delimiter, so "for a-b" faults
    // at the name.
    if (i_ == nda || cifra(s_[nda]) || !delimita(i_)) guasto(nda);
    c->variabile = s_.substr(nda, i_ - nda);
    righe();
    if (riservata() == "in") {
        // Keeps "for x" apart from "for x in ;": the first goes over the positional parameters,
        // the second over nothing, and both have an empty word list.
        c->conIn = true;
        i_ += 2;
        size_t segno = c_.puntatori.size();
        for (;;) {
            spazi();
            if (i_ >= n_) aperto(i_);
            // Only ";" or a line feed ends the words. On another metacharacter, such as "&",
            // parola() finds no word and the loop faults.
            if (s_[i_] == ';' || s_[i_] == '\n') break;
            Parola* w = parola(ContestoParola::normale);
            if (!w) guasto(i_);
            metti(w);
        }
        c->parole = prendi<Parola>(segno);
    }
    spazi();
    if (eA(i_, ';')) ++i_;
    c->corpo = corpoCiclo();
    c->posto.a = static_cast<uint32_t>(i_);
    return c;
}

Comando* Lettore::perAritmetico(size_t da) {
    auto* c = nuovo<PerAritmetico>(Tipo::perAritmetico, da);
    i_ += 2;
    Aritmetica* e[3] = {nullptr, nullptr, nullptr};
    for (int k = 0; k < 3; ++k) {
        size_t inizio = i_;
        // The first two sections have to end at ";" and the third at the closing parentheses; the
        // last argument says which is expected.
        e[k] = aritmetica(inizio, inizio, ')', k < 2);
        if (!e[k]) guasto(inizio);
        // The byte just passed shows what ended the section, so "((a;b))" and a fourth section
        // both fault.
        bool puntoEVirgola = s_[i_ - 1] == ';';
        if (puntoEVirgola != (k < 2)) guasto(i_ - 1);
        // A blank section counts as absent: "for ((;;))" leaves all three null.
        if (e[k]->testo.find_first_not_of(" \t\n") == std::string_view::npos) e[k] = nullptr;
    }
    c->inizio = e[0];
    c->condizione = e[1];
    c->passo = e[2];
    spazi();
    if (eA(i_, ';')) ++i_;
    c->corpo = corpoCiclo();
    c->posto.a = static_cast<uint32_t>(i_);
    return c;
}

Comando* Lettore::ciclo(Tipo tipo) {
    auto* c = nuovo<Ciclo>(tipo, i_);
    // "while" and "until" are both five letters long.
    i_ += 5;
    c->condizione = piena(*this, lista());
    atteso("do");
    c->corpo = piena(*this, lista());
    atteso("done");
    c->posto.a = static_cast<uint32_t>(i_);
    return c;
}

Comando* Lettore::caso() {
    auto* c = nuovo<Caso>(Tipo::caso, i_);
    i_ += 4;
    spazi();
    c->soggetto = parola(ContestoParola::normale);
    if (!c->soggetto) guasto(i_);
    righe();
    atteso("in");
    // Arms are stacked above this mark, so a case inside an arm does not mix its own with these.
    size_t segno = c_.bracci.size();
    for (;;) {
        righe();
        if (riservata() == "esac") {
            i_ += 4;
            break;
        }
        if (i_ >= n_) aperto(i_);
        Braccio b;
        b.posto.da = static_cast<uint32_t>(i_);
        // The opening parenthesis of a pattern list is optional.
        if (s_[i_] == '(') ++i_;
        size_t segnoModelli = c_.puntatori.size();
        for (;;) {
            spazi();
            Parola* w = parola(ContestoParola::modello);
            if (!w) guasto(i_);
            metti(w);
            spazi();
            if (eA(i_, '|')) {
                ++i_;
                continue;
            }
            if (eA(i_, ')')) {
                ++i_;
                break;
            }
            guasto(i_);
        }
        b.modelli = prendi<Parola>(segnoModelli);
        Lista* corpo = lista();
        // An arm without commands keeps no list, so readers of the tree must expect corpo to be
        // unset.
        if (!corpo->voci.empty()) b.corpo = corpo;
        // The longest terminator is tried first, as ";;" is also the beginning of ";;&".
        if (c_.bash && inizia(";;&")) {
            b.fine = FineBraccio::provaAncora;
            i_ += 3;
        } else if (inizia(";;")) {
            b.fine = FineBraccio::fine;
            i_ += 2;
        } else if (c_.bash && inizia(";&")) {
            b.fine = FineBraccio::prosegui;
            // The last arm may go without a terminator, provided "esac" comes next; that word is
            // left for the top of the loop.
            i_ += 2;
        } else if (riservata() != "esac") {
            guasto(i_);
        }
        b.posto.a = static_cast<uint32_t>(i_);
        c_.bracci.push_back(b);
    }
    c->bracci = prendiDa(c_.bracci, segno);
    c->posto.a = static_cast<uint32_t>(i_);
    return c;
}

// ---- [[ ... ]] ------------------------------------------------------------------------

Comando* Lettore::condizione() {
    auto* c = nuovo<Condizione>(Tipo::condizione, i_);
    i_ += 2;
    // The four readers go from the loosest binding to the tightest: condO() for ||, condE() for
    // &&, condNon() for "!" and parentheses, condPrimaria() for a single test.
    c->espressione = condO();
    righe();
    atteso("]]");
    c->posto.a = static_cast<uint32_t>(i_);
    return c;
}

Espressione* Lettore::condO() {
    Espressione* a = condE();
    for (;;) {
        righe();
        if (!inizia("||")) return a;
        i_ += 2;
        Espressione* b = condE();
        // The tree leans left: "a || b || c" becomes (a || b) || c, and each new node starts where
        // its left side does.
        auto* e = nuovo<Espressione>(Tipo::espressione, a->posto.da);
        e->forma = FormaEspressione::o;
        e->sinistra = a;
        e->destra = b;
        e->posto.a = b->posto.a;
        a = e;
    }
}

Espressione* Lettore::condE() {
    Espressione* a = condNon();
    for (;;) {
        righe();
        if (!inizia("&&")) return a;
        i_ += 2;
        // Taking whole && chains before returning to condO() makes "a || b && c" read as a || (b
        // && c).
        Espressione* b = condNon();
        auto* e = nuovo<Espressione>(Tipo::espressione, a->posto.da);
        e->forma = FormaEspressione::e;
        e->sinistra = a;
        e->destra = b;
        e->posto.a = b->posto.a;
        a = e;
    }
}

Espressione* Lettore::condNon() {
    Profondita g(c_, i_);
    righe();
    // The "!" must stand by itself; in "!x" it is the first character of a word.
    if (eA(i_, '!') && (delimita(i_ + 1) || bianco(a(i_ + 1)))) {
        auto* e = nuovo<Espressione>(Tipo::espressione, i_);
        ++i_;
        e->forma = FormaEspressione::non;
        // Calls itself rather than condE(), so "! a && b" negates a alone, and "! ! a" nests.
        e->sinistra = condNon();
        e->posto.a = e->sinistra->posto.a;
        return e;
    }
    if (eA(i_, '(')) {
        auto* e = nuovo<Espressione>(Tipo::espressione, i_);
        ++i_;
        e->forma = FormaEspressione::gruppo;
        // Inside parentheses the reading starts again at the loosest level.
        e->sinistra = condO();
        righe();
        if (!eA(i_, ')')) guasto(i_);
        ++i_;
        e->posto.a = static_cast<uint32_t>(i_);
        return e;
    }
    return condPrimaria();
}

Espressione* Lettore::condPrimaria() {
    if (i_ >= n_) aperto(i_);
    // Catches an empty "[[ ]]" and an operator with nothing after it, as in "[[ a && ]]".
    if (riservata() == "]]") guasto(i_);
    // A test takes one of three shapes: one word, an operator with one operand, or two operands
    // around an operator. The first word is read before it is known which.
    auto* e = nuovo<Espressione>(Tipo::espressione, i_);
    Parola* w = parola(ContestoParola::normale);
    if (!w) guasto(i_);
    e->primo = w;
    e->posto.a = w->posto.a;
    auto testo = [](Parola* p) -> std::string_view {
        // Only a word that is a single literal can be an operator; quotes or an expansion give an
        // empty view, and the word is then an operand.
        if (p->parti.size() != 1 || p->parti[0]->tipo != Tipo::letterale) return {};
        return static_cast<Letterale*>(p->parti[0])->testo;
    };
    auto finisce = [&] {
        return i_ >= n_ || riservata() == "]]" || inizia("&&") || inizia("||") || eA(i_, ')');
    };
    std::string_view t = testo(w);
    spazi();
    // With nothing after it "-f" is no operator: "[[ -f ]]" tests the word itself.
    if (t.size() == 2 && t[0] == '-' && std::strchr("abcdefghknoprstuvwxzGLNORS", t[1]) && !finisce()) {
        size_t salva = i_;
        Parola* op = nullptr;
        // "-a x" is unary, but "-a == x" compares the word "-a".
        if (!(eA(i_, '<') || eA(i_, '>'))) {
            size_t j = i_;
            while (j < n_ && !meta(s_[j])) ++j;
            std::string_view prossima = s_.substr(i_, j - i_);
            // Setting op only marks that a binary operator follows, so the first word stays the
            // left operand.
            if (prossima == "==" || prossima == "=" || prossima == "!=" || prossima == "=~") op = w;
        } else {
            op = w;
        }
        if (!op) {
            e->forma = FormaEspressione::unaria;
            e->operatore = t;
            e->primo = parola(ContestoParola::normale);
            if (!e->primo) guasto(i_);
            e->posto.a = e->primo->posto.a;
            return e;
        }
        i_ = salva;
    }
    // A word standing alone is a complete test.
    if (finisce()) return e;
    size_t oda = i_;
    // "<" and ">" are metacharacters, so they are taken as one byte each; the other operators run
    // up to the next metacharacter.
    if (eA(i_, '<') || eA(i_, '>')) {
        ++i_;
    } else {
        while (i_ < n_ && !meta(s_[i_])) ++i_;
    }
    std::string_view op = s_.substr(oda, i_ - oda);
    static constexpr std::string_view binari[] = {"==", "=", "!=", "=~", "<", ">", "-eq", "-ne", "-lt",
                                                  "-le", "-gt", "-ge", "-nt", "-ot", "-ef"};
    bool noto = false;
    for (auto b : binari) noto = noto || b == op;
    // Words after the first must start with a known operator, so "[[ a b ]]" faults at b.
    if (!noto) guasto(oda);
    e->forma = FormaEspressione::binaria;
    e->operatore = op;
    spazi();
    // The right side of "=~" is read under the rules for a regular expression.
    e->secondo = parola(op == "=~" ? ContestoParola::regex : ContestoParola::normale);
    if (!e->secondo) guasto(i_);
    e->posto.a = e->secondo->posto.a;
    return e;
}

Comando* Lettore::coproc() {
    size_t da = i_;
    auto* c = nuovo<Coproc>(Tipo::coproc, da);
    i_ += 6;
    spazi();
    // A NAME stands only before a compound command.
    size_t j = i_;
    while (j < n_ && (lettera(s_[j]) || cifra(s_[j]))) ++j;
    if (j > i_ && delimita(j)) {
        size_t k = j;
        while (k < n_ && bianco(s_[k])) ++k;
        size_t salva = i_;
        // riservata() looks at i_, so i_ is moved to the word after the candidate name for a
        // moment and then put back.
        i_ = k;
        std::string_view w = riservata();
        bool composto = eA(k, '(') || w == "{" || w == "if" || w == "for" || w == "select" || w == "while" ||
                        w == "until" || w == "case" || w == "[[";
        i_ = salva;
        std::string_view nome = s_.substr(salva, j - salva);
        bool riservato = false;
        for (auto r : riservate) riservato = riservato || r == nome;
        // "coproc X { a; }" names the process X, while in "coproc cat f" cat is the command. The
        // list of reserved words keeps "coproc while (a); do" from taking "while" as the name.
        if (composto && !riservato) {
            c->nome = nome;
            i_ = k;
        }
    }
    c->corpo = comando();
    c->posto.a = static_cast<uint32_t>(i_);
    return c;
}

// ---- redirections and here-documents -------------------------------------------------

Redirezione* Lettore::redirezione(int32_t fd, std::string_view variabile, size_t da) {
    // Called with i_ on the operator, while da may lie earlier, at a descriptor written in front.
    // An fd of -1 means that no number was written.
    auto* r = nuovo<Redirezione>(Tipo::redirezione, da);
    r->fd = fd;
    r->variabile = variabile;
    using O = OperatoreRedirezione;
    char c = s_[i_];
    // The callers have seen the ">" behind the "&", so two bytes can be skipped untested.
    if (c == '&') {
        i_ += 2;
        r->operatore = O::tutto;
        if (eA(i_, '>')) {
            r->operatore = O::tuttoAggiungi;
            ++i_;
        }
    } else if (c == '<') {
        if (eA(i_ + 1, '<')) {
            // Longer operators are tested before their own beginnings. Outside bash "<<<" is read
            // as "<<", and the third "<" then faults for want of a delimiter word.
            if (eA(i_ + 2, '<') && c_.bash) {
                r->operatore = O::stringa;
                i_ += 3;
            } else {
                r->operatore = O::documento;
                i_ += 2;
                if (eA(i_, '-')) {
                    r->operatore = O::documentoTab;
                    ++i_;
                }
            }
        } else if (eA(i_ + 1, '>')) {
            r->operatore = O::leggiScrivi;
            i_ += 2;
        } else if (eA(i_ + 1, '&')) {
            r->operatore = O::duplicaIngresso;
            i_ += 2;
        } else {
            r->operatore = O::leggi;
            ++i_;
        }
    } else {
        if (eA(i_ + 1, '>')) {
            r->operatore = O::aggiungi;
            i_ += 2;
        } else if (eA(i_ + 1, '|')) {
            r->operatore = O::scriviForzato;
            i_ += 2;
        } else if (eA(i_ + 1, '&')) {
            r->operatore = O::duplicaUscita;
            i_ += 2;
        } else {
            r->operatore = O::scrivi;
            ++i_;
        }
    }
    spazi();
    if (r->operatore == O::documento || r->operatore == O::documentoTab) {
        auto* d = nuovo<Documento>(Tipo::documento, i_);
        r->bersaglio = delimitatore(d->delimitatore, d->quotato);
        if (!r->bersaglio) guasto(i_);
        d->togliTab = r->operatore == O::documentoTab;
        r->documento = d;
        // The body starts only after the next line feed, so the document waits here until aCapo()
        // reaches it.
        pendenti_.push_back(d);
    } else {
        r->bersaglio = parola(ContestoParola::normale);
        if (!r->bersaglio) guasto(i_);
    }
    r->posto.a = static_cast<uint32_t>(i_);
    return r;
}

// The delimiter word of a here-document: its parts as written (quotes kept apart),
// and its value with the quotes removed. Nothing in it is expanded.
Parola* Lettore::delimitatore(std::string_view& valore, bool& quotato) {
    // Builds two things side by side: the parts as written, for the tree, and v with the quotes
    // removed, against which corpo() compares lines. Both E'O'F and E\OF give EOF.
    size_t da = i_;
    size_t segno = c_.puntatori.size();
    std::string v;
    while (i_ < n_ && !meta(s_[i_])) {
        char c = s_[i_];
        if (c == '\'') {
            size_t inizio = i_;
            apici();
            // The two quote characters are left out of the value.
            v.append(s_.substr(inizio + 1, i_ - inizio - 2));
            quotato = true;
        } else if (c == '"') {
            size_t inizio = i_;
            size_t s = c_.puntatori.size();
            ++i_;
            while (i_ < n_ && s_[i_] != '"') {
                // In double quotes a backslash escapes only these characters; before another one
                // it stays in the value, so "a\xb" keeps it.
                if (s_[i_] == '\\' && i_ + 1 < n_ && std::strchr("$`\"\\\n", s_[i_ + 1])) {
                    if (s_[i_ + 1] != '\n') v += s_[i_ + 1];
                    escape();
                    continue;
                }
                // Starting one byte on keeps the loop moving when i_ is on a backslash that
                // escapes nothing.
                size_t j = i_ + 1;
                while (j < n_ && s_[j] != '"' && s_[j] != '\\') ++j;
                v.append(s_.substr(i_, j - i_));
                letterale(Tipo::letterale, i_, j);
                i_ = j;
            }
            if (i_ >= n_) aperto(inizio);
            ++i_;
            unisciLetterali(c_.puntatori, s);
            auto* q = nuovo<Virgolette>(Tipo::virgolette, inizio);
            q->posto.a = static_cast<uint32_t>(i_);
            q->parti = prendi<Parte>(s);
            metti(q);
            quotato = true;
        } else if (c == '\\') {
            if (eA(i_ + 1, '\n')) {
                i_ += 2;
                continue;
            }
            if (i_ + 1 < n_) {
                v += s_[i_ + 1];
                // One escaped character counts as quoting the whole delimiter.
                quotato = true;
            }
            escape();
        } else {
            size_t j = i_ + 1;
            while (j < n_ && !meta(s_[j]) && s_[j] != '\'' && s_[j] != '"' && s_[j] != '\\') ++j;
            v.append(s_.substr(i_, j - i_));
            letterale(Tipo::letterale, i_, j);
            i_ = j;
        }
    }
    // Only a word with no bytes at all is missing: '' is a valid delimiter with an empty value,
    // matched by an empty line.
    if (i_ == da) return nullptr;
    unisciLetterali(c_.puntatori, segno);
    auto* w = nuovo<Parola>(Tipo::parola, da);
    w->posto.a = static_cast<uint32_t>(i_);
    w->parti = prendi<Parte>(segno);
    // v ends with this call, so the view handed back has to point into the arena.
    valore = c_.arena.copia(v);
    return w;
}

// A line feed at i_: past it, the bodies of the here-documents waiting for it.
void Lettore::aCapo() {
    ++i_;
    if (pendenti_.empty()) return;
    std::vector<Documento*> documenti;
    // The queue is emptied before the bodies are read, so a document queued meanwhile does not
    // disturb the list being walked.
    documenti.swap(pendenti_);
    // Bodies follow one another in the order of their operators: with "<<A <<B" the text for A
    // comes first.
    for (Documento* d : documenti) corpo(d);
}

void Lettore::corpo(Documento* d) {
    size_t da = i_;
    d->posto.da = static_cast<uint32_t>(da);
    d->corpo.da = static_cast<uint32_t>(da);
    bool trovato = false;
    std::string riga;
    while (i_ < n_) {
        size_t inizioRiga = i_;
        // riga is the line as the shell sees it, with continuations joined, so its offsets may
        // differ from those in the source.
        riga.clear();
        size_t e;
        for (;;) {
            const void* p = std::memchr(s_.data() + i_, '\n', n_ - i_);
            e = p ? static_cast<size_t>(static_cast<const char*>(p) - s_.data()) : n_;
            // With an unquoted delimiter, an odd number of backslashes before the line feed joins
            // the next line: "EO\" followed by "F" matches EOF. An even number is made of escaped
            // backslashes and joins nothing.
            if (!d->quotato && e < n_) {
                size_t k = e, conta = 0;
                while (k > i_ && s_[k - 1] == '\\') {
                    --k;
                    ++conta;
                }
                if (conta % 2 == 1) {
                    riga.append(s_.substr(i_, e - 1 - i_));
                    i_ = e + 1;
                    continue;
                }
            }
            riga.append(s_.substr(i_, e - i_));
            break;
        }
        size_t tab = 0;
        // For "<<-" leading tabs are ignored in the comparison; blanks still count.
        if (d->togliTab)
            while (tab < riga.size() && riga[tab] == '\t') ++tab;
        std::string_view r = std::string_view(riga).substr(tab);
        if (r == d->delimitatore) {
            // The body ends where the delimiter's line starts. The document's own span reaches to
            // the end of that line, without its line feed.
            d->corpo.a = static_cast<uint32_t>(inizioRiga);
            i_ = e < n_ ? e + 1 : n_;
            d->posto.a = static_cast<uint32_t>(e);
            trovato = true;
            break;
        }
        // Inside $(...) bash 5.2 also ends the body at a line that begins with the
        // delimiter and goes on to a ")" ("EOF)", "EOF;; esac)"): the rest of that line
        // is read as commands again (dash calls it a syntax error).
        if (sostituzioni_ > 0 && c_.bash && !d->delimitatore.empty() && r.size() > d->delimitatore.size() &&
            r.substr(0, d->delimitatore.size()) == d->delimitatore &&
            r.find(')', d->delimitatore.size()) != std::string_view::npos) {
            size_t t = 0;
            while (d->togliTab && inizioRiga + t < e && s_[inizioRiga + t] == '\t') ++t;
            // The match was made on the joined line, so the position is worked out again in the
            // source and compared there. A delimiter split by a continuation fails this test, and
            // the line stays in the body.
            size_t dopo = inizioRiga + t + d->delimitatore.size();
            if (dopo <= e && s_.substr(inizioRiga + t, d->delimitatore.size()) == d->delimitatore) {
                d->corpo.a = static_cast<uint32_t>(inizioRiga);
                d->posto.a = static_cast<uint32_t>(dopo);
                // Reading resumes right behind the delimiter, so the ")" on the same line can
                // still close the substitution.
                i_ = dopo;
                trovato = true;
                break;
            }
        }
        i_ = e < n_ ? e + 1 : n_;
    }
    if (!trovato) {
        // Reaching the end of the text is not a fault: the body runs to the end, and chiuso
        // records that its delimiter was missing.
        d->corpo.a = static_cast<uint32_t>(n_);
        d->posto.a = static_cast<uint32_t>(n_);
    }
    d->chiuso = trovato;
    // partiDocumento() works on the body just passed, so the position behind the delimiter is kept
    // and put back.
    size_t dopo = i_;
    d->parti = partiDocumento(d);
    i_ = dopo;
}

// Here-documents from `da` on that never met their line feed (the construct that
// opened them closed first, or the text ended): an empty body, not closed. The lines
// after are read as commands, the reading that hides nothing.
void Lettore::chiudiPendenti(size_t da, size_t pos) {
    for (size_t k = da; k < pendenti_.size(); ++k) {
        Documento* d = pendenti_[k];
        d->posto = {static_cast<uint32_t>(pos), static_cast<uint32_t>(pos)};
        d->corpo = d->posto;
        d->chiuso = false;
    }
    if (pendenti_.size() > da) pendenti_.resize(da);
}

// ---- the whole text -------------------------------------------------------------------

Lista* Lettore::corpoIntero() {
    Lista* l = lista();
    if (i_ < n_) guasto(i_);
    // Covers a here-document whose operator stands on the last line, with no line feed after it.
    chiudiPendenti(0, n_);
    return l;
}

Lista* Lettore::cima(const Illeggibile*& illeggibile) {
    controllo_ = 0;
    vociAlControllo_ = 0;
    try {
        // Set just before the list is read, because lista() clears the flag on entry.
        listaCima_ = true;
        return corpoIntero();
    } catch (const Guasto& g) {
        return illeggibileDa(g, illeggibile);
    }
}

// The top-level list for a fault: the commands before the one that holds it, then the
// Illeggibile from that command's start to the end of the text.
Lista* Lettore::illeggibileDa(const Guasto& g, const Illeggibile*& illeggibile) {
    // A fault leaves half-read nodes of any depth on the stack; cutting it back to the recovery
    // point keeps only whole top-level entries.
    c_.puntatori.resize(vociAlControllo_);
    // Built outside the node count: the bound may be what failed.
    auto crea = [&](auto* tipo, Tipo t, size_t da) {
        using T = std::remove_pointer_t<decltype(tipo)>;
        T* p = new (c_.arena.riserva(sizeof(T), alignof(T))) T();
        p->tipo = t;
        p->posto = {static_cast<uint32_t>(da), static_cast<uint32_t>(n_)};
        return p;
    };
    // Makes a slice of one element, for the wrappers below.
    auto uno = [&](auto* elemento) {
        using T = decltype(elemento);
        Fetta<T> f;
        f.dati = static_cast<T*>(c_.arena.riserva(sizeof(T), alignof(T)));
        f.dati[0] = elemento;
        f.n = 1;
        return f;
    };
    auto* x = crea(static_cast<Illeggibile*>(nullptr), Tipo::illeggibile, controllo_);
    x->motivo = g.motivo;
    // A fault may be reported beyond the text, so its position is held to the end.
    x->errore = static_cast<uint32_t>(g.pos < n_ ? g.pos : n_);
    // The unreadable tail is wrapped in a pipeline and an entry, so code that walks the list meets
    // it as an ordinary last command.
    auto* p = crea(static_cast<Pipeline*>(nullptr), Tipo::pipeline, controllo_);
    p->comandi = uno(static_cast<Comando*>(x));
    p->conErrori.dati = static_cast<bool*>(c_.arena.riserva(1, 1));
    p->conErrori.dati[0] = false;
    p->conErrori.n = 1;
    auto* v = crea(static_cast<Voce*>(nullptr), Tipo::voce, controllo_);
    v->pipeline = uno(p);
    metti(v);
    auto* l = crea(static_cast<Lista*>(nullptr), Tipo::lista, 0);
    size_t k = c_.puntatori.size();
    l->voci.dati = static_cast<Voce**>(c_.arena.riserva(k * sizeof(Voce*), alignof(Voce*)));
    for (size_t j = 0; j < k; ++j) l->voci.dati[j] = static_cast<Voce*>(c_.puntatori[j]);
    l->voci.n = static_cast<uint32_t>(k);
    c_.puntatori.clear();
    illeggibile = x;
    return l;
}

// ---- Albero ---------------------------------------------------------------------------

Albero::Albero() = default;
// Defaulted here and not in the class, which allows the arena's type to be incomplete where the
// class is declared.
Albero::~Albero() = default;
// The nodes and the text live in the arena, held by pointer, so a move leaves the pointers into it
// valid.
Albero::Albero(Albero&&) noexcept = default;
Albero& Albero::operator=(Albero&&) noexcept = default;

std::string_view Albero::testo() const { return testo_; }

const Lista& Albero::radice() const {
    // A tree without a root answers with this shared empty list; being static, it outlives the
    // reference.
    static const Lista vuota{};
    return radice_ ? *radice_ : vuota;
}

const Illeggibile* Albero::illeggibile() const { return illeggibile_; }

// The length of the text before the unreadable tail: 2 for "a", line feed, "b )", the full size
// when all was read, and 0 for a text over the limit.
size_t Albero::eseguibile() const { return illeggibile_ ? illeggibile_->posto.da : testo_.size(); }

Albero leggi(std::string_view testo, Dialetto dialetto, const Limiti& limiti) {
    Albero a;
    // The arena belongs to the tree that is returned, so the nodes last as long as it does; Comune
    // and Lettore are needed only during this call.
    a.arena_ = std::make_unique<Arena>();
    Comune c(*a.arena_, dialetto == Dialetto::bash, limiti);
    c.profondita = limiti.profonditaIniziale;
    const bool troppo = testo.size() > limiti.byte;
    // A text past the bound is not even copied: the tree holds only its fault, at 0.
    a.testo_ = troppo ? std::string_view{} : c.arena.copia(testo);
    Lettore l(c, a.testo_);
    const Illeggibile* x = nullptr;
    // Both ways give a list, so the caller gets a tree even for a fault and learns of it through
    // illeggibile().
    a.radice_ = troppo ? l.illeggibileDa(Guasto{MotivoIlleggibile::troppoGrande, 0}, x) : l.cima(x);
    a.illeggibile_ = x;
    return a;
}

} // namespace Sintassi
