#pragma once
// The app's keeper: a small parent process that runs the app as its child and starts it again
// when it ends abnormally (a crash, a kill by another program), so that the confirmation window
// and the heartbeat come back by themselves. An app that quits (menu, SIGTERM, uninstall), that
// finds another instance running, or that finds no desktop to show on ends the keeper too, with
// the same status. Each abnormal end is a line in the app's diary.
//
// The keeper holds nothing of the app's: no lock, no window, no socket. The one-instance lock
// stays the child's, so a keeper that starts an app while another runs only ends that app at once.
// Signals meant for the app (SIGTERM, SIGINT, SIGHUP) reach it through the keeper; a keeper that
// is killed takes its app with it (the child asks the kernel for SIGTERM when its parent goes).
#include <optional>
#include <string>

namespace Guardiano {

// The status an app ends with to be started again at once (the user chose another language):
// neither a crash nor a quit.
inline constexpr int statoRiavvio = 75;

// What the keeper does after a child ended.
struct Decisione {
    std::optional<int> esci;       // end with this status; nothing: start the app again
    int attesaMs = 0;              // before starting it again
    std::string diario;            // a line for the app's diary, or empty
};

// `stato`: waitpid's status of the child; `vissutoMs`: how long it ran; `fermato`: the keeper was
// itself asked to stop (and passed the signal on); `attesaPrecedenteMs`: the wait before the run
// that just ended (0 for the first run). A run shorter than a minute doubles the wait, from 1 s
// up to a minute, so that an app that crashes at once does not spin; a longer run starts again
// after 1 s.
Decisione decidi(int stato, long long vissutoMs, bool fermato, int attesaPrecedenteMs);

// The signal's name as the diary shows it ("SIGSEGV"), or its number.
std::string nomeSegnale(int segnale);

// Runs the app under the keeper. Returns nothing in the child, which goes on to be the app;
// in the keeper, returns the status to end with once the app is not to be started again.
// `annota` writes a line to the app's diary.
std::optional<int> custodisci(void (*annota)(const std::string&));

} // namespace Guardiano
