// The clean-up of the safety-net store: day folders past 7 days, then the oldest cards
// above the size cap, then index entries whose card is gone. It deletes only folders it
// found in the store itself, never a place that a link or a card's text points to.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>

#include "file.h"
#include "percorsi.h"
#include "rete_interno.h"
#include "rete_sicurezza.h"

namespace ReteSicurezza {

using namespace Interno;

namespace {

// Removes `nome` (one or two levels below the store) when it is a real folder that
// resolves to exactly that place in the resolved store.
bool elimina(const std::string& rete, const std::string& risolta, const std::string& nome) {
    std::string p = rete + "/" + nome;
    struct stat st;
    if (::lstat(p.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    if (risolta.empty() || Percorsi::reale(p) != risolta + "/" + nome) return false;
    return rimuoviTutto(p);
}

void scriviSegno(const std::string& segno, Orologio::Istante adesso) {
    struct stat st;
    if (::lstat(segno.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) ::unlink(segno.c_str());
    int fd = ::open(segno.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0) return;
    auto secondi = std::chrono::duration_cast<std::chrono::seconds>(adesso.time_since_epoch()).count();
    std::string t = std::to_string(secondi);
    // A short marker is still a marker: only its date counts.
    File::scriviTutto(fd, t);
    // The marker's date is the clean-up's only memory; it is the clean-up's own clock.
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(adesso.time_since_epoch()).count();
    struct timespec tempi[2];
    tempi[0].tv_sec = tempi[1].tv_sec = static_cast<time_t>(ns / 1000000000);
    tempi[0].tv_nsec = tempi[1].tv_nsec = static_cast<long>(ns % 1000000000);
    ::futimens(fd, tempi);
    ::close(fd);
}


std::int64_t byteDi(const Json& scheda) {
    auto b = scheda.find("byte");
    if (b == scheda.end() || !b->is_number()) return 0;
    if (b->is_number_integer()) return b->get<std::int64_t>();
    return static_cast<std::int64_t>(b->get<double>());
}

} // namespace

EsitoPulizia pulizia(bool forza) { return pulizia(forza, std::chrono::system_clock::now()); }

EsitoPulizia pulizia(bool forza, Orologio::Istante adesso) {
    EsitoPulizia r;
    try {
        std::string rete = Percorsi::rete();
        struct stat st;
        if (::stat(rete.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return r;

        std::string segno = segnoPulizia();
        if (!forza && ::lstat(segno.c_str(), &st) == 0) {
            auto data = std::chrono::system_clock::time_point(
                std::chrono::duration_cast<std::chrono::system_clock::duration>(
                    std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
            auto passati = adesso - data;
            // A marker dated in the future (a clock set back, a planted file) stops nothing.
            if (passati >= std::chrono::seconds(0) && passati < std::chrono::seconds(3600)) return {0, -1};
        }
        scriviSegno(segno, adesso);

        std::string risolta = Percorsi::reale(rete);
        std::string limite = Orologio::formato("yyyy-MM-dd", adesso - std::chrono::seconds(604800));

        // Age pass.
        std::vector<std::string> giorniStore = File::nomi(rete);
        std::sort(giorniStore.begin(), giorniStore.end());
        for (const std::string& nome : giorniStore)
            if (formaGiorno(nome) && nome < limite && elimina(rete, risolta, nome)) r.eliminate += 1;

        // Index copies left by a save that ended between swapping the index and removing
        // the old one.
        for (const std::string& nome : giorniStore) {
            if (nome.rfind("indice.json.sentora-tmp-", 0) != 0) continue;
            std::string p = rete + "/" + nome;
            if (::lstat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
                adesso - std::chrono::system_clock::from_time_t(st.st_mtime) > std::chrono::hours(1))
                ::unlink(p.c_str());
        }

        // Size pass, oldest card first.
        std::vector<SchedaLetta> lette = schedeLette();
        std::stable_sort(lette.begin(), lette.end(),
                         [](const SchedaLetta& a, const SchedaLetta& b) { return a.id < b.id; });
        std::int64_t totale = 0;
        for (const SchedaLetta& l : lette) totale += byteDi(l.scheda);
        for (const SchedaLetta& l : lette) {
            if (totale <= maxTotale()) break;
            if (elimina(rete, risolta, l.id)) {
                r.eliminate += 1;
                totale -= byteDi(l.scheda);
            }
        }

        // Index pass.
        Json indiceJ = leggiIndice(), tenuto = Json::object();
        for (auto it = indiceJ.begin(); it != indiceJ.end(); ++it) {
            const Json& v = *it;
            if (!v.is_array() || v.size() != 3 || !v[2].is_string()) continue;
            std::string id = v[2].get<std::string>();
            if (!formaId(id)) continue;
            std::string c = rete + "/" + id;
            if (::lstat(c.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
            tenuto[it.key()] = v;
        }
        scriviIndice(tenuto);

        r.byteRimasti = totale > 0 ? totale : 0;
    } catch (...) {
    }
    return r;
}

} // namespace ReteSicurezza
