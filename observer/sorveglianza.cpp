/*
 * Watches folder trees with inotify, one watch per folder, and turns the events into log lines
 * written in batches. avvia must succeed before esegui, which then loops on one thread: poll
 * sleeps until the nearest deadline, leggi drains the queue, and gestisci adds entries to the open
 * batch while keeping the watches in step with the tree. The shared state is percorsoDi_, from
 * watch descriptor to path: an event carries only a descriptor and a name, so a folder rename must
 * rewrite these paths and a removal must drop them. Roots are compared with the disk every second,
 * and the same comparison rebuilds the watches after an overflow.
 */
#include "sorveglianza.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Osserva {

namespace {

// Attributes, opens and reads say nothing worth a line; the self events tell when a
// watched root goes away.
constexpr uint32_t mascheraCartella = IN_CREATE | IN_MODIFY | IN_DELETE | IN_MOVED_FROM |
                                      IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF |
                                      IN_EXCL_UNLINK | IN_ONLYDIR;

// A folder moved away shows as "moved from" and, when it lands inside the tree, a
// "moved to" with the same cookie right behind it. One that stays unpaired this long
// after the queue was drained left the tree.
constexpr auto attesaCoppia = std::chrono::milliseconds(10);
// Counted from the first entry of a batch, so a steady stream cannot keep postponing the write.
constexpr auto durataLotto = std::chrono::seconds(1);
// A missing root has no watch that could announce its return, so it is looked for on a timer.
constexpr auto intervalloRadici = std::chrono::seconds(1);

// "/" already ends in its slash: "/" and "etc" give "/etc", while "/home" and "etc" give
// "/home/etc".
std::string unisci(const std::string& cartella, const char* nome) {
    return cartella == "/" ? std::string("/") + nome : cartella + "/" + nome;
}

// A path that cannot be resolved, for instance because it does not exist, comes back as it was
// given.
std::string percorsoReale(const std::string& percorso) {
    char* reale = ::realpath(percorso.c_str(), nullptr);
    if (!reale) return percorso;
    std::string risultato(reale);
    std::free(reale);
    return risultato;
}

// lstat looks at the link itself, so a link whose target is gone still counts as existing.
bool esisteSenzaSeguire(const std::string& percorso) {
    struct stat st;
    return ::lstat(percorso.c_str(), &st) == 0;
}

} // namespace

Sorveglianza::Sorveglianza(Luoghi luoghi, Config config, std::vector<std::string> cartelle)
    : luoghi_(std::move(luoghi)), config_(std::move(config)) {
    for (auto& c : cartelle) {
        if (c.empty()) continue;
        // Compared as text. Adding a watch for the same folder twice on one instance yields the
        // same descriptor, so a repeated root would own nothing of its own.
        bool doppia = std::any_of(radici_.begin(), radici_.end(),
                                  [&](const Radice& r) { return r.percorso == c; });
        if (!doppia) radici_.push_back(Radice{std::move(c)});
    }
}

Sorveglianza::~Sorveglianza() {
    if (fd_ >= 0) ::close(fd_);
}

bool Sorveglianza::avvia() {
    // Non-blocking, because leggi reads until the queue has nothing more; a blocking descriptor
    // would hold it there and no batch would be closed.
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0) return false;
    buffer_.resize(256 * 1024);
    controllaRadici();
    prossimoControllo_ = Monotono::now() + intervalloRadici;
    return true;
}

void Sorveglianza::esegui() {
    for (;;) {
        auto adesso = Monotono::now();
        auto prossimo = prossimoControllo_;
        if (lottoAperto_) prossimo = std::min(prossimo, chiusuraLotto_);
        for (const auto& [cookie, s] : inSospeso_) prossimo = std::min(prossimo, s.scadenza);
        // Rounded up: rounding down would wake poll just before the deadline and then spin with
        // zero timeouts until it passed.
        auto attesa = std::chrono::ceil<std::chrono::milliseconds>(prossimo - adesso).count();
        attesa = std::clamp<long long>(attesa, 0, INT_MAX);

        pollfd richiesta{fd_, POLLIN, 0};
        int pronti = ::poll(&richiesta, 1, static_cast<int>(attesa));
        if (pronti > 0) {
            leggi();
        } else if (pronti == 0) {
            // Unpaired moves expire only when no event is waiting, since the "moved to" half may
            // still be in the queue.
            scadenzeSpostamenti();
        } else if (errno != EINTR) {
            ::usleep(100000); // never spin on a broken descriptor
        }

        adesso = Monotono::now();
        if (lottoAperto_ && adesso >= chiusuraLotto_) chiudiLotto();
        if (adesso >= prossimoControllo_) {
            controllaRadici();
            // The clock is read again because walking large trees may have taken a good part of
            // the interval.
            prossimoControllo_ = Monotono::now() + intervalloRadici;
        }
    }
}

void Sorveglianza::leggi() {
    for (;;) {
        ssize_t letti = ::read(fd_, buffer_.data(), buffer_.size());
        if (letti < 0 && errno == EINTR) continue;
        if (letti <= 0) {
            // Drained: a folder still waiting for its pair now is gone from the tree.
            scadenzeSpostamenti();
            return;
        }
        const char* p = buffer_.data();
        const char* fine = p + letti;
        bool traboccato = false;
        while (p < fine) {
            const auto* evento = reinterpret_cast<const inotify_event*>(p);
            if (!gestisci(*evento)) {
                traboccato = true;
                break;
            }
            // Events vary in length, and len counts the name with its padding: with len 16 the
            // step is 16 bytes of header plus 16, so 32.
            p += sizeof(inotify_event) + evento->len;
        }
        if (traboccato) ricostruisci();
        // A steady stream of events must not hold a batch back past its second.
        if (lottoAperto_ && Monotono::now() >= chiusuraLotto_) return;
    }
}

bool Sorveglianza::gestisci(const inotify_event& evento) {
    if (evento.mask & IN_Q_OVERFLOW) return false;
    auto trovata = percorsoDi_.find(evento.wd);
    // Events already queued for a watch that was dropped still arrive, the final IN_IGNORED
    // included; their descriptor is no longer in the map.
    if (trovata == percorsoDi_.end()) return true;

    if (evento.mask & IN_IGNORED) {
        // Copied before the erase, which destroys the string the iterator points to.
        std::string cartella = trovata->second;
        percorsoDi_.erase(trovata);
        for (auto& r : radici_)
            if (r.presente && r.percorso == cartella) r.presente = false;
        return true;
    }
    if (evento.mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
        // Inside the tree the parent's watch tells of these; only a root has no
        // watched parent.
        std::string cartella = trovata->second;
        for (auto& r : radici_) {
            if (!r.presente || r.percorso != cartella) continue;
            if (evento.mask & IN_DELETE_SELF)
                aggiungiVoce(cartella, Segno::Rimosso | Segno::Cartella, Verso::Esce);
            rimuoviAlbero(cartella);
            break;
        }
        return true;
    }
    if (evento.len == 0) return true;

    const std::string percorso = unisci(trovata->second, evento.name);
    const bool cartella = evento.mask & IN_ISDIR;
    const uint32_t tipo = cartella ? Segno::Cartella : 0;
    if (evento.mask & IN_CREATE) {
        aggiungiVoce(percorso, Segno::Creato | tipo, Verso::Arriva);
        // Only the outermost folder of a quickly made tree is sure to be announced. For a/b/file
        // the event may name just a, so the walk adds watches below it and reports the files it
        // finds.
        if (cartella) aggiungiAlbero(percorso, true, false);
    } else if (evento.mask & IN_MODIFY) {
        aggiungiVoce(percorso, Segno::Modificato | tipo, Verso::Resta);
    } else if (evento.mask & IN_DELETE) {
        aggiungiVoce(percorso, Segno::Rimosso | tipo, Verso::Esce);
    } else if (evento.mask & IN_MOVED_FROM) {
        aggiungiVoce(percorso, Segno::Rinominato | tipo, Verso::Esce);
        // Only folders wait for their pair: files have no watch whose path would need rewriting.
        if (cartella) inSospeso_[evento.cookie] = Spostamento{percorso, Monotono::now() + attesaCoppia};
    } else if (evento.mask & IN_MOVED_TO) {
        aggiungiVoce(percorso, Segno::Rinominato | tipo, Verso::Arriva);
        if (cartella) {
            auto coppia = inSospeso_.find(evento.cookie);
            if (coppia == inSospeso_.end()) {
                // The contents existed before the move, so they are watched but not reported as
                // created.
                aggiungiAlbero(percorso, false, false); // moved in from outside
            } else {
                std::string da = std::move(coppia->second.da);
                inSospeso_.erase(coppia);
                // At the new place the tree is not to be watched, so its watches go instead of
                // being renamed.
                if (esclusoAlbero(percorso, config_.escludi) || nelleCartelleDati(percorso))
                    rimuoviAlbero(da);
                else
                    rinominaAlbero(da, percorso);
            }
        }
    }
    return true;
}

void Sorveglianza::scadenzeSpostamenti() {
    auto adesso = Monotono::now();
    for (auto it = inSospeso_.begin(); it != inSospeso_.end();) {
        if (adesso >= it->second.scadenza) {
            std::string da = std::move(it->second.da);
            it = inSospeso_.erase(it);
            rimuoviAlbero(da);
        } else {
            ++it;
        }
    }
}

void Sorveglianza::chiudiLotto() {
    // One reading: a batch closed at midnight goes to the day its lines carry.
    const Orologio::Istante ora = std::chrono::system_clock::now();
    auto righe = lotto_.righe(Orologio::iso(ora, true), esisteSenzaSeguire);
    scrivi(righe, luoghi_.registro, ora);
    lotto_.svuota();
    lottoAperto_ = false;
}

void Sorveglianza::controllaRadici() {
    for (auto& r : radici_) {
        struct stat st;
        // The root itself is followed when it is a link: the user named that path.
        bool cartella = ::stat(r.percorso.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        if (r.presente) {
            // The path alone is not enough: another folder may have taken the same name since the
            // last check, while the old watches still follow the old one.
            if (cartella && st.st_dev == r.dev && st.st_ino == r.ino) continue;
            rimuoviAlbero(r.percorso); // replaced, moved away with a parent, or gone
            r.presente = false;
        }
        if (!cartella) continue;
        // Real paths are compared too, so that a root reached through a link into the data folder
        // is refused as well.
        if (nelleCartelleDati(r.percorso) || sotto(percorsoReale(r.percorso), percorsoReale(luoghi_.dati)))
            continue;
        // A negative result means the root itself got no watch; it stays absent and is tried again
        // at the next check.
        if (aggiungiAlbero(r.percorso, false, true) >= 0) {
            r.presente = true;
            r.dev = st.st_dev;
            r.ino = st.st_ino;
        }
    }
}

void Sorveglianza::ricostruisci() {
    // Opened before the old one is closed, so that a failure leaves a usable descriptor. A new
    // instance also starts with an empty queue.
    int nuovo = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (nuovo >= 0) {
        ::close(fd_);
        fd_ = nuovo;
    } else {
        for (const auto& [wd, cartella] : percorsoDi_) ::inotify_rm_watch(fd_, wd);
    }
    // Descriptors of a new instance are numbered afresh, so old keys could lead to wrong paths.
    percorsoDi_.clear();
    inSospeso_.clear();
    for (auto& r : radici_) r.presente = false;
    controllaRadici();
    // Said once the new watches stand: from this line on nothing is missed again.
    std::fputs("Coda degli eventi piena: alcuni eventi sono andati persi, osservazione ricostruita\n",
               stderr);
}

int Sorveglianza::aggiungiAlbero(const std::string& cartella, bool riporta, bool radice) {
    struct stat st;
    // Read at the start of a walk because the data folder may have been made or replaced since the
    // last one. Device and inode recognise it under another path.
    datiNoti_ = ::stat(luoghi_.dati.c_str(), &st) == 0;
    if (datiNoti_) {
        datiDev_ = st.st_dev;
        datiIno_ = st.st_ino;
    }
    int primo = -1;
    struct DaFare {
        std::string cartella;
        bool segui;
    };
    std::vector<DaFare> pila{{cartella, radice}};
    while (!pila.empty()) {
        DaFare corrente = std::move(pila.back());
        pila.pop_back();
        const std::string& qui = corrente.cartella;
        if (esclusoAlbero(qui, config_.escludi) || nelleCartelleDati(qui)) continue;
        int dfd = ::open(qui.c_str(),
                         O_RDONLY | O_DIRECTORY | O_CLOEXEC | (corrente.segui ? 0 : O_NOFOLLOW));
        if (dfd < 0) continue;
        struct stat sd;
        if (::fstat(dfd, &sd) != 0 || (datiNoti_ && sd.st_dev == datiDev_ && sd.st_ino == datiIno_)) {
            ::close(dfd);
            continue;
        }
        // The watch goes on before the folder is read, so whatever appears from
        // here on is an event and whatever was there already is found by the read.
        int wd = ::inotify_add_watch(fd_, qui.c_str(),
                                     mascheraCartella | (corrente.segui ? 0 : IN_DONT_FOLLOW));
        if (wd < 0) {
            if (errno == ENOSPC) annotaLimite();
            ::close(dfd);
            continue;
        }
        // The caller gets the descriptor of the starting folder only; a failure further down does
        // not change it.
        if (primo < 0 && qui == cartella) primo = wd;
        percorsoDi_[wd] = qui;
        // On success the stream owns dfd and closedir closes it; only on failure is it closed by
        // hand.
        DIR* elenco = ::fdopendir(dfd);
        if (!elenco) {
            ::close(dfd);
            continue;
        }
        while (const dirent* voce = ::readdir(elenco)) {
            const char* nome = voce->d_name;
            if (nome[0] == '.' && (nome[1] == 0 || (nome[1] == '.' && nome[2] == 0))) continue;
            unsigned char tipo = voce->d_type;
            // Some file systems leave the type out, so it is asked for. A symbolic link then
            // counts as a file: reported, never entered.
            if (tipo == DT_UNKNOWN) {
                struct stat sf;
                if (::fstatat(::dirfd(elenco), nome, &sf, AT_SYMLINK_NOFOLLOW) != 0) continue;
                tipo = S_ISDIR(sf.st_mode) ? DT_DIR : DT_REG;
            }
            std::string figlio = unisci(qui, nome);
            if (tipo == DT_DIR) pila.push_back(DaFare{std::move(figlio), false});
            else if (riporta) aggiungiVoce(figlio, Segno::Creato, Verso::Arriva);
        }
        ::closedir(elenco);
    }
    return primo;
}

void Sorveglianza::rimuoviAlbero(const std::string& cartella) {
    for (auto it = percorsoDi_.begin(); it != percorsoDi_.end();) {
        if (sotto(it->second, cartella)) {
            ::inotify_rm_watch(fd_, it->first);
            it = percorsoDi_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& r : radici_)
        if (sotto(r.percorso, cartella)) r.presente = false;
}

void Sorveglianza::rinominaAlbero(const std::string& da, const std::string& a) {
    // With da "/a/x" and a "/b/y", "/a/x/z" becomes "/b/y" plus "/z". The descriptors stay valid,
    // since inotify follows the folder and not its name.
    for (auto& [wd, cartella] : percorsoDi_)
        if (sotto(cartella, da)) cartella = a + cartella.substr(da.size());
    // A root carried along is no longer at the place the settings name; the watches
    // stay for the tree that holds it, and the root is looked for again.
    for (auto& r : radici_)
        if (sotto(r.percorso, da)) r.presente = false;
}

bool Sorveglianza::nelleCartelleDati(const std::string& percorso) const {
    return sotto(percorso, luoghi_.dati);
}

void Sorveglianza::aggiungiVoce(const std::string& percorso, uint32_t segni, Verso verso) {
    if (nelleCartelleDati(percorso) || escluso(percorso, config_.escludi)) return;
    lotto_.aggiungi(percorso, segni, verso);
    // Only the first entry sets the deadline; later ones join the batch without moving it.
    if (!lottoAperto_) {
        lottoAperto_ = true;
        chiusuraLotto_ = Monotono::now() + durataLotto;
    }
}

void Sorveglianza::annotaLimite() {
    if (limiteAnnotato_) return;
    limiteAnnotato_ = true;
    std::fputs("Limite delle osservazioni raggiunto: alcune cartelle restano scoperte "
               "(fs.inotify.max_user_watches)\n",
               stderr);
}

} // namespace Osserva
