/*
 * Carries out the uninstall the user chose and words its outcome, reaching agents, settings and
 * the Trash through the environment it is handed. Agents are disconnected first, then the running
 * activity is stopped, and only after that may the data folder and the bundle move. A guard checks
 * each of these two paths before it is handed to the Trash. A step that fails does not end the
 * run: the failure is gathered and shapes the result's title, text and paths.
 */
#include "disinstallazione.h"

#include <sys/stat.h>

#include "lingua.h"
#include "percorsi.h"

namespace Disinstallazione {

// The text promises what esegui does, so a change to those steps has to be made here too.
Testi domanda() {
    return {L("Disinstallare Sentora?", "Uninstall Sentora?"),
            L("Sentora si scollega da tutte le AI, che tornano a funzionare esattamente come prima, e smette "
              "di aprirsi quando accedi al computer. Poi l'app va nel Cestino.\n\nVuoi mettere nel Cestino "
              "anche il registro delle azioni e le copie della Rete di sicurezza? Se non sei sicuro, tienili: "
              "non danno fastidio e li ritrovi se reinstalli.",
              "Sentora disconnects from every AI, which go back to working exactly as before, and stops "
              "opening when you log in. Then the app goes to the Trash.\n\nDo you also want to move the "
              "action log and the Safety Net copies to the Trash? If you're not sure, keep them: they do no "
              "harm and you'll find them again if you reinstall.")};
}

// Same order as the values of Scelta: 0 keeps the data, 1 trashes it, 2 cancels.
std::vector<std::string> pulsanti() {
    return {L("Disinstalla e tieni i dati", "Uninstall and keep the data"),
            L("Disinstalla e cestina anche i dati", "Uninstall and trash the data too"), L("Annulla", "Cancel")};
}

bool datiCestinabili(const std::string& dati, const std::string& casa) {
    if (dati.empty() || dati[0] != '/') return false;
    const std::string d = Percorsi::normale(dati);
    if (d == "/") return false;
    // Refuses a folder that is the home or contains it: with the home at /home/u, both /home/u and
    // /home stop here, while /home/u/x goes on to the next check. An empty `casa` skips this test.
    if (!casa.empty() && Percorsi::dentro(Percorsi::normale(casa), d)) return false;
    // One of these names is enough; a folder with none of them is refused.
    for (const char* segno : {"registro", "app-vivo", "cartelle-protette.json", "rete", "app.log"})
        if (Percorsi::esiste(d + "/" + segno)) return true;
    return false;
}

bool bundleCestinabile(const std::string& bundle, const std::string& programma) {
    if (bundle.size() <= 4 || bundle.compare(bundle.size() - 4, 4, ".app") != 0 || programma.empty())
        return false;
    // Compared by identity, not by spelling: stat follows symbolic links, so a program started
    // through a link still matches its file in the bundle. Inode numbers are unique only within a
    // device, hence both fields.
    struct stat a{}, b{};
    if (::stat((bundle + "/Contents/MacOS/Sentora").c_str(), &a) != 0) return false;
    if (::stat(programma.c_str(), &b) != 0) return false;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

Risultato esegui(Scelta scelta, AmbienteDisinstallazione& amb) {
    Risultato r;
    if (scelta == Scelta::annulla) return r;
    // Stays true even if later steps fail: failures show in `avviso` and `daMostrare`.
    r.eseguita = true;

    std::vector<std::string> nonScollegati;
    // One agent's error does not keep the others connected: the loop goes on and the report names
    // the agent with its error.
    for (const auto& a : amb.agenti())
        if (auto e = amb.scollega(a)) nonScollegati.push_back(a.nome + ": " + e->descrizione());
    amb.togliAvvioAutomatico();
    amb.togliVoceMenu();
    amb.segnaConfigurazioneDaRifare();
    amb.annota("disinstallazione: agenti scollegati");
    // Nothing may write into the data folder once it is on its way to the Trash.
    amb.fermaTutto();

    // Read for both remaining choices, since the closing text names the folder when the data stay.
    const std::string dati = amb.cartellaDati();
    std::vector<std::string> nonSpostati;
    if (scelta == Scelta::cestinaDati) {
        if (!datiCestinabili(dati, amb.casa()) || !amb.cestina(dati)) nonSpostati.push_back(dati);
    }
    // The parent folder is considered only after the bundle has moved:
    // /home/u/Applications/Sentora.app leads to a call for /home/u/Applications, whereas
    // /opt/Sentora.app leaves /opt alone.
    const std::string bundle = amb.bundle();
    // A program outside a bundle (a developer's build) has nothing of its own to move.
    if (!bundle.empty() && (!bundleCestinabile(bundle, amb.programma()) || !amb.cestina(bundle)))
        nonSpostati.push_back(bundle);
    else if (!bundle.empty() && !amb.casa().empty() &&
             Percorsi::genitore(bundle) == Percorsi::normale(amb.casa()) + "/Applications")
        amb.togliCartellaVuota(Percorsi::genitore(bundle)); // the folder the install made for it

    std::string testo;
    if (!nonScollegati.empty()) {
        testo = L("Non sono riuscito a scollegare:\n", "I couldn't disconnect:\n");
        for (size_t i = 0; i < nonScollegati.size(); ++i) testo += (i ? "\n" : "") + nonScollegati[i];
    }
    if (!nonSpostati.empty()) {
        if (!testo.empty()) testo += "\n\n";
        testo += L("Non sono riuscito a spostare nel Cestino:\n", "I couldn't move this to the Trash:\n");
        for (size_t i = 0; i < nonSpostati.size(); ++i) testo += (i ? "\n" : "") + Percorsi::leggibile(nonSpostati[i]);
        testo += L("\n\nTrascinalo tu nel Cestino: ti apro la cartella.",
                   "\n\nPlease drag it to the Trash yourself: I'll open the folder for you.");
        r.daMostrare = nonSpostati;
    } else {
        if (!testo.empty()) testo += "\n\n";
        testo += scelta == Scelta::tieniDati
                     ? L("L'app è nel Cestino. Registro e copie sono rimasti sul computer, in " +
                             Percorsi::leggibile(dati) + ".",
                         "The app is in the Trash. The log and the copies are still on this computer, in " +
                             Percorsi::leggibile(dati) + ".")
                     : L("App, registro e copie sono nel Cestino. Se cambi idea puoi rimetterli a posto da lì, "
                         "finché non svuoti il Cestino.",
                         "The app, the log and the copies are in the Trash. If you change your mind you can put "
                         "them back from there, until you empty the Trash.");
    }
    // A failed disconnection takes the title even when a move failed too; the text lists both.
    if (!nonScollegati.empty())
        r.avviso.titolo = L("Sentora non è scollegato da tutte le AI.", "Sentora isn't disconnected from every AI.");
    else if (!nonSpostati.empty())
        r.avviso.titolo = L("Sentora è scollegato dalle AI.", "Sentora is disconnected from the AIs.");
    else
        r.avviso.titolo = L("Sentora è disinstallato.", "Sentora has been uninstalled.");
    r.avviso.testo = testo;
    return r;
}

} // namespace Disinstallazione
