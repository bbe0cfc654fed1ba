// The key of the safety net's seal: whoever reads it can seal a card of their own, which would
// then put code, settings or keys back where they run later. Reading it is asked, as a change to
// Sentora: nothing of the agents' work needs it. The key is read by naming it, by a pattern that
// matches it, and by whatever takes in a folder holding it whole (an archive, a recursive copy,
// a recursive search, a program run on each file found below it).
#include "regole.h"

#include <algorithm>
#include <fnmatch.h>

#include "../percorsi.h"
#include "../sigillo.h"
#include "../testo.h"

namespace Controlli::Regole {

namespace {

// Programs that, handed a folder or what lies below it, look only at names and attributes,
// never at what the files hold (a link's target is only named).
bool soloNomi(const std::string& programma) {
    return Testo::unoDi(programma, {"ls", "dir", "vdir", "du", "tree", "stat", "find", "fd", "fdfind", "file", "test",
                                    "[", "realpath", "readlink", "namei", "lsattr", "getfacl", "df", "exa", "eza",
                                    "lsd", "cd", "pushd", "touch", "mkdir", "chmod", "chown", "chgrp", "ln", "link"});
}

// Programs that read the one file they are handed and fail on a folder.
bool soloUnFile(const std::string& programma) {
    return Testo::unoDi(programma, {"cat", "tac", "head", "tail", "less", "more", "wc", "base64", "base32", "xxd",
                                    "od", "hexdump", "strings", "md5sum", "sha1sum", "sha256sum", "sha512sum",
                                    "b2sum", "cksum", "sort", "uniq", "cut", "nl"});
}

std::string programmaDi(const Effetti::Effetti& e, int run) {
    if (run < 0 || static_cast<size_t>(run) >= e.esecuzioni.size()) return "";
    return Percorsi::ultimo(e.esecuzioni[static_cast<size_t>(run)].nome);
}

// The find whose names a run is handed: its parent (find -exec), else the find that feeds the
// pipe it reads (find | xargs).
const Effetti::Esecuzione* findDi(const Effetti::Effetti& e, int run) {
    if (run < 0 || static_cast<size_t>(run) >= e.esecuzioni.size()) return nullptr;
    const int g = e.esecuzioni[static_cast<size_t>(run)].genitore;
    if (g >= 0 && programmaDi(e, g) == "find") return &e.esecuzioni[static_cast<size_t>(g)];
    if (e.esecuzioni[static_cast<size_t>(run)].ingresso.da != Effetti::Ingresso::Da::tubo) return nullptr;
    for (int r = run - 1; r >= 0; --r)
        if (programmaDi(e, r) == "find") return &e.esecuzioni[static_cast<size_t>(r)];
    return nullptr;
}

// find's tests keep the key out of what it hands on: a -name or -iname pattern that misses the
// key's name, or a -type that takes no plain file, with no -o, -not or "!" that could turn it
// round.
bool findLasciaFuori(const Effetti::Esecuzione& f, const std::string& nome) {
    bool fuori = false;
    for (size_t i = 1; i < f.argomenti.size(); ++i) {
        const std::string& w = f.argomenti[i];
        if (Testo::unoDi(w, {"-o", "-or", "-not", "!", ","})) return false;
        const bool noto = i + 1 < f.argomenti.size() &&
                          std::find(f.ignote.begin(), f.ignote.end(), i + 1) == f.ignote.end();
        if (w == "-name" || w == "-iname") {
            if (!noto) return false;
            const int modo = w == "-iname" ? FNM_CASEFOLD : 0;
            fuori = fuori || ::fnmatch(f.argomenti[i + 1].c_str(), nome.c_str(), modo) != 0;
            ++i;
        } else if (w == "-type") {
            if (!noto) return false;
            fuori = fuori || f.argomenti[i + 1].find('f') == std::string::npos;
            ++i;
        }
    }
    return fuori;
}

} // namespace

std::optional<Rischio> chiaveRete(const Effetti::Effetti& e, const Contesto& c) {
    const std::string chiave = Percorsi::normale(Sigillo::fileChiave());
    const std::string reale = Percorsi::reale(Percorsi::dati());
    const std::string chiaveReale = reale.empty() ? chiave : reale + "/" + Percorsi::ultimo(chiave);
    auto colpisce = [&](const std::string& p, bool modello) {
        if (p == chiave || p == chiaveReale) return true;
        // a pattern left as written: what it matches when the command runs
        const int f = FNM_PATHNAME | FNM_PERIOD;
        return modello && (::fnmatch(p.c_str(), chiave.c_str(), f) == 0 || ::fnmatch(p.c_str(), chiaveReale.c_str(), f) == 0);
    };
    // A folder that holds the key somewhere below it.
    auto sopra = [&](const std::string& p) {
        return p != chiave && p != chiaveReale && (Percorsi::dentro(chiave, p) || Percorsi::dentro(chiaveReale, p));
    };
    std::vector<std::string> bersagli;
    for (const Effetti::Tocco& t : e.tocchi) {
        if (t.tipo != Effetti::Tipo::leggere && t.tipo != Effetti::Tipo::eseguire) continue;
        const std::string programma = programmaDi(e, t.esecuzione);
        const bool intero = t.tipo == Effetti::Tipo::leggere && !soloNomi(programma) && !soloUnFile(programma);
        for (const std::string& f : forme(t))
            if (colpisce(f, t.jolly) || (intero && sopra(f))) {
                Autotutela::aggiungiUna(bersagli, t.percorso);
                break;
            }
    }
    // What a program is handed at run time below a folder holding the key (find -exec, xargs
    // after find), which it opens whatever it does with it; or an unknown name it reads there.
    // Below the home or anywhere is the protected folders' to judge: the key is one file among
    // everything there.
    const std::string casa = Percorsi::normale(Percorsi::casa());
    for (const Effetti::Ignoto& i : e.ignoti) {
        if (i.radice.empty() || i.tipo == Effetti::Tipo::segnalare ||
            (i.tipo != Effetti::Tipo::leggere && i.causa != Effetti::Ignoto::Causa::operandi) || !sopra(i.radice) ||
            Percorsi::dentro(casa, i.radice) || soloNomi(programmaDi(e, i.esecuzione)))
            continue;
        if (const Effetti::Esecuzione* f = findDi(e, i.esecuzione); f && findLasciaFuori(*f, Percorsi::ultimo(chiave)))
            continue;
        Autotutela::aggiungiUna(bersagli, i.radice);
    }
    if (bersagli.empty()) return std::nullopt;
    return Autotutela::rischioDati(CartelleProtette::Gesto::leggere, std::move(bersagli), c.testo);
}

} // namespace Controlli::Regole
