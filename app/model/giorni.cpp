#include "giorni.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>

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

std::optional<std::string> testo(const Json& j, const char* chiave) {
    auto it = j.find(chiave);
    if (it == j.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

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
        return *Espressione::compila(modello);
    }();
    return e;
}

// Repository roots of folders outside the projects folder, asked of the disk once per folder.
std::mutex bloccoRadici;
std::unordered_map<std::string, std::string> radici;

std::string radiceDi(const std::string& cartella) {
    {
        std::lock_guard<std::mutex> g(bloccoRadici);
        auto it = radici.find(cartella);
        if (it != radici.end()) return it->second;
    }
    std::string r = Controllo::radice(cartella);
    std::lock_guard<std::mutex> g(bloccoRadici);
    if (radici.size() > 100000) radici.clear();
    radici.emplace(cartella, r);
    return r;
}

Orologio::Istante leggiTs(const std::string& ts, bool& ok) {
    auto t = Orologio::leggiInternet(ts, true);
    if (!t) t = Orologio::leggiInternet(ts, false);
    ok = t.has_value();
    return t.value_or(Orologio::Istante{});
}

} // namespace

std::string progetto(const std::optional<std::string>& percorso, bool cartella) {
    if (!percorso || percorso->empty()) return "?";
    // Only an absolute path (or one from the home) says where it is: a relative one is never
    // taken against the app's own working folder.
    std::string p = *percorso;
    if (p[0] == '~' && (p.size() == 1 || p[1] == '/')) p = Percorsi::casaReale() + p.substr(1);
    if (p[0] != '/') return p;
    p = Percorsi::normale(p);
    const std::string& progetti = PercorsiApp::cartellaProgetti();
    if (!progetti.empty() && Testo::iniziaCon(p, progetti + "/")) {
        std::string resto = p.substr(progetti.size() + 1);
        return resto.substr(0, resto.find('/'));
    }
    if (p == "/" || p == progetti) return p;
    return radiceDi(cartella ? p : Percorsi::genitore(p));
}

std::set<std::string> progettiNelTesto(const std::string& testo) {
    std::set<std::string> r;
    for (const auto& c : percorsiProgetto().tutte(testo))
        if (c.gruppi.size() > 1 && c.gruppi[1]) r.insert(*c.gruppi[1]);
    return r;
}

std::optional<Evento> leggiRiga(std::string_view riga, long long id, const Regole& regole) {
    Json j = Json::parse(riga.begin(), riga.end(), nullptr, false);
    if (!j.is_object()) return std::nullopt;
    auto ts = testo(j, "ts");
    if (!ts) return std::nullopt;
    bool ok = false;
    Evento e;
    e.id = id;
    e.data = leggiTs(*ts, ok);
    if (!ok) return std::nullopt;

    if (testo(j, "fonte") == std::optional<std::string>("agente")) {
        if (auto f = j.find("file"); f != j.end() && f->is_array())
            for (const auto& x : *f)
                if (x.is_string()) e.file.push_back(x.get<std::string>());
        e.comando = testo(j, "comando");
        e.cwd = testo(j, "cwd");
        std::set<std::string> diFile;
        for (const auto& f : e.file) diFile.insert(progetto(f));
        const std::set<std::string> diComando = progettiNelTesto(e.comando.value_or(""));
        if (!e.file.empty()) e.progetto = progetto(e.file.front());
        else if (!diComando.empty()) e.progetto = *diComando.begin();
        else e.progetto = progetto(e.cwd, true);
        e.progetti = diFile;
        e.progetti.insert(diComando.begin(), diComando.end());
        e.progetti.insert(e.progetto);
        e.agente = testo(j, "agente").value_or("?");
        e.strumento = testo(j, "strumento");
        e.esito = testo(j, "esito");
        std::vector<std::string> testi{e.comando.value_or("")};
        testi.insert(testi.end(), e.file.begin(), e.file.end());
        e.attenzione = regole.motivi(testi);
        for (auto& m : CartelleProtette::motivi(e.data, e.strumento, e.comando, e.file, e.cwd))
            e.attenzione.push_back(std::move(m));
        return e;
    }

    e.percorso = testo(j, "percorso");
    if (!e.percorso) return std::nullopt;
    if (regole.temporaneo(*e.percorso)) return std::nullopt;
    e.azione = testo(j, "azione").value_or("?");
    if (*e.azione == "rinominato-in") e.azione = "scritto";
    e.progetto = progetto(e.percorso);
    return e;
}

void ordinaPerTempo(std::vector<Evento>& eventi) {
    std::stable_sort(eventi.begin(), eventi.end(), [](const Evento& a, const Evento& b) { return a.data < b.data; });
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
    Registrazione::righeDelFile(Registrazione::fileDelGiornoIn(PercorsiApp::cartellaRegistro(), chiave),
                                [&](std::string_view riga) {
                                    if (auto e = leggiRiga(riga, id, regole)) r.push_back(std::move(*e));
                                    ++id;
                                    return true;
                                });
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
