// From words to touches: each path a run names, with what the catalogue says the program
// does to it, in its written form and as the kernel opens it; links made by ln in the line;
// programs that find and xargs run for their operands.
#include <algorithm>
#include <string_view>
#include <sys/stat.h>
#include <unordered_map>

#include "effetti_valutatore.h"
#include "lessico_parole.h"
#include "percorsi.h"
#include "testo.h"
#include "tocchi.h"

namespace Effetti::Interno {

namespace {

Tipo tipoDi(Programmi::Uso u) {
    switch (u) {
    case Programmi::Uso::legge: return Tipo::leggere;
    case Programmi::Uso::scrive: return Tipo::scrivere;
    case Programmi::Uso::cancella: return Tipo::cancellare;
    case Programmi::Uso::tronca: return Tipo::troncare;
    case Programmi::Uso::esegue: return Tipo::eseguire;
    case Programmi::Uso::svuota: return Tipo::cancellare;
    }
    return Tipo::scrivere;
}

bool eCartella(const std::string& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

std::string radiceNota(const std::string& prefisso, const Cartella& cartella, const std::string& sotto) {
    if (prefisso.empty()) return "";
    const size_t barra = prefisso.rfind('/');
    if (prefisso[0] == '/') return Percorsi::normale(barra == 0 ? "/" : prefisso.substr(0, barra));
    const std::string testa = barra == std::string::npos ? "" : prefisso.substr(0, barra);
    if (cartella) return testa.empty() ? *cartella : Percorsi::normale(*cartella + "/" + testa);
    const bool sale = testa == ".." || Testo::iniziaCon(testa, "../") || testa.find("/../") != std::string::npos ||
                      Testo::finisceCon(testa, "/..");
    return sale || sotto.empty() ? "" : Percorsi::normale(testa.empty() ? sotto : sotto + "/" + testa);
}

std::string Valutatore::assoluto(const std::string& p, const Cartella& base) const {
    if (!p.empty() && p[0] == '/') return Percorsi::normale(p);
    if (!base) return "";
    return Percorsi::normale(*base + "/" + p);
}

void Valutatore::ignoto(Ignoto::Causa causa, const std::string& scritto, std::string radice, Tipo tipo, int run) {
    // the same unknown met again in a row (a loop walked twice, ways that agree) is said once
    const size_t n = risultato.ignoti.size();
    for (size_t k = n > 8 ? n - 8 : 0; k < n; ++k)
        if (const Ignoto& x = risultato.ignoti[k]; x.causa == causa && x.scritto == scritto && x.radice == radice && x.tipo == tipo && x.esecuzione == run)
            return;
    Ignoto i;
    i.causa = causa;
    i.scritto = scritto;
    i.radice = std::move(radice);
    i.tipo = tipo;
    i.certezza = certezzaOra();
    i.esecuzione = run;
    risultato.ignoti.push_back(std::move(i));
}

std::optional<std::string> Valutatore::kernel(const std::string& grezzo, bool seguiUltimo, const Cartella& cartella,
                                              int run) {
    std::string p = grezzo;
    // /proc/self/exe and /proc/<pid>/exe: the program the run runs.
    for (std::string_view pre : {"/proc/self/exe", "/proc/thread-self/exe"})
        if (p == pre || Testo::iniziaCon(p, std::string(pre) + "/")) {
            if (run < 0 || risultato.esecuzioni[static_cast<size_t>(run)].percorso.empty()) return std::nullopt;
            p = risultato.esecuzioni[static_cast<size_t>(run)].percorso + p.substr(pre.size());
        }
    if (!cartella && Testo::iniziaCon(p, "/proc/") && p.find("/cwd") != std::string::npos) return std::nullopt;
    const std::string base = cartella.value_or("/");
    if (seguiUltimo) return Tocchi::risolvi(p, base, link_);
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    size_t barra = p.rfind('/');
    std::string ultimo = p.substr(barra + 1);
    if (ultimo == "." || ultimo == "..") return Tocchi::risolvi(p, base, link_);
    auto genitore = Tocchi::risolvi(barra == 0 ? "/" : p.substr(0, barra), base, link_);
    if (!genitore) return std::nullopt;
    return (*genitore == "/" ? "" : *genitore) + "/" + ultimo;
}

void Valutatore::tocca(const Campo& c, Tipo tipo, bool sotto, const Cartella& cartella, int run,
                       const std::vector<std::string>& fonti) {
    const bool relativo = !c.testo.empty() && c.testo[0] != '/';
    if (relativo && !cartella && (c.noto || c.causa == Ignoto::Causa::cartella)) {
        // in a folder not known (a name, or a pattern it could not list there): below the one
        // it is known to lie in, unless ".." leaves it
        const std::string& t = c.testo;
        const bool sale = t == ".." || Testo::iniziaCon(t, "../") || t.find("/../") != std::string::npos ||
                          Testo::finisceCon(t, "/..");
        ignoto(Ignoto::Causa::cartella, c.testo, sale ? "" : sottoCartellaIgnota_, tipo, run);
        return;
    }
    if (!c.noto) {
        ignoto(c.causa, c.testo, radiceNota(c.prefisso, cartella, sottoCartellaIgnota_), tipo, run);
        return;
    }
    if (c.testo.empty()) return;
    Tocco t;
    t.scritto = c.testo;
    t.tipo = tipo;
    t.certezza = certezzaOra();
    t.esecuzione = run;
    t.sotto = sotto;
    const std::string grezzo = relativo ? (*cartella == "/" ? "" : *cartella) + "/" + c.testo : c.testo;
    t.percorso = Percorsi::normale(grezzo);
    if (c.jolly) {
        // what the pattern reaches lies below the folder before its first glob
        t.jolly = true;
        t.sotto = true;
        size_t g = grezzo.find_first_of("*?[");
        size_t barra = grezzo.rfind('/', g);
        std::string cartellaFissa = barra == 0 ? "/" : grezzo.substr(0, barra);
        auto k = kernel(cartellaFissa, true, cartella, run);
        if (k) t.kernel = Percorsi::normale(*k + grezzo.substr(barra));
    } else {
        const bool seguiUltimo = tipo != Tipo::cancellare || c.barraFinale;
        t.kernel = kernel(grezzo, seguiUltimo, cartella, run);
        if (t.kernel) t.kernel = Percorsi::normale(*t.kernel);
    }
    // A copy into an existing folder writes, below it, only what bears its sources' names
    // (cp -r x/.claude ~ writes ~/.claude; cp notes ~ does not); a source whose name is not
    // known, or rsync's "dir/" (its contents), may write anything below.
    std::vector<std::string> figli;
    if (sotto && !fonti.empty()) {
        bool tutto = !(t.kernel && eCartella(*t.kernel));
        for (const std::string& f : fonti) {
            std::string n = Percorsi::ultimo(f);
            if (f.find('\x01') != std::string::npos || n.empty() || n == "." || n == ".." ||
                Testo::finisceCon(f, "/") || n.find_first_of("*?[") != std::string::npos)
                tutto = true;
            else
                figli.push_back(n);
        }
        if (!tutto) t.sotto = false;
        else figli.clear();
    }
    const std::string dentro = t.kernel ? *t.kernel : t.percorso;
    // "rm -rf dir/*" empties the folder: the folder is what goes, once per pattern
    if (tipo == Tipo::cancellare && !c.modello.empty()) {
        const std::string ultimo = Percorsi::ultimo(c.modello);
        if (ultimo == "*" || ultimo == ".*") {
            const std::string cartellaModello =
                c.modello.find('/') == std::string::npos ? std::string(".") : c.modello.substr(0, c.modello.rfind('/'));
            if (modelliVisti_.insert(std::to_string(run) + '\0' + c.modello).second) {
                Campo f = campo(cartellaModello.empty() ? "/" : cartellaModello);
                tocca(f, Tipo::cancellare, false, cartella, run);
            }
            if (c.jolly) return;
        }
    }
    risultato.tocchi.push_back(t);
    for (const std::string& n : figli) {
        Tocco f = t;
        f.scritto = c.testo + "/" + n;
        f.percorso = t.percorso + "/" + n;
        f.kernel = (dentro == "/" ? "" : dentro) + "/" + n;
        f.sotto = true;
        f.figlio = true;
        risultato.tocchi.push_back(std::move(f));
    }
}

std::vector<std::string> partenzeDiFind(const std::vector<Campo>& argv, size_t da, const Cartella& cartella) {
    std::vector<std::string> partenze;
    for (size_t i = da + 1; i < argv.size(); ++i) {
        const std::string& w = argv[i].testo;
        if (argv[i].noto && (w == "-H" || w == "-L" || w == "-P")) continue;
        if (!argv[i].noto) {
            partenze.push_back("");
            continue;
        }
        if (w.empty() || w[0] == '-' || w == "(" || w == "!") break;
        std::string p = w[0] == '/' ? Percorsi::normale(w) : (cartella ? Percorsi::normale(*cartella + "/" + w) : "");
        partenze.push_back(p);
    }
    if (partenze.empty()) partenze.push_back(cartella.value_or(""));
    return partenze;
}

// ---- Programs ----------------------------------------------------------------------------------

void Valutatore::effettiDelProgramma(const std::vector<Campo>& argv, size_t da, Ambiente& a, int run,
                                     const std::string& programma, const Descrittore* ingresso) {
    if (da >= argv.size()) return;
    std::vector<std::string> parole;
    parole.reserve(argv.size() - da);
    for (size_t i = da; i < argv.size(); ++i) {
        std::string p = argv[i].noto ? argv[i].testo : "\x01" + argv[i].testo;
        if (i == da && argv[i].noto) p = programma.empty() ? std::string(Lessico::nomeProgramma(p)) : programma;
        parole.push_back(std::move(p));
    }
    // The word a reading names, as the walk expanded it: the first with that text. A run of a
    // few words is searched in place; a long one through an index made once.
    std::unordered_map<std::string_view, const Campo*> indice;
    if (parole.size() > 16)
        for (size_t k = 0; k < parole.size(); ++k) indice.emplace(parole[k], &argv[da + k]);
    auto perParola = [&](const std::string& w) -> const Campo* {
        if (parole.size() > 16) {
            auto it = indice.find(w);
            return it == indice.end() ? nullptr : it->second;
        }
        for (size_t k = 0; k < parole.size(); ++k)
            if (parole[k] == w) return &argv[da + k];
        return nullptr;
    };
    std::string chiave;
    for (const std::string& p : parole) ((chiave += std::to_string(p.size())) += ':') += p;
    LetturaProgramma propria;
    const LetturaProgramma* lettura = nullptr;
    if (auto it = letture_.find(chiave); it != letture_.end()) {
        lettura = &it->second;
    } else {
        propria.parole = parole;
        propria.letto = Programmi::leggi(propria.parole);
        propria.usi = Programmi::usi(propria.letto);
        lettura = &propria;
        if (letture_.size() < maxLetture) {
            LetturaProgramma& tenuta = letture_.emplace(std::move(chiave), std::move(propria)).first->second;
            tenuta.letto.argomenti = tenuta.parole;
            lettura = &tenuta;
        }
    }
    const Programmi::Letto& l = lettura->letto;
    const Programmi::Usi& u = lettura->usi;
    Cartella cartella = a.cartella;
    // A folder an option names with a part not known (git -C "$d"): it could be anywhere.
    CartellaIgnota qui(*this, a.cartella ? "" : a.sottoIgnota);
    if (u.cartella) {
        if (u.cartella->find('\x01') != std::string::npos) {
            cartella.reset();
            sottoCartellaIgnota_.clear();
        }
        else if (!u.cartella->empty() && (*u.cartella)[0] == '/') cartella = Percorsi::normale(*u.cartella);
        else if (cartella) cartella = Percorsi::normale(*cartella + "/" + *u.cartella);
    }
    std::vector<std::string> fonti;
    if (l.classe == Programmi::Classe::copiatore)
        for (const Programmi::Bersaglio& b : u.bersagli)
            if (b.uso == Programmi::Uso::legge) fonti.push_back(b.parola);
    for (const Programmi::Bersaglio& b : u.bersagli) {
        Campo c;
        if (const Campo* w = perParola(b.parola)) {
            c = *w;
        } else if (b.parola.find('\x01') != std::string::npos) {
            c.noto = false;
            c.testo = b.parola;
            c.testo.erase(std::remove(c.testo.begin(), c.testo.end(), '\x01'), c.testo.end());
        } else {
            c.testo = b.parola;
            c.barraFinale = !c.testo.empty() && c.testo.back() == '/';
        }
        // NAME=path (make DESTDIR=~/x): the path after "="
        if (c.noto) {
            size_t u = c.testo.find('=');
            if (u != std::string::npos && u > 0 && !std::isdigit(static_cast<unsigned char>(c.testo[0])) &&
                std::all_of(c.testo.begin(), c.testo.begin() + static_cast<long>(u),
                            [](char x) { return std::isalnum(static_cast<unsigned char>(x)) || x == '_'; })) {
                std::string v = c.testo.substr(u + 1);
                if (Testo::iniziaCon(v, "/") || Testo::iniziaCon(v, "./") || Testo::iniziaCon(v, "../")) {
                    c.testo = v;
                    c.barraFinale = Testo::finisceCon(v, "/");
                }
            }
        }
        const Tipo t = tipoDi(b.uso);
        // rsync --delete empties the folder of what the sources lack: the folder itself goes
        const bool sotto = b.sotto && b.uso != Programmi::Uso::svuota;
        tocca(c, t, sotto, cartella, run,
              sotto && l.classe == Programmi::Classe::copiatore && b.uso == Programmi::Uso::scrive ? fonti
                                                                                                 : std::vector<std::string>{});
    }
    linkFatti(l, cartella);
    codiceDelProgramma(l, u, a, cartella, run, ingresso);
    if (u.operandiIgnoti && u.eseguiti.empty()) ignoto(Ignoto::Causa::operandi, argv[da].testo, "", Tipo::scrivere, run);

    // Programs find runs on what it finds: their operands lie below its starting points.
    if (!u.eseguiti.empty()) {
        std::vector<std::string> partenze = partenzeDiFind(argv, da, cartella);
        // -execdir and -okdir run in the folder of each name found: somewhere below a
        // starting point, not known; a relative word there reaches below it, or anywhere
        // with a "..".
        bool nellaCartella = false;
        for (size_t i = da + 1; i < argv.size(); ++i)
            nellaCartella = nellaCartella || argv[i].testo == "-execdir" || argv[i].testo == "-okdir";
        for (const auto& parole2 : u.eseguiti) {
            for (const std::string& radice : partenze) {
                Chiamata ch;
                ch.genitore = run;
                ch.operandiDaIngresso = true;
                ch.radiciOperandi = {radice};
                ch.senzaFunzioni = true;
                ch.involucri = risultato.esecuzioni[static_cast<size_t>(run)].involucri;
                ch.involucri.push_back(argv[da].testo);
                for (const std::string& w : parole2) {
                    Campo c;
                    if (w.find("{}") != std::string::npos) {
                        c.noto = false;
                        c.testo = w;
                        c.prefisso = radice.empty() ? "" : radice + "/";
                        c.causa = Ignoto::Causa::operandi;
                    } else if (const Campo* x = perParola(w)) {
                        c = *x;
                    } else {
                        c.testo = w;
                        c.noto = w.find('\x01') == std::string::npos;
                    }
                    ch.argv.push_back(std::move(c));
                }
                if (ch.argv.empty()) continue;
                Ambiente copia = a;
                if (nellaCartella) {
                    copia.cartella.reset();
                    copia.sottoIgnota = radice;
                }
                Vie fuori;
                const int genitore = genitore_;
                genitore_ = run;
                esegui(std::move(ch), copia, fuori);
                genitore_ = genitore;
                if (radice.empty()) break;
            }
        }
    }
}

// Code a program runs itself: ssh's remote command, a multiplexer's window or the keys it types,
// a debugger's shell commands, at's job. Walked as runs started by the program, in a child's
// environment, which may or may not happen. What a program that runs it later reads (at -f, its
// input from a file) may change before then: unknown unless the line wrote it; a program that
// reads it now is judged like `sh < file`, which runs that file.
void Valutatore::codiceDelProgramma(const Programmi::Letto& l, const Programmi::Usi& u, const Ambiente& a,
                                    const Cartella& cartella, int run, const Descrittore* ingresso) {
    if (u.codici.empty() && u.fileDiCodice.empty() && !u.codiceDaIngresso) return;
    const bool dopo = l.classe == Programmi::Classe::differito;
    const Ambiente figlio = ambienteFiglio(a, {});
    ++incerti_;
    auto corri = [&](const std::string& testo, const std::string& scritto, bool noto) {
        if (dopo) {
            Dopo d;
            d.esecuzione = run;
            d.noto = noto;
            if (noto) d.testo = testo;
            risultato.dopo.push_back(std::move(d));
        }
        Vie vie{figlio};
        if (noto) codice(testo, vie, run);
        else ignoto(Ignoto::Causa::codice, scritto, "", Tipo::eseguire, run);
    };
    for (const std::string& c : u.codici) {
        std::string scritto = c;
        scritto.erase(std::remove(scritto.begin(), scritto.end(), '\x01'), scritto.end());
        corri(c, scritto, c.find('\x01') == std::string::npos);
    }
    for (const std::string& f : u.fileDiCodice) {
        std::string scritto = f;
        scritto.erase(std::remove(scritto.begin(), scritto.end(), '\x01'), scritto.end());
        const auto t = f.find('\x01') == std::string::npos ? testi_.find(assoluto(f, cartella)) : testi_.end();
        if (t != testi_.end()) corri(t->second, scritto, true);
        else corri("", scritto, false);
    }
    if (u.codiceDaIngresso && ingresso) {
        const Descrittore& in = *ingresso;
        const std::string& chi = l.nome;
        if (auto t = testoNoto(in)) {
            corri(*t, chi, true);
        } else if (in.da == Ingresso::Da::file && in.noto && !dopo) {
            Campo c;
            c.testo = in.testo;
            tocca(c, Tipo::eseguire, false, cartella, run);
        } else if (in.da != Ingresso::Da::ereditato || dopo) {
            // the agent's own input carries no code a remote shell would read; a job for later
            // reads it all the same
            corri("", chi, false);
        }
    }
    --incerti_;
}

// "ln -s TARGET NAME", "ln TARGET NAME", "ln -s T... DIR", "ln -t DIR T...": the links it
// makes, followed by every later path of the line.
void Valutatore::linkFatti(const Programmi::Letto& l, const Cartella& cartella) {
    if (l.nome != "ln" && l.nome != "link") return;
    std::vector<std::string> operandi;
    for (const std::string& o : l.operandi) {
        if (o.find('\x01') != std::string::npos) return;
        operandi.push_back(o);
    }
    if (operandi.empty()) return;
    auto assolutoTilde = [&](const std::string& w, const Cartella& b) -> std::optional<std::string> {
        if (w.empty()) return std::nullopt;
        std::string r = assoluto(w, b);
        if (r.empty()) return std::nullopt;
        return r;
    };
    auto una = [&](const std::string& bersaglio, std::string posto) {
        if (eCartella(posto) && !l.ha("--no-target-directory")) posto += "/" + Percorsi::ultimo(bersaglio);
        // a relative target is read from the link's own folder
        if (auto b = assolutoTilde(bersaglio, Percorsi::genitore(posto))) link_[posto] = *b;
    };
    if (const auto* t = l.opzione("--target-directory"); t && t->valore) {
        if (auto d = assolutoTilde(*t->valore, cartella))
            for (const std::string& o : operandi) una(o, *d + "/" + Percorsi::ultimo(o));
        return;
    }
    if (operandi.size() == 1) {
        if (auto p = assolutoTilde(Percorsi::ultimo(operandi[0]), cartella)) una(operandi[0], *p);
        return;
    }
    auto dest = assolutoTilde(operandi.back(), cartella);
    if (!dest) return;
    if (operandi.size() == 2) {
        una(operandi[0], *dest);
        return;
    }
    for (size_t i = 0; i + 1 < operandi.size(); ++i) una(operandi[i], *dest + "/" + Percorsi::ultimo(operandi[i]));
}

} // namespace Effetti::Interno
