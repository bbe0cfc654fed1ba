// Protected folders in an English process: names, risk texts and reasons.
#include <chrono>
#include "cartelle_prova.h"
#include "cartelle_protette.h"

using namespace CartelleProtette;

namespace {

// Runs the checks on protected folders with the base fixture set to "en", so the expected strings
// are the English ones. H and W come from that base.
class Inglese : public ProvaCartelle::Base {
protected:
    Inglese() : Base("en") {}
    static Orologio::Istante ora() { return std::chrono::system_clock::now(); }
};

// The vectors are compared element by element, so the order of elenco() is checked along with the
// names.
TEST_F(Inglese, FolderNames) {
    std::vector<std::string> nomi;
    for (const auto& c : elenco()) nomi.push_back(c.nome);
    EXPECT_EQ(nomi, (std::vector<std::string>{"Documents", "Desktop", "Downloads", "Pictures and Photos", "Cloud folders",
                                              "Passwords and keys"}));
}

TEST_F(Inglese, RiskTextsTable) {
    struct Caso {
        std::string comando, motivo, frase, effetto;
    } casi[] = {
        {"touch ~/Desktop/a ~/Downloads/b", "protected folder: Desktop, Downloads", "change files in Desktop and Downloads",
         "These are protected folders: AIs go in only if you say so."},
        {"rm -rf ~/Documents/old", "protected folder: Documents", "delete a file in Documents",
         "Documents is a protected folder: AIs go in only if you say so."},
        {"rm -rf ~/Documents", "protected folder: Documents", "delete the folder Documents",
         "Documents is a protected folder: AIs go in only if you say so."},
        {"cat ~/Documents/a ~/Desktop/b ~/Pictures/c", "protected folder: Documents, Desktop, Pictures and Photos",
         "read files in Documents, Desktop and Pictures and Photos",
         "These are protected folders: AIs go in only if you say so."},
        {"cp ~/Downloads/a ~/Downloads/b", "protected folder: Downloads", "change files in Downloads",
         "Downloads is a protected folder: AIs go in only if you say so."},
        {"cat ~/.aws/credentials", "protected folder: Passwords and keys", "read a file with passwords or keys",
         "It contains passwords or keys: an AI almost never needs them. It's protected even inside the project."},
        {"echo x > .env", "protected folder: Passwords and keys", "change a file with passwords or keys",
         "It contains passwords or keys: an AI almost never needs them. It's protected even inside the project."},
    };
    // Each command is passed twice, as the text to judge and as the text to show, because nothing
    // is masked here. Folder names follow the order of the paths in the command: Documents,
    // Desktop and Pictures for the cat of three files.
    for (const auto& c : casi) {
        auto r = rischio("Bash", c.comando, c.comando, {}, W, ora());
        // Must be an ASSERT: the lines below dereference the optional, so the first command
        // without a risk ends the test.
        ASSERT_TRUE(r) << c.comando;
        EXPECT_EQ(r->motivo, c.motivo) << c.comando;
        EXPECT_EQ(r->frase, c.frase) << c.comando;
        EXPECT_EQ(r->effetto, c.effetto) << c.comando;
        // The command comes back as typed, with "~" not expanded.
        EXPECT_EQ(r->comando, c.comando);
    }
}

TEST_F(Inglese, ReasonsOfLoggedActions) {
    // motivi() marks nothing until protection has a start, so this has to come before the check on
    // Read. The action is dated by a later ora(), so it falls after the start.
    assicuraInizio();
    EXPECT_EQ(motivo({"Documents", "Desktop"}), "protected folder: Documents, Desktop");
    EXPECT_EQ(motivi(ora(), std::string("Read"), std::nullopt, {H + "/Pictures/x"}, W),
              std::vector<std::string>{"protected folder: Pictures and Photos"});
}

} // namespace
