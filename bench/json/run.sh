#!/usr/bin/env bash
# windrel's named-network path (read the installed genesis, print it again) beside `jq .` and
# Python's json module doing the same read and pretty-print, on three files: the published
# mainnet genesis (0.86 MB, whole-process cost, with windrel on the tiny Sepolia file as the cost
# of start-up alone), a large genesis-like file, and a state-heavy allocation of the same size
# (100,000 accounts, every tenth with code and storage, four-space indentation). Each file is
# one hyperfine run of the three tools; then the peak memory of each, as a multiple of the file
# size. Ratios are given in wall time and in CPU time (user + system), which a shared, loaded
# machine distorts less.
# The files are bind-mounted over the install folder inside a private mount namespace, so
# nothing installed is touched; run as root. Installs hyperfine, jq and GNU time through
# scripts/setup.sh when they are missing.
# The floor beside them: bench/json/rapidjson_floor (built with -DVARDEL_BENCH=ON), one bare
# RapidJSON SAX pass over the same file with the JSON reader's flags, alone and with the UTF-8
# check, taken from the bin dir, else from build-bench/bin or build/bin, else left out.
# Usage: bench/json/run.sh [windrel bin dir] [size of the large file in MB]
#        RUNS sets hyperfine's runs on the large file (default 5); FLOOR names the floor program.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../scripts/setup.sh"
bin=$(cd "${1:-$root/build/bin}" && pwd)
size_mb=${2:-89}
runs=${RUNS:-5}
# The install folder that the build compiled in.
install=$(sed -n 's/^VARDEL_NAMED_NETWORK_FOLDER:PATH=//p' "$bin/../CMakeCache.txt")
published=$(cd "$root/.." && pwd)/shared/named-networks

[ "$(id -u)" = 0 ] || { echo "run as root (mount namespace)" >&2; exit 1; }
[ -n "$install" ] || { echo "no install folder in $bin/../CMakeCache.txt" >&2; exit 1; }
install_missing_packages hyperfine jq time python3 util-linux
[ -x "$bin/windrel" ] || { echo "windrel not found in $bin" >&2; exit 1; }
floor=${FLOOR:-}
for candidate in "$bin/rapidjson_floor" "$root/build-bench/bin/rapidjson_floor" \
                 "$root/build/bin/rapidjson_floor"; do
  [ -n "$floor" ] || [ ! -x "$candidate" ] || floor=$candidate
done
[ -n "$floor" ] || echo "no rapidjson_floor (configure with -DVARDEL_BENCH=ON): floor left out" >&2

# The interpreter itself, not a version manager's shim script in front of it.
python=$(python3 -c 'import sys; print(sys.executable)')
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$here/make_genesis.py" "$work/big.json" "$size_mb"
python3 "$here/make_genesis.py" "$work/accounts.json" "$size_mb" accounts
printf 'chain_id: 1\n' > "$work/mainnet.yaml"
printf 'chain_id: 11155111\n' > "$work/sepolia.yaml"
mkdir -p "$install"

export bin work install published python runs here floor
unshare --mount --propagation private bash -euo pipefail <<'INNER'
# A scratch tmpfs keeps the real install folder out of reach; the files are bound onto it.
mount -t tmpfs vardel-bench "$install"
mkdir "$install/mainnet" "$install/sepolia"
touch "$install/mainnet/genesis.json" "$install/sepolia/genesis.json"
python_rewrite='import json,sys; json.dump(json.load(open(sys.argv[1])), sys.stdout, indent=2)'

peak_kb() {
  /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1
}

# compare NAME FILE RUNS WARMUP [extra hyperfine commands...]: windrel (on the file mounted as
# mainnet), jq and Python in one hyperfine run, their ratios and peak memory.
compare() {
  local name=$1 file=$2 runs=$3 warmup=$4
  shift 4
  local extra=("$@")
  if [ -n "$floor" ]; then
    extra+=(-n "rapidjson SAX pass" "$floor $file"
            -n "rapidjson SAX pass, UTF-8 checked" "$floor --utf8 $file")
  fi
  mount --bind "$file" "$install/mainnet/genesis.json"
  "$bin/windrel" "$work/mainnet.yaml" > "$work/windrel.out"
  "$python" -c "$python_rewrite" "$file" > "$work/python.out"
  echo >> "$work/python.out"
  local bytes
  bytes=$(stat -c %s "$file")
  echo "== $name: $bytes bytes"
  if cmp -s "$work/windrel.out" "$work/python.out"; then
    echo "windrel output is byte-identical to Python's"
  else
    echo "windrel output differs from Python's: $(cmp "$work/windrel.out" "$work/python.out" || true)"
  fi
  rm -f "$work/windrel.out" "$work/python.out"
  hyperfine --warmup "$warmup" --runs "$runs" -N --export-json "$work/$name.timing.json" \
    -n windrel "$bin/windrel $work/mainnet.yaml" \
    -n jq "jq . $file" \
    -n python "$python -c '$python_rewrite' $file" "${extra[@]}" >&2
  local windrel_kb jq_kb python_kb
  windrel_kb=$(peak_kb "$bin/windrel" "$work/mainnet.yaml")
  jq_kb=$(peak_kb jq . "$file")
  python_kb=$(peak_kb "$python" -c "$python_rewrite" "$file")
  umount "$install/mainnet/genesis.json"
  python3 - "$work/$name.timing.json" "$bytes" "$windrel_kb" "$jq_kb" "$python_kb" <<'PY'
import json, sys
results = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
size = int(sys.argv[2])
wall = {name: r["median"] for name, r in results.items()}
cpu = {name: r["user"] + r["system"] for name, r in results.items()}
for name, kb in zip(("windrel", "jq", "python"), sys.argv[3:6]):
    print("%-8s %9.2f ms median (CPU %8.2f ms)  %7.1f MB/s   peak RSS %7.1f MB = %.2fx the file"
          % (name, wall[name] * 1e3, cpu[name] * 1e3, size / 1e6 / wall[name], int(kb) / 1024,
             int(kb) * 1024 / size))
for other in ("jq", "python"):
    print("windrel / %-7s wall %.3f (%.1fx its throughput), CPU %.3f"
          % (other, wall["windrel"] / wall[other], wall[other] / wall["windrel"],
             cpu["windrel"] / cpu[other]))
for name in wall:
    if name.startswith("rapidjson"):
        print("windrel / %-33s wall %.3f, CPU %.3f (the pass alone: %.1f MB/s, CPU %.2f ms)"
              % (name + ":", wall["windrel"] / wall[name], cpu["windrel"] / cpu[name],
                 size / 1e6 / wall[name], cpu[name] * 1e3))
if "sepolia (start-up)" in wall:
    print("windrel on sepolia (start-up alone): %.2f ms median, CPU %.2f ms"
          % (wall["sepolia (start-up)"] * 1e3, cpu["sepolia (start-up)"] * 1e3))
PY
}

if [ -f "$published/mainnet/genesis.json" ] && [ -f "$published/sepolia/genesis.json" ]; then
  mount --bind "$published/sepolia/genesis.json" "$install/sepolia/genesis.json"
  compare mainnet "$published/mainnet/genesis.json" 60 10 \
    -n "sepolia (start-up)" "$bin/windrel $work/sepolia.yaml"
else
  echo "published named-network files absent ($published): mainnet comparison skipped"
fi
compare large "$work/big.json" "$runs" 1
compare accounts "$work/accounts.json" "$runs" 1
INNER
