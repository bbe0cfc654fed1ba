/*
 * Listens on a loopback port picked by the kernel and serves connections one after another from a
 * single loop. The constructor opens the sockets and starts that loop, which sleeps on the
 * listening socket and on a pipe; the destructor writes to the pipe to end it. A connection goes
 * from accept, through reading its headers, to the handler, with its path recorded just before the
 * handler runs. That record is read from the test's thread too, so a mutex guards it.
 */
#pragma once
// A small HTTP server on 127.0.0.1 for the update check's tests, on its own thread (the app under
// test may be another process, or this one's Qt event loop). For each request the handler gets
// the path and returns the raw HTTP response to send; an empty answer keeps the connection open
// without a byte until the server stops (a server that hangs). Stopped and joined when it goes.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace Prova {

class ServerFeed {
public:
    using Gestore = std::function<std::string(const std::string& percorso)>;

    explicit ServerFeed(Gestore gestore) : gestore_(std::move(gestore)) {
        ascolto_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The port stays 0, so bind takes a free one and getsockname reads it back into the same
        // struct; test processes running together don't clash.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t n = sizeof a;
        if (ascolto_ < 0 || ::bind(ascolto_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(ascolto_, 16) != 0 || ::getsockname(ascolto_, reinterpret_cast<sockaddr*>(&a), &n) != 0 ||
            ::pipe2(ferma_, O_CLOEXEC) != 0)
            throw std::runtime_error("ServerFeed: no socket on 127.0.0.1");
        porta_ = ntohs(a.sin_port);
        // Started last, once the sockets and the port are ready for the loop to use.
        filo_ = std::thread([this] { gira(); });
    }
    // The byte wakes the loop's poll. Joining before the closes keeps descriptors from vanishing
    // under the loop and makes appesi_ free to read without a lock.
    ~ServerFeed() {
        (void)!::write(ferma_[1], "x", 1);
        filo_.join();
        for (int fd : appesi_) ::close(fd);
        ::close(ascolto_);
        ::close(ferma_[0]);
        ::close(ferma_[1]);
    }
    ServerFeed(const ServerFeed&) = delete;
    ServerFeed& operator=(const ServerFeed&) = delete;

    int porta() const { return porta_; }
    std::string indirizzo(const std::string& percorso) const {
        return "http://127.0.0.1:" + std::to_string(porta_) + percorso;
    }
    // The paths asked so far, in order.
    std::vector<std::string> richieste() const {
        std::lock_guard<std::mutex> g(m_);
        return richieste_;
    }

    // Extra headers must each end with CRLF, as redirezione does. Without conLunghezza the client
    // learns the body's end from the connection closing.
    static std::string risposta(int stato, const std::string& corpo, const std::string& intestazioni = "",
                                bool conLunghezza = true) {
        std::string r = "HTTP/1.1 " + std::to_string(stato) + " X\r\nConnection: close\r\n" + intestazioni;
        if (conLunghezza) r += "Content-Length: " + std::to_string(corpo.size()) + "\r\n";
        return r + "\r\n" + corpo;
    }
    static std::string redirezione(const std::string& verso) {
        return risposta(302, "", "Location: " + verso + "\r\n");
    }

private:
    void gira() {
        while (true) {
            pollfd p[2] = {{ascolto_, POLLIN, 0}, {ferma_[0], POLLIN, 0}};
            if (::poll(p, 2, -1) < 0) continue;
            // Checked before accept, so a stop wins over a connection still waiting.
            if (p[1].revents) return;
            const int c = ::accept4(ascolto_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) continue;
            servi(c);
        }
    }
    void servi(int c) {
        std::string richiesta;
        char buf[4096];
        // Stops at the blank line after the headers, at 64 KiB, or after 5 seconds of silence;
        // whatever arrived is still parsed.
        while (richiesta.find("\r\n\r\n") == std::string::npos && richiesta.size() < 65536) {
            pollfd p{c, POLLIN, 0};
            if (::poll(&p, 1, 5000) <= 0) break;
            const ssize_t n = ::read(c, buf, sizeof buf);
            if (n <= 0) break;
            richiesta.append(buf, static_cast<size_t>(n));
        }
        // For "GET /feed HTTP/1.1" a is 3 and b is 9, so the path is the 5 characters from
        // position 4.
        const size_t a = richiesta.find(' '), b = richiesta.find(' ', a + 1);
        const std::string percorso =
            a == std::string::npos || b == std::string::npos ? "" : richiesta.substr(a + 1, b - a - 1);
        {
            // Released before the handler runs, so a handler may call richieste() without
            // deadlock.
            std::lock_guard<std::mutex> g(m_);
            richieste_.push_back(percorso);
        }
        const std::string r = gestore_(percorso);
        if (r.empty()) {
            appesi_.push_back(c);
            return;
        }
        // send may take part of the data, hence the loop; MSG_NOSIGNAL turns a departed client
        // into an error instead of SIGPIPE.
        for (size_t fatto = 0; fatto < r.size();) {
            const ssize_t n = ::send(c, r.data() + fatto, r.size() - fatto, MSG_NOSIGNAL);
            if (n <= 0) break;
            fatto += static_cast<size_t>(n);
        }
        ::shutdown(c, SHUT_WR);
        ::close(c);
    }

    Gestore gestore_;
    int ascolto_ = -1;
    int ferma_[2] = {-1, -1};
    int porta_ = 0;
    std::thread filo_;
    mutable std::mutex m_;
    std::vector<std::string> richieste_;
    std::vector<int> appesi_;
};

// A feed announcing one version with its release page.
inline std::string feedCon(const std::string& versione, const std::string& pagina) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<rss version=\"2.0\" xmlns:vandrel=\"https://vandrel.it/ns/aggiornamenti\"><channel>"
           "<title>Sentora</title><item><title>Sentora " +
           versione + "</title><vandrel:versione>" + versione + "</vandrel:versione><link>" + pagina +
           "</link></item></channel></rss>\n";
}

} // namespace Prova
