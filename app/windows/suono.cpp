#include "suono.h"

#include <QApplication>

#include "identita.h"

#ifdef SENTORA_CON_CANBERRA
#include <canberra.h>
#endif

namespace Suono {

namespace {

std::function<void()>& sostituto() {
    static std::function<void()> f;
    return f;
}

#ifdef SENTORA_CON_CANBERRA
ca_context* contesto() {
    // Made once and kept: opening the sound server connection per request would be slow.
    static ca_context* c = [] {
        ca_context* x = nullptr;
        if (ca_context_create(&x) != CA_SUCCESS) return static_cast<ca_context*>(nullptr);
        ca_context_change_props(x, CA_PROP_APPLICATION_NAME, Identita::nomeApp, CA_PROP_APPLICATION_ID,
                                Identita::idApp, nullptr);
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
    if (ca_context* c = contesto()) {
        // Plays asynchronously; an error means no sound server or no such sound in the theme.
        if (ca_context_play(c, 0, CA_PROP_EVENT_ID, "dialog-warning", CA_PROP_EVENT_DESCRIPTION,
                            "Sentora", nullptr) == CA_SUCCESS)
            return;
    }
#endif
    QApplication::beep();
}

void impostaPerProve(std::function<void()> f) { sostituto() = std::move(f); }

} // namespace Suono
