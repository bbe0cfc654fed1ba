// Which files an action is about to change, and which of them the safety net copies.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <set>

#include "agenti.h"
#include "espressione.h"
#include "lessico.h"
#include "corrispondenze.h"
#include "percorsi.h"
#include "registrazione.h"
#include "rete_interno.h"
#include "rete_sicurezza.h"
#include "testo.h"
#include "testo_inerte.h"
#include "tocchi.h"

namespace ReteSicurezza {
namespace {

const std::set<std::string>& strumentiModifica() {
    static const std::set<std::string> nomi = {"Edit",         "Write",      "MultiEdit",
                                               "NotebookEdit", "StrReplace", "Delete"};
    return nomi;
}

const Espressione* campoFile() {
    static const std::optional<Espressione> e =
        Espressione::compila("(path|file)", {.maiuscoleMinuscole = true});
    return e ? &*e : nullptr;
}

const Espressione* intestazionePatch() {
    static const std::optional<Espressione> e =
        Espressione::compila(R"(^[ \t]*\*\*\* (Update|Delete|Move)(?: File| to): (.+)$)", {.multiriga = true});
    return e ? &*e : nullptr;
}

const Espressione* segreti() {
    static const std::optional<Espressione> e = Espressione::compila(
        R"(^\.env|^sftp-config\.json$|credentials|^auth\.json$|^id_(rsa|ed25519|ecdsa)|\.(pem|key|p12|pfx)$|secret)",
        {.maiuscoleMinuscole = true});
    return e ? &*e : nullptr;
}

// A raw target before resolution. Only shell words are globbed and only they can depend
// on the shell ("$", "`"): a file tool's path is a literal name.
struct Grezzo {
    std::string testo;
    std::string parola;
    bool daShell = false;
};

// A redirection word as the lexer leaves it: the operator alone (">", "2>", "&>", ">|",
// ">>", "<", "<<") or stuck to its file (">f", "2>f"), or a duplication ("2>&1").
struct Redirezione {
    bool sovrascrive = false;         // the file is truncated: a target
    bool prendeSeguente = false;      // the file is the next word
    std::optional<std::string> file;  // the file stuck to the operator
};

bool soloCifreOTrattino(const std::string& t) {
    if (t == "-") return true;
    return !t.empty() && std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<Redirezione> redirezione(const std::string& parola) {
    size_t i = 0;
    while (i < parola.size() && std::isdigit(static_cast<unsigned char>(parola[i]))) ++i;
    // Most words are no redirection: nothing of them needs copying.
    if (i >= parola.size() || (parola[i] != '>' && parola[i] != '<' && parola[i] != '&')) return std::nullopt;
    std::string r = parola.substr(i);
    if (i == 0 && Testo::iniziaCon(r, "&>")) r = r.substr(1); // &> and &>>: both streams
    Redirezione x;
    std::string resto;
    if (Testo::iniziaCon(r, ">>")) {
        resto = r.substr(2); // appending keeps what was there
    } else if (Testo::iniziaCon(r, ">|")) {
        x.sovrascrive = true;
        resto = r.substr(2);
    } else if (Testo::iniziaCon(r, ">&")) {
        resto = r.substr(2);
        if (soloCifreOTrattino(resto)) return Redirezione{}; // a duplication: no file
        x.sovrascrive = true;                                 // ">& f" writes both streams to f
    } else if (Testo::iniziaCon(r, ">")) {
        x.sovrascrive = true;
        resto = r.substr(1);
    } else if (Testo::iniziaCon(r, "<")) {
        size_t n = 1;
        while (n < r.size() && n < 3 && (r[n] == '<' || r[n] == '>' || r[n] == '-')) ++n;
        if (n < r.size() && r[n] == '&') return Redirezione{};
        resto = r.substr(n);
    } else {
        return std::nullopt;
    }
    if (resto.empty()) x.prendeSeguente = true;
    else x.file = resto;
    return x;
}

struct Candidato {
    std::string percorso;
    std::string parola;
    bool dipendeDallaShell = false;
};

std::vector<Candidato> candidatiDaComando(const std::string& comando, const std::string& cwd) {
    std::vector<Candidato> r;
    // The simple commands of the masked command: inert text (messages, printed text) names
    // no file. A check that read the same text kept its analysis; otherwise only the
    // commands are read, none of the touches the check's model works out from them.
    const std::string mascherato = TestoInerte::maschera(comando);
    std::optional<Lessico::Analisi> propria;
    const Lessico::Analisi* analisi = Tocchi::analisiRicordata(mascherato, cwd);
    if (!analisi) analisi = &propria.emplace(Lessico::analizzaDaTenere(mascherato, cwd));
    if (!analisi->segmenti) return r;
    for (const Lessico::Segmento& s : *analisi->segmenti) {
        std::vector<std::string> redirezioni;
        std::vector<const std::string*> semplici; // words of the segment, not copied
        const auto& p = s.parole;
        semplici.reserve(p.size());
        for (size_t i = 0; i < p.size(); ++i) {
            auto r = redirezione(p[i]);
            if (!r) {
                semplici.push_back(&p[i]);
                continue;
            }
            std::optional<std::string> file = r->file;
            if (r->prendeSeguente && i + 1 < p.size()) {
                // ">& 2" is a duplication spelled in two words.
                if (!(p[i] == ">&" && soloCifreOTrattino(p[i + 1]))) file = p[i + 1];
                ++i;
            }
            if (r->sovrascrive && file) redirezioni.push_back(*file);
        }
        std::optional<size_t> comandoAt;
        for (size_t i = 0; i < semplici.size(); ++i) {
            if (Lessico::assegnazione(*semplici[i]) || Testo::unoDi(*semplici[i], {"sudo", "env", "command", "nohup"}))
                continue;
            comandoAt = i;
            break;
        }
        std::vector<std::pair<std::string, std::string>> coppie;
        // A redirection truncates its file even without a command ("> f", "x &>f").
        for (const std::string& t : redirezioni) coppie.emplace_back(t, "sovrascrittura");
        const std::string_view nome = comandoAt ? Lessico::nomeProgramma(*semplici[*comandoAt]) : std::string_view();
        // Only these programs name files to save; the others' words are not looked at.
        if (comandoAt && Testo::unoDi(nome, {"rm", "unlink", "shred", "truncate", "mv", "cp", "sed", "perl", "tee", "git"})) {
            std::vector<const std::string*> opzioni, operandi;
            for (size_t i = *comandoAt + 1; i < semplici.size(); ++i)
                (Testo::iniziaCon(*semplici[i], "-") ? opzioni : operandi).push_back(semplici[i]);
            auto tutti = [&](const char* parola) {
                for (const std::string* o : operandi) coppie.emplace_back(*o, parola);
            };
            auto haOpzione = [&](auto prova) {
                for (const std::string* o : opzioni)
                    if (prova(*o)) return true;
                return false;
            };
            if (nome == "rm" || nome == "unlink" || nome == "shred" || nome == "truncate") {
                tutti("cancellazione");
            } else if (nome == "mv") {
                tutti("spostamento");
            } else if (nome == "cp") {
                if (operandi.size() >= 2) coppie.emplace_back(*operandi.back(), "sovrascrittura");
            } else if (nome == "sed" || nome == "perl") {
                if (haOpzione([](const std::string& o) {
                        return Testo::iniziaCon(o, "-i") || Testo::iniziaCon(o, "-pi");
                    }))
                    tutti("modifica");
            } else if (nome == "tee") {
                if (!haOpzione([](const std::string& o) { return o == "-a"; })) tutti("sovrascrittura");
            } else if (nome == "git") {
                if (!operandi.empty() && (*operandi[0] == "checkout" || *operandi[0] == "restore"))
                    for (size_t i = 1; i < operandi.size(); ++i)
                        coppie.emplace_back(*operandi[i], "ripristino con Git");
            }
        }
        for (auto& [parola, operazione] : coppie) {
            // An empty operand (rm "") names no file; "" joined to a folder would name it.
            if (parola.empty()) continue;
            bool shell = parola.find('$') != std::string::npos || parola.find('`') != std::string::npos;
            // The account's own home: the copies are of the user's real files.
            std::string percorso = Percorsi::espandiTilde(parola, Percorsi::casaReale());
            if (percorso[0] != '/') {
                if (!s.cartella) continue;
                percorso = *s.cartella + "/" + percorso;
            }
            r.push_back({percorso, operazione, shell});
        }
    }
    return r;
}

bool globbabile(const std::string& t) { return Testo::haUnoDi(t, "*?["); }

// The matches of an absolute pattern that can lie in the protected root: folders that
// neither lie in the root nor lead to it are never listed, and the walk is bounded.
std::vector<std::string> espandiLimitato(const std::string& modello) {
    std::string radice = Percorsi::normale(Percorsi::radiceProtetta());
    bool completo = true;
    return Percorsi::corrispondenze(modello, 20000, completo, [&](const std::string& p) {
        return radice == "/" || p == radice || Testo::iniziaCon(p, radice + "/") || Testo::iniziaCon(radice, p + "/");
    });
}

} // namespace

bool nomeSegreto(const std::string& nome) {
    const Espressione* e = segreti();
    return e && e->trovaIn(nome);
}

bool nomeEscluso(const std::string& nome) {
    static const std::set<std::string> esclusi = {".git",        "node_modules", "venv",
                                                  ".venv",       "__pycache__",  "DerivedData",
                                                  ".build",      ".next",        ".cache"};
    return esclusi.count(nome) > 0;
}

std::vector<Bersaglio> daComando(const std::string& comando, const std::string& cwd) {
    std::vector<Bersaglio> r;
    for (Candidato& c : candidatiDaComando(comando, cwd)) r.emplace_back(std::move(c.percorso), std::move(c.parola));
    return r;
}

bool Interno::cartellaDiSentora(const std::string& cartella) {
    struct stat st;
    for (const char* segno : {"/Contents/Helpers/sentora-hook", "/Contents/MacOS/Sentora"})
        if (::lstat((cartella + segno).c_str(), &st) == 0) return true;
    return false;
}

Interno::Luoghi::Luoghi() : radice_(Percorsi::normale(Percorsi::radiceProtetta())) {}

const std::vector<std::string>& Interno::Luoghi::mai() const {
    if (mai_) return *mai_;
    std::vector<std::string> m = cartelleVietate();
    std::string casa = Percorsi::casa();
    for (const char* c : {"/Library/Caches", "/.Trash", "/.cache", "/.local/share/Trash"}) m.push_back(casa + c);
    if (auto xdg = Percorsi::variabile("XDG_CACHE_HOME"); xdg && (*xdg)[0] == '/')
        m.push_back(Percorsi::normale(*xdg));
    return *(mai_ = std::move(m));
}

const std::vector<std::string>& Interno::Luoghi::agenti() const {
    if (agenti_) return *agenti_;
    // The agents' hook files are ours to change (linking keeps their backups): a card that
    // puts one back could unlink Sentora or add a hook of its own.
    std::vector<std::string> a;
    for (const AgenteSupportato& x : Agenti::tutti())
        for (const std::string& f : Agenti::fileDelCollegamento(x)) {
            a.push_back(Percorsi::normale(f));
            if (std::string r = Percorsi::reale(f); !r.empty()) a.push_back(r);
        }
    return *(agenti_ = std::move(a));
}

bool Interno::Luoghi::copiabile(const std::string& percorso) const {
    if (radice_ == "/") {
        if (percorso.size() < 2 || percorso[0] != '/') return false;
    } else if (!Testo::iniziaCon(percorso, radice_ + "/")) {
        return false;
    }
    for (const std::string& m : mai())
        if (!m.empty() && Percorsi::dentro(percorso, m)) return false;
    if (nomeSegreto(Percorsi::ultimo(percorso))) return false;
    std::string sotto = radice_ == "/" ? percorso.substr(1) : percorso.substr(radice_.size() + 1);
    for (const std::string& parte : Testo::dividi(sotto, '/'))
        if (!parte.empty() && nomeEscluso(parte)) return false;
    if (fileEscluso(percorso)) return false;
    // Sentora's programs, wherever this copy of them lives (the marks are looked for on
    // the way, so a second install or a bundle reached through a link counts too).
    for (std::string p = percorso; p.size() > 1; p = Percorsi::genitore(p))
        if (cartellaDiSentora(p)) return false;
    return true;
}

bool Interno::Luoghi::cartellaEsclusa(const std::string& cartella) const {
    const std::vector<std::string>& m = mai();
    return std::find(m.begin(), m.end(), cartella) != m.end() || cartellaDiSentora(cartella);
}

bool Interno::Luoghi::fileEscluso(const std::string& file) const {
    const std::vector<std::string>& a = agenti();
    return std::find(a.begin(), a.end(), file) != a.end();
}

namespace {

bool daProteggereIn(const std::string& percorso, const Interno::Luoghi& luoghi) {
    struct stat st;
    if (::lstat(percorso.c_str(), &st) != 0) return false; // nothing there
    return luoghi.copiabile(percorso) && !S_ISLNK(st.st_mode);
}

} // namespace

bool daProteggere(const std::string& percorso) { return daProteggereIn(percorso, Interno::Luoghi()); }

std::vector<Bersaglio> bersagli(const Azione& azione) {
    std::vector<Bersaglio> r;
    try {
        std::string inizio = azione.cwd && !azione.cwd->empty() ? *azione.cwd : Percorsi::cartellaCorrente();
        std::vector<Grezzo> grezzi;
        const Json& in = azione.input;
        if (strumentiModifica().count(azione.strumento) && in.is_object()) {
            const char* parola = azione.strumento == "Delete" ? "cancellazione" : "modifica";
            const Espressione* campo = campoFile();
            for (auto it = in.begin(); it != in.end(); ++it) {
                if (!campo || !campo->trovaIn(it.key()) || !it->is_string()) continue;
                const std::string& v = it->get_ref<const std::string&>();
                if (v.empty() || Testo::contaCaratteri(v) > 999) continue;
                grezzi.push_back({v, parola, false});
            }
        }
        std::string comando;
        if (in.is_object()) {
            auto c = in.find("command");
            if (c != in.end() && c->is_string()) {
                comando = c->get<std::string>();
            } else if (c != in.end() && c->is_array()) {
                std::vector<std::string> parti;
                bool testi = true;
                for (const Json& x : *c) {
                    if (!x.is_string()) { testi = false; break; }
                    parti.push_back(x.get<std::string>());
                }
                if (testi) comando = Lessico::comeComando(parti);
            }
        }
        if (!comando.empty()) {
            if (Registrazione::strumentoPatch(azione.strumento) &&
                Testo::iniziaCon(Testo::rifila(comando), "*** Begin Patch")) {
                if (const Espressione* patch = intestazionePatch())
                    for (const auto& m : patch->tutte(comando)) {
                        if (m.gruppi.size() < 3 || !m.gruppi[1] || !m.gruppi[2]) continue;
                        std::string p = Testo::rifila(*m.gruppi[2]);
                        if (p.empty()) continue;
                        grezzi.push_back({p, *m.gruppi[1] == "Delete" ? "cancellazione" : "modifica", false});
                    }
            } else {
                for (Candidato& c : candidatiDaComando(comando, inizio)) {
                    if (c.dipendeDallaShell) continue;
                    grezzi.push_back({std::move(c.percorso), std::move(c.parola), true});
                }
            }
        }

        std::set<std::string> presi;
        const Interno::Luoghi luoghi;
        for (const Grezzo& g : grezzi) {
            std::string assoluto = Percorsi::assoluto(g.testo, inizio);
            std::vector<std::string> candidati;
            if (g.daShell && globbabile(g.testo)) candidati = espandiLimitato(assoluto);
            else candidati.push_back(assoluto);
            for (const std::string& c : candidati) {
                std::string n = Percorsi::normale(c);
                if (presi.count(n)) continue;
                if (!daProteggereIn(n, luoghi)) continue;
                presi.insert(n);
                r.emplace_back(n, g.parola);
            }
        }
    } catch (...) {
        // A malformed input never stops the agent: fewer copies, not an error.
    }
    return r;
}

} // namespace ReteSicurezza
