/*
 * Writes an instant as local time of day, dropping whatever is finer than a second.
 */
#include "formato_ora.h"

#include <QDateTime>

#include <chrono>

QString formatoOra(Orologio::Istante quando) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(quando.time_since_epoch()).count();
    return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("HH:mm:ss"));
}
