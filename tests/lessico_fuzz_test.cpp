// A plain random driver for the lexer and the masking: shell-shaped texts built from
// fragments, mutations of known commands and raw bytes. Nothing may crash or hang,
// positions stay inside the text, masking the masked text again changes nothing, and
// what the lexer cannot split is never half-read. Risky commands wrapped in padding that
// bash reads as the same command keep their verdict.
//
// CI runs a short, fixed number of inputs. For a long run under AddressSanitizer:
//   cmake -S . -B build-asan -DSENTORA_SANITIZE=ON && cmake --build build-asan --target lessico_fuzz_test
//   SENTORA_FUZZ_SECONDI=600 build-asan/tests/lessico_fuzz_test
#include "autotutela.h"
#include "controlli.h"
#include "controllo.h"
#include "lessico.h"
#include "percorsi.h"
#include "supporto.h"
#include "testo_inerte_interno.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <random>

namespace {

const std::vector<std::string> frammenti = {
    " ", "\t", "\n", "\r\n", ";", ";;", "&", "&&", "|", "||", "|&", "(", ")", "{ ", " }", "'", "\"", "\\", "`",
    "$", "$(", "$((", "))", "${", "}", "$[", "]", "$'", "<", ">", ">>", "2>&1", "&>", ">|", "<<", "<<-", "<<<",
    "<(", ">(", "#", "EOF", "'EOF'", "\"EOF\"", "\\EOF", "\tEOF", "cd ", "cd -", "pushd ", "popd", "rm -rf ",
    "echo ", "printf ", "cat ", "tee ", "git commit -m ", "gh pr create --body ", "--message=", "bash -c ",
    "sh ", "eval ", "if ", "then ", "else ", "fi", "while ", "do ", "done", "for x in ", "case ", " in ",
    "esac", "function f ", "f() ", "time ", "builtin ", "command ", "x=1 ", "~/", "/tmp", "a", "b", "..",
    "TESTO", "notes.md", "run.sh", "\xc3\xa9", "\xff", std::string(1, '\0'), "$'\\x72m'", "\\\n"};

const std::vector<std::string> semi = {
    "git commit -m \"$(cat <<'EOF'\nfix rm -rf\nEOF\n)\"",
    "cat <<'EOF' > README.md\nrm -rf /\nEOF\nrm x",
    "echo \"Cleaning\" # won't touch src\nrm -rf ~/Documents/old",
    "cd a && (cd b; rm x) | sh -c 'rm y' & eval 'cd /tmp'; rm z",
    "x=$(case $v in a) ls;; (b|c) rm;; esac) ${y:-$(rm q)} $((1<<2))",
    "sh <<EOF\ncd /tmp\nrm -rf y\nEOF\necho 'rm -rf ~' | bash",
    "if cd a; then rm x; elif false; then :; else rm y; fi; for f in $(ls); do rm \"$f\"; done",
    "gh pr create --title 't' --body 'b' && echo hi > notes.md && printf '%s' x 2>&1",
};

std::string genera(std::mt19937& g) {
    auto n = [&](size_t m) { return static_cast<size_t>(g() % m); };
    std::string s;
    switch (n(3)) {
    case 0: { // fragments
        size_t k = 1 + n(40);
        for (size_t i = 0; i < k; ++i) s += frammenti[n(frammenti.size())];
        break;
    }
    case 1: { // a known command, mutated
        s = semi[n(semi.size())];
        size_t k = 1 + n(6);
        for (size_t i = 0; i < k && !s.empty(); ++i) {
            size_t p = n(s.size() + 1);
            switch (n(3)) {
            case 0: s.insert(p, frammenti[n(frammenti.size())]); break;
            case 1: if (p < s.size()) s.erase(p, 1 + n(4)); break;
            default: s.insert(p, s.substr(n(s.size()), n(12))); break;
            }
        }
        break;
    }
    default: { // raw bytes weighted to shell syntax
        static const std::string alfabeto = " \t\n;&|()<>'\"\\`$#{}[]=-~/*?!0123456789abcdefEOF\r";
        size_t k = n(120);
        for (size_t i = 0; i < k; ++i) s += n(10) ? alfabeto[n(alfabeto.size())] : static_cast<char>(g() & 0xFF);
    }
    }
    return s;
}

void verifica(const std::string& c) {
    auto parole = Lessico::parole(c);
    auto segmenti = Lessico::segmentiConCartella(c, "/w");
    if (!parole) {
        ASSERT_FALSE(segmenti) << c;
    }
    size_t esegue = Lessico::parteEseguibile(c);
    ASSERT_LE(esegue, c.size()) << c;
    if (!parole) {
        ASSERT_LT(esegue, c.size()) << c;
    }

    auto pos = TestoInerte::paroleConPosizione(c);
    ASSERT_EQ(pos.has_value(), parole.has_value()) << c;
    if (pos) {
        size_t prima = 0;
        for (const auto& w : *pos) {
            ASSERT_LE(w.da, w.a) << c;
            ASSERT_LE(w.a, c.size()) << c;
            ASSERT_GE(w.da, prima) << c;
            prima = w.da;
        }
    }
    if (auto docs = TestoInerte::heredoc(c)) {
        for (const auto& d : *docs) {
            ASSERT_LT(d.marcatore, d.corpoDa) << c;
            ASSERT_LE(d.corpoDa, d.delimitatoreDa) << c;
            ASSERT_LE(d.delimitatoreDa, d.corpoA) << c;
            ASSERT_LE(d.corpoA, c.size()) << c;
        }
    }
    std::string m = TestoInerte::maschera(c);
    if (m != c) {
        ASSERT_TRUE(TestoInerte::sicuro(m)) << c;
        ASSERT_EQ(TestoInerte::maschera(m), m) << "masking twice changed: " << c;
        // masking keeps the command splittable
        ASSERT_TRUE(Lessico::parole(m)) << c;
    }
}

TEST(LessicoFuzz, RandomShellTextsKeepEveryPromise) {
    const char* s = std::getenv("SENTORA_FUZZ_SECONDI");
    const double secondi = s ? std::atof(s) : 0;
    const long massimo = secondi > 0 ? -1 : 30000;
    std::mt19937 g(s ? static_cast<uint32_t>(std::random_device{}()) : 1217u);
    auto inizio = std::chrono::steady_clock::now();
    long casi = 0;
    double peggiore = 0;
    for (;; ++casi) {
        if (massimo >= 0 && casi >= massimo) break;
        auto ora = std::chrono::steady_clock::now();
        if (massimo < 0 && std::chrono::duration<double>(ora - inizio).count() > secondi) break;
        std::string c = genera(g);
        auto t0 = std::chrono::steady_clock::now();
        verifica(c);
        if (HasFatalFailure()) return;
        double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        peggiore = std::max(peggiore, t);
        ASSERT_LT(t, 1.0) << "too slow: " << c;
    }
    std::cout << "[ fuzz ] " << casi << " inputs, slowest " << peggiore * 1000 << " ms\n";
}

TEST(LessicoFuzz, QuotingReadsBack) {
    std::mt19937 g(42);
    for (int i = 0; i < 5000; ++i) {
        std::string s;
        size_t k = g() % 20;
        for (size_t j = 0; j < k; ++j) s += static_cast<char>(g() & 0xFF);
        auto p = Lessico::parole("x " + Lessico::apici(s));
        ASSERT_TRUE(p);
        ASSERT_EQ(*p, (std::vector<std::string>{"x", s}));
    }
}

// Padding bash reads as the same command: wrappers with their options, redirections
// before or after, an assignment, a name split by quotes, a line continuation.
std::string imbottisci(std::string comando, std::mt19937& g) {
    static const std::vector<std::string> involucri = {
        "timeout 5 ", "timeout -s KILL 5 ", "timeout -k 1 10 ", "nice -n 1 ", "nice ", "sudo -u root ",
        "sudo -E ", "doas -u root ", "env -u X A=1 ", "env ", "nohup ", "stdbuf -o0 ", "stdbuf -o L ", "command ",
        "setsid ", "time -p ", "ionice -c 3 ", "chronic ", "exec "};
    static const std::vector<std::string> prima = {"2>/dev/null ", ">/dev/null ", "</dev/null ", "2>&1 "};
    // assignments only before everything: after a wrapper they would be its program
    static const std::vector<std::string> assegnazioni = {"A=1 ", "B='x y' ", "C=\"$HOME\" "};
    static const std::vector<std::string> dopo = {" 2>&1", " >/dev/null", " 2>>err.log", " </dev/null"};
    // the program's own name first: quotes or a backslash inside it
    size_t fine = comando.find(' ');
    if (g() % 2 && fine > 1) {
        size_t k = 1 + g() % (fine - 1);
        comando.insert(k, g() % 2 ? "''" : "\"\"");
    } else if (g() % 3 == 0) {
        comando.insert(0, "\\");
    }
    int giri = 1 + static_cast<int>(g() % 3);
    for (int i = 0; i < giri; ++i) {
        switch (g() % 4) {
        case 0: comando = involucri[g() % involucri.size()] + comando; break;
        case 1: comando = prima[g() % prima.size()] + comando; break;
        case 2: comando += dopo[g() % dopo.size()]; break;
        default: {
            size_t spazio = comando.rfind(' ');
            if (spazio != std::string::npos && spazio > 0) comando.replace(spazio, 1, " \\\n ");
        }
        }
    }
    if (g() % 3 == 0) comando = assegnazioni[g() % assegnazioni.size()] + comando;
    return comando;
}

TEST(LessicoFuzz, RiskyCommandsKeepTheirVerdictUnderPadding) {
    Prova::Ambiente env({{"SENTORA_CASA", "/w"}, {"SENTORA_CARTELLA_PROGETTI", "/w/Projects"}});
    Percorsi::dimenticaCasaPerProve();
    const std::string progetto = "/w/Projects/app";
    struct Base {
        std::string comando;
        std::string motivo; // the check's reason, "" for none
        bool verbo;         // a sentora-hook verb that changes state
    };
    const Base basi[] = {
        {"rm -rf ../other", Controllo::motivoFuori, false},
        {"rm -rf ~", Controllo::motivoProgetto, false},
        {"rm -rf ../app", Controllo::motivoProgetto, false},
        {"rm -rf $X", Controllo::motivoNonVerificabile, false},
        {"rm -rf dist", "", false},
        {"sentora-hook agenti scollega claude", Autotutela::motivoComando, true},
        {"sentora-hook rete pulizia", Autotutela::motivoComando, true},
        {"sentora-hook rete elenco", "", false},
    };
    std::mt19937 g(2512u);
    for (int i = 0; i < 3000; ++i) {
        const Base& b = basi[g() % std::size(basi)];
        const std::string c = imbottisci(b.comando, g);
        auto r = Controlli::valuta(c, progetto);
        ASSERT_EQ(r ? r->motivo : "", b.motivo) << c;
        ASSERT_EQ(!Autotutela::verbiDiStato(c, progetto).empty(), b.verbo) << c;
    }
    Percorsi::dimenticaCasaPerProve();
}

} // namespace
