#!/usr/bin/env bash
# The folder observer on a temporary home: time until it is ready over a tree of
# 10,000 folders, and the CPU it spends logging a burst of 10,000 file creations.
set -euo pipefail
osserva="${SENTORA_BENCH_BUILD:?run through bench/run.sh}/Sentora.app/Contents/Helpers/sentora-osserva"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
python3 - "$osserva" "$tmp" <<'PY'
import json, os, statistics, subprocess, sys, time

osserva, tmp = sys.argv[1], sys.argv[2]
tick = os.sysconf("SC_CLK_TCK")

def cpu(pid):
    campi = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
    return (int(campi[11]) + int(campi[12])) / tick  # utime + stime

def avvia(casa):
    inizio = time.monotonic()
    p = subprocess.Popen([osserva, "--casa-di-prova", casa], stdin=subprocess.DEVNULL,
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    errori = b""
    while b"Osservo: " not in errori:
        pezzo = p.stderr.readline()
        if not pezzo:
            sys.exit("observer ended: " + errori.decode(errors="replace"))
        errori += pezzo
    return p, time.monotonic() - inizio, errori

def ferma(p):
    p.terminate()
    p.wait()

def casa_con(nome, cartelle):
    casa = os.path.join(tmp, nome)
    dati = os.path.join(casa, ".local/share/Sentora")
    os.makedirs(dati)
    json.dump({"cartelle": cartelle, "escludi": ["/.git/", "/node_modules/"]},
              open(os.path.join(dati, "config.json"), "w"))
    return casa

limite = int(open("/proc/sys/fs/inotify/max_user_watches").read())
print(f"fs.inotify.max_user_watches = {limite}")

# Start-up over 10,000 folders (100 x 100, one file in each).
casa = casa_con("albero", ["~/Code"])
for i in range(100):
    for j in range(100):
        d = os.path.join(casa, "Code", f"m{i}", f"c{j}")
        os.makedirs(d)
        open(os.path.join(d, "f.txt"), "w").close()
tempi = []
for _ in range(5):
    p, t, errori = avvia(casa)
    if b"Limite" in errori:
        print("  watch limit reached: " + errori.decode(errors="replace").strip())
    tempi.append(t)
    ferma(p)
print(f"ready over 10,100 folders: median {statistics.median(tempi) * 1000:.0f} ms, "
      f"max {max(tempi) * 1000:.0f} ms (target <= 1000 ms)")

# A burst of 10,000 file creations with content.
casa = casa_con("raffica", ["~/Code"])
cartella = os.path.join(casa, "Code", "raffica")
os.makedirs(cartella)
p, _, _ = avvia(casa)
prima = cpu(p.pid)
inizio = time.monotonic()
for n in range(10000):
    fd = os.open(os.path.join(cartella, f"file-{n}.txt"), os.O_WRONLY | os.O_CREAT, 0o644)
    os.write(fd, b"contenuto\n")
    os.close(fd)
scritti = time.monotonic() - inizio
registro = os.path.join(casa, ".local/share/Sentora/registro")
visti = set()
scadenza = time.monotonic() + 30
while time.monotonic() < scadenza and len(visti) < 10000:
    time.sleep(0.1)
    visti = set()
    for nome in os.listdir(registro):
        for riga in open(os.path.join(registro, nome), errors="replace"):
            if riga.endswith("\n") and '"creato"' in riga and "/raffica/file-" in riga:
                visti.add(json.loads(riga)["percorso"])
tutto = time.monotonic() - inizio
usata = cpu(p.pid) - prima
ferma(p)
errori = p.stderr.read().decode(errors="replace").strip()
print(f"burst of 10,000 creations (written in {scritti * 1000:.0f} ms): {len(visti)} logged "
      f"in {tutto * 1000:.0f} ms, observer CPU {usata:.2f} s (target <= 1 s)")
if errori:
    print("  standard error: " + errori)
PY
