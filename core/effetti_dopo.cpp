// Code written now that runs later: each write into a file that a shell, the desktop, the
// service manager, cron, git, direnv or a runner executes afterwards, with the new text when
// the line gives it (a printing command's output, a here-document, what tee is fed, a copy of
// a file whose text is known, sed's replacements). The rules judge that text as if it ran.
#include <algorithm>
#include <cctype>

#include "codice_differito.h"
#include "effetti_valutatore.h"
#include "file.h"
#include "percorsi.h"
#include "testo.h"

namespace Effetti::Interno {
namespace {

// A file copied into a place that runs it: its text, read whole when it is small.
constexpr size_t maxLetto = 262144;

// The text sed puts into a file: the replacements of its s commands and the lines of its a, i
// and c commands. Nothing when an expression cannot be read.
std::optional<std::string> testoDiSed(const std::vector<std::string>& argomenti) {
    std::vector<std::string> espressioni;
    bool daOpzione = false;
    std::vector<std::string> operandi;
    for (size_t i = 1; i < argomenti.size(); ++i) {
        const std::string& w = argomenti[i];
        if ((w == "-e" || w == "--expression") && i + 1 < argomenti.size()) {
            espressioni.push_back(argomenti[++i]);
            daOpzione = true;
        } else if (Testo::iniziaCon(w, "--expression=")) {
            espressioni.push_back(w.substr(13));
            daOpzione = true;
        } else if (w == "-f" || Testo::iniziaCon(w, "--file")) {
            return std::nullopt; // a script from a file
        } else if (!w.empty() && w[0] != '-') {
            operandi.push_back(w);
        }
    }
    if (!daOpzione && !operandi.empty()) espressioni.push_back(operandi.front());
    std::string r;
    for (const std::string& e : espressioni)
        for (size_t i = 0; i < e.size(); ++i) {
            const char c = e[i];
            if (c == 's' && i + 1 < e.size() && e[i + 1] != '\n' && e[i + 1] != '\\') {
                const char d = e[i + 1];
                size_t k = i + 2;
                for (int parte = 0; parte < 2 && k <= e.size(); ++parte) {
                    std::string t;
                    while (k < e.size() && e[k] != d) {
                        if (e[k] == '\\' && k + 1 < e.size()) {
                            t += e[k + 1] == d ? std::string(1, d) : e.substr(k, 2);
                            k += 2;
                            continue;
                        }
                        t += e[k++];
                    }
                    if (k >= e.size()) return std::nullopt;
                    if (parte == 1) r += t + "\n";
                    ++k;
                }
                i = k - 1;
                while (i + 1 < e.size() && e[i + 1] != ';' && e[i + 1] != '\n') ++i;
            } else if ((c == 'a' || c == 'i' || c == 'c') && (i == 0 || e[i - 1] == ';' || e[i - 1] == '\n' ||
                                                             e[i - 1] == ' ' || e[i - 1] == '$' ||
                                                             std::isdigit(static_cast<unsigned char>(e[i - 1])) ||
                                                             e[i - 1] == '/')) {
                std::string t = e.substr(i + 1);
                if (Testo::iniziaCon(t, "\\\n")) t = t.substr(2);
                else if (Testo::iniziaCon(t, "\\")) t = t.substr(1);
                r += Testo::rifila(t) + "\n";
                break;
            }
        }
    return r;
}

// What echo writes when some of its words are known only as written: their written text, when
// each unknown part is a variable's value inside an assignment (export PATH=$HOME/bin:$PATH),
// which the code written runs as data, never as a command. Nothing otherwise.
std::optional<std::string> echoConValori(const Esecuzione& x) {
    if (Percorsi::ultimo(x.nome) != "echo" || x.argomenti.empty()) return std::nullopt;
    std::string r;
    bool parole = false;
    for (size_t i = 1; i < x.argomenti.size(); ++i) {
        std::string w = x.argomenti[i];
        const bool ignota = std::find(x.ignote.begin(), x.ignote.end(), i) != x.ignote.end();
        if (!parole && !ignota && (w == "-n" || w == "-e" || w == "-E")) continue;
        if (ignota) {
            if (w.size() >= 2 && w.front() == '"' && w.back() == '"') w = w.substr(1, w.size() - 2);
            const size_t dollaro = w.find('$'), uguale = w.find('=');
            if (w.find('"') != std::string::npos || w.find('\'') != std::string::npos ||
                w.find('`') != std::string::npos || w.find("$(") != std::string::npos ||
                uguale == std::string::npos || dollaro < uguale)
                return std::nullopt;
        }
        if (parole) r += ' ';
        r += w;
        parole = true;
    }
    return r + "\n";
}

} // namespace

void Valutatore::riempiDopo() {
    auto aggiungi = [&](const std::string& percorso, std::optional<std::string> testo, int run) {
        for (Dopo& d : risultato.dopo)
            if (d.percorso == percorso && d.noto == testo.has_value() && (!testo || d.testo == *testo)) {
                // the same text once, last in the list
                Dopo copia = d;
                risultato.dopo.erase(risultato.dopo.begin() + (&d - risultato.dopo.data()));
                risultato.dopo.push_back(std::move(copia));
                return;
            }
        Dopo d;
        d.percorso = percorso;
        d.noto = testo.has_value();
        d.testo = testo.value_or("");
        d.esecuzione = run;
        risultato.dopo.push_back(std::move(d));
    };
    auto noto = [&](const std::string& p) -> std::optional<std::string> {
        if (auto t = testi_.find(p); t != testi_.end()) return t->second;
        return std::nullopt;
    };
    // git config core.hooksPath X: X holds the hooks from now on, what it holds already included.
    std::vector<std::string> ganci;
    for (size_t r = 0; r < risultato.esecuzioni.size(); ++r) {
        const Esecuzione& x = risultato.esecuzioni[r];
        if (Percorsi::ultimo(x.nome) != "git" || !x.cartella) continue;
        const std::vector<std::string>& w = x.argomenti;
        auto config = std::find(w.begin(), w.end(), "config");
        if (config == w.end()) continue;
        for (auto i = config + 1; i != w.end(); ++i)
            if (Testo::minuscolo(*i) == "core.hookspath" && i + 1 != w.end() && !Testo::iniziaCon(*(i + 1), "-")) {
                const std::string c = Percorsi::normale(Percorsi::assoluto(*(i + 1), CodiceDifferito::cimaDelRepository(*x.cartella + "/x")));
                ganci.push_back(c);
                int n = 0;
                for (const std::string& nome : File::nomiOrdinati(c)) {
                    if (++n > 16) break;
                    const std::string f = c + "/" + nome;
                    const std::optional<std::string> t = File::leggiRegolare(f, maxLetto);
                    risultato.dopo.push_back({f, t.value_or(""), t.has_value(), static_cast<int>(r), true});
                }
            }
    }
    const std::vector<Tocco> tocchi = risultato.tocchi;
    for (const Tocco& t : tocchi) {
        if (t.tipo != Tipo::scrivere && t.tipo != Tipo::troncare) continue;
        const std::string percorso = t.kernel ? *t.kernel : t.percorso;
        std::optional<std::string> testo = noto(t.percorso);
        if (!testo && t.kernel) testo = noto(*t.kernel);
        if (!testo && t.esecuzione >= 0 && static_cast<size_t>(t.esecuzione) < risultato.esecuzioni.size()) {
            const Esecuzione& x = risultato.esecuzioni[static_cast<size_t>(t.esecuzione)];
            const std::string nome = Percorsi::ultimo(x.nome);
            if (nome == "tee" && (x.ingresso.da == Ingresso::Da::tubo || x.ingresso.da == Ingresso::Da::testo) &&
                x.ingresso.noto) {
                testo = x.ingresso.testo;
            } else if (Testo::unoDi(nome, {"cp", "mv", "install", "rsync"}) && x.ignote.empty()) {
                // a copy: the text of its one source, known in the line or read now
                std::vector<const Tocco*> fonti;
                for (const Tocco& s : tocchi)
                    if (s.esecuzione == t.esecuzione && s.tipo != Tipo::scrivere && s.tipo != Tipo::troncare &&
                        s.percorso != t.percorso)
                        fonti.push_back(&s);
                if (fonti.size() == 1) {
                    const Tocco& s = *fonti.front();
                    testo = noto(s.percorso);
                    if (!testo && s.kernel) testo = File::leggiRegolare(*s.kernel, maxLetto);
                }
            } else if (nome == "sed" && x.ignote.empty()) {
                testo = testoDiSed(x.argomenti);
            } else if (!x.ignote.empty()) {
                testo = echoConValori(x);
            }
        }
        const bool gancio = std::any_of(ganci.begin(), ganci.end(), [&](const std::string& c) {
            return Percorsi::dentro(percorso, c) && percorso != c;
        });
        const CodiceDifferito::Luogo l = CodiceDifferito::luogo(percorso, testo ? &*testo : nullptr);
        if (l == CodiceDifferito::Luogo::nessuno && !gancio) continue;
        aggiungi(percorso, std::move(testo), t.esecuzione);
        if (gancio) risultato.dopo.back().gancio = true;
    }
    // A write whose place is known only below a folder: into a place that runs it later, the
    // text cannot be known.
    for (const Ignoto& i : risultato.ignoti)
        if ((i.tipo == Tipo::scrivere || i.tipo == Tipo::troncare) && !i.radice.empty() &&
            CodiceDifferito::fuoriDalControllo(CodiceDifferito::luogo(i.radice, nullptr)))
            aggiungi(i.radice, std::nullopt, i.esecuzione);
}

} // namespace Effetti::Interno
