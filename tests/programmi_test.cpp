// The catalogue of programs: the one option parser, the canonical form the block rules
// also read, what a program does to its words, and git's options against git's own
// listing of them.
#include "programmi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "supporto.h"

namespace {

// Splits on blanks only, as the stream does, so runs of blanks count as one. The word '' becomes
// an empty word; other quotes stay in the text, and 'a b' comes back as the two words 'a and b'. A
// case whose value holds a blank must therefore build its words by hand.
std::vector<std::string> parole(const std::string& comando) {
    std::vector<std::string> r;
    std::istringstream in(comando);
    for (std::string w; in >> w;) r.push_back(w == "''" ? std::string() : w);
    return r;
}

// A reading as one line: the subcommands, the options with their values, the operands,
// "| --" where a "--" ended the options, and the program a wrapper runs.
std::string descrivi(const Programmi::Letto& l, const std::vector<std::string>& w) {
    std::string r;
    for (const std::string& s : l.sottocomandi) r += "[" + s + "] ";
    // Each option prints its name, then "=" and the value if one was read, "?" if the catalogue
    // does not know it, "^" if it stands as a global option. So "git -C ../other reset" gives
    // "-C=../other^", and "head -5 f" gives "-5?". An option with an empty value still shows its
    // "=", which tells it from one with no value.
    for (const Programmi::OpzioneLetta& o : l.opzioni) {
        r += o.nome;
        if (o.valore) r += "=" + *o.valore;
        if (!o.nota) r += "?";
        if (o.globale) r += "^";
        r += ' ';
    }
    for (size_t k = 0; k < l.operandi.size(); ++k) {
        // The stored number counts the operands read before "--", so the bar goes in front of the
        // first operand after it: "git checkout HEAD -- ." has 1 and prints "HEAD | .", while "rm
        // -- -x" has 0 and prints "| -x". With no operand after "--" the index equals the size and
        // no bar is printed.
        if (l.operandiPrimaDellaFine && *l.operandiPrimaDellaFine == k) r += "| ";
        r += l.operandi[k] + ' ';
    }
    // The program is an index into the words, not a copy of one, so w must be the very list that
    // was given to leggi.
    if (l.programma) r += "=> " + w[*l.programma] + ' ';
    if (l.codice) r += "code{" + *l.codice + "} ";
    if (l.operandiDaIngresso) r += "+input ";
    // Every piece ends with a blank and the last one is dropped. The test for empty matters
    // because pop_back on an empty string is undefined, and a command such as a bare program name
    // leaves nothing to print.
    if (!r.empty()) r.pop_back();
    return r;
}

// Each row is split by parole, read by leggi and flattened by descrivi, so one string compare
// covers every part of the reading, and a part that should not be there fails the row as surely as
// a missing one.
TEST(ProgrammiLeggi, OptionsOperandsSubcommandsAndWrappedPrograms) {
    struct Caso {
        std::string comando, atteso;
    };
    // The wrapper rows fix how many words belong to the wrapper: timeout and chroot take one
    // operand before the program, so "timeout 5s rm x" gives "5s => rm", while nohup takes none.
    // The program's own words are not listed as operands. Some wrappers yield code as text instead
    // of a program (flock -c, su -c), and watch yields both, since its words can be read either
    // way.
    const Caso casi[] = {
        // grouped short options, values glued or in the next word, long names, "--"
        {"rm -rf a b", "--recursive --force a b"},
        {"rm -r -f -- -x", "--recursive --force | -x"},
        {"/bin/rm --recursive --for a", "--recursive --force a"},      // a unique prefix
        {"rm a -f", "--force a"},                                       // GNU: options after operands
        {"cp -t dest a b", "--target-directory=dest a b"},
        {"cp -tdest a", "--target-directory=dest a"},
        {"cp --target-directory=dest a", "--target-directory=dest a"},
        {"sort -o out.txt in.txt", "--output=out.txt in.txt"},
        {"sort -ro out.txt in.txt", "--reverse --output=out.txt in.txt"},
        {"sed -i.bak s/a/b/ f", "--in-place=.bak s/a/b/ f"},
        {"sed -i s/a/b/ f", "--in-place s/a/b/ f"},                     // an optional value is only glued
        {"head -5 f", "-5? f"},
        {"tar -xzf a.tgz -C /tmp/x", "--extract --gzip --file=a.tgz --directory=/tmp/x"},
        {"unknownprog -x --long=v w", "-x? --long=v? w"},
        // git: global options before the subcommand, the subcommand's own after it
        {"git -C ../other reset -q --hard", "[reset] -C=../other^ --quiet --hard"},
        {"git --git-dir=.git --work-tree ../o status", "[status] --git-dir=.git^ --work-tree=../o^"},
        {"git push -fu origin main", "[push] --force --set-upstream origin main"},
        {"git push origin main --force-with", "[push] --force-with-lease origin main"},
        {"git push --forc origin", "[push] --forc? origin"},            // ambiguous: git refuses it
        {"git push --no-verify --no-force origin", "[push] --no-verify --no-force origin"},
        {"git checkout HEAD -- .", "[checkout] HEAD | ."},
        {"git checkout -b feature", "[checkout] -b=feature"},
        {"git checkout -bfeature", "[checkout] -b=feature"},
        {"git clean -d -f", "[clean] -d --force"},
        {"git clean -dfx", "[clean] -d --force -x"},
        {"git stash", "[stash]"},
        {"git stash drop stash@{1}", "[stash] [drop] stash@{1}"},
        {"git stash -u", "[stash] --include-untracked"},
        {"git stash push -m msg -- a", "[stash] [push] --message=msg | a"},
        {"git worktree remove --force ../wt", "[worktree] [remove] --force ../wt"},
        {"git commit -m fix -a", "[commit] --message=fix --all"},
        {"git commit -Squux", "[commit] --gpg-sign=quux"},
        {"git commit -S -m x", "[commit] --gpg-sign --message=x"},
        {"git branch -D old", "[branch] -D old"},
        {"git config --global user.name x", "[config] --global user.name x"},
        {"git -c core.pager=cat log -p", "[log] -c=core.pager=cat^ -p?"},
        {"git frobnicate -x", "[frobnicate] -x?"},
        // subcommands inherit the program's options where they have none of their own
        {"systemctl --user stop sentora", "[stop] --user sentora"},
        {"systemctl stop --user sentora", "[stop] --user sentora"},
        {"docker -H tcp://h run -v /:/host --rm img rm -rf /host", "[run] --host=tcp://h^ --volume=/:/host --rm img rm -rf /host"},
        {"npm exec -- rimraf ../other", "[exec] => rimraf"},
        {"npm run build -- --watch", "[run] build | --watch"},
        {"pnpm -C ../other dlx rimraf x", "[dlx] --dir=../other => rimraf"},
        {"yarn build", "[build]"},
        {"cargo run --release -- --port 1", "[run] --release | --port 1"},
        {"pip install -t /opt/x pkg", "[install] --target=/opt/x pkg"},
        {"kubectl -n prod delete pod x", "[delete] --namespace=prod pod x"},
        // wrappers: their options, how many words before the program, assignments, code
        {"sudo -Eu root rm -rf /", "-E --user=root => rm"},
        {"sudo -u root -- rm x", "--user=root => rm"},
        {"sudo --user=root --preserve-env=PATH rm", "--user=root --preserve-env=PATH => rm"},
        {"sudo -l rm", "--list"},                                       // a listing runs nothing
        {"env -i A=1 B=2 rm x", "--ignore-environment => rm"},
        {"env -u HOME -C /tmp rm x", "--unset=HOME --chdir=/tmp => rm"},
        {"env -S 'rm' x", "--split-string='rm' => x code{'rm'}"},
        {"nice -n 5 rm x", "--adjustment=5 => rm"},
        {"nice -10 rm x", "-10? => rm"},
        {"timeout -s KILL 5 rm x", "--signal=KILL 5 => rm"},
        {"timeout 5s rm x", "5s => rm"},
        {"ionice -c2 -n7 rm x", "--class=2 --classdata=7 => rm"},
        {"stdbuf -oL rm x", "--output=L => rm"},
        {"time -o t.txt rm x", "--output=t.txt => rm"},
        {"command -v rm", "-v"},
        {"command -p rm x", "-p => rm"},
        {"exec -a name rm x", "-a=name => rm"},
        {"nohup rm x", "=> rm"},
        {"setsid -f rm x", "--fork => rm"},
        {"xargs -0 -n1 -I{} rm {}", "--null --max-args=1 -I={} => rm +input"},
        {"xargs -i rm", "--replace => rm +input"},
        {"parallel -j4 rm ::: a b", "--jobs=4 => rm +input"},
        {"chroot /srv/root rm x", "/srv/root => rm"},
        {"chroot /srv/root", "/srv/root"},
        {"unshare -r -m --fork rm x", "--map-root-user --mount --fork => rm"},
        {"flock -w 5 /tmp/l rm x", "--timeout=5 /tmp/l => rm"},
        {"flock /tmp/l -c code", "--command=code /tmp/l code{code}"},
        {"flock -c code /tmp/l", "--command=code /tmp/l code{code}"},
        {"runuser -u bob -- rm x", "--user=bob => rm"},
        {"runuser bob -c code", "--command=code bob code{code}"},
        {"runuser -c code bob", "--command=code bob code{code}"},
        {"su -c code bob", "--command=code bob code{code}"},
        {"su - bob", "-? bob"},
        {"su bob -c code", "--command=code bob code{code}"},
        {"watch -n 1 rm -rf x", "--interval=1 => rm code{rm -rf x}"},
        {"watch -x rm x", "--exec => rm code{rm x}"},
        {"script -q -c code out.log", "--quiet --command=code out.log code{code}"},
        {"script out.log", "out.log"},
        {"firejail --noprofile rm x", "--noprofile => rm"},
        {"systemd-run --user --on-active=30 rm x", "--user --on-active=30 => rm"},
        {"busybox rm -rf x", "=> rm"},
        {"npx -y rimraf ../other", "--yes => rimraf"},
        {"strace -f -o t ls", "-f -o=t => ls"},
        {"strace -p 42", "-p=42"},
    };
    for (const Caso& c : casi) {
        std::vector<std::string> w = parole(c.comando);
        EXPECT_EQ(descrivi(Programmi::leggi(w), w), c.atteso) << c.comando;
    }
}

// The class may hang on the subcommand and not on the program alone: "git status" is a reader and
// "git rm x" a deleter, with "git -C x" before the subcommand making no difference.
TEST(ProgrammiLeggi, ClassesOfProgramsAndSubcommands) {
    using C = Programmi::Classe;
    struct Caso {
        std::string comando;
        C classe;
    };
    // A name the catalogue lacks is expected to be a writer, as with frobnicate. A version at the
    // end is accepted for python3.11 and pip3, but cat2 does not become cat and falls to the same
    // writer class as any unknown name.
    const Caso casi[] = {
        {"rm x", C::cancellatore},         {"cat x", C::lettore},          {"echo x", C::nessuno},
        {"frobnicate x", C::scrittore},    {"python3.11 x.py", C::interprete}, {"cat2 x", C::scrittore},
        {"pip3 install x", C::gestore},    {"git status", C::lettore},     {"git rm x", C::cancellatore},
        {"git -C x reset --hard", C::scrittore}, {"git stash list", C::lettore}, {"git worktree remove x", C::cancellatore},
        {"systemctl stop x", C::servizi},  {"systemctl status x", C::lettore}, {"npm exec x", C::eseguiPacchetti},
        {"pnpm dlx x", C::eseguiPacchetti}, {"yarn dlx x", C::eseguiPacchetti}, {"bun x y", C::eseguiPacchetti},
        {"bunx y", C::eseguiPacchetti},    {"cargo clean", C::cancellatore}, {"busybox rm", C::multiuso},
        {"xdotool key Return", C::sintetizzatore}, {"gdb -p 1", C::debugger}, {"at now", C::differito},
        {"vim -es", C::editor},            {"truncate -s0 x", C::troncatore}, {"sudo rm", C::involucro},
    };
    for (const Caso& c : casi) {
        std::vector<std::string> w = parole(c.comando);
        // Both sides are cast to int so that a mismatch prints as two plain numbers.
        EXPECT_EQ(static_cast<int>(Programmi::leggi(w).classe), static_cast<int>(c.classe)) << c.comando;
    }
}

// Peels wrappers one after another until a program that wraps nothing is left. In the first row
// sudo goes with "-u root", nice with "-n 5", timeout with its 10 and env with "A=1", which leaves
// "rm -rf x".
TEST(ProgrammiLeggi, ThroughChainsOfWrappers) {
    struct Caso {
        std::string comando, programma;
    };
    // An empty expected string means that no words of a program remain: "command -v rm" only looks
    // the name up, "su -c code" carries its program as text, and "sudo" alone has nothing after
    // it. "ls -l" is no wrapper and comes back whole.
    const Caso casi[] = {
        {"sudo -u root nice -n 5 timeout 10 env A=1 rm -rf x", "rm -rf x"},
        {"nohup setsid -f stdbuf -o0 ionice -c3 chrt 5 taskset 3 rm x", "rm x"},
        {"command -v rm", ""},
        {"su -c code", ""},
        {"busybox sh -c code", "sh -c code"},
        {"ls -l", "ls -l"},
        {"sudo", ""},
    };
    for (const Caso& c : casi) {
        std::vector<std::string> w = parole(c.comando);
        std::string r;
        // The words are joined with single blanks, with none before the first, so the result can
        // be compared with the row's text.
        for (const std::string& x : Programmi::oltreInvolucri(w)) r += (r.empty() ? "" : " ") + x;
        EXPECT_EQ(r, c.programma) << c.comando;
    }
}

// All spellings in a row must give the same text, since a rule written for one form has to match
// the others. The rows vary the order and grouping of options, long, short and abbreviated names,
// the path of the program, wrappers in front and git's global options such as --no-pager.
TEST(ProgrammiCanonica, EverySpellingGivesOneForm) {
    struct Caso {
        std::vector<std::string> spellings;
        std::string forma;
    };
    // The "--" is kept where it was written, because it separates a revision from paths: "git
    // checkout HEAD -- ." keeps it even when --quiet moves in front of HEAD. A value is joined to
    // its option with "=", so both "-b feature" and "-bfeature" end as "-b=feature".
    const Caso casi[] = {
        {{"git reset -q --hard", "git reset --hard -q", "git reset --quiet --hard",
          "git -C . reset --har --quiet", "sudo git reset --hard --quiet", "/usr/bin/git --no-pager reset -q --hard"},
         "git reset --hard --quiet"},
        {{"git push -fu origin main", "git push -f -u origin main", "git push -uf origin main",
          "git push origin main -f --set-upstream", "git push --set-upstream --force origin main",
          "git push --force --set origin main"},
         "git push --force --set-upstream origin main"},
        {{"git clean -d -f", "git clean -fd", "git clean -df", "git clean --force -d"}, "git clean -d --force"},
        {{"git checkout HEAD -- .", "git --no-pager checkout HEAD -- ."}, "git checkout HEAD -- ."},
        {{"git checkout -q HEAD -- .", "git checkout HEAD --quiet -- ."}, "git checkout --quiet HEAD -- ."},
        {{"git stash drop", "git  stash   drop", "nohup git stash drop"}, "git stash drop"},
        {{"git checkout -b feature", "git checkout -bfeature", "git checkout -b feature"}, "git checkout -b=feature"},
        {{"rm -rf ~/x", "rm -r -f ~/x", "rm -fr ~/x", "rm --recursive --force ~/x", "rm ~/x -rf",
          "sudo -u root rm -Rf ~/x"},
         ""},
        {{"git commit -m 'a b'"}, ""},
    };
    for (const Caso& c : casi) {
        std::string prima;
        for (const std::string& s : c.spellings) {
            std::vector<std::string> w = parole(s);
            std::string f = Programmi::canonica(w);
            // A row with an empty form states no exact text; it asks only that its spellings agree
            // with one another, as the rm row does for -rf, -fr, -Rf and the long names.
            if (!c.forma.empty()) {
                EXPECT_EQ(f, c.forma) << s;
            }
            // The first spelling's form becomes the reference for the rest of the row, so a
            // failure names the spelling that departs from it.
            if (prima.empty()) prima = f;
            EXPECT_EQ(f, prima) << s;
        }
    }
    // A value with blanks stays one word, quoted; nothing for nothing.
    const std::vector<std::string> commit = {"git", "commit", "-m", "fix it"};
    // The words are built by hand because parole would split "fix it" at the blank. The quotes go
    // around the whole word, option name included, and not around the value alone.
    EXPECT_EQ(Programmi::canonica(commit), "git commit '--message=fix it'");
    EXPECT_EQ(Programmi::canonica(std::vector<std::string>{}), "");
}

// Runs leggi and then usi, and writes the targets as letter, optional slash, colon and word. The
// role of an operand depends on the options around it: in "cp -r a b dest" the last operand is the
// destination, but in "cp -t dest a" the option names it and every operand is a source.
TEST(ProgrammiUsi, WhatEachProgramDoesToTheWordsItNames) {
    struct Caso {
        std::string comando, atteso;
    };
    // legge L, scrive S, cancella C, tronca T, esegue E, svuota V; "/" below it too
    const Caso casi[] = {
        {"rm -rf a b", "C:a C:b"},
        {"cat a", "L:a"},
        {"echo a", ""},
        {"frobnicate a b", "S:a S:b"},
        {"cp -r a b dest", "L:a L:b S/:dest"},
        {"cp -t dest a", "L:a S/:dest"},
        {"mv a b", "C:a S/:b"},
        {"sort -o out in", "L:in S:out"},
        {"sed -i s/a/b/ f", "S:f"},
        {"sed s/a/b/ f", "L:f"},
        {"sed -e s/a/b/ -i f g", "S:f S:g"},
        {"truncate -s0 f", "T:f"},
        {"rsync -a --delete src/ dest", "L:src/ S/:dest V/:dest"},
        {"rsync --remove-source-files a dest", "L:a S/:dest C/:a"},
        {"dd if=a of=b bs=1", "L:a T:b"},
        {"dd if=a of=b conv=notrunc,fsync", "L:a S:b"},
        {"truncate -s 0 a", "T:a"},
        {"truncate -s +1K a", "S:a"},
        {"tee -a a", "S:a"},
        {"tee a", "T:a"},
        {"chmod -R 000 d", "T/:d"},
        {"chmod -R u-r,g+r d", "T/:d"},
        {"chmod -R go-rwx d", "S:d"},
        {"chmod 000 f", "S:f"},
        {"chmod --reference=r -R d", "S:d"},
        {"chown -R nobody:nogroup d", "T/:d"},
        {"chown -R :g d", "S:d"},
        {"chgrp -R g d", "S:d"},
        {"tar -xzf a.tgz -C out", "L:a.tgz S/:out cd:out"},
        {"tar xzf a.tgz -C out", "L:a.tgz S/:out cd:out"},
        {"tar -czf a.tgz src", "S:a.tgz L:src"},
        {"tar -cf a.tar --remove-files src", "S:a.tar L:src C/:src"},
        {"find . -name x -delete", "L:. C/:."},
        {"find ~ /tmp -exec rm -rf {} +", "L:~ L:/tmp run{rm -rf {}} ?"},
        {"find d -fprint out", "L:d S:out"},
        {"git -C ../other clean -fd", "C/:. cd:../other"},
        {"git -C a -C b status", "cd:a/b"},
        {"git --work-tree=../o checkout .", "T/:. cd:../o"},
        {"git checkout -f", "T/:."},
        {"git checkout main", "S:main"},
        {"git restore -W src a.txt", "T/:src T/:a.txt"},
        {"git clean -n", ""},
        {"git clean -fdn", ""},
        {"git clean -fd build", "C/:build"},
        {"git rm --cached a", ""},
        {"git rm a", "C:a"},
        {"git diff --output=../x", "S:../x"},
        {"python3 s.py a", "E:s.py S:a"},
        {"xargs rm", "?"},
        {"git config -f ../x.cfg a.b c", "S:a.b S:c S:../x.cfg"},
    };
    // Several rows come in pairs that differ only in a detail which changes the use. "truncate -s0
    // f" empties the file while "-s +1K" just writes it; dd truncates its output unless conv holds
    // notrunc; a recursive chmod counts as T when it takes reading from the owner (000, u-r) and
    // as S when it touches only group and others (go-rwx).
    for (const Caso& c : casi) {
        std::vector<std::string> w = parole(c.comando);
        Programmi::Usi u = Programmi::usi(Programmi::leggi(w));
        std::string r;
        for (const Programmi::Bersaglio& b : u.bersagli) {
            // The letters are picked by the numeric value of the use, so their order must follow
            // the enumerators: legge, scrive, cancella, tronca, esegue, svuota. Adding or moving
            // an enumerator means changing this string too, or rows will print the wrong letter or
            // read past the six that exist.
            const char* lettere = "LSCTEV";
            r += lettere[static_cast<int>(b.uso)];
            if (b.sotto) r += '/';
            r += ":" + b.parola + " ";
        }
        // The folder is reported apart from the targets, which stay as typed: "git -C ../other
        // clean -fd" names "." and "cd:../other". Repeated -C options add up, so "git -C a -C b
        // status" gives "cd:a/b".
        if (u.cartella) r += "cd:" + *u.cartella + " ";
        // Commands that the program itself starts come back as lists of words. For find, "-exec rm
        // -rf {} +" gives "run{rm -rf {}}": the placeholder stays and the closing "+" does not.
        for (const auto& e : u.eseguiti) {
            std::string x;
            for (const std::string& p : e) x += (x.empty() ? "" : " ") + p;
            r += "run{" + x + "} ";
        }
        // The mark says that some operands cannot be known from the words, as when xargs reads
        // them from its input. "xargs rm" has no target to print, so the mark stands alone.
        if (u.operandiIgnoti) r += "? ";
        if (!r.empty()) r.pop_back();
        EXPECT_EQ(r, c.atteso) << c.comando;
    }
}

// ---- git's own grammar --------------------------------------------------------------------------

struct OpzioneGit {
    // Stays 0 when git lists no letter for the option, the value the catalogue's entry is expected
    // to hold as well, so the two compare equal.
    char corta = 0;
    // With "yes" the value is required and may be the next word; with "glued" it is optional and
    // counts only when attached, so the next word is left alone.
    std::string valore; // "no", "yes", "glued"
};

// The options `git <sub> -h` lists: long name (or "-x" for a letter alone) -> how it takes a value.
std::map<std::string, OpzioneGit> opzioniDiGit(const std::string& sotto, const std::string& cartella) {
    std::map<std::string, OpzioneGit> r;
    // The command runs inside the given folder, which must be a repository for git to answer as it
    // would in real use. Both output streams are merged so the parse does not depend on which one
    // carries the usage text. The folder stands between single quotes and so must not contain one.
    std::string comando = "cd '" + cartella + "' && git " + sotto + " -h 2>&1";
    FILE* p = ::popen(comando.c_str(), "r");
    // An empty map is also what a failed start gives. The callers then compare nothing, and it is
    // their final counts that turn this into a failure.
    if (!p) return r;
    std::string testo;
    char buf[4096];
    // Reads until fread returns 0, appending just the n bytes received, since the buffer is not
    // terminated.
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) testo.append(buf, n);
    ::pclose(p);
    // Group 1 is the letter, group 2 the long name, group 3 the start of the value. "    -m,
    // --message <message>" gives m, message and " <message>"; a value in the form "[=...]" must
    // touch the name, while the other forms follow at least one blank. The pattern is static so
    // that it is compiled once and not on each call.
    static const std::regex riga(R"(^ {4}(?:-([^\s,-]))?(?:, )?(?:--([a-z0-9][a-z0-9-]*))?(\[=[^\]]*\]| +<[^>]*>| +\([^)]*\)| +\[)?)");
    std::istringstream in(testo);
    for (std::string l; std::getline(in, l);) {
        std::smatch m;
        // Everything after the four blanks is optional in the pattern, so any indented line
        // matches. Requiring a letter or a long name drops the usage lines and wrapped help text.
        if (!std::regex_search(l, m, riga) || (!m[1].matched && !m[2].matched)) continue;
        OpzioneGit o;
        o.corta = m[1].matched ? m[1].str()[0] : 0;
        std::string v = m[3].matched ? m[3].str() : "";
        o.valore = v.rfind("[=", 0) == 0 ? "glued" : v.empty() ? "no" : "yes";
        // The key is the long name without dashes, or the letter with its dash when there is no
        // long name. Both tests build the catalogue's keys in the same way, so a change here must
        // be made there too.
        r[m[2].matched ? m[2].str() : "-" + std::string(1, o.corta)] = o;
    }
    return r;
}

// Compares the catalogue's git entry with the usage text of the installed git in both directions:
// each option of the catalogue must be listed with the same letter and kind of value, and each
// listed option must be in the catalogue. The result therefore depends on the git found on the
// machine.
TEST(ProgrammiGit, OptionsMatchGitsOwnListing) {
    if (std::system("git --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "git is not installed";
    Prova::CartellaTemporanea t;
    ASSERT_EQ(std::system(("git init -q '" + t.percorso() + "'").c_str()), 0);
    const Programmi::Voce* git = Programmi::voce("git");
    // The pointers are checked with ASSERT because the loop further down dereferences them; EXPECT
    // would report the null and go on to use it.
    ASSERT_NE(git, nullptr);
    ASSERT_NE(git->specifica, nullptr);
    // Counts the options really compared. A subcommand without a listing is passed over in
    // silence, so without this count the test could pass having checked nothing.
    size_t confrontate = 0;
    auto confronta = [&](const std::string& nome, const Programmi::Specifica& s) {
        std::map<std::string, OpzioneGit> attese = opzioniDiGit(nome, t.percorso());
        if (attese.empty()) return; // nothing to compare: an entry that only names files
        for (const Programmi::Opzione& o : s.opzioni) {
            std::string chiave = o.lunga.empty() ? "-" + std::string(1, o.corta) : std::string(o.lunga);
            auto it = attese.find(chiave);
            // An ASSERT inside a lambda returns from the lambda only: the rest of this subcommand
            // is dropped, but the loop below goes on to the next one.
            ASSERT_NE(it, attese.end()) << "git " << nome << " has no option " << chiave;
            // Turns the catalogue's enumeration into the three words used by opzioniDiGit;
            // whatever is neither nessuno nor richiesto counts as an optional, glued value.
            const char* valore = o.valore == Programmi::Valore::nessuno ? "no"
                                 : o.valore == Programmi::Valore::richiesto ? "yes"
                                                                             : "glued";
            EXPECT_EQ(it->second.valore, valore) << "git " << nome << " " << chiave;
            EXPECT_EQ(it->second.corta, o.corta) << "git " << nome << " " << chiave;
            ++confrontate;
        }
        // and every option git lists is in the entry, so none is read as an operand
        for (const auto& [chiave, o] : attese) {
            bool c = false;
            for (const Programmi::Opzione& x : s.opzioni)
                c = c || (x.lunga.empty() ? "-" + std::string(1, x.corta) : std::string(x.lunga)) == chiave;
            EXPECT_TRUE(c) << "git " << nome << " lists " << chiave << " that the catalogue lacks";
        }
    };
    for (const Programmi::Sottocomando& s : git->specifica->sottocomandi) {
        if (!s.specifica || s.specifica->opzioni.empty()) continue;
        if (s.nome == "diff" || s.nome == "log" || s.nome == "show" || s.nome == "format-patch" ||
            s.nome == "archive")
            continue; // only the option that names a written file is listed for these
        // The options of stash itself are not compared, only those of its subcommands. A nested
        // one is passed as two words, such as "stash push", which go unchanged into the git
        // command line.
        if (s.nome != "stash") confronta(std::string(s.nome), *s.specifica);
        for (const Programmi::Sottocomando& ss : s.specifica->sottocomandi)
            if (ss.specifica && !ss.specifica->opzioni.empty())
                confronta(std::string(s.nome) + " " + std::string(ss.nome), *ss.specifica);
    }
    // A floor and not an exact number, so the catalogue can grow without touching the test, while
    // a listing that can no longer be parsed still fails.
    EXPECT_GT(confrontate, 200u);
    // and what git's own parser makes of some spellings: a value taken from the next word
    // or not, an abbreviation, a group of letters
    struct Caso {
        std::string comando;
        std::string atteso;
    };
    // In "-qm msg" the q takes no value and the m, last in the group, takes the next word, so the
    // reading must equal that of "-q -m msg".
    const Caso casi[] = {
        {"git commit --dry-run -q -m msg", "[commit] --dry-run --quiet --message=msg"},
        {"git commit --dry-run -qm msg", "[commit] --dry-run --quiet --message=msg"},
    };
    for (const Caso& c : casi) {
        std::vector<std::string> w = parole(c.comando);
        EXPECT_EQ(descrivi(Programmi::leggi(w), w), c.atteso) << c.comando;
    }
}

// The parser against git's own grammar: every option `git <sub> -h` lists, in each spelling
// git accepts (long with the value in the next word or after "=", the letter with the value
// glued or apart, the letter at the end of a group), must take the next word as its value
// exactly when git does, and leave the operand after it an operand.
TEST(ProgrammiGit, EveryOptionTakesItsValueAsGitDoes) {
    if (std::system("git --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "git is not installed";
    Prova::CartellaTemporanea t;
    ASSERT_EQ(std::system(("git init -q '" + t.percorso() + "'").c_str()), 0);
    const Programmi::Voce* git = Programmi::voce("git");
    ASSERT_NE(git, nullptr);
    size_t provate = 0;
    // Tries one spelling: builds "git -C /x", the subcommand, the option's words and a last
    // "operando", then checks the reading. The option's words are taken by value so that they can
    // be moved into the list.
    auto prova = [&](const std::string& sotto, std::vector<std::string> opzione, const std::string& canonico,
                     const std::optional<std::string>& valore) {
        std::vector<std::string> w = {"git", "-C", "/x"};
        for (std::istringstream in(sotto); in;) {
            std::string x;
            // The stream still tests good after the last word, so one more read is tried and
            // fails. Checking that read keeps an empty word from being added: "stash push" gives
            // exactly two words.
            if (in >> x) w.push_back(x);
        }
        for (std::string& o : opzione) w.push_back(std::move(o));
        w.push_back("operando");
        std::string scritto;
        for (const std::string& x : w) scritto += x + " ";
        // Hundreds of trials share these few checks, so the full command is attached to any
        // failure they report.
        SCOPED_TRACE(scritto);
        const Programmi::Letto l = Programmi::leggi(w);
        // Points into l.opzioni, so l must stay alive while it is used. If the name occurs more
        // than once, the last occurrence is kept.
        const Programmi::OpzioneLetta* o = nullptr;
        for (const Programmi::OpzioneLetta& x : l.opzioni)
            if (x.nome == canonico && !x.globale) o = &x; // git's own -C before it is another
        ASSERT_NE(o, nullptr);
        EXPECT_TRUE(o->nota);
        // Compares optionals, so an option that took no value differs from one that took an empty
        // value.
        EXPECT_EQ(o->valore, valore);
        // Catches errors both ways. If the parser wrongly takes a value, "operando" vanishes from
        // the list; if it fails to take one, "V" shows up in front of it.
        EXPECT_EQ(l.operandi, std::vector<std::string>{"operando"});
        ++provate;
    };
    // Starts from git's listing and looks each option up in the catalogue. Git's side decides
    // which spellings are tried and what value is expected; the catalogue supplies only the
    // canonical name.
    auto confronta = [&](const std::string& sotto, const Programmi::Specifica& s) {
        for (const auto& [chiave, atteso] : opzioniDiGit(sotto, t.percorso())) {
            const Programmi::Opzione* x = nullptr;
            for (const Programmi::Opzione& o : s.opzioni)
                if ((o.lunga.empty() ? "-" + std::string(1, o.corta) : std::string(o.lunga)) == chiave) x = &o;
            if (!x) continue; // a missing option is the listing test's failure
            // A letter used alone already carries its dash in the key; a long name needs its two
            // dashes put back. A short spelling is expected under the long name too, so "-m V" is
            // looked up as "--message".
            const std::string canonico = x->lunga.empty() ? chiave : "--" + chiave;
            if (!x->lunga.empty()) {
                // A required value is tried in the next word and after "=". Otherwise the bare
                // option must leave "operando" alone, and an optional value is tried only after
                // "=", the one long form in which git accepts it.
                if (atteso.valore == "yes") {
                    prova(sotto, {"--" + chiave, "V"}, canonico, "V");
                    prova(sotto, {"--" + chiave + "=V"}, canonico, "V");
                } else {
                    prova(sotto, {"--" + chiave}, canonico, std::nullopt);
                    if (atteso.valore == "glued") prova(sotto, {"--" + chiave + "=V"}, canonico, "V");
                }
            }
            if (atteso.corta) {
                // The string comes first because adding a char to a bare literal would move a
                // pointer instead of joining text.
                const std::string c = std::string("-") + atteso.corta;
                if (atteso.valore == "yes") {
                    prova(sotto, {c, "V"}, canonico, "V");
                    prova(sotto, {c + "V"}, canonico, "V");
                } else {
                    prova(sotto, {c}, canonico, std::nullopt);
                    if (atteso.valore == "glued") prova(sotto, {c + "V"}, canonico, "V");
                }
            }
        }
    };
    // Picks the same subcommands as the listing test; a subcommand left out in one place should be
    // left out in the other.
    for (const Programmi::Sottocomando& s : git->specifica->sottocomandi) {
        if (!s.specifica || s.specifica->opzioni.empty()) continue;
        if (s.nome == "diff" || s.nome == "log" || s.nome == "show" || s.nome == "format-patch" || s.nome == "archive")
            continue;
        if (s.nome != "stash") confronta(std::string(s.nome), *s.specifica);
        for (const Programmi::Sottocomando& ss : s.specifica->sottocomandi)
            if (ss.specifica && !ss.specifica->opzioni.empty())
                confronta(std::string(s.nome) + " " + std::string(ss.nome), *ss.specifica);
    }
    // An option missing from the catalogue or an empty listing runs no trial, so this floor is
    // what shows that the loops did real work.
    EXPECT_GT(provate, 400u);
}

// A multi-call program told its name by an option, and the program a package runner runs: the
// few packages the catalogue knows run its own entries; any other is a program it does not know.
TEST(ProgrammiLeggi, ProgramsRunByTheNameTheyAreGiven) {
    struct Caso {
        std::string comando;
        std::string nome; // the name the program at `programma` runs by
        // Position of the word that names the program, counted from 0. It may be an option: for
        // "coreutils --coreutils-prog=rm" it is 1, and the name has to be taken from inside that
        // word.
        size_t programma;
    };
    const Caso casi[] = {
        {"coreutils --coreutils-prog=rm -rf x", "rm", 1},
        {"npx rimraf x", "rimraf", 1},
        {"npx -y rimraf@5.0.1 x", "rimraf", 2},
        {"npx --package=del-cli del x", "del", 2},
        {"pnpm dlx trash-cli x", "trash", 2},
        {"yarn dlx @scope/rimraf x", "@scope/rimraf@", 2},
        {"npx -p left-pad del x", "del@", 3},
        {"npx prettier --write src", "prettier", 1},
        {"npx cat x", "cat@", 1},
        {"bunx @scope/cat@2 x", "@scope/cat@2@", 1},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.comando);
        std::vector<std::string> w = parole(c.comando);
        const Programmi::Letto l = Programmi::leggi(w);
        // Must be an ASSERT, since the next line reads the optional's value.
        ASSERT_TRUE(l.programma);
        EXPECT_EQ(*l.programma, c.programma);
        EXPECT_EQ(l.nomeEseguito, c.nome);
        // Only these four names may lead to an entry. For every other row voce has to return null,
        // which proves that the name with "@" does not match by accident.
        EXPECT_EQ(Programmi::voce(l.nomeEseguito) != nullptr,
                  c.nome == "rm" || c.nome == "rimraf" || c.nome == "del" || c.nome == "trash");
    }
}

// What git throws away, by the catalogue's reading: the same verdict for every spelling.
TEST(ProgrammiGit, WhatEachFormThrowsAway) {
    using T = Programmi::PerditaGit::Tipo;
    struct Caso {
        std::string comando;
        T tipo;
        // Empty by default, so a row may leave it out. With modifiche it means that the command
        // names no paths, as "git reset --hard" does, and not that nothing is lost.
        std::vector<std::string> percorsi = {};
    };
    // Small differences flip the verdict. A single word after checkout is taken as a branch, but
    // "." or a word after the branch is a path whose changes go. "restore --staged" alone loses
    // nothing until --worktree joins it. A push counts as a remote loss through "+main:main" or
    // ":gone" without any force option, and "branch -d -f" equals -D. Clean with -n or -i gives
    // none, while clean.requireforce=no makes it count even without -f.
    const Caso casi[] = {
        {"git reset --hard", T::modifiche},
        {"git -C ../o reset -q --har", T::modifiche},
        {"git reset --keep", T::nessuna},
        {"git checkout .", T::modifiche, {"."}},
        {"git checkout HEAD -- src a.txt", T::modifiche, {"src", "a.txt"}},
        {"git checkout main", T::nessuna},
        {"git checkout main src", T::modifiche, {"src"}},
        {"git checkout -b x origin/main", T::nessuna},
        {"git checkout -fq main", T::modifiche},
        {"git restore --staged src", T::nessuna},
        {"git restore --staged --worktree src", T::modifiche, {"src"}},
        {"git restore -SW src", T::modifiche, {"src"}},
        {"git clean -dfx", T::modifiche},
        {"git clean -dfn", T::nessuna},
        {"git clean -f -i", T::nessuna},
        {"git -c clean.requireforce=no clean -d build", T::modifiche, {"build"}},
        {"git stash drop stash@{1}", T::modifiche},
        {"git stash list", T::nessuna},
        {"git push -qf", T::remoto},
        {"git push origin +main:main", T::remoto},
        {"git push origin :gone", T::remoto},
        {"git push origin main:main", T::nessuna},
        {"git push --force-with-lease", T::remoto},
        {"git push --no-force origin", T::nessuna},
        {"git branch -D x", T::ramo},
        {"git branch -d -f x", T::ramo},
        {"git branch -d x", T::nessuna},
        {"git -c alias.nuke='branch -D' nuke x", T::ramo},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.comando);
        std::vector<std::string> w = parole(c.comando);
        for (std::string& x : w) // the quotes of the alias's value, as the shell removes them
            x.erase(std::remove(x.begin(), x.end(), '\''), x.end());
        // parole has split the alias at its blank, into "alias.nuke=branch" and "-D" once the
        // quotes are gone. The words are set by hand so that the whole value stays one word, as a
        // shell would pass it.
        if (c.comando.find("alias") != std::string::npos) w = {"git", "-c", "alias.nuke=branch -D", "nuke", "x"};
        // The verdict is drawn from the reading alone, so whatever leggi resolves, such as the
        // abbreviation --har, reaches perditaGit already in its full form.
        const Programmi::PerditaGit p = Programmi::perditaGit(Programmi::leggi(w));
        EXPECT_EQ(p.tipo, c.tipo);
        EXPECT_EQ(p.percorsi, c.percorsi);
    }
}

} // namespace
