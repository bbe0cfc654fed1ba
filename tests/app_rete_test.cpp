// The safety-net window's model: the store read into rows over hand-made hostile cards, the
// texts of the rows, the search, and the restore through the real hook behind a confirmation
// seam.
#include <QCoreApplication>
#include <QLocale>
#include <QSignalSpy>
#include <QTest>

#include <cstdio>
#include <random>

#include "copia_rete.h"
#include "percorsi_app.h"
#include "rete_prova.h"
#include "stato_rete.h"

namespace {

QCoreApplication& applicazione() {
    static int argc = 1;
    static char nome[] = "app_rete_test";
    static char* argv[] = {nome, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    return *app;
}

class AppRete : public ReteProva {
protected:
    void SetUp() override {
        ReteProva::SetUp();
        applicazione();
        PercorsiApp::dimenticaPerProve();
    }
    void TearDown() override {
        PercorsiApp::dimenticaPerProve();
        ReteProva::TearDown();
    }
    // A card written by hand into the store.
    void pianta(const std::string& id, const Json& scheda) {
        Prova::scriviFile(rete + "/" + id + "/scheda.json", scheda.dump());
    }
    // Moves a card's time back, so that a card saved later in the same second still sorts first.
    void retrodata(const std::string& id, const std::string& ts) {
        Json s = scheda(id);
        s["ts"] = ts;
        Prova::scriviFile(rete + "/" + id + "/scheda.json", s.dump());
    }
    std::vector<std::string> diario() { return Prova::righe(dati + "/app.log"); }
};

TEST_F(AppRete, LeggeSoloLeSchedeVereEConservaLePosizioni) {
    Prova::scriviFile(rete + "/indice.json", "{}");
    Prova::scriviFile(rete + "/.ultima-pulizia", "");
    Prova::scriviFile(rete + "/2030-01-03", "a file with a day's name");
    const std::string p = progetto;
    // Three entries, the middle one without "copia": rows 0 and 2 keep their positions.
    pianta("2030-01-01/100000-aaaaaa",
           {{"id", "2030-01-01/100000-aaaaaa"}, {"ts", "2030-01-01T10:00:00+01:00"}, {"agente", "claude"},
            {"byte", 10},
            {"copie", Json::array({{{"originale", p + "/a.c"}, {"copia", "copia" + p + "/a.c"}, {"operazione", "modifica"}},
                                   {{"originale", p + "/b.c"}},
                                   {{"originale", p + "/c.c"}, {"copia", "copia" + p + "/c.c"}, {"tipo", "cartella"},
                                    {"file", 12}, {"operazione", "cancellazione"}}})}});
    // A later day listed whatever the folder order; a forged id pointing at another card and a
    // copy path that leaves the card folder.
    pianta("2030-01-02/090000-bbbbbb",
           {{"id", "2030-01-01/100000-aaaaaa"}, {"ts", "2030-01-02T09:00:00+01:00"},
            {"byte", -5},
            {"copie", Json::array({{{"originale", p + "/segreto"}, {"copia", "../../../../../../etc/passwd"}}})}});
    // No row but its bytes count; a size that would overflow; no usable time.
    pianta("2030-01-01/080000-cccccc", {{"id", "x"}, {"ts", "2030-01-01T08:00:00+01:00"}, {"byte", 1000}, {"copie", Json::array()}});
    pianta("2030-01-01/070000-dddddd", {{"id", "x"}, {"byte", 1e300}, {"ts", "2030-01-01T07:00:00.5+01:00"},
                                          {"copie", Json::array({{{"originale", "/altrove/z"}, {"copia", "copia/altrove/z"}}})}});
    pianta("2030-01-01/060000-eeeeee", {{"id", "x"}, {"byte", Json(std::uint64_t(18000000000000000000ull))}});
    pianta("2030-01-01/050000-ffffff", {{"id", "x"}, {"byte", Json(std::int64_t(9000000000000000000ll))}});
    Prova::scriviFile(rete + "/2030-01-01/040000-abcabc/scheda.json", "[1, 2]");

    LetturaRete r = leggiRete();
    ASSERT_EQ(r.copie.size(), 4u);
    EXPECT_EQ(r.copie[0].id, "2030-01-02/090000-bbbbbb#0");
    EXPECT_EQ(r.copie[0].scheda, "2030-01-02/090000-bbbbbb");
    EXPECT_EQ(r.copie[0].agente, "?");
    EXPECT_FALSE(r.copie[0].copiaSicura());
    EXPECT_EQ(r.copie[1].id, "2030-01-01/100000-aaaaaa#0");
    EXPECT_EQ(r.copie[2].id, "2030-01-01/100000-aaaaaa#2");
    EXPECT_EQ(r.copie[2].indice, 2);
    EXPECT_EQ(r.copie[2].quantiFile, 12);
    EXPECT_EQ(r.copie[2].copiaSicura(), rete + "/2030-01-01/100000-aaaaaa/copia" + p + "/c.c");
    // The undated card comes last.
    EXPECT_EQ(r.copie[3].scheda, "2030-01-01/070000-dddddd");
    EXPECT_FALSE(r.copie[3].datata);
    // 10 + 1000 + a saturated total; -5 and 1e300 are ignored.
    EXPECT_EQ(r.spazio, std::numeric_limits<std::int64_t>::max());
    r = leggiRete(
        {Json{{"id", "a"}, {"byte", 10}}, Json{{"id", "b"}, {"byte", -5}}, Json{{"id", "c"}, {"byte", 1e300}},
         Json{{"id", "d"}, {"byte", 1000}}, Json{{"byte", 7}}, Json{{"id", "e"}, {"byte", "12"}}},
        rete);
    EXPECT_EQ(r.spazio, 1010);
}

TEST_F(AppRete, TestiDelleRighe) {
    struct Caso {
        std::string operazione, it, en;
    } casi[] = {
        {"modifica", "prima che venisse modificato", "before it was modified"},
        {"cancellazione", "prima che venisse cancellato", "before it was deleted"},
        {"spostamento", "prima che venisse spostato", "before it was moved"},
        {"sovrascrittura", "prima che venisse sovrascritto", "before it was overwritten"},
        {"ripristino con Git", "prima che Git annullasse le modifiche", "before Git undid the changes"},
        {"prima del ripristino", "versione salvata prima di un tuo ripristino", "version saved before one of your restores"},
        {"Modifica", "prima di: Modifica", "before: Modifica"},
        {"", "prima di: ", "before: "},
    };
    for (const Caso& c : casi) {
        CopiaRete r;
        r.operazione = c.operazione;
        Lingua::impostaPerProve(1);
        EXPECT_EQ(r.spiegazione(), c.it);
        Lingua::impostaPerProve(0);
        EXPECT_EQ(r.spiegazione(), c.en);
    }
    Lingua::impostaPerProve(1);

    const std::string progetti = casa + "/Projects";
    struct Luogo {
        std::string originale, nome, cartella;
    } luoghi[] = {
        {progetti + "/app/src/main.c", "main.c", "app/src"},
        {progetti + "/main.c", "main.c", "~/Projects"},
        {"/srv/x/main.c", "main.c", "/srv/x"},
        {casa + "/Projectsbis/main.c", "main.c", "~/Projectsbis"},
        {casa + "/Documents/main.c", "main.c", "~/Documents"},
    };
    for (const Luogo& l : luoghi) {
        CopiaRete r;
        r.originale = l.originale;
        EXPECT_EQ(r.nome(), l.nome);
        EXPECT_EQ(r.cartella(), l.cartella);
    }

    CopiaRete c;
    c.agente = "sentora";
    c.operazione = "prima del ripristino";
    c.tipo = "cartella";
    c.quantiFile = 12;
    c.data = std::chrono::system_clock::from_time_t(1900000000);
    c.datata = true;
    QString d = dettaglioRiga(c);
    EXPECT_TRUE(d.endsWith(QStringLiteral(" \u00B7 Sentora \u00B7 versione salvata prima di un tuo ripristino \u00B7 12 file")))
        << d.toStdString();
    c.tipo = "file";
    c.agente = "claude";
    EXPECT_TRUE(dettaglioRiga(c).endsWith(QStringLiteral(" \u00B7 Claude Code \u00B7 versione salvata prima di un tuo ripristino")));

    // The abbreviated date and short time of the app's language, not the user's locale.
    QDateTime t(QDate(2026, 12, 17), QTime(15, 4));
    EXPECT_EQ(dataRiga(t).toStdString(), "17 dic 2026, 15:04");
    Lingua::impostaPerProve(0);
    EXPECT_EQ(dataRiga(t).toStdString(), "Dec 17, 2026 at 3:04 PM");
    Lingua::impostaPerProve(1);
}

TEST_F(AppRete, ContatoreEMessaggi) {
    QLocale::setDefault(QLocale::c());
    {
        Prova::Ambiente limite("SENTORA_RETE_MAX", "2000000000");
        QString t = rigaContatore(0, 0, ReteSicurezza::maxTotale());
        EXPECT_TRUE(t.startsWith("0 copie · ")) << t.toStdString();
        EXPECT_TRUE(t.endsWith(" su " + spazioLeggibile(2000000000))) << t.toStdString();
        EXPECT_NE(spazioLeggibile(2000000000), spazioLeggibile(5368709120));
    }
    EXPECT_TRUE(rigaContatore(3, 1500, ReteSicurezza::maxTotale()).endsWith(" su " + spazioLeggibile(5368709120)));
    Lingua::impostaPerProve(0);
    EXPECT_TRUE(rigaContatore(1, 0, 0).startsWith("1 copy · "));
    EXPECT_TRUE(rigaContatore(2, 0, 0).startsWith("2 copies · "));
    Lingua::impostaPerProve(1);

    // Units and decimal marks follow the text's language, whatever the process locale says.
    struct Misura {
        std::int64_t byte;
        const char *it, *en;
    } misure[] = {{0, "0 byte", "0 bytes"},          {1, "1 byte", "1 byte"},
                  {37, "37 byte", "37 bytes"},       {999, "999 byte", "999 bytes"},
                  {1500, "1,5 kB", "1.5 kB"},         {999960, "1,0 MB", "1.0 MB"},
                  {5368709120, "5,4 GB", "5.4 GB"}, {2000000000000, "2,0 TB", "2.0 TB"}};
    for (const char* locale : {"C", "de_DE", "en_US", "it_IT"}) {
        QLocale::setDefault(QLocale(QString::fromLatin1(locale)));
        for (const Misura& m : misure) {
            Lingua::impostaPerProve(1);
            EXPECT_EQ(spazioLeggibile(m.byte).toStdString(), m.it) << locale;
            Lingua::impostaPerProve(0);
            EXPECT_EQ(spazioLeggibile(m.byte).toStdString(), m.en) << locale;
        }
    }
    QLocale::setDefault(QLocale::c());
    Lingua::impostaPerProve(1);
    EXPECT_EQ(rigaContatore(0, 37, 5368709120).toStdString(), "0 copie · 37 byte su 5,4 GB");
    EXPECT_EQ(rigaContatore(1, 37, 5368709120).toStdString(), "1 copia · 37 byte su 5,4 GB");

    struct Esito {
        std::optional<std::string> errore;
        std::string it;
    } esiti[] = {
        {"copia non trovata", "Ripristino non riuscito: copia non trovata"},
        {"ripristino non riuscito: Permission denied", "Ripristino non riuscito: Permission denied"},
        {std::nullopt, "Ripristino non riuscito: errore sconosciuto"},
    };
    for (const Esito& e : esiti) EXPECT_EQ(esitoFallito(e.errore).toStdString(), e.it);
    Lingua::impostaPerProve(0);
    EXPECT_EQ(esitoFallito(std::string("restore failed: No space")).toStdString(), "Restore failed: No space");
    Lingua::impostaPerProve(1);

    CopiaRete c;
    c.scheda = "2030-01-01/100000-aaaaaa";
    c.indice = 2;
    EXPECT_EQ(rigaDiario(c, true, std::nullopt), "rete: ripristino 2030-01-01/100000-aaaaaa #2 → ok");
    EXPECT_EQ(rigaDiario(c, false, std::string("copia non trovata")),
              "rete: ripristino 2030-01-01/100000-aaaaaa #2 → copia non trovata");
    EXPECT_EQ(rigaDiario(c, false, std::nullopt), "rete: ripristino 2030-01-01/100000-aaaaaa #2 → errore");

    struct Risposta {
        std::string uscita;
        bool ok;
        std::optional<std::string> errore;
    } risposte[] = {
        {R"({"ok":true,"ripristinati":["/a"],"salvataggio":null,"errore":null})", true, std::nullopt},
        {R"({"ok":false,"errore":"copia non trovata"})", false, "copia non trovata"},
        {R"({"ok":"true"})", false, std::nullopt},
        {"", false, std::nullopt},
        {"Segmentation fault", false, std::nullopt},
    };
    for (const Risposta& r : risposte) {
        RispostaRipristino l = leggiRisposta(r.uscita);
        EXPECT_EQ(l.ok, r.ok) << r.uscita;
        EXPECT_EQ(l.errore, r.errore) << r.uscita;
        EXPECT_TRUE(l.saltati.empty()) << r.uscita;
    }

    // What the save had left out of a restored folder is named beside the "ok".
    const std::string d = casa + "/Projects/app/d";
    RispostaRipristino conSaltati =
        leggiRisposta(R"({"ok":true,"ripristinati":[")" + d + R"("],"saltati":[")" + d + R"(/l",7],"errore":null})");
    EXPECT_TRUE(conSaltati.ok);
    EXPECT_EQ(conSaltati.saltati, std::vector<std::string>{d + "/l"});
    EXPECT_EQ(esitoSaltati(conSaltati.saltati).toStdString(),
              "Non sono tornati, perché la copia non li conteneva (collegamenti o file esclusi): ~/Projects/app/d/l.");
    EXPECT_TRUE(esitoSaltati({}).isEmpty());
    Lingua::impostaPerProve(0);
    std::vector<std::string> molti;
    for (char c = 'a'; c <= 'g'; ++c) molti.push_back(d + "/" + c);
    EXPECT_EQ(esitoSaltati(molti).toStdString(),
              "Not put back, as the copy did not hold them (links or files left out): ~/Projects/app/d/a, "
              "~/Projects/app/d/b, ~/Projects/app/d/c, ~/Projects/app/d/d, ~/Projects/app/d/e and 2 more.");
    Lingua::impostaPerProve(1);
}

TEST_F(AppRete, RicercaSuNomeECartella) {
    const std::string progetti = casa + "/Projects";
    std::vector<CopiaRete> copie(4);
    copie[0].originale = progetti + "/app/src/main.c";
    copie[1].originale = progetti + "/Èlite.txt";
    copie[2].originale = "/srv/Projects/x";
    copie[3].originale = progetti + "/README";
    std::vector<QString> testi;
    for (const CopiaRete& c : copie) testi.push_back(minuscoloRicerca(QString::fromStdString(c.nome() + " " + c.cartella())));
    struct Caso {
        QString cerca;
        std::vector<int> trovate;
    } casi[] = {
        {"", {0, 1, 2, 3}},
        {" ", {0, 1, 2, 3}},
        {"MAIN", {0}},
        {"app/src", {0}},
        {"main.c app", {0}},
        {"src/main.c", {}},
        {"èlite", {1}},
        {"ÈLITE", {1}},
        {"elite", {}},
        // Below the projects folder its own name is not shown, so it is not searched.
        {"projects", {1, 2, 3}},
        {"app ", {}},
    };
    for (const Caso& c : casi) EXPECT_EQ(filtraRete(testi, c.cerca), c.trovate) << c.cerca.toStdString();
}

// Waits for a restore to end and the reload after it.
bool aspettaFine(StatoRete& s) {
    return QTest::qWaitFor([&] { return !s.ripristinando() && !s.caricando(); }, 20000);
}

TEST_F(AppRete, RipristinoAttraversoIlHook) {
    const std::string x = file("x.txt", "uno");
    const std::string y = file("y.txt", "primo");
    auto idX = ReteSicurezza::salva("claude", strumento("Edit", {{"file_path", x}}));
    auto idXY = ReteSicurezza::salva("claude", bash("rm y.txt x.txt"));
    ASSERT_TRUE(idX && idXY);
    retrodata(*idX, "2020-01-01T09:00:00+01:00");
    retrodata(*idXY, "2020-01-01T10:00:00+01:00");
    Prova::scriviFile(x, "due");
    std::filesystem::remove(y);

    Prova::Ambiente lingua("SENTORA_LINGUA", "it"); // the hook's error texts follow the app's language
    StatoRete s(QStringLiteral(SENTORA_HOOK_PATH));
    std::vector<QString> domande;
    bool risposta = false;
    s.impostaConferma([&](const CopiaRete&, const QString& domanda, const QString& info, std::function<void(bool)> r) {
        domande.push_back(domanda + "|" + info);
        r(risposta);
    });
    s.carica();
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.letto(); }, 10000));
    ASSERT_EQ(s.copie().size(), 3u);
    const CopiaRete xDiXY = s.copie()[1]; // "rm y.txt x.txt": x is the copy at position 1
    ASSERT_EQ(xDiXY.originale, x);
    ASSERT_EQ(xDiXY.indice, 1);

    // Cancelled: nothing written, nothing said.
    s.ripristina(xDiXY);
    ASSERT_EQ(domande.size(), 1u);
    EXPECT_TRUE(domande[0].startsWith("Riportare «x.txt» alla versione del ")) << domande[0].toStdString();
    // Asked before anyone knows whether something stands in the way: no promise of a save.
    EXPECT_TRUE(domande[0].endsWith("|Se al suo posto ora c'è qualcosa, Sentora prima lo salva: se cambi idea, lo "
                                    "ritrovi qui in cima all'elenco e puoi ripristinare quello."))
        << domande[0].toStdString();
    EXPECT_FALSE(s.ripristinando());
    EXPECT_FALSE(s.messaggio());
    EXPECT_TRUE(diario().empty());
    EXPECT_EQ(cartelleSchede().size(), 2u);

    // Confirmed: only that copy comes back (y stays deleted), the changed x is saved first.
    risposta = true;
    s.ripristina(xDiXY);
    EXPECT_TRUE(s.ripristinando());
    s.ripristina(xDiXY); // a second click while it runs does nothing
    EXPECT_EQ(domande.size(), 2u);
    ASSERT_TRUE(aspettaFine(s));
    EXPECT_EQ(Prova::leggi(x), "uno");
    EXPECT_FALSE(std::filesystem::exists(y));
    ASSERT_TRUE(s.messaggio());
    EXPECT_FALSE(s.messaggioErrore());
    EXPECT_TRUE(s.messaggio()->startsWith("«x.txt» è tornato alla versione del "));
    EXPECT_TRUE(s.messaggio()->endsWith(". La versione che c'era prima è salvata qui sotto."));
    ASSERT_EQ(diario().size(), 1u);
    EXPECT_NE(diario()[0].find(" rete: ripristino " + *idXY + " #1 → ok"), std::string::npos) << diario()[0];
    ASSERT_EQ(s.copie().size(), 4u);
    EXPECT_EQ(s.copie()[0].agente, "sentora");
    EXPECT_EQ(s.copie()[0].operazione, "prima del ripristino");
    EXPECT_EQ(Prova::leggi(s.copie()[0].copia), "due");

    // The original is missing: nothing to save, no new card, and no word of a saved version.
    std::filesystem::remove(x);
    const CopiaRete soloX = s.copie()[3];
    ASSERT_EQ(soloX.scheda, *idX);
    s.ripristina(soloX);
    ASSERT_TRUE(aspettaFine(s));
    EXPECT_EQ(Prova::leggi(x), "uno");
    EXPECT_EQ(s.copie().size(), 4u);
    EXPECT_TRUE(s.messaggio()->startsWith("«x.txt» è tornato alla versione del ")) << s.messaggio()->toStdString();
    EXPECT_FALSE(s.messaggio()->contains("salvat")) << s.messaggio()->toStdString();
    EXPECT_TRUE(s.messaggio()->endsWith(".")) << s.messaggio()->toStdString();

    // The card left the store since the list was read.
    std::filesystem::remove_all(rete + "/" + *idXY);
    s.ripristina(xDiXY);
    ASSERT_TRUE(aspettaFine(s));
    EXPECT_EQ(*s.messaggio(), "Ripristino non riuscito: copia non trovata");
    EXPECT_TRUE(s.messaggioErrore());
    EXPECT_NE(diario().back().find(" #1 → copia non trovata"), std::string::npos);
    EXPECT_EQ(s.copie().size(), 2u);

    // A missing hook program is a failure, not a silent success.
    StatoRete senza(QString::fromStdString(base + "/non-c-e"));
    senza.impostaConferma([](const CopiaRete&, const QString&, const QString&, std::function<void(bool)> r) { r(true); });
    senza.ripristina(soloX);
    ASSERT_TRUE(aspettaFine(senza));
    EXPECT_EQ(*senza.messaggio(), "Ripristino non riuscito: errore sconosciuto");
    EXPECT_NE(diario().back().find(" → errore"), std::string::npos);
}

TEST_F(AppRete, UnaLetturaSuperataVieneScartata) {
    int letture = 0;
    StatoRete s(QStringLiteral(SENTORA_HOOK_PATH), [&letture] {
        int n = ++letture;
        if (n == 1) QThread::msleep(300); // the first reading is slow and older
        LetturaRete r;
        r.copie.resize(n);
        r.testiRicerca.resize(n);
        return r;
    });
    QSignalSpy spia(&s, &StatoRete::copieCambiate);
    s.carica();
    QThread::msleep(50);
    s.carica();
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.letto() && !s.caricando(); }, 5000));
    QTest::qWait(400);
    EXPECT_EQ(spia.count(), 1);
    EXPECT_EQ(s.copie().size(), 2u);
}

} // namespace

// The same rows in the same order, field by field, the same space and search texts.
static void stessaLettura(const LetturaRete& veloce, const LetturaRete& generale) {
    ASSERT_EQ(veloce.copie.size(), generale.copie.size());
    EXPECT_EQ(veloce.spazio, generale.spazio);
    EXPECT_EQ(veloce.testiRicerca, generale.testiRicerca);
    for (size_t i = 0; i < veloce.copie.size(); ++i) {
        const CopiaRete& a = veloce.copie[i];
        const CopiaRete& b = generale.copie[i];
        SCOPED_TRACE(b.id);
        EXPECT_EQ(a.id, b.id);
        EXPECT_EQ(a.scheda, b.scheda);
        EXPECT_EQ(a.indice, b.indice);
        EXPECT_EQ(a.data, b.data);
        EXPECT_EQ(a.datata, b.datata);
        EXPECT_EQ(a.agente, b.agente);
        EXPECT_EQ(a.originale, b.originale);
        EXPECT_EQ(a.copia, b.copia);
        EXPECT_EQ(a.tipo, b.tipo);
        EXPECT_EQ(a.operazione, b.operazione);
        EXPECT_EQ(a.quantiFile, b.quantiFile);
        EXPECT_EQ(a.cartellaScheda, b.cartellaScheda);
    }
}

// The window reads the store with simdjson and hands the general reader what simdjson does not
// take; the rows, their order, the space and the search texts are those of the general reader
// over the core's cards, whatever a card holds: repeated keys, numbers of every kind, bytes that
// are not UTF-8, deep nesting, texts that are no object, links in place of folders and files.
TEST_F(AppRete, LetturaVeloceComeQuellaGenerale) {
    std::mt19937 g(23);
    auto scegli = [&](std::initializer_list<const char*> v) { return std::string(*(v.begin() + g() % v.size())); };
    const std::string p = progetto;
    auto voce = [&]() -> std::string {
        switch (g() % 9) {
        case 0: return "{\"originale\":\"" + p + "/a\"}";
        case 1: return "7";
        case 2: return "{\"originale\":\"" + p + "/a\",\"copia\":\"copia" + p + "/a\",\"copia\":\"copia" + p + "/b\"}";
        case 3: return "{\"originale\":\"" + p + "/\xff.c\",\"copia\":\"x\"}";
        default:
            return "{\"originale\":\"" + p + "/f" + std::to_string(g() % 50) + "\",\"copia\":\"copia" + p + "/f\",\"tipo\":" +
                   scegli({"\"cartella\"", "\"file\"", "3", "null"}) + ",\"operazione\":" +
                   scegli({"\"modifica\"", "\"cancellazione\"", "\"strana\"", "[]"}) + ",\"file\":" +
                   scegli({"12", "-3", "1.5", "\"4\"", "18446744073709551615", "9223372036854775808"}) + "}";
        }
    };
    int n = 0;
    for (int giorno = 1; giorno <= 3; ++giorno)
        for (int i = 0; i < 60; ++i) {
            char id[64];
            std::snprintf(id, sizeof id, "2030-01-0%d/%02d%02d00-%06x", giorno, i / 6, i % 60, static_cast<unsigned>(g() % 0xffffff));
            std::string testo;
            switch (g() % 12) {
            case 0: testo = "[1, 2]"; break;
            case 1: testo = "{\"copie\":"; break;
            case 2: testo = std::string(600, '[') + std::string(600, ']'); break;
            case 3: testo = "{\"byte\":1e400,\"copie\":[" + voce() + "]}"; break;
            case 4: testo = "{\"byte\":100000000000000000000000,\"copie\":[" + voce() + "]}"; break;
            default: {
                testo = "{\"ts\":" + scegli({"\"2030-01-01T10:00:00+01:00\"", "\"2030-01-02T09:30:00Z\"",
                                              "\"2030-01-01T07:00:00.5+01:00\"", "5", "\"ieri\""}) +
                        ",\"agente\":" + scegli({"\"claude\"", "\"codex\"", "1", "\"\xc3\x28\""}) +
                        ",\"byte\":" + scegli({"10", "-5", "1e300", "2.5", "\"12\"", "18000000000000000000", "0"}) +
                        ",\"copie\":[";
                const int quante = static_cast<int>(g() % 4);
                for (int k = 0; k < quante; ++k) testo += (k ? "," : "") + voce();
                testo += "]";
                if (g() % 5 == 0) testo += ",\"agente\":\"ripetuto\",\"copie\":[" + voce() + "]";
                testo += "}";
            }
            }
            Prova::scriviFile(rete + "/" + id + "/scheda.json", testo);
            ++n;
        }
    // Links where a day, a card folder or a card file should be: never read.
    std::filesystem::create_directory_symlink(rete + "/2030-01-01", rete + "/2030-01-09");
    std::filesystem::create_directories(rete + "/2030-01-04/100000-aaaaaa");
    std::filesystem::create_symlink(rete + "/2030-01-01/000000-000000/scheda.json",
                                    rete + "/2030-01-04/100000-aaaaaa/scheda.json");
    std::filesystem::create_directory_symlink(rete + "/2030-01-02", rete + "/2030-01-04/110000-bbbbbb");

    const LetturaRete veloce = leggiRete();
    EXPECT_GT(veloce.copie.size(), 100u);
    stessaLettura(veloce, leggiRete(ReteSicurezza::schede(), Percorsi::rete()));
}

// A store of thousands of cards is read by several threads, each over a run of the cards: a
// table of every kind of card, repeated through the store so that each kind lands in every
// run and at the runs' edges, reads row for row as the general reader reads it.
TEST_F(AppRete, LetturaSuPiuFiliComeQuellaGenerale) {
    const std::string p = progetto;
    auto copia = [&](const std::string& nome, const std::string& altro = "") {
        return "{\"originale\":\"" + p + "/" + nome + "\",\"copia\":\"copia" + p + "/" + nome + "\"" + altro + "}";
    };
    // Bigger than the room the fast parser starts with.
    const std::string grande = "{\"ts\":\"2030-01-01T10:00:00+01:00\",\"agente\":\"claude\",\"byte\":5,\"comando\":\"" +
                               std::string(70000, 'x') + "\",\"copie\":[" + copia("g1.c") + "," + copia("g2.c") + "," +
                               copia("g3.c") + "]}";
    struct Tipo {
        const char* nome;
        std::string testo; // empty: a link to the first card's file
    };
    const std::vector<Tipo> tipi = {
        {"normal", "{\"ts\":\"2030-01-02T09:00:00+01:00\",\"agente\":\"codex\",\"byte\":2048,\"copie\":[" +
                       copia("a.c", ",\"tipo\":\"file\",\"operazione\":\"modifica\",\"file\":1") + "," +
                       copia("b", ",\"tipo\":\"cartella\",\"operazione\":\"cancellazione\",\"file\":12") + "]}"},
        {"link", ""},
        {"oversized", grande},
        {"truncated", "{\"ts\":\"2030-01-02T09:00:00+01:00\",\"copie\":[" + copia("t.c")},
        {"wrong JSON", "{\"copie\":[" + copia("w.c") + "],}"},
        {"not an object", "[" + copia("n.c") + "]"},
        {"missing fields", "{\"copie\":[{\"originale\":\"" + p + "/m.c\"},{\"copia\":\"x\"}," + copia("m2.c") + "]}"},
        {"unicode", "{\"ts\":\"2030-01-01T08:00:00Z\",\"agente\":\"ä✓\",\"copie\":[" + copia("città/è 文件.md") + "," +
                        copia("\\u00e9t\\u00e9.txt") + "]}"},
        {"bytes that are not UTF-8", "{\"agente\":\"\xff\",\"copie\":[" + copia("\xc3\x28.c") + "]}"},
        {"the same instant as the normal one",
         "{\"ts\":\"2030-01-02T08:00:00Z\",\"byte\":1e300,\"copie\":[" + copia("u.c") + "]}"},
    };
    const int quante = 1300;
    std::string primo;
    for (int i = 0; i < quante; ++i) {
        const Tipo& t = tipi[static_cast<size_t>(i) % tipi.size()];
        char id[64];
        std::snprintf(id, sizeof id, "2030-01-0%d/%06d-%06x", 1 + i % 3, i % 240000, static_cast<unsigned>(i));
        const std::string file = rete + "/" + id + "/scheda.json";
        if (t.testo.empty() && !primo.empty()) {
            std::filesystem::create_directories(rete + "/" + id);
            std::filesystem::create_symlink(primo, file);
        } else {
            Prova::scriviFile(file, t.testo.empty() ? tipi[0].testo : t.testo);
            if (primo.empty()) primo = file;
        }
    }
    const LetturaRete veloce = leggiRete();
    // The readable kinds give their rows: the normal card two, the big one three, the card with
    // missing fields one, the unicode card two, the last one one.
    const size_t perGiro = 2 + 3 + 1 + 2 + 1;
    EXPECT_GE(veloce.copie.size(), perGiro * (quante / tipi.size()));
    stessaLettura(veloce, leggiRete(ReteSicurezza::schede(), Percorsi::rete()));
}
