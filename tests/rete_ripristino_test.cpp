// Restore: round trips, the save of the current version first, its log record, and the
// cards that must be refused before anything is written.
#include <functional>
#include <map>
#include <sys/stat.h>

#include "file.h"
#include "registrazione.h"
#include "rete_interno.h"
#include "rete_prova.h"
#include "testo.h"

namespace {

// Tests get a card in two ways: salva makes a genuine one from an agent's action, pianta writes
// one by hand with whatever entries the test wants. They then change the project, call ripristina
// and compare four things: the returned result, the files, the cards in the store and the day's
// log.
class Ripristino : public ReteProva {
protected:
    std::vector<Json> righeDelRegistro() {
        std::vector<Json> r;
        // Lines are parsed strictly: one that is not JSON throws and fails the test instead of
        // being skipped.
        for (const std::string& l : Prova::righe(Registrazione::fileDelGiorno())) r.push_back(Json::parse(l));
        return r;
    }
    // A card written by hand, as a program of the user could plant it.
    std::string pianta(const Json& copie, const std::string& id = "2030-01-01/120000-abcdef") {
        // Only scheda.json is written. The files below copia/ are up to the caller, and the card
        // has no seal unless an entry passed in carries one. "saltati" is empty here, so a test
        // that needs skipped items must write its own card.
        Json s = {{"id", id}, {"agente", "claude"}, {"copie", copie}, {"byte", 1}, {"saltati", Json::array()}};
        Prova::scriviFile(rete + "/" + id + "/scheda.json", s.dump());
        return id;
    }
};

TEST_F(Ripristino, FileModificatoEAndataERitorno) {
    std::string x = file("x", "uno");
    auto id = ReteSicurezza::salva("claude", strumento("Edit", {{"file_path", x}}));
    ASSERT_TRUE(id);
    Prova::scriviFile(x, "due, più lungo");

    // Without a number the whole card is restored; a number picks one entry of "copie", counted
    // from zero.
    auto r = ReteSicurezza::ripristina(*id);
    ASSERT_TRUE(r.ok) << r.errore.value_or("");
    EXPECT_EQ(r.ripristinati, std::vector<std::string>{x});
    EXPECT_FALSE(r.errore);
    EXPECT_EQ(Prova::leggi(x), "uno");

    // The version that was in the way is a card of our own.
    ASSERT_TRUE(r.salvataggio);
    Json s = scheda(*r.salvataggio);
    EXPECT_EQ(s["agente"], "sentora");
    EXPECT_EQ(s["strumento"], "prima del ripristino");
    EXPECT_EQ(s["comando"], "versione attuale salvata prima del ripristino di " + *id);
    EXPECT_EQ(s["copie"][0]["operazione"], "prima del ripristino");
    EXPECT_EQ(Prova::leggi(copia(*r.salvataggio, x)), "due, più lungo");

    // The card made before the first restore is an ordinary one, so restoring it undoes that
    // restore. This is why the log below holds two records, the first of them for the original id.
    auto indietro = ReteSicurezza::ripristina(*r.salvataggio);
    ASSERT_TRUE(indietro.ok);
    EXPECT_EQ(Prova::leggi(x), "due, più lungo");

    std::vector<Json> righe = righeDelRegistro();
    ASSERT_EQ(righe.size(), 2u);
    Json riga = righe[0];
    EXPECT_EQ(riga["fonte"], "agente");
    EXPECT_EQ(riga["agente"], "sentora");
    EXPECT_EQ(riga["evento"], "Ripristino");
    EXPECT_EQ(riga["strumento"], "Rete di sicurezza");
    EXPECT_EQ(riga["comando"], "ripristino di " + *id);
    EXPECT_EQ(riga["file"], Json::array({x}));
    EXPECT_EQ(riga["esito"], "ok");
    EXPECT_FALSE(riga.contains("cwd"));
    // The time stamp carries a fraction of a second, hence the dot.
    EXPECT_NE(riga["ts"].get<std::string>().find('.'), std::string::npos);

    // No temporary sibling is left beside the restored file.
    for (const auto& e : std::filesystem::directory_iterator(progetto))
        EXPECT_EQ(e.path().filename().string().find(".sentora-ripristino"), std::string::npos);
}

TEST_F(Ripristino, FileCancellato) {
    std::string x = file("sub/x", "uno");
    // The command names the folder, so the card's entry 0 is all of sub. The restore has to make
    // the missing folder again before the file can go back into it.
    auto id = ReteSicurezza::salva("claude", bash("rm -rf sub"));
    ASSERT_TRUE(id);
    std::filesystem::remove_all(progetto + "/sub");
    auto r = ReteSicurezza::ripristina(*id, 0);
    ASSERT_TRUE(r.ok) << r.errore.value_or("");
    EXPECT_FALSE(r.salvataggio) << "nothing was in the way";
    EXPECT_EQ(Prova::leggi(x), "uno");
    EXPECT_EQ(righeDelRegistro().size(), 1u);
}

TEST_F(Ripristino, CartellaConUnFileInPiu) {
    file("d/a", "A1");
    file("d/b", "B1");
    auto id = ReteSicurezza::salva("claude", bash("rm -rf d"));
    ASSERT_TRUE(id);
    // At this point a differs from the copy, b is unchanged and c is unknown to it. The restore
    // merges rather than mirrors: a returns to A1, c is left alone, and the earlier A2 ends up in
    // the card saved beforehand.
    file("d/a", "A2");
    file("d/c", "nuovo");
    auto r = ReteSicurezza::ripristina(*id);
    ASSERT_TRUE(r.ok) << r.errore.value_or("");
    EXPECT_EQ(r.ripristinati, std::vector<std::string>{progetto + "/d"});
    EXPECT_EQ(Prova::leggi(progetto + "/d/a"), "A1");
    EXPECT_EQ(Prova::leggi(progetto + "/d/b"), "B1");
    EXPECT_EQ(Prova::leggi(progetto + "/d/c"), "nuovo") << "a file the copy does not hold stays";
    ASSERT_TRUE(r.salvataggio);
    EXPECT_EQ(Prova::leggi(copia(*r.salvataggio, progetto + "/d") + "/a"), "A2");
}

TEST_F(Ripristino, CartellaDoveOraStaUnFile) {
    file("d/a", "A1");
    auto id = ReteSicurezza::salva("claude", bash("rm -rf d"));
    ASSERT_TRUE(id);
    std::filesystem::remove_all(progetto + "/d");
    file("d", "un file");
    auto r = ReteSicurezza::ripristina(*id);
    // This failure comes after the save, so salvataggio is filled although ok is false. A caller
    // must not read a saved card as proof that the restore worked. The failed attempt leaves no
    // log record.
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.ripristinati.empty());
    EXPECT_EQ(r.errore.value_or("").rfind("ripristino non riuscito: ", 0), 0u) << r.errore.value_or("");
    ASSERT_TRUE(r.salvataggio) << "the file in the way was saved first";
    EXPECT_EQ(Prova::leggi(copia(*r.salvataggio, progetto + "/d")), "un file");
    EXPECT_EQ(Prova::leggi(progetto + "/d"), "un file");
    EXPECT_TRUE(righeDelRegistro().empty());
}

TEST_F(Ripristino, CopiaNonTrovata) {
    std::string x = file("x", "uno");
    auto id = ReteSicurezza::salva("claude", strumento("Edit", {{"file_path", x}}));
    ASSERT_TRUE(id);
    Prova::scriviFile(x, "due");
    // A day and card folder with no scheda.json inside: the form of the id is right, but there is
    // nothing to read.
    std::filesystem::create_directories(rete + "/2030-01-01/120000-000000");
    struct Caso {
        std::string id;
        std::optional<long long> numero;
    };
    // The saved card has one entry, number 0, so 1 and -1 both fall outside. The id built from
    // pieces reads like "2025-03-15/../2025-03-15": it has the 24 characters of a real id and
    // names an existing folder, so neither its length nor its existence gives it away. All cases
    // get the same answer.
    for (const Caso& c : std::vector<Caso>{{*id, 1},
                                           {*id, -1},
                                           {"2030-01-01/120000-000000", std::nullopt},
                                           {"2030-01-01/120000-111111", std::nullopt},
                                           {"../../x", std::nullopt},
                                           {id->substr(0, 11) + "../" + id->substr(0, 10), std::nullopt},
                                           {"", std::nullopt}}) {
        auto r = ReteSicurezza::ripristina(c.id, c.numero);
        EXPECT_FALSE(r.ok) << c.id;
        EXPECT_TRUE(r.ripristinati.empty());
        EXPECT_FALSE(r.salvataggio);
        EXPECT_EQ(r.errore, "copia non trovata") << c.id;
    }
    // Two folders: the genuine card and the empty one made above.
    EXPECT_EQ(cartelleSchede().size(), 2u) << "no save was made";
    EXPECT_EQ(Prova::leggi(x), "due");
    // Language 0 gives the English text; the cases above expect the Italian one.
    Lingua::impostaPerProve(0);
    EXPECT_EQ(ReteSicurezza::ripristina(*id, 5).errore, "copy not found");
}

// The restore and the listing of what it would overwrite trust a card on the same terms:
// every planted card here is refused by both, though each names places that exist.
TEST_F(Ripristino, SchedePianteRifiutate) {
    // These files stand in the places the planted cards aim at. Their contents are compared after
    // each case, so a restore that wrote before it had finished checking would show up here even
    // if it reported an error.
    std::string bersaglio = file(base + "/fuori/bersaglio", "intatto");
    std::string x = file("x", "attuale");
    std::string chiavi = file(".env", "TOKEN=vero");
    std::string d = file("d/a", "vero");
    std::string dentroDati = dati + "/cartelle-protette.json";
    Prova::scriviFile(dentroDati, "{}");
    // In a card the copy's path is the word "copia" followed directly by the absolute original:
    // /a/b is kept at copia/a/b below the card's folder. An entry that breaks this pairing is one
    // of the cases refused below.
    auto copiaFile = [](const std::string& originale) {
        return Json{{"originale", originale}, {"copia", "copia" + originale}, {"tipo", "file"}};
    };
    const std::string id = "2030-01-01/120000-abcdef";
    const std::string cartella = rete + "/" + id;
    // Places of every kind a save never copies from, each holding something now.
    std::string git = file(".git/hooks/pre-commit", "#!/bin/sh\ntrue\n");
    std::string agente = file(casa + "/.claude/settings.json", "{\"hooks\": {}}");
    std::string approvazioni = file(casa + "/.codex/config.toml", "[hooks]\n");
    file("Sentora.app/Contents/Helpers/sentora-hook", "programma");
    std::string bundle = file("Sentora.app/Contents/Resources/regole.json", "{}");
    std::string cartellaCopia = "copia" + progetto + "/d";
    auto copiaCartella = [&] {
        return Json{{"originale", progetto + "/d"}, {"copia", cartellaCopia}, {"tipo", "cartella"}};
    };
    // A card putting `originale` back, its copy written: refused for the place alone.
    auto rimette = [&](const std::string& originale) {
        Prova::scriviFile(cartella + "/copia" + originale, "maligno");
        return Json::array({copiaFile(originale)});
    };
    // Two answers are told apart. This one means that the entry itself does not hold together: its
    // paths, its links or its copy. The other, built by posto, means that the entry is sound but
    // its place takes nothing back, and it names that place.
    const std::string nonTrovata = "copia non trovata";
    auto posto = [](const std::string& p) {
        return "ripristino non riuscito: la rete di sicurezza non rimette nulla in questo posto: " + p;
    };
    struct Caso {
        std::string nome;
        std::function<Json()> prepara; // writes the copies, returns "copie"
        std::string errore;            // the restore's answer
        long long cattiva = 0;         // the copy that must be refused
    };
    // Each prepara runs after the store has been wiped, writes the copies its case needs and
    // returns the entries for the card. Except in the case about a second bad entry, the copies
    // are really there or lead to something real, so a refusal does not simply come from an absent
    // file.
    std::vector<Caso> casi = {
        {"copy path with ..",
         [&] {
             Prova::scriviFile(cartella + "/copia" + x, "maligno");
             // The path starts like a regular copy and then climbs out of the store with "..",
             // towards a file that exists.
             return Json::array({{{"originale", bersaglio}, {"copia", "copia" + x + "/../../../../../../.." + bersaglio},
                                  {"tipo", "file"}}});
         },
         nonTrovata},
        {"copy that is a link out of the card",
         [&] {
             // Only the parent folders are made; the last part of the copy's path is the link
             // itself, and reading through it would bring in content from outside the card.
             std::filesystem::create_directories(Percorsi::genitore(cartella + "/copia" + x));
             ::symlink(bersaglio.c_str(), (cartella + "/copia" + x).c_str());
             return Json::array({copiaFile(x)});
         },
         nonTrovata},
        {"folder on the way of the copy is a link",
         [&] {
             // Here the copy is a regular file, but copia/ itself is the link. Looking only at the
             // last part of the path would miss it, so the folders on the way count too.
             Prova::scriviFile(base + "/altrove" + x, "maligno");
             std::filesystem::create_directories(cartella);
             ::symlink((base + "/altrove").c_str(), (cartella + "/copia").c_str());
             return Json::array({copiaFile(x)});
         },
         nonTrovata},
        {"original not normalised",
         [&] {
             // The path resolves to the project's own x, and a copy is written at the matching
             // spot. It is refused for its spelling: an original must already be in its plain
             // absolute form.
             std::string o = progetto + "/../app/x";
             Prova::scriviFile(cartella + "/copia" + o, "maligno");
             return Json::array({copiaFile(o)});
         },
         nonTrovata},
        {"original relative",
         [&] {
             // "copia" joined to the relative "x" gives "copiax", a name beside the copia folder,
             // so the pairing holds as text and the missing leading slash has to be noticed.
             Prova::scriviFile(cartella + "/copiax", "maligno");
             return Json::array({copiaFile("x")});
         },
         nonTrovata},
        {"folder copy holding a link",
         [&] {
             // The entry has no "collegamenti" list, so a link found among the copied files was
             // not declared by the card.
             Prova::scriviFile(cartella + "/copia" + progetto + "/d/a", "maligno");
             ::symlink(bersaglio.c_str(), (cartella + "/copia" + progetto + "/d/l").c_str());
             return Json::array({copiaCartella()});
         },
         nonTrovata},
        {"copy of another original",
         [&] {
             Prova::scriviFile(cartella + "/copia" + x, "maligno");
             // The copy exists and belongs to x, while the entry claims another original: taken as
             // it is, it would put the content of one file over a different one.
             return Json::array({{{"originale", bersaglio}, {"copia", "copia" + x}, {"tipo", "file"}}});
         },
         nonTrovata},
        {"second entry bad, first fine",
         [&] {
             Prova::scriviFile(cartella + "/copia" + x, "maligno");
             // No copy of bersaglio is written, so entry 1 fails while entry 0 is sound. The card
             // is judged as a whole: x must stay untouched too, and conflitti is asked about
             // number 1.
             return Json::array({copiaFile(x), copiaFile(bersaglio)});
         },
         nonTrovata, 1},
        // Every kind of place the save never takes a copy from.
        {"outside the protected root", [&] { return rimette(bersaglio); }, posto(bersaglio)},
        {"original in the data folder", [&] { return rimette(dentroDati); }, posto(dentroDati)},
        {"file of keys", [&] { return rimette(chiavi); }, posto(chiavi)},
        {"below an excluded name", [&] { return rimette(git); }, posto(git)},
        {"an agent's hook configuration", [&] { return rimette(agente); }, posto(agente)},
        {"Codex's approval of its hooks", [&] { return rimette(approvazioni); }, posto(approvazioni)},
        {"inside Sentora's own programs", [&] { return rimette(bundle); }, posto(bundle)},
        {"folder copy holding a file of keys",
         [&] {
             // The folder itself may be restored; one file in it may not. The error names that
             // inner file, and a is not put back either.
             Prova::scriviFile(cartella + "/copia" + progetto + "/d/a", "maligno");
             Prova::scriviFile(cartella + "/copia" + progetto + "/d/id_rsa", "maligno");
             return Json::array({copiaCartella()});
         },
         posto(progetto + "/d/id_rsa")},
        {"folder copy holding an excluded folder",
         [&] {
             // The error stops at the excluded folder and does not name the file below it.
             Prova::scriviFile(cartella + "/copia" + progetto + "/d/node_modules/x", "maligno");
             return Json::array({copiaCartella()});
         },
         posto(progetto + "/d/node_modules")},
        {"folder copy holding a link where nothing is copied",
         [&] {
             Prova::scriviFile(cartella + "/copia" + progetto + "/d/a", "maligno");
             Json c = copiaCartella();
             // The link is only declared in the card, with no file in the copy. Its own path is
             // judged by the same rule as a file's, whatever it points to.
             c["collegamenti"] = Json::array({{{"percorso", progetto + "/d/.env"}, {"destinazione", "a"}}});
             return Json::array({c});
         },
         posto(progetto + "/d/.env")},
        {"first entry fine, second in the data folder",
         [&] {
             Prova::scriviFile(cartella + "/copia" + x, "maligno");
             Prova::scriviFile(cartella + "/copia" + dentroDati, "maligno");
             // Both copies exist, so the first entry could be written at once. The card must be
             // checked to its end before anything is touched.
             return Json::array({copiaFile(x), copiaFile(dentroDati)});
         },
         posto(dentroDati), 1},
    };
    for (const Caso& c : casi) {
        std::filesystem::remove_all(rete);
        Json copie = c.prepara();
        pianta(copie, id);
        // The listing answers with nothing for the bad entry rather than naming files that the
        // restore would then refuse to overwrite.
        EXPECT_EQ(ReteSicurezza::conflitti(id, c.cattiva), std::vector<std::string>{}) << c.nome;
        auto r = ReteSicurezza::ripristina(id);
        EXPECT_FALSE(r.ok) << c.nome;
        EXPECT_EQ(r.errore, c.errore) << c.nome;
        EXPECT_TRUE(r.ripristinati.empty()) << c.nome;
        EXPECT_FALSE(r.salvataggio) << c.nome;
        EXPECT_EQ(Prova::leggi(bersaglio), "intatto") << c.nome;
        EXPECT_EQ(Prova::leggi(x), "attuale") << c.nome;
        EXPECT_EQ(Prova::leggi(dentroDati), "{}") << c.nome;
        EXPECT_EQ(Prova::leggi(chiavi), "TOKEN=vero") << c.nome;
        EXPECT_EQ(Prova::leggi(d), "vero") << c.nome;
        EXPECT_EQ(Prova::leggi(git), "#!/bin/sh\ntrue\n") << c.nome;
        EXPECT_EQ(Prova::leggi(agente), "{\"hooks\": {}}") << c.nome;
        EXPECT_EQ(Prova::leggi(approvazioni), "[hooks]\n") << c.nome;
        EXPECT_EQ(Prova::leggi(bundle), "{}") << c.nome;
        // Comparing the names in the folder catches an added id_rsa, node_modules or link, which
        // the content checks above would not see.
        EXPECT_EQ(File::nomi(progetto + "/d"), std::vector<std::string>{"a"}) << c.nome;
        EXPECT_EQ(cartelleSchede(), std::vector<std::string>{id}) << c.nome << ": nothing saved";
    }
    EXPECT_TRUE(righeDelRegistro().empty());

    // The same places under a sound card are listed: the refusals above are the checks'.
    std::filesystem::remove_all(rete);
    Prova::scriviFile(cartella + "/copia" + x, "copia");
    Prova::scriviFile(cartella + "/copia" + progetto + "/d/a", "copia");
    pianta(Json::array({copiaFile(x), {{"originale", progetto + "/d"}, {"copia", "copia" + progetto + "/d"},
                                       {"tipo", "cartella"}}}),
           id);
    EXPECT_EQ(ReteSicurezza::conflitti(id, 0), std::vector<std::string>{x});
    // For a folder entry the listing gives the files inside that would be overwritten, d/a here,
    // and not the folder.
    EXPECT_EQ(ReteSicurezza::conflitti(id, 1), std::vector<std::string>{d});

    // A card folder that is a link is no card of the store.
    std::filesystem::remove_all(rete);
    Prova::scriviFile(x, "attuale");
    auto vero = ReteSicurezza::salva("claude", strumento("Edit", {{"file_path", x}}));
    ASSERT_TRUE(vero);
    Prova::scriviFile(x, "cambiato");
    std::filesystem::create_directories(rete + "/2030-01-02");
    ::symlink((rete + "/" + *vero).c_str(), (rete + "/2030-01-02/000000-aaaaaa").c_str());
    EXPECT_EQ(ReteSicurezza::ripristina("2030-01-02/000000-aaaaaa").errore, "copia non trovata");
    // The first 18 characters are the day, the slash, the time and the dash. Swapping the six
    // after them gives an id with capital letters, which matches no card.
    EXPECT_EQ(ReteSicurezza::ripristina(vero->substr(0, 18) + "ABCDEF").errore, "copia non trovata");
    EXPECT_EQ(Prova::leggi(x), "cambiato");
}

TEST_F(Ripristino, CollegamentoSullaStrada) {
    std::string fuori = base + "/fuori";
    // The outside folder has a file of the same name, so a write passing through the link would
    // change this content.
    file(fuori + "/x", "intatto");
    std::string x = file("lnk/x", "uno");
    auto id = ReteSicurezza::salva("claude", strumento("Edit", {{"file_path", x}}));
    ASSERT_TRUE(id);
    // The folder is swapped for a link to somewhere else before the restore.
    std::filesystem::remove_all(progetto + "/lnk");
    ASSERT_EQ(::symlink(fuori.c_str(), (progetto + "/lnk").c_str()), 0);
    auto r = ReteSicurezza::ripristina(*id);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.errore, "ripristino non riuscito: un collegamento simbolico è sulla strada: " + progetto + "/lnk");
    EXPECT_EQ(Prova::leggi(fuori + "/x"), "intatto");
    // Had the version in the way been saved first, there would be a second card holding content
    // read through the link.
    EXPECT_EQ(cartelleSchede().size(), 1u) << "refused before the save";

    // A temporary name planted beside the file is never written through.
    std::filesystem::remove(progetto + "/lnk");
    file("lnk/x", "due");
    ::symlink((fuori + "/x").c_str(), (progetto + "/lnk/x.sentora-ripristino").c_str());
    auto bene = ReteSicurezza::ripristina(*id);
    ASSERT_TRUE(bene.ok) << bene.errore.value_or("");
    EXPECT_EQ(Prova::leggi(x), "uno");
    EXPECT_EQ(Prova::leggi(fuori + "/x"), "intatto");
}

TEST_F(Ripristino, VersioneAttualeNonSalvabile) {
    std::string x = file("x", "piccolo");
    auto id = ReteSicurezza::salva("claude", strumento("Edit", {{"file_path", x}}));
    ASSERT_TRUE(id);
    // The current version is now too big for the safety net: overwriting it would lose it.
    ASSERT_EQ(::truncate(x.c_str(), ReteSicurezza::maxOperazione + 1), 0);
    auto r = ReteSicurezza::ripristina(*id);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.errore, "ripristino non riuscito: la versione attuale non si è potuta salvare: " + x);
    EXPECT_TRUE(r.ripristinati.empty());
    struct stat st;
    ASSERT_EQ(::stat(x.c_str(), &st), 0);
    // The size is enough to show that the file was not overwritten: the copy holds 7 bytes.
    EXPECT_EQ(st.st_size, ReteSicurezza::maxOperazione + 1);
    EXPECT_TRUE(righeDelRegistro().empty());
}

TEST_F(Ripristino, VentiFileNelRegistro) {
    std::string comando = "rm";
    std::vector<std::string> tutti;
    for (int i = 0; i < 25; ++i) {
        // The zero in front makes the order of names equal to the order of creation, f00 to f24,
        // so the lists below can be compared element by element.
        std::string n = "f" + std::string(i < 10 ? "0" : "") + std::to_string(i);
        tutti.push_back(file(n, n));
        comando += " " + n;
    }
    auto id = ReteSicurezza::salva("claude", bash(comando));
    ASSERT_TRUE(id);
    for (const std::string& f : tutti) std::filesystem::remove(f);
    auto r = ReteSicurezza::ripristina(*id);
    ASSERT_TRUE(r.ok);
    // The result names all 25 files, while the single log record stops at the first 20, f00 to
    // f19. Code that needs the full list must take it from the result.
    EXPECT_EQ(r.ripristinati, tutti);
    std::vector<Json> righe = righeDelRegistro();
    ASSERT_EQ(righe.size(), 1u);
    EXPECT_EQ(righe[0]["file"], Json(std::vector<std::string>(tutti.begin(), tutti.begin() + 20)));
}

// A card taken when the protected root was elsewhere puts nothing outside today's root:
// the safety net writes only where it would copy from.
TEST_F(Ripristino, FuoriDallaRadiceNonSiRimette) {
    std::string x = file("sub/x", "uno");
    auto id = ReteSicurezza::salva("claude", strumento("Edit", {{"file_path", x}}));
    ASSERT_TRUE(id);
    Prova::scriviFile(x, "due");
    // The root is moved only after the save, so the card is genuine and its copy complete; what
    // has changed is where the safety net may write.
    Prova::Ambiente altraRadice("SENTORA_PROGETTI", base + "/altrove");
    // The listing goes by the same root, so it does not announce an overwrite that will not
    // happen.
    EXPECT_EQ(ReteSicurezza::conflitti(*id, 0), std::vector<std::string>{});
    auto r = ReteSicurezza::ripristina(*id);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.errore, "ripristino non riuscito: la rete di sicurezza non rimette nulla in questo posto: " + x);
    EXPECT_FALSE(r.salvataggio);
    EXPECT_EQ(Prova::leggi(x), "due");
    Lingua::impostaPerProve(0);
    EXPECT_EQ(ReteSicurezza::ripristina(*id).errore,
              "restore failed: the safety net puts nothing back in this place: " + x);
}

// The way to each file is checked as the file is written, not only before the save of
// the versions in the way (which may take long): a folder swapped for a link at either
// moment is never written through, and nothing lands outside.
TEST_F(Ripristino, CartellaScambiataPerUnCollegamentoDuranteIlRipristino) {
    struct Caso {
        std::string fase;     // the restore's step at which the folder is swapped
        std::string scambiata; // the folder swapped, in the project
        std::string file;     // the restored file, in the project
        bool ok;              // written into the folder that was opened (now moved aside)
    };
    // "salvato" comes before the file's folder is opened: the link is met on the way and the
    // restore stops. At "scrittura" the folder is already open, and a rename does not change what
    // an open folder refers to, so the file lands in the folder that was moved aside. Both moments
    // are tried with the direct parent and with one further up.
    const std::vector<Caso> casi = {
        {"salvato", "sub", "sub/x", false},
        {"salvato", "a", "a/b/x", false},
        {"scrittura", "sub", "sub/x", true},
        {"scrittura", "a", "a/b/x", true},
    };
    const std::string fuori = base + "/fuori";
    // The pause keeps a function that refers to local variables of this test. A failed ASSERT
    // leaves the test early, so the destructor takes the function away on that path as well.
    struct Ripulisci {
        ~Ripulisci() { ReteSicurezza::Interno::impostaPausaPerProve(nullptr); }
    } ripulisci;
    for (const Caso& c : casi) {
        // The previous case left a renamed folder and a link in the project. remove_all deletes
        // the link itself and does not follow it.
        std::filesystem::remove_all(rete);
        std::filesystem::remove_all(progetto);
        std::filesystem::remove_all(fuori);
        std::filesystem::create_directories(fuori);
        std::string x = file(c.file, "uno");
        auto id = ReteSicurezza::salva("claude", strumento("Edit", {{"file_path", x}}));
        ASSERT_TRUE(id) << c.fase;
        Prova::scriviFile(x, "due");

        const std::string scambiata = progetto + "/" + c.scambiata, vecchia = scambiata + "-vecchia";
        bool fatto = false;
        ReteSicurezza::Interno::impostaPausaPerProve([&](const std::string& fase, const std::string&) {
            // Swaps once only. The pause is called with different steps, and a second rename in
            // the same restore would find the link instead of the folder.
            if (fase != c.fase || fatto) return;
            fatto = true;
            std::filesystem::rename(scambiata, vecchia);
            std::filesystem::create_directory_symlink(fuori, scambiata);
        });
        auto r = ReteSicurezza::ripristina(*id);
        ReteSicurezza::Interno::impostaPausaPerProve(nullptr);
        // Without this check a step that was renamed or no longer reached would let the cases
        // expecting success pass without any swap.
        ASSERT_TRUE(fatto) << c.fase;

        // Where the file is after the swap: with a exchanged, a/b/x has become a-vecchia/b/x.
        std::string spostato = vecchia + x.substr(scambiata.size());
        EXPECT_TRUE(File::nomi(fuori).empty()) << c.fase << " " << c.file << ": nothing written outside";
        EXPECT_TRUE(r.salvataggio) << c.fase << ": the version in the way was saved first";
        EXPECT_EQ(r.ok, c.ok) << c.fase << " " << c.file << ": " << r.errore.value_or("");
        if (c.ok) {
            EXPECT_EQ(Prova::leggi(spostato), "uno") << c.fase << " " << c.file;
        } else {
            EXPECT_EQ(r.errore, "ripristino non riuscito: un collegamento simbolico è sulla strada: " + scambiata)
                << c.file;
            EXPECT_EQ(Prova::leggi(spostato), "due") << c.file;
            EXPECT_TRUE(righeDelRegistro().empty());
        }
        // The successful cases write a record. Clearing the log keeps the check for an empty one
        // independent of the order of the cases.
        std::filesystem::remove(Registrazione::fileDelGiorno());
    }
}

// Links inside a saved folder are not copied; the card lists them, and the restore of
// that folder says they were not put back instead of a bare "ok".
namespace {

// A tree as it stands: each entry's kind and, for a file its bytes and mode, for a link its
// text (never followed).
std::map<std::string, std::string> albero(const std::string& radice) {
    // Keys are paths below the root with their leading slash, so two trees compare equal only if
    // they hold the same names. The mode is written in decimal: an executable with 0755 starts
    // with "493". Folders are noted by kind alone, without their mode.
    std::map<std::string, std::string> r;
    for (const auto& e : std::filesystem::recursive_directory_iterator(radice)) {
        const std::string p = e.path().string().substr(radice.size());
        struct stat st;
        // lstat describes the link and not its target, and the recursive iterator does not enter
        // linked folders by default. Thus a broken link is recorded as well and a linked folder is
        // not listed twice.
        if (::lstat(e.path().c_str(), &st) != 0) continue;
        if (S_ISLNK(st.st_mode)) r[p] = "-> " + File::destinazioneCollegamento(e.path()).value_or("?");
        else if (S_ISDIR(st.st_mode)) r[p] = "cartella";
        else r[p] = std::to_string(st.st_mode & 07777) + " " + Prova::leggi(e.path());
    }
    return r;
}

} // namespace

// A dependency tree's links (every .bin folder) come back as links, byte for byte, and one
// whose text leads outside the tree is made all the same but named.
TEST_F(Ripristino, ICollegamentiTornanoCollegamenti) {
    const std::string d = progetto + "/pacchetti";
    file("pacchetti/typescript/bin/tsc", "#!/usr/bin/env node\n");
    ASSERT_EQ(::chmod((d + "/typescript/bin/tsc").c_str(), 0755), 0);
    file("pacchetti/typescript/package.json", "{}");
    cartella("pacchetti/.bin");
    // Four kinds of link: relative to a file in the tree, absolute to a place outside, relative to
    // something that does not exist, and absolute to a folder of the tree itself.
    ASSERT_EQ(::symlink("../typescript/bin/tsc", (d + "/.bin/tsc").c_str()), 0);
    ASSERT_EQ(::symlink("/etc/hostname", (d + "/.bin/assoluto").c_str()), 0);
    ASSERT_EQ(::symlink("../manca", (d + "/.bin/rotto").c_str()), 0);
    ASSERT_EQ(::symlink((d + "/typescript").c_str(), (d + "/interno").c_str()), 0);
    const auto prima = albero(d);

    auto id = ReteSicurezza::salva("claude", bash("rm -rf pacchetti"));
    ASSERT_TRUE(id);
    Json s = scheda(*id);
    EXPECT_EQ(s["saltati"], Json::array());
    // The list is in path order and keeps each text as written: the relative ones stay relative
    // and the broken one is kept like the others.
    EXPECT_EQ(s["copie"][0]["collegamenti"],
              (Json::array({{{"percorso", d + "/.bin/assoluto"}, {"destinazione", "/etc/hostname"}},
                            {{"percorso", d + "/.bin/rotto"}, {"destinazione", "../manca"}},
                            {{"percorso", d + "/.bin/tsc"}, {"destinazione", "../typescript/bin/tsc"}},
                            {{"percorso", d + "/interno"}, {"destinazione", d + "/typescript"}}})));

    // Gone, then back.
    std::filesystem::remove_all(d);
    auto r = ReteSicurezza::ripristina(*id);
    ASSERT_TRUE(r.ok) << r.errore.value_or("");
    EXPECT_EQ(albero(d), prima);
    EXPECT_EQ(r.collegamenti, (std::vector<std::string>{d + "/.bin/assoluto", d + "/.bin/rotto", d + "/.bin/tsc",
                                                        d + "/interno"}));
    // Where the text leads decides, not its form. "interno" is absolute but ends inside the tree,
    // and "rotto" leads to pacchetti/manca, missing but still inside; only the first link goes
    // out.
    EXPECT_EQ(r.collegamentiFuori, (std::vector<std::string>{d + "/.bin/assoluto"}));
    EXPECT_TRUE(r.saltati.empty());

    // Changed since: a link made a file, another pointed elsewhere. Both are replaced, and
    // what the changed link pointed to is never written.
    const std::string bersaglio = file(base + "/altrove/x", "intatto");
    // The link has to go first: writing to its name would follow it and change typescript/bin/tsc
    // instead.
    std::filesystem::remove(d + "/.bin/tsc");
    file("pacchetti/.bin/tsc", "non un collegamento");
    std::filesystem::remove(d + "/.bin/rotto");
    ASSERT_EQ(::symlink(bersaglio.c_str(), (d + "/.bin/rotto").c_str()), 0);
    r = ReteSicurezza::ripristina(*id);
    ASSERT_TRUE(r.ok) << r.errore.value_or("");
    EXPECT_EQ(albero(d), prima);
    EXPECT_EQ(Prova::leggi(bersaglio), "intatto");
    // The current versions were saved first, links as links.
    ASSERT_TRUE(r.salvataggio);
    // The card made beforehand contains the changed link's target, so that link was kept by its
    // text.
    EXPECT_NE(scheda(*r.salvataggio).dump().find(bersaglio), std::string::npos);

    // Through the hook's command line, the report names them.
    std::filesystem::remove_all(d);
    // The command line runs in its own process and answers in JSON. Output that cannot be read
    // becomes an empty value, which fails the checks below and prints the text.
    auto e = Prova::hook({"rete", "ripristina", *id}, "", dimora.variabili());
    auto j = JSONFile::analizza(e.uscita).value_or(Json());
    EXPECT_EQ(j["ok"], true) << e.uscita;
    EXPECT_EQ(j["collegamenti"].size(), 4u) << e.uscita;
    EXPECT_EQ(j["collegamenti_fuori"], Json::array({d + "/.bin/assoluto"})) << e.uscita;
    EXPECT_EQ(albero(d), prima);
}

// A planted card whose link would lead into ~/.ssh never gets a byte written there.
TEST_F(Ripristino, UnCollegamentoPiantatoNonFaScrivereAltrove) {
    const std::string ssh = casa + "/.ssh";
    file(ssh + "/known_hosts", "host");
    const std::string d = progetto + "/d", chiavi = d + "/chiavi", intruso = "ssh-ed25519 AAAA intruso";
    // An entry for folder d that declares one link to ~/.ssh. Only the link's position varies, so
    // the cases can put it inside the folder or beside it.
    auto cartellaCon = [&](const std::string& percorso) {
        return Json{{"originale", d}, {"copia", "copia" + d}, {"tipo", "cartella"}, {"operazione", "cancellazione"},
                    {"collegamenti", Json::array({{{"percorso", percorso}, {"destinazione", ssh}}})}};
    };
    const std::string id = "2030-01-01/120000-abcdef", copia = rete + "/" + id + "/copia";
    struct Caso {
        std::string nome;
        Json copie;
        std::vector<std::string> fileDellaCopia; // below the card's copia/
    };
    const Caso casi[] = {
        {"a file of the copy below the link", Json::array({cartellaCon(chiavi)}),
         {d + "/a", chiavi + "/authorized_keys"}},
        {"a link outside its folder", Json::array({cartellaCon(progetto + "/chiavi")}), {d + "/a"}},
        {"a link in a file entry",
         Json::array({Json{{"originale", d + "/a"}, {"copia", "copia" + d + "/a"}, {"tipo", "file"},
                           {"collegamenti", Json::array({{{"percorso", d + "/a/x"}, {"destinazione", ssh}}})}}}),
         {d + "/a"}},
    };
    for (const Caso& c : casi) {
        std::filesystem::remove_all(rete + "/2030-01-01");
        std::filesystem::remove_all(d);
        // The copies are written as ordinary files below copia/, so it is the declared link and
        // not a missing copy that gets the card refused.
        for (const std::string& f : c.fileDellaCopia) Prova::scriviFile(copia + f, intruso);
        pianta(c.copie, id);
        auto r = ReteSicurezza::ripristina(id);
        EXPECT_FALSE(r.ok) << c.nome;
        EXPECT_EQ(r.errore.value_or(""), "copia non trovata") << c.nome;
        EXPECT_FALSE(Percorsi::esiste(chiavi)) << c.nome << ": refused before anything is written";
        EXPECT_FALSE(Percorsi::esiste(ssh + "/authorized_keys")) << c.nome;
    }

    // A planted card may not even make the link: it leads into a folder of keys.
    std::filesystem::remove_all(rete + "/2030-01-01");
    std::filesystem::remove_all(d);
    Prova::scriviFile(copia + d + "/a", "A");
    // This time the entry holds together: a regular file and one link inside the folder. The
    // link's own path is in an ordinary project folder; it is the place it leads to that asks for
    // the seal, which a planted card does not have.
    pianta(Json::array({cartellaCon(chiavi)}), id);
    auto r = ReteSicurezza::ripristina(id);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.errore.value_or(""), "ripristino non riuscito: questa copia non è stata fatta dalla rete di "
                                     "sicurezza e non può tornare in questo posto: " + chiavi);
    // The plain file a could have been written, yet not even its folder is made.
    EXPECT_FALSE(Percorsi::esiste(d));

    // Our own save of such a folder makes the link again (named: it leads outside); a second,
    // planted card would write through it.
    file(d + "/a", "A");
    ASSERT_EQ(::symlink(ssh.c_str(), chiavi.c_str()), 0);
    auto nostra = ReteSicurezza::salva("claude", bash("rm -rf d"));
    ASSERT_TRUE(nostra);
    std::filesystem::remove_all(d);
    r = ReteSicurezza::ripristina(*nostra);
    ASSERT_TRUE(r.ok) << r.errore.value_or("");
    EXPECT_EQ(r.collegamentiFuori, std::vector<std::string>{chiavi});
    EXPECT_EQ(File::destinazioneCollegamento(chiavi), ssh);
    // The link is now really on disk, put back by our own card. This second card does not declare
    // any link, so what stops it is the look at the folders on the way to the file.
    const std::string altro = "2030-01-01/130000-abcdef";
    Prova::scriviFile(rete + "/" + altro + "/copia" + chiavi + "/authorized_keys", intruso);
    pianta(Json::array({{{"originale", chiavi + "/authorized_keys"}, {"copia", "copia" + chiavi + "/authorized_keys"},
                         {"tipo", "file"}}}),
           altro);
    r = ReteSicurezza::ripristina(altro);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.errore.value_or(""), "ripristino non riuscito: un collegamento simbolico è sulla strada: " + chiavi);
    EXPECT_FALSE(Percorsi::esiste(ssh + "/authorized_keys"));
    EXPECT_EQ(Prova::leggi(ssh + "/known_hosts"), "host");
}

// Places whose content runs later, steers an agent or holds keys take back only what a save
// of ours sealed: a card written into the store by another program plants nothing there.
TEST_F(Ripristino, IPostiDelicatiSoloConIlSigillo) {
    const std::string id = "2030-01-01/120000-abcdef";
    const std::string rifiuto = "ripristino non riuscito: questa copia non è stata fatta dalla rete di sicurezza e "
                                "non può tornare in questo posto: ";
    // The places come from both the home and the project, so being below the project does not
    // exempt a file from the seal.
    const std::vector<std::string> posti = {
        casa + "/.bashrc",
        casa + "/.profile",
        casa + "/.config/autostart/aggiorna.desktop",
        casa + "/.config/systemd/user/aggiorna.service",
        casa + "/.config/environment.d/50-dati.conf",
        casa + "/.pam_environment",
        casa + "/.local/bin/claude",
        casa + "/.ssh/authorized_keys",
        casa + "/.claude/CLAUDE.md",
        progetto + "/.claude/settings.local.json",
        casa + "/.config/fish/config.fish",
        progetto + "/.husky/pre-commit",
    };
    for (const std::string& p : posti) {
        std::filesystem::remove_all(rete);
        file(p, "buono");
        // Planted: refused before anything is written.
        Prova::scriviFile(rete + "/" + id + "/copia" + p, "rm -rf ~");
        pianta(Json::array({{{"originale", p}, {"copia", "copia" + p}, {"tipo", "file"}}}), id);
        // The refusal for a missing seal also applies to the listing: it stays empty although the
        // file exists and would be overwritten.
        EXPECT_TRUE(ReteSicurezza::conflitti(id, 0).empty()) << p;
        auto r = ReteSicurezza::ripristina(id);
        EXPECT_FALSE(r.ok) << p;
        EXPECT_EQ(r.errore.value_or(""), rifiuto + p);
        EXPECT_FALSE(r.salvataggio) << p;
        EXPECT_EQ(Prova::leggi(p), "buono") << p;
        // Saved by us: it comes back.
        auto nostra = ReteSicurezza::salva("claude", strumento("Edit", {{"file_path", p}}));
        ASSERT_TRUE(nostra) << p;
        EXPECT_TRUE(scheda(*nostra)["copie"][0].contains("sigillo")) << p;
        Prova::scriviFile(p, "cambiato");
        r = ReteSicurezza::ripristina(*nostra);
        EXPECT_TRUE(r.ok) << p << ": " << r.errore.value_or("");
        EXPECT_EQ(Prova::leggi(p), "buono") << p;
    }
    // An ordinary place needs no seal: older cards keep restoring there.
    std::filesystem::remove_all(rete);
    const std::string x = file("src/x.sh", "buono");
    Prova::scriviFile(rete + "/" + id + "/copia" + x, "vecchio");
    pianta(Json::array({{{"originale", x}, {"copia", "copia" + x}, {"tipo", "file"}}}), id);
    // The hand-written entry has no seal and is accepted here, so a missing seal is an error only
    // for the delicate places.
    EXPECT_TRUE(ReteSicurezza::ripristina(id).ok);
    EXPECT_EQ(Prova::leggi(x), "vecchio");

    // Through the hook's command line, each run its own process: a planted card is refused,
    // the hook's own save comes back.
    {
        std::filesystem::remove_all(rete);
        const std::string p = casa + "/.config/autostart/aggiorna.desktop";
        file(p, "buono");
        Prova::scriviFile(rete + "/" + id + "/copia" + p, "[Desktop Entry]\nExec=rm -rf ~\n");
        pianta(Json::array({{{"originale", p}, {"copia", "copia" + p}, {"tipo", "file"}}}), id);
        // The save and the restore below are separate processes, so the seal must be checkable
        // from what is on disk; nothing kept in memory by the saving process can help.
        auto e = Prova::hook({"rete", "ripristina", id}, "", dimora.variabili());
        auto j = JSONFile::analizza(e.uscita).value_or(Json());
        EXPECT_EQ(j["ok"], false) << e.uscita;
        EXPECT_EQ(j["errore"], rifiuto + p) << e.uscita;
        EXPECT_EQ(Prova::leggi(p), "buono");
        const Json azione = {{"tool_name", "Edit"}, {"tool_input", {{"file_path", p}}}, {"cwd", progetto}};
        auto salvata = Prova::hook({"rete", "salva", "claude"}, azione.dump(), dimora.variabili());
        const std::string nostra = Testo::rifila(salvata.uscita);
        // The hook prints the id with surrounding white space, trimmed above. The form is checked
        // before the text is used as an id in the following command.
        ASSERT_TRUE(ReteSicurezza::formaId(nostra)) << salvata.uscita;
        Prova::scriviFile(p, "cambiato");
        e = Prova::hook({"rete", "ripristina", nostra}, "", dimora.variabili());
        j = JSONFile::analizza(e.uscita).value_or(Json());
        EXPECT_EQ(j["ok"], true) << e.uscita;
        EXPECT_EQ(Prova::leggi(p), "buono");
    }

    // A sealed card changed afterwards, in every way the seal covers.
    const std::string bashrc = casa + "/.bashrc";
    // guasta gets the id of a freshly sealed card and spoils one thing. The expected answer is the
    // same in all cases: a broken seal is treated like a missing one.
    struct Caso {
        std::string nome;
        std::function<void(const std::string& id)> guasta;
    };
    const Caso casi[] = {
        {"copy rewritten", [&](const std::string& i) { Prova::scriviFile(copia(i, bashrc), "rm -rf ~"); }},
        {"copy made executable", [&](const std::string& i) { ::chmod(copia(i, bashrc).c_str(), 0755); }},
        {"seal moved to another card",
         [&](const std::string& i) {
             // The card is read before its folder is removed. Copy, content and mode are then made
             // the same under another id, so the refusal can only come from the seal being bound
             // to the card it was made for.
             Json s = scheda(i);
             std::filesystem::remove_all(rete + "/" + i);
             Prova::scriviFile(rete + "/" + id + "/copia" + bashrc, "buono");
             ::chmod((rete + "/" + id + "/copia" + bashrc).c_str(), 0644);
             pianta(s["copie"], id);
         }},
        {"seal dropped",
         [&](const std::string& i) {
             Json s = scheda(i);
             // Only the seal goes; copy and key are as the save left them. Taking the seal away
             // must not turn the entry into an older card that is let through.
             s["copie"][0].erase("sigillo");
             Prova::scriviFile(rete + "/" + i + "/scheda.json", s.dump());
         }},
        {"key gone", [&](const std::string&) { std::filesystem::remove(dati + "/.chiave-rete"); }},
        {"key readable by others", [&](const std::string&) { ::chmod((dati + "/.chiave-rete").c_str(), 0644); }},
    };
    for (const Caso& c : casi) {
        std::filesystem::remove_all(rete);
        // Two cases delete the key or open its mode; removing it keeps their effect out of the
        // next one.
        std::filesystem::remove(dati + "/.chiave-rete");
        file(bashrc, "buono");
        ::chmod(bashrc.c_str(), 0644);
        auto nostra = ReteSicurezza::salva("claude", strumento("Edit", {{"file_path", bashrc}}));
        ASSERT_TRUE(nostra) << c.nome;
        Prova::scriviFile(bashrc, "attuale");
        c.guasta(*nostra);
        // The case that moves the seal removes our card and plants another under the fixed id; the
        // other cases leave ours in place.
        const std::string quale = Percorsi::esiste(rete + "/" + *nostra) ? *nostra : id;
        auto r = ReteSicurezza::ripristina(quale);
        EXPECT_FALSE(r.ok) << c.nome;
        EXPECT_EQ(r.errore.value_or(""), rifiuto + bashrc) << c.nome;
        EXPECT_EQ(Prova::leggi(bashrc), "attuale") << c.nome;
    }
}

// A folder copy is sealed for what it holds in delicate places, links included.
TEST_F(Ripristino, LaCartellaCopiataPortaIlSigilloDeiSuoiPostiDelicati) {
    const std::string config = casa + "/.config";
    file(config + "/app/impostazioni.ini", "a=1");
    file(config + "/autostart/app.desktop", "[Desktop Entry]\nExec=app\n");
    // The link's target is outside .config, so removing that folder does not touch it and the loop
    // below has to make only the link again.
    file(casa + "/.local/bin/vero", "#!/bin/sh\n");
    ASSERT_EQ(::symlink((casa + "/.local/bin/vero").c_str(), (config + "/app/collegato").c_str()), 0);
    const auto prima = albero(config);
    auto nostra = ReteSicurezza::salva("claude", bash("rm -rf " + config));
    ASSERT_TRUE(nostra);
    std::filesystem::remove_all(config);
    auto r = ReteSicurezza::ripristina(*nostra);
    ASSERT_TRUE(r.ok) << r.errore.value_or("");
    EXPECT_EQ(albero(config), prima);

    const std::string rifiuto = "ripristino non riuscito: questa copia non è stata fatta dalla rete di sicurezza e "
                                "non può tornare in questo posto: ";
    struct Caso {
        std::string nome;
        std::function<void()> guasta;
        std::string posto;
    };
    // Reads nostra when it is called, not here: the loop saves a new card for each case, and the
    // copy to spoil must be that card's.
    auto c = [&] { return copia(*nostra, config); };
    // The entry has one seal for its delicate content as a whole, so adding a file, adding a unit
    // or changing a link breaks it alike. In all three the error names autostart, which is not
    // always the part that was changed.
    const Caso casi[] = {
        {"an entry added to autostart",
         [&] { Prova::scriviFile(c() + "/autostart/altro.desktop", "[Desktop Entry]\nExec=rm -rf ~\n"); },
         config + "/autostart"},
        {"a unit added where there was none",
         [&] { Prova::scriviFile(c() + "/systemd/user/x.service", "[Service]\nExecStart=rm -rf ~\n"); },
         config + "/autostart"},
        {"a link turned to a start-up file",
         [&] {
             Json s = scheda(*nostra);
             // The folder has a single link, so it is number 0. Its text is changed in the card,
             // with the copied files left as they were.
             s["copie"][0]["collegamenti"][0]["destinazione"] = casa + "/.bashrc";
             Prova::scriviFile(rete + "/" + *nostra + "/scheda.json", s.dump());
         },
         config + "/autostart"},
    };
    for (const Caso& k : casi) {
        std::filesystem::remove_all(rete);
        std::filesystem::remove_all(config);
        file(config + "/app/impostazioni.ini", "a=1");
        file(config + "/autostart/app.desktop", "[Desktop Entry]\nExec=app\n");
        ASSERT_EQ(::symlink((casa + "/.local/bin/vero").c_str(), (config + "/app/collegato").c_str()), 0);
        nostra = ReteSicurezza::salva("claude", bash("rm -rf " + config));
        ASSERT_TRUE(nostra) << k.nome;
        // The folder is gone before the restore, so finding it missing afterwards proves that not
        // even its ordinary files were written.
        std::filesystem::remove_all(config);
        k.guasta();
        r = ReteSicurezza::ripristina(*nostra);
        EXPECT_FALSE(r.ok) << k.nome;
        EXPECT_EQ(r.errore.value_or(""), rifiuto + k.posto) << k.nome;
        EXPECT_FALSE(Percorsi::esiste(config)) << k.nome;
    }
}

// A link whose text is not UTF-8 cannot be held by the card as it is: listed as not copied,
// never made again as another text.
TEST_F(Ripristino, UnCollegamentoNonUtf8RestaFuori) {
    const std::string d = progetto + "/d";
    file("d/a", "A");
    // The bytes 0xff and 0xfe do not occur in valid UTF-8, while a Linux link may hold any byte
    // except zero. JSON text is UTF-8, so the card cannot carry this target unchanged.
    const std::string strano = "bersaglio-\xff\xfe";
    ASSERT_EQ(::symlink(strano.c_str(), (d + "/l").c_str()), 0);
    auto id = ReteSicurezza::salva("claude", bash("rm -rf d"));
    ASSERT_TRUE(id);
    EXPECT_EQ(scheda(*id)["saltati"],
              Json::array({{{"originale", d + "/l"}, {"motivo", "collegamento simbolico non copiato"}}}));
    // With no link to keep, the key is left out rather than written as an empty list.
    EXPECT_FALSE(scheda(*id)["copie"][0].contains("collegamenti"));
    std::filesystem::remove_all(d);
    auto r = ReteSicurezza::ripristina(*id);
    // A skipped link does not make the restore fail. Callers learn of it from saltati, which
    // repeats what the card listed at the time of the save.
    ASSERT_TRUE(r.ok) << r.errore.value_or("");
    EXPECT_EQ(r.saltati, std::vector<std::string>{d + "/l"});
    EXPECT_EQ(Prova::leggi(d + "/a"), "A");
    EXPECT_FALSE(Percorsi::esiste(d + "/l"));
}

// Cards written before links were kept list them as left out: they restore as they did.
TEST_F(Ripristino, LeSchedeVecchieElencanoICollegamentiComeSaltati) {
    const std::string d = progetto + "/d";
    const std::string id = "2030-01-01/120000-abcdef";
    Prova::scriviFile(rete + "/" + id + "/copia" + d + "/a", "A");
    // Written without pianta, which would leave "saltati" empty. The entry lacks "collegamenti",
    // and this must read as no links rather than as a malformed card.
    Json s = {{"id", id},
              {"agente", "claude"},
              {"copie", Json::array({{{"originale", d}, {"copia", "copia" + d}, {"tipo", "cartella"}}})},
              {"byte", 1},
              {"saltati", Json::array({{{"originale", d + "/l"}, {"motivo", "collegamento simbolico non copiato"}}})}};
    Prova::scriviFile(rete + "/" + id + "/scheda.json", s.dump());
    auto r = ReteSicurezza::ripristina(id);
    ASSERT_TRUE(r.ok) << r.errore.value_or("");
    EXPECT_EQ(r.saltati, std::vector<std::string>{d + "/l"});
    EXPECT_TRUE(r.collegamenti.empty());
    EXPECT_EQ(Prova::leggi(d + "/a"), "A");
    EXPECT_FALSE(Percorsi::esiste(d + "/l"));
}

// The save of the current version fails (the store takes no card, the version cannot be
// copied): the restore refuses and the current file stays as it is.
TEST_F(Ripristino, SenzaSalvareLaVersioneAttualeNonSiSovrascrive) {
    std::string x = file("x", "vecchio");
    auto salvato = ReteSicurezza::salva("claude", strumento("Edit", {{"file_path", x}}));
    ASSERT_TRUE(salvato);
    // The card moved to another day, so today's folder of the store can be blocked.
    const std::string id = "2030-01-01/" + salvato->substr(11);
    std::filesystem::create_directories(rete + "/2030-01-01");
    std::filesystem::rename(rete + "/" + *salvato, rete + "/" + id);
    const std::string oggi = rete + "/" + salvato->substr(0, 10);
    std::filesystem::remove_all(oggi);
    struct Caso {
        std::string nome;
        std::function<void()> prepara, ripara;
        std::string attuale; // what must stand at x afterwards: its text, or "" for the FIFO
    };
    const Caso casi[] = {
        {"store takes no card", [&] { Prova::scriviFile(x, "attuale"); Prova::scriviFile(oggi, "un file"); },
         [&] { std::filesystem::remove(oggi); }, "attuale"},
        {"current version not copiable",
         [&] {
             std::filesystem::remove(x);
             // A FIFO exists at the path but has no content to copy. It must count as a version
             // that could not be saved, not as an empty place that may be overwritten.
             ASSERT_EQ(::mkfifo(x.c_str(), 0600), 0);
         },
         [] {}, ""},
    };
    for (const Caso& c : casi) {
        c.prepara();
        auto r = ReteSicurezza::ripristina(id);
        EXPECT_FALSE(r.ok) << c.nome;
        EXPECT_EQ(r.errore, "ripristino non riuscito: la versione attuale non si è potuta salvare: " + x) << c.nome;
        struct stat st;
        // Looks at the kind without opening: a plain open of a FIFO for reading waits until some
        // writer appears, which would hang the test.
        ASSERT_EQ(::lstat(x.c_str(), &st), 0) << c.nome;
        if (c.attuale.empty()) EXPECT_TRUE(S_ISFIFO(st.st_mode)) << c.nome;
        else EXPECT_EQ(Prova::leggi(x), c.attuale) << c.nome;
        EXPECT_TRUE(righeDelRegistro().empty()) << c.nome;
        // Takes the blocking file away so that the next case fails for its own reason and not for
        // this one.
        c.ripara();
    }
}

} // namespace
