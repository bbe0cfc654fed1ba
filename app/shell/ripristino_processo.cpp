/*
 * Runs the hook program in a child process and hands its answer to a callback. ripristina and
 * conflitti differ in the arguments they pass and in how RipristinoHook reads the output; esegui
 * does the rest. The callback normally runs later, from the event loop, but with no program known
 * it runs before the call returns, so callers must be ready for both.
 */
#include "ripristino_processo.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStringList>

#include "percorsi_app.h"
#include "ripristino_hook.h"

namespace RipristinoProcesso {
namespace {

// Unset means the default program; an empty string counts as set and makes esegui answer with a
// failure.
std::optional<std::string> programmaImpostato;

std::string programma() { return programmaImpostato ? *programmaImpostato : PercorsiApp::programmaHook(); }

// Runs the hook with these arguments; `fatto` gets its standard output, or nothing and the reason
// when it could not be started or was killed.
void esegui(const std::vector<std::string>& argomenti,
            std::function<void(std::optional<std::string> uscita, const std::string& perche)> fatto) {
    auto* p = new QProcess(QCoreApplication::instance());
    QStringList a;
    for (const auto& x : argomenti) a << QString::fromStdString(x);
    p->setProgram(QString::fromStdString(programma()));
    p->setArguments(a);
    // A hook that reads its input gets end of file at once instead of waiting on a pipe nobody
    // writes to.
    p->setStandardInputFile(QProcess::nullDevice());
    p->setStandardErrorFile(QProcess::nullDevice());
    // finished and errorOccurred can both come for one run: answer once.
    auto risposto = std::make_shared<bool>(false);
    QObject::connect(p, &QProcess::finished, p, [p, fatto, risposto](int, QProcess::ExitStatus stato) {
        if (*risposto) return;
        *risposto = true;
        p->deleteLater();
        // The exit code is not looked at: a hook that ends normally, even with a nonzero code, has
        // its output passed on to be parsed.
        if (stato != QProcess::NormalExit)
            fatto(std::nullopt, p->errorString().toStdString());
        else
            fatto(p->readAllStandardOutput().toStdString(), {});
    });
    QObject::connect(p, &QProcess::errorOccurred, p, [p, fatto, risposto](QProcess::ProcessError e) {
        // A program that fails to start never emits finished, so this is the one error answered
        // here.
        if (e != QProcess::FailedToStart || *risposto) return; // the others end in finished
        *risposto = true;
        p->deleteLater();
        fatto(std::nullopt, p->errorString().toStdString());
    });
    if (programma().empty()) {
        *risposto = true;
        p->deleteLater();
        fatto(std::nullopt, "sentora-hook?");
        return;
    }
    p->start();
}

} // namespace

void ripristina(const std::string& id, std::optional<long long> numero,
                std::function<void(ReteSicurezza::EsitoRipristino)> fatto) {
    esegui(RipristinoHook::argomentiRipristino(id, numero),
           [fatto](std::optional<std::string> uscita, const std::string& perche) {
               fatto(uscita ? RipristinoHook::esito(*uscita) : RipristinoHook::fallito(perche));
           });
}

void conflitti(const std::string& id, long long numero, std::function<void(std::vector<std::string>)> fatto) {
    esegui(RipristinoHook::argomentiConflitti(id, numero),
           [fatto](std::optional<std::string> uscita, const std::string&) {
               // The reason is dropped: a run that fails gives an empty list.
               fatto(uscita ? RipristinoHook::conflitti(*uscita) : std::vector<std::string>{});
           });
}

// Read again at each run, so a change applies to the runs started after it.
void impostaProgramma(const std::string& p) { programmaImpostato = p; }

} // namespace RipristinoProcesso
