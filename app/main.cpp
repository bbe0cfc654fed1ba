// Sentora, the tray application. main only starts things.
#include <QApplication>

#include "app_delegate.h"
#include "migrazione.h"
#include "traduzioni_qt.h"
#include "vetrina_passi.h"

int main(int argc, char** argv) {
    // The showcase draws without a screen unless told where to draw.
    if (Vetrina::richiesta() && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Sentora"));
    QApplication::setQuitOnLastWindowClosed(false);
    TraduzioniQt::installa();
    // Before anything reads the settings; the showcase leaves the user's settings alone.
    if (!Vetrina::richiesta()) Migrazione::recuperaImpostazioniVecchie();
    AppDelegate delegato;
    if (auto fine = delegato.avvia()) return *fine;
    return QApplication::exec();
}
