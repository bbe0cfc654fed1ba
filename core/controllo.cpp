// The pre-tool-use check: rules file, the order of the checks, the decision records,
// the agents' answers and the structure note of Grok Build's input.
#include <algorithm>
#include <string_view>
#include <unordered_set>
#include <climits>
#include <sys/stat.h>
#include <unistd.h>

#include "agenti.h"
#include "autotutela.h"
#include "cartelle_protette.h"
#include "controllo.h"
#include "controlli.h"
#include "controlli/regole.h"
#include "lessico.h"
#include "lingua.h"
#include "percorsi.h"
#include "programmi.h"
#include "registrazione.h"
#include "regole_compilate.h"
#include "rete_sicurezza.h"
#include "testo.h"
#include "testo_inerte.h"
#include "tocchi.h"

namespace Controllo {

namespace {

// Builds on the log's own record of the action. The "skill" key appears only when the run is a
// skill event, so its absence means an ordinary tool use. esegui adds "permesso" itself to the
// record of a permitted action.
Json decisione(const std::string& agente, const Azione& azione, const std::string& esito,
               const std::string& motivo, const std::optional<std::string>& skill) {
    Json riga = Registrazione::record(agente, azione);
    riga["evento"] = "PreToolUse";
    riga["esito"] = esito;
    riga["motivo"] = motivo;
    if (skill) riga["skill"] = *skill;
    return riga;
}

// Grok Build's input must never break the note's one-line format.
std::string inUnaRiga(std::string s) {
    // Each line break character becomes a space of its own, so the length stays the same and
    // "a\r\nb" ends up with two spaces. regole() also relies on this for its notes on skipped
    // rules.
    for (char& c : s)
        if (c == '\n' || c == '\r') c = ' ';
    return s;
}

} // namespace


std::string cartellaDiLavoro(const Azione& azione) {
    // An empty cwd counts as a missing one: relative paths would otherwise be resolved against an
    // empty base.
    if (azione.cwd && !azione.cwd->empty()) return *azione.cwd;
    return Percorsi::cartellaCorrente();
}

std::vector<std::string> fileDaControllare(const Azione& azione, const Registrazione::Estratto& estratto,
                                           const std::string& cwd, std::optional<std::string>& troppoLungo) {
    std::vector<std::string> file = estratto.file;
    for (const std::string& l : estratto.lunghi) {
        std::string n = Percorsi::normale(Percorsi::assoluto(l, cwd));
        // The length that counts is that of the absolute, normalised path, not of the text as
        // written. PATH_MAX includes the closing null byte, so a path of exactly that many
        // characters is already too long. `troppoLungo` gets the original spelling, and with
        // several such paths the last one stays.
        if (n.size() >= PATH_MAX) troppoLungo = l;
        else file.push_back(n);
    }
    // For these two tools the pattern is added next to the paths of the extract, not in their
    // place. The object test comes first because the keys are looked up in the input right after.
    if (azione.input.is_object() && (azione.strumento == "Grep" || azione.strumento == "Glob")) {
        const char* chiave = azione.strumento == "Grep" ? "glob" : "pattern";
        if (auto modello = JSONFile::testoDi(azione.input, chiave); modello && !modello->empty()) {
            std::string base = JSONFile::testoDi(azione.input, "path").value_or(cwd);
            bool assoluto = (*modello)[0] == '/' || (*modello)[0] == '~' || Testo::iniziaCon(*modello, "$HOME");
            file.push_back(assoluto ? *modello : base + "/" + *modello);
        }
    }
    return file;
}

bool strumentoFile(const std::string& strumento) {
    // Compared exactly, upper and lower case included: a tool spelled "read" is not in the list.
    // The vector is built once, at the first call.
    static const std::vector<std::string> nomi = {"Read", "Edit",        "Write",      "MultiEdit", "NotebookEdit",
                                                  "Grep", "Glob",        "apply_patch", "StrReplace", "Delete"};
    return std::find(nomi.begin(), nomi.end(), strumento) != nomi.end();
}

Rischio percorsoTroppoLungo(const std::string& percorso, const std::string& strumento) {
    return Rischio{motivoNonVerificabile,
                   L("usare un percorso troppo lungo per essere verificato", "use a path too long to be checked"),
                   L("Il percorso è più lungo di quanto il sistema possa esaminare: non si sa dove porti.",
                     "The path is longer than the system can examine: there's no way to know where it leads."),
                   {Testo::primiCaratteri(percorso, 200) + "…"},
                   strumento,
                   {}};
}

Rischio comandoTroppoVasto(const std::string& comando) {
    // No targets are listed, since the paths were never all looked at; the command text stands in
    // for them. perOgniComando is what reaches this, when the time budget ran out before any risk
    // was found.
    return Rischio{motivoComandoIgnoto,
                   L("eseguire un comando troppo vasto da verificare in tempo",
                     "run a command too large to check in time"),
                   L("Il comando nomina così tanti percorsi che non si è fatto in tempo a guardarli tutti: "
                     "potrebbe cancellare o cambiare qualunque cosa.",
                     "The command names so many paths that there was no time to look at them all: it "
                     "could delete or change anything."),
                   {},
                   comando,
                   {}};
}

namespace {

std::vector<RegolaBlocco> nellaLingua(RegoleCompilate::Insieme insieme) {
    // The texts are moved, not copied: a check pays for every heap page it touches.
    std::vector<RegolaBlocco> fuori;
    // One allocation for the whole list, since each row gives exactly one rule.
    fuori.reserve(insieme.righe.size());
    bool it = Lingua::italiano();
    for (RegoleCompilate::Riga& r : insieme.righe) {
        std::string frase, effetto;
        if (it) {
            // `descrizione` is copied here, not moved, because the rule built at the end of the
            // loop still needs it as its reason tag.
            frase = r.frase ? std::move(*r.frase) : r.descrizione;
            effetto = r.effetto ? std::move(*r.effetto) : "";
        } else {
            // English falls back to the Italian sentence and then to the description, so a row
            // with only a description uses it as its sentence too. The effect has no such last
            // resort and stays empty.
            frase = r.fraseEn ? std::move(*r.fraseEn) : r.frase ? std::move(*r.frase) : r.descrizione;
            effetto = r.effettoEn ? std::move(*r.effettoEn) : r.effetto ? std::move(*r.effetto) : "";
        }
        fuori.push_back(
            RegolaBlocco{std::move(r.espressione), std::move(r.descrizione), std::move(frase), std::move(effetto)});
    }
    return fuori;
}

} // namespace

std::vector<RegolaBlocco> regoleDa(const Json& file, std::vector<std::string>* scartate) {
    RegoleCompilate::Insieme insieme = RegoleCompilate::da(file);
    // Copied before the set is moved into nellaLingua; afterwards its contents could no longer be
    // relied on.
    if (scartate) *scartate = insieme.scartate;
    return nellaLingua(std::move(insieme));
}

std::vector<RegolaBlocco> regole() {
    auto percorso = Percorsi::fileRegole();
    if (!percorso) return {};
    // Parsing and compiling the file is most of a harmless check's work: the compiled copy
    // in the data folder serves every check until the file's bytes change.
    auto insieme = RegoleCompilate::carica(*percorso, Percorsi::regoleCompilate());
    // A missing path and a set that can't be loaded both end in an empty list, so the caller sees
    // no block rules rather than an error.
    if (!insieme) return {};
    // Must run before the move below, which gives the set away. The notes are written again at
    // every call while the file still holds rows that are skipped.
    for (const std::string& s : insieme->scartate)
        Registrazione::annotaErrore(inUnaRiga("regole: regola saltata (" + s + ")"));
    return nellaLingua(std::move(*insieme));
}

std::optional<Rischio> valuta(const Azione& azione) { return valuta(azione, std::chrono::system_clock::now()); }

// The check is the table of rules over what the command does (core/controlli.cpp).
std::optional<Rischio> valuta(const Azione& azione, Orologio::Istante adesso) { return Controlli::valuta(azione, adesso); }

std::optional<Rischio> perOgniComando(const Azione& azione,
                                      const std::function<std::optional<Rischio>(const Azione&)>& giudica) {
    // One deadline for every look at the disk (globs, links): what it does not reach is
    // unverifiable, never a silent pass past the agent's own hook limit.
    Tocchi::Budget budget(Tocchi::durataCheck);
    std::optional<Rischio> r;
    size_t comandi = 0;
    // Counts the command keys first, so that the usual input with one or none is judged as it is,
    // without copying the action.
    if (azione.input.is_object())
        for (auto it = azione.input.begin(); it != azione.input.end(); ++it)
            if (Registrazione::chiaveComando(it.key())) ++comandi;
    if (comandi > 1) {
        // Stops at the first command that carries a risk; the later ones are not judged, since one
        // risk is enough to put the whole action to the user.
        for (auto it = azione.input.begin(); it != azione.input.end() && !r; ++it) {
            if (!Registrazione::chiaveComando(it.key())) continue;
            // Keys are erased from the copy while both loops walk the original, so no iterator is
            // invalidated. With command keys A and B and a path, `giudica` sees A with the path,
            // then B with the path.
            Azione una = azione;
            for (auto altra = azione.input.begin(); altra != azione.input.end(); ++altra)
                if (altra.key() != it.key() && Registrazione::chiaveComando(altra.key())) una.input.erase(altra.key());
            r = giudica(una);
        }
    } else {
        r = giudica(azione);
    }
    // A risk already found wins over the expired budget, because it tells the user something more
    // precise. If "command" is not there as text, the tool's name is shown instead.
    if (!r && Tocchi::Budget::superato())
        return comandoTroppoVasto(JSONFile::testoDi(azione.input, "command").value_or(azione.strumento));
    return r;
}

std::optional<std::string> permessoInCorso(const Azione& azione) {
    return permessoInCorso(azione, std::chrono::system_clock::now());
}

std::optional<std::string> permessoInCorso(const Azione& azione, Orologio::Istante adesso) {
    // esegui calls this directly, outside perOgniComando, so the look at the disk needs a time
    // budget of its own.
    Tocchi::Budget budget(Tocchi::durataCheck);
    const Controlli::Lettura l = Controlli::leggi(azione, adesso);
    const std::vector<CartelleProtette::Colpita> colpite = Controlli::Regole::colpite(l.effetti, l.contesto);
    if (colpite.empty()) return std::nullopt;
    std::vector<std::string> nomi;
    for (const auto& c : colpite) {
        // One folder without a permission is enough to give nothing: with folders A and B hit and
        // only A permitted, the action is not reported as covered by a permission.
        if (!l.contesto.permessi().count(c.cartella.id)) return std::nullopt;
        nomi.push_back(c.cartella.nome);
    }
    return CartelleProtette::motivo(nomi);
}

// A risk without a sentence falls back to its reason even in English, so the refusal still says
// something between its brackets.
std::string perLAgente(const Rischio& rischio) {
    // The reason tags of the checks and of the block rules are Italian in every language (the
    // log's words); inside an English answer the risk's own English sentence says the same.
    // The protected-folder reason is already in the language.
    if (Lingua::italiano() || rischio.frase.empty() || Testo::iniziaCon(rischio.motivo, "protected folder: "))
        return rischio.motivo;
    return rischio.frase;
}

std::optional<std::string> rifiuto(const std::string& agente, const std::string& motivo) {
    std::string blocco =
        L("Sentora ha bloccato questa azione (" + motivo +
              ") su decisione dell'utente o per mancata risposta. Non riprovare in altro modo: "
              "chiedi all'utente come procedere.",
          "Sentora blocked this action (" + motivo +
              ") because the user decided so or did not answer in time. Do not retry in another "
              "way: ask the user how to proceed.");
    Json risposta;
    // The JSON library turns a braced list of pairs that each start with a string into an object,
    // so the nesting of the braces is the nesting of the answer. Adding or dropping a pair of
    // braces can silently turn an object into an array.
    if (agente == "claude" || agente == "codex")
        risposta = Json{{"hookSpecificOutput",
                         {{"hookEventName", "PreToolUse"},
                          {"permissionDecision", "deny"},
                          {"permissionDecisionReason", blocco}}}};
    else if (agente == "antigravity")
        risposta = Json{{"decision", "deny"}, {"reason", blocco}};
    else if (agente == "cursor")
        risposta = Json{{"permission", "deny"},
                        {"user_message", L("Bloccato da Sentora: " + motivo + ".", "Blocked by Sentora: " + motivo + ".")},
                        {"agent_message", blocco}};
    else
        return std::nullopt;
    return JSONFile::testo(risposta);
}

void annotaStrutturaCursor(const Json& ingresso) {
    std::string file = Percorsi::strutturaCursor();
    struct stat st;
    // A file that doesn't exist yet makes stat fail and is then created by the append. The size is
    // tested before writing, so the last line accepted may carry the file past the limit.
    if (stat(file.c_str(), &st) == 0 && st.st_size > maxStrutturaCursor) return;

    std::string strumento = "?";
    if (ingresso.is_object())
        if (auto t = JSONFile::testoDi(ingresso, "tool_name")) strumento = *t;
    // "nil" stays when there is no "tool_input" at all, which tells that case from an empty
    // object, whose brackets are left empty.
    std::string chiavi = "nil";
    if (ingresso.is_object()) {
        auto it = ingresso.find("tool_input");
        if (it != ingresso.end()) {
            if (it->is_object()) {
                std::vector<std::string> nomi;
                for (auto c = it->begin(); c != it->end(); ++c) nomi.push_back(c.key());
                // Sorted so that the same set of keys gives the same text in every line. Only the
                // names are written, never their values: an input with "path" and "command" is
                // noted as [command,path].
                std::sort(nomi.begin(), nomi.end());
                chiavi = Testo::unisci(nomi, ",");
            } else {
                // The value itself may hold secrets (a whole command): masked, and cut so
                // one event never floods the note.
                std::string forma = it->dump(-1, ' ', false, Json::error_handler_t::replace);
                // Masking comes before the cut: cut first, a secret could be left in half and no
                // longer be recognised.
                chiavi = Testo::primiCaratteri(Registrazione::oscura(forma), 200);
            }
        }
    }
    Percorsi::assicura(Percorsi::dati());
    // The closing newline is added after inUnaRiga, which would otherwise turn it into a space and
    // join this line to the next.
    Registrazione::aggiungi(file, inUnaRiga(Orologio::formato("HH:mm:ss") + " " + strumento + " [" + chiavi + "]") + "\n");
}

std::optional<std::string> esegui(const std::string& agente, const std::string& ingresso) {
    // Worked out before the try block because the handlers at the end fall through to returning
    // it.
    const std::optional<std::string> predefinita = Registrazione::rispostaNeutra(agente, "controlla");
    try {
        // Two clocks for two uses: the system clock is compared with the expiry of permissions,
        // the steady one measures how long this run has taken and is not disturbed when the system
        // time is changed.
        const Orologio::Istante adesso = std::chrono::system_clock::now();
        const auto inizio = std::chrono::steady_clock::now();
        Lessico::Ricordo ricordo; // one command, judged and then saved for, in one run
        auto dati = JSONFile::analizzaIngresso(ingresso);
        // Empty input gets the neutral answer without a note; only text that can't be read as an
        // object is logged as an error.
        if (!dati || !dati->is_object()) {
            if (!ingresso.empty()) Registrazione::annotaErrore("controllo " + agente + ": dati non leggibili");
            return predefinita;
        }
        if (agente == "cursor")
            annotaStrutturaCursor(*dati);
        else if (dati->contains("cursor_version"))
            return std::nullopt;

        Azione azione = Registrazione::normalizza(*dati);
        std::optional<std::string> skill;
        // A skill event without a name still gets "?", because a set `skill` is also what makes a
        // harmless skill run leave a record further down.
        if (azione.evento == Agenti::eventoSkill) skill = JSONFile::testoDi(*dati, "command_name").value_or("?");

        if (auto rischio = valuta(azione, adesso)) {
            std::string cwd = cartellaDiLavoro(azione);
            // These starting values are the outcome with the app switched off: the action goes
            // through, and the record says that nobody checked it.
            std::string esito = "non-controllato-app-spenta";
            std::string motivo = rischio->motivo, motivoAgente = perLAgente(*rischio);
            bool consentita = true;
            // Whether the app runs is decided now, with this moment's clock, however long the
            // check took: a slow check must never turn a running app into one switched off.
            if (appViva()) {
                double scadenzaPermesso = 0;
                Tempi tempi;
                tempi.durata = durataInUso();
                // The whole run, question included, ends inside the agents' limit: an agent that
                // gives up on its hook goes on as if allowed.
                const double passati =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - inizio).count();
                // With the normal values 90 - 10 - 1 leaves 79 seconds minus those already spent.
                // After 5 seconds the request still lives its full 60; after 30 it lives 49.
                tempi.durata = std::min(tempi.durata, limiteAgenti - riservaLimite - tempi.margine - passati);
                Impedimento impedimento;
                std::optional<std::string> risposta;
                // The lower of the two limits counts, so a test that sets a lifetime of 5 seconds
                // can still ask. With the normal 60, the question is skipped once more than 64
                // seconds have gone.
                if (tempi.durata >= std::min(attesaMinima, durataInUso()))
                    risposta = chiediAllApp(agente, cwd, *rischio, tempi, &scadenzaPermesso, &impedimento);
                else
                    impedimento = Impedimento{"il controllo ha richiesto troppo tempo",
                                              "the check took too long"};
                // No value means that the question was never put; a question left unanswered comes
                // back as a word of its own and is handled below.
                if (!risposta) {
                    // The user sits at a running app that could not be asked: nobody said yes.
                    motivo = "Sentora non è riuscito a chiederti conferma: " + impedimento.it;
                    motivoAgente = L(motivo, "Sentora could not ask you: " + impedimento.en);
                    Registrazione::annotaErrore("controllo " + agente + ": richiesta non scrivibile (" + impedimento.it +
                                                "), con l'app accesa: bloccata");
                    esito = "bloccato";
                    consentita = false;
                } else if (const auto parola = ProtocolloConferma::risposta(*risposta);
                           parola == ProtocolloConferma::Risposta::consenti) {
                    esito = "consentito";
                } else if (parola == ProtocolloConferma::Risposta::consenti10) {
                    // The ten minutes run from the user's answer, up to a minute after `adesso`,
                    // to the very expiry the app confirmed.
                    if (!rischio->cartelle.empty())
                        CartelleProtette::concediFino(rischio->cartelle, scadenzaPermesso,
                                                      std::chrono::system_clock::now());
                    esito = "consentito";
                } else if (parola == ProtocolloConferma::Risposta::scaduta) {
                    esito = "bloccato-senza-risposta";
                    consentita = false;
                } else {
                    // Whatever is not one of the words above blocks, including an allowing answer
                    // that the app did not confirm. Only the two allowing branches leave
                    // `consentita` true.
                    esito = "bloccato";
                    consentita = false;
                }
            }
            // Written for every outcome of a risky action, before the answer is returned, so
            // refusals are on record too.
            Registrazione::scrivi(decisione(agente, azione, esito, motivo, skill));
            // For an agent without a deny format this returns nothing, not the neutral answer.
            if (!consentita) return rifiuto(agente, motivoAgente);
            ReteSicurezza::metti(agente, azione);
            return predefinita;
        }

        std::optional<std::string> permesso;
        // The second reading of the action is paid for only when some permission is running. It
        // serves the record alone: valuta has already let the action through.
        if (!CartelleProtette::permessi(adesso).empty()) permesso = permessoInCorso(azione, adesso);
        if (permesso) {
            Json riga = decisione(agente, azione, "consentito", *permesso, skill);
            riga["permesso"] = "10-minuti";
            Registrazione::scrivi(riga);
        } else if (skill) {
            // Reached only without a permission, whose record already carries the skill, so a
            // skill run is not logged twice here.
            Json riga = Registrazione::record(agente, azione);
            riga["skill"] = *skill;
            Registrazione::scrivi(riga);
        }
        // The safety net is set for actions that go ahead, here and after an allowed risk; refused
        // ones return before reaching it.
        ReteSicurezza::metti(agente, azione);
        ReteSicurezza::pulizia(false, adesso);
        return predefinita;
    } catch (const std::exception& e) {
        // Fail open, but never silently: the action goes through unchecked.
        Registrazione::annotaErrore(Registrazione::erroreInterno("controlla", agente) + ": " + e.what());
    } catch (...) {
        // Catches what does not derive from std::exception, which has no text to add to the note.
        Registrazione::annotaErrore(Registrazione::erroreInterno("controlla", agente));
    }
    return predefinita;
}

} // namespace Controllo
