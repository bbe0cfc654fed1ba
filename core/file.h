#pragma once
// Plain POSIX file work that several components share: whole writes, whole reads of
// regular files, atomic replacement, folder listings and random name suffixes.
#include <optional>
#include <string>
#include <vector>

namespace File {

// Writes every byte, completing short writes and retrying EINTR; false on any failure.
bool scriviTutto(int fd, const char* dati, size_t quanti);
inline bool scriviTutto(int fd, const std::string& dati) { return scriviTutto(fd, dati.data(), dati.size()); }

// The whole content of a regular file (links followed); nothing for a missing file,
// a FIFO, a folder or a read error. Never blocks on a FIFO. When given, `errore`
// receives the reason of a failure: the errno of the open or read, EINVAL for a file
// that is not regular.
std::optional<std::string> leggiRegolare(const std::string& percorso, int* errore = nullptr);
// The same, refused with EFBIG when the file holds more than `massimo` bytes: nothing beyond
// massimo + 1 bytes is ever read, even from a file that grows while it is read.
std::optional<std::string> leggiRegolare(const std::string& percorso, size_t massimo, int* errore = nullptr);

// Replaces the file with `dati` through a 0600 sibling "<path>.sentora-tmp-XXXXXX",
// created exclusively, and one rename. False when any byte or the rename failed; the
// temporary file is then removed and the target is untouched. Creates no folders.
bool scriviAtomico(const std::string& percorso, const std::string& dati);

// The text a symbolic link holds, read without following it; nothing when `percorso` is no
// link or cannot be read.
std::optional<std::string> destinazioneCollegamento(const std::string& percorso);

// The names in a folder, "." and ".." left out, in the folder's own order; empty when it
// cannot be opened, and then `errore` (when given) receives the errno, else 0.
std::vector<std::string> nomi(const std::string& cartella, int* errore = nullptr);
// The same in byte order.
std::vector<std::string> nomiOrdinati(const std::string& cartella, int* errore = nullptr);

// `cifre` hexadecimal digits from the kernel's random source (the time and the pid
// when it has none), lower case unless `maiuscole`.
std::string esadecimaleCasuale(size_t cifre, bool maiuscole = false);

} // namespace File
