/*
 * Turns the text of an update feed into a decision, and holds the small rules that decision rests
 * on. `leggi` parses the XML into raw entries, ranks them with `versione` and `confronta`, and
 * lets `paginaAccettata` have the last word before an update is offered. Refusals are reported
 * through the returned `Esito`, with outside text passed through `perDiario` first. The functions
 * keep no state between calls, and the current time is passed in, so the same arguments give the
 * same answer.
 */
#include "controllo_aggiornamenti.h"

#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "identita.h"

namespace ControlloAggiornamenti {

namespace {

const QString spazioNomi = QStringLiteral("https://vandrel.it/ns/aggiornamenti");
const QString loopback = QStringLiteral("127.0.0.1");

// An item as written, not yet judged. `versione` is optional so that ranking can tell a missing
// element from one with text; both a missing and a malformed version are later skipped.
struct Voce {
    std::optional<std::string> versione;
    std::string mostrata;
    QString link;
};

// The text of the current element, its children's text included, leaving the reader at its end.
QString testo(QXmlStreamReader& r) {
    // Without IncludeChildElements, a tag nested in the text would raise a reader error, and
    // `leggi` would then refuse the whole feed.
    return r.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
}

// Expects the reader on the item's start tag and leaves it on its end tag. Each branch must
// consume its element whole, or the loop would descend into it and lose its place. Names match
// together with their namespace, so a `link` from another vocabulary is skipped; a repeated
// element overwrites the earlier one.
Voce leggiVoce(QXmlStreamReader& r) {
    Voce v;
    while (r.readNextStartElement()) {
        const bool nostro = r.namespaceUri() == spazioNomi;
        if (nostro && r.name() == QLatin1String("versione"))
            v.versione = testo(r).toStdString();
        else if (nostro && r.name() == QLatin1String("versioneMostrata"))
            v.mostrata = testo(r).toStdString();
        else if (r.namespaceUri().isEmpty() && r.name() == QLatin1String("link"))
            v.link = testo(r);
        else
            r.skipCurrentElement();
    }
    return v;
}

} // namespace

QUrl indirizzoFeed() {
    return QUrl(QStringLiteral("https://") + QLatin1String(Identita::hostAggiornamenti) +
                QStringLiteral("/sentora/appcast.xml"));
}

std::optional<QUrl> indirizzoDiProva(const char* valore) {
    if (!valore || !*valore) return std::nullopt;
    const QUrl u(QString::fromUtf8(valore), QUrl::StrictMode);
    if (!u.isValid() || u.isRelative()) return std::nullopt;
    if (u.scheme() != QLatin1String("http") && u.scheme() != QLatin1String("https")) return std::nullopt;
    // The host is compared as text, with no name lookup, so "localhost" is refused too.
    if (u.host() != loopback) return std::nullopt;
    return u;
}

std::optional<double> secondiDiProva(const char* valore) {
    if (!valore || !*valore) return std::nullopt;
    // Digits, a point and an exponent only: strtod alone would also take blanks, hexadecimal,
    // "inf" and "nan".
    for (const char* c = valore; *c; ++c)
        if (!std::strchr("0123456789.eE+-", *c)) return std::nullopt;
    char* fine = nullptr;
    const double d = std::strtod(valore, &fine);
    // The character filter still lets through shapes such as "5e" or "1-2"; strtod stops early on
    // them, and the leftover text refuses them here.
    if (fine == valore || *fine != '\0' || !std::isfinite(d) || d <= 0) return std::nullopt;
    return std::min(d, 86400.0);
}

std::optional<std::vector<long>> versione(const std::string& testo) {
    std::vector<long> parti;
    size_t i = 0;
    while (true) {
        size_t j = i;
        while (j < testo.size() && testo[j] >= '0' && testo[j] <= '9') ++j;
        const size_t cifre = j - i;
        // Nine digits reach at most 999999999, which fits even a 32-bit long, so `stol` cannot
        // throw. An empty part ends here as well: after the last point of "1.2." there are zero
        // digits.
        if (cifre == 0 || cifre > 9) return std::nullopt;
        parti.push_back(std::stol(testo.substr(i, cifre)));
        if (parti.size() > 8) return std::nullopt;
        if (j == testo.size()) return parti;
        if (testo[j] != '.') return std::nullopt;
        i = j + 1;
    }
}

// Parts compare as numbers, so "1.10" is above "1.9" (10 against 9), where a text comparison would
// say the opposite.
int confronta(const std::vector<long>& a, const std::vector<long>& b) {
    for (size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
        const long x = i < a.size() ? a[i] : 0;
        const long y = i < b.size() ? b[i] : 0;
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

bool paginaAccettata(const QUrl& pagina, const QUrl& feed) {
    return pagina.isValid() && !pagina.isRelative() && pagina.scheme() == QLatin1String("https") &&
           !pagina.host().isEmpty() && pagina.host() == feed.host();
}

bool redirezioneAccettata(const QUrl& destinazione, bool indirizzoDiProva) {
    if (!destinazione.isValid() || destinazione.isRelative()) return false;
    if (destinazione.scheme() == QLatin1String("https")) return true;
    return indirizzoDiProva && destinazione.scheme() == QLatin1String("http") && destinazione.host() == loopback;
}

std::string perDiario(const std::string& testo) {
    std::string s;
    for (unsigned char c : testo)
        if (c >= 0x20 && c != 0x7f) s.push_back(static_cast<char>(c));
    // The limit counts bytes, before the ellipsis is added. If a two-byte "è" fills bytes 119 and
    // 120, byte 120 is a continuation byte, so the cut moves back to 119 and drops the letter
    // whole.
    if (s.size() > 120) {
        // Cut on a character boundary: never leave half of a UTF-8 sequence.
        size_t n = 120;
        while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
        s = s.substr(0, n) + "…";
    }
    return s;
}

Esito leggi(const QByteArray& xml, const std::string& attuale, const QUrl& feed) {
    Esito e;
    const auto nostra = versione(attuale);
    if (!nostra) {
        e.diario.push_back("aggiornamenti: versione di Sentora non valida: \"" + perDiario(attuale) + "\"");
        return e;
    }

    std::vector<Voce> voci;
    QXmlStreamReader r(xml);
    bool rss = false;
    while (!r.atEnd()) {
        const auto t = r.readNext();
        // A feed has no use for a document type: one that carries one (and with it entities) is
        // refused whole.
        if (t == QXmlStreamReader::DTD) {
            e.tipo = Esito::Tipo::illeggibile;
            e.diario.push_back("aggiornamenti: feed illeggibile: dichiarazione di tipo non ammessa");
            return e;
        }
        if (t != QXmlStreamReader::StartElement) continue;
        if (!rss) {
            // Leaving with `rss` still false makes the check after the loop report the feed as
            // unreadable.
            if (r.name() != QLatin1String("rss") || !r.namespaceUri().isEmpty()) break;
            rss = true;
            continue;
        }
        // Going on without skipping steps into the channel, so its items come up as the next start
        // elements.
        if (r.name() == QLatin1String("channel")) continue;
        if (r.name() == QLatin1String("item"))
            voci.push_back(leggiVoce(r));
        else
            r.skipCurrentElement();
    }
    // An error anywhere discards the items already read, so a feed cut short in transit offers
    // nothing.
    if (!rss || r.hasError()) {
        e.tipo = Esito::Tipo::illeggibile;
        e.diario.push_back("aggiornamenti: feed illeggibile: " +
                           perDiario(r.hasError() ? r.errorString().toStdString() : "non è un feed RSS"));
        return e;
    }

    // Points into `voci`, which must not grow from here on.
    const Voce* migliore = nullptr;
    std::vector<long> massima;
    for (const Voce& v : voci) {
        const auto n = v.versione ? versione(*v.versione) : std::nullopt;
        if (!n) {
            e.diario.push_back("aggiornamenti: versione non valida nel feed: \"" +
                               perDiario(v.versione.value_or("")) + "\"");
            continue;
        }
        // Strictly greater: of two equal versions, such as "1.2" and "1.2.0", the first in the
        // feed stays.
        if (!migliore || confronta(*n, massima) > 0) {
            migliore = &v;
            massima = *n;
        }
    }
    if (!migliore) return e;
    e.versione = *migliore->versione;
    const std::string mostrata = perDiario(migliore->mostrata);
    e.versioneMostrata = !mostrata.empty() && mostrata.size() <= 40 ? mostrata : e.versione;
    // The version texts are already filled in, so a caller sees the newest announced version even
    // when `tipo` stays `nessuna`.
    if (confronta(massima, *nostra) <= 0) return e;

    const QUrl pagina(migliore->link, QUrl::StrictMode);
    if (!paginaAccettata(pagina, feed)) {
        e.diario.push_back("aggiornamenti: versione " + e.versione + " senza una pagina accettabile: \"" +
                           perDiario(migliore->link.toStdString()) + "\"");
        return e;
    }
    e.tipo = Esito::Tipo::disponibile;
    e.pagina = pagina;
    return e;
}

std::optional<std::chrono::milliseconds> attesa(bool acceso, std::optional<Orologio::Istante> ultimo,
                                                Orologio::Istante adesso) {
    using namespace std::chrono;
    if (!acceso) return std::nullopt;
    if (!ultimo || *ultimo > adesso) return milliseconds(0);
    // A check 20 hours ago leaves 4 hours to wait.
    const auto trascorso = duration_cast<milliseconds>(adesso - *ultimo);
    if (trascorso >= intervallo) return milliseconds(0);
    return duration_cast<milliseconds>(intervallo) - trascorso;
}

} // namespace ControlloAggiornamenti
