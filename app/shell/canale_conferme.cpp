#include "canale_conferme.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "canale_app.h"
#include "conferme.h"
#include "percorsi.h"
#include "percorsi_app.h"

namespace {
constexpr int attesaRiga = 2000; // ms a connection may take to send its question
constexpr size_t maxConnessioni = 32;
} // namespace

CanaleConferme::CanaleConferme(Conferme& conferme, const std::string& cartellaDati, std::function<double()> adesso,
                               QObject* genitore)
    : QObject(genitore), conferme_(conferme), cartellaDati_(cartellaDati),
      percorso_(CanaleApp::percorsoPer(cartellaDati)), adesso_(std::move(adesso)) {}

CanaleConferme::~CanaleConferme() { ferma(); }

bool CanaleConferme::avvia() {
    if (fd_ >= 0) return true;
    sockaddr_un indirizzo{};
    indirizzo.sun_family = AF_UNIX;
    if (percorso_.size() >= sizeof indirizzo.sun_path) return false;
    std::memcpy(indirizzo.sun_path, percorso_.c_str(), percorso_.size() + 1);
    Percorsi::assicura(Percorsi::genitore(percorso_));

    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    // Whatever lies at the path is gone first: a stale socket of ours, or a listener planted
    // there (the hook would refuse it anyway, but it would keep the app from listening).
    ::unlink(percorso_.c_str());
    // Nobody can connect between bind and listen, and the mode is narrowed before listen.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&indirizzo), sizeof indirizzo) != 0 ||
        ::chmod(percorso_.c_str(), 0600) != 0 || ::listen(fd, 16) != 0) {
        annota("conferme: socket non disponibile (" + std::string(std::strerror(errno)) + ")");
        ::close(fd);
        return false;
    }
    fd_ = fd;
    notifica_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
    connect(notifica_.get(), &QSocketNotifier::activated, this, [this] { accetta(); });
    return true;
}

void CanaleConferme::ferma() {
    while (!connessioni_.empty()) chiudi(connessioni_.begin()->first);
    if (fd_ < 0) return;
    notifica_->setEnabled(false);
    notifica_.release()->deleteLater();
    ::close(fd_);
    fd_ = -1;
    // Only our own socket is removed, not one that replaced it since.
    struct stat st {};
    if (::lstat(percorso_.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) ::unlink(percorso_.c_str());
}

void CanaleConferme::accetta() {
    for (;;) {
        int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (c < 0) {
            if (errno == EINTR) continue;
            return;
        }
        ucred chi{};
        socklen_t lunghezza = sizeof chi;
        if (::getsockopt(c, SOL_SOCKET, SO_PEERCRED, &chi, &lunghezza) != 0 || chi.uid != ::getuid() ||
            connessioni_.size() >= maxConnessioni) {
            ::close(c);
            continue;
        }
        Connessione& k = connessioni_[c];
        k.fd = c;
        k.notifica = std::make_unique<QSocketNotifier>(c, QSocketNotifier::Read);
        connect(k.notifica.get(), &QSocketNotifier::activated, this, [this, c] { leggi(c); });
        k.scadenza = std::make_unique<QTimer>();
        k.scadenza->setSingleShot(true);
        connect(k.scadenza.get(), &QTimer::timeout, this, [this, c] { chiudi(c); });
        k.scadenza->start(attesaRiga);
    }
}

void CanaleConferme::leggi(int fd) {
    auto it = connessioni_.find(fd);
    if (it == connessioni_.end()) return;
    Connessione& k = it->second;
    char buf[512];
    for (;;) {
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        if (n <= 0) {
            chiudi(fd);
            return;
        }
        k.letto.append(buf, static_cast<size_t>(n));
        if (k.letto.size() > CanaleApp::maxRiga) {
            chiudi(fd);
            return;
        }
        size_t fine = k.letto.find('\n');
        if (fine == std::string::npos) continue;
        // The reply is one short line: a socket buffer takes it whole.
        const std::string risposta = conferme_.rispondi(k.letto.substr(0, fine), adesso_(), cartellaDati_) + "\n";
        for (size_t fatto = 0; fatto < risposta.size();) {
            ssize_t k2 = ::send(fd, risposta.data() + fatto, risposta.size() - fatto, MSG_NOSIGNAL);
            if (k2 < 0 && errno == EINTR) continue;
            if (k2 <= 0) break; // the hook gave up: it counts the answer as unconfirmed
            fatto += static_cast<size_t>(k2);
        }
        chiudi(fd);
        return;
    }
}

void CanaleConferme::chiudi(int fd) {
    auto it = connessioni_.find(fd);
    if (it == connessioni_.end()) return;
    it->second.notifica->setEnabled(false);
    it->second.notifica.release()->deleteLater();
    it->second.scadenza->stop();
    it->second.scadenza.release()->deleteLater();
    ::close(fd);
    connessioni_.erase(it);
}
