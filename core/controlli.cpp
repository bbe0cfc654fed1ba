// The check as a table: the context of an action, its effects worked out once, and the
// ordered rules that read them.
#include "controlli.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "controlli/regole.h"
#include "intrusioni.h"
#include "percorsi.h"
#include "programmi.h"
#include "registrazione.h"
#include "testo.h"
#include "testo_inerte.h"
#include "tocchi.h"

namespace Controlli {

// ---- Context ------------------------------------------------------------------------------

const std::vector<CartellaProtetta>& Contesto::cartelle() const {
    if (!cartelle_) cartelle_ = CartelleProtette::elencoInCache();
    return *cartelle_;
}

const std::map<std::string, double>& Contesto::permessi() const {
    if (!permessi_) permessi_ = CartelleProtette::permessi(adesso);
    return *permessi_;
}

const std::vector<std::string>& Contesto::luoghi() const {
    if (!luoghi_) luoghi_ = Autotutela::luoghi();
    return *luoghi_;
}

const std::vector<Autotutela::Configurazione>& Contesto::configurazioni() const {
    if (!configurazioni_) configurazioni_ = Autotutela::configurazioni();
    return *configurazioni_;
}

const std::vector<std::string>& Contesto::avvio() const {
    if (!avvio_) avvio_ = Autotutela::conReale(ArrestoApp::voceAvvio());
    return *avvio_;
}

const ArrestoApp::Bersaglio& Contesto::app() const {
    if (!app_) app_ = ArrestoApp::bersaglio();
    return *app_;
}

const std::string& Contesto::programma() const {
    if (!programma_) programma_ = Percorsi::reale("/proc/self/exe");
    return *programma_;
}

// ---- The table ----------------------------------------------------------------------------

std::span<const Voce> tabella() {
    using namespace Regole;
    // The order is the priority: Sentora's guard of itself, then the rules file, the deletions,
    // code nobody can read, the tool's paths, files with keys, the protected folders.
    static const std::vector<Voce> voci = {
        {"verbi di sentora", verbiDiSentora, {Autotutela::motivoComando}},
        {"configurazione degli agenti", configurazioneAgenti, {Autotutela::motivoCollegamenti}},
        {"interruttore degli hook", interruttoreHook, {Autotutela::motivoCollegamenti}},
        {"arresto dell'app", arrestoApp, {ArrestoApp::motivo}},
        {"intrusioni", intrusioni, {Intrusioni::motivoInput, Intrusioni::motivoProcessi}},
        // The autostart entry before Sentora's other files: its own reason says what is lost.
        {"avvio dell'app", avvioApp, {"modifica dell'avvio di Sentora"}},
        {"file di sentora", fileDiSentora, {Autotutela::motivoDati}},
        {"chiave della rete", chiaveRete, {Autotutela::motivoDati}},
        {"collegamenti degli agenti", collegamentiAgenti, {Autotutela::motivoCollegamenti}},
        {"scritture ignote vicine", ignotiVicini, {Autotutela::motivoDati}},
        {"variabili per le sessioni", variabiliSessioni, {Autotutela::motivoDati}},
        {"git", git, {}},
        {"blocco", blocco, {}},
        {"cancellazioni", cancellazioni,
         {Controllo::motivoFuori, Controllo::motivoProgetto, Controllo::motivoNonVerificabile}},
        {"troncamenti", troncamenti, {Controllo::motivoFuori}},
        {"codice non verificabile", codiceNonVerificabile, {Controllo::motivoComandoIgnoto}},
        // judged by the rules above, each row giving its own reason
        {"codice differito", codiceDifferito, {}},
        {"percorso troppo lungo", percorsoTroppoLungo, {Controllo::motivoNonVerificabile}},
        {"chiavi", chiavi, {Controllo::regolaChiavi}},
        {"cartelle protette", cartelleProtette,
         {"cartella protetta: ", "protected folder: ", Controllo::motivoNonVerificabile, Controllo::motivoComandoIgnoto}},
    };
    return voci;
}

const Voce* voceDelMotivo(const std::string& motivo) {
    for (const Voce& v : tabella())
        for (const std::string& m : v.motivi)
            if (motivo == m || (Testo::finisceCon(m, ": ") && Testo::iniziaCon(motivo, m))) return &v;
    // A reason no rule of Sentora's own gives is a block rule's description.
    for (const Voce& v : tabella())
        if (v.motivi.empty()) return &v;
    return nullptr;
}

Giudizio giudica(const Effetti::Effetti& effetti, const Contesto& contesto) {
    for (const Voce& v : tabella())
        if (v.regola)
            if (auto r = v.regola(effetti, contesto)) {
                // Data lost in protected folders is a protected-folder question too: the user may open
                // those folders for ten minutes, as for any other action there.
                if (r->cartelle.empty() && (v.regola == Regole::cancellazioni || v.regola == Regole::troncamenti))
                    r->cartelle = Regole::cartelleChiuse(effetti, contesto);
                // The request shows the action as the agent gave it, whatever the rule filled in.
                if (r->comando.empty()) r->comando = contesto.testo;
                return {&v, std::move(r)};
            }
    return {};
}

// ---- Context and effects of an action -----------------------------------------------------

Contesto contesto(const Azione& azione, Orologio::Istante adesso) {
    Contesto c;
    c.strumento = azione.strumento;
    c.cwd = Controllo::cartellaDiLavoro(azione);
    c.radice = Controllo::radice(c.cwd);
    c.adesso = adesso;
    // A shell command is judged as the shell reads it, whatever its first line says: only the
    // patch tools' input is a patch.
    Registrazione::Estratto estratto = Registrazione::estrai(azione.input, Registrazione::strumentoPatch(azione.strumento));
    c.file = Controllo::fileDaControllare(azione, estratto, c.cwd, c.troppoLungo);
    c.cancellati = std::move(estratto.cancellati);
    c.spostati = std::move(estratto.spostati);
    if (estratto.comando && !estratto.comando->empty()) {
        c.comando = estratto.comando;
        c.mascherato = *estratto.comando; // leggi() masks it from the tree
    }
    c.testo = c.comando ? *c.comando : azione.strumento + " " + Testo::unisci(estratto.file, " ");
    c.blocco = Controllo::regole();
    return c;
}

namespace {

Effetti::Tipo tipoDelGesto(CartelleProtette::Gesto g) {
    switch (g) {
    case CartelleProtette::Gesto::leggere: return Effetti::Tipo::leggere;
    case CartelleProtette::Gesto::cancellare: return Effetti::Tipo::cancellare;
    case CartelleProtette::Gesto::modificare: break;
    }
    return Effetti::Tipo::scrivere;
}

// The tool's own files as touches of run -1: each path a word may stand for (a glob's matches,
// the folder before it), in written and kernel form.
void tocchiDelloStrumento(Effetti::Effetti& e, const Contesto& c) {
    const Effetti::Tipo tipo = tipoDelGesto(CartelleProtette::gestoDelloStrumento(c.strumento));
    for (const std::string& f : c.file) {
        const bool via = std::find(c.cancellati.begin(), c.cancellati.end(), f) != c.cancellati.end() ||
                         std::find(c.spostati.begin(), c.spostati.end(), f) != c.spostati.end();
        const std::optional<std::string> grezzo = Tocchi::conPuntiPunti(f, c.cwd);
        for (std::string& p : CartelleProtette::espandiTutti(f, c.cwd)) {
            Effetti::Tocco t;
            t.scritto = f;
            t.kernel = Tocchi::risolvi(grezzo ? *grezzo : p, c.cwd);
            t.percorso = std::move(p);
            t.tipo = via ? Effetti::Tipo::cancellare : tipo;
            e.tocchi.push_back(std::move(t));
        }
    }
}

// An argument that masking took for inert text (a commit message, what echo prints): it is in
// the command as written and nowhere in the masked one. An argument made by expansion is in
// neither and stays.
bool inerte(const std::string& argomento, const Contesto& c) {
    return argomento.size() > 1 && c.comando->find(argomento) != std::string::npos &&
           c.mascherato.find(argomento) == std::string::npos;
}

// Each run's normal and canonical forms, distinct, one per line, inert arguments masked as in
// the command: one more pass of each block rule, never one per run.
std::string forme(const Effetti::Effetti& e, const Contesto& c) {
    std::string r;
    std::unordered_set<std::string> visti;
    // The canonical form depends on the words alone: a long line runs the same few commands
    // again and again, each read by the catalogue once.
    std::unordered_set<std::string> paroleViste;
    // Each distinct argument is looked for in the two texts once: a long line says the same
    // words again and again, and a search runs over the whole text.
    std::unordered_map<std::string, bool> inerti;
    auto eInerte = [&](const std::string& a) {
        auto it = inerti.find(a);
        if (it == inerti.end()) it = inerti.emplace(a, inerte(a, c)).first;
        return it->second;
    };
    const bool mascherato = c.comando && c.mascherato != *c.comando;
    for (const Effetti::Esecuzione& x : e.esecuzioni) {
        std::string normale = x.normale;
        std::vector<std::string> argomenti;
        if (mascherato) {
            argomenti = x.argomenti;
            for (std::string& a : argomenti)
                if (eInerte(a)) {
                    for (size_t i = normale.find(a); i != std::string::npos; i = normale.find(a, i + 1))
                        normale.replace(i, a.size(), TestoInerte::segnaposto);
                    a = TestoInerte::segnaposto;
                }
        }
        if (!normale.empty() && visti.insert(normale).second) (r += normale) += '\n';
        if (x.come == Effetti::Come::ignoto || x.nome.empty()) continue;
        const std::vector<std::string>& parole = mascherato ? argomenti : x.argomenti;
        std::string chiave;
        for (const std::string& p : parole) ((chiave += std::to_string(p.size())) += ':') += p;
        if (!paroleViste.insert(std::move(chiave)).second) continue;
        std::string canonica = Programmi::canonica(parole);
        if (!canonica.empty() && visti.insert(canonica).second) (r += canonica) += '\n';
    }
    return r;
}

} // namespace

Lettura leggi(const Azione& azione, Orologio::Istante adesso) {
    Lettura l{nullptr, contesto(azione, adesso), {}};
    Contesto& c = l.contesto;
    // A patch is no shell text: its files are the tool's.
    if (c.comando && !Registrazione::strumentoPatch(azione.strumento)) {
        l.albero = std::make_unique<Sintassi::Albero>(Sintassi::leggi(*c.comando));
        c.mascherato = TestoInerte::mascheraDaAlbero(*l.albero);
        l.effetti = Effetti::valuta(*l.albero, c.cwd);
        c.albero = l.albero.get();
        if (const Sintassi::Illeggibile* resto = l.albero->illeggibile())
            c.resto = std::string(l.albero->testo().substr(resto->posto.da));
    } else if (c.comando) {
        c.mascherato = TestoInerte::maschera(*c.comando);
    }
    tocchiDelloStrumento(l.effetti, c);
    Regole::dopoDelloStrumento(azione, c, l.effetti);
    c.forme = forme(l.effetti, c);
    return l;
}

std::optional<Rischio> valuta(const Azione& azione, Orologio::Istante adesso) {
    return Controllo::perOgniComando(azione, [adesso](const Azione& una) {
        const Lettura l = leggi(una, adesso);
        return giudica(l.effetti, l.contesto).rischio;
    });
}

std::optional<Rischio> valuta(const std::string& comando, const std::string& cwd) {
    Azione azione;
    azione.strumento = "Bash";
    azione.input = Json{{"command", comando}};
    azione.cwd = cwd;
    return valuta(azione, std::chrono::system_clock::now());
}

} // namespace Controlli
