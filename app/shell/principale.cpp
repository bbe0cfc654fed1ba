#include "principale.h"

#include <QApplication>
#include <QFile>

#include <cerrno>
#include <cstring>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "app_delegate.h"
#include "guardiano.h"
#include "identita.h"
#include "lingua.h"
#include "migrazione.h"
#include "percorsi_app.h"
#include "piattaforma.h"
#include "traduzioni_qt.h"
#include "vetrina_passi.h"

namespace {

QtMessageHandler gestorePrecedente = nullptr;

// While QApplication starts, the one failure Qt ends with an abort (no platform could start)
// becomes the app's own line and exit status instead.
void gestoreAvvio(QtMsgType tipo, const QMessageLogContext& contesto, const QString& testo) {
    if (tipo == QtFatalMsg && testo.contains(QLatin1String("platform plugin"))) {
        const std::string riga = Piattaforma::messaggio(
            L("Qt non è riuscito ad avviare la sua piattaforma", "Qt could not start its platform")) + "\n";
        (void)!::write(STDERR_FILENO, riga.data(), riga.size());
        _exit(1);
    }
    if (gestorePrecedente) gestorePrecedente(tipo, contesto, testo);
    else std::fprintf(stderr, "%s\n", qPrintable(testo));
}

} // namespace

namespace Principale {

int esegui(int argc, char** argv, const Opzioni& opzioni) {
    // The showcase draws without a screen unless told where to draw, in its environment's
    // language whatever the user chose.
    if (Vetrina::richiesta()) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        Lingua::fissa(Lingua::italianoDellAmbiente());
    }

    // The platform is chosen here, before Qt would abort on one that cannot start, and handed to
    // Qt as an argument, so that programs the app starts do not inherit the choice.
    std::vector<std::string> argomenti(argv, argv + argc);
    Piattaforma::Ambiente ambiente = Piattaforma::ambienteDelProcesso();
    if (auto scelta = Piattaforma::togliArgomento(argomenti)) ambiente.qpa = scelta;
    const Piattaforma::Scelta scelta = Piattaforma::scegli(ambiente, Piattaforma::sondeReali());
    if (scelta.piattaforma.empty()) {
        std::fprintf(stderr, "%s\n", Piattaforma::messaggio(scelta.motivo).c_str());
        return 1;
    }
    // Kept from here on: a crash starts the app again. The showcase draws and ends; it is not kept.
    const bool custodita = opzioni.custode && !Vetrina::richiesta();
    if (custodita)
        if (auto fine = Guardiano::custodisci(&::annota)) return *fine;
    argomenti.insert(argomenti.begin() + 1, {"-platform", scelta.piattaforma});
    std::vector<char*> puntatori;
    for (auto& a : argomenti) puntatori.push_back(a.data());
    puntatori.push_back(nullptr);
    int quanti = static_cast<int>(argomenti.size());

    gestorePrecedente = qInstallMessageHandler(gestoreAvvio);
    QApplication app(quanti, puntatori.data());
    qInstallMessageHandler(gestorePrecedente);
    // A launcher's activation token was meant for a window shown at once; Sentora shows its windows
    // later (a request, a click on the tray), when it would let one take the focus unasked. Nor
    // may the programs the app starts inherit it.
    qunsetenv("XDG_ACTIVATION_TOKEN");

    QApplication::setApplicationName(QString::fromLatin1(Identita::nomeApp));
    // The app id names the window to the desktop (Wayland's app id, X11's desktop-file property),
    // as it names the notifications, the launcher entry and the login item.
    QGuiApplication::setDesktopFileName(QString::fromLatin1(Identita::idApp));
    QApplication::setQuitOnLastWindowClosed(false);
    TraduzioniQt::installa();
    // Before anything reads the settings; the showcase leaves the user's settings alone.
    if (!Vetrina::richiesta()) Migrazione::recuperaImpostazioniVecchie();
    int stato = 0;
    bool riavvio = false;
    {
        AppDelegate delegato;
        if (auto fine = delegato.avvia()) return *fine;
        if (opzioni.dopoAvvio) opzioni.dopoAvvio(delegato);
        stato = QApplication::exec();
        riavvio = delegato.riavvioChiesto();
    } // the delegate gone: the one-instance lock is free for the run that follows
    if (riavvio) {
        // The keeper starts the app again, now in the language stored; without one, the same
        // program with the same arguments takes this process's place.
        if (custodita) return Guardiano::statoRiavvio;
        const QByteArray programma = QFile::encodeName(QCoreApplication::applicationFilePath());
        ::execv(programma.constData(), argv);
        std::fprintf(stderr, "Sentora: riavvio non riuscito: %s\n", std::strerror(errno));
        return 1;
    }
    return stato;
}

} // namespace Principale
