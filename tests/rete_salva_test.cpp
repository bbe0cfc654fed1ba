// The dated store: card and index formats, unchanged files, limits, skipped entries.
#include <algorithm>
#include <functional>
#include <sys/stat.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <csignal>

#include "orologio.h"
#include "registrazione.h"
#include "rete_prova.h"

namespace {

// Adds to ReteProva the few helpers the tests below share. A test usually builds an action, hands
// it to ReteSicurezza and then reads the card and the copies back from disk, so it checks what was
// written and not only the returned id.
class Salva : public ReteProva {
protected:
    // Uses lstat, so a link is described itself and not its target. The struct starts zeroed, so a
    // path that cannot be read shows mode 0 and fails the permission checks.
    struct stat attributi(const std::string& p) {
        struct stat st{};
        ::lstat(p.c_str(), &st);
        return st;
    }
    // A sparse file: its size costs no disk space.
    std::string grande(const std::string& nome, off_t byte) {
        // The file starts empty and truncate then extends it with a hole. The check is an EXPECT
        // because the ASSERT macros need a function that returns void.
        std::string p = file(nome, "");
        EXPECT_EQ(::truncate(p.c_str(), byte), 0);
        return p;
    }
    // Keeps the order of the card's skipped entries, so callers can compare whole lists and check
    // the order too.
    std::vector<std::string> motivi(const Json& s) {
        std::vector<std::string> r;
        for (const Json& x : s["saltati"]) r.push_back(x["motivo"].get<std::string>());
        return r;
    }
};

TEST_F(Salva, SchedaIndiceECopia) {
    std::string x = file("x", "versione uno\n");
    ::chmod(x.c_str(), 0750);
    // The id is dereferenced from here on, so its presence is an ASSERT and not an EXPECT.
    auto id = ReteSicurezza::salva("claude", strumento("Edit", {{"file_path", x}}));
    ASSERT_TRUE(id);
    EXPECT_TRUE(ReteSicurezza::formaId(*id)) << *id;
    // An id is a date folder and a card folder, as in 2025-01-01/000000-aaaaaa, so its first ten
    // characters are the day of the save.
    EXPECT_EQ(id->substr(0, 10), Orologio::formato("yyyy-MM-dd"));

    Json s = scheda(*id);
    EXPECT_EQ(s["id"], *id);
    EXPECT_EQ(s["agente"], "claude");
    EXPECT_EQ(s["strumento"], "Edit");
    EXPECT_EQ(s["cwd"], progetto);
    EXPECT_FALSE(s.contains("comando")) << "an Edit carries no command";
    // "versione uno" is 12 bytes and the newline makes 13; the copy's entry and the index must
    // give the same figure.
    EXPECT_EQ(s["byte"], 13);
    EXPECT_EQ(s["saltati"], Json::array());
    // The copy's path is "copia" followed directly by the absolute original path, whose leading
    // slash separates the two. The path is pasted raw into the JSON text, so it must hold no
    // quotes or backslashes.
    EXPECT_EQ(s["copie"], Json::parse(R"([{"originale":")" + x + R"(","copia":"copia)" + x +
                                      R"(","tipo":"file","operazione":"modifica","byte":13,"file":1}])"));
    Orologio::Istante quando;
    std::string ts = s["ts"];
    EXPECT_TRUE(Orologio::leggiIso(ts, quando)) << ts;
    EXPECT_EQ(ts.find('.'), std::string::npos) << "no fractional seconds: " << ts;

    EXPECT_EQ(Prova::leggi(copia(*id, x)), "versione uno\n");
    // The copy keeps the original's own mode, while the card folder and the card are open to their
    // owner alone.
    EXPECT_EQ(attributi(copia(*id, x)).st_mode & 0777, 0750u);
    EXPECT_EQ(attributi(rete + "/" + *id).st_mode & 0777, 0700u);
    EXPECT_EQ(attributi(rete + "/" + *id + "/scheda.json").st_mode & 0777, 0600u);

    // The index keeps the modification time exactly, through the JSON text.
    auto indice = JSONFile::leggi(ReteSicurezza::indice());
    ASSERT_TRUE(indice);
    struct stat st = attributi(x);
    // For present dates a double steps by about 0.24 microseconds, so the nanoseconds are rounded.
    // Exact equality holds only if the store rounds the same way and the JSON text gives back the
    // same double.
    double mtime = static_cast<double>(st.st_mtim.tv_sec) + static_cast<double>(st.st_mtim.tv_nsec) / 1e9;
    EXPECT_EQ((*indice)[x][0].get<double>(), mtime);
    EXPECT_EQ((*indice)[x][1], 13);
    // An index entry is an array under the original's path: modification time, size, and the id of
    // the card that holds the copy.
    EXPECT_EQ((*indice)[x][2], *id);
}

TEST_F(Salva, FileInvariatoNonSiCopiaDueVolte) {
    std::string x = file("x", "uno");
    auto primo = ReteSicurezza::salva("claude", strumento("Edit", {{"file_path", x}}));
    ASSERT_TRUE(primo);
    // Same time and size as in the index, and the card still exists, so there is nothing new to
    // save and no id comes back.
    EXPECT_FALSE(ReteSicurezza::salva("claude", strumento("Edit", {{"file_path", x}})));
    EXPECT_EQ(cartelleSchede().size(), 1u);

    // Once the card is gone, the index no longer vouches for the file.
    ASSERT_TRUE(std::filesystem::remove_all(rete + "/" + *primo));
    // The file is still unchanged, so only the missing card can explain a new copy here.
    auto terzo = ReteSicurezza::salva("claude", strumento("Edit", {{"file_path", x}}));
    ASSERT_TRUE(terzo);
    EXPECT_EQ(Prova::leggi(copia(*terzo, x)), "uno");
}

TEST_F(Salva, UnIndiceFalsoNonFermaLaCopia) {
    std::string x = file("x", "uno");
    struct stat st = attributi(x);
    double mtime = static_cast<double>(st.st_mtim.tv_sec) + static_cast<double>(st.st_mtim.tv_nsec) / 1e9;
    // An index entry naming a folder outside the store must not pass for a held copy.
    Percorsi::assicura(rete);
    // The first value climbs straight out of the store; the second starts like a real date folder
    // and climbs after it, so checking only the beginning of the id would not be enough.
    for (const std::string& altro : {std::string("../../.."), std::string("2025-01-01/../..")}) {
        // Time and size (3 bytes for "uno") match the file exactly, which leaves the id as the
        // only reason to distrust the entry.
        ASSERT_TRUE(JSONFile::scrivi(Json{{x, Json::array({mtime, 3, altro})}}, ReteSicurezza::indice(), false));
        auto id = ReteSicurezza::salva("claude", strumento("Edit", {{"file_path", x}}));
        ASSERT_TRUE(id) << altro;
        EXPECT_EQ(Prova::leggi(copia(*id, x)), "uno");
        std::filesystem::remove_all(rete + "/" + *id);
    }
}

TEST_F(Salva, CancellazioneHaSempreLaSuaScheda) {
    std::string x = file("x", "uno");
    auto modifica = ReteSicurezza::salva("claude", strumento("Edit", {{"file_path", x}}));
    ASSERT_TRUE(modifica);
    // The file did not change, yet its deletion must be noticeable and undoable.
    auto cancellazione = ReteSicurezza::salva("claude", bash("rm x"));
    ASSERT_TRUE(cancellazione);
    Json s = scheda(*cancellazione);
    EXPECT_EQ(s["comando"], "rm x");
    ASSERT_EQ(s["copie"].size(), 1u);
    EXPECT_EQ(s["copie"][0]["operazione"], "cancellazione");
    EXPECT_EQ(Prova::leggi(copia(*cancellazione, x)), "uno");
    // Equal contents could also come from a second copy; a shared inode number shows that both
    // names are hard links to one file.
    EXPECT_EQ(attributi(copia(*cancellazione, x)).st_ino, attributi(copia(*modifica, x)).st_ino)
        << "the earlier copy is linked, not copied again";
    auto spostamento = ReteSicurezza::salva("claude", bash("mv x y"));
    ASSERT_TRUE(spostamento);
    EXPECT_EQ(scheda(*spostamento)["copie"][0]["operazione"], "spostamento");
}

// Covers a command with no target and one whose target does not exist. Neither may even create the
// store's folder.
TEST_F(Salva, NienteDaSalvareNienteScritto) {
    EXPECT_FALSE(ReteSicurezza::salva("claude", bash("ls -la")));
    EXPECT_FALSE(ReteSicurezza::salva("claude", bash("rm non-esiste")));
    EXPECT_FALSE(Percorsi::esiste(rete));
    EXPECT_TRUE(ReteSicurezza::schede().empty());
}

TEST_F(Salva, LimitiDiGrandezza) {
    ReteSicurezza::Limiti senzaSpazio;
    // 2^62 bytes free is more than any disk offers, so whatever reaches the disk test is refused
    // there.
    senzaSpazio.liberoMinimo = std::int64_t(1) << 62;
    // Exactly 200 MiB passes the size test (and meets the disk test instead, so the test
    // copies nothing); one byte more is too big.
    std::string giusto = grande("giusto.bin", ReteSicurezza::maxOperazione);
    std::string troppo = grande("troppo.bin", ReteSicurezza::maxOperazione + 1);
    auto e = ReteSicurezza::salvaConEsito("claude", bash("rm giusto.bin troppo.bin"), std::nullopt, std::nullopt,
                                          std::nullopt, senzaSpazio);
    // An id comes back although nothing was copied: the card is still written to record what was
    // skipped and why.
    ASSERT_TRUE(e.id);
    Json s = scheda(*e.id);
    EXPECT_EQ(s["copie"], Json::array());
    // The two reasons differ because size is judged before disk space: the file at the limit
    // passes the first test and stops at the second, the larger one stops at the first. Both
    // follow the order of the command.
    EXPECT_EQ(motivi(s), (std::vector<std::string>{"spazio su disco insufficiente per la copia",
                                                   "file troppo grande per la copia"}));
    EXPECT_EQ(e.saltati, (std::vector<std::string>{giusto, troppo}));
}

// Checks the file limit from both sides: 5000 countable files are copied, and one more makes the
// whole folder be skipped.
TEST_F(Salva, CartellaDiCinquemilaFile) {
    std::string d = cartella("d");
    for (int i = 0; i < 5000; ++i) Prova::scriviFile(d + "/f" + std::to_string(i), "");
    // Dependencies, version control, secrets and links are neither counted nor copied.
    for (int i = 0; i < 300; ++i) Prova::scriviFile(d + "/node_modules/p/f" + std::to_string(i), "z");
    Prova::scriviFile(d + "/.git/HEAD", "ref");
    Prova::scriviFile(d + "/sub/.env", "PASSWORD=1");
    ::symlink("/etc/hostname", (d + "/sub/collegamento").c_str());
    auto id = ReteSicurezza::salva("claude", bash("rm -rf d"));
    ASSERT_TRUE(id);
    Json c = scheda(*id)["copie"][0];
    EXPECT_EQ(c["tipo"], "cartella");
    EXPECT_EQ(c["file"], 5000);
    // The counted files are all empty, so any byte here would come from an entry that should have
    // been left out, such as the one-byte files in node_modules.
    EXPECT_EQ(c["byte"], 0);
    EXPECT_TRUE(Percorsi::esiste(copia(*id, d) + "/f4999"));
    EXPECT_FALSE(Percorsi::esiste(copia(*id, d) + "/node_modules"));
    EXPECT_FALSE(Percorsi::esiste(copia(*id, d) + "/.git"));
    EXPECT_FALSE(Percorsi::esiste(copia(*id, d) + "/sub/.env"));
    EXPECT_FALSE(Percorsi::esiste(copia(*id, d) + "/sub/collegamento"));

    // The 5001st countable file, f0 to f4999 being the first 5000.
    Prova::scriviFile(d + "/f5000", "");
    auto oltre = ReteSicurezza::salva("claude", bash("rm -rf d"));
    ASSERT_TRUE(oltre);
    EXPECT_EQ(motivi(scheda(*oltre)), (std::vector<std::string>{"cartella troppo grande per la copia"}));
    // A folder over the limit leaves no partial copy behind.
    EXPECT_FALSE(Percorsi::esiste(copia(*oltre, d)));
}

// One FIFO is named by the command and one lies inside a folder. Each gets its own skipped entry,
// and the second must not cost the folder its ordinary file.
TEST_F(Salva, FileSpecialiSaltatiMaiAperti) {
    std::string fifo = progetto + "/tubo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string d = cartella("d");
    file("d/a", "A");
    ASSERT_EQ(::mkfifo((d + "/tubo").c_str(), 0600), 0);
    // Opening a FIFO for reading would hang the save: the test would time out.
    auto id = ReteSicurezza::salva("claude", bash("rm -rf tubo d"));
    ASSERT_TRUE(id);
    Json s = scheda(*id);
    EXPECT_EQ(s["saltati"], Json::parse(R"([{"originale":")" + fifo + R"(","motivo":"file speciale non copiato"},)" +
                                        R"({"originale":")" + d + R"(/tubo","motivo":"file speciale non copiato"}])"));
    ASSERT_EQ(s["copie"].size(), 1u);
    EXPECT_EQ(s["copie"][0]["file"], 1);
    EXPECT_EQ(Prova::leggi(copia(*id, d) + "/a"), "A");
}

TEST_F(Salva, UnFileCheNonSiCopiaNonPerdeLaCartella) {
    std::string d = cartella("d");
    file("d/a", "A");
    file("d/b", "B");
    // A path that fits on disk but not once repeated below the card folder.
    std::string profondo = d + "/z";
    while (profondo.size() + 201 < 4080) profondo += "/" + std::string(200, 'p');
    // The loop ends with a length from 3879 to 4079, and this last part brings it to 4080: from
    // 3900, a slash and 179 letters. At 4079 max keeps the name from being empty and gives 4081.
    // Adding "/c" still fits in Linux's 4096-byte path limit, but the card folder's prefix pushes
    // the copy's path past it. Each name stays within the usual 255-byte limit.
    profondo += "/" + std::string(std::max<size_t>(1, 4079 - profondo.size()), 'q');
    std::filesystem::create_directories(profondo);
    Prova::scriviFile(profondo + "/c", "C");
    auto id = ReteSicurezza::salva("claude", bash("rm -rf d"));
    ASSERT_TRUE(id);
    Json s = scheda(*id);
    ASSERT_EQ(s["copie"].size(), 1u);
    // Only a and b count: the number is of files really copied, not of files found.
    EXPECT_EQ(s["copie"][0]["file"], 2);
    EXPECT_EQ(Prova::leggi(copia(*id, d) + "/a"), "A");
    EXPECT_EQ(Prova::leggi(copia(*id, d) + "/b"), "B");
    ASSERT_FALSE(s["saltati"].empty());
    EXPECT_EQ(s["saltati"][0]["motivo"], "copia non riuscita");
    // rfind with position 0 is a "starts with" test. The entry may name any level of the deep
    // path, so only its beginning is fixed.
    EXPECT_EQ(s["saltati"][0]["originale"].get<std::string>().rfind(d + "/z/", 0), 0u);
    std::string note = Prova::leggi(dati + "/errori-hook.log");
    // The log line carries the error's symbolic name and says "un file" instead of giving the
    // path.
    EXPECT_NE(note.find(" rete claude: copia non riuscita per un file (ENAMETOOLONG)\n"), std::string::npos) << note;
}

TEST_F(Salva, TempoEsaurito) {
    file("a");
    cartella("d");
    ReteSicurezza::Limiti subito;
    // With no time at all, each target is still listed with its own reason, so the same text
    // appears twice, and the card is written all the same.
    subito.tempo = std::chrono::milliseconds(0);
    auto e = ReteSicurezza::salvaConEsito("codex", bash("rm -rf a d"), std::nullopt, std::nullopt, std::nullopt,
                                          subito);
    ASSERT_TRUE(e.id);
    Json s = scheda(*e.id);
    EXPECT_EQ(s["copie"], Json::array());
    EXPECT_EQ(motivi(s), (std::vector<std::string>{"tempo esaurito per la copia", "tempo esaurito per la copia"}));
    EXPECT_TRUE(e.salvati.empty());
}

// Working out the targets of many patterns walks the disk for each: that walk has half the save's
// time and the copies the rest, so the whole save still ends within it.
TEST_F(Salva, ITantiJollyStannoNelTempo) {
    for (int a = 0; a < 20; ++a)
        for (int b = 0; b < 20; ++b) cartella("t/d" + std::to_string(a) + "/e" + std::to_string(b));
    std::string comando = "rm -rf";
    for (int i = 0; i < 3000; ++i) comando += " t/*/*";
    ReteSicurezza::Limiti breve;
    breve.tempo = std::chrono::milliseconds(300);
    const auto inizio = std::chrono::steady_clock::now();
    auto e = ReteSicurezza::salvaConEsito("claude", bash(comando), std::nullopt, std::nullopt, std::nullopt, breve);
    // The bound is much looser than the 300 ms limit, so a slow machine does not fail the test
    // while an unlimited walk should. The steady clock is unaffected by changes to the system
    // time.
    EXPECT_LT(std::chrono::steady_clock::now() - inizio, std::chrono::seconds(2));
    // what the walk reached in its time is kept
    ASSERT_TRUE(e.id);
    EXPECT_FALSE(e.salvati.empty());
}

TEST_F(Salva, SchedaNonScrittaVieneTolta) {
    // A long path makes the card file longer than the copy; the file-size limit then
    // lets the copy through and stops the card.
    std::string x = file(std::string(180, 'n') + "/" + std::string(180, 'm') + "/x", "piccolo");
    Percorsi::assicura(rete);
    // An entry for an unrelated path gives the index a known text before the save, so any
    // rewriting by the failed save shows up in the comparison at the end.
    ASSERT_TRUE(JSONFile::scrivi(Json{{"/altro", Json::array({1.5, 2, "2025-01-01/000000-aaaaaa"})}},
                                 ReteSicurezza::indice(), false));
    std::string indicePrima = Prova::leggi(ReteSicurezza::indice());
    // The limit is set in a child because a lowered hard limit cannot normally be raised again and
    // would hold for every later test in this process.
    pid_t pid = ::fork();
    if (pid == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        // 600 bytes let through the 7 bytes of "piccolo" but not the card, which holds the path
        // twice, as original and as copy, at over 360 characters each. With SIGXFSZ ignored, the
        // oversized write returns an error instead of killing the child.
        struct rlimit l{600, 600};
        ::setrlimit(RLIMIT_FSIZE, &l);
        // The result travels in the exit status, 0 meaning no id. _exit ends the child without
        // running the parent's exit handlers or flushing its inherited buffers a second time.
        auto id = ReteSicurezza::salva("claude", strumento("Edit", {{"file_path", x}}));
        ::_exit(id ? 1 : 0);
    }
    int stato = 0;
    ::waitpid(pid, &stato, 0);
    ASSERT_TRUE(WIFEXITED(stato));
    EXPECT_EQ(WEXITSTATUS(stato), 0) << "no id for a card that could not be written";
    EXPECT_TRUE(cartelleSchede().empty()) << "the card folder is removed whole";
    // The index must not mention x, or a later save would take it as already held by a card that
    // does not exist.
    EXPECT_EQ(Prova::leggi(ReteSicurezza::indice()), indicePrima);
}

// Goes through the forms a card's command can take: a patch, a list of arguments, a text that is
// too long, and values given by the caller. The store is emptied between the first cases so that
// each starts afresh.
TEST_F(Salva, ComandoDellaScheda) {
    file("a");
    std::string patch = "*** Begin Patch\n*** Update File: " + progetto + "/a\n@@\n-x\n+y\n*** End Patch";
    auto id = ReteSicurezza::salva("codex", strumento("apply_patch", {{"command", "  " + patch}}));
    ASSERT_TRUE(id);
    // A patch is recorded by this short name and not by its text, even with spaces before its
    // first line.
    EXPECT_EQ(scheda(*id)["comando"], "apply_patch");
    std::filesystem::remove_all(rete);

    id = ReteSicurezza::salva("codex", strumento("Bash", {{"command", Json::array({"rm", "a"})}}));
    ASSERT_TRUE(id);
    // A command given as a list still yields its target, hence the id, but the card leaves the
    // field out.
    EXPECT_FALSE(scheda(*id).contains("comando"));
    std::filesystem::remove_all(rete);

    std::string lungo = "rm a # " + std::string(500, 'z');
    id = ReteSicurezza::salva("codex", bash(lungo));
    ASSERT_TRUE(id);
    // The command is 507 characters long; the card keeps the first 400, which are "rm a # " and
    // 393 letters, and adds the ellipsis. The # makes the tail a shell comment, so it names no
    // further targets.
    EXPECT_EQ(scheda(*id)["comando"], lungo.substr(0, 400) + "…");
    std::filesystem::remove_all(rete);

    Azione senzaCwd = bash("rm " + progetto + "/a");
    // Without a working folder a relative name could not be resolved, so the command uses an
    // absolute path.
    senzaCwd.cwd.reset();
    // The three optional values replace the tool, the command and the operation that would
    // otherwise be derived from the action.
    id = ReteSicurezza::salva("codex", senzaCwd, std::string("altro strumento"), std::string("il mio comando"),
                              std::string("prima del ripristino"));
    ASSERT_TRUE(id);
    Json s = scheda(*id);
    EXPECT_FALSE(s.contains("cwd"));
    EXPECT_EQ(s["strumento"], "altro strumento");
    EXPECT_EQ(s["comando"], "il mio comando");
    EXPECT_EQ(s["copie"][0]["operazione"], "prima del ripristino");
}

TEST_F(Salva, LaCartellaDeiDatiNonSiCopiaMaiNemmenoDentro) {
    file("a");
    ASSERT_TRUE(ReteSicurezza::salva("claude", bash("rm a"))); // the store now exists
    Prova::scriviFile(casa + "/.local/share/altro/f", "F");
    // The folder removed here contains the data folder, so copying it whole would copy the store
    // into itself.
    auto id = ReteSicurezza::salva("claude", bash("rm -rf " + casa + "/.local"));
    ASSERT_TRUE(id);
    EXPECT_EQ(Prova::leggi(copia(*id, casa + "/.local") + "/share/altro/f"), "F");
    EXPECT_FALSE(Percorsi::esiste(copia(*id, casa + "/.local") + "/share/Sentora"));
}

// An agent's hook file and Sentora's own programs are never copied, alone or inside a
// copied folder: a restore could otherwise put back an unlinked agent or old programs.
TEST_F(Salva, NeFileDegliAgentiNeProgrammiDiSentora) {
    std::string impostazioni = file(casa + "/.claude/settings.json", "{}");
    file(casa + "/.claude/CLAUDE.md", "note");
    std::string bundle = progetto + "/strumenti/Sentora.app";
    file(bundle + "/Contents/Helpers/sentora-hook", "programma");
    std::string regole = file(bundle + "/Contents/Resources/regole.json", "{}");
    file("strumenti/leggimi", "R");
    // Asks the filter about each path by itself, the program bundle's folder included; the saves
    // below then check that the same rule holds in practice.
    for (const std::string& solo : {impostazioni, regole, bundle})
        EXPECT_FALSE(ReteSicurezza::daProteggere(solo)) << solo;
    EXPECT_FALSE(ReteSicurezza::salva("claude", strumento("Edit", {{"file_path", impostazioni}})));
    EXPECT_FALSE(ReteSicurezza::salva("claude", strumento("Edit", {{"file_path", regole}})));

    // Both folders are copied, each without its excluded part. The note and the readme show that
    // the exclusion does not spread to their neighbours.
    auto id = ReteSicurezza::salva("claude", bash("rm -rf " + casa + "/.claude strumenti"));
    ASSERT_TRUE(id);
    EXPECT_EQ(Prova::leggi(copia(*id, casa + "/.claude") + "/CLAUDE.md"), "note");
    EXPECT_FALSE(Percorsi::esiste(copia(*id, impostazioni)));
    EXPECT_EQ(Prova::leggi(copia(*id, progetto + "/strumenti") + "/leggimi"), "R");
    EXPECT_FALSE(Percorsi::esiste(copia(*id, bundle)));
}

TEST_F(Salva, ElencoDelleSchede) {
    EXPECT_TRUE(ReteSicurezza::schede().empty()) << "no store";
    file("a");
    auto uno = ReteSicurezza::salva("claude", bash("rm a"));
    ASSERT_TRUE(uno);
    // Stray entries, a card with another id in its text and an unreadable card.
    Prova::scriviFile(rete + "/note.txt", "x");
    Prova::scriviFile(rete + "/appunti/000000-aaaaaa/scheda.json", "{}");
    // The 2099 date sorts ahead of any card saved now, so this one must come first in the list.
    Prova::scriviFile(rete + "/2099-01-01/235959-ffffff/scheda.json", R"({"id":"2000-01-01/000000-000000"})");
    Prova::scriviFile(rete + "/2099-01-01/235958-ffffff/scheda.json", "non json");
    Prova::scriviFile(rete + "/2099-01-01/zzz/scheda.json", "{}");
    std::vector<Json> v = ReteSicurezza::schede();
    // Only this card and the real one remain: the others fail by being a plain file, by a folder
    // name that is not a date, by a card name of the wrong form, or by text that is not JSON.
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[0]["id"], "2099-01-01/235959-ffffff") << "the folder names the card";
    EXPECT_EQ(v[1]["id"], *uno);
}

// The window's reader takes the store in two steps, the folders first and each card after: the
// same ids in the same order as the one-step reading, the same texts, and nothing that the
// one-step reading leaves alone is ever opened.
TEST_F(Salva, LetturaInDuePassi) {
    EXPECT_TRUE(ReteSicurezza::idSchede().empty()) << "no store";
    file("a");
    auto uno = ReteSicurezza::salva("claude", bash("rm a"));
    ASSERT_TRUE(uno);
    // Lies outside the store and can be reached only through the link made below, so its text in
    // the results would mean a link was followed.
    const std::string fuori = base + "/fuori.json";
    Prova::scriviFile(fuori, R"({"id":"fuori"})");
    // The accented letter and the check mark must come back byte for byte, since the texts are
    // compared as plain strings.
    Prova::scriviFile(rete + "/2099-01-01/235959-ffffff/scheda.json", R"({"id":"x","agente":"ä✓"})");
    Prova::scriviFile(rete + "/2099-01-01/235958-ffffff/scheda.json", "non json");
    Prova::scriviFile(rete + "/2099-01-01/235957-ffffff/scheda.json", ""); // empty: no text
    std::filesystem::create_directories(rete + "/2099-01-01/235956-ffffff/scheda.json"); // a folder
    std::filesystem::create_directories(rete + "/2099-01-01/235955-ffffff");
    std::filesystem::create_symlink(fuori, rete + "/2099-01-01/235955-ffffff/scheda.json");
    std::filesystem::create_directories(rete + "/2099-01-01/235954-ffffff");
    // Nobody writes to this FIFO, so a reader that opened it in blocking mode would hang here.
    ASSERT_EQ(::mkfifo((rete + "/2099-01-01/235954-ffffff/scheda.json").c_str(), 0600), 0);
    // The name has the right form and the target is a good card, so being a link is the only
    // reason to leave it out.
    std::filesystem::create_directory_symlink(rete + "/2099-01-01/235959-ffffff", rete + "/2099-01-01/235953-ffffff");
    std::filesystem::create_directories(rete + "/2099-01-01/235952-ffffff"); // no card file
    Prova::scriviFile(rete + "/2099-01-01/zzz/scheda.json", "{}");

    const std::vector<ReteSicurezza::TestoScheda> testi = ReteSicurezza::testiSchede();
    const std::vector<std::string> id = ReteSicurezza::idSchede();
    std::vector<std::pair<std::string, std::string>> inDuePassi;
    for (const std::string& i : id)
        if (auto t = ReteSicurezza::testoScheda(rete, i)) inDuePassi.emplace_back(i, *t);
    // Both lists are indexed together below, so a difference in length must end the test here.
    ASSERT_EQ(inDuePassi.size(), testi.size());
    for (size_t i = 0; i < testi.size(); ++i) {
        EXPECT_EQ(inDuePassi[i].first, testi[i].id);
        EXPECT_EQ(inDuePassi[i].second, testi[i].testo);
    }
    // Of the 2099 entries only two give a text, and the real card makes three. The one that is not
    // JSON is among them because this reading returns the text unparsed, whereas schede() drops
    // it.
    ASSERT_EQ(testi.size(), 3u);
    EXPECT_EQ(testi[0].id, "2099-01-01/235959-ffffff");
    EXPECT_EQ(testi[1].id, "2099-01-01/235958-ffffff");
    EXPECT_EQ(testi[2].id, *uno);
    // The folders are listed newest first, those without a readable card included; a linked
    // card folder never is.
    EXPECT_EQ(std::count(id.begin(), id.end(), "2099-01-01/235953-ffffff"), 0);
    // Dates and times have a fixed width, so descending text order is also newest first.
    EXPECT_TRUE(std::is_sorted(id.begin(), id.end(), std::greater<>()));
    // Only an id of the store's form names a card.
    Prova::scriviFile(rete + "/scheda.json", R"({"id":"su"})");
    for (const char* falso : {"", "2099-01-01", "..", "2099-01-01/..", "2099-01-01/235959-ffffff/..",
                                     "../2099-01-01/235959-ffffff", "2099-01-01/235959-fffff", "2099-01-01//235959-ffffff"})
        EXPECT_FALSE(ReteSicurezza::testoScheda(rete, falso)) << falso;
    // The well-formed id is still accepted, so the refusals above come from the form of the ids
    // and not from an unreadable store.
    EXPECT_TRUE(ReteSicurezza::testoScheda(rete, "2099-01-01/235959-ffffff"));
}

} // namespace
