/* Prints a fresh activation token (xdg_activation_v1) of the Wayland compositor named by
 * WAYLAND_DISPLAY, as a notification service gets one for the window it sends the user to.
 * The fake notification service of the desktop tests runs it at each action the user picks.
 * The request names no seat, serial or surface: a compositor that wants proof of a recent
 * click may refuse the token later; the headless sway of the tests grants it.
 * Exit 0 with the token on one line; 1 no display, 2 no activation protocol, 3 no token. */
#include <stdio.h>
#include <string.h>
#include <wayland-client.h>

#include "xdg-activation-v1-client-protocol.h"

static struct xdg_activation_v1* attivazione;
static char gettone[512];
static int pronto;

static void globale(void* dati, struct wl_registry* registro, uint32_t nome, const char* interfaccia,
                    uint32_t versione) {
    (void)dati;
    (void)versione;
    if (strcmp(interfaccia, xdg_activation_v1_interface.name) == 0)
        attivazione = wl_registry_bind(registro, nome, &xdg_activation_v1_interface, 1);
}

static void globaleTolta(void* dati, struct wl_registry* registro, uint32_t nome) {
    (void)dati;
    (void)registro;
    (void)nome;
}

static const struct wl_registry_listener ascoltoRegistro = {globale, globaleTolta};

static void fatto(void* dati, struct xdg_activation_token_v1* t, const char* valore) {
    (void)dati;
    (void)t;
    snprintf(gettone, sizeof gettone, "%s", valore);
    pronto = 1;
}

static const struct xdg_activation_token_v1_listener ascoltoGettone = {fatto};

int main(void) {
    struct wl_display* d = wl_display_connect(NULL);
    if (!d) {
        fprintf(stderr, "gettone: no Wayland display\n");
        return 1;
    }
    struct wl_registry* r = wl_display_get_registry(d);
    wl_registry_add_listener(r, &ascoltoRegistro, NULL);
    wl_display_roundtrip(d);
    if (!attivazione) {
        fprintf(stderr, "gettone: the compositor has no xdg_activation_v1\n");
        return 2;
    }
    struct xdg_activation_token_v1* t = xdg_activation_v1_get_activation_token(attivazione);
    xdg_activation_token_v1_add_listener(t, &ascoltoGettone, NULL);
    xdg_activation_token_v1_commit(t);
    while (!pronto && wl_display_dispatch(d) != -1) {
    }
    if (!pronto) {
        fprintf(stderr, "gettone: no token\n");
        return 3;
    }
    printf("%s\n", gettone);
    xdg_activation_token_v1_destroy(t);
    wl_display_disconnect(d);
    return 0;
}
