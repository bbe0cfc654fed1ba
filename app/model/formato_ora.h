#pragma once
// The app's one time-of-day format, "HH:mm:ss" in local time: the time column of the popover's
// rows and of the history's rows.
#include <QString>

#include "orologio.h"

QString formatoOra(Orologio::Istante quando);
