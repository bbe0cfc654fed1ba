// The words for people built from the protected folders that an action hits: the risk
// handed to the confirmation exchange, and the reason that marks a logged action.
#include <algorithm>
#include <chrono>
#include "cartelle_protette.h"
#include "controllo.h"
#include "lessico.h"
#include "lingua.h"
#include "testo.h"
#include "testo_inerte.h"

namespace CartelleProtette {
namespace {

// "Documenti, Scrivania e Download" / "Documents, Desktop and Downloads".
std::string elencoNomi(const std::vector<std::string>& nomi) {
    // Covers zero and one name, so the range below, which stops before the last element, is built
    // only from two names up.
    if (nomi.size() <= 1) return nomi.empty() ? std::string() : nomi.front();
    std::vector<std::string> primi(nomi.begin(), nomi.end() - 1);
    return Testo::unisci(primi, ", ") + L(" e ", " and ") + nomi.back();
}

// By value: L() hands back a reference to its argument.
std::string verbo(Gesto g) {
    switch (g) {
    case Gesto::cancellare: return L("cancellare", "delete");
    case Gesto::modificare: return L("modificare", "change");
    // Reading leaves the switch and shares the final return, so the function yields a verb for any
    // value.
    case Gesto::leggere: break;
    }
    return L("leggere", "read");
}

} // namespace

// rischioDa and motivi both take their wording from here, so a risk and a marked log entry name
// the folders alike. Names are joined by commas alone, without the "and" of elencoNomi.
std::string motivo(const std::vector<std::string>& nomi) {
    return L("cartella protetta: ", "protected folder: ") + Testo::unisci(nomi, ", ");
}

// The folders are found from `comando`, but the user is shown `comandoOriginale`. Keep the two
// apart: the first serves the search, the second only the text.
std::optional<Controllo::Rischio> rischio(const std::string& strumento,
                                          const std::optional<std::string>& comando,
                                          const std::optional<std::string>& comandoOriginale,
                                          const std::vector<std::string>& file, const std::string& cwd,
                                          Orologio::Istante adesso) {
    std::vector<Colpita> h = colpite(strumento, comando, file, cwd);
    if (h.empty()) return std::nullopt;
    std::string testo;
    if (comandoOriginale) {
        testo = *comandoOriginale;
    } else {
        // With no command to show, the text is the tool and its paths, such as "Edit /a/x /a/y".
        testo = strumento;
        for (const std::string& f : file) testo += " " + f;
    }
    return rischioDa(std::move(h), permessi(adesso), std::move(testo));
}

// Only the keys of `aperti` are looked at, never the times they map to. An expired permission left
// in the map would still open its folder, so the caller must pass just those in force.
std::optional<Controllo::Rischio> rischioDa(std::vector<Colpita> h, const std::map<std::string, double>& aperti,
                                            std::string comando) {
    std::vector<Colpita> fuori;
    for (Colpita& c : h)
        if (!aperti.count(c.cartella.id)) fuori.push_back(std::move(c));
    // Every folder hit is open, so there is nothing to ask.
    if (fuori.empty()) return std::nullopt;

    // nomi and cartelle get one element per folder, in the same order. bersagli gathers the paths
    // of all folders and can be longer.
    std::vector<std::string> nomi, bersagli, cartelle;
    Gesto gesto = Gesto::leggere;
    for (const Colpita& c : fuori) {
        nomi.push_back(c.cartella.nome);
        cartelle.push_back(c.cartella.id);
        bersagli.insert(bersagli.end(), c.percorsi.begin(), c.percorsi.end());
        // One verb has to cover the whole action, so the gesture with the highest enumerator value
        // wins. Reordering Gesto would change which verb the user reads.
        if (static_cast<int>(c.gesto) > static_cast<int>(gesto)) gesto = c.gesto;
    }
    const std::string nomiInFrase = elencoNomi(nomi);

    Controllo::Rischio r;
    // This wording holds only when the password group is the sole hit. Together with another
    // folder it is named in the general sentence below.
    if (fuori.size() == 1 && fuori.front().cartella.id == idPassword) {
        r.frase = verbo(gesto) + L(" un file con password o chiavi", " a file with passwords or keys");
        r.effetto = L("Contiene password o chiavi: un'AI non ne ha quasi mai bisogno. "
                      "È protetto anche dentro il progetto.",
                      "It contains passwords or keys: an AI almost never needs them. "
                      "It's protected even inside the project.");
    } else {
        // A path that holds a whole protected folder (rm -rf ~/Documents, or the home) is that
        // folder, not "a file" in it: saying less than the action does would mislead.
        auto intera = [](const Colpita& c) {
            return std::any_of(c.percorsi.begin(), c.percorsi.end(), [&](const std::string& p) {
                // The argument order matters: the question is whether the protected folder lies in
                // the path p, not the reverse. ~/Documents counts as the whole folder,
                // ~/Documents/a.txt does not.
                return std::any_of(c.cartella.percorsi.begin(), c.cartella.percorsi.end(),
                                   [&](const std::string& radice) { return dentro(radice, p); });
            });
        };
        const size_t intere = static_cast<size_t>(std::count_if(fuori.begin(), fuori.end(), intera));
        // The folder wording needs every hit to be whole. Deleting all of Documents and all of
        // Desktop gives "delete the folders Documents and Desktop"; if only one file of Desktop is
        // hit, it becomes "delete files in Documents and Desktop".
        if (intere == fuori.size()) {
            r.frase = verbo(gesto) + " " +
                      (fuori.size() == 1 ? L("la cartella ", "the folder ") : L("le cartelle ", "the folders ")) +
                      nomiInFrase;
        } else {
            // The singular needs exactly one path and no whole folder: one path gives "change a
            // file in Documents", two give "change files in Documents".
            const std::string oggetto =
                bersagli.size() == 1 && intere == 0 ? L("un file", "a file") : L("dei file", "files");
            r.frase = verbo(gesto) + " " + oggetto + " in " + nomiInFrase;
        }
        r.effetto = fuori.size() > 1
                        ? L("Sono cartelle protette: le AI ci entrano solo se lo dici tu.",
                            "These are protected folders: AIs go in only if you say so.")
                        : nomiInFrase + L(" è una cartella protetta: le AI ci entrano solo se lo dici tu.",
                                          " is a protected folder: AIs go in only if you say so.");
    }
    r.motivo = motivo(nomi);
    r.bersagli = std::move(bersagli);
    r.comando = std::move(comando);
    // Ids rather than names, because permissions are looked up by id.
    r.cartelle = std::move(cartelle);
    return r;
}

// Serves commands whose quotes don't close. The gesture of each hit is ignored, since what the
// command would do can't be told, and folders with a permission are left out as in rischioDa.
// Inside this function `colpite` is the parameter, not the function of that name.
std::optional<Controllo::Rischio> rischioNelResto(const std::vector<Colpita>& colpite,
                                                  const std::map<std::string, double>& aperti) {
    std::vector<std::string> ids, nomi, bersagli;
    for (const Colpita& c : colpite)
        if (!aperti.count(c.cartella.id)) {
            ids.push_back(c.cartella.id);
            nomi.push_back(c.cartella.nome);
            bersagli.insert(bersagli.end(), c.percorsi.begin(), c.percorsi.end());
        }
    if (ids.empty()) return std::nullopt;
    // The fields are filled by position, so this list must follow the order in which Rischio
    // declares them; two swapped strings would still compile. The command is left empty here.
    return Controllo::Rischio{Controllo::motivoNonVerificabile,
                              L("usare un comando che non si può verificare su " + Testo::unisci(nomi, ", "),
                                "run a command that can't be checked on " + Testo::unisci(nomi, ", ")),
                              L("Il comando ha delle virgolette non chiuse: non si sa cosa farebbe in una "
                                "cartella protetta.",
                                "The command has an unclosed quote: there's no way to know what it would do "
                                "in a protected folder."),
                              std::move(bersagli),
                              "",
                              std::move(ids)};
}

// No permission is consulted: each folder in `raggiunte` is named and asked about, so one that is
// already open has to be left out by the caller. `scritti` becomes the list of targets unchanged.
std::optional<Controllo::Rischio> rischioIgnoto(const std::vector<CartellaProtetta>& raggiunte,
                                                std::vector<std::string> scritti, std::string comando) {
    if (raggiunte.empty()) return std::nullopt;
    std::vector<std::string> ids, nomi;
    for (const CartellaProtetta& c : raggiunte) {
        ids.push_back(c.id);
        nomi.push_back(c.nome);
    }
    const std::string nomiInFrase = elencoNomi(nomi);
    return Controllo::Rischio{
        Controllo::motivoComandoIgnoto,
        L("usare un percorso che si conosce solo mentre il comando gira, forse in " + nomiInFrase,
          "use a path known only while the command runs, maybe in " + nomiInFrase),
        raggiunte.size() > 1
            ? L("Il percorso potrebbe portare in cartelle protette: le AI ci entrano solo se lo dici tu.",
                "The path could lead into protected folders: AIs go in only if you say so.")
            : L("Il percorso potrebbe portare in " + nomiInFrase +
                    ", una cartella protetta: le AI ci entrano solo se lo dici tu.",
                "The path could lead into " + nomiInFrase + ", a protected folder: AIs go in only if you say so."),
        std::move(scritti),
        std::move(comando),
        std::move(ids)};
}

std::optional<Controllo::Rischio> rischio(const std::string& strumento,
                                          const std::optional<std::string>& comando,
                                          const std::optional<std::string>& comandoOriginale,
                                          const std::vector<std::string>& file, const std::string& cwd) {
    // The current time serves only to pick the permissions; finding the folders doesn't depend on
    // it.
    return rischio(strumento, comando, comandoOriginale, file, cwd, std::chrono::system_clock::now());
}

// Judges a logged action again, after the fact. Permissions play no part, so an action in a folder
// the user had opened is marked too.
std::vector<std::string> motivi(Orologio::Istante data, const std::optional<std::string>& strumento,
                                const std::optional<std::string>& comando,
                                const std::vector<std::string>& file,
                                const std::optional<std::string>& cwd) {
    if (!cwd || cwd->empty()) return {};
    // Entries dated before this instant stay unmarked; one dated exactly then is judged.
    if (data < dalInCache()) return {};
    std::optional<std::string> mascherato;
    // Masking is done here, so the caller passes the command unmasked.
    if (comando) mascherato = TestoInerte::maschera(*comando);
    const std::string nomeStrumento = strumento.value_or(std::string());
    std::vector<Colpita> h = colpite(nomeStrumento, mascherato, file, *cwd);
    // A quote left open hides nothing from the shell, which runs what it can, and the
    // check asked about such a command: read it again with its quotes as blanks. Only a
    // text with a quote or a substitution can be left open.
    if (h.empty() && mascherato && mascherato->find_first_of("'\"`$(") != std::string::npos &&
        !Lessico::parole(*mascherato))
        h = colpite(nomeStrumento, Lessico::senzaVirgolette(*mascherato), file, *cwd);
    // Empty here means that the first reading found nothing and that the second, where it applied,
    // found nothing either.
    if (h.empty()) return {};
    std::vector<std::string> nomi;
    for (const Colpita& c : h) nomi.push_back(c.cartella.nome);
    // At most one reason comes back, however many folders were hit: two give the single text
    // "protected folder: Documents, Desktop".
    return {motivo(nomi)};
}

} // namespace CartelleProtette
