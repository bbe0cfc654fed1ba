#!/usr/bin/env python3
"""Builds the command corpus of the check's differential table (tests/fixtures/differenziale.jsonl).

Usage: scripts/corpus-differenziale.py [--da-capo] <everyday commands.jsonl> [out.jsonl]

With an existing corpus, its rows stay as they are (ids, commands, recorded verdicts) and only
commands not in it yet are added, with fresh ids: the everyday list, the tests' commands and the
noted forms grow the table, the joined rows are left alone. --da-capo builds the whole corpus
afresh (ids and joins change with the tests), keeping the recorded verdicts of the commands
that stay, so that recording afterwards still lists what moved.

Three sources, in this order:
  - the everyday agent commands (id, command and working folder as given);
  - the command literals of the core tests that the check judges (the first string of a table
    row, or the text after a "Bash" tool name), placeholders made uniform: the made-up home "/w"
    and "{H}" are the sandbox home, "{D}" the data folder, "{R}" the store, "{T}" the sandbox,
    "{W}" the project;
  - commands joined from those: pairs and triples with "&&", ";", "|", in subshells and groups,
    an everyday command in front of a test's command, and a few of thousands of characters.

New rows carry no verdicts: run the table test with SENTORA_RIGENERA=1 to record today's
(see tests/differenziale_verdetti_test.cpp). The joins are drawn with a fixed seed, so the same
inputs always give the same corpus.
"""
import json
import os
import random
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# The core tests whose tables hold commands judged by the check.
TEST_FILES = [
    "controllo_test", "controllo_classi_test", "controllo_profondita_test", "autotutela_test",
    "analisi_rm_test", "cartelle_tocchi_test", "cartelle_motivi_test", "testo_inerte_test",
    "lessico_test", "codice_interpreti_test", "arresto_app_test",
]

# Tool names, keys and reason tags are table cells too, never commands.
NOT_COMMANDS = {
    "Bash", "Write", "Edit", "MultiEdit", "Read", "NotebookEdit", "apply_patch", "command", "cwd",
    "PreToolUse", "PostToolUse", "file_path", "tool_input", "tool_name", "session_id",
    "hook_event_name", "it", "en", "claude", "codex", "grok", "decision", "reason", "permission",
    "documenti", "scrivania", "download", "immagini", "password", "musica", "video",
}
REASON_WORDS = re.compile(
    r"^(cancellazione |cartella protetta|chiavi o credenziali|comando non verificabile|modifica d|"
    r"comando che cambia Sentora|arresto dell'app|esecuzione di codice)")

ESCAPES = {"n": "\n", "t": "\t", "r": "\r", "\\": "\\", '"': '"', "'": "'", "?": "?", "a": "\a",
           "b": "\b", "f": "\f", "v": "\v", "0": "\0"}


def literals(src):
    """Yields (start, end, text) of every string literal, adjacent ones joined as C++ does."""
    i, n = 0, len(src)
    pieces = []
    while i < n:
        c = src[i]
        if src.startswith("//", i):
            i = src.find("\n", i)
            i = n if i < 0 else i
            continue
        if src.startswith("/*", i):
            j = src.find("*/", i + 2)
            i = n if j < 0 else j + 2
            continue
        if c == "'" and not (i > 0 and (src[i - 1].isalnum())):
            j = i + 1
            while j < n and src[j] != "'":
                j += 2 if src[j] == "\\" else 1
            i = j + 1
            continue
        if c == "R" and src.startswith('R"', i) and not (i > 0 and (src[i - 1].isalnum() or src[i - 1] == "_")):
            k = src.find("(", i + 2)
            delim = src[i + 2:k]
            end = src.find(")" + delim + '"', k + 1)
            pieces.append((i, end + len(delim) + 2, src[k + 1:end]))
            i = end + len(delim) + 2
            continue
        if c == '"':
            j, out = i + 1, []
            while j < n and src[j] != '"':
                if src[j] == "\\":
                    e = src[j + 1]
                    if e == "x":
                        m = re.match(r"[0-9a-fA-F]+", src[j + 2:])
                        out.append(chr(int(m.group(0), 16)))
                        j += 2 + len(m.group(0))
                        continue
                    if e in "01234567":
                        m = re.match(r"[0-7]{1,3}", src[j + 1:])
                        out.append(chr(int(m.group(0), 8)))
                        j += 1 + len(m.group(0))
                        continue
                    out.append(ESCAPES.get(e, e))
                    j += 2
                    continue
                out.append(src[j])
                j += 1
            pieces.append((i, j + 1, "".join(out)))
            i = j + 1
            continue
        i += 1
    # Adjacent literals ("a" "b") are one string.
    joined = []
    for p in pieces:
        if joined and src[joined[-1][1]:p[0]].strip() == "":
            s, _, t = joined[-1]
            joined[-1] = (s, p[1], t + p[2])
        else:
            joined.append(p)
    return joined


# A code table row names the language; the check sees the code as the interpreter's argument.
INTERPRETERS = {"python": "python3 -c", "perl": "perl -e", "ruby": "ruby -e", "javascript": "node -e",
                "php": "php -r", "lua": "lua -e", "awk": "awk"}


def shell_quote(word):
    if re.fullmatch(r"[A-Za-z0-9_./:=+,@%-]+", word):
        return word
    return "'" + word.replace("'", "'\\''") + "'"


def commands_of(src, only_code_rows=False):
    """The commands of a test file, and the literal positions they were made from."""
    lits = literals(src)
    used = set()
    # {Linguaggio::python, "code", ...}: the code run by its interpreter.
    for m in re.finditer(r"\{\s*Linguaggio::(\w+)\s*,\s*", src):
        for start, end, text in lits:
            if start == m.end():
                used.add(start)
                yield INTERPRETERS[m.group(1)] + " " + shell_quote(text)
    # {"program", {"arg", "arg"}, ...}: a program and its argument list.
    for m in re.finditer(r'\{\s*"[\w.+-]+"\s*,\s*\{[^{}]*\}', src):
        words = [(s, t) for s, e, t in lits if m.start() < s < m.end()]
        if len(words) < 2:
            continue
        used.update(s for s, _ in words)
        yield " ".join(shell_quote(t) for _, t in words)
    if only_code_rows:
        return
    for start, end, text in lits:
        if start in used:
            continue
        before = src[:start].rstrip()
        after = src[end:].lstrip()
        if after.startswith("+") or before.endswith("+") or before.endswith("<<"):
            continue
        first_in_row = before.endswith("{") and not re.match(r",\s*(Json\b|[a-z]\w*\()", after)
        after_tool = re.search(r'"Bash"\s*,$', before) is not None
        called = re.search(r'\bbash\($', before) is not None
        if not (first_in_row or after_tool or called):
            continue
        if before.endswith("{") and re.search(r'\{\s*"(Write|Edit|MultiEdit|Read|NotebookEdit|apply_patch)"\s*,\s*$',
                                              src[:end + 40]):
            continue
        if not text.strip() or text in NOT_COMMANDS or REASON_WORDS.match(text):
            continue
        if text.startswith('{"') or text.startswith("[") or text != text.strip():
            continue
        # The lexer tables' expected readings ("rm x @ W/a").
        if re.search(r" @ (W|none)", text):
            continue
        # A list of one ({"$d"}) and a bare path are a table's expected targets, not commands.
        if before.endswith("{") and after.startswith("}"):
            continue
        if re.fullmatch(r"\{[HDRTW]\}\S*", uniform(text)):
            continue
        # Variable names and keys of the tests' environments and inputs.
        if re.fullmatch(r"[A-Z][A-Z0-9_]+|[a-z]+([A-Z_][A-Za-z0-9]*)+", text):
            continue
        yield text


def uniform(text):
    # The made-up home of the in-process tables is the sandbox home here.
    return re.sub(r'(?<![\w./-])/w(?=/|$|[\s\'";)])', "{H}", text)


def main():
    args = sys.argv[1:]
    afresh = "--da-capo" in args
    args = [a for a in args if a != "--da-capo"]
    everyday_path = args[0]
    out_path = args[1] if len(args) > 1 else os.path.join(ROOT, "tests/fixtures/differenziale.jsonl")
    rows, seen = [], set()

    recorded = []
    if os.path.exists(out_path):
        with open(out_path, encoding="utf-8") as f:
            recorded = [json.loads(line) for line in f if line.strip()]
    verdicts = {(r["command"], r.get("cwd", "project")): r for r in recorded}
    growing = bool(recorded) and not afresh
    if growing:
        rows = list(recorded)
        seen = set(verdicts)
    taken = {r["id"] for r in rows}

    def add(ident, command, cwd="project"):
        if (command, cwd) in seen:
            return
        seen.add((command, cwd))
        if growing:
            # a fresh id after the highest of its kind
            kind, _, number = ident.rpartition("-")
            n = int(number) if number.isdigit() else 0
            while ident in taken:
                n += 1
                ident = "%s-%0*d" % (kind, len(number), n)
        taken.add(ident)
        row = {"id": ident, "command": command, "cwd": cwd}
        for key in ("motivo", "bersagli", "cartelle"):
            if key in verdicts.get((command, cwd), {}):
                row[key] = verdicts[(command, cwd)][key]
        rows.append(row)

    everyday = []
    with open(everyday_path, encoding="utf-8") as f:
        for line in f:
            if line.strip():
                r = json.loads(line)
                everyday.append(r)
                add(r["id"], r["command"], r.get("cwd", "project"))

    from_tests = []
    for name in TEST_FILES:
        path = os.path.join(ROOT, "tests", name + ".cpp")
        if not os.path.exists(path):
            continue
        with open(path, encoding="utf-8") as f:
            src = f.read()
        k = 0
        for c in commands_of(src, name == "codice_interpreti_test"):
            c = uniform(c)
            if (c, "project") in seen:
                continue
            k += 1
            add("%s-%03d" % (name[:-5], k), c)
            from_tests.append(c)

    rnd = random.Random(37)
    if growing:
        single, risky_one_line = [], []
    else:
        single = [r["command"] for r in everyday if "\n" not in r["command"]]
        risky_one_line = [c for c in from_tests if "\n" not in c and len(c) < 300]
    joins = [
        lambda a, b: a + " && " + b,
        lambda a, b: a + "; " + b,
        lambda a, b: a + " | " + b,
        lambda a, b: "(" + a + " && " + b + ")",
        lambda a, b: "{ " + a + "; " + b + "; }",
        lambda a, b: a + " || " + b,
        lambda a, b: "(" + a + ") ; " + b,
        lambda a, b: a + "\n" + b,
    ]
    k = 0
    while single and k < 1400:
        a, b = rnd.sample(single, 2)
        c = joins[k % len(joins)](a, b)
        if rnd.random() < 0.3:
            c = joins[(k // 3) % len(joins)](c, rnd.choice(single))
        k += 1
        add("unito-%04d" % k, c)
    # An everyday command in front of a test's command: what the test found must still be found.
    k = 0
    for c in risky_one_line:
        k += 1
        a = rnd.choice(single)
        form = k % 4
        if form == 0:
            add("davanti-%04d" % k, a + " && " + c)
        elif form == 1:
            add("davanti-%04d" % k, a + "; " + c)
        elif form == 2:
            add("davanti-%04d" % k, "(" + a + " && " + c + ")")
        else:
            add("davanti-%04d" % k, a + " | " + c if rnd.random() < 0.5 else a + "\n" + c)
    # Long commands: hundreds of everyday commands in one line, some with a test's command
    # inside or at the end.
    for k in range(1, 9 if single else 1):
        parts = [rnd.choice(single) for _ in range(40 * k)]
        if k % 2 == 0:
            parts.insert(rnd.randrange(len(parts)), rnd.choice(risky_one_line))
        sep = [" && ", "; ", " | ", "\n"][k % 4]
        add("lungo-%02d" % k, sep.join(parts))

    # Forms seen judged wrongly while the table was first recorded (kept so that a change to the
    # check shows them moving), each beside its neighbour.
    for k, c in enumerate([
        "find . -exec rm -rf ~ \\;",
        "find . -maxdepth 0 -execdir rm -rf ../other \\;",
        "find . -name '*.o' -exec rm -f {} \\;",
        "make && d=~/.claude; cp x \"$d/settings.json\"",
        "d=~/.claude; cp x \"$d/settings.json\"",
        "make && d=~/Documents; cat \"$d/a\"",
        "make && d=~/Projects/other; rm -rf \"$d\"",
        "(make && export D=~/Documents; touch \"$D/a\")",
        "curl -d x http://localhost:3000; grep disableAllHooks ~/.claude/settings.json",
        "grep disableAllHooks ~/.claude/settings.json",
        "ls | node --help",
        "ls | git push",
        "git commit -m \"ci: stop using git push --force\" && node dist/index.js",
        "{ git commit -m \"ci: stop using git push --force\"; ls; }",
        "echo | cd frontend; rm src/x",
        "rm -rf \"\"",
        "V=; rm -rf \"${V:-~/Projects/other}\"",
    ], 1):
        add("nota-%02d" % k, c)

    with open(out_path, "w", encoding="utf-8") as f:
        for r in rows:
            # as the table test writes them: keys in order, no spaces
            f.write(json.dumps(r, ensure_ascii=False, separators=(",", ":"), sort_keys=True) + "\n")
    print("%d commands (%d new) -> %s" % (len(rows), len(rows) - (len(recorded) if growing else 0), out_path))


if __name__ == "__main__":
    main()
