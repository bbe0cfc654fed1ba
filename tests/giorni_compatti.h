#pragma once
// Days for the equality test of the log model: random days made from a seed (agent lines, file
// lines, bursts of deletions, replacements, allowed actions, junk, lines out of order, a cut last
// line) and what the model makes of them, written out whole: every field of every event, the
// folded list, the counts, what the live model hands on pass after pass across midnight. The
// temporary home is written "~H" and the folder outside it "/tmp/zzz", so texts from different
// folders compare. The expected texts
// in tests/fixtures/giorni_compatti/ were written by the model as it stood before its events
// became compact; the test holds today's model to them.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "correlazione.h"
#include "evento.h"
#include "giorni.h"
#include "orologio.h"
#include "orologio_app.h"
#include "registrazione.h"
#include "registro.h"

namespace GiorniCompatti {

using namespace std::chrono;

inline std::string sostituisci(std::string s, const std::string& da, const std::string& a) {
    if (da.empty()) return s;
    for (size_t i = s.find(da); i != std::string::npos; i = s.find(da, i + a.size())) s.replace(i, da.size(), a);
    return s;
}

template <class O>
std::string opz(const O& o) {
    if (!o) return "-";
    return "'" + std::string(*o) + "'";
}

template <class L>
std::string lista(const L& l) {
    std::string r = "[";
    for (const auto& s : l) r += "'" + std::string(s) + "'";
    return r + "]";
}

inline std::string descrivi(const Evento& e) {
    const auto decisione = e.decisione();
    return std::to_string(e.id) + " t=" + std::to_string(duration_cast<milliseconds>(e.data.time_since_epoch()).count()) +
           " ag=" + opz(e.agente) + " st=" + opz(e.strumento) + " co=" + opz(e.comando) + " fi=" + lista(e.file) +
           " cwd=" + opz(e.cwd) + " es=" + opz(e.esito) + " az=" + opz(e.azione) + " pe=" + opz(e.percorso) +
           " pr='" + std::string(e.progetto) + "' prs=" + lista(e.progetti) + " at=" + lista(e.attenzione) +
           " attr=" + opz(e.attribuito) + " c=" + std::to_string(e.certo) + std::to_string(e.consentitaPrima) +
           std::to_string(e.sostituito) + " q=" + std::to_string(e.quanti) + " cc=" + opz(e.cartellaComune) +
           " | " + e.chi() + " | " + e.cosa() + " | " + e.dettaglio() + " | " + e.dettaglioBreve() + " | " +
           opz(decisione) + " g=" + std::to_string(e.daGuardare()) + std::to_string(e.giaDecisa()) +
           std::to_string(e.eliminazione()) + "\n";
}

inline std::string descrivi(const std::vector<Evento>& v, const std::string& titolo) {
    std::string r = "== " + titolo + " (" + std::to_string(v.size()) + ")\n";
    for (const Evento& e : v) r += descrivi(e);
    return r;
}

// A folder outside the home, beside it: its own repository, so what lies above the test's
// temporary folder never changes its project, and it sorts after the home as the expected
// texts were written.
inline std::string fuoriCasa(const std::string& casa) {
    return std::filesystem::path(casa).parent_path().string() + "/zzz";
}

// A random day's lines around `inizio`, `quante` of them; the last may be cut when `tronca`.
struct Generatore {
    std::mt19937 g;
    std::string casa;
    Orologio::Istante t;
    std::string fuori = fuoriCasa(casa);

    int n(int k) { return static_cast<int>(g() % static_cast<unsigned>(k)); }
    template <size_t N>
    const char* uno(const char* const (&v)[N]) { return v[n(static_cast<int>(N))]; }

    std::string percorso() {
        static const char* const cartelle[] = {"/Projects/alfa/src", "/Projects/alfa/src/sub", "/Projects/beta",
                                               "/Projects/beta/lib/x", "/Documents", "/.ssh", "/altrove/repo/dir",
                                               "/Projects/gamma/build"};
        static const char* const nomi[] = {"a.ts", "b.ts", "c.txt", "d.md", "id_rsa", "e.swp", "f~", ".g.tmp", "h"};
        if (n(40) == 0) return fuori + "/" + uno(nomi);
        if (n(40) == 0) return "relativo/" + std::string(uno(nomi));
        return casa + uno(cartelle) + "/" + uno(nomi);
    }
    std::string stamp() {
        // Mostly forward, now and then a line logged late; three forms of the stamp.
        const int passo = n(10) == 0 ? -n(20000) : n(3000);
        t += milliseconds(passo);
        const int forma = n(10);
        if (forma == 0) return Orologio::iso(t, false);
        if (forma == 1) {
            const auto s = Orologio::iso(t + hours(2), true);
            return s.substr(0, s.size() - 1) + "+02:00";
        }
        return Orologio::iso(t, true);
    }
    std::string testo(const std::string& s) {
        std::string r;
        for (char c : s) {
            if (c == '"' || c == '\\') r += '\\';
            r += c;
        }
        return r;
    }
    std::string agente() {
        static const char* const agenti[] = {"claude", "codex", "cursor", "gemini", "claude"};
        static const char* const strumenti[] = {"Bash", "Edit", "Write", "Read", "Bash"};
        static const char* const esiti[] = {"ok", "ok", "ok", "consentito", "bloccato", "bloccato-senza-risposta", "errore"};
        const char* const comandi[] = {"git status", "rm -rf build", "rm -rf ~/Projects/alfa/src",
                                       "cat ~/.ssh/id_rsa", "git push --force origin main",
                                       "ls $HOME/Projects/beta && ls ~/Projects/gamma", "npm test", "è più — ünï"};
        std::string r = "{\"ts\":\"" + stamp() + "\",\"fonte\":\"agente\"";
        if (n(15) == 0) {
            r += ",\"agente\":\"sentora\",\"strumento\":\"Rete di sicurezza\",\"comando\":\"ripristino di a1b2\"";
            return r + ",\"esito\":\"ok\"}";
        }
        if (n(12) != 0) r += ",\"agente\":\"" + std::string(uno(agenti)) + "\"";
        if (n(10) != 0) r += ",\"strumento\":\"" + std::string(uno(strumenti)) + "\"";
        const int tipo = n(3);
        if (tipo == 0) r += ",\"comando\":\"" + testo(uno(comandi)) + "\"";
        if (tipo == 1 || n(8) == 0) {
            r += ",\"file\":[";
            const int k = n(4);
            for (int i = 0; i < k; ++i) r += (i ? ",\"" : "\"") + testo(percorso()) + "\"";
            r += "]";
        }
        if (n(30) == 0) r += ",\"file\":\"non una lista\"";
        if (n(8) != 0) r += ",\"cwd\":\"" + casa + (n(2) ? "/Projects/alfa" : "/altrove/repo") + "\"";
        if (n(10) != 0) r += ",\"esito\":\"" + std::string(uno(esiti)) + "\"";
        if (n(25) == 0) r += ",\"esito\":3";
        return r + ",\"sessione\":\"s\"}";
    }
    std::string file() {
        static const char* const azioni[] = {"eliminato", "eliminato", "eliminato", "creato", "modificato",
                                             "rinominato-da", "rinominato-in", "scritto", "strano"};
        std::string r = "{\"ts\":\"" + stamp() + "\",\"fonte\":\"file\"";
        if (n(15) != 0) r += ",\"azione\":\"" + std::string(uno(azioni)) + "\"";
        if (n(30) != 0) r += ",\"percorso\":\"" + testo(percorso()) + "\"";
        return r + ",\"cartella\":false}";
    }
    std::string riga() {
        const int k = n(60);
        if (k == 0) return "non è json";
        if (k == 1) return "[1,2,3]";
        if (k == 2) return "{\"ts\":12,\"fonte\":\"file\",\"percorso\":\"/x\"}";
        if (k == 3) return "{\"ts\":\"ieri\",\"fonte\":\"file\",\"percorso\":\"/x\"}";
        if (k < 25) return agente();
        if (k < 35) {
            // A burst of deletions in one folder.
            std::string r;
            const std::string cartella = casa + (n(2) ? "/Projects/alfa/src" : "/Projects/beta/lib/x");
            const int quante = 2 + n(6);
            for (int i = 0; i < quante; ++i) {
                if (i) r += "\n";
                r += "{\"ts\":\"" + stamp() + "\",\"fonte\":\"file\",\"azione\":\"eliminato\",\"percorso\":\"" +
                     cartella + (n(3) == 0 ? "/sotto/" : "/") + "f" + std::to_string(n(9)) + ".ts\"}";
            }
            return r;
        }
        return file();
    }
    std::string righe(int quante, bool tronca) {
        std::string r;
        for (int i = 0; i < quante; ++i) r += riga() + "\n";
        if (tronca) r += "{\"ts\":\"" + stamp() + "\",\"fonte\":\"file\",\"azione\":\"elimi";
        return r;
    }
};

// The home's folders: three projects and a repository outside them, a repository beside the
// home, protection started before
// the days. Set SENTORA_CASA=<casa>, SENTORA_DATI=<casa>/dati, SENTORA_LINGUA=it, TZ=UTC and
// SENTORA_REGOLE to the shipped rules before the first use of the model.
inline void preparaCasa(const std::string& casa) {
    std::filesystem::create_directories(fuoriCasa(casa) + "/.git");
    for (const char* c : {"/dati/registro", "/Projects/alfa/.git", "/Projects/beta/.git", "/Projects/gamma/.git",
                          "/altrove/repo/.git", "/altrove/repo/dir", "/Documents", "/.ssh"})
        std::filesystem::create_directories(casa + c);
    std::FILE* f = std::fopen((casa + "/dati/cartelle-protette.json").c_str(), "w");
    std::fputs("{\"dal\":1777000000,\"spente\":[],\"aggiunte\":[]}", f);
    std::fclose(f);
}

inline std::string conti(Registro& r, const std::string& casa) {
    std::string s = "eventi=" + std::to_string(r.eventi().size()) + " voci=" + std::to_string(r.quantiDaGuardare()) +
                    " nuovi=" + std::to_string(r.daGuardareNuovi()) + " eliminati=" + std::to_string(r.eliminati()) +
                    " azioni=" + std::to_string(r.azioniAgenti()) + " giorno=" + r.giorno() + " attesa=[";
    for (long long id : r.eliminazioniInAttesa()) s += std::to_string(id) + ",";
    s += "] ultime=[";
    for (const Evento& e : r.ultimeAzioni()) s += std::to_string(e.id) + ",";
    s += "]";
    for (const char* a : {"claude", "codex", "gemini"}) {
        const auto u = r.ultimaAzione(a);
        s += std::string(" ") + a + "=" + (u ? std::to_string(duration_cast<milliseconds>(u->time_since_epoch()).count()) : "-");
    }
    (void)casa;
    return s + "\n";
}

// A whole day from a seed, read by the day reader, then folded. Needs SENTORA_DATI and
// SENTORA_CASA set to `casa`'s folders and TZ=UTC.
inline std::string giornoIntero(unsigned seme, const std::string& casa, const std::string& cartellaRegistro,
                                const Regole& regole) {
    Generatore g{std::mt19937(seme), casa, {}};
    Orologio::leggiIso("2026-05-04T00:00:05.000Z", g.t);
    const std::string chiave = "2026-05-04";
    Registrazione::aggiungi(cartellaRegistro + "/" + chiave + ".jsonl", g.righe(400, seme % 2 == 0));
    const auto eventi = caricaGiorno(chiave, regole);
    std::string r = descrivi(eventi, "giorno " + std::to_string(seme));
    r += descrivi(raggruppaEliminazioni(eventi), "piegati");
    std::vector<size_t> dispari;
    for (size_t i = 1; i < eventi.size(); i += 2) dispari.push_back(i);
    for (const VocePiegata& v : piegaEliminazioni(eventi, dispari))
        r += std::to_string(v.posizione) + ":" + std::to_string(v.quanti) + ":" + opz(v.cartellaComune) + " ";
    std::remove((cartellaRegistro + "/" + chiave + ".jsonl").c_str());
    return sostituisci(sostituisci(r, casa, "~H"), g.fuori, "/tmp/zzz") + "\n";
}

// The live model from a seed: a first pass in small slices over a day already begun, then passes
// with new lines (a cut line finished at the next), the clock running past midnight.
inline std::string giornoVivo(unsigned seme, const std::string& casa, const std::string& cartellaRegistro,
                              const Regole& regole) {
    Generatore g{std::mt19937(seme), casa, {}};
    Orologio::leggiIso("2026-05-04T23:50:00.000Z", g.t);
    OrologioFinto orologio(g.t + seconds(510));
    std::string r;
    auto fileDi = [&](Orologio::Istante t) { return cartellaRegistro + "/" + Registrazione::chiaveGiorno(t) + ".jsonl"; };
    Registrazione::aggiungi(fileDi(orologio.adesso()), g.righe(300, false));
    Registro::Ambiente a;
    a.orologio = &orologio;
    a.cartella = cartellaRegistro;
    a.regole = regole;
    a.leggiVisti = [] { return std::optional<double>(); };
    a.agentiCollegati = [] { return std::vector<std::string>{"claude"}; };
    Registro m(std::move(a));
    m.suNuoviEventi = [&](const std::vector<Evento>& v) { r += descrivi(v, "nuovi"); };
    int pezzi = 0;
    while (!m.avviaUnPezzo(milliseconds(0))) ++pezzi;
    r += "pezzi>0=" + std::to_string(pezzi > 0) + "\n" + conti(m, casa);
    r += descrivi(m.eventi(), "primo passo") + descrivi(m.daGuardare(), "da guardare");
    std::string coda; // a cut line waiting for its end
    for (int passo = 0; passo < 40; ++passo) {
        orologio.avanza(milliseconds(500 + g.n(6000)));
        if (g.t < orologio.adesso() - seconds(30)) g.t = orologio.adesso() - seconds(2);
        std::string nuove = coda + g.righe(g.n(12), false);
        coda.clear();
        if (g.n(5) == 0) {
            // A line cut in two: its end comes with the next pass.
            const std::string riga = g.riga();
            const size_t meta = riga.size() / 2;
            nuove += riga.substr(0, meta);
            coda = riga.substr(meta) + "\n";
        }
        if (g.n(6) == 0) {
            // A deletion and, a little later, the write that makes it a replacement.
            const std::string p = casa + "/Projects/alfa/src/sostituito" + std::to_string(passo) + ".ts";
            nuove += "{\"ts\":\"" + Orologio::iso(orologio.adesso(), true) +
                     "\",\"fonte\":\"file\",\"azione\":\"eliminato\",\"percorso\":\"" + p + "\"}\n";
            coda += "{\"ts\":\"" + Orologio::iso(orologio.adesso() + milliseconds(1500), true) +
                    "\",\"fonte\":\"file\",\"azione\":\"creato\",\"percorso\":\"" + p + "\"}\n";
        }
        Registrazione::aggiungi(fileDi(orologio.adesso()), nuove);
        m.aggiorna();
        if (passo == 20) m.segnaComeVisti();
        r += "passo " + std::to_string(passo) + ": " + conti(m, casa);
    }
    r += descrivi(m.eventi(), "fine") + descrivi(m.daGuardare(), "da guardare") +
         descrivi(m.daGuardareNuoviLista(), "nuovi da guardare");
    return sostituisci(sostituisci(r, casa, "~H"), g.fuori, "/tmp/zzz") + "\n";
}

} // namespace GiorniCompatti
