# Shared helpers for the benchmark scripts (sourced).
# tempo_mediano LABEL RUNS STDIN_FILE CMD...: median wall time of the whole process (hyperfine).
tempo_mediano() {
  local etichetta=$1 giri=$2 ingresso=$3; shift 3
  local json
  json=$(mktemp)
  hyperfine -N --warmup 20 --runs "$giri" --input "$ingresso" --export-json "$json" -- "$(printf '%q ' "$@")" >/dev/null 2>&1
  python3 - "$json" "$etichetta" <<'PY'
import json, sys
d = json.load(open(sys.argv[1]))["results"][0]
print(f"{sys.argv[2]:<48} median {d['median']*1000:7.3f} ms   mean {d['mean']*1000:7.3f} ms")
PY
  rm -f "$json"
}
# memoria_picco LABEL STDIN_FILE CMD...: peak resident memory of the process (GNU time).
memoria_picco() {
  local etichetta=$1 ingresso=$2; shift 2
  local kb
  kb=$(/usr/bin/time -f '%M' "$@" <"$ingresso" 2>&1 >/dev/null | tail -1)
  printf '%-48s peak   %7.2f MiB\n' "$etichetta" "$(echo "$kb / 1024" | bc -l)"
}
export -f tempo_mediano memoria_picco
