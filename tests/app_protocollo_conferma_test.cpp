// The confirmation exchange end to end on disk, without a display: the hook's writer and the
// app's request watcher on one requests folder, then the app's answers read as the hook reads
// them; and the untrusted files both readers refuse.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <sys/stat.h>

#include "controllo.h"
#include "json_file.h"
#include "lingua.h"
#include "percorsi.h"
#include "percorsi_app.h"
#include "protocollo_conferma.h"
#include "sorvegliante.h"
#include "supporto.h"

namespace fs = std::filesystem;
using ProtocolloConferma::Risposta;

namespace {

// Gives the unit and type that scadenza has in a request: seconds since the epoch as a double, so
// a deadline can carry a fraction such as ora() + 30.125.
double secondi(Orologio::Istante t) { return std::chrono::duration<double>(t.time_since_epoch()).count(); }

// Puts the hook's functions and the app's watcher on one temporary data folder. The tests below
// never advance the clock, so a deadline is ahead or past by exactly the amount written, however
// slowly the test runs.
class Protocollo : public ::testing::Test {
protected:
    // Declared first, so destroyed last: the environment and the watcher built from its paths are
    // gone before it.
    Prova::CartellaTemporanea tmp;
    std::unique_ptr<Prova::Ambiente> env;
    OrologioFinto orologio{Orologio::Istante{} + std::chrono::seconds(1'765'962'000)};
    std::unique_ptr<Sorvegliante> s;

    void SetUp() override {
        // The variables are set before the remembered folders are forgotten. In the opposite
        // order, a lookup made in between could remember the previous values again.
        env = std::make_unique<Prova::Ambiente>(std::map<std::string, std::optional<std::string>>{
            {"SENTORA_DATI", tmp / "dati"}, {"SENTORA_CASA", tmp / "casa"}, {"SENTORA_LINGUA", "it"}});
        PercorsiApp::dimenticaPerProve();
        Percorsi::dimenticaCasaPerProve();
        Lingua::impostaPerProve(1);
        s = std::make_unique<Sorvegliante>(orologio, tmp / "dati");
        // The tests also plant files, links and FIFOs here with plain system calls, which do not
        // create a parent folder.
        Percorsi::assicura(s->cartellaRichieste());
    }
    void TearDown() override {
        // Undoes SetUp with the watcher going first, while its environment still stands. The
        // folders are forgotten again after env is gone, so the next test does not inherit paths
        // into this one's folder.
        s.reset();
        Lingua::impostaPerProve(-1);
        env.reset();
        PercorsiApp::dimenticaPerProve();
        Percorsi::dimenticaCasaPerProve();
    }
    double ora() const { return secondi(orologio.adesso()); }
    // Every request the watcher takes from the folder now, in the order it shows them
    // (each is blocked to bring on the next).
    std::vector<Richiesta> mostrate() {
        // One pass only, so a file written after giro() is left for the next call. Each request is
        // copied before it is answered, because the answer replaces corrente() with the next one.
        // The answers leave real .risposta files in the folder.
        std::vector<Richiesta> r;
        s->giro();
        while (s->corrente()) {
            r.push_back(*s->corrente());
            s->rispondi(Risposta::blocca);
        }
        return r;
    }
};

// Uses EXPECT throughout, so one differing field does not hide the others. A field added to the
// request needs its line here too, or losing it on the way would go unnoticed.
void uguali(const ProtocolloConferma::Richiesta& letta, const ProtocolloConferma::Richiesta& scritta) {
    EXPECT_EQ(letta.id, scritta.id);
    EXPECT_EQ(letta.agente, scritta.agente);
    EXPECT_EQ(letta.progetto, scritta.progetto);
    EXPECT_EQ(letta.cwd, scritta.cwd);
    EXPECT_EQ(letta.comando, scritta.comando);
    EXPECT_EQ(letta.motivo, scritta.motivo);
    EXPECT_EQ(letta.frase, scritta.frase);
    EXPECT_EQ(letta.effetto, scritta.effetto);
    EXPECT_EQ(letta.bersagli, scritta.bersagli);
    // The deadline passes through decimal text, so a few units in the last place are tolerated; at
    // this size that is about a microsecond.
    EXPECT_DOUBLE_EQ(letta.scadenza, scritta.scadenza);
    EXPECT_EQ(letta.cartelle, scritta.cartelle);
}

} // namespace

TEST(ParoleDiRisposta, OgniParolaAndataERitorno) {
    struct Caso { Risposta risposta; const char* testo; };
    const Caso casi[] = {{Risposta::blocca, "blocca"}, {Risposta::consenti, "consenti"},
                         {Risposta::consenti10, "consenti-10"}, {Risposta::scaduta, "scaduta"}};
    for (const Caso& c : casi) {
        EXPECT_STREQ(ProtocolloConferma::testo(c.risposta), c.testo);
        EXPECT_EQ(ProtocolloConferma::risposta(c.testo), c.risposta) << c.testo;
    }
    // Only the exact word counts: case, blanks, a shorter number or a longer one all give no
    // answer. "consenti\n" is refused here although leggiRisposta accepts such a file, because it
    // drops the newline before the word gets this far.
    for (const char* altra : {"", "Consenti", "BLOCCA", " blocca", "consenti\n", "consenti-1", "consenti-100",
                              "non-confermata", "consenti10"})
        EXPECT_EQ(ProtocolloConferma::risposta(altra), std::nullopt) << "[" << altra << "]";
}

TEST(NomiDelloScambio, CartelleFileEId) {
    EXPECT_EQ(ProtocolloConferma::cartellaRichieste("/d"), "/d/richieste");
    EXPECT_EQ(ProtocolloConferma::archivioRichieste("/d"), "/d/richieste/archivio");
    EXPECT_EQ(ProtocolloConferma::fileVivo("/d"), "/d/app-vivo");
    EXPECT_EQ(ProtocolloConferma::fileRichiesta("/d/richieste", "a-1"), "/d/richieste/a-1.json");
    EXPECT_EQ(ProtocolloConferma::fileRisposta("/d/richieste", "a-1"), "/d/richieste/a-1.risposta");
    struct Caso { const char* nome; std::optional<std::string> id; };
    // The suffix is matched at the very end and in lower case. A temporary name with ".json" in
    // its middle is therefore not a request, so a file still being written is not taken. ".json"
    // gives an empty id, which is different from no id.
    const Caso casi[] = {{"20261217-101010-abcdef01.json", "20261217-101010-abcdef01"}, {"x.json", "x"},
                         {".json", ""}, {"x.risposta", std::nullopt}, {"x.json.sentora-tmp-AbC123", std::nullopt},
                         {"archivio", std::nullopt}, {"x.JSON", std::nullopt}, {"json", std::nullopt}};
    for (const Caso& c : casi) EXPECT_EQ(ProtocolloConferma::idDi(c.nome), c.id) << c.nome;
}

// The hook's places and the app's watcher name the same files under one data folder.
TEST_F(Protocollo, StessiPostiPerEntrambi) {
    EXPECT_EQ(Percorsi::richieste(), s->cartellaRichieste());
    EXPECT_EQ(Percorsi::richieste(), ProtocolloConferma::cartellaRichieste(tmp / "dati"));
    EXPECT_EQ(Percorsi::archivioRichieste(), ProtocolloConferma::archivioRichieste(tmp / "dati"));
    EXPECT_EQ(Percorsi::appViva(), s->fileVivo());
}

// The hook writes, the app's watcher reads: every field comes across as written.
TEST_F(Protocollo, IlGancioScriveLAppLegge) {
    Controllo::Rischio rischio;
    rischio.motivo = "cancellazione fuori dal progetto";
    rischio.frase = "cancellare «Bozze» e 日本語 fuori dal progetto";
    // The newline must be escaped in the JSON for the one-line check below to hold; the quotes and
    // the backslash test the other escapes.
    rischio.effetto = "Sparisce per sempre.\nDue righe, \"virgolette\" e \\ barra.";
    rischio.comando = "rm -rf ~/Документы/* && echo 'ok' # 🗑";
    // Two more than a request keeps: Controllo::richiesta cuts the twelve to ten. The comparison
    // is with the request already cut, so the trip through the file must lose nothing further.
    for (int i = 0; i < 12; ++i) rischio.bersagli.push_back("/casa/Ä/f" + std::to_string(i));
    rischio.cartelle = {"documenti", "/casa/Progetti privati"};
    Percorsi::assicura(tmp / "casa/Projects/app");

    // The other extreme: texts and lists left at their defaults must come back the same. Its id
    // sorts after the first one, so the order shown matches the order in scritte and the two can
    // be compared by index.
    ProtocolloConferma::Richiesta vuota;
    vuota.id = "20261217-101011-00000002";
    vuota.agente = "codex";
    vuota.progetto = "/";
    vuota.cwd = "/";
    vuota.scadenza = ora() + 30.125;

    std::vector<ProtocolloConferma::Richiesta> scritte = {
        Controllo::richiesta("20261217-101010-00000001", "claude", tmp / "casa/Projects/app", rischio, ora() + 59.5),
        vuota,
    };
    for (const auto& r : scritte) ASSERT_TRUE(ProtocolloConferma::scriviRichiesta(s->cartellaRichieste(), r));
    ASSERT_EQ(scritte[0].bersagli.size(), 10u);
    // The project is the last part of the working folder, not its path.
    EXPECT_EQ(scritte[0].progetto, "app");

    // The file is one compact JSON line with the eleven keys.
    const std::string testo = Prova::leggi(ProtocolloConferma::fileRichiesta(s->cartellaRichieste(), scritte[0].id));
    EXPECT_EQ(testo.find('\n'), testo.size() - 1);
    // Text that does not parse becomes a null value of size 0, so the check fails cleanly instead
    // of reading an empty optional.
    EXPECT_EQ(JSONFile::analizza(testo).value_or(Json()).size(), 11u);

    const std::vector<Richiesta> lette = mostrate();
    ASSERT_EQ(lette.size(), scritte.size());
    for (size_t i = 0; i < lette.size(); ++i) {
        SCOPED_TRACE(scritte[i].id);
        uguali(lette[i], scritte[i]);
        // uguali does not look at prova, which belongs to the app's own request type.
        EXPECT_FALSE(lette[i].prova);
    }
}

// Hand-written files with keys missing, mistyped or unknown: the watcher takes what it can.
TEST_F(Protocollo, ChiaviMancantiOInPiu) {
    const double tra = ora() + 40;
    struct Caso {
        const char* id;
        Json file;
        bool mostrata;
        ProtocolloConferma::Richiesta attesa;
    };
    // Starts from a default request, so every key left out of a file is expected at its default.
    // The files below hold no id key either: the id expected here can only come from the file
    // name.
    auto attesa = [&](const char* id) {
        ProtocolloConferma::Richiesta r;
        r.id = id;
        r.scadenza = tra;
        return r;
    };
    ProtocolloConferma::Richiesta soloMotivo = attesa("b-solo-motivo");
    // Without a frase the reader uses motivo in its place.
    soloMotivo.motivo = soloMotivo.frase = "cancellazione dell'intero progetto";
    // Of this file only agente, bersagli and the deadline survive. The number in progetto leaves
    // it empty, nuova is ignored, and cartelle is dropped whole because of the 3, without keeping
    // "documenti".
    ProtocolloConferma::Richiesta inPiu = attesa("c-in-piu");
    inPiu.agente = "gemini";
    inPiu.bersagli = {"/a"};
    const Caso casi[] = {
        {"a-solo-scadenza", Json{{"scadenza", tra}}, true, attesa("a-solo-scadenza")},
        {"b-solo-motivo", Json{{"scadenza", tra}, {"motivo", "cancellazione dell'intero progetto"}}, true, soloMotivo},
        {"c-in-piu", Json{{"scadenza", tra}, {"agente", "gemini"}, {"bersagli", {"/a"}}, {"nuova", {{"x", 1}}},
                          {"cartelle", {"documenti", 3}}, {"progetto", 7}},
         true, inPiu},
        {"d-scadenza-testo", Json{{"scadenza", "1765962040"}, {"agente", "claude"}}, false, {}},
        {"e-senza-scadenza", Json{{"agente", "claude"}}, false, {}},
        {"f-non-oggetto", Json::array({tra}), false, {}},
        {"g-scaduta", Json{{"scadenza", ora() - 1}}, false, {}},
    };
    // Written directly, not through scriviRichiesta, which could not produce these shapes. In case
    // d the text "1765962040" is the clock's 1765962000 plus 40, the same instant as tra, so it is
    // refused for its type and not for being late.
    for (const Caso& c : casi)
        Prova::scriviFile(ProtocolloConferma::fileRichiesta(s->cartellaRichieste(), c.id), c.file.dump());
    Prova::scriviFile(ProtocolloConferma::fileRichiesta(s->cartellaRichieste(), "h-rotta"), "{\"scadenza\":");
    // 1e400 is beyond the largest double, about 1.8e308. With exceptions turned off, parse returns
    // a discarded value, and da must make no request of it.
    Json infinita = Json::parse(R"({"scadenza": 1e400})", nullptr, false);
    EXPECT_FALSE(ProtocolloConferma::Richiesta::da("i", infinita).has_value());

    const std::vector<Richiesta> lette = mostrate();
    std::vector<std::string> ids;
    for (const Richiesta& r : lette) ids.push_back(r.id);
    // The exact list shows three things at once: the good files appear, the five others stay out
    // without stopping the pass, and the order follows the ids.
    EXPECT_EQ(ids, (std::vector<std::string>{"a-solo-scadenza", "b-solo-motivo", "c-in-piu"}));
    for (const Caso& c : casi)
        for (const Richiesta& r : lette)
            if (r.id == c.id) {
                SCOPED_TRACE(c.id);
                uguali(r, c.attesa);
            }
}

// The app answers, the hook reads the word it wrote; a word the app never writes reads back as
// itself (the hook blocks it), and an empty answer as "blocca".
TEST_F(Protocollo, LAppRispondeIlGancioLegge) {
    for (Risposta r : {Risposta::blocca, Risposta::consenti, Risposta::consenti10}) {
        const std::string id = std::string("r-") + ProtocolloConferma::testo(r);
        ProtocolloConferma::Richiesta richiesta;
        richiesta.id = id;
        richiesta.scadenza = ora() + 60;
        ASSERT_TRUE(ProtocolloConferma::scriviRichiesta(s->cartellaRichieste(), richiesta));
        // The pass has to come before rispondi: until the watcher has taken the file there is no
        // current request to answer.
        s->giro();
        ASSERT_TRUE(s->corrente());
        ASSERT_EQ(s->corrente()->id, id);
        s->rispondi(r);
        const std::string file = ProtocolloConferma::fileRisposta(s->cartellaRichieste(), id);
        // The answer is the bare word, with no newline, unlike the request file.
        EXPECT_EQ(Prova::leggi(file), ProtocolloConferma::testo(r));
        const auto letta = ProtocolloConferma::leggiRisposta(file);
        ASSERT_TRUE(letta);
        EXPECT_EQ(ProtocolloConferma::risposta(*letta), r);
    }
    struct Caso { std::string scritta; std::string letta; };
    // Surrounding blanks are trimmed but nothing else is corrected: "Consenti" stays as it is, and
    // risposta then finds no answer in it.
    const Caso altre[] = {{"", "blocca"}, {"Consenti", "Consenti"}, {"consenti-10\n", "consenti-10"},
                          {"scaduta", "scaduta"}, {"sì ✓", "sì ✓"}};
    for (const Caso& c : altre) {
        // The same id is used for every case, so each write must replace the previous answer.
        ASSERT_TRUE(ProtocolloConferma::scriviRisposta(s->cartellaRichieste(), "altra", c.scritta));
        EXPECT_EQ(ProtocolloConferma::leggiRisposta(ProtocolloConferma::fileRisposta(s->cartellaRichieste(), "altra")),
                  c.letta)
            << "[" << c.scritta << "]";
    }
}

// Files neither side may read: a link (even to a good file), a FIFO, a folder, one past the
// bound. The request is not shown; the answer reads "blocca"; nothing blocks.
TEST_F(Protocollo, FileCheNessunoLegge) {
    const std::string cartella = s->cartellaRichieste();
    // Kept outside the requests folder: the watcher cannot find it directly, and a link to it can
    // be refused only for being a link, since the content is valid.
    ProtocolloConferma::Richiesta buona;
    buona.id = "buona";
    buona.scadenza = ora() + 60;
    ASSERT_TRUE(ProtocolloConferma::scriviRichiesta(tmp.percorso(), buona));
    ASSERT_TRUE(ProtocolloConferma::scriviRisposta(tmp.percorso(), "buona", Risposta::consenti));

    struct Caso { const char* nome; std::function<void(const std::string& percorso)> pianta; };
    const Caso casi[] = {
        {"collegamento", [&](const std::string& p) { fs::create_symlink(tmp / "buona.json", p); }},
        {"fifo", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
        {"cartella", [](const std::string& p) { fs::create_directory(p); }},
        {"troppo", [&](const std::string& p) {
             Json j = buona.json();
             // The effect alone fills the bound, so the keys around it push the file past it.
             j["effetto"] = std::string(ProtocolloConferma::maxRichiesta, 'x');
             Prova::scriviFile(p, j.dump());
         }},
    };
    // All get a proper .json name, so it is not the name filter that keeps them out. The FIFO has
    // no writer: an ordinary blocking open for reading would wait forever.
    for (const Caso& c : casi) c.pianta(ProtocolloConferma::fileRichiesta(cartella, c.nome));
    EXPECT_TRUE(mostrate().empty());
    // An empty list could also mean the files were not noticed. Reading each one directly shows
    // that it is there and is refused.
    for (const Caso& c : casi)
        EXPECT_EQ(ProtocolloConferma::leggiPiccolo(ProtocolloConferma::fileRichiesta(cartella, c.nome),
                                                   ProtocolloConferma::maxRichiesta)
                      .esito,
                  ProtocolloConferma::FilePiccolo::Esito::rifiutato)
            << c.nome;
    // Exactly at the bound is read.
    Json limite = buona.json();
    // Emptied first so that dump() measures everything except the filling. Each 'y' then adds one
    // byte with no escaping: if the rest took 200 bytes of a bound of 1000, 800 would be added.
    limite["effetto"] = "";
    limite["effetto"] = std::string(ProtocolloConferma::maxRichiesta - limite.dump().size(), 'y');
    Prova::scriviFile(ProtocolloConferma::fileRichiesta(cartella, "al-limite"), limite.dump());
    EXPECT_EQ(mostrate().size(), 1u);

    const std::string risposte[] = {"collegamento", "fifo", "cartella"};
    // The target says "consenti", so reading "blocca" proves the link was not followed.
    fs::create_symlink(tmp / "buona.risposta", ProtocolloConferma::fileRisposta(cartella, "collegamento"));
    ASSERT_EQ(::mkfifo(ProtocolloConferma::fileRisposta(cartella, "fifo").c_str(), 0600), 0);
    fs::create_directory(ProtocolloConferma::fileRisposta(cartella, "cartella"));
    for (const std::string& nome : risposte)
        EXPECT_EQ(ProtocolloConferma::leggiRisposta(ProtocolloConferma::fileRisposta(cartella, nome)), "blocca") << nome;
    // The word starts just past the bound, 8 bytes too many in all; a permission placed there must
    // not count.
    Prova::scriviFile(ProtocolloConferma::fileRisposta(cartella, "troppo"),
                      std::string(ProtocolloConferma::maxRisposta, ' ') + "consenti");
    EXPECT_EQ(ProtocolloConferma::leggiRisposta(ProtocolloConferma::fileRisposta(cartella, "troppo")), "blocca");
    // "consenti" is 8 bytes, so the file is exactly maxRisposta long. It is read, and the blanks
    // in front are trimmed.
    Prova::scriviFile(ProtocolloConferma::fileRisposta(cartella, "al-limite"),
                      std::string(ProtocolloConferma::maxRisposta - 8, ' ') + "consenti");
    EXPECT_EQ(ProtocolloConferma::leggiRisposta(ProtocolloConferma::fileRisposta(cartella, "al-limite")), "consenti");
    // No file gives no value, not "blocca": an answer still to come is kept apart from one that
    // was refused.
    EXPECT_EQ(ProtocolloConferma::leggiRisposta(ProtocolloConferma::fileRisposta(cartella, "mai")), std::nullopt);
}
