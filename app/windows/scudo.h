#pragma once
// The app's shield: green with a check mark when all is quiet, orange with an exclamation mark
// when something needs a look. The tray label draws its badge and dot over it; the welcome
// wizard shows it as it is.
#include <QIcon>
#include <QImage>

// The shield at one size, without badge or dot.
QImage disegnaScudo(int lato, bool allarme);
// The bare shield at the sizes trays ask for (16, 22, 24, 32 and 48 px).
QIcon iconaScudo(bool allarme);
