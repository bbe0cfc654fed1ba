// Protected folders: what an action touches and which folders it hits.
#include <algorithm>
#include "cartelle_prova.h"
#include "cartelle_protette.h"
#include "json_file.h"
#include "registrazione.h"

using namespace CartelleProtette;
using ProvaCartelle::creaCartella;

namespace {

char lettera(Gesto g) { return g == Gesto::leggere ? 'L' : g == Gesto::modificare ? 'M' : 'C'; }

// "path G; path G" (G: L read, M change, C delete).
std::string testoTocchi(const std::vector<Tocco>& v) {
    std::string r;
    for (const Tocco& t : v) r += (r.empty() ? "" : "; ") + t.percorso + " " + lettera(t.gesto);
    return r;
}

// "id G path,path | id G path".
std::string testoColpite(const std::vector<Colpita>& v) {
    std::string r;
    for (const Colpita& c : v) {
        r += (r.empty() ? "" : " | ") + c.cartella.id + " " + lettera(c.gesto) + " ";
        for (size_t i = 0; i < c.percorsi.size(); ++i) r += (i ? "," : "") + c.percorsi[i];
    }
    return r;
}

class Tocchi : public ProvaCartelle::Base {
protected:
    Tocchi() : Base("it") {}
};

struct CasoComando {
    const char* comando;
    const char* tocchi; // nullptr: not looked at
    const char* colpite;
};

// Working folder {W}: not a project holding a protected folder; nothing exists in it.
const CasoComando casiComando[] = {
    {"rm -rf ~/Documents/old", "{H}/Documents/old C", "documenti C {H}/Documents/old"},
    {"cp ~/Documents/a.txt /tmp/b.txt", "{H}/Documents/a.txt L; /tmp/b.txt M", "documenti L {H}/Documents/a.txt"},
    {"cp /tmp/a ~/Desktop/", "/tmp/a L; {H}/Desktop M", "scrivania M {H}/Desktop"},
    {"cp -r ~/Documents/a ~/Desktop/b", "{H}/Documents/a L; {H}/Desktop/b M",
     "documenti L {H}/Documents/a | scrivania M {H}/Desktop/b"},
    {"cat ~/.ssh/id_ed25519", "{H}/.ssh/id_ed25519 L", "password L {H}/.ssh/id_ed25519"},
    {"echo hi > ~/Desktop/x", "{H}/Desktop/x M", "scrivania M {H}/Desktop/x"},
    {"echo hi >~/Desktop/x", "{H}/Desktop/x M", "scrivania M {H}/Desktop/x"},
    {"echo hi >> ~/Desktop/x", "{H}/Desktop/x M", "scrivania M {H}/Desktop/x"},
    {"sort < ~/Documents/a", "{H}/Documents/a L", "documenti L {H}/Documents/a"},
    {"dd if=~/Documents/a of=/tmp/b", "{H}/Documents/a L; /tmp/b M", "documenti L {H}/Documents/a"},
    {"sed -i s/a/b/ ~/Documents/f", "{W}/s/a/b M; {H}/Documents/f M", "documenti M {H}/Documents/f"},
    {"sed s/a/b/ ~/Documents/f", "{W}/s/a/b L; {H}/Documents/f L", "documenti L {H}/Documents/f"},
    {"sed -i.bak 's/x/y/' ~/Documents/f", "{W}/s/x/y M; {H}/Documents/f M", "documenti M {H}/Documents/f"},
    {"perl -pi -e 's/x/y/' ~/Documents/f", "{W}/s/x/y L; {H}/Documents/f L", "documenti L {H}/Documents/f"},
    {"sudo env FOO=1 rm ~/Downloads/x", "{H}/Downloads/x C", "download C {H}/Downloads/x"},
    {"A+=1 rm ~/Downloads/x", "{H}/Downloads/x C", "download C {H}/Downloads/x"}, // bash appends, then runs rm
    // wrappers are passed over with their own options
    {"nice -n 5 rm ~/Downloads/x", "{H}/Downloads/x C", "download C {H}/Downloads/x"},
    {"timeout -k 2 5 rm ~/Downloads/x", "{H}/Downloads/x C", "download C {H}/Downloads/x"},
    {"sudo -u root rm ~/Downloads/x", "{H}/Downloads/x C", "download C {H}/Downloads/x"},
    {"2>/dev/null rm ~/Downloads/x", "{H}/Downloads/x C; /dev/null M", "download C {H}/Downloads/x"},
    {"r''m ~/Downloads/x", "{H}/Downloads/x C", "download C {H}/Downloads/x"},
    // variables the line sets, and the agent's $HOME and $XDG_*
    {"d=~/Documents; cat \"$d/a\"", "{H}/Documents/a L", "documenti L {H}/Documents/a"},
    {"export D=\"$HOME/Desktop\"; touch \"$D\"/x", "{H}/Desktop/x M", "scrivania M {H}/Desktop/x"},
    {"cat \"${NESSUNA:-$HOME/Documents}/a\"", "", ""},
    {"unset N; cat \"${N:-$HOME/Documents}/a\"", "{H}/Documents/a L", "documenti L {H}/Documents/a"},
    // set but empty: ":-" takes the word, "-" keeps the empty value
    {"N=; cat \"${N:-$HOME/Documents}/a\"", "{H}/Documents/a L", "documenti L {H}/Documents/a"},
    {"N=; cat \"${N-$HOME/Documents}/a\"", "/a L", ""},
    // a value from a substitution replaces the known one: nothing is known of it
    {"d=~/Documents; d=$(dirname \"$f\"); cat \"$d/a\"", "", ""},
    // the same relative name in two folders of one line
    {"touch notes.txt; cd ~/Documents && touch notes.txt", "{W}/notes.txt M; {H}/Documents/notes.txt M",
     "documenti M {H}/Documents/notes.txt"},
    {"cd ~/Documents && touch notes.txt; cd .. && touch notes.txt", "{H}/Documents/notes.txt M; {H}/notes.txt M",
     "documenti M {H}/Documents/notes.txt"},
    {"touch notes.txt; cd /tmp && touch notes.txt", "{W}/notes.txt M; /tmp/notes.txt M", ""},
    // a program the table does not know may write what it names; readers only read
    {"gzip ~/Documents/a", "{H}/Documents/a M", "documenti M {H}/Documents/a"},
    {"sort -o ~/Documents/b /tmp/a", "{H}/Documents/b M; /tmp/a L", "documenti M {H}/Documents/b"},
    {"head ~/Documents/a", "{H}/Documents/a L", "documenti L {H}/Documents/a"},
    {"echo ~/Documents/a", "{H}/Documents/a L", "documenti L {H}/Documents/a"},
    {"cp -r /tmp/Documents ~", "/tmp/Documents L; {H} M; {H}/Documents M", "documenti M {H}/Documents"},
    {"/bin/rm -f ~/Pictures/x", "{H}/Pictures/x C", "immagini C {H}/Pictures/x"},
    {"rm $HOME/Documents/x", "{H}/Documents/x C", "documenti C {H}/Documents/x"},
    {"rm ${HOME}/Documents/x", "{H}/Documents/x C", "documenti C {H}/Documents/x"},
    {"rm $DIR/x", "", ""},
    {"rm ~/Documents/*.tmp", "{H}/Documents C", "documenti C {H}/Documents"},
    {"cat ~/Documents/a; rm ~/Documents/a", "{H}/Documents/a L; {H}/Documents/a C", "documenti C {H}/Documents/a"},
    {"mv ~/Downloads/a ~/Downloads/b", "{H}/Downloads/a M; {H}/Downloads/b M", "download M {H}/Downloads/a,{H}/Downloads/b"},
    {"ls --color=auto ~/Documents", "{H}/Documents L", "documenti L {H}/Documents"},
    {"git commit -m TESTO", "", ""},
    {"cat ~/Library/Mobile\\ Documents/com~apple~CloudDocs/x", "{H}/Library/Mobile Documents/com~apple~CloudDocs/x L",
     "icloud L {H}/Library/Mobile Documents/com~apple~CloudDocs/x"},
    {"cat ~/.local/share/keyrings/login.keyring", "{H}/.local/share/keyrings/login.keyring L",
     "password L {H}/.local/share/keyrings/login.keyring"},
    // Files that a command creates in a protected folder count although nothing is there yet.
    {"cd ~/Documents && echo x > nuovo.txt", "{H}/Documents/nuovo.txt M", "documenti M {H}/Documents/nuovo.txt"},
    {"cd ~/Desktop && touch nuovo", "{H}/Desktop/nuovo M", "scrivania M {H}/Desktop/nuovo"},
    {"cd ~/Documents && cat manca.txt", "", ""},
    // Redirections written in one word, descriptors and here-documents.
    {"ls ~/Documents 2>/dev/null", "{H}/Documents L; /dev/null M", "documenti L {H}/Documents"},
    {"touch ~/Desktop/a 2>&1", "{H}/Desktop/a M", "scrivania M {H}/Desktop/a"},
    {"> ~/Documents/a", "{H}/Documents/a M", "documenti M {H}/Documents/a"},
    {"echo x &> ~/Desktop/log", nullptr, "scrivania M {H}/Desktop/log"},  // read as bash and as dash
    {"cat <<EOF > ~/Desktop/n.md\nciao\nEOF", "{H}/Desktop/n.md M", "scrivania M {H}/Desktop/n.md"},
    {"tee -a ~/Desktop/x <<< ciao", "{H}/Desktop/x M", "scrivania M {H}/Desktop/x"},
    // Commands the shell runs from inside other words.
    {"bash -c 'rm ~/Desktop/x'", "{H}/Desktop/x C", "scrivania C {H}/Desktop/x"},
    {"sh -lc 'cat ~/Documents/a'", "{H}/Documents/a L", "documenti L {H}/Documents/a"},
    {"eval 'rm ~/Desktop/x'", "{H}/Desktop/x C", "scrivania C {H}/Desktop/x"},
    {"bash ./script.sh ~/Desktop/a", "{W}/script.sh M; {H}/Desktop/a M", "scrivania M {H}/Desktop/a"},
    {"cat \"$(ls ~/Documents)\"", "{H}/Documents L", "documenti L {H}/Documents"},
    // A quote left open: nothing can be said here (the risk check handles such text).
    {"cat ~/Documents/a 'x", "", ""},
};

TEST_F(Tocchi, CommandsTable) {
    // cd reaches only folders that are there
    creaCartella(H + "/Documents");
    creaCartella(H + "/Desktop");
    for (const auto& c : casiComando) {
        if (c.tocchi) {
            EXPECT_EQ(testoTocchi(tocchiNelComando(c.comando, W)), s(c.tocchi)) << c.comando;
        }
        EXPECT_EQ(testoColpite(colpite("Bash", std::string(c.comando), {}, W)), s(c.colpite)) << c.comando;
    }
}

TEST_F(Tocchi, FileToolsTable) {
    creaCartella(W + "/.git");  // {W} is a free project: only the passwords folder reaches in
    struct Caso {
        const char* strumento;
        std::vector<std::string> file;
        const char* cwd;
        const char* comando;
        const char* colpite;
    } casi[] = {
        {"Edit", {"a.txt"}, "{H}/Desktop", nullptr, "scrivania M {H}/Desktop/a.txt"},
        {"Read", {"~/Documents/a"}, "{W}", nullptr, "documenti L {H}/Documents/a"},
        {"Grep", {"{H}/Documents"}, "{W}", nullptr, "documenti L {H}/Documents"},
        {"Delete", {"~/Pictures/x"}, "{W}", nullptr, "immagini C {H}/Pictures/x"},
        {"delete_file", {"{H}/Downloads/y"}, "{W}", nullptr, "download C {H}/Downloads/y"},
        {"Write", {"{H}/.aws/credentials"}, "{W}", nullptr, "password M {H}/.aws/credentials"},
        {"mcp:fs:scrivi", {"{H}/Desktop/z"}, "{W}", nullptr, "scrivania M {H}/Desktop/z"},
        {"Read", {"{W}/.env"}, "{W}", nullptr, "password L {W}/.env"},
        {"Read", {"{W}/config/.env.local"}, "{W}", nullptr, "password L {W}/config/.env.local"},
        {"Read", {"{W}/.env.example"}, "{W}", nullptr, ""},
        {"Write", {"{W}/src/x.c"}, "{W}", nullptr, ""},
        {"Read", {"$X/a"}, "{W}", nullptr, ""},
        // A patch's summary is not parsed; its paths come as files.
        {"apply_patch", {"{H}/Documents/x"}, "{W}", "apply_patch (update ~/Desktop/y)", "documenti M {H}/Documents/x"},
        // Files first, then the command.
        {"Bash", {"{H}/Pictures/p"}, "{W}", "rm ~/Desktop/y", "immagini M {H}/Pictures/p | scrivania C {H}/Desktop/y"},
    };
    for (const auto& c : casi) {
        std::vector<std::string> file;
        for (const auto& f : c.file) file.push_back(s(f));
        std::optional<std::string> comando;
        if (c.comando) comando = c.comando;
        EXPECT_EQ(testoColpite(colpite(c.strumento, comando, file, s(c.cwd))), s(c.colpite))
            << c.strumento << " " << (file.empty() ? "" : file[0]);
    }
}

TEST_F(Tocchi, ABareNameCountsWhenItExistsInTheFolderWhereTheCommandRuns) {
    creaCartella(H + "/Documents");
    Prova::scriviFile(H + "/Documents/note.txt", "x");
    EXPECT_EQ(testoColpite(colpite("Bash", std::string("cat note.txt"), {}, H + "/Documents")),
              s("documenti L {H}/Documents/note.txt"));
    EXPECT_EQ(testoColpite(colpite("Bash", std::string("cd ~/Documents; cat note.txt altro.txt"), {}, W)),
              s("documenti L {H}/Documents/note.txt"));
    EXPECT_EQ(testoColpite(colpite("Bash", std::string("cat note.txt"), {}, W)), "");
    // A dangling link is something there.
    std::filesystem::create_symlink("/nowhere", H + "/Documents/rotto");
    EXPECT_EQ(testoColpite(colpite("Bash", std::string("cat rotto"), {}, H + "/Documents")),
              s("documenti L {H}/Documents/rotto"));
}

TEST_F(Tocchi, ExpandingWords) {
    struct Caso {
        const char* parola;
        std::optional<std::string> atteso;
    } casi[] = {
        {"~", "{H}"},
        {"~/a/../b", "{H}/b"},
        {"$HOME", "{H}"},
        {"$HOMEX/a", "{H}X/a"},
        {"${HOME}/a", "{H}/a"},
        {"~root/x", "{W}/~root/x"},
        {"$USER/x", std::nullopt},
        {"`pwd`/x", std::nullopt},
        {"/a/b/*.log", "/a/b"},
        {"src/x*", "{W}/src"},
        {"*.txt", "{W}"},
        {"/a/[ab]/c", "/a"},
        {"rel/./x/", "{W}/rel/x"},
        {"/", "/"},
    };
    for (const auto& c : casi) {
        auto r = espandi(c.parola, W);
        std::optional<std::string> atteso = c.atteso ? std::optional(s(*c.atteso)) : std::nullopt;
        EXPECT_EQ(r, atteso) << c.parola;
    }
}

TEST_F(Tocchi, InsideIsAPlainPathPrefix) {
    EXPECT_TRUE(dentro("/a/b", "/a/b"));
    EXPECT_TRUE(dentro("/a/b/c", "/a/b"));
    EXPECT_FALSE(dentro("/a/bc", "/a/b"));
    EXPECT_FALSE(dentro("/a", "/a/b"));
    EXPECT_TRUE(dentro("/x", "/"));
}

TEST_F(Tocchi, AProjectInsideAProtectedFolderUsesItsOwnFilesFreely) {
    creaCartella(H + "/Documents/app/.git");
    creaCartella(H + "/Documents/app/src");
    const std::string cwd = H + "/Documents/app/src";
    struct Caso {
        const char* comando;
        const char* cwd;
        const char* colpite;
    } casi[] = {
        {"cat ~/Documents/app/src/x; rm -rf ../build", "{H}/Documents/app/src", ""},
        {"cat ~/Documents/other", "{H}/Documents/app/src", "documenti L {H}/Documents/other"},
        {"cp ../README ~/Documents/", "{H}/Documents/app/src", "documenti M {H}/Documents"},
        // Secrets are recognised inside the project too.
        {"cat ../.env", "{H}/Documents/app/src", "password L {H}/Documents/app/.env"},
        // Working in the protected folder itself frees nothing.
        {"cat ~/Documents/app/x", "{H}/Documents", "documenti L {H}/Documents/app/x"},
        // Nor does a folder that holds a protected one, such as the home.
        {"cat ~/Documents/app/x", "{H}", "documenti L {H}/Documents/app/x"},
    };
    for (const auto& c : casi)
        EXPECT_EQ(testoColpite(colpite("Bash", std::string(c.comando), {}, s(c.cwd))), s(c.colpite)) << c.comando;
    EXPECT_EQ(progettoLibero(cwd, elenco()), H + "/Documents/app");
    EXPECT_EQ(progettoLibero(H + "/Documents", elenco()), std::nullopt);
    EXPECT_EQ(progettoLibero(H, elenco()), std::nullopt);
    EXPECT_EQ(progettoLibero("/", elenco()), std::nullopt);
}

TEST_F(Tocchi, ARepositoryHoldingAnAddedFolderIsNotFree) {
    creaCartella(W + "/.git");
    aggiungi(W + "/dati");
    EXPECT_EQ(progettoLibero(W, elenco()), std::nullopt);
    EXPECT_EQ(testoColpite(colpite("Read", std::nullopt, {W + "/dati/x"}, W)), s("{W}/dati L {W}/dati/x"));
    // The passwords folder's paths never stop a project from being free.
    EXPECT_EQ(progettoLibero(H + "/.ssh", elenco()), H + "/.ssh");
}

TEST_F(Tocchi, EachTouchCountsForTheFirstFolderItHits) {
    aggiungi(H + "/Documents/Tasse");
    aggiungi("/srv/chiavi");
    struct Caso {
        const char* file;
        const char* colpite;
    } casi[] = {
        {"{H}/Documents/Tasse/2024.pdf", "documenti M {H}/Documents/Tasse/2024.pdf"},
        {"{H}/Documents/.env", "documenti M {H}/Documents/.env"},
        {"/srv/chiavi/.env", "password M /srv/chiavi/.env"},
        {"/srv/chiavi/note", "/srv/chiavi M /srv/chiavi/note"},
    };
    for (const auto& c : casi)
        EXPECT_EQ(testoColpite(colpite("Write", std::nullopt, {s(c.file)}, W)), s(c.colpite)) << c.file;

    // With Documents switched off, the secrets file falls to the passwords folder and the
    // subfolder to the added one.
    accendi("documenti", false);
    EXPECT_EQ(testoColpite(colpite("Write", std::nullopt, {H + "/Documents/.env"}, W)), s("password M {H}/Documents/.env"));
    EXPECT_EQ(testoColpite(colpite("Write", std::nullopt, {H + "/Documents/Tasse/a"}, W)),
              s("{H}/Documents/Tasse M {H}/Documents/Tasse/a"));
    EXPECT_EQ(testoColpite(colpite("Write", std::nullopt, {H + "/Documents/b"}, W)), "");
}

TEST_F(Tocchi, SwitchedOffFoldersAreNeverHit) {
    accendi("password", false);
    EXPECT_EQ(testoColpite(colpite("Read", std::nullopt, {H + "/.ssh/id_rsa", W + "/.env"}, W)), "");
    EXPECT_EQ(testoColpite(colpite("Read", std::nullopt, {H + "/Desktop/a"}, W)), s("scrivania L {H}/Desktop/a"));
    for (const char* id : {"documenti", "scrivania", "download", "immagini", "icloud"}) accendi(id, false);
    aggiungi("/srv/x");
    accendi("/srv/x", false);
    EXPECT_TRUE(colpite("Bash", std::string("rm -rf ~/Documents ~/Desktop /srv/x ~/.ssh"), {}, W).empty());
}

TEST_F(Tocchi, LocalisedUserFoldersAreHit) {
    Prova::scriviFile(H + "/.config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Scrivania\"\n");
    EXPECT_EQ(testoColpite(colpite("Bash", std::string("rm ~/Scrivania/a ~/Desktop/b"), {}, W)),
              s("scrivania C {H}/Scrivania/a,{H}/Desktop/b"));
}

TEST_F(Tocchi, RecordedAgentInputsPointedAtAProtectedFolder) {
    struct Caso {
        const char* fixture;
        const char* colpite;
    } casi[] = {
        {"claude-PreToolUse-Read.json", "documenti L {H}/Documents/app/file.txt"},
        {"claude-PreToolUse-Write.json", "documenti M {H}/Documents/app/file.txt"},
        {"claude-PreToolUse-Edit.json", "documenti M {H}/Documents/app/file.txt"},
        {"codex-PreToolUse-Bash-read.json", "documenti L {H}/Documents/app/file.txt"},
    };
    for (const auto& c : casi) {
        std::string testo = Prova::fixture(c.fixture);
        ASSERT_FALSE(testo.empty()) << c.fixture;
        // The agent works in a project elsewhere and reaches into Documents.
        for (size_t i = testo.find("/home/dev/Projects/app/"); i != std::string::npos;
             i = testo.find("/home/dev/Projects/app/", i))
            testo.replace(i, 23, H + "/Documents/app/");
        for (size_t i = testo.find("/home/dev"); i != std::string::npos; i = testo.find("/home/dev", i))
            testo.replace(i, 9, W);
        auto json = JSONFile::analizza(testo);
        ASSERT_TRUE(json) << c.fixture;
        Azione a = Registrazione::normalizza(*json);
        auto e = Registrazione::estrai(a.input);
        EXPECT_EQ(testoColpite(colpite(a.strumento, e.comando, e.file, a.cwd.value_or(""))), s(c.colpite))
            << c.fixture;
    }
}

} // namespace
