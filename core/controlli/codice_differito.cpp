// Code written now that runs later is judged as if it ran now, from the folder it will run in:
// a script, a shell's start-up file, an autostart entry, a user unit, a crontab, a git hook,
// direnv's file, package.json's scripts, a Makefile's recipes. What cannot be known of a file
// that runs outside any check of ours (at the next login, by the desktop, the service manager,
// cron, git or direnv) is unverifiable; a script the agent runs later is read when it runs.
#include "regole.h"

#include <algorithm>

#include "../codice_differito.h"
#include "../file.h"
#include "../percorsi.h"
#include "../registrazione.h"
#include "../testo.h"

namespace Controlli::Regole {

namespace {

// A file the tool changes, read to apply an edit to (files larger than this are not).
constexpr size_t maxLetto = 1048576;

// How deep code written by code written later is followed.
thread_local int profondita = 0;

// The reasons that only say something could not be known.
bool soloIgnoto(const std::string& motivo) {
    return motivo == Controllo::motivoComandoIgnoto || motivo == Controllo::motivoNonVerificabile;
}

// One edit of the Edit tools applied to the text.
void sostituisci(std::string& testo, const Json& modifica) {
    auto vecchio = JSONFile::testoDi(modifica, "old_string");
    auto nuovo = JSONFile::testoDi(modifica, "new_string");
    if (!vecchio || !nuovo || vecchio->empty()) return;
    const bool tutte = modifica.value("replace_all", false);
    for (size_t i = testo.find(*vecchio); i != std::string::npos; i = testo.find(*vecchio, i + nuovo->size())) {
        testo.replace(i, vecchio->size(), *nuovo);
        if (!tutte) break;
    }
}

// The new text of a file an Edit tool changes: the edits applied to what it holds now, or the
// new strings alone when it cannot be read.
std::string dopoLeModifiche(const std::string& file, const Json& modifiche) {
    if (auto ora = File::leggiRegolare(file, maxLetto)) {
        for (const Json& m : modifiche) sostituisci(*ora, m);
        return *ora;
    }
    std::string r;
    for (const Json& m : modifiche)
        if (auto n = JSONFile::testoDi(m, "new_string")) r += *n + "\n";
    return r;
}

// A patch's files with the lines it adds to each.
std::vector<std::pair<std::string, std::string>> lineeDellaPatch(const std::string& patch) {
    std::vector<std::pair<std::string, std::string>> r;
    for (const std::string& riga : Testo::dividi(patch, '\n')) {
        for (const char* testa : {"*** Add File: ", "*** Update File: ", "*** Move to: "})
            if (Testo::iniziaCon(riga, testa)) {
                std::string p = Testo::rifila(riga.substr(std::string(testa).size()));
                if (std::string(testa) == "*** Move to: " && !r.empty()) r.back().first = p;
                else r.emplace_back(p, "");
            }
        if (!r.empty() && Testo::iniziaCon(riga, "+") && !Testo::iniziaCon(riga, "+++")) r.back().second += riga.substr(1) + "\n";
    }
    return r;
}

Rischio comeNostro(Rischio r, const Contesto& c) {
    r.comando = c.testo;
    return r;
}

} // namespace

void dopoDelloStrumento(const Azione& azione, const Contesto& c, Effetti::Effetti& e) {
    const Json& in = azione.input;
    if (!in.is_object()) return;
    std::vector<std::pair<std::string, std::string>> scritti;
    auto file = JSONFile::testoDi(in, "file_path");
    if (!file) file = JSONFile::testoDi(in, "path");
    if (c.strumento == "Write" && file) {
        if (auto t = JSONFile::testoDi(in, "content")) scritti.emplace_back(*file, *t);
    } else if ((c.strumento == "Edit" || c.strumento == "StrReplace") && file) {
        scritti.emplace_back(*file, dopoLeModifiche(Percorsi::assoluto(*file, c.cwd), Json::array({in})));
    } else if (c.strumento == "MultiEdit" && file) {
        auto m = in.find("edits");
        if (m != in.end() && m->is_array())
            scritti.emplace_back(*file, dopoLeModifiche(Percorsi::assoluto(*file, c.cwd), *m));
    } else if (Registrazione::strumentoPatch(c.strumento)) {
        for (const char* chiave : {"command", "input", "patch"})
            if (auto p = JSONFile::testoDi(in, chiave); p && Testo::iniziaCon(Testo::rifila(*p), "*** Begin Patch")) {
                scritti = lineeDellaPatch(*p);
                break;
            }
    }
    for (auto& [f, testo] : scritti) {
        std::string p = Percorsi::assoluto(f, c.cwd);
        if (auto k = Tocchi::risolvi(p, c.cwd)) p = Percorsi::normale(*k);
        if (CodiceDifferito::luogo(p, &testo) == CodiceDifferito::Luogo::nessuno) continue;
        e.dopo.push_back({p, std::move(testo), true, -1, false});
    }
}

std::optional<Rischio> codiceDifferito(const Effetti::Effetti& e, const Contesto& c) {
    if (e.dopo.empty() || profondita >= 3) return std::nullopt;
    for (const Effetti::Dopo& d : e.dopo) {
        const CodiceDifferito::Luogo l =
            d.gancio ? CodiceDifferito::Luogo::gitHook : CodiceDifferito::luogo(d.percorso, d.noto ? &d.testo : nullptr);
        if (l == CodiceDifferito::Luogo::nessuno) continue;
        const bool fuori = CodiceDifferito::fuoriDalControllo(l);
        if (!d.noto) {
            if (!fuori) continue;
            Rischio r = Controllo::codiceIgnoto({d.percorso});
            return comeNostro(std::move(r), c);
        }
        // Variables that move Sentora, for every session started after it.
        if (CodiceDifferito::sessioni(l) || l == CodiceDifferito::Luogo::unita ||
            l == CodiceDifferito::Luogo::autostart || l == CodiceDifferito::Luogo::crontab ||
            l == CodiceDifferito::Luogo::direnv) {
            std::vector<std::string> nomi = CodiceDifferito::variabiliImpostate(d.testo);
            if (!nomi.empty())
                return Autotutela::rischioDati(CartelleProtette::Gesto::modificare, std::move(nomi), c.testo);
        }
        for (const std::string& comando : CodiceDifferito::comandi(l, d.testo)) {
            Azione a;
            a.strumento = "Bash";
            a.input = Json{{"command", comando}};
            a.cwd = CodiceDifferito::cartella(d.percorso, l);
            ++profondita;
            std::optional<Rischio> r;
            try {
                const Lettura sotto = leggi(a, c.adesso);
                r = giudica(sotto.effetti, sotto.contesto).rischio;
            } catch (...) {
                r.reset();
            }
            --profondita;
            if (!r) continue;
            // What cannot be known of a script the agent runs later is judged when it runs.
            if (!fuori && soloIgnoto(r->motivo)) continue;
            return comeNostro(std::move(*r), c);
        }
    }
    return std::nullopt;
}

} // namespace Controlli::Regole
