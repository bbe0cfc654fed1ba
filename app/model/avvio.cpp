/*
 * Keeps a desktop autostart entry in step with the running copy of the program. imposta and
 * controllaAllAvvio decide whether to write it, registra writes the text built by testoVoce, and
 * leggiVoce with programmaDiExec reads it back to learn which program it starts. valoreExec and
 * programmaDiExec undo each other, so a path that was written compares equal when read. The stored
 * flag "avvioImpostato" separates a new install, which registers itself, from one where the matter
 * is already settled. The overloads without a Luogo work on the real places and settings.
 */
#include "avvio.h"

#include <cerrno>
#include <cstring>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "file.h"
#include "identita.h"
#include "impostazioni_app.h"
#include "lingua.h"
#include "percorsi.h"
#include "testo.h"

namespace Avvio {
namespace {

const QString chiaveImpostato = QStringLiteral("avvioImpostato");

QString q(const std::string& s) { return QString::fromStdString(s); }

Errore errore(int codice, const std::string& descrizione) {
    return {QString::fromUtf8(Identita::idApp) + ".avvio", codice, q(descrizione)};
}

// The keys of the [Desktop Entry] group, values still escaped.
std::map<std::string, std::string> leggiVoce(const QString& file) {
    std::map<std::string, std::string> chiavi;
    auto testo = File::leggiRegolare(file.toStdString());
    if (!testo) return chiavi;
    bool nelGruppo = false;
    size_t inizio = 0;
    // `inizio` ends up one past the size after the last line, which stops the loop whether or not
    // the text ends with a line break.
    while (inizio <= testo->size()) {
        size_t fine = testo->find('\n', inizio);
        if (fine == std::string::npos) fine = testo->size();
        std::string riga = testo->substr(inizio, fine - inizio);
        inizio = fine + 1;
        if (!riga.empty() && riga.back() == '\r') riga.pop_back();
        if (riga.empty() || riga[0] == '#') continue;
        if (riga[0] == '[') {
            // Keys of other groups are ignored, because an action group can have an Exec of its
            // own that must not pass for the entry's.
            nelGruppo = riga == "[Desktop Entry]";
            continue;
        }
        if (!nelGruppo) continue;
        const size_t uguale = riga.find('=');
        if (uguale == std::string::npos) continue;
        std::string k = riga.substr(0, uguale), v = riga.substr(uguale + 1);
        while (!k.empty() && k.back() == ' ') k.pop_back();
        while (!v.empty() && v.front() == ' ') v.erase(0, 1);
        // emplace keeps the first value of a repeated key. A localized key such as "Comment[it]"
        // stays separate under its full name.
        chiavi.emplace(k, v);
    }
    return chiavi;
}

bool vero(const std::map<std::string, std::string>& v, const char* chiave) {
    auto it = v.find(chiave);
    return it != v.end() && it->second == "true";
}
// Not the negation of vero: a missing key is neither true nor false, so an entry without the
// switch counts as on.
bool falso(const std::map<std::string, std::string>& v, const char* chiave) {
    auto it = v.find(chiave);
    return it != v.end() && it->second == "false";
}

// The entry exists and is not switched off, whatever copy it starts.
bool registrata(const Luogo& l) {
    if (!QFileInfo::exists(l.fileVoce)) return false;
    const auto v = leggiVoce(l.fileVoce);
    return !vero(v, "Hidden") && !falso(v, "X-GNOME-Autostart-enabled");
}

// The string type's escapes: backslash first, then the characters a value cannot hold as such.
std::string escapeStringa(const std::string& s) {
    std::string r;
    for (char c : s) {
        if (c == '\\') r += "\\\\";
        else r += c;
    }
    return r;
}

bool scrivibile(const std::string& programma) {
    if (programma.empty() || programma[0] != '/') return false;
    // A path passes only if utf8Valido gives it back unchanged.
    if (Testo::utf8Valido(programma) != programma) return false;
    // The unsigned type matters: where char is signed, the bytes of an accented letter would be
    // negative and count as control characters.
    for (unsigned char c : programma)
        if (c < 0x20 || c == 0x7f) return false;
    return true;
}

} // namespace

std::optional<Errore> registra(const Luogo& l) {
    // The text is built before the disk is touched, so a refused path leaves an existing entry as
    // it was.
    const auto testo = testoVoce(l.programma());
    if (!testo)
        return errore(2, L("il percorso di questa copia non può stare in una voce di avvio automatico "
                           "(contiene un a capo o caratteri non validi)",
                           "this copy's path can't go into an autostart entry (it holds a line break or "
                           "invalid characters)"));
    const QString cartella = QFileInfo(l.fileVoce).absolutePath();
    // With errno at 0 the message would end in a text for success, so the one for EIO is used
    // instead.
    if (!QDir().mkpath(cartella) || !File::scriviAtomico(l.fileVoce.toStdString(), *testo))
        return errore(3, L("impossibile scrivere ", "can't write ") + l.fileVoce.toStdString() + ": " +
                             std::strerror(errno ? errno : EIO));
    return std::nullopt;
}

Luogo luogoAttuale() {
    return {Identita::cartellaBundle(), Percorsi::casa(),
            Impostazioni::cartellaConfigurazione() + "/autostart/" + QString::fromUtf8(Identita::idApp) + ".desktop"};
}

std::optional<std::string> valoreExec(const std::string& programma) {
    if (!scrivibile(programma)) return std::nullopt;
    // Quoted argument: ", `, $ and \ take a backslash; % is a field code unless doubled.
    std::string quotato = "\"";
    // For /opt/a$b%c the quoted text holds /opt/a\$b%%c, and the final escape doubles the
    // backslash: /opt/a\\$b%%c. A backslash in the path thus ends up as four.
    for (char c : programma) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quotato += '\\';
        if (c == '%') quotato += '%';
        quotato += c;
    }
    quotato += '"';
    // The string type's escape rule applies first when reading, so it is applied last here.
    return escapeStringa(quotato);
}

std::optional<std::string> programmaDiExec(const std::string& valore) {
    // Undo the string type's escapes.
    std::string s;
    // The two passes run in the reverse order of valoreExec: \\$ in the file becomes \$ here and $
    // in the next pass. A lone backslash at the very end is kept.
    for (size_t i = 0; i < valore.size(); ++i) {
        if (valore[i] == '\\' && i + 1 < valore.size()) {
            const char c = valore[++i];
            switch (c) {
            case 's': s += ' '; break;
            case 'n': s += '\n'; break;
            case 't': s += '\t'; break;
            case 'r': s += '\r'; break;
            case '\\': s += '\\'; break;
            // An unknown escape keeps both characters, so a \$ written with a single backslash is
            // still accepted by the quoted branch below.
            default: s += '\\'; s += c;
            }
        } else {
            s += valore[i];
        }
    }
    // The first argument, quoted or not; %% is a literal %.
    std::string arg;
    size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    if (i < s.size() && s[i] == '"') {
        ++i;
        // Tells a closing quote from text that simply ran out, which is malformed.
        bool chiuso = false;
        for (; i < s.size(); ++i) {
            const char c = s[i];
            if (c == '"') {
                chiuso = true;
                ++i;
                break;
            }
            if (c == '\\') {
                if (i + 1 >= s.size()) return std::nullopt;
                const char d = s[i + 1];
                // Inside quotes a backslash may stand only before the four characters that
                // valoreExec escapes.
                if (d != '"' && d != '`' && d != '$' && d != '\\') return std::nullopt;
                arg += d;
                ++i;
                continue;
            }
            if (c == '%') {
                if (i + 1 < s.size() && s[i + 1] == '%') {
                    arg += '%';
                    ++i;
                    continue;
                }
                // A single % starts a field code such as %f, which the desktop fills in, so the
                // argument has no fixed path to compare.
                return std::nullopt;
            }
            arg += c;
        }
        // Only a space or the end may follow the closing quote: "/a"b is refused, while "/a" --x
        // gives /a and the other arguments are ignored.
        if (!chiuso || (i < s.size() && s[i] != ' ')) return std::nullopt;
    } else {
        // Without quotes the argument ends at the first space, and a backslash left by the first
        // pass counts as a plain character.
        for (; i < s.size() && s[i] != ' '; ++i) {
            if (s[i] == '%') {
                if (i + 1 < s.size() && s[i + 1] == '%') {
                    arg += '%';
                    ++i;
                    continue;
                }
                return std::nullopt;
            }
            arg += s[i];
        }
    }
    if (arg.empty()) return std::nullopt;
    return arg;
}

std::optional<std::string> testoVoce(const std::string& programma) {
    const auto exec = valoreExec(programma);
    if (!exec) return std::nullopt;
    // Exec is a command line and needs quoting; TryExec is a bare path, so it gets the string
    // escape alone. A desktop may ignore the entry when the TryExec program is gone.
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Sentora\n"
           // Both languages, as the menu entry has them: the desktop shows the session's one.
           "Comment=Watches what AI agents do\n"
           "Comment[it]=Controlla cosa fanno gli agenti AI\n"
           "Exec=" + *exec + "\n"
           "TryExec=" + escapeStringa(programma) + "\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

bool inApplicazioni(const Luogo& l) { return !l.bundle.empty() && Identita::inApplicazioni(l.bundle, l.casa); }
bool inApplicazioni() { return inApplicazioni(luogoAttuale()); }

bool attivo(const Luogo& l) {
    if (!registrata(l) || l.programma().empty()) return false;
    const auto v = leggiVoce(l.fileVoce);
    auto it = v.find("Exec");
    if (it == v.end()) return false;
    // An entry that starts another copy is on for registrata but not active here. A malformed Exec
    // gives no value, which equals no path.
    return programmaDiExec(it->second) == l.programma();
}
bool attivo() { return attivo(luogoAttuale()); }

std::optional<Errore> imposta(bool acceso, const Luogo& l, QSettings& s) {
    if (acceso) {
        // Only switching on depends on the folder; a copy elsewhere can still remove the entry.
        if (!inApplicazioni(l))
            return errore(1, L("questa copia non è in /opt né in ~/Applications",
                               "this copy isn't in /opt or ~/Applications"));
        if (auto e = registra(l)) return e;
    } else if (QFileInfo::exists(l.fileVoce) && !QFile::remove(l.fileVoce)) {
        return errore(4, L("impossibile togliere ", "can't remove ") + l.fileVoce.toStdString());
    }
    // Reached only on success, so a failed attempt leaves the flag as it was. It is set after
    // switching off too, which stops controllaAllAvvio from registering again.
    s.setValue(chiaveImpostato, true);
    s.sync();
    return std::nullopt;
}
std::optional<Errore> imposta(bool acceso) { return imposta(acceso, luogoAttuale(), Impostazioni::shared()); }

// Unlike attivo, this ignores the switch-off keys and asks only which program the entry starts.
bool avviaIlProgramma(const QString& fileVoce, const std::string& programma) {
    if (programma.empty() || !QFileInfo::exists(fileVoce)) return false;
    const auto v = leggiVoce(fileVoce);
    auto it = v.find("Exec");
    return it != v.end() && programmaDiExec(it->second) == programma;
}

QString voceMenu() {
    const QString xdg = qEnvironmentVariable("XDG_DATA_HOME");
    const QString base = !xdg.isEmpty() && QDir::isAbsolutePath(xdg) ? QDir::cleanPath(xdg)
                                                                     : QDir::homePath() + QStringLiteral("/.local/share");
    return base + QStringLiteral("/applications/") + QString::fromLatin1(Identita::idApp) + QStringLiteral(".desktop");
}

void togliPerDisinstallare(const Luogo& l, QSettings& s) {
    // Must be read before the removal: afterwards registrata would return false and the flag would
    // not be cleared.
    const bool acceso = registrata(l);
    if (QFileInfo::exists(l.fileVoce)) QFile::remove(l.fileVoce);
    // The uninstall took it, not the user: the next install registers again. An entry the user
    // had switched off keeps that choice.
    if (acceso) {
        s.setValue(chiaveImpostato, false);
        s.sync();
    }
}
void togliPerDisinstallare() { togliPerDisinstallare(luogoAttuale(), Impostazioni::shared()); }

void controllaAllAvvio(bool installazioneNuova, const Luogo& l, QSettings& s) {
    // Returns before the flag is stored, so trying the app from another folder does not use up its
    // first registration.
    if (!inApplicazioni(l)) return;
    const bool impostato = Impostazioni::leggiBool(s, chiaveImpostato);
    // A switched-on entry is rewritten even if it starts another copy, which moves it to this one.
    // With the flag set and no entry left nothing is written, so a removal by the user stands.
    if ((!impostato && installazioneNuova) || registrata(l)) registra(l);
    s.setValue(chiaveImpostato, true);
    s.sync();
}
void controllaAllAvvio(bool installazioneNuova) {
    controllaAllAvvio(installazioneNuova, luogoAttuale(), Impostazioni::shared());
}

} // namespace Avvio
