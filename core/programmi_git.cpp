// What a git command throws away for good, from the catalogue's reading of its words: the
// options are known by their canonical names, so a grouped, abbreviated or reordered spelling,
// or one after -C, -c or --work-tree, reads the same as the plain one.
#include <algorithm>
#include <cctype>

#include "lessico.h"
#include "programmi.h"

namespace Programmi {

namespace {

using Tipo = PerditaGit::Tipo;

// The last of a flag and its negation wins (--force --no-force pushes without force).
bool attiva(const Letto& l, std::string_view nome) {
    bool si = false;
    const std::string negata = "--no-" + std::string(nome.substr(2));
    for (const OpzioneLetta& o : l.opzioni) {
        if (o.globale) continue;
        if (o.nome == nome) si = true;
        else if (o.nome == negata) si = false;
    }
    return si;
}

std::string minuscolo(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// A setting given on the command line (git -c name=value), by name, case as git ignores it.
std::optional<std::string> impostazione(const Letto& l, std::string_view nome) {
    std::optional<std::string> r;
    for (const OpzioneLetta& o : l.opzioni) {
        if (!o.globale || o.nome != "-c" || !o.valore) continue;
        const size_t uguale = o.valore->find('=');
        const std::string chiave = minuscolo(o.valore->substr(0, uguale));
        if (chiave == nome) r = uguale == std::string::npos ? "true" : o.valore->substr(uguale + 1);
    }
    return r;
}

bool falso(std::string v) {
    v = minuscolo(std::move(v));
    return v == "false" || v == "no" || v == "off" || v == "0";
}

// A word that can only be a path, never a branch or a commit: checkout reads a plain word as
// a branch first.
bool soloPercorso(const std::string& w) {
    return w == "." || w == ".." || w.rfind("./", 0) == 0 || w.rfind("../", 0) == 0 || w.rfind('/', 0) == 0 ||
           w.rfind(':', 0) == 0 || w.find_first_of("*?[") != std::string::npos;
}

// checkout's paths: after "--" every operand; without it a first operand that may be a branch
// or a commit is one, and the others are paths.
std::vector<std::string> percorsiDiCheckout(const Letto& l) {
    std::vector<std::string> r;
    if (l.operandiPrimaDellaFine) {
        for (size_t k = *l.operandiPrimaDellaFine; k < l.operandi.size(); ++k) r.push_back(l.operandi[k]);
        return r;
    }
    for (size_t k = 0; k < l.operandi.size(); ++k)
        if (k > 0 || soloPercorso(l.operandi[k])) r.push_back(l.operandi[k]);
    return r;
}

PerditaGit leggiGit(const Letto& l, int giri);

// git -c alias.x='reset --hard' x: the alias's words in place of its name (an alias that runs a
// shell, "!...", is shell code and read as such elsewhere).
std::optional<PerditaGit> alias(const Letto& l, int giri) {
    if (giri > 4 || l.sottocomandi.empty() || l.indiciSottocomandi.empty()) return std::nullopt;
    auto valore = impostazione(l, "alias." + minuscolo(l.sottocomandi[0]));
    if (!valore || valore->empty() || (*valore)[0] == '!') return std::nullopt;
    auto parole = Lessico::parole(*valore);
    if (!parole || parole->empty()) return std::nullopt;
    std::vector<std::string> w;
    w.push_back("git");
    // the global options stay (their values stay at their places), the alias's words follow
    const size_t sotto = l.indiciSottocomandi[0];
    for (size_t k = 0; k + 1 < sotto && k < l.argomenti.size(); ++k) w.push_back(l.argomenti[k]);
    for (std::string& p : *parole) w.push_back(std::move(p));
    for (size_t k = sotto; k < l.argomenti.size(); ++k) w.push_back(l.argomenti[k]);
    const Letto nuovo = leggi(w);
    return leggiGit(nuovo, giri + 1);
}

PerditaGit leggiGit(const Letto& l, int giri) {
    PerditaGit p;
    if (l.nome != "git" || l.sottocomandi.empty()) return p;
    if (auto a = alias(l, giri)) return *a;
    const std::string& s = l.sottocomandi[0];
    const std::string sotto = l.sottocomandi.size() > 1 ? l.sottocomandi[1] : "";
    auto modifiche = [&](std::vector<std::string> percorsi = {}) {
        p.tipo = Tipo::modifiche;
        p.percorsi = std::move(percorsi);
        return p;
    };
    if (s == "reset") {
        if (attiva(l, "--hard")) return modifiche();
    } else if (s == "checkout") {
        if (attiva(l, "--patch")) return p; // asks hunk by hunk
        std::vector<std::string> percorsi;
        if (!l.ha("-b") && !l.ha("-B") && !l.ha("--orphan")) percorsi = percorsiDiCheckout(l);
        if (l.ha("--pathspec-from-file")) return modifiche();
        if (!percorsi.empty()) return modifiche(std::move(percorsi));
        if (attiva(l, "--force")) return modifiche();
    } else if (s == "restore") {
        if (attiva(l, "--patch")) return p;
        // the working tree is restored unless only the index is named
        const bool albero = attiva(l, "--worktree") || !attiva(l, "--staged");
        if (!albero) return p;
        if (l.ha("--pathspec-from-file")) return modifiche();
        if (!l.operandi.empty()) return modifiche(l.operandi);
    } else if (s == "switch") {
        if (attiva(l, "--discard-changes") || attiva(l, "--force")) return modifiche();
    } else if (s == "clean") {
        // without -f git refuses unless the setting clean.requireForce is off
        auto richiede = impostazione(l, "clean.requireforce");
        const bool forzato = attiva(l, "--force") || (richiede && falso(*richiede));
        if (forzato && !attiva(l, "--dry-run") && !attiva(l, "--interactive")) return modifiche(l.operandi);
    } else if (s == "stash") {
        if (sotto == "drop" || sotto == "clear") return modifiche();
    } else if (s == "worktree") {
        if (sotto == "remove" && attiva(l, "--force")) return modifiche();
    } else if (s == "push") {
        bool riscrive = attiva(l, "--force") || l.ha("--force-with-lease") || attiva(l, "--mirror") ||
                        attiva(l, "--delete") || attiva(l, "--prune");
        // after the remote: "+ref" forces, ":ref" deletes (":" alone pushes the matching branches)
        for (size_t k = 1; k < l.operandi.size(); ++k) {
            const std::string& r = l.operandi[k];
            riscrive = riscrive || (r.size() > 1 && (r[0] == '+' || r[0] == ':'));
        }
        if (riscrive) p.tipo = Tipo::remoto;
    } else if (s == "branch") {
        const bool cancella = l.ha("-D") || (attiva(l, "--delete") && attiva(l, "--force"));
        if (cancella) p.tipo = Tipo::ramo;
    } else if (s == "update-ref") {
        if (l.ha("-d") || l.ha("--delete")) p.tipo = Tipo::ramo;
    }
    return p;
}

} // namespace

PerditaGit perditaGit(const Letto& letto) { return leggiGit(letto, 0); }

} // namespace Programmi
