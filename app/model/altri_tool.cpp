/*
 * Finds installed bundles by the identifier in their Info.plist, and builds the texts, page
 * addresses and icon paths shown for them. A search goes through percorri, which drops most
 * candidates with a raw text search before leggiPlist picks the XML or the binary parser from the
 * first bytes. app ends the walk at the first match for one identifier, while trovati gathers the
 * whole table in a single walk. A property list that its parser rejects just makes the walk go on
 * to the next bundle.
 */
#include "altri_tool.h"

#include <QByteArray>
#include <QXmlStreamReader>

#include <cstdint>
#include <set>
#include <sys/stat.h>

#include "file.h"
#include "identita.h"
#include "lingua.h"
#include "percorsi.h"

namespace AltriTool {

std::vector<Tool> altri() {
    return {
        {"ventimeta", "Ventimeta",
         L("Un quaderno comune, così ogni AI sa cosa è stato deciso", "A shared notebook, so every AI knows what was decided")},
        {"brandolo", "Brandolo", L("Controlla il lavoro delle AI quando hanno finito", "Checks the AIs' work when they're done")},
        {"scalmiera", "Scalmiera", L("Ritrova qualsiasi cosa detta in qualsiasi AI", "Finds anything you said to any AI")},
    };
}

std::string simbolo(const std::string& id) {
    if (id == "ventimeta") return "book.closed";
    if (id == "brandolo") return "checklist";
    // Reached for "scalmiera" and for an id outside the table alike.
    return "magnifyingglass";
}

std::vector<std::string> applicazioni() {
    if (auto v = Percorsi::variabile("VANDREL_APPLICAZIONI")) return {*v};
    // Trailing slashes go, so "/home/u//" gives "/home/u/Applications". The size test leaves a
    // lone "/" alone and keeps back() from being called on an empty string.
    std::string casa = Percorsi::casa();
    while (casa.size() > 1 && casa.back() == '/') casa.pop_back();
    return {casa + "/Applications", "/opt"};
}

namespace {

bool finisceCon(const std::string& s, const std::string& coda) {
    // The size test must come first: with a shorter `s` the unsigned subtraction would wrap and
    // compare would throw.
    return s.size() >= coda.size() && s.compare(s.size() - coda.size(), coda.size(), coda) == 0;
}

std::string unisci(const std::string& cartella, const std::string& nome) {
    if (!cartella.empty() && cartella.back() == '/') return cartella + nome;
    return cartella + "/" + nome;
}

// False only when the property list cannot hold `parte` in any of its texts: an XML one that
// spells every character literally (no entity, no NUL of a UTF-16 encoding) and lacks it. Most
// programs' Info.plist files are skipped this way without parsing them.
bool puoContenere(const std::string& dati, const std::string& parte) {
    // A binary list can store a text as UTF-16, where a byte search for `parte` finds nothing, so
    // it goes to the parser in any case.
    if (dati.compare(0, 6, "bplist") == 0) return true;
    // An entity hides text from the raw search: "a&#46;b" reads as "a.b" only once parsed.
    if (dati.find('&') != std::string::npos || dati.find('\0') != std::string::npos) return true;
    return dati.find(parte) != std::string::npos;
}

// Calls `vedi(bundle, identifier)` for each "*.app" entry of each folder, in order, until it
// returns true; only entries whose Info.plist may hold `parte` are parsed. Entries without a
// readable Info.plist or a text identifier are skipped.
template <typename F>
void percorri(const std::string& parte, F vedi) {
    for (const std::string& cartella : applicazioni()) {
        for (const std::string& nome : File::nomiOrdinati(cartella)) {
            if (!finisceCon(nome, ".app")) continue;
            const std::string bundle = unisci(cartella, nome);
            auto dati = File::leggiRegolare(bundle + "/Contents/Info.plist", massimoPlist);
            if (!dati || !puoContenere(*dati, parte)) continue;
            auto info = leggiPlist(*dati);
            if (!info) continue;
            auto id = info->find("CFBundleIdentifier");
            if (id == info->end()) continue;
            // Leaves both loops, so the folders after the match are not even listed.
            if (vedi(bundle, id->second)) return;
        }
    }
}

// ---- XML property lists

std::optional<std::map<std::string, std::string>> leggiXml(const std::string& dati) {
    // fromRawData shares the caller's bytes instead of copying them, so `dati` must outlive the
    // reader, as it does within this call.
    QXmlStreamReader x(QByteArray::fromRawData(dati.data(), static_cast<qsizetype>(dati.size())));
    if (!x.readNextStartElement() || x.name() != QLatin1String("plist")) return std::nullopt;
    if (!x.readNextStartElement() || x.name() != QLatin1String("dict")) return std::nullopt;
    std::map<std::string, std::string> r;
    std::optional<std::string> chiave;
    // Each pass consumes one child of the dict up to its end tag, which keeps the loop at the top
    // level; the dict's own end tag makes readNextStartElement return false.
    while (x.readNextStartElement()) {
        if (x.name() == QLatin1String("key")) {
            chiave = x.readElementText().toStdString();
            continue;
        }
        // Any other value is skipped with its whole subtree, so the keys of a nested dict are not
        // taken for top-level ones. A repeated key keeps its last text.
        if (chiave && x.name() == QLatin1String("string"))
            r[*chiave] = x.readElementText().toStdString();
        else
            x.skipCurrentElement();
        // The key is spent even when its value was skipped. Otherwise, after key A, a true element
        // and then a stray string, that string would be stored under A.
        chiave.reset();
    }
    // The loop ends in the same way at the end tag and on a parse error, so XML that breaks off
    // midway is told apart here and yields nothing, not a partial map.
    if (x.hasError()) return std::nullopt;
    return r;
}

// ---- Binary property lists ("bplist00"): a trailer at the end gives the size of offsets and
// object references, the number of objects, the top object and where the offset table lies.

class Binario {
public:
    // Keeps a reference, so the bytes must outlive this object. leggi() is the entry point: it
    // fills in and checks the widths and the table position that the private methods rely on.
    explicit Binario(const std::string& d) : d_(d) {}

    std::optional<std::map<std::string, std::string>> leggi() {
        // Header and trailer together are the least possible size; below it, the subtraction for
        // `t` would wrap.
        if (d_.size() < 8 + 32 || d_.compare(0, 8, "bplist00") != 0) return std::nullopt;
        const size_t t = d_.size() - 32;
        larghezzaOffset_ = byte(t + 6);
        larghezzaRif_ = byte(t + 7);
        if (larghezzaOffset_ < 1 || larghezzaOffset_ > 8 || larghezzaRif_ < 1 || larghezzaRif_ > 8) return std::nullopt;
        oggetti_ = numero(t + 8, 8);
        const uint64_t cima = numero(t + 16, 8);
        tabella_ = numero(t + 24, 8);
        // The table has to lie between the header and the trailer. From here on `tabella_` is also
        // the upper end of the object area in the later bounds checks.
        if (oggetti_ == 0 || cima >= oggetti_ || tabella_ < 8 || tabella_ >= t) return std::nullopt;
        // Dividing avoids the overflow that multiplying a huge count could cause: 100 table bytes
        // with 2-byte offsets allow at most 50 objects. Once this holds, inizio can read the table
        // entry of every object number it accepts.
        if (oggetti_ > (t - tabella_) / larghezzaOffset_) return std::nullopt;
        auto dove = inizio(cima);
        // The high nibble of a marker is the object's type, and 0xD is a dictionary.
        if (!dove || (byte(*dove) >> 4) != 0xD) return std::nullopt;
        auto n = lunghezza(*dove);
        if (!n) return std::nullopt;
        const uint64_t chiavi = n->second;
        // Each entry needs a key and a value reference, hence the factor 2. lunghezza does not
        // return a start beyond `tabella_`, so the subtraction cannot wrap.
        if (chiavi > (tabella_ - n->first) / (2 * larghezzaRif_)) return std::nullopt;
        std::map<std::string, std::string> r;
        // All key references come first, then all value references: with 3 keys of 1 byte each,
        // the keys sit at 0 to 2 and their values at 3 to 5.
        for (uint64_t i = 0; i < chiavi; ++i) {
            const uint64_t k = numero(n->first + i * larghezzaRif_, larghezzaRif_);
            const uint64_t v = numero(n->first + (chiavi + i) * larghezzaRif_, larghezzaRif_);
            auto chiave = testo(k);
            if (!chiave) return std::nullopt; // keys of a dictionary are always texts
            if (auto valore = testo(v)) r[*chiave] = *valore;
        }
        return r;
    }

private:
    unsigned byte(uint64_t i) const { return static_cast<unsigned char>(d_[i]); }
    // A big-endian unsigned number of `larghezza` bytes; the caller has checked the bounds.
    uint64_t numero(uint64_t i, unsigned larghezza) const {
        uint64_t r = 0;
        // The bytes 0x01 0x2C give 1 * 256 + 44 = 300.
        for (unsigned k = 0; k < larghezza; ++k) r = (r << 8) | byte(i + k);
        return r;
    }
    // Where object `rif` starts, inside the object area.
    std::optional<uint64_t> inizio(uint64_t rif) const {
        if (rif >= oggetti_) return std::nullopt;
        const uint64_t o = numero(tabella_ + rif * larghezzaOffset_, larghezzaOffset_);
        // Refuses an offset into the header or the table, so a caller can read the marker byte
        // without checking again.
        if (o < 8 || o >= tabella_) return std::nullopt;
        return o;
    }
    // The count in the marker at `dove` (its low nibble, or the integer object after it when the
    // nibble is 0xF) and where the content starts.
    std::optional<std::pair<uint64_t, uint64_t>> lunghezza(uint64_t dove) const {
        const unsigned basso = byte(dove) & 0xF;
        // Counts up to 14 fit in the nibble. For 20 ASCII characters the bytes are 0x5F 0x10 0x14:
        // the count 20 is read at dove + 2 and the content starts at dove + 3.
        if (basso != 0xF) return std::make_pair(dove + 1, uint64_t{basso});
        if (dove + 1 >= tabella_) return std::nullopt;
        const unsigned intero = byte(dove + 1);
        // The count must be an integer object (type 1) whose low nibble is a power of two: 0 to 3
        // mean 1, 2, 4 or 8 bytes, the most that numero can hold.
        if ((intero >> 4) != 0x1 || (intero & 0xF) > 3) return std::nullopt;
        const unsigned larghezza = 1u << (intero & 0xF);
        if (dove + 2 + larghezza > tabella_) return std::nullopt;
        return std::make_pair(dove + 2 + larghezza, numero(dove + 2, larghezza));
    }
    // Object `rif` when it is a text (ASCII or UTF-16), in UTF-8.
    std::optional<std::string> testo(uint64_t rif) const {
        auto dove = inizio(rif);
        if (!dove) return std::nullopt;
        const unsigned tipo = byte(*dove) >> 4;
        if (tipo != 0x5 && tipo != 0x6) return std::nullopt;
        auto n = lunghezza(*dove);
        if (!n) return std::nullopt;
        const uint64_t unita = tipo == 0x5 ? 1 : 2;
        // The count is in characters, not bytes, so a UTF-16 text needs twice the room. Checked
        // before reserve, it also keeps a false count from asking for a huge allocation.
        if (n->second > (tabella_ - n->first) / unita) return std::nullopt;
        if (tipo == 0x5) return d_.substr(n->first, n->second);
        std::u16string u;
        u.reserve(n->second);
        // The units are stored big-endian; building each one with numero makes the result
        // independent of the machine's byte order.
        for (uint64_t i = 0; i < n->second; ++i) u.push_back(static_cast<char16_t>(numero(n->first + 2 * i, 2)));
        return QString::fromUtf16(u.data(), static_cast<qsizetype>(u.size())).toStdString();
    }

    const std::string& d_;
    unsigned larghezzaOffset_ = 0, larghezzaRif_ = 0;
    uint64_t oggetti_ = 0, tabella_ = 0;
};

} // namespace

std::optional<std::map<std::string, std::string>> leggiPlist(const std::string& dati) {
    // Six characters are compared here and eight in Binario, so a binary list of another version
    // yields nothing instead of being tried as XML.
    if (dati.compare(0, 6, "bplist") == 0) return Binario(dati).leggi();
    return leggiXml(dati);
}

std::optional<std::map<std::string, std::string>> leggiPlistFile(const std::string& percorso) {
    auto dati = File::leggiRegolare(percorso, massimoPlist);
    if (!dati) return std::nullopt;
    return leggiPlist(*dati);
}

std::optional<std::string> app(const std::string& id) {
    const std::string atteso = Identita::prefissoBundle + id;
    std::optional<std::string> r;
    percorri(atteso, [&](const std::string& bundle, const std::string& identificatore) {
        // The filter in percorri only says that the text may occur somewhere in the file; a longer
        // identifier that contains `atteso` gets this far too, so the exact comparison decides.
        if (identificatore != atteso) return false;
        r = bundle;
        return true;
    });
    return r;
}

bool installato(const std::string& id) { return app(id).has_value(); }

std::map<std::string, std::string> trovati() {
    std::set<std::string> cercati;
    for (const Tool& t : altri()) cercati.insert(Identita::prefissoBundle + t.id);
    const size_t prefisso = std::string(Identita::prefissoBundle).size();
    std::map<std::string, std::string> r;
    percorri(Identita::prefissoBundle, [&](const std::string& bundle, const std::string& identificatore) {
        // erase returns 1 only the first time an identifier is met, so a later bundle with the
        // same one does not replace the first. Once the set is empty the walk stops early.
        if (cercati.erase(identificatore)) r[identificatore.substr(prefisso)] = bundle;
        return cercati.empty();
    });
    return r;
}

std::string pagina(const std::string& id) {
    const std::string radice = Identita::radiceSito;
    return Lingua::italiano() ? radice + id + "/" : radice + "en/" + id + "/";
}

std::string rigaBrandolo() { return L("Brandolo mostra i comandi che hai fermato", "Brandolo shows the commands you stopped"); }

std::string notaBrandolo() {
    return L("Nel controllo di fine lavoro di Brandolo. Si spegne da Brandolo, in Impostazioni › Gli altri tool.",
             "In Brandolo's end-of-work check. You can turn it off in Brandolo, under Settings › Other tools.");
}

std::optional<std::string> icona(const std::string& bundle) {
    auto info = leggiPlistFile(bundle + "/Contents/Info.plist");
    if (!info) return std::nullopt;
    auto nome = info->find("CFBundleIconFile");
    // The name is joined to a path below, and a slash or a dot name would make it point outside
    // Resources or at the folder itself.
    if (nome == info->end() || nome->second.empty() || nome->second.find('/') != std::string::npos ||
        nome->second == "." || nome->second == "..")
        return std::nullopt;
    const std::string base = bundle + "/Contents/Resources/" + nome->second;
    // The empty extension comes first, so "app.png" is found as given, while "app" goes on to
    // "app.svg" before "app.png".
    for (const char* estensione : {"", ".svg", ".png", ".icns"}) {
        const std::string p = base + estensione;
        struct stat st;
        if (::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return p;
    }
    return std::nullopt;
}

} // namespace AltriTool
