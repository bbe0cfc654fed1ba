#pragma once
// Tells end-to-end tests (through EventiProva, only when SENTORA_PROVA_EVENTI is set) when a
// window is shown or hidden, with its name, X window id and frame geometry, and where a menu's
// entries are on screen, so that tests click where things really are instead of guessing.
class QMenu;
class QString;
class QWidget;

namespace SpiaFinestre {

// Events: {"evento":"mostrata"|"nascosta"|"attivata"|"disattivata","finestra":nome,"id":<X id>,
// "titolo","x","y","w","h"}. "attivata" comes once the app itself sees the window active (the X
// focus moves a little earlier): a test acts on a window as a user would after that event.
void segui(QWidget* finestra, const QString& nome);
// Event on every showing: {"evento":"menu","finestra":nome,"id":..,"voci":[{"testo","x","y","w","h"}]}
// with the entries' centres reachable at x + w/2, y + h/2 in screen coordinates.
void seguiMenu(QMenu* menu, const QString& nome);
// Event on every showing: {"evento":"controlli","finestra":nome,"id":<X id>,"voci":[{"nome",
// "testo","acceso","x","y","rx","ry","w","h"}]} for each visible control of the window (switches,
// check boxes, push buttons and lists to choose from, whose "testo" is the choice shown): x, y on the screen, rx, ry inside the window (for
// `xdotool mousemove --window <id>`), reported again when the window scrolls, is resized or lays
// itself out again (a message box places its buttons a moment after it is shown); "nome" is the object name, else the accessible name, else the
// text. Controls scrolled out of sight are left out.
void seguiControlli(QWidget* finestra, const QString& nome);
// Reports the controls of a window followed by seguiControlli again, once the events already
// queued (the layout of a page just built) have run: for content that changes in place.
void riannunciaControlli(QWidget* finestra);

} // namespace SpiaFinestre
