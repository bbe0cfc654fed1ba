/*
 * Hands out the single real clock, built on first call.
 */
#include "orologio_app.h"

OrologioApp& OrologioApp::reale() {
    static OrologioApp orologio;
    return orologio;
}
