#pragma once
// The popover's rules without a display: the height left to its scrolling part, how many of
// the actions to look at it lists, and its texts.
#include <QTime>

#include <optional>
#include <string>
#include <vector>

namespace TestiMenu {

// The scrolling part's limit: unbounded for the showcase without a test screen height;
// otherwise the usable height less the fixed parts (measured, plus 122) or, before they are
// measured, less 542; never below 80.
double limite(double altezzaUtile, double fisse, bool vetrina, bool schermoDiProva);

inline constexpr std::size_t righeDaGuardare = 8;
// The line under the first 8 actions to look at: "… e altre N"; nothing with 8 or fewer.
std::optional<std::string> altre(std::size_t quante);

std::string titolo(bool protetti);                       // "Sentora attivo" / "Nessuna AI protetta"
// "Protegge: Claude Code" for the agents that guard, then a line for each agent linked but still
// waiting for its approval ("Non ancora: Codex, da approvare in Codex"); empty with neither.
std::string protegge(const std::vector<std::string>& protetti, const std::vector<std::string>& inAttesa = {});
// Why an action is to look at: its reasons, or the deleted files' words by how many were folded.
std::string perche(const std::vector<std::string>& attenzione, int quanti);
// The tooltip of an action to look at: "In <project>\n<short detail>".
std::string suggerimentoDaGuardare(const std::string& progetto, const std::string& dettaglioBreve);
// The tooltip of a latest action: its reasons, else its detail.
std::string suggerimentoUltima(const std::vector<std::string>& attenzione, const std::string& dettaglio);

// The notice shown while notifications cannot reach the user: on this desktop that means no
// notification service answers, so the notice says that rather than naming a settings page.
std::string notificheBloccate();
// "Avvisi silenziati fino alle " + the time.
std::string silenziatiFino(const std::string& ora);
// A clock time in the text's language ("15:04", "3:04 PM"), whatever the process locale.
std::string oraBreve(const QTime& ora);

} // namespace TestiMenu
