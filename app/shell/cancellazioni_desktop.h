#pragma once
// The deletion notices on the desktop: the switch in the app's settings, the 2 s check timer,
// the question before a restore (window-modal on its own window, so no other window of the app
// is ever blocked), the restore as a child process, and the notices through Notifiche.
#include <functional>

#include "avviso_cancellazioni.h"

class Notifiche;
class QMessageBox;
class QObject;
class QTimer;

namespace CancellazioniDesktop {

// The switch "avvisoCancellazioni": missing or not a boolean is on. Written at once.
bool acceso();
void impostaAcceso(bool acceso);

// Whether notifications are muted, asked for every notice; until set, never.
void impostaSilenziato(std::function<bool()> silenziato);

// Asks the question; `risposta` gets true for "replace". The box is returned for tests.
QMessageBox* chiedi(const AvvisoCancellazioni::Domanda& domanda, std::function<void(bool)> risposta);

// The services of the deletion notices over this notifier and card source.
AvvisoCancellazioni::Servizi servizi(Notifiche& notifiche, FonteSchede& fonte);
// A notice's Restore restores, and nothing else.
void collega(Notifiche& notifiche, AvvisoCancellazioni& avvisi);
// Marks the cards that exist now and checks every 2 s from now on.
QTimer* avvia(AvvisoCancellazioni& avvisi, QObject* genitore);

} // namespace CancellazioniDesktop
