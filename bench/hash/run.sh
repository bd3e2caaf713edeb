#!/usr/bin/env bash
# vardel-hash against windrel reading and printing the same genesis file, and against `jq .`
# doing the same (one hyperfine run per file): a ~100 MB genesis-like file from
# bench/json/make_genesis.py, a state-heavy allocation of the same size (100,000 accounts, every
# tenth with code and storage), then the published mainnet genesis. Ratios are given in wall
# time and in CPU time (user + system), which a shared, loaded machine distorts less. windrel
# reads a named-network file only from the install folder, so the file is bind-mounted there
# inside a private mount namespace (nothing installed is touched; run as root). When the
# EthereumJS packages of tests/ethereumjs are installed in the build tree (or ETHEREUMJS_PACKAGES
# names a folder holding node_modules), EthereumJS computing the same state root is timed too.
# The floor, keccak_floor (built with -DVARDEL_BENCH=ON), makes the Keccak-256 calls that
# vardel-hash's reading of each file makes, over messages of the same lengths, and nothing else:
# it runs in the same hyperfine run, and vardel-hash's CPU time over the floor's is printed.
# Usage: bench/hash/run.sh [build dir] [size in MB]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
size_mb=${2:-100}
bin=$build/bin
# The install folder that the build compiled in.
install=$(sed -n 's/^VARDEL_NAMED_NETWORK_FOLDER:PATH=//p' "$build/CMakeCache.txt")
published=$(cd "$root/.." && pwd)/shared/named-networks
packages=${ETHEREUMJS_PACKAGES:-$build/tests/ethereumjs/packages}

[ "$(id -u)" = 0 ] || { echo "run as root (mount namespace)" >&2; exit 1; }
[ -n "$install" ] || { echo "no install folder in $build/CMakeCache.txt" >&2; exit 1; }
for tool in hyperfine jq python3 unshare; do
  command -v "$tool" >/dev/null || { echo "$tool is required" >&2; exit 1; }
done
[ -x /usr/bin/time ] || { echo "/usr/bin/time is required (apt-get install time)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$root/bench/json/make_genesis.py" "$work/big.json" "$size_mb"
python3 "$root/bench/json/make_genesis.py" "$work/state-heavy.json" "$size_mb" accounts
printf 'chain_id: 1\n' > "$work/mainnet.yaml"

ethereumjs=
if command -v node >/dev/null && [ -d "$packages/node_modules/@ethereumjs/mpt" ]; then
  ethereumjs=$work/state_root.cjs
  cat > "$ethereumjs" <<'JS'
// The state root of a Geth genesis file as EthereumJS computes it.
const { createRequire } = require('node:module');
const { readFileSync } = require('node:fs');
const { resolve } = require('node:path');
const load = createRequire(resolve(process.argv[2], 'package.json'));
const { parseGethGenesisState } = load('@ethereumjs/common');
const { genesisMPTStateRoot } = load('@ethereumjs/mpt');
const { bytesToHex } = load('@ethereumjs/util');
const genesis = JSON.parse(readFileSync(process.argv[3], 'utf8'));
genesisMPTStateRoot(parseGethGenesisState(genesis)).then((root) => console.log(bytesToHex(root)));
JS
  echo "EthereumJS packages: $packages"
else
  echo "EthereumJS packages not installed in $packages: EthereumJS left out"
fi

mkdir -p "$install"

floor=$build/bin/keccak_floor
[ -x "$floor" ] || { echo "keccak_floor not built (configure with -DVARDEL_BENCH=ON): floor left out"; floor=; }

export bin work install published ethereumjs packages floor
unshare --mount --propagation private bash -euo pipefail <<'INNER'
# A scratch tmpfs keeps the real install folder out of reach; the files are bound onto it.
mount -t tmpfs vardel-bench "$install"
mkdir "$install/mainnet"
touch "$install/mainnet/genesis.json"

peak_mb() {
  /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1 | awk '{ printf "%.0f", $1 / 1024 }'
}

compare() {  # compare LABEL FILE RUNS
  local label=$1 file=$2 runs=$3
  mount --bind "$file" "$install/mainnet/genesis.json"
  echo "== $label: $(stat -c %s "$file") bytes"
  "$bin/vardel-hash" "$file"
  local floor_run=()
  if [ -n "$floor" ]; then
    "$floor" count "$file" > "$work/$label.calls"
    floor_run=(-n keccak-floor "$floor hash $work/$label.calls")
  fi
  hyperfine --warmup 1 --runs "$runs" -N --export-json "$work/$label.timing.json" \
    -n vardel-hash "$bin/vardel-hash $file" "${floor_run[@]}" \
    -n windrel "$bin/windrel $work/mainnet.yaml" -n "jq ." "jq . $file" >/dev/null
  if [ -n "$ethereumjs" ]; then
    # EthereumJS keeps zero-valued storage slots, which Geth leaves out: a file that has some
    # gets another root from it.
    echo "EthereumJS state root: $(node "$ethereumjs" "$packages" "$file")"
    hyperfine --runs 2 -N --export-json "$work/$label.ethereumjs.json" \
      -n ethereumjs "node $ethereumjs $packages $file" >/dev/null
  fi
  python3 - "$(stat -c %s "$file")" "$work/$label".*.json <<'PY'
import json, sys
size = int(sys.argv[1])
results = {r["command"]: r for path in sys.argv[2:] for r in json.load(open(path))["results"]}
for name, r in results.items():
    print("%-12s %9.1f ms ± %5.1f   %7.1f MB/s" % (name, r["mean"] * 1e3, r["stddev"] * 1e3,
                                                 size / 1e6 / r["mean"]))
for other in ("keccak-floor", "windrel", "jq .", "ethereumjs"):
    if other in results:
        mine, theirs = results["vardel-hash"], results[other]
        print("vardel-hash / %s: %.2f wall, %.2f CPU" % (
            other, mine["mean"] / theirs["mean"],
            (mine["user"] + mine["system"]) / (theirs["user"] + theirs["system"])))
PY
  [ -z "$floor" ] || echo "floor: $("$floor" hash "$work/$label.calls")"
  echo "peak RSS: vardel-hash $(peak_mb "$bin/vardel-hash" "$file") MB," \
       "windrel $(peak_mb "$bin/windrel" "$work/mainnet.yaml") MB"
  umount "$install/mainnet/genesis.json"
}

compare big "$work/big.json" 5
compare state-heavy "$work/state-heavy.json" 5
if [ -f "$published/mainnet/genesis.json" ]; then
  compare mainnet "$published/mainnet/genesis.json" 30
else
  echo "published named-network files absent ($published): mainnet comparison skipped"
fi
INNER
