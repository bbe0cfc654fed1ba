// The project root of a folder.
#include <gtest/gtest.h>

#include "percorsi.h"
#include "rischio.h"
#include "supporto.h"

using Prova::Ambiente;
using Prova::CartellaTemporanea;

// The folders go on disk first, because the answers depend on what exists there. Below the
// projects folder the root is the first folder under it, elsewhere an ancestor holding .git,
// otherwise the folder itself.
TEST(Radice, ProgettoDellaCartella) {
    CartellaTemporanea tmp;
    Percorsi::dimenticaCasaPerProve();
    Ambiente env({{"SENTORA_CASA", tmp / "casa"}, {"SENTORA_CARTELLA_PROGETTI", tmp / "casa/Projects"}});
    std::string casa = tmp / "casa";
    Percorsi::assicura(casa + "/Projects/app/src/lib");
    Percorsi::assicura(casa + "/altro/repo/sub");
    Percorsi::assicura(casa + "/altro/worktree/sub");
    // This entry sits above the others, so a search climbing as far as the home would answer casa
    // for sciolto/a.
    Percorsi::assicura(casa + "/.git");
    Percorsi::assicura(casa + "/altro/repo/.git");
    // Git writes such a file in a linked worktree, so a plain file must count too.
    Prova::scriviFile(casa + "/altro/worktree/.git", "gitdir: /x");
    Percorsi::assicura(casa + "/sciolto/a");

    EXPECT_EQ(Controllo::radice(casa + "/Projects/app/src/lib"), casa + "/Projects/app");
    EXPECT_EQ(Controllo::radice(casa + "/altro/repo/sub"), casa + "/altro/repo");
    EXPECT_EQ(Controllo::radice(casa + "/altro/worktree/sub"), casa + "/altro/worktree"); // a .git file
    EXPECT_EQ(Controllo::radice(casa + "/sciolto/a"), casa + "/sciolto/a"); // the home's .git is never taken
    EXPECT_EQ(Controllo::radice(casa), casa);
    EXPECT_EQ(Controllo::radice(casa + "/Projects"), casa + "/Projects");
    Controllo::Rischio r{"m", "f", "e", {}, "c"};
    EXPECT_TRUE(r.cartelle.empty());
    Percorsi::dimenticaCasaPerProve();
}
