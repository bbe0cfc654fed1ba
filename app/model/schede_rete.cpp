#include "schede_rete.h"

#include <algorithm>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "avviso_cancellazione.h"
#include "file.h"
#include "percorsi.h"

namespace {

std::string chiaveIeri(Orologio::Istante adesso) {
    return Registrazione::chiaveGiorno(Registrazione::giornoPrima(adesso));
}

bool cartellaVera(const std::string& p) {
    struct stat st;
    return ::lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The card file as bytes: a regular file reached through no link.
std::optional<std::string> fileScheda(const std::string& percorso) {
    int fd = ::open(percorso.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    struct stat st;
    std::optional<std::string> r;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        std::string testo;
        char b[65536];
        ssize_t n;
        while ((n = ::read(fd, b, sizeof b)) > 0) testo.append(b, static_cast<size_t>(n));
        if (n == 0) r = std::move(testo);
    }
    ::close(fd);
    return r;
}

} // namespace

SchedeRete::SchedeRete(std::string rete, std::string registro)
    : rete_(rete.empty() ? Percorsi::rete() : std::move(rete)),
      registro_(registro.empty() ? Percorsi::registro() : std::move(registro)) {}

std::vector<std::string> SchedeRete::idRecenti(Orologio::Istante adesso) {
    std::vector<std::string> r;
    const std::string chiavi[] = {chiaveIeri(adesso), Registrazione::chiaveGiorno(adesso)};
    for (auto it = elenchi_.begin(); it != elenchi_.end();)
        it = (it->first == chiavi[0] || it->first == chiavi[1]) ? std::next(it) : elenchi_.erase(it);
    for (const std::string& giorno : chiavi) {
        const std::string cartella = rete_ + "/" + giorno;
        struct stat st;
        // Missing, or a link that would lead elsewhere.
        if (::lstat(cartella.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            elenchi_.erase(giorno);
            continue;
        }
        // A folder whose entries did not change is not listed again: a new card folder changes
        // its time and, being a folder, its link count. Where folders do not count links (always
        // 1), it is listed every time.
        Elenco& e = elenchi_[giorno];
        const bool uguale = e.letto && st.st_nlink > 1 && e.dispositivo == st.st_dev && e.inode == st.st_ino &&
                            e.collegamenti == st.st_nlink && e.modifica.tv_sec == st.st_mtim.tv_sec &&
                            e.modifica.tv_nsec == st.st_mtim.tv_nsec;
        if (!uguale) {
            auto nomi = File::nomi(cartella);
            std::sort(nomi.begin(), nomi.end());
            e.id.clear();
            for (const auto& n : nomi)
                if (!n.empty() && n[0] != '.') e.id.push_back(giorno + "/" + n);
            e.letto = true;
            e.dispositivo = st.st_dev;
            e.inode = st.st_ino;
            e.collegamenti = st.st_nlink;
            e.modifica = st.st_mtim;
        }
        r.insert(r.end(), e.id.begin(), e.id.end());
    }
    return r;
}

const std::vector<Json>& SchedeRete::schede(const std::vector<std::string>& id) {
    bool cambiate = id != idRisposta_;
    if (cambiate) {
        // Cards the clean-up removed, or of a day that is no longer yesterday, are let go.
        std::set<std::string> chiesti(id.begin(), id.end());
        for (auto it = lette_.begin(); it != lette_.end();)
            it = chiesti.count(it->first) ? std::next(it) : lette_.erase(it);
    }
    for (const auto& i : id) {
        if (lette_.count(i)) continue;
        const std::string cartella = rete_ + "/" + i;
        if (i.find("..") != std::string::npos || !cartellaVera(cartella)) continue;
        auto testo = fileScheda(cartella + "/scheda.json");
        if (!testo) continue;
        auto j = JSONFile::analizza(*testo);
        // Not an object yet: perhaps still being written; it is read again next time.
        if (!j || !j->is_object()) continue;
        (*j)["id"] = i; // a card is the folder it lies in, whatever its file claims
        lette_.emplace(i, std::move(*j));
        cambiate = true;
    }
    // The answer is built again only when something changed: copying every card at every check
    // would cost more than the whole decision.
    if (cambiate) {
        risposta_.clear();
        for (const auto& i : id)
            if (auto it = lette_.find(i); it != lette_.end()) risposta_.push_back(it->second);
        idRisposta_ = id;
    }
    return risposta_;
}

std::vector<Json> SchedeRete::righeDa(Orologio::Istante adesso, Orologio::Istante da) {
    const std::string chiavi[] = {chiaveIeri(adesso), Registrazione::chiaveGiorno(adesso)};
    for (auto it = giorni_.begin(); it != giorni_.end();)
        it = (it->first == chiavi[0] || it->first == chiavi[1]) ? std::next(it) : giorni_.erase(it);
    std::vector<Json> r;
    for (const auto& chiave : chiavi) {
        auto nuovo = giorni_.find(chiave);
        if (nuovo == giorni_.end()) {
            nuovo = giorni_.try_emplace(chiave).first;
            nuovo->second.lettore.cambia(Registrazione::fileDelGiornoIn(registro_, chiave));
        }
        Giorno& g = nuovo->second;
        std::vector<Riga> lette;
        auto esito = g.lettore.leggi([&](std::string_view riga) {
            // File events are most of a day; an agent line always holds the quoted key.
            if (riga.find("\"agente\"") == std::string_view::npos) return true;
            auto j = JSONFile::analizza(std::string(riga));
            if (!j || !j->is_object()) return true;
            if (JSONFile::testoDi(*j, "fonte") != std::optional<std::string>("agente")) return true;
            if (JSONFile::testoDi(*j, "evento") == std::optional<std::string>("PreToolUse")) return true;
            lette.push_back({ReteSicurezza::data(JSONFile::testoDi(*j, "ts")), std::move(*j)});
            return true;
        });
        // Replaced or cut short, or gone: what was read before no longer stands.
        if (esito.daCapo || !esito.aperto) g.righe.clear();
        for (auto& x : lette) g.righe.push_back(std::move(x));
        for (const auto& riga : g.righe)
            if (riga.quando.value_or(Orologio::Istante::min()) >= da) r.push_back(riga.riga);
    }
    return r;
}
