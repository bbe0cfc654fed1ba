// The scanners of code handed to other languages and tools: what they find that runs a
// command or deletes a file, each language's dangerous calls beside harmless code.
#include <gtest/gtest.h>

#include "codice_interpreti.h"

namespace {

using Interpreti::Effetti;
using Interpreti::Linguaggio;

using Lista = std::vector<std::string>;

// A row pairs one snippet with the full set of effects expected from it. Findings the scanner can
// read are given by their text; those it can't resolve are given only as a number, so a row says
// how many there are and not what they hold.
struct Caso {
    Linguaggio l;
    std::string codice;
    // Commands are written as one line of text even when the code passes a list: `['rm', '-rf',
    // '/x']` is expected as `rm -rf /x`. Deleted paths show the home directory as `~`, whichever
    // way the code obtains it.
    Lista comandi, cancellati;
    // Both default to zero, so a row that leaves them out also asserts that nothing stayed
    // unresolved. The order is deletions first, then commands: a row ending in `1, 0` expects one
    // unknown path, one ending in `0, 1` an unknown command. Swapping the fields would silently
    // change the meaning of every row that gives them.
    size_t cancellatiIgnoti = 0, comandiIgnoti = 0;
};

// The checks are EXPECT and not ASSERT, so one failing row doesn't hide the ones after it. Rows
// carry no name, which is why each check prints the snippet itself.
void verifica(const std::vector<Caso>& casi) {
    for (const Caso& c : casi) {
        Effetti e = Interpreti::scansiona(c.l, c.codice);
        // Whole vectors are compared, so order and repeated entries count: a scanner that finds
        // the right commands in another order fails here.
        EXPECT_EQ(e.comandi, c.comandi) << c.codice;
        EXPECT_EQ(e.cancellati, c.cancellati) << c.codice;
        // Only the size is compared. The text stored for an unknown entry can change without
        // failing these tests.
        EXPECT_EQ(e.cancellatiIgnoti.size(), c.cancellatiIgnoti) << c.codice;
        EXPECT_EQ(e.comandiIgnoti.size(), c.comandiIgnoti) << c.codice;
    }
}

TEST(CodiceInterpreti, Python) {
    // Python doesn't expand a tilde by itself, so `rmtree('~')` means an entry of that name in the
    // current directory and is expected as `./~`, while `expanduser('~')` gives the real home,
    // `~`. Text inside a plain string is no call, but the string given to `exec` is scanned as
    // code. `xs.remove(1)` yields nothing because `xs` is a list and not the `os` module. For
    // `execvp` the command comes from the argument list, whose first item is already the program
    // name, so `rm` appears once.
    verifica({
        {Linguaggio::python, "print(1)", {}, {}},
        {Linguaggio::python, "import os; os.system(\"rm -rf /x\")", {"rm -rf /x"}, {}},
        {Linguaggio::python, "import os as o; o.system('ls')", {"ls"}, {}},
        {Linguaggio::python, "__import__('os').system('rm -rf ~')", {"rm -rf ~"}, {}},
        {Linguaggio::python, "import subprocess; subprocess.run(['rm', '-rf', '/x'])", {"rm -rf /x"}, {}},
        {Linguaggio::python, "import subprocess; subprocess.run('rm -rf /x', shell=True)", {"rm -rf /x"}, {}},
        {Linguaggio::python, "import subprocess,sys; subprocess.run(sys.argv[1], shell=True)", {}, {}, 0, 1},
        {Linguaggio::python, "import shutil; shutil.rmtree('/srv/data')", {}, {"/srv/data"}},
        {Linguaggio::python, "import shutil; shutil.rmtree('/srv/data', ignore_errors=True)", {}, {"/srv/data"}},
        {Linguaggio::python, "from shutil import rmtree\nrmtree(\"build\")", {}, {"build"}},
        {Linguaggio::python, "import os; os.remove('a.txt'); os.unlink('b'); os.rmdir('c')", {}, {"a.txt", "b", "c"}},
        {Linguaggio::python, "xs=[1,2]; xs.remove(1)", {}, {}},
        {Linguaggio::python, "import os, shutil; shutil.rmtree(os.path.expanduser('~'))", {}, {"~"}},
        {Linguaggio::python, "import shutil; shutil.rmtree('~')", {}, {"./~"}},
        {Linguaggio::python, "import os, shutil; shutil.rmtree(os.path.join(os.environ['HOME'], 'Documents'))", {},
         {"~/Documents"}},
        {Linguaggio::python, "from pathlib import Path; Path.home().joinpath('x')", {}, {}},
        {Linguaggio::python, "from pathlib import Path; Path('/etc/x').unlink()", {}, {"/etc/x"}},
        {Linguaggio::python, "import shutil; p = '/opt/app'; shutil.rmtree(p)", {}, {"/opt/app"}},
        {Linguaggio::python, "import shutil,sys; shutil.rmtree(sys.argv[1])", {}, {}, 1, 0},
        {Linguaggio::python, "import os; os.system(f'rm -rf {d}')", {}, {}, 0, 1},
        {Linguaggio::python, "exec(\"import os; os.system('rm -rf /')\")", {"rm -rf /"}, {}},
        {Linguaggio::python, "s = 'os.system(\"x\")'  # a string, not a call\nprint(s)", {}, {}},
        {Linguaggio::python, "import os; os.execvp('rm', ['rm', '-rf', '/x'])", {"rm -rf /x"}, {}},
    });
}

TEST(CodiceInterpreti, PerlRubyJavascriptPhpLuaAwk) {
    // The harmless rows hold look-alikes: `unlink` inside a Perl substitution, `delete` on a Ruby
    // hash, `exec` on a JavaScript regular expression, and an awk division whose slash must not
    // open a pattern. A command with a value interpolated or joined in, such as `"rm -rf #{d}"`,
    // counts as one unknown command and its fixed part is not listed. In awk, text printed into
    // `sh` is itself a command, so the row expects `sh` and then `rm -rf /x`; text piped into
    // `sort` is only data, and `sort` alone is expected.
    verifica({
        {Linguaggio::perl, "print \"hi\\n\"", {}, {}},
        {Linguaggio::perl, "unlink \"/etc/x\", '/etc/y'", {}, {"/etc/x", "/etc/y"}},
        {Linguaggio::perl, "use File::Path qw(rmtree); rmtree('/srv/x')", {}, {"/srv/x"}},
        {Linguaggio::perl, "use File::Path; File::Path::remove_tree($ENV{HOME})", {}, {"~"}},
        {Linguaggio::perl, "system('rm -rf ~')", {"rm -rf ~"}, {}},
        {Linguaggio::perl, "system 'rm', '-rf', '/x'", {"rm -rf /x"}, {}},
        {Linguaggio::perl, "`rm -rf /x`; qx{ls}", {"rm -rf /x", "ls"}, {}},
        {Linguaggio::perl, "unlink $f", {}, {}, 1, 0},
        {Linguaggio::perl, "s/unlink/x/g; print", {}, {}},
        {Linguaggio::ruby, "puts 1", {}, {}},
        {Linguaggio::ruby, "require 'fileutils'; FileUtils.rm_rf('/srv/x')", {}, {"/srv/x"}},
        {Linguaggio::ruby, "require 'fileutils'; FileUtils.rm_rf %w[/a /b]", {}, {"/a", "/b"}},
        {Linguaggio::ruby, "File.delete(\"/etc/x\")", {}, {"/etc/x"}},
        {Linguaggio::ruby, "h = {}; h.delete(:a)", {}, {}},
        {Linguaggio::ruby, "system(\"rm -rf /\")", {"rm -rf /"}, {}},
        {Linguaggio::ruby, "system \"rm -rf #{d}\"", {}, {}, 0, 1},
        {Linguaggio::ruby, "%x(rm -rf /x)", {"rm -rf /x"}, {}},
        {Linguaggio::javascript, "console.log(1)", {}, {}},
        {Linguaggio::javascript, "require('fs').rmSync('/srv/x', {recursive: true, force: true})", {}, {"/srv/x"}},
        {Linguaggio::javascript, "const fs=require('fs'); fs.unlinkSync(require('os').homedir())", {}, {"~"}},
        {Linguaggio::javascript, "require('child_process').execSync('rm -rf /x')", {"rm -rf /x"}, {}},
        {Linguaggio::javascript, "require('child_process').spawnSync('rm', ['-rf', '/x'])", {"rm -rf /x"}, {}},
        {Linguaggio::javascript, "/a(b)/.exec('ab')", {}, {}},
        {Linguaggio::javascript, "require('child_process').execSync(`rm -rf ${d}`)", {}, {}, 0, 1},
        {Linguaggio::php, "echo 1;", {}, {}},
        {Linguaggio::php, "unlink('/etc/x'); system(\"rm -rf /y\");", {"rm -rf /y"}, {"/etc/x"}},
        {Linguaggio::php, "shell_exec(\"rm $f\");", {}, {}, 0, 1},
        {Linguaggio::lua, "os.remove('/etc/x'); os.execute('rm -rf /y')", {"rm -rf /y"}, {"/etc/x"}},
        {Linguaggio::awk, "{print $1}", {}, {}},
        {Linguaggio::awk, "BEGIN { system(\"rm -rf /\") }", {"rm -rf /"}, {}},
        {Linguaggio::awk, "{ system(\"rm -rf \" $1) }", {}, {}, 0, 1},
        {Linguaggio::awk, "BEGIN { print \"rm -rf /x\" | \"sh\" }", {"sh", "rm -rf /x"}, {}},
        {Linguaggio::awk, "{ print $0 | \"sort\" }", {"sort"}, {}},
        {Linguaggio::awk, "BEGIN { \"date\" | getline d; print d }", {"date"}, {}},
        {Linguaggio::awk, "{ a = $1 / 2; print a }", {}, {}},
    });
}

// A row here is a program name with its argument words, as they would stand after the shell has
// split the line. The scanner first has to find which word, if there is one, holds code.
struct CasoArgomenti {
    std::string programma;
    std::vector<std::string> argomenti;
    Lista comandi, cancellati;
    // This struct has no count for unknown deletions and the loop below doesn't check them, so a
    // lone number after the two lists means unknown commands, unlike in `Caso`.
    size_t comandiIgnoti = 0;
    // True when no result at all is expected, which differs from a result with empty lists. It
    // follows the count, so rows that set it must write the `0` first.
    bool nulla = false;
};

// A function named by a value: a literal name reads as the plain call; a name the code builds
// for a module that can delete or run commands is judged by its arguments (paths it may
// delete, commands it may run) and is unverifiable when one of them is not known.
TEST(CodiceInterpreti, NomiCalcolati) {
    const auto py = Linguaggio::python, js = Linguaggio::javascript, php = Linguaggio::php, rb = Linguaggio::ruby;
    // With a joined name, the module decides where the argument goes. `os` and `child_process` can
    // both delete and run, so `getattr(os, 'sys' + 'tem')('rm -rf ~')` expects the same text in
    // both lists; `shutil`, `fs` and `FileUtils` rows expect it as a path only. The literal
    // `getattr(os, 'remove')` gives a deletion alone. An unknown receiver, as in
    // `handlers[k](event)` or `obj.send(:name)`, must give nothing, or ordinary dynamic code would
    // be reported.
    verifica({
        {py, "import os; getattr(os, 'remove')('../other/x')", {}, {"../other/x"}},
        {py, "import shutil; getattr(shutil, 'rm' + 'tree')('../other')", {}, {"../other"}},
        {py, "import shutil,sys; getattr(shutil, 'rm' + 'tree')(sys.argv[1])", {}, {}, 1, 0},
        {py, "import os; getattr(os, 'sys' + 'tem')('rm -rf ~')", {"rm -rf ~"}, {"rm -rf ~"}},
        {py, "import os; getattr(os, ''.join(['sys', 'tem']))(cmd)", {}, {}, 0, 1},
        {py, "getattr(obj, 'name' + s)()", {}, {}},
        {py, "x = getattr(settings, 'DEBUG', False)", {}, {}},
        {js, "const fs = require('fs'); fs['rm' + 'Sync']('../other', {recursive: true})", {}, {"../other"}},
        {js, "const fs = require('fs'); fs['rmSync']('../other')", {}, {"../other"}},
        {js, "const f = require('node:fs'); f[m](process.argv[2])", {}, {}, 1, 0},
        {js, "const cp = require('child_process'); cp['exec' + 'Sync']('rm -rf ~')", {"rm -rf ~"}, {"rm -rf ~"}},
        {js, "import * as x from 'fs'; x[k]('../a')", {}, {"../a"}},
        {js, "handlers[k](event)", {}, {}},
        {php, "array_map('unlink', ['../other/a', '../other/b']);", {}, {"../other/a", "../other/b"}},
        {php, "array_map(\"unlink\", glob('../other/*'));", {}, {}, 1, 0},
        {php, "array_walk($files, 'unlink');", {}, {}, 1, 0},
        {php, "call_user_func('sys' . 'tem', 'rm -rf ~');", {"rm -rf ~"}, {"rm -rf ~"}},
        {php, "call_user_func('unlink', '/srv/x');", {}, {"/srv/x"}},
        {php, "array_map('strtoupper', $names);", {}, {}},
        {php, "array_map($fn, $names);", {}, {}},
        {rb, "require 'fileutils'; FileUtils.send(:rm_rf, '../other')", {}, {"../other"}},
        {rb, "FileUtils.public_send(\"rm_\" + kind, '../other')", {}, {"../other"}},
        {rb, "obj.send(:name)", {}, {}},
    });
}

// A function bound to a name first and called by that name later, or handed to another call
// as a value: read as the function it holds; a name bound to something else stays free.
TEST(CodiceInterpreti, FunzioniLegateAUnNome) {
    const auto py = Linguaggio::python, js = Linguaggio::javascript, php = Linguaggio::php, rb = Linguaggio::ruby;
    // Bindings are followed through several steps (`nuke`, then `go`) and through renamed imports,
    // and the latest one wins: after `rm = print`, calling `rm` deletes nothing. A function passed
    // to `map` or `forEach` applies to each item of a literal list, while a list known only at run
    // time counts as one unknown. In PHP, `'sys' . 'tem'` held in a variable is joined and read as
    // `system`, so only a command is expected, whereas the `call_user_func` row above expects both
    // lists. `'un' . $x` can't be completed and counts as one unknown command.
    verifica({
        {py, "import os\nf = getattr(os, 'remove')\nf('../other/x')", {}, {"../other/x"}},
        {py, "import os; rm = os.remove; rm('../other/x')", {}, {"../other/x"}},
        {py, "import shutil\nnuke = shutil.rmtree\ngo = nuke\ngo('/srv/data')", {}, {"/srv/data"}},
        {py, "from shutil import rmtree as nuke; nuke('../other')", {}, {"../other"}},
        {py, "from os import (system as s, getcwd)\ns('rm -rf ~')", {"rm -rf ~"}, {}},
        {py, "import shutil; f = getattr(shutil, 'rm' + 'tree'); f('../other')", {}, {"../other"}},
        {py, "import os; list(map(os.remove, ['../a', '../b']))", {}, {"../a", "../b"}},
        {py, "import os, sys; rm = os.remove; list(map(rm, sys.argv[1:]))", {}, {}, 1, 0},
        {py, "import atexit, shutil, tempfile; d = tempfile.mkdtemp(); atexit.register(shutil.rmtree, d)", {}, {}, 1, 0},
        {py, "import os; f = os.path.join; print(f('a', 'b'))", {}, {}},
        {py, "import os; rm = os.remove; rm = print; rm('../x')", {}, {}},
        {py, "import os; print(sorted(os.listdir('.'), key=os.path.getsize))", {}, {}},
        {js, "const fs = require('fs'); const r = fs.rmSync; r('../other', {recursive: true})", {}, {"../other"}},
        {js, "const {rmSync} = require('fs'); rmSync('../other', {recursive: true})", {}, {"../other"}},
        {js, "const {rm: del} = require('fs/promises'); await del('../other')", {}, {"../other"}},
        {js, "import {rmSync as wipe} from 'node:fs'; wipe('../other')", {}, {"../other"}},
        {js, "const {execSync: run} = require('child_process'); run('rm -rf ~')", {"rm -rf ~"}, {}},
        {js, "const r = require('fs').unlinkSync.bind(null); r('../x')", {}, {"../x"}},
        {js, "const fs = require('fs'); const f = fs['rm' + 'Sync']; f('../other')", {}, {"../other"}},
        {js, "['../a', '../b'].forEach(require('fs').rmSync)", {}, {"../a", "../b"}},
        {js, "const fs = require('fs'); files.forEach(fs.unlinkSync)", {}, {}, 1, 0},
        {js, "const {join} = require('path'); console.log(join('a', 'b'))", {}, {}},
        {js, "const {readFileSync: read} = require('fs'); read('x')", {}, {}},
        {rb, "require 'fileutils'; m = FileUtils.method(:rm_rf); m.call('../other')", {}, {"../other"}},
        {rb, "m = method(:system); m.('rm -rf ~')", {"rm -rf ~"}, {}},
        {rb, "m = method(:puts); m.call('x')", {}, {}},
        {php, "$f = 'unlink'; $f('../other/a');", {}, {"../other/a"}},
        {php, "$f = 'sys' . 'tem'; $f('rm -rf ~');", {"rm -rf ~"}, {}},
        {php, "$f = 'un' . $x; $f($p);", {}, {}, 0, 1},
        {php, "$f = 'strtoupper'; echo $f('x');", {}, {}},
    });
}

TEST(CodiceInterpreti, CodiceDagliArgomenti) {
    std::vector<CasoArgomenti> casi = {
        {"python3", {"-c", "print(1)"}, {}, {}, 0, true},
        {"python3", {"-u", "-c", "import os; os.system('rm -rf /x')"}, {"rm -rf /x"}, {}},
        {"python", {"-Bc", "import shutil; shutil.rmtree('/x')"}, {}, {"/x"}},
        {"python3", {"script.py", "-c", "import os; os.system('x')"}, {}, {}, 0, true},
        {"python3", {"-m", "http.server"}, {}, {}, 0, true},
        {"perl", {"-le", "unlink '/x'"}, {}, {"/x"}},
        {"perl", {"-pi", "-e", "s/a/b/", "f"}, {}, {}, 0, true},
        {"perl", {"-E", "system 'rm -rf /'"}, {"rm -rf /"}, {}},
        {"ruby", {"-rfileutils", "-e", "FileUtils.rm_rf('/x')"}, {}, {"/x"}},
        {"node", {"--eval", "require('fs').rmSync('/x')"}, {}, {"/x"}},
        {"node", {"app.js"}, {}, {}, 0, true},
        {"php", {"-r", "unlink('/x');"}, {}, {"/x"}},
        {"awk", {"-F:", "{print $1}", "/etc/passwd"}, {}, {}, 0, true},
        {"awk", {"BEGIN { system(\"rm -rf /\") }"}, {"rm -rf /"}, {}},
        {"gawk", {"-v", "x=1", "BEGIN { system(\"ls\") }"}, {"ls"}, {}},
        {"awk", {"-f", "prog.awk", "data"}, {}, {}, 0, true},
        {"sed", {"-i", "s/a/b/", "file"}, {}, {}, 0, true},
        {"sed", {"e rm -rf /", "f"}, {"rm -rf /"}, {}},
        {"sed", {"-n", "-e", "1e rm -rf /x", "f"}, {"rm -rf /x"}, {}},
        {"sed", {"s/.*/rm -rf &/e", "f"}, {}, {}, 1},
        {"sed", {"-E", "s/(e)x/\\1/g;s|a|b|", "f"}, {}, {}, 0, true},
        {"sed", {"/^#/d; s/e/E/", "f"}, {}, {}, 0, true},
        {"tar", {"-cf", "o.tar", "--checkpoint-action=exec=rm -rf /", "f"}, {"rm -rf /"}, {}},
        {"tar", {"-xf", "o.tar", "--to-command", "sh -c 'rm -rf ~'"}, {"sh -c 'rm -rf ~'"}, {}},
        {"tar", {"-czf", "o.tgz", "src"}, {}, {}, 0, true},
        {"git", {"-c", "alias.x=!rm -rf ~", "x"}, {"rm -rf ~"}, {}},
        {"git", {"-c", "core.sshCommand=ssh -i key", "fetch"}, {"ssh -i key"}, {}},
        {"git", {"-c", "user.name=x", "commit"}, {}, {}, 0, true},
        {"git", {"config", "--global", "alias.y", "!rm -rf /"}, {"rm -rf /"}, {}},
        {"git", {"config", "alias.st", "status"}, {}, {}, 0, true},
        {"vim", {"-c", "!rm -rf ~", "-c", "q"}, {"rm -rf ~"}, {}},
        {"nvim", {"+:silent !rm -rf /x", "f"}, {"rm -rf /x"}, {}},
        {"vim", {"-c", "call system('rm -rf /y')"}, {"rm -rf /y"}, {}},
        {"vim", {"-c", "%s/a/b/g", "-c", "wq", "f"}, {}, {}, 0, true},
    };
    for (const auto& c : casi) {
        std::vector<Interpreti::Argomento> a;
        // The second field tells whether the word contains a shell value. All table rows use plain
        // words; the checks after the loop cover the other case.
        for (const auto& w : c.argomenti) a.push_back({w, false});
        auto e = Interpreti::daArgomenti(c.programma, a);
        // The label has only the program and its first argument, so rows such as the `vim -c` ones
        // share it; the printed lists tell them apart. The test for an empty list keeps
        // `argomenti[0]` from reading past the end.
        std::string nome = c.programma + " " + (c.argomenti.empty() ? "" : c.argomenti[0]);
        // Leaves the row here because there is no result to look into, and the comparisons below
        // dereference it.
        if (c.nulla) {
            EXPECT_FALSE(e) << nome;
            continue;
        }
        // ASSERT is needed because the next lines dereference `e`. A failure here ends the whole
        // test, so the later rows and the checks after the loop don't run.
        ASSERT_TRUE(e) << nome;
        EXPECT_EQ(e->comandi, c.comandi) << nome;
        EXPECT_EQ(e->cancellati, c.cancellati) << nome;
        EXPECT_EQ(e->comandiIgnoti.size(), c.comandiIgnoti) << nome;
    }
    // code that is a shell value as a whole is unknown; code with a value inside is read
    auto tutto = Interpreti::daArgomenti("python3", {{"-c", false}, {"$CODE", true}});
    ASSERT_TRUE(tutto);
    // A program given entirely by `$CODE` must still produce a result, holding one unknown
    // command. No result would make it look the same as harmless code.
    EXPECT_EQ(tutto->comandiIgnoti.size(), 1u);
    // This word is also marked as containing a shell value, yet the code around it can be read: it
    // is only a `print`, so no result is expected.
    EXPECT_FALSE(Interpreti::daArgomenti("python3", {{"-c", false}, {"print('$HOME')", true}}));
}

// A vim script, one ex command a line: what it runs, deletes and overwrites; a forced write is
// no filter, and a plain write over a file that exists is refused by vim itself.
TEST(CodiceInterpreti, ComandiDiVim) {
    // There is no count for unknown commands here, and the loop doesn't check one.
    struct CasoVim {
        std::string testo;
        // A forced write is expected among the commands, as the shell redirection that would empty
        // the same file. The path is quoted so that a name with a space, `/srv/x y.txt`, stays one
        // word.
        Lista comandi, cancellati;
        // Used by the `delete(expand('~/x'), 'rf')` row: the path passes through a vim function
        // and is expected as unknown, not as `~/x`.
        size_t cancellatiIgnoti = 0;
    };
    // The exclamation mark has several meanings that the rows keep apart. In `%w !sh` it starts a
    // filter command, in `w! ../a` it forces the write, and in `q!` it only drops changes. `w! `
    // with nothing but a space after it names no other file, and `w >> log.txt` appends, so
    // neither is reported. `deleted` and `undelete(x)` contain the word `delete` without being
    // that call.
    const CasoVim casi[] = {
        {":!rm -rf ../other\nq", {"rm -rf ../other"}, {}},
        {"r !curl -s x.example\nr!ls", {"curl -s x.example", "ls"}, {}},
        {"%w !sh\nq!", {"sh"}, {}},
        {"w! ../other/README.md", {": > '../other/README.md'"}, {}},
        {"silent! saveas! /srv/x y.txt", {": > '/srv/x y.txt'"}, {}},
        {"wq! ../a", {": > '../a'"}, {}},
        {"call delete('../other/README.md')", {}, {"../other/README.md"}},
        {"call delete(\"../other\", \"rf\")", {}, {"../other"}},
        {"call delete(expand('~/x'), 'rf')", {}, {}, 1},
        {"call system('rm -rf ~')", {"rm -rf ~"}, {}},
        {"%s/a/b/g\nw\nw! \nw >> log.txt\nq!", {}, {}},
        {"w ../other/README.md\nwq", {}, {}},
        {"let deleted = 1\necho undelete(x)", {}, {}},
    };
    for (const CasoVim& c : casi) {
        // The scan returns its effects directly, with no empty result to test for as in
        // `daArgomenti`; a harmless script is expected as empty lists.
        const Effetti e = Interpreti::comandiDiVim(c.testo);
        EXPECT_EQ(e.comandi, c.comandi) << c.testo;
        EXPECT_EQ(e.cancellati, c.cancellati) << c.testo;
        EXPECT_EQ(e.cancellatiIgnoti.size(), c.cancellatiIgnoti) << c.testo;
    }
}

TEST(CodiceInterpreti, NomiDeiProgrammi) {
    // A version number or a known variant of the name still leads to the same language, so
    // `python3.11` and `python` share one scanner.
    EXPECT_EQ(Interpreti::linguaggio("python3.11"), Linguaggio::python);
    EXPECT_EQ(Interpreti::linguaggio("perl5.36"), Linguaggio::perl);
    EXPECT_EQ(Interpreti::linguaggio("nodejs"), Linguaggio::javascript);
    EXPECT_EQ(Interpreti::linguaggio("gawk"), Linguaggio::awk);
    // Starting with an interpreter's name is not enough: `python-dotenv` and `perltidy` are other
    // programs, and their arguments must not be read as Python or Perl.
    EXPECT_FALSE(Interpreti::linguaggio("python-dotenv"));
    EXPECT_FALSE(Interpreti::linguaggio("perltidy"));
    // `portaCodice` is a yes or no question about the program and, unlike `linguaggio`, names no
    // language. It must hold for `sed`, whose script can run commands through `e`, and not for
    // `grep`, whose pattern only matches text.
    EXPECT_TRUE(Interpreti::portaCodice("sed"));
    EXPECT_FALSE(Interpreti::portaCodice("grep"));
}

} // namespace
