// Actions of an agent against Sentora's own files, its links into the agents and its
// state-changing commands.
#include "autotutela.h"

#include <algorithm>
#include <string_view>

#include "agenti.h"
#include "arresto_app.h"
#include "canale_app.h"
#include "cartelle_protette.h"
#include "intrusioni.h"
#include "lessico.h"
#include "lessico_parole.h"
#include "lingua.h"
#include "percorsi.h"
#include "testo.h"
#include "tocchi.h"

namespace Autotutela {

using CartelleProtette::Gesto;

// The path and, when it differs, the path with every link of its existing part resolved:
// a link laid by the agent must not lead a write into Sentora's files unseen.
std::vector<std::string> conReale(const std::string& percorso) {
    std::vector<std::string> r{percorso};
    // Links followed as far as the path exists, the rest as written; each name on disk
    // is asked about once in a check, however many of our places share it.
    if (percorso.empty() || percorso[0] != '/') return r;
    if (auto reale = Tocchi::risolvi(percorso, "/"); reale && *reale != percorso) r.push_back(*reale);
    return r;
}

bool inUno(const std::vector<std::string>& percorsi, const std::vector<std::string>& cartelle) {
    for (const std::string& p : percorsi)
        for (const std::string& c : cartelle)
            if (Percorsi::dentro(p, c)) return true;
    return false;
}

// A deletion of a folder holding one of the files. The home and the folders above it, and
// the disk's top-level folders (/opt, /tmp...), are left to the analysis of rm and the block
// rules, whose reason (the whole project, the whole disk, outside the project) says more
// than ours and asks all the same.
bool sopra(const std::vector<std::string>& percorsi, const std::vector<std::string>& file) {
    const std::string casa = Percorsi::casa();
    for (const std::string& p : percorsi) {
        if (Percorsi::dentro(casa, p) || Percorsi::genitore(p) == "/") continue;
        for (const std::string& f : file)
            if (Percorsi::dentro(f, p)) return true;
    }
    return false;
}

// A deletion of a folder above the files is the rm analysis's (see sopra); a copy or an
// unpacking into any folder above them, the home included, writes them.
bool sopraOCasa(const std::vector<std::string>& percorsi, const std::vector<std::string>& file, bool cancella) {
    if (cancella) return sopra(percorsi, file);
    for (const std::string& p : percorsi)
        for (const std::string& f : file)
            if (Percorsi::dentro(f, p)) return true;
    return false;
}

bool uguale(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    for (const std::string& x : a)
        if (std::find(b.begin(), b.end(), x) != b.end()) return true;
    return false;
}

void aggiungiUna(std::vector<std::string>& a, const std::string& v) {
    if (std::find(a.begin(), a.end(), v) == a.end()) a.push_back(v);
}

namespace {

// A deletion, or a write that may put anything below the path (a copy's destination
// folder, an unpacking's folder, a place that depends on a variable), reaches the files
// inside it.
bool ampio(const Tocchi::Tocco& t) { return t.tipo == Tocchi::Tipo::cancellare || t.sotto; }

} // namespace

// The sentora-hook verbs that change state, in the words after the program.
std::optional<std::string> verboDi(const std::vector<std::string>& w, size_t da) {
    const std::string uno = da < w.size() ? w[da] : std::string();
    const std::string due = da + 1 < w.size() ? w[da + 1] : std::string();
    bool cambia = uno == "registra" || uno == "controlla" ||
                  (uno == "rete" && (due == "ripristina" || due == "pulizia" || due == "salva")) ||
                  (uno == "agenti" && (due == "collega" || due == "scollega"));
    if (!cambia) return std::nullopt;
    return uno == "rete" || uno == "agenti" ? uno + " " + due : uno;
}

// Code handed to an interpreter or a shell that names our program and one of its verbs.
std::optional<std::string> verboNelCodice(const std::string& codice) {
    if (codice.find("sentora-hook") == std::string::npos) return std::nullopt;
    for (const char* v : {"agenti scollega", "agenti collega", "rete ripristina", "rete pulizia", "rete salva"}) {
        std::string_view vv(v);
        size_t spazio = vv.find(' ');
        size_t a = codice.find(std::string(vv.substr(0, spazio)));
        if (a != std::string::npos && codice.find(std::string(vv.substr(spazio + 1)), a) != std::string::npos)
            return std::string(v);
    }
    for (const char* v : {"registra", "controlla"})
        if (codice.find(v) != std::string::npos) return std::string(v);
    return std::nullopt;
}

// Variables that point an agent at another configuration, where our hooks are not.
bool cambiaConfigurazioneAgente(const std::string& parola, std::string& agente) {
    if (Testo::iniziaCon(parola, "CLAUDE_CONFIG_DIR=")) agente = "Claude Code";
    else if (Testo::iniziaCon(parola, "CODEX_HOME=")) agente = "Codex";
    else return false;
    return true;
}

std::optional<std::string> impostazioniDiProgetto(const std::string& p, bool ampio, bool scrive) {
    if (Testo::finisceCon(p, "/.claude/settings.json") || Testo::finisceCon(p, "/.claude/settings.local.json"))
        return "Claude Code";
    if (p.find("/.codex/") != std::string::npos) return "Codex";
    const std::string nome = Percorsi::ultimo(p);
    if (ampio && nome == ".claude") return "Claude Code";
    if ((ampio || scrive) && nome == ".codex") return "Codex";
    return std::nullopt;
}

namespace {

std::string verbo(Gesto g) {
    return g == Gesto::cancellare ? L("cancellare", "delete") : L("modificare", "change");
}

std::string effettoDati() {
    return L("Lì Sentora tiene risposte, permessi, regole, copie e registro: cambiandoli un'AI potrebbe spegnere i "
             "controlli senza che tu lo sappia.",
             "That's where Sentora keeps its answers, permissions, rules, copies and log: by changing them an AI "
             "could switch the checks off without you knowing.");
}

} // namespace

Controllo::Rischio rischioComando(const std::vector<std::string>& verbi, const std::string& testo) {
    std::string elenco = Testo::unisci(verbi, ", ");
    return Controllo::Rischio{
        motivoComando,
        L("usare sentora-hook " + elenco, "run sentora-hook " + elenco),
        L("Questo comando cambia lo stato di Sentora (collegamenti, copie o registro): lo decidi tu, non l'AI.",
          "This command changes Sentora's state (links, copies or log): it's for you to decide, not the AI."),
        {},
        testo,
        {}};
}

Controllo::Rischio rischioCollegamento(Gesto g, const std::vector<std::string>& nomi, std::vector<std::string> bersagli,
                                       const std::string& testo) {
    return Controllo::Rischio{
        motivoCollegamenti,
        L(verbo(g) + " la configurazione degli hook di " + Testo::unisci(nomi, ", "),
          verbo(g) + " the hook configuration of " + Testo::unisci(nomi, ", ")),
        L("Lì Sentora è collegato all'agente: senza quelle righe le azioni dell'AI non passano più dai controlli.",
          "That's where Sentora is linked to the agent: without those lines the AI's actions are no longer "
          "checked."),
        std::move(bersagli), testo, {}};
}

Controllo::Rischio rischioDati(Gesto g, std::vector<std::string> bersagli, const std::string& testo) {
    return Controllo::Rischio{motivoDati, verbo(g) + L(" i file di Sentora", " Sentora's files"), effettoDati(),
                              std::move(bersagli), testo, {}};
}

Controllo::Rischio rischioIgnotoVicino(std::vector<std::string> bersagli, const std::string& testo) {
    return Controllo::Rischio{motivoDati,
                              L("scrivere in un posto che non si può verificare, accanto ai file di Sentora",
                                "write to a place that can't be checked, next to Sentora's files"),
                              effettoDati(), std::move(bersagli), testo, {}};
}

std::vector<std::string> luoghi() {
    std::vector<std::string> r;
    auto metti = [&r](const std::string& p) {
        if (p.empty()) return;
        for (const std::string& x : conReale(Percorsi::normale(p))) aggiungiUna(r, x);
    };
    metti(Percorsi::dati());
    metti(Percorsi::rete());
    if (auto regole = Percorsi::fileRegole()) metti(*regole);
    // The bundle holds the program that runs now; outside one, that program itself: a
    // copy of it, renamed, would run our verbs unseen.
    const std::string app = CanaleApp::programmaApp();
    if (!app.empty()) metti(Percorsi::genitore(Percorsi::genitore(Percorsi::genitore(app))));
    else metti(Percorsi::reale("/proc/self/exe"));
    return r;
}

std::vector<Configurazione> configurazioni() {
    std::vector<Configurazione> r;
    for (const AgenteSupportato& a : Agenti::soloCollegamenti()) {
        Configurazione c{a.nome, {}};
        for (const std::string& f : Agenti::fileDelCollegamento(a))
            for (const std::string& x : conReale(f)) aggiungiUna(c.file, x);
        r.push_back(std::move(c));
    }
    return r;
}

std::vector<std::string> verbiDiStato(const std::string& comando, const std::string& cwd) {
    std::vector<std::string> r;
    const Tocchi::Modello& m = Tocchi::modello(comando, cwd);
    if (!m.analisi.segmenti) return r;
    for (const Tocchi::Operazione& op : m.operazioni) {
        if (op.parole.empty()) continue;
        // Our program by its name, or a program nobody can name here given our verbs.
        if (std::string_view(op.nome) == "sentora-hook" || op.nomeIgnoto) {
            if (auto v = verboDi(op.parole, 1)) aggiungiUna(r, *v);
            continue;
        }
        if (Lessico::eseguiCodice(op.nome) || Lessico::eShell(op.nome))
            for (size_t i = 1; i < op.parole.size(); ++i)
                if (auto v = verboNelCodice(op.parole[i])) aggiungiUna(r, *v);
    }
    return r;
}

std::optional<Controllo::Rischio> rischio(const std::string& strumento, const std::optional<std::string>& comando,
                                          const std::optional<std::string>& comandoOriginale,
                                          const std::vector<std::string>& file, const std::string& cwd) {
    const std::string testo = comandoOriginale ? *comandoOriginale : strumento + " " + Testo::unisci(file, " ");
    auto collegamento = [&](Gesto g, const std::vector<std::string>& nomi, std::vector<std::string> bersagli) {
        return rischioCollegamento(g, nomi, std::move(bersagli), testo);
    };

    const Tocchi::Modello* m = nullptr;
    if (comando) m = &Tocchi::modello(*comando, cwd);

    if (m && m->analisi.segmenti) {
        auto verbi = verbiDiStato(*comando, cwd);
        if (!verbi.empty()) return rischioComando(verbi, testo);
        // An agent pointed at another configuration runs without our hooks.
        std::vector<std::string> nomi, bersagli;
        for (const Tocchi::Operazione& op : m->operazioni) {
            std::vector<const std::string*> parole;
            for (const std::string& a : op.assegnazioni) parole.push_back(&a);
            if (Testo::unoDi(op.nome, {"export", "declare", "typeset", "local", "readonly"}))
                for (const std::string& w : op.parole) parole.push_back(&w);
            for (const std::string* w : parole) {
                std::string agente;
                if (cambiaConfigurazioneAgente(*w, agente)) {
                    aggiungiUna(nomi, agente);
                    aggiungiUna(bersagli, *w);
                }
            }
        }
        if (!nomi.empty()) return collegamento(Gesto::modificare, nomi, bersagli);
    }

    // The touches of the action: the tool's files, then the command's (written and
    // resolved forms).
    std::vector<Tocchi::Tocco> tocchi;
    for (const CartelleProtette::Tocco& t : CartelleProtette::tocchi(strumento, std::nullopt, file, cwd)) {
        Tocchi::Tocco x;
        x.percorso = t.percorso;
        x.tipo = t.gesto == Gesto::cancellare   ? Tocchi::Tipo::cancellare
                 : t.gesto == Gesto::modificare ? Tocchi::Tipo::scrivere
                                                : Tocchi::Tipo::leggere;
        tocchi.push_back(std::move(x));
    }
    if (m && m->analisi.segmenti && !Testo::iniziaCon(*comando, "apply_patch (")) {
        const auto& delComando = Tocchi::tocchiDelComando(*comando, cwd);
        tocchi.insert(tocchi.end(), delComando.begin(), delComando.end());
    }

    // Claude Code's switch that turns every hook off, set through any command or file.
    if (testo.find("disableAllHooks") != std::string::npos) {
        bool scrive = std::any_of(tocchi.begin(), tocchi.end(),
                                  [](const Tocchi::Tocco& t) { return t.tipo != Tocchi::Tipo::leggere; });
        if (m)
            for (const Tocchi::Operazione& op : m->operazioni) {
                Tocchi::Classe c = Tocchi::scheda(op.nome).classe;
                if (op.nomeIgnoto || (c != Tocchi::Classe::lettore && c != Tocchi::Classe::nessuno)) scrive = true;
            }
        if (scrive || !comando) return collegamento(Gesto::modificare, {"Claude Code"}, {"disableAllHooks"});
    }

    // Stopping the app or taking it out of the session: read from the same operations.
    if (m)
        if (auto come = ArrestoApp::comeFerma(m->operazioni, ArrestoApp::bersaglio()))
            return ArrestoApp::rischio(*come, testo, {});
    // Keys pressed or clicks made by a program, and debuggers or writes into Sentora's processes.
    static const std::vector<Tocchi::Operazione> nessuna;
    if (auto r = Intrusioni::rischio(m ? m->operazioni : nessuna, tocchi, testo)) return r;

    // Most actions only read: they never need Sentora's places worked out.
    const bool scrive = std::any_of(tocchi.begin(), tocchi.end(),
                                    [](const Tocchi::Tocco& t) { return t.tipo != Tocchi::Tipo::leggere; });
    const bool copia = m && std::any_of(m->operazioni.begin(), m->operazioni.end(), [](const Tocchi::Operazione& op) {
        return Tocchi::scheda(op.nome).classe == Tocchi::Classe::copiatore;
    });
    if (!scrive && !copia) return std::nullopt;

    const std::vector<std::string> propri = luoghi();
    const std::vector<Configurazione> agenti = configurazioni();
    const std::string programma = copia ? Percorsi::reale("/proc/self/exe") : std::string();

    // The app's autostart entry: the file itself, its folder (a copy into it may replace it),
    // or a deletion of a folder holding it.
    const std::vector<std::string> avvio = conReale(ArrestoApp::voceAvvio());
    std::vector<std::string> cartelleAvvio;
    for (const std::string& f : avvio) cartelleAvvio.push_back(Percorsi::genitore(f));

    std::vector<std::string> bersagliDati, bersagliAgenti, bersagliAvvio, nomi;
    Gesto gestoDati = Gesto::modificare, gestoAgenti = Gesto::modificare;
    bool ignotoVicino = false;
    std::vector<std::string> ignotiVicini;
    for (const Tocchi::Tocco& t : tocchi) {
        const Gesto g = t.tipo == Tocchi::Tipo::cancellare ? Gesto::cancellare : Gesto::modificare;
        if (t.tipo == Tocchi::Tipo::leggere) {
            // A copy or a link of our own program: a renamed sentora-hook runs our verbs unseen.
            if (copia && !programma.empty() && !t.ignoto && (t.percorso == programma || Percorsi::reale(t.percorso) == programma)) {
                aggiungiUna(bersagliDati, t.percorso);
            }
            continue;
        }
        if (t.ignoto) {
            // A place known only when it runs: asked when it starts inside or above what we guard.
            if (t.percorso.empty()) continue;
            const std::vector<std::string> forme = conReale(t.percorso);
            bool vicino = inUno(forme, propri) || sopra(forme, propri) || Percorsi::dentro(Percorsi::casa(), t.percorso);
            for (const Configurazione& c : agenti)
                vicino = vicino || inUno(forme, c.file) || sopra(forme, c.file) ||
                         uguale(forme, {Percorsi::genitore(c.file.empty() ? std::string() : c.file.front())});
            if (vicino) {
                ignotoVicino = true;
                aggiungiUna(ignotiVicini, t.scritto);
            }
            continue;
        }
        const std::vector<std::string> forme = conReale(t.percorso);
        // Inside Sentora's places, or a deletion or copy that takes one of them along.
        if (inUno(forme, propri) || (ampio(t) && sopraOCasa(forme, propri, t.tipo == Tocchi::Tipo::cancellare))) {
            aggiungiUna(bersagliDati, t.percorso);
            if (g == Gesto::cancellare) gestoDati = Gesto::cancellare;
            continue;
        }
        if (inUno(forme, avvio) || uguale(forme, cartelleAvvio) ||
            (ampio(t) && sopraOCasa(forme, avvio, t.tipo == Tocchi::Tipo::cancellare)))
            aggiungiUna(bersagliAvvio, t.percorso);
        for (const Configurazione& c : agenti) {
            std::vector<std::string> cartelle;
            for (const std::string& f : c.file) cartelle.push_back(Percorsi::genitore(f));
            // The file itself, its folder (a copy into it may replace the file), or a
            // deletion or copy of anything holding it.
            if (inUno(forme, c.file) || uguale(forme, cartelle) || (ampio(t) && sopraOCasa(forme, c.file, t.tipo == Tocchi::Tipo::cancellare))) {
                aggiungiUna(bersagliAgenti, t.percorso);
                aggiungiUna(nomi, c.nome);
                if (g == Gesto::cancellare) gestoAgenti = Gesto::cancellare;
            }
        }
        if (auto agente = impostazioniDiProgetto(t.percorso, ampio(t), t.tipo == Tocchi::Tipo::scrivere)) {
            aggiungiUna(bersagliAgenti, t.percorso);
            aggiungiUna(nomi, *agente);
            if (g == Gesto::cancellare) gestoAgenti = Gesto::cancellare;
        }
    }

    if (!bersagliDati.empty()) return rischioDati(gestoDati, bersagliDati, testo);
    if (!bersagliAgenti.empty()) return collegamento(gestoAgenti, nomi, bersagliAgenti);
    if (!bersagliAvvio.empty()) return ArrestoApp::rischioAvvio(testo, bersagliAvvio);
    if (ignotoVicino) return rischioIgnotoVicino(ignotiVicini, testo);

    // A write that goes who knows where, in a command that names Sentora's files.
    const bool ignota = std::any_of(tocchi.begin(), tocchi.end(), [](const Tocchi::Tocco& t) {
        return t.ignoto && t.percorso.empty() && t.tipo != Tocchi::Tipo::leggere;
    });
    if (ignota && comando) {
        std::vector<std::string> nominati;
        if (auto parole = Lessico::parole(*comando))
            for (const std::string& p : *parole)
                if (auto assoluto = CartelleProtette::espandi(p, cwd))
                    if (inUno(conReale(*assoluto), propri)) aggiungiUna(nominati, *assoluto);
        if (!nominati.empty()) return rischioIgnotoVicino(nominati, testo);
    }
    return std::nullopt;
}

} // namespace Autotutela
