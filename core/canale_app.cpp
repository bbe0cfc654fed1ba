// The hook's end of the app's confirmation channel: where the socket lies, whose program
// may answer on it, and one question with its reply.
#include "canale_app.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "file.h"
#include "percorsi.h"
#include "testo.h"

namespace CanaleApp {

namespace {

// A socket name holds at most 107 bytes; the data folder's own place is kept well below.
constexpr size_t maxPercorsoSocket = 100;

std::string impronta(const std::string& testo) {
    // FNV-1a: only to keep two data folders apart, not to hide anything.
    unsigned long long h = 1469598103934665603ULL;
    for (unsigned char c : testo) {
        h ^= c;
        h *= 1099511628211ULL;
    }
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", h);
    return buf;
}

std::string leggiCollegamento(const std::string& percorso) {
    char buf[PATH_MAX + 1];
    ssize_t n = ::readlink(percorso.c_str(), buf, PATH_MAX);
    if (n <= 0) return "";
    return std::string(buf, static_cast<size_t>(n));
}

struct Descrittore {
    int fd;
    ~Descrittore() {
        if (fd >= 0) ::close(fd);
    }
};

using Orologio_ = std::chrono::steady_clock;

// Two names of one folder: the same text, or the same folder once links are resolved.
bool stessaCartella(const std::string& a, const std::string& b) {
    if (a.empty() || b.empty()) return false;
    if (Percorsi::normale(a) == Percorsi::normale(b)) return true;
    const std::string ra = Percorsi::reale(a), rb = Percorsi::reale(b);
    return !ra.empty() && ra == rb;
}

int restanti(Orologio_::time_point fine) {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(fine - Orologio_::now()).count();
    return ms <= 0 ? 0 : static_cast<int>(ms);
}

} // namespace

std::string percorsoPer(const std::string& cartellaDati) {
    std::string vicino = cartellaDati + "/conferme.sock";
    if (vicino.size() < maxPercorsoSocket) return vicino;
    return "/tmp/sentora-" + std::to_string(::getuid()) + "-" + impronta(cartellaDati) + ".sock";
}

std::string percorso() { return percorsoPer(Percorsi::dati()); }

std::string programmaAppPer(const std::string& programma) {
    const std::string reale = Percorsi::reale(programma);
    const std::string helpers = Percorsi::genitore(reale);
    if (Percorsi::ultimo(helpers) != "Helpers") return "";
    const std::string contents = Percorsi::genitore(helpers);
    if (Percorsi::ultimo(contents) != "Contents") return "";
    return Percorsi::reale(contents + "/MacOS/Sentora");
}

std::string programmaApp() {
    static const std::string app = programmaAppPer(leggiCollegamento("/proc/self/exe"));
    return app;
}

std::string descrizione(Esito esito) {
    switch (esito) {
    case Esito::confermata: return "confermata";
    case Esito::negata: return "l'app non la conferma";
    case Esito::nessunaApp: return "nessuna app in ascolto";
    case Esito::estranea: return "in ascolto non c'è l'app di Sentora";
    case Esito::senzaRisposta: return "l'app non ha risposto";
    case Esito::altraCartella: return "l'app in ascolto serve un'altra cartella dati";
    }
    return "?";
}

std::string nonce() { return File::esadecimaleCasuale(32); }

Json domandaRisposta(const std::string& id, const std::string& parola, const std::string& n,
                     std::optional<double> scadenza) {
    Json d{{"domanda", "risposta"}, {"id", id}, {"parola", parola}, {"nonce", n}};
    if (scadenza) d["scadenza"] = *scadenza;
    return d;
}

Json domandaPermesso(const std::string& cartella, double scadenza, const std::string& n) {
    return Json{{"domanda", "permesso"}, {"cartella", cartella}, {"scadenza", scadenza}, {"nonce", n}};
}

Json domandaVivo(const std::string& n) { return Json{{"domanda", "vivo"}, {"nonce", n}}; }

bool rispostaDellApp(Esito esito) { return esito == Esito::confermata || esito == Esito::negata; }

Json replica(const std::string& n, bool confermata, const std::string& cartellaDati) {
    return Json{{"nonce", n}, {"confermata", confermata}, {"dati", cartellaDati}};
}

Esito chiedi(const Json& domanda, const std::string& socket, const std::string& programmaAtteso,
             const std::string& cartellaDati, int millisecondi) {
    if (programmaAtteso.empty()) return Esito::estranea;
    auto n = JSONFile::testoDi(domanda, "nonce");
    auto riga = JSONFile::testo(domanda);
    if (!n || n->empty() || !riga) return Esito::negata;

    sockaddr_un indirizzo{};
    indirizzo.sun_family = AF_UNIX;
    if (socket.size() >= sizeof indirizzo.sun_path) return Esito::nessunaApp;
    std::memcpy(indirizzo.sun_path, socket.c_str(), socket.size() + 1);

    // Non-blocking throughout: a listener that never accepts, never reads or never answers
    // costs the hook at most the time given, never the agent's whole limit.
    Descrittore s{::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)};
    if (s.fd < 0) return Esito::nessunaApp;
    // Set before anything can arrive: every byte then comes with its writer's credentials.
    const int si = 1;
    if (::setsockopt(s.fd, SOL_SOCKET, SO_PASSCRED, &si, sizeof si) != 0) return Esito::estranea;
    if (::connect(s.fd, reinterpret_cast<const sockaddr*>(&indirizzo), sizeof indirizzo) != 0)
        return Esito::nessunaApp;

    // Who listens: the credentials the listener had when it bound the socket.
    ucred chi{};
    socklen_t lunghezza = sizeof chi;
    if (::getsockopt(s.fd, SOL_SOCKET, SO_PEERCRED, &chi, &lunghezza) != 0 || chi.pid <= 0) return Esito::estranea;
    if (chi.uid != ::getuid()) return Esito::estranea;
    const std::string eseguibile = "/proc/" + std::to_string(chi.pid) + "/exe";
    if (leggiCollegamento(eseguibile) != programmaAtteso) return Esito::estranea;

    const auto fine = Orologio_::now() + std::chrono::milliseconds(millisecondi);
    std::string uscita = *riga + "\n";
    size_t scritti = 0;
    while (scritti < uscita.size()) {
        ssize_t k = ::send(s.fd, uscita.data() + scritti, uscita.size() - scritti, MSG_NOSIGNAL);
        if (k > 0) {
            scritti += static_cast<size_t>(k);
            continue;
        }
        if (k < 0 && errno == EINTR) continue;
        if (k < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p{s.fd, POLLOUT, 0};
            if (::poll(&p, 1, restanti(fine)) <= 0) return Esito::senzaRisposta;
            continue;
        }
        return Esito::senzaRisposta;
    }

    std::string letto;
    bool altroScrittore = false;
    while (letto.find('\n') == std::string::npos) {
        pollfd p{s.fd, POLLIN, 0};
        int pronti = ::poll(&p, 1, restanti(fine));
        if (pronti < 0 && errno == EINTR) continue;
        if (pronti <= 0) return Esito::senzaRisposta;
        char buf[512];
        alignas(cmsghdr) char controllo[CMSG_SPACE(sizeof(ucred))];
        iovec v{buf, sizeof buf};
        msghdr m{};
        m.msg_iov = &v;
        m.msg_iovlen = 1;
        m.msg_control = controllo;
        m.msg_controllen = sizeof controllo;
        // The kernel never joins bytes of two writers in one read, so each read has one writer.
        ssize_t k = ::recvmsg(s.fd, &m, MSG_CMSG_CLOEXEC);
        if (k < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        if (k <= 0) return Esito::senzaRisposta;
        bool dalListener = false;
        for (cmsghdr* c = CMSG_FIRSTHDR(&m); c; c = CMSG_NXTHDR(&m, c)) {
            if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_CREDENTIALS || c->cmsg_len < CMSG_LEN(sizeof(ucred)))
                continue;
            ucred scrittore{};
            std::memcpy(&scrittore, CMSG_DATA(c), sizeof scrittore);
            dalListener = scrittore.pid == chi.pid && scrittore.uid == chi.uid;
        }
        if (!dalListener) altroScrittore = true;
        letto.append(buf, static_cast<size_t>(k));
        if (letto.size() > maxRiga) return Esito::senzaRisposta;
    }
    // The reply was written by a process that shares or inherited the app's socket.
    if (altroScrittore) return Esito::estranea;
    // The program is looked at again once the reply is in: a listener that ended and left its
    // number to another process is caught here.
    if (leggiCollegamento(eseguibile) != programmaAtteso) return Esito::estranea;

    auto risposta = JSONFile::analizza(letto.substr(0, letto.find('\n')));
    if (!risposta || !risposta->is_object()) return Esito::senzaRisposta;
    if (JSONFile::testoDi(*risposta, "nonce") != n) return Esito::senzaRisposta;
    auto c = risposta->find("confermata");
    if (c == risposta->end() || !c->is_boolean()) return Esito::senzaRisposta;
    // Only now is the writer known to be our program: what it says of its data folder holds.
    const std::optional<std::string> suaCartella = JSONFile::testoDi(*risposta, "dati");
    if (!suaCartella || !stessaCartella(*suaCartella, cartellaDati)) return Esito::altraCartella;
    return c->get<bool>() ? Esito::confermata : Esito::negata;
}

Esito chiedi(const Json& domanda) { return chiedi(domanda, percorso(), programmaApp(), Percorsi::dati()); }

} // namespace CanaleApp
