/*
 * Loads Qt's own qtbase catalogue for Italian and installs it on the application object.
 */
#include "traduzioni_qt.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "lingua.h"

namespace TraduzioniQt {

bool installa() {
    if (!Lingua::italiano()) return false;
    auto* t = new QTranslator(QCoreApplication::instance());
    if (!t->load(QLocale(QLocale::Italian, QLocale::Italy), QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        // A failed load frees the translator here; otherwise the application object owns it.
        delete t;
        return false;
    }
    return QCoreApplication::installTranslator(t);
}

} // namespace TraduzioniQt
