#!/usr/bin/env python3
"""Writes hook/sezioni-calde.ld: the code the hook runs for everyday checks, placed together.

The agents start the hook before every tool call. At each start the kernel maps the program's
code as it is touched, a 64 KiB window at a time, and on a virtual machine every such fault costs
tens of microseconds. Spread over the whole binary, the few hundred functions a harmless check
runs touch most of its windows; gathered at the start of the code they touch a handful.

The list is made by running the hook of a release tree under callgrind on recorded agent inputs
(harmless Bash commands, reads, edits, writes, patches) and looking up, in the link map the build
writes beside the program, the input section of every function that ran. A function missing from
the list (renamed since, or new) still links and runs; it is only placed with the rest of the code.
Run again after large changes to the check:

    cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DSENTORA_TESTS=OFF
    cmake --build build-bench -j3 --target sentora-hook risorse
    scripts/sezioni-calde.py build-bench

Other builds of the hook from the same sources, with another reading of the check live (while
one replaces the other), may follow: what they run on the same inputs is placed too, beside
what the tree's own hook runs. The tree's link map must then hold every function they run (its
hook is the build in which both readings are linked).

    scripts/sezioni-calde.py build-bench /tmp/other/sentora-hook

Needs valgrind and binutils (nm).
"""
import bisect
import os
import re
import subprocess
import sys
import tempfile

RADICE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
USCITA = os.path.join(RADICE, "hook", "sezioni-calde.ld")
INGRESSI = [
    ("claude", "claude-PreToolUse-Bash-allowed.json"),
    ("claude", "claude-PreToolUse-Read.json"),
    ("claude", "claude-PreToolUse-Edit.json"),
    ("claude", "claude-PreToolUse-Write.json"),
    ("codex", "codex-PreToolUse-Bash-allowed.json"),
    ("codex", "codex-PreToolUse-Bash-read.json"),
    ("codex", "codex-PreToolUse-apply_patch-update.json"),
]
# Run at every start on a real machine but never under valgrind, which gives its programs no
# vDSO: the C library's lookup of the vDSO's clock functions.
SEMPRE = [
    "_dl_non_dynamic_init", "_dl_new_object", "_dl_add_to_namespace_list", "_dl_setup_hash",
    "_dl_vdso_vsym", "_dl_lookup_symbol_x", "do_lookup_x", "check_match", "_dl_name_match_p",
    "_dl_important_hwcaps", "_dl_init_paths", "_dl_find_object_init", "_dl_relocate_static_pie",
    "pthread_mutex_lock", "___pthread_mutex_lock", "pthread_mutex_unlock", "___pthread_mutex_unlock",
]
# The C library picks one of these per string function for the processor it runs on; valgrind
# reports the one it picks for its own emulated processor. Every variant of a hot function is kept.
VARIANTI = re.compile(r"^(__\w+?)_(sse2|sse4_1|sse4_2|sse42|ssse3|avx|avx2|avx512|evex|evex512|erms)")


def chiama(argv, **kw):
    return subprocess.run(argv, check=True, capture_output=True, text=True, **kw).stdout


def leggi_callgrind(percorso):
    """The functions a callgrind profile saw run, and its calls (caller -> callees)."""
    per_numero, eseguite, chiamate = {}, set(), {}
    corrente = chiamata = None
    with open(percorso) as f:
        for riga in f:
            m = re.match(r"^(c?fn)=\((\d+)\)(?: (.+))?$", riga.rstrip("\n"))
            if m:
                if m.group(3):
                    per_numero[m.group(2)] = m.group(3).split("'")[0]
                nome = per_numero[m.group(2)]
                eseguite.add(nome)
                if m.group(1) == "fn":
                    corrente = nome
                else:
                    chiamata = nome
            elif riga.startswith("calls=") and corrente and chiamata:
                chiamate.setdefault(corrente, set()).add(chiamata)
    return eseguite, chiamate


def prima_di_main(chiamate):
    """What the C library's start runs before the constructors: its own set-up."""
    visti, da_vedere = set(), ["(below main)"]
    while da_vedere:
        nome = da_vedere.pop()
        if nome in visti or nome in ("main", "exit", "__libc_start_call_main") or nome.startswith("_GLOBAL__sub_I"):
            continue
        visti.add(nome)
        da_vedere.extend(chiamate.get(nome, ()))
    return visti


def funzioni_eseguite(hook, lavoro):
    """The functions each input ran, in the order of INGRESSI, and those run before main."""
    tutte, avvio = [], set()
    casa = os.path.join(lavoro, "casa")
    os.makedirs(os.path.join(casa, "Projects", "app"), exist_ok=True)
    ambiente = {k: v for k, v in os.environ.items() if not k.startswith("SENTORA_")}
    ambiente.update(SENTORA_CASA=casa, SENTORA_DATI=os.path.join(lavoro, "dati"), SENTORA_LINGUA="it")
    fixture = os.path.join(RADICE, "tests", "fixtures", "agents")
    for agente, nome in INGRESSI:
        with open(os.path.join(fixture, nome)) as ingresso:
            # The first run compiles the rules into the data folder; the second is the everyday one.
            subprocess.run([hook, "controlla", agente], stdin=ingresso, env=ambiente,
                           capture_output=True, check=False)
        uscita = os.path.join(lavoro, "cg.out")
        with open(os.path.join(fixture, nome)) as ingresso:
            subprocess.run(["valgrind", "--tool=callgrind", "--demangle=no", "--callgrind-out-file=" + uscita,
                            hook, "controlla", agente], stdin=ingresso, env=ambiente, capture_output=True,
                           check=True)
        eseguite, chiamate = leggi_callgrind(uscita)
        tutte.append(eseguite)
        avvio |= prima_di_main(chiamate)
    return tutte, avvio


def sezioni_di_codice(mappa):
    """(address, size, section name, input file) of every code input section in the link map."""
    sezioni = []
    with open(mappa) as f:
        testo = f.read().split("Linker script and memory map", 1)[1]
    sospesa = None
    for riga in testo.splitlines():
        m = re.match(r"^ (\.\S+)\s*$", riga)
        if m:
            sospesa = m.group(1)
            continue
        m = re.match(r"^ (\.\S+)?\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S.*?)\s*$", riga)
        nome = (m.group(1) or sospesa) if m else None
        sospesa = None
        if m and nome and nome.startswith(".text") and int(m.group(3), 16):
            sezioni.append((int(m.group(2), 16), int(m.group(3), 16), nome, m.group(4)))
    sezioni.sort()
    return sezioni


def regola(nome, file):
    if nome.startswith(".text._Z"):
        # A function's own section: its name is enough, whichever object's copy the link keeps.
        return "*(%s)" % nome
    archivio = re.match(r"^(?:.*/)?([^/(]+\.a)\(([^)]+)\)$", file)
    if archivio:
        return "*%s:%s(%s)" % (archivio.group(1), archivio.group(2), nome)
    return "*%s(%s)" % (os.path.basename(file), nome)


def main():
    if len(sys.argv) < 2:
        sys.exit("usage: %s RELEASE_BUILD_DIR [OTHER_HOOK...]" % sys.argv[0])
    albero = os.path.abspath(sys.argv[1])
    hook = os.path.join(albero, "Sentora.app", "Contents", "Helpers", "sentora-hook")
    mappa = os.path.join(albero, "hook", "sentora-hook.map")
    with tempfile.TemporaryDirectory() as lavoro:
        per_ingresso, avvio = funzioni_eseguite(hook, lavoro)
    for altro in sys.argv[2:]:
        with tempfile.TemporaryDirectory() as lavoro:
            suoi, suo_avvio = funzioni_eseguite(os.path.abspath(altro), lavoro)
        # Each input's functions beside those the tree's hook ran for it: the same windows.
        per_ingresso = [a | b for a, b in zip(per_ingresso, suoi)]
        avvio |= suo_avvio
    nomi = set().union(*per_ingresso)
    indirizzi = {}
    for riga in chiama(["nm", hook]).splitlines():
        campi = riga.split()
        if len(campi) == 3 and campi[1] in "tTwWiI":
            indirizzi.setdefault(campi[2], []).append(int(campi[0], 16))
    # Rank of a function: what the C library's start runs first, then what the first input ran,
    # then what each later input adds, so that every check touches as few windows as it can.
    rango = {n: -1 for n in avvio | set(SEMPRE)}
    for i, insieme in enumerate(per_ingresso):
        for n in insieme:
            rango.setdefault(n, i)
    # Every variant of a string function that ran, with the rank of the earliest that ran. A
    # plain name is the selector the start runs for each of them: it does not bring them earlier.
    per_base = {}
    for n, r in rango.items():
        m = VARIANTI.match(n)
        base, r = (m.group(1), r) if m else ("__" + n, max(r, 0))
        per_base[base] = min(per_base.get(base, r), r)
    for n in indirizzi:
        m = VARIANTI.match(n)
        if m and m.group(1) in per_base:
            rango[n] = min(rango.get(n, per_base[m.group(1)]), per_base[m.group(1)])
    for n in list(rango):
        if re.match(r"^0x[0-9a-f]+$", n):
            indirizzi[n] = [int(n, 16)]
    sezioni = sezioni_di_codice(mappa)
    inizi = [s[0] for s in sezioni]
    per_inizio = {s[0]: s for s in sezioni}
    scelte = {}
    for nome, r in rango.items():
        for a in indirizzi.get(nome, []):
            i = bisect.bisect_right(inizi, a) - 1
            if i >= 0 and a < sezioni[i][0] + sezioni[i][1]:
                chiave = sezioni[i][0]
                scelte[chiave] = min(scelte.get(chiave, r), r)
    regole = []
    for a in sorted(scelte, key=lambda a: (scelte[a], a)):
        r = regola(*per_inizio[a][2:])
        if r not in regole:
            regole.append(r)
    totale = sum(per_inizio[a][1] for a in scelte)
    with open(USCITA, "w") as f:
        f.write("/* Written by scripts/sezioni-calde.py: the code an everyday check runs, placed first. */\n")
        f.write("SECTIONS\n{\n  .text.calda :\n  {\n")
        for r in regole:
            f.write("    %s\n" % r)
        f.write("  }\n}\nINSERT BEFORE .text;\n")
    print("%d functions (%d before main), %d sections, %d KiB -> %s" % (len(nomi), len(avvio), len(scelte), totale // 1024, USCITA))


if __name__ == "__main__":
    main()
