#include "suono.h"

#include <QApplication>

#include "identita.h"

#ifdef SENTORA_CON_CANBERRA
#include <canberra.h>
#include <dlfcn.h>
#endif

namespace Suono {

namespace {

std::function<void()>& sostituto() {
    static std::function<void()> f;
    return f;
}

#ifdef SENTORA_CON_CANBERRA
// The library opened at the first sound, not at launch: its sound libraries cost every start a
// few milliseconds for a sound most runs never play. Without it, the bell.
struct Canberra {
    decltype(&ca_context_create) crea = nullptr;
    decltype(&ca_context_change_props) proprieta = nullptr;
    decltype(&ca_context_play) suona = nullptr;
    ca_context* contesto = nullptr;
};

const Canberra& canberra() {
    // Made once and kept: opening the sound server connection per request would be slow.
    static const Canberra c = [] {
        Canberra x;
        void* lib = dlopen("libcanberra.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!lib) return x;
        x.crea = reinterpret_cast<decltype(&ca_context_create)>(dlsym(lib, "ca_context_create"));
        x.proprieta = reinterpret_cast<decltype(&ca_context_change_props)>(dlsym(lib, "ca_context_change_props"));
        x.suona = reinterpret_cast<decltype(&ca_context_play)>(dlsym(lib, "ca_context_play"));
        if (!x.crea || !x.proprieta || !x.suona || x.crea(&x.contesto) != CA_SUCCESS) {
            x.contesto = nullptr;
            return x;
        }
        x.proprieta(x.contesto, CA_PROP_APPLICATION_NAME, Identita::nomeApp, CA_PROP_APPLICATION_ID, Identita::idApp,
                    nullptr);
        return x;
    }();
    return c;
}
#endif

} // namespace

void avviso() {
    if (sostituto()) {
        sostituto()();
        return;
    }
#ifdef SENTORA_CON_CANBERRA
    if (const Canberra& c = canberra(); c.contesto) {
        // Plays asynchronously; an error means no sound server or no such sound in the theme.
        if (c.suona(c.contesto, 0, CA_PROP_EVENT_ID, "dialog-warning", CA_PROP_EVENT_DESCRIPTION, "Sentora",
                    nullptr) == CA_SUCCESS)
            return;
    }
#endif
    QApplication::beep();
}

void impostaPerProve(std::function<void()> f) { sostituto() = std::move(f); }

} // namespace Suono
