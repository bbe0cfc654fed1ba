#include "copia_rete.h"

#include <QLocale>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>

#include <simdjson.h>

#include "lingua.h"
#include "percorsi.h"
#include "percorsi_app.h"
#include "rete_sicurezza.h"

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

constexpr std::int64_t massimo64 = std::numeric_limits<std::int64_t>::max();

// A card's declared size as a non-negative count of bytes; nothing for anything else, so a
// hostile card can neither lower the total nor overflow it.
std::optional<std::int64_t> byteDichiarati(const Json& v) {
    if (v.is_number_unsigned()) {
        auto n = v.get<std::uint64_t>();
        return n > static_cast<std::uint64_t>(massimo64) ? massimo64 : static_cast<std::int64_t>(n);
    }
    if (v.is_number_integer()) {
        auto n = v.get<std::int64_t>();
        return n >= 0 ? std::optional<std::int64_t>(n) : std::nullopt;
    }
    if (v.is_number_float()) {
        double d = v.get<double>();
        if (std::isfinite(d) && d >= 0 && d < 9.2e18) return static_cast<std::int64_t>(d);
    }
    return std::nullopt;
}

std::int64_t somma(std::int64_t a, std::int64_t b) { return a > massimo64 - b ? massimo64 : a + b; }

} // namespace

const std::string& cartellaRete() {
    static std::once_flag fatto;
    static std::string valore;
    std::call_once(fatto, [] { valore = Percorsi::rete(); });
    return valore;
}

std::string CopiaRete::nome() const { return Percorsi::ultimo(originale); }

namespace {

// The original's folder, below the projects folder `progetti` when inside it, else in display form.
std::string cartellaSotto(const std::string& originale, const std::string& progetti) {
    std::string c = Percorsi::genitore(originale);
    if (c.size() > progetti.size() + 1 && c.compare(0, progetti.size(), progetti) == 0 && c[progetti.size()] == '/')
        return c.substr(progetti.size() + 1);
    return Percorsi::leggibile(c); // the home as ~, as every path the windows show
}

} // namespace

std::string CopiaRete::cartella() const { return cartellaSotto(originale, PercorsiApp::cartellaProgetti()); }

std::string CopiaRete::spiegazione() const {
    static const struct {
        const char* parola;
        const char* it;
        const char* en;
    } voci[] = {
        {"modifica", "prima che venisse modificato", "before it was modified"},
        {"cancellazione", "prima che venisse cancellato", "before it was deleted"},
        {"spostamento", "prima che venisse spostato", "before it was moved"},
        {"sovrascrittura", "prima che venisse sovrascritto", "before it was overwritten"},
        {"ripristino con Git", "prima che Git annullasse le modifiche", "before Git undid the changes"},
        {"prima del ripristino", "versione salvata prima di un tuo ripristino",
         "version saved before one of your restores"},
    };
    for (const auto& v : voci)
        if (operazione == v.parola) return L(v.it, v.en);
    return L("prima di: ", "before: ") + operazione;
}

std::optional<std::string> CopiaRete::copiaSicura() const {
    if (cartellaScheda.empty() || copia.empty()) return std::nullopt;
    std::string base = Percorsi::normale(cartellaScheda);
    std::string percorso = Percorsi::normale(copia);
    if (percorso == base || !Percorsi::dentro(percorso, base)) return std::nullopt;
    return percorso;
}

namespace {

// A card as the rows need it, over either parser's tree: the same rules for both.
struct VistaJson {
    const Json* v;
    bool oggetto() const { return v->is_object(); }
    std::optional<VistaJson> campo(const char* chiave) const {
        auto i = v->find(chiave);
        if (i == v->end()) return std::nullopt;
        return VistaJson{&*i};
    }
    std::optional<std::string> testo() const {
        if (!v->is_string()) return std::nullopt;
        return v->get<std::string>();
    }
    std::optional<std::int64_t> byte() const { return byteDichiarati(*v); }
    std::optional<long long> intero() const {
        if (!v->is_number_integer()) return std::nullopt;
        return v->get<long long>();
    }
    template <class F>
    bool perOgni(F f) const {
        if (!v->is_array()) return false;
        for (const Json& x : *v) f(VistaJson{&x});
        return true;
    }
};

struct VistaSimd {
    simdjson::dom::element v;
    bool oggetto() const { return v.is_object(); }
    // The last of repeated keys, as the general parser keeps it.
    std::optional<VistaSimd> campo(std::string_view chiave) const {
        std::optional<VistaSimd> r;
        simdjson::dom::object o;
        if (v.get_object().get(o) != simdjson::SUCCESS) return r;
        for (simdjson::dom::key_value_pair kv : o)
            if (kv.key == chiave) r = VistaSimd{kv.value};
        return r;
    }
    std::optional<std::string> testo() const {
        std::string_view t;
        if (v.get_string().get(t) != simdjson::SUCCESS) return std::nullopt;
        return std::string(t);
    }
    std::optional<std::int64_t> byte() const {
        switch (v.type()) {
        case simdjson::dom::element_type::INT64: {
            const std::int64_t n = v.get_int64().value_unsafe();
            return n >= 0 ? std::optional<std::int64_t>(n) : std::nullopt;
        }
        case simdjson::dom::element_type::UINT64: {
            const std::uint64_t n = v.get_uint64().value_unsafe();
            return n > static_cast<std::uint64_t>(massimo64) ? massimo64 : static_cast<std::int64_t>(n);
        }
        case simdjson::dom::element_type::DOUBLE: {
            const double d = v.get_double().value_unsafe();
            if (std::isfinite(d) && d >= 0 && d < 9.2e18) return static_cast<std::int64_t>(d);
            return std::nullopt;
        }
        default: return std::nullopt;
        }
    }
    std::optional<long long> intero() const {
        if (v.type() == simdjson::dom::element_type::INT64) return v.get_int64().value_unsafe();
        if (v.type() == simdjson::dom::element_type::UINT64)
            return static_cast<long long>(v.get_uint64().value_unsafe());
        return std::nullopt;
    }
    template <class F>
    bool perOgni(F f) const {
        simdjson::dom::array a;
        if (v.get_array().get(a) != simdjson::SUCCESS) return false;
        for (simdjson::dom::element x : a) f(VistaSimd{x});
        return true;
    }
};

template <class Vista>
std::string testoO(const Vista& oggetto, const char* chiave, const std::string& altrimenti) {
    auto c = oggetto.campo(chiave);
    auto t = c ? c->testo() : std::nullopt;
    return t ? std::move(*t) : altrimenti;
}

// The rows of one card (its id is the folder it was read from) and its declared space.
template <class Vista>
void aggiungiScheda(LetturaRete& r, const Vista& s, const std::string& scheda, const std::string& rete) {
    if (auto b = s.campo("byte"))
        if (auto n = b->byte()) r.spazio = somma(r.spazio, *n);

    CopiaRete base;
    base.scheda = scheda;
    base.cartellaScheda = rete + "/" + scheda;
    base.agente = testoO(s, "agente", "?");
    // Cards are written without fractions of a second; a stamp with them is not a card's.
    if (auto c = s.campo("ts"))
        if (auto ts = c->testo(); ts && ts->find('.') == std::string::npos)
            if (auto t = Orologio::leggiInternet(*ts, false)) {
                base.data = *t;
                base.datata = true;
            }
    auto copie = s.campo("copie");
    if (!copie) return;
    long long k = 0;
    copie->perOgni([&](const Vista& voce) {
        const long long indice = k++;
        if (!voce.oggetto()) return;
        auto o = voce.campo("originale");
        auto c = voce.campo("copia");
        auto originale = o ? o->testo() : std::nullopt;
        auto copia = c ? c->testo() : std::nullopt;
        if (!originale || !copia) return;
        CopiaRete riga = base;
        riga.indice = indice;
        riga.id = scheda + "#" + std::to_string(indice);
        riga.originale = std::move(*originale);
        riga.copia = base.cartellaScheda + "/" + *copia;
        riga.tipo = testoO(voce, "tipo", "file");
        riga.operazione = testoO(voce, "operazione", "");
        if (auto f = voce.campo("file"))
            if (auto n = f->intero()) riga.quantiFile = *n;
        r.copie.push_back(std::move(riga));
    });
}

QString testoRicerca(const CopiaRete& c, const std::string& progetti) {
    return minuscoloRicerca(q(c.nome() + " " + cartellaSotto(c.originale, progetti)));
}

// The search texts of the rows a part has gained since its last texts.
void aggiungiTesti(LetturaRete& parte, const std::string& progetti) {
    parte.testiRicerca.reserve(parte.copie.size());
    for (std::size_t i = parte.testiRicerca.size(); i < parte.copie.size(); ++i)
        parte.testiRicerca.push_back(testoRicerca(parte.copie[i], progetti));
}

// The parts' rows (each with its search text) as one reading: newest first, the same instant
// in reading order (the parts in turn, each in its order). Only a small key per row is sorted;
// each row then moves once, straight into its place.
LetturaRete concludi(std::vector<LetturaRete>& parti) {
    struct Chiave {
        bool datata;
        Orologio::Istante data;
        std::uint32_t parte, riga;
    };
    std::vector<Chiave> chiavi;
    std::size_t totale = 0;
    for (const LetturaRete& p : parti) totale += p.copie.size();
    chiavi.reserve(totale);
    LetturaRete r;
    for (std::uint32_t k = 0; k < parti.size(); ++k) {
        r.spazio = somma(r.spazio, parti[k].spazio);
        for (std::uint32_t i = 0; i < parti[k].copie.size(); ++i)
            chiavi.push_back({parti[k].copie[i].datata, parti[k].copie[i].data, k, i});
    }
    std::stable_sort(chiavi.begin(), chiavi.end(), [](const Chiave& a, const Chiave& b) {
        if (a.datata != b.datata) return a.datata;
        return a.datata && a.data > b.data;
    });
    r.copie.reserve(totale);
    r.testiRicerca.reserve(totale);
    for (const Chiave& c : chiavi) {
        r.copie.push_back(std::move(parti[c.parte].copie[c.riga]));
        r.testiRicerca.push_back(std::move(parti[c.parte].testiRicerca[c.riga]));
    }
    return r;
}

} // namespace

LetturaRete leggiRete(const std::vector<Json>& schede, const std::string& rete) {
    LetturaRete r;
    for (const Json& s : schede) {
        if (!s.is_object()) continue;
        auto id = s.find("id");
        if (id == s.end() || !id->is_string()) continue;
        aggiungiScheda(r, VistaJson{&s}, id->get<std::string>(), rete);
    }
    aggiungiTesti(r, PercorsiApp::cartellaProgetti());
    std::vector<LetturaRete> parti(1);
    parti[0] = std::move(r);
    return concludi(parti);
}

namespace {

// The cards of ids[da, a): each read and parsed into rows of its own part, in the order given.
void leggiParte(const std::vector<std::string>& id, std::size_t da, std::size_t a, const std::string& rete,
                const std::string& progetti, LetturaRete& parte) {
    // Thousands of cards: simdjson reads each one; a card it does not take (bytes that are not
    // UTF-8, a number out of its range, deep nesting) goes to the general reader, which decides
    // as it does for every other reader of the store. Either way the same rows.
    simdjson::dom::parser parser;
    // No deeper than the general reader takes.
    const bool veloce = parser.allocate(1 << 16, 500) == simdjson::SUCCESS;
    parte.copie.reserve(a - da); // a row per card at least, as a rule
    for (std::size_t i = da; i < a; ++i) {
        auto testo = ReteSicurezza::testoScheda(rete, id[i]);
        if (!testo) continue;
        if (veloce) {
            simdjson::dom::element radice;
            const simdjson::padded_string imbottito(*testo);
            if (parser.parse(imbottito).get(radice) == simdjson::SUCCESS) {
                if (radice.is_object()) aggiungiScheda(parte, VistaSimd{radice}, id[i], rete);
                continue;
            }
        }
        auto j = JSONFile::analizza(*testo);
        if (j && j->is_object()) aggiungiScheda(parte, VistaJson{&*j}, id[i], rete);
    }
    // The search texts too, while the work is spread.
    aggiungiTesti(parte, progetti);
}

} // namespace

LetturaRete leggiRete() {
    const std::string rete = Percorsi::rete();
    const std::string progetti = PercorsiApp::cartellaProgetti();
    const std::vector<std::string> id = ReteSicurezza::idSchede();
    // Opening and parsing ten thousand small files is work for several cores: the cards are cut
    // into consecutive runs, one thread each, and the runs' rows put back together in card order,
    // so the rows come out exactly as one reader in order would give them.
    constexpr std::size_t perFilo = 512;
    const std::size_t fili = std::clamp<std::size_t>(std::min<std::size_t>(std::thread::hardware_concurrency(), 4), 1,
                                                     std::max<std::size_t>(1, id.size() / perFilo));
    std::vector<LetturaRete> parti(fili);
    std::vector<std::exception_ptr> errori(fili);
    std::vector<std::thread> lavoratori;
    auto limite = [&](std::size_t k) { return id.size() * k / fili; };
    auto leggi = [&](std::size_t k) {
        try {
            leggiParte(id, limite(k), limite(k + 1), rete, progetti, parti[k]);
        } catch (...) {
            errori[k] = std::current_exception();
        }
    };
    for (std::size_t k = 1; k < fili; ++k) {
        try {
            lavoratori.emplace_back(leggi, k);
        } catch (const std::system_error&) {
            leggi(k); // no thread to be had: this one reads the run too
        }
    }
    leggi(0);
    for (auto& t : lavoratori) t.join();
    // A run that failed (memory) fails the reading as one reader's failure would.
    for (const auto& e : errori)
        if (e) std::rethrow_exception(e);

    return concludi(parti);
}

QString minuscoloRicerca(const QString& testo) { return testo.toLower(); }

std::vector<int> filtraRete(const std::vector<QString>& testi, const QString& cerca) {
    std::vector<int> r;
    r.reserve(testi.size());
    const QString ago = minuscoloRicerca(cerca);
    for (std::size_t i = 0; i < testi.size(); ++i)
        if (ago.isEmpty() || testi[i].contains(ago)) r.push_back(static_cast<int>(i));
    return r;
}

QString spazioLeggibile(std::int64_t byte) {
    // The text's language decides the unit words and the decimal mark, never the process locale:
    // "37 byte su 5,4 GB", "37 bytes of 5.4 GB". Powers of 1000, one decimal.
    const bool it = Lingua::italiano();
    if (byte < 1000) return QString::number(byte) + (it || byte == 1 ? QStringLiteral(" byte") : QStringLiteral(" bytes"));
    static const char* const unita[] = {"kB", "MB", "GB", "TB", "PB", "EB"};
    double v = static_cast<double>(byte) / 1000;
    std::size_t i = 0;
    // 999 960 bytes are "1.0 MB", not "1000.0 kB".
    while (std::round(v * 10) / 10 >= 1000 && i + 1 < std::size(unita)) {
        v /= 1000;
        ++i;
    }
    QString n = QString::number(v, 'f', 1);
    if (it) n.replace(QLatin1Char('.'), QLatin1Char(','));
    return n + QLatin1Char(' ') + QLatin1String(unita[i]);
}

QString rigaContatore(std::size_t copie, std::int64_t spazio, std::int64_t massimo) {
    return QString::number(static_cast<qulonglong>(copie)) + q(copie == 1 ? L(" copia · ", " copy · ") : L(" copie · ", " copies · ")) +
           spazioLeggibile(spazio) + q(L(" su ", " of ")) + spazioLeggibile(std::max<std::int64_t>(massimo, 0));
}

QDateTime dataDi(const CopiaRete& c) {
    if (!c.datata) return QDateTime(QDate(1, 1, 1), QTime(0, 0), QTimeZone::utc()).toLocalTime();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(c.data.time_since_epoch()).count();
    return QDateTime::fromMSecsSinceEpoch(ms);
}

QString dataRiga(const QDateTime& data) {
    // The two languages' own abbreviated date with the short time: "17 dic 2026, 15:04" and
    // "Dec 17, 2026 at 3:04 PM".
    if (Lingua::italiano()) return QLocale(QStringLiteral("it_IT")).toString(data, QStringLiteral("d MMM yyyy, HH:mm"));
    return QLocale(QStringLiteral("en_US")).toString(data, QStringLiteral("MMM d, yyyy 'at' h:mm AP"));
}

QString dettaglioRiga(const CopiaRete& c) {
    const QString sep = QStringLiteral(" \u00B7 ");
    QString t = dataRiga(dataDi(c)) + sep + q(nomeAgente(c.agente)) + sep + q(c.spiegazione());
    if (c.tipo == "cartella")
        t += sep + QString::number(c.quantiFile) + q(L(" file", c.quantiFile == 1 ? " file" : " files"));
    return t;
}

QString domandaRipristino(const CopiaRete& c, const QString& ora) {
    if (Lingua::italiano()) return QStringLiteral("Riportare «") + q(c.nome()) + QStringLiteral("» alla versione del ") + ora + "?";
    return QStringLiteral("Restore \u201C") + q(c.nome()) + QStringLiteral("\u201D to the version from ") + ora + "?";
}

QString spiegazioneRipristino() {
    // Said before anyone knows whether something stands in the copy's place now (a deleted file
    // leaves nothing to save): a promise only for that case.
    return q(L("Se al suo posto ora c'è qualcosa, Sentora prima lo salva: se cambi idea, lo ritrovi qui in cima "
               "all'elenco e puoi ripristinare quello.",
               "If something is in its place now, Sentora saves it first: if you change your mind, you'll find it "
               "here at the top of the list and can restore that."));
}

QString esitoRiuscito(const CopiaRete& c, const QString& ora, bool salvata) {
    if (Lingua::italiano())
        return QStringLiteral("«") + q(c.nome()) + QStringLiteral("» è tornato alla versione del ") + ora +
               (salvata ? QStringLiteral(". La versione che c'era prima è salvata qui sotto.") : QStringLiteral("."));
    return QStringLiteral("\u201C") + q(c.nome()) + QStringLiteral("\u201D is back to the version from ") + ora +
           (salvata ? QStringLiteral(". The version that was there before is saved below.") : QStringLiteral("."));
}

QString testoDoveStaLaCopia(const std::string& copia) {
    const std::string dove = Percorsi::leggibile(copia);
    return q(L("La copia è in " + dove + " (il percorso è negli appunti).",
               "The copy is at " + dove + " (the path is on the clipboard)."));
}

QString esitoFallito(const std::optional<std::string>& errore) {
    const std::string prefisso = L("Ripristino non riuscito: ", "Restore failed: ");
    if (!errore) return q(prefisso + L("errore sconosciuto", "unknown error"));
    // The core's sentence starts with the same words; said once is enough.
    std::string e = *errore;
    for (const char* suo : {"ripristino non riuscito: ", "restore failed: "}) {
        std::string s = suo;
        if (e.size() > s.size() && e.compare(0, s.size(), s) == 0) {
            e = e.substr(s.size());
            break;
        }
    }
    return q(prefisso + e);
}

std::string rigaDiario(const CopiaRete& c, bool ok, const std::optional<std::string>& errore) {
    return "rete: ripristino " + c.scheda + " #" + std::to_string(c.indice) + " → " +
           (ok ? std::string("ok") : errore ? *errore : std::string("errore"));
}

QString testoVuoto(bool storeVuoto) {
    if (storeVuoto)
        return q(L("Ancora nessuna copia: appena un'AI tocca un file, la trovi qui.",
                   "No copies yet: as soon as an AI touches a file, you'll find it here."));
    return q(L("Nessun file con questo nome.", "No file with this name."));
}

RispostaRipristino leggiRisposta(const std::string& uscita) {
    RispostaRipristino r;
    auto v = JSONFile::analizza(uscita);
    if (!v || !v->is_object()) return r;
    auto ok = v->find("ok");
    r.ok = ok != v->end() && ok->is_boolean() && ok->get<bool>();
    auto e = v->find("errore");
    if (e != v->end() && e->is_string()) r.errore = e->get<std::string>();
    // The card the restore saved first; null when nothing stood in the way.
    if (auto c = v->find("salvataggio"); c != v->end() && c->is_string() && !c->get<std::string>().empty())
        r.salvataggio = c->get<std::string>();
    if (auto s = v->find("saltati"); s != v->end() && s->is_array())
        for (const auto& p : *s)
            if (p.is_string()) r.saltati.push_back(p.get<std::string>());
    return r;
}

QString esitoSaltati(const std::vector<std::string>& saltati) {
    if (saltati.empty()) return {};
    const size_t mostrati = 5;
    std::vector<std::string> nomi;
    for (size_t i = 0; i < saltati.size() && i < mostrati; ++i) nomi.push_back(Percorsi::leggibile(saltati[i]));
    std::string elenco;
    for (const std::string& n : nomi) elenco += (elenco.empty() ? "" : ", ") + n;
    if (saltati.size() > mostrati)
        elenco += L(" e altri ", " and ") + std::to_string(saltati.size() - mostrati) + L("", " more");
    return q(L("Non sono tornati, perché la copia non li conteneva (collegamenti o file esclusi): ",
               "Not put back, as the copy did not hold them (links or files left out): ") +
             elenco + ".");
}
