// File-level helpers of the safety net: copying one file safely, the store's listing,
// the index, removal without following links.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <new>

#include "file.h"
#include "lingua.h"
#include "percorsi.h"
#include "rete_interno.h"
#include "rete_sicurezza.h"
#include "testo.h"

namespace ReteSicurezza::Interno {
namespace {


// Bytes from one descriptor to the other: in-kernel where the file system allows it.
int travasa(int da, int a) {
    bool kernel = true;
    while (kernel) {
        // Null offsets make the kernel read and advance each descriptor's own position, so a short
        // copy just loops and the fallback below resumes at the right byte. Zero means the end of
        // the source.
        ssize_t n = ::copy_file_range(da, nullptr, a, nullptr, 1 << 30, 0);
        if (n == 0) return 0;
        if (n > 0) continue;
        if (errno == EINTR) continue;
        if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP ||
            errno == EPERM || errno == EBADF) {
            kernel = false; // fall back to plain reads from where the kernel stopped
            break;
        }
        return errno;
    }
    // Taken only here: as a thread-local it would widen every start of the hook by 64 KiB.
    constexpr size_t dimensione = 1 << 16;
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[dimensione]);
    if (!buffer) return ENOMEM;
    while (true) {
        ssize_t n = ::read(da, buffer.get(), dimensione);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return 0;
        // The callers read 0 as success, so a failed write that left errno at zero is reported as
        // EIO.
        if (!File::scriviTutto(a, buffer.get(), static_cast<size_t>(n))) return errno ? errno : EIO;
    }
}

// The bound is tested for each character, so a string shorter than da + n gives false instead of
// being read past its end.
bool cifre(const std::string& s, size_t da, size_t n) {
    for (size_t i = da; i < da + n; ++i)
        if (i >= s.size() || s[i] < '0' || s[i] > '9') return false;
    return true;
}

} // namespace

// Salvataggio::riserva appends this to "yyyy-MM-dd/HHmmss-"; formaCartellaScheda accepts the
// folder name only with six lower-case hexadecimal digits after the dash, so length and case must
// stay in step.
std::string suffissoCasuale() { return File::esadecimaleCasuale(6); }

int copiaFile(const std::string& da, const std::string& a) { return copiaFile(da, AT_FDCWD, a); }

int copiaFile(const std::string& da, int cartella, const std::string& a) {
    struct stat st;
    // The type is checked twice: here by name, so that special files are refused before any open,
    // and again on the open descriptor, because the name may point to something else by then. From
    // there on st describes the file really opened.
    if (::lstat(da.c_str(), &st) != 0) return errno;
    if (!S_ISREG(st.st_mode)) return S_ISLNK(st.st_mode) ? ELOOP : EINVAL;
    // O_NONBLOCK: should a FIFO be swapped in after the lstat, opening it never hangs.
    int in = ::open(da.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (in < 0) return errno;
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        int e = errno ? errno : EINVAL;
        ::close(in);
        // When fstat itself fails, st still holds the regular file seen by lstat and the saved
        // errno is returned. When fstat succeeds on another type, errno may be stale, so EINVAL is
        // returned instead.
        return S_ISREG(st.st_mode) ? e : EINVAL;
    }
    // O_EXCL turns an existing name into EEXIST, and that path returns before the unlinkat below,
    // so a file that was already there is never removed. Mode 0600 keeps the bytes private while
    // they are being written.
    int out = ::openat(cartella, a.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0) {
        int e = errno;
        ::close(in);
        return e;
    }
    int errore = travasa(in, out);
    if (errore == 0) {
        ::fchmod(out, st.st_mode & 0777);
        // Times are set after the last write, which would otherwise move the modification time
        // again. Failing to set mode or times does not fail the copy.
        struct timespec tempi[2] = {st.st_atim, st.st_mtim};
        ::futimens(out, tempi);
    }
    // Some file systems report a write error only at close, so this result counts too, but it
    // never replaces an earlier error.
    if (::close(out) != 0 && errore == 0) errore = errno;
    ::close(in);
    if (errore != 0) ::unlinkat(cartella, a.c_str(), 0);
    return errore;
}

std::string nomeErrore(int errore) {
    // A number without a symbolic name gives null; 9999, for instance, becomes "errore 9999".
    const char* n = ::strerrorname_np(errore);
    return n ? n : "errore " + std::to_string(errore);
}

std::string descrizioneErrore(int errore) {
    switch (errore) {
    case EACCES:
    case EPERM: return L("permesso negato", "permission denied");
    case ENOSPC:
    case EDQUOT: return L("spazio su disco esaurito", "no space left on the disk");
    case ENOENT: return L("file o cartella inesistente", "no such file or folder");
    case ENOTDIR:
    case EEXIST: return L("al suo posto c'è un file, non una cartella", "a file stands where a folder should be");
    case EISDIR: return L("al suo posto c'è una cartella, non un file", "a folder stands where a file should be");
    case EROFS: return L("disco di sola lettura", "read-only disk");
    case ELOOP: return L("un collegamento simbolico è sulla strada", "a symbolic link is on the way");
    case EIO: return L("errore di lettura o scrittura del disco", "disk input/output error");
    case ENAMETOOLONG: return L("nome troppo lungo", "name too long");
    default: return std::strerror(errore);
    }
}

bool formaGiorno(const std::string& n) {
    // The length test comes first, which makes the fixed positions 4 and 7 valid. Only the shape
    // is checked: "2024-99-99" passes.
    return n.size() == 10 && cifre(n, 0, 4) && n[4] == '-' && cifre(n, 5, 2) && n[7] == '-' && cifre(n, 8, 2);
}

bool formaCartellaScheda(const std::string& n) {
    // "093005-a1b2c3" passes, while "093005-A1B2C3" fails on its capitals. The digits are not
    // checked as a time of day.
    if (n.size() != 13 || !cifre(n, 0, 6) || n[6] != '-') return false;
    for (size_t i = 7; i < 13; ++i)
        if (!((n[i] >= '0' && n[i] <= '9') || (n[i] >= 'a' && n[i] <= 'f'))) return false;
    return true;
}

namespace {


// The names of the real sub-folders (never links) of a folder, in listing order, as the
// listing's entry types tell; only on a file system that does not tell is each entry asked.
std::vector<std::string> cartelleVere(const std::string& cartella) {
    std::vector<std::string> r;
    DIR* d = ::opendir(cartella.c_str());
    // A missing or unreadable folder gives an empty list, so a store not yet created simply has no
    // cards.
    if (!d) return r;
    while (struct dirent* e = ::readdir(d)) {
        const std::string_view n = e->d_name;
        if (n == "." || n == "..") continue;
        bool vera = e->d_type == DT_DIR;
        if (e->d_type == DT_UNKNOWN) {
            struct stat st;
            vera = ::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
        }
        // The name is a view into the directory entry, which the next readdir may overwrite, so it
        // is copied here.
        if (vera) r.emplace_back(n);
    }
    ::closedir(d);
    return r;
}

} // namespace

// The text of a card file: a regular file, opened without following a link.
std::optional<std::string> testoScheda(const std::string& file) {
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    struct stat st;
    std::optional<std::string> r;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        std::string t(static_cast<size_t>(std::max<off_t>(st.st_size, 0)), '\0');
        size_t letti = 0;
        while (true) {
            // This also runs for a file that did not grow: with 100 bytes, the first read fills
            // the buffer, which becomes 4196 so that the next read can report the end. A read of
            // length zero would return 0 and pass for the end of the file.
            if (letti == t.size()) t.resize(t.size() + 4096); // grown since fstat
            ssize_t n = ::read(fd, t.data() + letti, t.size() - letti);
            if (n < 0 && errno == EINTR) continue;
            // A read error leaves the result empty, so a partial text is never returned. An empty
            // file, by contrast, gives an empty string, which the callers filter out.
            if (n < 0) break;
            if (n == 0) {
                t.resize(letti);
                r = std::move(t);
                break;
            }
            letti += static_cast<size_t>(n);
        }
    }
    ::close(fd);
    return r;
}

std::vector<std::string> idLetti(const std::string& rete) {
    std::vector<std::string> r;
    for (const std::string& giorno : cartelleVere(rete)) {
        if (!formaGiorno(giorno)) continue;
        // Each id is 10 + 1 + 13 = 24 characters, the length formaId requires. The order is the
        // directory's own; callers that need newest first sort the ids, which works because they
        // begin with date and time.
        for (const std::string& nome : cartelleVere(rete + "/" + giorno))
            if (formaCartellaScheda(nome)) r.push_back(giorno + "/" + nome);
    }
    return r;
}

std::vector<std::pair<std::string, std::string>> testiLetti(const std::string& rete) {
    std::vector<std::pair<std::string, std::string>> r;
    for (std::string& id : idLetti(rete)) {
        auto testo = testoScheda(rete + "/" + id + "/scheda.json");
        if (!testo || testo->empty()) continue;
        r.emplace_back(std::move(id), std::move(*testo));
    }
    return r;
}

std::vector<SchedaLetta> schedeLette() {
    std::vector<SchedaLetta> r;
    const std::string rete = Percorsi::rete();
    for (auto& [id, testo] : testiLetti(rete)) {
        auto s = JSONFile::analizza(testo);
        if (!s || !s->is_object()) continue;
        // The id is copied, not moved, because the same initialiser uses it again for the folder.
        SchedaLetta l{id, rete + "/" + id, std::move(*s)};
        // The folder is the card's identity; a text inside it cannot point elsewhere.
        l.scheda["id"] = l.id;
        r.push_back(std::move(l));
    }
    return r;
}

Json leggiIndice() {
    auto i = JSONFile::leggi(indice());
    // With an empty object copiaTenuta finds no earlier copy, so a lost index costs fresh copies
    // and does not stop a save.
    if (!i || !i->is_object()) return Json::object();
    return *i;
}

bool scriviIndice(const Json& valore) {
    auto testo = JSONFile::testo(valore, false);
    if (!testo) return false;
    *testo += '\n';
    std::string destinazione = indice();
    std::string temporaneo;
    int fd = -1;
    // Only a name collision is worth another suffix; any other open error ends the attempt at
    // once.
    for (int tentativo = 0; tentativo < 8 && fd < 0; ++tentativo) {
        std::string s = suffissoCasuale();
        for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // The temporary file sits beside the index because a rename cannot cross file systems.
        temporaneo = destinazione + ".sentora-tmp-" + s;
        fd = ::open(temporaneo.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0 && errno != EEXIST) return false;
    }
    if (fd < 0) return false;
    bool ok = File::scriviTutto(fd, testo->data(), testo->size());
    // A failed write or close must keep the new file from being swapped in, or readers would get a
    // truncated index.
    if (::close(fd) != 0) ok = false;
    if (ok) {
        // The exchange needs both names to exist. Afterwards the temporary name holds the previous
        // index, hence the unlink.
        if (::renameat2(AT_FDCWD, temporaneo.c_str(), AT_FDCWD, destinazione.c_str(), RENAME_EXCHANGE) == 0) {
            ::unlink(temporaneo.c_str()); // the old index, swapped out
            return true;
        }
        // No index yet, or a file system without exchange: a plain rename.
        if (::rename(temporaneo.c_str(), destinazione.c_str()) == 0) return true;
    }
    ::unlink(temporaneo.c_str());
    return false;
}

void creaSotto(const std::string& cartella, const std::string& relativo) {
    std::string p = cartella;
    for (const std::string& parte : Testo::dividi(relativo, '/')) {
        // "copia/home/u" makes copia, then copia/home, then copia/home/u; empty pieces from
        // doubled slashes are skipped. The mkdir results are ignored because a folder may already
        // exist, and a real failure shows when the caller creates something inside.
        if (parte.empty()) continue;
        p += "/" + parte;
        ::mkdir(p.c_str(), 0700);
    }
}

bool rimuoviTutto(const std::string& percorso) {
    std::error_code e;
    // remove_all never follows symbolic links: a link is removed, not its target.
    std::filesystem::remove_all(percorso, e);
    // Checking the path afterwards makes success mean that it is gone; one that was missing from
    // the start also counts.
    return !e && !Percorsi::esiste(percorso);
}

std::int64_t spazioLibero(const std::string& percorso) {
    struct statvfs s;
    if (::statvfs(percorso.c_str(), &s) != 0) return -1;
    // Both factors are widened before multiplying: 1,000 blocks of 4,096 bytes give 4,096,000. The
    // -1 above makes Salvataggio::cabe allow the copy rather than refuse it.
    return static_cast<std::int64_t>(s.f_bavail) * static_cast<std::int64_t>(s.f_frsize);
}

} // namespace ReteSicurezza::Interno
