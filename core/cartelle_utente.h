#pragma once
// The desktop's user folders as ~/.config/user-dirs.dirs names them (they may be
// localised: "~/Scrivania", "~/Documenti"). Reads only the file it is given.
#include <optional>
#include <string>

namespace CartelleUtente {

struct Cartelle {
    std::optional<std::string> documenti, scrivania, download, immagini;
};

// The four folders of a user-dirs file: each value "$HOME/..." ("${HOME}/..." too) or an
// absolute path in double quotes, backslash escapes honoured, normalised. A value that
// is relative, holds another variable, or names the home itself (the desktop's way of
// switching a folder off) gives nothing; so does a missing or unreadable file. Comment
// lines and blanks around "=" are allowed.
Cartelle leggi(const std::string& casa, const std::string& percorso);

// The user-dirs file below a home: casa + "/.config/user-dirs.dirs".
std::string file(const std::string& casa);

} // namespace CartelleUtente
