// The login item (an XDG autostart entry) and the one-time migration of the settings, on
// temporary folders and settings files.
#include <gtest/gtest.h>

#include <filesystem>

#include <QSettings>

#include "avvio.h"
#include "impostazioni_app.h"
#include "lingua.h"
#include "migrazione.h"
#include "supporto.h"

namespace fs = std::filesystem;

namespace {

struct Posto {
    Prova::CartellaTemporanea t;
    QSettings s{QString::fromStdString(t / "it.vandrel.sentora.ini"), QSettings::IniFormat};

    Avvio::Luogo luogo(const std::string& bundleSottoCasa) const {
        return {t / ("casa/" + bundleSottoCasa), t / "casa",
                QString::fromStdString(t / "config/autostart/it.vandrel.sentora.desktop")};
    }
    std::string voce() const { return Prova::leggi(t / "config/autostart/it.vandrel.sentora.desktop"); }
    bool esiste() const { return fs::exists(t / "config/autostart/it.vandrel.sentora.desktop"); }
    void scriviVoce(const std::string& testo) const {
        Prova::scriviFile(t / "config/autostart/it.vandrel.sentora.desktop", testo);
    }
    bool impostato() { return Impostazioni::leggiBool(s, "avvioImpostato"); }
};

const std::string dentro = "Applications/Sentora.app";

TEST(AvvioVoce, ControlloAllAvvio) {
    Lingua::impostaPerProve(1);
    {   // A new install in the Applications folder registers itself once.
        Posto p;
        Avvio::controllaAllAvvio(true, p.luogo(dentro), p.s);
        EXPECT_TRUE(Avvio::attivo(p.luogo(dentro)));
        EXPECT_TRUE(p.impostato());
        // Enabled and pointing to another copy: written again for this copy.
        p.scriviVoce("[Desktop Entry]\nType=Application\nName=Sentora\nExec=/opt/Vecchia/Sentora.app/Contents/MacOS/Sentora\n");
        EXPECT_FALSE(Avvio::attivo(p.luogo(dentro)));
        Avvio::controllaAllAvvio(false, p.luogo(dentro), p.s);
        EXPECT_TRUE(Avvio::attivo(p.luogo(dentro)));
    }
    for (const std::string& spento : std::vector<std::string>{"Hidden=true", "X-GNOME-Autostart-enabled=false", ""}) {
        // Switched off by the user (as desktop settings write it, or the entry removed): it stays off.
        Posto p;
        Avvio::controllaAllAvvio(true, p.luogo(dentro), p.s);
        std::string v = p.voce();
        const std::string acceso = "X-GNOME-Autostart-enabled=true";
        if (spento.empty())
            fs::remove(p.t / "config/autostart/it.vandrel.sentora.desktop");
        else
            p.scriviVoce(v.replace(v.find(acceso), acceso.size(), spento));
        const std::string prima = p.esiste() ? p.voce() : "";
        Avvio::controllaAllAvvio(true, p.luogo(dentro), p.s);
        Avvio::controllaAllAvvio(false, p.luogo(dentro), p.s);
        EXPECT_EQ(p.esiste() ? p.voce() : "", prima) << spento;
        EXPECT_FALSE(Avvio::attivo(p.luogo(dentro))) << spento;
    }
    {   // An install that predates the key, with no entry, is not registered; the key is set.
        Posto p;
        Avvio::controllaAllAvvio(false, p.luogo(dentro), p.s);
        EXPECT_FALSE(p.esiste());
        EXPECT_TRUE(p.impostato());
    }
    for (const std::string& fuori :
         std::vector<std::string>{"Downloads/Sentora.app", "ApplicationsOld/Sentora.app", "Applications"}) {
        // Outside the Applications folder (a sibling whose name merely begins with it included)
        // nothing happens, not even the key.
        Posto p;
        Avvio::controllaAllAvvio(true, p.luogo(fuori), p.s);
        EXPECT_FALSE(p.esiste()) << fuori;
        EXPECT_FALSE(p.s.contains("avvioImpostato")) << fuori;
    }
}

// Uninstalled from the app, then installed again: the login item comes back, unless the user had
// switched it off before.
TEST(AvvioVoce, DopoLaDisinstallazioneUnaNuovaInstallazioneLaRegistraDiNuovo) {
    Lingua::impostaPerProve(1);
    {
        Posto p;
        Avvio::controllaAllAvvio(true, p.luogo(dentro), p.s);
        ASSERT_TRUE(Avvio::attivo(p.luogo(dentro)));
        Avvio::togliPerDisinstallare(p.luogo(dentro), p.s);
        EXPECT_FALSE(p.esiste());
        EXPECT_FALSE(p.impostato());
        // The new copy starts as a new install (the uninstall marked the setup to do again).
        Avvio::controllaAllAvvio(true, p.luogo(dentro), p.s);
        EXPECT_TRUE(Avvio::attivo(p.luogo(dentro)));
        EXPECT_TRUE(p.impostato());
    }
    {
        Posto p;
        Avvio::controllaAllAvvio(true, p.luogo(dentro), p.s);
        ASSERT_FALSE(Avvio::imposta(false, p.luogo(dentro), p.s)); // switched off by the user
        Avvio::togliPerDisinstallare(p.luogo(dentro), p.s);
        EXPECT_TRUE(p.impostato());
        Avvio::controllaAllAvvio(true, p.luogo(dentro), p.s);
        EXPECT_FALSE(p.esiste());
    }
}

TEST(AvvioVoce, Imposta) {
    Lingua::impostaPerProve(1);
    Posto p;
    auto e = Avvio::imposta(true, p.luogo("Downloads/Sentora.app"), p.s);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->codice, 1);
    EXPECT_EQ(e->dominio, "it.vandrel.sentora.avvio");
    EXPECT_EQ(e->descrizione, "questa copia non è in /opt né in ~/Applications");
    EXPECT_FALSE(p.esiste());
    EXPECT_FALSE(p.impostato());

    EXPECT_FALSE(Avvio::imposta(true, p.luogo(dentro), p.s));
    EXPECT_TRUE(Avvio::attivo(p.luogo(dentro)));
    EXPECT_TRUE(p.impostato());
    // Off works from anywhere.
    EXPECT_FALSE(Avvio::imposta(false, p.luogo("Downloads/Sentora.app"), p.s));
    EXPECT_FALSE(p.esiste());

    // A system-wide copy under /opt counts as installed.
    Avvio::Luogo opt = p.luogo(dentro);
    opt.bundle = "/opt/Sentora/Sentora.app";
    EXPECT_FALSE(Avvio::imposta(true, opt, p.s));
    EXPECT_NE(p.voce().find("Exec=\"/opt/Sentora/Sentora.app/Contents/MacOS/Sentora\"\n"), std::string::npos);

    // A path that cannot be written into an entry is an error, and the entry is left as it was.
    const std::string prima = p.voce();
    e = Avvio::imposta(true, p.luogo("Applications/a\nb/Sentora.app"), p.s);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->codice, 2);
    EXPECT_EQ(p.voce(), prima);
    Lingua::impostaPerProve(-1);
}

// Paths that need every rule of the Exec key, and paths no entry can hold.
TEST(AvvioVoce, ExecQuotatoESenzaPerdite) {
    const std::vector<std::string> buoni = {
        "/opt/Sentora.app/Contents/MacOS/Sentora",
        "/home/a b/Applications/Sentora.app/Contents/MacOS/Sentora",
        "/home/x/Applications/\"q\" 'a' `b` $HOME ${X}/S",
        "/home/x/Applications/back\\slash\\\\two/S",
        "/home/x/Applications/100%/%f %u %%/S",
        "/home/x/Applications/Città;|&<>*?#()~=/S",
        "/home/x/Applications/trailing\\",
    };
    const bool validatore = fs::exists("/usr/bin/desktop-file-validate");
    Prova::CartellaTemporanea t;
    for (const auto& p : buoni) {
        auto exec = Avvio::valoreExec(p);
        ASSERT_TRUE(exec) << p;
        EXPECT_EQ(Avvio::programmaDiExec(*exec), p) << *exec;
        auto testo = Avvio::testoVoce(p);
        ASSERT_TRUE(testo);
        // The entry speaks both languages, whatever the process's.
        EXPECT_NE(testo->find("\nComment=Watches what AI agents do\n"), std::string::npos) << *testo;
        EXPECT_NE(testo->find("\nComment[it]=Controlla cosa fanno gli agenti AI\n"), std::string::npos) << *testo;
        if (validatore) {
            const std::string f = t / "it.vandrel.sentora.desktop";
            Prova::scriviFile(f, *testo);
            auto r = Prova::esegui("/usr/bin/desktop-file-validate", {f});
            EXPECT_EQ(r.stato, 0) << p << "\n" << *testo << r.uscita << r.errori;
            EXPECT_EQ(r.uscita.find("error"), std::string::npos) << r.uscita;
        }
    }
    for (const std::string& cattivo : std::vector<std::string>{"/a\nb/S", "/a\rb", "/tab\there", "/x\xff/S",
                                                              "/x\x7f", "relativo/Sentora", ""}) {
        EXPECT_FALSE(Avvio::valoreExec(cattivo)) << cattivo;
        EXPECT_FALSE(Avvio::testoVoce(cattivo)) << cattivo;
    }
    // What a malformed entry holds is not taken for a program.
    for (const std::string& storto : std::vector<std::string>{"\"/senza/fine", "\"/a\\b\"", "/a/%f", "\"/a\"b", ""})
        EXPECT_FALSE(Avvio::programmaDiExec(storto)) << storto;
    EXPECT_EQ(Avvio::programmaDiExec("/usr/bin/prog --opzione"), "/usr/bin/prog");
}

struct Domini {
    Prova::CartellaTemporanea t;
    std::string vecchio = t / "local.sentora.app.ini";
    QSettings nuove{QString::fromStdString(t / "it.vandrel.sentora.ini"), QSettings::IniFormat};
    void migra(const QString& id = "it.vandrel.sentora") {
        Migrazione::recuperaImpostazioniVecchie(nuove, QString::fromStdString(vecchio), id);
    }
};

TEST(Migrazione, Tabella) {
    {   // Old settings only: copied, re-registration asked, done.
        Domini d;
        Prova::scriviFile(d.vecchio, "[General]\nconfigurazioneCompletata=true\nvistiFino=1700000000.5\n");
        d.migra();
        EXPECT_TRUE(Impostazioni::leggiBool(d.nuove, "configurazioneCompletata"));
        EXPECT_EQ(Impostazioni::leggiNumero(d.nuove, "vistiFino"), 1700000000.5);
        EXPECT_TRUE(Impostazioni::leggiBool(d.nuove, "riattivaAvvioAutomaticoDopoCambioNome"));
        EXPECT_TRUE(Impostazioni::leggiBool(d.nuove, "impostazioniRecuperateDa-local.sentora.app"));
        // A second launch copies nothing, even what the old file gained since.
        Prova::scriviFile(d.vecchio, "[General]\nconfigurazioneCompletata=true\navvisoCancellazioni=false\n");
        d.migra();
        EXPECT_FALSE(d.nuove.contains("avvisoCancellazioni"));
    }
    {   // The same key under both: the new value stays.
        Domini d;
        Prova::scriviFile(d.vecchio, "[General]\navvisoCancellazioni=false\n");
        d.nuove.setValue("avvisoCancellazioni", true);
        d.migra();
        EXPECT_TRUE(Impostazioni::leggiBool(d.nuove, "avvisoCancellazioni"));
    }
    {   // No old settings: only the done flag.
        Domini d;
        d.migra();
        EXPECT_EQ(d.nuove.allKeys(), QStringList{"impostazioniRecuperateDa-local.sentora.app"});
    }
    {   // Another identifier never migrates.
        Domini d;
        Prova::scriviFile(d.vecchio, "[General]\nconfigurazioneCompletata=true\n");
        d.migra("it.vandrel.altro");
        d.migra("");
        EXPECT_TRUE(d.nuove.allKeys().isEmpty());
    }
}

TEST(Migrazione, RiattivaUnaVolta) {
    Posto p;
    EXPECT_FALSE(Migrazione::riattivaAvvioAutomatico(p.s, p.luogo(dentro)));
    EXPECT_FALSE(p.esiste());
    // Outside the Applications folder: the flag is spent, nothing registered.
    p.s.setValue("riattivaAvvioAutomaticoDopoCambioNome", true);
    EXPECT_FALSE(Migrazione::riattivaAvvioAutomatico(p.s, p.luogo("Downloads/Sentora.app")));
    EXPECT_FALSE(Impostazioni::leggiBool(p.s, "riattivaAvvioAutomaticoDopoCambioNome", true));
    EXPECT_FALSE(p.esiste());
    // Inside: registered once.
    p.s.setValue("riattivaAvvioAutomaticoDopoCambioNome", true);
    EXPECT_TRUE(Migrazione::riattivaAvvioAutomatico(p.s, p.luogo(dentro)));
    EXPECT_TRUE(Avvio::attivo(p.luogo(dentro)));
    EXPECT_FALSE(Migrazione::riattivaAvvioAutomatico(p.s, p.luogo(dentro)));
    // Already enabled: nothing to do.
    p.s.setValue("riattivaAvvioAutomaticoDopoCambioNome", true);
    EXPECT_FALSE(Migrazione::riattivaAvvioAutomatico(p.s, p.luogo(dentro)));
}

TEST(Impostazioni, LettoriIndulgenti) {
    Prova::CartellaTemporanea t;
    Prova::scriviFile(t / "s.ini", "[General]\nsi=true\nuno=1\nno=false\nrotto=forse\nnumero=12.5\n"
                                   "nan=nan\ninf=inf\ntesto=abc\n");
    QSettings s(QString::fromStdString(t / "s.ini"), QSettings::IniFormat);
    EXPECT_TRUE(Impostazioni::leggiBool(s, "si"));
    EXPECT_TRUE(Impostazioni::leggiBool(s, "uno"));
    EXPECT_FALSE(Impostazioni::leggiBool(s, "no", true));
    EXPECT_TRUE(Impostazioni::leggiBool(s, "rotto", true));
    EXPECT_FALSE(Impostazioni::leggiBool(s, "rotto", false));
    EXPECT_TRUE(Impostazioni::leggiBool(s, "assente", true));
    EXPECT_EQ(Impostazioni::leggiNumero(s, "numero"), 12.5);
    for (const char* k : {"nan", "inf", "testo", "assente"}) EXPECT_FALSE(Impostazioni::leggiNumero(s, k)) << k;

    // The shared file lies under XDG_CONFIG_HOME, named by the app id.
    Prova::Ambiente a("XDG_CONFIG_HOME", t.percorso());
    Impostazioni::dimenticaPerProve();
    Impostazioni::shared().setValue("prova", 1);
    Impostazioni::shared().sync();
    EXPECT_TRUE(fs::exists(t / "it.vandrel.sentora.ini"));
    Impostazioni::dimenticaPerProve();
}

} // namespace
