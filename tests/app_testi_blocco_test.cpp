// The confirmation window's texts, without a display, in both languages.
#include <gtest/gtest.h>

#include <filesystem>

#include "lingua.h"
#include "percorsi.h"
#include "supporto.h"
#include "testi_blocco.h"

namespace {

// No roots are set: the label tests need only id and name.
CartellaProtetta cartella(const std::string& id, const std::string& nome) {
    CartellaProtetta c;
    c.id = id;
    c.nome = nome;
    return c;
}

// The names stay Italian whatever the language, which is why the English labels below still say
// Documenti.
const std::vector<CartellaProtetta> elenco = {cartella("documenti", "Documenti"), cartella("scrivania", "Scrivania"),
                                              cartella("download", "Download"), cartella("password", "Password e chiavi"),
                                              cartella("/home/u/Lavoro", "Lavoro")};

// Puts the forced language back after each test, even one stopped by a failed ASSERT, so it
// doesn't leak into the next.
struct Lingue : ::testing::Test {
    void TearDown() override { Lingua::impostaPerProve(-1); }
};

} // namespace

TEST_F(Lingue, EtichettaDeiDieciMinuti) {
    // `italiano` goes straight to impostaPerProve: 1 gives Italian, 0 English.
    struct Caso { int italiano; std::vector<std::string> cartelle; std::string atteso; };
    // Ordinary folders are joined with commas and a final "e" or "and". The password entry goes
    // last with its own conjunction, wherever it was in the input: password, documenti gives
    // "Documenti e password". Alone, it changes the whole sentence.
    const Caso casi[] = {
        {1, {"documenti"}, "Consenti per 10 minuti in Documenti"},
        {1, {"documenti", "download", "password"}, "Consenti per 10 minuti in Documenti e Download e password"},
        {1, {"documenti", "scrivania", "download"}, "Consenti per 10 minuti in Documenti, Scrivania e Download"},
        {1, {"password"}, "Consenti password e chiavi per 10 minuti"},
        {1, {"/home/u/Lavoro"}, "Consenti per 10 minuti in Lavoro"},
        {1, {"/srv/dati/Archivio"}, "Consenti per 10 minuti in Archivio"},  // unknown: last component
        {1, {"password", "documenti"}, "Consenti per 10 minuti in Documenti e password"},
        {0, {"documenti"}, "Allow for 10 minutes in Documenti"},
        {0, {"documenti", "download", "password"}, "Allow for 10 minutes in Documenti and Download and passwords"},
        {0, {"documenti", "scrivania", "download"}, "Allow for 10 minutes in Documenti, Scrivania and Download"},
        {0, {"password"}, "Allow passwords and keys for 10 minutes"},
    };
    for (const Caso& c : casi) {
        Lingua::impostaPerProve(c.italiano);
        EXPECT_EQ(TestiBlocco::dieciMinuti(c.cartelle, elenco), c.atteso);
    }
}

TEST_F(Lingue, RigheDeiBersagli) {
    Prova::CartellaTemporanea tmp;
    Prova::Ambiente env(std::map<std::string, std::optional<std::string>>{
        {"SENTORA_CASA", tmp.percorso()}, {"SENTORA_CARTELLA_PROGETTI", std::nullopt}});
    // The home is remembered after its first use: it must be forgotten after the variable changes
    // and before casa() is read.
    Percorsi::dimenticaCasaPerProve();
    const std::string casa = Percorsi::casa();
    std::vector<std::string> bersagli;
    // Ten targets in one subfolder; the next two lines replace the second with a file directly in
    // the home and the third with one outside it.
    for (int i = 0; i < 10; ++i) bersagli.push_back(casa + "/Documents/sotto/f" + std::to_string(i) + ".txt");
    bersagli[1] = casa + "/direttamente.txt";
    bersagli[2] = "/etc/hosts";
    // At most four targets get a row and the others are only counted: 5 gives 5 - 4 = 1 more, 10
    // gives 6. Up to four there is no extra line, so the value is nullopt, not an empty text.
    struct Caso { size_t quanti; size_t righe; std::optional<std::string> it, en; };
    const Caso casi[] = {{0, 0, std::nullopt, std::nullopt},
                         {4, 4, std::nullopt, std::nullopt},
                         {5, 4, "… e altri 1", "… and 1 more"},
                         {10, 4, "… e altri 6", "… and 6 more"}};
    for (const Caso& c : casi) {
        const std::vector<std::string> qui(bersagli.begin(), bersagli.begin() + static_cast<long>(c.quanti));
        EXPECT_EQ(TestiBlocco::righeBersagli(qui).size(), c.righe);
        Lingua::impostaPerProve(1);
        EXPECT_EQ(TestiBlocco::altriBersagli(c.quanti), c.it);
        Lingua::impostaPerProve(0);
        EXPECT_EQ(TestiBlocco::altriBersagli(c.quanti), c.en);
    }
    const auto righe = TestiBlocco::righeBersagli(bersagli);
    EXPECT_EQ(righe[0].nome, "f0.txt");
    EXPECT_EQ(righe[0].cartella, "in ~/Documents/sotto");
    // Directly in the home folder: the home itself shows as ~ as well.
    EXPECT_EQ(righe[1].nome, "direttamente.txt");
    EXPECT_EQ(righe[1].cartella, "in ~");
    EXPECT_EQ(righe[2].cartella, "in /etc");
    // Forgets the temporary home too, or later tests would go on using a folder that has been
    // removed.
    Percorsi::dimenticaCasaPerProve();
}

// A folder is drawn as a folder: one that is there now, or a protected folder's root even when
// it is not there (the home of a request made elsewhere); a file or a missing path as a file.
TEST_F(Lingue, IBersagliCartellaHannoLIconaDellaCartella) {
    Prova::CartellaTemporanea t;
    std::filesystem::create_directories(t / "cartella");
    Prova::scriviFile(t / "file.txt", "x");
    // The root t/Documents is never created: its row is a folder only because it is in this list,
    // while t/manca, equally absent, is drawn as a file.
    const std::vector<CartellaProtetta> protette = {{"documenti", "Documents", {t / "Documents"}}};
    const auto righe = TestiBlocco::righeBersagli({t / "cartella", t / "file.txt", t / "Documents", t / "manca"}, protette);
    ASSERT_EQ(righe.size(), 4u);
    EXPECT_TRUE(righe[0].eCartella);
    EXPECT_FALSE(righe[1].eCartella);
    EXPECT_TRUE(righe[2].eCartella);
    EXPECT_FALSE(righe[3].eCartella);
}

TEST_F(Lingue, TitoloProgettoEContoAllaRovescia) {
    Richiesta r;
    r.agente = "claude";
    // The phrase arrives ready-made and is not translated: the English title keeps it in Italian,
    // and only the words around it change.
    r.frase = "cancellare ~/x";
    r.progetto = "app";
    Lingua::impostaPerProve(1);
    EXPECT_EQ(TestiBlocco::titolo(r), "Claude Code vuole cancellare ~/x");
    EXPECT_EQ(TestiBlocco::rigaProgetto(r), "Sta lavorando nel progetto app");
    EXPECT_EQ(TestiBlocco::contoAllaRovescia(60), "Senza risposta, tra 60 s l'azione viene bloccata.");
    EXPECT_EQ(TestiBlocco::contoAllaRovescia(0), "Senza risposta, tra 0 s l'azione viene bloccata.");
    Lingua::impostaPerProve(0);
    EXPECT_EQ(TestiBlocco::titolo(r), "Claude Code wants to cancellare ~/x");
    EXPECT_EQ(TestiBlocco::rigaProgetto(r), "Working in the project app");
    // Large values stay in plain seconds, without minutes or a thousands separator.
    EXPECT_EQ(TestiBlocco::contoAllaRovescia(1234), "Without an answer, the action is blocked in 1234 s.");
    // An id with no known agent is shown as it is.
    r.agente = "?";
    EXPECT_EQ(TestiBlocco::titolo(r), "? wants to cancellare ~/x");
}

TEST(TestiBloccoLimite, ParteCheScorre) {
    // The limit is the usable height minus 280, or minus 320 with folders, and never below 160. So
    // 900 gives 620 or 580, 400 would give 120 and is raised to 160, 440 lands exactly on 160 and
    // 441 gives 161.
    struct Caso { double utile; bool cartelle; double limite; };
    const Caso casi[] = {{900, false, 620}, {900, true, 580}, {400, false, 160}, {400, true, 160}, {440, false, 160},
                         {441, false, 161}};
    for (const Caso& c : casi) EXPECT_EQ(TestiBlocco::limiteParte(c.utile, c.cartelle), c.limite) << c.utile;
}

TEST(TestiBloccoBidi, ControlliResiVisibili) {
    struct Caso { std::string dentro, fuori; };
    // Direction controls change the order in which text is drawn, not its bytes: after U+202E,
    // "/gpj.exe" can look like "exe.jpg/". Each one becomes its code in brackets. The last case
    // ends after two bytes of a three-byte character and must come back unchanged.
    const Caso casi[] = {
        {"rm -rf /tmp/x\u202E/gpj.exe", "rm -rf /tmp/x[U+202E]/gpj.exe"},
        {"a\u2066b\u2069c\u200E\u200F\u061C", "a[U+2066]b[U+2069]c[U+200E][U+200F][U+061C]"},
        {"\u202A\u202B\u202C\u202D", "[U+202A][U+202B][U+202C][U+202D]"},
        {"città — “virgolette” …", "città — “virgolette” …"},  // other three-byte characters stay
        {"\xE2\x80", "\xE2\x80"},                               // cut sequence left alone
    };
    for (const Caso& c : casi) EXPECT_EQ(TestiBlocco::bidiVisibile(c.dentro), c.fuori);
}
