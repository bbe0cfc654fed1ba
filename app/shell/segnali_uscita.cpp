/*
 * Turns SIGTERM and SIGINT into the Qt signal uscitaRichiesta: the handler only writes the
 * signal's number as one byte to a socket pair, and a notifier reads it from the event loop, where
 * ordinary code may run.
 */
#include "segnali_uscita.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
int coppia[2] = {-1, -1};

void gestore(int segnale) {
    const unsigned char b = static_cast<unsigned char>(segnale);
    // The handler can interrupt code that is about to read errno, so write must leave no trace in
    // it.
    const int salvato = errno;
    [[maybe_unused]] ssize_t n = ::write(coppia[0], &b, 1);
    errno = salvato;
}
} // namespace

SegnaliUscita::SegnaliUscita(QObject* parent) : QObject(parent) {
    // Non-blocking, so the handler never stalls and the read loop ends once the socket is empty. A
    // later instance reuses the pair.
    if (coppia[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, coppia) != 0)
        return;
    notificatore_ = new QSocketNotifier(coppia[1], QSocketNotifier::Read, this);
    connect(notificatore_, &QSocketNotifier::activated, this, [this] {
        unsigned char b = 0;
        while (::read(coppia[1], &b, 1) == 1) emit uscitaRichiesta(b);
    });
    struct sigaction sa {};
    sa.sa_handler = gestore;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
}

SegnaliUscita::~SegnaliUscita() {
    struct sigaction sa {};
    sa.sa_handler = SIG_DFL;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
}
