// Fifty hook processes saving at once: every one gets its own card, the index stays a
// valid JSON object, and no temporary file is left behind.
#include <fcntl.h>
#include <sys/wait.h>

#include <set>

#include "rete_prova.h"

namespace {

// Writes every request file before forking anything, so the saves overlap, and reads results only
// after each child has been reaped. Parent and children exchange data through files alone: a child
// reads its request from an in file, prints its card id to an out file and saves into the shared
// store. The ids gathered from the out files are then checked against the cards and the index.
class Carico : public ReteProva {};

TEST_F(Carico, CinquantaSalvataggiInsieme) {
    constexpr int n = 50;
    file("condiviso", "di tutti");
    std::vector<std::string> ingressi, uscite;
    for (int i = 0; i < n; ++i) {
        // Half edit a file of their own, half delete the same one (each deletion keeps a card).
        Json in;
        if (i % 2 == 0) {
            // Sizes run from 4096 bytes (i = 0) to 4144 (i = 48), so no two edited files have
            // equal content.
            std::string f = file("f" + std::to_string(i), std::string(4096 + i, 'a'));
            in = {{"tool_name", "Edit"}, {"tool_input", {{"file_path", f}}}, {"cwd", progetto}};
        } else {
            in = {{"tool_name", "Bash"}, {"tool_input", {{"command", "rm -f condiviso"}}}, {"cwd", progetto}};
        }
        ingressi.push_back(base + "/in" + std::to_string(i) + ".json");
        uscite.push_back(base + "/out" + std::to_string(i));
        Prova::scriviFile(ingressi.back(), in.dump());
    }

    std::vector<pid_t> figli;
    for (int i = 0; i < n; ++i) {
        pid_t pid = ::fork();
        if (pid == 0) {
            // The child calls only open, dup2, execl and _exit. Status 127 is reached only when
            // execl fails, and _exit ends the child without running the parent's copied test code.
            int in = ::open(ingressi[i].c_str(), O_RDONLY);
            int out = ::open(uscite[i].c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(in, 0);
            ::dup2(out, 1);
            ::execl(SENTORA_HOOK_PATH, "sentora-hook", "rete", "salva", "claude", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        figli.push_back(pid);
    }
    for (pid_t pid : figli) {
        int stato = 0;
        ::waitpid(pid, &stato, 0);
        EXPECT_TRUE(WIFEXITED(stato) && WEXITSTATUS(stato) == 0);
    }

    std::set<std::string> ids;
    for (const std::string& u : uscite) {
        std::string id = Prova::leggi(u);
        EXPECT_TRUE(ReteSicurezza::formaId(id)) << id;
        ids.insert(id);
    }
    // A repeated id would collapse in the set and leave fewer than 50.
    EXPECT_EQ(ids.size(), static_cast<size_t>(n)) << "50 distinct ids";

    std::vector<Json> schede = ReteSicurezza::schede();
    ASSERT_EQ(schede.size(), static_cast<size_t>(n)) << "50 readable cards";
    for (const Json& s : schede) {
        EXPECT_TRUE(ids.count(s["id"].get<std::string>()));
        EXPECT_EQ(s["copie"].size(), 1u) << s.dump();
    }
    auto indice = JSONFile::leggi(ReteSicurezza::indice());
    ASSERT_TRUE(indice && indice->is_object()) << "a valid index";
    for (auto it = indice->begin(); it != indice->end(); ++it) {
        // The size is asserted first because the next line reads element 2, the card id.
        ASSERT_TRUE(it->is_array() && it->size() == 3u);
        EXPECT_TRUE(ids.count((*it)[2].get<std::string>()));
    }
    for (const auto& e : std::filesystem::recursive_directory_iterator(rete))
        EXPECT_EQ(e.path().filename().string().find(".sentora-tmp-"), std::string::npos) << e.path();
}

} // namespace
