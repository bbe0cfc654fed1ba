#pragma once
// The app's start, shared by the program and by the test programs that run the whole app: the
// platform chosen before Qt could abort on it, the keeper that starts the app again after a
// crash, QApplication and the delegate, then the event loop.
#include <functional>

class AppDelegate;

namespace Principale {

struct Opzioni {
    // Run under the keeper (Guardiano): the installed program does; a test program that must
    // see its own crashes does not.
    bool custode = false;
    // Called once the delegate has started, before the event loop (a test driver).
    std::function<void(AppDelegate&)> dopoAvvio;
};

int esegui(int argc, char** argv, const Opzioni& opzioni);

} // namespace Principale
