// Sentora, the tray application. main only starts things.
#include <QApplication>

#include "app_delegate.h"
#include "migrazione.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Sentora"));
    QApplication::setQuitOnLastWindowClosed(false);
    // Before anything reads the settings.
    Migrazione::recuperaImpostazioniVecchie();
    AppDelegate delegato;
    if (auto fine = delegato.avvia()) return *fine;
    return QApplication::exec();
}
