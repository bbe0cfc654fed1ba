// Protected folders: catalogue, settings file and 10-minute permissions (Italian process).
#include <chrono>
#include <thread>
#include "cartelle_prova.h"
#include "cartelle_protette.h"
#include "json_file.h"

using namespace CartelleProtette;
using std::chrono::seconds;

namespace {

class Cartelle : public ProvaCartelle::Base {
protected:
    Cartelle() : Base("it") {}
    Json letto() const { return JSONFile::leggi(file()).value_or(Json()); }
};

std::vector<std::string> ids(const std::vector<CartellaProtetta>& v) {
    std::vector<std::string> r;
    for (const auto& c : v) r.push_back(c.id);
    return r;
}

Orologio::Istante istante(double secondi) {
    return Orologio::Istante(std::chrono::duration_cast<Orologio::Istante::duration>(
        std::chrono::duration<double>(secondi)));
}

double adessoInSecondi() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

TEST_F(Cartelle, WithoutSettingsTheSixBuiltInFoldersAreOnAndProtectionHasNotStarted) {
    auto v = elenco();
    ASSERT_EQ(ids(v), (std::vector<std::string>{"documenti", "scrivania", "download", "immagini", "icloud",
                                                 "password"}));
    std::vector<std::string> nomi;
    for (const auto& c : v) {
        EXPECT_TRUE(c.accesa) << c.id;
        EXPECT_FALSE(c.aggiunta) << c.id;
        EXPECT_EQ(c.password(), c.id == "password");
        nomi.push_back(c.nome);
    }
    EXPECT_EQ(nomi, (std::vector<std::string>{"Documenti", "Scrivania", "Download", "Immagini e Foto",
                                              "Cartelle nel cloud", "Password e chiavi"}));
    EXPECT_EQ(v[0].percorsi, std::vector<std::string>{H + "/Documents"});
    EXPECT_EQ(v[4].percorsi, (std::vector<std::string>{H + "/Dropbox", H + "/Nextcloud", H + "/OneDrive",
                                                       H + "/Library/Mobile Documents/com~apple~CloudDocs"}));
    EXPECT_EQ(v[5].percorsi, (std::vector<std::string>{H + "/Library/Keychains", H + "/.ssh", H + "/.gnupg",
                                                       H + "/.aws", H + "/.local/share/keyrings",
                                                       H + "/.password-store"}));
    EXPECT_EQ(dal(), Orologio::Istante::max());
    EXPECT_EQ(dalInCache(), Orologio::Istante::max());
    EXPECT_EQ(file(), D() + "/cartelle-protette.json");
    EXPECT_EQ(filePermessi(), D() + "/permessi-temporanei.json");
    EXPECT_FALSE(Percorsi::esiste(file())) << "reading must not create the file";
}

TEST_F(Cartelle, LocalisedUserFoldersAreCoveredBesideTheUsualOnes) {
    Prova::scriviFile(H + "/.config/user-dirs.dirs",
                      "# written by xdg-user-dirs-update\n"
                      "XDG_DESKTOP_DIR=\"$HOME/Scrivania\"\n"
                      "XDG_DOCUMENTS_DIR=\"/srv/carte/Documenti\"\n"
                      "XDG_DOWNLOAD_DIR=\"$HOME/\"\n"          // switched off: never the home itself
                      "XDG_PICTURES_DIR=\"$HOME/Pictures\"\n"  // the usual one: not listed twice
                      "XDG_MUSIC_DIR=\"$HOME/Musica\"\n"
                      "XDG_TEMPLATES_DIR=\"relativo\"\n");
    auto v = pronte();
    EXPECT_EQ(v[0].percorsi, (std::vector<std::string>{H + "/Documents", "/srv/carte/Documenti"}));
    EXPECT_EQ(v[1].percorsi, (std::vector<std::string>{H + "/Desktop", H + "/Scrivania"}));
    EXPECT_EQ(v[2].percorsi, std::vector<std::string>{H + "/Downloads"});
    EXPECT_EQ(v[3].percorsi, std::vector<std::string>{H + "/Pictures"});

    // The file is re-read when it changes.
    Prova::scriviFile(H + "/.config/user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"${HOME}/Scaricati\"\n");
    v = pronte();
    EXPECT_EQ(v[1].percorsi, std::vector<std::string>{H + "/Desktop"});
    EXPECT_EQ(v[2].percorsi, (std::vector<std::string>{H + "/Downloads", H + "/Scaricati"}));
}

TEST_F(Cartelle, FirstStartStampsTheStartOnceAndLeavesAReadableFileAlone) {
    double prima = adessoInSecondi();
    assicuraInizio();
    Json j = letto();
    ASSERT_TRUE(j.is_object());
    EXPECT_EQ(j["aggiunte"], Json::array());
    EXPECT_EQ(j["spente"], Json::array());
    ASSERT_TRUE(j["dal"].is_number());
    double stampato = j["dal"].get<double>();
    EXPECT_GE(stampato, prima - 0.001);
    EXPECT_LE(stampato, adessoInSecondi() + 0.001);
    std::string testo = Prova::leggi(file());
    EXPECT_EQ(testo.back(), '\n');

    assicuraInizio();
    EXPECT_EQ(Prova::leggi(file()), testo);

    // Any readable JSON is left alone; unreadable JSON is replaced.
    Prova::scriviFile(file(), "[1, 2]");
    assicuraInizio();
    EXPECT_EQ(Prova::leggi(file()), "[1, 2]");
    Prova::scriviFile(file(), "{ non json");
    assicuraInizio();
    EXPECT_TRUE(letto()["dal"].is_number());
}

TEST_F(Cartelle, SwitchingOffAndOnKeepsTheStart) {
    assicuraInizio();
    double stampato = letto()["dal"].get<double>();
    accendi("documenti", false);
    EXPECT_EQ(letto()["spente"], Json::array({"documenti"}));
    EXPECT_FALSE(elenco()[0].accesa);
    EXPECT_TRUE(elenco()[1].accesa);
    accendi("documenti", true);
    EXPECT_EQ(letto()["spente"], Json::array());
    EXPECT_EQ(letto()["dal"].get<double>(), stampato);
    EXPECT_TRUE(elenco()[0].accesa);
}

TEST_F(Cartelle, TheSettingsAreWrittenPrettyWithSortedSwitchedOffIds) {
    accendi("scrivania", false);
    accendi("download", false);
    accendi("documenti", false);
    Json j = letto();
    EXPECT_EQ(j["spente"], Json::array({"documenti", "download", "scrivania"}));
    std::string testo = Prova::leggi(file());
    EXPECT_NE(testo.find('\n'), testo.size() - 1) << "pretty form spans several lines";
    EXPECT_LT(testo.find("\"aggiunte\""), testo.find("\"dal\""));
    EXPECT_LT(testo.find("\"dal\""), testo.find("\"spente\""));
}

TEST_F(Cartelle, AddingATable) {
    struct Caso {
        std::string percorso;
        bool aggiunta;
    } casi[] = {
        {"/a/b/Progetto", true},
        {"/a/b/Progetto", false},          // already there
        {"/a/b/../b/Progetto/", false},    // the same once normalised
        {"{H}/Desktop/", false},           // a built-in folder
        {"{H}/.ssh", false},               // a path of the passwords folder
        {"{H}/Documents/Tasse", true},     // inside a built-in folder: allowed
        {"", false},                       // refused: no folder
        {"relativo/x", false},             // refused: depends on the current folder
        {"~/x", false},                    // refused: not absolute
        {"/c//d/./e", true},
    };
    for (const auto& c : casi) EXPECT_EQ(aggiungi(s(c.percorso)), c.aggiunta) << c.percorso;
    EXPECT_EQ(letto()["aggiunte"], Json::array({"/a/b/Progetto", H + "/Documents/Tasse", "/c/d/e"}));

    auto v = elenco();
    ASSERT_EQ(v.size(), 9u);
    EXPECT_EQ(v[6], (CartellaProtetta{"/a/b/Progetto", "Progetto", {"/a/b/Progetto"}, true, true}));
    EXPECT_EQ(v[8].nome, "e");
}

TEST_F(Cartelle, AddingASwitchedOffFolderSwitchesItOnAgain) {
    accendi("/a/Progetto", false);
    EXPECT_TRUE(aggiungi("/a/Progetto"));
    EXPECT_EQ(letto()["spente"], Json::array());
    accendi("/a/Progetto", false);
    EXPECT_FALSE(elenco().back().accesa);
}

TEST_F(Cartelle, RemovingComparesNormalisedPathsAndDropsTheSwitch) {
    aggiungi("/a/b/Progetto");
    aggiungi("/a/Altro");
    accendi("/a/b/Progetto", false);
    togli("/a/b/Progetto/");
    EXPECT_EQ(letto()["aggiunte"], Json::array({"/a/Altro"}));
    EXPECT_EQ(letto()["spente"], Json::array());

    // A hand-written entry in another spelling goes too, and nothing else does.
    Prova::scriviFile(file(), R"({"aggiunte": ["/x/./y/", "/a/Altro"], "spente": ["/x/y", "documenti"], "dal": 5})");
    togli("/x/y");
    EXPECT_EQ(letto()["aggiunte"], Json::array({"/a/Altro"}));
    EXPECT_EQ(letto()["spente"], Json::array({"documenti"}));
    EXPECT_EQ(letto()["dal"], 5);

    // Removing nothing still rewrites; a relative id only matches itself.
    togli("");
    togli("a/Altro");
    EXPECT_EQ(letto()["aggiunte"], Json::array({"/a/Altro"}));
}

TEST_F(Cartelle, AHandWrittenFileIsReadLeniently) {
    struct Caso {
        std::string testo;
        std::vector<std::string> aggiunteElencate;
        std::vector<std::string> spente;
    } casi[] = {
        {R"({"aggiunte": ["/p/A", "rel", "", "/p/A/", "/p/B"], "spente": ["/p/B"]})", {"/p/A", "/p/B"}, {"/p/B"}},
        {R"({"aggiunte": ["/p/A", 3], "spente": "documenti"})", {}, {}},
        {R"({"aggiunte": {"x": 1}, "spente": ["icloud", null]})", {}, {}},
        {R"(["documenti"])", {}, {}},
        {"", {}, {}},
    };
    for (const auto& c : casi) {
        Prova::scriviFile(file(), c.testo);
        std::vector<std::string> aggiunte, spente;
        for (const auto& cartella : elenco()) {
            if (cartella.aggiunta) aggiunte.push_back(cartella.id);
            if (!cartella.accesa) spente.push_back(cartella.id);
        }
        EXPECT_EQ(aggiunte, c.aggiunteElencate) << c.testo;
        EXPECT_EQ(spente, c.spente) << c.testo;
        // Rewrites to change the file's identity between cases of equal size.
        std::filesystem::remove(file());
    }
}

TEST_F(Cartelle, EveryChangeOfTheFileIsSeenEvenWithinOneSecond) {
    // Another process (the app) rewrites the file through a new file and a rename: the
    // same size and the same second, only the content differs.
    auto scriviComeLApp = [&](const char* spenta) {
        Json j = {{"aggiunte", Json::array()}, {"spente", Json::array({spenta})}, {"dal", 1}};
        ASSERT_TRUE(JSONFile::scrivi(j, file(), true));
    };
    std::vector<std::string> viste;
    for (const char* id : {"icloud", "scrivania", "download", "immagini", "icloud"}) {
        scriviComeLApp(id);
        for (const auto& c : elenco())
            if (!c.accesa) viste.push_back(c.id);
    }
    EXPECT_EQ(viste, (std::vector<std::string>{"icloud", "scrivania", "download", "immagini", "icloud"}));

    // A deleted file is noticed as well.
    std::filesystem::remove(file());
    for (const auto& c : elenco()) EXPECT_TRUE(c.accesa) << c.id;
}

TEST_F(Cartelle, TheStartIsKeptForTheProcessOnceRead) {
    EXPECT_EQ(dalInCache(), Orologio::Istante::max());
    Prova::scriviFile(file(), R"({"dal": 1700000000.25})");
    EXPECT_EQ(dal(), istante(1700000000.25));
    EXPECT_EQ(dalInCache(), istante(1700000000.25));
    std::filesystem::remove(file());
    EXPECT_EQ(dal(), Orologio::Istante::max());
    EXPECT_EQ(dalInCache(), istante(1700000000.25));

    // Numbers that do not fit a date are far in the future, never a crash.
    Prova::scriviFile(file(), R"({"dal": 1e300})");
    EXPECT_EQ(dal(), Orologio::Istante::max());
    Prova::scriviFile(file(), R"({"dal": "ieri"})");
    EXPECT_EQ(dal(), Orologio::Istante::max());
}

TEST_F(Cartelle, APermissionRunsForTenMinutesStrictly) {
    const double T = 1800000000.5;
    concedi({"documenti"}, 10, istante(T));
    EXPECT_EQ(permessi(istante(T + 599)), (std::map<std::string, double>{{"documenti", T + 600}}));
    EXPECT_TRUE(permessi(istante(T + 600)).empty());
    EXPECT_TRUE(JSONFile::leggi(filePermessi()).value_or(Json())["documenti"].is_number());
    std::string testo = Prova::leggi(filePermessi());
    EXPECT_EQ(testo, "{\"documenti\":1800000600.5}\n") << "compact, one line";
}

TEST_F(Cartelle, GrantingReplacesDropsExpiredAndKeepsOthers) {
    const double T = 1800000000;
    concedi({"documenti", "scrivania"}, 30, istante(T));
    concedi({"download"}, 10, istante(T + 1200));   // documenti and scrivania still run
    concedi({"documenti"}, 1, istante(T + 1500));   // replaces a later expiry
    EXPECT_EQ(permessi(istante(T + 1500)),
              (std::map<std::string, double>{{"documenti", T + 1560}, {"download", T + 1800}, {"scrivania", T + 1800}}));
    concedi({}, 10, istante(T + 1700));             // rewrites without the expired one
    Json j = JSONFile::leggi(filePermessi()).value_or(Json());
    EXPECT_FALSE(j.contains("documenti"));
    EXPECT_TRUE(j.contains("download"));
    EXPECT_TRUE(j.contains("scrivania"));
}

TEST_F(Cartelle, AMalformedPermissionsFileCountsAsEmpty) {
    const double lontano = adessoInSecondi() + 300;
    for (std::string testo : {R"({"documenti": %, "scrivania": "dopo"})", R"([%])", R"({"documenti": %, "x": null})",
                              "non json", ""}) {
        if (auto i = testo.find('%'); i != std::string::npos) testo.replace(i, 1, std::to_string(lontano));
        Prova::scriviFile(filePermessi(), testo);
        EXPECT_TRUE(permessi(std::chrono::system_clock::now()).empty()) << testo;
    }
    Prova::scriviFile(filePermessi(), "{\"documenti\": " + std::to_string(lontano) + "}");
    EXPECT_EQ(permessi(std::chrono::system_clock::now()).size(), 1u);
    concedi({"scrivania"});
    EXPECT_EQ(permessi(std::chrono::system_clock::now()).size(), 2u);
}

// A permission counts only while its expiry lies at most ten minutes ahead and the app
// says it granted it; anything else in the file is left out with a line in the error note,
// and each entry is asked about once per process.
TEST_F(Cartelle, APermissionCountsOnlyWithinTenMinutesAndWhenTheAppGrantedIt) {
    const double T = 1800000000;
    std::vector<std::string> domande;
    impostaVerificaPermessi([&](const std::string& id, double scadenza, std::string& perche) {
        domande.push_back(id + "@" + std::to_string(static_cast<long long>(scadenza - T)));
        perche = "l'app non la conferma";
        return id != "scrivania";
    });
    Prova::scriviFile(filePermessi(), "{\"documenti\":" + std::to_string(T + 600) + ",\"download\":" +
                                          std::to_string(T + 602) + ",\"scrivania\":" + std::to_string(T + 300) +
                                          ",\"immagini\":" + std::to_string(T - 1) + "}");
    const auto atteso = std::map<std::string, double>{{"documenti", T + 600}};
    EXPECT_EQ(permessi(istante(T)), atteso);
    EXPECT_EQ(permessi(istante(T)), atteso);
    // Beyond ten minutes the app is not even asked; an expired entry is simply gone.
    EXPECT_EQ(domande, (std::vector<std::string>{"documenti@600", "scrivania@300"}));
    auto note = Prova::righe(D() + "/errori-hook.log");
    ASSERT_EQ(note.size(), 2u);
    EXPECT_EQ(note[0].substr(20), "permessi: permesso per download ignorato (scade oltre i 10 minuti)");
    EXPECT_EQ(note[1].substr(20), "permessi: permesso per scrivania ignorato (l'app non la conferma)");
    // The file as written is still readable as such.
    EXPECT_EQ(permessiNelFile(istante(T)).size(), 3u);
    // A new grant does not carry over an entry that could never count.
    concedi({"immagini"}, 10, istante(T));
    Json j = JSONFile::leggi(filePermessi()).value_or(Json());
    EXPECT_FALSE(j.contains("download"));
    EXPECT_TRUE(j.contains("scrivania"));
}

TEST(FileSegreti, NamesOfFilesWithPasswordsOrKeys) {
    const char* si[] = {"/x/.env", "/x/.env.local", "/x/.ENV.production", "/x/id_ed25519", "/x/id_rsa",
                        "/x/server.key", "/x/private-2024.key", "/x/secrets.yml", "/x/secret.toml",
                        "/x/CREDENTIALS", "/x/credentials.json", "/x/auth.json", "/x/cert.PEM",
                        "/x/a.keychain-db", "/x/.netrc", "/x/.npmrc", "/x/sftp-config.json", "relativo/.pgpass",
                        ".env", "/x/.env.examples", "/x/.env.", "/x/.env.example.bak", "/x/SSL.KEY", "/x/tls.key",
                        "/x/.pem", "/x/a.P12", "/x/backup.pfx", "/x/login.keychain", "/x/secret.yaml", "/x/.pypirc",
                        "/x/.env\n"};
    const char* no[] = {"/x/.env.example", "/x/.env.sample", "/x/.env.template", "/x/.env.dist", "/x/.env.tpl",
                        "/x/id_rsa.pub", "/x/mykey.key", "/x/.envrc", "/x/.env/config", "/x/my.env",
                        "/x/credentials.txt", "/x/secrets.json.bak", "/x/.pem/a", "/x/.env.EXAMPLE", "/x/ssl",
                        "/x/key", "/x/.key", "/x/my-ssl.key", "/x/", "", "/x/id_rsa2", "/x/pem", "/x/.netrc.bak",
                        "/x/.env/"};
    for (const char* p : si) EXPECT_TRUE(fileSegreto(p)) << p;
    for (const char* p : no) EXPECT_FALSE(fileSegreto(p)) << p;
}

TEST(Gesti, RawValuesAndStrength) {
    EXPECT_EQ(gestoDa(0), Gesto::leggere);
    EXPECT_EQ(gestoDa(1), Gesto::modificare);
    EXPECT_EQ(gestoDa(2), Gesto::cancellare);
    EXPECT_EQ(gestoDa(3), std::nullopt);
    EXPECT_EQ(gestoDa(-1), std::nullopt);
}

} // namespace
