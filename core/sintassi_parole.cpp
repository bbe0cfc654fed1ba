// Words and their parts: quotes, escapes, parameters, substitutions, arithmetic,
// globs, brace candidates, tildes. Every part is a view of the text (or, for $'...',
// of its decoded value in the arena) with its source range.
#include "sintassi_lettore.h"

#include "lessico_lettore.h"

#include <string>

namespace Sintassi {

namespace {

// ASCII letters and underscore, with no locale involved: a byte of an accented character ends a
// name.
bool lettera(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool cifra(char c) { return c >= '0' && c <= '9'; }
// Parameters whose whole name is one punctuation mark. Several of them are also operators inside
// ${...}, so parametroGraffe looks at the next character before it takes one as a name.
bool speciale(char c) { return c == '@' || c == '*' || c == '#' || c == '?' || c == '$' || c == '!' || c == '-'; }

// Judges by the first byte alone: a continuation byte (0x80 to 0xBF) counts as 1. The bytes that
// follow are not looked at, so escape() checks them itself.
size_t lunghezzaUtf8(unsigned char c) {
    if (c >= 0xF0) return 4;
    if (c >= 0xE0) return 3;
    if (c >= 0xC0) return 2;
    return 1;
}

// A brace sequence's body: two or three ends joined by "..", each an integer or one
// character (the step an integer).
bool sequenza(std::string_view t, std::string_view (&pezzi)[3], int& n) {
    n = 0;
    size_t da = 0;
    for (;;) {
        size_t k = t.find("..", da);
        std::string_view p = t.substr(da, k == std::string_view::npos ? std::string_view::npos : k - da);
        // The test on n comes before the write, so a fourth piece is refused rather than stored
        // past the array. An empty piece refuses "..3" and "1..". For "1..10..2" the pieces are
        // "1", "10" and "2".
        if (n == 3 || p.empty()) return false;
        pezzi[n++] = p;
        if (k == std::string_view::npos) break;
        da = k + 2;
    }
    if (n < 2) return false;
    auto intero = [](std::string_view p) {
        // p[0] can be read because empty pieces were refused above. A sign with no digits after it
        // is no integer, though as one character it may still be one of the first two ends.
        size_t k = (p[0] == '-' || p[0] == '+') ? 1 : 0;
        if (k == p.size()) return false;
        for (; k < p.size(); ++k)
            if (!cifra(p[k])) return false;
        return true;
    };
    // The two ends are judged separately, so a mixed "a..5" passes. The third piece has no
    // one-character way in: "a..e..2" is a sequence, "a..e..x" is not.
    for (int k = 0; k < n; ++k)
        if (!intero(pezzi[k]) && (k == 2 || pezzi[k].size() != 1)) return false;
    return true;
}

} // namespace

// Pushes [da, a) as one part whose text is a view of s_, without moving i_; callers advance it
// themselves. With Tipo::glob the same node carries a pattern character or a bracket expression.
void Lettore::letterale(Tipo tipo, size_t da, size_t a) {
    auto* l = nuovo<Letterale>(tipo, da);
    l->posto.a = static_cast<uint32_t>(a);
    l->testo = s_.substr(da, a - da);
    metti(l);
}

// Compacts the stack from `segno` up in place: k reads, w writes and never passes k. After a merge
// the grown literal stays at w - 1, so a whole run folds into its first node: "a", ":" and "b"
// become "a:b". Parts below `segno` belong to an enclosing construct and are not touched.
void unisciLetterali(std::vector<void*>& pila, size_t segno) {
    size_t w = segno;
    for (size_t k = segno; k < pila.size(); ++k) {
        auto* p = static_cast<Parte*>(pila[k]);
        if (w > segno && p->tipo == Tipo::letterale) {
            auto* prima = static_cast<Parte*>(pila[w - 1]);
            // Touching source ranges are required as well as touching text. In "a", backslash,
            // line feed, "b" the ranges leave a gap, so the two literals stay apart and each range
            // still matches its text.
            if (prima->tipo == Tipo::letterale && prima->posto.a == p->posto.da) {
                auto* l = static_cast<Letterale*>(prima);
                auto* q = static_cast<Letterale*>(p);
                // The merged view is made by lengthening the first one, which is valid only if the
                // second text starts exactly where the first ends in the same buffer.
                if (l->testo.data() + l->testo.size() == q->testo.data()) {
                    l->testo = std::string_view(l->testo.data(), l->testo.size() + q->testo.size());
                    l->posto.a = p->posto.a;
                    continue;
                }
            }
        }
        pila[w++] = p;
    }
    pila.resize(w);
}

// Reads parts until parte() refuses a character, then gathers what lies above `segno` into a word.
// Null means that no part was pushed, as when i_ stands on a blank. An empty pair of quotes does
// push a part, so '' is a word.
Parola* Lettore::parola(ContestoParola ctx) {
    Profondita g(c_, i_);
    size_t da = i_;
    size_t segno = c_.puntatori.size();
    int parentesi = 0;
    while (i_ < n_ && parte(ctx, da, parentesi)) {
    }
    if (c_.puntatori.size() == segno) return nullptr;
    // Must come before the merge: graffe() recognises braces and commas as literals of one
    // character, and merging would hide them in longer text.
    if (c_.bash) graffe(static_cast<uint32_t>(segno));
    unisciLetterali(c_.puntatori, segno);
    auto* w = nuovo<Parola>(Tipo::parola, da);
    w->posto.a = static_cast<uint32_t>(i_);
    w->parti = prendi<Parte>(segno);
    return w;
}

// Reads one part at i_ and pushes it; false means that the word ends here, with i_ unmoved.
// `parentesi` is kept by parola() across calls and counts the parentheses open in a regex word.
bool Lettore::parte(ContestoParola ctx, size_t inizioParola, int& parentesi) {
    char c = s_[i_];
    switch (c) {
    case ' ': case '\t': case '\n': case ';': case '&': case '|': case '(': case ')': case '<': case '>':
        // In a regex word the characters ( ) < > and a single | are ordinary text, while blanks,
        // line feeds, ";", "&" and "||" still end it. This comes before the process substitution
        // test, so "<(" is text here.
        if (ctx == ContestoParola::regex && c != ' ' && c != '\t' && c != '\n' && c != ';' && c != '&' &&
            !(c == '|' && eA(i_ + 1, '|'))) {
            if (c == '(') ++parentesi;
            if (c == ')') {
                // A ")" with no "(" open in this word belongs to whatever surrounds it, so it ends
                // the word: in "(a|b))" the last one is left unread.
                if (parentesi == 0) return false;
                --parentesi;
            }
            letterale(Tipo::letterale, i_, i_ + 1);
            ++i_;
            return true;
        }
        if ((c == '<' || c == '>') && c_.bash && eA(i_ + 1, '(')) {
            processo();
            return true;
        }
        return false;
    case '\'':
        apici();
        return true;
    case '"':
        virgolette(i_, false);
        return true;
    case '\\':
        escape();
        return true;
    case '`':
        apiceInverso(false);
        return true;
    case '$':
        dollaro(false);
        return true;
    case '*':
    case '?':
        // Tried first, because "*(" and "?(" open an extended pattern in bash; otherwise the
        // character is a glob part by itself.
        if (extglob()) return true;
        letterale(Tipo::glob, i_, i_ + 1);
        ++i_;
        return true;
    case '+':
    case '@':
    case '!':
        // Unlike * and ?, these three mean nothing special without a "(" after them, so on failure
        // they fall through to the literal run below.
        if (extglob()) return true;
        break;
    case '[':
        // A failed attempt leaves i_ on the "[", which then starts an ordinary literal run.
        if (parentesiQuadre()) return true;
        break;
    case '~':
        if (tilde(ctx, inizioParola)) return true;
        break;
    case '{':
    case '}':
    case ',':
    case ':':
        // Single characters, so that brace candidates and the tildes of assignments
        // can be told apart; merged back into the literal around them afterwards.
        letterale(Tipo::letterale, i_, i_ + 1);
        ++i_;
        return true;
    default:
        break;
    }
    // The character at i_ is taken without a test, so a "[" or "~" that was refused above still
    // moves the reader forward. The run then stops before anything the switch has to see.
    size_t j = i_ + 1;
    while (j < n_) {
        char d = s_[j];
        if (meta(d) || d == '\'' || d == '"' || d == '\\' || d == '`' || d == '$' || d == '*' || d == '?' ||
            d == '[' || d == '~' || d == '{' || d == '}' || d == ',' || d == ':')
            break;
        // These stop the run only before a "(", where extglob() must get its chance: "a+b" is one
        // run, while "a+(b)" stops after the "a".
        if ((d == '+' || d == '@' || d == '!') && eA(j + 1, '('))
            break;
        ++j;
    }
    letterale(Tipo::letterale, i_, j);
    i_ = j;
    return true;
}

void Lettore::apici() {
    size_t da = i_;
    // The search is bounded by n_, not by the end of s_: while a backquoted body or a
    // here-document is read in place, a quote beyond it must not close this one.
    const void* e = std::memchr(s_.data() + i_ + 1, '\'', n_ - i_ - 1);
    if (!e) aperto(da);
    size_t fine = static_cast<size_t>(static_cast<const char*>(e) - s_.data());
    auto* a = nuovo<Apici>(Tipo::apici, da);
    a->testo = s_.substr(da + 1, fine - da - 1);
    i_ = fine + 1;
    a->posto.a = static_cast<uint32_t>(i_);
    metti(a);
}

void Lettore::escape() {
    size_t da = i_;
    if (i_ + 1 >= n_) { // a backslash at the very end stays a backslash
        letterale(Tipo::letterale, i_, i_ + 1);
        ++i_;
        return;
    }
    // A line continuation disappears: both characters are skipped and no part is pushed.
    if (s_[i_ + 1] == '\n') {
        i_ += 2;
        return;
    }
    // A whole UTF-8 character; a byte that starts none is a character alone.
    size_t l = lunghezzaUtf8(static_cast<unsigned char>(s_[i_ + 1]));
    // A character cut short by the end of the text is taken as one byte, which also keeps the loop
    // below from reading past n_.
    if (i_ + 1 + l > n_) l = 1;
    for (size_t k = 1; k < l; ++k)
        if ((static_cast<unsigned char>(s_[i_ + 1 + k]) & 0xC0) != 0x80) l = 1;
    auto* e = nuovo<Escape>(Tipo::escape, da);
    e->testo = s_.substr(i_ + 1, l);
    i_ += 1 + l;
    e->posto.a = static_cast<uint32_t>(i_);
    metti(e);
}

// `da` is where the part starts and i_ is the opening quote. They differ for $"...", whose range
// includes the dollar sign.
void Lettore::virgolette(size_t da, bool locale) {
    Profondita g(c_, da);
    size_t segno = c_.puntatori.size();
    ++i_; // the opening "
    while (i_ < n_) {
        char c = s_[i_];
        if (c == '"') {
            ++i_;
            unisciLetterali(c_.puntatori, segno);
            auto* v = nuovo<Virgolette>(Tipo::virgolette, da);
            v->posto.a = static_cast<uint32_t>(i_);
            v->locale = locale;
            v->parti = prendi<Parte>(segno);
            metti(v);
            return;
        }
        // Within double quotes a backslash acts only before a line feed, a double quote, a
        // backslash, "$" or a backquote. Before anything else it falls to the literal run below
        // and stays in the text, so "\n" keeps both characters.
        if (c == '\\' && i_ + 1 < n_) {
            char d = s_[i_ + 1];
            if (d == '\n') {
                i_ += 2;
                continue;
            }
            if (d == '"' || d == '\\' || d == '$' || d == '`') {
                escape();
                continue;
            }
        }
        if (c == '$') {
            dollaro(true);
            continue;
        }
        if (c == '`') {
            apiceInverso(true);
            continue;
        }
        size_t j = i_ + 1;
        while (j < n_ && s_[j] != '"' && s_[j] != '\\' && s_[j] != '$' && s_[j] != '`') ++j;
        letterale(Tipo::letterale, i_, j);
        i_ = j;
    }
    // Reached only when the text runs out before the closing quote; the failure is reported at the
    // start of the string.
    aperto(da);
}

void Lettore::ansi() {
    size_t da = i_;
    std::string v;
    // The decoder gets the text cut at n_ and starts after the $'. It returns the index of the
    // closing quote, or npos if there is none.
    size_t j = Lessico::Interno::decodificaAnsiC(s_.substr(0, n_), i_ + 2, v);
    if (j == std::string_view::npos) aperto(da);
    auto* a = nuovo<Ansi>(Tipo::ansi, da);
    // The decoded text exists nowhere in the source and v is a local, so it is copied to the arena
    // for the node to view.
    a->testo = c_.arena.copia(v);
    i_ = j + 1;
    a->posto.a = static_cast<uint32_t>(i_);
    metti(a);
}

void Lettore::dollaro(bool inDq) {
    size_t da = i_;
    char d = a(i_ + 1);
    if (i_ + 1 >= n_) {
        letterale(Tipo::letterale, i_, i_ + 1);
        ++i_;
        return;
    }
    // Within double quotes, or outside bash, neither $' nor $" opens a quote: the dollar sign
    // drops to the literal case below and the quote is read by the caller.
    if (c_.bash && !inDq && d == '\'') return ansi();
    if (c_.bash && !inDq && d == '"') {
        // virgolette() expects i_ on the quote itself, while `da` still points at the dollar sign.
        ++i_;
        return virgolette(da, true);
    }
    if (d == '(') {
        if (sostituzione(da)) return;
    }
    if (d == '{') return parametroGraffe(da, inDq);
    if (d == '[' && c_.bash) {
        Aritmetica* x = aritmetica(da, i_ + 2, ']', false);
        if (!x) aperto(da);
        metti(x);
        return;
    }
    // A name is read to its end, but a digit or a special parameter is one character: "$10" is
    // parameter 1 followed by a literal "0", whereas ${10} reads the whole number.
    size_t j = i_ + 1;
    if (lettera(d)) {
        while (j < n_ && (lettera(s_[j]) || cifra(s_[j]))) ++j;
    } else if (cifra(d) || speciale(d)) {
        ++j;
    } else {
        // A dollar sign that introduces nothing is an ordinary character.
        letterale(Tipo::letterale, i_, i_ + 1);
        ++i_;
        return;
    }
    auto* p = nuovo<Parametro>(Tipo::parametro, da);
    p->nome = s_.substr(i_ + 1, j - i_ - 1);
    i_ = j;
    p->posto.a = static_cast<uint32_t>(i_);
    metti(p);
}

// ${...}: i_ at the "$".
void Lettore::parametroGraffe(size_t da, bool inDq) {
    Profondita g(c_, da);
    auto* p = nuovo<Parametro>(Tipo::parametro, da);
    p->graffe = true;
    i_ += 2;
    // Tells whether a parameter can start at k, so that a "#" or "!" before it is a prefix. A
    // special character counts only if "}" or "[" follows: ${##} is the length of $#, while ${#-x}
    // is $# with the operator "-" and operand "x".
    auto nomeDopo = [&](size_t k) {
        char c = a(k);
        return k < n_ && (lettera(c) || cifra(c) || (speciale(c) && (eA(k + 1, '}') || eA(k + 1, '['))));
    };
    // ${#} is left out because there "#" is the parameter itself; ${!} is treated likewise below.
    if (eA(i_, '#') && !eA(i_ + 1, '}') && nomeDopo(i_ + 1)) {
        p->lunghezza = true;
        ++i_;
    } else if (eA(i_, '!') && !eA(i_ + 1, '}') && (nomeDopo(i_ + 1) || lettera(a(i_ + 1)))) {
        p->indiretto = true;
        ++i_;
    }
    size_t nomeDa = i_;
    if (i_ < n_ && lettera(s_[i_])) {
        while (i_ < n_ && (lettera(s_[i_]) || cifra(s_[i_]))) ++i_;
    } else if (i_ < n_ && cifra(s_[i_])) {
        while (i_ < n_ && cifra(s_[i_])) ++i_;
    } else if (i_ < n_ && speciale(s_[i_])) {
        ++i_;
    }
    p->nome = s_.substr(nomeDa, i_ - nomeDa);
    // Only a named variable takes a subscript. The index is read like an operand up to its own
    // "]", so it may hold quotes and expansions.
    if (!p->nome.empty() && lettera(p->nome[0]) && eA(i_, '[')) {
        ++i_;
        p->indice = operando("]", false);
        if (!eA(i_, ']')) aperto(da);
        ++i_;
    }
    // ${!pre*} and ${!pre@} list names instead of following a reference, so the flag set above is
    // taken back. The "}" must follow at once: ${!x@Q} stays an indirect reference with an
    // operator.
    if (p->indiretto && (eA(i_, '*') || eA(i_, '@')) && eA(i_ + 1, '}') && !p->indice) {
        p->indiretto = false;
        p->nomiConPrefisso = true;
        ++i_;
    }
    using O = OperatoreParametro;
    char c = a(i_);
    auto doppio = [&](O uno, O due) {
        ++i_;
        if (eA(i_, c)) {
            ++i_;
            return due;
        }
        return uno;
    };
    if (i_ >= n_) aperto(da);
    if (p->nome.empty()) {
        // With no name the expansion is marked malformed rather than refused at once. Its content
        // is still read up to "}", so the word can go on after it.
        p->malformato = true;
        p->operando = operando("}", inDq);
    } else if (c == '}') {
    } else if (c == ':' && (a(i_ + 1) == '-' || a(i_ + 1) == '=' || a(i_ + 1) == '?' || a(i_ + 1) == '+')) {
        // The four colon pairs are tested before the plain colon, which is why ${x:-3} is a
        // default value and ${x: -3}, with a blank, is a substring.
        p->conDuePunti = true;
        char o = s_[i_ + 1];
        p->operatore = o == '-' ? O::predefinito : o == '=' ? O::assegna : o == '?' ? O::errore : O::alternativo;
        i_ += 2;
        p->operando = operando("}", inDq);
    } else if (c == ':') {
        p->operatore = O::sottostringa;
        ++i_;
        // The offset stops at ":" or "}", the length only at "}". ${x:1:2} gives "1" and "2";
        // without the second colon `secondo` is not set.
        p->operando = operando(":}", inDq);
        if (eA(i_, ':')) {
            ++i_;
            p->secondo = operando("}", inDq);
        }
    } else if (c == '-' || c == '=' || c == '?' || c == '+') {
        p->operatore = c == '-' ? O::predefinito : c == '=' ? O::assegna : c == '?' ? O::errore : O::alternativo;
        ++i_;
        p->operando = operando("}", inDq);
    } else if (c == '#') {
        p->operatore = doppio(O::togliPrefisso, O::togliPrefissoMax);
        p->operando = operando("}", inDq);
    } else if (c == '%') {
        p->operatore = doppio(O::togliSuffisso, O::togliSuffissoMax);
        p->operando = operando("}", inDq);
    } else if (c == '^') {
        p->operatore = doppio(O::maiuscolaPrima, O::maiuscole);
        p->operando = operando("}", inDq);
    } else if (c == ',') {
        p->operatore = doppio(O::minuscolaPrima, O::minuscole);
        p->operando = operando("}", inDq);
    } else if (c == '/') {
        ++i_;
        p->operatore = O::sostituisci;
        // A character right after the first slash can choose the variant. ${x//a/b} replaces all,
        // with pattern "a" and replacement "b"; in ${x/#a/b} the "#" ties the pattern to the
        // start.
        if (eA(i_, '/')) {
            p->operatore = O::sostituisciTutti;
            ++i_;
        } else if (eA(i_, '#')) {
            p->operatore = O::sostituisciInizio;
            ++i_;
        } else if (eA(i_, '%')) {
            p->operatore = O::sostituisciFine;
            ++i_;
        }
        // The pattern ends at the first bare slash; one that is escaped or quoted lies inside a
        // part and does not stop it. ${x/a/} gets an empty word as `secondo`, while ${x/a} leaves
        // it unset.
        p->operando = operando("/}", inDq);
        if (eA(i_, '/')) {
            ++i_;
            p->secondo = operando("}", inDq);
        }
    } else if (c == '@') {
        p->operatore = O::trasforma;
        ++i_;
        p->operando = operando("}", inDq);
    } else {
        p->malformato = true;
        p->operando = operando("}", inDq);
    }
    if (!eA(i_, '}')) aperto(da);
    ++i_;
    p->posto.a = static_cast<uint32_t>(i_);
    metti(p);
}

// The word of a ${...} operand or a subscript, up to one of `fermate` (not consumed).
// Blanks and line feeds are characters here; quotes, escapes and expansions are parts.
Parola* Lettore::operando(const char* fermate, bool inDq) {
    Profondita g(c_, i_);
    size_t da = i_;
    size_t segno = c_.puntatori.size();
    // Brackets are counted only when "]" is a stop character; in other operands they are plain
    // text.
    const bool quadre = std::strchr(fermate, ']') != nullptr;
    int livello = 0;
    while (i_ < n_) {
        char c = s_[i_];
        // In a subscript a "]" that closes an inner "[" does not stop the reading: with the index
        // b[1] the first "]" only lowers the level, and the next one ends it.
        if (std::strchr(fermate, c) && !(c == ']' && livello > 0)) break;
        switch (c) {
        case '\'':
            // Inside double quotes dash takes the apostrophe as a character.
            if (inDq && !c_.bash) break;
            apici();
            continue;
        case '"':
            virgolette(i_, false);
            continue;
        case '\\':
            escape();
            continue;
        case '$':
            dollaro(inDq);
            continue;
        case '`':
            apiceInverso(inDq);
            continue;
        default:
            break;
        }
        if (quadre && c == '[') ++livello;
        if (quadre && c == ']') --livello;
        // The first character is taken without a test, so the apostrophe that dash keeps and the
        // brackets just counted are consumed here and the loop always advances.
        size_t j = i_ + 1;
        while (j < n_) {
            char d = s_[j];
            if (std::strchr(fermate, d) || d == '\'' || d == '"' || d == '\\' || d == '$' || d == '`' ||
                (quadre && (d == '[' || d == ']')))
                break;
            ++j;
        }
        letterale(Tipo::letterale, i_, j);
        i_ = j;
    }
    if (i_ >= n_) aperto(da);
    unisciLetterali(c_.puntatori, segno);
    // Unlike parola(), this gives a word even when nothing was read, so ${x:-} has an empty
    // operand rather than none.
    auto* w = nuovo<Parola>(Tipo::parola, da);
    w->posto.a = static_cast<uint32_t>(i_);
    w->parti = prendi<Parte>(segno);
    return w;
}

// $(...) at i_ (`da`); also $((...)) when it reads as arithmetic. Always true: a
// substitution left open throws.
bool Lettore::sostituzione(size_t da) {
    // "$((" is ambiguous. In $((a); b) the ")" after "a" stands alone, so aritmetica() gives null
    // and the same text is read again as a command list starting with a subshell.
    if (eA(i_ + 2, '(') && !c_.nonAritmetica.count(da)) {
        size_t salva = i_;
        size_t pendenti = pendenti_.size();
        Aritmetica* x = aritmetica(da, i_ + 3, ')', false);
        if (x) {
            metti(x);
            return true;
        }
        // Remembered, so that reading it again as $( (...) ) never retries every
        // nested attempt: the pass stays linear.
        c_.nonAritmetica.insert(da);
        // aritmetica() has already dropped its parts from the stack; the position and the
        // here-documents queued during the attempt are undone here, or the second reading would
        // queue them twice.
        i_ = salva;
        pendenti_.resize(pendenti);
    }
    i_ += 2;
    auto* s = nuovo<Sostituzione>(Tipo::sostituzione, da);
    s->corpo = corpoFinoAParentesi(da);
    s->posto.a = static_cast<uint32_t>(i_);
    metti(s);
    return true;
}

// The list of a $(...) or <(...) whose "(" is just before i_, read past its ")".
Lista* Lettore::corpoFinoAParentesi(size_t da) {
    // Counts the substitutions being read. The destructor lowers the count even when lista()
    // throws, which matters because partiDocumento() catches failures and goes on with the same
    // reader.
    struct Conta {
        int& n;
        explicit Conta(int& x) : n(x) { ++n; }
        ~Conta() { --n; }
    } conta(sostituzioni_);
    size_t pendenti = pendenti_.size();
    Lista* l = lista();
    // Two different failures: if the text ran out, the opening is blamed; if lista() stopped at
    // something it could not take, that character is.
    if (!eA(i_, ')')) {
        if (i_ >= n_) aperto(da);
        guasto(i_);
    }
    // Here-documents queued inside the body are settled at its ")", before i_ moves past it; those
    // queued earlier lie below the mark and are left alone.
    chiudiPendenti(pendenti, i_);
    ++i_;
    return l;
}

void Lettore::processo() {
    size_t da = i_;
    // parte() has already checked the "(" after the sign, so skipping two characters lands on the
    // body.
    auto* p = nuovo<Processo>(Tipo::processo, da);
    p->uscita = s_[i_] == '>';
    i_ += 2;
    p->corpo = corpoFinoAParentesi(da);
    p->posto.a = static_cast<uint32_t>(i_);
    metti(p);
}

// The expression from `inizio` to its closing "))" (or "]" for $[...], or ";" with
// `fermaAPuntoEVirgola`), as text and parts; null when a lone ")" closes the first
// parenthesis (then it was no arithmetic, and nothing read is kept).
Aritmetica* Lettore::aritmetica(size_t da, size_t inizio, char chiusura, bool fermaAPuntoEVirgola) {
    Profondita g(c_, da);
    size_t segno = c_.puntatori.size();
    i_ = inizio;
    int livello = 0;
    // Builds the node once the end is known: `testoA` is where the text stops, before the closing
    // characters, and `dopo` is where reading resumes.
    auto fatto = [&](size_t testoA, size_t dopo) {
        unisciLetterali(c_.puntatori, segno);
        auto* x = nuovo<Aritmetica>(Tipo::espansioneAritmetica, da);
        x->testo = s_.substr(inizio, testoA - inizio);
        x->quadre = chiusura == ']';
        x->parti = prendi<Parte>(segno);
        i_ = dopo;
        x->posto.a = static_cast<uint32_t>(i_);
        return x;
    };
    const char apre = chiusura == ')' ? '(' : '[';
    while (i_ < n_) {
        char c = s_[i_];
        if (c == apre) {
            ++livello;
        } else if (c == chiusura) {
            if (livello > 0) {
                --livello;
            } else if (chiusura == ']') {
                return fatto(i_, i_ + 1);
            } else if (eA(i_ + 1, ')')) {
                // Only a ")" at level 0 with another right after it ends the expression. In
                // $((1+(2))) the first ")" brings the level back to 0, the next two close, and the
                // text is "1+(2)".
                return fatto(i_, i_ + 2);
            } else {
                // The parts are dropped here, but i_ stays where the attempt stopped; the caller
                // must restore it.
                c_.puntatori.resize(segno);
                return nullptr;
            }
        } else if (c == ';' && fermaAPuntoEVirgola && livello == 0) {
            return fatto(i_, i_ + 1);
        } else if (c == '\\' && eA(i_ + 1, '\n')) {
            // The continuation yields no part, though `testo` is a plain slice of the source and
            // still contains it.
            i_ += 2;
            continue;
        } else if (c == '$') {
            // ($'...' and $"..." are quotes here too)
            dollaro(false);
            continue;
        } else if (c == '`') {
            apiceInverso(true);
            continue;
        } else if (c == '\'') {
            // bash pairs quotes while it looks for the end: a ")" between them closes nothing
            apici();
            continue;
        } else if (c == '"') {
            virgolette(i_, false);
            continue;
        }
        size_t j = i_ + 1;
        // A counted bracket is a literal of one character, so that the next one comes back to the
        // top of the loop and is counted too.
        if (c != apre && c != chiusura) {
            while (j < n_) {
                char d = s_[j];
                if (d == '(' || d == ')' || d == '[' || d == ']' || d == ';' || d == '\\' || d == '$' || d == '`' ||
                    d == '\'' || d == '"')
                    break;
                ++j;
            }
        }
        letterale(Tipo::letterale, i_, j);
        i_ = j;
    }
    aperto(da);
}

// `...` at i_. The body is read in place when it holds no backslash that the shell
// removes first; otherwise the rewritten body is read as a text of its own.
void Lettore::apiceInverso(bool inDq) {
    size_t da = i_;
    Profondita g(c_, da);
    size_t j = i_ + 1;
    bool riscritto = false;
    while (j < n_ && s_[j] != '`') {
        if (s_[j] == '\\' && j + 1 < n_) {
            char d = s_[j + 1];
            // Only these backslashes are removed by the shell, and the one before a double quote
            // only within double quotes. Any other leaves the body unchanged, so it can be read in
            // place.
            if (d == '$' || d == '`' || d == '\\' || (inDq && d == '"')) riscritto = true;
            // Skipping the pair keeps an escaped backquote from being taken as the end.
            j += 2;
            continue;
        }
        ++j;
    }
    if (j >= n_) aperto(da);
    auto* s = nuovo<Sostituzione>(Tipo::sostituzione, da);
    s->apiceInverso = true;
    if (!riscritto) {
        size_t salvaN = n_;
        size_t pendenti = pendenti_.size();
        // Lowering n_ makes the closing backquote look like the end of the text, and positions in
        // the body stay those of the whole source. If lista() throws, n_ stays lowered;
        // partiDocumento(), which catches, puts back the value it saved.
        n_ = j;
        i_ = da + 1;
        s->corpo = lista();
        // The list must reach the backquote; stopping earlier means a character that no command
        // can start or continue with.
        if (i_ != j) guasto(i_);
        chiudiPendenti(pendenti, j);
        n_ = salvaN;
    } else {
        std::string interno;
        for (size_t k = da + 1; k < j; ++k) {
            if (s_[k] == '\\' && k + 1 < j) {
                char d = s_[k + 1];
                if (d == '$' || d == '`' || d == '\\' || (inDq && d == '"')) {
                    // The backslash is dropped and the character it protected is kept, so an inner
                    // escaped backquote becomes a bare one that opens a nested substitution when
                    // the copy is read.
                    interno += d;
                    ++k;
                    continue;
                }
            }
            interno += s_[k];
        }
        // The nodes of the body are views of this text, so it must live in the arena and not in
        // the local string. Their positions count from the start of `codice`, not of s_.
        s->codice = c_.arena.copia(interno);
        Lettore dentro(c_, s->codice);
        try {
            s->corpo = dentro.corpoIntero();
        } catch (const Guasto& e) {
            // An offset in the rewritten text means nothing in the outer one, so the failure is
            // moved to the opening backquote with its reason kept.
            throw Guasto{e.motivo, da};
        }
    }
    i_ = j + 1;
    s->posto.a = static_cast<uint32_t>(i_);
    metti(s);
}

// ?(...) *(...) +(...) @(...) !(...) at i_.
bool Lettore::extglob() {
    if (!c_.bash || !eA(i_ + 1, '(')) return false;
    size_t da = i_;
    size_t j = i_ + 2;
    int livello = 1;
    // Finds the matching parenthesis without splitting the pattern into parts. Escaped characters
    // and quoted stretches are skipped, so the ")" in @(a|")") within the quotes closes nothing.
    while (j < n_ && livello > 0) {
        char c = s_[j];
        if (c == '\\') {
            j += 2;
            continue;
        }
        if (c == '\'' || c == '"') {
            size_t k = j + 1;
            while (k < n_ && s_[k] != c) k += (c == '"' && s_[k] == '\\') ? 2 : 1;
            j = k + 1;
            continue;
        }
        if (c == '(') ++livello;
        if (c == ')') --livello;
        ++j;
    }
    if (livello > 0) aperto(da);
    auto* e = nuovo<Extglob>(Tipo::extglob, da);
    e->operatore = s_[i_];
    // j is already past the ")". For @(a|b) at 0, j is 6 and the text is the 3 characters from 2,
    // "a|b".
    e->testo = s_.substr(i_ + 2, j - 1 - (i_ + 2));
    i_ = j;
    e->posto.a = static_cast<uint32_t>(i_);
    metti(e);
    return true;
}

// A bracket expression [...] closed within the word, as one glob part.
bool Lettore::parentesiQuadre() {
    size_t j = i_ + 1;
    if (j < n_ && (s_[j] == '!' || s_[j] == '^')) ++j;
    // A "]" in first place, also after "!" or "^", is a member of the set and not its end: []a] is
    // one expression.
    if (j < n_ && s_[j] == ']') ++j;
    while (j < n_ && s_[j] != ']') {
        char c = s_[j];
        if (meta(c) || c == '\'' || c == '"' || c == '$' || c == '\\' || c == '`') return false;
        if (c == '[' && eA(j + 1, ':')) { // [:class:]
            size_t k = s_.find(":]", j + 2);
            // find() searches all of s_, so a ":]" beyond the current end must count as not found.
            if (k == std::string_view::npos || k >= n_) return false;
            j = k + 2;
            continue;
        }
        ++j;
    }
    if (j >= n_) return false;
    letterale(Tipo::glob, i_, j + 1);
    i_ = j + 1;
    return true;
}

// A tilde prefix: "~" at the start of the word (or after = and : in an assignment's
// value) up to the first "/", with no quote or expansion in it.
bool Lettore::tilde(ContestoParola ctx, size_t inizioParola) {
    bool inizio = i_ == inizioParola;
    if (!inizio && !(ctx == ContestoParola::assegnazione && i_ > 0 && s_[i_ - 1] == ':')) return false;
    size_t j = i_ + 1;
    while (j < n_ && s_[j] != '/' && !meta(s_[j])) {
        char c = s_[j];
        // In an assignment each colon starts a new path, so in ~/a:~b the second tilde is tested
        // by itself.
        if (ctx == ContestoParola::assegnazione && c == ':') break;
        if (c == '\'' || c == '"' || c == '\\' || c == '$' || c == '`' || c == '{' || c == '}' || c == ',' ||
            c == '*' || c == '?' || c == '[')
            return false;
        ++j;
    }
    auto* t = nuovo<Letterale>(Tipo::tilde, i_);
    // The text excludes the tilde and the slash: "~root/x" gives "root", and "~/x" gives an empty
    // text.
    t->testo = s_.substr(i_ + 1, j - i_ - 1);
    i_ = j;
    t->posto.a = static_cast<uint32_t>(i_);
    metti(t);
    return true;
}

// Brace candidates among the parts of one word (c_.puntatori from `segno`): the
// single-character literals "{", "," and "}" are matched with a stack, and each pair
// holding a comma, or a sequence a..b[..c], becomes a Graffe.
void Lettore::graffe(uint32_t segno) {
    std::vector<void*>& pila = c_.puntatori;
    // Gives the character of a one-character literal and 0 for any other part. Escaped braces are
    // Escape parts and quoted ones lie inside their own part, so neither can match.
    auto car = [&](size_t k) -> char {
        auto* p = static_cast<Parte*>(pila[k]);
        if (p->tipo != Tipo::letterale) return 0;
        auto* l = static_cast<Letterale*>(p);
        return l->testo.size() == 1 ? l->testo[0] : 0;
    };
    bool qualcuna = false;
    // Without any "{" the stack is left exactly as it was, which spares most words the copying
    // below.
    for (size_t k = segno; k < pila.size() && !qualcuna; ++k) qualcuna = car(k) == '{';
    if (!qualcuna) return;

    struct Aperta {
        size_t apre;
        size_t virgole; // index into `virgole` where its commas start
    };
    struct Coppia {
        size_t chiude;
        size_t virgoleDa, virgoleA;
        bool sequenza;
    };
    // The parts move to a local copy because the stack itself is reused to build the result,
    // nested elements included.
    std::vector<void*> parti(pila.begin() + segno, pila.end());
    pila.resize(segno);
    const size_t n = parti.size();
    std::vector<Aperta> aperte;
    std::vector<size_t> virgole;   // commas of the open braces, innermost last
    std::vector<size_t> tutte;     // commas of the candidates, grouped per candidate
    std::vector<Coppia> coppie(n, Coppia{0, 0, 0, false});
    std::vector<bool> candidata(n, false);
    for (size_t k = 0; k < n; ++k) {
        auto* p = static_cast<Parte*>(parti[k]);
        char c = 0;
        if (p->tipo == Tipo::letterale && static_cast<Letterale*>(p)->testo.size() == 1) c = static_cast<Letterale*>(p)->testo[0];
        if (c == '{') {
            aperte.push_back({k, virgole.size()});
        } else if (c == ',' && !aperte.empty()) {
            virgole.push_back(k);
        } else if (c == '}' && !aperte.empty()) {
            Aperta a = aperte.back();
            aperte.pop_back();
            // Inner pairs have removed their own commas on closing, so whatever lies beyond the
            // mark belongs to this pair. In {a,{b,c}} the inner pair takes the comma between b and
            // c, and the outer one finds only its own.
            bool conVirgole = virgole.size() > a.virgole;
            bool seq = false;
            // A sequence needs exactly one part between the braces, so {1..$n}, with an expansion
            // inside, is not one.
            if (!conVirgole && k == a.apre + 2) {
                auto* dentro = static_cast<Parte*>(parti[a.apre + 1]);
                std::string_view pezzi[3];
                int m = 0;
                seq = dentro->tipo == Tipo::letterale &&
                      sequenza(static_cast<Letterale*>(dentro)->testo, pezzi, m);
            }
            // An unmatched literal run between braces may hold "..": it was split only
            // at the single characters, so a sequence is one literal between them.
            if (conVirgole || seq) {
                size_t da = tutte.size();
                tutte.insert(tutte.end(), virgole.begin() + static_cast<long>(a.virgole), virgole.end());
                // Stored under the index of the opening brace, where the rebuilding looks it up;
                // `tutte` keeps the commas because `virgole` is cut back just below.
                coppie[a.apre] = Coppia{k, da, tutte.size(), seq};
                candidata[a.apre] = true;
            }
            virgole.resize(a.virgole);
        }
    }
    // Rebuilds [da, a) of `parti` onto the stack, candidates as Graffe.
    auto costruisci = [&](auto& self, size_t da, size_t a) -> void {
        Profondita g(c_, i_);
        for (size_t k = da; k < a; ++k) {
            // Braces that form no candidate, such as {a} or an unclosed "{", go back as literals
            // and are merged with their neighbours later.
            if (!candidata[k]) {
                pila.push_back(parti[k]);
                continue;
            }
            const Coppia& cp = coppie[k];
            auto* gr = nuovo<Graffe>(Tipo::graffe, static_cast<Parte*>(parti[k])->posto.da);
            gr->posto.a = static_cast<Parte*>(parti[cp.chiude])->posto.a;
            gr->sequenza = cp.sequenza;
            size_t segnoElementi = pila.size();
            auto elemento = [&](size_t x, size_t y) {
                size_t s = pila.size();
                self(self, x, y);
                unisciLetterali(pila, s);
                // An empty element has no part to take a position from, so it sits at the end of
                // the brace or comma before it. That part exists, since x is at least k + 1. In
                // {a,} the second element is such an empty word.
                uint32_t pda = x < y ? static_cast<Parte*>(parti[x])->posto.da : static_cast<Parte*>(parti[x - 1])->posto.a;
                auto* w = nuovo<Parola>(Tipo::parola, pda);
                w->posto.a = x < y ? static_cast<Parte*>(parti[y - 1])->posto.a : pda;
                w->parti = prendi<Parte>(s);
                pila.push_back(w);
            };
            if (cp.sequenza) {
                auto* l = static_cast<Letterale*>(parti[k + 1]);
                std::string_view pezzi[3];
                int m = 0;
                // The pieces were not kept by the first pass, so the text is split again; it was
                // accepted there and is accepted here.
                sequenza(l->testo, pezzi, m);
                for (int q = 0; q < m; ++q) {
                    // The pieces are views into the literal, so the pointer difference gives their
                    // place in the source: in "1..10" the piece "10" is at offset 3.
                    size_t off = static_cast<size_t>(pezzi[q].data() - l->testo.data());
                    size_t s = pila.size();
                    auto* lt = nuovo<Letterale>(Tipo::letterale, l->posto.da + off);
                    lt->testo = pezzi[q];
                    lt->posto.a = static_cast<uint32_t>(l->posto.da + off + pezzi[q].size());
                    pila.push_back(lt);
                    auto* w = nuovo<Parola>(Tipo::parola, lt->posto.da);
                    w->posto.a = lt->posto.a;
                    w->parti = prendi<Parte>(s);
                    pila.push_back(w);
                }
            } else {
                size_t inizio = k + 1;
                for (size_t v = cp.virgoleDa; v < cp.virgoleA; ++v) {
                    elemento(inizio, tutte[v]);
                    inizio = tutte[v] + 1;
                }
                // The stretch after the last comma is an element too, so n commas make n + 1
                // elements.
                elemento(inizio, cp.chiude);
            }
            gr->elementi = prendi<Parola>(segnoElementi);
            pila.push_back(gr);
            // Everything up to the closing brace is already inside the Graffe; the loop's
            // increment then steps past it.
            k = cp.chiude;
        }
    };
    costruisci(costruisci, 0, n);
}

// The parts of a here-document's body (see Documento).
Fetta<Parte*> Lettore::partiDocumento(Documento* d) {
    size_t segno = c_.puntatori.size();
    size_t da = d->corpo.da, a = d->corpo.a;
    // A quoted body expands nothing: it is literal text, whole or, when leading tabs are removed,
    // one literal for each line.
    if (d->quotato) {
        if (!d->togliTab) {
            if (a > da) letterale(Tipo::letterale, da, a);
        } else {
            size_t k = da;
            while (k < a) {
                while (k < a && s_[k] == '\t') ++k;
                size_t e = s_.find('\n', k);
                // The line feed belongs to its line, and a line end found past the body is cut
                // back to `a`.
                e = (e == std::string_view::npos || e >= a) ? a : e + 1;
                if (e > k) letterale(Tipo::letterale, k, e);
                k = e;
            }
        }
        return prendi<Parte>(segno);
    }
    size_t salvaI = i_, salvaN = n_;
    size_t pendenti = pendenti_.size();
    // The body is read in place by narrowing the reader to [da, a); position and end are put back
    // once it is done.
    n_ = a;
    i_ = da;
    try {
        bool inizioRiga = true;
        while (i_ < n_) {
            if (inizioRiga && d->togliTab)
                while (i_ < n_ && s_[i_] == '\t') ++i_;
            inizioRiga = false;
            if (i_ >= n_) break;
            char c = s_[i_];
            // A double quote is missing from this list because it is plain text in a
            // here-document: the backslash before it stays.
            if (c == '\\' && i_ + 1 < n_ && (s_[i_ + 1] == '$' || s_[i_ + 1] == '`' || s_[i_ + 1] == '\\' || s_[i_ + 1] == '\n')) {
                escape();
                continue;
            }
            if (c == '$') {
                dollaro(true);
                continue;
            }
            if (c == '`') {
                apiceInverso(true);
                continue;
            }
            // The run also ends just after a line feed, so that the tabs of the next line can be
            // dropped. Lines with no tabs removed between them are joined again by the final
            // merge.
            size_t j = i_ + 1;
            while (j < n_ && s_[j - 1] != '\n' && s_[j] != '\\' && s_[j] != '$' && s_[j] != '`') ++j;
            if (s_[j - 1] == '\n') inizioRiga = true;
            letterale(Tipo::letterale, i_, j);
            i_ = j;
        }
        chiudiPendenti(pendenti, n_);
    } catch (const Guasto& g) {
        // Depth and size limits must stop the whole reading, so they go on to the caller. Any
        // other failure spoils only this body.
        if (g.motivo == MotivoIlleggibile::troppoProfondo || g.motivo == MotivoIlleggibile::troppoGrande) throw;
        // Parts and here-documents gathered before the failure are discarded, and the body becomes
        // a single literal marked as broken. That literal is the raw text, leading tabs included.
        c_.puntatori.resize(segno);
        pendenti_.resize(pendenti);
        d->espansioneRotta = true;
        if (a > da) letterale(Tipo::letterale, da, a);
    }
    // Reached after success and after a caught failure alike, so the main reading resumes where it
    // was.
    i_ = salvaI;
    n_ = salvaN;
    unisciLetterali(c_.puntatori, segno);
    return prendi<Parte>(segno);
}

} // namespace Sintassi
