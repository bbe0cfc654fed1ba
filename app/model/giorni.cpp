#include "giorni.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <unordered_map>

#include <simdjson.h>

#include "cartelle_protette.h"
#include "correlazione.h"
#include "file.h"
#include "json_file.h"
#include "percorsi.h"
#include "percorsi_app.h"
#include "registrazione.h"
#include "rischio.h"
#include "testo.h"

namespace {

// A regular-expression literal of a path.
std::string letterale(const std::string& s) {
    std::string r;
    for (char c : s) {
        if (std::string_view("\\^$.|?*+()[]{}/").find(c) != std::string_view::npos) r += '\\';
        r += c;
    }
    return r;
}

const Espressione& percorsiProgetto() {
    static const Espressione e = [] {
        // The home written as agents write it, and the projects folder itself (which follows
        // SENTORA_CARTELLA_PROGETTI); the name stops at what ends a shell word.
        std::string prefissi = "~|\\$HOME|\\$\\{HOME\\}|/Users/[^/\\s\"']+";
        const std::string casa = Percorsi::casaReale();
        if (casa.size() > 1) prefissi += "|" + letterale(casa);
        const std::string utente = Percorsi::casa();
        if (utente.size() > 1 && utente != casa) prefissi += "|" + letterale(utente);
        std::string modello = "(?:(?:" + prefissi + ")/Projects/";
        const std::string progetti = PercorsiApp::cartellaProgetti();
        if (progetti.size() > 1) modello += "|" + letterale(progetti) + "/";
        modello += ")([^/\\s\"';|&)]+)";
        return *Espressione::compila(modello, {.jit = true});
    }();
    return e;
}

// A project outside the projects folder asks the disk for its repository root: each folder's
// root is worked out once. The day reader may run on a worker, hence the lock.
std::mutex bloccoRadici;
std::unordered_map<std::string, std::string> radiciCalcolate;

std::string progettoNuovo(const std::string& percorso, bool cartella);

// The stamp every writer of the log produces, "2026-05-04T10:00:00.123+02:00" (or "Z", or no
// fraction), read without the general parser; anything else goes to the core's reader.
std::optional<Orologio::Istante> leggiTsComune(std::string_view t) {
    auto cifre = [&](size_t da, size_t n, int& v) {
        v = 0;
        for (size_t i = da; i < da + n; ++i) {
            if (i >= t.size() || t[i] < '0' || t[i] > '9') return false;
            v = v * 10 + (t[i] - '0');
        }
        return true;
    };
    int a, me, g, h, mi, se, ms = 0;
    if (t.size() < 20 || !cifre(0, 4, a) || t[4] != '-' || !cifre(5, 2, me) || t[7] != '-' || !cifre(8, 2, g) ||
        t[10] != 'T' || !cifre(11, 2, h) || t[13] != ':' || !cifre(14, 2, mi) || t[16] != ':' || !cifre(17, 2, se))
        return std::nullopt;
    size_t i = 19;
    if (t[i] == '.') {
        if (!cifre(20, 3, ms)) return std::nullopt;
        i = 23;
    }
    int scarto = 0;
    if (i + 1 == t.size() && t[i] == 'Z') {
    } else if (i + 6 == t.size() && (t[i] == '+' || t[i] == '-') && t[i + 3] == ':') {
        int oh, om;
        if (!cifre(i + 1, 2, oh) || !cifre(i + 4, 2, om) || oh > 23 || om > 59) return std::nullopt;
        scarto = (oh * 60 + om) * (t[i] == '-' ? -1 : 1);
    } else {
        return std::nullopt;
    }
    static const int giorni[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (me < 1 || me > 12 || g < 1 || g > giorni[me - 1] || h > 23 || mi > 59 || se > 59) return std::nullopt;
    const bool bisestile = (a % 4 == 0 && a % 100 != 0) || a % 400 == 0;
    if (me == 2 && g == 29 && !bisestile) return std::nullopt;
    const std::chrono::year_month_day data{std::chrono::year(a), std::chrono::month(static_cast<unsigned>(me)),
                                           std::chrono::day(static_cast<unsigned>(g))};
    const auto giorno = std::chrono::sys_days(data);
    return Orologio::Istante(giorno) + std::chrono::hours(h) + std::chrono::minutes(mi - scarto) +
           std::chrono::seconds(se) + std::chrono::milliseconds(ms);
}

Orologio::Istante leggiTs(std::string_view vista, bool& ok) {
    if (auto t = leggiTsComune(vista)) {
        ok = true;
        return *t;
    }
    const std::string ts(vista);
    auto t = Orologio::leggiInternet(ts, true);
    if (!t) t = Orologio::leggiInternet(ts, false);
    ok = t.has_value();
    return t.value_or(Orologio::Istante{});
}

} // namespace

std::string progetto(const std::optional<std::string>& percorso, bool cartella) {
    if (!percorso || percorso->empty()) return "?";
    return progettoNuovo(*percorso, cartella);
}

namespace {

std::string progettoNuovo(const std::string& percorso, bool cartella) {
    // Only an absolute path (or one from the home) says where it is: a relative one is never
    // taken against the app's own working folder.
    std::string p = percorso;
    if (p[0] == '~') p = Percorsi::espandiTilde(p, Percorsi::casaReale());
    if (p[0] != '/') return p;
    // Paths in the log are already in normal form nearly always; only the others pay for it.
    if (p.size() > 1 && (p.back() == '/' || p.find("//") != std::string::npos || p.find("/./") != std::string::npos ||
                         p.find("/../") != std::string::npos || Testo::finisceCon(p, "/.") || Testo::finisceCon(p, "/..")))
        p = Percorsi::normale(p);
    const std::string& cartellaProgetti = PercorsiApp::cartellaProgetti();
    if (!cartellaProgetti.empty() && p.size() > cartellaProgetti.size() &&
        p.compare(0, cartellaProgetti.size(), cartellaProgetti) == 0 && p[cartellaProgetti.size()] == '/') {
        const std::string_view resto = std::string_view(p).substr(cartellaProgetti.size() + 1);
        return std::string(resto.substr(0, resto.find('/')));
    }
    if (p == "/" || p == cartellaProgetti) return p;
    std::string dove = cartella ? p : Percorsi::genitore(p);
    {
        std::lock_guard<std::mutex> g(bloccoRadici);
        auto it = radiciCalcolate.find(dove);
        if (it != radiciCalcolate.end()) return it->second;
    }
    std::string r = Controllo::radice(dove);
    std::lock_guard<std::mutex> g(bloccoRadici);
    if (radiciCalcolate.size() > 20000) radiciCalcolate.clear();
    radiciCalcolate.emplace(std::move(dove), r);
    return r;
}

} // namespace

std::set<std::string> progettiNelTesto(const std::string& testo) {
    std::set<std::string> r;
    for (const auto& c : percorsiProgetto().tutte(testo))
        if (c.gruppi.size() > 1 && c.gruppi[1]) r.insert(*c.gruppi[1]);
    return r;
}

namespace {

// The keys of a line as parts of the text they were read from: what leggiRiga works on.
struct VistaRiga {
    bool oggetto = false;
    std::optional<std::string_view> ts, fonte, agente, strumento, comando, cwd, esito, azione, percorso;
    std::vector<std::string_view> file;
};

// The field of a key the app reads as text, in either form of a line's keys; nothing for
// "file" and for keys it does not read.
template <class Riga>
auto campoDi(Riga& c, std::string_view chiave) -> decltype(&c.ts) {
    // Every key of every line comes here: told apart by length first, then compared at a
    // length the compiler knows.
    auto uguale = [&]<size_t N>(const char(&nome)[N]) { return std::memcmp(chiave.data(), nome, N - 1) == 0; };
    switch (chiave.size()) {
    case 2: return uguale("ts") ? &c.ts : nullptr;
    case 3: return uguale("cwd") ? &c.cwd : nullptr;
    case 5: return uguale("fonte") ? &c.fonte : uguale("esito") ? &c.esito : nullptr;
    case 6: return uguale("agente") ? &c.agente : uguale("azione") ? &c.azione : nullptr;
    case 7: return uguale("comando") ? &c.comando : nullptr;
    case 8: return uguale("percorso") ? &c.percorso : nullptr;
    case 9: return uguale("strumento") ? &c.strumento : nullptr;
    default: return nullptr;
    }
}

// The keys by simdjson: the whole line checked, then only the keys the app reads looked at.
// False when it does not take the line (a number out of its range, nesting beyond its depth,
// no object...): then the general parser decides. The parts stay valid until the next line
// this thread reads.
bool vistaVeloce(std::string_view riga, VistaRiga& c) {
    thread_local simdjson::dom::parser parser;
    thread_local std::string copia;
    if (copia.capacity() < riga.size() + simdjson::SIMDJSON_PADDING) copia.reserve(riga.size() + simdjson::SIMDJSON_PADDING);
    copia.assign(riga);
    simdjson::dom::element radice;
    if (parser.parse(copia.data(), riga.size(), false).get(radice) != simdjson::SUCCESS) return false;
    // Anything but an object is no line of ours, and rare: the general parser says what it is.
    simdjson::dom::object oggetto;
    if (radice.get_object().get(oggetto) != simdjson::SUCCESS) return false;
    c.oggetto = true;
    for (simdjson::dom::key_value_pair kv : oggetto) {
        std::string_view testo;
        const bool eTesto = kv.value.get_string().get(testo) == simdjson::SUCCESS;
        if (auto* campo = campoDi(c, kv.key)) {
            if (eTesto) *campo = testo;
            else campo->reset();
        } else if (kv.key == "file") {
            // A list of texts only; anything else is no list of paths.
            c.file.clear();
            simdjson::dom::array lista;
            if (kv.value.get_array().get(lista) != simdjson::SUCCESS) continue;
            for (simdjson::dom::element voce : lista) {
                if (voce.get_string().get(testo) != simdjson::SUCCESS) {
                    c.file.clear();
                    break;
                }
                c.file.push_back(testo);
            }
        }
    }
    return true;
}

// Every key the app reads as text, in both forms of a line's keys, pair by pair: one list for
// the two conversions below.
template <class A, class B, class F>
void ogniTesto(A& a, B& b, F f) {
    f(a.ts, b.ts);
    f(a.fonte, b.fonte);
    f(a.agente, b.agente);
    f(a.strumento, b.strumento);
    f(a.comando, b.comando);
    f(a.cwd, b.cwd);
    f(a.esito, b.esito);
    f(a.azione, b.azione);
    f(a.percorso, b.percorso);
}

std::optional<CampiRiga> campiVeloci(std::string_view riga) {
    VistaRiga v;
    if (!vistaVeloce(riga, v)) return std::nullopt;
    CampiRiga c;
    c.oggetto = v.oggetto;
    ogniTesto(c, v, [](std::optional<std::string>& a, const std::optional<std::string_view>& b) {
        if (b) a.emplace(*b);
    });
    c.file.assign(v.file.begin(), v.file.end());
    return c;
}

VistaRiga vistaDi(const CampiRiga& c) {
    VistaRiga v;
    v.oggetto = c.oggetto;
    ogniTesto(c, v, [](const std::optional<std::string>& a, std::optional<std::string_view>& b) {
        if (a) b = std::string_view(*a);
    });
    v.file.assign(c.file.begin(), c.file.end());
    return v;
}

// The keys of a line the app reads, taken straight from the parser's events: no tree of the
// whole line is built. A key that is not a text leaves its field empty; the last of repeated
// keys wins.
class SaxRiga : public nlohmann::json_sax<Json>, public CampiRiga {
public:

    bool null() override { return scalare(); }
    bool boolean(bool) override { return scalare(); }
    bool number_integer(number_integer_t) override { return scalare(); }
    bool number_unsigned(number_unsigned_t) override { return scalare(); }
    bool number_float(number_float_t, const string_t&) override { return scalare(); }
    bool binary(binary_t&) override { return scalare(); }
    bool string(string_t& v) override {
        if (profondita_ == 1) {
            if (auto* c = campo()) *c = std::move(v);
            else if (chiave_ == "file") file.clear();
        } else if (profondita_ == 2 && inFile_) {
            file.push_back(std::move(v));
        }
        return true;
    }
    bool start_object(std::size_t) override {
        if (profondita_ == 0) oggetto = true;
        else aperto();
        ++profondita_;
        return true;
    }
    bool end_object() override {
        --profondita_;
        return true;
    }
    bool start_array(std::size_t) override {
        if (profondita_ == 0) return false; // a list is no line of ours
        if (profondita_ == 1 && chiave_ == "file") {
            file.clear();
            inFile_ = true;
            fileValido_ = true;
        } else {
            aperto();
        }
        ++profondita_;
        return true;
    }
    bool end_array() override {
        --profondita_;
        if (profondita_ == 1 && inFile_) {
            inFile_ = false;
            if (!fileValido_) file.clear(); // a list with anything but texts is no list of paths
        }
        return true;
    }
    bool key(string_t& k) override {
        if (profondita_ == 1) chiave_ = std::move(k);
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    std::optional<std::string>* campo() { return campoDi(*this, chiave_); }
    // A value that is not a text: its key reads as absent.
    bool scalare() {
        if (profondita_ == 1) {
            if (auto* c = campo()) c->reset();
            else if (chiave_ == "file") file.clear();
        } else if (profondita_ == 2 && inFile_) {
            fileValido_ = false;
        }
        return true;
    }
    // An object or list as a value.
    void aperto() {
        if (profondita_ == 1) {
            if (auto* c = campo()) c->reset();
            else if (chiave_ == "file") file.clear();
        } else if (profondita_ == 2 && inFile_) {
            fileValido_ = false;
        }
    }

    int profondita_ = 0;
    std::string chiave_;
    bool inFile_ = false, fileValido_ = true;
};

} // namespace

std::optional<CampiRiga> campiRiga(std::string_view riga, LettoreRiga lettore) {
    if (lettore == LettoreRiga::veloce)
        if (auto c = campiVeloci(riga)) return c;
    SaxRiga sax;
    if (!Json::sax_parse(riga.begin(), riga.end(), &sax)) return std::nullopt;
    return static_cast<CampiRiga&&>(std::move(sax));
}

std::size_t MemoriaLettura::HashChiave::operator()(const Chiave& k) const noexcept {
    std::size_t h = k.protetto;
    for (const void* p : {k.strumento.chiave(), k.comando.chiave(), k.cwd.chiave(), k.file.chiave()})
        h ^= std::hash<const void*>{}(p) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h;
}

namespace {

Nome nomeDi(const std::optional<std::string_view>& s) { return s ? Nome(*s) : Nome(); }

// The project of a file event's path, as progetto() says it: a path in normal form under the
// projects folder (nearly every line) without a copy, anything else the long way.
Parola progettoDiFile(std::string_view p) {
    const std::string& radice = PercorsiApp::cartellaProgetti();
    if (!radice.empty() && p.size() > radice.size() + 1 && p.compare(0, radice.size(), radice) == 0 &&
        p[radice.size()] == '/') {
        const std::string_view resto = p.substr(radice.size() + 1);
        // Normal form: no empty, "." or ".." part and no slash at the end (one walk over the slashes).
        bool normale = p.back() != '/';
        for (size_t i = p.find('/'); normale && i != std::string_view::npos; i = p.find('/', i + 1)) {
            const std::string_view dopo = p.substr(i + 1);
            // not empty, not "." or "..", whether last or followed by a slash
            normale = !dopo.empty() && dopo[0] != '/' &&
                      !(dopo[0] == '.' && (dopo.size() == 1 || dopo[1] == '/' ||
                                           (dopo[1] == '.' && (dopo.size() == 2 || dopo[2] == '/'))));
        }
        if (normale) return Parola(resto.substr(0, resto.find('/')));
    }
    return Parola(progetto(std::string(p)));
}

} // namespace

std::optional<Evento> leggiRiga(std::string_view riga, long long id, const Regole& regole, MemoriaLettura* memoria) {
    // The texts are taken from the line as parts of it and pooled once (nomi.h): no copy of a
    // field is made for an event that already shares its text with another.
    VistaRiga c;
    std::optional<CampiRiga> generale;
    if (!vistaVeloce(riga, c)) {
        generale = campiRiga(riga, LettoreRiga::generale);
        if (!generale) return std::nullopt;
        c = vistaDi(*generale);
    }
    if (!c.oggetto) return std::nullopt;
    if (!c.ts) return std::nullopt;
    bool ok = false;
    Evento e;
    e.id = id;
    e.data = leggiTs(*c.ts, ok);
    if (!ok) return std::nullopt;

    if (c.fonte == std::string_view("agente")) {
        if (!c.file.empty()) e.file = Lista(c.file);
        e.comando = nomeDi(c.comando);
        e.cwd = nomeDi(c.cwd);
        e.agente = c.agente ? Nome(*c.agente) : Nome("?");
        e.strumento = nomeDi(c.strumento);
        e.esito = nomeDi(c.esito);
        // What follows depends only on the action, and a day repeats its actions: worked out
        // once per reading. Protection that had not started yet gives no folder reasons.
        const bool protetto = e.data >= CartelleProtette::dalInCache();
        std::optional<MemoriaLettura::Chiave> chiave;
        if (memoria) {
            chiave = MemoriaLettura::Chiave{protetto, e.strumento, e.comando, e.cwd, e.file};
            auto it = memoria->azioni.find(*chiave);
            if (it != memoria->azioni.end()) {
                e.progetto = it->second.progetto;
                e.progetti = it->second.progetti;
                e.attenzione = it->second.attenzione;
                return e;
            }
        }
        const std::optional<std::string> comando = e.comando, cwd = e.cwd, strumento = e.strumento;
        const std::vector<std::string>& file = e.file;
        std::set<std::string> diFile;
        for (const auto& f : file) diFile.insert(progetto(f));
        const std::set<std::string> diComando = progettiNelTesto(comando.value_or(""));
        std::string proprio;
        if (!file.empty()) proprio = progetto(file.front());
        else if (!diComando.empty()) proprio = *diComando.begin();
        else proprio = progetto(cwd, true);
        std::set<std::string> progetti = diFile;
        progetti.insert(diComando.begin(), diComando.end());
        progetti.insert(proprio);
        e.progetto = Parola(proprio);
        e.progetti = Insieme(progetti);
        std::vector<std::string> testi{comando.value_or("")};
        testi.insert(testi.end(), file.begin(), file.end());
        std::vector<std::string> attenzione = regole.motivi(testi);
        if (protetto)
            for (auto& m : CartelleProtette::motivi(e.data, strumento, comando, file, cwd))
                attenzione.push_back(std::move(m));
        e.attenzione = Lista(attenzione);
        if (memoria) {
            if (memoria->azioni.size() > 50000) memoria->azioni.clear();
            memoria->azioni.emplace(std::move(*chiave), MemoriaLettura::Azione{e.progetto, e.progetti, e.attenzione});
        }
        return e;
    }

    if (!c.percorso) return std::nullopt;
    e.percorso = Nome(*c.percorso);
    if (regole.temporaneo(*e.percorso)) return std::nullopt;
    if (!c.azione) e.azione = Nome("?");
    else if (*c.azione == "rinominato-in") e.azione = Nome("scritto");
    else e.azione = Nome(*c.azione);
    e.progetto = progettoDiFile(*c.percorso);
    return e;
}

void ordinaPerTempo(std::vector<Evento>& eventi) {
    auto prima = [](const Evento& a, const Evento& b) { return a.data < b.data; };
    // A day file is almost always in time order already; otherwise sort positions, then move
    // each event once rather than at every step of the merge.
    if (std::is_sorted(eventi.begin(), eventi.end(), prima)) return;
    std::vector<std::pair<Orologio::Istante, size_t>> ordine(eventi.size());
    for (size_t i = 0; i < eventi.size(); ++i) ordine[i] = {eventi[i].data, i};
    std::stable_sort(ordine.begin(), ordine.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Evento> r;
    r.reserve(eventi.size());
    for (const auto& [t, i] : ordine) r.push_back(std::move(eventi[i]));
    eventi = std::move(r);
}

void correla(std::vector<Evento>& eventi, const std::vector<size_t>& indici, const Regole& regole) {
    attribuisci(eventi, indici, regole.finestra);
    collegaDecisioni(eventi, indici);
    segnaSostituzioni(eventi, indici);
}

std::vector<Evento> caricaGiorno(const std::string& chiave, const Regole& regole) {
    std::vector<Evento> r;
    // A key names a file in the log folder, never a path elsewhere.
    if (chiave.empty() || chiave == "." || chiave == ".." || chiave.find('/') != std::string::npos ||
        chiave.find('\0') != std::string::npos)
        return r;
    long long id = 0;
    MemoriaLettura memoria;
    const std::string file = Registrazione::fileDelGiornoIn(PercorsiApp::cartellaRegistro(), chiave);
    {
        // Room for every line (about 190 bytes each): the list is never moved while it grows.
        std::error_code ec;
        const auto dimensione = std::filesystem::file_size(file, ec);
        if (!ec) r.reserve(static_cast<size_t>(std::min<uintmax_t>(dimensione / 150, 2000000)));
    }
    {
        Percorsi::Passata passata; // the disk and the settings as they are when the reading begins
        Registrazione::righeDelFile(file, [&](std::string_view riga) {
            if (auto e = leggiRiga(riga, id, regole, &memoria)) r.push_back(std::move(*e));
            ++id;
            return true;
        });
    }
    ordinaPerTempo(r);
    std::vector<size_t> tutti(r.size());
    for (size_t i = 0; i < r.size(); ++i) tutti[i] = i;
    correla(r, tutti, regole);
    return r;
}

std::vector<std::string> giorniDisponibili() { return giorniDisponibili(PercorsiApp::cartellaRegistro()); }

std::vector<std::string> giorniDisponibili(const std::string& cartella) {
    std::vector<std::string> r;
    for (const auto& nome : File::nomi(cartella))
        if (nome.size() > 6 && Testo::finisceCon(nome, ".jsonl")) r.push_back(nome.substr(0, nome.size() - 6));
    std::sort(r.rbegin(), r.rend());
    return r;
}

std::string giornoDi(Orologio::Istante quando) { return Registrazione::chiaveGiorno(quando); }
